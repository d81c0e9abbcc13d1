#include "vk/binding/passed_pages.hpp"

#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vk::binding {

PageRange passed_pages(std::uintptr_t block, std::size_t bytes, std::size_t done, std::uintptr_t released,
                       std::size_t page) noexcept {
  if (bytes < kReleaseBlockMinBytes) return {};
  const std::uintptr_t mask = ~(std::uintptr_t{page} - 1);
  const std::uintptr_t inner_first = (block + kReleaseBlockEdgeBytes + page - 1) & mask;
  const std::uintptr_t inner_last = (block + bytes - kReleaseBlockEdgeBytes) & mask;
  const std::uintptr_t first = std::max(released, inner_first);
  const std::uintptr_t last = std::min((block + std::min(done, bytes)) & mask, inner_last);
  if (last <= first) return {};
  if (last - first < kPassedStepBytes && last != inner_last) return {};
  return {first, last};
}

void PassedPages::release(std::size_t done) noexcept {
#if defined(__linux__)
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const PageRange range = passed_pages(block_, bytes_, done, released_, page);
  if (range.last > range.first) {
    released_ = range.last;
    // A refusal only leaves the pages resident until the value is freed.
    (void)madvise(reinterpret_cast<void*>(range.first), range.last - range.first, MADV_DONTNEED);
  }
  // passed_pages hands back nothing until the pages behind `done` reach a
  // step past what is handed back, or the value's releasable end.
  const std::uintptr_t mask = ~(std::uintptr_t{page} - 1);
  const std::uintptr_t inner_first = (block_ + kReleaseBlockEdgeBytes + page - 1) & mask;
  const std::uintptr_t inner_last = (block_ + bytes_ - kReleaseBlockEdgeBytes) & mask;
  const std::uintptr_t first = std::max(released_, inner_first);
  next_ = first >= inner_last ? kNever : std::min<std::uintptr_t>(first + kPassedStepBytes, inner_last) - block_;
#else
  (void)done;
  next_ = kNever;
#endif
}

}  // namespace vk::binding
