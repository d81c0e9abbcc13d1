// Pipeline configuration and its custom entries: lenient camelCase records
// with required switches, absent optional values kept absent.

#include <gtest/gtest.h>

#include <string>

#include "vk/config.hpp"

namespace vk::config {
namespace {

// Members only, without braces, so tests can add more. `threshold` must stay first: some tests
// drop it by cutting the text after the first comma.
const std::string kRequired =
    R"("threshold":0.5,"enableTriggerPhrases":true,"enableRegex":true,"enableNameCorpus":false,)"
    R"("enableDenyList":true,"enableGazetteer":false,"enableConfidenceBoost":false,"enableCoreference":true,)"
    R"("labels":["person"],"workspaceId":"w1")";

// An object of `body` (members without braces) and `extra` members.
std::string object(std::string_view body, std::string_view extra = "") {
  // No comma is put between the two parts. The caller supplies it, at the start of `extra` or at
  // the end of `body`.
  std::string s;
  s.reserve(body.size() + extra.size() + 2);
  s.push_back('{');
  s.append(body);
  s.append(extra);
  s.push_back('}');
  return s;
}

std::string pipeline(std::string_view text) {
  auto r = parse_pipeline_config_json(text);
  return r ? std::string("ok") : r.error().message;
}

template <class T>
std::string message(std::string_view text) {
  auto r = json::read<T>(text);
  return r ? std::string("ok") : r.error().message;
}

// The 24 values in declaration order, the last `n` dropped.
std::string array_form(std::size_t drop = 0, std::string_view extra = "") {
  // Null stands for an absent optional value. Street detection needs its default "off" spelled
  // out, because that field refuses null; with it the array equals the record read from
  // `kRequired`.
  std::vector<std::string> values = {"0.5",  "true", "true", "null",  "null", "null", "false",    "null",
                                     "true", "null", "null", "null",  "null", "null", "false",    "null",
                                     "false", "true", "null", "null", "\"off\"", "[\"person\"]", "\"w1\"", "null"};
  // `drop` must not exceed 24, or the unsigned subtraction wraps round to a huge size.
  values.resize(values.size() - drop);
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + values[i];
  // Goes in before the closing bracket, so ",1" adds a 25th element.
  s += extra;
  return s + "]";
}

// Optional switches stay empty when absent rather than turning into false, so later code can tell
// "not given" from "off". Street detection is no optional and falls back to `Off`.
TEST(Pipeline, RequiredKeysOnly) {
  auto p = parse_pipeline_config_json(object(kRequired));
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->threshold, 0.5);
  EXPECT_FALSE(p->languages.has_value());
  EXPECT_FALSE(p->enable_legal_forms.has_value());
  EXPECT_FALSE(p->custom_regexes.has_value());
  EXPECT_FALSE(p->dictionaries.has_value());
  EXPECT_EQ(p->standalone_street_detection, StandaloneStreetDetection::Off);
  EXPECT_EQ(p->workspace_id, "w1");
}

TEST(Pipeline, ArrayFormMatchesObjectForm) {
  auto arr = parse_pipeline_config_json(array_form());
  ASSERT_TRUE(arr) << arr.error().to_string();
  EXPECT_EQ(*arr, *parse_pipeline_config_json(object(kRequired)));
  // The reported number is the position reached, not the count of elements. Dropping 19 leaves 5;
  // the sixth may be missing, so reading fails at the seventh with 6 before it. Dropping 4 leaves
  // 20: the 21st, street detection, takes its default, and the missing labels give 21.
  EXPECT_EQ(pipeline(array_form(19)), "invalid length 6, expected struct PipelineConfig with 24 elements");
  EXPECT_EQ(pipeline(array_form(4)), "invalid length 21, expected struct PipelineConfig with 24 elements");
  EXPECT_EQ(pipeline(array_form(0, ",1")), "trailing characters");
}

TEST(Pipeline, KeyRules) {
  EXPECT_EQ(pipeline(R"({"threshold":0.5,"enableTriggerPhrases":true})"), "missing field `enableRegex`");
  // Key names are case-sensitive: "Threshold" is skipped as unknown and does not fill in for the
  // `threshold` that was cut off.
  EXPECT_EQ(pipeline(object(kRequired.substr(kRequired.find(',') + 1), R"(,"Threshold":1)")), "missing field `threshold`");
  EXPECT_EQ(pipeline(object(kRequired, R"(,"enableRegex":true)")), "duplicate field `enableRegex`");
  EXPECT_EQ(pipeline(object(kRequired, R"(,"extra":{"deep":[[[{"x":null}]]]})")), "ok");
  EXPECT_EQ(pipeline("5"), "invalid type: integer `5`, expected struct PipelineConfig");
  // The wrong type is reported although nearly all required keys are missing too, since those are
  // checked only at the end of the object.
  EXPECT_EQ(pipeline(R"({"labels":null})"), "invalid type: null, expected a sequence");
  EXPECT_EQ(pipeline(R"({"threshold":"0.5"})"), "invalid type: string \"0.5\", expected f64");
}

TEST(Pipeline, ThresholdIntegerAndLegalForms) {
  // The required members without `threshold`, so that the test can supply its own without causing
  // a duplicate.
  std::string base = kRequired.substr(kRequired.find(',') + 1);
  auto p = parse_pipeline_config_json(object(R"("threshold":1,"enableLegalForms":false,"languages":[],)", base));
  ASSERT_TRUE(p) << p.error().to_string();
  // An integer is accepted where a double is expected.
  EXPECT_EQ(p->threshold, 1.0);
  // An explicit false and an empty list both count as given, unlike null or an absent key.
  EXPECT_EQ(p->enable_legal_forms, false);
  EXPECT_EQ(p->languages, std::vector<std::string>{});
  auto q = parse_pipeline_config_json(object(R"("enableLegalForms":null,)", kRequired));
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->enable_legal_forms.has_value());
}

TEST(Pipeline, StandaloneStreetDetection) {
  auto with = [&](std::string_view value) { return pipeline(object(kRequired, std::string(R"(,"standaloneStreetDetection":)").append(value))); };
  // The key may be left out but not set to null: a variant has to be a string or an object.
  EXPECT_EQ(with("null"), "expected value");
  EXPECT_EQ(with(R"({"houseNumberAnchored":null})"), "ok");
  EXPECT_EQ(with(R"("HouseNumberAnchored")"),
            "unknown variant `HouseNumberAnchored`, expected `off` or `houseNumberAnchored`");
}

TEST(CustomEntries, Rules) {
  EXPECT_EQ(message<CustomRegexPattern>(R"({"pattern":"x","label":"l"})"), "ok");
  EXPECT_EQ(json::read<CustomRegexPattern>(R"({"pattern":"x","label":"l","score":2})")->score, 2.0);
  EXPECT_FALSE(json::read<CustomRegexPattern>(R"({"pattern":"x","label":"l","score":null})")->score.has_value());
  // Both trailing values may be null, yet the array form needs all four positions filled.
  EXPECT_EQ(message<CustomRegexPattern>(R"(["x","l",0.5])"),
            "invalid length 3, expected struct CustomRegexPattern with 4 elements");
  EXPECT_EQ(message<CustomRegexPattern>(R"(["x","l",null,null])"), "ok");
  EXPECT_EQ(message<CustomRegexPattern>(R"({"pattern":"x","label":"l","preparedArtifactPolicy":"Omit"})"),
            "unknown variant `Omit`, expected `include` or `omit`");
  EXPECT_EQ(message<CustomDenyListEntry>(R"({"value":"x"})"), "missing field `label`");
  EXPECT_EQ(message<CustomDenyListEntry>(R"({})"), "missing field `value`");
  EXPECT_EQ(message<CustomDenyListEntry>(R"({"value":"x","Label":"l"})"), "missing field `label`");
  EXPECT_EQ(pipeline(object(kRequired, R"(,"customRegexes":{})")), "invalid type: map, expected a sequence");
  EXPECT_EQ(pipeline(object(kRequired, R"(,"customRegexes":[])")), "ok");
  // An error deep inside a nested record comes through the pipeline reader with its message
  // unchanged.
  EXPECT_EQ(pipeline(object(kRequired, R"(,"dictionaries":{"denyListMeta":{"a":{"label":"l","category":"names"}}})")),
            "unknown variant `names`, expected one of `Names`, `Places`, `Addresses`, `Courts`, `Financial`, "
            "`Government`, `Healthcare`, `Education`, `Political`, `Organizations`, `International`");
}

}  // namespace
}  // namespace vk::config
