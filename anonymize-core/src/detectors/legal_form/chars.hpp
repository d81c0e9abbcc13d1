// Character reading shared by the legal-form files. Private.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include <vk/core/legal_form_text.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::core::legal_form_text::chars {

namespace vu = vk::unicode;

struct At {
  char32_t cp;
  std::size_t len;
};

// The character at pos; none at the end, off a boundary or on ill-formed bytes.
// An ASCII byte is its own character and is answered before the decoder: the
// scans of the left walks read mostly ASCII, one character at a time, and the
// decoder's answer is copied into this one's.
inline std::optional<At> at(std::string_view text, std::size_t pos) noexcept {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
    return At{static_cast<unsigned char>(text[pos]), 1};
  const auto d = vk::text::well_formed_char_at(text, pos);
  if (!d) return std::nullopt;
  return At{d->cp, d->len};
}

// at() for the byte loops, as two plain values: `len` is 0 where at() has no
// character. A loop that keeps an optional per character keeps it in memory.
inline At read_at(std::string_view text, std::size_t pos) noexcept {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
    return At{static_cast<unsigned char>(text[pos]), 1};
  const auto d = vk::text::well_formed_char_at(text, pos);
  return d ? At{d->cp, d->len} : At{0, 0};
}

// The character that ends at pos; `len` is its byte length, so it starts at
// pos - len. An ASCII byte before a boundary is answered as at() answers it.
inline std::optional<At> before(std::string_view text, std::size_t pos) noexcept {
  if (pos > 0 && pos <= text.size() && static_cast<unsigned char>(text[pos - 1]) < 0x80 &&
      vu::is_char_boundary(text, pos))
    return At{static_cast<unsigned char>(text[pos - 1]), 1};
  const auto d = vk::text::well_formed_char_before(text, pos);
  if (!d) return std::nullopt;
  return At{d->cp, d->len};
}

inline bool boundary(std::string_view text, std::size_t pos) noexcept {
  return pos <= text.size() && vu::is_char_boundary(text, pos);
}

// TAB, CR, SPACE, U+00A0, U+202F: the blanks a name may hold.
inline bool is_name_blank(char32_t c) noexcept {
  return c == '\t' || c == '\r' || c == ' ' || c == 0xA0 || c == 0x202F;
}

inline bool is_ascii_upper(char32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }

// `s` without White_Space at its end, or at both ends.
inline std::string_view trim_end_ws(std::string_view s) noexcept {
  std::size_t b = s.size();
  while (b > 0) {
    auto c = before(s, b);
    if (!c || !is_whitespace(c->cp)) break;
    b -= c->len;
  }
  return s.substr(0, b);
}
inline std::string_view trim_ws(std::string_view s) noexcept {
  return trim_end_ws(s.substr(leading_whitespace_bytes(s)));
}

// The first byte at or after `from` (or the last one before `end`) that is
// one of the ASCII bytes of `set`; npos when none. Byte loops:
// find_first_of and find_last_of search their set with a call per byte.
inline std::size_t find_first_byte_of(std::string_view s, std::string_view set, std::size_t from = 0) noexcept {
  for (std::size_t i = from; i < s.size(); ++i)
    for (const char c : set)
      if (s[i] == c) return i;
  return std::string_view::npos;
}
// The first "," or ";" at or after `from`, npos when none: eight bytes at a
// time (a byte past ASCII is neither), then byte by byte over the last few.
inline std::size_t find_comma_or_semicolon(std::string_view s, std::size_t from = 0) noexcept {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      const std::uint64_t found =
          vk::text::ascii_bytes_in_range(x, ',', ',') | vk::text::ascii_bytes_in_range(x, ';', ';');
      if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
  }
  for (; i < s.size(); ++i)
    if (s[i] == ',' || s[i] == ';') return i;
  return std::string_view::npos;
}
inline std::size_t find_last_byte_of(std::string_view s, std::string_view set) noexcept {
  for (std::size_t i = s.size(); i-- > 0;)
    for (const char c : set)
      if (s[i] == c) return i;
  return std::string_view::npos;
}

}  // namespace vk::core::legal_form_text::chars
