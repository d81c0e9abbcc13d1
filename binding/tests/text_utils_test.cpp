/*
 * Checks that deanonymise puts originals back for placeholders, one map entry after another, and
 * gives no result once the text would pass a byte limit. Both tests go through one helper that
 * turns a refusal into a marker string, so a result and a refusal are compared the same way. The
 * first test runs a table of texts and maps without a limit; the second sets limits at and just
 * below the result's size.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "vk/binding/text_utils.hpp"

namespace vk::binding {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::string restore(std::string_view text, std::vector<RedactionPair> map,
                    std::size_t max_bytes = kNoLimit) {
  auto out = deanonymise(text, map, max_bytes);
  // The marker keeps a refusal apart from a result that is rightly empty.
  return out ? *out : std::string("<refused>");
}

TEST(Deanonymise, EntriesApplyInOrderToTheCurrentText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RedactionPair> map;
    std::string out;
  };
  // Order decides the outcome: with P_1 before P_10, "P_10" becomes "A0" and the second entry
  // finds nothing, while X to Y, then Y to Z, ends at "Z".
  const Case cases[] = {
      {"empty map", "P1 met P1", {}, "P1 met P1"},
      {"every occurrence", "P1 met P1", {{"P1", "Ann"}}, "Ann met Ann"},
      {"same placeholder twice", "P1", {{"P1", "A"}, {"P1", "B"}}, "A"},
      {"shorter prefix first", "P_10", {{"P_1", "A"}, {"P_10", "B"}}, "A0"},
      {"longer first", "P_10", {{"P_10", "B"}, {"P_1", "A"}}, "B"},
      {"chained", "X", {{"X", "Y"}, {"Y", "Z"}}, "Z"},
      {"reverse chain", "X", {{"Y", "Z"}, {"X", "Y"}}, "Y"},
      {"no overlap", "aaa", {{"aa", "b"}}, "ba"},
      {"inserted original not rescanned", "a", {{"a", "aa"}}, "aa"},
      {"empty placeholder", "ab", {{"", "-"}}, "-a-b-"},
      {"empty placeholder on empty text", "", {{"", "-"}}, "-"},
      {"empty placeholder between characters", "\u00e9\u4e2d", {{"", "|"}},
       "|\u00e9|\u4e2d|"},
      {"empty placeholder, empty original", "ab", {{"", ""}}, "ab"},
      {"placeholder equal to original", "[P]", {{"[P]", "[P]"}}, "[P]"},
      {"case-sensitive", "p1 P1", {{"P1", "x"}}, "p1 x"},
      {"removal", "a[X]b", {{"[X]", ""}}, "ab"},
      {"multibyte", "\u00c5[P]\u00c5", {{"[P]", "\u00f8"}}, "\u00c5\u00f8\u00c5"},
      {"short placeholder after near misses", std::string(40, 'a') + "b",
       {{std::string(9, 'a') + "b", "X"}}, std::string(31, 'a') + "X"},
      {"long placeholder after near misses",
       std::string(900, 'a') + "b" + std::string(300, 'a') + "b",
       {{std::string(300, 'a') + "b", "X"}}, std::string(600, 'a') + "XX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restore(c.text, c.map), c.out);
  }
}

TEST(Deanonymise, RefusesResultsOverTheLimitBeforeBuildingThem) {
  EXPECT_EQ(restore("abc", {}, 3), "abc");
  // The limit holds even when the map is empty and nothing is replaced.
  EXPECT_EQ(restore("abcd", {}, 3), "<refused>");
  EXPECT_EQ(restore("PP", {{"P", "xy"}}, 4), "xyxy");
  EXPECT_EQ(restore("PP", {{"P", "xy"}}, 3), "<refused>");
  // An empty placeholder matches before each character and at the end: 2 bytes plus 3 dashes is 5.
  EXPECT_EQ(restore("ab", {{"", "-"}}, 5), "-a-b-");
  EXPECT_EQ(restore("ab", {{"", "-"}}, 4), "<refused>");
  // An original too large to multiply out must not overflow the size check.
  std::string big(1 << 16, 'x');
  // 65536 matches of 65536 bytes make 2^32, which would wrap to 0 in a 32-bit size and seem to
  // fit.
  EXPECT_EQ(restore(std::string(1 << 16, 'P'), {{"P", big}}, 1 << 20), "<refused>");
}

}  // namespace
}  // namespace vk::binding
