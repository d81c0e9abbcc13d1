// Word boundaries of one searched text (see word_boundary.hpp).
#include "word_boundary.hpp"

#include <array>
#include <bitset>
#include <cctype>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vk/text/byte_scan.hpp"
#include "vk/text/chars.hpp"
#include "vk/text/letters.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set::detail {
namespace {

namespace u = vk::unicode;

// Character ranges whose words only UAX #29 segmentation can delimit.
constexpr u::CodePointRange kComplexScripts[] = {
    {0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1780, 0x17FF}, {0x3040, 0x30FF},
    {0x3400, 0x9FFF}, {0xAC00, 0xD7AF}, {0x20000, 0x2FA1F},
};

bool in_complex_script(char32_t c) {
  for (const auto& r : kComplexScripts)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

bool is_word_char(char32_t c, bool unicode) {
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '_';
  return unicode && (u::is_alphabetic(c) || u::is_numeric(c));
}

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Whether p lies inside a well-formed character. On text that is not valid
// UTF-8 a continuation byte that continues no character is a unit of its
// own and no word character, so an edge may lie before it, as the
// linear-time engine's \b sees one there.
bool inside_char(std::string_view text, std::size_t p) {
  if (u::is_char_boundary(text, p)) return false;
  const std::size_t start = vk::text::char_start(text, p - 1, p >= 4 ? p - 4 : 0);
  auto d = u::decode_utf8(text, start);
  return d && start + d->len > p;
}

// The first offset at or after `from` holding a byte 0xE0 or above (the
// lead of a three- or four-byte sequence, or an ill-formed byte), or the
// text's size. Sixteen bytes at a time with SSE2 (every x86-64).
std::size_t next_long_lead(std::string_view text, std::size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
#ifdef __SSE2__
  const __m128i lead = _mm_set1_epi8(static_cast<char>(0xE0));
  for (; from + 16 <= n; from += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    // max(v, 0xE0) == v exactly where v >= 0xE0.
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, lead), v));
    if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (from < n && p[from] < 0xE0) ++from;
  return from;
}

// Whether c is a word character to one of the set's rule and the engine's
// \w only.
bool rules_differ(char32_t c) { return is_word_char(c, true) != u::is_word_char(c); }

// The lead bytes of the characters that the two rules read differently (a
// test asks every code point): "\u00b2" and "\u00bd" under C2, combining
// marks under CC and CD, marks of Cyrillic, Hebrew, Arabic, Syriac and NKo,
// and much of the three- and four-byte ranges. None is a continuation
// byte; the letters of Latin, Greek, Cyrillic (C3-CB, CE-D1) and Han
// (E4-E9) have other leads and are skipped.
constexpr unsigned char kDifferLeads[] = {0xC2, 0xCC, 0xCD, 0xD2, 0xD6, 0xD9, 0xDB, 0xDD,
                                          0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xEA, 0xEF, 0xF0, 0xF3};

const vk::text::ByteScanner& differ_leads() {
  static const vk::text::ByteScanner scanner = [] {
    std::array<bool, 256> members{};
    for (unsigned char lead : kDifferLeads) members[lead] = true;
    return vk::text::ByteScanner(members);
  }();
  return scanner;
}

// Whether the two rules read c differently: the two-byte characters from a
// table made once.
bool two_byte_differs(char32_t c) {
  static const std::bitset<0x800> kTwoByte = [] {
    std::bitset<0x800> bits;
    for (char32_t d = 0x80; d < 0x800; ++d) bits[d] = rules_differ(d);
    return bits;
  }();
  return kTwoByte[c];
}

// Whether some character of `text` is a word character to one of the
// set's Unicode rule and the engine's \w only. Only a character led by one
// of kDifferLeads can be, so the pass looks at those alone; an ill-formed
// byte is no word character to either rule. The two-byte characters come
// from a table made once; the longer ones met, mostly the same few
// punctuation marks again and again, are remembered by code point.
bool word_chars_differ(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const vk::text::ByteScanner& leads = differ_leads();
  std::array<char32_t, 64> seen{};  // a code point read alike, or 0
  for (std::size_t i = leads.find(p, 0, n); i < n; i = leads.find(p, i + 1, n)) {
    if (p[i] < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      if (two_byte_differs(((p[i] & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu))) return true;
    } else if (auto d = u::decode_utf8(text, i); d && seen[d->cp % seen.size()] != d->cp) {
      if (rules_differ(d->cp)) return true;
      seen[d->cp % seen.size()] = d->cp;
    }
  }
  return false;
}

// Whether `text` holds a complex-script character. Complex scripts lie
// above U+0800, so only three- and four-byte sequences (lead byte 0xE0 or
// more, never a continuation byte) are decoded; texts of Latin, Greek and
// Cyrillic letters have none.
bool has_complex_script(std::string_view text) {
  for (std::size_t i = next_long_lead(text, 0); i < text.size(); i = next_long_lead(text, i + 1))
    if (auto d = u::decode_utf8(text, i); d && in_complex_script(d->cp)) return true;
  return false;
}

}  // namespace

std::vector<OddSpan> odd_spans(std::string_view text) {
  std::vector<OddSpan> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::array<char32_t, 64> seen{};  // a code point read alike, or 0
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const auto d = u::decode_utf8(text, i);
    if (!d) {
      out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
      ++i;
      continue;
    }
    bool differs = false;
    if (d->cp < 0x800) {
      differs = two_byte_differs(d->cp);
    } else if (seen[d->cp % seen.size()] != d->cp) {
      differs = rules_differ(d->cp);
      if (!differs) seen[d->cp % seen.size()] = d->cp;
    }
    if (differs) out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + d->len)});
    i += d->len;
  }
  return out;
}

std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  // Most neighbours of a candidate are ASCII.
  if (static_cast<unsigned char>(text[pos]) < 0x80) return static_cast<char32_t>(text[pos]);
  auto d = u::decode_utf8(text, pos);
  if (!d) return std::nullopt;
  return d->cp;
}

std::optional<char32_t> char_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return static_cast<char32_t>(text[pos - 1]);
  const std::size_t start = vk::text::char_start(text, pos - 1, pos >= 4 ? pos - 4 : 0);
  auto d = u::decode_utf8(text, start);
  if (!d || start + d->len != pos) return std::nullopt;
  return d->cp;
}

WordBoundaryInfo::WordBoundaryInfo(std::string_view text, bool unicode, bool complex, bool chars_differ)
    : text_(text),
      unicode_(unicode),
      complex_(complex),
      chars_differ_(chars_differ),
      budget_(text.size() / 2 + kMinScanBudget) {}

WordBoundaryInfo WordBoundaryInfo::of(std::string_view text, bool unicode) {
  if (!unicode || u::is_ascii(text)) return WordBoundaryInfo(text, unicode, false, false);
  const bool complex = has_complex_script(text);
  // Segmented text needs every edge from is_boundary anyway.
  return WordBoundaryInfo(text, true, complex, !complex && word_chars_differ(text));
}

WordBoundaryInfo WordBoundaryInfo::of(std::string_view text, bool unicode, const TextFacts& facts) {
  if (!unicode || facts.ascii()) return WordBoundaryInfo(text, unicode, false, false);
  WordBoundaryInfo info(text, true, facts.complex_script(), facts.chars_differ());
  if (info.complex_) info.valid_ = facts.valid_utf8();
  return info;
}

bool WordBoundaryInfo::is_boundary(std::size_t p) const {
  if (!complex_) return neighbour_test(p);
  if (valid_) {
    if (!*valid_) return neighbour_test(p);
    if (!bitmap_.empty()) return bitmap_bit(p);
    if (auto bit = local_segment_bit(p)) return *bit;
    return bitmap_bit(p);
  }
  // An invalid text takes the neighbour test and a valid one the segments:
  // where both give the same answer it holds either way.
  const bool neighbour = neighbour_test(p);
  const std::optional<bool> segments = local_segment_bit(p);
  if (segments && *segments == neighbour) return neighbour;
  valid_ = u::is_valid_utf8(text_);
  if (!*valid_) return neighbour;
  return segments ? *segments : bitmap_bit(p);
}

bool WordBoundaryInfo::neighbour_test(std::size_t p) const {
  if (p > text_.size() || inside_char(text_, p)) return false;
  auto before = char_before(text_, p);
  auto at = char_at(text_, p);
  bool wb = before && is_word_char(*before, unicode_);
  bool wa = at && is_word_char(*at, unicode_);
  return wb != wa;
}

std::optional<bool> WordBoundaryInfo::uax_boundary(std::size_t p) const {
  if (p < text_.size() && is_regional_indicator(vk::text::char_at(text_, p).cp)) return std::nullopt;
  return u::is_word_boundary(text_, p);
}

std::optional<bool> WordBoundaryInfo::segment_has_alnum(std::size_t p, bool forward) const {
  std::size_t pos = p;
  for (std::size_t read = 0; forward ? pos < text_.size() : pos > 0; ++read) {
    if (read == kMaxSegmentScan || budget_ == 0) return std::nullopt;
    --budget_;
    std::size_t start = pos;
    if (!forward) {
      // At most four bytes back: a longer run of continuation bytes is
      // ill-formed, and its last byte reads as one U+FFFD.
      do --start;
      while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80);
    }
    const u::Decoded d = vk::text::char_at(text_, start);
    if (is_regional_indicator(d.cp)) return std::nullopt;
    if (vk::text::is_alphanumeric_char(d.cp)) return true;
    pos = forward ? start + d.len : start;
    if (pos == 0 || pos == text_.size()) return false;
    auto boundary = uax_boundary(pos);
    if (!boundary) return std::nullopt;
    if (*boundary) return false;
  }
  return false;
}

std::optional<bool> WordBoundaryInfo::local_segment_bit(std::size_t p) const {
  if (p > text_.size() || !u::is_char_boundary(text_, p)) return false;
  if (p == 0 || p == text_.size()) return true;
  auto boundary = uax_boundary(p);
  if (!boundary) return std::nullopt;
  if (!*boundary) return false;
  auto before = segment_has_alnum(p, false);
  if (!before) return std::nullopt;
  if (*before) return true;
  return segment_has_alnum(p, true);
}

bool WordBoundaryInfo::bitmap_bit(std::size_t p) const {
  if (bitmap_.empty()) {
    bitmap_.assign(text_.size() + 1, false);
    bitmap_[0] = true;
    bitmap_[text_.size()] = true;
    std::vector<std::size_t> bounds = u::word_boundaries(text_);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      std::size_t a = bounds[k], b = bounds[k + 1];
      bool alnum = false;
      for (std::size_t i = a; i < b && !alnum;) {
        auto d = u::decode_utf8_unchecked(text_.data() + i);
        alnum = vk::text::is_alphanumeric_char(d.cp);
        i += d.len;
      }
      if (alnum) {
        bitmap_[a] = true;
        bitmap_[b] = true;
      }
    }
  }
  return p < bitmap_.size() && bitmap_[p];
}

}  // namespace vk::regex_set::detail

namespace vk::regex_set {

TextFacts TextFacts::of(std::string_view text) {
  TextFacts f;
  f.size_ = text.size();
  f.fold_ = std::make_shared<const vk::search::TextFold>(text);
  if (text.size() <= std::numeric_limits<std::uint32_t>::max()) {
    f.digit_runs_ = std::make_shared<DigitRunsOnce>();
    f.screens_ = std::make_shared<ScreenCache>();
  }
  f.ascii_ = vk::unicode::is_ascii(text);
  if (f.ascii_) return f;
  f.complex_ = detail::has_complex_script(text);
  f.chars_differ_ = !f.complex_ && detail::word_chars_differ(text);
  f.valid_utf8_ = vk::unicode::is_valid_utf8(text);
  return f;
}

TextFacts TextFacts::window(std::string_view text, std::size_t start, std::size_t end) const {
  namespace u = vk::unicode;
  const std::string_view w = text.substr(start, end - start);
  TextFacts f;
  f.size_ = w.size();
  if (ascii_) return f;
  f.ascii_ = u::is_ascii(w);
  if (f.ascii_) return f;
  // Every character the window's passes decode is the same character in
  // the whole text (a character cut by an end is none), so what the whole
  // text lacks the window lacks too.
  f.complex_ = complex_ && detail::has_complex_script(w);
  f.chars_differ_ = !f.complex_ && (complex_ || chars_differ_) && detail::word_chars_differ(w);
  // Valid text cut at character boundaries is valid; cut inside a
  // character it begins with a continuation byte or ends in a cut one.
  f.valid_utf8_ = valid_utf8_ ? u::is_char_boundary(text, start) && u::is_char_boundary(text, end)
                              : u::is_valid_utf8(w);
  return f;
}

}  // namespace vk::regex_set
