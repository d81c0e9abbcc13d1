// The whole-word rules of the literal matcher: which characters join a word,
// and whether a match may start or end at an offset of the searched text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::search::detail {

// The CJK ranges inside which no character joins a word with its neighbours.
inline bool is_cjk(char32_t c) noexcept {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0x30000 && c <= 0x323AF);
}

inline bool is_alnum_char(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return unicode::is_alphabetic(c) || unicode::is_numeric(c);
}

// Word characters are tested on code points, not bytes, so that letters of
// every script count; CJK characters never join a word.
inline bool is_unicode_word_char(char32_t c) noexcept { return is_alnum_char(c) && !is_cjk(c); }

inline bool is_ascii_word_byte(unsigned char b) noexcept {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// The character starting at `pos` (a boundary below the length), or nullopt
// for ill-formed bytes.
inline std::optional<char32_t> char_at(std::string_view t, std::size_t pos) noexcept {
  if (static_cast<unsigned char>(t[pos]) < 0x80) return static_cast<char32_t>(t[pos]);
  const auto d = unicode::decode_utf8(t, pos);
  if (!d) return std::nullopt;
  return d->cp;
}

// The character ending at `end` (a non-zero boundary), or nullopt.
inline std::optional<char32_t> char_before(std::string_view t, std::size_t end) noexcept {
  if (static_cast<unsigned char>(t[end - 1]) < 0x80) return static_cast<char32_t>(t[end - 1]);
  std::size_t s = end;
  for (int k = 0; k < 4 && s > 0; ++k) {
    --s;
    if ((static_cast<unsigned char>(t[s]) & 0xC0) != 0x80) break;
  }
  const auto d = unicode::decode_utf8(t, s);
  if (!d || s + d->len != end) return std::nullopt;
  return d->cp;
}

// The left side of the whole-word test: a span may start at `start`.
inline bool word_starts_at(std::string_view text, std::size_t start, bool ascii_word_chars) noexcept {
  const std::size_t n = text.size();
  if (ascii_word_chars)
    return start == 0 || start - 1 >= n || !is_ascii_word_byte(static_cast<unsigned char>(text[start - 1]));
  if (start == 0 || start > n || !unicode::is_char_boundary(text, start)) return true;
  const auto before = char_before(text, start);
  if (!before || !is_unicode_word_char(*before)) return true;
  if (start == n) return false;
  const auto first = char_at(text, start);
  return first && is_cjk(*first);
}

// The right side of the whole-word test: a span may end at `end`.
inline bool word_ends_at(std::string_view text, std::size_t end, bool ascii_word_chars) noexcept {
  const std::size_t n = text.size();
  if (ascii_word_chars) return end >= n || !is_ascii_word_byte(static_cast<unsigned char>(text[end]));
  if (end >= n || !unicode::is_char_boundary(text, end)) return true;
  const auto after = char_at(text, end);
  if (!after || !is_unicode_word_char(*after)) return true;
  if (end == 0) return false;
  const auto last = char_before(text, end);
  return last && is_cjk(*last);
}

}  // namespace vk::search::detail
