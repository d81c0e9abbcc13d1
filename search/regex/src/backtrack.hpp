// Bounded backtracking over the forward NFA: a depth-first walk of the ways
// from one anchored start, in priority order, that visits each (state,
// offset) pair once. The first way that reaches a match state is the one the
// PikeVM reports for the same search, with the same capture slots: both
// keep, at each offset, only the highest-priority way into each state.
// Memory is one bit per state and offset of the span, so it serves short
// spans already known to hold a match (captures after a DFA found it),
// where it spares the PikeVM's per-byte thread lists and slot copies.
//
//   BacktrackCache cache;
//   if (backtrack_fits(nfa, search)) pid = backtrack_search(nfa, cache, search, slots);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "nfa.hpp"
#include "pikevm.hpp"

namespace vk::regex::detail {

// The most visited bits (states times offsets of the span) a search may
// need; a larger search goes to the PikeVM.
inline constexpr std::size_t kMaxBacktrackBits = std::size_t{256} << 10;

struct BacktrackCache {
  // One bit per (state, offset - start): set once the walk has been there.
  std::vector<std::uint64_t> visited;
  // Ways still to try (`restore` false: state `id_or_slot` at offset
  // `value`), or capture slots to give back their value once the ways after
  // them failed: the PikeVM's closure frames.
  std::vector<PikeCache::Frame> stack;
};

// Whether backtrack_search takes `search`: an anchored search (no
// Input::match_starts, not earliest) whose span fits kMaxBacktrackBits.
bool backtrack_fits(const Nfa& nfa, const PikeSearch& search);

// The search pike_search would run, answered by backtracking: on a match
// returns its pattern and fills `slots` (search.nslots entries, kNoPos for
// groups that did not take part). Requires backtrack_fits.
std::optional<std::uint32_t> backtrack_search(const Nfa& nfa, BacktrackCache& cache, const PikeSearch& search,
                                              std::vector<std::size_t>& slots);

}  // namespace vk::regex::detail
