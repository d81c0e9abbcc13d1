// Zone data: the compiled section-heading and signing-clause patterns that
// the zone adjustment of the post-detection pipeline uses to split a
// document into header, body and signature zones.
//
//   auto zone = build_zone_data(config.zone_data ? &*config.zone_data : nullptr);
//   for (const CompiledRegex& heading : zone->data->section_heading_patterns)
//     if (heading.is_match(line)) ...;
//   // A signing clause matches "V Ústí nad Labem, dne" at the start of a line.
#pragma once

#include <vector>

#include <vk/config/address.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>

namespace vk::core {

// Both lists in configuration order.
struct ZoneData {
  std::vector<CompiledRegex> section_heading_patterns;
  std::vector<CompiledRegex> signing_clause_patterns;
};

// Builds from a read-only view of the section (null: no section). Item count:
// heading patterns plus signing clauses.
PartOutcome<ZoneData> build_zone_data(const config::BindingZoneData* section);

// The pattern of one signing clause: "^\s*(?:" prefix, place name, suffix ")";
// the place name joins capitalised words by the prepositions (unescaped) or,
// without prepositions, by a hyphen or a blank.
std::string signing_clause_pattern(const config::BindingZoneSigningClauseData& clause);

}  // namespace vk::core
