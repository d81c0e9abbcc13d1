// Fuzz target: the PDF reader and the whole inspection over arbitrary bytes.
// Nothing may crash or hang; a document that loads must serialize its report,
// and the reader's limits must hold on what it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vk/pdf/inspection.hpp"
#include "vk/pdf/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vk::pdf::ReaderLimits limits;
  limits.max_decoded_bytes = 1 << 20;
  limits.max_objects = 2000;
  auto doc = vk::pdf::read_pdf(bytes, limits);
  if (doc) {
    if (doc->objects.size() > limits.max_objects) std::abort();
    for (const auto& [id, object] : doc->objects)
      if (const vk::pdf::Stream* s = object.stream()) (void)vk::pdf::decode_stream(*s, 1 << 16);
  }
  auto report = vk::pdf::inspect_pdf_document(bytes, std::nullopt);
  if (report && (report->empty() || report->front() != '{')) std::abort();
  return 0;
}
