#pragma once
// Deny-list data and the false-positive word lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// One signing context: a place between one of the prefixes and one of the
// suffixes ("ve" ... "dne").
struct BindingSigningPlaceGuardData {
  std::vector<std::string> prefix_phrases;
  std::vector<std::string> suffix_phrases;
  friend bool operator==(const BindingSigningPlaceGuardData&, const BindingSigningPlaceGuardData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingSigningPlaceGuardData>) {
  using T = BindingSigningPlaceGuardData;
  return json::record<T>("BindingSigningPlaceGuardData",
                         json::field("prefix_phrases", &T::prefix_phrases, json::defaulted),
                         json::field("suffix_phrases", &T::suffix_phrases, json::defaulted));
}

// Word lists of the false-positive filter and of deny-list screening. Ten
// lists are required (an empty list satisfies them); the others default to
// empty. No list accepts null.
struct BindingDenyListFilterData {
  std::vector<std::string> stopwords;                         // required
  std::vector<std::string> allow_list;                        // required
  std::vector<std::string> person_stopwords;                  // required
  std::vector<std::string> person_trailing_nouns;
  std::vector<std::string> address_trailing_nouns;
  std::vector<std::string> address_stopwords;                 // required
  std::vector<std::string> address_jurisdiction_prefixes;
  std::vector<std::string> street_types;                      // required
  std::vector<std::string> address_component_terms;
  std::vector<std::string> ambiguous_street_type_terms;
  std::vector<std::string> first_names;                       // required
  std::vector<std::string> generic_roles;                     // required
  std::vector<std::string> page_footer_markers;
  std::vector<std::string> number_abbrev_prefixes;
  std::vector<std::string> sentence_starters;                 // required
  std::vector<std::string> trailing_address_word_exclusions;  // required
  std::vector<std::string> document_heading_words;
  std::vector<std::string> document_heading_ordinal_markers;
  std::vector<std::string> defined_term_cues;                 // required
  std::vector<std::string> unit_designators;
  std::vector<std::string> in_name_connectors;
  std::vector<std::string> us_state_abbreviations;            // the one list whose case matters
  std::vector<BindingSigningPlaceGuardData> signing_place_guards;
  std::vector<std::string> title_tokens;
  friend bool operator==(const BindingDenyListFilterData&, const BindingDenyListFilterData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingDenyListFilterData>) {
  using T = BindingDenyListFilterData;
  constexpr unsigned d = json::defaulted;
  return json::record<T>(
      "BindingDenyListFilterData", json::field("stopwords", &T::stopwords), json::field("allow_list", &T::allow_list),
      json::field("person_stopwords", &T::person_stopwords),
      json::field("person_trailing_nouns", &T::person_trailing_nouns, d),
      json::field("address_trailing_nouns", &T::address_trailing_nouns, d),
      json::field("address_stopwords", &T::address_stopwords),
      json::field("address_jurisdiction_prefixes", &T::address_jurisdiction_prefixes, d),
      json::field("street_types", &T::street_types),
      json::field("address_component_terms", &T::address_component_terms, d),
      json::field("ambiguous_street_type_terms", &T::ambiguous_street_type_terms, d),
      json::field("first_names", &T::first_names), json::field("generic_roles", &T::generic_roles),
      json::field("page_footer_markers", &T::page_footer_markers, d),
      json::field("number_abbrev_prefixes", &T::number_abbrev_prefixes, d),
      json::field("sentence_starters", &T::sentence_starters),
      json::field("trailing_address_word_exclusions", &T::trailing_address_word_exclusions),
      json::field("document_heading_words", &T::document_heading_words, d),
      json::field("document_heading_ordinal_markers", &T::document_heading_ordinal_markers, d),
      json::field("defined_term_cues", &T::defined_term_cues), json::field("unit_designators", &T::unit_designators, d),
      json::field("in_name_connectors", &T::in_name_connectors, d),
      json::field("us_state_abbreviations", &T::us_state_abbreviations, d),
      json::field("signing_place_guards", &T::signing_place_guards, d), json::field("title_tokens", &T::title_tokens, d));
}

// The entries behind the deny-list literal patterns: entry i belongs to
// pattern i of the deny-list slice. Each per-entry family (labels, custom
// labels, sources) is given expanded (one string list per entry) or compact
// (a table plus one index list per entry; a non-empty index list wins).
// Both forms are kept exactly as read and written back unchanged.
struct BindingDenyListMatchData {
  std::vector<std::vector<std::string>> labels;
  std::vector<std::string> label_table;
  std::vector<std::vector<std::uint32_t>> label_indices;
  std::vector<std::vector<std::string>> custom_labels;
  std::vector<std::vector<std::uint32_t>> custom_label_indices;  // indexes label_table
  std::vector<std::string> originals;                            // required; one per entry
  std::vector<std::vector<std::string>> sources;
  std::vector<std::string> source_table;
  std::vector<std::vector<std::uint32_t>> source_indices;
  std::optional<BindingDenyListFilterData> filters;
  friend bool operator==(const BindingDenyListMatchData&, const BindingDenyListMatchData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingDenyListMatchData>) {
  using T = BindingDenyListMatchData;
  constexpr unsigned d = json::defaulted;
  return json::record<T>("BindingDenyListMatchData", json::field("labels", &T::labels, d),
                         json::field("label_table", &T::label_table, d),
                         json::field("label_indices", &T::label_indices, d),
                         json::field("custom_labels", &T::custom_labels, d),
                         json::field("custom_label_indices", &T::custom_label_indices, d),
                         json::field("originals", &T::originals), json::field("sources", &T::sources, d),
                         json::field("source_table", &T::source_table, d),
                         json::field("source_indices", &T::source_indices, d), json::field("filters", &T::filters));
}

}  // namespace vk::config
