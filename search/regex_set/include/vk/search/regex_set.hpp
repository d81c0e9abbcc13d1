//   std::vector<std::string> patterns = {"\\bcat\\b", "(?<=No\\. )\\d+", "ab(?=c)"};
//   auto set = vk::regex_set::compile_regex_set(patterns, /*whole_words=*/false,
//                                              /*unicode_word_boundaries=*/true);
//   if (!set) return set.error().message();  // "Failed to compile pattern {index}: {message}"
//   auto found = vk::regex_set::regex_set_find(*set, "cat No. 42 abc");
//   // *found == {0, 0, 3,  1, 8, 10,  2, 11, 13}: (pattern, start, end) triples
//
// Regex-set search: many regular expressions compiled together so that one
// pass of the linear-time engine (vk::regex) finds the candidates of all of
// them, followed by the checks that engine cannot make itself: Unicode word
// boundaries at the match edges, character classes around the match that
// come from stripped look-around, and patterns that only the backtracking
// engine (PCRE2, see backtrack.hpp) can run.
//
// Offsets are UTF-8 byte offsets into the searched text, end exclusive. A
// searched slice counts as a whole text: its ends are the text ends, also
// for the word-boundary tests.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vk/search/regex.hpp"
#include "vk/search/regex/atomic.hpp"
#include "vk/search/regex_set/backtrack.hpp"
#include "vk/search/regex_set/once.hpp"
#include "vk/search/regex_set/shared_screen.hpp"
#include "vk/search/text_fold.hpp"

namespace vk::regex_set {

// Why a regex set could not be compiled, loaded from a prepared container,
// written or searched. Kinds without values carry None; message() is the
// text the engine quotes.
//
//   RegexSetError::pattern_compile(3, "unclosed group").message();
//   // "Failed to compile pattern 3: unclosed group"
class RegexSetError {
 public:
  enum class Kind : std::uint8_t {
    U32Range,              // U32Value: a count, length or offset beyond u32
    PatternCompile,        // PatternReason: one caller pattern was refused
    SetCompile,            // Reason: the linear-time engine refused a set whole
    ArtifactTruncated,     // None: the container ends inside a field
    ArtifactMagic,         // None: the container does not start with the magic
    ArtifactVersion,       // None: a version this reader does not know
    ArtifactCount,         // None: more entries than kMaxRegexArtifactEntries
    ArtifactMetaEntry,     // None: an entry without DFAs gives DFA lengths
    ArtifactEntryKind,     // None: an entry kind byte this reader does not know
    ArtifactTooLarge,      // None: DFA bytes beyond kMaxPreparedDfaBytes
    ArtifactTrailing,      // None: bytes after the last entry
    ArtifactMissing,       // None: a set found no entry left to take
    ArtifactMismatch,      // None: an entry made for other texts
    ArtifactUnused,        // None: entries left over after the last set
    InvalidPreparedRegex,  // Reason: stored DFAs the engine refused
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct U32Value {
    std::string_view what;  // a fixed name such as "Pattern count"
    std::uint64_t value = 0;
    friend bool operator==(const U32Value&, const U32Value&) = default;
  };
  struct PatternReason {
    std::uint64_t pattern_index = 0;  // the caller's index of the pattern
    std::string reason;               // the engine's message
    friend bool operator==(const PatternReason&, const PatternReason&) = default;
  };
  struct Reason {
    std::string reason;
    friend bool operator==(const Reason&, const Reason&) = default;
  };
  using Values = std::variant<None, U32Value, PatternReason, Reason>;

  // `what` names the value and must outlive the error (a literal).
  static RegexSetError u32_range(std::string_view what, std::uint64_t value) {
    return {Kind::U32Range, U32Value{what, value}};
  }
  static RegexSetError pattern_compile(std::uint64_t pattern_index, std::string reason) {
    return {Kind::PatternCompile, PatternReason{pattern_index, std::move(reason)}};
  }
  static RegexSetError set_compile(std::string reason) { return {Kind::SetCompile, Reason{std::move(reason)}}; }
  static RegexSetError invalid_prepared_regex(std::string reason) {
    return {Kind::InvalidPreparedRegex, Reason{std::move(reason)}};
  }
  // A kind without values (one marked None above).
  static RegexSetError artifact(Kind kind) { return {kind, None{}}; }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const RegexSetError&, const RegexSetError&) = default;

 private:
  RegexSetError(Kind kind, Values values) : kind_(kind), values_(std::move(values)) {}

  Kind kind_;
  Values values_;
};

// Flat list of u32 triples (pattern, start, end), one per match.
using PackedSearchResult = std::vector<std::uint32_t>;

// Classes that a one-class look-around at a pattern edge is reduced to, in
// kind order 0 to 10.
enum class ContextClassKind : std::uint8_t {
  Digit,       // ASCII digit, or at least U+00B2 and Numeric
  Word,        // ASCII alphanumeric, Alphabetic, Numeric, U+200C, U+200D, "_"
  Space,       // U+0009..U+000D, U+0020, or at least U+0085 and White_Space
  Letter,      // ASCII letter, or at least U+00AA and Alphabetic
  Number,      // as Digit
  AsciiLower,  // a..z
  AsciiUpper,  // A..Z
  Lowercase,   // a..z or Lowercase
  Uppercase,   // A..Z or Uppercase
  Set,         // one of `members`
  Regex,       // `regex` matches the character alone
};

struct ContextClass {
  ContextClassKind kind = ContextClassKind::Digit;
  // Set: sorted, distinct code points (at most 256).
  std::vector<char32_t> members;
  // Regex: the look-around body compiled by the linear-time engine.
  std::optional<vk::regex::Regex> regex;
  // Regex: bit c % 64 of word c / 64 is set when the ASCII character c is a
  // member, as `regex` answers, so that most tests run no search.
  std::array<std::uint64_t, 2> ascii_members{};

  bool contains(char32_t c) const;
};

// A class test on one side of a match; `negated` for "(?<!" and "(?!".
struct ContextSide {
  ContextClass cls;
  bool negated = false;
};

struct ContextCondition {
  enum class Kind : std::uint8_t {
    None,     // no context check
    Classes,  // `before` / `after` class tests
    Recheck,  // the pattern's verifier must match around the candidate
  };
  Kind kind = Kind::None;
  std::optional<ContextSide> before;  // the character ending at the match start
  std::optional<ContextSide> after;   // the character starting at the match end
  // The text starting at the match end, for a positive look-ahead of fixed
  // text longer than one character (`after` is then absent).
  std::string after_text;
  // A trailing look-ahead of any other body the linear-time engine runs
  // (an alternation, a group, a sequence with a class or a folded letter,
  // a negative one of more than one character): the body, which must match
  // from the match end ("(?="), or must not (after_body_negated, "(?!").
  // `after` and `after_text` are then absent. The pattern's end is the
  // core's first end in its own preference order where the look-ahead
  // holds: a search of the core whose match may end only there.
  std::optional<vk::regex::Regex> after_body;
  bool after_body_negated = false;
  // The look-arounds after the core that none of the above takes: two or
  // more in a row, a look-ahead whose body the linear-time engine does not
  // run (look-around inside it, a \Z that more of it follows), a
  // look-behind. Each must hold at the match end, once per offset asked:
  // a look-ahead whose body the linear-time engine runs is tested as
  // after_body is (`body`, `negated` for "(?!"); any other has a bounded
  // reach and is tested by its own backtracking program (`program`) in a
  // window of the text. The pattern's end is chosen as with after_body.
  // A look-ahead without a bound on its reach whose body ends in
  // look-arounds (and holds none elsewhere) is tested as a linear-time
  // body too: `body` is what comes before them, whose match counts only
  // where `body_ends`, tested the same way, all hold at its end.
  struct EndCheck {
    std::optional<BacktrackProgram> program;
    std::optional<vk::regex::Regex> body;
    std::vector<EndCheck> body_ends;
    bool negated = false;
    std::size_t ahead = 0;   // bytes the program may read after the end
    std::size_t behind = 0;  // ... and before it
  };
  std::vector<EndCheck> end_checks;
  // Recheck patterns only: the look-behinds before the candidate's core,
  // tested as end checks are, at the start; where they all hold a match
  // may start (see PatternCondition::started_core).
  std::vector<EndCheck> start_checks;
};

// Texts compiled together as one linear-time regex on first use (pattern id
// i is the i-th text), once for all threads. Used for the whole form of
// patterns without look-around context, their stripped word edges put back
// as assertions: the flags test only the end of the core's own
// leftmost-first match ("a[a.]+\b" over "aaa." gives the core "aaa.", whose
// end fails, while the pattern matches "aaa"), and another pattern may match
// where a rejected candidate starts or inside it, so a rejected candidate is
// searched again with the whole forms. Also for the conditioned texts
// without ASCII boundaries (CompiledRegexSet::conditioned_wide).
class EdgeRegex {
 public:
  explicit EdgeRegex(std::string text) { texts_.push_back(std::move(text)); }
  explicit EdgeRegex(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  // `char_word_edges`: the texts may write "\b{chars}" (see
  // vk::regex::Options::char_word_edges).
  EdgeRegex(std::vector<std::string> texts, bool char_word_edges)
      : texts_(std::move(texts)), char_word_edges_(char_word_edges) {}
  // The compiled regex, or nullptr when the engine refuses the texts.
  const vk::regex::Regex* get() const;
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  bool char_word_edges_ = false;
  mutable QuickOnce once_;
  mutable std::optional<vk::regex::Regex> regex_;
};

// Patterns whose look-arounds the linear-time engine answers as sets of
// offsets (vk::regex::Options::caller_sets): each look-around group,
// innermost first, is computed once over the whole text (a look-ahead:
// where its body matches from the offset on; a look-behind: where a match
// of its body ends at the offset; the complement for "(?!" and "(?<!"), and
// the pattern reads "\b{setK}" where the group stood. Each set takes time
// linear in the text, and a search holds one bit per text byte per
// look-around. Patterns with an atomic group (in the pattern or a
// look-ahead body) are answered by vk::regex::AtomicRegex, also linear:
// a group whose body has a short bound on its length keeps a ring of recent
// offsets, any other only the offsets where a body begun further back may
// still end (a number the pattern bounds), and the search gives up on a
// text only where they would pass AtomicRegex::group_budget (a program of
// hundreds of thousands of states); an atomic group in a look-behind is read as a
// plain group. Patterns refused even so (a back-reference) have no such
// search (get() gives nullptr), and the caller uses the sets
// only on valid UTF-8 and, under the ASCII word-boundary rule, ASCII text. Pattern
// id i is the i-th pattern added; compiled at first use, once for all
// threads.
class LookaroundSets {
 public:
  struct Look {
    std::string body;  // reads only the sets before its own
    bool behind = false;
    bool negated = false;
  };
  // A regex of the linear-time engine, or, where a pattern or a look-ahead
  // body holds an atomic group, the backtracking answers of
  // vk::regex::AtomicRegex (linear in the text too).
  struct Searcher {
    std::optional<vk::regex::Regex> linear;
    std::optional<vk::regex::AtomicRegex> atomic;
  };
  struct Compiled {
    std::vector<Searcher> bodies;  // one per look, in order
    Searcher whole;                // the patterns
    // Each pattern by itself on the linear-time engine, where there are two
    // or more and `whole` is linear: the set's search keeps each one's next
    // match until it passes that match's start, so a pattern whose core runs
    // on from every start is not read again from each start another
    // pattern's match or a refused one leaves (empty where one is refused).
    std::vector<vk::regex::Regex> alone;
    // The offsets where look k holds, `inner` the sets of the looks before
    // it; nullopt where its atomic groups give up on the text (past
    // AtomicRegex::group_budget).
    std::optional<std::vector<bool>> marks(std::size_t k, const Look& look, std::string_view text,
                                           const vk::regex::PositionSet* word_edges,
                                           std::span<const vk::regex::PositionSet* const> inner) const;
  };
  // Adds a pattern as the next pattern id; false (and nothing added) when
  // it cannot be read.
  bool add(std::string_view pattern);
  // These patterns and looks, pattern i put between the caller sets
  // edges[i] names (first before it, second after it; none where absent),
  // set j read as "\b{set<looks().size() + j>}": the offsets where its
  // start and end flags hold, which the caller gives after the looks' sets.
  std::shared_ptr<const LookaroundSets> between_sets(
      std::span<const std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> edges) const;
  // The compiled bodies and patterns, or nullptr when the engines refuse
  // one of them (a back-reference, say).
  const Compiled* get() const;
  const std::vector<Look>& looks() const { return looks_; }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<Look> looks_;
  std::vector<std::string> texts_;
  mutable QuickOnce once_;
  mutable std::optional<Compiled> compiled_;
};

// Word edges a pattern wrote as "(?<!\w)" before or "(?!\w)" after an atom
// that matches a word character, kept as word_start / word_end flags. On
// text whose word edges come from word segmentation an edge is no longer
// where the word characters change, so there the flag tests what was
// written, the character beside the match, and the edge as well only when
// a \b or whole words asked for it too.
struct WrittenEdges {
  bool before = false;      // word_start stands for "(?<!\w)"
  bool after = false;       // word_end stands for "(?!\w)"
  bool start_edge = false;  // ... and for a word edge at the start too
  bool end_edge = false;    // ... at the end too
  bool operator==(const WrittenEdges&) const = default;
};

// One side of a pattern's boundary flags, as a set of offsets the set's
// search computes: a word edge must lie there (word), none may (nonword);
// `written` holds only the fields of its side.
struct EdgeFlags {
  bool at_end = false;
  bool word = false;
  bool nonword = false;
  WrittenEdges written;
  bool operator==(const EdgeFlags&) const = default;
};

// What a candidate of one set pattern must still satisfy.
// Invariant: a plain-set condition has kind None, no verifier, no
// anchored_regex, confirm_anchored false and neither "nonword" flag.
struct PatternCondition {
  std::uint32_t pattern = 0;   // index in the caller's pattern list
  bool word_start = false;     // a word boundary must lie at the start
  bool word_end = false;       // ... at the end
  bool nonword_start = false;  // no word boundary may lie at the start
  bool nonword_end = false;    // ... at the end
  WrittenEdges written;
  ContextCondition context;
  // Backtracking program of the whole pattern, look-around included.
  std::optional<BacktrackProgram> verifier;
  // The pattern's core alone, for anchored confirmation of a candidate.
  std::optional<vk::regex::Regex> anchored_regex;
  // Set for an all-ASCII core with inner \b or \B, which the set's text
  // holds in their ASCII form (exact on all-ASCII text; conditioned_wide
  // leaves them out for other text): a candidate is accepted as is only when
  // anchored_regex, with the boundaries as written, reproduces it.
  bool confirm_anchored = false;
  // Patterns whose trailing look-ahead of one character (a class or a
  // property) or of fixed text the set's text takes as what it lets follow
  // (a character or the text end, for "(?!"; the fixed text itself): that
  // text alone. A candidate's core ends before what was taken.
  std::optional<vk::regex::Regex> taken_regex;
  // Patterns with a leading look-behind of one character class
  // (context.before) or with start checks, and no \b or \B in the core:
  // the core (as its own
  // searches run it: with what it takes or not) after a \b, searched with
  // the offsets the look-behind lets a match start at as the word edges,
  // so that one search finds the next start where both hold. Compiled at
  // first use.
  std::shared_ptr<const EdgeRegex> started_core;
  std::shared_ptr<const EdgeRegex> started_taken;
  // Patterns with a leading look-behind class and a \b or \B in the core,
  // which no started regex can take: the core's next match from an allowed
  // start is searched with those offsets as the starts a match may have.
  bool starts_searched = false;
  // Recheck patterns with a word-boundary flag: the whole pattern with its
  // stripped edges put back, which chooses an end where they hold.
  std::optional<BacktrackProgram> whole_program;
  // Patterns with context kind None and a boundary flag or confirm_anchored:
  // the whole pattern, for candidates that fail the flags or the
  // confirmation.
  std::shared_ptr<const EdgeRegex> edge_regex;
};

// Whether two patterns test the same four boundary flags; with `written`,
// the edges they stand for as written too.
inline bool same_flags(const PatternCondition& a, const PatternCondition& b, bool written = false) {
  return a.word_start == b.word_start && a.word_end == b.word_end && a.nonword_start == b.nonword_start &&
         a.nonword_end == b.nonword_end && (!written || a.written == b.written);
}

// A pattern (or one chunk of a very large alternation) that only the
// backtracking engine runs.
struct FallbackMatcher {
  explicit FallbackMatcher(BacktrackProgram p) : program(std::move(p)) {}

  BacktrackProgram program;
  // Linear-time regex that finds candidate starts for `program`; absent when
  // the engine refused the candidate text.
  std::optional<vk::regex::Regex> candidate;
  // The candidate of the pattern's whole alternation, unsplit, shared by
  // the pattern's chunks, which follow one another in
  // CompiledRegexSet::fallbacks: it matches where one of the chunks'
  // candidates matches, so one scan of it finds where each chunk's next
  // candidate may start, which an anchored search of that chunk's candidate
  // there tells, where a scan per chunk would read the whole text once per
  // chunk. Absent for a pattern of one chunk, and where a candidate is
  // absent, the whole candidate does not compile or some candidate may
  // match the empty string.
  struct ChunkUnion {
    vk::regex::Regex candidates;
    // The bytes a match through the pattern's alternative that holds the
    // split group can begin with (split_alternative's first bytes). At a
    // start whose byte is none of them that alternative fails in every
    // chunk before it reads the group, so every chunk's candidate and
    // program give the same answer there, which the first chunk's search
    // keeps for the later ones (each program's answer there is that of its
    // run over the whole text, whatever window it ran on first). Absent
    // where the pattern is not such an alternation, or its chunks do not
    // check a candidate alike (a leading look-behind, or atomic groups in
    // some of them only).
    std::optional<std::bitset<256>> split_first;
  };
  std::shared_ptr<const ChunkUnion> chunk_union;
  // Whether this is the first chunk of its pattern.
  bool first_chunk = false;
  // Bytes of context given to `program` on each side of a candidate:
  // 2 x chunk length, clamped to 256..8192.
  std::uint64_t window = 256;
  // Whether the chunk holds an atomic group: its candidate (the group read
  // as a plain group) may end far before the match or where the match goes
  // on, so `program` checks a candidate over the whole text.
  bool atomic = false;
  bool word_start = false;
  bool word_end = false;
  bool nonword_start = false;
  bool nonword_end = false;
  WrittenEdges written;
  // The chunk's leading look-behind when it tests one character class: no
  // match starts where that class test fails, so such candidates are
  // dropped without running `program`.
  std::optional<ContextSide> lead;
  // The chunk's other leading positive look-behinds whose body the
  // linear-time engine runs and whose matches are at most `reach` bytes
  // long: a match of the chunk starts only where each body has a match
  // within the `reach` bytes before the start, which one short search
  // tells before `program` runs (most candidates of a pattern that wants a
  // keyword before a number fail there).
  struct LeadBody {
    vk::regex::Regex body;
    std::size_t reach = 0;
  };
  std::vector<LeadBody> lead_bodies;
  // The chunk with its edges put back and its look-arounds as sets: what a
  // search falls back on once the candidates' rejections have read the
  // text again too often (a run every candidate of which reads to its end).
  // Absent when the chunk cannot be written so.
  std::shared_ptr<const LookaroundSets> linear;
  // The chunk without its edges, its look-arounds as sets: searched in
  // place of `linear` with the edges' flags as the offsets a match may
  // start and end at, so that the edges follow the set's boundary rule
  // alone. Absent when the chunk has no edges or cannot be written so.
  std::shared_ptr<const LookaroundSets> bare;
  std::uint32_t pattern = 0;
  // The chunk text and candidate text, for dumps.
  std::string text;
  std::string candidate_text;
};

// Patterns compiled for one-pass multi-pattern search. Immutable after
// compilation; searched from many threads at once. Every caller pattern is
// in exactly one of plain_conditions, conditioned_conditions and fallbacks
// (a fallback pattern possibly several times, once per chunk).
struct CompiledRegexSet {
  // Multi-pattern regex over plain_texts; pattern id i is plain_conditions[i].
  std::optional<vk::regex::Regex> plain_set;
  // Multi-pattern regex over conditioned_texts.
  std::optional<vk::regex::Regex> conditioned_set;
  // The conditioned texts with the ASCII-rule boundaries of confirm_anchored
  // patterns left out, every start where such a pattern can match: searched
  // in place of conditioned_set on text that is not all ASCII, where the
  // ASCII rule would miss starts ("(?i)\b\w+\b" over "\u00c9douard").
  // Absent when no conditioned pattern has confirm_anchored.
  std::shared_ptr<const EdgeRegex> conditioned_wide;
  // The conditioned texts as conditioned_wide holds them, with no
  // look-ahead taken as a character: searched in place of both on text
  // that is not valid UTF-8, where an ill-formed byte after a core is no
  // character a taken "(?!" class lets follow, while the look-ahead holds
  // there. Absent when no pattern has taken_regex.
  std::shared_ptr<const EdgeRegex> conditioned_untaken;
  // The plain and conditioned texts compiled, for a set whose prepared
  // (dense) regexes cannot take a text's segmented word edges (see
  // vk::regex::WordEdges): searched in their place on such text. Absent
  // otherwise.
  std::shared_ptr<const EdgeRegex> plain_compiled;
  std::shared_ptr<const EdgeRegex> conditioned_compiled;
  std::vector<PatternCondition> plain_conditions;
  std::vector<PatternCondition> conditioned_conditions;
  std::vector<FallbackMatcher> fallbacks;
  // The plain patterns whole (edges as \b assertions under the set's rule),
  // in plain set order: the leftmost-first answer of the plain set from a
  // rejected candidate on. Absent when there is no plain pattern.
  std::shared_ptr<const EdgeRegex> plain_whole;
  // Each text of plain_whole alone, in the same order: where a search marks
  // the starts of each pattern (one backward pass each) and asks a pattern
  // at a marked start. Compiled at a search's first use, once for all
  // threads; one the engine refuses alone gives nullptr for good.
  std::vector<std::shared_ptr<const EdgeRegex>> plain_alone;
  // The conditioned patterns whole (their stripped edges put back under
  // the set's rule, their look-arounds as sets), in conditioned set order: the answer of the
  // conditioned source from the offset on where its rejected candidates
  // have read the text again too often. Absent when one of them cannot be
  // written so.
  std::shared_ptr<const LookaroundSets> conditioned_linear;
  // The same without their edges (see FallbackMatcher::bare), for a
  // source whose patterns share their flags.
  std::shared_ptr<const LookaroundSets> conditioned_bare;
  // For a source whose patterns' flags differ: conditioned_bare with each
  // pattern between the sets of its own start and end flags, set j after
  // the looks standing for conditioned_edge_flags[j]. So every match the
  // sets' search finds passes its own pattern's flags under the set's
  // boundary rule, where the engine's \b at the edges may read a
  // character otherwise ("\u00b2" is a number but no \w). Absent when the
  // flags are shared or conditioned_bare is.
  std::shared_ptr<const LookaroundSets> conditioned_edged;
  std::vector<EdgeFlags> conditioned_edge_flags;
  // The runs of decimal digits (\d: Nd) the plain set's matches begin
  // with, when every plain pattern needs a word edge at its start (under
  // the Unicode rule) and its core begins every match with one or more
  // decimal digits: every match that passes its flags then starts a run of
  // them that follows no word character, of a length `lengths` holds (bit
  // k for k < 63 digits, bit 63 for 63 or more), and a search given the
  // text's digit runs (TextFacts::digit_runs) asks the plain set at those
  // alone. Absent otherwise.
  // Per length, `after` holds the codes (TextFacts::DigitRun::after) of
  // what may follow such a run when a match begins with it: a match that
  // reads the whole run and goes on with a character that is no digit
  // leaves only that character's first bytes.
  struct DigitLead {
    using AfterCodes = std::array<std::uint64_t, 3>;
    // Every code (TextFacts::kAfterCodes of them).
    static constexpr AfterCodes kAnyAfter{~std::uint64_t{0}, ~std::uint64_t{0}, 3};
    std::uint64_t lengths = 0;
    std::array<AfterCodes, 64> after{};
    // Whether a run of `chars` digits followed by `after_code` may begin a
    // match.
    bool admits(std::uint32_t chars, std::uint8_t after_code) const {
      const std::uint32_t k = std::min<std::uint32_t>(chars, 63);
      return ((lengths >> k) & 1) != 0 && ((after[k][after_code / 64] >> (after_code % 64)) & 1) != 0;
    }
    bool operator==(const DigitLead&) const = default;
  };
  std::optional<DigitLead> digit_lead;
  std::uint64_t pattern_count = 0;
  std::uint32_t pattern_count_u32 = 0;
  // Some plain or conditioned condition has none of the four boundary flags.
  bool any_unflagged = false;
  // At least two plain and conditioned conditions whose flags are not all
  // the same.
  bool flags_differ = false;
  // Some plain or conditioned pattern holds a \b or \B besides its edges
  // (a look-ahead body's included): on segmented text the searches then
  // need the text's word edges even when no pattern has a boundary flag.
  bool inner_word_boundaries = false;
  // Some plain pattern with a boundary flag has a core that may match the
  // empty string: its empty candidate where the last match ended must have
  // its flags tested, which the candidates' iteration would pass over.
  bool plain_empty_flagged = false;
  // Word boundaries follow the Unicode rule (with UAX #29 segmentation for
  // complex scripts); false: the ASCII rule.
  bool unicode_word_boundaries = false;
  // The final texts of the two sets, in set order.
  std::vector<std::string> plain_texts;
  std::vector<std::string> conditioned_texts;

  // Readable listing of the classification, for debugging and tests.
  std::string dump() const;
};

// Compiles `patterns` (texts of the dialect). `whole_words` requires word
// boundaries at both match edges; `unicode_word_boundaries` selects the
// Unicode boundary rule. Errors: U32Range ("Pattern count"), PatternCompile
// (caller index, the reader's or backtracking engine's message), SetCompile
// when the linear-time engine refuses a set as a whole.
std::expected<CompiledRegexSet, RegexSetError> compile_regex_set(std::span<const std::string> patterns,
                                                                 bool whole_words,
                                                                 bool unicode_word_boundaries);

// What a set search reads of a text before its patterns, found in passes
// over the whole text: a caller that searches one text with many sets, or
// windows of it, finds them once and hands them to every search.
//
//   const TextFacts facts = TextFacts::of(text);
//   auto found = regex_set_find(*set, text, &facts);
//   const TextFacts inner = facts.window(text, 10, 200);
//   auto in_window = regex_set_find(*set, text.substr(10, 190), &inner);
class TextFacts {
 public:
  static TextFacts of(std::string_view text);
  // The facts of text[start, end) (a window in the text these facts are
  // of, start <= end <= text.size()): taken from these where they follow
  // (an ASCII text, one without complex-script characters or characters
  // the word rules read differently, valid UTF-8 cut at character
  // boundaries), found in the window's bytes otherwise.
  TextFacts window(std::string_view text, std::size_t start, std::size_t end) const;

  bool ascii() const noexcept { return ascii_; }
  // A character of a script whose words only UAX #29 segmentation delimits
  // (Thai, Lao, Myanmar, Khmer, kana, CJK, Hangul).
  bool complex_script() const noexcept { return complex_; }
  // A character that is a word character to one of the Unicode boundary
  // rule and the linear-time engine's \w only; found only when the text
  // holds no complex-script character (false otherwise).
  bool chars_differ() const noexcept { return chars_differ_; }
  bool valid_utf8() const noexcept { return valid_utf8_; }
  // The size of the text these facts are of: a search handed facts of a
  // text of another size finds the text's own instead.
  std::size_t size() const noexcept { return size_; }
  // The text's case-folded form, for the case-folding literal searches of
  // it (the rows' prefilters), found on first use and shared by copies of
  // these facts; a window's facts have none (nullptr).
  const vk::search::TextFold* fold() const noexcept { return fold_.get(); }

  // A run of decimal digits (\d: Nd, well-formed characters) that no word
  // character (\w) comes right before: the offset of its first byte and
  // its length in characters (kMaxRunChars for a longer run). The runs
  // that a digit-led row of a set can match from
  // (CompiledRegexSet::digit_lead). `after`: what follows the run, an ASCII
  // byte as itself, kAfterNonAscii for any byte from 0x80 up, kAfterEnd at
  // the text's end. Eight bytes a run: a text of numbers has a run every
  // few bytes.
  static constexpr std::uint8_t kAfterNonAscii = 128;
  static constexpr std::uint8_t kAfterEnd = 129;
  static constexpr std::size_t kAfterCodes = 130;
  static constexpr std::uint32_t kMaxRunChars = (std::uint32_t{1} << 24) - 1;
  struct DigitRun {
    std::uint32_t start = 0;
    std::uint32_t chars : 24 = 0;
    std::uint32_t after : 8 = kAfterEnd;
    bool operator==(const DigitRun&) const = default;
  };
  struct DigitRuns {
    // In text order.
    std::vector<DigitRun> runs;
    // The runs' indices ordered by their length (k digits for k < 63, 63
    // or more last) and then the code after them, each such key's in text
    // order. Length k's are by_key[length_begin[k], length_begin[k + 1]);
    // within a length that has runs, those of code c begin at
    // key_begin[k * kAfterCodes + c] (entries of lengths without runs
    // are not kept). None of the three is filled for a text of a few
    // runs (at most 16), which are asked one by one.
    std::vector<std::uint32_t> by_key;
    std::array<std::uint32_t, 65> length_begin{};
    std::vector<std::uint32_t> key_begin;
    // How many runs the lead admits, and their indices in text order.
    std::size_t count(const CompiledRegexSet::DigitLead& lead) const;
    std::vector<std::uint32_t> admitted(const CompiledRegexSet::DigitLead& lead) const;
    // The same indices when the lead admits at most `most` runs, nullopt
    // when it admits more: one walk where asking count() first would walk
    // the runs again.
    std::optional<std::vector<std::uint32_t>> admitted_within(const CompiledRegexSet::DigitLead& lead,
                                                              std::size_t most) const;
  };
  // Every such run of `text`, which must be the text these facts are of:
  // found on their first use, from any thread (the first caller finds them,
  // the others wait), and shared by copies of these facts. nullptr for a
  // window's facts and for a text of 4 GiB or more.
  const DigitRuns* digit_runs(std::string_view text) const;

  // The candidate starts of `screen` in `text` (SharedScreen::starts),
  // which must be the text these facts are of: found on their first use,
  // from any thread, once per screen, and shared by copies of these facts.
  // On ill-formed text and text with chars_differ the screen is told the
  // odd spans, around which its union's \b may not be the members' edges
  // (SharedScreen::starts). nullptr for a window's facts, for a text the
  // screen hands back and for one it does not screen: complex_script, whose
  // segments may put any edge of the text elsewhere than the engine's \b.
  const ScreenStarts* screen_starts(const SharedScreen& screen, std::string_view text) const;

 private:
  // Only `of` and `window` make facts, so none claims a text it never read.
  TextFacts() = default;

  std::size_t size_ = 0;
  bool ascii_ = true;
  bool complex_ = false;
  bool chars_differ_ = false;
  bool valid_utf8_ = true;
  std::shared_ptr<const vk::search::TextFold> fold_;
  // Found once, on first use (digit_runs).
  struct DigitRunsOnce {
    QuickOnce once;
    DigitRuns found;
  };
  std::shared_ptr<DigitRunsOnce> digit_runs_;
  // Per screen asked, found once (screen_starts); keyed by the screen's
  // address, which outlives the call these facts serve.
  struct ScreenCache {
    struct Entry {
      const SharedScreen* screen = nullptr;
      QuickOnce once;
      std::optional<ScreenStarts> starts;
    };
    std::mutex mutex;  // guards `entries`, not what an entry holds
    std::vector<std::unique_ptr<Entry>> entries;
    // The text's odd spans (OddSpan), found once for every screen, on the
    // first ask of a text that is ill-formed or whose word characters the
    // two rules read differently.
    QuickOnce odd_once;
    std::vector<OddSpan> odd;
  };
  std::shared_ptr<ScreenCache> screens_;
};

// Every accepted match as packed (pattern, start, end) triples. Fails only
// with U32Range ("Match start offset" / "Match end offset"). `facts`, when
// given, must be TextFacts::of(text) (or a window's, TextFacts::window):
// the search then skips its own passes over the text for them.
// `seat`, when given, is the set's seat at a shared screen (share_screens):
// with `facts` the set then asks itself at the screen's candidate starts
// where the screen takes the text, with the same matches.
std::expected<PackedSearchResult, RegexSetError> regex_set_find(const CompiledRegexSet& set,
                                                                std::string_view text,
                                                                const TextFacts* facts = nullptr,
                                                                const ScreenSeat* seat = nullptr);

// True when regex_set_find would report at least one match; stops at the
// first.
bool regex_set_is_match(const CompiledRegexSet& set, std::string_view text, const TextFacts* facts = nullptr);

}  // namespace vk::regex_set
