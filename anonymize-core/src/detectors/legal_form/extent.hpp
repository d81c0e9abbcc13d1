// The name extent of the candidates of one text with the leading-clause
// phrases and direct prefixes indexed by their first two bytes: a piece is
// a few words and the lists hold many phrases, so each piece searches only
// for the phrases that start with one of its own byte pairs. Private.
//
//   const ClauseIndexes clauses(data);
//   for (...) resolve_organization_extent(findings, text, ..., data, clauses);
#pragma once

#include <cstdint>
#include <string_view>

#include <vk/core/legal_form.hpp>

#include "pair_screen.hpp"

namespace vk::core {

struct ClauseIndexes {
  explicit ClauseIndexes(const LegalFormData& data)
      : phrases(data.leading_clause_phrases), prefixes(data.leading_clause_direct_prefixes) {}
  legal_form_text::BytePairIndex phrases;   // of data.leading_clause_phrases
  legal_form_text::BytePairIndex prefixes;  // of data.leading_clause_direct_prefixes
};

// resolve_organization_extent's findings, with the indexes kept across the
// candidates of one text.
void resolve_organization_extent(Findings& findings, std::string_view text, const LegalFormCandidate& record,
                                 bool head_match, std::string_view whole_name, std::uint64_t start,
                                 std::string_view candidate, const LegalFormData& data,
                                 const ClauseIndexes& clauses);

}  // namespace vk::core
