// Structure and checksum checks of the additional identifiers "li.peid" to
// "my.nric", and the 12-digit form of a Sri Lankan NIC.
#include <algorithm>
#include <array>

#include "additional_am_rules.hpp"

namespace vk::identifiers {

namespace {

using namespace am;

// The compact form arrives with its leading zeros already removed, so the range of 4 to 12 counts
// significant digits: "0001234" is judged as "1234". There is no check digit to test.
Verdict li_peid(std::string_view c) {
  if (c.size() < 4 || c.size() > 12) return fail(K::InvalidLength);
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  return kPass;
}

// Both forms are tested as twelve digits: year in 0 to 3, day of the year in 4 to 6, check digit
// in 11. A text of 10 or 12 bytes that cannot be converted is a format error, not a length error.
Verdict lk_nic(std::string_view c) {
  auto n = lk_nic_to_new_format(c);
  if (!n) return fail(length_is(c, {10, 12}) ? K::InvalidFormat : K::InvalidLength);
  std::uint32_t k = num(*n, 4, 7);
  // 501 to 866 become 1 to 366. Exactly 500 is not reduced and fails below, since no year has that
  // many days.
  if (k > 500) k -= 500;  // a woman's number
  if (!month_of_day_of_year(num(*n, 0, 4), k)) return fail(K::InvalidComponent);
  // The "19" put before an old number adds 1*8 + 9*4 = 44, a multiple of 11, and the inserted "0"
  // adds nothing, so the old check digit stays right after conversion.
  std::uint32_t r = weighted_digit_sum(*n, {8, 4, 3, 2, 7, 6, 5, 7, 4, 3, 2}) % 11;
  // Remainder 0 gives check digit 1 and remainder 1 gives 0, because 11 and 10 are both reduced
  // modulo 10.
  if ((11 - r) % 10 != dv(*n, 11)) return fail(K::InvalidChecksum);
  return kPass;
}

// The check digits are part of the number divided, so a valid value leaves no remainder.
Verdict ma_ice(std::string_view c) {
  if (auto v = fixed_digits(c, {15})) return v;
  if (decimal_value(c) % 97 != 0) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict mc_tva(std::string_view c) {
  if (c.size() != 13) return fail(K::InvalidLength);
  if (!c.starts_with("FR") || !digits_in(c, 2, 13)) return fail(K::InvalidFormat);
  std::uint32_t s = num(c, 4, 13);
  // The two digits after "FR" are a key over the last nine. For 000004605 the remainder by 97 is
  // 46, and (12 + 138) % 97 gives 53.
  if ((12 + 3 * (s % 97)) % 97 != num(c, 2, 4)) return fail(K::InvalidChecksum);
  if (c.substr(4, 3) != "000") return fail(K::InvalidComponent);  // not a Monegasque registration
  return kPass;
}

// Digits are tested before the length, so a letter in a text of the wrong length reports
// InvalidFormat. The sum modulo 10 is itself the check digit, with no complement taken.
Verdict md_idno(std::string_view c) {
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  if (c.size() != 13) return fail(K::InvalidLength);
  if (weighted_digit_sum(c, {7, 3, 1, 7, 3, 1, 7, 3, 1, 7, 3, 1}) % 10 != dv(c, 12)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict me_pib(std::string_view c) {
  if (auto v = fixed_digits(c, {8})) return v;
  // For 0265528 the sum is 117 and the remainder 7, so the eighth digit must be 4.
  std::uint32_t r = weighted_digit_sum(c, {8, 7, 6, 5, 4, 3, 2}) % 11;
  if (mod11_low_zero(r) != dv(c, 7)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict mk_edb(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  // The weights run from 7 down to 2 twice, leaving the thirteenth digit out of the sum.
  std::uint32_t r = weighted_digit_sum(c, {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if (mod11_low_zero(r) != dv(c, 12)) return fail(K::InvalidChecksum);
  return kPass;
}

// The length selects the form: eight digits starting with 0 to 3, or a capital letter and eight
// digits. Neither carries a checksum.
Verdict mu_brn(std::string_view c) {
  if (c.size() == 8) return all_ascii_digits(c) && c[0] <= '3' ? kPass : fail(K::InvalidFormat);
  if (c.size() == 9) return is_ascii_upper(c[0]) && digits_in(c, 1, 9) ? kPass : fail(K::InvalidFormat);
  return fail(K::InvalidLength);
}

Verdict mx_clabe(std::string_view c) {
  if (auto v = fixed_digits(c, {18})) return v;
  static constexpr std::uint32_t kWeights[3] = {3, 7, 1};
  std::uint32_t s = 0;
  // Each product is cut to its last digit before it is added: 8 with weight 7 gives 56 and adds 6.
  for (std::size_t i = 0; i < 17; ++i) s += dv(c, i) * kWeights[i % 3] % 10;
  // The outer modulo turns a complement of 10 into 0, so a sum of 60 expects 0 and a sum of 61
  // expects 9.
  if ((10 - s % 10) % 10 != dv(c, 17)) return fail(K::InvalidChecksum);
  return kPass;
}

// The value of a character in a check alphabet; 0 for one outside it.
std::uint32_t alphabet_value(std::string_view alphabet, char c) {
  auto p = alphabet.find(c);
  return p == std::string_view::npos ? 0 : static_cast<std::uint32_t>(p);
}

// The search is linear, so the order is free, but the size must match the entries: a larger one
// would leave empty codes at the end.
constexpr std::array<std::string_view, 33> kCurpStates = {
    "AS", "BC", "BS", "CC", "CL", "CM", "CS", "CH", "DF", "DG", "GT", "GR", "HG", "JC", "MC", "MN", "MS",
    "NT", "NL", "OC", "PL", "QT", "QR", "SP", "SL", "SR", "TC", "TS", "TL", "VZ", "YN", "ZS", "NE"};

Verdict mx_curp(std::string_view c) {
  // "&" holds the place of the letter Ñ.
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMN&OPQRSTUVWXYZ";
  if (c.size() != 18) return fail(K::InvalidLength);
  if (!letters_in(c, 0, 4) || !digits_in(c, 4, 10) || (c[10] != 'H' && c[10] != 'M') || !letters_in(c, 11, 16) ||
      !is_ascii_alnum(c[16]) || !is_ascii_digit(c[17]))
    return fail(K::InvalidFormat);
  // Position 16 tells the century: "05" is 1905 when a digit stands there and 2005 when a letter
  // does.
  std::uint32_t year = num(c, 4, 6) + (is_ascii_digit(c[16]) ? 1900 : 2000);
  if (!is_civil_date(year, num(c, 6, 8), num(c, 8, 10))) return fail(K::InvalidComponent);
  if (std::find(kCurpStates.begin(), kCurpStates.end(), c.substr(11, 2)) == kCurpStates.end())
    return fail(K::InvalidComponent);
  std::uint32_t s = 0;
  // The weights fall from 18 to 2. The placeholder in the alphabet matters even though the format
  // test admits no "&" here: it makes O count 25 instead of 24.
  for (std::size_t i = 0; i < 17; ++i) s += alphabet_value(kAlphabet, c[i]) * static_cast<std::uint32_t>(18 - i);
  if ((10 - s % 10) % 10 != dv(c, 17)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict mx_rfc(std::string_view compact) {
  // "^" stands for Ñ (one byte for two), so lengths and positions are those
  // of the name as written.
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMN&OPQRSTUVWXYZ ^";
  std::string c;
  c.reserve(compact.size());
  for (std::size_t i = 0; i < compact.size(); ++i) {
    if (compact.substr(i).starts_with("\u00D1")) {
      c.push_back('^');
      ++i;
    } else {
      c.push_back(compact[i]);
    }
  }
  if (!length_is(c, {12, 13})) return fail(K::InvalidLength);
  // The nine bytes at the end are six date digits and three alphanumerics, which leaves a name of
  // three or four.
  const std::size_t name = c.size() - 9;
  for (std::size_t i = 0; i < name; ++i)
    if (!(is_ascii_upper(c[i]) || c[i] == '&' || c[i] == '^')) return fail(K::InvalidFormat);
  if (!digits_in(c, name, name + 6) || !is_ascii_alnum(c[name + 6]) || !is_ascii_alnum(c[name + 7]) ||
      !is_ascii_alnum(c[name + 8]))
    return fail(K::InvalidFormat);
  // Two digits do not tell the century. Reading them as 20yy gives the same leap years as 19yy
  // except for "00", where 29 February is accepted.
  if (!is_civil_date(2000 + num(c, name, name + 2), num(c, name + 2, name + 4), num(c, name + 4, name + 6)))
    return fail(K::InvalidComponent);
  // A company's twelve characters are led by a blank to make the body twelve.
  std::string body = c.size() == 12 ? " " + c.substr(0, 11) : c.substr(0, 12);
  std::uint32_t s = 0;
  // The leading blank is not neutral: it has value 37 and weight 13, so it adds 481 to the sum.
  for (std::size_t i = 0; i < 12; ++i) s += alphabet_value(kAlphabet, body[i]) * static_cast<std::uint32_t>(13 - i);
  std::uint32_t r = s % 11;
  // Remainder 1 would need the two-digit value 10, written "A"; remainders 2 to 10 give "9" down
  // to "1".
  char check = r == 0 ? '0' : r == 1 ? 'A' : static_cast<char>('0' + (11 - r));
  if (check != c.back()) return fail(K::InvalidChecksum);
  return kPass;
}

// The gaps are rejected: 0, 17 to 20, 69, 70, 73, 80, 81 and 94 to 97.
bool is_nric_birthplace(std::uint32_t code) {
  return (code >= 1 && code <= 16) || (code >= 21 && code <= 68) || code == 71 || code == 72 ||
         (code >= 74 && code <= 79) || (code >= 82 && code <= 93) || code == 98 || code == 99;
}

Verdict my_nric(std::string_view c) {
  if (auto v = fixed_digits(c, {12})) return v;
  std::uint32_t today = current_civil_date().year;
  // The two-digit year is placed in the current century, then moved back if it lies ahead: in
  // 2030, "30" is 2030 and "31" is 1931. Only years are compared, so a later day of the current
  // year passes.
  std::uint32_t year = today / 100 * 100 + num(c, 0, 2);
  if (year > today) year -= 100;
  if (!is_civil_date(year, num(c, 2, 4), num(c, 4, 6))) return fail(K::InvalidComponent);
  if (!is_nric_birthplace(num(c, 6, 8))) return fail(K::InvalidComponent);
  return kPass;
}

constexpr AdditionalRoute kRoutes[] = {
    {"li.peid", li_peid},   {"lk.nic", lk_nic},   {"ma.ice", ma_ice},     {"mc.tva", mc_tva},
    {"md.idno", md_idno},   {"me.pib", me_pib},   {"mk.edb", mk_edb},     {"mu.brn", mu_brn},
    {"mx.clabe", mx_clabe}, {"mx.curp", mx_curp}, {"mx.rfc", mx_rfc},     {"my.nric", my_nric},
};

}  // namespace

// Takes only a capital "X" or "V", which the compaction to upper case provides. "853400937V"
// becomes "198534000937": the century goes in front and a zero before the serial. The checksum is
// left to the caller.
std::optional<std::string> lk_nic_to_new_format(std::string_view t) {
  if (t.size() == 10 && digits_in(t, 0, 9) && (t[9] == 'X' || t[9] == 'V'))
    return "19" + std::string(t.substr(0, 2)) + std::string(t.substr(2, 3)) + "0" + std::string(t.substr(5, 3)) +
           std::string(t.substr(8, 1));
  if (t.size() == 12 && all_ascii_digits(t)) return std::string(t);
  return std::nullopt;
}

// Gives a null check for an id outside this table, which lets the caller try or reject further.
AdditionalCheck additional_check_l_m(std::string_view id) { return find_route(kRoutes, id); }

}  // namespace vk::identifiers
