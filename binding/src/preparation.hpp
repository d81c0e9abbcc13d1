// The common first steps of every operation that takes `config_json`: read
// and convert the configuration, then build a prepared search from it.
#pragma once

#include <cstddef>

#include "bodies.hpp"
#include "vk/prepared/core_config.hpp"
#include "vk/prepared/section_loading.hpp"

namespace vk::binding::bodies {

// Reads `config_json` (a JSON or schema error is raised with its position)
// and converts it; the parsed record is released after the conversion.
CallResult<vk::prepared::CoreSearchConfig> parse_and_convert_search_config(Text config_json);

// A new prepared search from `config_json`, engines built from the patterns,
// with the build's preparation events.
CallResult<PreparedSearchPayload> build_prepared_search_from_config(Text config_json);

// The loaded core behind a new shared handle, with its events. A build from
// `input_bytes` of configuration, artifacts or package hands the allocator's
// free memory back first: the build's threads free most of what they used
// (the parsed configuration, the converted patterns, the engines' scratch) in
// arenas of their own, which would otherwise stay resident beside the search
// for as long as it lives.
PreparedSearchPayload shared_payload(vk::prepared::PreparedSearchLoad loaded, std::size_t input_bytes);

}  // namespace vk::binding::bodies
