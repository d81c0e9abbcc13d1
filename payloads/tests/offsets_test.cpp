/*
 * Checks the mapping between UTF-8 byte offsets and UTF-16 code unit offsets in both directions.
 * An offset inside a character or past the end must give no value instead of a rounded one. Small
 * fixed texts pin the edge cases, and generated texts are compared at each offset with a table
 * that naive_boundaries computes separately.
 */
#include "vk/payloads/offsets.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vk::payloads {
namespace {

// Reference: every character boundary as (byte, utf16), decoded by hand.
std::map<std::uint32_t, std::uint32_t> naive_boundaries(const std::u32string& cps, std::string& utf8) {
  std::map<std::uint32_t, std::uint32_t> table;
  std::uint32_t units = 0;
  // Offset 0 is a boundary even in an empty text, so the table always has a last entry to read.
  table[0] = 0;
  for (char32_t cp : cps) {
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // The lead byte takes the high bits and the next byte the low six: U+00E9 gives 0xC0 | 3 =
      // 0xC3 and 0x80 | 0x29 = 0xA9.
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
    // Code points above U+FFFF need a surrogate pair. The entry is added after the character's
    // bytes, so it marks the character's end.
    units += cp > 0xFFFF ? 2 : 1;
    table[static_cast<std::uint32_t>(utf8.size())] = units;
  }
  return table;
}

// In ASCII text both offsets are equal. The end of the text, 5, is still a valid offset, and 6 is
// not.
TEST(Utf16OffsetIndex, AsciiTextKeepsNoTable) {
  auto index = Utf16OffsetIndex::build("hello");
  ASSERT_TRUE(index);
  EXPECT_TRUE(index->is_ascii());
  EXPECT_EQ(index->utf16_to_byte(5), 5u);
  EXPECT_EQ(index->utf16_to_byte(6), std::nullopt);
  EXPECT_EQ(index->byte_to_utf16(0), 0u);
  EXPECT_EQ(index->byte_to_utf16(6), std::nullopt);
}

TEST(Utf16OffsetIndex, SurrogatePairInteriorIsNoBoundary) {
  // U+1F600, a space, "Anna": the name is UTF-16 3..7, bytes 5..9.
  std::string text = "\xF0\x9F\x98\x80 Anna";
  auto index = Utf16OffsetIndex::build(text);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->utf16_to_byte(1), std::nullopt);
  EXPECT_EQ(index->utf16_to_byte(2), 4u);
  EXPECT_EQ(index->utf16_to_byte(3), 5u);
  EXPECT_EQ(index->utf16_to_byte(7), 9u);
  EXPECT_EQ(index->utf16_to_byte(8), std::nullopt);
  EXPECT_EQ(index->byte_to_utf16(2), std::nullopt);
  EXPECT_EQ(index->byte_to_utf16(9), 7u);
}

TEST(Utf16OffsetIndex, MatchesNaiveTableOnGeneratedTexts) {
  // The fixed seed gives the same texts on each run.
  std::mt19937 rng(1234);
  // The pool has characters of one, two, three and four UTF-8 bytes, the last kind with two UTF-16
  // units.
  const char32_t pool[] = {U'a', U' ', U'\u00E9', U'\u0416', U'\u20AC', U'\u4E2D', U'\U0001F600', U'\U00010348'};
  for (int round = 0; round < 200; ++round) {
    std::u32string cps;
    std::size_t n = rng() % 300;
    for (std::size_t i = 0; i < n; ++i) cps += pool[rng() % std::size(pool)];
    std::string utf8;
    auto table = naive_boundaries(cps, utf8);
    auto index = Utf16OffsetIndex::build(utf8);
    ASSERT_TRUE(index);
    std::map<std::uint32_t, std::uint32_t> reverse;
    // Bytes and units grow together, so swapping them loses no entry.
    for (auto [b, u] : table) reverse[u] = b;
    std::uint32_t max_units = table.rbegin()->second;
    // Goes two past the end to cover refusal there too.
    for (std::uint32_t b = 0; b <= utf8.size() + 2; ++b) {
      auto it = table.find(b);
      auto expected = it == table.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
      ASSERT_EQ(index->byte_to_utf16(b), expected) << "byte " << b;
    }
    for (std::uint32_t u = 0; u <= max_units + 2; ++u) {
      auto it = reverse.find(u);
      auto expected = it == reverse.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
      ASSERT_EQ(index->utf16_to_byte(u), expected) << "unit " << u;
    }
  }
}

// The second value needs more than 32 bits and must be refused, not cut down.
TEST(Utf16OffsetIndex, HugeOffsetsAreRefused) {
  auto index = Utf16OffsetIndex::build("\xC3\xA9");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->utf16_to_byte(0xFFFFFFFFull), std::nullopt);
  EXPECT_EQ(index->byte_to_utf16(0xFFFFFFFFFFull), std::nullopt);
}

}  // namespace
}  // namespace vk::payloads
