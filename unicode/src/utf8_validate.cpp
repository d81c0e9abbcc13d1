// UTF-8 validation: a scalar walk, an SSE2 walk that skips ASCII sixteen
// bytes at a time, and an AVX2 block check of every byte, chosen once per
// process by what the processor supports.
#include "utf8_validate.hpp"

#include <cstdint>
#include <cstring>

#include "vk/unicode.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VK_UTF8_X86 1
#include <immintrin.h>
#endif

namespace vk::unicode {
namespace detail {
namespace {

// Skips the ASCII bytes from `i` eight at a time; returns where a word with
// a high byte begins (or the last partial word).
inline std::size_t skip_ascii_words(const unsigned char* p, std::size_t i, std::size_t n) noexcept {
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  return i;
}

// The walk shared by the scalar and SSE2 paths: `skip(p, i, n)` returns a
// position at or after i up to which every byte is ASCII. Each sequence is
// checked as decode_utf8 checks it (Unicode table 3-7: the second byte's
// range depends on the lead, which rules out overlongs, surrogates and
// values above U+10FFFF), without assembling the value.
template <typename SkipAscii>
std::optional<std::size_t> walk(std::string_view text, std::size_t i, SkipAscii skip) noexcept {
  const std::size_t n = text.size();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto cont = [p](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
  while (i < n) {
    i = skip(p, i, n);
    if (i >= n) break;
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (i + 1 < n && cont(i + 1)) {
        i += 2;
        continue;
      }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
      if (i + 2 < n && p[i + 1] >= lo && p[i + 1] <= hi && cont(i + 2)) {
        i += 3;
        continue;
      }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
      if (i + 3 < n && p[i + 1] >= lo && p[i + 1] <= hi && cont(i + 2) && cont(i + 3)) {
        i += 4;
        continue;
      }
    }
    return i;
  }
  return std::nullopt;
}

#ifdef VK_UTF8_X86

std::size_t skip_ascii_sse2(const unsigned char* p, std::size_t i, std::size_t n) noexcept {
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int high = _mm_movemask_epi8(v);
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    i += 16;
  }
  return skip_ascii_words(p, i, n);
}

// Error bits of the nibble lookups: a byte pair (previous byte, byte) is
// ill-formed when the three tables (previous byte's high nibble, its low
// nibble, the byte's high nibble) share a bit.
constexpr std::uint8_t kTooShort = 1 << 0;     // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0, then 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 with 90..BF, or F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED, then A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0 or C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF, then 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0, then 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // continuation after continuation
// Bits a low nibble never rules out.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// The three tables, each in both 128-bit lanes (the byte shuffle looks up
// within a lane).
#define VK_TABLE16(...) _mm256_setr_epi8(__VA_ARGS__, __VA_ARGS__)

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `in` moved `N` positions later, the vacated first bytes taken
// from the end of `prev`.
template <int N>
__attribute__((target("avx2"))) inline __m256i shifted(__m256i in, __m256i prev) {
  return _mm256_alignr_epi8(in, _mm256_permute2x128_si256(prev, in, 0x21), 16 - N);
}

// Nonzero bytes where `in` (after `prev`) is not well formed, leaving out
// sequences that run past the block's end.
__attribute__((target("avx2"))) inline __m256i block_errors(__m256i in, __m256i prev) {
  const char t = static_cast<char>(kTooLong), c2 = static_cast<char>(kTwoConts);
  const __m256i byte1_high = VK_TABLE16(
      t, t, t, t, t, t, t, t, c2, c2, c2, c2, static_cast<char>(kTooShort | kOverlong2),
      static_cast<char>(kTooShort), static_cast<char>(kTooShort | kOverlong3 | kSurrogate),
      static_cast<char>(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const char big = static_cast<char>(kCarry | kTooLarge | kTooLarge1000);
  const __m256i byte1_low = VK_TABLE16(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4), static_cast<char>(kCarry | kOverlong2),
      static_cast<char>(kCarry), static_cast<char>(kCarry), static_cast<char>(kCarry | kTooLarge), big, big,
      big, big, big, big, big, big, static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate), big,
      big);
  const char s = static_cast<char>(kTooShort);
  const __m256i byte2_high = VK_TABLE16(
      s, s, s, s, s, s, s, s,
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
      static_cast<char>(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge), s, s, s, s);
  const __m256i prev1 = shifted<1>(in, prev);
  const __m256i special =
      _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(byte1_high, high_nibbles(prev1)),
                                        _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
                       _mm256_shuffle_epi8(byte2_high, high_nibbles(in)));
  // A continuation after a continuation is right exactly where it is the
  // third byte of a three- or four-byte sequence or the fourth of a
  // four-byte one: bit 7 set where the byte two back is E0 or above or the
  // byte three back F0 or above.
  const __m256i third = _mm256_subs_epu8(shifted<2>(in, prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(shifted<3>(in, prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i expected = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(expected, special);
}

// Nonzero where a sequence starting in the block's last three bytes would
// need bytes after the block.
__attribute__((target("avx2"))) inline __m256i incomplete_tail(__m256i in) {
  const __m256i max = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                       static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(in, max);
}

#undef VK_TABLE16

// Where to restart the scalar walk for a block at `i` that failed: the start
// of the last character that begins before i (or i itself). Every character
// wholly before it passed the block checks.
std::size_t resync_before(const unsigned char* p, std::size_t i) noexcept {
  std::size_t k = i;
  while (k > 0 && i - k < 3 && (p[k - 1] & 0xC0) == 0x80) --k;
  if (k > 0 && p[k - 1] >= 0xC0) --k;
  return k;
}

#endif  // VK_UTF8_X86

}  // namespace

std::optional<std::size_t> find_invalid_utf8_scalar(std::string_view text, std::size_t from) noexcept {
  return walk(text, from, skip_ascii_words);
}

#ifdef VK_UTF8_X86

bool has_sse2_validator() noexcept { return true; }

bool has_avx2_validator() noexcept {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

std::optional<std::size_t> find_invalid_utf8_sse2(std::string_view text) noexcept {
  return walk(text, 0, skip_ascii_sse2);
}

__attribute__((target("avx2"))) std::optional<std::size_t> find_invalid_utf8_avx2(std::string_view text) noexcept {
  constexpr std::size_t kBlock = 32;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  __m256i prev = _mm256_setzero_si256();
  __m256i pending = _mm256_setzero_si256();  // an unfinished sequence at the last block's end
  std::size_t i = 0;
  // Full blocks, then the rest padded with NUL bytes (ASCII), which also
  // catches a sequence cut by the text's end.
  for (bool last = false; !last; i += kBlock) {
    __m256i in;
    if (i + kBlock <= n) {
      in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    } else {
      alignas(32) unsigned char tail[kBlock] = {};
      if (n > i) std::memcpy(tail, p + i, n - i);
      in = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
      last = true;
    }
    __m256i errors;
    if (_mm256_movemask_epi8(in) == 0) {
      errors = pending;
      pending = _mm256_setzero_si256();
    } else {
      errors = block_errors(in, prev);
      pending = incomplete_tail(in);
    }
    if (!_mm256_testz_si256(errors, errors)) return find_invalid_utf8_scalar(text, resync_before(p, i));
    prev = in;
  }
  return std::nullopt;
}

#else

bool has_sse2_validator() noexcept { return false; }
bool has_avx2_validator() noexcept { return false; }
std::optional<std::size_t> find_invalid_utf8_sse2(std::string_view text) noexcept {
  return find_invalid_utf8_scalar(text);
}
std::optional<std::size_t> find_invalid_utf8_avx2(std::string_view text) noexcept {
  return find_invalid_utf8_scalar(text);
}

#endif

}  // namespace detail

std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept {
  // Short texts do not repay the block setup.
  if (text.size() >= 64 && detail::has_avx2_validator()) return detail::find_invalid_utf8_avx2(text);
  if (detail::has_sse2_validator()) return detail::find_invalid_utf8_sse2(text);
  return detail::find_invalid_utf8_scalar(text);
}

}  // namespace vk::unicode
