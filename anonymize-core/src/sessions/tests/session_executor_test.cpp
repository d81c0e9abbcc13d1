// Sessions over the real detection run: a prepared search from an empty
// configuration (which still finds payment-card track data), the runner bound
// to run_static_redaction, caller detections in batch plans.
#include <gtest/gtest.h>

#include <vk/config.hpp>
#include <vk/core/sessions.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/section_loading.hpp>
#include <vk/pipeline/prepared_run.hpp>

namespace vk::core {
namespace {

// The search is built inside a function-local static, so parsing, conversion and loading run once,
// on the first call, and later calls get a reference to the same object. kRunner calls this when
// it runs, so nothing is built during static initialization.
const vk::prepared::PreparedSearchCore& core() {
  static const vk::prepared::PreparedSearchCore prepared = [] {
    auto parsed = vk::config::parse_prepared_search_config_json("{}");
    EXPECT_TRUE(parsed);
    auto converted = vk::prepared::convert_binding_search_config(std::move(*parsed));
    EXPECT_TRUE(converted);
    auto loaded = vk::prepared::load_prepared_search_sections(std::move(*converted));
    EXPECT_TRUE(loaded);
    return std::move(loaded->core);
  }();
  return prepared;
}

// The runner receives detections before operators, while run_static_redaction takes operators
// first, so the two swap places here. The options go through unchanged, since they carry the
// session the run must write to.
const SessionRunner kRunner = [](std::string_view text, std::span<const payloads::CallerDetection> detections,
                                 const OperatorConfig& operators, RunOptions options) {
  return run_static_redaction(core(), text, operators, detections, options, nullptr, nullptr);
};

TEST(SessionExecutor, StablePlaceholdersAndRestoration) {
  SessionRef s = *create_redaction_session("case_7");
  const std::string text = "Card ;4111111111111111=25121010000000000? end";
  auto first = s->run_session_redaction(text, std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(first) << first.error().message();
  const std::string& redacted = first->redaction.redacted_text;
  ASSERT_NE(redacted, text);
  ASSERT_EQ(first->redaction.redaction_map.size(), 1u);
  const std::string placeholder = first->redaction.redaction_map[0].placeholder;
  // The underscore of the id is written as %5F inside a placeholder, so case_7 appears as
  // case%5F7. Only the tail is checked, which leaves the label open.
  EXPECT_NE(placeholder.find("_case%5F7_1]"), std::string::npos) << placeholder;
  EXPECT_EQ(*s->mapping_count(), 1u);

  auto second = s->run_session_redaction(text, std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->redaction.redacted_text, redacted);
  EXPECT_EQ(*s->mapping_count(), 1u);
  // Restoring must give back the input byte for byte, including the characters around the card
  // data.
  EXPECT_EQ(*s->restore_text(redacted, std::nullopt), text);

  // The redacted text now holds a placeholder of the session.
  EXPECT_EQ(s->run_session_redaction(redacted, std::nullopt, std::nullopt, kRunner).error().message(),
            "Input contains a placeholder reserved by this redaction session: " + placeholder);
  EXPECT_EQ(*s->mapping_count(), 1u);
  // Export refuses a state whose stored length differs from the JSON it writes, so success here
  // shows that the runs kept that length up to date.
  EXPECT_TRUE(s->to_plaintext_json());
}

TEST(SessionExecutor, PlanWithCallerDetections) {
  SessionRef s = *create_redaction_session("s_1");
  // Both spans cover "Ann Lee": 0 to 7 in the first text, and 7 to 14 in the second, after the
  // seven characters of "Again: ".
  const std::string inputs =
      R"([{"full_text":"Ann Lee wrote.","request_json":"{\"version\":2,\"detections\":[{\"start\":0,\"end\":7,\"label\":\"person\",\"score\":0.9,\"provider_id\":\"p\",\"detection_id\":\"d1\"}]}"},)"
      R"({"full_text":"Again: Ann Lee","request_json":"{\"version\":2,\"detections\":[{\"start\":7,\"end\":14,\"label\":\"person\",\"score\":0.9,\"provider_id\":\"p\",\"detection_id\":\"d2\"}]}"}])";
  auto plan = s->plan_docx_text_batch(inputs, std::nullopt, std::nullopt, kRunner);
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ((*plan)->result_json(),
            R"([{"replacements":[{"start":0,"end":7,"replacement":"[PERSON_s%5F1_1]"}],"entity_count":1,"caller_entity_count":1},)"
            R"({"replacements":[{"start":7,"end":14,"replacement":"[PERSON_s%5F1_1]"}],"entity_count":1,"caller_entity_count":1}])");
  // Planning hands out placeholders without touching the session; the mapping exists there only
  // after commit.
  EXPECT_EQ(*s->mapping_count(), 0u);
  ASSERT_TRUE((*plan)->commit());
  EXPECT_EQ(*s->restore_text("[PERSON_s%5F1_1] again", std::nullopt), "Ann Lee again");
}

}  // namespace
}  // namespace vk::core
