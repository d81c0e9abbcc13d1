// Building prepared searches (from a configuration, from a configuration and
// its artifacts, from a prepared package), their preparation diagnostics and
// warm-up, and the module functions that prepare or assemble configurations
// into artifacts and packages.
#include <memory>
#include <utility>

#include "bodies.hpp"
#include "preparation.hpp"
#include "vk/binding/results.hpp"
#include "vk/config.hpp"
#include "vk/core/executor.hpp"
#include "vk/prepared/artifacts.hpp"
#include "vk/prepared/prepared_search.hpp"
#include "vk/prepared/section_loading.hpp"

namespace vk::binding::bodies {

using py::fail;

CallResult<vk::prepared::CoreSearchConfig> parse_and_convert_search_config(Text config_json) {
  auto parsed = vk::config::parse_prepared_search_config_json(config_json);
  if (!parsed) return fail(std::move(parsed.error()));
  auto converted = vk::prepared::convert_binding_search_config(std::move(*parsed));
  if (!converted) return fail(std::move(converted.error()));
  return std::move(*converted);
}

PreparedSearchPayload shared_payload(vk::prepared::PreparedSearchLoad loaded, std::size_t input_bytes) {
  vk::core::release_free_memory(input_bytes);
  return PreparedSearchPayload{
      std::make_shared<const vk::prepared::PreparedSearchCore>(std::move(loaded.core)),
      std::move(loaded.events)};
}

CallResult<PreparedSearchPayload> build_prepared_search_from_config(Text config_json) {
  auto config = parse_and_convert_search_config(config_json);
  if (!config) return fail(std::move(config.error()));
  auto loaded = vk::prepared::load_prepared_search_sections(std::move(*config));
  if (!loaded) return fail(std::move(loaded.error()));
  return shared_payload(std::move(*loaded), config_json.size());
}

namespace prepared_search {

CallResult<PreparedSearchPayload> construct(Text config_json) {
  return build_prepared_search_from_config(config_json);
}

CallResult<PreparedSearchPayload> from_config_json_and_artifact_bytes(Text config_json,
                                                                      BytesArg artifact_bytes) {
  // The configuration is read first: its errors win over those of the bytes.
  auto config = parse_and_convert_search_config(config_json);
  if (!config) return fail(std::move(config.error()));
  auto loaded = vk::prepared::load_prepared_search_from_artifacts(std::move(*config), artifact_bytes.data);
  if (!loaded) return fail(std::move(loaded.error()));
  return shared_payload(std::move(*loaded), config_json.size() + artifact_bytes.data.size());
}

CallResult<std::string> prepare_diagnostics_json(Self self) {
  // Preparation events carry no spans: nothing to convert.
  return diagnostics_events_json(self.preparation_events);
}

CallResult<NoneResult> warm_lazy_regex(Self self) {
  if (auto warmed = vk::prepared::warm_up_search_indexes(*self.core, nullptr); !warmed)
    return fail(std::move(warmed.error()));
  return NoneResult{};
}

CallResult<std::string> warm_lazy_regex_diagnostics_json(Self self) {
  vk::core::DiagnosticsCollector collector{.detailed = true};
  if (auto warmed = vk::prepared::warm_up_search_indexes(*self.core, &collector); !warmed)
    return fail(std::move(warmed.error()));
  // Warm-up events carry no spans: nothing to convert.
  return diagnostics_events_json(std::move(collector.events));
}

}  // namespace prepared_search

namespace module {

CallResult<Bytes> prepare_static_search_artifacts_bytes(Text config_json) {
  auto config = parse_and_convert_search_config(config_json);
  if (!config) return fail(std::move(config.error()));
  auto bytes = vk::prepared::prepare_search_artifacts_bytes(std::move(*config));
  if (!bytes) return fail(std::move(bytes.error()));
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace module
}  // namespace vk::binding::bodies
