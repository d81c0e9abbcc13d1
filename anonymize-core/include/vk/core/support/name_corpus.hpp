// Name-corpus data: the membership sets the name-corpus detector looks words
// up in. Building it cannot fail.
//
//   auto part = build_name_corpus_data(std::move(core_config.name_corpus_data));  // lists and mode
//   const NameCorpusData& names = *part->data;
//   bool first = names.first_names.contains("Anna");       // as configured
//   bool title = names.title_tokens.contains("dr");        // lowercased
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vk/config/root.hpp>
#include <vk/core/support/part.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// "As configured" sets hold the entries unchanged; the others their full
// Unicode lowercase form. Empty entries stay as "" (except in
// `cjk_surname_starters`).
struct NameCorpusData {
  WordSet first_names;          // as configured
  WordSet surnames;             // as configured
  WordSet title_tokens;         // lowercased
  WordSet title_abbreviations;  // lowercased
  WordSet excluded_words;       // lowercased
  WordSet common_words;         // lowercased
  WordSet non_western_names;    // as configured
  // A bit filter of the ASCII entries of `non_western_names`, each set at
  // ascii_name_bit of the entry: an ASCII word whose bit is clear is no entry
  // under any change of its letter case (all of them hash alike).
  std::vector<std::uint64_t> ascii_name_filter;
  WordSet excluded_all_caps;    // as configured
  WordSet ja_suffixes;          // lowercased
  WordSet arabic_connectors;    // lowercased
  WordSet relation_connectors;  // lowercased
  // The part before the first "/" of every lowercased relation connector
  // that has one, when that part is not empty ("s/o" gives "s").
  WordSet relation_connector_heads;
  WordSet hyphenated_prefixes;   // lowercased
  WordSet cjk_non_person_terms;  // as configured
  std::unordered_set<char32_t> cjk_surname_starters;  // first character of each non-empty entry
  WordSet organization_terms;    // lowercased
  // Every entry of the six lowercased lists a word is first classified by,
  // with the LoweredKind bits of the lists that hold it, so that one lookup
  // answers all six.
  std::unordered_map<std::string, std::uint8_t, WordHash, std::equal_to<>> lowered_kinds;
  config::NameCorpusMode mode = config::NameCorpusMode::Supplemental;
};

// The bits of NameCorpusData::lowered_kinds.
enum LoweredKind : std::uint8_t {
  kRelationConnectorHead = 1,
  kTitleToken = 2,
  kTitleAbbreviation = 4,
  kJaSuffix = 8,
  kArabicConnector = 16,
  kExcludedWord = 32,
};

// The bit of an ASCII word in `ascii_name_filter` (of kAsciiNameFilterBits
// bits): a hash of its bytes with ASCII letters in lower case.
inline constexpr std::size_t kAsciiNameFilterBits = std::size_t{1} << 20;
inline constexpr std::uint64_t kAsciiNameHashSeed = 14695981039346656037ull;
inline std::uint64_t ascii_name_hash_step(std::uint64_t h, unsigned char b) noexcept {
  return (h ^ (b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b)) * 1099511628211ull;
}
inline std::size_t ascii_name_bit_of_hash(std::uint64_t h) noexcept {
  return static_cast<std::size_t>((h ^ (h >> 29)) & (kAsciiNameFilterBits - 1));
}
inline std::size_t ascii_name_bit(std::string_view word) noexcept {
  std::uint64_t h = kAsciiNameHashSeed;
  for (const char c : word) h = ascii_name_hash_step(h, static_cast<unsigned char>(c));
  return ascii_name_bit_of_hash(h);
}

// The name lists of the converted configuration with the detector mode.
using vk::prepared::CoreNameCorpusData;

// Item count: the fifteen list lengths as configured.
PartOutcome<NameCorpusData> build_name_corpus_data(std::optional<CoreNameCorpusData> section);

}  // namespace vk::core
