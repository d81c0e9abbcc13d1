// The prepared date and money vocabulary of the anchored detector, with one
// literal matcher over every date word and (when money is wanted) every
// currency word.
//
//   AnchoredBuildRequest request{.monetary_data = config.monetary_data,
//                                .date_data = &*config.date_data, .include_money_words = true};
//   auto anchored = build_anchored_data(std::move(request));
//   if (anchored->matcher) run_prepared_search(*anchored->matcher, text, false);
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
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

// A list of magnitude phrases grouped by the first byte each must find, for
// a list read at many positions of many texts: each bucket holds phrase
// indexes in list order, and a phrase equal to an earlier one (same text and
// kind) is left out, since the earlier one answers first. When some phrase
// has no first byte (an empty text) the buckets are empty and
// `tried_everywhere` is set: the whole list is read at every position.
// `lengths` holds the phrases' byte lengths (bit n for n bytes, the last bit
// for any length past the others), with or without buckets.
inline constexpr std::size_t kPhraseLengths = 64;
struct PhraseBuckets {
  std::array<std::vector<std::uint32_t>, 256> words;          // by the first byte of the lower-cased text
  std::array<std::vector<std::uint32_t>, 256> abbreviations;  // by the first byte of the text as written
  bool tried_everywhere = false;
  std::bitset<kPhraseLengths + 1> lengths;
  friend bool operator==(const PhraseBuckets&, const PhraseBuckets&) = default;
};

// The byte a phrase must find first: words are compared lower-cased,
// abbreviations as written. None for a phrase that is tried everywhere.
std::optional<unsigned char> phrase_first_byte(const MagnitudeSuffixEntry& phrase) noexcept;
// Linear in the list's length and bytes.
PhraseBuckets bucket_phrases(std::span<const MagnitudeSuffixEntry> phrases);

// The currency codes and symbols together, in byte order, with the range of
// those of each first byte: what a money amount may be followed by. Empty
// ones come first (`empties` of them); the first match among those of the
// byte at a place is the first of the whole list.
struct CurrencyMarks {
  std::vector<std::string> marks;
  std::size_t empties = 0;
  std::array<std::pair<std::uint32_t, std::uint32_t>, 256> by_first{};  // [first, second) into marks
};
// Linear in the lists' bytes after a sort.
CurrencyMarks currency_marks_of(const MoneyWords& money);

struct AnchoredData {
  std::optional<DateWords> date_words;    // absent without date data or when all three sets are empty
  std::optional<MoneyWords> money_words;  // absent without a currency code, symbol or local name
  // money_words->magnitude_suffixes bucketed once for every text; present
  // exactly when money_words is.
  std::optional<PhraseBuckets> magnitude_buckets;
  // money_words' codes and symbols ordered once for every text; present
  // exactly when money_words is.
  std::optional<CurrencyMarks> currency_marks;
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
