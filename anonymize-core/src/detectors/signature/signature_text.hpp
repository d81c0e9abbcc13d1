// Character classes and small text operations of the signature detector.
// Private.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "../legal_form/chars.hpp"

namespace vk::core::signature_text {

namespace vu = vk::unicode;
using legal_form_text::chars::at;
using legal_form_text::chars::before;

// Unicode White_Space.
inline bool is_space(char32_t c) noexcept { return vk::text::is_white_space_char(c); }

inline std::string_view trim_start(std::string_view s) noexcept {
  std::size_t i = 0;
  while (auto c = at(s, i)) {
    if (!is_space(c->cp)) break;
    i += c->len;
  }
  return s.substr(i);
}

inline std::string_view trim(std::string_view s) noexcept {
  s = trim_start(s);
  std::size_t b = s.size();
  while (b > 0) {
    auto c = before(s, b);
    if (!c || !is_space(c->cp)) break;
    b -= c->len;
  }
  return s.substr(0, b);
}

// The full lowercase form; ill-formed bytes are copied unchanged.
inline std::string lowercase(std::string_view s) {
  if (vu::is_ascii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  if (vu::is_valid_utf8(s)) return vu::to_lowercase(s);
  std::string out;
  std::u32string mapped;
  for (std::size_t i = 0; i < s.size();) {
    auto c = at(s, i);
    if (!c) {
      out.push_back(s[i]);
      ++i;
      continue;
    }
    mapped.clear();
    vu::full_lower(c->cp, mapped);
    for (char32_t m : mapped) vu::append_utf8(out, m);
    i += c->len;
  }
  return out;
}

// Number of characters; an ill-formed byte counts as one.
inline std::size_t char_count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    auto c = at(s, i);
    i += c ? c->len : 1;
  }
  return n;
}

// Calls `on_word(word)` for each non-empty White_Space-separated word of
// `s`, in order. An ASCII byte is classed from its value, without a
// decoding call; an ill-formed byte is no White_Space.
template <class OnWord>
void for_each_white_space_word(std::string_view s, OnWord&& on_word) {
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 1;
    bool space = false;
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      space = is_space(b);
    } else {
      auto c = at(s, i);
      len = c ? c->len : 1;
      space = c && is_space(c->cp);
    }
    if (space && in_word) on_word(s.substr(start, i - start));
    if (!space && !in_word) start = i;
    in_word = !space;
    i += len;
  }
  if (in_word) on_word(s.substr(start));
}

}  // namespace vk::core::signature_text
