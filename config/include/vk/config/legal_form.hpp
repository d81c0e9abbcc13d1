/*
 * Holds the vocabularies of three detectors as plain aggregates of strings and maps them to JSON.
 * Each struct is paired with a json_describe overload that ties key names to member pointers, so
 * the overload, not the struct, decides which keys exist and which may be missing. A field passed
 * with json::defaulted keeps its member's initial value when the key is absent; a list without
 * that flag has to be present, even if only as an empty array. Nothing is matched, decoded or
 * cross-checked here, so later stages receive the words as they were read.
 */
#pragma once
// Legal-form, signature and name-corpus sections.

#include <cstdint>
#include <string>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// Which lowercase words may stand inside a candidate organisation name.
enum class BindingLowercaseBridgePolicy : std::uint8_t {
  Open,    // "open": any lowercase word
  Closed,  // "closed": only the allowed bridge words
};
// The tag parameter carries only the type, so no enum value is needed to ask for the description.
// Argument-dependent lookup finds this overload from an unqualified call in another namespace
// because the tag's template argument lives in vk::config, so it has to stay in the enum's own
// namespace.
constexpr auto json_describe(json::type_tag<BindingLowercaseBridgePolicy>) {
  // Names pair with enumerators by position, since no enumerator is passed: "open" stands for
  // value 0 (Open) and "closed" for value 1 (Closed). Inserting or reordering enumerators needs
  // the same change in this list.
  return json::enumeration<BindingLowercaseBridgePolicy>("open", "closed");
}

struct BindingLowercaseBridge {
  BindingLowercaseBridgePolicy policy = BindingLowercaseBridgePolicy::Open;  // required when the record is given
  std::vector<std::string> words;  // kept only under "closed"
  // Equality covers both members whatever the policy, so an Open bridge holding one word differs
  // from an Open bridge holding none.
  friend bool operator==(const BindingLowercaseBridge&, const BindingLowercaseBridge&) = default;
};
constexpr auto json_describe(json::type_tag<BindingLowercaseBridge>) {
  using T = BindingLowercaseBridge;
  // Only the word list carries the defaulted flag: {"policy":"closed"} is complete and leaves the
  // list empty, so no bridge word is allowed, while {"words":["of"]} lacks the required policy.
  return json::record<T>("BindingLowercaseBridge", json::field("policy", &T::policy),
                         json::field("words", &T::words, json::defaulted));
}

// Vocabulary of the legal-form detector; `suffixes` runs parallel to the
// legal-forms slice. Seven lists are required; an absent bridge is "open"
// with no words (null is rejected).
struct BindingLegalFormData {
  // Entry i belongs to the i-th pattern of that slice. With a slice of 40..43, suffixes[0] goes
  // with pattern 40 and suffixes[2] with pattern 42, so sorting, removing or deduplicating entries
  // breaks the pairing unless the patterns move with them. The two lengths are not compared in
  // this header.
  std::vector<std::string> suffixes;
  std::vector<std::string> non_ascii_name_short_suffixes;
  std::vector<std::string> detection_only_suffixes;  // required
  std::vector<std::string> institutional_heads;      // required
  // Nothing in this header normalises the entries of this list or the two after it; the
  // description binds them as plain strings.
  std::vector<std::string> normalized_boundary_suffixes;
  std::vector<std::string> normalized_in_name_words;
  std::vector<std::string> normalized_suffix_words;
  std::vector<std::string> role_heads;
  std::vector<std::string> sentence_verb_indicators;
  std::vector<std::string> clause_noun_heads;
  std::vector<std::string> connector_prose_heads;
  std::vector<std::string> structural_single_cap_prefixes;
  // Sorting this list or the next, or moving them to a set, would lose the input order, which
  // equality compares as well.
  std::vector<std::string> leading_clause_phrases;         // order kept
  std::vector<std::string> leading_clause_direct_prefixes;  // order kept
  std::vector<std::string> connector_words;
  std::vector<std::string> and_connector_words;
  std::vector<std::string> in_name_prepositions;
  std::vector<std::string> company_suffix_words;
  std::vector<std::string> comma_gated_direct_prefixes;
  std::vector<std::string> institutional_complement_heads;       // required
  std::vector<std::string> institutional_complement_starters;    // required
  std::vector<std::string> institutional_complement_connectors;  // required
  std::vector<std::string> institutional_generic_words;          // required
  std::vector<std::string> institutional_prefix_generic_words;   // required
  // Held by value and not as an optional, so after reading, an absent key looks the same as an
  // explicit {"policy":"open"}. Code that has to tell the two apart cannot do so from this struct.
  BindingLowercaseBridge lowercase_bridge;
  // Lists must match in length, content and order, so the same words in another order make two
  // vocabularies unequal. A member added to the struct joins this comparison automatically,
  // whereas JSON carries it only once json_describe names it.
  friend bool operator==(const BindingLegalFormData&, const BindingLegalFormData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingLegalFormData>) {
  using T = BindingLegalFormData;
  // Leaving this flag off a list field makes its key required, so adding or dropping it changes
  // which inputs are accepted.
  constexpr unsigned d = json::defaulted;
  // The string is the external key and the member pointer its target: renaming a member leaves the
  // data format alone, while changing a string changes it. Pointing a key at the wrong list still
  // compiles, because the lists share one type.
  return json::record<T>(
      "BindingLegalFormData", json::field("suffixes", &T::suffixes, d),
      json::field("non_ascii_name_short_suffixes", &T::non_ascii_name_short_suffixes, d),
      json::field("detection_only_suffixes", &T::detection_only_suffixes),
      json::field("institutional_heads", &T::institutional_heads),
      json::field("normalized_boundary_suffixes", &T::normalized_boundary_suffixes, d),
      json::field("normalized_in_name_words", &T::normalized_in_name_words, d),
      json::field("normalized_suffix_words", &T::normalized_suffix_words, d), json::field("role_heads", &T::role_heads, d),
      json::field("sentence_verb_indicators", &T::sentence_verb_indicators, d),
      json::field("clause_noun_heads", &T::clause_noun_heads, d),
      json::field("connector_prose_heads", &T::connector_prose_heads, d),
      json::field("structural_single_cap_prefixes", &T::structural_single_cap_prefixes, d),
      json::field("leading_clause_phrases", &T::leading_clause_phrases, d),
      json::field("leading_clause_direct_prefixes", &T::leading_clause_direct_prefixes, d),
      json::field("connector_words", &T::connector_words, d),
      json::field("and_connector_words", &T::and_connector_words, d),
      json::field("in_name_prepositions", &T::in_name_prepositions, d),
      json::field("company_suffix_words", &T::company_suffix_words, d),
      json::field("comma_gated_direct_prefixes", &T::comma_gated_direct_prefixes, d),
      json::field("institutional_complement_heads", &T::institutional_complement_heads),
      json::field("institutional_complement_starters", &T::institutional_complement_starters),
      json::field("institutional_complement_connectors", &T::institutional_complement_connectors),
      json::field("institutional_generic_words", &T::institutional_generic_words),
      json::field("institutional_prefix_generic_words", &T::institutional_prefix_generic_words),
      json::field("lowercase_bridge", &T::lowercase_bridge, d));
}

// Signature-block vocabulary. `party_role_name_evidence` is a front-coded,
// strictly sorted token list in one string; it is decoded (and its format
// checked) when the prepared search is built, not when it is read.
struct BindingSignatureData {
  std::vector<std::string> labels;
  std::vector<std::string> person_value_labels;  // required
  std::vector<std::string> person_list_labels;
  // Front coding stores a token relative to the one before it, so "tenants" after "tenant" needs
  // only the shared length and the extra "s". Tokens therefore cannot be added, removed or
  // reordered by editing the text in place; the list has to be encoded again from its sorted form.
  std::string party_role_name_evidence;  // required
  std::vector<std::string> witness_phrases;
  std::vector<std::string> name_particles;
  std::vector<std::string> post_nominal_suffixes;
  std::vector<std::string> organization_suffixes;
  std::vector<std::string> form_field_labels;  // required
  std::vector<std::string> contact_field_labels;
  std::vector<std::string> signature_stamp_phrases;  // required
  std::vector<std::string> image_stub_prefixes;      // required
  friend bool operator==(const BindingSignatureData&, const BindingSignatureData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingSignatureData>) {
  using T = BindingSignatureData;
  constexpr unsigned d = json::defaulted;
  // Five keys lack the flag and are required. For the encoded role evidence this means that a
  // missing key is caught on reading, but malformed text only later, when it is decoded.
  return json::record<T>("BindingSignatureData", json::field("labels", &T::labels, d),
                         json::field("person_value_labels", &T::person_value_labels),
                         json::field("person_list_labels", &T::person_list_labels, d),
                         json::field("party_role_name_evidence", &T::party_role_name_evidence),
                         json::field("witness_phrases", &T::witness_phrases, d),
                         json::field("name_particles", &T::name_particles, d),
                         json::field("post_nominal_suffixes", &T::post_nominal_suffixes, d),
                         json::field("organization_suffixes", &T::organization_suffixes, d),
                         json::field("form_field_labels", &T::form_field_labels),
                         json::field("contact_field_labels", &T::contact_field_labels, d),
                         json::field("signature_stamp_phrases", &T::signature_stamp_phrases),
                         json::field("image_stub_prefixes", &T::image_stub_prefixes));
}

// Name lists of the name-corpus detector; every list defaults to empty.
struct BindingNameCorpusData {
  std::vector<std::string> first_names;
  std::vector<std::string> surnames;
  std::vector<std::string> title_tokens;
  std::vector<std::string> title_abbreviations;
  std::vector<std::string> excluded_words;
  std::vector<std::string> common_words;
  std::vector<std::string> non_western_names;
  std::vector<std::string> excluded_all_caps;
  std::vector<std::string> ja_suffixes;
  std::vector<std::string> arabic_connectors;
  std::vector<std::string> relation_connectors;
  std::vector<std::string> hyphenated_prefixes;
  std::vector<std::string> cjk_non_person_terms;
  // Entries are strings, not single characters. In UTF-8 a CJK character takes several bytes, so
  // its first character is not the same as element [0] of the string.
  std::vector<std::string> cjk_surname_starters;  // only the first character of each entry counts
  std::vector<std::string> organization_terms;
  friend bool operator==(const BindingNameCorpusData&, const BindingNameCorpusData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingNameCorpusData>) {
  using T = BindingNameCorpusData;
  constexpr unsigned d = json::defaulted;
  // With the flag on each field, {} is accepted and yields the same value as a default-constructed
  // object: fifteen empty lists.
  return json::record<T>(
      "BindingNameCorpusData", json::field("first_names", &T::first_names, d), json::field("surnames", &T::surnames, d),
      json::field("title_tokens", &T::title_tokens, d), json::field("title_abbreviations", &T::title_abbreviations, d),
      json::field("excluded_words", &T::excluded_words, d), json::field("common_words", &T::common_words, d),
      json::field("non_western_names", &T::non_western_names, d),
      json::field("excluded_all_caps", &T::excluded_all_caps, d), json::field("ja_suffixes", &T::ja_suffixes, d),
      json::field("arabic_connectors", &T::arabic_connectors, d),
      json::field("relation_connectors", &T::relation_connectors, d),
      json::field("hyphenated_prefixes", &T::hyphenated_prefixes, d),
      json::field("cjk_non_person_terms", &T::cjk_non_person_terms, d),
      json::field("cjk_surname_starters", &T::cjk_surname_starters, d),
      json::field("organization_terms", &T::organization_terms, d));
}

}  // namespace vk::config
