// Small pieces the A to M checks are written with. A check receives the
// compact text and answers nullopt (pass) or the family's error of one kind.
// Positions are byte positions; a check tests the length before it reads one.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "../text.hpp"
#include "additional_am.hpp"
#include "additional_common.hpp"

namespace vk::identifiers::am {

using K = IdentifierErrorKind;
using Verdict = std::optional<IdentifierError>;

inline Verdict fail(K kind) { return additional_error(kind); }
inline constexpr Verdict kPass = std::nullopt;

// The digit value at position i (caller checked it is a digit).
inline std::uint32_t dv(std::string_view c, std::size_t i) { return static_cast<std::uint32_t>(c[i] - '0'); }
// The number written by positions [a, b) (caller checked they are digits).
inline std::uint32_t num(std::string_view c, std::size_t a, std::size_t b) {
  return static_cast<std::uint32_t>(decimal_value(c.substr(a, b - a)));
}
// Positions [a, b) are all ASCII digits (b within the text).
inline bool digits_in(std::string_view c, std::size_t a, std::size_t b) {
  if (b > c.size() || a > b) return false;
  for (std::size_t i = a; i < b; ++i)
    if (!is_ascii_digit(c[i])) return false;
  return true;
}
inline bool letters_in(std::string_view c, std::size_t a, std::size_t b) {
  if (b > c.size() || a > b) return false;
  for (std::size_t i = a; i < b; ++i)
    if (!is_ascii_upper(c[i])) return false;
  return true;
}
inline bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
inline bool length_is(std::string_view c, std::initializer_list<std::size_t> allowed) {
  for (std::size_t n : allowed)
    if (c.size() == n) return true;
  return false;
}

// The usual opening of a digits-only check: the length, then all digits.
inline Verdict fixed_digits(std::string_view c, std::initializer_list<std::size_t> allowed) {
  if (!length_is(c, allowed)) return fail(K::InvalidLength);
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  return kPass;
}

// The check digit 0 when r < 2, else 11 - r (shared by several mod-11 schemes).
inline std::uint32_t mod11_low_zero(std::uint32_t r) { return r < 2 ? 0 : 11 - r; }

// The month a day-of-year number falls in, walking January to November; what
// remains after November must fit December. Day 0 counts as 0 January.
struct MonthDay {
  std::uint32_t month, day;
};
inline std::optional<MonthDay> month_of_day_of_year(std::uint32_t year, std::uint32_t k) {
  static constexpr std::uint32_t kLengths[11] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
  for (std::uint32_t m = 0; m < 11; ++m) {
    std::uint32_t len = kLengths[m] + (m == 1 && is_leap_year(year) ? 1 : 0);
    if (k <= len) return MonthDay{m + 1, k};
    k -= len;
  }
  if (k <= 31) return MonthDay{12, k};
  return std::nullopt;
}

// One row of a routing table: an id and its check.
struct AdditionalRoute {
  std::string_view id;
  AdditionalCheck check;
};
inline AdditionalCheck find_route(std::span<const AdditionalRoute> routes, std::string_view id) {
  for (const AdditionalRoute& r : routes)
    if (r.id == id) return r.check;
  return nullptr;
}

}  // namespace vk::identifiers::am
