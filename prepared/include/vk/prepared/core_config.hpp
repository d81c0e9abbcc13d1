// The core form of a prepared-search configuration: typed patterns, resolved
// family options, the slice table, regex metadata and the converted detector
// sections. A CoreSearchConfig is made once by convert_binding_search_config
// and never changed afterwards; the prepared-search build consumes it.
//
//   auto parsed = vk::config::parse_prepared_search_config_json(json_text);   // json::Error
//   if (!parsed) return parsed.error().to_string();
//   auto core = vk::prepared::convert_binding_search_config(std::move(*parsed));  // BindingError
//   if (!core) return core.error().message();
//   auto loaded = vk::prepared::load_prepared_search_sections(std::move(*core));  // prepared_search.hpp
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <vk/errors/binding_errors.hpp>
#include <vk/config/root.hpp>
#include <vk/core/finding.hpp>

namespace vk::prepared {

// Whether a compiled regex set goes into prepared artifacts.
enum class ArtifactPolicy : std::uint8_t {
  Include = 0,  // "include"
  Omit = 1,     // "omit"
};

// A sorted list of distinct strings (byte order); membership by binary search.
using OrderedStringSet = std::vector<std::string>;

// One converted pattern of a family. The variant index is the tag a core
// package stores; every alternative owns its pattern text.
struct CoreSearchPattern {
  struct Literal {  // "literal"
    std::string pattern;
    friend bool operator==(const Literal&, const Literal&) = default;
  };
  struct LiteralWithOptions {  // "literal-with-options"; absent options follow the family
    std::string pattern;
    std::optional<bool> case_insensitive{};
    std::optional<bool> whole_words{};
    friend bool operator==(const LiteralWithOptions&, const LiteralWithOptions&) = default;
  };
  struct Regex {  // "regex" without any regex option
    std::string pattern;
    friend bool operator==(const Regex&, const Regex&) = default;
  };
  struct RegexWithOptions {  // "regex" with at least one regex option given
    std::string pattern;
    bool lazy = false;
    std::vector<std::string> prefilter_any{};
    std::optional<bool> prefilter_case_insensitive{};
    std::optional<std::string> prefilter_regex{};
    std::optional<std::uint32_t> prefilter_window_bytes{};
    std::optional<ArtifactPolicy> prepared_artifact_policy{};  // absent: the family's policy
    friend bool operator==(const RegexWithOptions&, const RegexWithOptions&) = default;
  };
  struct Fuzzy {  // "fuzzy"; an absent distance means 1
    std::string pattern;
    std::optional<std::uint8_t> distance{};
    friend bool operator==(const Fuzzy&, const Fuzzy&) = default;
  };
  using Value = std::variant<Literal, LiteralWithOptions, Regex, RegexWithOptions, Fuzzy>;

  Value value;

  CoreSearchPattern() = default;
  template <class T>
    requires std::is_constructible_v<Value, T&&>
  CoreSearchPattern(T&& v) : value(std::forward<T>(v)) {}

  const std::string& text() const noexcept {
    return std::visit([](const auto& p) -> const std::string& { return p.pattern; }, value);
  }
  friend bool operator==(const CoreSearchPattern&, const CoreSearchPattern&) = default;
};
using CoreSearchPatterns = std::vector<CoreSearchPattern>;

// The options of one pattern family. Literal engines read the first two
// fields, regex engines the next three, fuzzy engines the last three.
struct CoreSearchOptions {
  bool literal_case_insensitive = false;
  bool literal_whole_words = false;
  bool regex_whole_words = false;
  bool regex_overlap_all = false;
  ArtifactPolicy regex_artifact_policy = ArtifactPolicy::Include;
  bool fuzzy_case_insensitive = false;
  bool fuzzy_whole_words = true;
  bool fuzzy_normalize_diacritics = false;
  friend bool operator==(const CoreSearchOptions&, const CoreSearchOptions&) = default;
};

// Half-open range [start, end) of positions in one pattern list. Nothing
// guarantees start <= end or end <= the list's length until the prepared
// search validates the configuration.
struct CorePatternSlice {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool empty() const noexcept { return start >= end; }
  std::uint32_t length() const noexcept { return end > start ? end - start : 0; }
  friend bool operator==(const CorePatternSlice&, const CorePatternSlice&) = default;
};

// regex, legal_forms and triggers index regex_patterns; custom_regex indexes
// custom_regex_patterns; the other five index literal_patterns.
struct CoreSearchSlices {
  CorePatternSlice regex;
  CorePatternSlice custom_regex;
  CorePatternSlice legal_forms;
  CorePatternSlice triggers;
  CorePatternSlice deny_list;
  CorePatternSlice street_types;
  CorePatternSlice gazetteer;
  CorePatternSlice countries;
  CorePatternSlice hotwords;
  friend bool operator==(const CoreSearchSlices&, const CoreSearchSlices&) = default;
};

// Metadata of one regex or custom-regex pattern (entry i for the slice's i-th pattern).
struct CoreRegexMatchMeta {
  std::string label;
  double score = 0.0;
  std::optional<vk::core::SourceDetail> source_detail;  // nullopt: "none"
  bool requires_validation = false;
  std::optional<std::string> validator_id;
  std::optional<std::string> validator_input;
  std::optional<std::uint32_t> min_byte_length;
  friend bool operator==(const CoreRegexMatchMeta&, const CoreRegexMatchMeta&) = default;
};

// ---------------------------------------------------------------- deny list

// One group of string-table indexes per deny-list entry. The form is Empty
// when entry_count != 0 (every other field empty), else Shared when
// entry_group_ids is not empty (groups empty), else PerEntry (distinct_groups
// and entry_group_ids empty). An Empty value of 0 entries is a PerEntry value.
struct CompactStringGroups {
  enum class Form : std::uint8_t { Empty = 0, PerEntry = 1, Shared = 2 };

  std::uint64_t entry_count = 0;
  std::vector<std::string> table;
  std::vector<std::vector<std::uint32_t>> groups;           // PerEntry: group of entry i
  std::vector<std::vector<std::uint32_t>> distinct_groups;  // Shared: groups by id
  std::vector<std::uint32_t> entry_group_ids;               // Shared: id of entry i

  Form form() const noexcept {
    if (entry_count != 0) return Form::Empty;
    return entry_group_ids.empty() ? Form::PerEntry : Form::Shared;
  }
  // Number of entries the value describes, in any form.
  std::uint64_t entries() const noexcept {
    switch (form()) {
      case Form::Empty: return entry_count;
      case Form::Shared: return entry_group_ids.size();
      case Form::PerEntry: break;
    }
    return groups.size();
  }
  friend bool operator==(const CompactStringGroups&, const CompactStringGroups&) = default;
};

// Per-entry flags of the deny-list originals, one bit per entry (bit i % 8 of
// byte i / 8). Empty after conversion; a core package writer fills it.
struct LiteralFlagBits {
  std::uint64_t count = 0;
  std::vector<std::uint8_t> has_alphanumeric;
  std::vector<std::uint8_t> short_upper_acronym;
  friend bool operator==(const LiteralFlagBits&, const LiteralFlagBits&) = default;
};

struct CoreSigningPlaceGuard {
  OrderedStringSet prefix_phrases;  // lower-cased
  OrderedStringSet suffix_phrases;  // lower-cased
  friend bool operator==(const CoreSigningPlaceGuard&, const CoreSigningPlaceGuard&) = default;
};

// Every word list is an ordered set, lower-cased except us_state_abbreviations.
// Field order differs from the configuration type from signing_place_guards on.
struct CoreDenyListFilterData {
  OrderedStringSet stopwords;
  OrderedStringSet allow_list;
  OrderedStringSet person_stopwords;
  OrderedStringSet person_trailing_nouns;
  OrderedStringSet address_trailing_nouns;
  OrderedStringSet address_stopwords;
  OrderedStringSet address_jurisdiction_prefixes;
  OrderedStringSet street_types;
  OrderedStringSet address_component_terms;
  OrderedStringSet ambiguous_street_type_terms;
  OrderedStringSet first_names;
  OrderedStringSet generic_roles;
  OrderedStringSet page_footer_markers;
  OrderedStringSet number_abbrev_prefixes;
  OrderedStringSet sentence_starters;
  OrderedStringSet trailing_address_word_exclusions;
  OrderedStringSet document_heading_words;
  OrderedStringSet document_heading_ordinal_markers;
  OrderedStringSet defined_term_cues;
  std::vector<CoreSigningPlaceGuard> signing_place_guards;
  OrderedStringSet title_tokens;
  OrderedStringSet unit_designators;
  OrderedStringSet in_name_connectors;
  OrderedStringSet us_state_abbreviations;  // case kept
  friend bool operator==(const CoreDenyListFilterData&, const CoreDenyListFilterData&) = default;
};

struct CoreDenyListData {
  CompactStringGroups labels;
  CompactStringGroups custom_labels;  // indexes the label table
  std::vector<std::string> originals;  // empty when read from a core package
  LiteralFlagBits pattern_meta;        // filled only by a core package
  CompactStringGroups sources;
  std::optional<CoreDenyListFilterData> filters;
  friend bool operator==(const CoreDenyListData&, const CoreDenyListData&) = default;
};

// ---------------------------------------------------------------- sections

// The legal-form lists without detection_only_suffixes. `suffixes` runs
// parallel to the legal_forms slice (upper-case institutional heads added by
// the conversion included).
struct CoreLegalFormData {
  std::vector<std::string> suffixes;
  std::vector<std::string> non_ascii_name_short_suffixes;
  std::vector<std::string> normalized_boundary_suffixes;
  std::vector<std::string> normalized_in_name_words;
  std::vector<std::string> normalized_suffix_words;
  std::vector<std::string> role_heads;
  std::vector<std::string> sentence_verb_indicators;
  std::vector<std::string> clause_noun_heads;
  std::vector<std::string> connector_prose_heads;
  std::vector<std::string> structural_single_cap_prefixes;
  std::vector<std::string> leading_clause_phrases;
  std::vector<std::string> leading_clause_direct_prefixes;
  std::vector<std::string> connector_words;
  std::vector<std::string> and_connector_words;
  std::vector<std::string> in_name_prepositions;
  std::vector<std::string> company_suffix_words;
  std::vector<std::string> comma_gated_direct_prefixes;
  std::vector<std::string> institutional_heads;
  std::vector<std::string> institutional_complement_heads;
  std::vector<std::string> institutional_complement_starters;
  std::vector<std::string> institutional_complement_connectors;
  std::vector<std::string> institutional_generic_words;
  std::vector<std::string> institutional_prefix_generic_words;
  // Present only under the "closed" bridge policy: the allowed bridge words.
  std::optional<std::vector<std::string>> lowercase_bridge_words;
  friend bool operator==(const CoreLegalFormData&, const CoreLegalFormData&) = default;
};

// Trigger rules (organization labels of generic roles relabelled), the
// configuration's word lists and the legal-form suffixes that may end a value
// (those that are not detection-only, repeats kept).
struct CoreTriggerData : vk::config::TriggerWordLists {
  std::vector<vk::config::BindingTriggerRule> rules;
  friend bool operator==(const CoreTriggerData&, const CoreTriggerData&) = default;
};

// The name lists with the detector mode; the lists are the configuration's.
struct CoreNameCorpusData : vk::config::BindingNameCorpusData {
  vk::config::NameCorpusMode mode = vk::config::NameCorpusMode::Supplemental;
  friend bool operator==(const CoreNameCorpusData&, const CoreNameCorpusData&) = default;
};

// Sections taken over unchanged.
using CoreGazetteerData = vk::config::BindingGazetteerMatchData;
using CoreCountryData = vk::config::BindingCountryMatchData;
using CoreHotwordData = vk::config::BindingHotwordRuleData;
using CoreAddressSeedData = vk::config::BindingAddressSeedData;
using CoreZoneData = vk::config::BindingZoneData;
using CoreAddressContextData = vk::config::BindingAddressContextData;
using CoreCoreferenceData = vk::config::BindingCoreferenceData;
using CoreSignatureData = vk::config::BindingSignatureData;
using CoreDateData = vk::config::BindingDateData;
using CoreMonetaryData = vk::config::BindingMonetaryData;

// The converted configuration, fields in the order a core package stores them.
struct CoreSearchConfig {
  CoreSearchPatterns regex_patterns;  // regex, legal-form and trigger families
  CoreSearchPatterns custom_regex_patterns;
  CoreSearchPatterns literal_patterns;  // deny-list originals first when derived from them
  CoreSearchOptions regex_options;
  CoreSearchOptions custom_regex_options;
  CoreSearchOptions literal_options;
  CoreSearchSlices slices;
  std::vector<CoreRegexMatchMeta> regex_meta;
  std::vector<CoreRegexMatchMeta> custom_regex_meta;
  std::vector<std::string> allowed_labels;
  double threshold = 0.0;
  bool confidence_boost = false;
  std::optional<CoreDenyListData> deny_list_data;
  std::optional<CoreDenyListFilterData> false_positive_filters;
  std::optional<CoreGazetteerData> gazetteer_data;
  std::optional<CoreCountryData> country_data;
  std::optional<CoreHotwordData> hotword_data;
  std::optional<CoreTriggerData> trigger_data;
  std::optional<CoreLegalFormData> legal_form_data;
  std::optional<CoreAddressSeedData> address_seed_data;
  std::optional<CoreZoneData> zone_data;
  std::optional<CoreAddressContextData> address_context_data;
  std::optional<CoreCoreferenceData> coreference_data;
  std::optional<CoreNameCorpusData> name_corpus_data;
  std::optional<CoreSignatureData> signature_data;
  std::optional<CoreDateData> date_data;
  std::optional<CoreMonetaryData> monetary_data;
  friend bool operator==(const CoreSearchConfig&, const CoreSearchConfig&) = default;
};

// ---------------------------------------------------------------- conversion

using vk::binding::BindingError;

// Consumes a parsed configuration; the first failing step ends it.
std::expected<CoreSearchConfig, BindingError> convert_binding_search_config(vk::config::BindingPreparedSearchConfig config);
std::expected<CoreSearchPatterns, BindingError> convert_search_patterns(
    std::vector<vk::config::BindingSearchPattern> patterns);
std::expected<std::vector<CoreRegexMatchMeta>, BindingError> convert_regex_match_meta(
    std::vector<vk::config::BindingRegexMatchMeta> metas);
CoreSearchOptions convert_search_options(const std::optional<vk::config::BindingSearchOptions>& options);

std::expected<CoreDenyListData, BindingError> convert_deny_list_match_data(vk::config::BindingDenyListMatchData data);
// One deny-list string family: the table-and-index form when `indices` is
// not empty, else the nested form, else Empty{entry_count}. `path` names the
// index list in the out-of-range error.
std::expected<CompactStringGroups, BindingError> check_compact_string_indices(
    std::vector<std::vector<std::string>> groups, std::vector<std::vector<std::uint32_t>> indices,
    std::vector<std::string> table, std::uint64_t entry_count, vk::core::FixedText path);
// Shared form when some groups repeat, else PerEntry.
CompactStringGroups build_compact_string_groups(std::vector<std::string> table,
                                                std::vector<std::vector<std::uint32_t>> groups);
// Lower-cases every string, sorts by bytes, removes duplicates.
OrderedStringSet lowercase_string_set(std::vector<std::string> strings);
CoreDenyListFilterData convert_deny_list_filter_data(vk::config::BindingDenyListFilterData filters);
CoreTriggerData convert_trigger_data(vk::config::BindingTriggerData trigger_data,
                                     std::vector<std::string> legal_form_suffixes,
                                     const OrderedStringSet& generic_roles);
// The lookup key of a trigger phrase: trimmed, trailing ':' removed, white
// space runs collapsed to one blank, lower-cased.
std::string trigger_rule_key(std::string_view trigger);

}  // namespace vk::prepared
