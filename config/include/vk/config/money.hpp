/*
 * Describes the words used for dates and money as nested aggregates, each paired with the JSON
 * mapping that fills it. Date lists are grouped by language tag in sorted maps, while the monetary
 * side has no language key and keeps related words together by placing them in one record of a
 * vector. Reading descends from BindingMonetaryData through BindingAmountWordsData to the single
 * word groups, so the outer descriptions rely on the inner ones. Date keys are required; monetary
 * keys may be missing, which leaves empty lists. No date or amount is parsed here.
 */
#pragma once
// Date and monetary sections of the anchored detector.

#include <map>
#include <string>
#include <vector>

#include "vk/json.hpp"

namespace vk::config {

// Language tag to word list, held sorted by the tag's bytes; a repeated tag
// replaces the earlier list. Read from a JSON object ("a map").
using LanguageMap = std::map<std::string, std::vector<std::string>>;

struct BindingDateData {
  // Tags compare as exact bytes, so "en" and "EN" are separate entries. Look tags up with find:
  // operator[] does not work on a const map, and on a mutable one it inserts an empty list for an
  // unknown tag.
  LanguageMap month_names_by_language;
  LanguageMap lowercase_month_ambiguities;
  LanguageMap year_words_by_language;
  friend bool operator==(const BindingDateData&, const BindingDateData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingDateData>) {
  using T = BindingDateData;
  // None of the three maps carries the defaulted flag, so a section without data still has to give
  // each key, for instance as {}. Whether the maps cover the same languages is not compared here.
  return json::record<T>("BindingDateData", json::field("month_names_by_language", &T::month_names_by_language),
                         json::field("lowercase_month_ambiguities", &T::lowercase_month_ambiguities),
                         json::field("year_words_by_language", &T::year_words_by_language));
}

struct BindingCurrencyData {
  std::vector<std::string> codes;
  std::vector<std::string> symbols;
  std::vector<std::string> local_names;
  friend bool operator==(const BindingCurrencyData&, const BindingCurrencyData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingCurrencyData>) {
  using T = BindingCurrencyData;
  constexpr unsigned d = json::defaulted;
  return json::record<T>("BindingCurrencyData", json::field("codes", &T::codes, d),
                         json::field("symbols", &T::symbols, d), json::field("local_names", &T::local_names, d));
}

struct BindingWrittenAmountPatternData {
  // Wrapping the single list in a record keeps the keyword sets of separate entries apart in
  // written_amount_patterns.
  std::vector<std::string> keywords;
  friend bool operator==(const BindingWrittenAmountPatternData&, const BindingWrittenAmountPatternData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingWrittenAmountPatternData>) {
  using T = BindingWrittenAmountPatternData;
  return json::record<T>("BindingWrittenAmountPatternData", json::field("keywords", &T::keywords, json::defaulted));
}

struct BindingNumberWordData {
  // Joiners stay in the same record as the words they came with; flattening several records into
  // one list would lose that link.
  std::vector<std::string> words;
  std::vector<std::string> joiners;
  friend bool operator==(const BindingNumberWordData&, const BindingNumberWordData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingNumberWordData>) {
  using T = BindingNumberWordData;
  return json::record<T>("BindingNumberWordData", json::field("words", &T::words, json::defaulted),
                         json::field("joiners", &T::joiners, json::defaulted));
}

struct BindingMagnitudeSuffixData {
  std::vector<std::string> words;
  // Case handling is recorded only by the list an abbreviation sits in, as there is no flag per
  // entry. Moving an entry to another list therefore changes its meaning.
  std::vector<std::string> abbreviations_case_insensitive;
  std::vector<std::string> abbreviations_case_sensitive;
  std::vector<std::string> abbreviations_attached;
  friend bool operator==(const BindingMagnitudeSuffixData&, const BindingMagnitudeSuffixData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingMagnitudeSuffixData>) {
  using T = BindingMagnitudeSuffixData;
  constexpr unsigned d = json::defaulted;
  return json::record<T>("BindingMagnitudeSuffixData", json::field("words", &T::words, d),
                         json::field("abbreviations_case_insensitive", &T::abbreviations_case_insensitive, d),
                         json::field("abbreviations_case_sensitive", &T::abbreviations_case_sensitive, d),
                         json::field("abbreviations_attached", &T::abbreviations_attached, d));
}

struct BindingShareQuantityTermData {
  std::vector<std::string> modifiers;
  std::vector<std::string> nouns;
  friend bool operator==(const BindingShareQuantityTermData&, const BindingShareQuantityTermData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingShareQuantityTermData>) {
  using T = BindingShareQuantityTermData;
  // Each list may be missing on its own, so a record with nouns and no modifiers is valid input.
  return json::record<T>("BindingShareQuantityTermData", json::field("modifiers", &T::modifiers, json::defaulted),
                         json::field("nouns", &T::nouns, json::defaulted));
}

struct BindingAmountWordsData {
  std::vector<BindingWrittenAmountPatternData> written_amount_patterns;
  std::vector<BindingNumberWordData> number_words;
  std::vector<BindingMagnitudeSuffixData> magnitude_suffixes;
  std::vector<BindingShareQuantityTermData> share_quantity_terms;
  friend bool operator==(const BindingAmountWordsData&, const BindingAmountWordsData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingAmountWordsData>) {
  using T = BindingAmountWordsData;
  constexpr unsigned d = json::defaulted;
  // Defaults apply at each level: {} gives no number-word groups, whereas {"number_words":[{}]}
  // gives one group whose two lists are empty. Code that walks the groups has to cope with a group
  // that has no words.
  return json::record<T>("BindingAmountWordsData",
                         json::field("written_amount_patterns", &T::written_amount_patterns, d),
                         json::field("number_words", &T::number_words, d),
                         json::field("magnitude_suffixes", &T::magnitude_suffixes, d),
                         json::field("share_quantity_terms", &T::share_quantity_terms, d));
}

// Both keys default to their empty records; null is rejected.
struct BindingMonetaryData {
  BindingCurrencyData currencies;
  BindingAmountWordsData amount_words;
  friend bool operator==(const BindingMonetaryData&, const BindingMonetaryData&) = default;
};
constexpr auto json_describe(json::type_tag<BindingMonetaryData>) {
  using T = BindingMonetaryData;
  // Reading {} gives three empty currency lists and four empty vectors of word groups, the same as
  // a default-constructed object, so an absent section cannot be told from an empty one.
  return json::record<T>("BindingMonetaryData", json::field("currencies", &T::currencies, json::defaulted),
                         json::field("amount_words", &T::amount_words, json::defaulted));
}

}  // namespace vk::config
