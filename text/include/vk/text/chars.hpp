// The character at and before a byte offset of a UTF-8 text that may hold
// ill-formed bytes, read two ways:
// - char_at / char_before read an ill-formed byte as U+FFFD of length one,
//   so that a scan over any bytes always moves and never runs past the text;
// - well_formed_char_at / well_formed_char_before give none there (and off a
//   character boundary), for scans that must stop at damage.
//
//   for (std::size_t pos = 0; pos < text.size();) {
//     const auto d = vk::text::char_at(text, pos);
//     if (!vk::text::is_alphabetic_letter(d.cp)) break;
//     pos += d.len;
//   }
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include <vk/unicode.hpp>

namespace vk::text {

// Where the character holding byte `pos` starts: `pos` moved back over UTF-8
// continuation bytes, never below `floor` (<= pos); text.size() at or past
// the end. On ill-formed bytes it is only where the step back stopped: a
// caller decodes there and checks that the character ends where it expects.
inline std::size_t char_start(std::string_view text, std::size_t pos, std::size_t floor = 0) noexcept {
  if (pos >= text.size()) return text.size();
  while (pos > floor && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

// The character that starts at `pos`; U+FFFD of one byte where the bytes
// there are ill-formed or `pos` is at or past the end.
inline vk::unicode::Decoded char_at(std::string_view text, std::size_t pos) noexcept {
  if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
    return {static_cast<unsigned char>(text[pos]), 1};
  if (auto d = vk::unicode::decode_utf8(text, pos)) return *d;
  return {vk::unicode::kReplacement, 1};
}

// The character that ends at `end`: the well-formed sequence of up to four
// bytes ending there, else U+FFFD of one byte (also at the text start or
// past the end).
inline vk::unicode::Decoded char_before(std::string_view text, std::size_t end) noexcept {
  if (end == 0 || end > text.size()) return {vk::unicode::kReplacement, 1};
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return {last, 1};
  const std::size_t start = char_start(text, end - 1, end >= 4 ? end - 4 : 0);
  if (auto d = vk::unicode::decode_utf8(text, start); d && start + d->len == end) return *d;
  return {vk::unicode::kReplacement, 1};
}

// The well-formed character that starts at `pos`; none at the text end, off
// a character boundary or on ill-formed bytes.
inline std::optional<vk::unicode::Decoded> well_formed_char_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return std::nullopt;
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return vk::unicode::Decoded{byte, 1};
  if ((byte & 0xC0) == 0x80) return std::nullopt;
  return vk::unicode::decode_utf8(text, pos);
}

// The well-formed character that ends at `end` (it starts at end - len);
// none at the text start, past the end, off a character boundary or on
// ill-formed bytes.
inline std::optional<vk::unicode::Decoded> well_formed_char_before(std::string_view text, std::size_t end) noexcept {
  if (end == 0 || end > text.size() || !vk::unicode::is_char_boundary(text, end)) return std::nullopt;
  const auto last = static_cast<unsigned char>(text[end - 1]);
  if (last < 0x80) return vk::unicode::Decoded{last, 1};
  const std::size_t start = char_start(text, end - 1, end >= 4 ? end - 4 : 0);
  const auto d = vk::unicode::decode_utf8(text, start);
  if (!d || start + d->len != end) return std::nullopt;
  return d;
}

// The low and the high bit of each of eight bytes, for scans that read eight
// bytes at once as one word.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each of the eight bytes of `x` that is an ASCII byte in
// [lo, hi] (lo <= hi < 0x80), for scans that test eight bytes at once. Each
// range test adds to the seven low bits of every byte, which never carries
// into the next one.
inline std::uint64_t ascii_bytes_in_range(std::uint64_t x, unsigned char lo, unsigned char hi) noexcept {
  const std::uint64_t low = x & ~kHighBits;
  const std::uint64_t at_least_lo = low + (0x80 - lo) * kEveryByte;
  const std::uint64_t above_hi = low + (0x7F - hi) * kEveryByte;
  return at_least_lo & ~above_hi & ~x & kHighBits;
}

// The first offset at or after `pos` whose byte is not printable ASCII other
// than the space (U+0021 to U+007F, none of them white space): scans that
// only look at white space pass such runs eight bytes at a time, then a byte
// at a time over the last few.
inline std::size_t skip_printable_ascii(std::string_view text, std::size_t pos) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    while (pos + 8 <= text.size()) {
      std::uint64_t x;
      std::memcpy(&x, text.data() + pos, 8);
      const std::uint64_t other = ~ascii_bytes_in_range(x, 0x21, 0x7F) & kHighBits;
      if (other != 0) return pos + static_cast<std::size_t>(std::countr_zero(other)) / 8;
      pos += 8;
    }
  }
  while (pos < text.size() && static_cast<unsigned>(static_cast<unsigned char>(text[pos])) - 0x21u < 0x5Fu) ++pos;
  return pos;
}

// Whether one of the eight bytes of `x` equals `c`. A byte equal to it is zero
// after the xor and borrows into its high bit when one is taken from every
// byte; a borrow only passes on above a byte that was zero, so the word has a
// marked byte exactly when it holds `c`.
inline bool has_byte(std::uint64_t x, unsigned char c) noexcept {
  const std::uint64_t v = x ^ (kEveryByte * c);
  return ((v - kEveryByte) & ~v & kHighBits) != 0;
}

// White_Space, with ASCII answered inline (TAB to CR and the space).
inline bool is_white_space_char(char32_t cp) noexcept {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return vk::unicode::is_white_space(cp);
}

}  // namespace vk::text
