// Handing the pages of a block that is being freed back to the system.
//
//   void* block = ::operator new(bytes);
//   ...                                           // the block's last use
//   vk::binding::release_block_pages(block, bytes);
//   ::operator delete(block);
//
// The allocator keeps most freed memory resident for reuse, and a stage that
// frees a large vector and then needs a slightly larger one grows the process
// by both: its pages stay resident until the next trim. The module's sized
// delete (operator_delete.cpp) releases a large block's pages as it is freed,
// so that a call's resident memory follows what it holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk::binding {

// Blocks below this size keep their pages: a release costs a system call and
// a page fault for each page when the memory is used again (on the 1 MiB
// corpus, releasing from 64 KiB up faulted 17% more pages than from 256 KiB
// for no lower peak; from 512 KiB or 1 MiB up faulted 10% or 21% fewer
// pages, took no less CPU time, and left the peak 1 or 2 bytes per input
// byte higher).
inline constexpr std::size_t kReleaseBlockMinBytes = std::size_t{256} << 10;
// Blocks at or above this size keep their pages here too: glibc's threshold
// for mapping a block on its own rises with the blocks a process frees but
// stops at 32 MiB on a 64-bit system, so a block this large was mapped on its
// own and the ordinary delete unmaps it whole; a release first would only
// cost a system call.
inline constexpr std::size_t kReleaseBlockMaxBytes = std::size_t{32} << 20;
// Bytes at each end of a block that are never released: the allocator may
// keep its own records beside a block (glibc's chunk headers border it) and
// write them when the block is freed.
inline constexpr std::size_t kReleaseBlockEdgeBytes = 64;

// The whole pages of a block, `first` and `last` multiples of `page` (a power
// of two), end exclusive; empty (first == last) for a block below
// kReleaseBlockMinBytes or at or above kReleaseBlockMaxBytes. Every released
// page lies at least kReleaseBlockEdgeBytes inside [block, block + bytes).
struct PageRange {
  std::uintptr_t first = 0;
  std::uintptr_t last = 0;
};
PageRange releasable_pages(std::uintptr_t block, std::size_t bytes, std::size_t page) noexcept;

// Tells the system that the releasable pages of the block hold nothing
// (MADV_DONTNEED where the platform has it; elsewhere nothing happens). Only
// for a block whose contents are dead: its released bytes read as zeros
// afterwards. Any thread; the block must not be in use by another.
void release_block_pages(void* block, std::size_t bytes) noexcept;

}  // namespace vk::binding
