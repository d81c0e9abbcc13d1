// Character access for the resolution passes. Texts are UTF-8; an ill-formed
// byte reads as U+FFFD of length one so that a damaged finding text can never
// stall or overrun a scan.
#pragma once

#include <cstdint>
#include <string_view>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::core::resolution_text {

// `len` is in bytes, at least 1.
using Char = vk::unicode::Decoded;
using vk::text::char_at;
using vk::text::char_before;

inline bool is_white_space(char32_t cp) noexcept { return vk::text::is_white_space_char(cp); }

// Whether a byte offset is inside the text or at its end, and on a
// character boundary: asked of every finding and match, so answered inline.
inline bool on_boundary(std::string_view text, std::size_t offset) noexcept {
  return offset < text.size() ? (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80 : offset == text.size();
}

}  // namespace vk::core::resolution_text
