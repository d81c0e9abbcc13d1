#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

// SSE2, which every x86-64 processor has; other processors take the
// scalar paths (VK_NO_SIMD forces them, to test them on x86-64 too).
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#define VK_FOLD_SSE2 1
#include <emmintrin.h>
#endif

#include <vk/search/literal.hpp>
#include <vk/search/text_fold.hpp>
#include <vk/unicode.hpp>

#include "fold_stream.hpp"
#include "fold_tables.hpp"

namespace vk::search {

namespace detail {

FoldTables::FoldTables() {
  for (char32_t c = 0x80; c < 0x800; ++c) {
    const char32_t f = fold_char(c);
    two[c] = f;
    if (f >= 0x80 && f < 0x800)
      two_utf8[c] = {static_cast<unsigned char>(0xC0 | (f >> 6)), static_cast<unsigned char>(0x80 | (f & 0x3F))};
  }
  // Only the characters of a case-folding orbit (and the dotted capital I,
  // which fold_char maps by itself) fold to something else.
  same.fill(~std::uint64_t{0});
  const auto mark = [this](char32_t c) {
    const char32_t f = fold_char(c);
    if (f == c) return;
    lead_folds[c < 0x80 ? c : c < 0x800 ? 0xC0 | (c >> 6) : c < 0x10000 ? 0xE0 | (c >> 12) : 0xF0 | (c >> 18)] = true;
    const bool other_length = unicode::utf8_length(f) != unicode::utf8_length(c);
    if (c >= 0x10000) {
      four_byte_changes = four_byte_changes || other_length;
      return;
    }
    same[c >> 6] &= ~(std::uint64_t{1} << (c & 63));
    if (other_length) changes_length[c >> 6] |= std::uint64_t{1} << (c & 63);
  };
  for (char32_t c = 'A'; c <= 'Z'; ++c) mark(c);
  mark(0x130);
  for (const char32_t c : unicode::fold_orbit_code_points()) mark(c);
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (!changes(c)) continue;
    lead_changes[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
  }
  if (four_byte_changes)
    for (unsigned b = 0xF0; b <= 0xF4; ++b) lead_changes[b] = true;
  for (unsigned b = 0; b < 256; ++b) {
    if (!lead_changes[b]) continue;
    if (lead_count < kMaxLeads) leads[lead_count] = static_cast<unsigned char>(b);
    lead_count = std::min(lead_count + 1, kMaxLeads + 1);
  }
}

const FoldTables& fold_tables() {
  static const FoldTables tables;
  return tables;
}

}  // namespace detail

namespace {

using detail::fold_tables;
using detail::FoldTables;

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_cont(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Lowers the ASCII letters of in[0, n) into out; every other byte is copied.
void lower_ascii(const unsigned char* in, std::size_t n, unsigned char* out) noexcept {
  std::size_t i = 0;
#if defined(VK_FOLD_SSE2)
  // 'A' to 'Z' moved onto the 26 lowest signed bytes, so one signed compare
  // picks them out.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i bit = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(v, _mm_and_si128(upper, bit)));
  }
#else
  // Eight bytes at a time: 0x80 marks a byte of 'A' to 'Z' (an ASCII byte
  // at or above 'A' and below 'Z' + 1).
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t ascii = ~w & (0x80 * ones);
    const std::uint64_t low7 = w & (0x7F * ones);
    const std::uint64_t ge_a = (low7 + (0x80 - 'A') * ones) & ascii;
    const std::uint64_t gt_z = (low7 + (0x80 - 'Z' - 1) * ones) & ascii;
    const std::uint64_t upper = ge_a & ~gt_z;
    w |= upper >> 2;
    std::memcpy(out + i, &w, 8);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<unsigned char>(ascii_lower(static_cast<char>(in[i])));
}

// The first offset from `i` below `stop` whose byte is 0x80 or above, or `stop`.
std::size_t next_non_ascii(const unsigned char* in, std::size_t i, std::size_t stop) noexcept {
#if defined(VK_FOLD_SSE2)
  for (; i + 16 <= stop; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#else
  for (; i + 8 <= stop; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    if (w & 0x8080808080808080ULL) break;
  }
#endif
  while (i < stop && in[i] < 0x80) ++i;
  return i;
}

// Writes `c` in UTF-8 at `out`; returns the byte count.
std::size_t put_utf8(char32_t c, unsigned char* out) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

// One input unit folded: its input length and the bytes written for it.
struct UnitFold {
  std::size_t in;
  std::size_t out;
};

// Folds the unit at `s` (a byte of 0x80 and above, `avail` bytes to the end
// of the text) onto `out`, which has room for four bytes: a well-formed
// character (as decode_utf8 takes it) by fold_char, an ill-formed byte as it
// is. The two- and three-byte characters of Latin, Greek, Cyrillic and CJK
// text take the tables.
UnitFold fold_unit_into(const FoldTables& ft, const unsigned char* s, std::size_t avail,
                        unsigned char* out) noexcept {
  const unsigned b0 = s[0];
  if (b0 >= 0xC2 && b0 <= 0xDF && avail >= 2 && is_cont(s[1])) {
    const unsigned c = ((b0 & 0x1F) << 6) | (s[1] & 0x3F);
    if (ft.two_utf8[c][0] != 0) {
      std::memcpy(out, ft.two_utf8[c].data(), 2);
      return {2, 2};
    }
    return {2, put_utf8(ft.two[c], out)};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && is_cont(s[1]) && is_cont(s[2]) && (b0 != 0xE0 || s[1] >= 0xA0) &&
      (b0 != 0xED || s[1] <= 0x9F)) {
    const char32_t c = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if (ft.is_same(c)) {
      std::memcpy(out, s, 3);
      return {3, 3};
    }
    return {3, put_utf8(fold_char(c), out)};
  }
  const auto d = unicode::decode_utf8(
      std::string_view(reinterpret_cast<const char*>(s), std::min<std::size_t>(avail, 4)), 0);
  if (!d) {
    out[0] = static_cast<unsigned char>(b0);
    return {1, 1};
  }
  return {d->len, put_utf8(fold_char(d->cp), out)};
}

// Whether the three bytes at `s`, a lead of 0xE0 to 0xEF and two
// continuation bytes, are a well-formed character (not overlong, not a
// surrogate) that folds to itself.
inline bool three_bytes_fold_to_themselves(const FoldTables& ft, const unsigned char* s) noexcept {
  const unsigned b0 = s[0], b1 = s[1];
  return (b0 != 0xE0 || b1 >= 0xA0) && (b0 != 0xED || b1 <= 0x9F) &&
         ft.is_same(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (s[2] & 0x3F));
}

#if defined(VK_FOLD_SSE2)
// The bytes of 0x80, 0xC0, 0xE0 and 0xF0 and above among in[0, 64), one
// bit each.
struct LeadMasks {
  std::uint64_t high;
  std::uint64_t from_c0;
  std::uint64_t from_e0;
  std::uint64_t from_f0;
};

inline LeadMasks lead_masks(const unsigned char* in) noexcept {
  // As signed bytes, 0xC0, 0xE0 and 0xF0 and above are above 0xBF, 0xDF and
  // 0xEF, as are the ASCII bytes, which the sign mask leaves out.
  const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xBF));
  const __m128i e0 = _mm_set1_epi8(static_cast<char>(0xDF));
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(0xEF));
  LeadMasks m{0, 0, 0, 0};
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
    const auto high = static_cast<std::uint64_t>(_mm_movemask_epi8(v));
    m.high |= high << (16 * k);
    m.from_c0 |= (high & static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, c0)))) << (16 * k);
    m.from_e0 |= (high & static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, e0)))) << (16 * k);
    m.from_f0 |= (high & static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, f0)))) << (16 * k);
  }
  return m;
}
#endif

// The end of the unit that holds byte stop - 1 of `in` (`size` bytes), when
// that unit runs past `stop`; else `stop`. Units are cut as fold_unit_into
// cuts them: a lead byte and its continuation bytes when well formed, so a
// unit that runs past `stop` starts at a lead at most three bytes before it.
std::size_t unit_end_after(const unsigned char* in, std::size_t stop, std::size_t size) noexcept {
  for (std::size_t k = 1; k <= 3 && k <= stop; ++k) {
    const unsigned char b = in[stop - k];
    if (is_cont(b)) continue;
    if (b < 0xC0) return stop;
    const auto d = unicode::decode_utf8(std::string_view(reinterpret_cast<const char*>(in), size), stop - k);
    return d ? std::max(stop, stop - k + d->len) : stop;
  }
  return stop;
}

// Folds the units of in[i, stop) (the last may run past `stop`, up to
// `size`) when no character of the text changes its byte length: out[k - i]
// receives the folded byte of input offset k. Returns the end of the last
// unit folded. `out` has room for stop - i + 4 bytes.
//
// The text is lowered as if it were ASCII (bytes of 0x80 and above are
// copied), then every unit that starts at a lead byte (0xC0 and above) is
// folded over its copy: a continuation byte is either part of such a unit
// or an ill-formed unit of its own, which folding keeps. Two-byte leads,
// three-byte leads and the rest are taken in separate loops over a block,
// so the loops branch alike from one character to the next.
std::size_t fold_same_length(const unsigned char* in, std::size_t i, std::size_t stop, std::size_t size,
                             unsigned char* out) noexcept {
  const FoldTables& ft = fold_tables();
  const std::size_t end = unit_end_after(in, stop, size);
  lower_ascii(in + i, end - i, out);
  out -= i;  // out[k] is now the folded byte of input offset k
  const auto fold_any = [&](std::size_t p) { fold_unit_into(ft, in + p, size - p, out + p); };
#if defined(VK_FOLD_SSE2)
  // Blocks of 64 bytes, so that the loops over the leads of a block end (a
  // branch the processor cannot foresee) once per 64 bytes. A lead in the
  // block has its two following bytes inside the text.
  for (; i + 64 <= stop && i + 66 <= size; i += 64) {
    const LeadMasks m = lead_masks(in + i);
    // Bit p: byte p + 1 is a continuation byte. A lead without one is an
    // ill-formed unit of one byte, which folding keeps.
    const std::uint64_t cont = m.high & ~m.from_c0;
    const std::uint64_t cont_next = (cont >> 1) | (std::uint64_t{is_cont(in[i + 64])} << 63);
    for (std::uint64_t two = m.from_c0 & ~m.from_e0 & cont_next; two != 0; two &= two - 1) {
      const std::size_t p = i + static_cast<unsigned>(__builtin_ctzll(two));
      // (lead - 0xC0) * 64 + (continuation - 0x80): the code point.
      const auto& folded = ft.two_utf8[(unsigned{in[p]} << 6) + in[p + 1] - 0x3080];
      if (folded[0] != 0)
        std::memcpy(out + p, folded.data(), 2);
      else
        fold_any(p);
    }
    for (std::uint64_t three = m.from_e0 & ~m.from_f0 & cont_next; three != 0; three &= three - 1) {
      const std::size_t p = i + static_cast<unsigned>(__builtin_ctzll(three));
      // No character under this lead folds (CJK, Hangul), or this one folds
      // to itself: the copy stands.
      if (!ft.lead_folds[in[p]] || !is_cont(in[p + 2])) continue;
      if (three_bytes_fold_to_themselves(ft, in + p)) continue;
      fold_any(p);
    }
    for (std::uint64_t rest = m.from_f0; rest != 0; rest &= rest - 1)
      fold_any(i + static_cast<std::size_t>(__builtin_ctzll(rest)));
  }
#endif
  for (; i < stop; ++i)
    if (in[i] >= 0xC0) fold_any(i);
  return end;
}

// Folds the units of in[i, stop) (the last may run past `stop`) onto out
// from out[0] on, for a text in which some character changes its byte
// length; on_bytes(input, count, step) hears of every `count` folded bytes
// written for the unit at `input` (step 0) or for `count` ASCII bytes from
// `input` on (step 1). Returns {end of the last unit folded, bytes written}.
// `out` has room for (stop - i + 3) * 3 / 2 + 4 bytes.
template <class OnBytes>
UnitFold fold_any_length(const unsigned char* in, std::size_t i, std::size_t stop, std::size_t size,
                         unsigned char* out, OnBytes&& on_bytes) {
  const FoldTables& ft = fold_tables();
  std::size_t w = 0;
  while (i < stop) {
    if (in[i] < 0x80) {
      const std::size_t j = next_non_ascii(in, i, stop);
      lower_ascii(in + i, j - i, out + w);
      on_bytes(i, j - i, 1);
      w += j - i;
      i = j;
      continue;
    }
    const UnitFold u = fold_unit_into(ft, in + i, size - i, out + w);
    on_bytes(i, u.out, 0);
    w += u.out;
    i += u.in;
  }
  return {i, w};
}

// Bytes a fold of `n` input bytes (one unit more, at most, past the end)
// may write: a two-byte character grows to three at most.
std::size_t folded_capacity(std::size_t n) noexcept { return (n + 3) / 2 * 3 + 8; }

// Whether the unit at in[pos] (a lead byte of 0xC0 and above, `n` bytes in
// all) is a character whose folded form has another byte length.
inline bool changes_length_at(const FoldTables& ft, const unsigned char* in, std::size_t pos,
                              std::size_t n) noexcept {
  const unsigned char* s = in + pos;
  const std::size_t avail = n - pos;
  const unsigned b0 = s[0];
  if (b0 >= 0xC2 && b0 <= 0xDF) return avail >= 2 && is_cont(s[1]) && ft.changes(((b0 & 0x1F) << 6) | (s[1] & 0x3F));
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    return avail >= 3 && is_cont(s[1]) && is_cont(s[2]) && (b0 != 0xE0 || s[1] >= 0xA0) &&
           (b0 != 0xED || s[1] <= 0x9F) && ft.changes(((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
  }
  if (!ft.four_byte_changes) return false;
  const auto d = unicode::decode_utf8(std::string_view(reinterpret_cast<const char*>(in), n), pos);
  return d && unicode::utf8_length(fold_char(d->cp)) != d->len;
}

#if defined(VK_FOLD_SSE2)
// Where the block scan for length-changing characters stopped: found one,
// or looked at every byte before `next`.
struct LeadScan {
  bool hit;
  std::size_t next;
};

// The lead list padded to kMaxLeads with its first entry, so the compares
// run a fixed number of times.
std::array<unsigned char, FoldTables::kMaxLeads> padded_leads(const FoldTables& ft) noexcept {
  std::array<unsigned char, FoldTables::kMaxLeads> l;
  for (std::size_t k = 0; k < l.size(); ++k) l[k] = ft.leads[k < ft.lead_count ? k : 0];
  return l;
}

// Blocks of 64 bytes: one branch per block on whether it holds a lead of a
// length-changing character.
LeadScan scan_leads_sse2(const FoldTables& ft, const unsigned char* in, std::size_t n) noexcept {
  const auto leads = padded_leads(ft);
  __m128i l[FoldTables::kMaxLeads];
  for (std::size_t k = 0; k < leads.size(); ++k) l[k] = _mm_set1_epi8(static_cast<char>(leads[k]));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t mask = 0;
    for (unsigned q = 0; q < 4; ++q) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16 * q));
      __m128i hit = _mm_cmpeq_epi8(v, l[0]);
      for (std::size_t k = 1; k < leads.size(); ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, l[k]));
      mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * q);
    }
    for (; mask != 0; mask &= mask - 1)
      if (changes_length_at(ft, in, i + static_cast<std::size_t>(__builtin_ctzll(mask)), n)) return {true, i};
  }
  return {false, i};
}

#endif

}  // namespace

namespace detail {

bool unit_changes_length(std::string_view t, std::size_t pos) noexcept {
  return changes_length_at(fold_tables(), reinterpret_cast<const unsigned char*>(t.data()), pos, t.size());
}

bool fold_changes_length(std::string_view t) {
  const FoldTables& ft = fold_tables();
  const auto* in = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t n = t.size();
  std::size_t i = 0;
  // A lead byte of 0xC0 and above always starts a unit, so the characters
  // that change length are found by their lead bytes alone, without
  // walking the units.
#if defined(VK_FOLD_SSE2)
  if (ft.lead_count <= FoldTables::kMaxLeads) {
    const LeadScan found = scan_leads_sse2(ft, in, n);
    if (found.hit) return true;
    i = found.next;
  }
#endif
  for (; i < n; ++i)
    if (ft.lead_changes[in[i]] && changes_length_at(ft, in, i, n)) return true;
  return false;
}

FoldStream::FoldStream(std::string_view text) : text_(text), ascii_(unicode::is_ascii(text)) {
  mapped_ = !ascii_ && detail::fold_changes_length(text);
  const std::size_t piece = std::min(text.size(), kFoldPieceBytes);
  if (mapped_) {
    // Folding grows a text by at most half its length (two bytes to three).
    const std::size_t most = folded_capacity(text.size());
    deltas_ = std::make_unique_for_overwrite<std::uint8_t[]>(most);
    bases_.reserve(most / kBlock + 1);
    buf_.resize(folded_capacity(piece));
  } else {
    buf_.resize(piece + 4);
  }
}

[[gnu::always_inline]] inline void FoldStream::add_map(std::size_t input, std::size_t count, std::size_t step) {
  std::size_t f = folded_len_;
  const std::size_t end = f + count;
  while (f < end) {
    if (f % kBlock == 0) bases_.push_back(input);
    const std::size_t base = bases_.back();
    const std::size_t block_end = std::min(end, (f / kBlock + 1) * kBlock);
    for (; f < block_end; ++f, input += step) deltas_[f] = static_cast<std::uint8_t>(input - base);
  }
}

bool FoldStream::next() {
  piece_offset_ = folded_len_;
  if (in_pos_ >= text_.size()) {
    piece_ = {};
    return false;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
  auto* out = reinterpret_cast<unsigned char*>(buf_.data());
  const std::size_t stop = std::min(text_.size(), in_pos_ + kFoldPieceBytes);
  std::size_t written;
  if (ascii_) {
    lower_ascii(in + in_pos_, stop - in_pos_, out);
    written = stop - in_pos_;
    in_pos_ = stop;
  } else if (!mapped_) {
    // The last unit may run past `stop`: a unit is never cut, so every
    // character decodes as it does in the whole text.
    const std::size_t end = fold_same_length(in, in_pos_, stop, text_.size(), out);
    written = end - in_pos_;
    in_pos_ = end;
  } else {
    const UnitFold r = fold_any_length(in, in_pos_, stop, text_.size(), out,
                                       [&](std::size_t input, std::size_t count, std::size_t step) {
                                         add_map(input, count, step);
                                         folded_len_ += count;
                                       });
    in_pos_ = r.in;
    piece_ = std::string_view(buf_.data(), r.out);
    return true;
  }
  folded_len_ += written;
  piece_ = std::string_view(buf_.data(), written);
  return true;
}

std::optional<FoldPatches> find_fold_patches(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (n >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const FoldTables& ft = fold_tables();
  FoldPatches p;
  const std::size_t most = std::max(n / kPatchedBytesShare, kPatchedBytesAlways);
  // Lowering leaves every byte below 0xC0 as folding does (ASCII letters
  // are lowered alike, and a continuation byte is either part of a unit
  // that begins at a lead or an ill-formed unit of its own, which folding
  // keeps): only the units that begin at a lead byte of 0xC0 and above can
  // differ, so each is folded alone and compared with its own bytes. A unit
  // that folds to another length leaves the fold to each search.
  const auto patch_bytes = [&](std::size_t at, const unsigned char* folded, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (folded[k] == in[at + k]) continue;
      if (p.at.size() == most) return false;
      p.at.push_back(static_cast<std::uint32_t>(at + k));
      p.bytes.push_back(static_cast<char>(folded[k]));
    }
    return true;
  };
  // The two- and three-byte characters of Latin, Greek, Cyrillic and CJK
  // text take the tables, as in fold_same_length; the rest are folded whole.
  const auto patch_unit = [&](std::size_t at) {
    const unsigned b0 = in[at];
    // No character under this lead folds: the unit stays whatever it is.
    if (!ft.lead_folds[b0]) return true;
    if (b0 <= 0xDF && at + 1 < n && is_cont(in[at + 1])) {
      const auto& folded = ft.two_utf8[((b0 & 0x1F) << 6) | (in[at + 1] & 0x3F)];
      if (folded[0] != 0) return patch_bytes(at, folded.data(), 2);
    } else if (b0 >= 0xE0 && b0 <= 0xEF && at + 2 < n && is_cont(in[at + 1]) && is_cont(in[at + 2]) &&
               three_bytes_fold_to_themselves(ft, in + at)) {
      return true;
    }
    unsigned char folded[4];
    const UnitFold u = fold_unit_into(ft, in + at, n - at, folded);
    return u.in == u.out && patch_bytes(at, folded, u.out);
  };
  std::size_t i = 0;
#if defined(VK_FOLD_SSE2)
  // Blocks of 64 bytes, as fold_same_length reads them (a lead in the block
  // has its two following bytes inside the text): the two- and three-byte
  // characters that fold to themselves, most of a text outside ASCII, are
  // passed by a table test each in loops of their own; the units left are
  // patched in text order.
  for (; i + 64 <= n && i + 66 <= n; i += 64) {
    const LeadMasks m = lead_masks(in + i);
    if (m.from_c0 == 0) continue;
    const std::uint64_t cont = m.high & ~m.from_c0;
    const std::uint64_t cont_next = (cont >> 1) | (std::uint64_t{is_cont(in[i + 64])} << 63);
    std::uint64_t changed = m.from_f0;
    for (std::uint64_t two = m.from_c0 & ~m.from_e0 & cont_next; two != 0; two &= two - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctzll(two));
      const unsigned char* s = in + i + k;
      const auto& folded = ft.two_utf8[(unsigned{s[0]} << 6) + s[1] - 0x3080];
      if (folded[0] != s[0] || folded[1] != s[1]) changed |= std::uint64_t{1} << k;
    }
    for (std::uint64_t three = m.from_e0 & ~m.from_f0 & cont_next; three != 0; three &= three - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctzll(three));
      const unsigned char* s = in + i + k;
      if (!ft.lead_folds[s[0]] || !is_cont(s[2])) continue;
      if (three_bytes_fold_to_themselves(ft, s)) continue;
      changed |= std::uint64_t{1} << k;
    }
    for (; changed != 0; changed &= changed - 1)
      if (!patch_unit(i + static_cast<std::size_t>(__builtin_ctzll(changed)))) return std::nullopt;
  }
#endif
  for (; i < n; ++i)
    if (in[i] >= 0xC0 && !patch_unit(i)) return std::nullopt;
  return p;
}

PatchedPieces::PatchedPieces(std::string_view text, const FoldPatches& patches)
    : text_(text), patches_(patches), buf_(std::min(text.size(), kFoldPieceBytes) + 4, '\0') {}

bool PatchedPieces::next() {
  piece_offset_ = in_pos_;
  piece_ = {};
  if (in_pos_ >= text_.size()) return false;
  // Cut where FoldStream cuts: a character that runs past the piece's
  // length belongs to the piece whole.
  const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
  auto* out = reinterpret_cast<unsigned char*>(buf_.data());
  const std::size_t end = unit_end_after(in, std::min(text_.size(), in_pos_ + kFoldPieceBytes), text_.size());
  lower_ascii(in + in_pos_, end - in_pos_, out);
  const std::vector<std::uint32_t>& at = patches_.at;
  for (; next_patch_ < at.size() && at[next_patch_] < end; ++next_patch_)
    out[at[next_patch_] - in_pos_] = static_cast<unsigned char>(patches_.bytes[next_patch_]);
  piece_ = std::string_view(buf_.data(), end - in_pos_);
  in_pos_ = end;
  return true;
}

}  // namespace detail

TextFold::TextFold(std::string_view text) noexcept : text_(text) {}
TextFold::~TextFold() = default;

const detail::FoldPatches* TextFold::patches() const {
  std::call_once(once_, [this] {
    if (auto found = detail::find_fold_patches(text_)) patches_ = std::make_unique<detail::FoldPatches>(std::move(*found));
  });
  return patches_.get();
}

char32_t fold_char(char32_t cp) noexcept {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (cp == 0x130) return U'i';
  return unicode::simple_fold(cp);
}

namespace {

// Folds `text` into `out`; fills `map` (when given) when some character
// changes its byte length. Returns whether one does.
bool fold_text(std::string_view text, std::string& out, std::vector<std::size_t>* map) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (unicode::is_ascii(text)) {
    out.resize(n);
    lower_ascii(in, n, reinterpret_cast<unsigned char*>(out.data()));
    return false;
  }
  if (!detail::fold_changes_length(text)) {
    out.resize(n + 4);
    const std::size_t end = fold_same_length(in, 0, n, n, reinterpret_cast<unsigned char*>(out.data()));
    out.resize(end);
    return false;
  }
  out.resize(folded_capacity(n));
  if (map != nullptr) map->reserve(n + n / 2 + 1);
  const UnitFold r = fold_any_length(in, 0, n, n, reinterpret_cast<unsigned char*>(out.data()),
                                     [map](std::size_t input, std::size_t count, std::size_t step) {
                                       if (map == nullptr) return;
                                       for (std::size_t k = 0; k < count; ++k, input += step) map->push_back(input);
                                     });
  out.resize(r.out);
  if (map != nullptr) map->push_back(n);
  return true;
}

}  // namespace

FoldedText fold_case_with_map(std::string_view text) {
  FoldedText r;
  std::vector<std::size_t> map;
  if (fold_text(text, r.text, &map)) r.map = std::move(map);
  return r;
}

std::string fold_case(std::string_view text) {
  std::string out;
  fold_text(text, out, nullptr);
  return out;
}

}  // namespace vk::search
