/*
 * Builds two 16-entry tables from a byte set and scans with them 32 bytes at a time. The
 * constructor decides once whether the tables can be used, and find reads that flag on each call.
 * The wide scan may stop short of the end, and the narrow scan always carries on from the position
 * it returns.
 */
#include "byte_scan.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VK_BYTE_SCAN_X86 1
#include <immintrin.h>
#endif

namespace vk::regex::detail {
namespace {

#ifdef VK_BYTE_SCAN_X86
bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#else
bool has_avx2() { return false; }
#endif

}  // namespace

// For a-z, high nibble 6 takes lows 1 to F (bit 1) and 7 takes 0 to A (bit 2). Then 0x61 gives 3 &
// 1, a hit, while 0x60 gives 2 & 1, a miss.
ByteSetScanner::ByteSetScanner(const std::array<bool, 256>& members) : members_(members) {
  if (!has_avx2()) return;
  // Group the high nibbles by the set of low nibbles they take; each group
  // with members gets one bit.
  std::array<std::uint16_t, 8> groups{};
  std::size_t group_count = 0;
  for (unsigned hi = 0; hi < 16; ++hi) {
    std::uint16_t lows = 0;
    for (unsigned lo = 0; lo < 16; ++lo)
      if (members_[hi << 4 | lo]) lows |= static_cast<std::uint16_t>(1u << lo);
    if (lows == 0) continue;
    std::size_t g = 0;
    while (g < group_count && groups[g] != lows) ++g;
    if (g == group_count) {
      // The tables are half filled here, but nibbles_ is still false, so find never reads them.
      if (group_count == groups.size()) return;  // not exact in eight bits
      groups[group_count++] = lows;
    }
    high_[hi] = static_cast<std::uint8_t>(1u << g);
    for (unsigned lo = 0; lo < 16; ++lo)
      if (lows >> lo & 1) low_[lo] |= static_cast<std::uint8_t>(1u << g);
  }
  nibbles_ = true;
}

#ifdef VK_BYTE_SCAN_X86
__attribute__((target("avx2"))) std::size_t ByteSetScanner::find_wide(const std::uint8_t* p, std::size_t at,
                                                                       std::size_t end) const {
  const __m128i low128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low_.data()));
  const __m128i high128 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_.data()));
  // The shuffle looks up within each 128-bit lane separately, so both lanes need the whole table.
  const __m256i low = _mm256_broadcastsi128_si256(low128);
  const __m256i high = _mm256_broadcastsi128_si256(high128);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  while (at + 32 <= end) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i lo = _mm256_and_si256(v, nibble);
    // There is no 8-bit shift: the 16-bit one drags in bits of the neighbouring byte, which the
    // mask removes.
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i hits = _mm256_and_si256(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, hi));
    const auto misses = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, zero)));
    // The lowest clear bit is the first member: misses 0xFFFFFFF7 inverts to 8, giving at + 3. The
    // test also keeps zero from __builtin_ctz, whose result is then undefined.
    if (misses != 0xFFFFFFFFu) return at + static_cast<std::size_t>(__builtin_ctz(~misses));
    at += 32;
  }
  return at;
}
#else
std::size_t ByteSetScanner::find_wide(const std::uint8_t*, std::size_t at, std::size_t) const { return at; }
#endif

}  // namespace vk::regex::detail
