// A list read from outside input that keeps at most `Max` entries: entries
// past the limit are still read and checked, then counted and dropped, so a
// list over its limit costs no memory yet is reported at the point where the
// checks of its record call for it.
#pragma once

#include <cstddef>
#include <vector>

namespace vk::payloads {

template <class T, std::size_t Max>
struct BoundedList {
  static constexpr std::size_t kMax = Max;

  std::vector<T> items;   // the first Max entries, in input order
  std::size_t count = 0;  // entries read, kept or not

  bool over_limit() const noexcept { return count > Max; }
  void push_back(T value) {
    if (items.size() < Max) items.push_back(std::move(value));
    ++count;
  }

  bool operator==(const BoundedList&) const = default;
};

}  // namespace vk::payloads
