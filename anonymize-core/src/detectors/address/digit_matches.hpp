// Fixed patterns whose every match is found from a decimal digit, read
// straight from the digits of the text instead of by a regex pass.
//
//   auto codes = postcode_matches(data.postcode_pattern, text);  // == find_iter's
//   auto found = matches_at_digits(regex, text, [&](std::size_t from, std::size_t d) { ... });
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <vk/core/support/regex.hpp>

#include "address_chars.hpp"

namespace vk::core {

// The matches of `regex` over `text` as find_iter gives them, for a
// pattern whose match from the offset `from` on is the one that
// `at(from, d)` gives at the first decimal digit d (from `from` on) where
// it gives one: at(from, d) is the pattern's match that is decided by the
// digit at d and starts at or after `from`, if any. Text that is not
// well-formed UTF-8 is left to find_iter.
template <class At>
std::vector<vk::regex::Match> matches_at_digits(const CompiledRegex& regex, std::string_view text, At at) {
  using namespace address_chars;
  std::vector<vk::regex::Match> out;
  if (!vk::unicode::is_valid_utf8(text)) {
    auto it = regex.find_iter(vk::regex::Input(text));
    while (auto m = it.next()) out.push_back(*m);
    return out;
  }
  std::size_t from = 0;
  for (std::size_t p = 0; p < text.size();) {
    // Only an ASCII digit or a character of more than one byte can be a digit.
    if (const auto b = static_cast<unsigned char>(text[p]); b < 0x80 && !is_ascii_digit(b)) {
      p = skip_blocks_without(text, p + 1, '0', '9', true);
      continue;
    }
    const Char c = char_at(text, p);
    const std::size_t d = p;
    p += c.len;
    if (!is_decimal_digit(c.cp)) continue;
    if (std::optional<vk::regex::Match> m = at(from, d)) {
      out.push_back(*m);
      from = m->end;
      p = std::max(p, m->end);
    }
  }
  return out;
}

// The matches find_iter gives for the postcode pattern (`regex`, compiled
// from kPostcodePattern) over `text`: each alternative is a fixed run of
// digits, dashes and one white-space character, so the match at each digit
// is decided by the length of the digit run there and the character after
// it.
std::vector<vk::regex::Match> postcode_matches(const CompiledRegex& regex, std::string_view text);

}  // namespace vk::core
