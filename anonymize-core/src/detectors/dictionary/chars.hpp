// Character classes and UTF-8 stepping shared by the dictionary detectors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>
#include <vk/unicode.hpp>

namespace vk::core::dictionary {

// An ill-formed byte reads as U+FFFD of one byte.
using vk::text::char_at;
using vk::text::char_before;

using vk::text::is_lower_letter;
using vk::text::is_upper_letter;
inline bool is_space(char32_t c) noexcept { return vk::text::is_white_space_char(c); }
inline bool is_ascii_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
inline bool is_line_break(char32_t c) noexcept { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// The full lowercase form. ASCII text, mostly what the rules ask of, changes
// only A to Z: lowered in a copy byte by byte, without the case tables.
inline std::string lower(std::string_view text) {
  if (!vk::unicode::is_ascii(text)) return vk::unicode::to_lowercase(text);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

inline std::string_view trim_start_space(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    auto d = char_at(s, i);
    if (!is_space(d.cp)) break;
    i += d.len;
  }
  return s.substr(i);
}
inline std::string_view trim_end_space(std::string_view s) noexcept {
  while (!s.empty()) {
    auto d = char_before(s, s.size());
    if (!is_space(d.cp)) break;
    s.remove_suffix(d.len);
  }
  return s;
}
inline std::string_view trim_space(std::string_view s) noexcept { return trim_end_space(trim_start_space(s)); }

// Number of characters.
inline std::size_t char_count(std::string_view s) noexcept { return vk::unicode::code_point_count(s); }


}  // namespace vk::core::dictionary
