/*
 * Provides the checksum arithmetic of the identifier checks: Luhn, Verhoeff and a weighted sum,
 * none keeping state between calls. The first two reject text with a non-digit, while the weighted
 * sum reads characters untested, so its caller must check them first.
 */
#include "additional_common.hpp"

#include <array>

#include "../core_ops.hpp"
#include "../text.hpp"

namespace vk::identifiers {

namespace {

// Multiplication table of the dihedral group of order 10.
constexpr std::array<std::array<std::uint8_t, 10>, 10> kVerhoeffD = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
    {2, 3, 4, 0, 1, 7, 8, 9, 5, 6},
    {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
    {4, 0, 1, 2, 3, 9, 5, 6, 7, 8},
    {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
    {6, 5, 9, 8, 7, 1, 0, 4, 3, 2},
    {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
    {8, 7, 6, 5, 9, 3, 2, 1, 0, 4},
    {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
}};

// Position permutations: row i applies to the i-th digit from the right
// (row i mod 8).
constexpr std::array<std::array<std::uint8_t, 10>, 8> kVerhoeffP = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 5, 7, 6, 2, 8, 3, 0, 9, 4},
    {5, 8, 0, 3, 7, 9, 6, 1, 4, 2},
    {8, 9, 1, 6, 0, 4, 3, 5, 2, 7},
    {9, 4, 5, 3, 1, 2, 6, 8, 7, 0},
    {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
    {2, 7, 9, 3, 8, 0, 6, 4, 1, 5},
    {7, 0, 4, 6, 9, 1, 3, 2, 5, 8},
}};

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool luhn_valid(std::string_view digits) {
  for (char c : digits)
    if (!digit(c)) return false;
  return luhn_ok(identifier_digits(digits));
}

bool verhoeff_valid(std::string_view digits) {
  if (digits.empty()) return false;
  std::uint8_t c = 0;
  std::size_t i = 0;
  for (std::size_t k = digits.size(); k-- > 0; ++i) {
    if (!digit(digits[k])) return false;
    // `c` carries the product so far, from the right: "2363" takes it through 3, 1, 4 and 0, and
    // ending at 0 is valid.
    c = kVerhoeffD[c][kVerhoeffP[i % 8][static_cast<std::size_t>(digits[k] - '0')]];
  }
  return c == 0;
}

// Pairs digits and weights from the left and stops at the shorter list. A check can thus pass the
// whole number with one weight fewer, leaving the final check digit out.
std::uint32_t weighted_digit_sum(std::string_view digits, std::initializer_list<std::uint32_t> weights) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (std::uint32_t w : weights) {
    if (i >= digits.size()) break;
    sum += static_cast<std::uint32_t>(digits[i] - '0') * w;
    ++i;
  }
  return sum;
}

}  // namespace vk::identifiers
