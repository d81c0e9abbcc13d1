// Build and search of a regex engine: prefilters, the lazy set, the windowed
// search around prefilter hits.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_set>
#include <limits>
#include <atomic>
#include <mutex>

#include "vk/search/char_boundary.hpp"
#include "vk/search/empty_groups.hpp"
#include "vk/search/regex/syntax.hpp"
#include "vk/search/regex_artifact.hpp"
#include "vk/search/regex_engine.hpp"
#include "vk/search/regex_screen.hpp"
#include "vk/text/byte_scan.hpp"
#include "vk/text/saturating.hpp"
#include "vk/unicode.hpp"

#include "mapped_stop_scan.hpp"

namespace vk::search {

namespace u = vk::unicode;

using vk::regex_set::build_regex_set_with_artifact;
using vk::regex_set::compile_regex_set;
using vk::regex_set::derive_literal_prefilter;
using vk::regex_set::load_regex_set;
using vk::regex_set::regex_set_find;
using vk::regex_set::regex_set_is_match;

// ---------------------------------------------------------------- lazy set

struct RegexEngine::LazySet {
  std::vector<std::string> texts;
  std::optional<std::string> artifact;
  // The one-time cell: null until the first successful compile stores the
  // set; owned by this slot from then on.
  std::atomic<const CompiledRegexSet*> cell{nullptr};

  LazySet() = default;
  LazySet(const LazySet&) = delete;
  LazySet& operator=(const LazySet&) = delete;
  ~LazySet() { delete cell.load(); }
};

// ---------------------------------------------------------------- window screen

// A pattern without its conditions matches every span the pattern matches,
// whatever the text around the span: an assertion or a look-around only
// ever removes matches, and the bytes a match reads are read alike without
// them. So a window of the text in which the screen finds no match holds no
// match of any pattern that the whole-text search keeps.
//
// The screen searches each window in place, with the whole text as its
// haystack, so the assertions that read only the text's edges and line ends
// ("^", "$", "\A", "\z") keep their conditions: they hold at the same
// offsets as in the whole-text search. A row that may match only at a line
// start is then screened by where lines start, not by every occurrence of
// its words. Every other assertion is dropped (word boundaries, which the
// set decides by its own word rule, and "\Z"), and so is every look-around.
//
// A screen that keeps finding a candidate (patterns whose plain reading
// matches ordinary text, such as a word followed by a dropped "no letter
// follows") only adds its cost to the whole-text run. So the engine stops
// screening for good after kGiveUp consecutive calls in which the screen did
// not clear. The counter is relaxed: the screen is only a shortcut, and the
// result is the same whether it runs or not, so a race between threads can
// at worst screen a call more or less.
struct RegexEngine::WindowScreen {
  static constexpr std::uint32_t kGiveUp = 4;

  std::vector<std::string> texts;
  vk::regex_set::QuickOnce once;
  std::optional<vk::regex::Regex> regex;  // absent when the engine refuses the texts
  std::atomic<std::uint32_t> misses{0};   // consecutive calls the screen did not clear

  const vk::regex::Regex* get() {
    once([this] {
      if (auto r = vk::regex::Regex::compile_many(std::span<const std::string>(texts))) regex = std::move(*r);
    });
    return regex ? &*regex : nullptr;
  }

  bool active() const noexcept { return misses.load(std::memory_order_relaxed) < kGiveUp; }

  // Whether no window holds a match; false without screening once the
  // screen has given up. `text_valid`: the text is known to be valid UTF-8.
  bool clears(std::string_view text, std::span<const SearchWindow> windows, bool text_valid);
};

namespace {

namespace rx = vk::regex;

// The assertions whose answer depends only on the text's edges and line
// ends, the same in a window searched in place as in the whole text.
bool reads_text_edges(rx::AssertionKind kind) {
  switch (kind) {
    case rx::AssertionKind::Caret:
    case rx::AssertionKind::Dollar:
    case rx::AssertionKind::TextStart:
    case rx::AssertionKind::TextEnd: return true;
    default: return false;
  }
}

// The pattern with every other assertion and every outermost look-around
// written as an empty group; nullopt for a pattern with a back-reference or
// an atomic group (whose plain reading the screen cannot vouch for) or one
// that does not parse. The regex set's own assertion stripper (for its
// candidate texts) differs: it cuts each condition out with nothing in its
// place, which leaves a quantified one such as "(?=a)*b" as "*b", and it
// keeps patterns it cannot read or vouch for, where the screen must refuse
// them.
std::optional<std::string> without_conditions(std::string_view pattern) {
  auto tree = rx::parse_syntax(pattern, {}, rx::Dialect::Full);
  if (!tree) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const rx::SyntaxNode& n : tree->nodes()) {
    if (n.kind == rx::NodeKind::BackRef) return std::nullopt;
    if (n.kind == rx::NodeKind::Group && n.group == rx::GroupKind::Atomic) return std::nullopt;
    if ((n.kind == rx::NodeKind::Assertion && !reads_text_edges(n.assertion)) ||
        (n.kind == rx::NodeKind::Group && is_look_around(n.group))) {
      spans.emplace_back(n.begin, n.end);
    }
  }
  return with_empty_groups(pattern, std::move(spans));
}

}  // namespace

bool RegexEngine::pending() const noexcept { return lazy_ && lazy_->cell.load(std::memory_order_acquire) == nullptr; }

const std::vector<std::string>& RegexEngine::lazy_texts() const {
  static const std::vector<std::string> kNone;
  return lazy_ ? lazy_->texts : kNone;
}

const std::optional<std::string>& RegexEngine::lazy_artifact() const {
  static const std::optional<std::string> kNone;
  return lazy_ ? lazy_->artifact : kNone;
}

std::expected<const CompiledRegexSet*, SearchEngineError> get_or_build_regex_set(const RegexEngine& engine) {
  if (engine.compiled_) return engine.compiled_.get();
  if (!engine.lazy_) return std::unexpected(SearchEngineError::regex_build("regex engine has no pattern set"));
  RegexEngine::LazySet& slot = *engine.lazy_;
  if (const CompiledRegexSet* set = slot.cell.load(std::memory_order_acquire)) return set;
  auto built = slot.artifact ? load_regex_set(slot.texts, engine.whole_words, engine.unicode_word_boundaries,
                                              *slot.artifact)
                             : compile_regex_set(slot.texts, engine.whole_words, engine.unicode_word_boundaries);
  if (!built) return std::unexpected(SearchEngineError::regex_build(built.error().message()));
  auto fresh = std::make_unique<CompiledRegexSet>(std::move(*built));
  const CompiledRegexSet* expected = nullptr;
  if (slot.cell.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
  return expected;  // another thread stored its set first
}

// ---------------------------------------------------------------- prefilters

LiteralPrefilterBuilder direct_literal_prefilter_builder() {
  return [](std::vector<std::string> needles,
            bool case_insensitive) -> std::expected<LiteralMatcher, SearchEngineError> {
    auto m = build_literal_matcher(std::move(needles), case_insensitive, false, true);
    if (!m) return std::unexpected(SearchEngineError::literal_build(m.error().message()));
    return std::move(*m);
  };
}

std::expected<RegexPrefilter, SearchEngineError> build_prefilter(std::vector<std::string> needles,
                                                                 bool case_insensitive, bool needs_positions,
                                                                 const LiteralPrefilterBuilder& literal_builder) {
  // First occurrences in order; a hash set keeps long needle lists linear.
  std::vector<std::string> kept;
  std::unordered_set<std::string_view> seen;
  seen.reserve(needles.size());
  for (const std::string& n : needles)
    if (!n.empty() && seen.insert(n).second) kept.push_back(n);
  needles.clear();
  // Needles that are all empty exclude no text: the pattern always runs (an
  // empty single literal occurs everywhere and covers the whole text).
  if (kept.empty()) return SingleLiteralPrefilter{};
  if (!needs_positions && !case_insensitive && kept.size() == 1) return SingleLiteralPrefilter{std::move(kept[0])};
  std::size_t total = 0;
  for (const std::string& n : kept) total += n.size();
  if (!needs_positions && !kept.empty() && kept.size() <= kMaxListNeedles && total <= kMaxListNeedleBytes)
    return NeedleListPrefilter{std::move(kept), case_insensitive};
  auto matcher = literal_builder(kept, case_insensitive);
  if (!matcher) return std::unexpected(std::move(matcher.error()));
  return MatcherPrefilter{std::move(*matcher), std::move(kept), case_insensitive};
}

namespace {

bool is_ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
unsigned char ascii_lower(unsigned char c) { return is_ascii_upper(c) ? static_cast<unsigned char>(c + 32) : c; }

// Texts shorter than this are tried at every offset: a byte scanner's set-up
// costs more than it passes over.
constexpr std::size_t kMinFoldScanText = 1024;

// Whether some needle (ASCII, as `text` is) occurs in `text` under ASCII
// case folding. One pass for all needles: where the text is long enough, a
// byte scan passes every byte that begins none of them in either case, or,
// when every needle has a second byte, every pair of bytes that begins none
// (a common first letter stops only before a second one a needle has).
bool ascii_fold_find_any(std::string_view text, std::span<const std::string_view> needles) {
  std::array<bool, 256> first{};
  std::array<bool, 128> first_ascii{}, second{};
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  const auto both_cases = [](auto& set, unsigned char c) {
    const unsigned char lower = ascii_lower(c);
    set[lower] = true;
    if (lower >= 'a' && lower <= 'z') set[lower - 32] = true;
  };
  for (std::string_view needle : needles) {
    if (needle.empty()) return true;
    both_cases(first, static_cast<unsigned char>(needle[0]));
    both_cases(first_ascii, static_cast<unsigned char>(needle[0]));
    if (needle.size() >= 2) both_cases(second, static_cast<unsigned char>(needle[1]));
    shortest = std::min(shortest, needle.size());
  }
  if (shortest > text.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t last = n - shortest;  // the last start a needle fits at
  const bool scan = n >= kMinFoldScanText;
  vk::text::ByteScanner stops;
  detail::MappedStopScan pair_stops;
  if (scan && shortest >= 2) pair_stops = detail::MappedStopScan(first_ascii, second, std::array<bool, 128>{});
  if (scan && pair_stops.empty()) stops = vk::text::ByteScanner(first);
  const auto next_stop = [&](std::size_t from) {
    if (!scan) return from;
    return pair_stops.empty() ? stops.find(p, from, n) : pair_stops.find(p, from, n);
  };
  const auto holds_at = [&](std::size_t i, std::string_view needle) {
    if (needle.size() > n - i) return false;
    for (std::size_t k = 0; k < needle.size(); ++k)
      if (ascii_lower(p[i + k]) != ascii_lower(static_cast<unsigned char>(needle[k]))) return false;
    return true;
  };
  for (std::size_t i = next_stop(0); i <= last; i = next_stop(i + 1)) {
    if (!first[p[i]]) continue;
    for (std::string_view needle : needles)
      if (holds_at(i, needle)) return true;
  }
  return false;
}

using CaseMap = void (*)(char32_t, std::u32string&);

std::u32string map_chars(std::string_view text, CaseMap map) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    auto d = u::decode_utf8(text, i);
    if (!d) {
      out.push_back(u::kReplacement);
      ++i;
      continue;
    }
    map(d->cp, out);
    i += d->len;
  }
  return out;
}

// The mapping of every one- and two-byte character (U+0000..U+07FF: ASCII,
// Latin, Greek, Cyrillic, Hebrew, Arabic) under one case map, taken from the
// map itself once, so the scan below compares most text without decoding it
// or calling the map per character.
constexpr std::size_t kTwoByteSlots = 30 * 64;  // lead bytes C2..DF, any continuation byte
constexpr std::size_t kCaseSlots = 128 + kTwoByteSlots;

struct CaseTable {
  char32_t to[kCaseSlots];
  // Whether the character maps to exactly one character (`to` is meaningful).
  bool single[kCaseSlots];
};

CaseTable* make_case_table(CaseMap map) {
  auto* t = new CaseTable{};
  std::u32string buf;
  for (std::size_t slot = 0; slot < kCaseSlots; ++slot) {
    const char32_t cp = slot < 128 ? static_cast<char32_t>(slot)
                                   : static_cast<char32_t>((((slot - 128) / 64 + 0xC2) & 0x1F) << 6 |
                                                           ((slot - 128) % 64));
    buf.clear();
    map(cp, buf);
    t->single[slot] = buf.size() == 1;
    t->to[slot] = buf.empty() ? 0 : buf[0];
  }
  return t;
}

const CaseTable& case_table(CaseMap map) {
  static const CaseTable* lower = make_case_table(u::full_lower);
  static const CaseTable* upper = make_case_table(u::full_upper);
  return map == u::full_lower ? *lower : *upper;
}

// The table slot of the character at `text[i]` and its byte length, or -1
// when it is longer than two bytes or not well formed. A lead byte C2..DF
// followed by a continuation byte is always a well-formed character.
inline int case_slot(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size()) {
    const auto c = static_cast<unsigned char>(text[i + 1]);
    if ((c & 0xC0) == 0x80) {
      len = 2;
      return 128 + (b - 0xC2) * 64 + (c - 0x80);
    }
  }
  return -1;
}

// One needle under one case map: the mapped needle and the map.
struct MappedTarget {
  const std::u32string* target;
  CaseMap map;
};

// Whether the mapped characters of `text` from `start` (a character
// boundary) begin with the target. The comparison may end inside the
// mapping of a text character. Characters of one or two bytes that map to
// one character go through the table; every other character (and any
// ill-formed byte) is decoded and mapped as it comes.
bool mapped_prefix_at(std::string_view text, std::size_t start, const std::u32string& target, CaseMap map,
                      const CaseTable* table, std::u32string& buf) {
  std::size_t matched = 0, i = start;
  while (matched < target.size() && i < text.size()) {
    if (table) {
      std::size_t len = 0;
      const int slot = case_slot(text, i, len);
      if (slot >= 0 && table->single[slot]) {
        if (table->to[slot] != target[matched]) return false;
        ++matched;
        i += len;
        continue;
      }
    }
    auto d = u::decode_utf8(text, i);
    buf.clear();
    if (d) map(d->cp, buf);
    else buf.push_back(u::kReplacement);
    i += d ? d->len : 1;
    for (char32_t c : buf) {
      if (matched == target.size()) break;
      if (c != target[matched]) return false;
      ++matched;
    }
  }
  return matched == target.size();
}

// Decodes a well-formed three-byte character at `p[i]` (i + 2 < n), or
// returns 0 (never such a character) when the bytes are not one.
inline char32_t three_byte_char(const unsigned char* p, std::size_t i, std::size_t n) {
  if (i + 2 >= n) return 0;
  const unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
  if (b0 < 0xE0 || b0 > 0xEF) return 0;
  const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
  if (b1 < lo || b1 > hi || (b2 & 0xC0) != 0x80) return 0;
  return static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
}

// Whether some character boundary of `text` starts the mapping of one of
// the targets. One pass over the text for all targets: byte tables say
// which one- and two-byte characters cannot start any of them, and a byte
// scan passes, many bytes at a time, every byte that begins no character
// worth a closer look.
bool mapped_find_any(std::string_view text, std::span<const MappedTarget> targets) {
  for (const MappedTarget& t : targets)
    if (t.target->empty()) return true;
  // Per target its table (null: no table for this map).
  std::vector<const CaseTable*> tables(targets.size(), nullptr);
  for (std::size_t k = 0; k < targets.size(); ++k)
    if (targets[k].map == u::full_lower || targets[k].map == u::full_upper) tables[k] = &case_table(targets[k].map);
  const bool all_tabled = std::all_of(tables.begin(), tables.end(), [](auto* t) { return t; });
  // skip_two says which two-byte characters start no target. Only worth
  // building, with the scan below, for texts much longer than the tables.
  // Its tables are filled only then: a short text is read in fewer steps
  // than clearing them would take.
  constexpr std::size_t kMinSkipText = 4096;
  std::array<std::uint8_t, kTwoByteSlots> skip_two;
  // A character that maps to several characters starts a target only when
  // the first of them does (`to` holds it); one that maps to none may start
  // one with the characters after it.
  auto starts_none = [&](std::size_t slot) {
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const CaseTable& t = *tables[k];
      if ((!t.single[slot] && t.to[slot] == 0) || t.to[slot] == (*targets[k].target)[0]) return false;
    }
    return true;
  };
  // Whether the ASCII characters b, b2 in a row may begin the mapping of a
  // target (each maps to one character through its table).
  auto pair_may_start = [&](std::size_t b, std::size_t b2) {
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const CaseTable& t = *tables[k];
      const std::u32string& target = *targets[k].target;
      if (!t.single[b] || !t.single[b2]) return true;
      if (t.to[b] == target[0] && (target.size() == 1 || t.to[b2] == target[1])) return true;
    }
    return false;
  };
  std::array<std::uint64_t, 256> ascii_pairs;  // bit b2 of row b: pair_may_start(b, b2)
  // The bytes where a character that may start a target begins: the ASCII
  // bytes that start one, the lead bytes of two-byte characters of which
  // some start one, and every lead byte of a longer character. Every other
  // byte is passed: a continuation byte lies inside a character, and one
  // outside any (like a byte that is never UTF-8) stands for U+FFFD, which
  // starts no target unless one begins with it; then every byte from 0x80
  // up is a stop.
  vk::text::ByteScanner stops;
  // The same stops, with an ASCII byte only where the next byte may go on
  // along a target (see ascii_pairs), when the byte lists are short.
  detail::MappedStopScan pair_stops;
  const bool scan = all_tabled && text.size() >= kMinSkipText;
  if (scan) {
    ascii_pairs.fill(0);
    std::array<bool, 256> stop_bytes{};
    for (std::size_t b = 0; b < 128; ++b) stop_bytes[b] = !starts_none(b);
    for (std::size_t slot = 0; slot < kTwoByteSlots; ++slot) {
      skip_two[slot] = starts_none(128 + slot) ? 1 : 0;
      if (skip_two[slot] == 0) stop_bytes[0xC2 + slot / 64] = true;
    }
    const bool replacement_starts = std::any_of(targets.begin(), targets.end(), [](const MappedTarget& t) {
      return (*t.target)[0] == u::kReplacement;
    });
    for (std::size_t b = 0x80; b < 256; ++b)
      if (b >= 0xE0 || replacement_starts) stop_bytes[b] = true;
    // Pairs of ASCII characters that may begin a target: most stops of the
    // scan are common letters whose next character ends the try at once.
    std::array<bool, 128> first{}, second{}, high{};
    for (std::size_t b = 0; b < 128; ++b) {
      first[b] = stop_bytes[b];
      high[b] = stop_bytes[0x80 + b];
      for (std::size_t b2 = 0; b2 < 128 && stop_bytes[b]; ++b2) {
        if (!pair_may_start(b, b2)) continue;
        ascii_pairs[b * 2 + b2 / 64] |= std::uint64_t{1} << (b2 % 64);
        second[b2] = true;
      }
    }
    pair_stops = detail::MappedStopScan(first, second, high);
    if (pair_stops.empty()) stops = vk::text::ByteScanner(stop_bytes);
  }
  // Three-byte characters seen lately and whether they start no target
  // (punctuation such as dashes and quotes recurs through a text).
  struct Recent {
    char32_t cp = 0;
    bool none = false;
  };
  std::array<Recent, 64> recent{};
  // Without the scan, whether each ASCII byte starts no target, found on
  // its first sight (0 not yet, 1 starts none, 2 may start one): the
  // bytes the scan would pass are passed here too, each after one look.
  std::array<std::uint8_t, 128> ascii_none{};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::u32string buf;
  for (std::size_t start = 0; start < n;) {
    if (all_tabled && !scan && p[start] < 0x80) {
      std::uint8_t& known = ascii_none[p[start]];
      if (known == 0) known = starts_none(p[start]) ? 1 : 2;
      if (known == 1) {
        ++start;
        continue;
      }
    }
    if (scan) {
      start = pair_stops.empty() ? stops.find(p, start, n) : pair_stops.find(p, start, n);
      if (start >= n) break;
      const unsigned char b = p[start];
      if (b < 0x80) {
        if (start + 1 < n && p[start + 1] < 0x80 &&
            !((ascii_pairs[b * 2 + p[start + 1] / 64] >> (p[start + 1] % 64)) & 1)) {
          ++start;
          continue;
        }
      } else if (b >= 0xC2 && b <= 0xDF && start + 1 < n && (p[start + 1] & 0xC0) == 0x80 &&
                 skip_two[(b - 0xC2) * 64 + (p[start + 1] - 0x80)]) {
        start += 2;
        continue;
      }
    }
    if (all_tabled) {
      if (const char32_t cp = three_byte_char(p, start, n)) {
        Recent& r = recent[(cp ^ (cp >> 6)) & 63];
        if (r.cp != cp) {
          r.cp = cp;
          r.none = true;
          for (std::size_t k = 0; k < targets.size() && r.none; ++k) {
            buf.clear();
            targets[k].map(cp, buf);
            r.none = !buf.empty() && buf[0] != (*targets[k].target)[0];
          }
        }
        if (r.none) {
          start += 3;
          continue;
        }
      }
    }
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const CaseTable* table = tables[k];
      if (table) {
        std::size_t len = 0;
        const int slot = case_slot(text, start, len);
        if (slot >= 0 && table->single[slot] && table->to[slot] != (*targets[k].target)[0]) continue;
      }
      if (mapped_prefix_at(text, start, *targets[k].target, targets[k].map, table, buf)) return true;
    }
    std::size_t len = 0;
    if (case_slot(text, start, len) < 0) {
      auto first = u::decode_utf8(text, start);
      len = first ? first->len : 1;
    }
    start += len;
  }
  return false;
}

// Bytes at the start of a text searched for the needles as they are written
// before the case-insensitive search reads the text.
constexpr std::size_t kExactHeadBytes = 16 * 1024;

// Whether some needle occurs in `text` without regard to case: as bytes;
// or, in ASCII text, an ASCII needle by ASCII folding alone (elsewhere the
// mapped search finds every match ASCII folding would); or the needle's
// lowercase mapping against the text's, or its uppercase mapping when that
// differs. The mapped searches of all needles share one pass.
bool needles_match_case_insensitive(std::string_view text, std::span<const std::string> needles) {
  // A needle of whole characters found as it is written is found by the
  // searches below as well (its first byte starts a character of the text,
  // whose mapping is the needle's), but one written so near the start is
  // found sooner by bytes, before the text is read whole; a needle that is
  // not whole characters, in a text beyond ASCII, is looked for as bytes
  // through the whole text.
  const std::string_view head = text.substr(0, std::min(text.size(), kExactHeadBytes));
  for (const std::string& n : needles)
    if (head.find(n) != std::string_view::npos) return true;
  const bool ascii_text = u::is_ascii(text);
  if (!ascii_text)
    for (const std::string& n : needles)
      if (!u::is_valid_utf8(n) && text.find(n) != std::string_view::npos) return true;
  // The ASCII needles of an ASCII text are found by ASCII folding, all of
  // them in one pass.
  const auto folds = [ascii_text](std::string_view n) { return ascii_text && u::is_ascii(n); };
  std::vector<std::string_view> folded;
  for (const std::string& n : needles)
    if (folds(n)) folded.push_back(n);
  if (!folded.empty() && ascii_fold_find_any(text, folded)) return true;
  if (folded.size() == needles.size()) return false;
  // Room for both mappings of every needle up front: the targets point into it.
  std::vector<std::u32string> mapped;
  mapped.reserve(needles.size() * 2);
  std::vector<MappedTarget> targets;
  for (const std::string& n : needles) {
    if (folds(n)) continue;
    const std::u32string& lower = mapped.emplace_back(map_chars(n, u::full_lower));
    targets.push_back({&lower, u::full_lower});
    std::u32string upper = map_chars(n, u::full_upper);
    if (upper != lower) targets.push_back({&mapped.emplace_back(std::move(upper)), u::full_upper});
  }
  return !targets.empty() && mapped_find_any(text, targets);
}

}  // namespace

std::expected<bool, SearchEngineError> prefilter_is_match(const RegexPrefilter& prefilter, std::string_view text,
                                                          const TextFold* fold) {
  if (const auto* single = std::get_if<SingleLiteralPrefilter>(&prefilter))
    return text.find(single->needle) != std::string_view::npos;
  if (const auto* list = std::get_if<NeedleListPrefilter>(&prefilter)) {
    if (list->case_insensitive) return needles_match_case_insensitive(text, list->needles);
    for (const std::string& n : list->needles)
      if (text.find(n) != std::string_view::npos) return true;
    return false;
  }
  const auto& m = std::get<MatcherPrefilter>(prefilter);
  auto r = literal_is_match(m.matcher, text, fold);
  if (!r) return std::unexpected(SearchEngineError::literal_build(r.error().message()));
  return *r;
}

// ---------------------------------------------------------------- build

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kU64Max / a ? kU64Max : a * b; }

std::uint64_t engine_weight(const std::vector<RegexEnginePattern>& patterns) {
  std::uint64_t total = 0;
  for (const RegexEnginePattern& p : patterns) {
    std::uint64_t c = static_cast<std::uint64_t>(p.cost) + 1;
    std::uint64_t w = vk::text::saturating_add(mul_sat(c, c), (p.text.size() + 63) / 64);
    total = vk::text::saturating_add(total, w);
  }
  return total;
}

bool has_lookaround_text(std::string_view t) {
  return t.find("(?=") != std::string_view::npos || t.find("(?!") != std::string_view::npos ||
         t.find("(?<=") != std::string_view::npos || t.find("(?<!") != std::string_view::npos;
}

}  // namespace

std::expected<std::shared_ptr<const CompiledRegexSet>, SearchEngineError> build_regex_set_with_cursor(
    std::vector<std::string> texts, bool whole_words, bool unicode_word_boundaries, RegexArtifactCursor& cursor,
    bool include) {
  auto compile = [&]() -> std::expected<std::shared_ptr<const CompiledRegexSet>, SearchEngineError> {
    auto set = compile_regex_set(texts, whole_words, unicode_word_boundaries);
    if (!set) return std::unexpected(SearchEngineError::regex_build(set.error().message()));
    return std::make_shared<const CompiledRegexSet>(std::move(*set));
  };
  switch (cursor.mode) {
    case ArtifactMode::Build:
      return compile();
    case ArtifactMode::Collect: {
      if (!include) {
        if (cursor.collected != nullptr) cursor.collected->emplace_back();
        return compile();
      }
      // The set in use is the one loaded back from the bytes just written,
      // so a collect build searches exactly as a later load of them will.
      auto bytes = build_regex_set_with_artifact(texts, whole_words, unicode_word_boundaries);
      if (!bytes) return std::unexpected(SearchEngineError::regex_build(bytes.error().message()));
      auto set = load_regex_set(texts, whole_words, unicode_word_boundaries, *bytes);
      if (!set) return std::unexpected(SearchEngineError::regex_build(set.error().message()));
      if (cursor.collected != nullptr) cursor.collected->push_back(std::move(*bytes));
      return std::make_shared<const CompiledRegexSet>(std::move(*set));
    }
    case ArtifactMode::Load: {
      if (cursor.next >= cursor.supplied.size())
        return std::unexpected(SearchEngineError::missing_regex_artifact(cursor.next));
      const std::string& entry = cursor.supplied[cursor.next++];
      if (entry.empty()) return compile();
      auto set = load_regex_set(texts, whole_words, unicode_word_boundaries, entry);
      if (!set) return std::unexpected(SearchEngineError::regex_build(set.error().message()));
      return std::make_shared<const CompiledRegexSet>(std::move(*set));
    }
  }
  return compile();
}

std::expected<RegexEngine, SearchEngineError> build_regex_engine(std::vector<RegexEnginePattern> patterns,
                                                                 const RegexOptions& options,
                                                                 std::optional<RegexPatternOptions> pattern_options,
                                                                 ArtifactPolicy list_policy,
                                                                 const LiteralPrefilterBuilder& literal_builder,
                                                                 RegexArtifactCursor& regex_cursor) {
  RegexEngine engine;
  engine.weight = engine_weight(patterns);
  engine.whole_words = options.whole_words;
  engine.unicode_word_boundaries = options.unicode_word_boundaries;

  if (!pattern_options && patterns.size() == 1) {
    if (auto derived = derive_literal_prefilter(patterns[0].text)) {
      auto prefilter = build_prefilter({std::move(derived->literal)},
                                       derived->case_insensitive || options.case_insensitive, false, literal_builder);
      if (!prefilter) return std::unexpected(std::move(prefilter.error()));
      engine.prefilter = std::move(*prefilter);
    }
  }

  std::vector<std::string> texts;
  texts.reserve(patterns.size());
  for (RegexEnginePattern& p : patterns) {
    texts.push_back(std::move(p.text));
    engine.values.push_back(p.value);
    engine.labels.push_back(std::move(p.label));
  }

  if (!pattern_options) {
    auto set = build_regex_set_with_cursor(std::move(texts), options.whole_words, options.unicode_word_boundaries,
                                           regex_cursor, list_policy == ArtifactPolicy::Include);
    if (!set) return std::unexpected(std::move(set.error()));
    engine.compiled_ = std::move(*set);
    return engine;
  }

  const RegexPatternOptions& po = *pattern_options;
  bool include = po.artifact_policy ? *po.artifact_policy == ArtifactPolicy::Include
                                    : options.artifact_policy == ArtifactPolicy::Include;
  if (!po.lazy) {
    auto set = build_regex_set_with_cursor(std::move(texts), options.whole_words, options.unicode_word_boundaries,
                                           regex_cursor, include);
    if (!set) return std::unexpected(std::move(set.error()));
    engine.compiled_ = std::move(*set);
    return engine;
  }

  engine.prefilter_window_bytes = po.prefilter_window_bytes;
  engine.has_lookaround = po.prefilter_window_bytes.has_value() &&
                          std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return has_lookaround_text(t); });
  if (engine.has_lookaround) {
    auto screen = std::make_shared<RegexEngine::WindowScreen>();
    for (const std::string& t : texts) {
      auto loose = without_conditions(t);
      if (!loose) {
        screen = nullptr;
        break;
      }
      screen->texts.push_back(std::move(*loose));
    }
    engine.screen_ = std::move(screen);
  }
  if (!po.prefilter_literals.empty()) {
    bool ci = po.prefilter_case_insensitive.value_or(options.case_insensitive);
    auto prefilter = build_prefilter(po.prefilter_literals, ci, po.prefilter_window_bytes.has_value(), literal_builder);
    if (!prefilter) return std::unexpected(std::move(prefilter.error()));
    engine.prefilter = std::move(*prefilter);
  }
  if (po.prefilter_regex) {
    auto set = build_regex_set_with_cursor({*po.prefilter_regex}, false, true, regex_cursor, include);
    if (!set) return std::unexpected(std::move(set.error()));
    engine.prefilter_regex = std::move(*set);
  }
  auto slot = std::make_shared<RegexEngine::LazySet>();
  switch (regex_cursor.mode) {
    case ArtifactMode::Build:
      break;
    case ArtifactMode::Collect: {
      if (!include) {
        if (regex_cursor.collected != nullptr) regex_cursor.collected->emplace_back();
        break;
      }
      // The set itself stays uncompiled until first use, which loads it
      // from the kept container.
      auto bytes = build_regex_set_with_artifact(texts, options.whole_words, options.unicode_word_boundaries);
      if (!bytes) return std::unexpected(SearchEngineError::regex_build(bytes.error().message()));
      if (regex_cursor.collected != nullptr) regex_cursor.collected->push_back(*bytes);
      slot->artifact = std::move(*bytes);
      break;
    }
    case ArtifactMode::Load: {
      if (regex_cursor.next >= regex_cursor.supplied.size())
        return std::unexpected(SearchEngineError::missing_regex_artifact(regex_cursor.next));
      const std::string& entry = regex_cursor.supplied[regex_cursor.next++];
      if (!entry.empty()) slot->artifact = entry;
      break;
    }
  }
  slot->texts = std::move(texts);
  engine.lazy_ = std::move(slot);
  return engine;
}

void share_regex_screens(std::span<RegexEngine* const> engines) {
  std::vector<RegexEngine*> whole;
  std::vector<const CompiledRegexSet*> sets;
  for (RegexEngine* e : engines) {
    if (e == nullptr || !e->compiled_ || e->prefilter || e->prefilter_regex || e->prefilter_window_bytes) continue;
    whole.push_back(e);
    sets.push_back(e->compiled_.get());
  }
  std::vector<std::optional<vk::regex_set::ScreenSeat>> seats = vk::regex_set::share_screens(sets);
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i]->screen_seat_ = std::move(seats[i]);
}

// ---------------------------------------------------------------- search

namespace {

using vk::regex_set::detail::ceil_boundary;
using vk::regex_set::detail::floor_boundary;

using Hits = std::vector<std::pair<std::size_t, std::size_t>>;

std::expected<Hits, SearchEngineError> prefilter_hits(const RegexPrefilter& prefilter, std::string_view text,
                                                      const TextFold* fold) {
  Hits hits;
  if (const auto* m = std::get_if<MatcherPrefilter>(&prefilter)) {
    auto packed = literal_find(m->matcher, text, fold);
    if (!packed) return std::unexpected(SearchEngineError::literal_build(packed.error().message()));
    if (packed->size() % 3 != 0)
      return std::unexpected(
          SearchEngineError::invalid_packed_result(EngineKind::Literal, packed->size()));
    for (std::size_t i = 0; i < packed->size(); i += 3) hits.emplace_back((*packed)[i + 1], (*packed)[i + 2]);
    return hits;
  }
  if (std::holds_alternative<NeedleListPrefilter>(prefilter)) {
    auto hit = prefilter_is_match(prefilter, text);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (*hit) hits.emplace_back(0, text.size());
    return hits;
  }
  const std::string& needle = std::get<SingleLiteralPrefilter>(prefilter).needle;
  if (needle.empty()) {
    hits.emplace_back(0, text.size());
    return hits;
  }
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t h = text.find(needle, from);
    if (h == std::string_view::npos) break;
    hits.emplace_back(h, h + needle.size());
    if (h >= text.size()) break;
    from = ceil_boundary(text, h + 1);
  }
  return hits;
}

// Whether the screen finds no match in any window, each searched in place
// in the whole text. A window that is not valid UTF-8 is not screened (the
// set reads ill-formed bytes its own way). `text_valid`: the text is known
// to be valid UTF-8 (its facts say so), so a window cut at character
// boundaries is too and is not read again for it.
bool screen_clears(const vk::regex::Regex* regex, std::string_view text, std::span<const SearchWindow> windows,
                   bool text_valid) {
  if (regex == nullptr) return false;
  for (const SearchWindow& w : windows) {
    if (w.start > w.end || w.end > text.size()) return false;
    const bool valid = text_valid && u::is_char_boundary(text, w.start) && u::is_char_boundary(text, w.end);
    if (!valid && !u::is_valid_utf8(text.substr(w.start, w.end - w.start))) return false;
    vk::regex::Input input(text, w.start, w.end);
    input.earliest = true;
    if (regex->is_match(input)) return false;
  }
  return true;
}

std::expected<PackedSearchResult, SearchEngineError> run_set(const CompiledRegexSet& set, std::string_view text,
                                                             const vk::regex_set::TextFacts* facts,
                                                             const vk::regex_set::ScreenSeat* seat = nullptr) {
  auto r = regex_set_find(set, text, facts, seat);
  if (!r) return std::unexpected(SearchEngineError::regex_build(r.error().message()));
  if (r->size() % 3 != 0)
    return std::unexpected(SearchEngineError::invalid_packed_result(EngineKind::Regex, r->size()));
  return std::move(*r);
}

}  // namespace

bool RegexEngine::window_screen_active() const noexcept { return screen_ && screen_->active(); }

bool RegexEngine::WindowScreen::clears(std::string_view text, std::span<const SearchWindow> windows,
                                       bool text_valid) {
  if (!active()) return false;
  if (screen_clears(get(), text, windows, text_valid)) {
    misses.store(0, std::memory_order_relaxed);
    return true;
  }
  misses.fetch_add(1, std::memory_order_relaxed);
  return false;
}

std::vector<SearchWindow> build_windows(std::span<const std::pair<std::size_t, std::size_t>> hits,
                                        std::string_view text, std::uint64_t width) {
  // The matcher reports hits by end, so a hit may start before one reported
  // earlier (a needle holding another inside it, "telefon" around "lef").
  // Taken in that order, a merged window would keep the later start and cut
  // the longer hit's match off; taken by start, each window is the union of
  // its hits' windows.
  std::vector<std::pair<std::size_t, std::size_t>> by_start;
  if (!std::is_sorted(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; })) {
    by_start.assign(hits.begin(), hits.end());
    std::stable_sort(by_start.begin(), by_start.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    hits = by_start;
  }
  std::vector<SearchWindow> windows;
  for (const auto& [start, end] : hits) {
    std::size_t ws = floor_boundary(text, width > start ? 0 : start - static_cast<std::size_t>(width));
    std::uint64_t far = static_cast<std::uint64_t>(end) + width;
    std::size_t we = ceil_boundary(text, far >= text.size() ? text.size() : static_cast<std::size_t>(far));
    if (windows.empty() || windows.back().end < ws) {
      windows.push_back({ws, we});
    } else {
      windows.back().end = std::max(windows.back().end, we);
    }
  }
  return windows;
}

PackedSearchResult sort_unique_triples(std::span<const std::uint32_t> triples) {
  struct Triple {
    std::uint32_t pattern, start, end;
    auto operator<=>(const Triple&) const = default;
  };
  std::vector<Triple> list;
  for (std::size_t i = 0; i + 2 < triples.size(); i += 3) list.push_back({triples[i], triples[i + 1], triples[i + 2]});
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  PackedSearchResult out;
  out.reserve(list.size() * 3);
  for (const Triple& t : list) {
    out.push_back(t.pattern);
    out.push_back(t.start);
    out.push_back(t.end);
  }
  return out;
}

std::expected<PackedSearchResult, SearchEngineError> find_regex_in_windows(const CompiledRegexSet& set,
                                                                           std::string_view text,
                                                                           std::span<const SearchWindow> windows,
                                                                           const vk::regex_set::TextFacts* facts) {
  auto all = run_set(set, text, facts);
  if (!all) return all;
  // Windows in order without overlap (as build_windows makes them): a match
  // lies in one exactly when it lies in the last window starting at or
  // before it, found by a binary search instead of a pass over all windows.
  // Every window is checked for start <= end, the last one included.
  const bool ordered =
      std::all_of(windows.begin(), windows.end(), [](const SearchWindow& w) { return w.start <= w.end; }) &&
      std::adjacent_find(windows.begin(), windows.end(),
                         [](const SearchWindow& a, const SearchWindow& b) { return a.end > b.start; }) == windows.end();
  const auto inside = [&](std::uint32_t s, std::uint32_t e) {
    if (!ordered)
      return std::any_of(windows.begin(), windows.end(),
                         [&](const SearchWindow& w) { return w.start <= s && e <= w.end; });
    const auto after = std::upper_bound(windows.begin(), windows.end(), std::size_t{s},
                                        [](std::size_t at, const SearchWindow& w) { return at < w.start; });
    return after != windows.begin() && e <= std::prev(after)->end;
  };
  PackedSearchResult kept;
  for (std::size_t i = 0; i < all->size(); i += 3) {
    std::uint32_t s = (*all)[i + 1], e = (*all)[i + 2];
    if (inside(s, e)) kept.insert(kept.end(), {(*all)[i], s, e});
  }
  return sort_unique_triples(kept);
}

std::expected<PackedSearchResult, SearchEngineError> regex_engine_find(const RegexEngine& engine,
                                                                       std::string_view text,
                                                                       const vk::regex_set::TextFacts* facts,
                                                                       const PrefilterAnswer* answer) {
  if (!engine.prefilter_window_bytes || !engine.prefilter) {
    auto set = get_or_build_regex_set(engine);
    if (!set) return std::unexpected(std::move(set.error()));
    return run_set(**set, text, facts, engine.screen_seat_ ? &*engine.screen_seat_ : nullptr);
  }

  // The hits come first: a text without any leaves a lazy set uncompiled.
  Hits own;
  if (answer == nullptr) {
    auto hits = prefilter_hits(*engine.prefilter, text, facts ? facts->fold() : nullptr);
    if (!hits) return std::unexpected(std::move(hits.error()));
    own = std::move(*hits);
  }
  const Hits& hits = answer != nullptr ? answer->hits : own;
  if (hits.empty()) return PackedSearchResult{};
  std::vector<SearchWindow> windows = build_windows(hits, text, *engine.prefilter_window_bytes);
  if (engine.has_lookaround) {
    // The whole-text run is kept for texts where the screen finds a window
    // that may hold a match: the set's look-around reads past the windows.
    // The screen runs before the set is fetched, so a cleared text leaves a
    // lazy set uncompiled.
    const bool text_valid = facts != nullptr && facts->size() == text.size() && facts->valid_utf8();
    if (engine.screen_ && engine.screen_->clears(text, windows, text_valid)) return PackedSearchResult{};
    auto set = get_or_build_regex_set(engine);
    if (!set) return std::unexpected(std::move(set.error()));
    return find_regex_in_windows(**set, text, windows, facts);
  }
  auto set = get_or_build_regex_set(engine);
  if (!set) return std::unexpected(std::move(set.error()));

  constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
  PackedSearchResult kept;
  bool edge_touched = false;
  for (const SearchWindow& w : windows) {
    std::optional<vk::regex_set::TextFacts> inner;
    if (facts) inner = facts->window(text, w.start, w.end);
    auto found = run_set(**set, text.substr(w.start, w.end - w.start), inner ? &*inner : nullptr);
    if (!found) return found;
    for (std::size_t i = 0; i < found->size(); i += 3) {
      std::uint64_t s = vk::text::saturating_add(w.start, (*found)[i + 1]);
      std::uint64_t e = vk::text::saturating_add(w.start, (*found)[i + 2]);
      // A match at a cut edge may continue beyond the window.
      if ((w.start > 0 && s == w.start) || (w.end < text.size() && e == w.end)) {
        edge_touched = true;
        continue;
      }
      if (s > kU32) return std::unexpected(SearchEngineError::invalid_utf8_span(s, e));
      if (e > kU32) return std::unexpected(SearchEngineError::invalid_utf8_span(e, s));
      kept.insert(kept.end(), {(*found)[i], static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)});
    }
  }
  if (edge_touched) return find_regex_in_windows(**set, text, windows, facts);
  return sort_unique_triples(kept);
}

std::expected<PackedSearchResult, SearchEngineError> regex_engine_search(const RegexEngine& engine,
                                                                         std::string_view text,
                                                                         const vk::regex_set::TextFacts* facts,
                                                                         const PrefilterAnswer* answer) {
  // A windowed engine's literal matcher finds its hits in regex_engine_find,
  // which answers a text without any as this test would: one pass of the
  // matcher over the text instead of two.
  const bool hits_decide = engine.prefilter_window_bytes && engine.prefilter &&
                           std::holds_alternative<MatcherPrefilter>(*engine.prefilter);
  if (engine.prefilter && answer != nullptr) {
    if (!answer->admits) return PackedSearchResult{};
  } else if (engine.prefilter && !hits_decide) {
    auto pass = prefilter_is_match(*engine.prefilter, text, facts ? facts->fold() : nullptr);
    if (!pass) return std::unexpected(std::move(pass.error()));
    if (!*pass) return PackedSearchResult{};
  }
  if (engine.prefilter_regex && !regex_set_is_match(*engine.prefilter_regex, text, facts)) return PackedSearchResult{};
  return regex_engine_find(engine, text, facts, answer);
}

}  // namespace vk::search
