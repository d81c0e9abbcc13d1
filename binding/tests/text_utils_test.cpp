#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vk/binding/text_utils.hpp"

namespace vk::binding {
namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::string restore(std::string_view text, std::vector<RedactionPair> map,
                    std::size_t max_bytes = kNoLimit) {
  auto out = deanonymise(text, map, max_bytes);
  return out ? *out : std::string("<refused>");
}

TEST(Deanonymise, EntriesApplyInOrderToTheCurrentText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RedactionPair> map;
    std::string out;
  };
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
  EXPECT_EQ(restore("abcd", {}, 3), "<refused>");
  EXPECT_EQ(restore("PP", {{"P", "xy"}}, 4), "xyxy");
  EXPECT_EQ(restore("PP", {{"P", "xy"}}, 3), "<refused>");
  EXPECT_EQ(restore("ab", {{"", "-"}}, 5), "-a-b-");
  EXPECT_EQ(restore("ab", {{"", "-"}}, 4), "<refused>");
  // An original too large to multiply out must not overflow the size check.
  std::string big(1 << 16, 'x');
  EXPECT_EQ(restore(std::string(1 << 16, 'P'), {{"P", big}}, 1 << 20), "<refused>");
}

// Counts and the largest character beyond ASCII, with the eight-byte steps
// over plain text meeting wide characters at every offset of a word; an
// ill-formed byte anywhere (even after a run of plain bytes) is refused.
TEST(Utf8Extent, CountsCharactersAndFindsTheWidest) {
  struct Case {
    std::string text;
    std::optional<std::size_t> chars;
    char32_t largest = 0;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"plain ascii text of 29 bytes.", 29, 0},
      {"caf\xC3\xA9", 4, 0xE9},
      {"\xC3\xA9" "abcdefghij" "\xE2\x82\xAC", 12, 0x20AC},
      {"abcdefgh\xF0\x9F\x98\x80" "abcdefgh\xC3\xA9", 18, 0x1F600},
      {"abcdefg\xC4\x80", 8, 0x100},
      {"abcdefgh\xC0\xAF", std::nullopt},             // overlong
      {"abcdefghijklmnop\xED\xA0\x80", std::nullopt},  // surrogate
      {"abcdefghijklmno\xE2\x82", std::nullopt},       // cut short at the end
      {"\x80" "abcdefgh", std::nullopt},               // lone continuation byte
      {"abcdefgh\xF4\x90\x80\x80", std::nullopt},      // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    auto extent = utf8_extent(c.text);
    ASSERT_EQ(extent.has_value(), c.chars.has_value()) << c.text;
    if (!extent) continue;
    EXPECT_EQ(extent->chars, *c.chars) << c.text;
    EXPECT_EQ(extent->largest_non_ascii, c.largest) << c.text;
  }
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'x');
    text.insert(at, "\xE2\x82\xAC");
    auto extent = utf8_extent(text);
    ASSERT_TRUE(extent) << at;
    EXPECT_EQ(extent->chars, 21u) << at;
    EXPECT_EQ(extent->largest_non_ascii, 0x20ACu) << at;
  }
}

// Only whole pages inside the range are released (they read as zeros after),
// the bytes around them keep their values, and the next release starts where
// the last one ended.
TEST(ReleaseReadPages, ReleasesWholePagesInsideTheRangeOnly) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = page * 8;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* buffer = static_cast<char*>(mapped);
  std::fill(buffer, buffer + size, 'z');

  // Less than a page from a page's middle: nothing.
  const char* begin = buffer + page / 2;
  EXPECT_EQ(release_read_pages(begin, buffer + page + page / 4), begin);
  EXPECT_EQ(buffer[page], 'z');

  // From a page's middle to another's: the pages 1 and 2 go.
  const char* next = release_read_pages(begin, buffer + 3 * page + 7);
  EXPECT_EQ(next, buffer + 3 * page);
  EXPECT_EQ(buffer[page - 1], 'z');
  EXPECT_EQ(buffer[page], 0);
  EXPECT_EQ(buffer[3 * page - 1], 0);
  EXPECT_EQ(buffer[3 * page], 'z');

  // Continuing from there to the end.
  EXPECT_EQ(release_read_pages(next, buffer + size), buffer + size);
  EXPECT_EQ(buffer[3 * page], 0);
  EXPECT_EQ(buffer[size - 1], 0);
  EXPECT_EQ(buffer[0], 'z');
  munmap(mapped, size);
}

}  // namespace
}  // namespace vk::binding
