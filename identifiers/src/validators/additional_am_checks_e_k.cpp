// Structure and checksum checks of the additional identifiers "ec.ruc" to
// "kz.iin", with the "eu.vat" delegation to the national VAT records.
#include <algorithm>
#include <array>

#include "additional_am_rules.hpp"

namespace vk::identifiers {

namespace {

using namespace am;

// --- ec.ruc: three check schemes, chosen by the third digit.

bool ec_natural_ok(std::string_view c) {
  // The last three digits are a separate suffix outside the sum; 000 is refused before any
  // arithmetic.
  if (c.substr(10) == "000") return false;
  std::uint32_t t = dv(c, 9);
  for (std::size_t i = 0; i < 9; ++i) {
    // Even indexes are doubled, and a product above 9 loses 9, which equals adding its two digits.
    // The tenth digit is already in t, so the total must end in 0. Example: 171430710 gives 27,
    // and check digit 3 makes 30.
    std::uint32_t p = dv(c, i) * (i % 2 == 0 ? 2 : 1);
    t += p > 9 ? p - 9 : p;
  }
  return t % 10 == 0;
}
bool ec_public_ok(std::string_view c) {
  // Here the check digit is the ninth, weighted 1, and the suffix has four digits: 176001550 sums
  // to 3 + 14 + 42 + 0 + 3 + 10 + 0 = 72, which leaves 6 and is refused, while 176000155 sums to
  // 77 and passes.
  return c.substr(9) != "0000" && weighted_digit_sum(c, {3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
}
bool ec_juridical_ok(std::string_view c) {
  // The check digit is the tenth, weighted 1, with a three-digit suffix: 1792060346 sums to 110
  // and passes.
  return c.substr(10) != "000" && weighted_digit_sum(c, {4, 3, 2, 7, 6, 5, 4, 3, 2, 1}) % 11 == 0;
}

Verdict ec_ruc(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  std::uint32_t province = num(c, 0, 2);
  if (!((province >= 1 && province <= 24) || province == 30 || province == 50)) return fail(K::InvalidComponent);
  bool ok = false;
  switch (c[2]) {
    // Third digits 6 and 9 each accept either of two schemes, so one failed sum does not settle
    // the matter. Digits 0 to 5 have the natural scheme alone.
    case '6': ok = ec_public_ok(c) || ec_natural_ok(c); break;
    case '9': ok = ec_juridical_ok(c) || ec_public_ok(c); break;
    case '7': case '8': return fail(K::InvalidComponent);
    default: ok = ec_natural_ok(c); break;
  }
  return ok ? kPass : fail(K::InvalidChecksum);
}

Verdict ee_registrikood(std::string_view c) {
  if (auto v = fixed_digits(c, {8})) return v;
  if (!one_of(c[0], "1789")) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {1, 2, 3, 4, 5, 6, 7}) % 11;
  // A remainder of 10 is no digit, so the sum is repeated with weights shifted by two; a second 10
  // counts as 0. Example: 1234567 sums to 140, remainder 8, with no second round needed.
  if (r == 10) {
    r = weighted_digit_sum(c, {3, 4, 5, 6, 7, 8, 9}) % 11;
    if (r == 10) r = 0;
  }
  if (r != dv(c, 7)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict eg_tn(std::string_view c) { return fixed_digits(c, {9}); }

// --- eu.vat: the two-letter prefix names the national record that decides.

struct VatCountry {
  std::string_view prefix, id;
};
// Two prefixes, EL and GR, share one national record. Each prefix appears once, so the order of
// the rows does not matter.
constexpr VatCountry kVatCountries[] = {
    {"AT", "at.uid"}, {"BE", "be.vat"}, {"BG", "bg.vat"}, {"CY", "cy.vat"}, {"CZ", "cz.dic"},
    {"DE", "de.vat"}, {"DK", "dk.vat"}, {"EE", "ee.vat"}, {"EL", "gr.vat"}, {"GR", "gr.vat"},
    {"ES", "es.vat"}, {"FI", "fi.vat"}, {"FR", "fr.tva"}, {"HR", "hr.vat"}, {"HU", "hu.vat"},
    {"IE", "ie.vat"}, {"IT", "it.iva"}, {"LT", "lt.vat"}, {"LU", "lu.vat"}, {"LV", "lv.vat"},
    {"MT", "mt.vat"}, {"NL", "nl.vat"}, {"PL", "pl.nip"}, {"PT", "pt.vat"}, {"RO", "ro.vat"},
    {"SE", "se.vat"}, {"SI", "si.vat"}, {"SK", "sk.dic"}, {"XI", "gb.vat"},
};

Verdict eu_vat(std::string_view c) {
  // At least one character must follow the prefix, so the national record is not handed an empty
  // text.
  if (c.size() < 3 || !is_ascii_upper(c[0]) || !is_ascii_upper(c[1])) return fail(K::InvalidFormat);
  std::string_view target;
  for (const VatCountry& v : kVatCountries)
    if (v.prefix == c.substr(0, 2)) target = v.id;
  if (target.empty()) return fail(K::InvalidComponent);
  const IdentifierSpec* spec = find_identifier_spec(target);
  // A listed prefix whose record is not registered is refused just like an unknown prefix.
  if (!spec) return fail(K::InvalidComponent);
  // The national check gets the number without its two-letter prefix.
  auto r = spec->validate(c.substr(2));
  if (!r) return r.error();  // the national record's own error, unchanged
  return kPass;
}

Verdict fr_nif(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  if (c[0] > '3') return fail(K::InvalidComponent);
  // The last three digits equal the first ten modulo 511, so they run from 000 to 510. Example:
  // 3023217600 leaves 53, so 053 follows.
  if (decimal_value(c.substr(0, 10)) % 511 != num(c, 10, 13)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict gb_sedol(std::string_view c) {
  // Digits, then the consonants; each vowel's place is held by a blank.
  static constexpr std::string_view kAlphabet = "0123456789 BCD FGH JKLMN PQRST VWXYZ";
  if (c.size() != 7) return fail(K::InvalidLength);
  for (char x : c)
    if (!one_of(x, kAlphabet)) return fail(K::InvalidFormat);
  // A value that starts with a digit must be digits throughout; letters are allowed later on only
  // after a leading letter.
  if (is_ascii_digit(c[0]) && !digits_in(c, 1, 7)) return fail(K::InvalidFormat);
  static constexpr std::uint32_t kWeights[6] = {1, 3, 1, 7, 3, 9};
  std::uint32_t t = 0;
  // A character's value is its place in kAlphabet, and the blanks keep the count in step with the
  // full alphabet, so B is 11 and F is 15. Example: 026349 sums to 126, check digit 4.
  for (std::size_t i = 0; i < 6; ++i) t += static_cast<std::uint32_t>(kAlphabet.find(c[i])) * kWeights[i];
  if (!is_ascii_digit(c[6]) || (10 - t % 10) % 10 != dv(c, 6)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict gb_utr(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  std::uint32_t r = weighted_digit_sum(c.substr(1), {6, 7, 8, 9, 10, 5, 4, 3, 2}) % 11;
  // The check digit leads the number and is looked up by remainder; the string has one entry for
  // each remainder from 0 to 10. Example: 955839661 sums to 320, remainder 1, so the first digit
  // is 1.
  if (std::string_view("21987654321")[r] != c[0]) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict ge_pin(std::string_view c) { return fixed_digits(c, {9, 11}); }

Verdict gh_tin(std::string_view c) {
  if (c.size() != 11) return fail(K::InvalidLength);
  if (!one_of(c[0], "CGPQV") || c.substr(1, 2) != "00" || !digits_in(c, 3, 10) ||
      !(is_ascii_digit(c[10]) || c[10] == 'X'))
    return fail(K::InvalidFormat);
  std::uint32_t s = 0;
  // Each digit is weighted by its own index; the leading letter stays out of the sum. Example:
  // C000080356 gives 40 + 21 + 40 + 54 = 155, remainder 1, check character 1.
  for (std::size_t i = 1; i <= 9; ++i) s += dv(c, i) * static_cast<std::uint32_t>(i);
  std::uint32_t r = s % 11;
  char check = r == 10 ? 'X' : static_cast<char>('0' + r);
  if (check != c[10]) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict gr_amka(std::string_view c) {
  if (auto v = fixed_digits(c, {11})) return v;
  std::uint32_t day = num(c, 0, 2), month = num(c, 2, 4), yy = num(c, 4, 6);
  // The number does not say its century, so a date valid in either one passes. The choice matters
  // for 290200 alone: 1900 had no 29 February, 2000 had one.
  if (!is_civil_date(1900 + yy, month, day) && !is_civil_date(2000 + yy, month, day))
    return fail(K::InvalidComponent);
  if (!luhn_valid(c)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict gt_nit(std::string_view c) {
  if (c.size() < 2 || c.size() > 12) return fail(K::InvalidLength);
  const std::size_t last = c.size() - 1;
  if (!digits_in(c, 0, last) || !(is_ascii_digit(c[last]) || c[last] == 'K')) return fail(K::InvalidFormat);
  std::uint32_t s = 0;
  // Weights fall from the full length down to 2, so they depend on how many digits there are.
  // Example: 576937 with its check character has length 7 and sums to 166, remainder 1, which
  // gives 10, written K.
  for (std::size_t i = 0; i < last; ++i) s += dv(c, i) * static_cast<std::uint32_t>(c.size() - i);
  std::uint32_t a = (11 - s % 11) % 11;
  char check = a == 10 ? 'K' : static_cast<char>('0' + a);
  if (check != c[last]) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict hk_hkid(std::string_view c) {
  if (!length_is(c, {8, 9})) return fail(K::InvalidLength);
  // Six digits and the check character take seven places, which leaves one or two leading letters.
  const std::size_t letters = c.size() - 7;
  const std::size_t last = c.size() - 1;
  if (!letters_in(c, 0, letters) || !digits_in(c, letters, last) || !(is_ascii_digit(c[last]) || c[last] == 'A'))
    return fail(K::InvalidFormat);
  // The body is eight characters: a short number is led by a blank (value 36).
  std::uint32_t s = c.size() == 8 ? 36 * 9 : 0;
  // Starting at 8 or 9 makes the last body digit weigh 2 in both lengths. Example: A123456 gives
  // 324 for the blank, 80 for A and 77 for the digits; 481 leaves 8, so the check character is 3.
  std::uint32_t weight = c.size() == 8 ? 8 : 9;
  for (std::size_t i = 0; i < last; ++i, --weight) {
    std::uint32_t value = is_ascii_digit(c[i]) ? dv(c, i) : static_cast<std::uint32_t>(c[i] - 'A') + 10;
    s += value * weight;
  }
  std::uint32_t r = s % 11;
  char check = r == 0 ? '0' : r == 1 ? 'A' : static_cast<char>('0' + (11 - r));
  if (check != c[last]) return fail(K::InvalidChecksum);
  return kPass;
}

constexpr std::array<std::uint32_t, 33> kNpwpProvinces = {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 31,
                                                          32, 33, 34, 35, 36, 51, 52, 53, 61, 62, 63,
                                                          64, 71, 72, 73, 74, 75, 76, 81, 82, 91, 94};

Verdict id_npwp(std::string_view c) {
  if (!all_ascii_digits(c)) return fail(K::InvalidFormat);
  if (!length_is(c, {15, 16})) return fail(K::InvalidLength);
  if (c.size() == 15) return luhn_valid(c.substr(0, 9)) ? kPass : fail(K::InvalidChecksum);
  // The 16-digit form with a leading 0 is the 15-digit number moved one place, so the same nine
  // digits are tested from index 1.
  if (c[0] == '0') return luhn_valid(c.substr(1, 9)) ? kPass : fail(K::InvalidChecksum);
  // A personal number: province, then the holder's birth date (women's days +40).
  std::uint32_t province = num(c, 0, 2);
  if (std::find(kNpwpProvinces.begin(), kNpwpProvinces.end(), province) == kNpwpProvinces.end())
    return fail(K::InvalidComponent);
  std::uint32_t day = num(c, 6, 8), month = num(c, 8, 10), yy = num(c, 10, 12);
  // Only 41 to 71 is lowered, so 45 becomes 5, while 35 stays as it is and fails the date test.
  if (day >= 41 && day <= 71) day -= 40;
  if (!is_civil_date(1900 + yy, month, day) && !is_civil_date(2000 + yy, month, day))
    return fail(K::InvalidComponent);
  return kPass;
}

Verdict il_idnr(std::string_view c) {
  if (c.size() > 9) return fail(K::InvalidLength);
  // All zeros would pass the Luhn sum, so they are refused here. An empty text also ends here,
  // since the search finds no other character.
  if (!all_ascii_digits(c) || c.find_first_not_of('0') == std::string_view::npos) return fail(K::InvalidFormat);
  if (!luhn_valid(c)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict in_aadhaar(std::string_view c) {
  if (auto v = fixed_digits(c, {12})) return v;
  if (c[0] == '0' || c[0] == '1') return fail(K::InvalidComponent);
  // Compares the first six digits with the last six read backwards, which refuses palindromes such
  // as 234567765432.
  if (std::equal(c.begin(), c.begin() + 6, c.rbegin())) return fail(K::InvalidFormat);
  if (!verhoeff_valid(c)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict in_gstin(std::string_view c) {
  if (c.size() != 15) return fail(K::InvalidLength);
  if (!digits_in(c, 0, 2) || !letters_in(c, 2, 7) || !digits_in(c, 7, 11) || !is_ascii_upper(c[11]) ||
      !is_ascii_alnum(c[12]) || c[13] != 'Z' || !is_ascii_alnum(c[14]))
    return fail(K::InvalidFormat);
  std::uint32_t state = num(c, 0, 2);
  if (state < 1 || state > 37 || c[12] == '0') return fail(K::InvalidComponent);
  std::uint32_t total = 0;
  // The Luhn scheme in base 36, walked from the right with the check character at k = 0 undoubled.
  // Letters count from A = 10.
  for (std::size_t k = 0; k < 15; ++k) {
    char x = c[14 - k];
    std::uint32_t value;
    if (is_ascii_digit(x))
      value = static_cast<std::uint32_t>(x - '0');
    else if (is_ascii_upper(x))
      value = static_cast<std::uint32_t>(x - 'A') + 10;
    else
      return fail(K::InvalidFormat);
    if (k % 2 == 1) {
      value *= 2;
      // Taking off 35 equals adding the two base-36 digits of the doubled value: Z is 35, doubled
      // 70, which is 1 and 34, so 35.
      if (value >= 36) value -= 35;
    }
    total += value;
  }
  if (total % 36 != 0) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict in_pan(std::string_view c) {
  if (c.size() != 10) return fail(K::InvalidLength);
  if (!letters_in(c, 0, 5) || !digits_in(c, 5, 9) || !is_ascii_upper(c[9])) return fail(K::InvalidFormat);
  if (!one_of(c[3], "ABCFGHJLPT")) return fail(K::InvalidComponent);
  return kPass;
}

Verdict iq_nid(std::string_view c) { return fixed_digits(c, {12}); }

Verdict ir_nid(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  // A repeated digit would pass the sum below: the weights add up to 54, so 1111111111 leaves 10
  // and gets check digit 1. Hence the separate test.
  if (c.find_first_not_of(c[0]) == std::string_view::npos) return fail(K::InvalidFormat);
  std::uint32_t r = weighted_digit_sum(c, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  std::uint32_t check = r < 2 ? r : 11 - r;
  if (check != dv(c, 9)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict is_kennitala(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  std::uint32_t r = weighted_digit_sum(c, {3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 1 would ask for check digit 10, so such a number is refused outright. The check
  // digit is the ninth; the tenth holds the century.
  if (r == 1 || (r == 0 ? 0 : 11 - r) != dv(c, 8)) return fail(K::InvalidChecksum);
  std::uint32_t century = c[9] == '9' ? 1900 : c[9] == '0' ? 2000 : 0;
  if (century == 0) return fail(K::InvalidComponent);
  std::uint32_t day = num(c, 0, 2);
  if (day >= 41 && day <= 71) day -= 40;  // a company's code
  if (!is_civil_date(century + num(c, 4, 6), num(c, 2, 4), day)) return fail(K::InvalidComponent);
  return kPass;
}

Verdict is_vsk(std::string_view c) { return fixed_digits(c, {5, 6}); }

Verdict jp_cn(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  std::uint32_t s = 0;
  for (std::size_t i = 1; i < 13; ++i) s += dv(c, i) * ((12 - i) % 2 == 0 ? 1 : 2);
  // The check digit comes first and runs from 1 to 9, so a leading 0 cannot pass. Weights
  // alternate 1 and 2 from the right. Example: 835678256246 sums to 94, remainder 4, check digit
  // 5.
  if (9 - s % 9 != dv(c, 0)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict jp_mynumber(std::string_view c) {
  if (auto v = fixed_digits(c, {12})) return v;
  std::uint32_t r = weighted_digit_sum(c, {6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  if (mod11_low_zero(r) != dv(c, 11)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict kr_brn(std::string_view c) {
  if (auto v = fixed_digits(c, {10})) return v;
  // Three fields are tested for a lowest value: the first three digits from 101, the next two and
  // the following four not all zero. The last digit is not checked.
  if (num(c, 0, 3) < 101 || c.substr(3, 2) == "00" || c.substr(5, 4) == "0000") return fail(K::InvalidComponent);
  return kPass;
}

Verdict kr_rrn(std::string_view c) {
  if (auto v = fixed_digits(c, {13})) return v;
  // This century table must match the one in the birth-data reader, or a number could validate
  // under one year and be read as another.
  std::uint32_t century = one_of(c[6], "09") ? 1800 : one_of(c[6], "1256") ? 1900 : 2000;
  if (!is_civil_date(century + num(c, 0, 2), num(c, 2, 4), num(c, 4, 6))) return fail(K::InvalidComponent);
  if (num(c, 7, 9) > 96) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5}) % 11;
  // The final % 10 folds the two-digit results: remainder 0 gives 11 and so 1, remainder 1 gives
  // 10 and so 0.
  if ((11 - r) % 10 != dv(c, 12)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict kw_civil(std::string_view c) {
  if (auto v = fixed_digits(c, {12})) return v;
  std::uint32_t century = c[0] == '2' ? 1900 : c[0] == '3' ? 2000 : 0;
  if (century == 0) return fail(K::InvalidComponent);
  if (!is_civil_date(century + num(c, 1, 3), num(c, 3, 5), num(c, 5, 7))) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2}) % 11;
  // r = 1 asks for 10, which no digit matches.
  if ((r == 0 ? 0 : 11 - r) != dv(c, 11)) return fail(K::InvalidChecksum);
  return kPass;
}

Verdict kz_iin(std::string_view c) {
  if (auto v = fixed_digits(c, {12})) return v;
  if (c[6] < '1' || c[6] > '6') return fail(K::InvalidComponent);
  // Digits pair up by century: 1 and 2 the 1800s, 3 and 4 the 1900s, 5 and 6 the 2000s. The range
  // test above keeps other digits from falling into the last case.
  std::uint32_t century = c[6] <= '2' ? 1800 : c[6] <= '4' ? 1900 : 2000;
  if (!is_civil_date(century + num(c, 0, 2), num(c, 2, 4), num(c, 4, 6))) return fail(K::InvalidComponent);
  std::uint32_t r = weighted_digit_sum(c, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) % 11;
  if (r == 10) {
    // The second round uses the same weights rotated by two places; if it leaves 10 again, the
    // check digit is 0.
    r = weighted_digit_sum(c, {3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2}) % 11;
    if (r == 10) r = 0;
  }
  if (r != dv(c, 11)) return fail(K::InvalidChecksum);
  return kPass;
}

constexpr AdditionalRoute kRoutes[] = {
    {"ec.ruc", ec_ruc},         {"ee.registrikood", ee_registrikood}, {"eg.tn", eg_tn},
    {"eu.vat", eu_vat},         {"fr.nif", fr_nif},                   {"gb.sedol", gb_sedol},
    {"gb.utr", gb_utr},         {"ge.pin", ge_pin},                   {"gh.tin", gh_tin},
    {"gr.amka", gr_amka},       {"gt.nit", gt_nit},                   {"hk.hkid", hk_hkid},
    {"id.npwp", id_npwp},       {"il.idnr", il_idnr},                 {"in.aadhaar", in_aadhaar},
    {"in.gstin", in_gstin},     {"in.pan", in_pan},                   {"iq.nid", iq_nid},
    {"ir.nid", ir_nid},         {"is.kennitala", is_kennitala},       {"is.vsk", is_vsk},
    {"jp.cn", jp_cn},           {"jp.mynumber", jp_mynumber},         {"kr.brn", kr_brn},
    {"kr.rrn", kr_rrn},         {"kw.civil", kw_civil},               {"kz.iin", kz_iin},
};

}  // namespace

AdditionalCheck additional_check_e_k(std::string_view id) { return find_route(kRoutes, id); }

}  // namespace vk::identifiers
