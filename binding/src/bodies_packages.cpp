// Prepared packages: writing core packages and building prepared searches
// from core and binding packages.
#include <utility>

#include "bodies.hpp"
#include "preparation.hpp"
#include "vk/binding/results.hpp"
#include "vk/packages/packages.hpp"

namespace vk::binding::bodies {

using py::fail;

namespace {

vk::packages::ByteView byte_view(BytesArg bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data.data()), bytes.data.size()};
}

py::CallError call_error(vk::packages::PackageError error) {
  return std::visit([](auto&& e) -> py::CallError { return std::move(e); }, std::move(error.error));
}

// Core packages skip the digest when trusted; binding packages never do.
CallResult<PreparedSearchPayload> load_package(BytesArg package_bytes, bool trusted) {
  auto loaded = vk::packages::load_prepared_package(byte_view(package_bytes), trusted);
  if (!loaded) return fail(call_error(std::move(loaded.error())));
  return shared_payload(std::move(*loaded), package_bytes.data.size());
}

CallResult<Bytes> prepare_package(Text config_json, vk::packages::PackageForm form) {
  auto package = vk::packages::prepare_core_package_bytes(config_json, form);
  if (!package) return fail(call_error(std::move(package.error())));
  return std::move(*package);
}

}  // namespace

namespace prepared_search {

CallResult<PreparedSearchPayload> from_prepared_package_bytes(BytesArg package_bytes) {
  return load_package(package_bytes, false);
}

CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes(BytesArg package_bytes) {
  return load_package(package_bytes, true);
}

// The module keeps no cache: the same load as the trusted constructor.
CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes_without_cache(
    BytesArg package_bytes) {
  return load_package(package_bytes, true);
}

}  // namespace prepared_search

namespace module {

CallResult<Bytes> prepare_static_search_package_bytes(Text config_json) {
  return prepare_package(config_json, vk::packages::PackageForm::Plain);
}

CallResult<Bytes> prepare_static_search_compressed_package_bytes(Text config_json) {
  return prepare_package(config_json, vk::packages::PackageForm::Compressed);
}

}  // namespace module
}  // namespace vk::binding::bodies
