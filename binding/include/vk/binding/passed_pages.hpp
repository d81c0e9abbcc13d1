// Handing back, while a large value is still being read front to back, the
// pages of the part already read for the last time.
//
//   PassedPages pages(text.data(), text.size());
//   for (...) { ...read text up to `done`...; pages.pass(done); }
//   ...                                           // the value is freed whole later
//
// A result is written from values that each die once written (the text the
// entities are cut from, the entity records, the redacted text), while the
// str it becomes grows beside them. Freed whole only after their last byte
// is written, each would sit in full beside the grown str; handed back as the
// writing passes them, they leave only their unwritten rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vk/binding/freed_pages.hpp"

namespace vk::binding {

// A release waits until this many bytes past the last one are passed: one
// system call per step, never one per piece or record.
inline constexpr std::size_t kPassedStepBytes = std::size_t{64} << 10;

// The pages to hand back when the first `done` bytes of the value at `block`
// (`bytes` long) are dead and every page below `released` is already handed
// back (`released` 0 at first): whole pages, at least kReleaseBlockEdgeBytes
// inside both ends of the value, from `released` (or the value's first whole
// page) up to the last whole page below `done`, and only once they reach
// kPassedStepBytes or the value's releasable end. Empty (first == last) for a
// value below kReleaseBlockMinBytes. `page` is a power of two.
PageRange passed_pages(std::uintptr_t block, std::size_t bytes, std::size_t done, std::uintptr_t released,
                       std::size_t page) noexcept;

// Hands back the passed pages of one value. The value's bytes below the
// furthest `done` read as zeros afterwards (never read them again), and the
// value must stay allocated until its owner frees it as usual. A value the
// caller does not own (a str's own UTF-8 form) must not be given.
class PassedPages {
 public:
  PassedPages() = default;
  PassedPages(const void* block, std::size_t bytes) noexcept
      : block_(reinterpret_cast<std::uintptr_t>(block)),
        bytes_(bytes),
        next_(bytes >= kReleaseBlockMinBytes ? 0 : kNever) {}

  // The first `done` bytes are read for the last time. Called for every
  // record or piece written: below the next step it only compares.
  void pass(std::size_t done) noexcept {
    if (done >= next_) release(done);
  }
  const void* block() const noexcept { return reinterpret_cast<const void*>(block_); }

 private:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
  void release(std::size_t done) noexcept;

  std::uintptr_t block_ = 0;
  std::size_t bytes_ = 0;
  std::uintptr_t released_ = 0;  // every page below this is handed back
  std::size_t next_ = kNever;    // no `done` below this hands back a page
};

}  // namespace vk::binding
