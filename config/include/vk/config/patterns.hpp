#pragma once
// Search patterns, engine options, the slice table and regex metadata of the
// prepared-search configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// Whether a compiled regular expression is kept in prepared artifacts.
enum class PreparedArtifactPolicy : std::uint8_t {
  Include,  // "include"
  Omit,     // "omit"
};
constexpr auto json_describe(json::type_tag<PreparedArtifactPolicy>) {
  return json::enumeration<PreparedArtifactPolicy>("include", "omit");
}

// One search pattern. `kind` is "regex", "literal", "literal-with-options" or
// "fuzzy" (checked at conversion, not here); every other key is optional and
// read only by the kinds that use it, yet always kept and written back.
struct BindingSearchPattern {
  std::string kind;
  std::string pattern;
  std::optional<std::uint32_t> distance;
  std::optional<bool> case_insensitive;
  std::optional<bool> whole_words;
  std::optional<bool> lazy;
  std::optional<std::vector<std::string>> prefilter_any;
  std::optional<bool> prefilter_case_insensitive;
  std::optional<std::string> prefilter_regex;
  std::optional<std::uint32_t> prefilter_window_bytes;
  std::optional<PreparedArtifactPolicy> prepared_artifact_policy;
  friend bool operator==(const BindingSearchPattern&, const BindingSearchPattern&) = default;
};
constexpr auto json_describe(json::type_tag<BindingSearchPattern>) {
  using T = BindingSearchPattern;
  return json::record<T>("BindingSearchPattern", json::field("kind", &T::kind), json::field("pattern", &T::pattern),
                         json::field("distance", &T::distance), json::field("case_insensitive", &T::case_insensitive),
                         json::field("whole_words", &T::whole_words), json::field("lazy", &T::lazy),
                         json::field("prefilter_any", &T::prefilter_any),
                         json::field("prefilter_case_insensitive", &T::prefilter_case_insensitive),
                         json::field("prefilter_regex", &T::prefilter_regex),
                         json::field("prefilter_window_bytes", &T::prefilter_window_bytes),
                         json::field("prepared_artifact_policy", &T::prepared_artifact_policy));
}

// Engine options of one pattern list; every key optional (none = the
// engine's own default).
struct BindingSearchOptions {
  std::optional<bool> literal_case_insensitive;
  std::optional<bool> literal_whole_words;
  std::optional<bool> regex_whole_words;
  std::optional<bool> regex_overlap_all;
  std::optional<PreparedArtifactPolicy> regex_artifact_policy;
  std::optional<bool> fuzzy_case_insensitive;
  std::optional<bool> fuzzy_whole_words;
  std::optional<bool> fuzzy_normalize_diacritics;
  friend bool operator==(const BindingSearchOptions&, const BindingSearchOptions&) = default;
};
constexpr auto json_describe(json::type_tag<BindingSearchOptions>) {
  using T = BindingSearchOptions;
  return json::record<T>("BindingSearchOptions", json::field("literal_case_insensitive", &T::literal_case_insensitive),
                         json::field("literal_whole_words", &T::literal_whole_words),
                         json::field("regex_whole_words", &T::regex_whole_words),
                         json::field("regex_overlap_all", &T::regex_overlap_all),
                         json::field("regex_artifact_policy", &T::regex_artifact_policy),
                         json::field("fuzzy_case_insensitive", &T::fuzzy_case_insensitive),
                         json::field("fuzzy_whole_words", &T::fuzzy_whole_words),
                         json::field("fuzzy_normalize_diacritics", &T::fuzzy_normalize_diacritics));
}

// Half-open range [start, end) of pattern indexes; start <= end is checked
// when the prepared search is built, not here.
struct BindingPatternSlice {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const BindingPatternSlice&, const BindingPatternSlice&) = default;
};
constexpr auto json_describe(json::type_tag<BindingPatternSlice>) {
  using T = BindingPatternSlice;
  return json::record<T>("BindingPatternSlice", json::field("start", &T::start), json::field("end", &T::end));
}

// The slice table; an absent slice is the empty range 0..0.
struct BindingPreparedSearchSlices {
  std::optional<BindingPatternSlice> regex;         // regex_patterns
  std::optional<BindingPatternSlice> custom_regex;  // custom_regex_patterns
  std::optional<BindingPatternSlice> legal_forms;   // regex_patterns
  std::optional<BindingPatternSlice> triggers;      // regex_patterns
  std::optional<BindingPatternSlice> deny_list;     // literal list
  std::optional<BindingPatternSlice> street_types;  // literal list
  std::optional<BindingPatternSlice> gazetteer;     // literal list
  std::optional<BindingPatternSlice> countries;     // literal list
  std::optional<BindingPatternSlice> hotwords;      // literal list; must stay empty
  friend bool operator==(const BindingPreparedSearchSlices&, const BindingPreparedSearchSlices&) = default;
};
constexpr auto json_describe(json::type_tag<BindingPreparedSearchSlices>) {
  using T = BindingPreparedSearchSlices;
  return json::record<T>("BindingPreparedSearchSlices", json::field("regex", &T::regex),
                         json::field("custom_regex", &T::custom_regex), json::field("legal_forms", &T::legal_forms),
                         json::field("triggers", &T::triggers), json::field("deny_list", &T::deny_list),
                         json::field("street_types", &T::street_types), json::field("gazetteer", &T::gazetteer),
                         json::field("countries", &T::countries), json::field("hotwords", &T::hotwords));
}

// Metadata of one pattern of the regex or custom-regex slice, entry i for
// the slice's i-th pattern.
struct BindingRegexMatchMeta {
  std::string label;
  double score = 0.0;
  std::optional<std::string> source_detail;  // "custom-deny-list", "custom-regex", "gazetteer-extension", "address-context"
  std::optional<bool> requires_validation;
  std::optional<std::string> validator_id;
  std::optional<std::string> validator_input;  // "digits-only" or "crypto-wallet-candidate"
  std::optional<std::uint32_t> min_byte_length;
  friend bool operator==(const BindingRegexMatchMeta&, const BindingRegexMatchMeta&) = default;
};
constexpr auto json_describe(json::type_tag<BindingRegexMatchMeta>) {
  using T = BindingRegexMatchMeta;
  return json::record<T>("BindingRegexMatchMeta", json::field("label", &T::label), json::field("score", &T::score),
                         json::field("source_detail", &T::source_detail),
                         json::field("requires_validation", &T::requires_validation),
                         json::field("validator_id", &T::validator_id),
                         json::field("validator_input", &T::validator_input),
                         json::field("min_byte_length", &T::min_byte_length));
}

}  // namespace vk::config
