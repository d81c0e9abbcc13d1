// The prepared artifacts of a configuration: built family by family in
// collect mode, and the load of a prepared search from them.
#include <vk/prepared/artifacts.hpp>
#include <vk/prepared/section_loading.hpp>

#include <utility>

namespace vk::prepared {

// Turns a search configuration into literal artifacts for each engine family, and loads a prepared
// search from such artifacts. Building checks the configuration, splits the regex list into its
// families and stores each family's records in the slot of its position. Loading decodes the bytes
// and hands the records, with the configuration, to the section loader. Both directions need the
// same patterns and options, since records are matched to engines by position and fingerprint.
std::expected<FamilyArtifacts, CoreError> build_prepared_search_artifacts(CoreSearchConfig config) {
  if (auto valid = validate_prepared_search_config(config, false); !valid) return std::unexpected(std::move(valid.error()));
  auto split = partition_family_patterns(std::move(config.regex_patterns), config.slices);
  if (!split) return std::unexpected(std::move(split.error()));
  // The same trigger rewrite and family options as the engine build, so the
  // artifacts match the engines a load of the same configuration asks for.
  rewrite_trigger_patterns(split->triggers);

  struct Family {
    CoreSearchPatterns* patterns;
    CoreSearchOptions options;
  };
  // A row's position is its slot in the result, and the loader reads slots by EngineFamily, so the
  // rows must stay in that order.
  const Family families[kEngineFamilyCount] = {
      {&split->regex, config.regex_options},
      {&config.custom_regex_patterns, config.custom_regex_options},
      {&split->legal_forms, legal_forms_family_options()},
      {&split->triggers, triggers_family_options()},
      {&config.literal_patterns, config.literal_options},
  };
  FamilyArtifacts out;
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f) {
    // The patterns are moved out through the pointer, so each family can be collected just once.
    auto records = collect_family_artifacts(std::move(*families[f].patterns), families[f].options);
    if (!records) return std::unexpected(std::move(records.error()));
    out[f] = std::move(*records);
  }
  return out;
}

std::expected<std::string, CoreError> prepare_search_artifacts_bytes(CoreSearchConfig config) {
  auto artifacts = build_prepared_search_artifacts(std::move(config));
  if (!artifacts) return std::unexpected(std::move(artifacts.error()));
  return write_prepared_search_artifacts(*artifacts);
}

std::expected<PreparedSearchLoad, CoreError> load_prepared_search_from_artifacts(CoreSearchConfig config,
                                                                               std::string_view artifact_bytes) {
  const auto started = vk::core::MonotonicClock::now();
  auto artifacts = decode_prepared_search_artifacts(artifact_bytes);
  if (!artifacts) return std::unexpected(std::move(artifacts.error()));
  vk::core::DiagnosticsEvent decode;
  decode.code = vk::core::EventCode::PrepareArtifactsDecode;
  decode.kind = vk::core::EventDetailKind::StageSummary;
  decode.elapsed_us = vk::core::elapsed_us_since(started);
  decode.input_bytes = artifact_bytes.size();

  auto loaded = load_prepared_search_sections(std::move(config), &*artifacts);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // Put in front so the events follow the order of the work. The loader starts its own clock, so
  // its total does not include the decode time.
  loaded->events.insert(loaded->events.begin(), std::move(decode));
  return loaded;
}

}  // namespace vk::prepared
