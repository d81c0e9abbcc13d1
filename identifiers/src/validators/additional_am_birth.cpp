// Birth data of the additional personal numbers "ba.jmbg" to "my.nric": each
// reader validates first, then reads fixed fields of the compact value.
#include "../core_ops.hpp"
#include "additional_am_rules.hpp"

namespace vk::identifiers {

namespace {

using namespace am;

// Reads fields of a validated compact value. A digit counts its byte less
// "0" (0 for a byte below "0"); a field outside the value, or cutting a
// character, makes the reading fail.
class Fields {
 public:
  explicit Fields(std::string_view v) : v_(v) {}
  bool ok() const { return ok_; }
  // Reads the half-open byte range a to b. A short piece marks the whole reading as failed and
  // counts as 0, so callers can chain several reads and leave the test to make().
  std::uint32_t number(std::size_t a, std::size_t b) {
    std::string_view f = byte_piece(v_, a, b);
    if (f.size() != b - a) {
      ok_ = false;
      return 0;
    }
    std::uint32_t n = 0;
    for (char c : f) n = n * 10 + (c < '0' ? 0 : static_cast<std::uint32_t>(c - '0'));
    return n;
  }
  // Past the end this gives a NUL byte and leaves ok_ alone, so callers must compare or
  // range-check the result themselves.
  char at(std::size_t i) const { return i < v_.size() ? v_[i] : '\0'; }
  std::size_t size() const { return v_.size(); }

 private:
  std::string_view v_;
  bool ok_ = true;
};

// Takes f by reference: the number() calls in a caller's argument list all finish before the body
// runs, so ok() sees every read, in whatever order they happened. The 255 limits keep the
// narrowing to one byte lossless.
std::optional<BirthData> make(Fields& f, std::uint32_t year, std::uint32_t month, std::uint32_t day, BirthSex sex) {
  if (!f.ok() || month > 255 || day > 255) return std::nullopt;
  return BirthData{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day), sex};
}

BirthSex female_if(bool female) { return female ? BirthSex::Female : BirthSex::Male; }
bool odd_digit(char c) { return ((c < '0' ? 0 : c - '0') & 1) != 0; }

std::optional<BirthData> read_birth(std::string_view id, std::string_view v) {
  Fields f(v);
  if (id == "ba.jmbg") {
    if (v.size() < 12) return std::nullopt;
    // Three year digits: 985 gives 1985, 003 gives 2003. The split at 900 must stay the same as in
    // ba_jmbg, which checked the date.
    std::uint32_t y = f.number(4, 7);
    return make(f, y >= 900 ? y + 1000 : y + 2000, f.number(2, 4), f.number(0, 2), female_if(f.number(9, 12) >= 500));
  }
  if (id == "bg.egn") {
    if (v.size() < 6) return std::nullopt;
    std::uint32_t yy = f.number(0, 2), m = f.number(2, 4), day = f.number(4, 6);
    // The month field carries the century: 52 means December of 20yy, 32 December of 18yy, 12
    // December of 19yy.
    std::uint32_t year = m > 40 ? 2000 + yy : m >= 21 ? 1800 + yy : 1900 + yy;
    std::uint32_t month = m > 40 ? m - 40 : m >= 21 ? m - 20 : m;
    return make(f, year, month, day, female_if(v.size() >= 9 && odd_digit(v[8])));
  }
  if (id == "cu.ni") {
    if (v.size() < 7) return std::nullopt;
    char c = v[6];
    std::uint32_t century = c >= '0' && c <= '5' ? 1900 : c >= '6' && c <= '8' ? 2000 : c == '9' ? 1800 : 0;
    if (century == 0) return std::nullopt;
    return make(f, century + f.number(0, 2), f.number(2, 4), f.number(4, 6),
                female_if(v.size() >= 10 && odd_digit(v[9])));
  }
  if (id == "kr.rrn") {
    char d = f.at(6);
    if (!is_ascii_digit(d)) return std::nullopt;
    std::uint32_t century = one_of(d, "09") ? 1800 : one_of(d, "1256") ? 1900 : 2000;
    return make(f, century + f.number(0, 2), f.number(2, 4), f.number(4, 6), odd_digit(d) ? BirthSex::Male : BirthSex::Female);
  }
  if (id == "kw.civil") {
    // kw_civil lets through just 2 and 3 as the first digit, so the other case here is 3.
    std::uint32_t century = f.at(0) == '2' ? 1900 : 2000;
    return make(f, century + f.number(1, 3), f.number(3, 5), f.number(5, 7), BirthSex::Unspecified);
  }
  if (id == "kz.iin") {
    char d = f.at(6);
    if (d < '1' || d > '6') return std::nullopt;
    std::uint32_t century = d <= '2' ? 1800 : d <= '4' ? 1900 : 2000;
    return make(f, century + f.number(0, 2), f.number(2, 4), f.number(4, 6), odd_digit(d) ? BirthSex::Male : BirthSex::Female);
  }
  if (id == "lk.nic") {
    // Rewriting first lets one set of offsets serve both forms of the number. The reader g views
    // the string held by n, so n must outlive it.
    auto n = lk_nic_to_new_format(v);
    if (!n) return std::nullopt;
    Fields g(*n);
    std::uint32_t year = g.number(0, 4), d = g.number(4, 7);
    // Women's days are raised by 500: 645 is a woman born on day 145 of the year.
    bool female = d > 500;
    auto md = month_of_day_of_year(year, female ? d - 500 : d);
    if (!md) return std::nullopt;
    return make(g, year, md->month, md->day, female_if(female));
  }
  if (id == "mx.curp") {
    if (v.size() < 17) return std::nullopt;
    // A digit at index 16 puts the year in the 1900s, a letter in the 2000s: year digits 05 give
    // 1905 or 2005.
    std::uint32_t century = is_ascii_digit(v[16]) ? 1900 : 2000;
    return make(f, century + f.number(4, 6), f.number(6, 8), f.number(8, 10),
                f.at(10) == 'H' ? BirthSex::Male : BirthSex::Female);
  }
  return std::nullopt;
}

}  // namespace

std::optional<BirthData> additional_identifier_birth_data(std::string_view id, std::string_view value) {
  if (id == "my.nric") return my_nric_birth_data(value);
  auto compact = validate_additional_identifier(id, value);
  if (!compact) return std::nullopt;
  return read_birth(id, *compact);
}

std::optional<BirthData> my_nric_birth_data(std::string_view value) {
  auto compact = validate_additional_identifier("my.nric", value);
  if (!compact) return std::nullopt;
  std::string_view t = *compact;
  Fields f(t);
  if (t.size() < 6) return std::nullopt;
  // Two year digits are placed in the current century, then moved back a hundred years if that
  // lies ahead: with 2025 as the current year, 25 stays 2025 and 30 becomes 1930. The result
  // depends on the clock.
  std::uint32_t today = current_civil_date().year;
  std::uint32_t year = today / 100 * 100 + f.number(0, 2);
  if (year > today) year -= 100;
  BirthSex sex = t.size() >= 12 && odd_digit(t[11]) ? BirthSex::Male : BirthSex::Female;
  return make(f, year, f.number(2, 4), f.number(4, 6), sex);
}

}  // namespace vk::identifiers
