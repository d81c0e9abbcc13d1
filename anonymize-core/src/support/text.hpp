// Text helpers shared by the support-data builders. Every text is valid
// UTF-8 (configuration strings come from the JSON reader).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::core::support_text {

// Calls f(code point, byte offset, byte length) for every character.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = vk::unicode::decode_utf8(text, i);
    char32_t cp = d ? d->cp : vk::unicode::kReplacement;
    std::size_t len = d ? d->len : 1;
    f(cp, i, len);
    i += len;
  }
}

// The first character, or nothing for an empty text.
inline bool first_char(std::string_view text, char32_t& out) {
  if (text.empty()) return false;
  auto d = vk::unicode::decode_utf8(text, 0);
  out = d ? d->cp : vk::unicode::kReplacement;
  return true;
}

// The last character of a non-empty text.
inline char32_t last_char(std::string_view text) {
  return vk::unicode::decode_utf8_before(text, text.size()).cp;
}

// The text without White_Space at both ends.
std::string_view trim_white_space(std::string_view text);

inline std::string lowercase(std::string_view text) { return vk::unicode::to_lowercase(text); }

}  // namespace vk::core::support_text
