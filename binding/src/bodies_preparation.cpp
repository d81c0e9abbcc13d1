// Building prepared searches (from a configuration, from a configuration and
// its artifacts, from a prepared package), their preparation diagnostics and
// warm-up, and the module functions that prepare or assemble configurations
// into artifacts and packages.
#include "bodies.hpp"

namespace vk::binding::bodies {

using py::fail;
using py::NotBuilt;

namespace prepared_search {

CallResult<PreparedSearchPayload> construct(Text config_json) { return fail(NotBuilt{}); }

CallResult<PreparedSearchPayload> from_config_json_and_artifact_bytes(Text config_json,
                                                                      BytesArg artifact_bytes) {
  return fail(NotBuilt{});
}

CallResult<PreparedSearchPayload> from_prepared_package_bytes(BytesArg package_bytes) {
  return fail(NotBuilt{});
}

CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes(BytesArg package_bytes) {
  return fail(NotBuilt{});
}

CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes_without_cache(
    BytesArg package_bytes) {
  return fail(NotBuilt{});
}

CallResult<std::string> prepare_diagnostics_json(Self self) { return fail(NotBuilt{}); }

CallResult<NoneResult> warm_lazy_regex(Self self) { return fail(NotBuilt{}); }

CallResult<std::string> warm_lazy_regex_diagnostics_json(Self self) { return fail(NotBuilt{}); }

}  // namespace prepared_search

namespace module {

CallResult<Bytes> prepare_static_search_artifacts_bytes(Text config_json) {
  return fail(NotBuilt{});
}

CallResult<Bytes> prepare_static_search_package_bytes(Text config_json) {
  return fail(NotBuilt{});
}

CallResult<Bytes> prepare_static_search_compressed_package_bytes(Text config_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> assemble_static_search_config_json(Text pipeline_config_json,
                                                           OptionalText dictionaries_json,
                                                           OptionalText gazetteer_json) {
  return fail(NotBuilt{});
}

CallResult<Bytes> assemble_static_search_package_bytes(Text pipeline_config_json,
                                                       OptionalText dictionaries_json,
                                                       OptionalText gazetteer_json) {
  return fail(NotBuilt{});
}

CallResult<Bytes> assemble_static_search_compressed_package_bytes(Text pipeline_config_json,
                                                                  OptionalText dictionaries_json,
                                                                  OptionalText gazetteer_json) {
  return fail(NotBuilt{});
}

}  // namespace module
}  // namespace vk::binding::bodies
