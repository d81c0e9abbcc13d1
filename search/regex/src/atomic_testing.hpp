// What the tests reach of AtomicRegex beyond its interface: its answers
// with each atomic group's outcomes kept in the least memory (every group,
// a ring or not, keeps only the offsets where a body begun further back may
// still end and drops the others after every offset, not once they have
// doubled), so that any text checks that no offset still read is dropped.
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
  // The most bytes the groups' outcomes held while AtomicRegex::starts
  // answered `haystack`, and the most they may hold on any haystack of
  // `size` bytes.
  static std::uint64_t peak_group_bytes(const AtomicRegex& re, std::string_view haystack) {
    std::uint64_t peak = 0;
    re.starts_kept(haystack, nullptr, {}, false, &peak);
    return peak;
  }
  static std::uint64_t most_group_bytes(const AtomicRegex& re, std::size_t size);
};

}  // namespace vk::regex::detail
