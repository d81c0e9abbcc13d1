// Stable sorts for the span lists of the address detectors: one for lists
// made of a few runs already in order (the findings come as one row per
// detector, each in text order), one by an integer key for long lists of
// many runs (vk/text/key_sort.hpp).
//
//   stable_sort_by_runs(spans, [](const Span& a, const Span& b) { return a.start < b.start; });
//   stable_sort_by_key(spans, [](const Span& s) { return s.start; });  // the same order
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vk/text/key_sort.hpp>

namespace vk::core {

// The sort by an integer key, shared with the search stage.
using vk::text::kMinRadixSorted;
using vk::text::stable_sort_by_key;

// Above this many runs in order, a list is sorted whole.
inline constexpr std::size_t kMaxMergedRuns = 64;

// std::stable_sort of `v` by `less`, done by merging the runs of `v` that are
// already in order when there are few. Merging neighbouring runs keeps equal
// elements in their order, as the stable sort does; a list in order is not
// moved at all.
template <class T, class Less>
void stable_sort_by_runs(std::vector<T>& v, Less less) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (less(v[i], v[i - 1])) bounds.push_back(i);
  }
  bounds.push_back(v.size());
  if (bounds.size() == 2) return;
  if (bounds.size() - 1 > kMaxMergedRuns) {
    std::stable_sort(v.begin(), v.end(), less);
    return;
  }
  const auto at = [&](std::size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    std::size_t k = 0;
    for (; k + 2 < bounds.size(); k += 2) {
      std::inplace_merge(at(k), at(k + 1), at(k + 2), less);
      merged.push_back(bounds[k + 2]);
    }
    if (k + 1 < bounds.size()) merged.push_back(bounds.back());  // an odd run left over
    bounds = std::move(merged);
  }
}

}  // namespace vk::core
