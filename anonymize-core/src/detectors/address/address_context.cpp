// Address-context refinement: slash house numbers and bare house numbers
// beside address findings, and street lines standing alone near the head of
// the text. Only adds findings; overlap resolution settles conflicts later.
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <vk/core/address_context.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/core/text_view.hpp>
#include <vk/core/utf16_windows.hpp>
#include <vk/text/letters.hpp>

#include "address_chars.hpp"
#include "byte_ranges.hpp"
#include "context_queries.hpp"
#include "digit_matches.hpp"
#include "../sorted_runs.hpp"

namespace vk::core {

using namespace address_chars;

namespace {

constexpr std::size_t kHeadPercent = 15;
constexpr std::size_t kHeadMaxUnits = 32'768;
constexpr std::size_t kHeadMaxLines = 200;
constexpr std::uint32_t kSlashWindowUnits = 200;
constexpr std::uint32_t kBareWindowUnits = 50;
constexpr std::uint32_t kOrphanTailUnits = 512;
constexpr std::size_t kNearUnits = 200;  // near: gap below this many units
constexpr std::size_t kNearBytes = 600;  // a unit is at most three bytes
constexpr std::size_t kPartnerUnits = 50;
constexpr std::size_t kPartnerBytes = 150;
constexpr std::size_t kMaxStreetWords = 5;

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

bool is_anchor_address(const Finding& f) {
  return has_label(f, "address") && f.source_detail != SourceDetail::CustomDenyList &&
         f.source_detail != SourceDetail::CustomRegex;
}

bool overlaps(const Finding& f, std::size_t s, std::size_t e) { return f.start < e && s < f.end; }

// Spans by start, stably (the rows of the detectors come each in text order).
void sort_by_start(std::vector<Span>& spans) {
  stable_sort_by_key(spans, [](const Span& s) { return s.start; });
}

// The position after the last character before `pos` that is not white
// space; none when only white space precedes.
std::optional<std::size_t> trim_white_space_back(std::string_view text, std::size_t pos) {
  pos = skip_space_back(text, pos);
  return pos == 0 ? std::nullopt : std::optional<std::size_t>(pos);
}

bool is_street_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return (c >= 0xAA && vk::unicode::is_alphabetic(c)) || vk::text::is_combining_mark_block(c);
}

// Findings ordered by start (with the running maximum of their ends) and by
// end, for the near test.
class FindingIndex {
 public:
  explicit FindingIndex(std::span<const Finding* const> findings) {
    by_start_.reserve(findings.size());
    for (const Finding* f : findings) by_start_.push_back({f->start, f->end});
    build();
  }

  // The findings of both lists, as if `more` were appended to `findings`.
  template <class Keep>
  FindingIndex(std::span<const Finding> findings, std::span<const Finding> more, Keep keep) {
    for (std::span<const Finding> list : {findings, more}) {
      for (const Finding& f : list) {
        if (keep(f)) by_start_.push_back({f.start, f.end});
      }
    }
    build();
  }

  bool is_near(std::string_view text, Span span) const {
    const std::size_t lo = span.start > kNearBytes ? span.start - kNearBytes : 0;
    const std::size_t hi = span.end + kNearBytes;
    // A finding that starts before the pre-window and reaches past the span
    // contains it.
    auto first = std::lower_bound(by_start_.begin(), by_start_.end(), lo,
                                  [](const Span& s, std::size_t v) { return s.start < v; });
    if (first != by_start_.begin() && max_end_[static_cast<std::size_t>(first - by_start_.begin()) - 1] >= span.end) {
      return true;
    }
    for (auto it = first; it != by_start_.end() && it->start <= hi; ++it) {
      if (near_one(text, *it, span)) return true;
    }
    auto from = std::lower_bound(by_end_.begin(), by_end_.end(), lo,
                                 [](const Span& s, std::size_t v) { return s.end < v; });
    for (auto it = from; it != by_end_.end() && it->end <= hi; ++it) {
      if (it->start < lo && near_one(text, *it, span)) return true;
    }
    return false;
  }

 private:
  void build() {
    sort_by_start(by_start_);
    std::size_t best = 0;
    max_end_.reserve(by_start_.size());
    for (const Span& s : by_start_) {
      best = std::max(best, s.end);
      max_end_.push_back(best);
    }
    by_end_ = by_start_;
    stable_sort_by_key(by_end_, [](const Span& s) { return s.end; });
  }
  static bool near_one(std::string_view text, Span f, Span span) {
    if (f.end > text.size() || f.start > f.end || !is_boundary(text, f.start) || !is_boundary(text, f.end)) {
      return false;
    }
    if (f.start < span.end && span.start < f.end) return true;
    const std::size_t a = f.end <= span.start ? f.end : span.end;
    const std::size_t b = f.end <= span.start ? span.start : f.start;
    if (a > b) return true;
    return count_utf16(text.substr(a, b - a), kNearUnits) < kNearUnits;
  }
  std::vector<Span> by_start_;
  std::vector<std::size_t> max_end_;
  std::vector<Span> by_end_;
};

// A growing set of spans (raw offsets: empty, inverted or past the text are
// all kept as given) answering "some span contains / overlaps [s, e)" and,
// when made `with_ends`, the nearest end or start, each in O(log² n). Kept
// as sorted blocks of falling sizes, each a power of two at most the one
// before; an append merges equal blocks (amortized O(log n) per span).
class SpanSet {
 public:
  // Whether the set answers the nearest end or start too (its blocks then
  // keep their ends sorted, a second sort of every span).
  enum class Ends : bool { No, Yes };

  explicit SpanSet(Ends ends) : ends_(ends) {}
  SpanSet(std::vector<Span> spans, Ends ends) : ends_(ends) {
    if (!spans.empty()) blocks_.push_back(Block(std::move(spans), ends_));
  }

  void add(Span span) {
    blocks_.push_back(Block({span}, ends_));
    while (blocks_.size() >= 2 && blocks_[blocks_.size() - 2].size() <= blocks_.back().size()) {
      Block last = std::move(blocks_.back());
      blocks_.pop_back();
      std::vector<Span> both = std::move(blocks_.back().by_start);
      both.insert(both.end(), last.by_start.begin(), last.by_start.end());
      blocks_.back() = Block(std::move(both), ends_);
    }
  }

  // Some span has start <= s and end >= e.
  bool contains(std::size_t s, std::size_t e) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
      const std::size_t n = b.count_start_before(s + 1);
      return n > 0 && b.max_end[n - 1] >= e;
    });
  }
  // Some span has start < e and end > s.
  bool overlaps(std::size_t s, std::size_t e) const {
    return std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
      const std::size_t n = b.count_start_before(e);
      return n > 0 && b.max_end[n - 1] > s;
    });
  }
  // The largest end at most `pos` (a set made with its ends).
  std::optional<std::size_t> last_end_at_most(std::size_t pos) const {
    std::optional<std::size_t> best;
    for (const Block& b : blocks_) {
      auto it = std::upper_bound(b.ends.begin(), b.ends.end(), pos);
      if (it != b.ends.begin() && (!best || *std::prev(it) > *best)) best = *std::prev(it);
    }
    return best;
  }
  // The smallest start at least `pos` (a set made with its ends).
  std::optional<std::size_t> first_start_at_least(std::size_t pos) const {
    std::optional<std::size_t> best;
    for (const Block& b : blocks_) {
      const std::size_t n = b.count_start_before(pos);
      if (n < b.size() && (!best || b.by_start[n].start < *best)) best = b.by_start[n].start;
    }
    return best;
  }

 private:
  // Spans by start, the running maximum of their ends, and (with `ends`)
  // the ends sorted.
  struct Block {
    Block(std::vector<Span> spans, Ends with_ends) : by_start(std::move(spans)) {
      sort_by_start(by_start);
      std::size_t best = 0;
      max_end.reserve(by_start.size());
      for (const Span& s : by_start) {
        best = std::max(best, s.end);
        max_end.push_back(best);
      }
      if (with_ends == Ends::No) return;
      ends.reserve(by_start.size());
      for (const Span& s : by_start) ends.push_back(s.end);
      stable_sort_by_key(ends, [](std::size_t end) { return end; });
    }
    std::size_t size() const { return by_start.size(); }
    // How many spans start before `pos`.
    std::size_t count_start_before(std::size_t pos) const {
      return static_cast<std::size_t>(
          std::lower_bound(by_start.begin(), by_start.end(), pos,
                           [](const Span& s, std::size_t v) { return s.start < v; }) -
          by_start.begin());
    }
    std::vector<Span> by_start;
    std::vector<std::size_t> max_end;
    std::vector<std::size_t> ends;
  };
  Ends ends_;
  std::vector<Block> blocks_;
};

// The partner rule for one anchor, on its raw offsets.
bool partners(std::string_view text, const Finding& f, std::size_t vs, std::size_t ve) {
  if (f.end > text.size()) return false;
  if (f.start > ve + kPartnerBytes || f.end + kPartnerBytes < vs) return false;
  const std::size_t lo = std::min<std::size_t>(f.start, vs), hi = std::max<std::size_t>(f.end, ve);
  if (text.substr(lo, hi - lo).find('\n') != std::string_view::npos) return false;
  if (overlaps(f, vs, ve)) return true;
  const std::size_t a = f.end <= vs ? f.end : ve, b = f.end <= vs ? vs : f.start;
  if (a > b || !is_boundary(text, a) || !is_boundary(text, b)) return false;
  return count_utf16(text.substr(a, b - a), kPartnerUnits) <= kPartnerUnits;
}

// The refinement's finding questions answered from sorted indexes.
//
// Partners: an anchor whose span holds a line feed is never a partner (the
// covering span holds it too), so only anchors without one are indexed (an
// inverted input anchor, start > end, is kept aside and tested by the rule
// itself). For such an anchor, "no line feed in the covering span" is "the
// value holds none and the anchor lies on the value's line", and an anchor
// on an earlier line ends before that line starts. So a partner is one of:
// an indexed anchor overlapping the value; the nearest end at or before the
// value start (a farther one only widens the gap); the nearest start at or
// after the value end, before the line ends.
class IndexedQueries final : public ContextFindingQueries {
 public:
  // `anchors`: the anchor addresses among `findings`, in their order.
  IndexedQueries(std::string_view text, std::span<const Finding> findings, std::span<const Finding* const> anchors,
                 const LineFeeds& feeds)
      : text_(text), findings_(findings), feeds_(feeds) {
    std::vector<Span> on_one_line;
    for (const Finding* f : anchors) {
      if (f->end > text.size()) continue;
      if (f->start > f->end) {
        inverted_anchors_.push_back(f);
      } else if (feeds_.line_end(f->start) >= f->end) {
        on_one_line.push_back({f->start, f->end});
      }
    }
    input_anchors_ = SpanSet(std::move(on_one_line), SpanSet::Ends::Yes);
  }

  void add_found(const Finding& f) override {
    found_.add({f.start, f.end});
    if (is_anchor_address(f) && f.start <= f.end && f.end <= text_.size() && feeds_.line_end(f.start) >= f.end) {
      found_anchors_.add({f.start, f.end});
    }
  }
  bool input_contains(std::size_t s, std::size_t e) const override { return input().contains(s, e); }
  bool any_contains(std::size_t s, std::size_t e) const override {
    return input().contains(s, e) || found_.contains(s, e);
  }
  bool any_overlaps(std::size_t s, std::size_t e) const override {
    return input().overlaps(s, e) || found_.overlaps(s, e);
  }
  bool has_partner(std::size_t vs, std::size_t ve) const override {
    if (std::any_of(inverted_anchors_.begin(), inverted_anchors_.end(),
                    [&](const Finding* f) { return partners(text_, *f, vs, ve); })) {
      return true;
    }
    if (ve > text_.size() || feeds_.line_end(vs) < ve) return false;
    return partner_in(input_anchors_, vs, ve) || partner_in(found_anchors_, vs, ve);
  }

 private:
  // The input findings' spans, sorted on the first question: a text with
  // no slash number, no bare number beside an address and no street line
  // near its head (a long text of dates and amounts) asks none.
  const SpanSet& input() const {
    if (!input_) {
      std::vector<Span> all;
      all.reserve(findings_.size());
      for (const Finding& f : findings_) all.push_back({f.start, f.end});
      input_.emplace(std::move(all), SpanSet::Ends::No);
    }
    return *input_;
  }

  bool within_partner_gap(std::size_t a, std::size_t b) const {
    return count_utf16(text_.substr(a, b - a), kPartnerUnits) <= kPartnerUnits;
  }

  bool partner_in(const SpanSet& anchors, std::size_t vs, std::size_t ve) const {
    if (anchors.overlaps(vs, ve)) return true;
    const std::size_t line_start = feeds_.line_start(vs), line_end = feeds_.line_end(vs);
    // Before the value: ends in [max(line start, vs - 150), vs].
    const std::size_t lowest = std::max(line_start, vs > kPartnerBytes ? vs - kPartnerBytes : 0);
    for (auto end = anchors.last_end_at_most(vs); end && *end >= lowest;
         end = *end == 0 ? std::nullopt : anchors.last_end_at_most(*end - 1)) {
      if (!is_boundary(text_, *end)) continue;
      if (is_boundary(text_, vs) && within_partner_gap(*end, vs)) return true;
      break;
    }
    // After the value: starts in [ve, min(line end, ve + 150)].
    const std::size_t highest = std::min(line_end, ve + kPartnerBytes);
    for (auto start = anchors.first_start_at_least(ve); start && *start <= highest;
         start = anchors.first_start_at_least(*start + 1)) {
      if (!is_boundary(text_, *start)) continue;
      if (is_boundary(text_, ve) && within_partner_gap(ve, *start)) return true;
      break;
    }
    return false;
  }

  std::string_view text_;
  std::span<const Finding> findings_;
  const LineFeeds& feeds_;
  mutable std::optional<SpanSet> input_;  // built by input()
  SpanSet input_anchors_{SpanSet::Ends::Yes};
  SpanSet found_{SpanSet::Ends::No}, found_anchors_{SpanSet::Ends::Yes};
  std::vector<const Finding*> inverted_anchors_;
};

std::expected<std::uint32_t, CoreError> u32_offset(std::size_t pos, FixedText field) {
  if (pos > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(CoreError::static_data_field_invalid(field, "span offset exceeds u32 range"));
  }
  return static_cast<std::uint32_t>(pos);
}

std::expected<Finding, CoreError> context_finding(std::string_view text, std::size_t s, std::size_t e, double score,
                                                  FixedText start_field, FixedText end_field) {
  auto start = u32_offset(s, start_field);
  if (!start) return std::unexpected(start.error());
  auto end = u32_offset(e, end_field);
  if (!end) return std::unexpected(end.error());
  Finding f;
  f.label = "address";
  f.text = std::string(text.substr(s, e - s));
  f.score = score;
  f.start = *start;
  f.end = *end;
  f.source_detail = SourceDetail::AddressContext;
  f.source = FindingSource::Regex;
  return f;
}

}  // namespace

// Every slash-number match holds exactly one "/", at most four digits (16
// bytes) after its start and followed by digits and at most one ASCII
// letter; so the leftmost match from a position is searched only from 16
// bytes before the next "/" and up to the end of that bound. \d is taken
// as any non-ASCII character here (a superset), so the bound holds for any
// Unicode digit. Assertions see the whole slice, so the bounded search
// finds what the search of the whole slice would.
std::vector<vk::regex::Match> slash_number_matches(const CompiledRegex& regex, std::string_view slice) {
  std::vector<vk::regex::Match> out;
  constexpr std::size_t kLeadBytes = 16;
  // Each search has a cost of its own: where slashes come more often than
  // one in kDenseBytes, the rest of the slice is searched in one go.
  constexpr std::size_t kDenseBytes = 64;
  std::size_t pos = 0, searches = 0;
  for (std::size_t slash = slice.find('/'); slash != std::string_view::npos; slash = slice.find('/', slash + 1)) {
    if (slash < pos) continue;
    if (++searches > slash / kDenseBytes + 4) {
      auto it = regex.find_iter(vk::regex::Input(slice, pos));
      while (auto m = it.next()) out.push_back(*m);
      return out;
    }
    std::size_t from = std::max(pos, slash > kLeadBytes ? slash - kLeadBytes : 0);
    while (from > pos && !is_boundary(slice, from)) --from;
    std::size_t to = slash + 1;
    while (to < slice.size() && (is_ascii_digit(static_cast<unsigned char>(slice[to])) ||
                                 static_cast<unsigned char>(slice[to]) >= 0x80)) {
      ++to;
    }
    if (to < slice.size() && ((slice[to] | 0x20) >= 'a' && (slice[to] | 0x20) <= 'z')) ++to;
    auto m = regex.search(vk::regex::Input(slice, from, to));
    if (!m) continue;
    out.push_back(*m);
    pos = m->end;
  }
  return out;
}

namespace {

bool is_cased_letter(char32_t c, vk::unicode::GeneralCategory cat) {
  if (c < 0x80) return cat == vk::unicode::GeneralCategory::Lu ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z');
  return vk::unicode::general_category(c) == cat;
}
bool is_upper_or_lower(char32_t c) {
  return is_cased_letter(c, vk::unicode::GeneralCategory::Lu) || is_cased_letter(c, vk::unicode::GeneralCategory::Ll);
}

// The match of the bare house-number pattern that holds the digit run
// starting at `d` (after a white-space character), if there is one starting
// at or after `from`; see bare_number_matches.
std::optional<vk::regex::Match> bare_number_at(std::string_view slice, std::size_t from, std::size_t d) {
  // One to three digits, then no word character: a fourth digit fails the
  // \b after every shorter run too.
  std::size_t e = d;
  for (int digits = 0; digits < 4; ++digits) {
    const Char c = char_at(slice, e);
    if (c.len == 0 || !is_decimal_digit(c.cp)) break;
    if (digits == 3) return std::nullopt;
    e += c.len;
  }
  if (e < slice.size() && vk::unicode::is_word_char(char_at(slice, e).cp)) return std::nullopt;
  // The white space before the digits, then the letters before it: a word
  // opened by an upper-case and a lower-case letter, three letters at least.
  const std::size_t q = skip_space_back(slice, d);
  std::size_t w = q, letters = 0;
  while (w > 0) {
    const Char c = char_before(slice, w);
    if (!is_upper_or_lower(c.cp)) break;
    w -= c.len;
    ++letters;
  }
  if (letters < 3) return std::nullopt;
  const Char first = char_at(slice, w);
  if (!is_cased_letter(first.cp, vk::unicode::GeneralCategory::Lu) ||
      !is_cased_letter(char_at(slice, w + first.len).cp, vk::unicode::GeneralCategory::Ll)) {
    return std::nullopt;
  }
  // Opened by the slice start or by one white-space character.
  std::size_t s = w;
  if (w > 0) {
    const Char before = char_before(slice, w);
    if (!is_space(before.cp)) return std::nullopt;
    s -= before.len;
  }
  if (s < from) return std::nullopt;
  return vk::regex::Match{0, s, e};
}

// Whether an ASCII digit at `d` (after white space) may still be where
// bare_number_at finds a match, by the ASCII bytes around it alone: four
// ASCII digits, or an ASCII word character after one to three, fail the
// "\d{1,3}\b"; fewer than three bytes before the white space, or an ASCII
// byte other than a letter among the last three of them, fail the word of
// three letters or more. A byte from 0x80 up leaves the question to
// bare_number_at.
bool ascii_digit_may_open_bare_number(std::string_view slice, std::size_t d) {
  std::size_t e = d;
  while (e < slice.size() && e - d < 4 && is_ascii_digit(static_cast<unsigned char>(slice[e]))) ++e;
  if (e - d == 4) return false;
  if (e < slice.size()) {
    const auto after = static_cast<unsigned char>(slice[e]);
    if (after == '_' || ((after | 0x20) >= 'a' && (after | 0x20) <= 'z')) return false;
  }
  const std::size_t q = skip_space_back(slice, d);
  if (q < 3) return false;
  for (std::size_t i = 1; i <= 3; ++i) {
    const auto b = static_cast<unsigned char>(slice[q - i]);
    if (b >= 0x80) break;
    if ((b | 0x20) < 'a' || (b | 0x20) > 'z') return false;
  }
  return true;
}

}  // namespace

// Every match of the bare house-number pattern,
// "(?:^|\s)\p{Lu}\p{Ll}[\p{Ll}\p{Lu}]+\s+\d{1,3}\b", holds exactly one
// digit that follows a white-space character, and that digit decides it:
// the white space before it, the letters before that and the one character
// before those are each a whole run, so there is one start for it, and the
// starts of later digits lie after it. So only the digits that follow
// white space are asked, in text order, each from the end of the last
// match on; they are found sixteen bytes at a time (a digit run opens
// every few bytes in a text of numbers, most of them after no white space).
std::vector<vk::regex::Match> bare_number_matches(const CompiledRegex& regex, std::string_view slice,
                                                  bool slice_is_utf8) {
  if (!slice_is_utf8) return find_iter_matches(regex, slice);
  std::vector<vk::regex::Match> out;
  std::size_t from = 0;
  for (std::size_t d = next_digit_after_space(slice, 1); d < slice.size(); d = next_digit_after_space(slice, d + 1)) {
    if (d < from) continue;
    if (static_cast<unsigned char>(slice[d]) < 0x80 && !ascii_digit_may_open_bare_number(slice, d)) continue;
    if (!is_decimal_digit(char_at(slice, d).cp) || !is_space(char_before(slice, d).cp)) continue;
    if (std::optional<vk::regex::Match> m = bare_number_at(slice, from, d)) {
      out.push_back(*m);
      from = m->end;
    }
  }
  return out;
}

bool bare_number_opens_in_text(std::string_view text, std::size_t s) {
  return s == 0 || is_space(char_at(text, s).cp);
}

std::optional<std::pair<std::size_t, std::size_t>> bare_number_value(const CompiledRegex& regex, std::size_t group,
                                                                     std::string_view text, std::size_t s,
                                                                     std::size_t e) {
  // Past the text start "^" cannot hold: the match opens with its one
  // white-space character, and the value runs from after it to the match
  // end. Only a match at the text start needs the capture search.
  if (s > 0) return std::pair{s + char_at(text, s).len, e};
  auto caps = regex.captures(vk::regex::Input(text, s, text.size(), vk::regex::Anchored::Yes));
  if (!caps || group >= caps->groups.size() || !caps->groups[group]) return std::nullopt;
  return std::pair{caps->groups[group]->start, caps->groups[group]->end};
}

namespace {

// The match of `regex` found when searching the full text from `s` is
// exactly [s, e): a match inside a window slice is only kept when the full
// text agrees (anchors and word boundaries see the text around the slice).
// The search is anchored at s: the leftmost-first match from s starts at s
// exactly when there is a match at s, and then it is that one.
bool confirmed(const CompiledRegex& regex, std::string_view text, std::size_t s, std::size_t e) {
  auto m = regex.search(vk::regex::Input(text, s, text.size(), vk::regex::Anchored::Yes));
  return m && m->start == s && m->end == e;
}

// Street start of a slash number at `s`: up to five words walked back.
// None when no word is accepted or a temporal preposition was seen.
std::optional<std::size_t> walk_street_back(const AddressContextData& data, std::string_view text, std::size_t s) {
  std::optional<std::size_t> street_start;
  bool temporal = false;
  std::size_t accepted = 0;
  auto p = trim_white_space_back(text, s);
  while (p && accepted < kMaxStreetWords) {
    std::size_t q = *p;
    const bool dotted = text[q - 1] == '.';
    if (dotted) --q;
    std::size_t w = q;
    while (w > 0) {
      Char c = char_before(text, w);
      if (!is_street_word_char(c.cp)) break;
      w -= c.len;
    }
    if (w == q) break;
    const std::string_view word = text.substr(w, q - w);
    const std::string lower = lowercase_text(word);
    const bool two_digits = word.size() <= 2 && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool abbreviation = (dotted && data.street_abbreviations.contains(lower + ".")) || two_digits;
    const bool preposition = data.address_prepositions.contains(lower);
    const char32_t first = char_at(text, w).cp;
    const bool capitalised = vk::text::is_upper_letter(first);
    if (preposition) {
      if (data.temporal_prepositions.contains(lower)) temporal = true;
    } else if (!capitalised && !abbreviation) {
      break;
    }
    street_start = w;
    if (++accepted == kMaxStreetWords) break;
    p = trim_white_space_back(text, w);
    if (!p || text[*p - 1] == ',' || text[*p - 1] == ';') break;
  }
  if (!street_start || temporal) return std::nullopt;
  return street_start;
}

double slash_score(std::string_view text, std::size_t street_start, std::size_t s, std::size_t head) {
  const std::size_t from = street_start > 5 ? street_start - 5 : 0;
  if (is_boundary(text, from) && text.substr(from, street_start - from).find(':') != std::string_view::npos) {
    return 0.95;
  }
  return s < head ? 0.85 : 0.8;
}

}  // namespace

std::size_t address_context_head_limit(std::string_view text) { return address_context_head_limit(text, nullptr); }

std::size_t address_context_head_limit(std::string_view text, const Utf16Counts* counts) {
  if (text.empty()) return 0;
  // A counted text (well-formed) has its units read from the counts: every
  // position asked below is a character boundary.
  const auto units_before = [&](std::size_t pos) -> std::size_t {
    return counts != nullptr ? counts->units_before(pos) : count_utf16(text.substr(0, pos));
  };
  // A character has at most three bytes a unit: a text long enough has
  // more units than the share that reaches the cap, and is not counted.
  std::size_t target = kHeadMaxUnits;
  if (text.size() / 3 * kHeadPercent / 100 < kHeadMaxUnits) {
    target = std::min(units_before(text.size()) * kHeadPercent / 100, kHeadMaxUnits);
  }
  // The units up to and including the 200th line feed, when there is one. A
  // line feed byte is always a character of its own, so the units of the
  // text before it are those of its prefix.
  std::size_t after_feed = 0;
  for (std::size_t feeds = 0; feeds < kHeadMaxLines;) {
    const std::size_t feed = text.find('\n', after_feed);
    if (feed == std::string_view::npos) break;
    after_feed = feed + 1;
    if (++feeds == kHeadMaxLines) target = std::min(target, units_before(after_feed));
  }
  // Whole characters up to the target, the last one allowed to cross it:
  // the first boundary with at least `target` units before it.
  if (counts != nullptr) return counts->first_boundary_at_least(static_cast<std::uint32_t>(target));
  std::size_t pos = 0, passed = 0;
  while (pos < text.size() && passed < target) {
    if (passed + 8 <= target && text.size() - pos >= 8 && ascii_block_at(text, pos)) {
      passed += 8;
      pos += 8;
      continue;
    }
    Char c = char_at(text, pos);
    passed += utf16_units(c.cp);
    pos += c.len;
  }
  return pos;
}

namespace {

std::vector<const Finding*> anchor_addresses(std::span<const Finding> findings) {
  std::vector<const Finding*> anchors;
  for (const Finding& f : findings) {
    if (is_anchor_address(f)) anchors.push_back(&f);
  }
  return anchors;
}

// The refinement over the text's line feeds and the anchor addresses among
// the findings, each found once for the queries too.
std::expected<Findings, CoreError> refine_in_lines(const AddressContextData& data, std::string_view text,
                                                   std::span<const Finding> findings,
                                                   std::span<const Finding* const> anchors,
                                                   ContextFindingQueries& queries, const LineFeeds& feeds,
                                                   std::optional<bool> text_is_utf8);

std::expected<Findings, CoreError> refine_indexed(const AddressContextData& data, std::string_view text,
                                                  std::span<const Finding> findings,
                                                  std::optional<bool> text_is_utf8) {
  const LineFeeds feeds(text);
  const std::vector<const Finding*> anchors = anchor_addresses(findings);
  IndexedQueries queries(text, findings, anchors, feeds);
  return refine_in_lines(data, text, findings, anchors, queries, feeds, text_is_utf8);
}

}  // namespace

std::expected<Findings, CoreError> refine_address_context(const AddressContextData& data, std::string_view text,
                                                          std::span<const Finding> findings) {
  return refine_indexed(data, text, findings, std::nullopt);
}

std::expected<Findings, CoreError> refine_address_context(const AddressContextData& data, std::string_view text,
                                                          std::span<const Finding> findings, bool text_is_utf8) {
  return refine_indexed(data, text, findings, text_is_utf8);
}

std::expected<Findings, CoreError> refine_address_context_with(const AddressContextData& data, std::string_view text,
                                                               std::span<const Finding> findings,
                                                               ContextFindingQueries& queries) {
  return refine_in_lines(data, text, findings, anchor_addresses(findings), queries, LineFeeds(text), std::nullopt);
}

namespace {

std::expected<Findings, CoreError> refine_in_lines(const AddressContextData& data, std::string_view text,
                                                   std::span<const Finding> findings,
                                                   std::span<const Finding* const> anchors,
                                                   ContextFindingQueries& queries, const LineFeeds& feeds,
                                                   std::optional<bool> text_is_utf8) {
  // Each anchor opens two windows in each of the first two phases.
  const ContextWindows windows(text, 4 * anchors.size(), text_is_utf8);
  const std::size_t head = address_context_head_limit(text, nullptr);
  const FindingIndex anchor_index(anchors);

  // Phase 1: slash house numbers in the head and near addresses.
  Findings found;
  std::vector<Span> ranges;
  if (head > 0) ranges.push_back({0, head});
  for (const Finding* f : anchors) {
    auto from = windows.start_before(f->start, kSlashWindowUnits);
    if (!from) return std::unexpected(from.error());
    auto to = windows.end_after(f->end, kSlashWindowUnits);
    if (!to) return std::unexpected(to.error());
    if (*from < *to) ranges.push_back({*from, *to});
  }
  for (const Span& range : merge_ranges(std::move(ranges))) {
    const std::string_view slice = text.substr(range.start, range.end - range.start);
    for (const vk::regex::Match& m : slash_number_matches(data.slash_house_number, slice)) {
      const std::size_t s = range.start + m.start, e = range.start + m.end;
      // A number inside an input finding (a date, most often) is passed
      // over before its match is confirmed by a search of the text.
      if (queries.input_contains(s, e) || !confirmed(data.slash_house_number, text, s, e)) continue;
      if (s >= head && !anchor_index.is_near(text, {s, e})) continue;
      auto street_start = walk_street_back(data, text, s);
      if (!street_start) continue;
      if (queries.input_contains(*street_start, e) || e - *street_start < 4) continue;
      if (auto ok = u32_offset(s, "address_context.num_start"); !ok) return std::unexpected(ok.error());
      if (auto ok = u32_offset(e, "address_context.num_end"); !ok) return std::unexpected(ok.error());
      auto finding = context_finding(text, *street_start, e, slash_score(text, *street_start, s, head),
                                     "address_context.street_start", "address_context.num_end");
      if (!finding) return std::unexpected(finding.error());
      queries.add_found(*finding);
      found.push_back(std::move(*finding));
    }
  }

  // Phase 2: bare house numbers on the line of an address.
  ranges.clear();
  auto line_range = [&](const Finding& f) -> std::expected<void, CoreError> {
    auto from = windows.start_before(f.start, kBareWindowUnits);
    if (!from) return std::unexpected(from.error());
    auto to = windows.end_after(f.end, kBareWindowUnits);
    if (!to) return std::unexpected(to.error());
    ranges.push_back({feeds.line_start(*from), feeds.line_end(*to)});
    return {};
  };
  for (const Finding* f : anchors) {
    if (auto ok = line_range(*f); !ok) return std::unexpected(ok.error());
  }
  for (const Finding& f : found) {
    if (auto ok = line_range(f); !ok) return std::unexpected(ok.error());
  }
  const auto value_group = data.bare_house_number.group_index(0, "value");
  for (const Span& range : merge_ranges(std::move(ranges))) {
    if (!value_group) break;
    const std::string_view slice = text.substr(range.start, range.end - range.start);
    // The ranges run between character boundaries: a slice of a text known
    // to be well-formed is too.
    const bool slice_is_utf8 = windows.text_is_utf8() || vk::unicode::is_valid_utf8(slice);
    for (const vk::regex::Match& m : bare_number_matches(data.bare_house_number, slice, slice_is_utf8)) {
      const std::size_t s = range.start + m.start, e = range.start + m.end;
      if (!bare_number_opens_in_text(text, s)) continue;
      const auto span = bare_number_value(data.bare_house_number, *value_group, text, s, e);
      if (!span) continue;
      const auto [vs, ve] = *span;
      if (!queries.has_partner(vs, ve)) continue;
      const std::string_view value = text.substr(vs, ve - vs);
      std::size_t word_end = 0;
      while (word_end < value.size()) {
        Char c = char_at(value, word_end);
        if (is_space(c.cp)) break;
        word_end += c.len;
      }
      if (data.bare_house_stopwords.contains(lowercase_text(value.substr(0, word_end)))) continue;
      if (queries.any_overlaps(vs, ve)) continue;
      auto finding = context_finding(text, vs, ve, 0.75, "address_context.bare_start", "address_context.bare_end");
      if (!finding) return std::unexpected(finding.error());
      queries.add_found(*finding);
      found.push_back(std::move(*finding));
    }
  }

  // Phase 3: street lines alone in the head, near any finding.
  auto tail = windows.end_after(static_cast<std::uint32_t>(head), kOrphanTailUnits);
  if (!tail) return std::unexpected(tail.error());
  std::size_t limit;
  const std::size_t feed = text.substr(head, *tail - head).find('\n');
  if (feed != std::string_view::npos) {
    limit = head + feed;
  } else if (*tail >= text.size()) {
    limit = text.size();
  } else {
    const std::size_t before = head == 0 ? std::string_view::npos : text.rfind('\n', head - 1);
    limit = before == std::string_view::npos ? 0 : before;
  }
  // Indexed on the first street line that gets this far: most texts have
  // none, and the index sorts every finding.
  std::optional<FindingIndex> any_index;
  auto near_any = [&](Span span) {
    if (!any_index) {
      any_index.emplace(findings, found, [](const Finding& f) {
        return !(has_label(f, "address") && (f.source_detail == SourceDetail::CustomDenyList ||
                                          f.source_detail == SourceDetail::CustomRegex));
      });
    }
    return any_index->is_near(text, span);
  };
  Findings orphans;
  const auto orphan_group = data.orphan_street_line.group_index(0, "value");
  const std::string_view head_text = text.substr(0, limit);
  if (orphan_group) {
    // A street line's match opens at a line start ("^" under the m flag:
    // the text start or after a line feed) and holds no line feed, so it
    // ends on its own line, and its value lies at or after that start: the
    // matches find_iter gives with a value before the head are those of
    // one anchored search at each line start before the head, in order (at
    // most 200 lines, by the head limit).
    const std::size_t last_start = std::min(head, head_text.size());
    for (std::size_t line = 0; line < last_start;) {
      const std::optional<vk::regex::Match> m = data.orphan_street_line.search(
          vk::regex::Input(head_text, line, head_text.size(), vk::regex::Anchored::Yes));
      const std::size_t feed = head_text.find('\n', line);
      line = feed == std::string_view::npos ? head_text.size() : feed + 1;
      if (!m) continue;
      auto caps =
          data.orphan_street_line.captures(vk::regex::Input(head_text, m->start, head_text.size(), vk::regex::Anchored::Yes));
      if (!caps || *orphan_group >= caps->groups.size() || !caps->groups[*orphan_group]) continue;
      const std::size_t vs = caps->groups[*orphan_group]->start, ve = caps->groups[*orphan_group]->end;
      if (vs >= head) continue;
      if (queries.any_contains(vs, ve)) continue;
      if (!near_any({vs, ve})) continue;
      auto finding = context_finding(text, vs, ve, 0.85, "address_context.orphan_start", "address_context.orphan_end");
      if (!finding) return std::unexpected(finding.error());
      orphans.push_back(std::move(*finding));
    }
  }
  found.insert(found.end(), std::make_move_iterator(orphans.begin()), std::make_move_iterator(orphans.end()));
  return found;
}

}  // namespace

}  // namespace vk::core
