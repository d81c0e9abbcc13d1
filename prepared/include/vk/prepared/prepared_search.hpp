// The prepared search: a converted configuration built into engine families,
// anchored vocabulary and support data, held in one immutable record shared
// by reference count, and the search of one text by every engine family.
//
//   auto core_config = convert_binding_search_config(std::move(parsed));      // BindingError
//   auto loaded = load_prepared_search_sections(std::move(*core_config));     // CoreError
//   auto core = std::make_shared<const PreparedSearchCore>(std::move(loaded->core));
//   auto found = search_engine_families(*core, text, &diagnostics);
//   for (const SearchMatch& m : found->regex_matches) detect(core->regex_meta, m);
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/core/regex_meta.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/anchored.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/family_build.hpp>
#include <vk/prepared/rows_alone.hpp>

namespace vk::prepared {

// One gazetteer pattern's label and whether it is a fuzzy pattern.
struct GazetteerEntry {
  std::string label;
  bool is_fuzzy = false;
  friend bool operator==(const GazetteerEntry&, const GazetteerEntry&) = default;
};

// The prepared search. Built once by load_prepared_search_sections and
// read-only afterwards, apart from one-time cells (lazily compiled regex sets
// and the groups' lazy_ready flags); safe to read from any thread.
struct PreparedSearchCore {
  vk::core::RegexMetaTable regex_meta;            // bound; entry i: pattern slices.regex.start + i
  vk::core::RegexMetaTable custom_regex_meta;     // bound; entry i: pattern slices.custom_regex.start + i
  // Each family's rows searched alone; null when no row of the family has a
  // validator (nothing is then ever rejected) or the family keeps every match.
  std::shared_ptr<const RowsAloneSearch> regex_rows_alone;
  std::shared_ptr<const RowsAloneSearch> custom_regex_rows_alone;
  std::vector<GazetteerEntry> gazetteer_entries;  // entry i: pattern slices.gazetteer.start + i
  std::vector<std::string> country_labels;        // entry i: pattern slices.countries.start + i
  AnchoredData anchored;
  FamilyEngines search_indexes;  // the five families, patterns numbered within each family
  vk::core::SupportData support_data;  // the nine support-data parts
  // Moved from the configuration.
  CoreSearchSlices slices;
  std::vector<std::string> allowed_labels;
  double threshold = 0.0;
  bool confidence_boost = false;
  std::optional<CoreDenyListData> deny_list_data;
  std::optional<CoreDenyListFilterData> false_positive_filters;
};

struct PreparedSearchLoad {
  PreparedSearchCore core;
  vk::core::DiagnosticsEvents events;  // preparation events, in recording order
};

// Checks the configuration as a whole; `literal_artifacts`: prepared
// artifacts hold at least one literal slot (the literal slices are then not
// checked against an empty literal pattern list).
std::expected<void, CoreError> validate_prepared_search_config(const CoreSearchConfig& config,
                                                              bool literal_artifacts);

// Builds the prepared search from a configuration (consumed) and, when a
// package supplied them, its engine artifacts (read during the call). Runs
// scoped threads of its own and joins them before returning.
std::expected<PreparedSearchLoad, CoreError> load_prepared_search_sections(CoreSearchConfig config,
                                                                           const FamilyArtifacts* artifacts = nullptr);

// ---------------------------------------------------------------- family search

// The three match lists of one text. Pattern indexes are global (the
// family's slice start added); offsets are bytes of the caller's text.
struct FamilySearchResult {
  SearchMatches regex_matches;         // regex, legal_forms and triggers families, merged
  SearchMatches custom_regex_matches;  // custom_regex family
  SearchMatches literal_matches;       // literals family
};

// The text the legal_forms and literals families search: no-break and figure
// spaces become ' ', en and em dashes '-', curly double quotes '"'. The map
// is present only when a character changed: entry i is the caller's offset of
// the character starting at normalized offset i (kInsideCharacter inside a
// character), the last entry the caller's text length.
inline constexpr std::uint32_t kInsideCharacter = 0xFFFFFFFFu;
struct NormalizedSearchText {
  std::string text;
  std::optional<std::vector<std::uint32_t>> offset_map;
};
std::expected<NormalizedSearchText, CoreError> normalize_search_text(std::string_view text);

// Searches `text` with every family; texts of kParallelTextBytes or more get
// one scoped thread per family that has patterns. With `diagnostics`,
// events are appended on the calling thread (also when the search fails).
std::expected<FamilySearchResult, CoreError> search_engine_families(const PreparedSearchCore& core,
                                                                    std::string_view text,
                                                                    vk::core::DiagnosticsCollector* diagnostics);

}  // namespace vk::prepared
