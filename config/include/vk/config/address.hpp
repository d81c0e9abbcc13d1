/*
 * Pairs plain data structs with constexpr json_describe functions that list each JSON key beside
 * the member it fills, so one description serves both reading and writing. The order of the field
 * calls is the order in which keys are written, and it also gives values their meaning when a
 * record comes as an array. Keys marked json::defaulted may be left out and then keep the member's
 * empty value. Nothing here tests what the strings contain, so code that builds on these records
 * has to do that. The describe functions stay in the namespace of their types so that
 * argument-dependent lookup through json::type_tag can find them.
 */
#pragma once
// Address-seed, zone, address-context and coreference sections.

#include <optional>
#include <string>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// A regular expression with flag letters ("i", "m", "s", "u"; checked when
// the support data is built).
struct BindingZonePatternData {
  std::string pattern;
  std::string flags;
  friend bool operator==(const BindingZonePatternData&, const BindingZonePatternData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingZonePatternData>) {
  using T = BindingZonePatternData;
  // Only `flags` may be left out: {"pattern":"^Art"} reads with empty flags, while {"flags":"i"}
  // fails because `pattern` is required.
  return json::record<T>("BindingZonePatternData", json::field("pattern", &T::pattern),
                         json::field("flags", &T::flags, json::defaulted));
}

// A signing clause: prefix, a place name whose words may be joined by one of
// the prepositions, suffix.
struct BindingZoneSigningClauseData {
  std::string prefix;
  std::string suffix;
  std::vector<std::string> prepositions;
  friend bool operator==(const BindingZoneSigningClauseData&, const BindingZoneSigningClauseData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingZoneSigningClauseData>) {
  using T = BindingZoneSigningClauseData;
  // Every key is defaulted, so {} reads as a clause with an empty prefix, an empty suffix and no
  // prepositions. Code that uses a clause must expect either end to be empty.
  return json::record<T>("BindingZoneSigningClauseData", json::field("prefix", &T::prefix, json::defaulted),
                         json::field("suffix", &T::suffix, json::defaulted),
                         json::field("prepositions", &T::prepositions, json::defaulted));
}

// A missing list and an empty one give the same value here, so the difference is gone after
// reading and both are written as [].
struct BindingZoneData {
  std::vector<BindingZonePatternData> section_heading_patterns;
  std::vector<BindingZoneSigningClauseData> signing_clauses;
  friend bool operator==(const BindingZoneData&, const BindingZoneData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingZoneData>) {
  using T = BindingZoneData;
  return json::record<T>("BindingZoneData",
                         json::field("section_heading_patterns", &T::section_heading_patterns, json::defaulted),
                         json::field("signing_clauses", &T::signing_clauses, json::defaulted));
}

// Has the same members as BindingZonePatternData but is a type of its own, with no conversion
// between the two. Either record can gain a key without changing the JSON form of the other.
struct BindingCoreferencePatternData {
  std::string pattern;
  std::string flags;
  friend bool operator==(const BindingCoreferencePatternData&, const BindingCoreferencePatternData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingCoreferencePatternData>) {
  using T = BindingCoreferencePatternData;
  return json::record<T>("BindingCoreferencePatternData", json::field("pattern", &T::pattern),
                         json::field("flags", &T::flags, json::defaulted));
}

struct BindingCoreferenceData {
  std::vector<BindingCoreferencePatternData> definition_patterns;
  std::vector<std::string> role_stop_terms;
  std::vector<std::string> legal_form_aliases;
  std::vector<std::string> organization_suffixes;
  std::vector<std::string> organization_determiners;  // joined into one alternation when built
  friend bool operator==(const BindingCoreferenceData&, const BindingCoreferenceData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingCoreferenceData>) {
  using T = BindingCoreferenceData;
  constexpr unsigned d = json::defaulted;
  // All five keys carry the defaulted flag, so {} is a complete section. The last four members
  // share one type, so a key paired with the wrong one would still compile.
  return json::record<T>("BindingCoreferenceData", json::field("definition_patterns", &T::definition_patterns, d),
                         json::field("role_stop_terms", &T::role_stop_terms, d),
                         json::field("legal_form_aliases", &T::legal_form_aliases, d),
                         json::field("organization_suffixes", &T::organization_suffixes, d),
                         json::field("organization_determiners", &T::organization_determiners, d));
}

struct BindingStandaloneStreetData {
  std::vector<std::string> street_type_words;
  friend bool operator==(const BindingStandaloneStreetData&, const BindingStandaloneStreetData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingStandaloneStreetData>) {
  using T = BindingStandaloneStreetData;
  return json::record<T>("BindingStandaloneStreetData",
                         json::field("street_type_words", &T::street_type_words, json::defaulted));
}

// `directional_abbreviations` is the one required key; an array form needs
// its first four values.
struct BindingAddressSeedData {
  std::vector<std::string> boundary_words;
  std::vector<std::string> br_cep_cue_words;
  std::vector<std::string> unit_abbreviations;
  std::vector<std::string> directional_abbreviations;
  // Optional so that a missing section stays distinct from an empty one: {} leaves it unset, while
  // "standalone_street":{} gives a set value with no words. The two compare unequal and are
  // written differently, as null and as an object.
  std::optional<BindingStandaloneStreetData> standalone_street;
  friend bool operator==(const BindingAddressSeedData&, const BindingAddressSeedData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingAddressSeedData>) {
  using T = BindingAddressSeedData;
  constexpr unsigned d = json::defaulted;
  // The fourth field has no defaulted flag, which is why a shorter array fails: [[],[],[],["N"]]
  // reads and leaves `standalone_street` unset, but [[],[],[]] does not read. A new key belongs at
  // the end, since one placed earlier would shift the meaning of existing arrays.
  return json::record<T>("BindingAddressSeedData", json::field("boundary_words", &T::boundary_words, d),
                         json::field("br_cep_cue_words", &T::br_cep_cue_words, d),
                         json::field("unit_abbreviations", &T::unit_abbreviations, d),
                         json::field("directional_abbreviations", &T::directional_abbreviations),
                         json::field("standalone_street", &T::standalone_street, d));
}

struct BindingAddressContextData {
  std::vector<std::string> address_prepositions;
  std::vector<std::string> temporal_prepositions;
  std::vector<std::string> street_abbreviations;
  std::vector<std::string> bare_house_stopwords;
  friend bool operator==(const BindingAddressContextData&, const BindingAddressContextData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingAddressContextData>) {
  using T = BindingAddressContextData;
  constexpr unsigned d = json::defaulted;
  // In array form only the position tells these four lists apart: [["at"],["on"]] fills
  // `address_prepositions` and `temporal_prepositions` and leaves the other two empty.
  return json::record<T>("BindingAddressContextData", json::field("address_prepositions", &T::address_prepositions, d),
                         json::field("temporal_prepositions", &T::temporal_prepositions, d),
                         json::field("street_abbreviations", &T::street_abbreviations, d),
                         json::field("bare_house_stopwords", &T::bare_house_stopwords, d));
}

}  // namespace vk::config
