// Case folding and case mapping.
#include <algorithm>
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

template <class Map>
std::string map_string(std::string_view text, Map&& map_one, bool lower) {
  std::string out;
  out.reserve(text.size());
  std::u32string buf;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      char c = static_cast<char>(b);
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (!lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      out.push_back(c);
      ++i;
      continue;
    }
    const Decoded d = detail::decode_at(text, i);
    if (lower && d.cp == kCapitalSigma) {
      append_utf8(out, is_final_sigma(text, i) ? kFinalSigma : kSmallSigma);
    } else {
      buf.clear();
      map_one(d.cp, buf);
      for (char32_t c : buf) append_utf8(out, c);
    }
    i += d.len;
  }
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
  return map_string(utf8_valid, full_lower, true);
}

std::string to_uppercase(std::string_view utf8_valid) {
  return map_string(utf8_valid, full_upper, false);
}

}  // namespace vk::unicode
