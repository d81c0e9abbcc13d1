// The reach of a regex row (its possible first bytes and longest match),
// read from the syntax tree without compiling, is exactly what compiling the
// row without its look-around reports: over every built-in regex row and a
// table of corner cases (case folding into other lengths, surrogates, empty
// classes, nullable parts, look-around, constructs only compiling can judge).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vk/json/schema.hpp>
#include <vk/prepared/rows_alone.hpp>
#include <vk/rules/rule_files.hpp>

#include "rule_records.hpp"

namespace vk::prepared::detail {
RowReach compiled_row_reach(const CoreSearchPattern& pattern);
RowReach row_reach(const CoreSearchPattern& pattern);
}  // namespace vk::prepared::detail

namespace vk::prepared {
namespace {

std::string describe(const RowReach& r) {
  std::string out = "first ";
  out += r.first_bytes ? r.first_bytes->to_string() : "any";
  out += ", max ";
  out += r.max_len ? std::to_string(*r.max_len) : "none";
  return out;
}

void expect_same_reach(const std::string& pattern) {
  const CoreSearchPattern row{CoreSearchPattern::Regex{pattern}};
  EXPECT_EQ(describe(detail::row_reach(row)), describe(detail::compiled_row_reach(row))) << pattern;
}

TEST(RowReach, EveryBuiltInRowReadsAsItCompiles) {
  auto rows = json::read<std::vector<rules::RawRegexRow>>(rules::compiled_rule_files().native_regex_table());
  ASSERT_TRUE(rows);
  ASSERT_GT(rows->size(), 50u);
  std::size_t bounded = 0, with_first = 0;
  for (const rules::RawRegexRow& r : *rows) {
    expect_same_reach(r.pattern.pattern);
    const RowReach reach = detail::row_reach(CoreSearchPattern{CoreSearchPattern::Regex{r.pattern.pattern}});
    bounded += reach.max_len.has_value();
    with_first += reach.first_bytes.has_value();
  }
  // The rows are mostly bounded and none matches the empty string: the
  // comparison above is not one of unknowns.
  EXPECT_GT(bounded, rows->size() / 2);
  EXPECT_EQ(with_first, rows->size());
}

TEST(RowReach, CornerCasesReadAsTheyCompile) {
  const char* patterns[] = {
      // Folding reaches other encoded lengths (K: the Kelvin sign, s: the long s).
      "(?i)k", "(?i)s\\d", "(?i)[a-z]{2}", "(?i)[^k]", "(?i)\\p{Lu}", "(?i:\xC3\xA9)x",
      // Multi-byte and four-byte literals and classes; surrogates.
      "\xC3\xBF", "\xF0\x9D\x94\xB8+", "\\x{D800}", "[\\x{D800}-\\x{DFFF}a]", "[\\x{D000}-\\x{E000}]",
      "[\\x{7F}-\\x{80}\\x{7FF}-\\x{800}\\x{FFFF}-\\x{10000}]", "\\S", "(?s).", ".", "\\W\\D",
      // Empty classes, empty repetitions, nullable parts.
      "[a&&b]", "[a&&b]|c", "x[a&&b]y", "a{0}b", "a{0}", "(?:a|)b", "a?b?c", "a*?\\d", "(?:)", "^$", "\\b",
      "(a|b*)c", "(?:\\d{2}){3,5}", "\\w{1,2}[0-9]{3}", "(?:ab){2,}", "(?:(?:){4})*x", "x(?:)*",
      // Look-around is dropped, with whatever it holds.
      "(?=x)y", "(?<!\\d)\\d{3}(?!\\d)", "(?<=a\\1)b", "(?!(?>a))c", "(?<=(?i)k)\\p{N}", "a(?=b)*",
      // Flags, sets, POSIX classes.
      "(?x) a b # note", "(?U)a*b", "[[:alpha:][:^digit:]]", "[\\w--\\d]", "[a-c~~b-d]", "(?-u:\\w)\\b",
      "(?m)^x$", "(?i)(?-i:k)K",
      // Only compiling can tell (the linear engine refuses these).
      "(?>a)b", "(a)\\1", "\\Z", "a\\<",
  };
  for (const char* p : patterns) expect_same_reach(p);
}

// Lengths that add up past the largest count read as no bound, never as a
// short one: each X below spans up to 2^63 bytes, so XX would wrap to 0.
TEST(RowReach, LengthsPastTheLargestCountHaveNoBound) {
  std::string x = "a{0,512}";
  for (int i = 0; i < 6; ++i) x = "(?:" + x + "){0,512}";
  const RowReach one = detail::row_reach(CoreSearchPattern{CoreSearchPattern::Regex{x}});
  ASSERT_TRUE(one.max_len.has_value());
  EXPECT_EQ(*one.max_len, std::size_t{1} << 63);
  const RowReach two = detail::row_reach(CoreSearchPattern{CoreSearchPattern::Regex{x + x + "b"}});
  EXPECT_FALSE(two.max_len.has_value()) << describe(two);
}

}  // namespace
}  // namespace vk::prepared
