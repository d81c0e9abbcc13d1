/*
 * Checks the page arithmetic that decides which whole pages of a heap block can be handed back,
 * first on made-up addresses and then on real memory. The first two tests only call
 * releasable_pages and touch no memory, so they run anywhere. The Linux test fills a real block,
 * releases its pages, and uses the same arithmetic to find which bytes must now read zero and
 * which must be kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "vk/binding/freed_pages.hpp"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace vk::binding {
namespace {

// Fixed rather than asked of the system, because the expected addresses in the table are worked
// out for this page size.
constexpr std::size_t kPage = 4096;

struct RangeCase {
  const char* name;
  std::uintptr_t block;
  std::size_t bytes;
  std::uintptr_t first;  // first == last: nothing released
  std::uintptr_t last;
};

// For example, a block at 0x10010 of 0x40000 bytes ends at 0x50010; taking off the edge leaves the
// end below 0x50000, so the last whole page ends at 0x4F000. The minimum size is included, the
// maximum is not.
TEST(ReleasablePages, WholePagesInsideTheEdges) {
  static_assert(kReleaseBlockMinBytes == 0x40000, "the cases below are sized for a 256 KiB minimum");
  const RangeCase cases[] = {
      {"below the minimum", 0x10010, kReleaseBlockMinBytes - 1, 0, 0},
      {"at the minimum", 0x10010, 0x40000, 0x11000, 0x4F000},
      {"page-aligned block keeps its first page", 0x100000, 0x40000, 0x101000, 0x13F000},
      {"edge bytes reach just into the next page", 0x100000 - 32, 0x40000, 0x101000, 0x13F000},
      {"edge ends exactly on a page", 0x100000 - kReleaseBlockEdgeBytes, 0x40000 + 2 * kReleaseBlockEdgeBytes,
       0x100000, 0x140000},
      {"large block", 0x7f0000000010, kReleaseBlockMaxBytes - 1, 0x7f0000001000, 0x7f0001fff000},
      {"at the maximum", 0x7f0000000010, kReleaseBlockMaxBytes, 0, 0},
      {"above the maximum", 0x7f0000000010, std::size_t{64} << 20, 0, 0},
  };
  for (const RangeCase& c : cases) {
    const PageRange range = releasable_pages(c.block, c.bytes, kPage);
    // The zeros in the table only mark an empty range; where an empty range lies is not checked.
    if (c.first == c.last) {
      EXPECT_EQ(range.first, range.last) << c.name;
      continue;
    }
    EXPECT_EQ(range.first, c.first) << c.name;
    EXPECT_EQ(range.last, c.last) << c.name;
    EXPECT_GE(range.first, c.block + kReleaseBlockEdgeBytes) << c.name;
    EXPECT_LE(range.last, c.block + c.bytes - kReleaseBlockEdgeBytes) << c.name;
  }
}

TEST(ReleasablePages, EveryOffsetOfASmallBlockStaysInside) {
  // Blocks just above the minimum at every 16-byte offset within a page: the
  // range never leaves the block's inner part and misses no whole page of it.
  for (std::size_t extra : {std::size_t{0}, kPage / 2, 3 * kPage}) {
    for (std::uintptr_t offset = 0; offset < kPage; offset += 16) {
      const std::uintptr_t block = 0x100000 + offset;
      const std::size_t bytes = kReleaseBlockMinBytes + extra;
      const PageRange range = releasable_pages(block, bytes, kPage);
      ASSERT_LT(range.first, range.last);
      EXPECT_EQ(range.first % kPage, 0u);
      EXPECT_EQ(range.last % kPage, 0u);
      EXPECT_GE(range.first, block + kReleaseBlockEdgeBytes);
      EXPECT_LE(range.last, block + bytes - kReleaseBlockEdgeBytes);
      // Less than a page between the edge and the range on either side means no whole page was
      // left out.
      EXPECT_LT(range.first - (block + kReleaseBlockEdgeBytes), kPage);
      EXPECT_LT(block + bytes - kReleaseBlockEdgeBytes - range.last, kPage);
    }
  }
}

#if defined(__linux__)
TEST(ReleaseBlockPages, ReleasedPagesReadZeroAndTheEdgesKeepTheirBytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t bytes : {kReleaseBlockMinBytes - 1, kReleaseBlockMinBytes, std::size_t{1} << 20,
                            (std::size_t{3} << 20) + 40}) {
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    // The nonzero fill makes a zero read later proof that the page was released.
    std::memset(block, 0xAB, bytes);
    release_block_pages(block, bytes);
    const PageRange range = releasable_pages(reinterpret_cast<std::uintptr_t>(block), bytes, page);
    const auto at = [&](std::uintptr_t address) { return *reinterpret_cast<unsigned char*>(address); };
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(block[0], 0xAB) << bytes;
    EXPECT_EQ(block[bytes - 1], 0xAB) << bytes;
    // Only the size below the minimum may give an empty range, and then sampled bytes must all be
    // untouched.
    if (range.first == range.last) {
      EXPECT_LT(bytes, kReleaseBlockMinBytes);
      for (std::size_t i = 0; i < bytes; i += 997) EXPECT_EQ(block[i], 0xAB) << bytes;
    } else {
      // Reads the bytes on both sides of each end of the range, so a range off by one page shows
      // up.
      EXPECT_EQ(at(range.first - 1), 0xAB) << bytes;
      EXPECT_EQ(at(range.first), 0) << bytes;
      EXPECT_EQ(at(range.last - 1), 0) << bytes;
      EXPECT_EQ(at(range.last), 0xAB) << bytes;
      EXPECT_EQ(at(begin + kReleaseBlockEdgeBytes - 1), 0xAB) << bytes;
    }
    ::operator delete(block);  // the allocator's records beside the block are intact
  }
}
#endif

}  // namespace
}  // namespace vk::binding
