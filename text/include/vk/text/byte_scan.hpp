// The next byte of a small set in a text, sixteen bytes at a time: a scan
// that waits for a few rare bytes passes the text between them without a
// table step per byte.
//
//   vk::text::ByteScanSet stops;
//   stops.add('o');
//   stops.add('O');
//   stops.high = true;  // every byte of 0x80 and above stops the scan too
//   std::size_t at = vk::text::find_scan_byte(p, 0, n, stops);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// SSE2, which every x86-64 processor has; other processors take the
// scalar loop (VK_NO_SIMD forces it, to test it on x86-64 too).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_BYTE_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace vk::text {

struct ByteScanSet {
  static constexpr std::size_t kMaxBytes = 8;
  std::array<unsigned char, kMaxBytes> bytes{};
  std::size_t count = 0;
  bool high = false;  // bytes of 0x80 and above are in the set too

  // Adds a byte; false (the set unchanged) when it is full.
  bool add(unsigned char b) noexcept {
    if (count == kMaxBytes) return false;
    bytes[count++] = b;
    return true;
  }
  bool contains(unsigned char b) const noexcept {
    if (high && b >= 0x80) return true;
    for (std::size_t k = 0; k < count; ++k)
      if (bytes[k] == b) return true;
    return false;
  }
};

// The first offset from `i` below `n` whose byte is in `set`, or `n`.
inline std::size_t find_scan_byte(const unsigned char* p, std::size_t i, std::size_t n,
                                  const ByteScanSet& set) noexcept {
#ifdef VK_BYTE_SCAN_SSE2
  if (set.count != 0 || set.high) {
    __m128i wanted[ByteScanSet::kMaxBytes];
    for (std::size_t k = 0; k < set.count; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(set.bytes[k]));
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hit = _mm_setzero_si128();
      for (std::size_t k = 0; k < set.count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
      int mask = _mm_movemask_epi8(hit);
      if (set.high) mask |= _mm_movemask_epi8(v);
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < n && !set.contains(p[i])) ++i;
  return i;
}

}  // namespace vk::text
