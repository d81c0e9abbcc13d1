// Filter sets and legal-form data for the filter's tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <vk/core/filter_text.hpp>
#include <vk/core/support/legal_form.hpp>

namespace vk::core::testing {

// Takes the list by value, so a caller's vector is left as it was. The sort has to come first
// because std::unique drops only neighbouring duplicates: b, a, b becomes a, b, b and then a, b.
inline SortedWords sorted(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// One set of every list the filter reads, with the words the tests name.
inline FilterSets test_filter_sets() {
  FilterSets sets;
  sets.signing_place_guards.push_back({sorted({"signed at"}), sorted({"on"})});
  sets.allow_list = sorted({"acme"});
  sets.person_stopwords = sorted({"tenant"});
  sets.person_trailing_nouns = sorted({"trustee"});
  sets.address_trailing_nouns = sorted({"tenant"});
  sets.address_jurisdiction_prefixes = sorted({"state of"});
  // "st." is listed with its full stop, apart from "street". The refinement cases rely on both:
  // "12 Main St. The tenant" is cut after the stop, "12 Main Street. The tenant pays" stays whole.
  sets.street_types = sorted({"street", "st.", "road", "avenue"});
  sets.address_component_terms = sorted({"suite"});
  sets.ambiguous_street_type_terms = sorted({"court"});
  // "landlord" lets the address "Landlord 12 Main Street" shrink to "12 Main Street".
  sets.generic_roles = sorted({"landlord", "tenant", "buyer"});
  sets.page_footer_markers = sorted({"page", "page of"});
  sets.number_abbrev_prefixes = sorted({"no.", "nr."});
  sets.sentence_starters = sorted({"the", "this"});
  sets.document_heading_words = sorted({"exhibit", "schedule"});
  sets.document_heading_ordinal_markers = sorted({"no."});
  sets.unit_designators = sorted({"apt", "unit"});
  sets.in_name_connectors = sorted({"and", "of"});
  return sets;
}

inline LegalFormData test_legal_form() {
  LegalFormData data;
  data.leading_clause_phrases = {"by and between", "between"};
  data.boundary_heading_words.insert("as");
  // Only the inner node is marked here, so "disclosing" alone gets no terminal mark; "party" alone
  // needs its own root entry.
  data.role_head_trie["disclosing"].children["party"].terminal = true;
  data.role_head_trie["party"].terminal = true;
  data.role_head_trie["seller"].terminal = true;
  data.role_head_trie["buyer"].terminal = true;
  return data;
}

}  // namespace vk::core::testing
