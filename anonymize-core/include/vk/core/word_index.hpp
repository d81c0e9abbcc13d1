// Word boundary index of a run's text, the two word-list matchers of the
// boundary pass, and the two search trees over findings that let it find
// findings of other labels without comparing all pairs.
//
//   WordBoundaryIndexSlot slot;                  // one per run, beside the text
//   const WordBoundaryIndex& index = slot.get(text);
//   bool at_word_edge = index.is_boundary(12);
//   auto p = match_field_label("Tel: 555", field_labels);  // 4: just past ':'
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vk/text/letters.hpp>

namespace vk::core {

class WordBoundaryIndexSlot;

// Word character of the boundary pass: an ASCII letter or digit; from U+00AA
// a code point with the Alphabetic property; from U+00B2 a Numeric one
// (Nd, Nl, No); or a combining mark of the five combining-diacritics blocks
// (so an accent written as a separate mark stays inside its word).
inline bool is_boundary_word_char(char32_t cp) noexcept {
  return vk::text::is_alphanumeric_char(cp) || vk::text::is_combining_mark_block(cp);
}
// Apostrophes that may join two word characters into one word.
bool is_joining_apostrophe_char(char32_t cp) noexcept;

// Where the words of a text begin and end. A word is a maximal run of word
// characters and joining apostrophes (an apostrophe joins only between two
// word characters). Offsets are UTF-8 byte offsets, ascending and unique.
//
// Beside the word edges the index keeps the offsets where the boundary pass's
// walks stop for punctuation, so a walk is one binary search instead of a
// character loop: the characters themselves are read from the text when
// needed instead of being copied into a per-character table.
struct WordBoundaryIndex {
  // Movable, not copyable: a copy of the index a slot hands out would keep
  // `reader` pointing at the slot and dangle once the slot is gone.
  WordBoundaryIndex() = default;
  WordBoundaryIndex(WordBoundaryIndex&&) noexcept = default;
  WordBoundaryIndex& operator=(WordBoundaryIndex&&) noexcept = default;
  WordBoundaryIndex(const WordBoundaryIndex&) = delete;
  WordBoundaryIndex& operator=(const WordBoundaryIndex&) = delete;

  std::uint32_t text_length = 0;   // bytes of the indexed text
  std::uint32_t char_count = 0;    // code points of the indexed text
  // Start and end of every word, ascending; starts and ends alternate.
  std::vector<std::uint32_t> boundaries;
  // Offsets just after a start stop character (LF, CR, & ( ) , ; [ ]), ascending.
  std::vector<std::uint32_t> start_stops;
  // Offsets of an end stop character (the start stops and "."), ascending.
  std::vector<std::uint32_t> end_stops;
  // One bit per offset 0..text_length: set where a start walk (word
  // boundary or start stop) or an end walk (word boundary or end stop) may
  // stop. A walk reads the few words of bits before or after its offset
  // instead of searching the lists above, whose binary searches miss the
  // cache at nearly every step on a long text.
  std::vector<std::uint64_t> start_walk_bits;
  std::vector<std::uint64_t> end_walk_bits;

  // These three may build the full listing of a slot's index on first use,
  // so they may throw std::bad_alloc.
  bool is_boundary(std::uint32_t offset) const;
  // The start walk of the boundary pass from a character boundary `s`: the
  // largest offset p <= s that is 0, a word boundary or just after a start
  // stop character.
  std::uint32_t walk_start(std::uint32_t s) const;
  // The end walk from a character boundary `e` <= text length: the smallest
  // offset p >= e that is the text length, a word boundary or the offset of
  // an end stop character.
  std::uint32_t walk_end(std::uint32_t e) const;
  // Readable listing for debugging and tests.
  std::string dump() const;

  // Set on the index a slot hands out for well-formed UTF-8: its lists and
  // bits stay empty, and the walks, is_boundary and dump ask the slot, which
  // reads the characters around the offset (the few a walk passes cost less
  // than listing the whole text) and lists the text only when a walk runs
  // long. Null on an index that build_word_boundary_index made.
  const WordBoundaryIndexSlot* reader = nullptr;
};

// Builds the index in one pass over the text (valid UTF-8 expected; an
// ill-formed byte reads as U+FFFD).
WordBoundaryIndex build_word_boundary_index(std::string_view text);

// The per-run slot of a text's word index: empty until the first get(), which
// makes it once; every later get() returns the same index. For well-formed
// UTF-8 the index walks from the text itself (see WordBoundaryIndex::reader)
// and the full listing is built on the first walk that needs it; other texts
// are listed at once. Thread-safe; the text must be the same for every call
// and outlive the slot's use; the slot must outlive the index it hands out.
class WordBoundaryIndexSlot {
 public:
  // The index it hands out points back at it: it stays where it was made.
  WordBoundaryIndexSlot() = default;
  WordBoundaryIndexSlot(const WordBoundaryIndexSlot&) = delete;
  WordBoundaryIndexSlot& operator=(const WordBoundaryIndexSlot&) = delete;

  const WordBoundaryIndex& get(std::string_view text);
  // get() for a text whose well-formedness the caller has found already
  // (`text_is_utf8`: it is well-formed UTF-8), without a scan of its own.
  const WordBoundaryIndex& get(std::string_view text, bool text_is_utf8);
  // Whether get() has made the index.
  bool built() const noexcept;
  // Whether the full listing of the text has been built (by get() for a
  // text that is not well-formed UTF-8, else by a walk that ran long).
  bool listed() const noexcept;

 private:
  friend struct WordBoundaryIndex;
  std::uint32_t walk_start(std::uint32_t s) const;
  std::uint32_t walk_end(std::uint32_t e) const;
  // The full listing of the text, built on first use.
  const WordBoundaryIndex& listing() const;
  // get()'s one-time work: the walks over a well-formed text, the listing
  // of any other.
  void make(std::string_view text, bool text_is_utf8);

  std::once_flag once_;
  WordBoundaryIndex index_;
  std::atomic<bool> built_ = false;
  std::string_view text_;
  mutable std::once_flag listed_once_;
  mutable WordBoundaryIndex listing_;
  mutable std::atomic<bool> listed_ = false;
};

// Bytes after which a start walk stops (and at which an end walk stops, as
// at "."): LF, CR, & ( ) , ; [ ].
constexpr bool is_walk_stop_byte(unsigned char byte) noexcept {
  switch (byte) {
    case '\n': case '\r': case '&': case '(': case ')': case ',': case ';': case '[': case ']':
      return true;
    default:
      return false;
  }
}

// The walks' answers where the ASCII bytes around the offset settle them,
// read from the indexed text without decoding a character: most findings
// begin and end at a word edge between ASCII bytes, and their walks stay
// there. None where those bytes do not settle the walk (a non-ASCII byte, an
// apostrophe, two word bytes or two other bytes around the offset, or a text
// edge); the index's walk answers then.
//
// The start walk stays at `s` after a stop byte, or where exactly one of the
// bytes before and at `s` is an ASCII letter or digit (neither an apostrophe,
// which may join a word).
inline std::optional<std::uint32_t> walk_start_at_ascii_edge(std::string_view text, std::uint32_t s) noexcept {
  if (s == 0 || s >= text.size()) return std::nullopt;
  const auto before = static_cast<unsigned char>(text[s - 1]);
  const auto at = static_cast<unsigned char>(text[s]);
  if (before >= 0x80) return std::nullopt;
  if (is_walk_stop_byte(before)) return s;
  if (at >= 0x80 || before == '\'' || at == '\'') return std::nullopt;
  if (vk::text::is_alphanumeric_char(before) != vk::text::is_alphanumeric_char(at)) return s;
  return std::nullopt;
}

// The end walk stays at `e` before a stop byte or ".", or where exactly one
// of the bytes before and at `e` is an ASCII letter or digit (neither an
// apostrophe).
inline std::optional<std::uint32_t> walk_end_at_ascii_edge(std::string_view text, std::uint32_t e) noexcept {
  if (e == 0 || e >= text.size()) return std::nullopt;
  const auto before = static_cast<unsigned char>(text[e - 1]);
  const auto at = static_cast<unsigned char>(text[e]);
  if (at >= 0x80) return std::nullopt;
  if (is_walk_stop_byte(at) || at == '.') return e;
  if (before >= 0x80 || before == '\'' || at == '\'') return std::nullopt;
  if (vk::text::is_alphanumeric_char(before) != vk::text::is_alphanumeric_char(at)) return e;
  return std::nullopt;
}

// Word lists of the matchers: entries already trimmed and lowercased.
// match_stub_prefix: the byte length of the text's prefix that equals an
// entry under the full lowercase mapping and is not followed by an
// alphanumeric character (the whole text length when nothing follows). The
// first entry in list order that matches decides.
std::optional<std::uint32_t> match_stub_prefix(std::string_view text, std::span<const std::string> words);
// match_field_label: an entry, optional white space, then ":" or U+FF1A; the
// offset just past that colon.
std::optional<std::uint32_t> match_field_label(std::string_view text, std::span<const std::string> words);

// A small integer standing for a label string inside one pass.
using LabelId = std::uint32_t;

// Small ids of the distinct labels of a list, in order of first appearance.
// A list holds a handful of labels, so the first ones are found by a linear
// search that compares lengths before bytes, cheaper than hashing every
// label; past kListed labels (callers may bring many) a hash map takes over.
// Before the search, a small table keyed by a label's length and edge bytes
// names the listed label last found under that key, which one comparison
// confirms: most lookups end there. The listed labels live in the table
// itself, so a short list (a short text's) costs no allocation. The labels
// must outlive the table.
class LabelTable {
 public:
  LabelId id_of(std::string_view label) {
    std::uint8_t& guess = guesses_[guess_key(label)];
    if (guess < listed_count_ && listed_[guess] == label) return guess;
    for (std::size_t i = 0; i < listed_count_; ++i) {
      if (listed_[i] == label) {
        guess = static_cast<std::uint8_t>(i);
        return static_cast<LabelId>(i);
      }
    }
    if (listed_count_ < kListed) {
      guess = static_cast<std::uint8_t>(listed_count_);
      listed_[listed_count_] = label;
      return static_cast<LabelId>(listed_count_++);
    }
    const auto [it, inserted] = hashed_.try_emplace(label, static_cast<LabelId>(kListed + hashed_.size()));
    return it->second;
  }
  // One more than the largest id handed out.
  std::size_t size() const noexcept { return listed_count_ + hashed_.size(); }

 private:
  static constexpr std::size_t kListed = 32;
  static constexpr std::size_t kGuesses = 64;
  static std::size_t guess_key(std::string_view label) noexcept {
    if (label.empty()) return 0;
    const auto first = static_cast<unsigned char>(label.front());
    const auto last = static_cast<unsigned char>(label.back());
    return (label.size() + 5 * first + 11 * last) % kGuesses;
  }
  std::array<std::string_view, kListed> listed_{};
  std::size_t listed_count_ = 0;
  std::unordered_map<std::string_view, LabelId> hashed_;
  // The listed id last found per key; only a hint, always compared.
  std::uint8_t guesses_[kGuesses] = {};
};

// One record of a list of labelled values.
struct LabelValue {
  LabelId label = 0;
  std::uint32_t value = 0;
};

enum class SearchDirection : std::uint8_t {
  First,  // the record with the lowest index
  Last,   // the record with the highest index
};

// Records in a fixed order, read from the caller's lists of their labels
// and values, with, for each, where the run of equal labels that holds it
// ends (for searches of the first record) or begins (of the last): the
// nearest record of another label in an index range is the range's edge
// record, or the one just past the edge record's run, so each search reads
// two or three entries.
class LabelRuns {
 public:
  // `labels` and `values` are of one length and outlive the runs, which
  // answer searches in `direction`.
  LabelRuns(std::span<const LabelId> labels, std::span<const std::uint32_t> values, SearchDirection direction);
  std::size_t size() const noexcept { return labels_.size(); }
  SearchDirection direction() const noexcept { return direction_; }
  // Among records with index in [lo, hi) and label != `label`, the value of
  // the first (or, for runs made for the last, the last) one; none when
  // there is no such record.
  std::optional<std::uint32_t> find_other_label_value(std::size_t lo, std::size_t hi, LabelId label) const;

 private:
  std::span<const LabelId> labels_;
  std::span<const std::uint32_t> values_;
  SearchDirection direction_;
  // Per record: one past the last index of its run (First), or the first
  // index of its run (Last).
  std::vector<std::uint32_t> run_edge_;
};

// One entry of an OverlapSearchTree's input.
struct SpanLabel {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  LabelId label = 0;
};

// The ends of at most two distinct labels: for the largest-end summary the
// two labels whose largest ends are greatest, for the smallest-end summary
// the two whose smallest ends are least. Reading it for "labels other than
// L" takes the first entry unless it is L, else the second.
struct TopTwoEnds {
  std::uint8_t count = 0;
  LabelId label[2] = {0, 0};
  std::uint32_t end[2] = {0, 0};
};

// Tree over findings in list order: per node the largest and smallest start
// and the top-two end summaries below it. Starts may be updated; ends and
// labels are fixed for the tree's life.
class OverlapSearchTree {
 public:
  explicit OverlapSearchTree(std::span<const SpanLabel> items);
  std::size_t size() const noexcept { return count_; }
  std::uint32_t start(std::size_t position) const noexcept { return start_[position]; }
  void update_start(std::size_t position, std::uint32_t start);
  // Smallest position p >= from with start(p) >= x.
  std::optional<std::size_t> find_first_start_at_least(std::size_t from, std::uint32_t x) const;
  // Smallest position p in [from, to) with label != `label` and either
  // (start > s and end > e) or (start < s and end < e).
  std::optional<std::size_t> find_partial_overlap(std::size_t from, std::size_t to, LabelId label,
                                                  std::uint32_t s, std::uint32_t e) const;

 private:
  void pull(std::size_t node);
  std::optional<std::size_t> first_start_at_least(std::size_t node, std::size_t node_lo, std::size_t node_hi,
                                                  std::size_t from, std::uint32_t x) const;
  std::optional<std::size_t> partial_overlap(std::size_t node, std::size_t node_lo, std::size_t node_hi,
                                             std::size_t from, std::size_t to, LabelId label, std::uint32_t s,
                                             std::uint32_t e) const;
  std::size_t count_ = 0;
  std::size_t leaves_ = 1;
  std::vector<std::uint32_t> start_;
  std::vector<std::uint32_t> end_;
  std::vector<LabelId> label_;
  std::vector<std::uint32_t> max_start_;
  std::vector<std::uint32_t> min_start_;
  std::vector<TopTwoEnds> max_end_;
  std::vector<TopTwoEnds> min_end_;
};

}  // namespace vk::core
