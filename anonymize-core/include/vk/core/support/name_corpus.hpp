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
  // The shapes of the ASCII entries of `non_western_names`: per pair of
  // first bytes (ASCII letters in lower case; 0 for the second byte of a
  // one-byte entry), a mask with bit min(length, 31) set. An ASCII word
  // whose shape is not set is no entry under any change of its letter case.
  std::vector<std::uint32_t> ascii_name_shapes;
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
  config::NameCorpusMode mode = config::NameCorpusMode::Supplemental;
};

// Where a non-empty word's shape lives in `ascii_name_shapes`, and its bit.
inline std::size_t ascii_name_shape_slot(std::string_view word) noexcept {
  const auto fold = [](unsigned char b) -> std::size_t { return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b; };
  const std::size_t second = word.size() > 1 ? fold(static_cast<unsigned char>(word[1])) : 0;
  return fold(static_cast<unsigned char>(word[0])) * 128 + second;
}
inline std::uint32_t ascii_name_shape_bit(std::string_view word) noexcept {
  return std::uint32_t{1} << (word.size() < 31 ? word.size() : 31);
}

// The name lists of the converted configuration with the detector mode.
using vk::prepared::CoreNameCorpusData;

// Item count: the fifteen list lengths as configured.
PartOutcome<NameCorpusData> build_name_corpus_data(std::optional<CoreNameCorpusData> section);

}  // namespace vk::core
