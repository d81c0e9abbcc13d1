// A stable sort by an unsigned integer key for long lists: the span lists of
// the detectors and the match lists of the search, whose comparison sorts
// were a large share of their stage.
//
//   stable_sort_by_key(spans, [](const Span& s) { return s.start; });
//   // the order of std::stable_sort by a.start < b.start
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk::text {

// Below this many elements, a key sort is a comparison sort.
inline constexpr std::size_t kMinRadixSorted = 64;

// std::stable_sort of `v` by key(a) < key(b), for an unsigned integer key:
// a least-significant-digit radix sort, 11 bits a pass, with as many passes
// as the largest key needs. Each pass is a stable counting sort, so elements
// of equal key keep their order; a list already in order is not moved.
template <class T, class Key>
void stable_sort_by_key(std::vector<T>& v, Key key) {
  if (v.size() < kMinRadixSorted) {
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
    return;
  }
  std::uint64_t largest = 0;
  bool in_order = true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint64_t k = key(v[i]);
    largest = std::max(largest, k);
    if (i > 0 && k < static_cast<std::uint64_t>(key(v[i - 1]))) in_order = false;
  }
  if (in_order) return;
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

}  // namespace vk::text
