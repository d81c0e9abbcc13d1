// The module's sized delete, linked into this test binary as into the module.
// glibc maps a large block on its own at first, so a freed block of the sizes
// the delete releases would only be unmapped; the case it exists for is a
// block inside the heap, once the thresholds have risen. The tests fix the
// thresholds high for this process, as they stand after a few large frees.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "vk/binding/freed_pages.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vk::binding {
namespace {

class HeapSizedDelete : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 64 << 20), 1);
    ASSERT_EQ(mallopt(M_TRIM_THRESHOLD, 512 << 20), 1);
  }
};

struct Block {
  std::vector<unsigned char> bytes;
  unsigned char fill;
};

// Every sampled byte, the first and the last hold the block's fill.
bool intact(const Block& b) {
  const std::vector<unsigned char>& v = b.bytes;
  if (v.empty()) return true;
  for (std::size_t i = 0; i < v.size(); i += 509)
    if (v[i] != b.fill) return false;
  return v.front() == b.fill && v.back() == b.fill;
}

std::size_t resident_pages(std::uintptr_t first, std::uintptr_t last, std::size_t page) {
  std::vector<unsigned char> in_core((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, in_core.data()) != 0) return SIZE_MAX;
  std::size_t resident = 0;
  for (unsigned char c : in_core) resident += c & 1;
  return resident;
}

TEST_F(HeapSizedDelete, FreedBlocksLeaveTheirNeighboursAndTheHeapWhole) {
  // Sizes below, at and above the release minimum, small ones between them,
  // freed in an order that alternates between the ends and the middle, so
  // that freed blocks border live ones and each other.
  const std::size_t sizes[] = {kReleaseBlockMinBytes - 1, 4000, kReleaseBlockMinBytes, 300000, 24,
                               std::size_t{1} << 20, 600000, 3000, (std::size_t{3} << 20) + 40, 900000};
  const std::size_t free_order[] = {5, 0, 9, 2, 7, 3, 8, 1, 6, 4};
  std::vector<std::unique_ptr<Block>> blocks;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const auto fill = static_cast<unsigned char>(0x11 * (i + 1));
    blocks.push_back(std::make_unique<Block>(Block{std::vector<unsigned char>(sizes[i], fill), fill}));
  }
  for (std::size_t victim : free_order) {
    std::vector<unsigned char>().swap(blocks[victim]->bytes);  // the sized delete of the buffer
    for (std::size_t i = 0; i < blocks.size(); ++i)
      EXPECT_TRUE(intact(*blocks[i])) << "block " << i << " after freeing block " << victim;
  }
  // The freed memory is handed out again; released pages read as zeros, so
  // each new block must show its own fill wherever the allocator reused them.
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const auto fill = static_cast<unsigned char>(0xF0 - i);
    blocks[i]->bytes.assign(sizes[(i + 3) % std::size(sizes)], fill);
    blocks[i]->fill = fill;
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_TRUE(intact(*blocks[i])) << "reallocated block " << i;
}

TEST_F(HeapSizedDelete, AFreedLargeBlockLeavesItsInnerPagesUnmapped) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t bytes : {kReleaseBlockMinBytes, std::size_t{1} << 20, (std::size_t{3} << 20) + 40}) {
    Block before{std::vector<unsigned char>(4096, 0x5A), 0x5A};
    auto* block = static_cast<unsigned char*>(::operator new(bytes));
    Block after{std::vector<unsigned char>(4096, 0xA5), 0xA5};
    std::memset(block, 0x77, bytes);
    const PageRange range = releasable_pages(reinterpret_cast<std::uintptr_t>(block), bytes, page);
    ASSERT_LT(range.first, range.last) << bytes;
    ASSERT_EQ(resident_pages(range.first, range.last, page), (range.last - range.first) / page) << bytes;
    ::operator delete(block, bytes);
    EXPECT_EQ(resident_pages(range.first, range.last, page), 0u) << bytes;
    EXPECT_TRUE(intact(before)) << bytes;
    EXPECT_TRUE(intact(after)) << bytes;
  }
}

TEST_F(HeapSizedDelete, AStatedSizeBeyondTheBlockReleasesNothingPastIt) {
  // A delete that states more than was allocated must not reach the block
  // allocated after it: the released range stops at the block's usable size.
  void* block = ::operator new(300000);
  Block next{std::vector<unsigned char>(600000, 0xAB), 0xAB};
  ::operator delete(block, 900000);
  std::size_t zeros = 0;
  for (unsigned char c : next.bytes) zeros += c == 0;
  EXPECT_EQ(zeros, 0u);
}

}  // namespace
}  // namespace vk::binding
#endif
