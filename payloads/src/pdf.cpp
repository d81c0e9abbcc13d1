// PDF page observations and raster rewrite requests.
#include "vk/payloads/pdf.hpp"

#include "schema.hpp"
#include "vk/payloads/digest.hpp"

namespace vk::payloads {

namespace {
// Both failures of the reader below use this text: input that does not open an array, and an array
// that ends too early.
constexpr std::string_view kRgbExpected = "an array of length 3";
}  // namespace

bool json_read(json::Reader& r, PdfRgb& out) {
  if (!r.seq_begin(kRgbExpected)) return false;
  // The order of the pointers fixes the wire order, which json_write below must match: [255, 0,
  // 16] gives red 255, green 0, blue 16.
  std::uint8_t* channels[] = {&out.red, &out.green, &out.blue};
  bool first = true;
  bool ok = true;
  for (std::size_t i = 0; ok && i < 3; ++i) {
    // Zero means the array has ended, a negative result a failure already met. For [1,2] the third
    // call gives 0 at i = 2, so the length reported is 2.
    int k = r.seq_next(first);
    if (k == 0) ok = r.fail_invalid_length(i, kRgbExpected);
    else ok = k > 0 && json::read_value(r, *channels[i]);
  }
  // The loop asks for at most three elements, so whatever follows the third is left to seq_end,
  // which also receives an earlier failure through ok.
  return r.seq_end(ok);
}

void json_write(json::Writer& w, const PdfRgb& rgb) {
  json::write_value(w, std::vector<std::uint8_t>{rgb.red, rgb.green, rgb.blue});
}

std::expected<std::vector<PdfPageObservation>, Error> parse_pdf_observations(std::string_view observations_json) {
  return read_document<std::vector<PdfPageObservation>>(observations_json);
}

std::expected<PdfRasterRewrite, Error> parse_pdf_raster_rewrite(std::string_view request_json) {
  return read_document<PdfRasterRewrite>(request_json);
}

std::string_view pdf_raster_binding_message(PdfRasterBindingError error) noexcept {
  switch (error) {
    case PdfRasterBindingError::ContractVersion: return "unsupported PDF raster contract version";
    case PdfRasterBindingError::SourceDigest: return "PDF raster source digest does not match";
  }
  // Reached only by a value outside the two enumerators; the message is then empty.
  return {};
}

std::expected<void, PdfRasterBindingError> check_pdf_raster_binding(const PdfRasterRewrite& request,
                                                                    std::string_view document) {
  // The version comes first, so a request of another contract version is turned down without
  // hashing the document.
  if (request.contract_version != kPdfRasterContractVersion)
    return std::unexpected(PdfRasterBindingError::ContractVersion);
  if (request.source_sha256 != sha256_hex(document)) return std::unexpected(PdfRasterBindingError::SourceDigest);
  return {};
}

void write_contract_version_field(json::ObjectWriter& object, std::uint8_t version) {
  object.field("contractVersion", version);
}

}  // namespace vk::payloads
