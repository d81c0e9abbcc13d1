// Letters and letters-or-digits as the detectors and resolution read them:
// code points with the Unicode Alphabetic (and Numeric) property, ASCII
// tested by range first because nearly every character of these texts is
// ASCII.
//
//   if (vk::text::is_alphabetic_letter(c)) ...   // 'A', 'é', 'ª', 'Ⅷ', U+0345
//   if (vk::text::is_alphanumeric_char(c)) ...  // the above, '7', '²', '½'
//   if (vk::text::is_upper_letter(c)) ...       // 'A', 'É', 'Ⅷ', 'Ⓐ'; not 'ª'
//
// Not vk::unicode::is_letter: that is General_Category L*, which leaves out
// the Alphabetic marks and letter numbers (U+0345, U+2160) a word of a name
// or an address can hold.
#pragma once

#include <string_view>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::text {

// An ASCII letter or a code point with the Alphabetic property; the same set
// as vk::unicode::is_alphabetic, with ASCII answered without a table lookup.
inline bool is_alphabetic_letter(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return vk::unicode::is_alphabetic(c);
}

// Every character of `s` is a letter as above (true for the empty string);
// ill-formed bytes are not.
inline bool all_alphabetic_letters(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = well_formed_char_at(s, i);
    if (!d || !is_alphabetic_letter(d->cp)) return false;
    i += d->len;
  }
  return true;
}

// A letter as above or a code point with a Numeric general category (N*);
// the same set as vk::unicode::is_alphanumeric, ASCII answered inline.
inline bool is_alphanumeric_char(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return vk::unicode::is_alphanumeric(c);
}

// A code point of the combining-mark blocks (Combining Diacritical Marks and
// its Extended and Supplement blocks, the marks for symbols, the half marks):
// the marks a decomposed letter carries, which a word must keep.
inline bool is_combining_mark_block(char32_t c) noexcept {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// A character of the CJK ranges (kana, the unified and compatibility
// ideographs of every plane, Hangul syllables): scripts written without
// blanks, inside which no character joins a word with its neighbours.
inline bool is_cjk(char32_t c) noexcept {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0x30000 && c <= 0x323AF);
}

// A code point with the Uppercase property (A-Z in ASCII), ASCII answered
// inline. The same set as vk::unicode::is_uppercase: no code point below
// U+00C0 other than A-Z, and none above U+1F3FF, has the property, so the
// thresholds and the upper bound the former copies tested changed nothing.
inline bool is_upper_letter(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return vk::unicode::is_uppercase(c);
}

// A code point with the Lowercase property (a-z in ASCII), ASCII answered
// inline; the same set as vk::unicode::is_lowercase (none below U+00AA other
// than a-z has it).
inline bool is_lower_letter(char32_t c) noexcept {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return vk::unicode::is_lowercase(c);
}

}  // namespace vk::text
