// Regex and custom-regex detectors: the turning of a family's matches into
// findings during a run, with the per-pattern metadata bound to its validator
// while a prepared search is built (vk/core/regex_meta.hpp).
//
//   auto table = bind_regex_validators(std::move(config.regex_meta), slices.regex.start,
//                                      slices.regex.end, "regex_meta");
//   if (!table) return std::unexpected(table.error());
//   auto findings = detect_regex_matches(matches.regex, text, *table);
//   bool ok = validate_nanp_phone("(212) 555-0100");
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/regex_meta.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

using vk::prepared::CoreRegexMatchMeta;


// One finding per match of the table's slice whose covered text passes the
// pattern's validator and minimum length, in match order. A match outside the
// slice is ignored; a span that does not fit the text fails with the span
// errors of slice_checked_span.
std::expected<Findings, CoreError> detect_regex_matches(std::span<const SearchMatch> matches, std::string_view text,
                                                        const RegexMetaTable& table);

// North American numbers: a separator (tab, space, "(", ")", "-", ".") and ten
// digits (eleven with a leading 1) whose area and exchange codes start with 2
// to 9 and do not end in 11. Never fails.
bool validate_nanp_phone(std::string_view candidate) noexcept;
// "+" or "00", flat balanced parentheses, 8 to 15 digits not starting with 0,
// not shaped like a date; a leading 1 must be a NANP number. Never fails.
bool validate_international_phone(std::string_view candidate) noexcept;

// Detector table operations of rows 0 (Regex) and 1 (CustomRegex).
std::expected<bool, CoreError> gate_regex_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_regex_detector(const DetectorContext& ctx, const DependencyView& deps,
                                                            DiagnosticsCollector* collector);
std::expected<bool, CoreError> gate_custom_regex_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_custom_regex_detector(const DetectorContext& ctx,
                                                                   const DependencyView& deps,
                                                                   DiagnosticsCollector* collector);

}  // namespace vk::core
