// Gazetteer, country and literal pattern data, and the custom regex metadata.
// Not built yet: no literal pattern, default literal options, empty slices.

#include "../sections.hpp"

namespace vk::rules::sections {

Status build_gazetteer_match_data(AssemblyState& state) { return {}; }

Status build_country_match_data(AssemblyState& state) { return {}; }

Status build_literal_patterns(AssemblyState& state) {
  auto& config = state.config;
  config.literal_options = config::BindingSearchOptions{};
  config.literal_patterns_from_deny_list_data = false;
  const config::BindingPatternSlice empty{0, 0};
  config.slices.deny_list = empty;
  config.slices.street_types = empty;
  config.slices.gazetteer = empty;
  config.slices.countries = empty;
  config.slices.hotwords = empty;
  return {};
}

Status build_custom_regex_meta(AssemblyState& state) { return {}; }

}  // namespace vk::rules::sections
