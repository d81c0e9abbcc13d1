// What every support-data part builder hands back, and the collections the
// parts are made of.
//
//   PartOutcome<ZoneData> zone = build_zone_data(section);
//   if (!zone) return std::unexpected(zone.error());
//   if (zone->data) use(zone->data->section_heading_patterns);  // absent: no section
//   std::printf("%llu items in %llu us\n", zone->item_count, zone->elapsed_us);
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include <vk/errors/core_error.hpp>

namespace vk::core {

// One built part: the data (null when the configuration has no such
// section), how many configured entries it was built from (each part defines
// its count; 0 without a section) and its build time in whole microseconds on
// the monotonic clock. The data is immutable and shared with every reader.
template <class T>
struct SupportPart {
  std::shared_ptr<const T> data;
  std::uint64_t item_count = 0;
  std::uint64_t elapsed_us = 0;
};

// A builder's result: the part, or the error that fails the whole build.
template <class T>
using PartOutcome = std::expected<SupportPart<T>, CoreError>;

// Strings ordered by their UTF-8 bytes, each once.
using OrderedWordSet = std::set<std::string, std::less<>>;

// Hash of strings that also looks up string_views without a copy.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Unordered string set for membership tests; lookups take string_view.
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

// The key of an answer that depends on one piece of configuration (by its
// address) and the bytes of a piece of text, for the per-text memos of pure
// tests. The hash reads the whole piece: pieces that share a long start
// would otherwise fall in one bucket.
template <class Owner>
struct OwnedBytesKey {
  const Owner* owner;
  std::string_view bytes;  // compared by its bytes
  bool operator==(const OwnedBytesKey&) const = default;
  struct Hash {
    std::size_t operator()(const OwnedBytesKey& k) const noexcept {
      return std::hash<std::string_view>{}(k.bytes) ^
             (std::hash<const void*>{}(k.owner) * std::size_t{0x9E3779B97F4A7C15});
    }
  };
};

}  // namespace vk::core
