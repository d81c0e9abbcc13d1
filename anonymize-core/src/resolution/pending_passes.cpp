// Passes whose data the prepared search does not carry yet: each behaves as
// it does for a prepared search without that data.
#include "passes.hpp"

#include <vk/core/address_context.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::core::resolution_passes {

std::expected<Findings, CoreError> refine_by_address_context(PassContext& run, const Findings& findings) {
  if (run.options.core == nullptr) return Findings{};
  const auto& part = run.options.core->support_data.address_context_data;
  if (!part.data) return Findings{};
  return refine_address_context(*part.data, run.text, findings, run.text_is_utf8());
}

}  // namespace vk::core::resolution_passes
