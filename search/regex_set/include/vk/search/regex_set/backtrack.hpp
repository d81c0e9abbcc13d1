// The backtracking engine: PCRE2 behind the dialect translator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vk::regex {
class PositionSet;
}  // namespace vk::regex

namespace vk::regex_set {

// The word edges of a subject by the caller's own rule (word segmentation,
// say): a program's Unicode \b holds at subject offset p exactly when `set`
// holds `base` + p, its \B exactly elsewhere. `base` is where the subject
// starts in the text the set describes.
struct SubjectEdges {
  const vk::regex::PositionSet* set = nullptr;
  std::size_t base = 0;
};

// Steps PCRE2 may take for one match attempt before it gives up.
inline constexpr std::uint32_t kBacktrackLimit = 1'000'000;
// Deepest group nesting a pattern may have.
inline constexpr std::uint32_t kNestingLimit = 250;
// Heap one match attempt may use for its backtracking frames, in KiB
// (PCRE2's own default is 20 GB).
inline constexpr std::uint32_t kBacktrackHeapLimitKib = 64 * 1024;

// Why a pattern could not become a backtracking program. Kinds without
// values carry None; message() is the text a compile failure quotes.
//
//   BacktrackError::invalid_backreference(2).message();
//   // "invalid backreference: no group 2"
class BacktrackError {
 public:
  enum class Kind : std::uint8_t {
    Syntax,                // Reason: the dialect reader's message
    RepeatTooLarge,        // RepeatCount: a count beyond PCRE2's own limit
    InvalidBackreference,  // Group: a reference to a group the pattern lacks
    Pcre2,                 // Pcre2Code: PCRE2 refused the printed pattern
    OutOfMemory,           // None: a PCRE2 context could not be allocated
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Reason {
    std::string reason;
    friend bool operator==(const Reason&, const Reason&) = default;
  };
  struct RepeatCount {
    std::uint64_t count = 0;  // the larger bound of the repetition
    std::uint64_t limit = 0;
    friend bool operator==(const RepeatCount&, const RepeatCount&) = default;
  };
  struct Group {
    std::uint64_t group = 0;  // the referenced group number
    friend bool operator==(const Group&, const Group&) = default;
  };
  struct Pcre2Code {
    int code = 0;  // PCRE2's compile error code
    friend bool operator==(const Pcre2Code&, const Pcre2Code&) = default;
  };
  using Values = std::variant<None, Reason, RepeatCount, Group, Pcre2Code>;

  static BacktrackError syntax(std::string reason) { return {Kind::Syntax, Reason{std::move(reason)}}; }
  static BacktrackError repeat_too_large(std::uint64_t count, std::uint64_t limit) {
    return {Kind::RepeatTooLarge, RepeatCount{count, limit}};
  }
  static BacktrackError invalid_backreference(std::uint64_t group) {
    return {Kind::InvalidBackreference, Group{group}};
  }
  static BacktrackError pcre2(int code) { return {Kind::Pcre2, Pcre2Code{code}}; }
  static BacktrackError out_of_memory() { return {Kind::OutOfMemory, None{}}; }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const BacktrackError&, const BacktrackError&) = default;

 private:
  BacktrackError(Kind kind, Values values) : kind_(kind), values_(std::move(values)) {}

  Kind kind_;
  Values values_;
};

// Outcome of one run of a backtracking program.
struct BacktrackResult {
  enum class Kind : std::uint8_t {
    Match,    // a match at [start, end)
    NoMatch,  // no match at or after the starting position
    Error,    // the engine gave up (match limit, heap limit)
  };
  Kind kind = Kind::NoMatch;
  std::size_t start = 0;
  std::size_t end = 0;
  // A run told that more text follows its subject (match_at's
  // `more_follows`) that read up to the subject's end, or tested an
  // assertion there (\b, \B, $, \z, a look-ahead): its answer may not be
  // the longer text's, and it reports NoMatch with this set.
  bool reached_end = false;
};

// Which engine a run of a validated subject takes. The JIT counts its steps
// against the limit differently from the interpreter, so where the limit
// decides an answer (a run that gives up fails the caller) the two can
// differ: a caller that must give up exactly where the interpreter does
// asks for the interpreter.
enum class BacktrackEngine : std::uint8_t {
  Fastest,      // the JIT's machine code, the interpreter where it gives up
  Interpreter,  // the interpreter alone
};

// What a program's linear twin settles about the match at one start (see
// BacktrackProgram::settled_match_at).
struct SettledMatch {
  enum class Kind : std::uint8_t {
    Unsettled,  // only a run of the program tells
    NoMatch,    // no match starts there
    Match,      // the match ends at `end`
  };
  Kind kind = Kind::Unsettled;
  std::size_t end = 0;
};

// The classes of code points that a program's runs cannot tell apart (see
// BacktrackProgram::subject_classes): each character of a subject stands
// for its class, and two valid UTF-8 subjects whose characters fall in the
// same classes, one for one, make the interpreter take the same steps.
// Every class id is below kMaxClasses, so that a key can spell one in at
// most two bytes of seven and eight bits.
struct SubjectClasses {
  static constexpr std::uint16_t kMaxClasses = 0x8000;
  std::array<std::uint16_t, 128> ascii{};  // the class of each ASCII code point
  // Code points from 128 up, as runs: the class of c is ids[k] for the last
  // k with starts[k] <= c (starts[0] is 128).
  std::vector<char32_t> starts;
  std::vector<std::uint16_t> ids;
  // By class id: whether some set a step tests holds the class. A character
  // of a class that none holds passes no step, so a run anchored before it
  // never reads past it.
  std::vector<bool> tested;

  std::uint16_t of(char32_t c) const noexcept;
};

// A compiled backtracking program. Immutable and shared: copies refer to the
// same compiled code, and runs from several threads at once are safe (each
// thread runs on match state of its own, kept from one run to the next).
class BacktrackProgram {
 public:
  // Compiles a pattern of the dialect; `backtrack_limit` bounds the steps of
  // each match attempt. The error is the translator's or PCRE2's.
  static std::expected<BacktrackProgram, BacktrackError> compile(std::string_view pattern,
                                                                 std::uint32_t backtrack_limit = kBacktrackLimit);

  // Leftmost match at or after `from` in `subject`. Positions inside a UTF-8
  // sequence move forward to the next character; `from` beyond the subject
  // gives NoMatch. Ill-formed UTF-8 in the subject matches nothing (no
  // character class or literal accepts it) but is no error.
  // `subject_is_utf8` skips PCRE2's own validation pass (which costs the
  // subject's length per call) when the caller has validated the subject.
  // `edges`, given with a valid UTF-8 subject, decide the Unicode \b and \B
  // (each asked through a PCRE2 callout, on machine code of its own made at
  // the first such run); without them the word-character rule does.
  BacktrackResult find(std::string_view subject, std::size_t from, bool subject_is_utf8 = false,
                       SubjectEdges edges = {}) const;

  // The match that starts exactly at `at` (the subject before `at` is still
  // seen by look-behind), or NoMatch. Same result as find() when find()
  // reports a match starting at `at`, but no later start is ever tried, so
  // verifying one candidate costs nothing beyond that candidate.
  // `more_follows`: the subject is a window of a longer text, and a run
  // whose answer may depend on where the window ends reports reached_end.
  BacktrackResult match_at(std::string_view subject, std::size_t at, bool subject_is_utf8 = false,
                           SubjectEdges edges = {}, BacktrackEngine engine = BacktrackEngine::Fastest,
                           bool more_follows = false) const;

  // The match that starts exactly at `at` in `text` (valid UTF-8, its
  // Unicode \b and \B by the word characters), as match_at finds it on the
  // whole text, where the program's linear twin settles it: the pattern
  // with its look-arounds left out, searched by the linear-time engine, and
  // each look-around tested where the twin's match puts it (see
  // look_edges.hpp; patterns with a look-around asked elsewhere have no
  // twin). The twin reads the text no further than `read_to`: an answer
  // that needs more is left unsettled. Where the program would give up at
  // its step limit on a start that the twin settles, the twin's answer is
  // the one the program would reach with no limit.
  SettledMatch settled_match_at(std::string_view text, std::size_t at, std::size_t read_to) const;

  // The classes of code points that no step of an interpreter run of the
  // program (match_at or find on a valid UTF-8 subject, without edges)
  // tells apart, or none. The PCRE2 pattern spells every character test
  // as a literal code point or a class of explicit ranges, and with no
  // start optimizations a run reads a character only to test it: two
  // characters in the same class pass the same tests, so a run's steps,
  // its answer (as a count of characters) and whether it gives up at the
  // limits depend on the subject only through its characters' classes and
  // positions. None for a pattern with back-references (they compare the
  // subject with itself), one that tests more than a few hundred distinct
  // sets or makes kMaxClasses classes, or a program that was not compiled
  // from a pattern of the dialect.
  std::optional<SubjectClasses> subject_classes() const;

  // The PCRE2 pattern text the program was compiled from (for dumps).
  const std::string& pcre2_pattern() const;

 private:
  struct Impl;
  struct Twin;
  explicit BacktrackProgram(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  // A program of PCRE2 pattern text printed by the translator from
  // `source` (empty: none kept), which `has_edges` tells whether it has a
  // Unicode \b or \B.
  static std::expected<BacktrackProgram, BacktrackError> from_printed(std::string printed,
                                                                      std::uint32_t backtrack_limit,
                                                                      std::string source = {},
                                                                      bool has_edges = false);
  BacktrackResult run(std::string_view subject, std::size_t from, bool anchored, bool subject_is_utf8,
                      SubjectEdges edges, BacktrackEngine engine, bool more_follows = false) const;
  std::shared_ptr<const Impl> impl_;
};

namespace detail {
// For tests: the largest allocation made for the match state the calling
// thread keeps between runs, 0 when it keeps none.
std::size_t thread_match_data_kept_bytes();
}  // namespace detail

}  // namespace vk::regex_set
