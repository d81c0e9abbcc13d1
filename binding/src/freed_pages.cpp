/*
 * Gives the whole pages inside a mid-sized block back to the kernel while leaving both edges
 * alone.
 */
#include "vk/binding/freed_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vk::binding {

PageRange releasable_pages(std::uintptr_t block, std::size_t bytes, std::size_t page) noexcept {
  if (bytes < kReleaseBlockMinBytes || bytes >= kReleaseBlockMaxBytes) return {};
  // Rounds the start up and the end down, so only whole pages clear of both edges count; the masks
  // need a power-of-two page size.
  const std::uintptr_t first = (block + kReleaseBlockEdgeBytes + page - 1) & ~(std::uintptr_t{page} - 1);
  const std::uintptr_t last = (block + bytes - kReleaseBlockEdgeBytes) & ~(std::uintptr_t{page} - 1);
  if (last <= first) return {};
  return {first, last};
}

// On Linux the contents of the range are lost, so nothing may still need them.
void release_block_pages(void* block, std::size_t bytes) noexcept {
#if defined(__linux__)
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const PageRange range = releasable_pages(reinterpret_cast<std::uintptr_t>(block), bytes, page);
  // A refusal only leaves the pages resident, as the allocator would.
  if (range.last > range.first)
    (void)madvise(reinterpret_cast<void*>(range.first), range.last - range.first, MADV_DONTNEED);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace vk::binding
