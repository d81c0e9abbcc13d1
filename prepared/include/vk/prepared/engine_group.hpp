// Engine groups: the engines built for one slice of one pattern family, with
// the map from their local pattern numbers to the family's pattern indexes,
// and the search run that turns their matches into SearchMatch records.
//
//   std::span<const EngineGroup> groups = core.search_indexes.literals;
//   auto out = vk::prepared::run_prepared_search(groups, text, false);
//   if (!out) return std::unexpected(out.error());
//   for (const SearchMatch& m : out->matches) use(m.pattern, m.start, m.end);
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/search/engine.hpp>
#include <vk/search/shared_prefilters.hpp>

namespace vk::prepared {

using vk::core::CoreError;
using vk::core::SearchKind;

// A flag that is set at most once and never cleared. Setting and reading are
// safe from any thread; moving is only done while the owner is being built.
class OnceFlag {
 public:
  explicit OnceFlag(bool set = false) noexcept : value_(set) {}
  OnceFlag(OnceFlag&& other) noexcept : value_(other.value_.load(std::memory_order_acquire)) {}
  OnceFlag& operator=(OnceFlag&& other) noexcept {
    value_.store(other.value_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }
  bool is_set() const noexcept { return value_.load(std::memory_order_acquire); }
  void set() const noexcept { value_.store(true, std::memory_order_release); }

 private:
  mutable std::atomic<bool> value_;
};

struct IdentityPatternMap {  // i -> i for i < count
  std::uint64_t count = 0;
};
struct ExplicitPatternMap {  // i -> indexes[i]
  std::vector<std::uint32_t> indexes;
};

// Maps an engine's local pattern number to the pattern index the group reports.
struct PatternMap {
  using Identity = IdentityPatternMap;
  using Explicit = ExplicitPatternMap;
  std::variant<Identity, Explicit> map;

  std::uint64_t size() const noexcept;
  std::optional<std::uint32_t> lookup(std::uint64_t local) const noexcept;
};

// The engines of one slice of one family. Immutable after build except for
// `lazy_ready`, which is set once no engine still holds an uncompiled lazy
// regex set.
struct EngineGroup {
  std::vector<vk::search::SearchEngine> engines;  // position = engine index
  std::uint64_t pattern_count = 0;                 // length of the list the group was built from
  OnceFlag lazy_ready;
  bool order_by_start = false;  // true: keep every match, order by start; false: leftmost-longest
  PatternMap pattern_map;
  SearchKind kind = SearchKind::Literal;  // kind of the group's matches; names the group in errors
  // Empty, or per engine an earlier engine that finds exactly what it finds
  // but for the pattern number (the engine itself when none): two rows
  // written alike, each a regex engine of its own, are searched once (see
  // vk::search::search_engines_parallel).
  std::vector<std::uint32_t> same_engine;
  // The literal prefilters of the engines answered by one walk per text
  // (see vk::search::SharedPrefilters); null: each engine runs its own.
  std::shared_ptr<const vk::search::SharedPrefilters> shared_prefilters;
};
using EngineGroups = std::vector<EngineGroup>;

// One match handed to detectors: five u32 fields passed by value.
inline constexpr std::uint32_t kLiteralMatch = 0;
inline constexpr std::uint32_t kRegexMatch = 1;
inline constexpr std::uint32_t kFuzzyMatch = 2;
struct SearchMatch {
  std::uint32_t kind = kLiteralMatch;  // kLiteralMatch, kRegexMatch or kFuzzyMatch
  std::uint32_t pattern = 0;           // after the pattern map (family search adds the slice offset)
  std::uint32_t start = 0;             // UTF-8 byte offset, inclusive
  std::uint32_t end = 0;               // exclusive
  std::uint32_t distance = 0;          // fuzzy matches only: the edit distance; not to be read otherwise
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};
using SearchMatches = std::vector<SearchMatch>;

// The timing of one engine (or split-literal part) search, or of a group
// without engines.
struct GroupSearchRecord {
  std::optional<std::uint64_t> engine_index;  // part index of a split literal part, else the engine index
  std::optional<std::uint32_t> pattern;       // first pattern through the map, when it has one
  std::uint64_t group_index = 0;
  std::uint64_t pattern_count = 0;
  std::uint64_t match_count = 0;
  std::uint64_t elapsed_us = 0;
  SearchKind engine_kind = SearchKind::Literal;
  friend bool operator==(const GroupSearchRecord&, const GroupSearchRecord&) = default;
};

struct PreparedSearchOutput {
  SearchMatches matches;
  std::vector<GroupSearchRecord> engine_records;  // empty unless requested
};

// Searches every group over `text` (unchanged) in list order. Safe from any
// thread: groups are only read, apart from their one-time lazy_ready flag.
// `facts`: the text's (vk::regex_set::TextFacts::of); when not given and
// the groups search by two or more regex sets, found here once for all of
// them (a single set search finds its own).
std::expected<PreparedSearchOutput, CoreError> run_prepared_search(std::span<const EngineGroup> groups,
                                                                   std::string_view text,
                                                                   bool collect_engine_records,
                                                                   const vk::regex_set::TextFacts* facts = nullptr);

}  // namespace vk::prepared
