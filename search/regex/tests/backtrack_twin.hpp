// Test-only reference matcher: backtracking over code points on the HIR.
// Slow and obviously right; repetition follows the NFA's rules (counted
// copies, and an unbounded loop iteration that consumed nothing ends the
// path), or with EmptyIteration::EndsLoop the backtracking engine's.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "hir.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex::testing {

struct TwinResult {
  bool aborted = false;  // step budget exhausted: no verdict
  std::optional<Match> match;
};

// What an iteration of an unbounded loop that read nothing does.
enum class EmptyIteration {
  DeadEnd,   // the path ends there (the NFA's rule)
  EndsLoop,  // the loop is done: the path goes on after it (the backtracking engine's rule)
};

// Leftmost-first search of `text` (valid UTF-8) from byte `start`, patterns
// in priority order. `anchored`: the match must start at `start`.
TwinResult twin_search(const std::vector<const detail::Hir*>& patterns, std::string_view text, std::size_t start,
                       bool anchored = false, std::size_t budget = 2'000'000,
                       EmptyIteration empty = EmptyIteration::DeadEnd);

// Non-overlapping iteration with the engine's empty-match rule.
std::optional<std::vector<Match>> twin_find_all(const std::vector<const detail::Hir*>& patterns,
                                                std::string_view text);

}  // namespace vk::regex::testing
