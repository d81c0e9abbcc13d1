// The root record: defaults, the full configuration in every form, written
// back canonically, and the root-level reading rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "vk/config.hpp"

namespace vk::config {
namespace {

// The path is relative, so the tests must run from the directory that holds `tests/data`. The
// check on the stream is an EXPECT because the fatal ASSERT form cannot be used in a function that
// returns a value; after a failed open the text is simply empty.
std::string load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  // Braces keep this from being parsed as a function declaration. Line ends at the end of the file
  // are then cut, because the writer emits none and the comparison is byte for byte.
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Unlike the helpers that return only the message, this keeps the position, which many of the
// cases below depend on.
std::string outcome(std::string_view text) {
  auto r = parse_prepared_search_config_json(text);
  return r ? std::string("ok") : r.error().to_string();
}

// The writer leaves nothing out: an empty list is `[]`, an absent section is null and `slices` is
// an object of nulls. The threshold keeps its fraction as `0.0`. A new field in the root record
// has to be added here at its place in the order.
constexpr std::string_view kDefaultText =
    R"({"regex_patterns":[],"custom_regex_patterns":[],"literal_patterns":[],"regex_options":null,)"
    R"("custom_regex_options":null,"literal_options":null,"literal_patterns_from_deny_list_data":false,)"
    R"("allowed_labels":[],"threshold":0.0,"confidence_boost":false,"slices":{"regex":null,"custom_regex":null,)"
    R"("legal_forms":null,"triggers":null,"deny_list":null,"street_types":null,"gazetteer":null,"countries":null,)"
    R"("hotwords":null},"regex_meta":[],"custom_regex_meta":[],"deny_list_data":null,"false_positive_filters":null,)"
    R"("gazetteer_data":null,"country_data":null,"hotword_data":null,"trigger_data":null,"legal_form_data":null,)"
    R"("address_seed_data":null,"zone_data":null,"address_context_data":null,"coreference_data":null,)"
    R"("name_corpus_data":null,"signature_data":null,"name_corpus_mode":"supplemental","date_data":null,)"
    R"("monetary_data":null})";

TEST(Root, EmptyFormsReadAsDefaultsAndWriteEveryKey) {
  // The last text surrounds and fills the braces with each of the four JSON white space
  // characters.
  for (std::string_view text : {"{}", "[]", " \t\r\n{ }\n"}) {
    auto config = parse_prepared_search_config_json(text);
    ASSERT_TRUE(config) << text;
    EXPECT_EQ(*config, BindingPreparedSearchConfig{});
    EXPECT_EQ(config->name_corpus_mode, NameCorpusMode::Supplemental);
    EXPECT_EQ(write_prepared_search_config_json(*config), kDefaultText);
  }
}

// The full configuration holds every section with every kind of value.
class FullConfiguration : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so the file is loaded afresh every time
  // and no test can change the text for another.
  std::string canonical = load("tests/data/full_canonical.json");
};

// Checks both directions: the text survives reading and writing, and the written text yields an
// equal value. The file must therefore already be in the writer's form, with its key order, number
// format and no blanks.
TEST_F(FullConfiguration, CanonicalTextReadsAndWritesBackByteForByte) {
  auto config = parse_prepared_search_config_json(canonical);
  ASSERT_TRUE(config) << config.error().to_string();
  std::string written = write_prepared_search_config_json(*config);
  EXPECT_EQ(written, canonical);
  auto again = parse_prepared_search_config_json(written);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *config);
}

TEST_F(FullConfiguration, ArrayFormReadsToTheSameValue) {
  auto array_form = parse_prepared_search_config_json(load("tests/data/full_array.json"));
  ASSERT_TRUE(array_form) << array_form.error().to_string();
  // Comparing the written text as well as the values makes a mismatch easy to find in the test
  // output.
  EXPECT_EQ(write_prepared_search_config_json(*array_form), canonical);
  EXPECT_EQ(*array_form, *parse_prepared_search_config_json(canonical));
}

// Reading must not depend on key order, blanks or escaped characters, whereas the written text has
// one fixed form. Only the latter is compared, with the canonical file as the reference.
TEST_F(FullConfiguration, ShuffledKeysBlanksAndEscapesReadToTheSameValue) {
  auto shuffled = parse_prepared_search_config_json(load("tests/data/full_shuffled.json"));
  ASSERT_TRUE(shuffled) << shuffled.error().to_string();
  EXPECT_EQ(write_prepared_search_config_json(*shuffled), canonical);
}

// A round trip alone would not notice two fields of the same type swapped in both directions, so
// this test checks chosen members by name.
TEST_F(FullConfiguration, ValuesLandInTheirFields) {
  auto c = parse_prepared_search_config_json(canonical);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->regex_patterns[0].prefilter_any, (std::vector<std::string>{"ab", "c\"d"}));
  EXPECT_EQ(c->regex_patterns[0].prepared_artifact_policy, PreparedArtifactPolicy::Omit);
  EXPECT_EQ(c->threshold, 0.35);
  // A slice from 0 to 0 is present and differs from an absent one, as the next check on `triggers`
  // shows.
  EXPECT_EQ(c->slices.hotwords, (BindingPatternSlice{0, 0}));
  EXPECT_FALSE(c->slices.triggers.has_value());
  EXPECT_EQ(c->country_data->iso_codes, (std::vector<std::string>{"CZ", "CZE"}));
  EXPECT_EQ(c->country_data->variants[1], BindingCountryVariantKind::Alpha3);
  // The largest unsigned 32-bit value, which would not survive a detour through a signed 32-bit
  // integer.
  EXPECT_EQ(c->hotword_data->rules[1].proximity_after, 4294967295u);
  EXPECT_EQ(c->hotword_data->rules[1].score_adjustment, -1e-7);
  const auto& rules = c->trigger_data->rules;
  // Fatal on purpose: the checks below index up to `rules[5]`.
  ASSERT_EQ(rules.size(), 6u);
  // Wrapping the expected value in the variant type compares the chosen alternative together with
  // its contents.
  EXPECT_EQ(rules[0].strategy, BindingTriggerStrategy(trigger_strategy::NWords{1}));
  EXPECT_EQ(rules[0].validations[2], BindingTriggerValidation(trigger_validation::ValidId{"cz.ico"}));
  EXPECT_EQ(rules[1].strategy, BindingTriggerStrategy(trigger_strategy::ToNextComma{{"and"}, std::nullopt}));
  EXPECT_EQ(rules[5].strategy, BindingTriggerStrategy(trigger_strategy::CompanyIdValue{}));
  EXPECT_EQ(c->legal_form_data->lowercase_bridge.policy, BindingLowercaseBridgePolicy::Closed);
  EXPECT_EQ(c->signature_data->party_role_name_evidence, "0,2:ab2,1:c0,1:b");
  EXPECT_EQ(c->name_corpus_mode, NameCorpusMode::Full);
  EXPECT_EQ(c->date_data->year_words_by_language.begin()->first, "");
  EXPECT_EQ(c->deny_list_data->filters->signing_place_guards.size(), 2u);
  EXPECT_EQ(c->monetary_data->amount_words.share_quantity_terms[0].nouns, (std::vector<std::string>{"shares"}));
}

// `name` becomes part of the googletest name, so it has to be unique within the list and use only
// letters, digits and underscores.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

class RootRules : public ::testing::TestWithParam<Case> {};
// The text is printed on failure because the case name alone does not show the input.
TEST_P(RootRules, Reports) { EXPECT_EQ(outcome(GetParam().text), GetParam().expected) << GetParam().text; }

// Must list the root keys in the order of their description, since the reader prints them that way
// in the unknown-field error.
const std::string kAllKeys =
    "one of `regex_patterns`, `custom_regex_patterns`, `literal_patterns`, `regex_options`, "
    "`custom_regex_options`, `literal_options`, `literal_patterns_from_deny_list_data`, `allowed_labels`, "
    "`threshold`, `confidence_boost`, `slices`, `regex_meta`, `custom_regex_meta`, `deny_list_data`, "
    "`false_positive_filters`, `gazetteer_data`, `country_data`, `hotword_data`, `trigger_data`, "
    "`legal_form_data`, `address_seed_data`, `zone_data`, `address_context_data`, `coreference_data`, "
    "`name_corpus_data`, `signature_data`, `name_corpus_mode`, `date_data`, `monetary_data`";

// Type errors for scalars stand after the value: the null in `threshold_null` ends at column 17.
// Key errors stand at the end of the key, so the broken value behind `bogus` is never reached.
// Unlike the pipeline and dictionary records, the root refuses unknown keys. It has 29 fields, so
// a 30th array element counts as trailing characters. In `nesting_limit` the first 38 characters
// open 5 levels; 122 brackets reach level 127, and the next one fails at column 38 + 123 = 161.
INSTANTIATE_TEST_SUITE_P(
    Root, RootRules,
    ::testing::Values(
        Case{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        Case{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{"not_a_record", "true", "invalid type: boolean `true`, expected struct BindingPreparedSearchConfig at line 1 column 4"},
        Case{"not_a_value", "x", "expected value at line 1 column 1"},
        Case{"trailing_characters", "{}x", "trailing characters at line 1 column 3"},
        Case{"trailing_comma_in_object", R"({"threshold":0.5,})", "trailing comma at line 1 column 18"},
        Case{"threshold_null", R"({"threshold":null})", "invalid type: null, expected f64 at line 1 column 17"},
        Case{"deny_list_data_null", R"({"deny_list_data":null})", "ok"},
        Case{"name_corpus_mode_null", R"({"name_corpus_mode":null})", "expected value at line 1 column 21"},
        Case{"name_corpus_mode_unknown", R"({"name_corpus_mode":"partial"})",
             "unknown variant `partial`, expected `full` or `supplemental` at line 1 column 29"},
        Case{"name_corpus_mode_object", R"({"name_corpus_mode":{"full":null}})", "ok"},
        Case{"name_corpus_mode_object_value", R"({"name_corpus_mode":{"full":1}})",
             "invalid type: integer `1`, expected unit at line 1 column 29"},
        Case{"duplicate_list", R"({"regex_patterns":[],"regex_patterns":[]})",
             "duplicate field `regex_patterns` at line 1 column 37"},
        Case{"duplicate_null", R"({"regex_options":null,"regex_options":null})",
             "duplicate field `regex_options` at line 1 column 37"},
        Case{"unknown_capitalised_key", R"({"Threshold":0.5})", "unknown field `Threshold`, expected " + kAllKeys + " at line 1 column 12"},
        Case{"unknown_key_value_never_read", R"({"bogus":]]]})", "unknown field `bogus`, expected " + kAllKeys + " at line 1 column 8"},
        Case{"seven_element_array", "[[],[],[],null,null,null,true]", "ok"},
        Case{"array_null_list", "[null]", "invalid type: null, expected a sequence at line 1 column 5"},
        Case{"array_trailing_comma", "[[],]", "trailing comma at line 1 column 5"},
        Case{"array_thirty_elements",
             "[[],[],[],null,null,null,false,[],0.0,false,{},[],[],null,null,null,null,null,null,null,null,null,null,"
             "null,null,null,\"full\",null,null,1]",
             "trailing characters at line 1 column 136"},
        Case{"slice_negative", R"({"slices":{"regex":{"start":-1,"end":0}}})",
             "invalid value: integer `-1`, expected u32 at line 1 column 30"},
        Case{"slice_too_large", R"({"slices":{"regex":{"start":4294967296,"end":0}}})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 38"},
        Case{"slice_float", R"({"slices":{"regex":{"start":1.0,"end":0}}})",
             "invalid type: floating point `1.0`, expected u32 at line 1 column 31"},
        Case{"slice_max", R"({"slices":{"regex":{"start":4294967295,"end":0}}})", "ok"},
        Case{"slices_null", R"({"slices":null})",
             "invalid type: null, expected struct BindingPreparedSearchSlices at line 1 column 14"},
        Case{"nesting_limit", std::string(R"({"trigger_data":[[["t","l",["address",)") + std::string(200, '['),
             "recursion limit exceeded at line 1 column 161"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Root, NullSectionEqualsAbsentSection) {
  // One section from each of several families; comparing with a default record also shows that
  // null leaves no trace in any other field.
  for (std::string key : {"deny_list_data", "gazetteer_data", "address_seed_data", "address_context_data",
                          "coreference_data"}) {
    auto config = parse_prepared_search_config_json("{\"" + key + "\":null}");
    ASSERT_TRUE(config) << key << ": " << config.error().to_string();
    EXPECT_EQ(*config, BindingPreparedSearchConfig{}) << key;
  }
}

// The root accepts a short array: elements beyond the end take their defaults. The seventh is a
// bool whose default is false, so true proves that it was read into the right place.
TEST(Root, SevenElementArrayGivesTheFirstSevenKeys) {
  auto c = parse_prepared_search_config_json("[[],[],[],null,null,null,true]");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->literal_patterns_from_deny_list_data);
  EXPECT_EQ(c->name_corpus_mode, NameCorpusMode::Supplemental);
}

// JSON has no notation for infinity or NaN, so null takes their place and the text stays valid.
// The members around the score are written as usual.
TEST(Writer, NonFiniteScoresAreWrittenAsNull) {
  BindingPreparedSearchConfig c;
  c.threshold = std::numeric_limits<double>::infinity();
  BindingRegexMatchMeta meta;
  meta.label = "id";
  meta.score = std::numeric_limits<double>::quiet_NaN();
  c.regex_meta.push_back(meta);
  std::string text = write_prepared_search_config_json(c);
  EXPECT_NE(text.find(R"("threshold":null)"), std::string::npos);
  EXPECT_NE(text.find(R"({"label":"id","score":null,"source_detail":null)"), std::string::npos);
}

TEST(Writer, FieldWritersWriteKeyAndValue) {
  std::string out;
  json::Writer w(out);
  // Creating the object writer puts the opening brace into `out`, and `close` adds the closing
  // one. The field calls belong between the two, and `out` must outlive both writers because they
  // append to it directly.
  json::ObjectWriter o(w);
  write_search_patterns_field(o, "regex_patterns", {});
  // Present but empty options are written as an object of eight nulls, in contrast to the plain
  // null of a missing optional.
  write_search_options_field(o, "regex_options", BindingSearchOptions{});
  write_pattern_slice_field(o, "regex", BindingPatternSlice{3, 7});
  write_pattern_slice_field(o, "hotwords", std::nullopt);
  BindingRegexMatchMeta meta;
  meta.label = "a\nb\x1f";
  // A whole number keeps its `.0` in the text, which marks it as a floating point value.
  meta.score = 1.0;
  write_regex_meta_field(o, "regex_meta", {meta});
  write_deny_list_filter_data_field(o, "filters", std::nullopt);
  o.close();
  EXPECT_EQ(out,
            R"({"regex_patterns":[],"regex_options":{"literal_case_insensitive":null,"literal_whole_words":null,)"
            R"("regex_whole_words":null,"regex_overlap_all":null,"regex_artifact_policy":null,)"
            R"("fuzzy_case_insensitive":null,"fuzzy_whole_words":null,"fuzzy_normalize_diacritics":null},)"
            R"("regex":{"start":3,"end":7},"hotwords":null,"regex_meta":[{"label":"a\nb\u001f","score":1.0,)"
            R"("source_detail":null,"requires_validation":null,"validator_id":null,"validator_input":null,)"
            R"("min_byte_length":null}],"filters":null})");
}

// `written` starts right after `"label":` and runs through the score, so a single string covers
// the escaping of the label and the format of the number.
struct MetaCase {
  std::string label;
  double score;
  std::string written;  // the start of the written element
};

class MetaWriting : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaWriting, LabelAndScore) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter o(w);
  BindingRegexMatchMeta meta;
  meta.label = GetParam().label;
  meta.score = GetParam().score;
  write_regex_meta_field(o, "regex_meta", {meta});
  o.close();
  // Cuts the output just before `source_detail`, leaving only the label and score. If that key
  // were missing, `find` would return npos, the whole text would remain and the comparison would
  // fail.
  EXPECT_EQ(out.substr(0, out.find(",\"source_detail\"")), R"({"regex_meta":[{"label":)" + GetParam().written);
}

// UTF-8 letters, the slash and 0x7F pass through unescaped, while quotes, backslashes and control
// characters do not. The length 5 is needed because otherwise the string would end at its NUL. The
// numbers cover both sides of the switch to exponents: 0.00001 stays plain, whereas 1.5e-7 and
// 1e+16 use one. Negative zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Writer, MetaWriting,
    ::testing::Values(MetaCase{"a\"b\\", 0.85, R"("a\"b\\","score":0.85)"},
                      MetaCase{"\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB3\xD0\xB0/\x7F", 1.0,
                               "\"\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB3\xD0\xB0/\x7F\",\"score\":1.0"},
                      MetaCase{std::string("\b\f\r\t\0", 5), 1e16, R"("\b\f\r\t\u0000","score":1e+16)"},
                      MetaCase{"x", 0.00001, R"("x","score":0.00001)"},
                      MetaCase{"x", 1.5e-7, R"("x","score":1.5e-7)"},
                      MetaCase{"x", -0.0, R"("x","score":-0.0)"},
                      MetaCase{"x", -std::numeric_limits<double>::infinity(), R"("x","score":null)"}));

// The pattern object always has all eleven keys: the two set here and nine that are null, so an
// unset option stays distinguishable from false.
TEST(Writer, PatternWithOnlyRequiredKeysHasNineNulls) {
  BindingPreparedSearchConfig c;
  BindingSearchPattern pattern;
  pattern.kind = "literal";
  pattern.pattern = "Praha";
  c.literal_patterns.push_back(pattern);
  std::string text = write_prepared_search_config_json(c);
  EXPECT_NE(text.find(R"({"kind":"literal","pattern":"Praha","distance":null,"case_insensitive":null,)"
                      R"("whole_words":null,"lazy":null,"prefilter_any":null,"prefilter_case_insensitive":null,)"
                      R"("prefilter_regex":null,"prefilter_window_bytes":null,"prepared_artifact_policy":null})"),
            std::string::npos);
}

// Errors in the body of a trigger strategy or validation are found once the
// whole tagged value has been read: they stand just past it, whatever white
// space, comma or bracket follows. `before` + `value` ends where the error
// stands; `after` closes the configuration.
struct TaggedCase {
  // Also used as the googletest name, under the same limits as in `Case`.
  const char* name;
  std::string before;
  // The tagged value under test, complete from its opening to its closing bracket, because the
  // expected position is worked out from its end.
  std::string value;
  std::string after;
  // Without the position, which the test computes itself.
  std::string message;
};

// 38 characters long, ending just where the strategy value begins. Four levels are open at that
// point.
const std::string kStrategyAt = R"({"trigger_data":{"rules":[{"strategy":)";
// The rule is given a valid strategy first, so that only the validation can fail. The open list
// puts a validation one level deeper than a strategy.
const std::string kValidationsAt =
    R"({"trigger_data":{"rules":[{"trigger":"t","label":"l","strategy":["n-words",1],"validations":[)";

// `depth` arrays, one inside the other, the innermost empty: 2 gives `[[]]`. It therefore adds
// exactly `depth` levels.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class TaggedValuePositions : public ::testing::TestWithParam<TaggedCase> {};
TEST_P(TaggedValuePositions, StandJustPastTheValue) {
  const TaggedCase& c = GetParam();
  const std::string read = c.before + c.value;
  // Lines count from 1, so each line feed up to the end of the value adds one.
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t column = read.size() - (read.rfind('\n') == std::string::npos ? 0 : read.rfind('\n') + 1);
  EXPECT_EQ(outcome(read + c.after),
            c.message + " at line " + std::to_string(line) + " column " + std::to_string(column))
      << read + c.after;
}

// The strings after the value vary in blanks, commas, line feeds and brackets to show that none of
// them moves the position. In the array form the tag is not counted: `["n-words"]` has length 0
// and `["n-words",1,2]` has length 2. Unknown and duplicate fields are also reported past the
// whole value here, whereas the root record reports them at the key. A validation sits at level
// six, one below a strategy, so 121 nested arrays take it to the limit where a strategy needs 122.
INSTANTIATE_TEST_SUITE_P(
    Triggers, TaggedValuePositions,
    ::testing::Values(
        TaggedCase{"strategy_missing_field", kStrategyAt, R"({"type":"n-words"})", "}]}}", "missing field `count`"},
        TaggedCase{"strategy_then_blanks", kStrategyAt, R"({"type":"n-words"})", " \n\t }]}}",
                   "missing field `count`"},
        TaggedCase{"strategy_then_next_key", kStrategyAt, R"({ "type" : "match-pattern" , "flags":"i" })",
                   R"(,"trigger":"t"}]}})", "missing field `pattern`"},
        TaggedCase{"strategy_over_lines", kStrategyAt, "{\n \"type\":\"n-words\",\n \"count\":-1\n}", "\n}]}}",
                   "invalid value: integer `-1`, expected u32"},
        TaggedCase{"strategy_unknown_field", kStrategyAt, R"({"type":"address","max":1})", "}]}}",
                   "unknown field `max`, expected `max_chars`"},
        TaggedCase{"strategy_fieldless_with_key", kStrategyAt, R"({"type":"to-end-of-line","x":[[1]]})", " }]}}",
                   "unknown field `x`, there are no fields"},
        TaggedCase{"strategy_duplicate_field", kStrategyAt, R"({"type":"n-words","count":1,"count":2})", "}]}}",
                   "duplicate field `count`"},
        TaggedCase{"strategy_array_short", kStrategyAt, R"(["n-words"])", " ]}}",
                   "invalid length 0, expected struct variant BindingTriggerStrategy::NWords with 1 element"},
        TaggedCase{"strategy_array_long", kStrategyAt, R"(["n-words",1,2])", "]}}",
                   "invalid length 2, expected 1 element in sequence"},
        TaggedCase{"strategy_nested_list", kStrategyAt, R"(["to-next-comma",["a",["b"]],3])", "}]}}",
                   "invalid type: sequence, expected a string"},
        TaggedCase{"validation_missing_field", kValidationsAt, R"({"type":"min-length"})",
                   R"(, {"type":"no-digits"}]}]}})", "missing field `min`"},
        TaggedCase{"validation_second_of_list", kValidationsAt + R"({"type":"no-digits"}, )",
                   R"({"type":"valid-id","validator":7})", "\n]}]}}", "invalid type: integer `7`, expected a string"},
        TaggedCase{"validation_array_form", kValidationsAt, R"(["max-length"])", "]}]}}",
                   "invalid length 0, expected struct variant BindingTriggerValidation::MaxLength with 1 element"},
        TaggedCase{"validation_nested_list", kValidationsAt, R"(["matches-pattern",[["a"]]])", " ] } ] } }",
                   "invalid type: sequence, expected a string"},
        // Five levels lead to the strategy (the root, trigger_data, rules,
        // the rule, the strategy): 122 more reach the limit of 127.
        TaggedCase{"strategy_at_the_nesting_limit", kStrategyAt, R"({"type":"to-end-of-line","x":)" + nested(122) + "}",
                   "}]}}", "unknown field `x`, there are no fields"},
        TaggedCase{"strategy_field_at_the_nesting_limit", kStrategyAt,
                   R"({"type":"to-next-comma","stop_words":)" + nested(122) + "}", "}]}}",
                   "invalid type: sequence, expected a string"},
        TaggedCase{"validation_at_the_nesting_limit", kValidationsAt,
                   R"(["matches-pattern",)" + nested(121) + "]", "]}]}}", "invalid type: sequence, expected a string"}),
    [](const ::testing::TestParamInfo<TaggedCase>& info) { return std::string(info.param.name); });

// The nesting limit is the exception to the rule above: it stops reading at once instead of
// waiting for the end of the tagged value.
TEST(TaggedValuePositions, OneLevelPastTheLimitFailsAtItsBracket) {
  EXPECT_EQ(outcome(kStrategyAt + R"({"type":"to-end-of-line","x":)" + nested(123) + "}}]}}"),
            "recursion limit exceeded at line 1 column " + std::to_string(kStrategyAt.size() + 29 + 123));
}

}  // namespace
}  // namespace vk::config
