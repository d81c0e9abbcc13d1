#include "vk/binding/passed_pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace vk::binding {
namespace {

constexpr std::size_t kPage = 4096;

// Passes `done` on a value filled with 0xAB at `at` and checks every whole
// page of it against the ranges computed one call at a time (`released`
// follows them): a page reads zero exactly where they have handed it back.
::testing::AssertionResult pass_and_check(PassedPages& pages, std::uintptr_t at, std::size_t bytes, std::size_t done,
                                          std::size_t page, std::uintptr_t& released) {
  pages.pass(done);
  const PageRange range = passed_pages(at, bytes, done, released, page);
  if (range.last > range.first) released = range.last;
  for (std::uintptr_t p = (at + page - 1) & ~(std::uintptr_t{page} - 1); p + page <= at + bytes; p += page) {
    const bool handed = released != 0 && p >= at + kReleaseBlockEdgeBytes && p < released;
    if (*reinterpret_cast<unsigned char*>(p) != (handed ? 0 : 0xAB))
      return ::testing::AssertionFailure() << "page at " << (p - at) << " done " << done
                                           << (handed ? " not handed back" : " handed back");
  }
  return ::testing::AssertionSuccess();
}

struct PassCase {
  const char* name;
  std::uintptr_t block;
  std::size_t bytes;
  std::size_t done;
  std::uintptr_t released;
  std::uintptr_t first;  // first == last: nothing handed back
  std::uintptr_t last;
};

TEST(PassedPages, WholePagesBelowWhatIsDone) {
  static_assert(kReleaseBlockMinBytes == 0x40000 && kPassedStepBytes == 0x10000,
                "the cases below are sized for a 256 KiB value and a 64 KiB step");
  const PassCase cases[] = {
      {"value below the minimum", 0x100010, kReleaseBlockMinBytes - 1, 0x30000, 0, 0, 0},
      {"nothing done", 0x100010, 0x40000, 0, 0, 0, 0},
      {"less than a step done", 0x100010, 0x40000, 0x10000, 0, 0, 0},
      {"a step done", 0x100010, 0x40000, 0x11000, 0, 0x101000, 0x111000},
      {"done inside a page stops below it", 0x100010, 0x40000, 0x11800, 0, 0x101000, 0x111000},
      {"page-aligned value keeps its first page", 0x100000, 0x40000, 0x20000, 0, 0x101000, 0x120000},
      {"goes on from what was handed back", 0x100010, 0x40000, 0x22000, 0x111000, 0x111000, 0x122000},
      {"less than a step past what was handed back", 0x100010, 0x40000, 0x20000, 0x111000, 0, 0},
      {"everything done stops inside the end's edge", 0x100010, 0x40000, 0x40000, 0x111000, 0x111000,
       0x13F000},
      {"done past the end", 0x100000, 0x40000, 0x80000, 0x131000, 0x131000, 0x13F000},
      {"the last pages, less than a step", 0x100000, 0x40000, 0x40000, 0x13A000, 0x13A000, 0x13F000},
      {"all handed back already", 0x100000, 0x40000, 0x40000, 0x13F000, 0, 0},
      {"above the freed-block maximum too", 0x7f0000000010, std::size_t{64} << 20, 0x30000, 0,
       0x7f0000001000, 0x7f0000030000},
  };
  for (const PassCase& c : cases) {
    const PageRange range = passed_pages(c.block, c.bytes, c.done, c.released, kPage);
    if (c.first == c.last) {
      EXPECT_EQ(range.first, range.last) << c.name;
      continue;
    }
    EXPECT_EQ(range.first, c.first) << c.name;
    EXPECT_EQ(range.last, c.last) << c.name;
  }
}

// Random values and random runs of growing `done`, against the pages counted
// one at a time: no page is handed back twice, none outside the value's inner
// part or at or past `done`, and every inner page wholly below `done` is
// handed back but for less than a step of them.
TEST(PassedPages, AgreesWithPagesCountedOneByOne) {
  std::mt19937_64 rng(48);
  for (int round = 0; round < 400; ++round) {
    const std::uintptr_t block = 0x10000000 + (rng() % (4 * kPage)) / 16 * 16;
    const std::size_t bytes = kReleaseBlockMinBytes - 8 * kPage + rng() % (40 * kPage);
    std::vector<int> handed((bytes + 2 * kPage) / kPage, 0);  // by page index from block's page
    const std::uintptr_t base = block & ~(std::uintptr_t{kPage} - 1);
    std::uintptr_t released = 0;
    std::size_t done = 0;
    while (done < bytes + kPage) {
      done += rng() % 3 == 0 ? rng() % (3 * kPassedStepBytes) : rng() % (2 * kPage);
      const PageRange range = passed_pages(block, bytes, done, released, kPage);
      if (range.last <= range.first) continue;
      ASSERT_EQ(range.first % kPage, 0u);
      ASSERT_EQ(range.last % kPage, 0u);
      for (std::uintptr_t page = range.first; page < range.last; page += kPage) {
        ASSERT_GE(page, block + kReleaseBlockEdgeBytes);
        ASSERT_LE(page + kPage, block + std::min(done, bytes - kReleaseBlockEdgeBytes));
        ASSERT_EQ(handed[(page - base) / kPage]++, 0) << "page handed back twice";
      }
      released = range.last;
      // What is left wholly below `done` and inside the value is under a step.
      std::size_t left = 0;
      for (std::uintptr_t page = base; page + kPage <= block + std::min(done, bytes - kReleaseBlockEdgeBytes);
           page += kPage) {
        if (page >= block + kReleaseBlockEdgeBytes && handed[(page - base) / kPage] == 0) left += kPage;
      }
      if (bytes < kReleaseBlockMinBytes) {
        ASSERT_TRUE(false) << "a value below the minimum handed back pages";
      }
      ASSERT_LT(left, kPassedStepBytes);
    }
    if (bytes < kReleaseBlockMinBytes) continue;
    // Once everything is done, every inner page is handed back.
    for (std::uintptr_t page = base; page + kPage <= block + bytes - kReleaseBlockEdgeBytes; page += kPage) {
      if (page >= block + kReleaseBlockEdgeBytes) {
        EXPECT_EQ(handed[(page - base) / kPage], 1);
      }
    }
  }
}

#if defined(__linux__)
// On a real block: the handed-back pages read zero, every byte at or past the
// furthest `done` and the edge at the block's start keep theirs.
TEST(PassedPages, HandedBackPagesReadZeroAndTheRestIsKept) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t bytes : {kReleaseBlockMinBytes - 1, std::size_t{1} << 20, (std::size_t{3} << 20) + 40}) {
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    std::memset(block, 0xAB, bytes);
    PassedPages pages(block, bytes);
    std::size_t done = 0;
    for (std::size_t step : {std::size_t{100}, std::size_t{70000}, std::size_t{5}, std::size_t{300000}}) {
      done = std::min(bytes, done + step);
      pages.pass(done);
      for (std::size_t i = done; i < bytes; ++i) ASSERT_EQ(block[i], 0xAB) << i << " of " << bytes;
    }
    for (std::size_t i = 0; i < kReleaseBlockEdgeBytes; ++i) EXPECT_EQ(block[i], 0xAB);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (at + kReleaseBlockEdgeBytes + page - 1) & ~(std::uintptr_t{page} - 1);
    const std::uintptr_t last = (at + done) & ~(std::uintptr_t{page} - 1);
    if (bytes >= kReleaseBlockMinBytes) {
      ASSERT_GT(last, first);
      for (std::uintptr_t p = first; p < last; ++p) ASSERT_EQ(*reinterpret_cast<unsigned char*>(p), 0);
    } else {
      for (std::size_t i = 0; i < done; ++i) ASSERT_EQ(block[i], 0xAB);
    }
    ::operator delete(block);
  }
}

// A real value passed in random steps, small and large, against the ranges
// computed one call at a time: after every pass each page of the value reads
// zero exactly where the ranges so far have handed it back, so that passing
// without a release (below the next step) never skips one that is due.
TEST(PassedPages, HandsBackWhatTheRangesSayAfterEveryPass) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::mt19937_64 rng(4848);
  for (int round = 0; round < 12; ++round) {
    const std::size_t bytes = kReleaseBlockMinBytes + rng() % (std::size_t{1} << 20);
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    std::memset(block, 0xAB, bytes);
    PassedPages pages(block, bytes);
    std::uintptr_t released = 0;
    std::size_t done = 0;
    while (done < bytes) {
      done = std::min(bytes, done + (rng() % 4 == 0 ? rng() % (2 * kPassedStepBytes) : rng() % 600));
      ASSERT_TRUE(pass_and_check(pages, at, bytes, done, page, released)) << "round " << round;
    }
    ::operator delete(block);
  }
}

// The same with `done` landing on every page boundary of the value in turn:
// each step's threshold (a step past what was handed back, or the value's
// releasable end) is then passed exactly, never overshot, so a release due at
// `done` equal to the threshold is made then, not one record or piece later.
TEST(PassedPages, HandsBackWhenDoneLandsExactlyOnTheNextStep) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (const std::size_t bytes : {kReleaseBlockMinBytes, (std::size_t{1} << 20) + 123}) {
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    std::memset(block, 0xAB, bytes);
    PassedPages pages(block, bytes);
    std::uintptr_t released = 0;
    for (std::uintptr_t boundary = (at + page - 1) & ~(std::uintptr_t{page} - 1); boundary <= at + bytes;
         boundary += page) {
      const std::size_t done = boundary - at;
      ASSERT_TRUE(pass_and_check(pages, at, bytes, done, page, released)) << bytes << " bytes";
    }
    EXPECT_GT(released, at) << bytes;
    ::operator delete(block);
  }
}
#endif

}  // namespace
}  // namespace vk::binding
