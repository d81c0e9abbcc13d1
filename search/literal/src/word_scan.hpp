// Block scanning for the whole-word search of the literal matcher: where a
// match may start, and where the run of word characters from there ends,
// found with bit operations on 64-byte blocks of the searched text instead
// of tests byte by byte; and the hash of a word, eight bytes at a time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "word_rules.hpp"

namespace vk::search::detail {

// ---------------------------------------------------------------- word hash

// The hash of a key prefix or of a folded text word: eight bytes at a time,
// little-endian, the last chunk zero-padded, then the length. The word-end
// filter is derived from the trie with the same function (PrefixHasher).
constexpr std::uint64_t kChunkFactor = 0x9E3779B97F4A7C15ULL;

[[gnu::always_inline]] inline std::uint64_t hash_chunk(std::uint64_t h, std::uint64_t w) noexcept {
  h = (h ^ w) * kChunkFactor;
  return h ^ (h >> 29);
}

[[gnu::always_inline]] inline std::uint64_t hash_finish(std::uint64_t h, std::size_t length) noexcept {
  h = (h ^ length) * 0xFF51AFD7ED558CCDULL;
  return h ^ (h >> 32);
}

inline std::uint64_t load_le64(const unsigned char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The `count` (below 8) bytes at p as the low bytes of a word.
inline std::uint64_t load_le_short(const unsigned char* p, std::size_t count) noexcept {
  std::uint64_t w = 0;
  for (std::size_t k = 0; k < count; ++k) w |= std::uint64_t{p[k]} << (8 * k);
  return w;
}

// For a word of `length` bytes (1 to 16): the mask of its bytes in its
// first eight-byte chunk, and in its second (0 when it has none).
inline constexpr auto kFirstChunkMask = [] {
  std::array<std::uint64_t, 17> t{};
  for (std::size_t n = 1; n <= 16; ++n) t[n] = ~std::uint64_t{0} >> (64 - 8 * std::min<std::size_t>(n, 8));
  return t;
}();
inline constexpr auto kSecondChunkMask = [] {
  std::array<std::uint64_t, 17> t{};
  for (std::size_t n = 9; n <= 16; ++n) t[n] = ~std::uint64_t{0} >> (128 - 8 * n);
  return t;
}();

// Whether the `length` (1 to 16) bytes at a and at b are equal, read as
// two chunks of eight bytes each (16 bytes readable at both) and masked
// as the word hash masks them: a word looked up by its hash is compared
// with the prefix found so, without a call.
[[gnu::always_inline]] inline bool same_short_spelling(const unsigned char* a, const unsigned char* b,
                                                       std::size_t length) noexcept {
  if (((load_le64(a) ^ load_le64(b)) & kFirstChunkMask[length]) != 0) return false;
  return length <= 8 || ((load_le64(a + 8) ^ load_le64(b + 8)) & kSecondChunkMask[length]) == 0;
}

// The hash of the `length` bytes at p, of which `readable` (at least
// `length`) may be read.
[[gnu::always_inline]] inline std::uint64_t hash_word(const unsigned char* p, std::size_t length, std::size_t readable) noexcept {
  if (length <= 16 && length != 0 && readable >= 16) {
    // Most words: one or two loads and their masks from the tables, no
    // loop and no shift by a count.
    std::uint64_t h = hash_chunk(0, load_le64(p) & kFirstChunkMask[length]);
    if (length > 8) h = hash_chunk(h, load_le64(p + 8) & kSecondChunkMask[length]);
    return hash_finish(h, length);
  }
  std::uint64_t h = 0;
  std::size_t k = 0;
  for (; k + 8 <= length; k += 8) h = hash_chunk(h, load_le64(p + k));
  const std::size_t rest = length - k;
  if (rest != 0) {
    const std::uint64_t w = readable - k >= 8 ? load_le64(p + k) & ((std::uint64_t{1} << (8 * rest)) - 1)
                                              : load_le_short(p + k, rest);
    h = hash_chunk(h, w);
  }
  return hash_finish(h, length);
}

// The same hash grown one byte at a time along the paths of a trie.
struct PrefixHasher {
  std::uint64_t chunks = 0;   // hash of the completed eight-byte chunks
  std::uint64_t partial = 0;  // the bytes after them
  std::uint32_t length = 0;

  PrefixHasher extended(unsigned char b) const noexcept {
    PrefixHasher r = *this;
    const unsigned at = length % 8;
    r.partial |= std::uint64_t{b} << (8 * at);
    if (at == 7) {
      r.chunks = hash_chunk(chunks, r.partial);
      r.partial = 0;
    }
    r.length = length + 1;
    return r;
  }
  std::uint64_t hash() const noexcept {
    return hash_finish(length % 8 != 0 ? hash_chunk(chunks, partial) : chunks, length);
  }
};

// ---------------------------------------------------------------- byte classes

// Classes of the bytes of one block, one bit per byte (bit k: byte k).
struct ByteClasses {
  std::uint64_t word = 0;    // ASCII word bytes: letters and digits, and "_" when asked
  std::uint64_t letter = 0;  // ASCII letters, A to Z and a to z
  std::uint64_t digit = 0;   // ASCII digits
  std::uint64_t high = 0;    // bytes of 0x80 and above
  std::uint64_t cont = 0;    // continuation bytes, 0x80 to 0xBF
};

// Classes of the 64 bytes at p.
inline ByteClasses classify_block(const unsigned char* p, bool underscore) noexcept {
  ByteClasses c;
#if defined(__SSE2__)
  const __m128i x20 = _mm_set1_epi8(0x20), a1 = _mm_set1_epi8('a' - 1), z1 = _mm_set1_epi8('z' + 1);
  const __m128i d0 = _mm_set1_epi8('0' - 1), d9 = _mm_set1_epi8('9' + 1), us = _mm_set1_epi8('_');
  const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i lower = _mm_or_si128(v, x20);
    // Signed compares: bytes of 0x80 and above are negative and in no range.
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, a1), _mm_cmplt_epi8(lower, z1));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, d0), _mm_cmplt_epi8(v, d9));
    const auto shift = 16 * k;
    const auto letters = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(letter))) << shift;
    const auto digits = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(digit))) << shift;
    c.letter |= letters;
    c.digit |= digits;
    c.word |= letters | digits;
    if (underscore)
      c.word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, us)))) << shift;
    c.high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) << shift;
    c.cont |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, c0)))) << shift;
  }
#else
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned char b = p[k];
    const std::uint64_t bit = std::uint64_t{1} << k;
    const bool digit = b >= '0' && b <= '9';
    const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    if (letter) c.letter |= bit;
    if (digit) c.digit |= bit;
    if (letter || digit || (underscore && b == '_')) c.word |= bit;
    if (b >= 0x80) c.high |= bit;
    if ((b & 0xC0) == 0x80) c.cont |= bit;
  }
#endif
  return c;
}

// The well-formed character of 2 to 4 bytes whose lead byte is at p, with
// `avail` bytes readable from p; length 0 when ill-formed.
struct ScanChar {
  char32_t cp = 0;
  std::uint32_t length = 0;
};

[[gnu::always_inline]] inline ScanChar decode_multibyte(const unsigned char* p, std::size_t avail) noexcept {
  const unsigned b0 = p[0];
  const auto cont = [&](std::size_t k) { return k < avail && (p[k] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return {};
    return {(char32_t{b0 & 0x1Fu} << 6) | (p[1] & 0x3Fu), 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2) || (b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F)) return {};
    return {(char32_t{b0 & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu), 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3) || (b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)) return {};
    return {(char32_t{b0 & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) | (char32_t{p[2] & 0x3Fu} << 6) |
                (p[3] & 0x3Fu),
            4};
  }
  return {};
}

// Bits from..to-1 of a block (to at most 64).
inline std::uint64_t bit_range(unsigned from, unsigned to) noexcept {
  const std::uint64_t upto = to >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upto & ~((std::uint64_t{1} << from) - 1);
}

// ---------------------------------------------------------------- word starts

// Which first bytes some key has, by class.
struct KeyFirstBytes {
  bool nonword_ascii = false;  // an ASCII byte that is no word byte of the rule
  bool lead = false;           // a byte of 0xC0 and above
  bool cont = false;           // a continuation byte (only ill-formed keys)
};

// One 64-byte block of the text, read for the word rule.
//
// Invariants, when `fast`: `word` marks every byte of every word character
// that lies in the block, and `cand` every byte k (k below the block's
// length) at which a match may start by the left side of the whole-word
// test, except that bit 0 is set whenever its byte is a possible first byte
// and must be checked with word_starts_at (the byte before it lies in
// another block). Not `fast`: the block holds bytes the masks do not
// describe (ill-formed UTF-8 under the Unicode rule); its starts are tested
// byte by byte.
struct WordBlock {
  bool fast = false;
  std::uint64_t word = 0;
  std::uint64_t letter = 0;  // ASCII letters (whatever the rule), within the block's length
  std::uint64_t digit = 0;   // ASCII digits, within the block's length
  std::uint64_t high = 0;
  std::uint64_t cont = 0;
  std::uint64_t cand = 0;
};

// Reads the block of `text` at offset `at` with `count` (1 to 64) bytes;
// bytes after them read as zero bytes, except that a character that starts
// in the block is decoded whole from the text.
inline WordBlock read_word_block(std::string_view text, std::size_t at, std::size_t count, bool ascii,
                                 const KeyFirstBytes& first) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  alignas(16) unsigned char pad[64];
  const unsigned char* p = in + at;
  if (count < 64) {
    std::memset(pad, 0, sizeof pad);
    std::memcpy(pad, p, count);
    p = pad;
  }
  const ByteClasses c = classify_block(p, ascii);
  const std::uint64_t valid = bit_range(0, static_cast<unsigned>(count));
  WordBlock b;
  b.high = c.high;
  b.cont = c.cont;
  b.letter = c.letter & valid;
  b.digit = c.digit & valid;
  if (ascii) {
    // Bytes of 0x80 and above are never word bytes under the ASCII rule.
    b.fast = true;
    b.word = c.word & valid;
    const std::uint64_t starts = ~(c.word << 1);
    const bool any_nonword = first.nonword_ascii || first.lead || first.cont;
    b.cand = starts & (any_nonword ? ~std::uint64_t{0} : c.word) & valid;
    return b;
  }
  std::uint64_t word = c.word;
  std::uint64_t claimed = 0;  // continuation bytes of characters read
  std::uint64_t cjk = 0;      // first bytes of CJK characters
  const auto add_char = [&](std::size_t lead_at, ScanChar ch) {
    // Bits of the block that the character at text offset lead_at covers.
    const std::ptrdiff_t rel = static_cast<std::ptrdiff_t>(lead_at) - static_cast<std::ptrdiff_t>(at);
    const std::ptrdiff_t lo = rel < 0 ? 0 : rel, hi = std::min<std::ptrdiff_t>(rel + ch.length, 64);
    if (hi <= lo) return;
    const std::uint64_t bits = bit_range(static_cast<unsigned>(lo), static_cast<unsigned>(hi));
    claimed |= bits & ~(rel >= 0 ? std::uint64_t{1} << rel : 0);
    if (ch.cp < 0x10000 ? word_char_table().has(ch.cp) : is_unicode_word_char(ch.cp)) word |= bits;
    if (rel >= 0 && is_cjk(ch.cp)) cjk |= std::uint64_t{1} << rel;
  };
  if (c.high & valid) {
    // Continuation bytes at the start belong to a character that begins in
    // the three bytes before the block.
    if (c.cont & valid & 1) {
      std::size_t s = at;
      while (s > 0 && at - s < 3 && (in[s - 1] & 0xC0) == 0x80) --s;
      if (s > 0 && in[s - 1] >= 0xC0) {
        const ScanChar ch = decode_multibyte(in + s - 1, text.size() - (s - 1));
        if (ch.length == 0) return b;
        add_char(s - 1, ch);
      }
    }
    // Two-byte characters wholly inside the block (never CJK): one table
    // load each; every other character is decoded.
    const WordCharTable& table = word_char_table();
    const std::uint64_t leads = c.high & ~c.cont & valid;
    // Leads of two-byte characters (0xC2 to 0xDF), and of three-byte ones
    // whose second byte may be any continuation byte (0xE1 to 0xEF but 0xED).
    std::uint64_t two_byte = 0, three_byte = 0;
#if defined(__SSE2__)
    for (unsigned q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
      const __m128i two = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))));
      const __m128i three = _mm_andnot_si128(
          _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED))),
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))),
                        _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF0)))));
      two_byte |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(two))) << (16 * q);
      three_byte |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(three))) << (16 * q);
    }
#else
    for (unsigned q = 0; q < 64; ++q) {
      two_byte |= std::uint64_t{p[q] >= 0xC2 && p[q] <= 0xDF} << q;
      three_byte |= std::uint64_t{p[q] >= 0xE1 && p[q] <= 0xEF && p[q] != 0xED} << q;
    }
#endif
    // Only characters wholly inside the block.
    two_byte &= leads & (c.cont >> 1) & ~(std::uint64_t{1} << 63);
    three_byte &= leads & (c.cont >> 1) & (c.cont >> 2) & ~(std::uint64_t{3} << 62);
    claimed |= two_byte << 1 | three_byte << 1 | three_byte << 2;
    for (std::uint64_t t = two_byte; t != 0; t &= t - 1) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(t));
      const std::uint64_t is_word = table.has((char32_t{p[k] & 0x1Fu} << 6) | (p[k + 1] & 0x3Fu));
      word |= (is_word * 3) << k;
    }
    for (std::uint64_t t = three_byte; t != 0; t &= t - 1) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(t));
      const char32_t cp = (char32_t{p[k] & 0x0Fu} << 12) | (char32_t{p[k + 1] & 0x3Fu} << 6) | (p[k + 2] & 0x3Fu);
      word |= (std::uint64_t{table.has(cp)} * 7) << k;
      cjk |= std::uint64_t{is_cjk(cp)} << k;
    }
    for (std::uint64_t t = leads & ~two_byte & ~three_byte; t != 0; t &= t - 1) {
      const std::size_t k = static_cast<std::size_t>(std::countr_zero(t));
      const ScanChar ch = decode_multibyte(in + at + k, text.size() - (at + k));
      if (ch.length == 0) return b;
      add_char(at + k, ch);
    }
    if (c.cont & valid & ~claimed) return b;  // a stray continuation byte
  }
  b.fast = true;
  b.word = word & valid;
  const std::uint64_t boundary = ~c.cont;
  const std::uint64_t starts = boundary & (~(word << 1) | cjk);
  std::uint64_t possible = c.word;  // ASCII word bytes
  if (first.nonword_ascii) possible |= ~c.high & ~c.word;
  // The text's own lead bytes: folding may change them (the caller tests
  // the folded byte).
  if (first.lead) possible |= c.high & ~c.cont;
  b.cand = ((starts & possible) | (first.cont ? c.cont : 0)) & valid;
  return b;
}

}  // namespace vk::search::detail
