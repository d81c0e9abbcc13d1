// Literal multi-string search: a case-folding, whole-word-aware matcher over
// double-array Aho-Corasick automata.
//
// All offsets are UTF-8 byte offsets, end exclusive. Every pattern carries a
// u32 value, its index in the list given to the build; matches report it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <vk/search/literal_automaton.hpp>
#include <vk/search/text_fold.hpp>

namespace vk::search {

// ---------------------------------------------------------------- errors

class LiteralMatcherError {
 public:
  enum class Kind : std::uint8_t {
    AutomatonBuild,           // "Failed to build automaton: {}"
    OverlapAutomatonBuild,    // "Failed to build overlapping automaton: {}"
    InvalidPreparedAutomaton, // "Invalid prepared automaton: {}"
  };
  LiteralMatcherError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }
  // The display text.
  std::string message() const;

 private:
  Kind kind_;
  std::string text_;
};

// ---------------------------------------------------------------- case folding

// The case-folded form of a text. When present, `map` holds the input byte
// offset of the character behind every folded byte, then the input length
// (one entry more than `text`); without it folded offsets are input offsets.
struct FoldedText {
  std::string text;
  std::optional<std::vector<std::size_t>> map;

  // Maps an offset of the folded text back to the input.
  std::size_t map_offset(std::size_t o) const noexcept {
    if (!map || map->empty()) return o;
    return o < map->size() ? (*map)[o] : map->back();
  }
};

// Folds one character: A-Z lowered, U+0130 to "i", else simple case folding.
char32_t fold_char(char32_t cp) noexcept;
// Folds every character of a text, with an offset map only when some
// character's folded form has a different byte length.
FoldedText fold_case_with_map(std::string_view text);
// The folded text alone (pattern keys).
std::string fold_case(std::string_view text);

// ---------------------------------------------------------------- matcher

// Flat list of u32 triples (value, start, end); offsets saturate at 2^32 - 1.
using PackedSearchResult = std::vector<std::uint32_t>;

// Invariants: `main_automaton` is absent exactly when the build was given no
// non-empty distinct key; its kind is `match_kind`; a whole-word matcher is
// always of the standard kind and serves overlapping searches from its main
// automaton.
class LiteralMatcher {
 public:
  // Where overlapping searches take their standard-kind automaton from.
  struct OverlapMain {};                        // the main automaton itself
  struct OverlapPrebuilt {                      // restored from an artifact
    std::optional<LiteralAutomaton> automaton;
  };
  struct OverlapLazy;                           // built on first overlapping search
  using OverlapSource = std::variant<OverlapMain, OverlapPrebuilt, std::unique_ptr<OverlapLazy>>;

  LiteralMatcher();
  LiteralMatcher(LiteralMatcher&&) noexcept;
  LiteralMatcher& operator=(LiteralMatcher&&) noexcept;
  ~LiteralMatcher();

  const std::optional<LiteralAutomaton>& main_automaton() const noexcept { return main_; }
  const OverlapSource& overlap_source() const noexcept { return overlap_; }
  bool normalize() const noexcept { return normalize_; }
  LiteralMatchKind match_kind() const noexcept { return kind_; }
  // Patterns given to the build, before deduplication, saturated.
  std::uint32_t pattern_count() const noexcept { return pattern_count_; }
  bool whole_word() const noexcept { return whole_word_; }
  bool ascii_word_chars() const noexcept { return ascii_word_chars_; }
  // Whole-word matchers whose automaton spells its keys: a Bloom filter of
  // the hashes of the key prefixes at which a word of the text may end (a
  // whole key, or a prefix followed in its key by a byte that may end a
  // word). A text word whose hash it lacks starts no match.
  struct WordEndFilter {
    std::vector<std::uint64_t> bits;  // empty: no filter
    bool well_formed_keys = false;    // every key is whole UTF-8 characters
    // The same prefixes, exactly: an open-addressing table by prefix hash
    // (a slot of length 0 is free; the capacity is a power of two), each
    // entry spelled in `spellings`, so that a text word is looked up once
    // instead of walked byte by byte. Empty (some prefix of 65536 bytes or
    // more, or spellings past 4 GiB): look words up in `bits` only.
    struct Entry {
      std::uint32_t state = 0;     // the trie state the prefix leads to
      std::uint32_t value = 0;     // the key's value, when `is_key`
      std::uint32_t spelling = 0;  // offset of the prefix in `spellings`
      std::uint16_t length = 0;    // bytes of the prefix; 0: free slot
      std::uint8_t tag = 0;        // bits 56 to 63 of the prefix's hash
      bool is_key : 1 = false;     // the prefix is a whole key
      bool extends : 1 = false;    // some key goes on past it with a byte that may end a word
    };
    static_assert(sizeof(Entry) == 16);
    std::vector<Entry> entries;
    // The prefixes' bytes one after another, then (with `entries`) 16 zero
    // bytes: from each entry's offset 16 bytes may be read, so that a
    // spelling of up to 16 bytes is compared as two whole eight-byte chunks.
    std::string spellings;
    // Which bytes begin some key of the automaton the filter was built from
    // (1 for such a byte), and whether one of them is an ASCII byte outside
    // the word rule, a lead byte of 0xC0 and above, or a continuation byte;
    // kept here so that a search of a short text does not work them out
    // again from the automaton's root.
    std::array<std::uint8_t, 256> key_first{};
    bool key_first_built = false;  // false: no filter was built (the tables above are empty)
    bool key_first_nonword_ascii = false;
    bool key_first_lead = false;
    bool key_first_cont = false;
  };
  const WordEndFilter& word_end_filter() const noexcept { return word_end_filter_; }

  // The standard-kind automaton for overlapping searches, building the lazy
  // one on first use (under a one-time guard). nullptr: no patterns.
  std::expected<const LiteralAutomaton*, LiteralMatcherError> overlap_automaton() const;
  // Bytes of the dense tables of the main and the overlapping automaton (a
  // lazy one only once built; not while a search may be building it).
  std::size_t dense_table_bytes() const noexcept;
  // Draws the dense tables of the main and the overlapping automaton from
  // `budget`, freeing each that it refuses: the matches stay the same. A
  // lazy overlapping automaton is built now (or taken as an earlier search
  // or artifact left it), so that what is granted depends only on the order
  // of these calls, never on which search comes first. On one thread, while
  // no other searches the matcher.
  void limit_dense_tables(DenseTableBudget& budget);

  // Restores a matcher from artifact parts. A standard `kind` serves
  // overlapping searches from `main`; otherwise `overlap` is used.
  static LiteralMatcher restore(LiteralMatchKind kind, bool normalize, std::optional<LiteralAutomaton> main,
                                std::optional<LiteralAutomaton> overlap, std::uint32_t pattern_count,
                                bool whole_word, bool ascii_word_chars);

 private:
  friend std::expected<LiteralMatcher, LiteralMatcherError> build_literal_matcher(std::vector<std::string>, bool,
                                                                                  bool, bool);
  std::optional<LiteralAutomaton> main_;
  OverlapSource overlap_;
  bool normalize_ = false;
  LiteralMatchKind kind_ = LiteralMatchKind::LeftmostFirst;
  std::uint32_t pattern_count_ = 0;
  bool whole_word_ = false;
  bool ascii_word_chars_ = false;
  WordEndFilter word_end_filter_;
};

// Builds a matcher over `patterns` (taken over). Pattern i has value i; a
// pattern whose key (folded with `normalize`) repeats an earlier one is never
// reported; an empty pattern never matches.
std::expected<LiteralMatcher, LiteralMatcherError> build_literal_matcher(std::vector<std::string> patterns,
                                                                         bool normalize, bool whole_word,
                                                                         bool unicode_word_chars);

// Every match of the overlap automaton over `searched` (already folded when
// the matcher normalizes), in the searched text's offsets.
std::expected<std::vector<LiteralMatch>, LiteralMatcherError> find_overlapping(const LiteralMatcher& m,
                                                                               std::string_view searched);
// All matches mapped back to `text`, whole-word filtered when the matcher asks.
// `fold`: the text's (TextFold of `text`), shared by the searches of one
// text so that a normalizing matcher reads its fold instead of folding the
// text again; the fold of another text is not read.
std::expected<PackedSearchResult, LiteralMatcherError> literal_find(const LiteralMatcher& m, std::string_view text,
                                                                   const TextFold* fold = nullptr);
std::expected<bool, LiteralMatcherError> literal_is_match(const LiteralMatcher& m, std::string_view text,
                                                          const TextFold* fold = nullptr);
// The matches of literal_find, in its order and with its offsets (not
// saturated), each passed to sink(context, value, start, end) as the walk
// finds it, so that a caller who keeps few of them never holds them all,
// until the sink returns true: the walk ends there (a caller that needs to
// know only whether some keys occur stops reading the text once it knows).
// Returns whether the sink ended it. A whole-word matcher's matches are
// found by literal_find first.
using LiteralMatchStopSink = bool (*)(void* context, std::uint32_t value, std::size_t start, std::size_t end);
std::expected<bool, LiteralMatcherError> literal_for_each_until(const LiteralMatcher& m, std::string_view text,
                                                                const TextFold* fold, LiteralMatchStopSink sink,
                                                                void* context);
// The same with on_match(value, start, end) returning bool.
template <class OnMatch>
std::expected<bool, LiteralMatcherError> literal_for_each_until(const LiteralMatcher& m, std::string_view text,
                                                                const TextFold* fold, OnMatch&& on_match) {
  using Callable = std::remove_reference_t<OnMatch>;
  return literal_for_each_until(
      m, text, fold,
      [](void* c, std::uint32_t v, std::size_t s, std::size_t e) { return (*static_cast<Callable*>(c))(v, s, e); },
      const_cast<void*>(static_cast<const void*>(&on_match)));
}
// Every match, each passed to on_match(value, start, end).
template <class OnMatch>
std::expected<void, LiteralMatcherError> literal_for_each(const LiteralMatcher& m, std::string_view text,
                                                          const TextFold* fold, OnMatch&& on_match) {
  auto walked = literal_for_each_until(m, text, fold, [&on_match](std::uint32_t v, std::size_t s, std::size_t e) {
    on_match(v, s, e);
    return false;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return {};
}
// Non-overlapping matches of the main automaton over `searched`, in text order,
// in the searched text's offsets.
std::vector<LiteralMatch> find_non_overlapping(const LiteralMatcher& m, std::string_view searched);

// Whole-word test of the span [start, end) of `text`. Unicode mode: a word
// character is alphanumeric and outside the CJK ranges, and a span that
// begins (ends) with a CJK character needs no boundary on that side.
bool is_whole_word_match(std::string_view text, std::size_t start, std::size_t end, bool ascii_word_chars) noexcept;

// Orders by start ascending, end descending, value ascending.
void sort_literal_matches(std::vector<LiteralMatch>& matches);
// Leftmost-longest non-overlapping selection: sorts, then keeps a match when
// it starts at or after the end of the last kept one.
std::vector<LiteralMatch> select_whole_word_matches(std::vector<LiteralMatch> matches);

// The result of a whole-word engine search in one pass: the same matches as
// folding `text` when the matcher normalizes, mapping every overlapping match
// back, keeping those that pass is_whole_word_match and selecting them with
// select_whole_word_matches; offsets are those of `text`. The matches are
// filtered and selected as the automaton finds them, so the overlapping
// matches and the folded text are never held whole. `fold` as for
// literal_find.
std::expected<std::vector<LiteralMatch>, LiteralMatcherError> find_whole_words(const LiteralMatcher& m,
                                                                               std::string_view text,
                                                                               const TextFold* fold = nullptr);

}  // namespace vk::search
