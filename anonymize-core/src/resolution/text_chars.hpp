// Character access for the resolution passes. Texts are UTF-8; an ill-formed
// byte reads as U+FFFD of length one so that a damaged finding text can never
// stall or overrun a scan.
#pragma once

#include <cstdint>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::core::resolution_text {

struct Char {
  char32_t cp;
  std::uint32_t len;  // bytes, at least 1
};

// The character that starts at `pos` (pos < text.size()).
inline Char char_at(std::string_view text, std::size_t pos) noexcept {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1};
  if (auto d = vk::unicode::decode_utf8(text, pos)) return {d->cp, d->len};
  return {vk::unicode::kReplacement, 1};
}

// The character that ends at `end` (0 < end <= text.size()).
inline Char char_before(std::string_view text, std::size_t end) noexcept {
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return {last, 1};
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto d = vk::unicode::decode_utf8(text, start);
  if (d && start + d->len == end) return {d->cp, d->len};
  return {vk::unicode::kReplacement, 1};
}

inline bool is_white_space(char32_t cp) noexcept {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return vk::unicode::is_white_space(cp);
}

}  // namespace vk::core::resolution_text
