// Building the prepared search from a converted configuration.
#pragma once

#include <expected>

#include <vk/core/diagnostics.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::prepared {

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

}  // namespace vk::prepared
