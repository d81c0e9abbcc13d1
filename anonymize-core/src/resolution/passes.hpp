// The pipeline's hooks into passes whose code or data live outside this
// folder or arrive later. Each hook answers whether its pass ran; a pass
// without the data it needs does not run and leaves the findings untouched.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <vk/core/core_error.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/resolution.hpp>

namespace vk::core::resolution_passes {

// Raises scores in header, signature and table zones. Returns the number of
// raised findings, or nothing when the prepared search has no zone data.
std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(const PostDetectionOptions& options,
                                                                       Findings& findings, std::string_view text);

// Adjusts scores and labels by nearby hotwords and drops findings whose new
// label is not allowed. Returns whether the pass ran (hotword data present).
std::expected<bool, CoreError> adjust_by_hotwords(const PostDetectionOptions& options, Findings& findings,
                                                  std::string_view text);

// Turns a listed first name that begins a line-broken city into an address.
std::expected<void, CoreError> continue_person_to_city(const PostDetectionOptions& options, Findings& findings,
                                                       std::string_view text);

// Addresses found from their context, to be appended to the list; empty
// when the refinement does not run.
std::expected<Findings, CoreError> refine_by_address_context(const PostDetectionOptions& options,
                                                             const Findings& findings, std::string_view text);

// Extends money amounts over magnitude words, currencies and parenthesised
// additions, in place.
void extend_money_amounts(const PostDetectionOptions& options, Findings& findings, std::string_view text);

// Boundary resolution.
std::expected<Findings, CoreError> resolve_boundaries(const PostDetectionOptions& options, Findings findings,
                                                      std::string_view text);

// The false-positive filter.
std::expected<Findings, CoreError> drop_false_positives(const PostDetectionOptions& options, Findings findings,
                                                        std::string_view text);

// Coreference resolution; records event 81 itself when it runs.
std::expected<Findings, CoreError> resolve_coreference(const PostDetectionOptions& options, Findings findings,
                                                       std::string_view text, DiagnosticsCollector* collector);

}  // namespace vk::core::resolution_passes
