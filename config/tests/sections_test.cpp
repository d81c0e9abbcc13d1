// Key rules of every section record: required keys, defaults, array forms,
// tags and tagged unions. Positions are the JSON layer's business and are
// pinned by its own tests; here the messages are checked.

#include <gtest/gtest.h>

#include <string>

#include "vk/config.hpp"

namespace vk::config {
namespace {

// Boils a read down to one string, so success and failure can be compared the same way. The record
// itself is dropped: "ok" says only that the text was accepted, not which field took which value.
// A case that depends on the values needs `written` instead.
template <class T>
std::string message(std::string_view text) {
  // `text` is only a view. The cases keep their text in a `std::string` inside the parameter, so
  // it outlives this call.
  auto r = json::read<T>(text);
  return r ? std::string("ok") : r.error().message;
}

// The record as written back, or the message: shows which values were read.
template <class T>
std::string written(std::string_view text) {
  // The same read as in `message`, but a success is turned back into JSON. Fields the input left
  // out show up with their defaults, and keys come out in the record's field order whatever order
  // the input used, so one string checks placement, defaults and order together.
  auto r = json::read<T>(text);
  // An expected text that starts with `{` therefore means the read succeeded, and any other means
  // it failed with that message.
  return r ? json::write(*r) : r.error().message;
}

using Read = std::string (*)(std::string_view);

// One row of a table. It is an aggregate filled by position, so changing the order of these fields
// means changing every `Case{...}` below.
struct Case {
  // Becomes part of the GoogleTest name through `case_name`, so it may hold only letters, digits
  // and underscores and must be unique within its INSTANTIATE block. GoogleTest rejects a bad or
  // repeated name when the tests are registered, before any of them runs.
  const char* name;
  // A plain function pointer hides the record type: `message<T>` and `written<T>` have the same
  // signature for every `T`, so rows for different records can share one table and one test body.
  Read read;
  // An owning string, not a view, because some rows build their input at run time, as with
  // `array_of_lists(19)`. A view would dangle once that temporary was gone.
  std::string text;
  // Compared as a whole, so a change in the wording, the quoting or the order of listed keys
  // breaks the row.
  std::string expected;
};

// The fixture holds no state. Each row is read from scratch, so rows can run in any order or alone
// through a test filter.
class SectionRules : public ::testing::TestWithParam<Case> {};
// The input is streamed into the failure output because the row name alone does not show what was
// read.
TEST_P(SectionRules, Reports) { EXPECT_EQ(GetParam().read(GetParam().text), GetParam().expected) << GetParam().text; }

// Passed as the last argument of each INSTANTIATE block. Without it GoogleTest would number the
// rows, and inserting one would rename those after it.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Shared by the two rows that give an unknown tag. The messages word a list by its size: one name
// stands alone (`count`), two are joined by "or" (`start` or `end`), three or more follow "one of"
// with commas, and none gives "there are no fields". Adding a strategy means extending this text
// at the matching position.
const std::string kStrategyTags =
    "one of `to-next-comma`, `to-end-of-line`, `n-words`, `company-id-value`, `address`, `match-pattern`";

// Arrays are read by position in field order. If one ends early, the length in the message is the
// index of the first field that had to be there: `["fuzzy","x",2]` fills 0 to 2, so field 3 is
// reported as length 3. Nullable fields may be left out of an object but not of an array, so the
// full pattern array spells out eight nulls, and BindingSearchOptions accepts `{}` but fails on
// `[]` at 0. A variant without data reads as `"omit"` or as `{"omit":null}`, in exact lower case,
// whereas `kind` also takes `Regex`.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SectionRules,
    ::testing::Values(
        Case{"pattern_without_pattern", message<BindingSearchPattern>, R"({"kind":"regex"})", "missing field `pattern`"},
        Case{"pattern_without_kind", message<BindingSearchPattern>, R"({"pattern":"x"})", "missing field `kind`"},
        Case{"pattern_short_array", message<BindingSearchPattern>, R"(["fuzzy","x",2])",
             "invalid length 3, expected struct BindingSearchPattern with 11 elements"},
        Case{"pattern_full_array", message<BindingSearchPattern>,
             R"(["fuzzy","x",2,null,null,null,null,null,null,null,null])", "ok"},
        Case{"pattern_negative_distance", message<BindingSearchPattern>, R"({"kind":"fuzzy","pattern":"x","distance":-1})",
             "invalid value: integer `-1`, expected u32"},
        Case{"pattern_capital_kind_reads", message<BindingSearchPattern>, R"({"kind":"Regex","pattern":"x"})", "ok"},
        Case{"policy_object_form", message<BindingSearchPattern>,
             R"({"kind":"regex","pattern":"x","prepared_artifact_policy":{"omit":null}})", "ok"},
        Case{"policy_unknown", message<BindingSearchPattern>,
             R"({"kind":"regex","pattern":"x","prepared_artifact_policy":"Omit"})",
             "unknown variant `Omit`, expected `include` or `omit`"},
        Case{"options_empty_array", message<BindingSearchOptions>, "[]",
             "invalid length 0, expected struct BindingSearchOptions with 8 elements"},
        Case{"options_empty_object", message<BindingSearchOptions>, "{}", "ok"},
        Case{"slice_without_end", message<BindingPatternSlice>, R"({"start":1})", "missing field `end`"},
        Case{"slice_short_array", message<BindingPatternSlice>, "[1]",
             "invalid length 1, expected struct BindingPatternSlice with 2 elements"},
        Case{"slice_unknown_key", message<BindingPatternSlice>, R"({"begin":1})",
             "unknown field `begin`, expected `start` or `end`"},
        Case{"slices_short_array", message<BindingPreparedSearchSlices>, "[null]",
             "invalid length 1, expected struct BindingPreparedSearchSlices with 9 elements"},
        Case{"meta_without_label", message<BindingRegexMatchMeta>, R"({"score":0.5})", "missing field `label`"},
        Case{"meta_without_score", message<BindingRegexMatchMeta>, R"({"label":"a"})", "missing field `score`"},
        Case{"meta_short_array", message<BindingRegexMatchMeta>, R"(["a",0.5])",
             "invalid length 2, expected struct BindingRegexMatchMeta with 7 elements"}),
    case_name);

// The ten lists BindingDenyListFilterData cannot do without; its other fourteen fields have
// defaults. The braces are left off so that a row can append more keys before closing the object.
// A new required field has to be added here, or the rows built on this text stop at "missing
// field".
const std::string kRequiredFilterKeys =
    R"("stopwords":[],"allow_list":[],"person_stopwords":[],"address_stopwords":[],"street_types":[],)"
    R"("first_names":[],"generic_roles":[],"sentence_starters":[],"trailing_address_word_exclusions":[],)"
    R"("defined_term_cues":[])";

// Builds an array of `n` empty lists, the shortest input that fills `n` positions: 0 gives `[]`, 3
// gives `[[],[],[]]`. An empty list fits a list field, and also a record whose fields all have
// defaults. It does not fit a string field, which is why the signature rows write their arrays out
// by hand.
std::string array_of_lists(int n) {
  std::string s = "[";
  // The first item goes in bare and later ones bring their own comma, so no trailing comma
  // appears, which the reader would report as an error of its own.
  for (int i = 0; i < n; ++i) s += i ? ",[]" : "[]";
  return s + "]";
}

// A defaulted field may be missing from an array, so the reported length can exceed the number of
// items given. `[[],[]]` for BindingDenyListMatchData fills 0 and 1, fields 2 to 4 take defaults,
// and `originals` at index 5 gives "invalid length 5". The last required filter list is index 18,
// so 19 items pass and 18 fail; with 25, all 24 fields are filled and the rest is "trailing
// characters". Having a default does not make a field nullable: `signing_place_guards` may be
// absent but not null. `filters` is the reverse, nullable but needed in an array.
INSTANTIATE_TEST_SUITE_P(
    DenyList, SectionRules,
    ::testing::Values(
        Case{"filters_empty_object", message<BindingDenyListFilterData>, "{}", "missing field `stopwords`"},
        Case{"filters_required_only", message<BindingDenyListFilterData>, "{" + kRequiredFilterKeys + "}", "ok"},
        Case{"filters_19_elements", message<BindingDenyListFilterData>, array_of_lists(19), "ok"},
        Case{"filters_18_elements", message<BindingDenyListFilterData>, array_of_lists(18),
             "invalid length 18, expected struct BindingDenyListFilterData with 24 elements"},
        Case{"filters_25_elements", message<BindingDenyListFilterData>, array_of_lists(25), "trailing characters"},
        Case{"filters_null_list", message<BindingDenyListFilterData>, R"({"stopwords":null})",
             "invalid type: null, expected a sequence"},
        Case{"filters_null_guards", message<BindingDenyListFilterData>,
             "{" + kRequiredFilterKeys + R"(,"signing_place_guards":null})", "invalid type: null, expected a sequence"},
        Case{"filters_guard_not_record", message<BindingDenyListFilterData>,
             "{" + kRequiredFilterKeys + R"(,"signing_place_guards":["ve"]})",
             "invalid type: string \"ve\", expected struct BindingSigningPlaceGuardData"},
        Case{"filters_misspelt_key", message<BindingDenyListFilterData>, R"({"stopword":[]})",
             "unknown field `stopword`, expected one of `stopwords`, `allow_list`, `person_stopwords`, "
             "`person_trailing_nouns`, `address_trailing_nouns`, `address_stopwords`, "
             "`address_jurisdiction_prefixes`, `street_types`, `address_component_terms`, "
             "`ambiguous_street_type_terms`, `first_names`, `generic_roles`, `page_footer_markers`, "
             "`number_abbrev_prefixes`, `sentence_starters`, `trailing_address_word_exclusions`, "
             "`document_heading_words`, `document_heading_ordinal_markers`, `defined_term_cues`, "
             "`unit_designators`, `in_name_connectors`, `us_state_abbreviations`, `signing_place_guards`, "
             "`title_tokens`"},
        Case{"guard_empty_array", message<BindingSigningPlaceGuardData>, "[]", "ok"},
        Case{"guard_three_elements", message<BindingSigningPlaceGuardData>, "[[],[],[]]", "trailing characters"},
        Case{"match_only_originals", message<BindingDenyListMatchData>, R"({"originals":[]})", "ok"},
        Case{"match_only_labels", message<BindingDenyListMatchData>, R"({"labels":[]})", "missing field `originals`"},
        Case{"match_9_elements", message<BindingDenyListMatchData>, array_of_lists(9),
             "invalid length 9, expected struct BindingDenyListMatchData with 10 elements"},
        Case{"match_10_elements_null_filters", message<BindingDenyListMatchData>, "[[],[],[],[],[],[],[],[],[],null]", "ok"},
        Case{"match_short_before_originals", message<BindingDenyListMatchData>, "[[],[]]",
             "invalid length 5, expected struct BindingDenyListMatchData with 10 elements"},
        Case{"match_duplicate_labels", message<BindingDenyListMatchData>, R"({"labels":[],"labels":[]})",
             "duplicate field `labels`"},
        Case{"match_negative_index", message<BindingDenyListMatchData>, R"({"originals":[],"label_indices":[[-1]]})",
             "invalid value: integer `-1`, expected u32"}),
    case_name);

// In a tagged union the array form starts with the tag, and lengths count only what follows it:
// `["n-words"]` is length 0, and `["to-next-comma"]` is length 1 because `stop_words` defaults
// while the nullable `max_length` must be present. Too many items give a length error here, not
// the "trailing characters" of plain records. In an object the tag may stand anywhere and is
// settled before the other keys are judged, so `{"x":1,"type":"bogus"}` complains about `bogus`,
// not `x`. The value 4294967296 is 2^32, one more than a u32 can hold. Flags are read as plain
// text, so `iz` passes.
INSTANTIATE_TEST_SUITE_P(
    Detectors, SectionRules,
    ::testing::Values(
        Case{"gazetteer_without_flags", message<BindingGazetteerMatchData>, R"({"labels":[]})", "missing field `is_fuzzy`"},
        Case{"gazetteer_short_array", message<BindingGazetteerMatchData>, "[[]]",
             "invalid length 1, expected struct BindingGazetteerMatchData with 2 elements"},
        Case{"country_snake_case_key", message<BindingCountryMatchData>, R"({"labels":[],"iso_codes":[]})",
             "unknown field `iso_codes`, expected one of `labels`, `isoCodes`, `variants`"},
        Case{"country_variant_forms", message<BindingCountryMatchData>,
             R"({"labels":[],"isoCodes":[],"variants":["name",{"alpha2":null}]})", "ok"},
        Case{"country_variant_capitalised", message<BindingCountryMatchData>,
             R"({"labels":[],"isoCodes":[],"variants":["Name"]})",
             "unknown variant `Name`, expected one of `name`, `alias`, `alpha3`, `alpha2`"},
        Case{"hotword_rule_empty_array", message<BindingHotwordRule>, "[]",
             "invalid length 2, expected struct BindingHotwordRule with 6 elements"},
        Case{"hotword_rule_three_values", message<BindingHotwordRule>, "[[],[],0.5]",
             "invalid length 3, expected struct BindingHotwordRule with 6 elements"},
        Case{"hotword_rule_required_only", message<BindingHotwordRule>,
             R"({"score_adjustment":0.1,"proximity_before":1,"proximity_after":2})", "ok"},
        Case{"hotword_rule_missing_proximity", message<BindingHotwordRule>, R"({"score_adjustment":0.1})",
             "missing field `proximity_before`"},
        Case{"hotword_data_empty_object", message<BindingHotwordRuleData>, "{}", "ok"},
        Case{"hotword_data_empty_array", message<BindingHotwordRuleData>, "[]", "ok"},
        Case{"trigger_data_empty_array", message<BindingTriggerData>, "[]",
             "invalid length 0, expected struct BindingTriggerData with 9 elements"},
        Case{"trigger_data_rules_only", message<BindingTriggerData>, "[[]]", "ok"},
        Case{"trigger_rule_without_label", message<BindingTriggerRule>, R"({"trigger":"a"})", "missing field `label`"},
        Case{"trigger_rule_short_array", message<BindingTriggerRule>, R"(["a","b",["n-words",1],[]])",
             "invalid length 4, expected struct BindingTriggerRule with 5 elements"},
        Case{"strategy_without_count", message<BindingTriggerStrategy>, R"({"type":"n-words"})", "missing field `count`"},
        Case{"strategy_tag_only_array", message<BindingTriggerStrategy>, R"(["n-words"])",
             "invalid length 0, expected struct variant BindingTriggerStrategy::NWords with 1 element"},
        Case{"strategy_defaults", message<BindingTriggerStrategy>, R"({"type":"to-next-comma"})", "ok"},
        Case{"strategy_optional_needed_in_array", message<BindingTriggerStrategy>, R"(["to-next-comma"])",
             "invalid length 1, expected struct variant BindingTriggerStrategy::ToNextComma with 2 elements"},
        Case{"strategy_array_with_null", message<BindingTriggerStrategy>, R"(["to-next-comma",[],null])", "ok"},
        Case{"strategy_fieldless_with_key", message<BindingTriggerStrategy>, R"({"type":"to-end-of-line","max_length":1})",
             "unknown field `max_length`, there are no fields"},
        Case{"strategy_fieldless_array_extra", message<BindingTriggerStrategy>, R"(["to-end-of-line",1])",
             "invalid length 1, expected 0 elements in sequence"},
        Case{"strategy_array_too_long", message<BindingTriggerStrategy>, R"(["n-words",1,2])",
             "invalid length 2, expected 1 element in sequence"},
        Case{"strategy_unknown_tag_after_foreign_key", message<BindingTriggerStrategy>, R"({"x":1,"type":"bogus"})",
             "unknown variant `bogus`, expected " + kStrategyTags},
        Case{"strategy_foreign_key", message<BindingTriggerStrategy>, R"({"type":"n-words","x":1})",
             "unknown field `x`, expected `count`"},
        Case{"strategy_only_foreign_key", message<BindingTriggerStrategy>, R"({"x":1})", "missing field `type`"},
        Case{"strategy_capitalised_tag", message<BindingTriggerStrategy>, R"({"type":"N-WORDS"})",
             "unknown variant `N-WORDS`, expected " + kStrategyTags},
        Case{"strategy_string", message<BindingTriggerStrategy>, R"("n-words")",
             "invalid type: string \"n-words\", expected internally tagged enum BindingTriggerStrategy"},
        Case{"strategy_tag_not_string", message<BindingTriggerStrategy>, R"({"type":1})",
             "invalid type: integer `1`, expected variant identifier"},
        Case{"strategy_duplicate_tag", message<BindingTriggerStrategy>, R"({"type":"address","type":"address"})",
             "duplicate field `type`"},
        Case{"strategy_negative_count", message<BindingTriggerStrategy>, R"({"type":"n-words","count":-1})",
             "invalid value: integer `-1`, expected u32"},
        Case{"strategy_match_pattern_flags", message<BindingTriggerStrategy>,
             R"({"type":"match-pattern","pattern":"x","flags":"iz"})", "ok"},
        Case{"validation_without_validator", message<BindingTriggerValidation>, R"({"type":"valid-id"})",
             "missing field `validator`"},
        Case{"validation_empty_array", message<BindingTriggerValidation>, "[]", "missing field `type`"},
        Case{"validation_min_too_large", message<BindingTriggerValidation>, R"({"type":"min-length","min":4294967296})",
             "invalid value: integer `4294967296`, expected u32"},
        Case{"validation_null", message<BindingTriggerValidation>, "null",
             "invalid type: null, expected internally tagged enum BindingTriggerValidation"}),
    case_name);

// Usable for up to 24 values, since those positions of BindingLegalFormData accept an empty list.
// The 25th is the lowercase bridge, which needs a policy and fails on `[]`.
std::string legal_form_array(int n) { return array_of_lists(n); }

// Runs of defaulted fields show in the lengths: `[]` is reported as 2 and ten values as 19,
// because positions 10 to 18 may be missing. The 26-value row cuts the closing bracket off 24
// lists and appends `["open"]`, a valid bridge in position 24, plus one list too many; with `[]`
// as the bridge it would fail earlier for another reason. In BindingSignatureData position 3 is a
// string, hence the `""`. Five values are reported as 8, since 5 to 7 have defaults, and eleven as
// 11, since the twelfth has none.
INSTANTIATE_TEST_SUITE_P(
    LegalForms, SectionRules,
    ::testing::Values(
        Case{"legal_form_empty_object", message<BindingLegalFormData>, "{}", "missing field `detection_only_suffixes`"},
        Case{"legal_form_empty_array", message<BindingLegalFormData>, "[]",
             "invalid length 2, expected struct BindingLegalFormData with 25 elements"},
        Case{"legal_form_10_values", message<BindingLegalFormData>, legal_form_array(10),
             "invalid length 19, expected struct BindingLegalFormData with 25 elements"},
        Case{"legal_form_24_values", message<BindingLegalFormData>, legal_form_array(24), "ok"},
        Case{"legal_form_26_values", message<BindingLegalFormData>,
             legal_form_array(24).substr(0, legal_form_array(24).size() - 1) + R"(,["open"],[]])", "trailing characters"},
        Case{"legal_form_null_bridge", message<BindingLegalFormData>,
             R"({"detection_only_suffixes":[],"institutional_heads":[],"institutional_complement_heads":[],)"
             R"("institutional_complement_starters":[],"institutional_complement_connectors":[],)"
             R"("institutional_generic_words":[],"institutional_prefix_generic_words":[],"lowercase_bridge":null})",
             "invalid type: null, expected struct BindingLowercaseBridge"},
        Case{"bridge_policy_only", message<BindingLowercaseBridge>, R"({"policy":"closed"})", "ok"},
        Case{"bridge_words_only", message<BindingLowercaseBridge>, R"({"words":[]})", "missing field `policy`"},
        Case{"bridge_capitalised_policy", message<BindingLowercaseBridge>, R"({"policy":"Open"})",
             "unknown variant `Open`, expected `open` or `closed`"},
        Case{"bridge_empty_array", message<BindingLowercaseBridge>, "[]",
             "invalid length 0, expected struct BindingLowercaseBridge with 2 elements"},
        Case{"bridge_policy_array", message<BindingLowercaseBridge>, R"(["closed"])", "ok"},
        Case{"signature_empty_object", message<BindingSignatureData>, "{}", "missing field `person_value_labels`"},
        Case{"signature_5_values", message<BindingSignatureData>, R"([[],[],[],"",[]])",
             "invalid length 8, expected struct BindingSignatureData with 12 elements"},
        Case{"signature_11_values", message<BindingSignatureData>, R"([[],[],[],"",[],[],[],[],[],[],[]])",
             "invalid length 11, expected struct BindingSignatureData with 12 elements"},
        Case{"signature_evidence_list", message<BindingSignatureData>, R"({"party_role_name_evidence":[]})",
             "invalid type: sequence, expected a string"},
        Case{"signature_without_image_stubs", message<BindingSignatureData>,
             R"({"person_value_labels":[],"party_role_name_evidence":"","form_field_labels":[],)"
             R"("signature_stamp_phrases":[]})",
             "missing field `image_stub_prefixes`"},
        Case{"name_corpus_empty_object", message<BindingNameCorpusData>, "{}", "ok"},
        Case{"name_corpus_15_lists", message<BindingNameCorpusData>, array_of_lists(15), "ok"},
        Case{"name_corpus_16_lists", message<BindingNameCorpusData>, array_of_lists(16), "trailing characters"}),
    case_name);

// These rows check only acceptance; the next table checks the values. In BindingAddressSeedData
// the first three lists have defaults and `directional_abbreviations` at index 3 does not, so `[]`
// and `[[],[],[]]` both report length 3. `standalone_street` is nullable and may also be left off
// the end of an array, unlike `filters` in the deny list. Flags are not checked on reading, so
// `ix` passes.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SectionRules,
    ::testing::Values(
        Case{"zone_empty_object", message<BindingZoneData>, "{}", "ok"},
        Case{"zone_empty_array", message<BindingZoneData>, "[]", "ok"},
        Case{"zone_pattern_only_pattern", message<BindingZonePatternData>, R"({"pattern":"x"})", "ok"},
        Case{"zone_pattern_one_element", message<BindingZonePatternData>, R"(["x"])", "ok"},
        Case{"zone_pattern_only_flags", message<BindingZonePatternData>, R"({"flags":"i"})", "missing field `pattern`"},
        Case{"zone_pattern_empty_array", message<BindingZonePatternData>, "[]",
             "invalid length 0, expected struct BindingZonePatternData with 2 elements"},
        Case{"zone_pattern_bad_flags_read", message<BindingZonePatternData>, R"({"pattern":"x","flags":"ix"})", "ok"},
        Case{"signing_clause_null_list", message<BindingZoneSigningClauseData>, R"({"prepositions":null})",
             "invalid type: null, expected a sequence"},
        Case{"coreference_pattern_empty_array", message<BindingCoreferencePatternData>, "[]",
             "invalid length 0, expected struct BindingCoreferencePatternData with 2 elements"},
        Case{"coreference_empty_array", message<BindingCoreferenceData>, "[]", "ok"},
        Case{"seed_without_directionals", message<BindingAddressSeedData>, R"({"boundary_words":[]})",
             "missing field `directional_abbreviations`"},
        Case{"seed_only_directionals", message<BindingAddressSeedData>, R"({"directional_abbreviations":[]})", "ok"},
        Case{"seed_four_lists", message<BindingAddressSeedData>, "[[],[],[],[]]", "ok"},
        Case{"seed_three_lists", message<BindingAddressSeedData>, "[[],[],[]]",
             "invalid length 3, expected struct BindingAddressSeedData with 5 elements"},
        Case{"seed_empty_array", message<BindingAddressSeedData>, "[]",
             "invalid length 3, expected struct BindingAddressSeedData with 5 elements"},
        Case{"seed_null_street", message<BindingAddressSeedData>, R"({"directional_abbreviations":[],"standalone_street":null})", "ok"},
        Case{"seed_empty_street", message<BindingAddressSeedData>, R"({"directional_abbreviations":[],"standalone_street":{}})", "ok"},
        Case{"context_empty_array", message<BindingAddressContextData>, "[]", "ok"}),
    case_name);

const std::string kSeedKeys =
    "one of `boundary_words`, `br_cep_cue_words`, `unit_abbreviations`, `directional_abbreviations`, "
    "`standalone_street`";
// The start of a written seed whose lists are all empty, left open after the comma so that a row
// can add its own `standalone_street` and closing brace. The escaped-key row cuts off the last
// three characters, `[],`, to put `["E"]` in place of the empty list, so this text must keep
// ending in exactly those characters.
const std::string kEmptySeed =
    R"({"boundary_words":[],"br_cep_cue_words":[],"unit_abbreviations":[],"directional_abbreviations":[],)";
// Used by the unknown-key row of BindingAddressContextData. All four lists have defaults, so `{}`
// is a complete record there, and two lists fill the first two fields.
const std::string kContextKeys =
    "one of `address_prepositions`, `temporal_prepositions`, `street_abbreviations`, `bare_house_stopwords`";
// The end of a written BindingCoreferenceData, closing brace included. The rows using it set only
// `definition_patterns`, so these four lists appear as empty defaults after it.
const std::string kEmptyCoreferenceTail =
    R"("role_stop_terms":[],"legal_form_aliases":[],"organization_suffixes":[],"organization_determiners":[]})";

// Words are kept as written; a present standalone street, even empty, is
// written as an object, an absent one as null.
INSTANTIATE_TEST_SUITE_P(
    AddressWordLists, SectionRules,
    ::testing::Values(
        Case{"seed_four_lists_then_null", written<BindingAddressSeedData>, "[[],[],[],[],null]",
             kEmptySeed + R"("standalone_street":null})"},
        Case{"seed_five_lists", written<BindingAddressSeedData>, "[[],[],[],[],[]]",
             kEmptySeed + R"("standalone_street":{"street_type_words":[]}})"},
        Case{"seed_street_empty_array", written<BindingAddressSeedData>,
             R"({"standalone_street":[],"directional_abbreviations":[]})",
             kEmptySeed + R"("standalone_street":{"street_type_words":[]}})"},
        Case{"seed_words_kept_as_written", written<BindingAddressSeedData>,
             R"({"directional_abbreviations":["N.","N."," n "],"boundary_words":["b","a"]})",
             R"({"boundary_words":["b","a"],"br_cep_cue_words":[],"unit_abbreviations":[],)"
             R"("directional_abbreviations":["N.","N."," n "],"standalone_street":null})"},
        Case{"seed_one_list", written<BindingAddressSeedData>, "[[]]",
             "invalid length 3, expected struct BindingAddressSeedData with 5 elements"},
        Case{"seed_six_values", written<BindingAddressSeedData>, "[[],[],[],[],null,[]]", "trailing characters"},
        Case{"seed_trailing_comma", written<BindingAddressSeedData>, "[[],[],[],[],null,]", "trailing comma"},
        Case{"seed_street_null_then_object", written<BindingAddressSeedData>,
             R"({"standalone_street":null,"standalone_street":{}})", "duplicate field `standalone_street`"},
        Case{"seed_repeat_before_value", written<BindingAddressSeedData>,
             R"({"boundary_words":[],"boundary_words":])", "duplicate field `boundary_words`"},
        Case{"seed_capitalised_key", written<BindingAddressSeedData>, R"({"Boundary_words":[]})",
             "unknown field `Boundary_words`, expected " + kSeedKeys},
        Case{"seed_escaped_key", written<BindingAddressSeedData>, R"({"directional\u005fabbreviations":["E"]})",
             kEmptySeed.substr(0, kEmptySeed.size() - 3) + R"(["E"],"standalone_street":null})"},
        Case{"seed_null_list", written<BindingAddressSeedData>, R"({"boundary_words":null})",
             "invalid type: null, expected a sequence"},
        Case{"seed_word_not_string", written<BindingAddressSeedData>, R"({"unit_abbreviations":["apt.",null]})",
             "invalid type: null, expected a string"},
        Case{"seed_number", written<BindingAddressSeedData>, "7",
             "invalid type: integer `7`, expected struct BindingAddressSeedData"},
        Case{"street_unknown_key", written<BindingAddressSeedData>,
             R"({"directional_abbreviations":[],"standalone_street":{"street_types":[]}})",
             "unknown field `street_types`, expected `street_type_words`"},
        Case{"street_string", written<BindingAddressSeedData>,
             R"({"directional_abbreviations":[],"standalone_street":"St"})",
             "invalid type: string \"St\", expected struct BindingStandaloneStreetData"},
        Case{"street_two_values", written<BindingAddressSeedData>, "[[],[],[],[],[[],[]]]", "trailing characters"},
        Case{"context_empty_object", written<BindingAddressContextData>, "{}",
             R"({"address_prepositions":[],"temporal_prepositions":[],"street_abbreviations":[],)"
             R"("bare_house_stopwords":[]})"},
        Case{"context_two_lists", written<BindingAddressContextData>, R"([["na","na"],["od"]])",
             R"({"address_prepositions":["na","na"],"temporal_prepositions":["od"],"street_abbreviations":[],)"
             R"("bare_house_stopwords":[]})"},
        Case{"context_five_values", written<BindingAddressContextData>, "[[],[],[],[],[]]", "trailing characters"},
        Case{"context_unknown_key", written<BindingAddressContextData>, R"({"prepositions":[]})",
             "unknown field `prepositions`, expected " + kContextKeys},
        Case{"context_null_list", written<BindingAddressContextData>, R"({"bare_house_stopwords":null})",
             "invalid type: null, expected a sequence"},
        Case{"context_string", written<BindingAddressContextData>, R"("x")",
             "invalid type: string \"x\", expected struct BindingAddressContextData"}),
    case_name);

// The reader compares no lengths: that is the conversion's business.
INSTANTIATE_TEST_SUITE_P(
    GazetteerAndCoreference, SectionRules,
    ::testing::Values(
        Case{"gazetteer_two_empty_lists", written<BindingGazetteerMatchData>, "[[],[]]", R"({"labels":[],"is_fuzzy":[]})"},
        Case{"gazetteer_lengths_differ", written<BindingGazetteerMatchData>,
             R"({"is_fuzzy":[true,false],"labels":["city","street","city"]})",
             R"({"labels":["city","street","city"],"is_fuzzy":[true,false]})"},
        Case{"gazetteer_neither_key", written<BindingGazetteerMatchData>, "{}", "missing field `labels`"},
        Case{"gazetteer_only_flags", written<BindingGazetteerMatchData>, R"({"is_fuzzy":[]})", "missing field `labels`"},
        Case{"gazetteer_empty_array", written<BindingGazetteerMatchData>, "[]",
             "invalid length 0, expected struct BindingGazetteerMatchData with 2 elements"},
        Case{"gazetteer_three_values", written<BindingGazetteerMatchData>, "[[],[],[]]", "trailing characters"},
        Case{"gazetteer_flag_one", written<BindingGazetteerMatchData>, R"({"labels":["a"],"is_fuzzy":[1]})",
             "invalid type: integer `1`, expected a boolean"},
        Case{"gazetteer_flag_zero", written<BindingGazetteerMatchData>, R"([["a"],[0]])",
             "invalid type: integer `0`, expected a boolean"},
        Case{"gazetteer_flag_string", written<BindingGazetteerMatchData>, R"([["a"],["true"]])",
             "invalid type: string \"true\", expected a boolean"},
        Case{"gazetteer_null_flags", written<BindingGazetteerMatchData>, R"({"labels":[],"is_fuzzy":null})",
             "invalid type: null, expected a sequence"},
        Case{"gazetteer_label_not_string", written<BindingGazetteerMatchData>, R"([[true],[true]])",
             "invalid type: boolean `true`, expected a string"},
        Case{"gazetteer_capitalised_key", written<BindingGazetteerMatchData>, R"({"Labels":[]})",
             "unknown field `Labels`, expected `labels` or `is_fuzzy`"},
        Case{"gazetteer_null", written<BindingGazetteerMatchData>, "null",
             "invalid type: null, expected struct BindingGazetteerMatchData"},
        Case{"definition_pattern_alone", written<BindingCoreferenceData>,
             R"({"definition_patterns":[{"pattern":"a"},["b"],["c","gi"]]})",
             R"({"definition_patterns":[{"pattern":"a","flags":""},{"pattern":"b","flags":""},)"
             R"({"pattern":"c","flags":"gi"}],)" + kEmptyCoreferenceTail},
        Case{"definition_patterns_empty", written<BindingCoreferenceData>, R"({"definition_patterns":[]})",
             R"({"definition_patterns":[],)" + kEmptyCoreferenceTail},
        Case{"definition_patterns_null", written<BindingCoreferenceData>, R"({"definition_patterns":null})",
             "invalid type: null, expected a sequence"},
        Case{"definition_pattern_null", written<BindingCoreferenceData>, R"({"definition_patterns":[null]})",
             "invalid type: null, expected struct BindingCoreferencePatternData"},
        Case{"definition_flags_null", written<BindingCoreferenceData>,
             R"({"definition_patterns":[{"pattern":"a","flags":null}]})", "invalid type: null, expected a string"},
        Case{"definition_without_pattern", written<BindingCoreferenceData>,
             R"({"definition_patterns":[{"flags":"i"}]})", "missing field `pattern`"},
        Case{"definition_empty_array", written<BindingCoreferenceData>, R"({"definition_patterns":[[]]})",
             "invalid length 0, expected struct BindingCoreferencePatternData with 2 elements"},
        Case{"definition_three_values", written<BindingCoreferenceData>, R"({"definition_patterns":[["a","i","x"]]})",
             "trailing characters"},
        Case{"definition_unknown_key", written<BindingCoreferenceData>,
             R"({"definition_patterns":[{"pattern":"a","flag":"i"}]})",
             "unknown field `flag`, expected `pattern` or `flags`"},
        Case{"definition_pattern_number", written<BindingCoreferenceData>, R"({"definition_patterns":[[1]]})",
             "invalid type: integer `1`, expected a string"}),
    case_name);

// The three language maps of BindingDateData are required, while the fields of BindingMonetaryData
// may be left out but not set to null. An error inside a value is reported as soon as it is met,
// before missing keys are looked for: `{"month_names_by_language":{"en":null}}` complains about
// the null although two maps are absent.
INSTANTIATE_TEST_SUITE_P(
    Money, SectionRules,
    ::testing::Values(
        Case{"date_empty_object", message<BindingDateData>, "{}", "missing field `month_names_by_language`"},
        Case{"date_three_empty_maps", message<BindingDateData>, "[{},{},{}]", "ok"},
        Case{"date_one_map", message<BindingDateData>, "[{}]", "invalid length 1, expected struct BindingDateData with 3 elements"},
        Case{"date_map_as_array", message<BindingDateData>, "[[]]", "invalid type: sequence, expected a map"},
        Case{"date_map_null_list", message<BindingDateData>, R"({"month_names_by_language":{"en":null}})",
             "invalid type: null, expected a sequence"},
        Case{"date_map_word_not_string", message<BindingDateData>, R"({"month_names_by_language":{"en":[1]}})",
             "invalid type: integer `1`, expected a string"},
        Case{"monetary_empty_object", message<BindingMonetaryData>, "{}", "ok"},
        Case{"monetary_empty_array", message<BindingMonetaryData>, "[]", "ok"},
        Case{"monetary_null_currencies", message<BindingMonetaryData>, R"({"currencies":null})",
             "invalid type: null, expected struct BindingCurrencyData"},
        Case{"monetary_unknown_key", message<BindingMonetaryData>, R"({"currency":{}})",
             "unknown field `currency`, expected `currencies` or `amount_words`"},
        Case{"amount_words_null_list", message<BindingAmountWordsData>, R"({"number_words":null})",
             "invalid type: null, expected a sequence"},
        Case{"amount_words_entry_string", message<BindingAmountWordsData>, R"({"number_words":["x"]})",
             "invalid type: string \"x\", expected struct BindingNumberWordData"}),
    case_name);

// Labels can arrive as lists of names or as a table plus indices into it. The reader must keep
// both as given, without expanding the indices, merging the two or checking them against
// `originals`: here there is one `labels` row beside two index rows.
TEST(Sections, CompactAndExpandedListsAreKeptAsRead) {
  auto d = json::read<BindingDenyListMatchData>(
      R"({"labels":[["city"]],"label_table":["person"],"label_indices":[[0],[0,0]],"originals":["a","b"]})");
  // Later lines dereference the result, so a failed read has to end the test here; EXPECT would
  // carry on.
  ASSERT_TRUE(d);
  // The outer parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(d->labels, (std::vector<std::vector<std::string>>{{"city"}}));
  EXPECT_EQ(d->label_indices, (std::vector<std::vector<std::uint32_t>>{{0}, {0, 0}}));
  // All ten fields are written, the absent lists as `[]` and the absent `filters` as null, not
  // omitted.
  EXPECT_EQ(json::write(*d),
            R"({"labels":[["city"]],"label_table":["person"],"label_indices":[[0],[0,0]],"custom_labels":[],)"
            R"("custom_label_indices":[],"originals":["a","b"],"sources":[],"source_table":[],"source_indices":[],)"
            R"("filters":null})");
}

// 22 lists fill positions 0 to 21 and leave `signing_place_guards` and `title_tokens` at their
// defaults. This compares how an empty guard list and a guard with no phrases are written.
TEST(Sections, GuardsWriteTwoArrays) {
  auto f = json::read<BindingDenyListFilterData>(array_of_lists(22) + "");
  ASSERT_TRUE(f);
  // A copy, so that `f` still has no guards for the last check.
  BindingDenyListFilterData with_guard = *f;
  with_guard.signing_place_guards.push_back({});
  std::string text = json::write(with_guard);
  // The search text runs on into `title_tokens`, which also pins that this field comes directly
  // after the guards.
  EXPECT_NE(text.find(R"("signing_place_guards":[{"prefix_phrases":[],"suffix_phrases":[]}],"title_tokens":[])"),
            std::string::npos);
  // An empty list of guards is written as `[]`, whereas one empty guard still gives an object with
  // both of its lists.
  EXPECT_NE(json::write(*f).find(R"("signing_place_guards":[],)"), std::string::npos);
}

// Tag first, tag last and the array form must give equal values, so the place of `type` may not
// influence what is read.
TEST(Sections, StrategyFormsAgree) {
  auto a = json::read<BindingTriggerStrategy>(R"({"type":"n-words","count":3})");
  auto b = json::read<BindingTriggerStrategy>(R"({"count":3,"type":"n-words"})");
  auto c = json::read<BindingTriggerStrategy>(R"(["n-words",3])");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  // The alternative is wrapped in the union before writing, because the union is what carries the
  // `type` tag. A strategy without fields is written as an object holding the tag alone.
  EXPECT_EQ(json::write(BindingTriggerStrategy(trigger_strategy::ToNextComma{})),
            R"({"type":"to-next-comma","stop_words":[],"max_length":null})");
  EXPECT_EQ(json::write(BindingTriggerStrategy(trigger_strategy::ToEndOfLine{})), R"({"type":"to-end-of-line"})");
}

// 24 lists stop just short of the bridge, so it takes its default. That default as a whole is an
// open policy with no words, although a bridge that is present must name its policy.
TEST(Sections, LegalFormDefaultBridgeIsOpen) {
  auto lf = json::read<BindingLegalFormData>(array_of_lists(24));
  ASSERT_TRUE(lf);
  EXPECT_EQ(lf->lowercase_bridge.policy, BindingLowercaseBridgePolicy::Open);
  EXPECT_TRUE(lf->lowercase_bridge.words.empty());
}

// The outer array is the record, the next one its first field `written_amount_patterns`, and the
// object a single pattern, hence a size of 1. In the share term both fields are lists of strings,
// so swapping them would still read without an error; only comparing the values catches it.
TEST(Sections, AmountWordsArrayOfOneListAndShareOrder) {
  auto aw = json::read<BindingAmountWordsData>(R"([[{"keywords":["slovy"]}]])");
  ASSERT_TRUE(aw);
  EXPECT_EQ(aw->written_amount_patterns.size(), 1u);
  EXPECT_TRUE(aw->number_words.empty());
  auto share = json::read<BindingShareQuantityTermData>(R"([["ordinary"],["shares"]])");
  ASSERT_TRUE(share);
  EXPECT_EQ(share->modifiers, std::vector<std::string>{"ordinary"});
  EXPECT_EQ(share->nouns, std::vector<std::string>{"shares"});
}

// A repeated language inside a map is not an error, unlike a repeated record key: `en` is first
// `["a"]`, then `["c"]`, and the later list replaces the earlier one instead of extending it. Keys
// are written in sorted order, so the empty key, which is accepted, comes before `de` and `en`
// although it was read last.
TEST(Sections, LanguageMapsAreSortedAndLastRepeatWins) {
  auto d = json::read<BindingDateData>(
      R"({"month_names_by_language":{"en":["a"],"de":["b"],"en":["c"],"":["d"]},)"
      R"("lowercase_month_ambiguities":{},"year_words_by_language":{}})");
  ASSERT_TRUE(d);
  EXPECT_EQ(json::write(*d),
            R"({"month_names_by_language":{"":["d"],"de":["b"],"en":["c"]},"lowercase_month_ambiguities":{},)"
            R"("year_words_by_language":{}})");
}

// All fifteen lists have defaults, so an array may stop after any of them. One list must land in
// `first_names`; since the fields checked here are all lists of strings, a changed order would go
// unnoticed without comparing values.
TEST(Sections, NameCorpusOneListSetsFirstNames) {
  auto nc = json::read<BindingNameCorpusData>(R"([["Jan"]])");
  ASSERT_TRUE(nc);
  EXPECT_EQ(nc->first_names, std::vector<std::string>{"Jan"});
  EXPECT_TRUE(nc->surnames.empty());
}

}  // namespace
}  // namespace vk::config
