// Byte ranges of a text joined into their union, shared by the address
// detectors' window searches.
//
//   std::vector<Span> ranges = {{10, 20}, {0, 5}, {15, 30}};
//   auto apart = merge_ranges(std::move(ranges));  // {0, 5}, {10, 30}
#pragma once

#include <algorithm>
#include <vector>

#include "../sorted_runs.hpp"

namespace vk::core {

// The union of `ranges` (each with `start` and `end`, start <= end): by
// start, and every range that overlaps or touches the one before joined to
// it, so the ranges returned are apart and in text order.
template <class Range>
std::vector<Range> merge_ranges(std::vector<Range> ranges) {
  stable_sort_by_key(ranges, [](const Range& r) { return r.start; });
  std::vector<Range> out;
  for (const Range& r : ranges) {
    if (!out.empty() && r.start <= out.back().end) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace vk::core
