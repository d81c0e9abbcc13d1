// Birth-number checks of the n-z family (Slovak, Norwegian, Slovenian and
// South African), the readers of the dates they encode, and the birth data of
// the family's records.
#include "../text.hpp"
#include "additional_common.hpp"
#include "additional_nz.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

// The sign is tested before the cast, because a negative year would turn into a huge unsigned one.
bool valid_date(std::int32_t year, std::uint32_t month, std::uint32_t day) {
  return year >= 0 && is_civil_date(static_cast<std::uint32_t>(year), month, day);
}

// The mod-11 check digit of a weighted sum: 0 for a remainder of 0, else
// 11 - r; none when r is 1 (no digit fits).
std::optional<std::uint32_t> fodselsnummer_check_digit(std::uint32_t weighted_sum) {
  std::uint32_t r = weighted_sum % 11;
  if (r == 1) return std::nullopt;
  return r == 0 ? 0 : 11 - r;
}

}  // namespace

std::optional<IdentifierError> check_sk_rc(std::string_view v) {
  if (auto e = check_length_and_digits(v, {9, 10}, "Birth number must be 9 or 10 digits",
                                       "Birth number must contain only digits"))
    return e;
  const bool ten = v.size() == 10;
  std::uint32_t yy = number_at(v, 0, 2);
  std::int32_t year;
  if (!ten) {
    // Nine-digit numbers read 00 to 79 as 19xx and 80 to 99 as 18xx: 53 is 1953 and 80 is 1880.
    // The years 1954 to 1979 that this can yield are refused on the next line.
    year = static_cast<std::int32_t>((yy < 80 ? 1900 : 1800) + yy);
    if (year > 1953) return IdentifierError{K::InvalidComponent, "9-digit birth numbers are pre-1954 only"};
  } else {
    // Ten-digit numbers start at 1954: 54 is 1954, while 53 is 2053. The year is not compared with
    // today's date.
    year = static_cast<std::int32_t>((yy < 54 ? 2000 : 1900) + yy);
  }
  // Women add 50 to the month; from 2004 on, either may add 20 more when a
  // day's numbers run out.
  std::uint32_t mm = number_at(v, 2, 2);
  std::optional<std::uint32_t> month;
  // The four month ranges 1-12, 51-62, 21-32 and 71-82 do not overlap, so the order of the offsets
  // does not change the result. In 0471010001 the year is 2004 and the month 71 matches offset 70,
  // which gives January.
  for (std::uint32_t offset : {0u, 50u, 20u, 70u}) {
    if ((offset == 20 || offset == 70) && !(ten && year > 2003)) continue;
    if (mm >= offset + 1 && mm <= offset + 12) {
      month = mm - offset;
      break;
    }
  }
  if (!month) return IdentifierError{K::InvalidComponent, "Birth number contains an invalid month"};
  std::uint32_t dd = number_at(v, 4, 2);
  // Tested ahead of the full date so that a day such as 00 or 32 gets its own message; 30 February
  // is left to the next test.
  if (dd < 1 || dd > 31) return IdentifierError{K::InvalidComponent, "Birth number contains an invalid day"};
  if (!valid_date(year, *month, dd)) return IdentifierError{K::InvalidComponent, "Birth number contains an invalid date"};
  // Nine-digit numbers carry no check digit, so they pass on their date alone.
  if (ten) {
    // The first nine digits mod 11 must equal the tenth, with 10 written as 0. For 0471010001,
    // 47101000 leaves 1, which matches.
    std::uint32_t r = number_at(v, 0, 9) % 11;
    if ((r == 10 ? 0 : r) != digit_at(v, 9))
      return IdentifierError{K::InvalidChecksum, "Birth number is not divisible by 11"};
  }
  return std::nullopt;
}

// Reads fixed positions without testing them, so the caller must pass eleven digits. A day or
// month that is not on the calendar is passed on as it stands.
std::optional<FodselsnummerBirth> parse_fodselsnummer_birth_date(std::string_view v) {
  std::uint32_t day = number_at(v, 0, 2), month = number_at(v, 2, 2), yy = number_at(v, 4, 2);
  std::uint32_t individual = number_at(v, 6, 3);
  if (day > 40) day -= 40;      // D-number
  if (month > 40) month -= 40;  // H-number
  // The order of the cases matters. Individual number 600 with year 60 is 1860, but with year 10
  // it falls through to 2010; 950 with year 45 is 1945. What remains has no century: 500 to 749
  // with years 40 to 53, and 750 to 899 with years from 40 on.
  std::int32_t century;
  if (individual <= 499)
    century = 1900;
  else if (individual <= 749 && yy >= 54)
    century = 1800;
  else if (yy <= 39)
    century = 2000;
  else if (individual >= 900 && yy >= 40)
    century = 1900;
  else
    return std::nullopt;
  return FodselsnummerBirth{{century + static_cast<std::int32_t>(yy), static_cast<std::uint8_t>(month),
                             static_cast<std::uint8_t>(day)},
                            individual};
}

std::optional<IdentifierError> check_no_fodselsnummer(std::string_view v) {
  if (auto e = check_length_and_digits(v, {11}, "Norwegian birth number must be 11 digits",
                                       "Norwegian birth number must contain only digits"))
    return e;
  // The checksums come before the date here, so a number with both faults reports InvalidChecksum;
  // the other three birth checks test the date first.
  auto k1 = fodselsnummer_check_digit(weighted_digit_sum(v, {3, 7, 6, 1, 8, 9, 4, 5, 2}));
  if (!k1 || *k1 != digit_at(v, 9))
    return IdentifierError{K::InvalidChecksum, "Norwegian birth number check digit 1 mismatch"};
  // Ten weights take in the first check digit as well, so the second one depends on it.
  auto k2 = fodselsnummer_check_digit(weighted_digit_sum(v, {5, 4, 3, 2, 7, 6, 5, 4, 3, 2}));
  if (!k2 || *k2 != digit_at(v, 10))
    return IdentifierError{K::InvalidChecksum, "Norwegian birth number check digit 2 mismatch"};
  auto birth = parse_fodselsnummer_birth_date(v);
  if (!birth)
    return IdentifierError{K::InvalidComponent, "Norwegian birth number has invalid individual/century combination"};
  if (!valid_date(birth->date.year, birth->date.month, birth->date.day))
    return IdentifierError{K::InvalidComponent, "Norwegian birth number contains an invalid date"};
  return std::nullopt;
}

std::optional<EmsoBirth> parse_emso_birth_date(std::string_view v) {
  std::uint32_t day = number_at(v, 0, 2), month = number_at(v, 2, 2), yyy = number_at(v, 4, 3);
  // The year has three digits: 006 is 2006 and 990 is 1990, with the switch at 900.
  std::int32_t year = static_cast<std::int32_t>(yyy < 900 ? 2000 + yyy : 1000 + yyy);
  if (!valid_date(year, month, day)) return std::nullopt;
  return EmsoBirth{{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)}, number_at(v, 9, 3)};
}

std::optional<IdentifierError> check_si_emso(std::string_view v) {
  if (auto e = check_length_and_digits(v, {13}, "EMŠO must be exactly 13 digits", "EMŠO must contain only digits"))
    return e;
  if (!parse_emso_birth_date(v)) return IdentifierError{K::InvalidComponent, "EMŠO contains an invalid date"};
  std::uint32_t region = number_at(v, 7, 2);
  if (region < 50 || region > 59)
    return IdentifierError{K::InvalidComponent, "EMSO register code must be between 50 and 59"};
  // For 0101006500006 the sum is 82, remainder 5, so the check digit is 6. Remainders 0 and 1 both
  // give 0.
  std::uint32_t r = weighted_digit_sum(v, {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if ((r <= 1 ? 0 : 11 - r) != digit_at(v, 12))
    return IdentifierError{K::InvalidChecksum, "EMŠO check digit does not match"};
  return std::nullopt;
}

std::optional<BirthDate> parse_sa_id_birth_date(std::string_view v) {
  std::uint32_t yy = number_at(v, 0, 2), month = number_at(v, 2, 2), day = number_at(v, 4, 2);
  std::int32_t this_year = static_cast<std::int32_t>(current_civil_date().year);
  // The century depends on the clock. If this year were 2030, 30 would be 2030 and 31 would be
  // 1931. Only years are compared, so a date later in the current year stays in this century.
  std::int32_t year = this_year / 100 * 100 + static_cast<std::int32_t>(yy);
  if (year > this_year) year -= 100;
  if (!valid_date(year, month, day)) return std::nullopt;
  return BirthDate{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

std::optional<IdentifierError> check_za_idnr(std::string_view v) {
  if (auto e = check_length_and_digits(v, {13}, "SA ID must be exactly 13 digits", "SA ID must contain only digits"))
    return e;
  if (!parse_sa_id_birth_date(v)) return IdentifierError{K::InvalidComponent, "SA ID contains an invalid date of birth"};
  if (digit_at(v, 10) > 1) return IdentifierError{K::InvalidComponent, "SA ID citizenship digit must be 0 or 1"};
  // The Luhn test runs over all thirteen digits, the check digit included.
  if (!luhn_valid(v)) return IdentifierError{K::InvalidChecksum, "SA ID Luhn check digit mismatch"};
  return std::nullopt;
}

// The checks report only pass or failure, so the date is read a second time from the compact text.
// Validation comes first because the readers trust length and digits.
std::optional<BirthData> extract_additional_nz_birth_data(std::string_view id, std::string_view value) {
  auto compact = validate_additional_identifier_n_z(id, value);
  if (!compact) return std::nullopt;
  const std::string& v = *compact;
  auto make = [](const BirthDate& d, bool female) {
    return BirthData{static_cast<std::uint32_t>(d.year), d.month, d.day, female ? BirthSex::Female : BirthSex::Male};
  };
  // The Slovak number is handed to the reader of "cz.rc", after it has passed the Slovak check.
  if (id == "sk.rc") return legacy_identifier_birth_data("cz.rc", v);
  if (id == "si.emso") {
    auto b = parse_emso_birth_date(v);
    if (!b) return std::nullopt;
    // Serials 000 to 499 are male, 500 to 999 female.
    return make(b->date, b->serial > 499);
  }
  if (id == "za.idnr") {
    auto d = parse_sa_id_birth_date(v);
    if (!d) return std::nullopt;
    // The four digits after the date give the sex: below 5000 is female, so 7503305044089 with
    // 5044 is male.
    return make(*d, number_at(v, 6, 4) < 5000);
  }
  if (id == "no.fodselsnummer") {
    auto b = parse_fodselsnummer_birth_date(v);
    if (!b) return std::nullopt;
    // The parity of the individual number gives the sex: even is female, odd is male.
    return make(b->date, b->individual % 2 == 0);
  }
  return std::nullopt;
}

}  // namespace vk::identifiers
