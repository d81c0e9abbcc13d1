// The stops of the case-insensitive needle search, sixteen bytes at a time:
// a byte from 0x80 up that may begin a character worth a look, or an ASCII
// byte that may start a needle whose next byte may go on along one (or is
// no ASCII byte, or is past the text). Common first letters ("t", "a")
// followed by letters that no needle has second are passed without a stop.
//
//   std::array<bool, 128> first{}, second{};
//   first['t'] = first['T'] = true;
//   second['e'] = second['E'] = true;            // needle "tel"
//   std::array<bool, 128> high{};                // bytes 0x80 + i that stop
//   const MappedStopScan scan(first, second, high);
//   std::size_t at = scan.find(p, 0, n);         // next stop in [0, n), else n
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_MAPPED_STOP_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::search::detail {

// Invariant: when not empty, `first_list_`, `second_list_` and
// `lead_list_` list the members of the first and second sets and the
// stopping bytes from 0x80 to 0xDF, each at most kMaxBytes; every byte of
// 0xE0 and up stops.
class MappedStopScan {
 public:
  // Bytes of each list compared sixteen text bytes at a time.
  static constexpr std::size_t kMaxBytes = 8;

  MappedStopScan() = default;
  // `high[b - 0x80]`: byte b stops; bytes of 0xE0 and up always do. Empty
  // when a list would hold more than kMaxBytes bytes.
  MappedStopScan(const std::array<bool, 128>& first, const std::array<bool, 128>& second,
                 const std::array<bool, 128>& high) noexcept {
    std::size_t nf = 0, ns = 0, nl = 0;
    for (unsigned b = 0; b < 128; ++b) {
      if (first[b] && nf++ < kMaxBytes) first_list_[nf - 1] = static_cast<unsigned char>(b);
      if (second[b] && ns++ < kMaxBytes) second_list_[ns - 1] = static_cast<unsigned char>(b);
      if (b < 0x60 && high[b] && nl++ < kMaxBytes) lead_list_[nl - 1] = static_cast<unsigned char>(0x80 + b);
    }
    if (nf > kMaxBytes || ns > kMaxBytes || nl > kMaxBytes) return;
    first_ = first;
    second_ = second;
    for (unsigned b = 0; b < 128; ++b) high_[b] = b >= 0x60 || high[b];
    first_count_ = static_cast<std::uint8_t>(nf);
    second_count_ = static_cast<std::uint8_t>(ns);
    lead_count_ = static_cast<std::uint8_t>(nl);
    built_ = true;
  }

  bool empty() const noexcept { return !built_; }

  // The first stop in [at, end), or `end`.
  std::size_t find(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
#ifdef VK_MAPPED_STOP_SSE2
    if (at + 17 <= end) {
      // The lists padded to a fixed length with their first byte (a byte
      // compared twice changes nothing), so that the compares unroll and
      // stay in registers; an empty list compares with 0x80, which the
      // first list's compares never take (they keep ASCII bytes only) and
      // the second list's take anyway.
      const auto padded = [](const std::array<unsigned char, kMaxBytes>& list, std::size_t count, std::size_t k,
                             unsigned char none) {
        return _mm_set1_epi8(static_cast<char>(count == 0 ? none : list[k < count ? k : 0]));
      };
      const __m128i zero = _mm_setzero_si128();
      // Signed, 0xDF is the byte just below the three- and four-byte leads.
      const __m128i below_e0 = _mm_set1_epi8(static_cast<char>(0xDF));
      const auto stops_in = [&]<std::size_t kFirst, std::size_t kSecond>(std::size_t at) -> std::size_t {
        __m128i f[kFirst], s[kSecond];
        for (std::size_t k = 0; k < kFirst; ++k) f[k] = padded(first_list_, first_count_, k, 0x80);
        for (std::size_t k = 0; k < kSecond; ++k) s[k] = padded(second_list_, second_count_, k, 0x80);
        __m128i l[kMaxBytes];
        const std::size_t nl = lead_count_;
        for (std::size_t k = 0; k < nl; ++k) l[k] = _mm_set1_epi8(static_cast<char>(lead_list_[k]));
        for (; at + 17 <= end; at += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
          const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
          __m128i a = _mm_cmpeq_epi8(v, f[0]);
#pragma GCC unroll 8
          for (std::size_t k = 1; k < kFirst; ++k) a = _mm_or_si128(a, _mm_cmpeq_epi8(v, f[k]));
          __m128i b = _mm_cmplt_epi8(w, zero);  // the next byte is no ASCII byte
#pragma GCC unroll 8
          for (std::size_t k = 0; k < kSecond; ++k) b = _mm_or_si128(b, _mm_cmpeq_epi8(w, s[k]));
          const __m128i high = _mm_cmplt_epi8(v, zero);
          a = _mm_andnot_si128(high, a);
          __m128i h = _mm_and_si128(_mm_cmpgt_epi8(v, below_e0), high);
          for (std::size_t k = 0; k < nl; ++k) h = _mm_or_si128(h, _mm_cmpeq_epi8(v, l[k]));
          const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_and_si128(a, b), h));
          if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        return at;
      };
      if (first_count_ <= 2 && second_count_ <= 2)
        at = stops_in.template operator()<2, 2>(at);
      else if (first_count_ <= 4 && second_count_ <= 4)
        at = stops_in.template operator()<4, 4>(at);
      else
        at = stops_in.template operator()<kMaxBytes, kMaxBytes>(at);
      if (at + 17 <= end) return at;
    }
#endif
    return find_slow(p, at, end);
  }

  // The simple twin of find: one position at a time through the tables.
  std::size_t find_slow(const unsigned char* p, std::size_t at, std::size_t end) const noexcept {
    for (; at < end; ++at) {
      const unsigned char c = p[at];
      if (c >= 0x80) {
        if (high_[c - 0x80]) return at;
      } else if (first_[c] && (at + 1 == end || p[at + 1] >= 0x80 || second_[p[at + 1]])) {
        return at;
      }
    }
    return end;
  }

 private:
  std::array<bool, 128> first_{};
  std::array<bool, 128> second_{};
  std::array<bool, 128> high_{};  // byte - 0x80
  std::array<unsigned char, kMaxBytes> first_list_{};
  std::array<unsigned char, kMaxBytes> second_list_{};
  std::array<unsigned char, kMaxBytes> lead_list_{};
  std::uint8_t first_count_ = 0;
  std::uint8_t second_count_ = 0;
  std::uint8_t lead_count_ = 0;
  bool built_ = false;
};

}  // namespace vk::search::detail
