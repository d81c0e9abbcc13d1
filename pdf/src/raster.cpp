// The raster rewrite entry: the request and its contract checks against the
// document and the pixel buffers, the per-page mapping, fill and output
// pages, the verification and the report.
#include "vk/pdf/raster.hpp"

#include <array>
#include <cmath>

#include "raster_errors.hpp"
#include "vk/json/schema.hpp"
#include "vk/json/writer.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/unicode.hpp"

namespace vk::pdf {

namespace {

using detail::invalid_contract;
using detail::raster_limit;
using detail::source_rejected;
using payloads::PdfRasterPage;
using payloads::PdfRasterProvider;
using payloads::PdfRasterRewrite;

// Indexed by the numeric value of PdfRasterErrorCode with no range check, so the texts must stay
// in the order of the enumerators, and a new code needs a new text here.
constexpr std::array<std::string_view, 4> kErrorCodeTexts{"invalid-contract", "limit-exceeded", "source-rejected",
                                                          "verification-failed"};

// Fixed report text that does not depend on the request. It matches what check_page_entry demands
// of each page: rendered, with OCR marked complete.
constexpr std::string_view kProviderAssertedCoverage = "complete-rendering-and-ocr-observation";
constexpr std::string_view kLimitation =
    "Structure and pixel rewrite verification does not prove OCR or detector recall and does not certify that the "
    "output is PII-free.";

// The provider strings in the order they are checked, with the label each
// message names.
struct ProviderField {
  // A pointer to member lets one loop in rewrite_pdf_raster read each string from the parsed
  // provider and pair it with its label.
  std::string PdfRasterProvider::*member;
  std::string_view label;
};
constexpr std::array<ProviderField, 6> kProviderFields{{
    {&PdfRasterProvider::provider_id, "provider id"},
    {&PdfRasterProvider::renderer_name, "renderer name"},
    {&PdfRasterProvider::renderer_version, "renderer version"},
    {&PdfRasterProvider::ocr_name, "OCR name"},
    {&PdfRasterProvider::ocr_version, "OCR version"},
    {&PdfRasterProvider::ocr_language, "OCR language"},
}};

// Covers the C0 range, DEL and the C1 range. It takes a code point rather than a byte, because C1
// controls are two bytes long in UTF-8 and their second byte also occurs in ordinary characters.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Whitespace inside the value is allowed but not at either end: "My OCR" passes and " OCR" fails.
// An inner tab fails as a control character. The unchecked decoding relies on the strings being
// valid UTF-8, as the JSON reader delivers them.
std::expected<void, PdfRasterError> check_provider_string(std::string_view value, std::string_view label) {
  // The empty test also protects the decoding below, which reads the first and last character. The
  // limit counts bytes, not characters.
  bool trimmed = !value.empty() && value.size() <= kMaxPdfRasterProviderStringBytes;
  if (trimmed) {
    char32_t first = unicode::decode_utf8_unchecked(value.data()).cp;
    char32_t last = unicode::decode_utf8_before(value, value.size()).cp;
    trimmed = !unicode::is_white_space(first) && !unicode::is_white_space(last);
  }
  if (!trimmed)
    return invalid_contract("PDF raster " + std::string(label) + " must be trimmed and contain 1..=" +
                            std::to_string(kMaxPdfRasterProviderStringBytes) + " UTF-8 bytes");
  for (std::size_t i = 0; i < value.size();) {
    unicode::Decoded d = unicode::decode_utf8_unchecked(value.data() + i);
    if (is_control(d.cp))
      return invalid_contract("PDF raster " + std::string(label) + " must not contain control characters");
    i += d.len;
  }
  return {};
}

// There is no plus sign or space in the set, so a combined value such as "eng+deu" is refused
// while "pt-BR" passes.
bool is_language_pack_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Checks one page entry on its own. Requiring page_index to equal the position, together with the
// page count test in the caller, means each source page appears exactly once and in order.
std::expected<void, PdfRasterError> check_page_entry(const PdfRasterPage& page, std::size_t index) {
  const payloads::PdfPageObservation& o = page.observation;
  if (o.page_index != index || !o.rendered || o.ocr != payloads::PdfOcrStatus::Complete)
    return invalid_contract("PDF raster observations must be in source order with complete rendering and OCR");
  // Must come before the scale computation, which divides by the point sizes.
  if (page.width_pixels == 0 || page.height_pixels == 0 || !std::isfinite(o.width_points) || !(o.width_points > 0.0) ||
      !std::isfinite(o.height_points) || !(o.height_points > 0.0))
    return invalid_contract("PDF raster page dimensions are invalid");
  // Scales are pixels per point. A page of 612 by 792 points at 1224 by 1584 pixels gives 2.0 both
  // ways. The tolerance is relative to the larger scale, so it grows with resolution.
  double sx = page.width_pixels / o.width_points;
  double sy = page.height_pixels / o.height_points;
  if (std::fabs(sx - sy) > std::max(sx, sy) * kPdfRasterScaleTolerance)
    return invalid_contract("PDF raster page pixels must use the same horizontal and vertical scale");
  return check_page_item_counts(page.detections.size(), o.glyphs.size());
}

PdfRasterPageGeometry geometry_of(const PdfRasterPage& page) {
  return PdfRasterPageGeometry{page.observation.width_points, page.observation.height_points, page.width_pixels,
                               page.height_pixels};
}

// States that the rewrite was verified without testing it, so it may be called only after
// verify_pdf_raster_output has succeeded. Keys appear in the report in the order of the calls.
std::string write_report(const PdfRasterRewrite& request, std::uint32_t page_count, std::string_view output_sha256,
                         std::uint32_t detection_count, std::uint32_t mapped_region_count) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter root(w);
  payloads::write_contract_version_field(root, payloads::kPdfRasterContractVersion);
  root.key("pageCount").unsigned_int(page_count);
  root.key("sourceSha256").string(request.source_sha256);
  root.key("outputSha256").string(output_sha256);
  root.key("provider");
  {
    // The nested object has to be closed before the root writes its next key, since both writers
    // append to the same output.
    json::ObjectWriter provider(w);
    provider.key("providerId").string(request.provider.provider_id);
    provider.key("rendererName").string(request.provider.renderer_name);
    provider.key("rendererVersion").string(request.provider.renderer_version);
    provider.key("ocrName").string(request.provider.ocr_name);
    provider.key("ocrVersion").string(request.provider.ocr_version);
    provider.key("ocrLanguage").string(request.provider.ocr_language);
    provider.close();
  }
  root.key("detectionCount").unsigned_int(detection_count);
  root.key("mappedRegionCount").unsigned_int(mapped_region_count);
  root.key("structurePixelRewriteVerified").boolean(true);
  root.key("providerAssertedCoverage").string(kProviderAssertedCoverage);
  root.key("piiCleanGuaranteed").boolean(false);
  root.key("limitation").string(kLimitation);
  root.close();
  return out;
}

}  // namespace

std::string_view pdf_raster_error_code_text(PdfRasterErrorCode code) {
  return kErrorCodeTexts[static_cast<std::size_t>(code)];
}

std::string PdfRasterError::display() const {
  std::string out(pdf_raster_error_code_text(code));
  out += ": ";
  out += message;
  return out;
}

// RGB8 takes three bytes per pixel, so 2 by 2 pixels need exactly 12 bytes. Zero dimensions with
// an empty buffer would pass here; check_page_entry refuses them earlier.
std::expected<std::uint64_t, PdfRasterError> check_page_pixel_length(std::uint32_t width_pixels,
                                                                     std::uint32_t height_pixels,
                                                                     std::uint64_t buffer_length) {
  std::uint64_t length = 0;
  // The product of two 32-bit sizes always fits 64 bits, so it is the factor 3 that can overflow.
  if (__builtin_mul_overflow(std::uint64_t{width_pixels}, std::uint64_t{height_pixels}, &length) ||
      __builtin_mul_overflow(length, std::uint64_t{3}, &length))
    return raster_limit("PDF raster pixel length overflowed");
  if (length > kMaxPdfRasterPagePixelBytes || length != buffer_length)
    return raster_limit("PDF raster page pixels exceed limits or have an invalid RGB8 length");
  return length;
}

std::expected<void, PdfRasterError> check_page_item_counts(std::uint64_t detections, std::uint64_t glyphs) {
  if (detections > kMaxPdfRasterPageDetections || glyphs > kMaxPdfRasterPageGlyphs)
    return raster_limit("PDF raster page contains too many detections or glyphs");
  return {};
}

// Only adds; the caps are applied by check_limits once all pages are in. On overflow the builtin
// has already stored the wrapped sum, so the totals must not be used after an error.
std::expected<void, PdfRasterError> PdfRasterTotals::add_page(std::uint64_t page_pixel_bytes,
                                                              std::uint64_t page_detections) {
  if (__builtin_add_overflow(pixel_bytes, page_pixel_bytes, &pixel_bytes))
    return raster_limit("PDF raster total pixel length overflowed");
  if (__builtin_add_overflow(detections, page_detections, &detections))
    return raster_limit("PDF raster detection count overflowed");
  return {};
}

std::expected<void, PdfRasterError> PdfRasterTotals::check_limits() const {
  if (pixel_bytes > kMaxPdfRasterTotalPixelBytes || detections > kMaxPdfRasterTotalDetections)
    return raster_limit("PDF raster pixels or detections exceed their aggregate limit");
  return {};
}

// Runs in stages: request, source document, page entries, buffer sizes, then painting, output
// verification and report. The first failure ends the call, and no partial PDF is returned.
// page_pixels[i] belongs to request.pages[i].
std::expected<PdfRasterOutput, PdfRasterError> rewrite_pdf_raster(std::string_view document,
                                                                  std::string_view request_json,
                                                                  const std::vector<std::string_view>& page_pixels) {
  // Tested before parsing, so an oversized request costs no parse work.
  if (request_json.size() > kMaxPdfRasterRequestBytes)
    return raster_limit("PDF raster request JSON exceeds its byte limit");
  auto parsed = payloads::parse_pdf_raster_rewrite(request_json);
  if (!parsed) return invalid_contract("PDF raster contract is invalid: " + parsed.error().message);
  const PdfRasterRewrite& request = *parsed;
  if (auto bound = payloads::check_pdf_raster_binding(request, document); !bound)
    return invalid_contract(std::string(payloads::pdf_raster_binding_message(bound.error())));
  for (const ProviderField& field : kProviderFields)
    if (auto r = check_provider_string(request.provider.*field.member, field.label); !r) return std::unexpected(r.error());
  // The string is already known to be non-empty, trimmed and within its length limit; this narrows
  // its characters further.
  for (unsigned char c : request.provider.ocr_language)
    if (!is_language_pack_byte(c)) return invalid_contract("PDF raster OCR language must name one explicit language pack");

  std::uint32_t source_pages = 0;
  {
    // Loads without observations first, so that a fault in the document itself is reported as a
    // rejected source. The scope frees the loaded document before the second load.
    auto first = load_pdf_document(document, {});
    if (!first) return source_rejected(std::move(first.error().message));
    if (first->encrypted) return source_rejected("encrypted PDFs are not supported by raster anonymization");
    source_pages = first->page_count;
  }
  // Later loops index by request position, so this equality is what ties those positions to source
  // pages.
  if (source_pages != request.pages.size())
    return invalid_contract("PDF raster contract must contain every source page exactly once");
  for (std::size_t i = 0; i < request.pages.size(); ++i)
    if (auto r = check_page_entry(request.pages[i], i); !r) return std::unexpected(r.error());
  {
    std::vector<payloads::PdfPageObservation> observations;
    observations.reserve(request.pages.size());
    for (const PdfRasterPage& page : request.pages) observations.push_back(page.observation);
    // The same bytes have just loaded without observations, so a failure now is put down to the
    // observations and reported as a contract error.
    auto second = load_pdf_document(document, std::move(observations));
    if (!second) return invalid_contract(std::move(second.error().message));
  }
  if (page_pixels.size() != request.pages.size())
    return invalid_contract("PDF raster pixel buffers must match the page contract");
  PdfRasterTotals totals;
  // All buffer sizes and totals are checked in a pass of their own, before any page is hashed or
  // painted. fill_page_regions relies on this match between buffer and dimensions.
  for (std::size_t i = 0; i < request.pages.size(); ++i) {
    const PdfRasterPage& page = request.pages[i];
    auto length = check_page_pixel_length(page.width_pixels, page.height_pixels, page_pixels[i].size());
    if (!length) return std::unexpected(length.error());
    if (auto r = totals.add_page(page_pixels[i].size(), page.detections.size()); !r) return std::unexpected(r.error());
  }
  if (auto r = totals.check_limits(); !r) return std::unexpected(r.error());

  ImageOnlyPdfWriter writer;
  std::vector<PdfRasterPageGeometry> geometries;
  std::vector<std::string> filled_digests;
  geometries.reserve(request.pages.size());
  filled_digests.reserve(request.pages.size());
  std::uint64_t mapped_regions = 0;
  for (std::size_t i = 0; i < request.pages.size(); ++i) {
    const PdfRasterPage& page = request.pages[i];
    // The digest covers the pixels as supplied, so it has to be compared before the fill changes
    // them.
    if (sha256_hex(page_pixels[i]) != page.pixel_sha256) return invalid_contract("PDF raster page digest does not match");
    auto regions = map_page_detections(page.observation, page.detections, page.width_pixels, page.height_pixels);
    if (!regions) return std::unexpected(regions.error());
    // The fill works on its own copy, so the caller's buffer is left unchanged.
    auto filled = fill_page_regions(page_pixels[i], page.width_pixels, *regions, request.fill_rgb);
    if (!filled) return std::unexpected(filled.error());
    geometries.push_back(geometry_of(page));
    // The digest of the painted pixels is kept because the pixels themselves move into the writer
    // next; verification later compares the output with these digests.
    filled_digests.push_back(std::move(filled->sha256));
    if (auto r = writer.add_page(std::move(filled->pixels), geometries.back()); !r) return std::unexpected(r.error());
    // Counts regions, not detections: one detection across three glyphs can add up to three.
    if (__builtin_add_overflow(mapped_regions, regions->size(), &mapped_regions))
      return raster_limit("PDF raster mapped region count overflowed");
  }
  auto output = writer.finish();
  if (!output) return std::unexpected(output.error());
  // Checks the finished bytes against the geometries and digests gathered in the loop, which are
  // in page order. It must precede the report, which declares this verification done.
  if (auto r = verify_pdf_raster_output(*output, geometries, filled_digests); !r) return std::unexpected(r.error());
  // These two tests keep the casts to 32 bits below from cutting off a count.
  if (request.pages.size() > UINT32_MAX) return raster_limit("PDF raster page count overflowed");
  if (mapped_regions > UINT32_MAX) return raster_limit("PDF raster mapped region count overflowed");

  PdfRasterOutput result;
  // The output is hashed here, before the move below empties it.
  result.report_json = write_report(request, static_cast<std::uint32_t>(request.pages.size()), sha256_hex(*output),
                                    static_cast<std::uint32_t>(totals.detections),
                                    static_cast<std::uint32_t>(mapped_regions));
  result.pdf = std::move(*output);
  return result;
}

}  // namespace vk::pdf
