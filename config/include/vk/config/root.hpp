/*
 * Holds the whole prepared search configuration as one plain value and maps it to and from JSON.
 * The two `json_describe` functions carry that mapping: the reader and the writer both follow
 * them, so a member takes part in the format only once it is listed there. The section types come
 * from the included headers. The record does no checks across members, so agreement between a
 * section and its patterns is left to its users.
 */
#pragma once
// The root record of `config_json`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vk/config/address.hpp"
#include "vk/config/deny_list.hpp"
#include "vk/config/detectors.hpp"
#include "vk/config/legal_form.hpp"
#include "vk/config/money.hpp"
#include "vk/config/patterns.hpp"
#include "vk/json.hpp"

namespace vk::config {

// Mode of the name-corpus detector; used only together with name-corpus data.
enum class NameCorpusMode : std::uint8_t {
  Full,          // "full"
  Supplemental,  // "supplemental"
};
// The texts pair with the enumerators by position: "full" is value 0, `Full`, and "supplemental"
// is value 1, `Supplemental`. Reorder or extend both lists together, or texts will read as the
// wrong mode.
constexpr auto json_describe(json::type_tag<NameCorpusMode>) {
  return json::enumeration<NameCorpusMode>("full", "supplemental");
}

// Every key has an absent value, so `{}` and `[]` read as the same record.
// Optional sections also accept null; the lists, bools, `threshold`,
// `slices` and `name_corpus_mode` do not.
struct BindingPreparedSearchConfig {
  std::vector<BindingSearchPattern> regex_patterns;  // regex, legal-form and trigger families
  std::vector<BindingSearchPattern> custom_regex_patterns;
  std::vector<BindingSearchPattern> literal_patterns;
  std::optional<BindingSearchOptions> regex_options;
  std::optional<BindingSearchOptions> custom_regex_options;
  std::optional<BindingSearchOptions> literal_options;
  bool literal_patterns_from_deny_list_data = false;
  std::vector<std::string> allowed_labels;  // empty keeps every label
  // Has to be finite if the written text is to be read back, since infinity and NaN are written as
  // null.
  double threshold = 0.0;
  bool confidence_boost = false;
  // A plain record rather than an optional one: when the key is absent it is still written as an
  // object, with null for each of its nine slices.
  BindingPreparedSearchSlices slices;
  std::vector<BindingRegexMatchMeta> regex_meta;
  std::vector<BindingRegexMatchMeta> custom_regex_meta;
  std::optional<BindingDenyListMatchData> deny_list_data;
  std::optional<BindingDenyListFilterData> false_positive_filters;
  std::optional<BindingGazetteerMatchData> gazetteer_data;
  std::optional<BindingCountryMatchData> country_data;
  std::optional<BindingHotwordRuleData> hotword_data;
  std::optional<BindingTriggerData> trigger_data;
  std::optional<BindingLegalFormData> legal_form_data;
  std::optional<BindingAddressSeedData> address_seed_data;
  std::optional<BindingZoneData> zone_data;
  std::optional<BindingAddressContextData> address_context_data;
  std::optional<BindingCoreferenceData> coreference_data;
  std::optional<BindingNameCorpusData> name_corpus_data;
  std::optional<BindingSignatureData> signature_data;
  // The initializer is needed because a zeroed value would mean `Full`, not `Supplemental`.
  NameCorpusMode name_corpus_mode = NameCorpusMode::Supplemental;
  std::optional<BindingDateData> date_data;
  std::optional<BindingMonetaryData> monetary_data;
  // Compares member by member, so a NaN threshold makes a record unequal even to its own copy.
  friend bool operator==(const BindingPreparedSearchConfig&, const BindingPreparedSearchConfig&) = default;
};
// The order of the fields is part of the format. It fixes the position of each value in the array
// form, the order of the written keys and the order of the key list in unknown-field errors.
// Inserting a field in the middle would shift the later elements of existing array texts.
constexpr auto json_describe(json::type_tag<BindingPreparedSearchConfig>) {
  using T = BindingPreparedSearchConfig;
  // Marks a field as one that may be missing. A field listed without it would make `{}` fail with
  // a missing-field error.
  constexpr unsigned d = json::defaulted;
  return json::record<T>(
      "BindingPreparedSearchConfig", json::field("regex_patterns", &T::regex_patterns, d),
      json::field("custom_regex_patterns", &T::custom_regex_patterns, d),
      json::field("literal_patterns", &T::literal_patterns, d), json::field("regex_options", &T::regex_options, d),
      json::field("custom_regex_options", &T::custom_regex_options, d),
      json::field("literal_options", &T::literal_options, d),
      json::field("literal_patterns_from_deny_list_data", &T::literal_patterns_from_deny_list_data, d),
      json::field("allowed_labels", &T::allowed_labels, d), json::field("threshold", &T::threshold, d),
      json::field("confidence_boost", &T::confidence_boost, d), json::field("slices", &T::slices, d),
      json::field("regex_meta", &T::regex_meta, d), json::field("custom_regex_meta", &T::custom_regex_meta, d),
      json::field("deny_list_data", &T::deny_list_data, d),
      json::field("false_positive_filters", &T::false_positive_filters, d),
      json::field("gazetteer_data", &T::gazetteer_data, d), json::field("country_data", &T::country_data, d),
      json::field("hotword_data", &T::hotword_data, d), json::field("trigger_data", &T::trigger_data, d),
      json::field("legal_form_data", &T::legal_form_data, d),
      json::field("address_seed_data", &T::address_seed_data, d), json::field("zone_data", &T::zone_data, d),
      json::field("address_context_data", &T::address_context_data, d),
      json::field("coreference_data", &T::coreference_data, d),
      json::field("name_corpus_data", &T::name_corpus_data, d), json::field("signature_data", &T::signature_data, d),
      json::field("name_corpus_mode", &T::name_corpus_mode, d), json::field("date_data", &T::date_data, d),
      json::field("monetary_data", &T::monetary_data, d));
}

}  // namespace vk::config
