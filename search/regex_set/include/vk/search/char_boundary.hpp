// Byte offsets moved to the nearest UTF-8 character boundary, for search
// windows cut around a match (the set search and the regex engine's
// windowed search).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "vk/unicode.hpp"

namespace vk::regex_set::detail {

// The last boundary at or before `pos` (clamped to the text).
inline std::size_t floor_boundary(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos > 0 && !vk::unicode::is_char_boundary(text, pos)) --pos;
  return pos;
}

// The first boundary at or after `pos` (clamped to the text).
inline std::size_t ceil_boundary(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  while (pos < text.size() && !vk::unicode::is_char_boundary(text, pos)) ++pos;
  return pos;
}

}  // namespace vk::regex_set::detail
