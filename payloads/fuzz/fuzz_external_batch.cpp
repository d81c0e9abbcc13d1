// Fuzzes the external detection batch reader and conversion. The input is
// the batch text; it is converted against a fixed mixed-script document, and
// once more with its digest replaced by the document's, so that the checks
// after the digest are reached too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vk/payloads/external_batch.hpp"

namespace {

// "a", U+00E9, U+1F600, a space, U+4E2D, "b".
constexpr std::string_view kDocument = "a\xC3\xA9\xF0\x9F\x98\x80 \xE4\xB8\xAD" "b";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view batch_json(reinterpret_cast<const char*>(data), size);
  (void)vk::payloads::convert_external_detection_batch_json(kDocument, batch_json);
  auto batch = vk::payloads::parse_external_detection_batch(batch_json);
  if (batch) {
    batch->document.sha256 = vk::payloads::sha256_hex(kDocument);
    (void)vk::payloads::convert_parsed_external_detection_batch(kDocument, *batch);
  }
  return 0;
}
