// Passes whose data the prepared search does not carry yet: each behaves as
// it does for a prepared search without that data.
#include "passes.hpp"

namespace vk::core::resolution_passes {

std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(const PostDetectionOptions&, Findings&,
                                                                       std::string_view) {
  return std::nullopt;
}

std::expected<bool, CoreError> adjust_by_hotwords(const PostDetectionOptions&, Findings&, std::string_view) {
  return false;
}

std::expected<void, CoreError> continue_person_to_city(const PostDetectionOptions&, Findings&, std::string_view) {
  return {};
}

std::expected<Findings, CoreError> refine_by_address_context(const PostDetectionOptions&, const Findings&,
                                                             std::string_view) {
  return Findings{};
}

void extend_money_amounts(const PostDetectionOptions&, Findings&, std::string_view) {}

std::expected<Findings, CoreError> resolve_boundaries(const PostDetectionOptions&, Findings findings,
                                                      std::string_view) {
  return findings;
}

std::expected<Findings, CoreError> drop_false_positives(const PostDetectionOptions&, Findings findings,
                                                        std::string_view) {
  return findings;
}

std::expected<Findings, CoreError> resolve_coreference(const PostDetectionOptions&, Findings findings,
                                                       std::string_view, DiagnosticsCollector*) {
  return findings;
}

}  // namespace vk::core::resolution_passes
