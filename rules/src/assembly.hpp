#pragma once
// The state of one assembly call, shared by the frame (assemble.cpp) and the
// section builders it calls in a fixed order.
//
// Every step is a function `Status step(AssemblyState& state)`: it reads the
// call-wide context and the results of earlier steps from `state` and writes
// its own results into `state` (or into `state.config`, the configuration
// being built). A failing step returns its EmbeddedDataError, which ends the
// call. Nothing outlives the call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading.hpp"
#include "rule_records.hpp"
#include "vk/config.hpp"

namespace vk::rules {

// Read-only inputs of one call.
struct AssemblyContext {
  const RuleFiles& files;
  const config::PipelineConfig& pipeline;
  // The separate dictionaries argument, else the pipeline's own, else null.
  const config::Dictionaries* dictionaries = nullptr;
  const std::vector<config::GazetteerEntry>& gazetteer;
  // `languages`, else [`language`], else absent (every language in scope).
  LanguageScope languages;
  // The caller's labels widened by hotword relabel targets; absent when that
  // list is empty, which keeps every label. A set: every caller-given custom
  // regex asks it once, so a lookup must not walk a caller-sized list.
  std::optional<TextSet> label_filter;

  // True when the filter is absent or holds `label` byte for byte.
  bool label_allowed(std::string_view label) const;
  // `enableLegalForms` is on: true or not set.
  bool legal_forms_on() const { return pipeline.enable_legal_forms.value_or(true); }
};

// Name-corpus languages and deny-list countries for the content languages;
// an absent list and a present empty one differ.
struct ResolvedLanguageScopes {
  std::optional<std::vector<std::string>> name_corpus_languages;
  std::optional<std::vector<std::string>> deny_list_countries;
};

// The person-name vocabulary of one assembly; lists keep first-added order.
struct PersonNameLists {
  std::vector<std::string> first_names;
  std::vector<std::string> surnames;
  std::vector<std::string> title_tokens;
  std::vector<std::string> title_abbreviations;
  std::vector<std::string> excluded_words;
  std::vector<std::string> common_words;
  std::vector<std::string> non_western_names;
  std::vector<std::string> excluded_all_caps;
  TextSet common_word_set;  // same texts as common_words
};

struct AssemblyState {
  AssemblyContext ctx;
  config::BindingPreparedSearchConfig config;  // the result being built

  // Hotword rules (empty unless enableHotwordRules is true).
  std::vector<HotwordRule> hotword_rules;
  // Number of built-in regex row patterns: the regex slice, whose metadata
  // rows stop there although legal forms and triggers follow.
  std::uint64_t regex_row_count = 0;
  // Trigger rules, year words included; the trigger data takes them last.
  std::vector<config::BindingTriggerRule> trigger_rules;
  // Legal-form suffixes, longest first (empty when legal forms are off).
  std::vector<std::string> legal_form_suffixes;
  // Address entry lists, read once and shared.
  Entries address_boundaries;
  Entries address_stop_keywords;
  Entries address_street_types;
  Entries coordinating_conjunctions;         // `coordinating` of conjunctions.json
  Entries after_conjunction_exit_followers;  // `afterCoordinatingConjunction`
  // Name-corpus languages and deny-list countries of the content languages.
  ResolvedLanguageScopes scopes;
  // Words and phrases that end an address.
  std::vector<std::string> boundary_words;
  // The deny-list countries narrowed by the caller's regions, and the US
  // state abbreviations, empty when those countries leave the US out
  // (carried by false_positive_filters).
  std::optional<std::vector<std::string>> region_deny_list_countries;
  std::vector<std::string> us_state_abbreviations;
  // Cue words before a Brazilian postal code (CEP).
  std::vector<std::string> br_cep_cue_words;
  // First names, surnames, titles and the word lists that exclude names.
  PersonNameLists person_names;
  // The false-positive filter record being built, and false-positive-shapes.json
  // read whole for the shape lists.
  config::BindingDenyListFilterData filters;
  json::Value false_positive_shapes;
  // The country surface forms, pattern k of the countries slice.
  std::vector<std::string> country_surfaces;
};

// ---- steps of the frame's own share -------------------------------------------------
Status load_hotword_rules(AssemblyState& state);                // hotword_rules
std::vector<std::string> extend_labels_with_reclassification_targets(const std::vector<std::string>& labels,
                                                                     const std::vector<HotwordRule>& rules,
                                                                     bool hotwords_on);  // the label filter
Status build_regex_rule_patterns(AssemblyState& state);         // regex_patterns, regex_meta
Status build_trigger_rules(AssemblyState& state);               // trigger_rules
Status build_false_positive_filters(AssemblyState& state);      // false_positive_filters, with the
                                                                // lists of build_false_positive_filter_lists
Status load_trigger_support_rule_data(AssemblyState& state);    // trigger_data; takes trigger_rules
void copy_rule_records(AssemblyState& state);                   // hotword_data, from hotword_rules

// Legal role heads of the manifest languages in scope of `languages`, each
// lowercased once, in manifest order.
Result<std::vector<std::string>> load_legal_role_heads(const RuleFiles& files, const LanguageScope& languages);
Result<std::vector<std::string>> build_page_footer_markers(const RuleFiles& files, const LanguageScope& languages);
Result<std::vector<config::BindingSigningPlaceGuardData>> build_signing_place_guards(const RuleFiles& files);

// currencies.json as stored.
Result<CurrenciesData> load_currencies_data(const RuleFiles& files);
// Currency data is read when trigger phrases are on, or regex is on and
// "monetary amount" is allowed.
bool monetary_gate_open(const AssemblyContext& ctx);
Result<SignatureDetection> load_signature_detection_data(const RuleFiles& files);

// "agreement" and "contract" when "en" is in scope, then clause-noun-heads.json
// (scoped, lowercased), each once.
Result<std::vector<std::string>> load_clause_noun_heads(const RuleFiles& files, const LanguageScope& languages);

}  // namespace vk::rules
