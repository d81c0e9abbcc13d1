// Fixed patterns whose every match is found from a decimal digit, read
// straight from the digits of the text instead of by a regex pass.
//
//   const bool utf8 = vk::unicode::is_valid_utf8(text);
//   auto codes = postcode_matches(data.postcode_pattern, text, utf8);  // == find_iter's
//   auto found = matches_at_digits(regex, text, utf8, [&](std::size_t from, std::size_t d) { ... });
//   auto fewer = matches_at_digit_runs(regex, text, utf8, at, [&](std::size_t a, std::size_t b) { ... });
#pragma once

#include <algorithm>
#include <bit>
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

// The first byte at or after `p` that may open a decimal digit, the text
// size when none: an ASCII digit, or the first byte of a character from
// U+0640 on (0xD9 and up) other than U+2000 to U+9FFF (0xE2 to 0xE9), where
// no decimal digit lies. From a character's start in well-formed UTF-8 it
// stops at a character's start: every byte it passes over is ASCII, the
// first byte of a character it may pass over, or a byte after one.
inline std::size_t skip_to_possible_digit(std::string_view text, std::size_t p) noexcept {
  const auto marked_byte = [](unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 0xD9 && (b < 0xE2 || b > 0xE9));
  };
#if defined(VK_ADDRESS_SSE2)
  // A byte is in [lo, hi] when its distance above lo, as an unsigned byte,
  // is at most hi - lo (see address_chars::skip_blocks_without).
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xD9));
  const __m128i cjk = _mm_set1_epi8(static_cast<char>(0xE2));
  const __m128i cjk_width = _mm_set1_epi8(0xE9 - 0xE2);
  while (p + 16 <= text.size()) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i d = _mm_sub_epi8(x, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(x, lead), x);
    const __m128i c = _mm_sub_epi8(x, cjk);
    const __m128i none = _mm_cmpeq_epi8(_mm_min_epu8(c, cjk_width), c);
    const int marked = _mm_movemask_epi8(_mm_or_si128(digit, _mm_andnot_si128(none, high)));
    if (marked != 0) return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marked)));
    p += 16;
  }
#endif
  while (p < text.size() && !marked_byte(static_cast<unsigned char>(text[p]))) ++p;
  return p;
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
    // The first decimal digit past ASCII is U+0660: a character of two
    // bytes led by 0xC2 to 0xD8 (Latin, Greek, Cyrillic, Hebrew letters)
    // is none, nor is one of U+2000 to U+9FFF (punctuation, symbols, CJK),
    // and they need no decoding.
    if ((b < 0x80 && !is_ascii_digit(b)) || (b >= 0x80 && b < 0xD9) || (b >= 0xE2 && b <= 0xE9)) {
      p = skip_to_possible_digit(text, p + 1);
      continue;
    }
    std::size_t d = p;
    if (b >= 0x80) {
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

}  // namespace vk::core
