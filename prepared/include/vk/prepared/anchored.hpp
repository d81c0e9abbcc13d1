// The prepared date and money vocabulary of the anchored detector, with one
// literal matcher over every date word and (when money is wanted) every
// currency word.
//
//   AnchoredBuildRequest request{.monetary_data = config.monetary_data,
//                                .date_data = &*config.date_data, .include_money_words = true};
//   auto anchored = build_anchored_data(std::move(request));
//   if (anchored->matcher) run_prepared_search(*anchored->matcher, text, false);
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_group.hpp>

namespace vk::prepared {

// Three ordered sets (byte order, each word once), lower-cased.
struct DateWords {
  OrderedStringSet month_names;
  OrderedStringSet month_ambiguities;
  OrderedStringSet year_words;
  friend bool operator==(const DateWords&, const DateWords&) = default;
};

struct CurrencyNameEntry {
  std::string text;  // trimmed
  std::string lowercase_text;
  bool case_insensitive = false;  // ASCII letters and white space only, more than 2 characters
  bool whole_word = false;        // letters, digits and white space only
  friend bool operator==(const CurrencyNameEntry&, const CurrencyNameEntry&) = default;
};

struct MagnitudeSuffixEntry {
  std::string text;  // trimmed
  std::string lowercase_text;
  std::uint8_t is_abbreviation = 0;    // 0 words, 1 any abbreviation list
  std::uint8_t abbreviation_kind = 0;  // 0 words or case-insensitive, 1 case-sensitive, 2 attached
  friend bool operator==(const MagnitudeSuffixEntry&, const MagnitudeSuffixEntry&) = default;
};

// "Longest first" lists are stably sorted by byte length, descending.
struct MoneyWords {
  std::vector<CurrencyNameEntry> local_names;             // longest first
  std::vector<MagnitudeSuffixEntry> magnitude_suffixes;   // longest first
  std::vector<std::string> share_quantity_terms;          // lower-cased, longest first
  std::vector<std::string> written_amount_keywords;       // lower-cased, longest first
  OrderedStringSet currency_codes;                        // case kept
  OrderedStringSet currency_symbols;                      // case kept
  OrderedStringSet number_words;                          // lower-cased
  OrderedStringSet number_joiners;                        // lower-cased
  friend bool operator==(const MoneyWords&, const MoneyWords&) = default;
};

// One way a matcher pattern may be accepted by the detector.
inline constexpr std::uint8_t kDateWord = 0;
inline constexpr std::uint8_t kMoneyWord = 1;
struct AnchoredWordVariant {
  std::string text;  // the word as its source gave it
  bool case_insensitive = false;
  bool whole_word = false;
  std::uint8_t kind = kDateWord;  // kDateWord or kMoneyWord
  friend bool operator==(const AnchoredWordVariant&, const AnchoredWordVariant&) = default;
};

struct AnchoredData {
  std::optional<DateWords> date_words;    // absent without date data or when all three sets are empty
  std::optional<MoneyWords> money_words;  // absent without a currency code, symbol or local name
  std::optional<EngineGroups> matcher;    // case-insensitive literals; absent without words
  std::vector<std::vector<AnchoredWordVariant>> pattern_variants;  // entry i: matcher pattern i
  std::optional<vk::core::DiagnosticsEvents> build_events;
};

struct AnchoredBuildRequest {
  std::optional<CoreMonetaryData> monetary_data{};
  const CoreDateData* date_data = nullptr;  // read during the build
  std::uint64_t vocabulary_total = 0;       // count of the build event
  bool include_money_words = false;
  bool record_build_events = false;
};

std::expected<AnchoredData, CoreError> build_anchored_data(AnchoredBuildRequest request);

// Trimmed, trailing dots removed, lower-cased words of at least `minimum`
// characters from every language's list.
OrderedStringSet collect_date_words(const vk::config::LanguageMap& map, std::size_t minimum);

}  // namespace vk::prepared
