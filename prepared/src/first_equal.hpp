// The first of each set of equal patterns, looked up by pattern text: the
// regex rows that are written alike are searched once, and both the engine
// groups and the rows-alone search find them so.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace vk::prepared::detail {

// Values (pattern or engine positions) kept by the text of their pattern.
// Patterns whose text is the same but whose options differ share a key, and
// only those are compared whole. The texts are borrowed: they must outlive
// the lookup.
class FirstEqualPatterns {
 public:
  // The first value kept under `text` for which `equal(value)` holds; when
  // none does, `value` is kept under `text` and returned.
  template <class Equal>
  std::size_t find_or_add(std::string_view text, std::size_t value, Equal&& equal) {
    for (auto [it, last] = by_text_.equal_range(text); it != last; ++it)
      if (equal(it->second)) return it->second;
    by_text_.emplace(text, value);
    return value;
  }

 private:
  std::unordered_multimap<std::string_view, std::size_t> by_text_;
};

}  // namespace vk::prepared::detail
