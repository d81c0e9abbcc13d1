#include <vk/core/boundaries.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

std::expected<Findings, CoreError> resolve_boundaries(PassContext& run, Findings findings) {
  return resolve_entity_boundaries(std::move(findings), run.text, run.words, run.options.stub_prefixes,
                                   run.options.field_labels);
}

}  // namespace vk::core::resolution_passes
