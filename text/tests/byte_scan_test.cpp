// The scan for the next byte of a set against a byte-by-byte search, with
// every method on every set it is exact for. Built twice: as part of
// text_tests (SSE2, and AVX2 where the processor has it, on x86-64) and alone
// with VK_NO_SIMD as text_scalar_scan_tests, so that the table loop other
// processors take runs here too.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vk/text/byte_scan.hpp"

#if defined(VK_NO_SIMD) && (defined(VK_BYTE_SCAN_SSE2) || defined(VK_BYTE_SCAN_AVX2))
#error "VK_NO_SIMD must select the table loop"
#endif

namespace vk::text {
namespace {

using Method = ByteScanner::Method;

std::array<bool, 256> set_of(const std::vector<unsigned char>& bytes) {
  std::array<bool, 256> in{};
  for (unsigned char b : bytes) in[b] = true;
  return in;
}

std::vector<unsigned char> range(unsigned lo, unsigned hi) {
  std::vector<unsigned char> out;
  for (unsigned b = lo; b <= hi; ++b) out.push_back(static_cast<unsigned char>(b));
  return out;
}

std::vector<unsigned char> join(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::size_t naive_scan(const std::string& text, std::size_t i, std::size_t end, const std::array<bool, 256>& in) {
  while (i < end && !in[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

bool has_sse2() {
#ifdef VK_BYTE_SCAN_SSE2
  return true;
#else
  return false;
#endif
}

bool has_avx2() {
#ifdef VK_BYTE_SCAN_AVX2
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Sixteen high nibbles each with its own low nibble: more than eight groups.
std::vector<unsigned char> diagonal() {
  std::vector<unsigned char> out;
  for (unsigned hi = 0; hi < 16; ++hi) out.push_back(static_cast<unsigned char>(hi << 4 | hi));
  return out;
}

struct ScanSetCase {
  const char* name;
  std::vector<unsigned char> members;
  bool compared;  // at most eight listed bytes once a full top half is one test
  bool nibbles;   // exact in the nibble lookup
};

const ScanSetCase kSets[] = {
    {"empty", {}, false, true},
    {"one", {'o'}, true, true},
    {"colon", {':'}, true, true},
    {"ends_of_ascii", {0x00, 0x7F}, true, true},
    {"NUL_and_FF", {0x00, 0xFF}, true, true},
    {"high_only", range(0x80, 0xFF), true, true},
    {"letters_and_high", join({'o', 'O', 'd'}, range(0x80, 0xFF)), true, true},
    {"eight_with_high_bytes", {'a', 'b', 'c', 'd', 'e', 0x80, 0xC3, 0xFF}, true, true},
    {"eight_and_high", join(range('1', '8'), range(0x80, 0xFF)), true, true},
    {"nine", range('a', 'i'), false, true},
    {"digits", range('0', '9'), false, true},
    {"letters_and_non_ascii", join(join(range('A', 'Z'), range('a', 'z')), range(0x80, 0xFF)), false, true},
    {"every_byte", range(0, 255), false, true},
    {"diagonal", diagonal(), false, false},
};

class ByteScan : public ::testing::TestWithParam<ScanSetCase> {};

// Each method is taken exactly where it is exact and the processor has it;
// the scanner built without a method picks one of those.
TEST_P(ByteScan, TakesEachMethodWhereItIsExact) {
  const ScanSetCase& c = GetParam();
  const auto in = set_of(c.members);
  EXPECT_EQ(ByteScanner(in, Method::Table).method(), Method::Table);
  EXPECT_EQ(ByteScanner(in, Method::Compare).method(), has_sse2() && c.compared ? Method::Compare : Method::Table);
  EXPECT_EQ(ByteScanner(in, Method::Nibbles).method(), has_avx2() && c.nibbles ? Method::Nibbles : Method::Table);
  const ByteScanner picked(in);
  EXPECT_EQ(picked.size(), c.members.size());
  switch (picked.method()) {
    case Method::Table: EXPECT_FALSE((has_sse2() && c.compared) || (has_avx2() && c.nibbles)); break;
    case Method::Compare: EXPECT_TRUE(has_sse2() && c.compared); break;
    case Method::Nibbles: EXPECT_TRUE(has_avx2() && c.nibbles); break;
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(picked.contains(static_cast<unsigned char>(b)), in[b]) << b;
}

// Members at every offset of the first three 32-byte blocks, alone and in
// pairs, in filler of every other byte; scans started at every offset,
// texts cut at every length around the block edges, by every method.
// The text's bytes in a heap block of their own size.
std::unique_ptr<unsigned char[]> exact_copy(const std::string& text) {
  auto bytes = std::make_unique<unsigned char[]>(text.size());
  if (!text.empty()) std::memcpy(bytes.get(), text.data(), text.size());
  return bytes;
}

TEST_P(ByteScan, FindsTheFirstMemberAtEveryOffset) {
  const ScanSetCase& c = GetParam();
  const auto in = set_of(c.members);
  std::string filler, stops;
  for (int b = 0; b < 256; ++b) (in[b] ? stops : filler) += static_cast<char>(b);
  if (filler.empty()) filler = stops;
  std::mt19937 rng(7);
  const auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  for (Method method : {Method::Table, Method::Compare, Method::Nibbles}) {
    const ByteScanner scan(in, method);
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 63u, 64u, 65u, 100u}) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (int extra = 0; extra < 2; ++extra) {
          std::string text;
          for (std::size_t k = 0; k < length; ++k) text += pick(filler);
          if (!stops.empty() && at < length) text[at] = pick(stops);
          if (extra == 1 && !stops.empty() && length != 0) text[rng() % length] = pick(stops);
          // A buffer of exactly the text's bytes: a load past its end is an
          // error the sanitizers see, where a string's spare room hides it.
          const auto exact = exact_copy(text);
          const unsigned char* p = exact.get();
          for (std::size_t from = 0; from <= length; ++from) {
            ASSERT_EQ(scan.find(p, from, length), naive_scan(text, from, length, in))
                << c.name << " method " << static_cast<int>(method) << " length " << length << " stop at " << at
                << " from " << from;
          }
        }
      }
    }
  }
}

// On random texts, with members rare (long runs for the blocks) or common,
// every method finds what its simple twin finds, from every start and to
// two ends.
TEST_P(ByteScan, AgreesWithItsTwinOnRandomTexts) {
  const ScanSetCase& c = GetParam();
  const auto in = set_of(c.members);
  std::uint64_t seed = 7;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (Method method : {Method::Table, Method::Compare, Method::Nibbles}) {
    const ByteScanner scan(in, method);
    for (int round = 0; round < 40; ++round) {
      std::string text(next() % 200, 'x');
      for (char& ch : text) ch = static_cast<char>(next() % 256);
      if (round % 2 == 0 && !c.members.empty() && c.members.size() < 256) {
        unsigned char filler = 0;
        while (in[filler]) ++filler;
        for (char& ch : text)
          if (next() % 40 != 0) ch = static_cast<char>(filler);
      }
      const auto exact = exact_copy(text);
      const unsigned char* p = exact.get();
      for (std::size_t at = 0; at <= text.size(); ++at) {
        for (std::size_t end : {text.size(), text.size() - (text.size() - at) / 2}) {
          ASSERT_EQ(scan.find(p, at, end), scan.find_slow(p, at, end))
              << c.name << " method " << static_cast<int>(method) << " round " << round << " from " << at << " to "
              << end;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, ByteScan, ::testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

// A member at each position around the block edges is found there, and a
// scan that ends before it stops at its end.
TEST(ByteScanner, FindsAMemberAtEachBlockEdge) {
  for (Method method : {Method::Table, Method::Compare, Method::Nibbles}) {
    const ByteScanner scan(set_of({'@'}), method);
    for (std::size_t pos : {0, 1, 15, 16, 17, 30, 31, 32, 33, 63, 64, 65, 95}) {
      std::string text(100, 'a');
      text[pos] = '@';
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      EXPECT_EQ(scan.find(p, 0, text.size()), pos) << static_cast<int>(method);
      EXPECT_EQ(scan.find(p, 0, pos), pos) << static_cast<int>(method);
    }
  }
}

// The empty set finds nothing; the default scanner is the empty set.
TEST(ByteScanner, EmptySetFindsNothing) {
  const std::string text(70, 'x');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  EXPECT_EQ(ByteScanner().size(), 0u);
  EXPECT_EQ(ByteScanner().find(p, 3, text.size()), text.size());
  EXPECT_EQ(ByteScanner(std::array<bool, 256>{}).find(p, 0, text.size()), text.size());
}

}  // namespace
}  // namespace vk::text
