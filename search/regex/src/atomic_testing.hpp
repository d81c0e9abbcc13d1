// What the tests reach of AtomicRegex beyond its interface: its answers
// with each atomic group's outcomes kept in the least memory (each group's
// reach on the haystack measured first, whatever the haystack's size), so
// that short texts check the rings and the outcomes kept at the body's ends
// only, which the searches use on long texts alone.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vk/search/regex/atomic.hpp"

namespace vk::regex::detail {

struct AtomicTesting {
  static std::optional<AtomicRegex::Starts> starts_least_memory(const AtomicRegex& re, std::string_view haystack) {
    return re.starts_kept(haystack, nullptr, {}, true);
  }
  static std::optional<std::vector<bool>> match_starts_least_memory(const AtomicRegex& re,
                                                                    std::string_view haystack) {
    return re.match_starts_kept(haystack, nullptr, {}, true);
  }
};

}  // namespace vk::regex::detail
