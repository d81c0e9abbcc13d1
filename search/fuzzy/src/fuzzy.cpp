/*
 * Finds approximate occurrences of a short pattern in UTF-8 text and reports them as char
 * positions of the decoded text. The text is decoded, then prepared (marks dropped, case lowered)
 * with a map from prepared chars back to decoded positions. A bit-parallel scan yields the ends of
 * possible matches, and a second pass picks non-overlapping windows ending there. These are mapped
 * back and, on request, filtered by word edges. Pattern and text must be prepared with the same
 * flags, because the scan compares chars for plain equality.
 */
#include <algorithm>
#include <unordered_map>

#include <vk/search/fuzzy.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::search {
namespace {

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// The full lowercase of U+0130 is i plus a combining dot; a plain i keeps one char out per char
// in, which the one-to-one char_map of prepare_fuzzy_text relies on.
char32_t lower_char(char32_t c) noexcept { return c == 0x130 ? U'i' : unicode::simple_lower(c); }

using vk::text::is_cjk;

// Scripts written without spaces between words, whose word boundaries come
// from word segmentation rather than from the alphanumeric rule.
bool is_complex_script(char32_t c) noexcept {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

bool is_mark(char32_t c) noexcept {
  const auto g = unicode::general_category(c);
  return g == unicode::GeneralCategory::Mn || g == unicode::GeneralCategory::Mc || g == unicode::GeneralCategory::Me;
}

constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulLast = 0xD7A3;

}  // namespace

// Splits the bytes into units of one lead byte plus the continuation bytes after it, and emits one
// char per unit. A unit that does not decode over its full length becomes a single U+FFFD, as C3
// A9 A9 does. Continuation bytes at the very start give no char. fuzzy_word_boundaries finds char
// starts by the same rule, so the two must change together.
std::vector<char32_t> decode_fuzzy_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size()) {
    std::size_t j = i + 1;
    while (j < text.size() && is_continuation(static_cast<unsigned char>(text[j]))) ++j;
    const auto d = unicode::decode_utf8(text, i);
    out.push_back(d && d->len == j - i ? d->cp : unicode::kReplacement);
    i = j;
  }
  return out;
}

// char_map holds the decoded position each prepared char came from, plus a final entry equal to
// the decoded length. Entries never decrease, which the binary search in map_fuzzy_match_end
// needs.
FuzzyText prepare_fuzzy_text(std::string_view text, bool normalize_diacritics, bool case_insensitive) {
  const std::vector<char32_t> input = decode_fuzzy_chars(text);
  FuzzyText r;
  if (!normalize_diacritics) {
    r.chars = input;
    if (case_insensitive)
      for (char32_t& c : r.chars) c = lower_char(c);
    r.char_map.resize(input.size() + 1);
    for (std::size_t i = 0; i <= input.size(); ++i) r.char_map[i] = i;
    return r;
  }
  r.chars.reserve(input.size());
  r.char_map.reserve(input.size() + 1);
  std::u32string parts;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char32_t c = input[i];
    parts.clear();
    if (c >= kHangulFirst && c <= kHangulLast) {
      // A syllable's number is lead * 588 + vowel * 28 + final, with 588 = 21 * 28. For U+D55C, s
      // is 10588: lead 18 gives U+1112, vowel 0 gives U+1161 and final 4 gives U+11AB. A final of
      // 0 means there is no third char.
      const char32_t s = c - kHangulFirst;
      parts.push_back(0x1100 + s / 588);
      parts.push_back(0x1161 + (s % 588) / 28);
      if (s % 28 != 0) parts.push_back(0x11A7 + s % 28);
    } else {
      unicode::canonical_decompose(c, parts);
    }
    for (char32_t p : parts) {
      if (is_mark(p)) continue;
      r.chars.push_back(case_insensitive ? lower_char(p) : p);
      r.char_map.push_back(i);
    }
  }
  r.char_map.push_back(input.size());
  return r;
}

// A nullopt makes fuzzy_match_is_whole_word use its alphanumeric rule. Otherwise the set has a
// position before each char and one at the end, and a single Thai char is enough to have the whole
// text, Latin words included, judged by segments.
std::optional<FuzzyWordBoundaries> fuzzy_word_boundaries(std::string_view text, bool enabled) {
  if (!enabled || unicode::is_ascii(text)) return std::nullopt;
  const std::vector<char32_t> chars = decode_fuzzy_chars(text);
  if (std::none_of(chars.begin(), chars.end(), is_complex_script)) return std::nullopt;
  const std::size_t n = chars.size();
  FuzzyWordBoundaries set(n + 1);
  set.set(0);
  set.set(n);
  // Byte offset of every char start, then the text length, to turn segment
  // byte offsets into char positions.
  std::vector<std::size_t> starts;
  starts.reserve(n + 1);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
  starts.push_back(text.size());
  const auto char_pos = [&](std::size_t byte) {
    return static_cast<std::uint64_t>(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin());
  };
  // Segmentation needs well-formed text; ill-formed bytes were U+FFFD above.
  // The re-encoded text may have the input's byte length with another layout
  // (one unit grows to U+FFFD, another shrinks), so only a valid input shares
  // its offsets.
  const bool same_offsets = unicode::is_valid_utf8(text);
  const std::string valid =
      same_offsets ? std::string(text) : unicode::to_utf8(std::u32string_view(chars.data(), chars.size()));
  const std::vector<std::size_t> bounds = unicode::word_boundaries(valid);
  std::vector<std::size_t> valid_starts;
  if (!same_offsets) {
    for (std::size_t i = 0; i < valid.size(); ++i)
      if (!is_continuation(static_cast<unsigned char>(valid[i]))) valid_starts.push_back(i);
    valid_starts.push_back(valid.size());
  }
  // Re-encoding writes one encoded char per decoded char, so an index into valid_starts is also a
  // position in chars.
  const auto pos_of = [&](std::size_t byte) -> std::uint64_t {
    if (same_offsets) return char_pos(byte);
    return static_cast<std::uint64_t>(std::lower_bound(valid_starts.begin(), valid_starts.end(), byte) -
                                      valid_starts.begin());
  };
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::uint64_t s = pos_of(bounds[b]);
    const std::uint64_t e = pos_of(bounds[b + 1]);
    bool word = false;
    for (std::uint64_t c = s; c < e && c < n && !word; ++c) word = vk::text::is_alphanumeric_char(chars[c]);
    if (!word) continue;
    set.set(s);
    set.set(e);
  }
  return set;
}

// Myers' bit-parallel edit distance: bits of pv and mv mark where the current table column rises
// or falls by one from one pattern row to the next, and score tracks the bottom row. For ab in ab
// the score goes 2, 1, 0, giving a candidate with end 2 and score 0.
std::vector<FuzzyCandidate> scan_fuzzy_candidates(std::span<const char32_t> pattern, std::span<const char32_t> text,
                                                  std::uint8_t threshold) {
  std::vector<FuzzyCandidate> out;
  const std::size_t m = pattern.size();
  if (m == 0 || m > kMaxFuzzyPatternChars || text.empty()) return out;
  std::unordered_map<char32_t, std::uint64_t> masks;
  for (std::size_t i = 0; i < m; ++i) masks[pattern[i]] |= std::uint64_t{1} << i;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case.
  const std::uint64_t mask = m == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  const std::uint64_t top = std::uint64_t{1} << (m - 1);
  std::uint64_t pv = mask, mv = 0;
  std::size_t score = m;
  // Most text chars repeat: remember the last lookup.
  char32_t last_char = 0;
  std::uint64_t last_mask = 0;
  bool have_last = false;
  for (std::size_t j = 0; j < text.size(); ++j) {
    std::uint64_t eq;
    if (have_last && text[j] == last_char) {
      eq = last_mask;
    } else {
      const auto it = masks.find(text[j]);
      eq = it == masks.end() ? 0 : it->second;
      last_char = text[j];
      last_mask = eq;
      have_last = true;
    }
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    if (ph & top) ++score;
    if (mh & top) --score;
    if (score <= threshold) out.push_back({j + 1, static_cast<std::uint8_t>(score)});
    // The shift brings a 0 into the lowest bit, so the table's top row stays 0 and a match may
    // start anywhere in the text; a 1 there in ph would charge for skipped text. The score must be
    // updated before the shift, while the top bit still stands for the last pattern row.
    ph <<= 1;
    mh <<= 1;
    pv = (mh | ~(xv | ph)) & mask;
    mv = ph & xv & mask;
  }
  return out;
}

std::size_t fuzzy_edit_distance(std::span<const char32_t> p, std::span<const char32_t> w) {
  if (p.empty()) return w.size();
  if (w.empty()) return p.size();
  std::vector<std::size_t> prev(w.size() + 1), cur(w.size() + 1);
  for (std::size_t c = 0; c <= w.size(); ++c) prev[c] = c;
  for (std::size_t r = 1; r <= p.size(); ++r) {
    cur[0] = r;
    for (std::size_t c = 1; c <= w.size(); ++c)
      cur[c] = std::min({prev[c - 1] + (p[r - 1] != w[c - 1] ? 1 : 0), prev[c] + 1, cur[c - 1] + 1});
    std::swap(prev, cur);
  }
  return prev[w.size()];
}

// Picks the best window of each run of consecutive ends: least distance, then length closest to m,
// then earliest start. Candidates must come in rising order of end, as the scan emits them. The
// search resumes after the winning candidate, and last_end rejects windows reaching back into the
// winner: aa in aaaa at k 0 yields [0, 2), skips [1, 3) and yields [2, 4).
std::vector<FuzzyMatch> fuzzy_find_around_candidates(std::span<const char32_t> pattern,
                                                     std::span<const char32_t> text,
                                                     std::span<const FuzzyCandidate> c, std::uint8_t k) {
  std::vector<FuzzyMatch> out;
  const std::uint64_t m = pattern.size();
  const std::uint64_t n = text.size();
  const std::size_t count = c.size();
  if (count == 0) return out;
  const std::uint64_t reach = 2 * m + k;
  std::uint64_t last_end = 0;
  const auto distance = [&](std::uint64_t start, std::uint64_t end) {
    return fuzzy_edit_distance(pattern, text.subspan(start, end - start));
  };
  struct Window {
    std::uint64_t start, end;
    std::size_t distance;
    std::size_t candidate;
  };
  const auto length_gap = [m](const Window& w) {
    const std::uint64_t len = w.end - w.start;
    return len > m ? len - m : m - len;
  };
  std::size_t i = 0;
  while (i < count) {
    const std::uint64_t limit = c[i].end + reach;
    std::optional<Window> best;
    for (std::size_t j = i; j < count; ++j) {
      if (c[j].end > limit) break;
      if (j > i && c[j].end != c[j - 1].end + 1) break;
      const std::uint64_t e = c[j].end;
      const std::uint64_t d = c[j].score;
      std::optional<Window> win;
      // A window of exactly m chars within k is taken without trying others.
      if (e >= m && e <= n) {
        const std::size_t dist = distance(e - m, e);
        if (dist <= k) win = Window{e - m, e, dist, j};
      }
      if (!win) {
        // An edit changes the length by at most one, so widths m - d to m + d suffice: 4 chars
        // with score 1 try 3 and 5. The lower bound of 1 excludes empty windows, and the upper
        // bound e keeps e - w from wrapping.
        const std::uint64_t lo = std::max<std::uint64_t>(d > m ? 0 : m - d, 1);
        const std::uint64_t hi = std::min<std::uint64_t>(m + d, e);
        if (lo <= hi && e <= n) {
          for (std::uint64_t w = lo; w <= hi; ++w) {
            if (w == m) continue;
            const std::size_t dist = distance(e - w, e);
            if (dist <= k && (!win || dist < win->distance)) win = Window{e - w, e, dist, j};
          }
        }
      }
      if (!win || win->start < last_end) continue;
      if (!best || win->distance < best->distance ||
          (win->distance == best->distance &&
           (length_gap(*win) < length_gap(*best) ||
            (length_gap(*win) == length_gap(*best) && win->start < best->start))))
        best = win;
    }
    if (!best) {
      ++i;
      continue;
    }
    out.push_back({best->start, best->end, static_cast<std::uint8_t>(best->distance)});
    last_end = best->end;
    i = best->candidate + 1;
  }
  return out;
}

// Returns the first map entry greater than that of the last matched char, so marks dropped after
// it are included and a match ending inside a decomposed syllable covers all of it: with map 0 0 0
// 1, end 2 gives 1.
std::expected<std::uint64_t, FuzzyOffsetError> map_fuzzy_match_end(std::span<const std::uint64_t> char_map,
                                                                   std::uint64_t end) {
  const FuzzyOffsetError unmapped{end, char_map.size()};
  if (char_map.empty()) return std::unexpected(unmapped);
  if (end == 0) return char_map[0];
  if (end - 1 >= char_map.size()) return std::unexpected(unmapped);
  const std::uint64_t b = char_map[end - 1];
  const auto it = std::upper_bound(char_map.begin(), char_map.end(), b);
  if (it == char_map.end()) return std::unexpected(unmapped);
  return *it;
}

// Positions refer to the decoded text, not the prepared one. The range check must come first,
// since c[e - 1], c[s] and the bit tests depend on it.
bool fuzzy_match_is_whole_word(const std::optional<FuzzyWordBoundaries>& boundaries, std::span<const char32_t> c,
                               std::uint64_t s, std::uint64_t e) {
  const std::uint64_t n = c.size();
  if (s >= e || e > n) return false;
  if (boundaries) return boundaries->test(s) && boundaries->test(e);
  const bool end_ok = e == n || !vk::text::is_alphanumeric_char(c[e]) || is_cjk(c[e]) || is_cjk(c[e - 1]);
  const bool start_ok = s == 0 || !vk::text::is_alphanumeric_char(c[s - 1]) || is_cjk(c[s - 1]) || is_cjk(c[s]);
  return end_ok && start_ok;
}

FuzzySearchText prepare_fuzzy_search_text(std::string_view text, const FuzzyFlags& flags) {
  FuzzySearchText t;
  t.input = decode_fuzzy_chars(text);
  t.boundaries = fuzzy_word_boundaries(text, flags.complex_script_word_boundaries);
  t.prepared = prepare_fuzzy_text(text, flags.normalize_diacritics, flags.case_insensitive);
  return t;
}

// The whole-word filter runs after the windows are chosen, so a rejected window is not replaced by
// another from its run.
std::expected<std::vector<FuzzyResult>, FuzzyOffsetError> fuzzy_search_pattern(const FuzzySearchText& text,
                                                                               const FuzzyPattern& pattern,
                                                                               const FuzzyFlags& flags) {
  const auto candidates = scan_fuzzy_candidates(pattern.chars, text.prepared.chars, pattern.max_distance);
  const auto matches =
      fuzzy_find_around_candidates(pattern.chars, text.prepared.chars, candidates, pattern.max_distance);
  std::vector<FuzzyResult> out;
  const auto& map = text.prepared.char_map;
  for (const FuzzyMatch& x : matches) {
    if (x.start >= map.size()) return std::unexpected(FuzzyOffsetError{x.start, map.size()});
    const std::uint64_t s = map[x.start];
    auto e = map_fuzzy_match_end(map, x.end);
    if (!e) return std::unexpected(std::move(e.error()));
    if (flags.whole_words && !fuzzy_match_is_whole_word(text.boundaries, text.input, s, *e)) continue;
    out.push_back({s, *e, x.distance});
  }
  return out;
}

}  // namespace vk::search
