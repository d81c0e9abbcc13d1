// The engine factory: a family's pattern list split by engine kind, the
// engines of one list, and the engine groups of a family built slot by slot.
//
// A family's engines are described once, as the walk over its non-empty
// engine lists in the order literal, regex, fuzzy; each list is one artifact
// slot. The same walk builds engines from patterns (no cursor), builds them
// and collects each slot's artifacts (collect mode), or restores them from
// supplied slots (load mode), so a collect build and a later load build of
// the same patterns meet the same slots in the same order.
//
//   auto lists = partition_patterns_by_engine(std::move(patterns));
//   auto built = build_slot_engines(std::move(*lists), options, nullptr, false);
//   EngineGroups groups = std::move(built->groups);
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/search/engine.hpp>
#include <vk/search/literal_artifact.hpp>
#include <vk/search/regex_engine.hpp>

namespace vk::prepared {

using vk::search::ArtifactMode;
using vk::search::SearchEngineError;

// ---------------------------------------------------------------- literal artifacts

// The options of one literal matcher build.
using vk::search::LiteralOptions;

// One collected or supplied literal artifact; the option fields are the
// options requested from the build.
struct LiteralArtifactEntry {
  std::string bytes;
  std::uint64_t fingerprint = 0;
  bool normalize = false;
  bool whole_word = false;
  bool unicode_word_chars = true;
  std::uint8_t identity = 0;  // 1: built for an identity literal engine
  friend bool operator==(const LiteralArtifactEntry&, const LiteralArtifactEntry&) = default;
};

// The literal side of an engine build's artifacts; in load mode `next` only grows.
struct LiteralArtifactCursor {
  ArtifactMode mode = ArtifactMode::Build;
  std::vector<LiteralArtifactEntry>* collected = nullptr;  // Collect: the caller's list
  std::span<const LiteralArtifactEntry> supplied;          // Load
  std::uint64_t next = 0;                                  // Load: next entry to take
};

// Every literal matcher of an engine build is made here, through the cursor:
// built (Build), built with its artifact appended (Collect), or restored from
// the next supplied entry after checking that it was built from these
// patterns and options (Load).
std::expected<vk::search::LiteralMatcher, SearchEngineError> build_literal_artifact(
    std::vector<std::string> patterns, const LiteralOptions& options, bool identity, LiteralArtifactCursor& cursor);

// The next supplied entry of a load cursor, restored. The cursor advances
// also when the entry's bytes are then refused.
struct RestoredLiteralArtifact {
  vk::search::LiteralMatcher matcher;
  std::uint64_t index = 0;               // the entry's index in the cursor
  const LiteralArtifactEntry* entry = nullptr;
  std::uint32_t pattern_count = 0;       // the artifact's
};
std::expected<RestoredLiteralArtifact, SearchEngineError> read_literal_artifact(LiteralArtifactCursor& cursor);

// Restores the next `parts` entries of a load cursor on scoped workers:
// restore(i, at) runs with `at` a copy of the cursor positioned at entry
// next + i. Restoring an automaton costs time in proportion to its states,
// so the parts of a large dictionary are restored side by side. The first
// failure in part order is returned, as a loop over the parts would; on
// success the cursor has moved past all of them.
using LiteralPartRestore = std::function<std::expected<void, SearchEngineError>(std::size_t, LiteralArtifactCursor&)>;
std::expected<void, SearchEngineError> restore_literal_parts(LiteralArtifactCursor& cursor, std::size_t parts,
                                                             const LiteralPartRestore& restore);

// The prepared artifacts of one engine slot, in the order its build used them.
struct EngineArtifactRecord {
  std::vector<LiteralArtifactEntry> literal_artifacts;
  std::vector<std::string> regex_artifacts;  // prepared regex containers
  friend bool operator==(const EngineArtifactRecord&, const EngineArtifactRecord&) = default;
};

// ---------------------------------------------------------------- engine lists

// A pattern of one engine list. Plain regex patterns arrive as
// RegexWithOptions with every option absent (lazy false).
using ListPattern = std::variant<CoreSearchPattern::Literal, CoreSearchPattern::LiteralWithOptions,
                                 CoreSearchPattern::RegexWithOptions, CoreSearchPattern::Fuzzy>;

// `indexes[i]` is the position of `patterns[i]` in the family's input list;
// it becomes the group's pattern map.
struct EngineList {
  std::vector<ListPattern> patterns;
  std::vector<std::uint32_t> indexes;
  bool empty() const noexcept { return patterns.empty(); }
};

struct EngineLists {
  EngineList literal;
  EngineList regex;
  EngineList fuzzy;
};

// Splits a family's patterns by engine kind, keeping input order.
std::expected<EngineLists, CoreError> partition_patterns_by_engine(CoreSearchPatterns patterns);

// The options of one list build.
struct EngineBuildOptions {
  std::uint32_t regex_measure_limit = 50;  // a regex measuring more gets an engine of its own
  bool unicode_words = true;
  bool whole_words = false;
  bool regex_omit_artifacts = false;
  bool normalize_diacritics = false;
  bool case_insensitive = false;
  bool overlap_all = false;        // keep overlapping matches; one engine per regex; order by start
  bool identity_literals = false;  // an all-Literal list may become one identity engine
};

enum class ListKind : std::uint8_t { Literal = 0, Regex = 1, Fuzzy = 2 };
// The options a family's list of `kind` is built with.
EngineBuildOptions list_build_options(const CoreSearchOptions& family, ListKind kind);

// One engine's build, when measurements are asked for.
struct EngineMeasurement {
  std::uint64_t engine_index = 0;
  std::optional<std::uint32_t> first_pattern;  // pattern value of the engine's first pattern
  std::uint64_t pattern_count = 0;
  std::uint64_t elapsed_us = 0;
  std::uint64_t literal_artifact_count = 0;
  std::uint64_t literal_artifact_bytes = 0;
  std::uint64_t regex_artifact_count = 0;
  std::uint64_t regex_artifact_bytes = 0;
  SearchKind kind = SearchKind::Literal;
};

struct EngineListOutput {
  std::vector<vk::search::SearchEngine> engines;
  std::uint64_t pattern_count = 0;
  OnceFlag lazy_ready;  // set unless some regex engine holds a lazy set
  bool order_by_start = false;
  std::vector<EngineMeasurement> measurements;
};

// Splits split-identity literal lists into parts of this many patterns.
inline constexpr std::size_t kLiteralPartPatterns = 100000;

// Builds the engines of one list. Both cursors serve every engine of the
// list in build order: fuzzy, literal, light regex, heavy regex.
std::expected<EngineListOutput, SearchEngineError> build_list_engines(std::vector<ListPattern> list,
                                                                      const EngineBuildOptions& options,
                                                                      LiteralArtifactCursor& literal_cursor,
                                                                      vk::search::RegexArtifactCursor& regex_cursor,
                                                                      bool measure);

// ---------------------------------------------------------------- slots

// One engine build measurement as the family build reports it.
struct EngineBuildRecord {
  std::optional<std::uint64_t> engine_index;  // absent in a list record
  std::optional<std::uint32_t> pattern;       // first pattern through the list's indexes
  std::uint64_t group_index = 0;
  std::uint64_t pattern_count = 0;
  std::uint64_t artifact_count = 0;
  std::uint64_t artifact_bytes = 0;
  std::uint64_t elapsed_us = 0;
  SearchKind engine_kind = SearchKind::Literal;
  friend bool operator==(const EngineBuildRecord&, const EngineBuildRecord&) = default;
};

// The artifact slots of one family: Load takes supplied slots from `next`
// on; Collect appends one slot per non-empty list to `collected`.
struct ArtifactSlotCursor {
  ArtifactMode mode = ArtifactMode::Load;
  std::span<const EngineArtifactRecord> supplied;       // Load
  std::vector<EngineArtifactRecord>* collected = nullptr;  // Collect
  std::uint64_t next = 0;                                // Load: next slot to take
};

struct SlotBuild {
  EngineGroups groups;  // at most three: literal, regex, fuzzy
  std::vector<EngineBuildRecord> records;
};

// Builds the literal, regex and fuzzy list of a family as groups; without a
// cursor every list is built from its patterns.
std::expected<SlotBuild, CoreError> build_slot_engines(EngineLists lists, const CoreSearchOptions& options,
                                                       ArtifactSlotCursor* cursor, bool records);

// The artifacts of a family's engines, one record per non-empty engine
// list; the engines themselves are dropped.
std::expected<std::vector<EngineArtifactRecord>, CoreError> collect_family_artifacts(CoreSearchPatterns patterns,
                                                                                    const CoreSearchOptions& options);

// The literal engine of an identity list restored from supplied entries
// alone (no pattern texts): none or one engine, and the restored pattern
// count. Entries the restore does not need stay in the cursor.
struct RestoredLiteralEngines {
  std::vector<vk::search::SearchEngine> engines;
  std::uint64_t pattern_count = 0;
  bool order_by_start = false;
};
std::expected<RestoredLiteralEngines, SearchEngineError> load_literal_artifacts(LiteralArtifactCursor& cursor,
                                                                                 const EngineBuildOptions& options);

// The one literal group of a family whose patterns are not kept, restored
// from the family's first slot; `slot_count` slots were supplied in all.
std::expected<SlotBuild, CoreError> restore_literal_group(const CoreSearchOptions& options,
                                                          const EngineArtifactRecord& slot, std::uint64_t slot_count,
                                                          bool records);

// Builds a group from a list of patterns without artifacts (the common case
// of detector-owned matchers): partition, then build_slot_engines.
std::expected<EngineGroups, CoreError> build_engine_groups(CoreSearchPatterns patterns,
                                                           const CoreSearchOptions& options);

}  // namespace vk::prepared
