// Scores are compared in the IEEE 754 totalOrder of doubles, so that every
// score, NaN and signed zero included, has one place: -NaN < -inf < -0.0 <
// +0.0 < +inf < +NaN.
#pragma once

#include <bit>
#include <cstdint>

namespace vk::core::resolution_text {

constexpr std::uint64_t total_order_key(double d) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

constexpr bool score_less(double a, double b) noexcept { return total_order_key(a) < total_order_key(b); }
constexpr bool score_at_least(double a, double b) noexcept { return !score_less(a, b); }

}  // namespace vk::core::resolution_text
