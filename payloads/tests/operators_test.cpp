#include "vk/payloads/operators.hpp"

#include <gtest/gtest.h>

namespace vk::payloads {
namespace {

BindingTaggedOperator mask(std::string ch, std::uint32_t n, std::string direction,
                           std::string type = "mask") {
  return BindingTaggedOperator{std::move(type), std::move(ch), n, std::move(direction)};
}

BindingOperatorConfig with_operators(std::vector<std::pair<std::string, BindingOperator>> ops) {
  BindingOperatorConfig c;
  c.operators.emplace();
  for (auto& [label, op] : ops) c.operators->insert_or_assign(label, op);
  return c;
}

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

TEST(BuildOperatorConfig, RedactStringIsTakenUnchanged) {
  BindingOperatorConfig in;
  in.redact_string = "";
  auto c = build_operator_config(in);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->redact_string, "");
}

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
  EXPECT_EQ(c->operators.at("d"), (RedactionOperator{OperatorKind::Mask, {"*", 3, false}}));
  EXPECT_EQ(c->operators.at("e"), (RedactionOperator{OperatorKind::Mask, {"#", 1, true}}));
}

TEST(BuildOperatorConfig, KindNamesFollowKindNumbers) {
  EXPECT_EQ(operator_kind_name(OperatorKind::Replace), "replace");
  EXPECT_EQ(operator_kind_name(OperatorKind::Redact), "redact");
  EXPECT_EQ(operator_kind_name(OperatorKind::Keep), "keep");
  EXPECT_EQ(operator_kind_name(OperatorKind::Mask), "mask");
  EXPECT_EQ(static_cast<int>(OperatorKind::Mask), 3);
}

struct UnsupportedCase {
  BindingOperator op;
  const char* message;
};

class UnsupportedOperatorTest : public testing::TestWithParam<UnsupportedCase> {};

TEST_P(UnsupportedOperatorTest, NamesTheOperator) {
  auto c = build_operator_config(with_operators({{"person", GetParam().op}}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, ErrorKind::UnsupportedOperator);
  EXPECT_EQ(c.error().message, GetParam().message);
}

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
  const char* name;
  BindingTaggedOperator op;
  const char* reason;  // empty when accepted
};

class MaskCheckTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskCheckTest, ChecksInOrder) {
  const auto& p = GetParam();
  auto c = build_operator_config(with_operators({{"person", p.op}}));
  if (std::string_view(p.reason).empty()) {
    ASSERT_TRUE(c) << c.error().message;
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
  std::string s = "\U0001F468\U0001F3FB";
  for (int i = 0; i < 8; ++i) s += "\u200D\U0001F469";
  return s;
}
const std::string kSixtyFourByteCluster = sixty_four_byte_cluster();
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 25 bytes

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
        MaskCase{"max_count", mask("x", 4294967295u, "end"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildOperatorConfig, LabelsAreConvertedInByteOrderAndFirstFailureWins) {
  auto c = build_operator_config(with_operators({{"b", std::string("nope-b")}, {"a", std::string("nope-a")}}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message, "Unsupported anonymization operator: nope-a");

  // A proper prefix sorts first; bytes compare unsigned (é after z).
  auto d = build_operator_config(with_operators({{"\xC3\xA9", std::string("x1")},
                                                 {"z", std::string("x2")},
                                                 {"zz", std::string("x3")}}));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().message, "Unsupported anonymization operator: x2");
}

TEST(BuildOperatorConfig, LabelIsInsertedUnchanged) {
  auto c = build_operator_config(with_operators({{"it's", mask("*", 1, "up")}}));
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message,
            "Invalid operator config for 'it's': Invalid mask operator configuration: direction must be "
            "'start' or 'end'");
}

}  // namespace
}  // namespace vk::payloads
