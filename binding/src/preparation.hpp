// The common first steps of every operation that takes `config_json`: read
// and convert the configuration, then build a prepared search from it.
#pragma once

#include "bodies.hpp"
#include "vk/prepared/core_config.hpp"

namespace vk::binding::bodies {

// Reads `config_json` (a JSON or schema error is raised with its position)
// and converts it; the parsed record is released after the conversion.
CallResult<vk::prepared::CoreSearchConfig> parse_and_convert_search_config(Text config_json);

// A new prepared search from `config_json`, engines built from the patterns,
// with the build's preparation events.
CallResult<PreparedSearchPayload> build_prepared_search_from_config(Text config_json);

}  // namespace vk::binding::bodies
