// Case folding and case mapping.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "tables.hpp"
#include "utf8_internal.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {

using detail::case_record;
using detail::kMaxCodePoint;

namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

inline char32_t apply(char32_t cp, std::int32_t delta) {
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + delta);
}

inline const detail::CaseSpecial* special_of(char32_t cp) {
  if (cp > kMaxCodePoint) return nullptr;
  const std::uint16_t s = case_record(cp).special;
  return s ? &detail::kCaseSpecial[s] : nullptr;
}

inline void append_pool(std::u32string& out, std::uint16_t off, std::uint8_t len) {
  out.append(detail::kCasePool + off, len);
}

// Storage for one-element orbits: slot c holds c. The array is zero-filled
// static storage, so only the pages of blocks in use ever become resident;
// each block of 256 is filled once, on first need, and never changes after,
// so the spans handed out stay valid. No allocation, nothing to throw.
constexpr std::size_t kIdentityBlock = 256;
constexpr std::size_t kIdentityBlocks = (kMaxCodePoint + 1) / kIdentityBlock;
char32_t g_identity[kMaxCodePoint + 1];
std::once_flag g_identity_filled[kIdentityBlocks];

std::span<const char32_t> identity_orbit(char32_t cp) {
  const std::size_t block = cp / kIdentityBlock;
  std::call_once(g_identity_filled[block], [block] {
    const std::size_t base = block * kIdentityBlock;
    for (std::size_t i = base; i < base + kIdentityBlock; ++i) g_identity[i] = static_cast<char32_t>(i);
  });
  return {g_identity + cp, 1};
}

bool is_cased(char32_t cp) { return detail::prop_record(cp) & detail::kCased; }
bool is_case_ignorable(char32_t cp) { return detail::prop_record(cp) & detail::kCaseIgnorable; }

// Final_Sigma: the sigma at [pos, pos + 2) follows a cased letter (with only
// case-ignorable characters between) and is not followed by one. A character
// that is both cased and case-ignorable counts as cased.
bool is_final_sigma(std::string_view text, std::size_t pos) {
  bool before = false;
  for (std::size_t i = pos; i > 0;) {
    const Decoded d = detail::decode_before(text, i);
    if (is_cased(d.cp)) {
      before = true;
      break;
    }
    if (!is_case_ignorable(d.cp)) break;
    i -= d.len;
  }
  if (!before) return false;
  for (std::size_t i = pos + 2; i < text.size();) {
    const Decoded d = detail::decode_at(text, i);
    if (is_cased(d.cp)) return false;
    if (!is_case_ignorable(d.cp)) break;
    i += d.len;
  }
  return true;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The eight ASCII bytes of `word` with those in [first, first + 25] moved by
// 0x20 (a letter's other case): the high bit of each byte is set in `above`
// when the byte is at least `first`, and in `past` when it is past the range.
std::uint64_t flip_case_in(std::uint64_t word, char first) noexcept {
  const std::uint64_t above = word + kOnes * (0x80 - static_cast<unsigned char>(first));
  const std::uint64_t past = word + kOnes * (0x80 - static_cast<unsigned char>(first) - 26);
  return word ^ (((above & ~past) & kHighs) >> 2);
}

// Appends the ASCII bytes at the start of `text` mapped to one case (letters
// from `first` to `first` + 25 flipped) and returns how many there were: a
// word of eight at a time while every byte in it is ASCII.
std::size_t append_ascii_run(std::string& out, std::string_view text, char first) {
  std::size_t n = 0;
  while (n < text.size() && static_cast<unsigned char>(text[n]) < 0x80) {
    if (n + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + n, 8);
      if ((word & kHighs) == 0) {
        n += 8;
        continue;
      }
    }
    ++n;
  }
  if (n == 0) return 0;
  const std::size_t old = out.size();
  // The size handed to the operation may exceed the one asked for (it is the
  // grown capacity when the string had to grow): the end is old + n.
  out.resize_and_overwrite(old + n, [&](char* p, std::size_t) {
    char* q = p + old;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      word = flip_case_in(word, first);
      std::memcpy(q + i, &word, 8);
    }
    for (; i < n; ++i) {
      const char c = text[i];
      q[i] = static_cast<unsigned char>(c - first) < 26 ? static_cast<char>(c ^ 0x20) : c;
    }
    return old + n;
  });
  return n;
}

// ASCII bytes are mapped in runs, a word at a time; every other character
// is decoded and mapped alone (a character may map to several). A character
// its mapping leaves as it is stays where it is and is copied with the
// characters around it that also stay, in one step.
std::string map_string(std::string_view text, bool lower) {
  std::string out;
  out.reserve(text.size());
  const char first = lower ? 'A' : 'a';
  std::size_t i = 0;
  std::size_t kept = 0;  // text[kept, i) stays as it is, not yet copied
  const auto copy_kept = [&] { out.append(text.data() + kept, i - kept); };
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      copy_kept();
      i += append_ascii_run(out, text.substr(i), first);
      kept = i;
      continue;
    }
    const Decoded d = detail::decode_at(text, i);
    const detail::CaseSpecial* special = special_of(d.cp);
    if (lower && d.cp == kCapitalSigma) {
      copy_kept();
      append_utf8(out, is_final_sigma(text, i) ? kFinalSigma : kSmallSigma);
    } else if (special != nullptr) {
      copy_kept();
      const std::uint16_t off = lower ? special->lower_off : special->upper_off;
      const std::uint8_t len = lower ? special->lower_len : special->upper_len;
      for (std::uint8_t k = 0; k < len; ++k) append_utf8(out, detail::kCasePool[off + k]);
    } else {
      const char32_t mapped = lower ? simple_lower(d.cp) : simple_upper(d.cp);
      // An ill-formed byte reads as U+FFFD and is written as one.
      if (mapped == d.cp && d.cp != kReplacement) {
        i += d.len;
        continue;
      }
      copy_kept();
      append_utf8(out, mapped);
    }
    i += d.len;
    kept = i;
  }
  copy_kept();
  return out;
}

}  // namespace

char32_t simple_fold(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp > kMaxCodePoint) return cp;
  return apply(cp, case_record(cp).fold);
}

std::span<const char32_t> simple_fold_orbit(char32_t cp) noexcept {
  // Values above U+10FFFF have no storage; they get an empty orbit.
  if (cp > kMaxCodePoint) return {};
  const auto* begin = std::begin(detail::kOrbitCodePoints);
  const auto* end = std::end(detail::kOrbitCodePoints);
  const auto* it = std::lower_bound(begin, end, cp);
  if (it != end && *it == cp) {
    const detail::OrbitRef& ref = detail::kOrbitRefs[it - begin];
    return {detail::kOrbitPool + ref.off, ref.len};
  }
  return identity_orbit(cp);
}

std::span<const char32_t> fold_orbit_code_points() noexcept {
  return detail::kOrbitCodePoints;
}

void full_fold(char32_t cp, std::u32string& out) {
  if (const auto* s = special_of(cp)) {
    append_pool(out, s->fold_off, s->fold_len);
    return;
  }
  out.push_back(simple_fold(cp));
}

char32_t simple_lower(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp > kMaxCodePoint) return cp;
  return apply(cp, case_record(cp).lower);
}

char32_t simple_upper(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  if (cp > kMaxCodePoint) return cp;
  return apply(cp, case_record(cp).upper);
}

void full_lower(char32_t cp, std::u32string& out) {
  if (const auto* s = special_of(cp)) {
    append_pool(out, s->lower_off, s->lower_len);
    return;
  }
  out.push_back(simple_lower(cp));
}

void full_upper(char32_t cp, std::u32string& out) {
  if (const auto* s = special_of(cp)) {
    append_pool(out, s->upper_off, s->upper_len);
    return;
  }
  out.push_back(simple_upper(cp));
}

std::string to_lowercase(std::string_view utf8_valid) {
  return map_string(utf8_valid, true);
}

std::string to_uppercase(std::string_view utf8_valid) {
  return map_string(utf8_valid, false);
}

}  // namespace vk::unicode
