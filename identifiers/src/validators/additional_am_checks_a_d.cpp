// Structure and checksum checks of the additional identifiers "ad.nrt" to
// "do.rnc".
#include <algorithm>
#include <array>

#include <vk/text/saturating.hpp>

#include "legacy.hpp"
#include "additional_am_rules.hpp"

namespace vk::identifiers {

namespace {

using namespace am;

Verdict ad_nrt(std::string_view c) {
  if (c.size() != 8) return fail(K::InvalidLength);
  if (!is_ascii_upper(c[0]) || !digits_in(c, 1, 7) || !is_ascii_upper(c[7])) return fail(K::InvalidFormat);
  std::uint32_t n = num(c, 1, 7);
  // The first letter decides which numbers are allowed: seven letters take any number, F stops at
  // 699999, and A and L need 700000 to 799999. So F700000 with a valid last letter is refused as a
  // component, not as a format.
  if (one_of(c[0], "CDEGOPU")) return kPass;
  if (c[0] == 'F' && n <= 699999) return kPass;
  if ((c[0] == 'A' || c[0] == 'L') && n >= 700000 && n <= 799999) return kPass;
  return fail(K::InvalidComponent);
}

Verdict ae_eid(std::string_view c) {
  // A Verdict holds a value only on refusal, so this pattern returns early on a bad length or a
  // non-digit and lets the later lines index freely.
  if (auto v = fixed_digits(c, {15})) return v;
  if (!c.starts_with("784")) return fail(K::InvalidComponent);
  if (!luhn_valid(c)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ai_tin(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  if (c[0] != '1' && c[0] != '2') return fail(K::InvalidComponent);
  return kPass;
}

Verdict al_nipt(std::string_view c) {
  if (c.size() != 10) return fail(K::InvalidLength);
  if (c[0] < 'A' || c[0] > 'M' || !digits_in(c, 1, 9) || !is_ascii_upper(c[9])) return fail(K::InvalidFormat);
  return kPass;
}

Verdict am_tin(std::string_view c) { return fixed_digits(c, {8}); }

Verdict ar_cbu(std::string_view c) {
  if (auto v = fixed_digits(c, {22})) return v;
  // Two blocks, each closed by its own check digit: seven digits checked at index 7, then thirteen
  // from index 8 checked at index 21. The outer % 10 turns a result of 10 into 0.
  std::uint32_t s1 = weighted_digit_sum(c, {7, 1, 3, 9, 7, 1, 3});
  std::uint32_t s2 = weighted_digit_sum(c.substr(8), {3, 9, 7, 1, 3, 9, 7, 1, 3, 9, 7, 1, 3});
  if ((10 - s1 % 10) % 10 != dv(c, 7) || (10 - s2 % 10) % 10 != dv(c, 21)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ar_cuit(std::string_view c) {
  if (auto v = fixed_digits(c, {11})) return v;
  static constexpr std::array<std::uint32_t, 10> kKinds = {20, 23, 24, 27, 30, 33, 34, 50, 51, 55};
  std::uint32_t kind = num(c, 0, 2);
  if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end()) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 1 would ask for 10, which is no digit, so 9 stands in. Example: 2012345678 sums to
  // 148, remainder 5, check digit 6.
  std::uint32_t check = r == 0 ? 0 : r == 1 ? 9 : 11 - r;
  if (check != dv(c, 10)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ar_dni(std::string_view c) { return fixed_digits(c, {7, 8}); }

Verdict at_vnr(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  // The birth day is the only part of the date tested here; month and year go unchecked.
  std::uint32_t day = num(c, 4, 6);
  if (c[0] == '0' || day < 1 || day > 31) return fail(K::InvalidComponent);
  // Every digit but the serial's check digit d3.
  const std::size_t pos[9] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
  const std::uint32_t w[9] = {3, 7, 9, 5, 8, 4, 2, 1, 6};
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < 9; ++i) s += dv(c, pos[i]) * w[i];
  // The remainder itself is the check digit, and a remainder of 10 has no valid digit. Example:
  // 1237010180 sums to 62 without its fourth digit, 62 % 11 is 7, and the fourth digit is 7.
  std::uint32_t r = s % 11;
  if (r == 10 || r != dv(c, 3)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict au_tfn(std::string_view c) {
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  if (!length_is(c, {8, 9})) return fail(K::InvalidLength);
  // The check digit takes part in the sum, so the total must divide by 11: 123456782 gives 253,
  // which is 23 times 11.
  if (weighted_digit_sum(c, {1, 4, 3, 7, 5, 8, 6, 9, 10}) % 11 != 0) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict az_voen(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  // The last digit is a kind marker, 1 or 2; the check digit sits before it at index 8 and covers
  // the first eight digits.
  if (c[9] != '1' && c[9] != '2') return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {4, 1, 8, 6, 2, 7, 5, 3}) % 11;
  if (r == 10 || r != dv(c, 8)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ba_jmbg(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  std::uint32_t y = num(c, 4, 7);
  std::uint32_t year = y < 900 ? 2000 + y : 1000 + y;
  // The date comes before the checksum, so an impossible date is reported as InvalidComponent even
  // when the check digit is wrong too.
  if (!is_civil_date(year, num(c, 2, 4), num(c, 0, 2))) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if (mod11_low_zero(r) != dv(c, 12)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict bd_nid(std::string_view c) {
  if (auto v = fixed_digits(c, {10, 13, 17})) return v;
  // The 17-digit form is four digits longer than the 13-digit one, so the tested digit moves from
  // index 2 to index 6. A 10-digit number must just not start with 0.
  bool ok = c.size() == 10 ? c[0] != '0' : one_of(c[c.size() == 13 ? 2 : 6], "123459");
  if (!ok) return fail(K::InvalidComponent);
  return kPass;
}

Verdict be_bis(std::string_view c) {
  if (auto v = fixed_digits(c, {11})) return v;
  if (c == "00000000000") return fail(K::InvalidFormat);
  std::uint64_t n = decimal_value(c.substr(0, 9));
  std::uint64_t check = num(c, 9, 11);
  // The check runs from 1 to 97, since a remainder of 0 gives 97 and not 00. Example: 002001001
  // leaves 85, so the check is 12; with the digit 2 in front it leaves 56, so the check is 41.
  bool ok = 97 - n % 97 == check;
  if (!ok) {
    // Born from 2000: the check runs over the digit 2 followed by the nine digits.
    bool year_not_future = 2000 + num(c, 0, 2) <= current_civil_date().year;
    ok = year_not_future && 97 - (2000000000ull + n) % 97 == check;
  }
  if (!ok) return fail(K::InvalidChecksum);
  std::uint32_t month = num(c, 2, 4);
  // The month field is raised by 20 or by 40. Both ranges begin at the bare offset, so month 0 is
  // accepted as well as 1 to 12.
  if (!((month >= 20 && month <= 32) || (month >= 40 && month <= 52))) return fail(K::InvalidComponent);
  return kPass;
}

Verdict bg_egn(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  std::uint32_t yy = num(c, 0, 2), m = num(c, 2, 4), day = num(c, 4, 6);
  // Year and month must be split at the same bounds: up to 20 the month is plain, 21 to 40 means
  // the 1800s with 20 added, above 40 the 2000s with 40 added. The birth-data reader repeats this
  // split. Month 20 itself falls to the date test.
  std::uint32_t year = m < 21 ? 1900 + yy : m <= 40 ? 1800 + yy : 2000 + yy;
  std::uint32_t month = m < 21 ? m : m <= 40 ? m - 20 : m - 40;
  if (!is_civil_date(year, month, day)) return fail(K::InvalidComponent);
  // Example: 752316926 sums to 234, remainder 3, so the tenth digit must be 3. A remainder of 10
  // is written as 0.
  std::uint32_t r = weighted_digit_sum(c, {2, 4, 8, 5, 10, 9, 7, 3, 6}) % 11;
  if (r == 10) r = 0;
  if (r != dv(c, 9)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict bg_pnf(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  // The last digit of the sum is the check digit, with no subtraction from 10: 711104292 sums to
  // 275, so 5 follows.
  if (weighted_digit_sum(c, {21, 19, 17, 13, 11, 9, 7, 3, 1}) % 10 != dv(c, 9)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict bh_cpr(std::string_view c) {
  if (auto v = fixed_digits(c, {9})) return v;
  std::uint32_t month = num(c, 2, 4);
  if (month < 1 || month > 12) return fail(K::InvalidComponent);
  return kPass;
}

Verdict by_unp(std::string_view c) {
  if (c.size() != 9) return fail(K::InvalidLength);
  if (!digits_in(c, 2, 9)) return fail(K::InvalidFormat);
  static constexpr std::string_view kSecondLetters = "ABCEHKMOPT";
  std::uint32_t v0 = 0, v1 = 0;
  // A leading digit needs a second digit; a leading letter needs a second letter from
  // kSecondLetters. The two forms differ just in how v0 and v1 are found.
  if (c[0] >= '1' && c[0] <= '7') {
    if (!is_ascii_digit(c[1])) return fail(K::InvalidFormat);
    v0 = dv(c, 0);
    v1 = dv(c, 1);
  } else if (one_of(c[0], "ABCEHKM")) {
    auto p = kSecondLetters.find(c[1]);
    if (p == std::string_view::npos) return fail(K::InvalidFormat);
    // The first letter counts from A = 10, so M is 22, while the second counts by its place in
    // kSecondLetters, so K is 5. Mixing the two scales would break the sum.
    v0 = static_cast<std::uint32_t>(c[0] - 'A') + 10;
    v1 = static_cast<std::uint32_t>(p);
  } else {
    return fail(K::InvalidComponent);
  }
  static constexpr std::uint32_t kWeights[8] = {29, 23, 19, 17, 13, 7, 5, 3};
  std::uint32_t s = v0 * kWeights[0] + v1 * kWeights[1];
  for (std::size_t i = 2; i < 8; ++i) s += dv(c, i) * kWeights[i];
  std::uint32_t r = s % 11;
  if (r == 10 || r != dv(c, 8)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict bz_tin(std::string_view c) {
  if (auto v = fixed_digits(c, {6, 8})) return v;
  if (c.size() == 8) {
    std::string_view tail = c.substr(6);
    if (tail != "10" && tail != "13" && tail != "66") return fail(K::InvalidComponent);
  }
  return kPass;
}

Verdict ca_bn(std::string_view c) {
  if (!length_is(c, {9, 15})) return fail(K::InvalidLength);
  // The two program letters at 9 and 10 are left out of this test, so a bad pair is reported later
  // as InvalidComponent.
  if (!digits_in(c, 0, 9) || (c.size() == 15 && !digits_in(c, 11, 15))) return fail(K::InvalidFormat);
  if (!luhn_valid(c.substr(0, 9))) return fail(K::InvalidChecksum);
  if (c.size() == 15) {
    std::string_view program = c.substr(9, 2);
    if (program != "RC" && program != "RM" && program != "RP" && program != "RT") return fail(K::InvalidComponent);
  }
  return kPass;
}

Verdict ca_sin(std::string_view c) {
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  if (c.size() != 9) return fail(K::InvalidLength);
  if (c[0] == '0' || c[0] == '8') return fail(K::InvalidComponent);
  if (!luhn_valid(c)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ch_ssn(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  if (!c.starts_with("756")) return fail(K::InvalidComponent);
  // Weights 1 and 3 alternate from the left: 756921707698 sums to 125, so the check digit is 5.
  std::uint32_t t = weighted_digit_sum(c, {1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3});
  if ((10 - t % 10) % 10 != dv(c, 12)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ch_vat(std::string_view c) {
  std::size_t suffix = 0;
  // The suffix length is set only after ends_with has matched, so the subtraction below cannot
  // wrap around.
  if (c.size() > 3 && c.ends_with("MWST"))
    suffix = 4;
  else if (c.ends_with("TVA") || c.ends_with("IVA") || c.ends_with("TPV"))
    suffix = 3;
  else
    return fail(K::InvalidFormat);
  std::string_view uid = c.substr(0, c.size() - suffix);
  if (uid.size() != 12 || !uid.starts_with("CHE") || !digits_in(uid, 3, 12)) return fail(K::InvalidFormat);
  // Any refusal of the business id itself reads as a wrong check digit here.
  if (!validate_legacy_identifier("ch.uid", uid)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict cl_rut(std::string_view c) {
  if (!length_is(c, {8, 9})) return fail(K::InvalidLength);
  const std::size_t last = c.size() - 1;
  if (!digits_in(c, 0, last) || !(is_ascii_digit(c[last]) || c[last] == 'K')) return fail(K::InvalidFormat);
  std::uint32_t s = 0;
  for (std::size_t k = 0; k < last; ++k) {
    // Weights run 2 to 7 from the right and then start again, so the seventh digit from the right
    // gets 2. Example: 12345678 sums to 138, remainder 6, check character 5.
    std::uint32_t product = dv(c, last - 1 - k) * static_cast<std::uint32_t>(2 + k % 6);
    s = vk::text::saturating_add(s, product);
  }
  std::uint32_t r = s % 11;
  // Remainder 1 would need the value 10, written as K. For the rest, 2 to 10, the result is one
  // digit from 9 down to 1.
  char check = r == 0 ? '0' : r == 1 ? 'K' : static_cast<char>('0' + (11 - r));
  if (check != c[last]) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict cn_uscc(std::string_view c) {
  static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKLMNPQRTUWXY";
  if (c.size() != 18) return fail(K::InvalidLength);
  for (char x : c)
    if (!one_of(x, kAlphabet)) return fail(K::InvalidFormat);
  // The alphabet test has already run, so find() below succeeds for each character; this line
  // narrows indexes 2 to 7 to digits.
  if (!digits_in(c, 2, 8)) return fail(K::InvalidFormat);
  // The weights are the powers of 3 modulo 31, the size of the alphabet: 27 times 3 is 81, which
  // leaves 19.
  static constexpr std::uint32_t kWeights[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < 17; ++i) s += static_cast<std::uint32_t>(kAlphabet.find(c[i])) * kWeights[i];
  // The outer % 31 keeps the index inside the alphabet when the sum divides evenly, giving 0
  // instead of 31.
  if (kAlphabet[(31 - s % 31) % 31] != c[17]) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict co_nit(std::string_view c) {
  // The upper limit of 16 is tied to kWeights: a body of 15 digits uses its last entry, so a
  // longer value would read past the array.
  if (c.size() < 8 || c.size() > 16) return fail(K::InvalidLength);
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  static constexpr std::uint32_t kWeights[15] = {3, 7, 13, 17, 19, 23, 29, 37, 41, 43, 47, 53, 59, 67, 71};
  const std::size_t body = c.size() - 1;
  std::uint32_t s = 0;
  // Weights are assigned from the right, so the digit next to the check digit gets 3 at any
  // length. Example: 213123432 sums to 397, remainder 1, check digit 1.
  for (std::size_t k = 0; k < body; ++k) s += dv(c, body - 1 - k) * kWeights[k];
  std::uint32_t r = s % 11;
  std::uint32_t check = r < 2 ? r : 11 - r;
  if (check != dv(c, body)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict cr_cpf(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  if (c[0] != '0') return fail(K::InvalidComponent);
  return kPass;
}

Verdict cu_ni(std::string_view c) {
  if (auto v = fixed_digits(c, {11})) return v;
  // The seventh digit picks the century: 0 to 5 the 1900s, 6 to 8 the 2000s, 9 the 1800s. The
  // birth-data reader uses the same ranges.
  std::uint32_t century = c[6] <= '5' ? 1900 : c[6] <= '8' ? 2000 : 1800;
  if (!is_civil_date(century + num(c, 0, 2), num(c, 2, 4), num(c, 4, 6))) return fail(K::InvalidComponent);
  return kPass;
}

Verdict cz_ico(std::string_view c) {
  if (auto v = fixed_digits(c, {8})) return v;
  std::uint32_t r = weighted_digit_sum(c, {8, 7, 6, 5, 4, 3, 2}) % 11;
  // These are the last digits of 11 minus r: 11 gives 1 and 10 gives 0. Example: 2559664 sums to
  // 176, remainder 0, check digit 1.
  std::uint32_t check = r == 0 ? 1 : r == 1 ? 0 : 11 - r;
  if (check != dv(c, 7)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict de_handelsreg(std::string_view c) {
  auto space = c.find(' ');
  if (space == std::string_view::npos) return fail(K::InvalidFormat);
  // The split is at the first space, so a second one lands in number and fails its digit test.
  std::string_view type = c.substr(0, space), number = c.substr(space + 1);
  if (type != "PR" && type != "VR" && type != "HRA" && type != "HRB" && type != "GNR") return fail(K::InvalidComponent);
  if (number.empty() || number.size() > 7 || !all_ascii_digits(number)) return fail(K::InvalidFormat);
  return kPass;
}

Verdict dk_cvr(std::string_view c) {
  if (auto v = fixed_digits(c, {8})) return v;
  if (c[0] == '0') return fail(K::InvalidComponent);
  // The check digit is summed with weight 1: 13585628 gives 143, which is 13 times 11.
  if (weighted_digit_sum(c, {2, 7, 6, 5, 4, 3, 2, 1}) % 11 != 0) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict do_rnc(std::string_view c) {
  if (auto v = fixed_digits(c, {9, 11})) return v;
  if (c.size() == 11) return luhn_valid(c) ? kPass : fail(K::InvalidChecksum);
  std::uint32_t r = weighted_digit_sum(c, {7, 9, 8, 6, 5, 4, 3, 2}) % 11;
  // Remainders 0 and 1 have fixed digits, 2 and 1. Example: 10185004 sums to 96, remainder 8,
  // check digit 3.
  std::uint32_t check = r == 0 ? 2 : r == 1 ? 1 : 11 - r;
  if (check != dv(c, 8)) return fail(K::InvalidChecksum);
  return kPass;
}

// The dispatcher below looks ids up in this table, so a new check function has no effect until it
// is listed here.
constexpr AdditionalRoute kRoutes[] = {
    {"ad.nrt", ad_nrt},   {"ae.eid", ae_eid},   {"ai.tin", ai_tin},   {"al.nipt", al_nipt},
    {"am.tin", am_tin},   {"ar.cbu", ar_cbu},   {"ar.cuit", ar_cuit}, {"ar.dni", ar_dni},
    {"at.vnr", at_vnr},   {"au.tfn", au_tfn},   {"az.voen", az_voen}, {"ba.jmbg", ba_jmbg},
    {"bd.nid", bd_nid},   {"be.bis", be_bis},   {"bg.egn", bg_egn},   {"bg.pnf", bg_pnf},
    {"bh.cpr", bh_cpr},   {"by.unp", by_unp},   {"bz.tin", bz_tin},   {"ca.bn", ca_bn},
    {"ca.sin", ca_sin},   {"ch.ssn", ch_ssn},   {"ch.vat", ch_vat},   {"cl.rut", cl_rut},
    {"cn.uscc", cn_uscc}, {"co.nit", co_nit},   {"cr.cpf", cr_cpf},   {"cu.ni", cu_ni},
    {"cz.ico", cz_ico},   {"de.handelsreg", de_handelsreg},           {"dk.cvr", dk_cvr},
    {"do.rnc", do_rnc},
};

}  // namespace

AdditionalCheck additional_check_a_d(std::string_view id) { return find_route(kRoutes, id); }

}  // namespace vk::identifiers
