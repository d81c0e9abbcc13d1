// Fuzz target: the readers of a raster rewrite's output. The bytes are
// verified as the output of a rewrite of zero, one and two pages (4 x 5
// pixels each, one fixed picture) and tokenized as a content stream. Nothing
// may crash or hang; a verified output must hold the page program, and the
// tokenizer's limits must hold on what it returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vk/pdf/content.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  vk::pdf::ContentLimits limits;
  limits.max_operations = 4096;
  limits.max_values = 16384;
  limits.max_payload_bytes = 1 << 16;
  auto operations = vk::pdf::parse_content_stream(bytes, limits);
  if (operations && operations->size() > limits.max_operations) std::abort();

  static const std::string picture(4 * 5 * 3, '\x7f');
  static const std::string digest = vk::pdf::sha256_hex(picture);
  for (std::size_t n = 0; n <= 2; ++n) {
    std::vector<vk::pdf::PdfRasterPageGeometry> pages(n, vk::pdf::PdfRasterPageGeometry{612, 792, 4, 5});
    std::vector<std::string> digests(n, digest);
    auto verified = vk::pdf::verify_pdf_raster_output(bytes, pages, digests);
    if (verified && bytes.find("/Im0 Do") == std::string_view::npos && n > 0) std::abort();
  }
  return 0;
}
