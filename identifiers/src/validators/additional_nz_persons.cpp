// Personal numbers of the n-z family: Nigerian NIN, Dutch BSN, Philippine
// PhilID, Pakistani CNIC, Turkish T.C. Kimlik and the US ITIN and SSN.
#include <algorithm>
#include <array>

#include "../text.hpp"
#include "additional_common.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

}  // namespace

// Tests length and digits only; there is no checksum, so any eleven digits pass.
std::optional<IdentifierError> check_ng_nin(std::string_view v) {
  return check_length_and_digits(v, {11}, "Nigerian NIN must be 11 digits", "Nigerian NIN must contain only digits");
}

std::optional<IdentifierError> check_ph_philid(std::string_view v) {
  return check_length_and_digits(v, {12}, "PhilID must be exactly 12 digits", "PhilID must contain only digits");
}

std::optional<IdentifierError> check_nl_bsn(std::string_view v) {
  if (auto e = check_length_and_digits(v, {9}, "BSN must be exactly 9 digits", "BSN must contain only digits")) return e;
  // All zeros would pass the test below, since its sum is 0 and 0 is divisible by 11.
  if (v == "000000000") return IdentifierError{K::InvalidFormat, "BSN cannot be all zeros"};
  // The "eleven test": the last digit counts negatively.
  auto s = static_cast<std::int32_t>(weighted_digit_sum(v, {9, 8, 7, 6, 5, 4, 3, 2})) -
           static_cast<std::int32_t>(digit_at(v, 8));
  // For 111222333 the weighted part is 69, and 69 - 3 = 66 is divisible by 11. The subtraction is
  // signed because a number such as 000000009 makes it negative.
  if (s % 11 != 0) return IdentifierError{K::InvalidChecksum, "BSN check does not match"};
  return std::nullopt;
}

// Beyond length and digits only the first and the last digit are tested; the twelve-digit body is
// not tied to the last digit by a checksum.
std::optional<IdentifierError> check_pk_cnic(std::string_view v) {
  if (auto e = check_length_and_digits(v, {13}, "CNIC must be 13 digits", "CNIC must contain only digits")) return e;
  std::uint32_t province = digit_at(v, 0);
  if (province < 1 || province > 7) return IdentifierError{K::InvalidComponent, "CNIC province code is invalid"};
  if (digit_at(v, 12) == 0) return IdentifierError{K::InvalidComponent, "CNIC gender digit must not be 0"};
  return std::nullopt;
}

std::optional<IdentifierError> check_tr_tckimlik(std::string_view v) {
  if (auto e = check_length_and_digits(v, {11}, "T.C. Kimlik number must be 11 digits",
                                       "T.C. Kimlik number must contain only digits"))
    return e;
  if (digit_at(v, 0) == 0) return IdentifierError{K::InvalidComponent, "T.C. Kimlik number cannot start with 0"};
  // The two sums take alternate digits of the first nine: for 17291716060 odd is 1+2+1+1+0 = 5 and
  // even is 7+9+7+6 = 29.
  std::uint32_t odd = weighted_digit_sum(v, {1, 0, 1, 0, 1, 0, 1, 0, 1});
  std::uint32_t even = weighted_digit_sum(v, {0, 1, 0, 1, 0, 1, 0, 1});
  // Adding 10 before the subtraction keeps the unsigned value from wrapping. With odd 5 and even
  // 29, 35 + 10 - 9 = 36 gives a tenth digit of 6, and 5 + 29 + 6 = 40 gives an eleventh of 0.
  std::uint32_t tenth = (7 * odd + 10 - even % 10) % 10;
  std::uint32_t eleventh = (odd + even + digit_at(v, 9)) % 10;
  if (tenth != digit_at(v, 9) || eleventh != digit_at(v, 10))
    return IdentifierError{K::InvalidChecksum, "T.C. Kimlik number check digit mismatch"};
  return std::nullopt;
}

// Digits are tested before length, so "9A" reports a format error and not a length error. Both
// tests come before the reads by position, which need nine digits.
std::optional<IdentifierError> check_us_itin(std::string_view v) {
  if (!all_ascii_digits(v)) return IdentifierError{K::InvalidFormat, "ITIN must contain only digits"};
  if (v.size() != 9) return IdentifierError{K::InvalidLength, "ITIN must be 9 digits"};
  if (digit_at(v, 0) != 9) return IdentifierError{K::InvalidComponent, "ITIN area must start with 9"};
  std::uint32_t group = number_at(v, 3, 2);
  // Two digits cannot exceed 99, so the lower bound alone closes the range; 912903456 has group 90
  // and passes.
  if (group < 70 || group == 89 || group == 93)
    return IdentifierError{K::InvalidComponent, "ITIN group digits are not in the allowed range (70-99 excl. 89, 93)"};
  return std::nullopt;
}

// Expects the value without hyphens. An area starting with 9 is refused here and required by
// check_us_itin, so no value passes both.
std::optional<IdentifierError> check_us_ssn(std::string_view v) {
  if (!all_ascii_digits(v)) return IdentifierError{K::InvalidFormat, "SSN must contain only digits"};
  if (v.size() != 9) return IdentifierError{K::InvalidLength, "SSN must be 9 digits"};
  std::string_view area = v.substr(0, 3);
  if (area == "000" || area == "666" || v[0] == '9')
    return IdentifierError{K::InvalidComponent, "SSN area number is invalid"};
  if (v.substr(3, 2) == "00") return IdentifierError{K::InvalidComponent, "SSN group number cannot be 00"};
  if (v.substr(5) == "0000") return IdentifierError{K::InvalidComponent, "SSN serial number cannot be 0000"};
  // Numbers published in advertising and misused ever since.
  static constexpr std::array<std::string_view, 3> kBlacklist = {"078051120", "457555462", "219099999"};
  // The list holds bare nine-digit text, so the comparison relies on v being free of separators,
  // which the digit test above ensures.
  if (std::find(kBlacklist.begin(), kBlacklist.end(), v) != kBlacklist.end())
    return IdentifierError{K::InvalidComponent, "SSN is on the blacklist"};
  return std::nullopt;
}

}  // namespace vk::identifiers
