#pragma once
// The section builders that the frame calls, one function per step, each in
// its own file under src/sections/. Same signature and contract as the steps
// of assembly.hpp. A builder whose section is not built yet leaves its
// results empty or absent.

#include "assembly.hpp"

namespace vk::rules::sections {

// ---- names, scopes, filters, deny list, literals -------------------------------------
Status resolve_language_scopes(AssemblyState& state);      // state.scopes, from the content languages
Status build_boundary_words(AssemblyState& state);         // state.boundary_words, that end an address
Status resolve_deny_list_regions(AssemblyState& state);    // state.region_deny_list_countries
Status load_us_state_abbreviations(AssemblyState& state);  // state.us_state_abbreviations, if the US is in
Status collect_br_cep_cue_words(AssemblyState& state);     // state.br_cep_cue_words, before a CEP
Status build_person_name_lists(AssemblyState& state);      // state.person_names
// The filter lists built after the signing-place guards: street_types, the
// four shape lists, sentence_starters, defined_term_cues and title_tokens of
// state.filters.
Status build_false_positive_filter_lists(AssemblyState& state);
Status build_deny_list_data(AssemblyState& state);         // config.deny_list_data
Status build_name_corpus_data(AssemblyState& state);       // config.name_corpus_data
Status build_gazetteer_match_data(AssemblyState& state);   // config.gazetteer_data
Status build_country_match_data(AssemblyState& state);     // config.country_data
// literal_patterns, literal_options, literal_patterns_from_deny_list_data
// and the slices deny_list, street_types, gazetteer, countries, hotwords.
Status build_literal_patterns(AssemblyState& state);
Status build_custom_regex_meta(AssemblyState& state);      // config.custom_regex_meta
Status load_address_context_rule_data(AssemblyState& state);  // config.address_context_data

// ---- legal forms, signatures, money, dates, zones, coreference -------------------------
Status load_legal_form_suffixes(AssemblyState& state);     // state.legal_form_suffixes, longest first
Status build_legal_form_data(AssemblyState& state);        // config.legal_form_data
Status build_signature_data(AssemblyState& state);         // config.signature_data
Status build_monetary_data(AssemblyState& state);          // config.monetary_data
Status build_date_data(AssemblyState& state);              // config.date_data
Status load_zone_rule_data(AssemblyState& state);          // config.zone_data
Status load_coreference_rule_data(AssemblyState& state);   // config.coreference_data

}  // namespace vk::rules::sections
