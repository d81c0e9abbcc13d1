/*
 * Extends person findings over city addresses, leaving them untouched without core data.
 */
#include <vk/core/deny_list.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

std::expected<void, CoreError> continue_person_to_city(PassContext& run, Findings& findings) {
  if (run.options.core == nullptr) return {};
  auto extended = extend_person_to_city_address(std::move(findings), run.text, *run.options.core);
  // The list was moved from above: after an error the caller must not rely on `findings`.
  if (!extended) return std::unexpected(std::move(extended.error()));
  findings = std::move(*extended);
  return {};
}

}  // namespace vk::core::resolution_passes
