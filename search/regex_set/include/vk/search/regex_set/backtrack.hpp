// The backtracking engine: PCRE2 behind the dialect translator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace vk::regex_set {

// Steps PCRE2 may take for one match attempt before it gives up.
inline constexpr std::uint32_t kBacktrackLimit = 1'000'000;
// Deepest group nesting a pattern may have.
inline constexpr std::uint32_t kNestingLimit = 250;
// Heap one match attempt may use for its backtracking frames, in KiB
// (PCRE2's own default is 20 GB).
inline constexpr std::uint32_t kBacktrackHeapLimitKib = 64 * 1024;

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
};

// A compiled backtracking program. Immutable and shared: copies refer to the
// same compiled code, and runs from several threads at once are safe (each
// run allocates its own match state).
class BacktrackProgram {
 public:
  // Compiles a pattern of the dialect; `backtrack_limit` bounds the steps of
  // each match attempt. The error is the translator's or PCRE2's message.
  static std::expected<BacktrackProgram, std::string> compile(std::string_view pattern,
                                                              std::uint32_t backtrack_limit = kBacktrackLimit);

  // Leftmost match at or after `from` in `subject`. Positions inside a UTF-8
  // sequence move forward to the next character; `from` beyond the subject
  // gives NoMatch. Ill-formed UTF-8 in the subject matches nothing (no
  // character class or literal accepts it) but is no error.
  // `subject_is_utf8` skips PCRE2's own validation pass (which costs the
  // subject's length per call) when the caller has validated the subject.
  BacktrackResult find(std::string_view subject, std::size_t from, bool subject_is_utf8 = false) const;

  // The match that starts exactly at `at` (the subject before `at` is still
  // seen by look-behind), or NoMatch. Same result as find() when find()
  // reports a match starting at `at`, but no later start is ever tried, so
  // verifying one candidate costs nothing beyond that candidate.
  BacktrackResult match_at(std::string_view subject, std::size_t at, bool subject_is_utf8 = false) const;

  // The PCRE2 pattern text the program was compiled from (for dumps).
  const std::string& pcre2_pattern() const;

 private:
  struct Impl;
  explicit BacktrackProgram(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  BacktrackResult run(std::string_view subject, std::size_t from, bool anchored, bool subject_is_utf8) const;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vk::regex_set
