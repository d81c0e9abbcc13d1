// Prepared packages: writing core packages and building prepared searches
// from core and binding packages.
#include "bodies.hpp"
#include "preparation.hpp"
#include "vk/binding/results.hpp"

namespace vk::binding::bodies {

using py::fail;
using py::NotBuilt;

namespace prepared_search {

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

}  // namespace prepared_search

namespace module {

CallResult<Bytes> prepare_static_search_package_bytes(Text config_json) {
  return fail(NotBuilt{});
}

CallResult<Bytes> prepare_static_search_compressed_package_bytes(Text config_json) {
  return fail(NotBuilt{});
}

}  // namespace module
}  // namespace vk::binding::bodies
