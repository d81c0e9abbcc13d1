// A legal-form vocabulary small enough to read, shared by the legal-form tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <vk/core/legal_form.hpp>
#include <vk/core/support/legal_form.hpp>

namespace vk::core::testing {

// Supplies the tests with a vocabulary, the data built from it and the matches a search would have
// found. A test may change the section before handing it to build_sample, then run suffix_matches
// on the built data, since a match names its suffix by its index there. Matches made with one
// build fit another only while the suffix list is the same.
inline CoreLegalFormData sample_legal_form_section() {
  CoreLegalFormData s;
  s.suffixes = {"Ltd", "Ltd.", "GmbH", "Inc.", "Corp.", "S.A.", "LLC", "AG", "II", "University", "UNIVERSITY"};
  s.non_ascii_name_short_suffixes = {"ag"};
  s.normalized_boundary_suffixes = {"ltd", "gmbh", "inc"};
  s.normalized_in_name_words = {"sons"};
  s.normalized_suffix_words = {"ltd", "gmbh", "inc", "corp", "llc"};
  s.role_heads = {"director", "managing director", "secretary"};
  s.sentence_verb_indicators = {"appointed", "is", "signed", "acquired"};
  s.clause_noun_heads = {"agreement", "schedule"};
  s.connector_prose_heads = {"between"};
  s.structural_single_cap_prefixes = {"schedule", "exhibit", "annex"};
  s.leading_clause_phrases = {"by and between"};
  s.leading_clause_direct_prefixes = {"between"};
  // "of" is also an in-name preposition, and "of" and "the" are missing from the "and" words
  // below, so tests can tell these sets apart.
  s.connector_words = {"&", "and", "of", "the", "und"};
  s.and_connector_words = {"&", "and", "und"};
  s.in_name_prepositions = {"of"};
  s.company_suffix_words = {"holdings", "group"};
  s.comma_gated_direct_prefixes = {};
  s.institutional_heads = {"university"};
  s.institutional_complement_heads = {"university"};
  s.institutional_complement_starters = {"of"};
  s.institutional_complement_connectors = {"of", "the", "and"};
  s.institutional_generic_words = {"state"};
  s.institutional_prefix_generic_words = {"st", "inst"};
  return s;
}

inline LegalFormData build_sample(CoreLegalFormData section, std::vector<std::string> headings = {"Contents"}) {
  auto part = build_legal_form_data(std::move(headings), std::move(section));
  // Returns a copy, so the data outlives the built part.
  return *part->data;
}

// Every occurrence of every suffix as a legal-form match (pattern = index).
inline SearchMatches suffix_matches(std::string_view text, const LegalFormData& data) {
  SearchMatches out;
  for (std::size_t i = 0; i < data.suffixes.size(); ++i) {
    const std::string& s = data.suffixes[i];
    // An empty string would be found at every offset. Skipping it leaves the indices of later
    // suffixes unchanged.
    if (s.empty()) continue;
    // Going on from p + 1 also finds occurrences that overlap. "Acme Ltd." gives 5..8 for "Ltd"
    // and 5..9 for "Ltd.", so the detector has to choose between them.
    for (std::size_t p = text.find(s); p != std::string_view::npos; p = text.find(s, p + 1)) {
      out.push_back(SearchMatch{.pattern = static_cast<std::uint32_t>(i),
                                .start = static_cast<std::uint32_t>(p),
                                .end = static_cast<std::uint32_t>(p + s.size())});
    }
  }
  return out;
}

}  // namespace vk::core::testing
