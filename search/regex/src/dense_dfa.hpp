// Dense DFA: every state and transition of the determinized NFA, computed
// ahead of time (dense_build.cpp), stored in the engine's byte form
// (dense_format.cpp) and searched without a cache (dense_dfa.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "determinize.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"

namespace vk::regex::detail {

// The in-memory tables. Invariants (checked on load, true by construction
// after a build): every transition and start is a tagged id of a state in
// the table; state 0 is the dead state; match_pattern[s] < pattern_count for
// every match state s; state_count * stride <= kIdMask + 1.
struct DenseTables {
  // A transition or start: state index * stride, plus tag bits.
  static constexpr std::uint32_t kTagMatch = 1u << 28;  // the target is a match state
  static constexpr std::uint32_t kTagDead = 1u << 29;   // the target is the dead state
  static constexpr std::uint32_t kIdMask = kTagMatch - 1;
  static constexpr std::uint32_t kNoStart = 0xFFFFFFFFu;  // a start mode the DFA lacks
  // Match entry of a state that is no match state.
  static constexpr std::uint32_t kNoMatch = 0xFFFFFFFFu;

  bool reverse = false;
  bool unanchored_starts = false;
  bool pattern_starts = false;
  ByteClasses bytes;
  std::uint32_t pattern_count = 0;
  std::uint32_t state_count = 0;
  // state_count * stride entries.
  std::vector<std::uint32_t> trans;
  // By mode then start kind: 2 modes, plus one per pattern with
  // pattern_starts; kNoStart where a mode is absent. (Sized by what the
  // bytes hold, never by the pattern count alone.)
  std::vector<std::uint32_t> starts;
  // By state index: the pattern a match state reports, or kNoMatch.
  std::vector<std::uint32_t> match_pattern;

  std::uint32_t index_of(std::uint32_t id) const { return (id & kIdMask) / bytes.stride; }
  // Tag bits of a transition into state `index`.
  std::uint32_t tagged(std::uint32_t index) const {
    return index * bytes.stride | (index == 0 ? kTagDead : 0) | (match_pattern[index] != kNoMatch ? kTagMatch : 0);
  }
  bool has_mode(std::uint32_t mode) const {
    return mode < starts.size() / kStartKinds && starts[std::size_t{mode} * kStartKinds] != kNoStart;
  }
  std::size_t serialized_size() const;
};

// Determinizes `nfa` (forward: leftmost-first; reverse: all-matches) within
// the options' dense and determinization size limits.
std::expected<DenseTables, Error> build_dense(const Nfa& nfa, bool reverse, const Options& options);

// Whether `t` keeps the invariants stated on DenseTables (debug checks of a
// build and a load; walks every transition).
bool dense_tables_hold(const DenseTables& t);

std::string serialize_dense(const DenseTables& t);
std::expected<DenseTables, Error> deserialize_dense(const std::byte* data, std::size_t size);

// Forward search over [start, end) from start mode `mode`: the end of the
// leftmost-first match. A mode the DFA lacks gives NoMatch.
DfaResult dense_search_fwd(const DenseTables& t, std::string_view h, std::size_t start, std::size_t end,
                           std::uint32_t mode, bool earliest);
// Reverse search from `end` down to `start`, anchored at `end`: the smallest
// start of a match ending at `end`.
DfaResult dense_search_rev(const DenseTables& t, std::string_view h, std::size_t start, std::size_t end);

std::string dump_dense(const DenseTables& t);

}  // namespace vk::regex::detail
