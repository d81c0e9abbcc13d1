// Passes whose data the prepared search does not carry yet: each behaves as
// it does for a prepared search without that data.
#include "passes.hpp"

namespace vk::core::resolution_passes {

std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(PassContext&, Findings&) {
  return std::nullopt;
}

std::expected<bool, CoreError> adjust_by_hotwords(PassContext&, Findings&) { return false; }

std::expected<Findings, CoreError> refine_by_address_context(PassContext&, const Findings&) { return Findings{}; }

void extend_money_amounts(PassContext&, Findings&) {}

std::expected<Findings, CoreError> resolve_coreference(PassContext&, Findings findings) { return findings; }

}  // namespace vk::core::resolution_passes
