// Check schemes shared by the additional identifier families (A to M and
// N to Z): Luhn over a digit text, Verhoeff, and weighted digit sums.
//
//   luhn_valid("79927398713");                  // true
//   verhoeff_valid("234123412346");             // true
//   weighted_digit_sum("12345", {{5, 4, 3}});   // 1*5 + 2*4 + 3*3
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vk::identifiers {

// Luhn test of a text of ASCII digits: false for the empty text and for any
// other byte; the rightmost digit counts once, the next is doubled (9
// subtracted above 9) and so on; the sum saturates instead of wrapping.
bool luhn_valid(std::string_view digits);

// Verhoeff test over a text of ASCII digits (dihedral group D5 tables): false
// for the empty text and for any other byte.
bool verhoeff_valid(std::string_view digits);

// Sum of digit i (ASCII, position i of `digits`) times weights[i], over as
// many positions as there are weights. The caller has checked that the text
// holds at least that many ASCII digits.
std::uint32_t weighted_digit_sum(std::string_view digits, std::initializer_list<std::uint32_t> weights);

}  // namespace vk::identifiers
