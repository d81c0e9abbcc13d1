#include <vk/core/boundaries.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

const PersonLabelWords& PassContext::person_labels() {
  if (options.person_labels != nullptr) return *options.person_labels;
  if (!own_person_labels) own_person_labels.emplace(options.stub_prefixes, options.field_labels);
  return *own_person_labels;
}

std::expected<Findings, CoreError> resolve_boundaries(PassContext& run, Findings findings) {
  return resolve_entity_boundaries(std::move(findings), run.text, run.words.get(run.text), run.person_labels());
}

}  // namespace vk::core::resolution_passes
