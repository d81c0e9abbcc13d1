/*
 * Fits finding edges to word boundaries and person labels; the label words and the UTF-8 answer
 * are worked out on first need and kept in the run.
 */
#include <vk/core/boundaries.hpp>
#include <vk/unicode.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

const PersonLabelWords& PassContext::person_labels() {
  // Words given in the options win; the reference returned lives only as long as its owner.
  if (options.person_labels != nullptr) return *options.person_labels;
  if (!own_person_labels) own_person_labels.emplace(options.stub_prefixes, options.field_labels);
  return *own_person_labels;
}

bool PassContext::text_is_utf8() {
  if (!known_utf8) known_utf8 = vk::unicode::is_valid_utf8(text);
  return *known_utf8;
}

std::expected<Findings, CoreError> resolve_boundaries(PassContext& run, Findings findings) {
  const WordBoundaryIndex& index = run.words.get(run.text, run.text_is_utf8());
  return resolve_entity_boundaries(std::move(findings), run.text, index, run.person_labels());
}

}  // namespace vk::core::resolution_passes
