// Character helpers of the trigger detector. Texts are UTF-8; a position off
// a character boundary or on ill-formed bytes decodes as nothing, so every
// test below answers no there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <vk/core/legal_form_text.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core::trigger_text {

namespace vu = vk::unicode;

struct Char {
  char32_t cp;
  std::size_t start;
  std::size_t len;
  std::size_t end() const noexcept { return start + len; }
};

inline std::optional<Char> at(std::string_view s, std::size_t pos) noexcept {
  const auto d = vk::text::well_formed_char_at(s, pos);
  if (!d) return std::nullopt;
  return Char{d->cp, pos, d->len};
}

inline std::optional<Char> before(std::string_view s, std::size_t pos) noexcept {
  const auto d = vk::text::well_formed_char_before(s, pos);
  if (!d) return std::nullopt;
  return Char{d->cp, pos - d->len, d->len};
}

inline bool boundary(std::string_view s, std::size_t pos) noexcept {
  return pos <= s.size() && vu::is_char_boundary(s, pos);
}

// Whether a rule's label is `want`, a fixed label word: the lengths first,
// then the bytes by an equality test the compiler spells out for a word of
// known length (a label compared with a literal otherwise calls the
// library's ordering compare for every rule of the same length).
inline bool label_is(std::string_view label, std::string_view want) noexcept {
  return label.size() == want.size() && std::memcmp(label.data(), want.data(), want.size()) == 0;
}

inline bool is_ws(char32_t c) noexcept { return vk::text::is_white_space_char(c); }
inline bool is_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
using vk::text::is_lower_letter;
using vk::text::is_upper_letter;

// Whether the first character is an upper-case letter; an ASCII first byte
// is a character of its own, read without decoding.
inline bool starts_uppercase(std::string_view s) noexcept {
  if (!s.empty() && static_cast<unsigned char>(s[0]) < 0x80) return is_upper_letter(static_cast<char32_t>(s[0]));
  auto c = at(s, 0);
  return c && is_upper_letter(c->cp);
}

// Full Unicode lower-casing; ill-formed bytes are kept as they are.
inline std::string lower(std::string_view s) {
  if (!vu::is_valid_utf8(s)) return std::string(s);
  return vu::to_lowercase(s);
}

inline char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

// lower(s) == lower(t), without lower-cased copies where the answer shows
// before them. A common ASCII prefix lower-cases byte for byte, so an ASCII
// letter that differs there decides. Lower-casing keeps ASCII in ASCII and its
// length, and every other character lower-cases to some byte outside ASCII or
// (the Kelvin sign) to fewer bytes, so ASCII never equals the other side at
// the same byte length.
inline bool lower_equals(std::string_view s, std::string_view t) {
  std::size_t i = 0;
  for (const std::size_t n = std::min(s.size(), t.size()); i < n; ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80 || static_cast<unsigned char>(t[i]) >= 0x80) break;
    if (ascii_lower(s[i]) != ascii_lower(t[i])) return false;
  }
  const bool s_ascii = vu::is_ascii(s.substr(i));
  const bool t_ascii = vu::is_ascii(t.substr(i));
  if (s_ascii && t_ascii) return s.size() == t.size();
  if ((s_ascii || t_ascii) && s.size() == t.size()) return false;
  return lower(s) == lower(t);
}

// Number of Unicode scalar values (ill-formed bytes count one each).
inline std::size_t char_count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Whether char_count(s) > n, read only as far as the answer needs: no more
// characters than bytes, and the count stops once it passes n.
inline bool char_count_exceeds(std::string_view s, std::size_t n) noexcept {
  if (s.size() <= n) return false;
  std::size_t count = 0;
  for (char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > n) return true;
  }
  return false;
}


inline std::size_t skip_ws(std::string_view s, std::size_t pos) noexcept {
  while (auto c = at(s, pos)) {
    if (!is_ws(c->cp)) break;
    pos = c->end();
  }
  return pos;
}

inline std::string_view trim_ws(std::string_view s) noexcept {
  std::size_t start = skip_ws(s, 0);
  std::size_t end = s.size();
  while (end > start) {
    auto c = before(s, end);
    if (!c || !is_ws(c->cp)) break;
    end = c->start;
  }
  return s.substr(start, end - start);
}

inline std::string_view trim_trailing_ws(std::string_view s) noexcept {
  std::size_t end = s.size();
  while (auto c = before(s, end)) {
    if (!is_ws(c->cp)) break;
    end = c->start;
  }
  return s.substr(0, end);
}

// The word without its leading and trailing commas: the legal-form text rule.
using legal_form_text::trim_commas;

}  // namespace vk::core::trigger_text
