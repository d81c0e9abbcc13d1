// The scan for the next byte of a small set against a byte-by-byte search.
// Built twice: as part of text_tests (SSE2 on x86-64) and alone with
// VK_NO_SIMD as text_scalar_scan_tests, so that the scalar loop other
// processors take runs here too.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "vk/text/byte_scan.hpp"

#if defined(VK_NO_SIMD) && defined(VK_BYTE_SCAN_SSE2)
#error "VK_NO_SIMD must select the scalar scan"
#endif

namespace vk::text {
namespace {

std::size_t naive_scan(const std::string& text, std::size_t i, const std::vector<unsigned char>& bytes, bool high) {
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (high && b >= 0x80) return i;
    for (unsigned char w : bytes)
      if (w == b) return i;
  }
  return text.size();
}

struct ScanSetCase {
  const char* name;
  std::vector<unsigned char> bytes;
  bool high;
};

class ByteScan : public ::testing::TestWithParam<ScanSetCase> {};

// Stop bytes at every offset of the first three sixteen-byte blocks, alone
// and in pairs, in filler of every other byte; scans started at every
// offset, texts cut at every length around the block edges.
TEST_P(ByteScan, FindsTheFirstStopByteAtEveryOffset) {
  const ScanSetCase& c = GetParam();
  ByteScanSet set;
  for (unsigned char b : c.bytes) ASSERT_TRUE(set.add(b));
  set.high = c.high;
  std::string filler, stops;
  for (int b = 0; b < 256; ++b) (set.contains(static_cast<unsigned char>(b)) ? stops : filler) += static_cast<char>(b);
  std::mt19937 rng(7);
  const auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 50u}) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (int extra = 0; extra < 2; ++extra) {
        std::string text;
        for (std::size_t k = 0; k < length; ++k) text += pick(filler);
        if (!stops.empty() && at < length) text[at] = pick(stops);
        if (extra == 1 && !stops.empty() && length != 0) text[rng() % length] = pick(stops);
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        for (std::size_t from = 0; from <= length; ++from)
          ASSERT_EQ(find_scan_byte(p, from, length, set), naive_scan(text, from, c.bytes, c.high))
              << c.name << " length " << length << " stop at " << at << " from " << from;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ByteScan,
    ::testing::Values(ScanSetCase{"empty", {}, false}, ScanSetCase{"one", {'o'}, false},
                      ScanSetCase{"ends_of_ascii", {0x00, 0x7F}, false}, ScanSetCase{"high_only", {}, true},
                      ScanSetCase{"letters_and_high", {'o', 'O', 'd'}, true},
                      ScanSetCase{"full_with_high_bytes", {'a', 'b', 'c', 'd', 'e', 0x80, 0xC3, 0xFF}, false},
                      ScanSetCase{"full_and_high", {'1', '2', '3', '4', '5', '6', '7', '8'}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteScanSet, HoldsAtMostEightBytes) {
  ByteScanSet set;
  for (unsigned char b = 'a'; b < 'a' + ByteScanSet::kMaxBytes; ++b) ASSERT_TRUE(set.add(b));
  EXPECT_FALSE(set.add('z'));
  EXPECT_EQ(set.count, ByteScanSet::kMaxBytes);
  EXPECT_FALSE(set.contains('z'));
  EXPECT_TRUE(set.contains('a' + ByteScanSet::kMaxBytes - 1));
}

}  // namespace
}  // namespace vk::text
