// The skip of a literal automaton's walk at the root by pairs of bytes: a
// text position leaves the root for good only where its byte begins a key
// and the next byte goes on along one, so where the keys' first bytes are
// common letters ("d", "s", "m") but the pairs they begin are rare, the
// walk passes most first bytes without a table step or a stop.
//
//   std::array<bool, 256> first{}, second{};
//   first['d'] = true;
//   second['o'] = second['a'] = true;            // keys "do...", "da..."
//   const vk::search::RootPairScan scan(first, second);  // built with the automaton
//   std::size_t at = scan.find(p, 0, n);         // next candidate in [0, n), else n
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_ROOT_PAIR_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::search {

// Invariant: either empty (find returns the end), or both sets hold 1 to
// kMaxBytes bytes, listed in `first_list_` and `second_list_`.
class RootPairScan {
 public:
  // Bytes of each set compared sixteen text bytes at a time.
  static constexpr std::size_t kMaxBytes = 8;

  RootPairScan() = default;
  // Empty when either set is empty or holds more than kMaxBytes bytes.
  RootPairScan(const std::array<bool, 256>& first, const std::array<bool, 256>& second) noexcept {
    std::size_t nf = 0, ns = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (first[b] && nf++ < kMaxBytes) first_list_[nf - 1] = static_cast<unsigned char>(b);
      if (second[b] && ns++ < kMaxBytes) second_list_[ns - 1] = static_cast<unsigned char>(b);
    }
    if (nf == 0 || ns == 0 || nf > kMaxBytes || ns > kMaxBytes) return;
    first_ = first;
    second_ = second;
    first_count_ = static_cast<std::uint8_t>(nf);
    second_count_ = static_cast<std::uint8_t>(ns);
  }

  bool empty() const noexcept { return first_count_ == 0; }

  // The first position i in [at, end) whose byte is in the first set and
  // whose next byte is in the second set, or that is the last position
  // (end - 1) with its byte in the first set (the next byte lies in the
  // next piece of the text); `end` when there is none.
  std::size_t find(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
    if (empty()) return end;
#ifdef VK_ROOT_PAIR_SSE2
    if (at + 17 <= end) {
      __m128i f[kMaxBytes], s[kMaxBytes];
      const std::size_t nf = first_count_, ns = second_count_;
      for (std::size_t k = 0; k < nf; ++k) f[k] = _mm_set1_epi8(static_cast<char>(first_list_[k]));
      for (std::size_t k = 0; k < ns; ++k) s[k] = _mm_set1_epi8(static_cast<char>(second_list_[k]));
      for (; at + 17 <= end; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        __m128i a = _mm_cmpeq_epi8(v, f[0]);
        for (std::size_t k = 1; k < nf; ++k) a = _mm_or_si128(a, _mm_cmpeq_epi8(v, f[k]));
        __m128i b = _mm_cmpeq_epi8(w, s[0]);
        for (std::size_t k = 1; k < ns; ++k) b = _mm_or_si128(b, _mm_cmpeq_epi8(w, s[k]));
        const int mask = _mm_movemask_epi8(_mm_and_si128(a, b));
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      }
    }
#endif
    for (; at + 1 < end; ++at)
      if (first_[p[at]] && second_[p[at + 1]]) return at;
    return at < end && first_[p[at]] ? at : end;
  }

  // The simple twin of find: one position at a time through the tables.
  std::size_t find_slow(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
    for (; at < end; ++at)
      if (first_[p[at]] && (at + 1 == end || second_[p[at + 1]])) return at;
    return end;
  }

 private:
  std::array<bool, 256> first_{};
  std::array<bool, 256> second_{};
  std::array<unsigned char, kMaxBytes> first_list_{};
  std::array<unsigned char, kMaxBytes> second_list_{};
  std::uint8_t first_count_ = 0;
  std::uint8_t second_count_ = 0;
};

}  // namespace vk::search
