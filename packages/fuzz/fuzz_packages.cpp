// Fuzz target: any bytes read as a core package (trusted and untrusted), as
// a binding package payload and as a bare core configuration either fail
// with an error value or decode to a configuration that encodes and decodes
// back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <vk/packages/packages.hpp>

#include "compact.hpp"
#include "payloads.hpp"

namespace {

using vk::packages::ByteView;

void check_core_config(ByteView bytes) {
  vk::packages::CompactReader r(bytes);
  auto config = vk::packages::decode_core_search_config(r);
  if (!config) return;
  vk::packages::CompactWriter w;
  vk::packages::write_core_search_config(w, *config);
  vk::packages::CompactReader again(w.bytes());
  auto second = vk::packages::decode_core_search_config(again);
  if (!second || !again.at_end()) std::abort();
  // Written again, the bytes stay the same (literal texts elided once).
  vk::packages::CompactWriter w2;
  vk::packages::write_core_search_config(w2, *second);
  if (w2.bytes() != w.bytes()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView bytes(data, size);
  for (bool trusted : {false, true}) {
    auto loaded = vk::packages::load_core_package(bytes, trusted);
    if (!loaded) (void)loaded.error().message();
  }
  auto header = vk::packages::parse_prepared_package_header(bytes);
  if (header) {
    vk::packages::PackageTimings timings;
    auto payload = vk::packages::verify_and_unpack_package_payload(*header, timings, true);
    if (payload) (void)vk::packages::decode_binding_payload(payload->bytes);
  }
  (void)vk::packages::decode_binding_payload(bytes);
  check_core_config(bytes);
  return 0;
}
