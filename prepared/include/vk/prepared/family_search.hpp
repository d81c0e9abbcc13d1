// The search of one text by every engine family of a prepared search.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::prepared {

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
