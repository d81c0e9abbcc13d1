// False-positive filter: drops findings that have the shape of an entity but
// are not one (template placeholders, section numbers, years, page footers,
// headings, role words, law names, prose swept into a name) and tightens the
// span and text of every finding it keeps. It never adds, relabels, rescores
// or reorders findings.
//
//   FilterTextInput input{.text = text};   // line starts built on first need
//   auto kept = filter_false_positives(std::move(findings), input, &sets, place_words, legal_form);
//   if (!kept) return std::unexpected(kept.error());
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <vk/core/core_error.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/core/finding.hpp>

namespace vk::core {

// The run's text and, optionally, the run's shared line-start index. When
// `line_starts` is empty the filter builds the index itself on first need.
struct FilterTextInput {
  std::string_view text;
  std::function<std::span<const std::uint32_t>()> line_starts;
};

// Every finding in input order: custom findings pass unchanged; the others
// are refined (refine_finding_span) and then meet the general rules and the
// person, organization and address rules. `sets`, `place_words` and
// `legal_form` may be null (rules that need them are skipped). Fails with the
// span errors of slice_checked_span or of a line lookup.
std::expected<Findings, CoreError> filter_false_positives(Findings findings, const FilterTextInput& text,
                                                          const FalsePositiveFilterSets* sets,
                                                          const WordSet* place_words,
                                                          const LegalFormFilterData* legal_form);

// Span refinement of one finding: leading debris and white space go, an
// address loses a leading role word and what follows a sentence-ending full
// stop, a long coreference or trigger organization is cut at its name's end,
// trailing white space, commas and bullets go. The text is rebuilt from the
// new span with white-space runs collapsed. nullopt means drop.
std::expected<std::optional<Finding>, CoreError> refine_finding_span(Finding finding, std::string_view text,
                                                                     const FalsePositiveFilterSets* sets,
                                                                     const WordSet* place_words);

// Where an organization name inside a longer text ends.
struct NameEnd {
  bool found = false;
  std::uint32_t offset = 0;
};
NameEnd find_organization_name_end(std::string_view text, const WordSet* sentence_starters,
                                   const WordSet* in_name_connectors);
bool is_sentence_boundary(std::optional<std::string_view> previous, std::string_view word,
                          const WordSet* sentence_starters, const WordSet* in_name_connectors);
// "d'Artagnan", "dell'Acqua": up to four lower-case letters, an apostrophe,
// an upper-case letter.
bool is_apostrophe_name(std::string_view word) noexcept;
bool set_contains_lowercase(std::optional<std::string_view> word, const WordSet* set);

}  // namespace vk::core
