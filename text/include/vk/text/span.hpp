// Whether a byte span names a piece of a UTF-8 text.
//
//   if (!vk::text::is_valid_span(text, f.start, f.end)) return error;
//   std::string_view piece = text.substr(f.start, f.end - f.start);
#pragma once

#include <cstdint>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::text {

// start <= end <= text.size(), both offsets on character boundaries.
inline bool is_valid_span(std::string_view text, std::uint64_t start, std::uint64_t end) noexcept {
  return start <= end && end <= text.size() && vk::unicode::is_char_boundary(text, start) &&
         vk::unicode::is_char_boundary(text, end);
}

}  // namespace vk::text
