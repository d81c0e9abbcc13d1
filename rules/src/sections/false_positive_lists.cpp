// False-positive filter lists taken from every language at once: street
// types, the shape terms of false-positive-shapes.json, the sentence starters
// and defined-term cues of deny-list-filters.json, and the title tokens.

#include "../sections.hpp"
#include "../word_lists.hpp"
#include "shared_lists.hpp"

namespace vk::rules::sections {

Result<std::vector<std::string>> load_street_type_words(const RuleFiles& files) {
  auto entries = load_embedded_language_word_lists(files, "address-street-types.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> words;
  for (const auto& [key, value] : *entries)
    for (auto& word : array_strings(value, false)) words.push_back(std::move(word));
  return words;
}

namespace {

// The word set of the groups under `key`, when the document is an object
// whose `key` member is an object; otherwise empty.
std::vector<std::string> collect_false_positive_shape_terms(const json::Value& document, std::string_view key) {
  const auto* object = document.as_object();
  if (!object) return {};
  for (const auto& [k, v] : *object) {
    if (k != key) continue;
    const auto* groups = v.as_object();
    return groups ? collect_all_word_list_strings(*groups) : std::vector<std::string>{};
  }
  return {};
}

// The word set of the `key` arrays of every language object of
// deny-list-filters.json; empty strings are kept.
Result<std::vector<std::string>> collect_deny_list_filter_terms(const RuleFiles& files, std::string_view key) {
  auto entries = load_embedded_language_word_lists(files, "deny-list-filters.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> words;
  for (const auto& [language, value] : *entries) {
    const auto* object = value.as_object();
    if (!object) continue;
    for (const auto& [k, v] : *object) {
      if (k != key) continue;
      for (auto& word : array_strings(v, false)) words.push_back(std::move(word));
      break;
    }
  }
  return dedupe_by_normalized_form(words);
}

}  // namespace

Status build_false_positive_filter_lists(AssemblyState& state) {
  const RuleFiles& files = state.ctx.files;
  const json::Value& shapes = state.false_positive_shapes;
  auto& f = state.filters;

  auto street_types = load_street_type_words(files);
  if (!street_types) return std::unexpected(std::move(street_types.error()));
  f.street_types = dedupe_by_normalized_form(*street_types);
  f.address_component_terms = collect_false_positive_shape_terms(shapes, "addressComponentTerms");
  f.ambiguous_street_type_terms = collect_false_positive_shape_terms(shapes, "ambiguousStreetTypeTerms");
  f.number_abbrev_prefixes = collect_false_positive_shape_terms(shapes, "numberAbbrevPrefixes");
  if (auto s = assign(collect_deny_list_filter_terms(files, "sentenceStarters"), f.sentence_starters); !s) return s;
  f.document_heading_ordinal_markers = collect_false_positive_shape_terms(shapes, "documentHeadingOrdinalMarkers");
  if (auto s = assign(collect_deny_list_filter_terms(files, "definedTermCues"), f.defined_term_cues); !s) return s;

  const PersonNameLists& names = state.person_names;
  f.title_tokens = names.title_tokens;
  f.title_tokens.insert(f.title_tokens.end(), names.title_abbreviations.begin(), names.title_abbreviations.end());
  return {};
}

}  // namespace vk::rules::sections
