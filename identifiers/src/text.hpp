// Text helpers shared by every identifier family: cleaning with look-alike
// folding, digit extraction, prefix stripping, case mapping, slicing on
// character boundaries and the civil-date rules.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/errors/message.hpp"
#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

// Trims Unicode White_Space from both ends, folds look-alike characters
// (unusual spaces, dashes, dots, slashes, fullwidth digits) to ASCII, drops
// zero-width spaces and byte order marks, then drops every character equal to
// one of `remove`. Case is kept. Ill-formed bytes are kept as they are.
std::string clean_identifier(std::string_view value, std::u32string_view remove);

// Digit values of a text made only of ASCII digits; empty otherwise.
std::vector<std::uint32_t> identifier_digits(std::string_view text);

// Cleans, then drops a leading two-letter `prefix` matched ignoring ASCII case.
std::string strip_country_prefix(std::string_view value, std::u32string_view remove,
                                 std::string_view prefix);

struct CivilDate {
  std::uint32_t year;
  std::uint32_t month;
  std::uint32_t day;
};
// Today's UTC date from the real-time clock; 1970-01-01 before the epoch.
CivilDate current_civil_date();
// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::int64_t days);
// Month 1 to 12 and day 1 to the month's length (Gregorian leap rule).
bool is_civil_date(std::uint32_t year, std::uint32_t month, std::uint32_t day);
bool is_leap_year(std::uint32_t year);

// Bytes [start, end) clamped to the text; empty when end < start or a bound
// does not fall on a character boundary.
std::string_view slice_or_empty(std::string_view text, std::size_t start, std::size_t end);

// Whether the first two characters are ASCII digits.
bool starts_with_two_digits(std::string_view text);

// Position of the first occurrence of `c` in an ASCII alphabet.
std::optional<std::size_t> alphabet_position(std::string_view alphabet, char32_t c);

// Full Unicode case mappings of a whole string (ASCII mapping only for text
// that is not valid UTF-8).
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// ASCII-only case mappings.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// The characters of a text, each as its bytes (an ill-formed byte alone).
std::vector<std::string_view> split_chars(std::string_view text);

// Unicode white space trimmed from both ends.
std::string_view trim_white_space(std::string_view text);

// A cursor that hands out the characters of a string a few at a time.
class CharCursor {
 public:
  explicit CharCursor(std::string_view text) : text_(text) {}
  // Up to n characters from where the last call stopped (fewer at the end).
  std::string take_chars(std::size_t n);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_ascii_letter(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
inline bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }
bool all_ascii_digits(std::string_view text);  // false for the empty text

// The number written by ASCII digits (no overflow check: callers pass short fields).
std::uint64_t decimal_value(std::string_view digits);

// Separator sets, as code points.
inline constexpr std::u32string_view kSepSpace = U" ";
inline constexpr std::u32string_view kSepDash = U" -";
inline constexpr std::u32string_view kSepDashDot = U" -.";
inline constexpr std::u32string_view kSepAll = U" -/.";

// Fills a template's "{}" placeholders with the pieces in order: the one
// template filler of the program.
using vk::core::fill_template;

}  // namespace vk::identifiers
