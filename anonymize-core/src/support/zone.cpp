/*
 * Turns the zone section of the rule data into compiled regexes: section headings as given, and
 * signing clauses whose pattern is first assembled from prefix, place name and suffix. Both lists
 * go through one compile cache and keep the order of the section. The first pattern that fails to
 * compile ends the build with its error, so no partly filled result gets out.
 */
#include <vk/core/support/zone.hpp>

#include <vk/core/diagnostics.hpp>

#include "regex_flags.hpp"

namespace vk::core {

namespace {

// With the preposition "am" this form matches "Frankfurt am Main" as well as "New York"; only the
// form without prepositions accepts a hyphen between the words of a name.
constexpr std::string_view kPlaceWithPrepositionsHead = "\\p{Lu}\\p{Ll}+(?:\\s+(?:";
constexpr std::string_view kPlaceWithPrepositionsTail = ")\\s+\\p{Lu}\\p{Ll}+)*(?:\\s+\\p{Lu}\\p{Ll}+)*";
constexpr std::string_view kPlaceWithoutPrepositions = "\\p{Lu}\\p{Ll}+(?:[- ]\\p{Lu}\\p{Ll}+)*";

}  // namespace

std::string signing_clause_pattern(const config::BindingZoneSigningClauseData& clause) {
  std::string place;
  if (clause.prepositions.empty()) {
    place = kPlaceWithoutPrepositions;
  } else {
    // Prepositions are pattern fragments of the rule data, joined as written.
    place = kPlaceWithPrepositionsHead;
    for (std::size_t i = 0; i < clause.prepositions.size(); ++i) {
      if (i) place += '|';
      place += clause.prepositions[i];
    }
    place += kPlaceWithPrepositionsTail;
  }
  // The group keeps a '|' inside the prefix or suffix under the leading anchor instead of
  // splitting the whole pattern.
  std::string pattern = "^\\s*(?:";
  pattern += clause.prefix;
  pattern += place;
  pattern += clause.suffix;
  pattern += ')';
  return pattern;
}

// A null section is no error: the part comes back with its elapsed time but no data assigned.
PartOutcome<ZoneData> build_zone_data(const config::BindingZoneData* section) {
  const auto start = MonotonicClock::now();
  SupportPart<ZoneData> part;
  if (section != nullptr) {
    auto data = std::make_shared<ZoneData>();
    support_regex::CompileCache cache;
    data->section_heading_patterns.reserve(section->section_heading_patterns.size());
    for (const auto& heading : section->section_heading_patterns) {
      auto compiled = cache.get(heading.pattern, heading.flags, [](std::string_view p, std::string_view f) {
        return compile_regex_with_flags("zone_data.section_heading_patterns", p, f);
      });
      if (!compiled) return std::unexpected(compiled.error());
      data->section_heading_patterns.push_back(std::move(*compiled));
    }
    data->signing_clause_patterns.reserve(section->signing_clauses.size());
    for (const auto& clause : section->signing_clauses) {
      // The empty flag string keeps signing clauses apart from a heading of the same text with flags.
      auto compiled = cache.get(signing_clause_pattern(clause), "", [](std::string_view p, std::string_view f) {
        return compile_regex_with_flags("zone_data.signing_clauses", p, f);
      });
      if (!compiled) return std::unexpected(compiled.error());
      data->signing_clause_patterns.push_back(std::move(*compiled));
    }
    // Counts source entries, repeats included: 2 headings and 3 clauses give 5.
    part.item_count = section->section_heading_patterns.size() + section->signing_clauses.size();
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
