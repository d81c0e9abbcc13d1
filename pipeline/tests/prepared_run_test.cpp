// The run over a real prepared search: configuration JSON, conversion, engine
// build, family search, detectors, the post-detection pipeline and redaction.
#include <vk/pipeline/prepared_run.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <vk/config.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/section_loading.hpp>

namespace vk::core {
namespace {

vk::prepared::PreparedSearchCore prepare(std::string_view json) {
  auto parsed = vk::config::parse_prepared_search_config_json(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  if (!parsed) return {};
  auto converted = vk::prepared::convert_binding_search_config(std::move(*parsed));
  EXPECT_TRUE(converted.has_value()) << json;
  if (!converted) return {};
  auto loaded = vk::prepared::load_prepared_search_sections(std::move(*converted));
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
  return loaded ? std::move(loaded->core) : vk::prepared::PreparedSearchCore{};
}

// Leaves out offsets and detector details, so a test states only what it cares about. Scores are
// compared exactly, which works because the expected value is the same literal as the configured
// or supplied score.
struct Entity {
  std::string label;
  std::string text;
  double score;
  friend bool operator==(const Entity&, const Entity&) = default;
  // GoogleTest finds this by argument-dependent lookup and uses it to print readable values when a
  // comparison fails.
  friend void PrintTo(const Entity& e, std::ostream* os) { *os << e.label << " '" << e.text << "' " << e.score; }
};

std::vector<Entity> entities(std::span<const Finding> findings) {
  std::vector<Entity> out;
  for (const Finding& f : findings) out.push_back({f.label, f.text, f.score});
  return out;
}

std::vector<Entity> entities(const ExecutorResult& result) { return entities(result.resolved_entities); }

std::vector<std::string> labels(const ExecutorResult& result) {
  std::vector<std::string> out;
  for (const Finding& f : result.resolved_entities) out.push_back(f.label);
  return out;
}

// Two lines of 44 characters joined by a newline that is part of the constant. Check digits must
// agree for a valid zone: the document number L898902C3 is followed by 6, since its weighted sum
// with weights 7, 3, 1 is 316, and 316 mod 10 is 6.
const std::string kPassport =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

TEST(PreparedRun, EmptyConfigurationFindsZonesAndTracks) {
  const auto core = prepare("{}");
  const std::string text = "Holder:\n" + kPassport + "\nCard ;4111111111111111=25121010000000000? end";
  auto result = run_static_redaction(core, text, {}, {}, {}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Outputs are addressed by position here, so the id check below shows when another detector has
  // taken this slot.
  const DetectorOutput& structured = result->detector_findings[11];
  EXPECT_EQ(structured.id, DetectorId::StructuredDocumentData);
  // The passport finding spans both lines including the newline, and the card finding includes the
  // leading semicolon and the closing question mark.
  EXPECT_EQ(entities(structured.findings),
            (std::vector<Entity>{{"passport number", kPassport, 1.0},
                                 {"credit card number", ";4111111111111111=25121010000000000?", 1.0}}));
  EXPECT_EQ(labels(*result), (std::vector<std::string>{"passport number", "credit card number"}));
  EXPECT_EQ(result->redaction.entity_count, 2u);
  // Searches for the document number alone, so a redaction that covered only part of the zone
  // would be noticed too.
  EXPECT_EQ(result->redaction.redacted_text.find("L898902C3"), std::string::npos);
}

TEST(PreparedRun, RegexFindingsWithScoresAndValidators) {
  // The slice 0 to 2 is half-open and covers both patterns, and each regex_meta entry belongs to
  // the pattern at the same position. Backslashes are doubled for JSON, not for C++, because this
  // is a raw string.
  const auto core = prepare(R"({
    "regex_patterns":[
      {"kind":"regex","pattern":"\\(?[0-9]{3}\\)?[ .-]?[0-9]{3}[ .-][0-9]{4}"},
      {"kind":"regex","pattern":"REF-[0-9]+"}],
    "slices":{"regex":{"start":0,"end":2}},
    "regex_meta":[
      {"label":"phone number","score":0.7,"validator_id":"phone.nanp"},
      {"label":"reference","score":0.55,"min_byte_length":7}]
  })");
  // Two of the four candidates must go: 112 is no valid area code, as those start with 2 to 9, and
  // REF-1 has 5 bytes where at least 7 are required. REF-1234 has 8 and stays.
  const std::string text = "Call (212) 555-0100 or (112) 555-0100 about REF-1 and REF-1234.";
  DiagnosticsCollector diagnostics{.detailed = true};
  auto result = run_static_redaction(core, text, {}, {}, {.collector = &diagnostics}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(entities(*result),
            (std::vector<Entity>{{"phone number", "(212) 555-0100", 0.7}, {"reference", "REF-1234", 0.55}}));
  EXPECT_EQ(result->detector_findings[0].id, DetectorId::Regex);
  // Counting the detector's own output shows that the two rejected candidates were dropped during
  // detection, before resolution ran.
  EXPECT_EQ(result->detector_findings[0].findings.size(), 2u);
  EXPECT_EQ(diagnostics.events.front().code, EventCode::Normalize);
  EXPECT_EQ(diagnostics.events.back().code, EventCode::RedactTotal);
}

// The resolution passes run with the prepared search's data: boundary
// resolution grows a partial name to its words, and the false-positive filter
// drops a number after a configured number abbreviation, which it can only do
// with the configured filter sets.
TEST(PreparedRun, ResolutionPassesUseThePreparedData) {
  const auto core = prepare(R"({
    "regex_patterns":[
      {"kind":"regex","pattern":"ohn Smi"},
      {"kind":"regex","pattern":"[0-9]{5}"}],
    "slices":{"regex":{"start":0,"end":2}},
    "regex_meta":[{"label":"person","score":0.9},{"label":"reference","score":0.9}],
    "false_positive_filters":{
      "stopwords":[],"allow_list":[],"person_stopwords":[],"address_stopwords":[],"street_types":[],
      "first_names":[],"generic_roles":[],"sentence_starters":[],"trailing_address_word_exclusions":[],
      "defined_term_cues":[],"number_abbrev_prefixes":["No."]}
  })");
  // Both five-digit numbers match the second pattern. 12345 follows the configured "No." and is
  // dropped, while 67890 follows "order" and stays, which shows that the filter does not remove
  // numbers in general. The person pattern matches only "ohn Smi", so the full name can come only
  // from boundary resolution.
  const std::string text = "John Smith, Invoice No. 12345, order 67890.";
  auto result = run_static_redaction(core, text, {}, {}, {}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(entities(*result),
            (std::vector<Entity>{{"person", "John Smith", 0.9}, {"reference", "67890", 0.9}}));
}

TEST(PreparedRun, UnsupportedValidatorFailsThePreparation) {
  auto parsed = vk::config::parse_prepared_search_config_json(R"({
    "regex_patterns":[{"kind":"regex","pattern":"[0-9]+"}],
    "slices":{"regex":{"start":0,"end":1}},
    "regex_meta":[{"label":"number","score":0.5,"validator_id":"no.such.validator"}]
  })");
  ASSERT_TRUE(parsed.has_value());
  auto converted = vk::prepared::convert_binding_search_config(std::move(*parsed));
  ASSERT_TRUE(converted.has_value());
  // Parsing and conversion accept the unknown validator name as plain data; it is rejected only
  // here, when the sections are loaded, so no run can start with it.
  auto loaded = vk::prepared::load_prepared_search_sections(std::move(*converted));
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(),
            "Static data field 'regex_meta' is invalid: unsupported validator_id 'no.such.validator'");
}

TEST(PreparedRun, CallerDetectionsAndDiagnosticsForm) {
  const auto core = prepare("{}");
  const std::string text = "Jane Doe signed.";
  // The range is half-open: bytes 0 to 8 cover "Jane Doe". The caller gives no text, so the text
  // expected below is taken from the input by these offsets.
  const std::vector<CallerDetection> callers = {
      {.label = "person", .provider_id = "ner", .detection_id = "d1", .score = 0.8, .start = 0, .end = 8}};
  auto diagnosed = run_static_redaction_with_diagnostics(core, text, {}, callers);
  ASSERT_TRUE(diagnosed.has_value()) << diagnosed.error().message();
  EXPECT_TRUE(diagnosed->detailed);
  EXPECT_EQ(entities(diagnosed->result), (std::vector<Entity>{{"person", "Jane Doe", 0.8}}));
  // Keeps only the two caller codes in their order of arrival, so events of other stages can
  // change without breaking this test.
  std::vector<EventCode> callers_events;
  for (const auto& e : diagnosed->events) {
    if (e.code == EventCode::EntityCallerInput || e.code == EventCode::EntityCallerRetained) {
      callers_events.push_back(e.code);
    }
  }
  EXPECT_EQ(callers_events, (std::vector<EventCode>{EventCode::EntityCallerInput, EventCode::EntityCallerInput,
                                                    EventCode::EntityCallerRetained,
                                                    EventCode::EntityCallerRetained}));

  // One byte past the limit: 64 * 1024 * 1024 is 67108864, so this text has 67108865 bytes. The
  // parentheses matter, since braces would select the initializer-list constructor.
  const std::string too_long(kMaxTextBytes + 1, 'x');
  auto failed = run_static_redaction(core, too_long, {}, {}, {}, nullptr, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Text contains 67108865 bytes; the maximum is 67108864");
}

}  // namespace
}  // namespace vk::core
