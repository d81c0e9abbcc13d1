/*
 * Maps the caller's JSON settings onto PipelineConfig, which bundles detector switches, filters
 * and the caller's own regular expressions and deny-list entries. Each record's json_describe
 * links JSON keys to snake_case members, and the one for PipelineConfig relies on those of the
 * custom entries through its vector fields. Because missing optional values stay empty, a later
 * stage can tell "not given" from "given as false or as an empty list". No pattern, label or
 * category is checked at this point.
 */
#pragma once
// The caller's pipeline configuration (`pipeline_config_json`) and its custom
// entries. Keys are camelCase; unknown keys are skipped with their values.
// The reader keeps absent optional values absent: it never turns them into
// empty lists or false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vk/config/assembly.hpp"
#include "vk/config/patterns.hpp"
#include "vk/json.hpp"

namespace vk::config {

enum class StandaloneStreetDetection : std::uint8_t {
  Off,                  // "off"
  HouseNumberAnchored,  // "houseNumberAnchored"
};
constexpr auto json_describe(json::type_tag<StandaloneStreetDetection>) {
  // Paired by position: "off" is value 0 and "houseNumberAnchored" is value 1, so both lists have
  // to change together.
  return json::enumeration<StandaloneStreetDetection>("off", "houseNumberAnchored");
}

// A caller's own regular expression; the pattern is not compiled here.
struct CustomRegexPattern {
  std::string pattern;
  std::string label;
  // An absent score is distinct from a given 0.0; reading it with value_or(0.0) would merge the
  // two.
  std::optional<double> score;
  std::optional<PreparedArtifactPolicy> prepared_artifact_policy;
  friend bool operator==(const CustomRegexPattern&, const CustomRegexPattern&) = default;
};
constexpr auto json_describe(json::type_tag<CustomRegexPattern>) {
  using T = CustomRegexPattern;
  // Since unknown keys are skipped, a misspelt "scores" just leaves score empty, while a misspelt
  // "labels" leaves the required label missing.
  return json::lenient_record<T>("CustomRegexPattern", json::field("pattern", &T::pattern),
                                 json::field("label", &T::label), json::field("score", &T::score),
                                 json::field("preparedArtifactPolicy", &T::prepared_artifact_policy));
}

// A caller's own deny-list entry.
struct CustomDenyListEntry {
  std::string value;
  std::string label;
  // An absent list and an empty one are different states and compare unequal.
  std::optional<std::vector<std::string>> variants;
  friend bool operator==(const CustomDenyListEntry&, const CustomDenyListEntry&) = default;
};
constexpr auto json_describe(json::type_tag<CustomDenyListEntry>) {
  using T = CustomDenyListEntry;
  return json::lenient_record<T>("CustomDenyListEntry", json::field("value", &T::value),
                                 json::field("label", &T::label), json::field("variants", &T::variants));
}

// Ten keys are required; `enableLegalForms` and `standaloneStreetDetection`
// may also be left off the end of the array form.
struct PipelineConfig {
  // The initial value matters only for objects built in code, because the key is required on
  // reading. No range is enforced here.
  double threshold = 0.0;
  bool enable_trigger_phrases = false;
  bool enable_regex = false;
  std::optional<std::vector<std::string>> languages;
  std::optional<std::string> language;
  // Three states: not given, false and true. Testing the optional itself in a condition asks
  // whether a value is present, so a given false would pass; dereference it or use value_or to get
  // the setting. The same holds for the other optional switches below.
  std::optional<bool> enable_legal_forms;
  bool enable_name_corpus = false;
  std::optional<std::vector<std::string>> name_corpus_languages;
  bool enable_deny_list = false;
  std::optional<std::vector<std::string>> deny_list_countries;
  std::optional<std::vector<std::string>> deny_list_regions;
  std::optional<std::vector<std::string>> deny_list_exclude_categories;  // category names, not matched here
  std::optional<std::vector<CustomDenyListEntry>> custom_deny_list;
  std::optional<std::vector<CustomRegexPattern>> custom_regexes;
  bool enable_gazetteer = false;
  std::optional<bool> enable_countries;
  bool enable_confidence_boost = false;
  bool enable_coreference = false;
  std::optional<bool> enable_zone_classification;
  std::optional<bool> enable_hotword_rules;
  // Unlike the optional switches, this one is stored by value, so an absent key and an explicit
  // "off" both end as Off.
  StandaloneStreetDetection standalone_street_detection = StandaloneStreetDetection::Off;
  std::vector<std::string> labels;
  std::string workspace_id;
  std::optional<Dictionaries> dictionaries;
  friend bool operator==(const PipelineConfig&, const PipelineConfig&) = default;
};
constexpr auto json_describe(json::type_tag<PipelineConfig>) {
  using T = PipelineConfig;
  // In the array form values have no keys and are told apart by position, so moving a field in
  // this list changes how existing arrays are read, while the object form is unaffected.
  return json::lenient_record<T>(
      "PipelineConfig", json::field("threshold", &T::threshold),
      json::field("enableTriggerPhrases", &T::enable_trigger_phrases), json::field("enableRegex", &T::enable_regex),
      json::field("languages", &T::languages), json::field("language", &T::language),
      json::field("enableLegalForms", &T::enable_legal_forms, json::defaulted),
      json::field("enableNameCorpus", &T::enable_name_corpus),
      json::field("nameCorpusLanguages", &T::name_corpus_languages),
      json::field("enableDenyList", &T::enable_deny_list), json::field("denyListCountries", &T::deny_list_countries),
      json::field("denyListRegions", &T::deny_list_regions),
      json::field("denyListExcludeCategories", &T::deny_list_exclude_categories),
      json::field("customDenyList", &T::custom_deny_list), json::field("customRegexes", &T::custom_regexes),
      json::field("enableGazetteer", &T::enable_gazetteer), json::field("enableCountries", &T::enable_countries),
      json::field("enableConfidenceBoost", &T::enable_confidence_boost),
      json::field("enableCoreference", &T::enable_coreference),
      json::field("enableZoneClassification", &T::enable_zone_classification),
      json::field("enableHotwordRules", &T::enable_hotword_rules),
      json::field("standaloneStreetDetection", &T::standalone_street_detection, json::defaulted),
      json::field("labels", &T::labels), json::field("workspaceId", &T::workspace_id),
      json::field("dictionaries", &T::dictionaries));
}

}  // namespace vk::config
