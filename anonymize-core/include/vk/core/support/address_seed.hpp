// Address-seed data: what the address-seed detector needs besides the text
// and the search matches to grow street types, house numbers and postcodes
// into address spans: literal engines for boundary words, CEP cue words and
// standalone street types, the boundary phrase index, abbreviation sets, the
// state pattern and the fixed postcode and house-number patterns.
//
//   auto part = build_address_seed_data(std::move(config.address_seed_data), state_words);
//   const AddressSeedData& seed = *part->data;
//   if (seed.state_pattern) if (auto c = seed.state_pattern->captures(tail)) ...;  // group "state"
//   bool zip = seed.zip_plus_four_pattern.is_match("12345-6789");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/config/address.hpp>
#include <vk/core/support/boundary_phrases.hpp>
#include <vk/core/support/literal_words.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>

namespace vk::core {

struct StandaloneStreetIndex {
  // Street type words of at least 5 letters and letters only;
  // case-insensitive, not whole words; absent when none qualifies.
  std::optional<LiteralWordEngine> street_type_engine;
  OrderedWordSet street_type_words;  // every configured word, lowercased
};

struct AddressSeedData {
  std::optional<LiteralWordEngine> boundary_word_engine;  // single-word entries; whole words
  bool boundary_word_has_white_space = false;            // a single-word entry holds White_Space
  std::optional<BoundaryPhraseIndex> boundary_phrases;    // entries of two or more words
  std::optional<CompiledRegex> state_pattern;             // capture group "state"
  std::optional<StandaloneStreetIndex> standalone_street; // present exactly when configured
  std::optional<LiteralWordEngine> br_cep_cue_engine;     // non-empty cue words; whole words
  OrderedWordSet unit_abbreviations;                      // lowercased
  OrderedWordSet directional_abbreviations;               // as written
  CompiledRegex postcode_pattern;
  CompiledRegex br_cep_pattern;
  CompiledRegex zip_plus_four_pattern;
  CompiledRegex house_number_tail_pattern;
  CompiledRegex particle_house_number_pattern;
};

inline constexpr std::string_view kStatePatternTemplate = "(?u)(?:^|[^A-Za-z0-9])(?P<state>{})\\s*,?\\s*$";
inline constexpr std::string_view kPostcodePattern =
    "(?u)(?:\\d{5}[-‐‑‒–—―]\\d{4}|\\d{5}[-‐‑‒–—―]\\d{3}|\\d{3}\\s\\d{2}|\\d{2}[-‐‑‒–—―]\\d{3}|\\d{5})";
inline constexpr std::string_view kBrCepPattern = "(?u)^\\d{5}[-‐‑‒–—―]\\d{3}$";
inline constexpr std::string_view kZipPlusFourPattern = "(?u)^\\d{5}[-‐‑‒–—―]\\d{4}$";
inline constexpr std::string_view kHouseNumberTailPattern =
    "(?u)\\b\\d{1,6}\\p{L}?(?:[-/]\\d{1,6})?\\s+(?:\\p{Lu}\\p{L}+[^\\S\\n\\t]+){0,4}$";
inline constexpr std::string_view kParticleHouseNumberTemplate =
    "(?u)^[^\\S\\n\\t]+(?:(?i:{})[^\\S\\n\\t]+){0,3}(?:\\p{Lu}\\p{L}+[^\\S\\n\\t]+)?\\d{1,6}\\p{L}?(?:[-/]\\d{1,6})?\\b";
inline constexpr std::string_view kHouseNumberParticles =
    "de|del|della|delle|dei|degli|der|den|des|di|du|da|das|dos|do|el|al|la|le|les|las|los|van|von|ten|ter|op|aan|am|"
    "an|im|zum|zur";

// Item count: the entries of boundary_words, br_cep_cue_words,
// unit_abbreviations and directional_abbreviations. `state_words` are the
// false-positive filters' US state abbreviations (sorted, each once).
PartOutcome<AddressSeedData> build_address_seed_data(std::optional<config::BindingAddressSeedData> section,
                                                     std::vector<std::string> state_words);

// The words of at least 5 characters made of letters only, in order.
std::vector<std::string> filter_long_alphabetic_words(const std::vector<std::string>& words);

// The ordered set of the words' full Unicode lowercase forms.
OrderedWordSet lowercase_ordered_set(std::vector<std::string> words);

// The state pattern source over the non-empty words, or none when no word is
// left. Empty words are dropped: an empty alternative would let the pattern
// match at the end of any text.
std::optional<std::string> state_pattern_source(const OrderedWordSet& words);

}  // namespace vk::core
