/*
 * Checks the way from operator JSON to a typed operator map with a redact string. The read step
 * turns text into an optional binding configuration and reports faults of syntax and shape with
 * line and column; the build step then checks operator names and mask fields. The first tests fill
 * the binding structs by hand to reach the build step alone, the later ones start from text and
 * some run both steps in turn. Only one failure is reported at a time, so many cases carry two
 * faults to fix which one wins.
 */
#include "vk/payloads/operators.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vk::payloads {
namespace {

// Fills a tagged operator. The type comes last with a default, so a test can put a wrong tag on
// fields that are otherwise complete.
BindingTaggedOperator mask(std::string ch, std::uint32_t n, std::string direction,
                           std::string type = "mask") {
  return BindingTaggedOperator{std::move(type), std::move(ch), n, std::move(direction)};
}

// Leaves the redact string absent, so that the result depends on the operators alone. A label
// given twice would keep its last operator.
BindingOperatorConfig with_operators(std::vector<std::pair<std::string, BindingOperator>> ops) {
  BindingOperatorConfig c;
  // The map is optional and must be created before it can be filled.
  c.operators.emplace();
  for (auto& [label, op] : ops) c.operators->insert_or_assign(label, op);
  return c;
}

// A missing configuration and one whose fields are all missing must give the same defaults.
TEST(BuildOperatorConfig, AbsentConfigGivesEmptyMapAndDefaultRedactString) {
  auto c = build_operator_config(std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->operators.empty());
  EXPECT_EQ(c->redact_string, "[REDACTED]");

  auto empty = build_operator_config(BindingOperatorConfig{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->operators.empty());
  EXPECT_EQ(empty->redact_string, "[REDACTED]");
}

// An empty redact string is a value of its own and must not be replaced by the default.
TEST(BuildOperatorConfig, RedactStringIsTakenUnchanged) {
  BindingOperatorConfig in;
  in.redact_string = "";
  auto c = build_operator_config(in);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->redact_string, "");
}

// Three operators are given by plain name, while mask needs the tagged form because it carries
// fields.
TEST(BuildOperatorConfig, EveryOperatorForm) {
  auto c = build_operator_config(with_operators({
      {"a", std::string("replace")},
      {"b", std::string("redact")},
      {"c", std::string("keep")},
      {"d", mask("*", 3, "start")},
      {"e", mask("#", 1, "end")},
  }));
  ASSERT_TRUE(c) << c.error().message;
  ASSERT_EQ(c->operators.size(), 5u);
  EXPECT_EQ(c->operators.at("a").kind, OperatorKind::Replace);
  EXPECT_EQ(c->operators.at("b").kind, OperatorKind::Redact);
  EXPECT_EQ(c->operators.at("c").kind, OperatorKind::Keep);
  // The text direction becomes a flag: "start" gives false here and "end" gives true in the next
  // line.
  EXPECT_EQ(c->operators.at("d"), (RedactionOperator{OperatorKind::Mask, {"*", 3, false}}));
  EXPECT_EQ(c->operators.at("e"), (RedactionOperator{OperatorKind::Mask, {"#", 1, true}}));
}

// Ties names to kinds. Fixing the number of Mask at 3 makes a kind inserted before it fail here.
TEST(BuildOperatorConfig, KindNamesFollowKindNumbers) {
  EXPECT_EQ(operator_kind_name(OperatorKind::Replace), "replace");
  EXPECT_EQ(operator_kind_name(OperatorKind::Redact), "redact");
  EXPECT_EQ(operator_kind_name(OperatorKind::Keep), "keep");
  EXPECT_EQ(operator_kind_name(OperatorKind::Mask), "mask");
  EXPECT_EQ(static_cast<int>(OperatorKind::Mask), 3);
}

// The operator may be a plain name or a tagged struct, since both forms can name something
// unsupported.
struct UnsupportedCase {
  BindingOperator op;
  const char* message;
};

class UnsupportedOperatorTest : public testing::TestWithParam<UnsupportedCase> {};

// The message quotes the operator name but not the label "person", unlike the errors for a bad
// mask.
TEST_P(UnsupportedOperatorTest, NamesTheOperator) {
  auto c = build_operator_config(with_operators({{"person", GetParam().op}}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, ErrorKind::UnsupportedOperator);
  EXPECT_EQ(c.error().message, GetParam().message);
}

// Names must match exactly, so a capital letter, a leading space or an empty name is refused.
// Plain "mask" is refused because it brings no fields, and a tagged operator is refused when its
// type is not "mask", even if that type is a valid plain name. The row with count 0 and direction
// "left" has bad mask fields as well, yet the type is reported, so the type is checked first.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsupportedOperatorTest,
    testing::Values(
        UnsupportedCase{std::string("Redact"), "Unsupported anonymization operator: Redact"},
        UnsupportedCase{std::string("mask"), "Unsupported anonymization operator: mask"},
        UnsupportedCase{std::string(""), "Unsupported anonymization operator: "},
        UnsupportedCase{std::string(" keep"), "Unsupported anonymization operator:  keep"},
        UnsupportedCase{mask("*", 1, "start", "replace"), "Unsupported anonymization operator: replace"},
        UnsupportedCase{mask("*", 0, "left", "keep"), "Unsupported anonymization operator: keep"},
        UnsupportedCase{mask("*", 1, "start", "Mask"), "Unsupported anonymization operator: Mask"}));

struct MaskCase {
  // Becomes part of the test's name, so it must be unique within the suite and use only letters,
  // digits and underscores.
  const char* name;
  BindingTaggedOperator op;
  const char* reason;  // empty when accepted
};

class MaskCheckTest : public testing::TestWithParam<MaskCase> {};

// Runs a mask through the complete build step, so a refusal must carry the label and the fixed
// text in front of the reason.
TEST_P(MaskCheckTest, ChecksInOrder) {
  const auto& p = GetParam();
  auto c = build_operator_config(with_operators({{"person", p.op}}));
  // Goes through a string view to test the content; comparing the pointers would only compare
  // addresses.
  if (std::string_view(p.reason).empty()) {
    ASSERT_TRUE(c) << c.error().message;
    // The accepted character must arrive byte for byte, without normalization of combining marks
    // or joined sequences.
    EXPECT_EQ(c->operators.at("person").mask.masking_character, p.op.masking_character);
    return;
  }
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, ErrorKind::InvalidOperatorConfig);
  EXPECT_EQ(c.error().message,
            std::string("Invalid operator config for 'person': Invalid mask operator configuration: ") +
                p.reason);
}

// One cluster: a person with a skin tone joined to eight more (8 + 8 * 7 bytes).
std::string sixty_four_byte_cluster() {
  // Two code points of four bytes each, the start of the cluster.
  std::string s = "\U0001F468\U0001F3FB";
  // Each turn adds a three-byte joiner and a four-byte person. The joiner is what keeps the next
  // person in the same cluster.
  for (int i = 0; i < 8; ++i) s += "\u200D\U0001F469";
  return s;
}
// Sits exactly on the byte limit, while "*" repeated 65 times is one byte over it.
const std::string kSixtyFourByteCluster = sixty_four_byte_cluster();
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 25 bytes

// The order is direction, byte size, cluster count, then the number to mask; rows with two faults
// fix each step of it. The size limit applies even to a single cluster: three families and two
// joiners make 3 * 25 + 2 * 3 = 81 bytes. Regional indicators pair up, so two are one cluster and
// three are two. CR LF is one cluster, but LF CR is two, and a control character does not combine
// with the mark after it. A lone combining mark counts as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskCheckTest,
    testing::Values(
        MaskCase{"bad_direction", mask("*", 1, "left"), "direction must be 'start' or 'end'"},
        MaskCase{"direction_is_case_sensitive", mask("*", 1, "End"), "direction must be 'start' or 'end'"},
        MaskCase{"direction_before_zero_count", mask("*", 0, "left"), "direction must be 'start' or 'end'"},
        MaskCase{"direction_before_size", mask(std::string(65, '*'), 0, ""), "direction must be 'start' or 'end'"},
        MaskCase{"too_long", mask(std::string(65, '*'), 1, "start"),
                 "masking_character must not exceed 64 UTF-8 bytes"},
        MaskCase{"size_before_count", mask(std::string(65, '*'), 0, "end"),
                 "masking_character must not exceed 64 UTF-8 bytes"},
        MaskCase{"empty", mask("", 1, "start"), "masking_character must contain exactly one grapheme cluster"},
        MaskCase{"two_chars", mask("**", 1, "start"),
                 "masking_character must contain exactly one grapheme cluster"},
        MaskCase{"clusters_before_count", mask("ab", 0, "start"),
                 "masking_character must contain exactly one grapheme cluster"},
        MaskCase{"zero_count", mask("*", 0, "start"), "characters_to_mask must be greater than zero"},
        MaskCase{"flag", mask("\U0001F1E9\U0001F1EA", 2, "end"), ""},
        MaskCase{"combining", mask("e\u0301", 2, "start"), ""},
        MaskCase{"zwj_sequence", mask(kFamily, 1, "start"), ""},
        MaskCase{"zwj_sequence_64_bytes",
                 mask(kSixtyFourByteCluster, 1, "start"),
                 ""},
        MaskCase{"zwj_sequence_over_64_bytes", mask(kFamily + "\u200D" + kFamily + "\u200D" + kFamily, 1, "start"),
                 "masking_character must not exceed 64 UTF-8 bytes"},
        MaskCase{"max_count", mask("x", 4294967295u, "end"), ""},
        MaskCase{"crlf_is_one_cluster", mask("\r\n", 1, "start"), ""},
        MaskCase{"lf_cr_is_two", mask("\n\r", 1, "start"), "masking_character must contain exactly one grapheme cluster"},
        MaskCase{"three_regional_indicators", mask("\U0001F1E9\U0001F1EA\U0001F1EB", 1, "start"),
                 "masking_character must contain exactly one grapheme cluster"},
        MaskCase{"hangul_jamo_syllable", mask("\u1100\u1161\u11A8", 1, "start"), ""},
        MaskCase{"lone_combining_mark", mask("\u0301", 1, "start"), ""},
        MaskCase{"skin_tone_modifier", mask("\U0001F44D\U0001F3FD", 1, "start"), ""},
        MaskCase{"control_then_mark", mask("\x01\u0301", 1, "start"),
                 "masking_character must contain exactly one grapheme cluster"},
        // 64 bytes pass the size check; the clusters are counted next.
        MaskCase{"sixty_four_bytes_many_clusters", mask(std::string(64, '*'), 0, "start"),
                 "masking_character must contain exactly one grapheme cluster"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the mask check directly and compares structured errors, so neither a label nor a prefix is
// involved.
TEST(CheckMaskOperator, ErrorsNameTheirKind) {
  using K = MaskOperatorError::Kind;
  // One row for each kind, all refused by a single fault.
  const std::pair<BindingTaggedOperator, MaskOperatorError> cases[] = {
      {mask("*", 1, "left"), MaskOperatorError::of(K::Direction)},
      {mask(std::string(65, '*'), 1, "start"), MaskOperatorError::masking_character_too_long(kMaxMaskingCharacterBytes)},
      {mask("**", 1, "start"), MaskOperatorError::of(K::NotOneGraphemeCluster)},
      {mask("*", 0, "end"), MaskOperatorError::of(K::ZeroCharactersToMask)},
  };
  for (const auto& [op, error] : cases) {
    auto r = check_mask_operator(op);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), error) << error.message();
  }
  const MaskOperatorError too_long = MaskOperatorError::masking_character_too_long(64);
  // The limit can be read as a number from the error, without parsing its text.
  EXPECT_EQ(std::get<MaskOperatorError::ByteLimit>(too_long.values()).limit, 64u);
  EXPECT_EQ(too_long.message(), "masking_character must not exceed 64 UTF-8 bytes");
}

// Conversion stops at the first failure, and labels are taken in sorted order, not in the order
// given. That keeps the reported error the same however the caller lists them.
TEST(BuildOperatorConfig, LabelsAreConvertedInByteOrderAndFirstFailureWins) {
  auto c = build_operator_config(with_operators({{"b", std::string("nope-b")}, {"a", std::string("nope-a")}}));
  ASSERT_FALSE(c);
  // "b" was given first, but "a" sorts before it.
  EXPECT_EQ(c.error().message, "Unsupported anonymization operator: nope-a");

  // A proper prefix sorts first; bytes compare unsigned (é after z).
  auto d = build_operator_config(with_operators({{"\xC3\xA9", std::string("x1")},
                                                 {"z", std::string("x2")},
                                                 {"zz", std::string("x3")}}));
  ASSERT_FALSE(d);
  // Getting x1 here would mean that bytes were compared as signed: 0xC3 would then be negative and
  // sort before z, which is 0x7A. Getting x3 would mean that "zz" came before its own prefix "z".
  EXPECT_EQ(d.error().message, "Unsupported anonymization operator: x2");
}

// The apostrophe in the label is neither escaped nor doubled, although the message puts the label
// in single quotes.
TEST(BuildOperatorConfig, LabelIsInsertedUnchanged) {
  auto c = build_operator_config(with_operators({{"it's", mask("*", 1, "up")}}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message,
            "Invalid operator config for 'it's': Invalid mask operator configuration: direction must be "
            "'start' or 'end'");
}

}  // namespace
}  // namespace vk::payloads

namespace vk::payloads {
namespace {

using test_support::outcome;

// One text for the read step with its outcome. Error texts include line and column, so a change in
// how far the reader has moved when it fails is noticed too.
struct ReadCase {
  const char* name;
  std::string text;
  std::string expected;  // "ok" or the error text
};

// The configuration may be an object or an array holding the operators and then the redact string,
// of which the second may be left out but not the first. Unknown keys are skipped with their
// values. The two spellings of the redact string are one field, so using both is a duplicate,
// reported at the closing quote of the second key (column 35) before its value is read.
class ReadOperatorsTest : public ::testing::TestWithParam<ReadCase> {};

// Runs the read step alone, so "ok" means that the text has the right shape. Whether a direction
// or a masking character is acceptable is decided later by the build step.
TEST_P(ReadOperatorsTest, Outcome) {
  EXPECT_EQ(outcome(parse_operator_config_json(GetParam().text)), GetParam().expected);
}

// Reported when a value is neither a string nor a complete tagged operator, without telling which
// field was at fault. A missing, null or repeated field leads here, as do the counts 2.0, -1 and
// 4294967296, the last being one more than 32 bits hold. A tagged array must have exactly four
// elements.
constexpr const char* kNoVariant = "data did not match any variant of untagged enum BindingOperator";

// Columns count from 1 and start again after a line break; an empty text reports column 0. Broken
// syntax inside an operator keeps its own message and position, in contrast to a well-formed value
// of the wrong shape. In the depth rows the text before the arrays is 18 characters long, so the
// 126th bracket stands at column 18 + 126 = 144, where the limit is hit. With 125 arrays the
// reader gets through all 250 brackets and the closing brace, at 18 + 250 + 1 = 269.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOperatorsTest,
    ::testing::Values(
        ReadCase{"empty_object", "{}", "ok"},
        ReadCase{"array_with_null", "[null]", "ok"},
        ReadCase{"array_with_both", R"([{"a":"keep"},"x"])", "ok"},
        ReadCase{"both_null", R"({"operators":null,"redact_string":null})", "ok"},
        ReadCase{"white_space_around", " \t\r\n{} \n", "ok"},
        ReadCase{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        ReadCase{"white_space_only", "  \n ", "EOF while parsing a value at line 2 column 1"},
        ReadCase{"number", "5", "invalid type: integer `5`, expected struct BindingOperatorConfig at line 1 column 1"},
        ReadCase{"string", R"("x")",
                 "invalid type: string \"x\", expected struct BindingOperatorConfig at line 1 column 3"},
        ReadCase{"unknown_key_skipped", R"({"operators":{"person":"keep"},"_comment":[1,{"a":[null]}]})", "ok"},
        ReadCase{"both_redact_spellings", R"({"redactString":"x","redact_string":"y"})",
                 "duplicate field `redact_string` at line 1 column 35"},
        ReadCase{"operators_twice", R"({"operators":{},"operators":{}})",
                 "duplicate field `operators` at line 1 column 27"},
        ReadCase{"operators_not_a_map", R"({"operators":[]})",
                 "invalid type: sequence, expected a map at line 1 column 13"},
        ReadCase{"array_operators_string", R"(["x"])", "invalid type: string \"x\", expected a map at line 1 column 4"},
        ReadCase{"empty_array", "[]",
                 "invalid length 0, expected struct BindingOperatorConfig with 2 elements at line 1 column 2"},
        ReadCase{"array_of_three", "[{},null,1]", "trailing characters at line 1 column 10"},
        ReadCase{"trailing_value", "{} {}", "trailing characters at line 1 column 4"},
        ReadCase{"tagged_mask", R"({"operators":{"p":{"type":"mask","masking_character":"*","characters_to_mask":2,"direction":"end"}}})", "ok"},
        ReadCase{"tagged_camel_case", R"({"operators":{"p":{"direction":"start","charactersToMask":1,"maskingCharacter":"#","type":"mask","note":{}}}})", "ok"},
        ReadCase{"tagged_array", R"({"operators":{"p":["mask","*",1,"start"]}})", "ok"},
        ReadCase{"tagged_without_direction",
                 R"({"operators":{"p":{"type":"mask","masking_character":"*","characters_to_mask":2}}})",
                 std::string(kNoVariant) + " at line 1 column 81"},
        ReadCase{"tagged_null_character",
                 R"({"operators":{"p":{"type":"mask","masking_character":null,"characters_to_mask":2,"direction":"end"}}})",
                 std::string(kNoVariant) + " at line 1 column 100"},
        ReadCase{"tagged_fraction_count",
                 R"({"operators":{"p":{"type":"mask","masking_character":"*","characters_to_mask":2.0,"direction":"end"}}})",
                 std::string(kNoVariant) + " at line 1 column 101"},
        ReadCase{"tagged_negative_count",
                 R"({"operators":{"p":{"type":"mask","masking_character":"*","characters_to_mask":-1,"direction":"end"}}})",
                 std::string(kNoVariant) + " at line 1 column 100"},
        ReadCase{"tagged_count_too_large",
                 R"({"operators":{"p":["mask","*",4294967296,"end"]}})", std::string(kNoVariant) + " at line 1 column 48"},
        ReadCase{"tagged_repeated_key",
                 R"({"operators":{"p":{"type":"mask","type":"mask","masking_character":"*","characters_to_mask":1,"direction":"end"}}})",
                 std::string(kNoVariant) + " at line 1 column 113"},
        ReadCase{"tagged_array_of_three", R"({"operators":{"p":["mask","*",1]}})",
                 std::string(kNoVariant) + " at line 1 column 33"},
        ReadCase{"tagged_array_of_five", R"({"operators":{"p":["mask","*",1,"end",0]}})",
                 std::string(kNoVariant) + " at line 1 column 41"},
        ReadCase{"operator_null", R"({"operators":{"p":null}})", std::string(kNoVariant) + " at line 1 column 23"},
        ReadCase{"operator_number", R"({"operators":{"p":7}})", std::string(kNoVariant) + " at line 1 column 20"},
        // Placed where the operators map has read on to: past its closing
        // brace, or at the comma before the next label.
        ReadCase{"operator_then_blank_and_brace", "{\"operators\":{\"p\":false \n }}",
                 std::string(kNoVariant) + " at line 2 column 2"},
        ReadCase{"operator_then_next_label", R"({"operators":{"p":[],"q":"keep"}})",
                 std::string(kNoVariant) + " at line 1 column 20"},
        ReadCase{"operator_bad_syntax", R"({"operators":{"p":{"type":}}})", "expected value at line 1 column 27"},
        ReadCase{"redact_string_number", R"({"redact_string":1})",
                 "invalid type: integer `1`, expected a string at line 1 column 18"},
        // Two objects and 126 arrays make 128 levels; a skipped value may
        // nest deeper.
        ReadCase{"too_deep", R"({"operators":{"p":)" + test_support::nested_arrays(126) + "}}",
                 "recursion limit exceeded at line 1 column 144"},
        ReadCase{"deep_but_allowed", R"({"operators":{"p":)" + test_support::nested_arrays(125) + "}}",
                 std::string(kNoVariant) + " at line 1 column 269"},
        ReadCase{"skipped_value_nests_freely", R"({"x":)" + test_support::nested_arrays(500) + "}", "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts that give no operator and the default redact string.
class EmptyOperatorsTest : public ::testing::TestWithParam<std::optional<std::string>> {};

// Runs both steps, as the default redact string is filled in by the build step and not by the
// reader.
TEST_P(EmptyOperatorsTest, GivesEmptyMapAndDefaultRedactString) {
  auto read = parse_operator_config_json(GetParam());
  ASSERT_TRUE(read) << read.error().message;
  // Hands the configuration over by move; the read result is not used afterwards.
  auto c = build_operator_config(std::move(*read));
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_TRUE(c->operators.empty());
  EXPECT_EQ(c->redact_string, "[REDACTED]");
}

// The first entry is an absent text, which is accepted, whereas an empty text is an error in the
// cases above. Null and missing fields count the same in both the object and the array form.
INSTANTIATE_TEST_SUITE_P(Texts, EmptyOperatorsTest,
                         ::testing::Values(std::nullopt, "{}", "[null]", "[{}]", "[{},null]",
                                           R"({"operators":null,"redact_string":null})",
                                           R"({"redactString":null,"_comment":["x"]})"));

// Two levels have to be told apart: the outer result says that reading succeeded, the inner
// optional that there was nothing to read.
TEST(ReadOperators, AbsentTextGivesNoConfiguration) {
  auto r = parse_operator_config_json(std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

// Labels are data, so a repeated one is accepted and its last value wins. A repeated field name
// such as "operators" is refused instead.
TEST(ReadOperators, RepeatedLabelKeepsTheLastValue) {
  auto read = parse_operator_config_json(R"({"operators":{"iban":"keep","iban":"redact"}})");
  ASSERT_TRUE(read) << read.error().message;
  auto c = build_operator_config(std::move(*read));
  ASSERT_TRUE(c);
  ASSERT_EQ(c->operators.size(), 1u);
  EXPECT_EQ(c->operators.at("iban").kind, OperatorKind::Redact);
}

// Takes one text through both steps, with the camel case spellings and an empty label, which is a
// valid key.
TEST(ReadOperators, ReadThenBuildEndToEnd) {
  auto read = parse_operator_config_json(
      R"({"redactString":"[X]","operators":{"person":{"type":"mask","maskingCharacter":"*",)"
      R"("charactersToMask":3,"direction":"end"},"":"keep"}})");
  ASSERT_TRUE(read) << read.error().message;
  auto c = build_operator_config(std::move(*read));
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->redact_string, "[X]");
  EXPECT_EQ(c->operators.at("").kind, OperatorKind::Keep);
  // The direction "end" arrives as the flag true, next to the character and the count.
  EXPECT_EQ(c->operators.at("person"), (RedactionOperator{OperatorKind::Mask, {"*", 3, true}}));

  // The direction "left" gets past the reader because it is a string, and is refused only when the
  // operators are built.
  auto bad = build_operator_config(*parse_operator_config_json(
      R"({"operators":{"person":{"type":"mask","masking_character":"*","characters_to_mask":1,"direction":"left"}}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "Invalid operator config for 'person': Invalid mask operator configuration: direction must be "
            "'start' or 'end'");
}

}  // namespace
}  // namespace vk::payloads
