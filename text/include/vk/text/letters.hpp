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

#include <vk/unicode.hpp>

namespace vk::text {

// An ASCII letter or a code point with the Alphabetic property; the same set
// as vk::unicode::is_alphabetic, with ASCII answered without a table lookup.
inline bool is_alphabetic_letter(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return vk::unicode::is_alphabetic(c);
}

// A letter as above or a code point with a Numeric general category (N*);
// the same set as vk::unicode::is_alphanumeric, ASCII answered inline.
inline bool is_alphanumeric_char(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return vk::unicode::is_alphanumeric(c);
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
