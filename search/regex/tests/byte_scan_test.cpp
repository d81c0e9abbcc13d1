#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_scan.hpp"

namespace vk::regex::detail {
namespace {

std::array<bool, 256> set_of(const std::vector<std::uint8_t>& bytes) {
  std::array<bool, 256> in{};
  for (std::uint8_t b : bytes) in[b] = true;
  return in;
}

std::vector<std::uint8_t> range(unsigned lo, unsigned hi) {
  std::vector<std::uint8_t> out;
  for (unsigned b = lo; b <= hi; ++b) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

std::vector<std::uint8_t> join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ScanCase {
  const char* name;
  std::vector<std::uint8_t> members;
  bool wide_where_avx2;  // exact in the nibble lookup
};

// The fast scan finds the same first member as the byte loop, from every
// start, on texts whose members are rare (long runs for the 32-byte blocks)
// or common, with members right before, at and after block edges.
TEST(ByteSetScanner, FindsTheFirstMemberLikeTheByteLoop) {
  // Sixteen high nibbles each with its own low nibble: more than eight groups.
  std::vector<std::uint8_t> diagonal;
  for (unsigned hi = 0; hi < 16; ++hi) diagonal.push_back(static_cast<std::uint8_t>(hi << 4 | hi));
  const ScanCase cases[] = {
      {"digits", range('0', '9'), true},
      {"none", {}, true},
      {"every byte", range(0, 255), true},
      {"letters and non-ASCII", join(join(range('A', 'Z'), range('a', 'z')), range(0x80, 0xFF)), true},
      {"colon", {':'}, true},
      {"NUL and 0xFF", {0x00, 0xFF}, true},
      {"diagonal", diagonal, false},
  };
  const bool avx2 = ByteSetScanner(set_of(range('0', '9'))).wide();
  std::uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (const ScanCase& c : cases) {
    const ByteSetScanner scan(set_of(c.members));
    EXPECT_EQ(scan.wide(), avx2 && c.wide_where_avx2) << c.name;
    for (int round = 0; round < 60; ++round) {
      std::string text(next() % 200, 'x');
      for (char& ch : text) ch = static_cast<char>(next() % 256);
      // Rare members: most of the text made of one byte outside the set.
      if (round % 2 == 0 && !c.members.empty() && c.members.size() < 256) {
        std::uint8_t filler = 0;
        while (set_of(c.members)[filler]) ++filler;
        for (char& ch : text)
          if (next() % 40 != 0) ch = static_cast<char>(filler);
      }
      const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
      for (std::size_t at = 0; at <= text.size(); ++at) {
        for (std::size_t end : {text.size(), text.size() - (text.size() - at) / 2}) {
          ASSERT_EQ(scan.find(p, at, end), scan.find_slow(p, at, end))
              << c.name << " round " << round << " from " << at << " to " << end;
        }
      }
    }
  }
}

// A member at each position around the 32-byte block edges is found there.
TEST(ByteSetScanner, FindsAMemberAtEachBlockEdge) {
  const ByteSetScanner scan(set_of({'@'}));
  for (std::size_t pos : {0, 1, 30, 31, 32, 33, 63, 64, 65, 95}) {
    std::string text(100, 'a');
    text[pos] = '@';
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(scan.find(p, 0, text.size()), pos);
    EXPECT_EQ(scan.find(p, 0, pos), pos);  // not found before the end
  }
}

}  // namespace
}  // namespace vk::regex::detail
