// Counters and offsets that stop at their type's largest value instead of
// wrapping, for sums of input-controlled sizes.
//
//   std::uint64_t total = 0;
//   for (const auto& part : parts) total = vk::text::saturating_add(total, part.size());
//   std::uint32_t end = vk::text::saturating_add(finding.end, extra);  // stays uint32
//   std::uint32_t n = vk::text::saturating_cast<std::uint32_t>(list.size());
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>

namespace vk::text {

// a + b in a's type, or that type's largest value when the sum does not fit.
template <std::unsigned_integral T>
constexpr T saturating_add(T a, std::uint64_t b) noexcept {
  constexpr T kMax = std::numeric_limits<T>::max();
  return b > static_cast<std::uint64_t>(kMax - a) ? kMax : static_cast<T>(a + b);
}

// v in T, or T's largest value when v does not fit.
template <std::unsigned_integral T>
constexpr T saturating_cast(std::uint64_t v) noexcept {
  return saturating_add<T>(0, v);
}

}  // namespace vk::text
