// The next byte of a fixed set in a text, many bytes at a time: the skip of
// a literal automaton's root between the first bytes of its keys, and of a
// lazy DFA through a state that loops on itself for every byte outside the
// set. The scanner is built once, with the automaton or state it serves
// (or once per call, by a caller whose set depends on the call); each find
// only runs.
//
//   std::array<bool, 256> members{};
//   members['o'] = members['O'] = true;
//   const vk::text::ByteScanner scan(members);  // once, at build time
//   std::size_t at = scan.find(p, 0, n);        // first member in [0, n), else n
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// SSE2, which every x86-64 processor has, for the byte comparisons; AVX2,
// where the processor has it (asked at run time), for the nibble lookup.
// Other processors take the table loop (VK_NO_SIMD forces it, to test it on
// x86-64 too).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_BYTE_SCAN_SSE2 1
#include <emmintrin.h>
#endif
#if defined(VK_BYTE_SCAN_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VK_BYTE_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace vk::text {

// A set of bytes and the way its members are found, chosen when it is built
// from what the set is and what the processor has. Every method answers as
// find_slow does; they differ only in speed.
class ByteScanner {
 public:
  enum class Method : std::uint8_t {
    // One table step per byte, four per loop turn: any set, any processor.
    Table,
    // Sixteen bytes at a time compared with each listed byte (at most
    // kMaxCompared), and, when every byte from 0x80 up is a member, with
    // the top bit: cheapest for a few bytes, and inlined into the caller.
    Compare,
    // Thirty-two bytes at a time by two nibble lookups (the low nibble's
    // table and the high nibble's, ANDed): exact whenever the sixteen high
    // nibbles fall into at most eight groups of equal low-nibble sets (any
    // set of ASCII bytes, or ASCII bytes on at most seven low-nibble sets
    // plus all bytes from 0x80 up). AVX2 only.
    Nibbles,
  };
  static constexpr std::size_t kMaxCompared = 8;
  // With the nibble lookup at hand, the byte comparison is kept for sets of
  // at most this many listed bytes: past it, one comparison per byte costs
  // more than the lookup's fixed steps on twice the bytes.
  static constexpr std::size_t kComparedBeforeNibbles = 4;

  // The empty set: find returns the end.
  ByteScanner() = default;
  explicit ByteScanner(const std::array<bool, 256>& members) noexcept : members_(members) {
    count_members();
    const bool compared = fill_compared();
    const bool nibbles = has_avx2() && fill_nibbles();
    if (compared && (!nibbles || compared_count_ <= kComparedBeforeNibbles)) {
      method_ = Method::Compare;
    } else if (nibbles) {
      method_ = Method::Nibbles;
    }
  }
  // With the method `wanted` when it is exact for the set on this processor,
  // else the table loop: for a caller whose texts favour one, and for tests.
  ByteScanner(const std::array<bool, 256>& members, Method wanted) noexcept : members_(members) {
    count_members();
    if (wanted == Method::Compare && fill_compared()) method_ = Method::Compare;
    if (wanted == Method::Nibbles && has_avx2() && fill_nibbles()) method_ = Method::Nibbles;
  }

  // The first position in [at, end) whose byte is in the set, or `end`.
  // The vector methods answer whole scans of texts of at least one block;
  // the table loop takes the rest. `p` is the start of the text: p[0, end)
  // must be readable, since a vector scan's last block is the block ending
  // at `end` and may begin before `at`; no byte at or past `end` is read.
  std::size_t find(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
#ifdef VK_BYTE_SCAN_SSE2
    if (method_ == Method::Compare) {
      if (end >= 16) return find_compared(p, at, end);
    } else if (method_ == Method::Nibbles) {
      if (end >= 32) return find_nibbles(p, at, end);
    }
#endif
    const bool* in = members_.data();
    while (at + 4 <= end && !(in[p[at]] | in[p[at + 1]] | in[p[at + 2]] | in[p[at + 3]])) at += 4;
    while (at < end && !in[p[at]]) ++at;
    return at;
  }

  // The simple twin of find: one byte at a time through the table.
  std::size_t find_slow(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
    while (at < end && !members_[p[at]]) ++at;
    return at;
  }

  bool contains(unsigned char b) const noexcept { return members_[b]; }
  // The number of member bytes.
  std::size_t size() const noexcept { return size_; }
  Method method() const noexcept { return method_; }

 private:
  static bool has_avx2() noexcept {
#ifdef VK_BYTE_SCAN_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
  }

  void count_members() noexcept {
    for (unsigned b = 0; b < 256; ++b) size_ += members_[b] ? 1 : 0;
  }

  // The listed bytes of the comparison: every member below 0x80, and those
  // from 0x80 up unless all of them are members (then one top-bit test).
  // False when they are more than kMaxCompared or the set is empty.
  bool fill_compared() noexcept {
#ifdef VK_BYTE_SCAN_SSE2
    high_all_ = true;
    for (unsigned b = 0x80; b < 256; ++b) high_all_ = high_all_ && members_[b];
    compared_count_ = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (!members_[b] || (b >= 0x80 && high_all_)) continue;
      if (compared_count_ == kMaxCompared) return false;
      compared_[compared_count_++] = static_cast<unsigned char>(b);
    }
    return compared_count_ != 0 || high_all_;
#else
    return false;
#endif
  }

  // Groups the high nibbles by the set of low nibbles they take; each group
  // with members gets one bit. False when eight bits do not suffice.
  bool fill_nibbles() noexcept {
    std::array<std::uint16_t, 8> groups{};
    std::size_t group_count = 0;
    low_ = {};
    high_ = {};
    for (unsigned hi = 0; hi < 16; ++hi) {
      std::uint16_t lows = 0;
      for (unsigned lo = 0; lo < 16; ++lo)
        if (members_[hi << 4 | lo]) lows |= static_cast<std::uint16_t>(1u << lo);
      if (lows == 0) continue;
      std::size_t g = 0;
      while (g < group_count && groups[g] != lows) ++g;
      if (g == group_count) {
        if (group_count == groups.size()) return false;
        groups[group_count++] = lows;
      }
      high_[hi] = static_cast<std::uint8_t>(1u << g);
      for (unsigned lo = 0; lo < 16; ++lo)
        if (lows >> lo & 1) low_[lo] |= static_cast<std::uint8_t>(1u << g);
    }
    return true;
  }

  // Bit i set for the positions i of a block of `width` bytes ending at
  // `end` that lie at or after `at` (end - width < at <= end): the last
  // block of a scan is the text's last `width` bytes, read again where
  // they overlap the blocks before, so no byte past `end` is read and no
  // tail is left to a byte loop.
  static std::uint32_t tail_mask(std::size_t at, std::size_t end, std::size_t width) noexcept {
    return ~std::uint32_t{0} << (at - (end - width));
  }

#ifdef VK_BYTE_SCAN_SSE2
  // The first member in [at, end), or `end`; needs end >= 16. Sixteen
  // bytes a test, the last block overlapping those before it.
  std::size_t find_compared(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
    __m128i wanted[kMaxCompared];
    const std::size_t count = compared_count_;
    for (std::size_t k = 0; k < count; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(compared_[k]));
    const auto members = [&](std::size_t from) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
      __m128i hit = _mm_setzero_si128();
      for (std::size_t k = 0; k < count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
      int mask = _mm_movemask_epi8(hit);
      if (high_all_) mask |= _mm_movemask_epi8(v);
      return static_cast<std::uint32_t>(mask);
    };
    for (; at + 16 <= end; at += 16) {
      const std::uint32_t mask = members(at);
      if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (at >= end) return at;
    const std::uint32_t mask = members(end - 16) & tail_mask(at, end, 16);
    return mask != 0 ? end - 16 + static_cast<std::size_t>(__builtin_ctz(mask)) : end;
  }
#endif

#ifdef VK_BYTE_SCAN_AVX2
  // The first member in [at, end), or `end`; needs end >= 32. Thirty-two
  // bytes a test, as find_compared. A block without a member costs one test
  // of the lookup's result; the mask of the members is made only for the
  // block that holds one, and for the last block.
  __attribute__((target("avx2"))) std::size_t find_nibbles(const unsigned char* p, std::size_t at,
                                                           std::size_t end) const noexcept {
    const __m128i low128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low_.data()));
    const __m128i high128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_.data()));
    const __m256i low = _mm256_broadcastsi128_si256(low128);
    const __m256i high = _mm256_broadcastsi128_si256(high128);
    for (; at + 32 <= end; at += 32) {
      const __m256i hits = nibble_hits(p + at, low, high);
      if (!_mm256_testz_si256(hits, hits)) return at + static_cast<std::size_t>(__builtin_ctz(hit_mask(hits)));
    }
    if (at >= end) return at;
    const std::uint32_t mask = hit_mask(nibble_hits(p + end - 32, low, high)) & tail_mask(at, end, 32);
    return mask != 0 ? end - 32 + static_cast<std::size_t>(__builtin_ctz(mask)) : end;
  }
  // The lookup of the 32 bytes at `p`: nonzero bytes for the members.
  [[gnu::always_inline]] __attribute__((target("avx2"))) static inline __m256i nibble_hits(const unsigned char* p,
                                                                                            __m256i low,
                                                                                            __m256i high) noexcept {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, hi));
  }
  // Bit i set for each member at position i of a lookup's block.
  [[gnu::always_inline]] __attribute__((target("avx2"))) static inline std::uint32_t hit_mask(__m256i hits) noexcept {
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, _mm256_setzero_si256())));
  }
#else
  std::size_t find_nibbles(const unsigned char*, std::size_t at, std::size_t) const noexcept { return at; }
#endif

  std::array<bool, 256> members_{};
  std::size_t size_ = 0;
  Method method_ = Method::Table;
  // Compare: the listed bytes, and whether every byte from 0x80 up is a member.
  std::array<unsigned char, kMaxCompared> compared_{};
  std::size_t compared_count_ = 0;
  bool high_all_ = false;
  // Nibbles: bit masks of the lookup, indexed by the low and the high nibble.
  std::array<std::uint8_t, 16> low_{};
  std::array<std::uint8_t, 16> high_{};
};

}  // namespace vk::text
