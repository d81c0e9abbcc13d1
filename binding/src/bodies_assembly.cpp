// Configuration assembly from a pipeline configuration and the compiled-in
// rule files, as a configuration or straight into a package.
#include "bodies.hpp"
#include "preparation.hpp"
#include "vk/binding/results.hpp"

namespace vk::binding::bodies {

using py::fail;
using py::NotBuilt;

namespace module {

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
