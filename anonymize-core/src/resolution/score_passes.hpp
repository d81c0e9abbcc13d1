// The score-adjusting passes of the post-detection pipeline, callable on
// their own: zone adjustment and hotword adjustment.
//
//   auto zones = build_document_zones(text, zone_data);
//   if (!zones) return std::unexpected(zones.error());
//   std::uint64_t raised = apply_zone_scores(findings, *zones);
//   auto kept = apply_hotword_adjustment(text, std::move(findings), hotwords, allowed_labels);
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/zone.hpp>
#include <vk/core/support_data.hpp>

namespace vk::core::score_passes {

enum class ZoneKind : std::uint8_t {
  Header = 0,     // above the first section heading
  Signature = 1,  // from the last signing clause to the end
  Body = 2,       // everything else, split around tables
  Table = 3,      // runs of lines holding at least two TABs
};

// start <= end, byte offsets into the text.
struct DocumentZone {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive
  ZoneKind kind = ZoneKind::Body;
  friend bool operator==(const DocumentZone&, const DocumentZone&) = default;
};

// The zones sorted by start (stable). Fails only on offsets beyond 32 bits.
std::expected<std::vector<DocumentZone>, CoreError> build_document_zones(std::string_view text, const ZoneData& data);

// Raises each finding's score by the zone holding its span midpoint; returns
// how many scores went up.
std::uint64_t apply_zone_scores(Findings& findings, const std::vector<DocumentZone>& zones);

// Adjusts scores and labels by nearby hotwords (for each finding the
// strongest distance-weighted adjustment wins) and keeps the findings whose
// label is allowed afterwards. `text_is_utf8`: whether the text is
// well-formed UTF-8, when the caller has found it already; otherwise the
// pass scans the text itself once a finding has rules to try.
std::expected<Findings, CoreError> apply_hotword_adjustment(std::string_view text, Findings findings,
                                                            const HotwordData& data,
                                                            std::span<const std::string> allowed_labels,
                                                            std::optional<bool> text_is_utf8 = std::nullopt);

}  // namespace vk::core::score_passes
