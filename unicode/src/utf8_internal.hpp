// Lenient decoding used by the functions that take already-validated text:
// should the text still hold an ill-formed byte, it reads as U+FFFD of
// length 1, so a caller's mistake never leads to a read past the buffer.
#pragma once

#include "vk/unicode.hpp"

namespace vk::unicode::detail {

// Decodes at `pos` (< text.size()).
inline Decoded decode_at(std::string_view text, std::size_t pos) noexcept {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  if (auto d = decode_utf8(text, pos)) return *d;
  return {kReplacement, 1};
}

// Decodes the code point ending at `end` (0 < end <= text.size()).
inline Decoded decode_before(std::string_view text, std::size_t end) noexcept {
  if (end == 0 || end > text.size()) return {kReplacement, 0};
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return {last, 1};
  std::size_t start = end - 1;
  const std::size_t floor = end >= 4 ? end - 4 : 0;
  while (start > floor && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  if (auto d = decode_utf8(text, start); d && start + d->len == end) return *d;
  return {kReplacement, 1};
}

}  // namespace vk::unicode::detail
