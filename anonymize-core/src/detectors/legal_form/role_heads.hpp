// Whether a piece of a line opens with a role head: "Director" in
// "Director, Secretary", "managing director" in "managing director (ret.)".
// Private.
//
//   const std::size_t longest = longest_word(data.role_heads);  // once per text
//   if (starts_with_role_head(lowered_piece, data.role_heads, longest)) ++count;
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include <vk/core/support/part.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"

namespace vk::core::legal_form_text {

// The byte length of the longest entry of `set` (0 when it is empty).
inline std::size_t longest_word(const WordSet& set) noexcept {
  std::size_t longest = 0;
  for (const std::string& word : set) longest = std::max(longest, word.size());
  return longest;
}

// Whether `lower` starts with an entry of `heads` that is the whole of it or
// is followed by a character that is not alphanumeric; `longest`: the byte
// length of the longest entry. Such an entry ends where `lower` ends or
// before such a character, so only those places are looked up, as far as
// the longest entry reaches, instead of comparing every entry: a byte that
// is an ASCII letter or digit is such a character's start in no text, and
// every other place is read as the character test reads it.
inline bool starts_with_role_head(std::string_view lower, const WordSet& heads, std::size_t longest) {
  if (heads.empty()) return false;
  const std::size_t last = std::min(lower.size(), longest);
  for (std::size_t e = 0; e <= last; ++e) {
    if (e == lower.size()) return heads.contains(lower);
    const char b = lower[e];
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) continue;
    const auto next = chars::at(lower, e);
    if (next && !vk::text::is_alphanumeric_char(next->cp) && heads.contains(lower.substr(0, e))) return true;
  }
  return false;
}

}  // namespace vk::core::legal_form_text
