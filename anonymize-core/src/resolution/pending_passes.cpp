// Passes whose data the prepared search does not carry yet: each behaves as
// it does for a prepared search without that data.
#include "passes.hpp"

#include <vk/core/deny_list.hpp>

namespace vk::core::resolution_passes {

std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(PassContext&, Findings&) {
  return std::nullopt;
}

std::expected<bool, CoreError> adjust_by_hotwords(PassContext&, Findings&) { return false; }

std::expected<void, CoreError> continue_person_to_city(PassContext& run, Findings& findings) {
  if (run.options.core == nullptr) return {};
  auto extended = extend_person_to_city_address(std::move(findings), run.text, *run.options.core);
  if (!extended) return std::unexpected(std::move(extended.error()));
  findings = std::move(*extended);
  return {};
}

std::expected<Findings, CoreError> refine_by_address_context(PassContext&, const Findings&) { return Findings{}; }

void extend_money_amounts(PassContext&, Findings&) {}

std::expected<Findings, CoreError> resolve_coreference(PassContext&, Findings findings) { return findings; }

}  // namespace vk::core::resolution_passes
