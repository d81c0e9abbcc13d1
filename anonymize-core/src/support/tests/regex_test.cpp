// Compilation of configured and assembled patterns: flag letters, engine
// limits, error kinds and fields, and the two lazily compiled patterns.
#include <gtest/gtest.h>

#include <string>

#include <vk/core/support/regex.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

// One row of the flag table. The flag letters travel apart from the pattern, and matches is the
// expected result of a search that may start anywhere in text.
struct FlagCase {
  const char* flags;
  const char* pattern;
  const char* text;
  bool matches;
};

class RegexFlags : public ::testing::TestWithParam<FlagCase> {};

// No row here is meant to fail to compile, so the field name passed in would show up only in the
// message that the assertion prints.
TEST_P(RegexFlags, SetTheirOptions) {
  const FlagCase& c = GetParam();
  auto re = compile_regex_with_flags("zone_data.section_heading_patterns", c.pattern, c.flags);
  ASSERT_TRUE(re.has_value()) << re.error().message();
  EXPECT_EQ(test::matches(*re, c.text), c.matches) << c.flags << " " << c.pattern;
}

// Rows come in pairs that differ by one flag, so each flag is seen to cause the match. In the
// "imsu" row, m lets ^ match after "x\n", i lets a and B match "A" and "b", and s lets the dot
// take the newline between them. A repeated letter, as in "ii", is accepted, and \d covers Unicode
// digits even without u.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexFlags,
    ::testing::Values(FlagCase{"", "abc", "ABC", false}, FlagCase{"i", "abc", "ABC", true},
                      FlagCase{"", "^b", "a\nb", false}, FlagCase{"m", "^b", "a\nb", true},
                      FlagCase{"", "a.b", "a\nb", false}, FlagCase{"s", "a.b", "a\nb", true},
                      FlagCase{"imsu", "^a.B$", "x\nA\nb", true}, FlagCase{"ii", "abc", "ABC", true},
                      FlagCase{"u", "abc", "abc", true},
                      // \d is any Unicode decimal digit (Arabic-Indic here).
                      FlagCase{"", "^\\d+$", "\u0663\u0664", true}));

// The message is compared with text(), which leaves out the field name that message() puts in
// front.
struct BadFlagCase {
  const char* flags;
  const char* message;
};

class RegexBadFlags : public ::testing::TestWithParam<BadFlagCase> {};

TEST_P(RegexBadFlags, NameTheFirstUnsupportedCharacter) {
  auto re = compile_regex_with_flags("zone_data.signing_clauses", "(", GetParam().flags);
  ASSERT_FALSE(re.has_value());
  EXPECT_EQ(re.error().kind(), CoreErrorKind::StaticDataFieldInvalid);
  EXPECT_EQ(re.error().field(), "zone_data.signing_clauses");
  // The flag error comes before the syntax error of the same pattern.
  EXPECT_EQ(re.error().text(), GetParam().message);
}

// The scan stops at the first letter it does not know: in "igx" the i passes and g is named, not
// x. A space counts as a letter like any other. The é takes two bytes in UTF-8 and must be named
// as a whole character, not as its first byte.
INSTANTIATE_TEST_SUITE_P(Table, RegexBadFlags,
                         ::testing::Values(BadFlagCase{"x", "unsupported regex flag 'x'"},
                                           BadFlagCase{"g", "unsupported regex flag 'g'"},
                                           BadFlagCase{"igx", "unsupported regex flag 'g'"},
                                           BadFlagCase{"i é", "unsupported regex flag ' '"},
                                           BadFlagCase{"é", "unsupported regex flag 'é'"}));

// Only a fragment of the engine's message is looked for, so the rest of its wording may change
// without breaking the test.
TEST(RegexCompile, SyntaxErrorsCarryTheCallersFieldAndTheEngineText) {
  auto re = compile_limited_regex("address_context.bare_house_number", "(abc");
  ASSERT_FALSE(re.has_value());
  EXPECT_EQ(re.error().kind(), CoreErrorKind::StaticDataFieldInvalid);
  EXPECT_EQ(re.error().field(), "address_context.bare_house_number");
  EXPECT_NE(re.error().text().find("regex parse error"), std::string::npos) << re.error().text();
}

// An empty configured pattern is valid input. It matches the empty string at offset 0, so even an
// empty text counts as a match.
TEST(RegexCompile, AnEmptyPatternMatchesEverywhere) {
  auto re = compile_regex_with_flags("zone_data.section_heading_patterns", "", "");
  ASSERT_TRUE(re.has_value());
  EXPECT_TRUE(test::matches(*re, ""));
  EXPECT_TRUE(test::matches(*re, "anything"));
}

// \w is a large Unicode class, and 3000 copies of it outgrow the 10485760 bytes (10 MiB) allowed
// for the compiled form, although the pattern text itself is short.
TEST(RegexCompile, TheSizeLimitIsReportedWithItsBytes) {
  const std::string huge = "\\w{1000}\\w{1000}\\w{1000}";
  auto re = compile_regex_with_flags("zone_data.section_heading_patterns", huge, "");
  ASSERT_FALSE(re.has_value());
  EXPECT_EQ(re.error().message(),
            "Static data field 'zone_data.section_heading_patterns' is invalid: Compiled regex exceeds size limit of "
            "10485760 bytes.");
  // The same pattern compiled without a field name hits the same limit, but the error is worded as
  // a search failure because there is no field to blame.
  auto assembled = compile_limited_regex_text(huge);
  ASSERT_FALSE(assembled.has_value());
  EXPECT_EQ(assembled.error().message(), "regex search failed: Compiled regex exceeds size limit of 10485760 bytes.");
}

// The parentheses are balanced in both patterns, so depth alone decides. The limit lies somewhere
// from 100 to 299 levels; the test does not pin the exact number.
TEST(RegexCompile, NestingBeyondTheLimitFails) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += '(';
  deep += 'a';
  for (int i = 0; i < 300; ++i) deep += ')';
  EXPECT_FALSE(compile_limited_regex_text(deep).has_value());
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += '(';
  fine += 'a';
  for (int i = 0; i < 100; ++i) fine += ')';
  EXPECT_TRUE(compile_limited_regex_text(fine).has_value());
}

// This entry point takes no field name, so a syntax error arrives as SearchFailed and not as
// StaticDataFieldInvalid.
TEST(RegexCompile, AssembledPatternsFailAsRegexSearchErrors) {
  auto re = compile_limited_regex_text("[");
  ASSERT_FALSE(re.has_value());
  EXPECT_EQ(re.error().kind(), CoreErrorKind::SearchFailed);
  EXPECT_TRUE(re.error().message().starts_with("regex search failed: ")) << re.error().message();
}

// When section is true the row tests section_number_pattern(), otherwise
// three_two_digits_pattern().
struct LazyCase {
  bool section;
  const char* text;
  bool matches;
};

class LazyPatterns : public ::testing::TestWithParam<LazyCase> {};

// Both accessors return a pointer, which is checked before it is dereferenced.
TEST_P(LazyPatterns, MatchTheirShapes) {
  const CompiledRegex* re = GetParam().section ? section_number_pattern() : three_two_digits_pattern();
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(test::matches(*re, GetParam().text), GetParam().matches) << GetParam().text;
}

// The digit pattern is found anywhere in the text and allows at most one space between the three
// and the two digits, so "123  45" with two spaces fails. The section pattern has to cover the
// whole text: "Art. 5" fails although it contains a 5. It takes up to five dotted numbers, so
// "1.2.3.4.5" passes and a sixth part fails, and "1234" is too long for one part.
INSTANTIATE_TEST_SUITE_P(
    Table, LazyPatterns,
    ::testing::Values(LazyCase{false, "PSC 110 00 Praha", true}, LazyCase{false, "11000", true},
                      LazyCase{false, "12 34", false}, LazyCase{false, "123  45", false},
                      LazyCase{true, "5", true}, LazyCase{true, "§ 5", true}, LazyCase{true, "§5.1.2.", true},
                      LazyCase{true, "1.2.3.4.5", true}, LazyCase{true, "1.2.3.4.5.6", false},
                      LazyCase{true, "1234", false}, LazyCase{true, "Art. 5", false}, LazyCase{true, "", false}));

// Equal pointers prove that the second call returned the same object and did not compile the
// pattern again.
TEST(LazyPatterns, AreCompiledOnce) {
  EXPECT_EQ(section_number_pattern(), section_number_pattern());
  EXPECT_EQ(three_two_digits_pattern(), three_two_digits_pattern());
}

}  // namespace
}  // namespace vk::core
