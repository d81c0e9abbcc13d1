// The signature detector's three passes: "/s/" marks, labels with a colon,
// and the lines after witness clauses. Each picks candidate ranges and hands
// them to the name recognition.
#include <vk/core/signature.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include <vk/core/diagnostics.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "signature_text.hpp"

#if defined(__SSE2__) && !defined(VK_NO_SIMD)
#include <emmintrin.h>
#endif

namespace vk::core {

namespace vu = vk::unicode;
namespace st = signature_text;
using st::at;
using st::before;

namespace {

constexpr std::string_view kMark = "/s/";
constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";  // U+FF1A
constexpr std::size_t kMarkLineBudget = 4;
constexpr std::size_t kLabelLineBudget = 3;
constexpr std::size_t kWitnessLineBudget = 6;
constexpr std::size_t kWitnessWindowUnits = 601;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool is_colon_at(std::string_view s, std::size_t pos) noexcept {
  return pos < s.size() && (s[pos] == ':' || s.substr(pos).starts_with(kFullWidthColon));
}
std::size_t colon_length(std::string_view s, std::size_t pos) noexcept { return s[pos] == ':' ? 1 : 3; }

std::size_t skip_blanks(std::string_view s, std::size_t pos) noexcept {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  return pos;
}

std::size_t line_end(std::string_view text, std::size_t from) noexcept {
  const std::size_t nl = text.find('\n', from);
  return nl == std::string_view::npos ? text.size() : nl;
}

bool starts_with_form_field_label(std::string_view line, const SignatureData& data) {
  const std::string lower = st::lowercase(st::trim(line));
  return std::any_of(data.form_field_labels.begin(), data.form_field_labels.end(),
                     [&](const std::string& label) { return lower.starts_with(label); });
}

// The lowercase form of a line with, per byte of it, the line offset of the
// character it came from, and, per character start, where its form begins.
struct LoweredLine {
  std::string lower;
  std::vector<std::size_t> origin;       // per lowered byte; the line length at the end
  std::vector<std::size_t> lower_start;  // per line byte: the lowered offset, kNone inside a character
};

LoweredLine lower_line(std::string_view line) {
  LoweredLine out;
  out.lower_start.assign(line.size() + 1, kNone);
  out.lower.reserve(line.size());
  out.origin.reserve(line.size() + 1);
  std::u32string mapped;
  for (std::size_t i = 0; i < line.size();) {
    out.lower_start[i] = out.lower.size();
    // ASCII lowers to one ASCII byte, without the table lookup: most of a
    // line is ASCII.
    if (const unsigned char b = static_cast<unsigned char>(line[i]); b < 0x80) {
      out.lower.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b));
      out.origin.push_back(i);
      ++i;
      continue;
    }
    auto c = at(line, i);
    if (!c) {
      out.lower.push_back(line[i]);
      out.origin.push_back(i);
      ++i;
      continue;
    }
    mapped.clear();
    vu::full_lower(c->cp, mapped);
    const std::size_t before_size = out.lower.size();
    for (char32_t m : mapped) vu::append_utf8(out.lower, m);
    out.origin.insert(out.origin.end(), out.lower.size() - before_size, i);
    i += c->len;
  }
  out.lower_start[line.size()] = out.lower.size();
  out.origin.push_back(line.size());
  return out;
}

// The line offset where `phrase` ends when the lowered line holds it at the
// character starting at `x`; none when it does not or ends inside a character.
std::optional<std::size_t> phrase_at(const LoweredLine& l, std::size_t x, std::string_view phrase) {
  const std::size_t lx = l.lower_start[x];
  if (lx == kNone || l.lower.size() - lx < phrase.size()) return std::nullopt;
  // The first two bytes settle nearly every position before a whole
  // comparison (phrases that share a first byte are many).
  if (!phrase.empty() && l.lower[lx] != phrase.front()) return std::nullopt;
  if (phrase.size() > 1 && l.lower[lx + 1] != phrase[1]) return std::nullopt;
  if (std::string_view(l.lower).substr(lx, phrase.size()) != phrase) return std::nullopt;
  const std::size_t end = lx + phrase.size();
  const std::size_t source = l.origin[end];
  if (l.lower_start[source] != end) return std::nullopt;
  return source;
}

// After optional spaces or tabs, ":" or U+FF1A.
bool colon_follows(std::string_view line, std::size_t pos) noexcept {
  return is_colon_at(line, skip_blanks(line, pos));
}

// The start of the `count`-th character before `pos`, 0 when fewer come
// before it. Characters are counted by their lead bytes: a stray
// continuation byte counts none, so the start is never later than the true
// one.
std::size_t chars_back(std::string_view s, std::size_t pos, std::size_t count) noexcept {
  while (pos > 0 && count > 0) {
    --pos;
    if ((static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) --count;
  }
  return pos;
}

// The first position of `line` from which a run of at most `count`
// characters, then spaces or tabs, reaches the colon at `colon`: no label
// or phrase of `count` characters before that colon starts earlier.
std::size_t reach_before_colon(std::string_view line, std::size_t colon, std::size_t count) noexcept {
  std::size_t blanks = colon;
  while (blanks > 0 && (line[blanks - 1] == ' ' || line[blanks - 1] == '\t')) --blanks;
  return chars_back(line, blanks, count);
}

// The first ASCII or full-width colon of a string at or after a position,
// asked at positions that never go back: each kind is searched for again
// only once a position passes the one found, so the string is read once.
class NextColon {
 public:
  explicit NextColon(std::string_view s) noexcept : s_(s), ascii_(s.find(':')), wide_(s.find(kFullWidthColon)) {}
  // npos when none lies at or after `from`; `from` is at least the last one asked.
  std::size_t at_or_after(std::size_t from) noexcept {
    if (ascii_ != std::string_view::npos && ascii_ < from) ascii_ = s_.find(':', from);
    if (wide_ != std::string_view::npos && wide_ < from) wide_ = s_.find(kFullWidthColon, from);
    return std::min(ascii_, wide_);
  }

 private:
  std::string_view s_;
  std::size_t ascii_;
  std::size_t wide_;
};

struct StopPositions {
  std::vector<std::size_t> stops;
  std::vector<bool> stamp;  // parallel to stops
};

// The stop phrases by first byte: a position is tried only against the
// phrases that open with its first lowered byte and then, where the list is
// sorted (as the prepared data keeps it), only against those whose second
// byte is the next lowered one (and a phrase of that one byte), in list
// order. With an empty phrase (it matches anywhere) every position tries
// them all.
class StopPhraseRuns {
 public:
  explicit StopPhraseRuns(const std::vector<std::string>& phrases)
      : phrases_(phrases), sorted_(std::is_sorted(phrases.begin(), phrases.end())) {
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      longest_ = std::max(longest_, phrases[i].size());
      if (phrases[i].find(':') != std::string::npos || phrases[i].find(kFullWidthColon) != std::string::npos)
        colon_in_phrase_ = true;
      if (phrases[i].empty()) {
        any_empty_ = true;
        continue;
      }
      auto& [from, to] = runs_[static_cast<unsigned char>(phrases[i].front())];
      if (to == 0) from = i;
      to = i + 1;
    }
  }
  // Calls `try_phrase(i)` for each phrase index i that may match at lowered
  // offset `lx`, in list order, until it returns true.
  template <class TryPhrase>
  void for_each_candidate(const LoweredLine& l, std::size_t lx, TryPhrase&& try_phrase) const {
    if (any_empty_) {
      for (std::size_t i = 0; i < phrases_.size(); ++i)
        if (try_phrase(i)) return;
      return;
    }
    if (lx >= l.lower.size()) return;
    auto [from, to] = runs_[static_cast<unsigned char>(l.lower[lx])];
    if (!sorted_) {
      for (std::size_t i = from; i < to; ++i)
        if (try_phrase(i)) return;
      return;
    }
    // Sorted and each once: a phrase of the one byte alone comes first, then
    // the longer ones in the order of their second byte.
    if (from < to && phrases_[from].size() == 1) {
      if (try_phrase(from)) return;
      ++from;
    }
    if (from == to || lx + 1 >= l.lower.size()) return;
    const auto second = static_cast<unsigned char>(l.lower[lx + 1]);
    const auto byte_1 = [&](std::size_t i) { return static_cast<unsigned char>(phrases_[i][1]); };
    std::size_t lo = from;
    std::size_t hi = to;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (byte_1(mid) < second) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    for (std::size_t i = lo; i < to && byte_1(i) == second; ++i)
      if (try_phrase(i)) return;
  }

  // The longest phrase's byte length, and whether a phrase holds a colon.
  std::size_t longest() const noexcept { return longest_; }
  bool colon_in_phrase() const noexcept { return colon_in_phrase_; }

 private:
  const std::vector<std::string>& phrases_;
  bool sorted_ = false;
  bool any_empty_ = false;
  bool colon_in_phrase_ = false;
  std::size_t longest_ = 0;
  std::array<std::pair<std::size_t, std::size_t>, 256> runs_{};
};

// Calls `visit(x)` in ascending order for every line offset x where a stop
// may start. A stop is a phrase followed by blanks and a colon; a phrase
// without a colon holds none, so the colon is the first one at or after x,
// and x lies at most as many characters before the blanks ahead of it as the
// longest phrase has bytes (every character lowers to one byte or more). A
// phrase with a colon in it sends every offset of the line.
template <class Visit>
void for_each_stop_start(std::string_view line, const StopPhraseRuns& runs, Visit&& visit) {
  if (runs.colon_in_phrase()) {
    for (std::size_t x = 0; x < line.size(); ++x) visit(x);
    return;
  }
  std::size_t x = 0;
  NextColon colons(line);
  while (x < line.size()) {
    const std::size_t colon = colons.at_or_after(x);
    if (colon == std::string_view::npos) return;
    for (x = std::max(x, reach_before_colon(line, colon, runs.longest())); x <= colon; ++x) visit(x);
  }
}

StopPositions compute_stops(std::string_view line, const LoweredLine& lowered, const SignatureData& data,
                            const StopPhraseRuns& runs) {
  StopPositions out;
  for_each_stop_start(line, runs, [&](std::size_t x) {
    if (lowered.lower_start[x] == kNone) return;
    // The left boundary is read once per position, and only where a phrase
    // may start.
    std::optional<bool> boundary;
    runs.for_each_candidate(lowered, lowered.lower_start[x], [&](std::size_t i) {
      if (!boundary) boundary = is_left_alnum_boundary(line, x);
      if (!*boundary) return true;
      const std::string& phrase = data.label_stop_phrases[i];
      auto end = phrase_at(lowered, x, phrase);
      if (!end || !colon_follows(line, *end)) return false;
      out.stops.push_back(x);
      out.stamp.push_back(std::binary_search(data.signature_stamp_phrases.begin(),
                                             data.signature_stamp_phrases.end(), phrase));
      return true;
    });
  });
  return out;
}

// The line starts with a stamp phrase and a colon ("Digitally signed by:").
bool starts_with_stamp_label(std::string_view line, const SignatureData& data) {
  const std::string_view trimmed = st::trim(line);
  const LoweredLine lowered = lower_line(trimmed);
  for (const std::string& phrase : data.signature_stamp_phrases) {
    auto end = phrase_at(lowered, 0, phrase);
    if (end && colon_follows(trimmed, *end)) return true;
  }
  return false;
}

// The n-th (1-based) non-empty line after the line that ends at `end`.
std::optional<std::string_view> nth_non_empty_line_after(std::string_view text, std::size_t end, std::size_t n) {
  std::size_t start = end + 1;
  while (start <= text.size() && end < text.size()) {
    const std::size_t e = line_end(text, start);
    const std::string_view line = text.substr(start, e - start);
    if (!st::trim(line).empty() && --n == 0) return line;
    if (e >= text.size()) break;
    start = e + 1;
  }
  return std::nullopt;
}

// The full lowercase mapping of one character into `out`; ASCII without the
// table lookup, since the label walks step through every character of a line.
void lower_into(char32_t cp, std::u32string& out) {
  out.clear();
  if (cp < 0x80) {
    out.push_back(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    return;
  }
  vu::full_lower(cp, out);
}

// The positions in [from, end) of `line` where a label of `ends` (the
// labels reversed) that ends at `end` starts, nearest to `end` first, read
// backwards from `end` one lowered character at a time. False, with the
// list unfinished, when a character on the way is ill-formed or lowers to
// other than one character: the walk forwards steps through such a
// character otherwise, and the caller tries every position instead.
bool label_starts_before(std::string_view line, std::size_t from, std::size_t end, const LabelTailTrie& ends,
                         std::vector<std::size_t>& starts, std::u32string& mapped) {
  starts.clear();
  const LabelTailNode* node = &ends.root;
  for (std::size_t x = end; x > from;) {
    char32_t m;
    std::size_t len = 1;
    if (const unsigned char b = line[x - 1]; b < 0x80) {
      m = b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
    } else {
      auto c = before(line, x);
      if (!c) return false;
      lower_into(c->cp, mapped);
      if (mapped.size() != 1) return false;
      m = mapped.front();
      len = c->len;
    }
    auto child = node->children.find(m);
    if (child == node->children.end()) return true;
    node = &child->second;
    x -= len;
    if (node->terminal) starts.push_back(x);
  }
  return true;
}

struct Passes {
  std::string_view text;
  const SignatureData& data;
  SignatureNameContext party;  // the context of party-role labels
  Findings findings;
  std::optional<StopPhraseRuns> stop_runs;  // built for the first label found
  std::vector<std::size_t> label_starts;    // label_line's, kept for its next line

  void marks();
  void labels();
  void witnesses();
  void label_line(std::size_t line_start, std::size_t line_stop);
};

void Passes::marks() {
  std::size_t pos = 0;
  // Line feeds are found by cursors that only move forward, and the line
  // before a mark is recognised once per line, so that many marks on long
  // lines cost linear time.
  std::size_t next_lf = 0;  // the first line feed (or the text end) at or after the last mark's value
  bool next_lf_known = false;
  std::size_t last_lf = std::string_view::npos;  // the last line feed before `scanned`
  std::size_t scanned = 0;
  std::size_t cached_lf = std::string_view::npos;
  std::optional<Finding> cached_before;
  while (true) {
    const std::size_t m = text.find(kMark, pos);
    if (m == std::string_view::npos) return;
    pos = m + kMark.size();
    const std::size_t a = skip_blanks(text, m + kMark.size());
    if (!next_lf_known || a > next_lf) {
      next_lf = line_end(text, a);
      next_lf_known = true;
    }
    const std::size_t e = next_lf;
    const std::string_view rest = text.substr(a, e - a);
    if (!st::trim(rest).empty()) {
      std::size_t cut = e;
      for (std::size_t p = rest.find(kMark); p != std::string_view::npos; p = rest.find(kMark, p + 1)) {
        auto previous = before(rest, p);
        if (p == 0 || (previous && !vk::text::is_alphanumeric_char(previous->cp))) {
          cut = a + p;
          break;
        }
      }
      if (auto gap = find_column_gap(text.substr(a, cut - a))) cut = a + *gap;
      recognize_signature_name(findings, text, data, a, cut, kSignatureScoreSameLine, {});
    } else if (e < text.size()) {
      scan_lines_for_signature_name(findings, text, data, e + 1, kMarkLineBudget, kSignatureScoreNextLine, {});
    }
    // The line before the mark's line.
    if (const std::size_t i = text.substr(scanned, m - scanned).rfind('\n'); i != std::string_view::npos) {
      last_lf = scanned + i;
    }
    scanned = m;
    if (last_lf == std::string_view::npos || last_lf == 0) continue;
    if (last_lf == cached_lf) {
      if (cached_before) findings.push_back(*cached_before);
      continue;
    }
    cached_lf = last_lf;
    cached_before.reset();
    std::size_t lf = last_lf;
    while (true) {
      const std::size_t previous = lf == 0 ? std::string_view::npos : text.rfind('\n', lf - 1);
      const std::size_t start = previous == std::string_view::npos ? 0 : previous + 1;
      const std::string_view line = text.substr(start, lf - start);
      if (!st::trim(line).empty() && !starts_with_form_field_label(line, data)) {
        if (recognize_signature_name(findings, text, data, start, lf, kSignatureScoreNearby, {})) {
          cached_before = findings.back();
        }
        break;
      }
      if (start == 0) break;
      lf = start - 1;
    }
  }
}

void Passes::label_line(std::size_t line_start, std::size_t line_stop) {
  const std::string_view line = text.substr(line_start, line_stop - line_start);
  std::optional<LoweredLine> lowered_cache;
  std::optional<StopPositions> stops;
  std::optional<ColumnGapIndex> gaps;
  std::optional<bool> flag_next;    // the first non-empty line after starts with a stamp label
  std::optional<bool> flag_second;  // the second one does
  std::u32string mapped;
  std::size_t p = 0;
  const auto fold = [](unsigned char b) { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; };
  // A label is followed by blanks and a colon and spans at most as many
  // characters as the longest label has (each character of the text takes
  // at least one step down the trie), so a position farther than that before
  // the blanks of the next colon opens none. The next ASCII and full-width
  // colons are each searched for again only once the scan passes them.
  const std::size_t reach = data.label_trie.max_label_chars;
  NextColon colons(line);
  bool colon_known = false;
  std::size_t open_from = 0;  // the first position that may open a label before the next colon
  std::size_t next_colon = 0;
  // A label with no colon in it that a colon follows ends where the blanks
  // before that colon begin, so the labels read backwards from there give
  // the only positions that may open one (label_starts, the last one the
  // nearest to p). Without the reversed labels (none is given, or one holds
  // a colon) every position is tried.
  const bool by_ends = !data.label_ends.root.children.empty();
  bool starts_known = false;
  while (p < line.size()) {
    if (!colon_known || p > next_colon) {
      colon_known = true;
      next_colon = colons.at_or_after(p);
      if (next_colon == std::string_view::npos) break;
      if (by_ends) {
        std::size_t end = next_colon;
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
        // Each character read back is one of the label's: the walk ends
        // within the reach by itself.
        starts_known = label_starts_before(line, 0, end, data.label_ends, label_starts, mapped);
      }
      open_from = starts_known ? 0 : reach_before_colon(line, next_colon, reach);
    }
    if (p < open_from) p = open_from;
    if (starts_known) {
      while (!label_starts.empty() && label_starts.back() < p) label_starts.pop_back();
      if (label_starts.empty()) {
        p = next_colon + 1;
        continue;
      }
      p = label_starts.back();
    }
    // An ASCII letter or digit just before is no left boundary: that settles
    // the positions inside words, most of them, with one byte.
    if (const unsigned char prev = p > 0 ? line[p - 1] : ' ';
        (prev >= '0' && prev <= '9') || ((prev | 0x20) >= 'a' && (prev | 0x20) <= 'z')) {
      ++p;
      continue;
    }
    // Two ASCII bytes no label opens with settle most of the others without
    // a walk; a label needs a byte after it, so the last one never opens one.
    if (const unsigned char b0 = line[p]; b0 < 0x80) {
      if (p + 1 == line.size()) break;
      const unsigned char b1 = line[p + 1];
      if (b1 < 0x80 && !data.label_trie.ascii_pairs[fold(b0)][fold(b1)]) {
        ++p;
        continue;
      }
    }
    if (!legal_form_text::chars::boundary(line, p) || !is_left_alnum_boundary(line, p)) {
      ++p;
      continue;
    }
    // Label match in one walk of the label trie.
    const LabelTrieNode* node = &data.label_trie.root;
    std::optional<LabelTrieNode::Terminal> best;
    std::size_t q = 0;
    // One step down the trie by the lowered character `m` of the character
    // that ends at `after`; false when the trie has no such branch.
    const auto step = [&](char32_t m, std::size_t after) {
      auto child = node->children.find(m);
      if (child == node->children.end()) {
        node = nullptr;
        return false;
      }
      node = &child->second;
      if (node->terminal && after < line.size() &&
          (line[after] == ' ' || line[after] == '\t' || is_colon_at(line, after)) &&
          (!best || node->terminal->index < best->index)) {
        best = node->terminal;
        q = after;
      }
      return true;
    };
    for (std::size_t i = p; i < line.size() && node != nullptr;) {
      // An ASCII character lowers to one ASCII character, without a mapping.
      if (const unsigned char b = line[i]; b < 0x80) {
        ++i;
        step(static_cast<char32_t>(fold(b)), i);
        continue;
      }
      auto c = at(line, i);
      if (!c) break;
      lower_into(c->cp, mapped);
      const std::size_t after = i + c->len;
      for (char32_t m : mapped) {
        if (!step(m, after)) break;
      }
      i = after;
    }
    if (!best) {
      ++p;
      continue;
    }
    // A longer label that merely ends in this one ("company name") is no label.
    bool rejected = false;
    {
      const LabelTailNode* tail = &data.label_tails.root;
      for (std::size_t x = q; x > 0 && tail != nullptr && !rejected;) {
        auto c = before(line, x);
        if (!c) break;
        x -= c->len;
        lower_into(c->cp, mapped);
        for (auto it = mapped.rbegin(); it != mapped.rend(); ++it) {
          auto child = tail->children.find(*it);
          if (child == tail->children.end()) {
            tail = nullptr;
            break;
          }
          tail = &child->second;
        }
        if (tail != nullptr && tail->terminal && is_left_alnum_boundary(line, x)) rejected = true;
      }
    }
    if (rejected) {
      ++p;
      continue;
    }
    const std::size_t colon = skip_blanks(line, q);
    if (!is_colon_at(line, colon)) {
      ++p;
      continue;
    }
    std::size_t v = skip_blanks(line, colon + colon_length(line, colon));
    if (line.substr(v).starts_with(kMark)) v = skip_blanks(line, v + kMark.size());
    // A stop is a phrase that blanks and a colon follow: with no colon from
    // the value on, none ends it, and the line is neither lowered nor
    // searched for stops (most values: the label's is the line's last colon).
    bool has_stop = false;
    bool stamp_stop = false;
    std::size_t e = line.size();
    if (colons.at_or_after(v) != std::string_view::npos) {
      if (!stops) {
        lowered_cache = lower_line(line);
        if (!stop_runs) stop_runs.emplace(data.label_stop_phrases);
        stops = compute_stops(line, *lowered_cache, data, *stop_runs);
      }
      const auto first_stop = std::lower_bound(stops->stops.begin(), stops->stops.end(), v);
      has_stop = first_stop != stops->stops.end();
      if (has_stop) {
        e = *first_stop;
        stamp_stop = stops->stamp[static_cast<std::size_t>(first_stop - stops->stops.begin())];
      }
    }
    if (!gaps) gaps.emplace(line);
    if (auto gap = gaps->gap_at_or_after(v)) e = std::min(e, *gap);
    const std::string_view value_range = line.substr(v, e - v);
    const bool empty_value = st::trim(value_range).empty();
    SignatureNameContext context;
    bool active = true;
    switch (best->kind) {
      case LabelKind::PersonValue:
        context.tag = SignatureNameTag::PersonValue;
        break;
      case LabelKind::By:
        context.tag = SignatureNameTag::Listed;
        break;
      case LabelKind::PartyRole:
        context = party;
        break;
      case LabelKind::PersonList: {
        context.tag = SignatureNameTag::Listed;
        active = value_range.find(';') != std::string_view::npos || stamp_stop;
        if (!active) {
          std::optional<bool>& flag = empty_value ? flag_second : flag_next;
          if (!flag) {
            auto next = nth_non_empty_line_after(text, line_stop, empty_value ? 2 : 1);
            flag = next && starts_with_stamp_label(*next, data);
          }
          active = *flag;
        }
        break;
      }
    }
    if (active) {
      if (!empty_value) {
        std::size_t piece = v;
        while (piece <= e) {
          std::size_t semi = line.find(';', piece);
          if (semi == std::string_view::npos || semi > e) semi = e;
          recognize_signature_name(findings, text, data, line_start + piece, line_start + semi,
                                   kSignatureScoreSameLine, context);
          piece = semi + 1;
        }
      } else {
        scan_lines_for_signature_name(findings, text, data, line_start + e + 1, kLabelLineBudget,
                                      kSignatureScoreNextLine, context);
      }
    }
    // The scan goes on at the value, so a label inside it is found too; v is
    // past the label's colon, so the walk always advances.
    p = std::max(p, v);
  }
}

// A label ends at a colon, so only the lines that hold one are walked: the
// next ASCII and full-width colons are each searched for again only once
// the walk passes them, and a line without either is never visited.
void Passes::labels() {
  NextColon colons(text);
  std::size_t from = 0;  // a line start: the lines before it are done
  while (true) {
    const std::size_t colon = colons.at_or_after(from);
    if (colon == std::string_view::npos) return;
    const void* lf = colon > from ? memrchr(text.data() + from, '\n', colon - from) : nullptr;
    const std::size_t start = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : from;
    const std::size_t e = line_end(text, colon);
    label_line(start, e);
    if (e >= text.size()) return;
    from = e + 1;
  }
}

void Passes::witnesses() {
  const auto& phrases = data.witness_phrases;
  if (phrases.empty()) return;
  // The next occurrence of each phrase, kept while it lies at or after pos.
  std::vector<std::size_t> next(phrases.size(), 0);
  std::vector<bool> fresh(phrases.size(), false);
  std::size_t pos = 0;
  while (true) {
    std::size_t best = std::string_view::npos;
    std::size_t which = 0;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      if (!fresh[i] || (next[i] != std::string_view::npos && next[i] < pos)) {
        next[i] = find_case_blind_phrase(text, phrases[i], pos);
        fresh[i] = true;
      }
      if (next[i] != std::string_view::npos && (best == std::string_view::npos || next[i] < best)) {
        best = next[i];
        which = i;
      }
    }
    if (best == std::string_view::npos) return;
    const std::size_t end = best + phrases[which].size();
    auto after = at(text, end);
    if (!is_left_alnum_boundary(text, best) || (after && vk::text::is_alphanumeric_char(after->cp))) {
      pos = best + 1;
      continue;
    }
    if (text.find('\n', best) == std::string_view::npos) return;
    // The window: 601 UTF-16 units from the occurrence.
    std::size_t window = text.size();
    std::size_t units = 0;
    for (std::size_t i = best; i < text.size();) {
      auto c = at(text, i);
      const std::size_t len = c ? c->len : 1;
      units += (c && c->cp > 0xFFFF) ? 2 : 1;
      i += len;
      if (units >= kWitnessWindowUnits) {
        window = i;
        break;
      }
    }
    for (std::size_t start = best; start < window;) {
      const std::size_t nl = text.find('\n', start);
      const std::size_t stop = std::min(nl == std::string_view::npos ? text.size() : nl, window);
      std::string_view line = text.substr(start, stop - start);
      while (!line.empty()) {
        auto c = before(line, line.size());
        if (!c || !st::is_space(c->cp)) break;
        line.remove_suffix(c->len);
      }
      if (!line.empty() && (line.back() == '.' || line.back() == ':' || line.back() == ';')) {
        const std::size_t from = stop < text.size() && text[stop] == '\n' ? stop + 1 : stop;
        scan_lines_for_signature_name(findings, text, data, from, kWitnessLineBudget, kSignatureScoreNearby, {});
        break;
      }
      if (stop >= window || nl == std::string_view::npos) break;
      start = nl + 1;
    }
    pos = end;
  }
}

}  // namespace

bool is_left_alnum_boundary(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0) return true;
  auto c = before(text, pos);
  return !c || !vk::text::is_alphanumeric_char(c->cp);
}

namespace {

// ASCII letters compared without case, every other byte exactly.
char fold_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool case_blind_phrase_at(std::string_view text, std::string_view phrase, std::size_t p) noexcept {
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    if (fold_ascii(text[p + i]) != fold_ascii(phrase[i])) return false;
  }
  return true;
}

}  // namespace

std::size_t find_case_blind_phrase(std::string_view text, std::string_view phrase, std::size_t from) noexcept {
  if (phrase.empty() || phrase.size() > text.size()) return std::string_view::npos;
  const std::size_t last = text.size() - phrase.size();  // the last start
  std::size_t p = from;
#if defined(__SSE2__) && !defined(VK_NO_SIMD)
  // Sixteen starts at a time keep only those whose first and last bytes,
  // each with its 0x20 bit set, are the phrase's: two bytes that agree up
  // to ASCII letter case agree so, and the pair far apart leaves few starts
  // to compare in full (a first letter alone is found every few words).
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i head = _mm_set1_epi8(static_cast<char>(phrase.front() | 0x20));
  const __m128i tail = _mm_set1_epi8(static_cast<char>(phrase.back() | 0x20));
  const std::size_t span = phrase.size() - 1;
  for (; p < last && last - p >= 15; p += 16) {
    const __m128i at_head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i at_tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p + span));
    auto starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_or_si128(at_head, case_bit), head), _mm_cmpeq_epi8(_mm_or_si128(at_tail, case_bit), tail))));
    for (; starts != 0; starts &= starts - 1) {
      const std::size_t q = p + static_cast<std::size_t>(std::countr_zero(starts));
      if (case_blind_phrase_at(text, phrase, q)) return q;
    }
  }
#endif
  for (; p <= last; ++p) {
    if (fold_ascii(text[p]) == fold_ascii(phrase.front()) && case_blind_phrase_at(text, phrase, p)) return p;
  }
  return std::string_view::npos;
}

std::size_t find_case_blind_phrase_naive(std::string_view text, std::string_view phrase, std::size_t from) {
  if (phrase.empty()) return std::string_view::npos;
  for (std::size_t p = from; p + phrase.size() <= text.size(); ++p) {
    if (case_blind_phrase_at(text, phrase, p)) return p;
  }
  return std::string_view::npos;
}

namespace {

// The character at `i` of `s` as the column-gap scans class it: a tab, other
// White_Space, or neither (an ill-formed byte is neither and one byte long).
// ASCII is classed from its byte, without decoding: most of a line is ASCII.
enum class GapChar : unsigned char { Tab, Space, Other };
struct GapStep {
  GapChar kind;
  std::size_t len;
};
inline GapStep gap_char_at(std::string_view s, std::size_t i) noexcept {
  if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
    if (b == '\t') return {GapChar::Tab, 1};
    return {b == ' ' || (b >= 0x0A && b <= 0x0D) ? GapChar::Space : GapChar::Other, 1};
  }
  auto c = at(s, i);
  if (!c) return {GapChar::Other, 1};
  return {st::is_space(c->cp) ? GapChar::Space : GapChar::Other, c->len};
}

}  // namespace

ColumnGapIndex::ColumnGapIndex(std::string_view line) {
  // The current run of non-tab White_Space: its length (counted up to two)
  // and the starts of its last two characters. A third character records
  // the start of the one two before it.
  std::size_t run = 0;
  std::size_t last = 0;
  std::size_t before_last = 0;
  for (std::size_t i = 0; i < line.size();) {
    const GapStep c = gap_char_at(line, i);
    if (c.kind == GapChar::Tab) {
      tabs_.push_back(i);
      run = 0;
    } else if (c.kind == GapChar::Space) {
      if (run >= 2) runs_.push_back(before_last);
      before_last = last;
      last = i;
      run = std::min<std::size_t>(run + 1, 2);
    } else {
      run = 0;
    }
    i += c.len;
  }
}

std::optional<std::size_t> ColumnGapIndex::gap_at_or_after(std::size_t v) const noexcept {
  std::optional<std::size_t> best;
  if (auto t = std::lower_bound(tabs_.begin(), tabs_.end(), v); t != tabs_.end()) best = *t;
  if (auto r = std::lower_bound(runs_.begin(), runs_.end(), v); r != runs_.end() && (!best || *r < *best)) best = *r;
  return best;
}

std::optional<std::size_t> find_column_gap(std::string_view text) noexcept {
  std::size_t run = 0;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const GapStep c = gap_char_at(text, i);
    if (c.kind == GapChar::Tab) return i;
    if (c.kind == GapChar::Space) {
      if (run++ == 0) run_start = i;
      if (run == 3) return run_start;
    } else {
      run = 0;
    }
    i += c.len;
  }
  return std::nullopt;
}

void scan_lines_for_signature_name(Findings& findings, std::string_view text, const SignatureData& data,
                                   std::size_t start, std::size_t budget, double score,
                                   const SignatureNameContext& context) {
  for (std::size_t taken = 0; taken < budget && start < text.size(); ++taken) {
    const std::size_t e = line_end(text, start);
    const std::string_view line = text.substr(start, e - start);
    if (!st::trim(line).empty() && !starts_with_form_field_label(line, data) &&
        recognize_signature_name(findings, text, data, start, e, score, context)) {
      return;
    }
    start = e + 1;
  }
}

Findings detect_signatures(std::string_view text, const SignatureData& data, SortedWords title_tokens,
                           const std::vector<std::string>* first_names, const NameCorpusData* name_corpus) {
  Passes passes{text, data,
                SignatureNameContext{.tag = SignatureNameTag::PartyRole,
                                     .party_role_name_evidence = data.party_role_name_evidence,
                                     .title_tokens = title_tokens,
                                     .first_names = first_names,
                                     .name_corpus = name_corpus},
                {},
                {}};
  passes.marks();
  passes.labels();
  passes.witnesses();
  return std::move(passes.findings);
}

std::expected<bool, CoreError> gate_signature_detector(const DetectorContext& ctx) {
  auto data = ctx.signature_data();
  if (!data) return std::unexpected(std::move(data.error()));
  return *data != nullptr;
}

std::expected<DetectorOutput, CoreError> run_signature_detector(const DetectorContext& ctx, const DependencyView&,
                                                                DiagnosticsCollector*) {
  const auto started = MonotonicClock::now();
  auto text = ctx.full_text();
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto ok = ctx.require(InputId::FirstNames); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = ctx.require(InputId::TitleTokens); !ok) return std::unexpected(std::move(ok.error()));
  auto corpus = ctx.name_corpus_data();
  if (!corpus) return std::unexpected(std::move(corpus.error()));
  auto data = ctx.signature_data();
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data == nullptr) return emit_rule_findings({}, elapsed_us_since(started));
  SortedWords title_tokens;
  const std::vector<std::string>* first_names = nullptr;
  if (const auto* prepared = ctx.prepared()) {
    if (prepared->false_positive_filters) {
      title_tokens = prepared->false_positive_filters->title_tokens;
      if (!prepared->false_positive_filters->first_names.empty()) first_names = &prepared->false_positive_filters->first_names;
    } else if (prepared->deny_list_data && prepared->deny_list_data->filters) {
      title_tokens = prepared->deny_list_data->filters->title_tokens;
      if (!prepared->deny_list_data->filters->first_names.empty()) first_names = &prepared->deny_list_data->filters->first_names;
    }
  }
  Findings findings = detect_signatures(*text, **data, title_tokens, first_names, *corpus);
  return emit_rule_findings(std::move(findings), elapsed_us_since(started));
}

}  // namespace vk::core
