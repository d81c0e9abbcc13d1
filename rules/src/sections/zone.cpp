// Zone data from the section headings and signing clauses. Built only when
// zone classification is switched on explicitly.

#include <string>
#include <vector>

#include "../sections.hpp"

namespace vk::rules::sections {

namespace {

// Turns section headings and signing clauses from two rule files into the zone part of the
// configuration. The structs mirror the JSON, and load_zone_rule_data moves their contents into
// the config types. Headings carry no language and are all taken, while clauses are filtered by
// their tag, which is then dropped. The result is stored only after both files have loaded.
struct HeadingPattern {
  std::string re;
  std::string flags;
};
constexpr auto json_describe(json::type_tag<HeadingPattern>) {
  using T = HeadingPattern;
  // A heading must bring its pattern text; only the flags carry the defaulted mark.
  return json::lenient_record<T>("HeadingPattern", json::field("re", &T::re),
                                 json::field("flags", &T::flags, json::defaulted));
}
struct SectionHeadings {
  std::vector<HeadingPattern> patterns;
};
constexpr auto json_describe(json::type_tag<SectionHeadings>) {
  return json::lenient_record<SectionHeadings>("SectionHeadings",
                                               json::field("patterns", &SectionHeadings::patterns, json::defaulted));
}

// The zone view of a signing clause: the phrase lists of the other readers
// are skipped.
struct SigningClausePattern {
  std::string lang;
  std::string prefix;
  std::string suffix;
  std::vector<std::string> prepositions;
};
constexpr auto json_describe(json::type_tag<SigningClausePattern>) {
  using T = SigningClausePattern;
  constexpr unsigned d = json::defaulted;
  // Unlike the amount-word records, the language is defaulted here too, so a clause may come
  // without one and language_in_list_scope then decides on an empty tag.
  return json::lenient_record<T>("SigningClausePattern", json::field("lang", &T::lang, d),
                                 json::field("prefix", &T::prefix, d), json::field("suffix", &T::suffix, d),
                                 json::field("prepositions", &T::prepositions, d));
}

}  // namespace

Status load_zone_rule_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  // The switch is an optional, and an unset value compares unequal to true just as false does.
  // Only an explicit true gets past this line, and otherwise neither file is read.
  if (ctx.pipeline.enable_zone_classification != std::optional<bool>(true)) return {};
  auto headings = read_rule_file<SectionHeadings>(ctx.files, "section-headings.json");
  if (!headings) return std::unexpected(std::move(headings.error()));
  // SigningClauses takes the record type as a parameter, which is how this builder reads the file
  // through its own narrower view of a clause.
  auto clauses = read_rule_file<SigningClauses<SigningClausePattern>>(ctx.files, "signing-clauses.json");
  if (!clauses) return std::unexpected(std::move(clauses.error()));
  config::BindingZoneData data;
  // The loop variable is a non-const reference so that the strings can be moved out; the loaded
  // headings are not used afterwards.
  for (auto& heading : headings->patterns)
    data.section_heading_patterns.push_back(config::BindingZonePatternData{std::move(heading.re), std::move(heading.flags)});
  // Prefix, suffix and prepositions are matched to the config fields by position. The first two
  // have the same type, so exchanging them would compile unnoticed.
  for (auto& clause : clauses->patterns)
    if (language_in_list_scope(clause.lang, ctx.languages))
      data.signing_clauses.push_back(config::BindingZoneSigningClauseData{
          std::move(clause.prefix), std::move(clause.suffix), std::move(clause.prepositions)});
  state.config.zone_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
