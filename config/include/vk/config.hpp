#pragma once
// vk::config: the prepared-search configuration (`config_json`) and the
// inputs of configuration assembly, read strictly and written back in
// declaration order.
//
// Records (one header per group, all described for vk::json):
//   root.hpp        BindingPreparedSearchConfig, NameCorpusMode
//   patterns.hpp    BindingSearchPattern, BindingSearchOptions, BindingPatternSlice,
//                   BindingPreparedSearchSlices, BindingRegexMatchMeta, PreparedArtifactPolicy
//   deny_list.hpp   BindingDenyListMatchData, BindingDenyListFilterData, BindingSigningPlaceGuardData
//   detectors.hpp   BindingGazetteerMatchData, BindingCountryMatchData (+VariantKind),
//                   BindingHotwordRuleData, BindingHotwordRule, BindingTriggerData,
//                   BindingTriggerRule, BindingTriggerStrategy, BindingTriggerValidation
//   legal_form.hpp  BindingLegalFormData, BindingLowercaseBridge (+Policy),
//                   BindingSignatureData, BindingNameCorpusData
//   address.hpp     BindingAddressSeedData, BindingStandaloneStreetData, BindingZoneData,
//                   BindingZonePatternData, BindingZoneSigningClauseData,
//                   BindingAddressContextData, BindingCoreferenceData, BindingCoreferencePatternData
//   money.hpp       BindingDateData (LanguageMap), BindingMonetaryData, BindingCurrencyData,
//                   BindingAmountWordsData and its four entry records
//   assembly.hpp    Dictionaries, DictionaryMeta, DictionaryCategory, KeyedWordLists,
//                   DictionaryMetaMap, GazetteerEntry, GazetteerSource
//   pipeline.hpp    PipelineConfig, CustomRegexPattern, CustomDenyListEntry,
//                   StandaloneStreetDetection
//
// Any of them reads with vk::json::read<T>(text) and writes with vk::json::write(value).

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/config/assembly.hpp"
#include "vk/config/pipeline.hpp"
#include "vk/config/root.hpp"
#include "vk/json.hpp"

namespace vk::config {

// Reads `config_json`: one root record (object or array form) followed by
// nothing but white space. Checks shape and kinds only.
std::expected<BindingPreparedSearchConfig, json::Error> parse_prepared_search_config_json(std::string_view text);

// Compact text with all 29 root keys, every record as an object with all its
// keys in declaration order, absent values as null.
std::string write_prepared_search_config_json(const BindingPreparedSearchConfig& config);

// Field writers for objects written by hand: the separator, the key, then the
// value (null when absent).
void write_search_patterns_field(json::ObjectWriter& object, std::string_view key,
                                 const std::vector<BindingSearchPattern>& patterns);
void write_search_options_field(json::ObjectWriter& object, std::string_view key,
                                const std::optional<BindingSearchOptions>& options);
void write_pattern_slice_field(json::ObjectWriter& object, std::string_view key,
                               const std::optional<BindingPatternSlice>& slice);
void write_regex_meta_field(json::ObjectWriter& object, std::string_view key,
                            const std::vector<BindingRegexMatchMeta>& meta);
void write_deny_list_filter_data_field(json::ObjectWriter& object, std::string_view key,
                                       const std::optional<BindingDenyListFilterData>& filters);

// `pipeline_config_json`: a PipelineConfig record followed by white space only.
std::expected<PipelineConfig, json::Error> parse_pipeline_config_json(std::string_view text);
// `dictionaries_json`: a Dictionaries record followed by white space only.
std::expected<Dictionaries, json::Error> parse_dictionaries_json(std::string_view text);
// `gazetteer_json`: a JSON array of GazetteerEntry records.
std::expected<std::vector<GazetteerEntry>, json::Error> parse_gazetteer_json(std::string_view text);

}  // namespace vk::config
