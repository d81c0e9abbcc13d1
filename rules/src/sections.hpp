#pragma once
// The section builders that the frame calls, one function per step, each in
// its own file under src/sections/. Same signature and contract as the steps
// of assembly.hpp. A builder whose section is not built yet leaves its
// results empty or absent.

#include "assembly.hpp"

namespace vk::rules::sections {

// ---- names, scopes, filters, deny list, literals -------------------------------------
Status resolve_language_scopes(AssemblyState& state);      // 11 and 15: state.scopes
Status build_boundary_words(AssemblyState& state);         // 12: state.boundary_words
Status resolve_deny_list_regions(AssemblyState& state);    // 13: state.region_deny_list_countries
Status load_us_state_abbreviations(AssemblyState& state);  // 13: state.us_state_abbreviations
Status collect_br_cep_cue_words(AssemblyState& state);     // 14: state.br_cep_cue_words
Status build_person_name_lists(AssemblyState& state);      // 15: state.person_names
// 16, after the signing-place guards: street_types, the four shape lists,
// sentence_starters, defined_term_cues and title_tokens of state.filters.
Status build_false_positive_filter_lists(AssemblyState& state);
Status build_deny_list_data(AssemblyState& state);         // 17: config.deny_list_data
Status build_name_corpus_data(AssemblyState& state);       // 18: config.name_corpus_data
Status build_gazetteer_match_data(AssemblyState& state);   // 20: config.gazetteer_data
Status build_country_match_data(AssemblyState& state);     // 21: config.country_data
// 22: literal_patterns, literal_options, literal_patterns_from_deny_list_data
// and the slices deny_list, street_types, gazetteer, countries, hotwords.
Status build_literal_patterns(AssemblyState& state);
Status build_custom_regex_meta(AssemblyState& state);      // 23: config.custom_regex_meta
Status load_address_context_rule_data(AssemblyState& state);  // 26: config.address_context_data

// ---- legal forms, signatures, money, dates, zones, coreference -------------------------
Status load_legal_form_suffixes(AssemblyState& state);     // 6: state.legal_form_suffixes
Status build_legal_form_data(AssemblyState& state);        // 24: config.legal_form_data
Status build_signature_data(AssemblyState& state);         // 26: config.signature_data
Status build_monetary_data(AssemblyState& state);          // 26: config.monetary_data
Status build_date_data(AssemblyState& state);              // 26: config.date_data
Status load_zone_rule_data(AssemblyState& state);          // 26: config.zone_data
Status load_coreference_rule_data(AssemblyState& state);   // 26: config.coreference_data

}  // namespace vk::rules::sections
