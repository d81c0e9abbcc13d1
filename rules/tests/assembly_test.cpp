// The assembly frame from C++: label widening, the first error wins, and
// inputs read as JSON keep their reader's errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembly.hpp"
#include "vk/rules.hpp"

namespace vk::rules {
namespace {

using Words = std::vector<std::string>;

// Builds a rule with just the two fields that label widening is tested on; the others keep their
// defaults.
HotwordRule relabel(std::string to, Words targets) {
  HotwordRule rule;
  rule.reclassify_to = std::move(to);
  rule.target_labels = std::move(targets);
  return rule;
}

TEST(LabelWidening, OnlyTheCallersLabelsMakeARuleCount) {
  // The "person" rule must stay without effect because no call below passes that label, and the
  // default-built rule stands for one that names no new label.
  const std::vector<HotwordRule> rules = {relabel("date of birth", {"date"}), relabel("date", {"x", "date"}),
                                          relabel("person", {"y"}), HotwordRule{}};
  // "date" is added by the first rule, but it is not a label the caller gave, so the second rule
  // does not fire and "x" stays out. Widening is a single step, not a chain.
  EXPECT_EQ(extend_labels_with_reclassification_targets({"date of birth"}, rules, true),
            (Words{"date of birth", "date"}));
  // With both labels given by the caller, both rules count. "date" is already present and is not
  // repeated, so "x" is the one addition.
  EXPECT_EQ(extend_labels_with_reclassification_targets({"date", "date of birth"}, rules, true),
            (Words{"date", "date of birth", "x"}));
  // With the last argument false the labels come back unwidened.
  EXPECT_EQ(extend_labels_with_reclassification_targets({"date of birth"}, rules, false), (Words{"date of birth"}));
  EXPECT_EQ(extend_labels_with_reclassification_targets({}, rules, true), Words{});
  // Labels are compared with case, so the capital D matches no rule. The caller's own repeats are
  // kept as they are.
  EXPECT_EQ(extend_labels_with_reclassification_targets({"Date of birth", "a", "a"}, rules, true),
            (Words{"Date of birth", "a", "a"}));
}

TEST(MonetaryGate, TriggersOrRegexWithTheLabelAllowed) {
  FixtureRuleFiles fixture;
  const RuleFiles files = fixture.view();
  config::PipelineConfig pipeline;
  const std::vector<config::GazetteerEntry> gazetteer;
  // The context is built once, and the later changes to `pipeline` are expected to show through
  // it. The two empty optionals at the end mean no filter at first.
  AssemblyContext ctx{files, pipeline, nullptr, gazetteer, std::nullopt, std::nullopt};
  EXPECT_FALSE(monetary_gate_open(ctx));
  pipeline.enable_regex = true;
  EXPECT_TRUE(monetary_gate_open(ctx));  // no label filter: every label allowed
  // The label differs from the one tested only in its capital M, which shows that the filter is
  // compared exactly.
  ctx.label_filter = TextSet{"Monetary amount", "iban"};
  EXPECT_FALSE(monetary_gate_open(ctx));
  ctx.label_filter = TextSet{"iban", "monetary amount"};
  EXPECT_TRUE(monetary_gate_open(ctx));
  pipeline.enable_regex = false;
  EXPECT_FALSE(monetary_gate_open(ctx));
  // The filter set next lacks the monetary label, yet the gate opens, because trigger phrases
  // alone are enough.
  pipeline.enable_trigger_phrases = true;
  ctx.label_filter = TextSet{"iban"};
  EXPECT_TRUE(monetary_gate_open(ctx));
}

// The adjacent literals join into one line of text without breaks, which the column numbers
// expected further down depend on. Trigger phrases, regex and hotword rules are on, so their rule
// files are needed.
constexpr std::string_view kPipeline =
    R"({"workspaceId":"w","labels":[],"threshold":0.5,"enableTriggerPhrases":true,"enableRegex":true,)"
    R"("enableNameCorpus":false,"enableDenyList":false,"enableGazetteer":false,"enableConfidenceBoost":false,)"
    R"("enableCoreference":false,"enableHotwordRules":true})";

// The prefix tells the two error kinds apart: "json: " for a caller's input that could not be
// read, "rules: " for a rule file.
std::string message_of(const AssemblyInputError& error) {
  return std::visit(
      [](const auto& e) {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, json::Error>)
          return "json: " + e.to_string();
        else
          return "rules: " + e.message();
      },
      error);
}

// Each step supplies the file named by the error before it and expects the failure to move on to
// the next file. This pins the order of loading, so reordering the assembly steps changes the
// messages here.
TEST(AssemblyFrame, FirstFailureEndsTheCall) {
  FixtureRuleFiles fixture;
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, std::nullopt, std::nullopt, fixture.view()).error()),
            "rules: missing embedded data file: hotword-rules.json");
  fixture.set("hotword-rules.json", "{}");
  // The fixture starts with an empty regex table, not a missing one, so the complaint is about
  // parsing, at column 0 of an empty text.
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, std::nullopt, std::nullopt, fixture.view()).error()),
            "rules: failed to parse data file native-regex-table.json: EOF while parsing a value at line 1 column 0");
  fixture.set_native_regex_table("[]");
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, std::nullopt, std::nullopt, fixture.view()).error()),
            "rules: missing embedded data file: signing-clauses.json");
  fixture.set("signing-clauses.json", "{}");
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, std::nullopt, std::nullopt, fixture.view()).error()),
            "rules: missing embedded data file: manifest.json");
}

TEST(AssemblyFrame, InputsAreReadInOrderBeforeAnyRuleFile) {
  FixtureRuleFiles fixture;
  // All three inputs are faulty and the first one is reported. The fixture lacks rule files too,
  // so a "rules: " message here would mean that files were read too early.
  EXPECT_EQ(message_of(assemble_config_from_json_inputs("{}", "[", "[", fixture.view()).error()),
            "json: missing field `threshold` at line 1 column 2");
  const std::string trailing = std::string(kPipeline) + " x";
  // Columns count from 1: the space sits at size + 1 and the stray "x" at size + 2.
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(trailing, "[", "[", fixture.view()).error()),
            "json: trailing characters at line 1 column " + std::to_string(kPipeline.size() + 2));
  // The value 1 is the eleventh character, after the brace, the eight characters of the quoted key
  // and the colon. The broken third input is not reached.
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, "{\"cities\":1}", "[", fixture.view()).error()),
            "json: invalid type: integer `1`, expected a sequence at line 1 column 11");
  // A missing field is known once the object closes, hence column 3, the closing brace.
  EXPECT_EQ(message_of(assemble_config_from_json_inputs(kPipeline, std::nullopt, "[{}]", fixture.view()).error()),
            "json: missing field `id` at line 1 column 3");
}

}  // namespace
}  // namespace vk::rules
