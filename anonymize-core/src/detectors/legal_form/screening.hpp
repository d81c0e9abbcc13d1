// Screening of the candidates of one text with the word sets it asks kept
// behind screens of their entries' lengths and first bytes: a run of legal
// forms screens thousands of candidates, and most words asked are in none
// of the sets. Private.
//
//   ScreeningSets sets(data);
//   for (const LegalFormCandidate& c : candidates)
//     if (auto screened = screen_legal_form_candidate(text, c, data, sets)) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <vk/core/legal_form.hpp>

#include "word_screen.hpp"

namespace vk::core {

// One screen per word set that screening asks, each over the set of `data`
// of its own name; `data` outlives the screens, which hold no text and are
// made for one text's candidates on one thread.
struct ScreeningSets {
  explicit ScreeningSets(const LegalFormData& data)
      : structural_single_cap_prefixes(data.structural_single_cap_prefixes),
        role_heads(data.role_heads),
        clause_noun_heads(data.clause_noun_heads),
        in_name_prepositions(data.in_name_prepositions),
        company_suffix_words(data.company_suffix_words),
        connector_words(data.connector_words),
        and_connector_words(data.and_connector_words),
        connector_prose_heads(data.connector_prose_heads),
        sentence_verb_indicators(data.sentence_verb_indicators) {}
  legal_form_text::ScreenedWordSet structural_single_cap_prefixes;
  legal_form_text::ScreenedWordSet role_heads;
  legal_form_text::ScreenedWordSet clause_noun_heads;
  legal_form_text::ScreenedWordSet in_name_prepositions;
  legal_form_text::ScreenedWordSet company_suffix_words;
  legal_form_text::ScreenedWordSet connector_words;
  legal_form_text::ScreenedWordSet and_connector_words;
  legal_form_text::ScreenedWordSet connector_prose_heads;
  legal_form_text::ScreenedWordSet sentence_verb_indicators;
};

// screen_legal_form_candidate's answer, with the sets kept across the
// candidates of one text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> screen_legal_form_candidate(
    std::string_view text, const LegalFormCandidate& candidate, const LegalFormData& data, ScreeningSets& sets);

}  // namespace vk::core
