// The character at and before a byte offset of a UTF-8 text that may hold
// ill-formed bytes: such a byte reads as U+FFFD of length one, so that a scan
// over any bytes always moves and never runs past the text.
//
//   for (std::size_t pos = 0; pos < text.size();) {
//     const auto d = vk::text::char_at(text, pos);
//     if (!vk::text::is_alphabetic_letter(d.cp)) break;
//     pos += d.len;
//   }
#pragma once

#include <cstddef>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::text {

// The character that starts at `pos` (pos < text.size()).
inline vk::unicode::Decoded char_at(std::string_view text, std::size_t pos) noexcept {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1};
  if (auto d = vk::unicode::decode_utf8(text, pos)) return *d;
  return {vk::unicode::kReplacement, 1};
}

// The character that ends at `end` (0 < end <= text.size()): the well-formed
// sequence of up to four bytes ending there, else U+FFFD of one byte.
inline vk::unicode::Decoded char_before(std::string_view text, std::size_t end) noexcept {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return {last, 1};
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  if (auto d = vk::unicode::decode_utf8(text, start); d && start + d->len == end) return *d;
  return {vk::unicode::kReplacement, 1};
}

}  // namespace vk::text
