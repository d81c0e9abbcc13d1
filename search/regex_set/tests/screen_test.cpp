// Pattern screens of the engine factory: the alternation measure, the cost
// of a pattern and the literal every match of a lone pattern starts with.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vk/search/regex_screen.hpp"

namespace vk::regex_set {
namespace {

// ---------------------------------------------------------------- screens

struct MeasureCase {
  const char* pattern;
  std::uint32_t measure;
};
class Measure : public ::testing::TestWithParam<MeasureCase> {};
TEST_P(Measure, LargestAlternationOfOneLevel) {
  EXPECT_EQ(measure_regex_pattern(GetParam().pattern), GetParam().measure);
}
INSTANTIATE_TEST_SUITE_P(Patterns, Measure,
                         ::testing::Values(MeasureCase{"abc", 1}, MeasureCase{"a|b|c", 3},
                                           MeasureCase{"(a|b|c|d)|e", 4}, MeasureCase{"[a|b|c]", 1},
                                           MeasureCase{"a\\|b", 1}, MeasureCase{")a|b", 2},
                                           MeasureCase{"(?:x|y)(a|b|c)", 3}));

struct CostCase {
  std::string pattern;
  std::uint32_t measure;
  std::uint32_t cost;
};
class Cost : public ::testing::TestWithParam<CostCase> {};
TEST_P(Cost, SumOfTerms) {
  EXPECT_EQ(screen_regex_pattern(GetParam().pattern, GetParam().measure), GetParam().cost) << GetParam().pattern;
}
INSTANTIATE_TEST_SUITE_P(
    Patterns, Cost,
    ::testing::Values(
        // 100 bytes, measure 5, look-behind, boundary escape, dot-plus.
        CostCase{"(?<=x)\\b.+" + std::string(90, 'a'), 5, 3 + 2 + 4 + 1 + 3},
        CostCase{"a{2}b{3}", 1, 1 + 2},         // counted repetition counts once
        CostCase{"[ab]+", 1, 1 + 2 + 1},        // quantified class: its own term and the closing one
        CostCase{"\\d+", 1, 1 + 1},             // quantified escape: the closing term only
        CostCase{"\\p{L}+", 1, 1 + 3 + 1},
        CostCase{"\\pL+", 1, 1},
        CostCase{"a{}b{x}", 1, 1},
        CostCase{"a{{2}", 1, 1 + 2},            // the breaking "{" is examined again
        CostCase{std::string(81, 'a'), 2, 3 + 1},
        CostCase{std::string(161, 'a'), 4, 5 + 2}));

// ---------------------------------------------------------------- derived literals

struct DerivedCase {
  const char* pattern;
  std::optional<std::string> literal;
  bool case_insensitive;
};
class Derived : public ::testing::TestWithParam<DerivedCase> {};
TEST_P(Derived, LeadingLiteral) {
  auto d = derive_literal_prefilter(GetParam().pattern);
  ASSERT_EQ(d.has_value(), GetParam().literal.has_value()) << GetParam().pattern;
  if (d) {
    EXPECT_EQ(d->literal, *GetParam().literal);
    EXPECT_EQ(d->case_insensitive, GetParam().case_insensitive);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Patterns, Derived,
    ::testing::Values(DerivedCase{"(?i)^\\bacme\\s+corp", "acme", true}, DerivedCase{"ab*", std::nullopt, false},
                      DerivedCase{"abc?", "ab", false}, DerivedCase{"abc|def", std::nullopt, false},
                      DerivedCase{"abc{0,2}x", "ab", false}, DerivedCase{"^(?=x)", std::nullopt, false},
                      DerivedCase{"(?<=a(b))\\.com\\b", ".com", false}, DerivedCase{"ab\\", std::nullopt, false},
                      DerivedCase{"(?=ab", std::nullopt, false},
                      // A later top-level branch would escape the literal.
                      DerivedCase{"ab(c)|x", std::nullopt, false},
                      DerivedCase{"\xC3\xA9t\xC3\xA9+", "\xC3\xA9t\xC3\xA9", false},
                      DerivedCase{"\xC3\xA9\xC3\xA9*", std::nullopt, false},
                      DerivedCase{"\\<foo(?=x)", std::nullopt, false}, DerivedCase{"ab\\>c", "ab", false}));

}  // namespace
}  // namespace vk::regex_set
