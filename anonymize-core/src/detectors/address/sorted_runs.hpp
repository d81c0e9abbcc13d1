// Stable sorts for the span lists of the address detectors: one for lists
// made of a few runs already in order (the findings come as one row per
// detector, each in text order), one by an integer key for long lists of
// many runs.
//
//   stable_sort_by_runs(spans, [](const Span& a, const Span& b) { return a.start < b.start; });
//   stable_sort_by_key(spans, [](const Span& s) { return s.start; });  // the same order
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk::core {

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

namespace vk::core {

// Below this many elements, a key sort is a comparison sort.
inline constexpr std::size_t kMinRadixSorted = 64;
// Up to this many runs in key order, a key sort merges them: two rounds of
// merges move each element fewer times than the radix passes do, and the
// span lists of a few rows (one detector's findings each, in text order)
// are often made of two.
inline constexpr std::size_t kMaxKeyMergedRuns = 4;

// std::stable_sort of `v` by key(a) < key(b), for an unsigned integer key:
// a list of a few runs already in key order is merged (stable_sort_by_runs),
// any other by a least-significant-digit radix sort, 11 bits a pass, with as
// many passes as the largest key needs. Each pass is a stable counting sort,
// so elements of equal key keep their order; the comparison sorts of the
// long finding lists were most of the time of building the span indexes.
template <class T, class Key>
void stable_sort_by_key(std::vector<T>& v, Key key) {
  const auto less = [&](const T& a, const T& b) {
    return static_cast<std::uint64_t>(key(a)) < static_cast<std::uint64_t>(key(b));
  };
  if (v.size() < kMinRadixSorted) {
    std::stable_sort(v.begin(), v.end(), less);
    return;
  }
  std::uint64_t largest = 0;
  std::size_t runs = 1;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint64_t k = key(v[i]);
    largest = std::max(largest, k);
    if (i > 0 && k < static_cast<std::uint64_t>(key(v[i - 1]))) ++runs;
  }
  if (runs == 1) return;
  if (runs <= kMaxKeyMergedRuns) {
    stable_sort_by_runs(v, less);
    return;
  }
  constexpr unsigned kDigitBits = 11;
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;
  std::vector<T> out(v.size());
  for (unsigned shift = 0; shift < 64 && (largest >> shift) != 0; shift += kDigitBits) {
    std::array<std::size_t, (std::size_t{1} << kDigitBits) + 1> next{};
    for (const T& x : v) ++next[((static_cast<std::uint64_t>(key(x)) >> shift) & kDigitMask) + 1];
    for (std::size_t d = 1; d < next.size(); ++d) next[d] += next[d - 1];
    for (T& x : v) out[next[(static_cast<std::uint64_t>(key(x)) >> shift) & kDigitMask]++] = std::move(x);
    v.swap(out);
  }
}

}  // namespace vk::core
