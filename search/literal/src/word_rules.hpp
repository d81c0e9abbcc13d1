// The whole-word rules of the literal matcher: which characters join a word,
// and whether a match may start or end at an offset of the searched text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::search::detail {

// The CJK ranges inside which no character joins a word with its neighbours.
using vk::text::is_cjk;

// The word rule of one character asked of the Unicode tables: the slow twin
// of is_unicode_word_char, and the source of its table.
inline bool is_unicode_word_char_uncached(char32_t c) noexcept { return vk::text::is_alphanumeric_char(c) && !is_cjk(c); }

// One bit per code point of the Basic Multilingual Plane, set for the word
// characters: the test of a character of Latin, Greek, Cyrillic or CJK text
// is one load instead of two searches of the property tables.
struct WordCharTable {
  std::array<std::uint64_t, 0x10000 / 64> bmp{};

  WordCharTable() noexcept {
    for (char32_t c = 0; c < 0x10000; ++c)
      if (is_unicode_word_char_uncached(c)) bmp[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  bool has(char32_t c) const noexcept { return (bmp[c >> 6] >> (c & 63)) & 1; }
};

inline const WordCharTable& word_char_table() noexcept {
  static const WordCharTable table;
  return table;
}

// Word characters are tested on code points, not bytes, so that letters of
// every script count; CJK characters never join a word.
inline bool is_unicode_word_char(char32_t c) noexcept {
  if (c < 0x10000) return word_char_table().has(c);
  return is_unicode_word_char_uncached(c);
}

inline bool is_ascii_word_byte(unsigned char b) noexcept {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

inline bool is_continuation_byte(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// The well-formed character starting at `pos` (below the length), as
// unicode::decode_utf8 reads it, or nullopt for ill-formed bytes. Two- and
// three-byte characters are decoded here; the rest asks decode_utf8.
inline std::optional<unicode::Decoded> decode_at(std::string_view t, std::size_t pos) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(t.data()) + pos;
  const std::size_t avail = t.size() - pos;
  const unsigned b0 = s[0];
  if (b0 < 0x80) return unicode::Decoded{b0, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (avail < 2 || !is_continuation_byte(s[1])) return std::nullopt;
    return unicode::Decoded{(char32_t{b0 & 0x1Fu} << 6) | (s[1] & 0x3Fu), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && is_continuation_byte(s[1]) && is_continuation_byte(s[2]) &&
      (b0 != 0xE0 || s[1] >= 0xA0) && (b0 != 0xED || s[1] <= 0x9F))
    return unicode::Decoded{(char32_t{b0 & 0x0Fu} << 12) | (char32_t{s[1] & 0x3Fu} << 6) | (s[2] & 0x3Fu), 3};
  return unicode::decode_utf8(t, pos);
}

// The character starting at `pos` (a boundary below the length), or nullopt
// for ill-formed bytes.
inline std::optional<char32_t> char_at(std::string_view t, std::size_t pos) noexcept {
  const auto d = decode_at(t, pos);
  if (!d) return std::nullopt;
  return d->cp;
}

// The character ending at `end` (a non-zero boundary), or nullopt: the
// well-formed character that starts at the last byte before `end` that is no
// continuation byte (looking back at most four bytes) and ends exactly at
// `end`. This walk back is the rule; char_before takes it for what its fast
// paths leave, and the tests compare the two.
inline std::optional<char32_t> char_before_walk(std::string_view t, std::size_t end) noexcept {
  std::size_t s = end;
  for (int k = 0; k < 4 && s > 0; ++k) {
    --s;
    if ((static_cast<unsigned char>(t[s]) & 0xC0) != 0x80) break;
  }
  const auto d = unicode::decode_utf8(t, s);
  if (!d || s + d->len != end) return std::nullopt;
  return d->cp;
}

// The character ending at `end` as char_before_walk finds it, with the
// two- and three-byte characters read directly.
inline std::optional<char32_t> char_before(std::string_view t, std::size_t end) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const unsigned last = p[end - 1];
  if (last < 0x80) return static_cast<char32_t>(last);
  if (end >= 2 && is_continuation_byte(static_cast<unsigned char>(last))) {
    const unsigned b = p[end - 2];
    // A two-byte lead right before: that character, when well formed.
    if (b >= 0xC0) {
      if (b > 0xDF) return std::nullopt;  // a longer lead cannot end here
      const auto d = decode_at(t, end - 2);
      if (!d) return std::nullopt;
      return d->cp;
    }
    // A three-byte lead before two continuation bytes.
    if (is_continuation_byte(static_cast<unsigned char>(b)) && end >= 3 && p[end - 3] >= 0xE0 &&
        p[end - 3] <= 0xEF) {
      const auto d = decode_at(t, end - 3);
      if (!d || d->len != 3) return std::nullopt;
      return d->cp;
    }
  }
  return char_before_walk(t, end);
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
