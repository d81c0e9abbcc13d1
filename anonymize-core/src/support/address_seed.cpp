/*
 * Builds the search engines, word sets and patterns for address seeds from one configuration
 * section and a separate list of state words. Boundary entries are split by word count: single
 * words go to a literal engine, longer ones to the phrase index. Lists are moved out of the
 * section as they are used, so anything that reads a list must come before the step that consumes
 * it. The first failure returns its error and drops what was built.
 */
#include <vk/core/support/address_seed.hpp>

#include <vk/core/diagnostics.hpp>
#include <vk/errors/message.hpp>

#include "text.hpp"

namespace vk::core {

// Length is counted in characters, not bytes, and one character that is not a letter rules a word
// out: "třída" has five and stays, "road" is too short and "str." has a dot. Order, case and
// repeats are kept.
std::vector<std::string> filter_long_alphabetic_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words) {
    std::size_t chars = 0;
    bool letters_only = true;
    support_text::for_each_char(word, [&](char32_t c, std::size_t, std::size_t) {
      ++chars;
      if (!vk::unicode::is_alphabetic(c)) letters_only = false;
    });
    if (chars >= 5 && letters_only) out.push_back(word);
  }
  return out;
}

OrderedWordSet lowercase_ordered_set(std::vector<std::string> words) {
  OrderedWordSet set;
  for (const std::string& word : words) set.insert(support_text::lowercase(word));
  return set;
}

// Gives no pattern when there is no word to look for, since an empty alternation would match at
// every position. Escaping keeps a dot in a state word literal; "NY" and "TX" become "NY|TX"
// before the template is filled.
std::optional<std::string> state_pattern_source(const OrderedWordSet& words) {
  std::string alternation;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!alternation.empty()) alternation += '|';
    alternation += vk::regex::escape(word);
  }
  if (alternation.empty()) return std::nullopt;
  return fill_template(kStatePatternTemplate, {alternation});
}

PartOutcome<AddressSeedData> build_address_seed_data(std::optional<config::BindingAddressSeedData> section,
                                                     std::vector<std::string> state_words) {
  const auto start = MonotonicClock::now();
  SupportPart<AddressSeedData> part;
  if (!section) {
    part.elapsed_us = elapsed_us_since(start);
    return part;
  }
  auto& s = *section;
  // Only these four lists are counted; state words and street type words are left out.
  part.item_count =
      s.boundary_words.size() + s.br_cep_cue_words.size() + s.unit_abbreviations.size() + s.directional_abbreviations.size();
  auto data = std::make_shared<AddressSeedData>();

  std::vector<std::string> single_words;
  std::vector<std::string> phrases;
  for (std::string& entry : s.boundary_words) {
    if (entry.empty()) continue;
    // The words are views into entry, so they are read before entry is moved away. "P.O. Box"
    // gives two and is a phrase; "Box " gives one of three bytes against four, which sets the
    // white space flag.
    const std::vector<std::string_view> words = collect_split_words(entry);
    if (words.size() >= 2) {
      phrases.push_back(std::move(entry));
      continue;
    }
    // Leading or trailing White_Space: its matches may hold White_Space.
    if (words.empty() || words.front().size() != entry.size()) data->boundary_word_has_white_space = true;
    single_words.push_back(std::move(entry));
  }
  auto boundary_engine = build_word_literal_engine(std::move(single_words));
  if (!boundary_engine) return std::unexpected(boundary_engine.error());
  data->boundary_word_engine = std::move(*boundary_engine);
  // Without phrases the index stays unset, whereas the single-word engine is built even from an
  // empty list.
  if (!phrases.empty()) {
    auto index = build_boundary_phrase_index(std::move(phrases));
    if (!index) return std::unexpected(index.error());
    data->boundary_phrases = std::move(*index);
  }

  // State words keep their case here, unlike the lowercased sets.
  OrderedWordSet states(std::make_move_iterator(state_words.begin()), std::make_move_iterator(state_words.end()));
  if (auto source = state_pattern_source(states)) {
    auto compiled = compile_limited_regex_text(*source);
    if (!compiled) return std::unexpected(compiled.error());
    data->state_pattern = std::move(*compiled);
  }

  if (s.standalone_street) {
    StandaloneStreetIndex street;
    // Has to come before the full list is moved into street_type_words. Short or dotted types are
    // missing from the engine but remain in that set.
    std::vector<std::string> long_words = filter_long_alphabetic_words(s.standalone_street->street_type_words);
    if (!long_words.empty()) {
      auto engine = build_literal_words(std::move(long_words), /*whole_words=*/false);
      if (!engine) return std::unexpected(engine.error());
      street.street_type_engine = std::move(*engine);
    }
    street.street_type_words = lowercase_ordered_set(std::move(s.standalone_street->street_type_words));
    data->standalone_street = std::move(street);
  }

  auto cep_engine = build_word_literal_engine(std::move(s.br_cep_cue_words));
  if (!cep_engine) return std::unexpected(cep_engine.error());
  data->br_cep_cue_engine = std::move(*cep_engine);
  data->unit_abbreviations = lowercase_ordered_set(std::move(s.unit_abbreviations));
  // Taken as written, without the lowercasing that unit abbreviations get.
  data->directional_abbreviations =
      OrderedWordSet(std::make_move_iterator(s.directional_abbreviations.begin()),
                     std::make_move_iterator(s.directional_abbreviations.end()));

  // The pointers lead into the object that data owns, which stays in place until the loop has
  // filled them.
  const std::pair<CompiledRegex*, std::string> fixed[] = {
      {&data->postcode_pattern, std::string(kPostcodePattern)},
      {&data->br_cep_pattern, std::string(kBrCepPattern)},
      {&data->zip_plus_four_pattern, std::string(kZipPlusFourPattern)},
      {&data->house_number_tail_pattern, std::string(kHouseNumberTailPattern)},
      {&data->particle_house_number_pattern, fill_template(kParticleHouseNumberTemplate, {kHouseNumberParticles})},
  };
  for (const auto& [slot, text] : fixed) {
    auto compiled = compile_limited_regex_text(text);
    if (!compiled) return std::unexpected(compiled.error());
    *slot = std::move(*compiled);
  }
  part.data = std::move(data);
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
