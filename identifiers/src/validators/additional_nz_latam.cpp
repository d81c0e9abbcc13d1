// Latin American taxpayer numbers of the n-z family: Nicaraguan RUC,
// Peruvian RUC, Uruguayan RUT and Venezuelan RIF (the Panamanian RUC has a
// file of its own).
#include <algorithm>

#include "../text.hpp"
#include "additional_common.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

// Check letters of Nicaraguan personal numbers (no I, O or Z), by remainder.
constexpr std::string_view kNiRucLetters = "ABCDEFGHJKLMNPQRSTUVWXY";

}  // namespace

// The first failing test decides the error. Length has to be tested first because v[0] and v[13]
// are read without further bounds checks.
std::optional<IdentifierError> check_ni_ruc(std::string_view v) {
  if (v.size() != 14) return IdentifierError{K::InvalidLength, "Nicaragua RUC must be 14 characters"};
  if (v[0] == 'J') {  // legal entities carry no check letter
    if (!all_ascii_digits(v.substr(1)))
      return IdentifierError{K::InvalidFormat, "Nicaragua legal entity RUC must be J followed by 13 digits"};
    return std::nullopt;
  }
  if (!all_ascii_digits(v.substr(0, 13)))
    return IdentifierError{K::InvalidFormat, "Nicaragua RUC body must contain only digits"};
  if (kNiRucLetters.find(v[13]) == std::string_view::npos)
    return IdentifierError{K::InvalidFormat, "Nicaragua RUC check letter is invalid"};
  // Day and month follow a three-digit prefix: in "6071904680001F" they are 19 and 04. The day is
  // held to 1-31 whatever the month.
  std::uint32_t day = number_at(v, 3, 2), month = number_at(v, 5, 2);
  if (day < 1 || day > 31 || month < 1 || month > 12)
    return IdentifierError{K::InvalidComponent, "Nicaragua RUC contains an invalid birth date"};
  std::uint32_t n = 0;
  // Takes the 13-digit number mod 23 digit by digit, since the full number does not fit in 32
  // bits. 6071904680001 leaves 5, and index 5 of the letters is F.
  for (std::size_t i = 0; i < 13; ++i) n = (10 * n + digit_at(v, i)) % 23;
  if (kNiRucLetters[n] != v[13]) return IdentifierError{K::InvalidChecksum, "Nicaragua RUC check letter does not match"};
  return std::nullopt;
}

std::optional<IdentifierError> check_pe_ruc(std::string_view v) {
  if (auto e = check_length_and_digits(v, {11}, "RUC must be 11 digits", "RUC must contain only digits")) return e;
  std::string_view type = v.substr(0, 2);
  if (type != "10" && type != "15" && type != "17" && type != "20")
    return IdentifierError{K::InvalidComponent, "RUC has an invalid type prefix"};
  std::uint32_t c = weighted_digit_sum(v, {5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Equals (11 - c) % 10: remainder 0 gives 1 and remainder 1 gives 0, so the result is always one
  // digit. For 20131312955 the sum is 94, c is 6 and the check digit 5.
  std::uint32_t check = c <= 1 ? 1 - c : 11 - c;
  if (check != digit_at(v, 10)) return IdentifierError{K::InvalidChecksum, "RUC check digit does not match"};
  return std::nullopt;
}

std::optional<IdentifierError> check_uy_rut(std::string_view v) {
  if (auto e = check_length_and_digits(v, {12}, "RUT must be 12 digits", "RUT must contain only digits")) return e;
  std::uint32_t type = number_at(v, 0, 2);
  if (type < 1 || type > 22) return IdentifierError{K::InvalidComponent, "RUT document type must be between 01 and 22"};
  if (v.substr(2, 6) == "000000") return IdentifierError{K::InvalidComponent, "RUT sequence must not be all zeros"};
  if (v.substr(8, 3) != "001") return IdentifierError{K::InvalidComponent, "RUT branch code must be 001"};
  std::uint32_t r = weighted_digit_sum(v, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  // A remainder of 1 would call for the check value 10, which no single digit can hold, so such
  // numbers are refused. For 010100010013 the sum is 19, r is 8 and the check digit 3.
  if (r == 1 || (r == 0 ? 0 : 11 - r) != digit_at(v, 11))
    return IdentifierError{K::InvalidChecksum, "RUT check digit does not match"};
  return std::nullopt;
}

std::optional<IdentifierError> check_ve_rif(std::string_view v) {
  if (v.size() != 10) return IdentifierError{K::InvalidLength, "RIF must be 10 characters"};
  // Each type letter adds a fixed share to the weighted sum. The default branch returns, so
  // type_value is set whenever the code below the switch runs.
  std::uint32_t type_value;
  switch (v[0]) {
    case 'V': type_value = 4; break;
    case 'E': type_value = 8; break;
    case 'J': type_value = 12; break;
    case 'P': type_value = 16; break;
    case 'G': type_value = 20; break;
    default: return IdentifierError{K::InvalidComponent, "RIF must start with V, E, J, P, or G"};
  }
  if (!all_ascii_digits(v.substr(1))) return IdentifierError{K::InvalidFormat, "RIF body must contain only digits"};
  std::uint32_t s = weighted_digit_sum(v.substr(1), {3, 2, 7, 6, 5, 4, 3, 2});
  // Indexed by the remainder: 0 and 1 both give '0', and from 2 on the entry is 11 minus the
  // remainder. V309876543 adds 4 to a digit sum of 202, 206 % 11 is 8, and entry 8 is '3'.
  static constexpr std::string_view kCheckChars = "00987654321";
  if (kCheckChars[(type_value + s) % 11] != v[9])
    return IdentifierError{K::InvalidChecksum, "RIF check digit does not match"};
  return std::nullopt;
}

}  // namespace vk::identifiers
