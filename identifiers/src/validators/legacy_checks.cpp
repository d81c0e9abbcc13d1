// Structure-and-checksum checks of the legacy identifiers. Each takes the
// value as written, prepares it itself and answers yes or no.
#include <algorithm>
#include <array>
#include <tuple>

#include "../core_ops.hpp"
#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

using Digits = std::vector<std::uint32_t>;

// Decides whether a written identifier is valid by finding its id in a sorted table and running
// the matching check on the text as given. A check strips separators or a country prefix, tests
// the length, and only then reads fields, dates and check digits by position. That order matters
// because the digit helpers do not test bounds. Several checks build on others, such as tax
// numbers that may also be personal numbers. Nothing is stored between calls, but some checks read
// the current date, so their answer can change over time.
constexpr std::u32string_view kDash = U" -";
constexpr std::u32string_view kSeparators = U" -/.";

// Reads the digits from `from` up to but not including `to` as one decimal number. The caller must
// have checked the size. Nine digits always fit in 32 bits; ten may not, which is what num64 is
// for.
std::uint32_t num(const Digits& d, std::size_t from, std::size_t to) {
  std::uint32_t v = 0;
  for (std::size_t i = from; i < to; ++i) v = v * 10 + d[i];
  return v;
}

std::uint64_t num64(const Digits& d, std::size_t from, std::size_t to) {
  std::uint64_t v = 0;
  for (std::size_t i = from; i < to; ++i) v = v * 10 + d[i];
  return v;
}

// The length of the weight list decides how many digits are read, starting at `from`. Leaving the
// check digit out of the sum is done by passing one weight fewer, and the caller must ensure
// enough digits exist.
std::uint32_t weighted(const Digits& d, std::initializer_list<std::uint32_t> weights, std::size_t from = 0) {
  std::uint32_t s = 0;
  std::size_t i = from;
  for (std::uint32_t w : weights) s += w * d[i++];
  return s;
}

bool all_zero(const Digits& d) {
  return std::all_of(d.begin(), d.end(), [](std::uint32_t x) { return x == 0; });
}

bool digits_in(std::string_view v, std::size_t from, std::size_t to) {
  // A range past the end is a plain no, so callers can use this as a length test too.
  if (to > v.size()) return false;
  for (std::size_t i = from; i < to; ++i)
    if (!is_ascii_digit(v[i])) return false;
  return true;
}

// Expects a range already confirmed by digits_in, since it does not look at the characters itself.
std::uint32_t field(std::string_view v, std::size_t from, std::size_t to) {
  return static_cast<std::uint32_t>(decimal_value(v.substr(from, to - from)));
}

bool in_alphabet(std::string_view alphabet, char c) { return alphabet.find(c) != std::string_view::npos; }

std::string strip_exact_prefix(std::string v, std::string_view upper, std::string_view lower) {
  // Exactly two characters are erased, so both spellings must be two long. A mixed-case prefix
  // such as "Es" stays in place and makes the later checks fail.
  if (v.starts_with(upper) || v.starts_with(lower)) v.erase(0, 2);
  return v;
}

std::uint32_t current_year() { return current_civil_date().year; }

// ---------------------------------------------------------------- Austria to Czechia

bool check_at_tin(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, U" -./,"));
  if (d.size() != 9) return false;
  // The table holds each digit doubled with the digits of the result added: 7 becomes 14 and then
  // 5.
  static constexpr std::uint32_t kT[10] = {0, 2, 4, 6, 8, 1, 3, 5, 7, 9};
  std::uint32_t s = d[0] + kT[d[1]] + d[2] + kT[d[3]] + d[4] + kT[d[5]] + d[6] + kT[d[7]];
  // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
  return d[8] == (10 - s % 10) % 10;
}

bool check_at_uid(std::string_view value) {
  std::string v = clean_identifier(value, U" -/");
  if (v.size() >= 2 && ascii_upper(v.substr(0, 2)) == "AT") v.erase(0, 2);
  v = to_upper(v);
  if (v.size() != 9 || v[0] != 'U' || !digits_in(v, 1, 9)) return false;
  auto d = identifier_digits(std::string_view(v).substr(1));
  // Doubles a digit and subtracts 9 when the result has two digits, the same as adding those
  // digits: 8 becomes 16 and then 7.
  auto D = [](std::uint32_t x) { return x < 5 ? 2 * x : 2 * x - 9; };
  std::uint32_t s = d[0] + D(d[1]) + d[2] + D(d[3]) + d[4] + D(d[5]) + d[6];
  // Starting from 16 builds in a fixed offset of 4 and keeps the unsigned subtraction above zero.
  // A sum of 29 gives 16 - 9 = 7.
  return d[7] == (16 - s % 10) % 10;
}

bool check_au_acn(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 9) return false;
  // Eight weights leave the ninth digit out as the check digit. A sum of 84 asks for 10 - 4 = 6.
  std::uint32_t s = weighted(d, {8, 7, 6, 5, 4, 3, 2, 1});
  return d[8] == (10 - s % 10) % 10;
}

bool check_be_nn(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, U" .-"));
  if (d.size() != 11 || all_zero(d) || num(d, 2, 4) > 12) return false;
  std::uint64_t n = num64(d, 0, 9), c = num(d, 9, 11);
  // The expected value runs from 1 to 97, never 0, so check digits 00 cannot match.
  if (97 - n % 97 == c) return true;
  // For births from 2000 on, the check is computed with a 2 in front of the nine digits. It is
  // tried only when the two-digit year, read as 20yy, is not in the future.
  if (2000 + num(d, 0, 2) <= current_year()) return 97 - (2000000000ull + n) % 97 == c;
  return false;
}

bool check_be_vat(std::string_view value) {
  std::string v = strip_country_prefix(value, kSeparators, "BE");
  // The nine-character form is the ten-digit one without its leading zero, so the zero is restored
  // before the digits are counted.
  if (split_chars(v).size() == 9) v = "0" + v;
  auto d = identifier_digits(v);
  if (d.size() != 10 || all_zero(d) || d[0] > 1) return false;
  // The first eight digits plus the two check digits must make a multiple of 97. 01234567 leaves
  // 48, so 49 completes it.
  return (num(d, 0, 8) + num(d, 8, 10)) % 97 == 0;
}

bool check_bg_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "BG"));
  if (d.size() == 9) {
    std::uint32_t r = weighted(d, {1, 2, 3, 4, 5, 6, 7, 8}) % 11;
    // The second weights apply only after a remainder of 10, and a second 10 counts as 0.
    if (r == 10) r = weighted(d, {3, 4, 5, 6, 7, 8, 9, 10}) % 11 % 10;
    return d[8] == r;
  }
  if (d.size() != 10) return false;
  // A personal number with a birth date.
  std::uint32_t year = num(d, 0, 2), month = num(d, 2, 4);
  // The month also carries the century: 40 is added for the 2000s and 20 for the 1800s. Year 01
  // with month 45 is May 2001, while month 05 is May 1901.
  if (month > 40) {
    year += 2000;
    month -= 40;
  } else if (month > 20) {
    year += 1800;
    month -= 20;
  } else {
    year += 1900;
  }
  // A failed date or check digit here is not a rejection. The same ten digits may still pass as
  // one of the two other kinds below.
  if (is_civil_date(year, month, num(d, 4, 6)) &&
      weighted(d, {2, 4, 8, 5, 10, 9, 7, 3, 6}) % 11 % 10 == d[9])
    return true;
  // A foreigner's number.
  if (weighted(d, {21, 19, 17, 13, 11, 9, 7, 3, 1}) % 10 == d[9]) return true;
  // Any other number.
  std::uint32_t r = weighted(d, {4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 1 makes the expected value 10, which no digit equals, so such a number fails.
  return (r == 0 ? 0 : 11 - r) == d[9];
}

bool check_br_cnpj(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSeparators));
  if (v.size() != 14) return false;
  for (std::size_t i = 0; i < 12; ++i)
    if (!is_ascii_digit(v[i]) && !is_ascii_upper(v[i])) return false;
  // All zeros would satisfy both check digits, because every sum is 0, so that value is refused by
  // name.
  if (!digits_in(v, 12, 14) || v == "00000000000000") return false;
  // Each character counts its code point minus 48, so "A" is 17.
  auto check = [&](std::initializer_list<std::uint32_t> weights) {
    std::uint32_t s = 0;
    std::size_t i = 0;
    for (std::uint32_t w : weights) s += w * static_cast<std::uint32_t>(v[i++] - '0');
    std::uint32_t r = s % 11;
    return r < 2 ? 0u : 11 - r;
  };
  std::uint32_t c1 = check({5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  std::uint32_t c2 = check({6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2});
  return static_cast<std::uint32_t>(v[12] - '0') == c1 && static_cast<std::uint32_t>(v[13] - '0') == c2;
}

bool check_ch_uid(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSeparators));
  if (!v.starts_with("CHE")) return false;
  auto d = identifier_digits(std::string_view(v).substr(3));
  if (d.size() != 9) return false;
  std::uint32_t t = weighted(d, {5, 4, 3, 2, 7, 6, 5, 4}) % 11;
  // Remainder 1 would call for a check digit of 10, so no valid number has it.
  if (t == 1) return false;
  return d[8] == (t == 0 ? 0 : 11 - t);
}

bool check_cn_ric(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kDash));
  if (v.size() == 18) {
    if (!digits_in(v, 0, 17)) return false;
    if (!is_civil_date(field(v, 6, 10), field(v, 10, 12), field(v, 12, 14))) return false;
    // The last character needs no test of its own. It must equal the computed one, a digit or 'X',
    // and an empty result equals nothing.
    return ric_check_char(v) == v[17];
  }
  if (v.size() == 15) {
    if (!digits_in(v, 0, 15)) return false;
    // The 15-digit form has no check character and a two-digit year, always read as 19yy, so the
    // date is all that can be verified.
    return is_civil_date(1900 + field(v, 6, 8), field(v, 8, 10), field(v, 10, 12));
  }
  return false;
}

bool check_cy_vat(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSeparators, "CY"));
  if (v.size() != 9 || !digits_in(v, 0, 8) || v.starts_with("12")) return false;
  static constexpr std::uint32_t kT[10] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21};
  auto d = [&](std::size_t i) { return static_cast<std::uint32_t>(v[i] - '0'); };
  std::uint32_t s = kT[d(0)] + d(1) + kT[d(2)] + d(3) + kT[d(4)] + d(5) + kT[d(6)] + d(7);
  // The sum selects a letter from 'A' to 'Z': 41 % 26 is 15, which is 'P'.
  return v[8] == static_cast<char>('A' + s % 26);
}

// Declared early because the tax number below falls back to this check, which is defined after it.
bool check_cz_rc(std::string_view value);

bool check_cz_dic(std::string_view value) {
  std::string v = strip_exact_prefix(clean_identifier(value, kDash), "CZ", "cz");
  auto d = identifier_digits(v);
  if (d.size() == 8) {
    if (d[0] == 9) return false;
    std::uint32_t r = weighted(d, {8, 7, 6, 5, 4, 3, 2}) % 11;
    // This is 11 - r cut to one digit: 11 becomes 1 and 10 becomes 0.
    std::uint32_t check = r == 0 ? 1 : r == 1 ? 0 : 11 - r;
    return d[7] == check;
  }
  if (d.size() == 9 && d[0] == 6) {
    // The leading 6 only marks this kind of number. The weights therefore start at the second
    // digit.
    std::uint32_t r = weighted(d, {8, 7, 6, 5, 4, 3, 2}, 1) % 11;
    // Both branches equal (r + 8) % 10, written so that the unsigned value never drops below zero.
    return d[8] == (r >= 2 ? r - 2 : r + 8);
  }
  // Other nine- and ten-digit values are valid only as a personal number, so the birth date rules
  // decide.
  if (d.size() == 9 || d.size() == 10) return check_cz_rc(v);
  return false;
}

bool check_cz_rc(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, U" /"));
  if (d.size() != 9 && d.size() != 10) return false;
  // The length helps fix the century. With nine digits, 80 to 99 mean the 1800s, 00 to 53 the
  // 1900s, and 54 to 79 are refused. With ten digits, 54 to 99 mean the 1900s and 00 to 53 the
  // 2000s.
  std::uint32_t year = 1900 + num(d, 0, 2);
  if (d.size() == 9) {
    if (year >= 1980) year -= 100;
    if (year > 1953) return false;
  } else if (year < 1954) {
    year += 100;
  }
  std::uint32_t mm = num(d, 2, 4);
  static constexpr std::uint32_t kAll[4] = {0, 50, 20, 70};
  // Adding 50 to the month is allowed in both lengths, but adding 20 or 70 only in ten-digit
  // numbers from 2004 on. Month 71 in 2004 is January with 70 added.
  std::size_t offsets = d.size() == 10 && year > 2003 ? 4 : 2;
  bool decided = false;
  for (std::size_t k = 0; k < offsets; ++k) {
    std::uint32_t u = kAll[k];
    // Testing mm > u first keeps the unsigned subtraction from wrapping and rules out month 0. The
    // four month ranges do not overlap, so the first match is the only one.
    if (mm > u && mm - u <= 12) {
      if (!is_civil_date(year, mm - u, num(d, 4, 6))) return false;
      decided = true;
      break;
    }
  }
  if (!decided) return false;
  // Nine-digit numbers carry no check digit, so a plausible date is enough.
  if (d.size() == 9) return true;
  // A remainder of 10 counts as 0.
  return d[9] == num(d, 0, 9) % 11 % 10;
}

// ---------------------------------------------------------------- Germany to Spain

bool check_de_idnr(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, U" -/"));
  if (d.size() != 11 || d[0] == 0) return false;
  // Counts how often each digit occurs among the first ten, leaving the check digit out.
  std::uint32_t counts[10] = {};
  for (std::size_t i = 0; i < 10; ++i) ++counts[d[i]];
  std::uint32_t twice = 0, thrice = 0;
  for (std::uint32_t c : counts) {
    if (c > 3) return false;
    if (c == 2) ++twice;
    if (c == 3) ++thrice;
  }
  // Exactly one digit must repeat, either twice or three times, and the others may appear at most
  // once. 8609574271 passes because only 7 occurs twice.
  if (!((twice == 1 && thrice == 0) || (thrice == 1 && twice == 0))) return false;
  return d[10] == mod11_10_check_digit(std::span(d).first(10));
}

// Letters in these templates all mean any digit; only the printed digits are fixed. The different
// letters mark fields for the reader and do not affect matching.
constexpr std::array<std::string_view, 22> kStnrTemplates = {
    "FFBBBUUUUP",    "28FF0BBBUUUUP", "FFFBBBUUUUP",   "9FFF0BBBUUUUP", "11FF0BBBUUUUP", "0FFBBBUUUUP",
    "30FF0BBBUUUUP", "24FF0BBBUUUUP", "22FF0BBBUUUUP", "26FF0BBBUUUUP", "40FF0BBBUUUUP", "23FF0BBBUUUUP",
    "FFFBBBBUUUP",   "5FFF0BBBBUUUP", "27FF0BBBUUUUP", "10FF0BBBUUUUP", "2FFBBBUUUUP",   "32FF0BBBUUUUP",
    "1FFBBBUUUUP",   "31FF0BBBUUUUP", "21FF0BBBUUUUP", "41FF0BBBUUUUP"};

bool check_de_stnr(std::string_view value) {
  std::string v = clean_identifier(value, kSeparators);
  auto n = identifier_digits(v).size();
  if (n != 10 && n != 11 && n != 13) return false;
  // The all-letter templates accept any ten or eleven digits. Thirteen digits must start with a
  // listed prefix and have 0 in fifth place. No check digit is computed, so a match confirms the
  // shape only.
  return std::any_of(kStnrTemplates.begin(), kStnrTemplates.end(),
                     [&](std::string_view t) { return matches_digit_template(v, t); });
}

bool check_de_svnr(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, U" -/"));
  if (v.size() != 12 || !digits_in(v, 0, 8) || !is_ascii_upper(v[8]) || !digits_in(v, 9, 12)) return false;
  std::uint32_t yy = field(v, 6, 8);
  // A two-digit year is read as 20yy unless that is still to come. If the current year is 2030, 30
  // means 2030 and 31 means 1931.
  std::uint32_t year = 2000 + yy <= current_year() ? 2000 + yy : 1900 + yy;
  if (!is_civil_date(year, field(v, 4, 6), field(v, 2, 4))) return false;
  auto check = svnr_check_digit(v);
  return check && *check == static_cast<std::uint32_t>(v[11] - '0');
}

bool check_de_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, U" -/", "DE"));
  if (d.size() != 9 || d[0] == 0) return false;
  return d[8] == mod11_10_check_digit(std::span(d).first(8));
}

bool check_dk_cpr(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 10) return false;
  std::uint32_t yy = num(d, 4, 6), century;
  // The seventh digit and the two-digit year together give the century. With a seventh digit of 7,
  // year 57 means 2057 but 58 means 1858; with 0 to 3 it is always the 1900s.
  if (d[6] <= 3)
    century = 1900;
  else if (d[6] == 4 || d[6] == 9)
    century = yy < 37 ? 2000 : 1900;
  else
    century = yy < 58 ? 2000 : 1800;
  std::uint32_t year = century + yy, month = num(d, 2, 4), day = num(d, 0, 2);
  if (!is_civil_date(year, month, day)) return false;
  CivilDate today = current_civil_date();
  // The tuples compare year first, then month, then day, so a birth date of today passes and
  // tomorrow's does not. No check digit is tested.
  return std::tie(year, month, day) <= std::tie(today.year, today.month, today.day);
}

bool check_dk_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "DK"));
  if (d.size() != 8 || d[0] == 0) return false;
  // The last digit is part of the sum with weight 1, so a valid number comes out as a multiple of
  // 11.
  return weighted(d, {2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
}

bool check_ee_ik(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 11 || d[0] < 1 || d[0] > 6) return false;
  // Indexed by the first digit, which the line above limits to 1 to 6, so entry 0 only fills the
  // place.
  static constexpr std::uint32_t kCentury[7] = {0, 1800, 1800, 1900, 1900, 2000, 2000};
  if (!is_civil_date(kCentury[d[0]] + num(d, 1, 3), num(d, 3, 5), num(d, 5, 7))) return false;
  return d[10] == personal_code_check_digit(std::span<const std::uint32_t, 10>(d.data(), 10));
}

bool check_ee_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "EE"));
  if (d.size() != 9) return false;
  return weighted(d, {3, 7, 1, 3, 7, 1, 3, 7, 1}) % 10 == 0;
}

bool cif_body_ok(std::string_view v) {
  if (v.size() != 9 || !in_alphabet("ABCDEFGHJNPQRSUVW", v[0]) || !digits_in(v, 1, 8)) return false;
  auto c = [&](std::size_t i) { return static_cast<std::uint32_t>(v[i] - '0'); };
  auto D = [](std::uint32_t x) { return x < 5 ? 2 * x : 2 * x - 9; };
  std::uint32_t s = D(c(1)) + c(2) + D(c(3)) + c(4) + D(c(5)) + c(6) + D(c(7));
  std::uint32_t k = (10 - s % 10) % 10;
  // Either form of the check character is accepted, whatever the first letter: a value of 3 may be
  // written '3' or 'C'.
  return v[8] == static_cast<char>('0' + k) || v[8] == "JABCDEFGHI"[k];
}

bool check_es_cif(std::string_view value) {
  return cif_body_ok(to_upper(strip_exact_prefix(clean_identifier(value, kSeparators), "ES", "es")));
}

bool nie_body_ok(std::string_view v) {
  if (v.size() != 9 || !in_alphabet("XYZ", v[0]) || !digits_in(v, 1, 8)) return false;
  // The leading letter stands for a digit, X for 0, Y for 1 and Z for 2. Y1234567 becomes
  // 11234567, whose remainder by 23 is 10, giving 'X'.
  std::uint32_t n = static_cast<std::uint32_t>(v[0] - 'X') * 10000000u + field(v, 1, 8);
  return v[8] == dni_check_letter(n);
}

bool check_es_nie(std::string_view value) { return nie_body_ok(to_upper(clean_identifier(value, kDash))); }

bool check_es_nss(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kSeparators));
  if (d.size() != 12) return false;
  std::uint64_t p = num(d, 0, 2);
  if (p < 1 || p > 52) return false;
  std::uint64_t m = num64(d, 2, 10);
  // When the eight-digit part starts with 0, that zero is dropped before the province is put in
  // front: 28 and 01234567 give 281234567. Province 52 with eight digits exceeds 32 bits, hence
  // the 64-bit values.
  std::uint64_t n = m > 9999999 ? p * 100000000ull + m : p * 10000000ull + m;
  return n % 97 == num(d, 10, 12);
}

bool check_es_vat(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSeparators, "ES"));
  if (v.size() != 9) return false;
  // The first character decides which rule applies, and the letter groups do not overlap. A value
  // that fails its own rule is not tried against another.
  if (digits_in(v, 0, 8)) return validate_es_dni(v).has_value();
  if (in_alphabet("KLM", v[0])) return digits_in(v, 1, 8) && v[8] == dni_check_letter(field(v, 1, 8));
  if (in_alphabet("XYZ", v[0])) return nie_body_ok(v);
  if (in_alphabet("ABCDEFGHJNPQRSUVW", v[0])) return cif_body_ok(v);
  return false;
}

// ---------------------------------------------------------------- Finland to Italy

bool check_fi_hetu(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSepSpace));
  if (v.size() != 11 || !digits_in(v, 0, 6) || !digits_in(v, 7, 10)) return false;
  std::uint32_t individual = field(v, 7, 10);
  if (individual < 2 || individual > 899) return false;
  std::uint32_t century;
  char sign = v[6];
  // The sign between date and number gives the century, because the year has only two digits.
  if (sign == '+')
    century = 1800;
  else if (in_alphabet("-UVWXY", sign))
    century = 1900;
  else if (sign >= 'A' && sign <= 'F')
    century = 2000;
  else
    return false;
  if (!is_civil_date(century + field(v, 4, 6), field(v, 2, 4), field(v, 0, 2))) return false;
  // Joins the six date digits and the three-digit number into one value, at most 999999999. 131052
  // and 308 give 131052308, whose remainder by 31 is 25, which picks 'T'.
  std::uint32_t nine = field(v, 0, 6) * 1000 + individual;
  return hetu_check_char(nine % 31) == v[10];
}

bool check_fi_vat(std::string_view value) {
  return ytunnus_checksum_ok(strip_exact_prefix(clean_identifier(value, kSeparators), "FI", "fi"));
}

bool check_fi_ytunnus(std::string_view value) { return ytunnus_checksum_ok(clean_identifier(value, kSeparators)); }

bool check_fr_nir(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSepDashDot));
  if (v.size() != 15 || (v[0] != '1' && v[0] != '2') || !digits_in(v, 1, 5) || v.substr(3, 2) == "00")
    return false;
  std::string dept = v.substr(5, 2);
  // The two departments written with a letter are replaced by numbers, since the remainder below
  // needs digits only.
  if (dept == "2A")
    dept = "19";
  else if (dept == "2B")
    dept = "18";
  else if (!digits_in(dept, 0, 2))
    return false;
  if (!digits_in(v, 7, 15)) return false;
  std::uint64_t n = decimal_value(v.substr(0, 5) + dept + v.substr(7, 6));
  // The key runs from 1 to 97, so 00 never matches.
  return 97 - n % 97 == field(v, 13, 15);
}

bool siren_digits_ok(const Digits& d) { return d.size() == 9 && luhn_ok(d); }

bool check_fr_siren(std::string_view value) {
  return siren_digits_ok(identifier_digits(clean_identifier(value, kSepDashDot)));
}

bool check_fr_siret(std::string_view value) {
  std::string v = clean_identifier(value, kSepDashDot);
  auto d = identifier_digits(v);
  if (d.size() != 14) return false;
  // Numbers under this prefix follow another rule: their plain digit sum must be a multiple of 5.
  // The one value excluded here takes the normal path instead.
  if (v.starts_with("356000000") && v != "35600000000048") {
    std::uint32_t sum = 0;
    for (auto x : d) sum += x;
    return sum % 5 == 0;
  }
  // The first nine digits are a number with their own check digit, so they must pass alone as well
  // as within the full fourteen.
  return luhn_ok(std::span(d).first(9)) && luhn_ok(d);
}

bool check_fr_tva(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSepDashDot, "FR"));
  if (v.size() != 11 || !digits_in(v, 2, 11)) return false;
  // The nine-digit part must be valid in its own right, except when it begins with 000; then only
  // the key is checked.
  if (v.substr(2, 3) != "000" && !siren_digits_ok(identifier_digits(std::string_view(v).substr(2)))) return false;
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
  auto a = kAlphabet.find(v[0]), b = kAlphabet.find(v[1]);
  if (a == std::string_view::npos || b == std::string_view::npos) return false;
  std::uint64_t f = decimal_value(std::string_view(v).substr(2));
  // An all-digit key comes from a remainder by 97: a number of 1 gives 112 % 97 = 15.
  if (a < 10 && b < 10) return field(v, 0, 2) == (100 * f + 12) % 97;
  // A key containing a letter is folded into one number g, with different factors depending on
  // whether the first character is a letter. Key "0A" gives g = 0, so the nine-digit number plus 1
  // must be a multiple of 11.
  std::int64_t g = a >= 10 ? std::max<std::int64_t>(34 * static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b) - 100, 0)
                           : 24 * static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b) - 10;
  return (static_cast<std::int64_t>(f) + 1 + g / 11) % 11 == g % 11;
}

bool check_gb_nhs(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kSepSpace));
  if (d.size() != 10) return false;
  std::uint32_t c = weighted(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 1 would need a check digit of 10, so those numbers are invalid.
  if (c == 1) return false;
  return d[9] == (c == 0 ? 0 : 11 - c);
}

bool check_gb_nino(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kDash));
  if (v.size() != 9) return false;
  if (!is_ascii_upper(v[0]) || in_alphabet("DFIQUV", v[0])) return false;
  // The second letter has one more exclusion than the first: O is allowed only in first place.
  if (!is_ascii_upper(v[1]) || in_alphabet("DFIOQUV", v[1])) return false;
  if (!digits_in(v, 2, 8) || !in_alphabet("ABCD", v[8])) return false;
  static constexpr std::array<std::string_view, 7> kBanned = {"BG", "GB", "NK", "KN", "TN", "NT", "ZZ"};
  return std::find(kBanned.begin(), kBanned.end(), v.substr(0, 2)) == kBanned.end();
}

bool check_gb_vat(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSepDashDot, "GB"));
  // These two short forms have no check digits. They share the range of three-digit numbers, GD
  // below 500 and HA from 500 up.
  if (v.starts_with("GD")) return v.size() == 5 && digits_in(v, 2, 5) && field(v, 2, 5) < 500;
  if (v.starts_with("HA")) return v.size() == 5 && digits_in(v, 2, 5) && field(v, 2, 5) >= 500;
  if ((v.size() != 9 && v.size() != 12) || !all_ascii_digits(v)) return false;
  auto d = identifier_digits(v);
  // Weights 10 and 1 read the eighth and ninth digits as one two-digit number. In the twelve-digit
  // form the last three digits are left out of the sum.
  std::uint32_t s = weighted(d, {8, 7, 6, 5, 4, 3, 2, 10, 1}) % 97;
  if (num(d, 0, 3) < 100) return s == 0;
  // From 100 in the first three digits, remainders 42 and 55 are accepted beside 0. Lower numbers
  // must give exactly 0.
  return s == 0 || s == 42 || s == 55;
}

bool check_gr_vat(std::string_view value) {
  std::string v = clean_identifier(value, kSeparators);
  if (v.size() >= 2) {
    std::string p = ascii_upper(v.substr(0, 2));
    // Two different prefixes are accepted for this country, so they are removed here by hand.
    if (p == "EL" || p == "GR") v.erase(0, 2);
  }
  if (split_chars(v).size() == 8) v = "0" + v;
  auto d = identifier_digits(v);
  if (d.size() != 9) return false;
  std::uint32_t s = 0;
  // Doubling before each addition gives the first digit weight 128 and the eighth weight 1. The
  // last line doubles once more: 817 becomes 1634, and 1634 % 11 is 6.
  for (std::size_t i = 0; i < 8; ++i) s = s * 2 + d[i];
  return d[8] == (2 * s) % 11 % 10;
}

bool check_hr_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "HR"));
  return d.size() == 11 && d[10] == mod11_10_check_digit(std::span(d).first(10));
}

bool check_hu_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "HU"));
  return d.size() == 8 && weighted(d, {9, 7, 3, 1, 9, 7, 3, 1}) % 10 == 0;
}

// A letter's position is its value: 'W' is 0, 'A' is 1 and 'V' is 22, matching the remainders by
// 23.
constexpr std::string_view kIeAlphabet = "WABCDEFGHIJKLMNOPQRSTUV";

bool check_ie_pps(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kDash));
  if ((v.size() != 8 && v.size() != 9) || !digits_in(v, 0, 7)) return false;
  auto d = identifier_digits(std::string_view(v).substr(0, 7));
  std::uint32_t s = weighted(d, {8, 7, 6, 5, 4, 3, 2});
  // 'W' has value 0, so it counts the same as having no ninth character. 1234567 sums to 112 and
  // takes 'T'; a ninth 'A' adds 9, making 121, and the letter becomes 'F'.
  if (v.size() == 9 && v[8] != 'W') {
    auto pos = kIeAlphabet.find(v[8]);
    if (pos == std::string_view::npos) return false;
    s += 9 * static_cast<std::uint32_t>(pos);
  }
  return v[7] == kIeAlphabet[s % 23];
}

bool check_ie_vat(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSeparators, "IE"));
  if ((v.size() != 8 && v.size() != 9) || !is_ascii_digit(v[0])) return false;
  if (digits_in(v, 1, 7) && is_ascii_upper(v[7])) {
    // The default adds nothing to the sum, so the eight- and nine-character forms share one
    // calculation.
    char x = 'W';
    if (v.size() == 9) {
      if (v[8] != '*' && v[8] != '+' && !is_ascii_upper(v[8])) return false;
      x = v[8];
    }
    auto pos = kIeAlphabet.find(x);
    if (pos == std::string_view::npos) return false;
    auto d = identifier_digits(std::string_view(v).substr(0, 7));
    std::uint32_t s = 9 * static_cast<std::uint32_t>(pos) + weighted(d, {8, 7, 6, 5, 4, 3, 2});
    return v[7] == kIeAlphabet[s % 23];
  }
  if (v.size() != 8) return false;
  // What remains is the older form, with a letter or sign in second place and always eight
  // characters.
  if (!is_ascii_upper(v[1]) && v[1] != '*' && v[1] != '+') return false;
  if (!digits_in(v, 2, 7) || !is_ascii_upper(v[7])) return false;
  return ie_old_style_check_ok(v);
}

bool check_it_iva(std::string_view value);

bool check_it_codice_fiscale(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kDash));
  // The eleven-digit form is a company-style number and follows the tax number rules instead.
  if (v.size() == 11 && all_ascii_digits(v)) return check_it_iva(v);
  if (v.size() != 16) return false;
  static constexpr std::string_view kSubstitutes = "LMNPQRSTUV";
  // Ten letters may stand in for digits in the numeric places, so a letter there is not an error
  // by itself.
  auto digit_or_sub = [&](std::size_t i) { return is_ascii_digit(v[i]) || in_alphabet(kSubstitutes, v[i]); };
  for (std::size_t i = 0; i < 6; ++i)
    if (!is_ascii_upper(v[i])) return false;
  if (!digit_or_sub(6) || !digit_or_sub(7) || !in_alphabet("ABCDEHLMPRST", v[8])) return false;
  if (!digit_or_sub(9) || !digit_or_sub(10) || !is_ascii_upper(v[11])) return false;
  if (!digit_or_sub(12) || !digit_or_sub(13) || !digit_or_sub(14) || !is_ascii_upper(v[15])) return false;
  static constexpr std::uint32_t kOddValues[26] = {1,  0,  5,  7,  9,  13, 15, 17, 19, 21, 2,  4,  18,
                                                   20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < 15; ++i) {
    char c = v[i];
    // A digit and the letter at the same position share one index, so '1' and 'B' both give 1. The
    // table applies to the first, third and every other place after; there '1' adds 0, elsewhere
    // it adds 1.
    std::uint32_t index = is_ascii_digit(c) ? static_cast<std::uint32_t>(c - '0') : static_cast<std::uint32_t>(c - 'A');
    s += i % 2 == 0 ? kOddValues[index] : index;
  }
  return v[15] == static_cast<char>('A' + s % 26);
}

// ---------------------------------------------------------------- second group

bool check_it_iva(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kDash, "IT"));
  if (d.size() != 11) return false;
  if (std::all_of(d.begin(), d.begin() + 7, [](std::uint32_t x) { return x == 0; })) return false;
  // Digits eight to ten are an office code, and only the listed codes are accepted.
  std::uint32_t office = num(d, 7, 10);
  if (!((office >= 1 && office <= 100) || office == 120 || office == 121 || office == 888 || office == 999))
    return false;
  return luhn_ok(d);
}

bool check_lt_asmens(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 11 || d[0] == 0) return false;
  // Numbers starting with 9 skip the birth date test but must still have the right check digit.
  if (d[0] != 9) {
    static constexpr std::uint32_t kCentury[9] = {0, 1800, 1800, 1900, 1900, 2000, 2000, 2100, 2100};
    if (!is_civil_date(kCentury[d[0]] + num(d, 1, 3), num(d, 3, 5), num(d, 5, 7))) return false;
  }
  return personal_code_check_digit(std::span<const std::uint32_t, 10>(d.data(), 10)) == d[10];
}

bool check_lt_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "LT"));
  // Both lengths need a 1 just before the check digit.
  if (!((d.size() == 9 && d[7] == 1) || (d.size() == 12 && d[10] == 1))) return false;
  std::size_t n = d.size() - 1;
  std::uint32_t s = 0;
  // Weights run from 1 to 9 and start again, so the twelve-digit form ends with 1 and 2. The retry
  // below does the same starting from 3.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<std::uint32_t>(i % 9 + 1) * d[i];
  std::uint32_t r = s % 11;
  if (r == 10) {
    s = 0;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<std::uint32_t>((i + 2) % 9 + 1) * d[i];
    r = s % 11;
  }
  return (r == 10 ? 0 : r) == d[n];
}

bool check_lu_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "LU"));
  // The last two digits are the remainder of the first six by 89: 123456 gives 13.
  return d.size() == 8 && num(d, 0, 6) % 89 == num(d, 6, 8);
}

bool check_lv_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "LV"));
  if (d.size() != 11) return false;
  if (d[0] == 4 || d[0] == 5 || d[0] == 9) return weighted(d, {9, 1, 4, 8, 3, 10, 2, 5, 7, 6, 1}) % 11 == 3;
  // Numbers starting 32 to 39 hold no birth date and are accepted on length alone.
  if (d[0] == 3 && d[1] >= 2) return true;
  if (d[6] > 2) return false;
  // The seventh digit gives the century: 0 for the 1800s, 1 for the 1900s and 2 for the 2000s.
  if (!is_civil_date(1800 + 100 * d[6] + num(d, 4, 6), num(d, 2, 4), num(d, 0, 2))) return false;
  std::uint32_t s = 1 + weighted(d, {10, 5, 8, 4, 2, 1, 6, 3, 7, 9});
  return s % 11 % 10 == d[10];
}

bool check_mt_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "MT"));
  return d.size() == 8 && d[0] != 0 && weighted(d, {3, 4, 6, 7, 8, 9, 10, 1}) % 37 == 0;
}

bool check_nl_vat(std::string_view value) {
  std::string v = to_upper(strip_country_prefix(value, kSeparators, "NL"));
  auto b = v.find('B');
  // Restores leading zeros so that nine digits stand before the B: "1234567B01" becomes
  // "001234567B01". With nothing before the B no padding is added, and the value fails.
  if (b != std::string::npos && b >= 1 && b <= 8) v.insert(0, 9 - b, '0');
  return v.size() == 12 && digits_in(v, 0, 9) && v[9] == 'B' && digits_in(v, 10, 12);
}

bool check_no_orgnr(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  return d.size() == 9 && weighted(d, {3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
}

bool check_no_mva(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kDash));
  if (v.starts_with("NO")) v.erase(0, 2);
  if (v.size() < 3 || !v.ends_with("MVA")) return false;
  // The suffix is cut off first, because the organisation number check expects exactly nine
  // digits.
  return check_no_orgnr(std::string_view(v).substr(0, v.size() - 3));
}

bool check_pl_nip(std::string_view value) {
  // The helper accepts exactly ten digits, so the first try covers a bare number and the second
  // one written with a prefix or separators.
  return pl_nip_checksum_ok(value) || pl_nip_checksum_ok(strip_country_prefix(value, kDash, "PL"));
}

bool check_pl_pesel(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 11) return false;
  std::uint32_t m = num(d, 2, 4), century, month;
  // The century is added to the month: 80 for the 1800s, nothing for the 1900s, then 20, 40 and 60
  // for the next three. Year 02 with month 27 is July 2002.
  if (m >= 81 && m <= 92) {
    century = 1800;
    month = m - 80;
  } else if (m >= 1 && m <= 12) {
    century = 1900;
    month = m;
  } else if (m >= 21 && m <= 32) {
    century = 2000;
    month = m - 20;
  } else if (m >= 41 && m <= 52) {
    century = 2100;
    month = m - 40;
  } else if (m >= 61 && m <= 72) {
    century = 2200;
    month = m - 60;
  } else {
    return false;
  }
  if (!is_civil_date(century + num(d, 0, 2), month, num(d, 4, 6))) return false;
  std::uint32_t s = weighted(d, {1, 3, 7, 9, 1, 3, 7, 9, 1, 3});
  return d[10] == (10 - s % 10) % 10;
}

bool check_pt_cc(std::string_view value) {
  std::string v = to_upper(clean_identifier(value, kSepSpace));
  if (v.size() != 12 || !digits_in(v, 0, 9) || !is_ascii_digit(v[11])) return false;
  for (std::size_t i : {9, 10})
    if (!is_ascii_digit(v[i]) && !is_ascii_upper(v[i])) return false;
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::uint32_t s = 0;
  bool twice = true;
  // Runs from index 10 down to 0, leaving out the check digit at 11. The decrement inside the
  // condition lets the unsigned index stop at 0 without wrapping.
  for (std::size_t i = 11; i-- > 0;) {
    std::uint32_t value_of = static_cast<std::uint32_t>(kAlphabet.find(v[i]));
    if (twice) {
      // The card's published rule: a doubled value above 9 counts 9 less
      // (a doubled letter reaches 70, so this is no digit sum).
      value_of *= 2;
      if (value_of > 9) value_of -= 9;
    }
    s += value_of;
    twice = !twice;
  }
  return v[11] == static_cast<char>('0' + (10 - s % 10) % 10);
}

bool check_pt_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "PT"));
  if (d.size() != 9 || d[0] == 0) return false;
  std::uint32_t t = weighted(d, {9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  return d[8] == (t <= 1 ? 0 : 11 - t);
}

bool check_ro_cnp(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 13 || d[0] == 0) return false;
  static constexpr std::uint32_t kCentury[10] = {0, 1900, 1900, 1800, 1800, 2000, 2000, 1900, 1900, 1900};
  if (!is_civil_date(kCentury[d[0]] + num(d, 1, 3), num(d, 3, 5), num(d, 5, 7))) return false;
  std::uint32_t county = num(d, 7, 9);
  if (!((county >= 1 && county <= 48) || county == 51 || county == 52 || county == 70 ||
        (county >= 80 && county <= 83)))
    return false;
  std::uint32_t r = weighted(d, {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9}) % 11;
  // Here a remainder of 10 is written as 1, not 0.
  if (r == 10) r = 1;
  return d[12] == r;
}

bool check_ro_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "RO"));
  if (d.size() < 2 || d.size() > 10 || d[0] == 0) return false;
  // Padding to ten digits lines the weights up from the right. The size limit above must come
  // first, as 10 - d.size() would wrap for longer input.
  d.insert(d.begin(), 10 - d.size(), 0);
  std::uint32_t s = weighted(d, {7, 5, 3, 2, 1, 7, 5, 3, 2});
  return d[9] == 10 * s % 11 % 10;
}

bool check_se_personnummer(std::string_view value) {
  std::string v = compact_personnummer(value);
  if (v.size() != 11 && v.size() != 13) return false;
  // The sign is fifth from the end in both lengths, and the length test above guarantees that the
  // place exists.
  char sign = v[v.size() - 5];
  if (sign != '+' && sign != '-') return false;
  std::string digit_text = v.substr(0, v.size() - 5) + v.substr(v.size() - 4);
  if (!all_ascii_digits(digit_text)) return false;
  std::uint32_t year, month, day;
  if (v.size() == 13) {
    year = field(digit_text, 0, 4);
    month = field(digit_text, 4, 6);
    day = field(digit_text, 6, 8);
  } else {
    std::uint32_t yy = field(digit_text, 0, 2);
    month = field(digit_text, 2, 4);
    day = field(digit_text, 4, 6);
    std::uint32_t now = current_year();
    std::uint32_t c = now / 100;
    // A two-digit year later than the current one belongs to the century before, and '+' goes back
    // another hundred years. In 2030, 45 with '-' is 1945, 45 with '+' is 1845 and 20 with '+' is
    // 1920.
    if (yy > now % 100 && c > 0) --c;
    if (sign == '+' && c > 0) --c;
    year = 100 * c + yy;
  }
  if (!is_civil_date(year, month, day)) return false;
  // The check digit covers ten digits only, so the century digits of the long form are dropped.
  auto d = identifier_digits(std::string_view(digit_text).substr(digit_text.size() - 10));
  return luhn_ok(d);
}

bool check_si_vat(std::string_view value) {
  auto d = identifier_digits(strip_country_prefix(value, kSeparators, "SI"));
  if (d.size() != 8 || d[0] == 0) return false;
  std::uint32_t r = weighted(d, {8, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 0 is refused, while remainder 1 gives check digit 0.
  if (r == 0) return false;
  return d[7] == (r == 1 ? 0 : 11 - r);
}

bool check_sk_dic(std::string_view value) {
  std::string v = strip_country_prefix(value, kDash, "SK");
  auto d = identifier_digits(v);
  if (d.size() != 10) return false;
  // A ten-digit personal number is accepted here as well, and it need not meet the third-digit
  // rule below.
  if (check_cz_rc(v)) return true;
  if (d[0] == 0 || !(d[2] == 2 || d[2] == 3 || d[2] == 4 || d[2] >= 7)) return false;
  // Ten digits can exceed 32 bits, so the 64-bit reader is needed.
  return num64(d, 0, 10) % 11 == 0;
}

bool check_us_rtn(std::string_view value) {
  auto d = identifier_digits(clean_identifier(value, kDash));
  if (d.size() != 9) return false;
  std::uint32_t p = num(d, 0, 2);
  if (!(p <= 12 || (p >= 21 && p <= 32) || (p >= 61 && p <= 72) || p == 80)) return false;
  // The weights 3, 7 and 1 repeat over the nine digits, and the last digit, with weight 1, brings
  // the sum to a multiple of ten.
  return (3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8])) % 10 == 0;
}

struct LegacyCheck {
  std::string_view id;
  bool (*check)(std::string_view);
};

// One row per legacy id, ascending by id bytes.
constexpr LegacyCheck kChecks[] = {
    {"at.tin", check_at_tin},
    {"at.uid", check_at_uid},
    {"au.acn", check_au_acn},
    {"be.nn", check_be_nn},
    {"be.vat", check_be_vat},
    {"bg.vat", check_bg_vat},
    {"br.cnpj", check_br_cnpj},
    {"ch.uid", check_ch_uid},
    {"cn.ric", check_cn_ric},
    {"cy.vat", check_cy_vat},
    {"cz.dic", check_cz_dic},
    {"cz.rc", check_cz_rc},
    {"de.idnr", check_de_idnr},
    {"de.stnr", check_de_stnr},
    {"de.svnr", check_de_svnr},
    {"de.vat", check_de_vat},
    {"dk.cpr", check_dk_cpr},
    {"dk.vat", check_dk_vat},
    {"ee.ik", check_ee_ik},
    {"ee.vat", check_ee_vat},
    {"es.cif", check_es_cif},
    {"es.nie", check_es_nie},
    {"es.nss", check_es_nss},
    {"es.vat", check_es_vat},
    {"fi.hetu", check_fi_hetu},
    {"fi.vat", check_fi_vat},
    {"fi.ytunnus", check_fi_ytunnus},
    {"fr.nir", check_fr_nir},
    {"fr.siren", check_fr_siren},
    {"fr.siret", check_fr_siret},
    {"fr.tva", check_fr_tva},
    {"gb.nhs", check_gb_nhs},
    {"gb.nino", check_gb_nino},
    {"gb.vat", check_gb_vat},
    {"gr.vat", check_gr_vat},
    {"hr.vat", check_hr_vat},
    {"hu.vat", check_hu_vat},
    {"ie.pps", check_ie_pps},
    {"ie.vat", check_ie_vat},
    {"it.codiceFiscale", check_it_codice_fiscale},
    {"it.iva", check_it_iva},
    {"lt.asmens", check_lt_asmens},
    {"lt.vat", check_lt_vat},
    {"lu.vat", check_lu_vat},
    {"lv.vat", check_lv_vat},
    {"mt.vat", check_mt_vat},
    {"nl.vat", check_nl_vat},
    {"no.mva", check_no_mva},
    {"no.orgnr", check_no_orgnr},
    {"pl.nip", check_pl_nip},
    {"pl.pesel", check_pl_pesel},
    {"pt.cc", check_pt_cc},
    {"pt.vat", check_pt_vat},
    {"ro.cnp", check_ro_cnp},
    {"ro.vat", check_ro_vat},
    {"se.personnummer", check_se_personnummer},
    {"si.vat", check_si_vat},
    {"sk.dic", check_sk_dic},
    {"us.rtn", check_us_rtn},
};
// Catches a row added or lost, but not one out of order.
static_assert(std::size(kChecks) == 59);

}  // namespace

bool is_valid_legacy_identifier(std::string_view id, std::string_view value) {
  // The binary search relies on the rows being sorted; a misplaced row could make a known id look
  // unknown.
  auto it = std::lower_bound(std::begin(kChecks), std::end(kChecks), id,
                             [](const LegacyCheck& c, std::string_view key) { return c.id < key; });
  // The search returns the first row not below the id, which may be a different one, so the ids
  // must still be compared.
  if (it == std::end(kChecks) || it->id != id) return false;
  return it->check(value);
}

}  // namespace vk::identifiers
