// Lazy DFA: determinizes the NFA on demand while searching, caching states
// and transitions in a per-thread cache of bounded size.
//
// A DFA state is the ordered list of seed NFA states (the states the last
// byte led to, in priority order, so leftmost-first survives
// determinization) plus the look-behind context: whether the previous byte
// was a word byte or "\n", or the position is the haystack start. The
// epsilon closure of the seeds is taken when a transition is computed, once
// the next byte (the look-ahead) is known. Matches are therefore reported one
// byte late: a state is a match state when its predecessor's closure held a
// Match, so $ and \b at a match end are decided exactly.
//
// The state key is a flat byte string (flags, match pattern, seed ids), the
// form a dense, serializable DFA would store.
//
// Unicode word boundaries are decided on code points, not bytes: for an NFA
// that has them, every transition also carries one bit, whether such a
// boundary holds at the position, which the search computes from the
// haystack (decoding only where a neighbour byte is not ASCII).
//
// The DFA gives up (and the caller falls back to the PikeVM) when the cache
// is cleared too often for the progress made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nfa.hpp"
#include "pikevm.hpp"

namespace vk::regex::detail {

// A literal every match starts with; lets a search skip to candidates.
class Prefilter {
 public:
  explicit Prefilter(std::string needle) : needle_(std::move(needle)) {}
  // First occurrence at or after `from` that ends by `end`, or kNoPos.
  std::size_t find(std::string_view h, std::size_t from, std::size_t end) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
};

struct DfaCache {
  std::vector<std::uint32_t> trans;
  std::unordered_map<std::string, std::uint32_t> map;
  std::vector<const std::string*> keys;        // by state index
  std::vector<std::uint32_t> match_pattern;    // by state index
  std::vector<std::uint32_t> starts;
  std::uint32_t stride = 0;
  std::size_t memory = 0;
  std::uint32_t generation = 0;
  // Per search: cache clears and the progress at the last clear.
  unsigned clears = 0;
  std::size_t progress_at_clear = 0;
  SparseSet set1, set2;
  std::vector<StateId> stack;
  std::vector<StateId> seeds;
  std::string key;
  bool ready = false;
};

enum class DfaOutcome : std::uint8_t { NoMatch, Match, GaveUp };

struct DfaResult {
  DfaOutcome outcome = DfaOutcome::NoMatch;
  std::uint32_t pattern = 0;
  std::size_t pos = 0;
};

class LazyDfa {
 public:
  // `leftmost_first` false gives all-matches semantics (for reverse searches
  // that look for the leftmost start).
  LazyDfa(const Nfa& nfa, bool leftmost_first, std::size_t capacity);

  // Start modes: 0 unanchored, 1 anchored (all patterns), 2 + p pattern p.
  static constexpr std::uint32_t kUnanchored = 0;
  static constexpr std::uint32_t kAnchored = 1;

  // Forward search over [start, end): the end of the leftmost-first match.
  DfaResult search_fwd(DfaCache& cache, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       bool earliest, const Prefilter* prefilter) const;
  // Reverse search from `end` down to `start`, anchored at `end`: the
  // smallest start of a match ending at `end` (all-matches DFA).
  DfaResult search_rev(DfaCache& cache, std::string_view h, std::size_t start, std::size_t end,
                       std::uint32_t mode) const;

  // False when even a few states would not fit in the cache.
  bool usable() const { return usable_; }

 private:
  // State ids are state index * stride, tagged in the high bits.
  static constexpr std::uint32_t kTagMatch = 1u << 28;
  static constexpr std::uint32_t kTagDead = 1u << 29;
  static constexpr std::uint32_t kUnknown = 1u << 31;
  static constexpr std::uint32_t kIdMask = kTagMatch - 1;
  static constexpr std::uint32_t kGiveUp = 0xFFFFFFFFu;
  // Units: a byte, or kEoi past the haystack, plus kBoundary when a Unicode
  // word boundary holds at the position.
  static constexpr std::uint32_t kEoi = 256;
  static constexpr std::uint32_t kBoundary = 512;

  bool prepare(DfaCache& c) const;
  template <bool kUni>
  DfaResult fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                bool earliest, const Prefilter* prefilter) const;
  template <bool kUni>
  DfaResult rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode) const;
  std::uint32_t boundary_bit(std::string_view h, std::size_t at) const;
  void reset(DfaCache& c) const;
  std::uint32_t start_state(DfaCache& c, std::uint32_t mode, int kind) const;
  std::uint32_t next_state(DfaCache& c, std::uint32_t id, std::uint32_t unit, std::size_t progress) const;
  std::uint32_t intern(DfaCache& c, std::size_t progress) const;
  void closure(DfaCache& c, StateId id, std::uint8_t looks, SparseSet& set) const;
  // Builds the key of a state into c.key.
  void build_key(DfaCache& c, const std::vector<StateId>& seeds, bool is_match, std::uint32_t pattern,
                 std::uint8_t context) const;
  std::uint32_t column_of(std::uint32_t unit) const {
    const std::uint32_t u = unit & ~kBoundary;
    return (u == kEoi ? eoi_class_ : classes_[u]) + ((unit & kBoundary) ? half_ : 0);
  }
  // Start kind for the byte before a position (-1: none).
  int start_kind(int prev) const;

  const Nfa& nfa_;
  bool leftmost_first_;
  std::size_t capacity_;
  std::array<std::uint8_t, 256> classes_{};
  std::uint32_t eoi_class_ = 0;
  // Columns per boundary half: byte classes and EOI.
  std::uint32_t half_ = 0;
  std::uint32_t stride_ = 0;
  bool unicode_word_ = false;
  bool usable_ = true;
};

}  // namespace vk::regex::detail
