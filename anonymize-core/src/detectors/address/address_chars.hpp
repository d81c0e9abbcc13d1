// Character classes and UTF-8 stepping shared by the address detectors.
// Invalid bytes read as U+FFFD of length 1, so a scan always moves forward.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <vk/core/utf16_windows.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

// SSE2, which every x86-64 processor has, for the sixteen-byte skips
// (VK_NO_SIMD leaves them out, to test the eight-byte words alone).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_ADDRESS_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::core::address_chars {

struct Char {
  char32_t cp = 0;
  std::size_t len = 0;  // 0 only at the text end
};

// The character at `pos`; {0, 0} at the text end.
inline Char char_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return {};
  if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) return {b, 1};
  const auto d = vk::text::char_at(text, pos);
  return {d.cp, d.len};
}

// The character that ends at `pos`; {0, 0} at the text start.
inline Char char_before(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0 || pos > text.size()) return {};
  // An ASCII byte is the whole character, read here without the call.
  if (const auto b = static_cast<unsigned char>(text[pos - 1]); b < 0x80) return {b, 1};
  const auto d = vk::text::char_before(text, pos);
  return {d.cp, d.len};
}

inline bool is_boundary(std::string_view text, std::size_t pos) noexcept {
  return pos <= text.size() && vk::unicode::is_char_boundary(text, pos);
}
inline bool is_ascii_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
// A decimal digit (General_Category Nd): the regex \d.
inline bool is_decimal_digit(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_digit(c);
  return vk::unicode::is_decimal_digit(c);
}
inline bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_digit(c);
  return vk::unicode::is_numeric(c);
}
using vk::text::is_lower_letter;
using vk::text::is_upper_letter;
// White_Space.
inline bool is_space(char32_t c) noexcept { return vk::text::is_white_space_char(c); }
inline bool is_word(char32_t c) noexcept { return c == '_' || vk::text::is_alphabetic_letter(c) || is_numeric(c); }
inline bool is_line_break(char32_t c) noexcept { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
inline bool is_dash(char32_t c) noexcept { return c == '-' || (c >= 0x2010 && c <= 0x2015); }
inline std::size_t utf16_units(char32_t c) noexcept { return c >= 0x10000 ? 2 : 1; }

// The position after the White_Space characters from `pos` on, stopping at
// `end` (a character that reaches past `end` is still passed).
inline std::size_t skip_space_forward(std::string_view text, std::size_t pos, std::size_t end) noexcept {
  while (pos < end) {
    const Char c = char_at(text, pos);
    if (!is_space(c.cp)) break;
    pos += c.len;
  }
  return pos;
}

// The position before the White_Space characters that end at `pos`, not
// walking past `floor`: just after the last other character, or `floor`.
inline std::size_t skip_space_back(std::string_view text, std::size_t pos, std::size_t floor = 0) noexcept {
  while (pos > floor) {
    const Char c = char_before(text, pos);
    if (!is_space(c.cp)) break;
    pos -= c.len;
  }
  return pos;
}

// Eight bytes from `at` are all ASCII: eight characters of one unit each.
inline bool ascii_block_at(std::string_view text, std::size_t at) noexcept {
  return vk::unicode::is_ascii(text.substr(at, 8));
}

// From `p`, the first byte the scan must look at: an ASCII byte in
// [lo, hi], or with `utf8_too` any byte at or above 0x80; the last `p`
// reached when fewer than eight bytes are left. Sixteen bytes are tested at
// once (where SSE2 is at hand), then eight, and every byte passed over is
// one the scan would have stepped past.
inline std::size_t skip_blocks_without(std::string_view text, std::size_t p, unsigned char lo, unsigned char hi,
                                       bool utf8_too) noexcept {
#if defined(VK_ADDRESS_SSE2)
  // A byte is in [lo, hi] when its distance above lo, as an unsigned byte,
  // is at most hi - lo: a byte below lo wraps round to a distance above it,
  // and one from 0x80 up lies more than hi - lo above lo, as hi < 0x80.
  const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
  const __m128i width = _mm_set1_epi8(static_cast<char>(hi - lo));
  while (p + 16 <= text.size()) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i above = _mm_sub_epi8(x, low);
    const int in_range = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(above, width), above));
    const int marked = in_range | (utf8_too ? _mm_movemask_epi8(x) : 0);
    if (marked != 0) return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marked)));
    p += 16;
  }
#endif
  while (p + 8 <= text.size()) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + p, 8);
    const std::uint64_t marked = vk::text::ascii_bytes_in_range(x, lo, hi) | (utf8_too ? x & vk::text::kHighBits : 0);
    if (marked != 0) {
      // Each marked byte has its high bit set; the first byte of the text is
      // the lowest of the word on a little-endian machine.
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(marked) / 8;
      return p + std::countl_zero(marked) / 8;
    }
    p += 8;
  }
  return p;
}

// Whether the byte at `q` (0 < q < text.size()) may begin a decimal digit
// that follows White_Space: an ASCII digit after ASCII White_Space or after
// a byte from 0x80 up (the last byte of a character that may be White_Space),
// or a byte from 0xD9 up (the first decimal digit past ASCII is U+0660, led
// by 0xD9). In well-formed UTF-8 each such byte starts a character.
inline bool may_open_digit_after_space(std::string_view text, std::size_t q) noexcept {
  const auto b = static_cast<unsigned char>(text[q]);
  if (b >= 0xD9) return true;
  const auto before = static_cast<unsigned char>(text[q - 1]);
  return is_ascii_digit(b) && (before >= 0x80 || before == ' ' || (before >= 0x09 && before <= 0x0D));
}

// The first position from `p` (from 1 at least) whose byte
// may_open_digit_after_space holds for; the text size when there is none.
// Sixteen bytes are tested at once where SSE2 is at hand.
inline std::size_t next_digit_after_space(std::string_view text, std::size_t p) noexcept {
  p = p == 0 ? 1 : p;
#if defined(VK_ADDRESS_SSE2)
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const __m128i tab = _mm_set1_epi8(0x09), four = _mm_set1_epi8(4), space = _mm_set1_epi8(' ');
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xD9));
  while (p + 16 <= text.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p - 1));
    // A byte is in [lo, lo + w] when its distance above lo, as an unsigned
    // byte, is at most w (see skip_blocks_without).
    const __m128i d = _mm_sub_epi8(v, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i c = _mm_sub_epi8(u, tab);
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(c, four), c), _mm_cmpeq_epi8(u, space));
    const int marked = _mm_movemask_epi8(_mm_and_si128(digit, blank)) |
                       (_mm_movemask_epi8(digit) & _mm_movemask_epi8(u)) |
                       _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead), v));
    if (marked != 0) return p + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marked)));
    p += 16;
  }
#endif
  while (p < text.size() && !may_open_digit_after_space(text, p)) ++p;
  return std::min(p, text.size());
}

// The first run of ASCII digits at or after `p`, [start, end); start is
// the text size when there is none.
struct DigitRun {
  std::size_t start = 0;
  std::size_t end = 0;
};
inline DigitRun next_ascii_digit_run(std::string_view text, std::size_t p) noexcept {
  while (p < text.size() && !is_ascii_digit(static_cast<unsigned char>(text[p])))
    p = skip_blocks_without(text, p + 1, '0', '9', false);
  std::size_t end = p;
  while (end < text.size() && is_ascii_digit(static_cast<unsigned char>(text[end]))) ++end;
  return {p, end};
}

// The UTF-16 units of `slice`. With a `cap`, counting stops once they pass
// it: the answer is then some count above `cap`, enough for a distance test.
inline std::size_t count_utf16(std::string_view slice,
                               std::size_t cap = std::numeric_limits<std::size_t>::max()) noexcept {
  std::size_t units = 0;
  for (std::size_t i = 0; i < slice.size() && units <= cap;) {
    if (slice.size() - i >= 8 && ascii_block_at(slice, i)) {
      units += 8;
      i += 8;
      continue;
    }
    Char c = char_at(slice, i);
    units += utf16_units(c.cp);
    i += c.len;
  }
  return units;
}

// The position reached walking from `pos` towards the text start (or its
// end) over whole characters while at most `units` UTF-16 code units have
// been passed.
inline std::size_t walk_units_back(std::string_view text, std::size_t pos, std::size_t units) noexcept {
  return walk_utf16_units_back(text, pos, units);
}
inline std::size_t walk_units_forward(std::string_view text, std::size_t pos, std::size_t units) noexcept {
  std::size_t passed = 0;
  while (pos < text.size()) {
    if (text.size() - pos >= 8 && passed + 8 <= units && ascii_block_at(text, pos)) {
      passed += 8;
      pos += 8;
      continue;
    }
    Char c = char_at(text, pos);
    if (passed + utf16_units(c.cp) > units) break;
    passed += utf16_units(c.cp);
    pos += c.len;
  }
  return pos;
}

// The UTF-16 units of the characters whose lead bytes lie in the eight
// bytes of `w` (or the one byte `b`): one a byte that is no continuation
// byte, one more a lead byte of four. Summed over a stretch of well-formed
// text, the units of the characters that start in it.
inline std::size_t lead_units(std::uint64_t w) noexcept {
  if ((w & vk::text::kHighBits) == 0) return 8;  // ASCII
  const std::uint64_t continuation = w & ~(w << 1) & vk::text::kHighBits;
  const std::uint64_t four_byte_lead = w & (w << 1) & (w << 2) & (w << 3) & vk::text::kHighBits;
  // Each byte's units (0 to 2) in its low bits, summed by one multiply into
  // the top byte: no population count, which the baseline target lacks.
  const std::uint64_t per_byte = ((~continuation & vk::text::kHighBits) >> 7) + (four_byte_lead >> 7);
  return static_cast<std::size_t>((per_byte * 0x0101010101010101ull) >> 56);
}
inline std::size_t lead_units(unsigned char b) noexcept {
  return static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
}
#if defined(VK_ADDRESS_SSE2)
// The same for the sixteen bytes of `x`: each byte's units (0 to 2) summed
// by one sum of absolute differences. Sixteen ASCII bytes are sixteen units
// at once.
inline std::size_t lead_units(__m128i x) noexcept {
  if (_mm_movemask_epi8(x) == 0) return 16;
  // A continuation byte (0x80 to 0xBF) lies below -64 as a signed byte; a
  // lead of four bytes is 0xF0 or above. Each test gives -1 where it holds.
  const __m128i continuation = _mm_cmplt_epi8(x, _mm_set1_epi8(-64));
  const __m128i four_byte_lead = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(static_cast<char>(0xF0))), x);
  const __m128i per_byte = _mm_sub_epi8(_mm_add_epi8(_mm_set1_epi8(1), continuation), four_byte_lead);
  const __m128i sums = _mm_sad_epu8(per_byte, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
}
#endif

// walk_units_back and walk_units_forward over well-formed UTF-8 (and `pos`
// a character boundary in it), counting lead bytes sixteen (where SSE2 is
// at hand) or eight at a time, then one by one. Back:
// the bytes are passed while their units fit, then the walk moves forward to
// the next character boundary (the characters behind it all fit). Forward:
// a byte that no longer fits is a lead byte, so the walk stops on a boundary.
inline std::size_t walk_well_formed_units_back(std::string_view text, std::size_t pos, std::size_t units) noexcept {
  std::size_t passed = 0;
#if defined(VK_ADDRESS_SSE2)
  // Sixteen bytes at a time while their units fit, whatever the bytes.
  for (; pos >= 16; pos -= 16) {
    const std::size_t n = lead_units(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos - 16)));
    if (passed + n > units) break;
    passed += n;
  }
#endif
  for (; pos >= 8; pos -= 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + pos - 8, 8);
    const std::size_t n = lead_units(w);
    if (passed + n > units) break;
    passed += n;
  }
  for (; pos > 0; --pos) {
    const std::size_t n = lead_units(static_cast<unsigned char>(text[pos - 1]));
    if (passed + n > units) break;
    passed += n;
  }
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}
inline std::size_t walk_well_formed_units_forward(std::string_view text, std::size_t pos, std::size_t units) noexcept {
  std::size_t passed = 0;
#if defined(VK_ADDRESS_SSE2)
  for (; pos + 16 <= text.size(); pos += 16) {
    const std::size_t n = lead_units(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos)));
    if (passed + n > units) break;
    passed += n;
  }
#endif
  for (; pos + 8 <= text.size(); pos += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + pos, 8);
    const std::size_t n = lead_units(w);
    if (passed + n > units) break;
    passed += n;
  }
  for (; pos < text.size(); ++pos) {
    const std::size_t n = lead_units(static_cast<unsigned char>(text[pos]));
    if (passed + n > units) break;
    passed += n;
  }
  return pos;
}

}  // namespace vk::core::address_chars
