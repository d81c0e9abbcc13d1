// Name-corpus data: the membership sets the name-corpus detector looks words
// up in. Building it cannot fail.
//
//   auto part = build_name_corpus_data(std::move(core_config.name_corpus_data));  // lists and mode
//   const NameCorpusData& names = *part->data;
//   bool first = names.first_names.contains("Anna");       // as configured
//   bool title = names.title_tokens.contains("dr");        // lowercased
#pragma once

#include <optional>
#include <unordered_set>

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

// The name lists of the converted configuration with the detector mode.
using vk::prepared::CoreNameCorpusData;

// Item count: the fifteen list lengths as configured.
PartOutcome<NameCorpusData> build_name_corpus_data(std::optional<CoreNameCorpusData> section);

}  // namespace vk::core
