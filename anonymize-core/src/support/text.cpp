/*
 * Trims White_Space by decoding whole UTF-8 characters, forward and then backward, and returns a
 * view into the caller's text.
 */
#include "text.hpp"

namespace vk::core::support_text {

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = vk::unicode::decode_utf8(text, start);
    if (!d || !vk::unicode::is_white_space(d->cp)) break;
    start += d->len;
  }
  std::size_t end = text.size();
  // Stopping at start leaves an all-blank text empty.
  while (end > start) {
    auto d = vk::unicode::decode_utf8_before(text, end);
    if (!vk::unicode::is_white_space(d.cp)) break;
    end -= d.len;
  }
  return text.substr(start, end - start);
}

}  // namespace vk::core::support_text
