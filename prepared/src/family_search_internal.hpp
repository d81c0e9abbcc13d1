// The family search with its threading chosen by the caller, so tests can
// compare the sequential and the threaded runs on the same text.
#pragma once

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

}  // namespace vk::prepared::detail
