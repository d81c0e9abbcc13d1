/*
 * Turns raw identifier text into a form that can be compared, and supplies the slicing, digit and
 * date rules that go with it. Cleaning trims, folds look-alikes and then removes separators;
 * prefix stripping builds on its result. The walks that decode UTF-8 count an ill-formed byte as
 * one character, so they move forward on bad input too.
 */
#include "text.hpp"

#include <chrono>

#include <vk/text/span.hpp>

#include "vk/unicode.hpp"

namespace vk::identifiers {

namespace {

// Marks a character that cleaning drops; no code point has this value, so
// every real character (NUL included) can be kept.
constexpr char32_t kDropped = 0xFFFFFFFF;

// The look-alike folding of one code point: the ASCII replacement, or
// kDropped to drop the character, or the character itself when no rule
// applies.
char32_t fold_look_alike(char32_t cp) {
  if (cp == 0x00A0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
      cp == 0x3000)
    return U' ';
  if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212 || cp == 0xFE58 || cp == 0xFE63 ||
      cp == 0xFF0D)
    return U'-';
  if (cp == 0x2024 || cp == 0xFE52 || cp == 0xFF0E) return U'.';
  if (cp == 0x2044 || cp == 0xFF0F) return U'/';
  // Fullwidth digits lie in one run, so the offset carries over: 0xFF15 gives '5'.
  if (cp >= 0xFF10 && cp <= 0xFF19) return U'0' + (cp - 0xFF10);
  if (cp == 0x200B || cp == 0xFEFF) return kDropped;
  return cp;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  // One forward walk: the start is the first character that is not white
  // space, the end follows the last such character. Ill-formed bytes count
  // as characters that are not white space.
  std::size_t start = text.size(), end = 0, i = 0;
  while (i < text.size()) {
    auto d = unicode::decode_utf8(text, i);
    std::size_t len = d ? d->len : 1;
    if (!d || !unicode::is_white_space(d->cp)) {
      if (start == text.size()) start = i;
      end = i + len;
    }
    i += len;
  }
  if (start == text.size()) return text.substr(0, 0);
  return text.substr(start, end - start);
}

std::string clean_identifier(std::string_view value, std::u32string_view remove) {
  std::string_view v = trim_white_space(value);
  std::string out;
  out.reserve(v.size());
  std::size_t i = 0;
  while (i < v.size()) {
    auto d = unicode::decode_utf8(v, i);
    if (!d) {  // an ill-formed byte has no rule and is kept
      out.push_back(v[i]);
      ++i;
      continue;
    }
    char32_t folded = fold_look_alike(d->cp);
    // Folding comes before the removal test, so an en dash (0x2013) becomes '-' and is dropped
    // when `remove` has a dash.
    if (folded != kDropped && remove.find(folded) == std::u32string_view::npos) {
      if (folded == d->cp)
        out.append(v.substr(i, d->len));
      else
        unicode::append_utf8(out, folded);
    }
    i += d->len;
  }
  return out;
}

std::vector<std::uint32_t> identifier_digits(std::string_view text) {
  std::vector<std::uint32_t> out;
  out.reserve(text.size());
  for (char c : text) {
    // One other character discards the digits already read; the result is then the same as for
    // empty text.
    if (!is_ascii_digit(c)) return {};
    out.push_back(static_cast<std::uint32_t>(c - '0'));
  }
  return out;
}

std::string strip_country_prefix(std::string_view value, std::u32string_view remove,
                                 std::string_view prefix) {
  // Cleaning comes first, so removed separators within or before the prefix do not hide it. The
  // boundary test keeps the cut from splitting a multi-byte character; a prefix that is not two
  // bytes long does not match.
  std::string cleaned = clean_identifier(value, remove);
  if (cleaned.size() >= 2 && unicode::is_char_boundary(cleaned, 2) &&
      ascii_upper(cleaned.substr(0, 2)) == ascii_upper(prefix))
    cleaned.erase(0, 2);
  return cleaned;
}

// Counts years from 1 March, which puts the leap day last in the year. For day 0, z is 719468, era
// 4, doe 135080, yoe 369 and doy 306; mp 10 then makes it the 1st of January, and the year moves
// from 1969 to 1970.
CivilDate civil_from_days(std::int64_t days) {
  // Eras of 146,097 days counted from 0000-03-01.
  std::int64_t z = days + 719468;
  // Division truncates toward zero, so a negative z is shifted to round down: -1 falls in era -1,
  // which keeps doe in 0 to 146096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  return {static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

CivilDate current_civil_date() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  if (secs < 0) return {1970, 1, 1};
  return civil_from_days(secs / 86400);
}

bool is_leap_year(std::uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool is_civil_date(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  static constexpr std::uint32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // The month was checked above, so the index stays in the table. February 29 passes in 2000 but
  // not in 1900.
  std::uint32_t len = kDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  return day <= len;
}

std::string_view slice_or_empty(std::string_view text, std::size_t start, std::size_t end) {
  // Clamping makes a range past the end give what is there: 2 to 6 of "1234" yields "34".
  start = std::min(start, text.size());
  end = std::min(end, text.size());
  if (!vk::text::is_valid_span(text, start, end)) return {};
  return text.substr(start, end - start);
}

bool starts_with_two_digits(std::string_view text) {
  return text.size() >= 2 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]);
}

std::optional<std::size_t> alphabet_position(std::string_view alphabet, char32_t c) {
  // Must come before the cast to char, which would cut 0x141 down to 0x41 and match 'A'.
  if (c > 0x7F) return std::nullopt;
  auto p = alphabet.find(static_cast<char>(c));
  if (p == std::string_view::npos) return std::nullopt;
  return p;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (is_ascii_lower(c)) c = static_cast<char>(c - 32);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (is_ascii_upper(c)) c = static_cast<char>(c + 32);
  return out;
}

std::string to_upper(std::string_view text) {
  if (unicode::is_ascii(text)) return ascii_upper(text);
  if (!unicode::is_valid_utf8(text)) return ascii_upper(text);
  // The full mapping can change the length: U+00DF becomes SS.
  return unicode::to_uppercase(text);
}

std::string to_lower(std::string_view text) {
  if (unicode::is_ascii(text)) return ascii_lower(text);
  if (!unicode::is_valid_utf8(text)) return ascii_lower(text);
  return unicode::to_lowercase(text);
}

// The pieces are views into text and hold only while its storage does.
std::vector<std::string_view> split_chars(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode_utf8(text, i);
    std::size_t len = d ? d->len : 1;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

// n counts characters, not bytes. At the end of the text the result is empty, which is what stops
// the loop in format_iban.
std::string CharCursor::take_chars(std::size_t n) {
  std::size_t start = pos_;
  for (std::size_t k = 0; k < n && pos_ < text_.size(); ++k) {
    auto d = unicode::decode_utf8(text_, pos_);
    pos_ += d ? d->len : 1;
  }
  return std::string(text_.substr(start, pos_ - start));
}

bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Expects digits alone, the condition all_ascii_digits tests. 407 builds up as 4, 40, 407. Up to
// 19 digits fit; 20 can wrap.
std::uint64_t decimal_value(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

std::string_view generic_message(IdentifierErrorKind kind) noexcept {
  switch (kind) {
    case IdentifierErrorKind::InvalidFormat: return "identifier has an invalid format";
    case IdentifierErrorKind::InvalidLength: return "identifier has an invalid length";
    case IdentifierErrorKind::InvalidChecksum: return "identifier checksum or components are invalid";
    case IdentifierErrorKind::InvalidComponent: return "identifier contains an invalid component";
  }
  return "identifier has an invalid format";
}

}  // namespace vk::identifiers
