// Prepared engine artifacts: the engines of a configuration built once and
// written as bytes, then restored from those bytes instead of being built
// again.
//
//   auto bytes = prepare_search_artifacts_bytes(std::move(config_copy));       // CoreError
//   ...
//   auto loaded = load_prepared_search_from_artifacts(std::move(config), *bytes);  // CoreError
//   auto core = std::make_shared<const PreparedSearchCore>(std::move(loaded->core));
//
// The byte form nests three containers, all little-endian:
//   "ANONPSR1" u32 1, then five sections (u32 length + bytes), one per engine
//     family in EngineFamily order, nothing after the fifth;
//   each section is "ANONIDX1" u32 1, u32 record count, then per record a
//     u32 length and one engine slot record;
//   each record is "TXSRCH01" u32 7, u32 literal artifact count, per literal
//     artifact {u64 fingerprint, u8 option flags, u8 identity, u32 length,
//     bytes}, then u32 regex container count, per container {u32 length, bytes}.
// Artifact bytes come from outside the process: every reader checks every
// count, length and offset while it reads, whoever supplied the bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_factory.hpp>
#include <vk/prepared/family_build.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/section_loading.hpp>

namespace vk::prepared {

inline constexpr std::string_view kPreparedSearchArtifactsMagic = "ANONPSR1";
inline constexpr std::string_view kSearchIndexArtifactsMagic = "ANONIDX1";
inline constexpr std::string_view kEngineArtifactRecordMagic = "TXSRCH01";
inline constexpr std::uint32_t kArtifactContainerVersion = 1;  // both outer containers
inline constexpr std::uint32_t kEngineArtifactRecordVersion = 7;

// ---------------------------------------------------------------- build

// The artifacts of the five engine families of a configuration (consumed),
// built family after family on the calling thread; no engine is kept.
std::expected<FamilyArtifacts, CoreError> build_prepared_search_artifacts(CoreSearchConfig config);

// ---------------------------------------------------------------- writers

// The "ANONPSR1" bytes of five families' records.
std::expected<std::string, CoreError> write_prepared_search_artifacts(const FamilyArtifacts& artifacts);
// One family's "ANONIDX1" container.
std::expected<std::string, CoreError> write_search_index_artifacts(std::span<const EngineArtifactRecord> records);
// One "TXSRCH01" record.
std::expected<std::string, SearchEngineError> write_search_index(const EngineArtifactRecord& record);

// ---------------------------------------------------------------- readers

// Decodes "ANONPSR1" bytes. Container defects fail with "Static data field
// 'prepared_search_artifacts' is invalid: ..." (or 'search_index_artifacts'
// inside a section); record defects with "text-search search failed:
// Prepared artifact is invalid: ...". Whether the records fit the
// configuration is checked when the engines are restored from them.
std::expected<FamilyArtifacts, CoreError> decode_prepared_search_artifacts(std::string_view bytes);
// One family section's records.
std::expected<std::vector<EngineArtifactRecord>, CoreError> read_search_index_artifacts(std::string_view section);
// One record.
std::expected<EngineArtifactRecord, SearchEngineError> read_search_index(std::string_view record);

// ---------------------------------------------------------------- whole paths

// build_prepared_search_artifacts, then write_prepared_search_artifacts.
std::expected<std::string, CoreError> prepare_search_artifacts_bytes(CoreSearchConfig config);

// Decodes `artifact_bytes` and builds the prepared search from the
// configuration (consumed) with its engines restored from them. The events
// start with "prepare.artifacts.decode" (decode time, length of the bytes),
// followed by the build's own events.
std::expected<PreparedSearchLoad, CoreError> load_prepared_search_from_artifacts(CoreSearchConfig config,
                                                                               std::string_view artifact_bytes);

// ---------------------------------------------------------------- warm-up

// Compiles every lazily compiled regex set of the five families on five
// scoped threads and marks every group free of lazy work. With a collector,
// appends "warm.regex" .. "warm.literal" (count: the family's pattern-map
// sizes) and "warm.total", only when every family succeeded. Safe while
// other threads search the same core: only one-time cells change.
std::expected<void, CoreError> warm_up_search_indexes(const PreparedSearchCore& core,
                                                      vk::core::DiagnosticsCollector* collector);

struct WarmUpStats {
  std::uint64_t pattern_count = 0;  // saturating sum of the groups' pattern-map sizes
  std::uint64_t elapsed_us = 0;
  vk::core::EventCode code = vk::core::EventCode::WarmRegex;
};
// One family's warm-up.
std::expected<WarmUpStats, CoreError> warm_up_lazy_regexes(const EngineGroups& groups, vk::core::EventCode code);

}  // namespace vk::prepared
