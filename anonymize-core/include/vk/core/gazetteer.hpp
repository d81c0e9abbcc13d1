// The gazetteer and country detectors: literal matches of their pattern
// slices become findings. A gazetteer match may take in the short word after
// it; fuzzy gazetteer matches yield to exact ones; a country name counts only
// when it starts with a capital or a caseless character.
//
//   auto found = detect_gazetteer(literal_matches, slice.start, slice.end, core.gazetteer_entries, text);
//   auto countries = detect_countries(literal_matches, slice.start, slice.end, core.country_labels, text);
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <vk/core/detectors.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::core {

// Detector rows 3 ("entity.gazetteer") and 4 ("entity.country").
std::expected<bool, CoreError> gate_gazetteer_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_gazetteer_detector(const DetectorContext& ctx,
                                                                const DependencyView& dependencies,
                                                                DiagnosticsCollector* collector);
std::expected<bool, CoreError> gate_country_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_country_detector(const DetectorContext& ctx,
                                                              const DependencyView& dependencies,
                                                              DiagnosticsCollector* collector);

// Exact entries first (0.9, extended by a following short word with the
// detail "gazetteer-extension"), then fuzzy ones not overlapping an exact
// finding (0.85).
std::expected<Findings, CoreError> detect_gazetteer(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end,
                                                    std::span<const vk::prepared::GazetteerEntry> entries,
                                                    std::string_view text);
// Country names and codes (0.95) whose first character is not lower case.
std::expected<Findings, CoreError> detect_countries(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end, std::span<const std::string> labels,
                                                    std::string_view text);

}  // namespace vk::core
