// Helpers for writing the constant record tables.
#pragma once

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

template <class... S>
constexpr TextList texts(S... s) {
  static_assert(sizeof...(S) >= 1 && sizeof...(S) <= 5);
  TextList l{};
  ((l.items[l.count++] = std::string_view(s)), ...);
  return l;
}

// The fold fills items from left to right, so the list keeps the argument order; no arguments give
// an empty list.
template <class... N>
constexpr LengthList lengths(N... n) {
  static_assert(sizeof...(N) <= 12);
  LengthList l{};
  ((l.items[l.count++] = static_cast<std::uint16_t>(n)), ...);
  return l;
}

// Both ends are included: 8 and 11 give 8, 9, 10, 11. A lo above hi gives an empty list.
constexpr LengthList length_range(std::uint16_t lo, std::uint16_t hi) {
  LengthList l{};
  for (std::uint16_t n = lo; n <= hi; ++n) l.items[l.count++] = n;
  return l;
}

}  // namespace vk::identifiers
