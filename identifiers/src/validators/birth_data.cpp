// Birth date and sex read from valid legacy personal identifiers.
#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

// The decimal number written by characters [a, b) of t, when they all are
// ASCII digits.
std::optional<std::uint32_t> number(const std::vector<std::string_view>& t, std::size_t a, std::size_t b) {
  // An empty range counts as a failure, as does one that runs past the text; neither yields 0.
  if (b > t.size() || a >= b) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (t[i].size() != 1 || !is_ascii_digit(t[i][0])) return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(t[i][0] - '0');
  }
  return v;
}

std::optional<bool> even_digit(const std::vector<std::string_view>& t, std::size_t k) {
  auto d = number(t, k, k + 1);
  if (!d) return std::nullopt;
  return *d % 2 == 0;
}

char char_at(const std::vector<std::string_view>& t, std::size_t k) {
  return k < t.size() && t[k].size() == 1 ? t[k][0] : '\0';
}

// Readers fill what they can and leave the rest empty. make gives a result only when all four are
// present, so a reader can give up early by returning f as it is.
struct Fields {
  std::optional<std::uint32_t> year, month, day;
  std::optional<bool> female;
};

std::optional<BirthData> make(const Fields& f) {
  if (!f.year || !f.month || !f.day || !f.female) return std::nullopt;
  // Readers subtract month offsets in unsigned arithmetic, so an unexpected month can wrap: 15 -
  // 20 becomes 4294967291. Without this test the cast would keep only the low byte, 251.
  if (*f.month > 255 || *f.day > 255) return std::nullopt;
  return BirthData{*f.year, static_cast<std::uint8_t>(*f.month), static_cast<std::uint8_t>(*f.day),
                   *f.female ? BirthSex::Female : BirthSex::Male};
}

std::optional<std::uint32_t> plus(std::optional<std::uint32_t> a, std::uint32_t b) {
  if (!a) return std::nullopt;
  return *a + b;
}

Fields cz_rc(const std::vector<std::string_view>& t) {
  Fields f;
  auto yy = number(t, 0, 2);
  auto mm = number(t, 2, 4);
  if (!yy || !mm) return f;
  // The length decides how the two-digit year is read: 85 gives 1885 in the nine-character form
  // and 1985 otherwise, 45 gives 1945 or 2045.
  if (t.size() == 9)
    f.year = (*yy >= 80 ? 1800 : 1900) + *yy;
  else
    f.year = (*yy < 54 ? 2000 : 1900) + *yy;
  std::uint32_t m = *mm;
  // The order matters: 71 goes to 21 and then to 1. With the tests exchanged, 51 would end as 31
  // and not as 1.
  if (m >= 51) m -= 50;
  if (m >= 21) m -= 20;
  f.month = m;
  f.day = number(t, 4, 6);
  f.female = *mm >= 51;
  return f;
}

Fields ee_ik(const std::vector<std::string_view>& t) {
  Fields f;
  auto g = number(t, 0, 1);
  if (!g || *g < 1 || *g > 8) return f;
  // Index 0 only fills the place, since the range test above keeps g within 1 to 8. Digit 5 with
  // year 03 gives 2003, and male because 5 is odd.
  static constexpr std::uint32_t kCentury[9] = {0, 1800, 1800, 1900, 1900, 2000, 2000, 2100, 2100};
  f.year = plus(number(t, 1, 3), kCentury[*g]);
  f.month = number(t, 3, 5);
  f.day = number(t, 5, 7);
  f.female = *g % 2 == 0;
  return f;
}

Fields cn_ric(const std::vector<std::string_view>& t) {
  Fields f;
  // The 18-character form carries a four-digit year. The other has two digits, read as 19xx, which
  // moves the later fields two places to the left.
  if (t.size() == 18) {
    f.year = number(t, 6, 10);
    f.month = number(t, 10, 12);
    f.day = number(t, 12, 14);
    f.female = even_digit(t, 16);
  } else {
    f.year = plus(number(t, 6, 8), 1900);
    f.month = number(t, 8, 10);
    f.day = number(t, 10, 12);
    f.female = even_digit(t, 14);
  }
  return f;
}

Fields dk_cpr(const std::vector<std::string_view>& t) {
  Fields f;
  auto yy = number(t, 4, 6);
  auto c = number(t, 6, 7);
  if (!yy || !c) return f;
  // The seventh digit and the year choose the century together: 0 to 3 mean 19xx, 4 and 9 split at
  // year 37, 5 to 8 at year 58. Digit 5 with year 57 gives 2057, with year 58 it gives 1858.
  std::uint32_t century = *c <= 3 ? 1900 : (*c == 4 || *c == 9) ? (*yy < 37 ? 2000 : 1900) : (*yy < 58 ? 2000 : 1800);
  f.year = century + *yy;
  f.month = number(t, 2, 4);
  f.day = number(t, 0, 2);
  f.female = even_digit(t, 8);
  return f;
}

Fields fr_nir(const std::vector<std::string_view>& t) {
  Fields f;
  auto yy = number(t, 1, 3);
  if (!yy) return f;
  f.year = (*yy < 27 ? 2000 : 1900) + *yy;
  f.month = number(t, 3, 5);
  // Only year and month are read from the number, so the day is set to 1; left empty, it would
  // make the whole result empty.
  f.day = 1;
  f.female = char_at(t, 0) != '1';
  return f;
}

Fields ro_cnp(const std::vector<std::string_view>& t) {
  Fields f;
  auto g = number(t, 0, 1);
  if (!g) return f;
  std::uint32_t century = (*g == 3 || *g == 4) ? 1800 : (*g == 5 || *g == 6) ? 2000 : 1900;
  f.year = plus(number(t, 1, 3), century);
  f.month = number(t, 3, 5);
  f.day = number(t, 5, 7);
  f.female = *g % 2 == 0;
  return f;
}

Fields fi_hetu(const std::vector<std::string_view>& t) {
  Fields f;
  char sign = char_at(t, 6);
  std::uint32_t century = sign == '+' ? 1800 : sign == '-' ? 1900 : sign == 'A' ? 2000 : 0;
  if (century == 0) return f;
  f.year = plus(number(t, 4, 6), century);
  f.month = number(t, 2, 4);
  f.day = number(t, 0, 2);
  f.female = even_digit(t, 9);
  return f;
}

Fields pl_pesel(const std::vector<std::string_view>& t) {
  Fields f;
  auto m = number(t, 2, 4);
  if (!m) return f;
  std::uint32_t century, month;
  // The month carries the century as an offset: 81 is January of 18xx, 1 of 19xx, 21 of 20xx, 41
  // of 21xx and 61 of 22xx. Values above 80 must be taken first, or the last branch would claim
  // them.
  if (*m > 80) {
    century = 1800;
    month = *m - 80;
  } else if (*m < 13) {
    century = 1900;
    month = *m;
  } else if (*m <= 32) {
    century = 2000;
    month = *m - 20;
  } else if (*m <= 52) {
    century = 2100;
    month = *m - 40;
  } else {
    century = 2200;
    month = *m - 60;
  }
  f.year = plus(number(t, 0, 2), century);
  f.month = month;
  f.day = number(t, 4, 6);
  f.female = even_digit(t, 9);
  return f;
}

Fields se_personnummer(const std::vector<std::string_view>& t) {
  Fields f;
  const std::size_t n = t.size();
  if (n < 2) return f;
  if (n == 13) {
    f.year = number(t, 0, 4);
    f.month = number(t, 4, 6);
    f.day = number(t, 6, 8);
  } else {
    auto yy = number(t, 0, 2);
    if (!yy) return f;
    std::uint32_t year = (*yy < 27 ? 2000 : 1900) + *yy;
    // A plus sign before the last four digits moves the year back a century: 12 is first read as
    // 2012 and becomes 1912.
    if (n >= 5 && char_at(t, n - 5) == '+') year -= 100;
    f.year = year;
    f.month = number(t, 2, 4);
    f.day = number(t, 4, 6);
  }
  f.female = even_digit(t, n - 2);
  return f;
}

Fields it_codice_fiscale(const std::vector<std::string_view>& t) {
  Fields f;
  if (t.size() != 16) return f;
  // Letters may stand in for digits: L to V follow the ten digits here, so position % 10 gives 0
  // for L and 9 for V.
  static constexpr std::string_view kDigits = "0123456789LMNPQRSTUV";
  auto digit = [&](std::size_t k) -> std::optional<std::uint32_t> {
    auto p = alphabet_position(kDigits, static_cast<unsigned char>(char_at(t, k)));
    if (!p || char_at(t, k) == '\0') return std::nullopt;
    return static_cast<std::uint32_t>(*p % 10);
  };
  auto y1 = digit(6), y2 = digit(7), d1 = digit(9), d2 = digit(10);
  auto month = alphabet_position("ABCDEHLMPRST", static_cast<unsigned char>(char_at(t, 8)));
  if (!y1 || !y2 || !d1 || !d2 || !month || char_at(t, 8) == '\0') return f;
  std::uint32_t yy = 10 * *y1 + *y2;
  f.year = (yy < 27 ? 2000 : 1900) + yy;
  f.month = static_cast<std::uint32_t>(*month) + 1;
  std::uint32_t dd = 10 * *d1 + *d2;
  // Women have 40 added to the day, so 45 means the 5th and female.
  f.day = dd >= 41 ? dd - 40 : dd;
  f.female = dd >= 41;
  return f;
}

}  // namespace

std::optional<BirthData> legacy_identifier_birth_data(std::string_view id, std::string_view value) {
  Fields (*reader)(const std::vector<std::string_view>&) = nullptr;
  if (id == "cz.rc") reader = cz_rc;
  else if (id == "ee.ik") reader = ee_ik;
  else if (id == "cn.ric") reader = cn_ric;
  else if (id == "dk.cpr") reader = dk_cpr;
  else if (id == "fr.nir") reader = fr_nir;
  else if (id == "ro.cnp") reader = ro_cnp;
  else if (id == "fi.hetu") reader = fi_hetu;
  else if (id == "pl.pesel") reader = pl_pesel;
  else if (id == "se.personnummer") reader = se_personnummer;
  else if (id == "it.codiceFiscale") reader = it_codice_fiscale;
  if (!reader) return std::nullopt;
  // Validation comes first because the readers use fixed positions in the compact text. compact
  // owns the characters that the split views refer to and must last until make has copied the
  // numbers out.
  auto compact = validate_legacy_identifier(id, value);
  if (!compact) return std::nullopt;
  return make(reader(split_chars(*compact)));
}

}  // namespace vk::identifiers
