// UTF-8 decoding, encoding and offset counting (validation: utf8_validate.cpp).
#include <algorithm>
#include <bit>
#include <cstring>

#include "utf8_internal.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

std::optional<Decoded> decode_utf8(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return std::nullopt;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t avail = text.size() - pos;
  const unsigned b0 = s[0];
  if (b0 < 0x80) return Decoded{b0, 1};
  // Well-formed sequences (Unicode table 3-7): the second byte's range
  // depends on the lead byte, which rules out overlongs, surrogates and
  // values above U+10FFFF. Each length has its own branch: most characters
  // past ASCII are of two or three bytes.
  const auto continues = [](unsigned b) { return (b & 0xC0) == 0x80; };
  if (b0 < 0xE0) {
    if (b0 < 0xC2 || avail < 2 || !continues(s[1])) return std::nullopt;
    return Decoded{(char32_t{b0 & 0x1Fu} << 6) | (s[1] & 0x3Fu), 2};
  }
  if (b0 < 0xF0) {
    if (avail < 3) return std::nullopt;
    const unsigned b1 = s[1];
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || !continues(s[2])) return std::nullopt;
    return Decoded{(char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | (s[2] & 0x3Fu), 3};
  }
  if (b0 > 0xF4 || avail < 4) return std::nullopt;
  const unsigned b1 = s[1];
  const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
  const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
  if (b1 < lo || b1 > hi || !continues(s[2]) || !continues(s[3])) return std::nullopt;
  return Decoded{(char32_t{b0 & 0x07u} << 18) | (char32_t{b1 & 0x3Fu} << 12) | (char32_t{s[2] & 0x3Fu} << 6) |
                     (s[3] & 0x3Fu),
                 4};
}

Decoded decode_utf8_unchecked(const char* p) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xE0) return {(char32_t{b0 & 0x1Fu} << 6) | (s[1] & 0x3Fu), 2};
  if (b0 < 0xF0)
    return {(char32_t{b0 & 0x0Fu} << 12) | (char32_t{s[1] & 0x3Fu} << 6) | (s[2] & 0x3Fu), 3};
  return {(char32_t{b0 & 0x07u} << 18) | (char32_t{s[1] & 0x3Fu} << 12) |
              (char32_t{s[2] & 0x3Fu} << 6) | (s[3] & 0x3Fu),
          4};
}

Decoded decode_utf8_before(std::string_view text, std::size_t end) noexcept {
  return detail::decode_before(text, end);
}

std::size_t utf8_length(char32_t cp) noexcept {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;  // surrogates are written as U+FFFD, also 3
  if (cp <= 0x10FFFF) return 4;
  return 3;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  char buf[4];
  std::size_t n;
  if (cp < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (cp >> 6));
    buf[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (cp >> 12));
    buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(buf, n);
}

std::u32string to_u32(std::string_view utf8_valid) {
  std::u32string out;
  out.reserve(utf8_valid.size());
  for (std::size_t i = 0; i < utf8_valid.size();) {
    auto d = detail::decode_at(utf8_valid, i);
    out.push_back(d.cp);
    i += d.len;
  }
  return out;
}

std::string to_utf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) append_utf8(out, c);
  return out;
}

// For valid UTF-8, every byte that is not a continuation byte starts one code
// point, and every 4-byte lead (0xF0 and above) adds a second UTF-16 unit.
// Eight bytes are counted at a time: shifting a word left by k moves bit 7-k
// of every byte to bit 7, so masks with 0x80 bits test the high bits of all
// eight bytes at once.
namespace {

constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// Number of set high bits of a word that has no other bits set, summed by
// one multiplication (a popcount is a library call on the baseline x86-64
// target).
inline int high_bits(std::uint64_t highs) {
  return static_cast<int>(((highs >> 7) * 0x0101010101010101ull) >> 56);
}
// Bytes 10xxxxxx.
inline int continuation_bytes(std::uint64_t w) { return high_bits(w & ~(w << 1) & kHigh); }
// Bytes 1111xxxx.
inline int four_byte_leads(std::uint64_t w) { return high_bits(w & (w << 1) & (w << 2) & (w << 3) & kHigh); }

// Units of `Unit` in p[0, n) of valid UTF-8, counted by lead bytes. A word
// of eight ASCII bytes is eight units without the bit arithmetic: most
// words of most texts are.
template <TextUnit Unit>
inline std::size_t count_units(const char* p, std::size_t n) noexcept {
  std::size_t units = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = load8(p + i);
    if ((w & kHigh) == 0) {
      units += 8;
      continue;
    }
    units += 8 - continuation_bytes(w);
    if constexpr (Unit == TextUnit::Utf16) units += four_byte_leads(w);
  }
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    units += (b & 0xC0) != 0x80;
    if constexpr (Unit == TextUnit::Utf16) units += b >= 0xF0;
  }
  return units;
}

template <TextUnit Unit>
inline std::size_t count_units(std::string_view utf8_valid) noexcept {
  return count_units<Unit>(utf8_valid.data(), utf8_valid.size());
}

// Units of `Unit` in text[from, to) (to - from < 64): the whole words, then
// the last one to seven bytes as one word with its other bytes cleared (a
// zero byte is neither a continuation byte nor a lead), read from the text
// past `to` or, at its end, from before it. No byte loop.
template <TextUnit Unit>
inline std::size_t count_units_within(std::string_view text, std::size_t from, std::size_t to) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    return count_units<Unit>(text.data() + from, to - from);
  } else {
    const std::size_t n = to - from;
    const std::size_t whole = n & ~std::size_t{7};
    std::size_t units = count_units<Unit>(text.data() + from, whole);
    const std::size_t rest = n - whole;
    if (rest == 0) return units;
    const unsigned bits = static_cast<unsigned>(8 * rest);
    std::uint64_t w;
    if (from + whole + 8 <= text.size()) {
      w = load8(text.data() + from + whole) & ((std::uint64_t{1} << bits) - 1);
    } else if (to >= 8) {
      w = load8(text.data() + to - 8) >> (64 - bits);
    } else {
      return units + count_units<Unit>(text.data() + from + whole, rest);
    }
    units += rest - static_cast<std::size_t>(continuation_bytes(w));
    if constexpr (Unit == TextUnit::Utf16) units += static_cast<std::size_t>(four_byte_leads(w));
    return units;
  }
}

}  // namespace

std::size_t utf16_length(std::string_view utf8_valid) noexcept { return count_units<TextUnit::Utf16>(utf8_valid); }

std::size_t code_point_count(std::string_view utf8_valid) noexcept {
  return count_units<TextUnit::CodePoint>(utf8_valid);
}

template <TextUnit Unit>
BlockUnitCounts<Unit>::BlockUnitCounts(std::string_view utf8_valid) : text_(utf8_valid) {
  if (unicode::is_ascii(utf8_valid)) {
    unit_length_ = static_cast<std::uint32_t>(utf8_valid.size());
    return;
  }
  blocks_.reserve(utf8_valid.size() / kBlockBytes + 1);
  std::size_t units = 0;
  std::size_t at = 0;
  for (; at + kBlockBytes <= utf8_valid.size(); at += kBlockBytes) {
    blocks_.push_back(static_cast<std::uint32_t>(units));
    units += count_units<Unit>(utf8_valid.substr(at, kBlockBytes));
  }
  blocks_.push_back(static_cast<std::uint32_t>(units));  // the block of the end
  unit_length_ = static_cast<std::uint32_t>(units + count_units<Unit>(utf8_valid.substr(at)));
}

template <TextUnit Unit>
std::uint32_t BlockUnitCounts<Unit>::units_before(std::size_t offset) const noexcept {
  if (is_ascii()) return static_cast<std::uint32_t>(offset);
  const std::size_t block = offset / kBlockBytes;
  const std::size_t from = block * kBlockBytes;
  return blocks_[block] + static_cast<std::uint32_t>(count_units_within<Unit>(text_, from, offset));
}

template <TextUnit Unit>
std::size_t BlockUnitCounts<Unit>::first_boundary_at_least(std::uint32_t units) const noexcept {
  if (is_ascii()) return std::min<std::size_t>(units, text_.size());
  // The last block with at most `units` before it; the boundary sought is in
  // it (a boundary before the block's first byte has fewer units, since the
  // lead byte at that boundary counts before the block).
  const auto next = std::upper_bound(blocks_.begin(), blocks_.end(), units);
  std::size_t at = static_cast<std::size_t>(next - 1 - blocks_.begin()) * kBlockBytes;
  std::uint32_t counted = *(next - 1);
  // Whole words whose units all count before the sought boundary are
  // skipped; a word may end inside a character, whose rest is then skipped.
  for (; at + 8 <= text_.size(); at += 8) {
    const std::uint64_t w = load8(text_.data() + at);
    const int word_units = 8 - continuation_bytes(w) + (Unit == TextUnit::Utf16 ? four_byte_leads(w) : 0);
    if (counted + static_cast<std::uint32_t>(word_units) >= units) break;
    counted += static_cast<std::uint32_t>(word_units);
  }
  while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) ++at;
  while (counted < units && at < text_.size()) {
    const auto lead = static_cast<unsigned char>(text_[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    counted += Unit == TextUnit::Utf16 && lead >= 0xF0 ? 2 : 1;
  }
  return std::min(at, text_.size());
}

template <TextUnit Unit>
std::size_t BlockUnitCounts<Unit>::last_boundary_at_most(std::uint64_t units) const noexcept {
  if (units >= unit_length_) return text_.size();
  // The first boundary with at least `units`, or the one before it when a
  // character of two units passes them.
  std::size_t at = first_boundary_at_least(static_cast<std::uint32_t>(units));
  if (units_before(at) > units) {
    do --at;
    while ((static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80);
  }
  return at;
}

template class BlockUnitCounts<TextUnit::Utf16>;
template class BlockUnitCounts<TextUnit::CodePoint>;

}  // namespace vk::unicode
