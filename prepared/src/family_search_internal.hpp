// The family search with its threading chosen by the caller, so tests can
// compare the sequential and the threaded runs on the same text.
#pragma once

#include <array>
#include <expected>
#include <string_view>

#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/family_search.hpp>

namespace vk::prepared::detail {

// `family_threads`: one scoped thread per family with patterns; otherwise
// every family runs on the calling thread. The event codes follow the path
// taken (find codes when sequential, search codes when threaded).
std::expected<FamilySearchResult, CoreError> search_engine_families_with(const PreparedSearchCore& core,
                                                                         std::string_view text,
                                                                         vk::core::DiagnosticsCollector* diagnostics,
                                                                         bool family_threads);

// The regex, legal-form and trigger matches as one list ordered by start,
// end and pattern, stably: of equal matches the earlier list's first.
SearchMatches merge_regex_like(std::array<SearchMatches*, 3> lists);

}  // namespace vk::prepared::detail
