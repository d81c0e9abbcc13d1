// Asia-Pacific numbers of the n-z family: New Zealand IRD, Singapore UEN,
// Thai TIN, Taiwanese UBN and Vietnamese MST.
#include <algorithm>
#include <array>

#include "../text.hpp"
#include "additional_common.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

constexpr IdentifierError kUenCheckLetter{K::InvalidChecksum, "UEN check letter does not match"};

// Check letters of business numbers and of local companies, by remainder.
constexpr std::string_view kUenBusinessLetters = "XMKECAWLJDB";
// Both letter tables hold eleven letters, one for each remainder 0 to 10, so indexing them with a
// sum mod 11 stays in range.
constexpr std::string_view kUenCompanyLetters = "ZKCMDNERGWH";
// Characters of other entities' numbers; a character's value is its position.
constexpr std::string_view kUenOtherAlphabet = "ABCDEFGHJKLMNPQRSTUVWX0123456789";
// Entity types of other entities (characters 3 and 4).
constexpr std::array<std::string_view, 38> kUenEntityTypes = {
    "CC", "CD", "CH", "CL", "CM", "CP", "CS", "CX", "DP", "FB", "FC", "FM", "FN", "GA", "GB", "GS", "HS", "LL", "LP",
    "MB", "MC", "MD", "MH", "MM", "MQ", "NB", "NR", "PA", "PB", "PF", "RF", "RP", "SM", "SS", "TC", "TU", "VH", "XL"};

// A character outside the alphabet (I, O, Y, Z) would read as 0, just like A. check_sg_uen tests
// the leading letter, the digits and the entity type before it sums, and no listed type contains
// such a letter.
std::uint32_t uen_alphabet_value(char c) {
  return static_cast<std::uint32_t>(alphabet_position(kUenOtherAlphabet, static_cast<unsigned char>(c)).value_or(0));
}

}  // namespace

std::optional<IdentifierError> check_nz_ird(std::string_view v) {
  if (auto e = check_length_and_digits(v, {8, 9}, "IRD number must be 8 or 9 digits",
                                       "IRD number must contain only digits"))
    return e;
  // At most nine digits were let through, so the number fits into 32 bits.
  std::uint32_t value = number_at(v, 0, v.size());
  // The lower bound also refuses an eight-digit text with a leading zero; a nine-digit text may
  // have one.
  if (value < 10'000'000 || value > 149'999'999)
    return IdentifierError{K::InvalidComponent, "IRD number out of valid range"};
  std::string base(v.substr(0, v.size() - 1));
  // An eight-digit number leaves seven digits in front of its check digit. The zero lines them up
  // with the eight weights: 49091850 gives the base 04909185.
  base.insert(0, 8 - base.size(), '0');
  // For the base 04909185 the sum is 154, which leaves 0, so the check digit is 0.
  std::uint32_t r = weighted_digit_sum(base, {3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if (r == 1) {
    // A remainder of 1 would ask for the check digit 10, so the second set of weights is tried. If
    // that gives 1 too, no digit can fit and the number is refused.
    r = weighted_digit_sum(base, {7, 4, 3, 2, 5, 2, 7, 6}) % 11;
    if (r == 1) return IdentifierError{K::InvalidComponent, "IRD number cannot have a valid check digit"};
  }
  if ((r == 0 ? 0 : 11 - r) != digit_at(v, v.size() - 1))
    return IdentifierError{K::InvalidChecksum, "IRD check digit does not match"};
  return std::nullopt;
}

// The shape picks the scheme: nine characters are a business, ten with a leading digit a local
// company, the other ten-character forms another entity. Lower-case letters are refused, since the
// compaction keeps case.
std::optional<IdentifierError> check_sg_uen(std::string_view v) {
  if (v.size() != 9 && v.size() != 10) return IdentifierError{K::InvalidLength, "UEN must be 9 or 10 characters"};
  if (!std::all_of(v.begin(), v.end(), [](char c) { return is_ascii_upper(c) || is_ascii_digit(c); }))
    return IdentifierError{K::InvalidFormat, "UEN must contain only digits and letters"};
  if (v.size() == 9) {  // business
    if (!all_ascii_digits(v.substr(0, 8)) || !is_ascii_upper(v[8]))
      return IdentifierError{K::InvalidFormat, "Business UEN must start with 8 digits"};
    // Eight weights read the eight digits and leave the letter out. "12345678" sums to 166,
    // remainder 1, so its letter is M.
    std::uint32_t s = weighted_digit_sum(v, {10, 4, 9, 3, 8, 2, 7, 1});
    if (kUenBusinessLetters[s % 11] != v[8]) return kUenCheckLetter;
    return std::nullopt;
  }
  if (is_ascii_digit(v[0])) {  // local company
    if (!all_ascii_digits(v.substr(0, 9)) || !is_ascii_upper(v[9]))
      return IdentifierError{K::InvalidFormat, "Company UEN must have 9 digits"};
    // "123456789" sums to 215, remainder 6, which picks the letter E.
    std::uint32_t s = weighted_digit_sum(v, {10, 8, 6, 4, 9, 7, 5, 3, 1});
    if (kUenCompanyLetters[s % 11] != v[9]) return kUenCheckLetter;
    return std::nullopt;
  }
  if (v[0] != 'R' && v[0] != 'S' && v[0] != 'T')
    return IdentifierError{K::InvalidComponent, "Other UEN must start with R, S, or T"};
  if (!is_ascii_digit(v[1]) || !is_ascii_digit(v[2]) || !all_ascii_digits(slice_or_empty(v, 5, 9)))
    return IdentifierError{K::InvalidFormat, "Other UEN numeric positions must be digits"};
  if (std::find(kUenEntityTypes.begin(), kUenEntityTypes.end(), v.substr(3, 2)) == kUenEntityTypes.end())
    return IdentifierError{K::InvalidComponent, "Unknown UEN entity type"};
  static constexpr std::array<std::uint32_t, 9> kWeights = {4, 3, 5, 3, 10, 2, 2, 5, 7};
  std::int32_t s = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) s += static_cast<std::int32_t>(kWeights[i] * uen_alphabet_value(v[i]));
  // The remainder is brought into 0 to 10, so the check character is one of the first eleven of
  // the alphabet, A to L without I. "T12LL3456" sums to 820; 815 mod 11 is 1, which gives B.
  std::int32_t r = ((s - 5) % 11 + 11) % 11;
  if (kUenOtherAlphabet[static_cast<std::size_t>(r)] != v[9]) return kUenCheckLetter;
  return std::nullopt;
}

std::optional<IdentifierError> check_th_tin(std::string_view v) {
  if (auto e = check_length_and_digits(v, {13}, "TIN must be exactly 13 digits", "TIN must contain only digits"))
    return e;
  if (digit_at(v, 0) == 9) return IdentifierError{K::InvalidComponent, "TIN first digit must be 0-8"};
  std::uint32_t c = weighted_digit_sum(v, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  // The outer mod 10 folds the two results that are not digits: a remainder of 0 gives 11 and so
  // 1, a remainder of 1 gives 10 and so 0.
  if ((11 - c) % 10 != digit_at(v, 12)) return IdentifierError{K::InvalidChecksum, "TIN check digit does not match"};
  return std::nullopt;
}

// Reading the 28 of a seventh digit 7 as 1 instead of 10 lowers the total by 9, so a total ending
// in 9 passes as well. 12345675 adds up to 1+4+3+8+5+3+10+5 = 39, or 30 by the other reading, and
// is valid.
std::optional<IdentifierError> check_tw_ubn(std::string_view v) {
  if (auto e = check_length_and_digits(v, {8}, "UBN must be exactly 8 digits", "UBN must contain only digits"))
    return e;
  static constexpr std::array<std::uint32_t, 8> kWeights = {1, 2, 1, 2, 1, 2, 4, 1};
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < kWeights.size(); ++i) {
    std::uint32_t p = digit_at(v, i) * kWeights[i];
    total += p - 9 * (p / 10);  // the sum of p's two decimal digits
  }
  // A seventh digit 7 makes a product of 28, whose digit sum may count as 10 or 1.
  if (total % 10 == 0 || (total % 10 == 9 && digit_at(v, 6) == 7)) return std::nullopt;
  return IdentifierError{K::InvalidChecksum, "UBN checksum does not match"};
}

std::optional<IdentifierError> check_vn_mst(std::string_view v) {
  if (auto e = check_length_and_digits(v, {10, 13}, "MST must be 10 or 13 digits", "MST must contain only digits"))
    return e;
  // These seven digits sit between the first two and the check digit, in the short and the long
  // form alike.
  if (v.substr(2, 7) == "0000000") return IdentifierError{K::InvalidComponent, "MST sequential part must not be 0000000"};
  if (v.size() == 13 && v.substr(10, 3) == "000")
    return IdentifierError{K::InvalidComponent, "MST branch suffix must not be 000"};
  // The check digit is the tenth digit in both lengths; the three branch digits behind it are
  // covered by no checksum. A remainder of 0 would need the digit 10, so such a number is refused.
  std::uint32_t c = weighted_digit_sum(v, {31, 29, 23, 19, 17, 13, 7, 5, 3}) % 11;
  if (c == 0 || 10 - c != digit_at(v, 9)) return IdentifierError{K::InvalidChecksum, "MST check digit does not match"};
  return std::nullopt;
}

}  // namespace vk::identifiers
