// Fixed patterns whose every match is found from a decimal digit, read
// straight from the digits of the text instead of by a regex pass.
//
//   const bool utf8 = vk::unicode::is_valid_utf8(text);
//   auto codes = postcode_matches(data.postcode_pattern, text, utf8);  // == find_iter's
//   auto found = matches_at_digits(regex, text, utf8, [&](std::size_t from, std::size_t d) { ... });
//   auto fewer = matches_at_digit_runs(regex, text, utf8, at, [&](std::size_t a, std::size_t b) { ... });
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <vk/core/support/regex.hpp>

#include "address_chars.hpp"

namespace vk::core {

// The matches of `regex` over `text` as find_iter gives them, for a
// pattern whose match from the offset `from` on is the one that
// `at(from, d)` gives at the first decimal digit d (from `from` on) where
// it gives one: at(from, d) is the pattern's match that is decided by the
// digit at d and starts at or after `from`, if any. Text that is not
// well-formed UTF-8 is left to find_iter; `text_is_utf8` says which it is
// (the caller has checked the whole text once).
//
// `first(a, b)` lets the scan pass over digits that at() would refuse:
// given the digits [a, b) of a run of ASCII digits, where the scan stands
// at a and an ASCII byte or the text end follows the run, it is the first
// of them at() may answer for (b: none); the digits before it are not
// asked. A digit whose run a character of more bytes follows (perhaps a
// digit of another script) is always asked.
//
// AskEveryDigit as `first` asks every digit, with no look at the run's end.
struct AskEveryDigit {
  std::size_t operator()(std::size_t a, std::size_t) const noexcept { return a; }
};

// Every match find_iter gives for `regex` over `text`: the answer for text
// that is not well-formed UTF-8, which the digit readers leave to it.
inline std::vector<vk::regex::Match> find_iter_matches(const CompiledRegex& regex, std::string_view text) {
  std::vector<vk::regex::Match> out;
  auto it = regex.find_iter(vk::regex::Input(text));
  while (auto m = it.next()) out.push_back(*m);
  return out;
}

template <class At, class First>
std::vector<vk::regex::Match> matches_at_digit_runs(const CompiledRegex& regex, std::string_view text,
                                                    bool text_is_utf8, At at, First first) {
  using namespace address_chars;
  if (!text_is_utf8) return find_iter_matches(regex, text);
  std::vector<vk::regex::Match> out;
  std::size_t from = 0;
  // The end of the run of ASCII digits the scan stands in, found once per
  // run: a scan that asks digit after digit of a long run (or jumps a code
  // at a time through it) must not read the rest of the run again each time.
  std::size_t run_end = 0;
  for (std::size_t p = 0; p < text.size();) {
    // Only an ASCII digit or a character of more than one byte can be a digit.
    const auto b = static_cast<unsigned char>(text[p]);
    if (b < 0x80 && !is_ascii_digit(b)) {
      p = skip_blocks_without(text, p + 1, '0', '9', true);
      continue;
    }
    std::size_t d = p;
    if (b >= 0x80) {
      // The first decimal digit past ASCII is U+0660: a character of two
      // bytes led by 0xC2 to 0xD8 (Latin, Greek, Cyrillic, Hebrew letters)
      // is none, and needs no decoding.
      if (b < 0xD9) {
        p += 2;
        continue;
      }
      const Char c = char_at(text, p);
      p += c.len;
      if (!is_decimal_digit(c.cp)) continue;
    } else if constexpr (std::is_same_v<First, AskEveryDigit>) {
      p = d + 1;
    } else {
      if (p >= run_end) {
        run_end = p + 1;
        while (run_end < text.size() && is_ascii_digit(static_cast<unsigned char>(text[run_end]))) ++run_end;
      }
      const std::size_t end = run_end;
      if (end == text.size() || static_cast<unsigned char>(text[end]) < 0x80) {
        d = first(p, end);
        if (d >= end) {
          p = end;
          continue;
        }
      }
      p = d + 1;
    }
    if (std::optional<vk::regex::Match> m = at(from, d)) {
      out.push_back(*m);
      from = m->end;
      p = std::max(p, m->end);
    }
  }
  return out;
}

// matches_at_digit_runs asking every digit.
template <class At>
std::vector<vk::regex::Match> matches_at_digits(const CompiledRegex& regex, std::string_view text, bool text_is_utf8,
                                                At at) {
  return matches_at_digit_runs(regex, text, text_is_utf8, at, AskEveryDigit{});
}

// The matches find_iter gives for the postcode pattern (`regex`, compiled
// from kPostcodePattern) over `text`: each alternative is a fixed run of
// digits, dashes and one white-space character, so the match at each digit
// is decided by the length of the digit run there and the character after
// it. `text_is_utf8`: whether `text` is well-formed UTF-8.
std::vector<vk::regex::Match> postcode_matches(const CompiledRegex& regex, std::string_view text, bool text_is_utf8);

// Whether `code` is five decimal digits, a dash (U+002D or U+2010 to U+2015)
// and `tail` decimal digits, and nothing else: with `tail` 3 what the CEP
// pattern (kBrCepPattern) matches, with 4 what the ZIP+4 pattern
// (kZipPlusFourPattern) matches, each anchored at both ends. The postcode
// scan asks it of each code it keeps instead of running either regex.
bool is_digits_dash_digits(std::string_view code, int tail) noexcept;

}  // namespace vk::core
