// VK_DEBUG_CHECK(condition): asserts an invariant a header states (an index in
// range, offsets on character boundaries, a kind matching the field read).
//
//   VK_DEBUG_CHECK(state < state_count);
//   VK_DEBUG_CHECK(start <= end && end <= text.size());
//
// Live in Debug builds and in builds that define VK_DEBUG_CHECKS (the
// sanitizer build does); compiled out elsewhere, where the condition is not
// evaluated, so it must have no side effects. A failed check prints the
// condition and its place to stderr and aborts: a broken invariant is a bug of
// this program, never an error of its input.
#pragma once

#if defined(VK_DEBUG_CHECKS) || !defined(NDEBUG)
#define VK_DEBUG_CHECKS_LIVE 1
#else
#define VK_DEBUG_CHECKS_LIVE 0
#endif

#if VK_DEBUG_CHECKS_LIVE
#include <cstdio>
#include <cstdlib>

namespace vk::debug {

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: debug check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace vk::debug

#define VK_DEBUG_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::vk::debug::check_failed(#condition, __FILE__, __LINE__))
#else
// sizeof keeps the condition compiled (names stay checked) but never evaluated.
#define VK_DEBUG_CHECK(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
