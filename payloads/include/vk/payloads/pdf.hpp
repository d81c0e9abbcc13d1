// PDF payloads: the page observations of `inspect_pdf_json` and the raster
// rewrite request of `rewrite_pdf_raster_from_detections_json`. The readers
// check shape only; the PDF subsystem checks the values against the document.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vk/json/schema.hpp"
#include "vk/payloads/error.hpp"

namespace vk::payloads {

enum class PdfTextLayerStatus : std::uint8_t {
  Absent,    // "absent": no embedded text layer observed
  Partial,   // "partial": the layer carries part of the text
  Complete,  // "complete": embedded-text spans cover all of the text
};

enum class PdfOcrStatus : std::uint8_t {
  NotRun,    // "not-run"
  Partial,   // "partial": OCR ran over part of the page
  Complete,  // "complete": OCR ran over the whole page
};

enum class PdfGlyphSource : std::uint8_t {
  EmbeddedText,  // "embedded-text"
  Ocr,           // "ocr"
};

// A box in PDF points, x from the left edge and y from the bottom edge.
struct PdfRect {
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double top = 0.0;

  bool operator==(const PdfRect&) const = default;
};

// A span of the page text (UTF-16 code units, end exclusive) and its box.
struct PdfGlyphObservation {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  PdfRect bounds;
  PdfGlyphSource source = PdfGlyphSource::EmbeddedText;

  bool operator==(const PdfGlyphObservation&) const = default;
};

struct PdfPageObservation {
  std::uint32_t page_index = 0;
  double width_points = 0.0;
  double height_points = 0.0;
  std::string text;
  std::vector<PdfGlyphObservation> glyphs;
  bool rendered = false;
  PdfTextLayerStatus text_layer = PdfTextLayerStatus::Absent;
  PdfOcrStatus ocr = PdfOcrStatus::NotRun;
  std::uint32_t image_count = 0;

  bool operator==(const PdfPageObservation&) const = default;
};

struct PdfRasterProvider {
  std::string provider_id;
  std::string renderer_name;
  std::string renderer_version;
  std::string ocr_name;
  std::string ocr_version;
  std::string ocr_language;

  bool operator==(const PdfRasterProvider&) const = default;
};

// A span of the observation's text to fill (UTF-16 code units).
struct PdfRasterDetection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  bool operator==(const PdfRasterDetection&) const = default;
};

struct PdfRasterPage {
  PdfPageObservation observation;
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
  std::string pixel_sha256;
  std::vector<PdfRasterDetection> detections;

  bool operator==(const PdfRasterPage&) const = default;
};

// Fill colour; written in JSON as the array [red, green, blue].
struct PdfRgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  bool operator==(const PdfRgb&) const = default;
};

struct PdfRasterRewrite {
  std::uint8_t contract_version = 0;
  std::string source_sha256;
  PdfRasterProvider provider;
  PdfRgb fill_rgb;
  std::vector<PdfRasterPage> pages;

  bool operator==(const PdfRasterRewrite&) const = default;
};

inline constexpr std::uint8_t kPdfRasterContractVersion = 1;

// Reads `observations_json`: an array of page observations. ErrorKind::Json
// on failure (the caller adds its own code and sentence).
std::expected<std::vector<PdfPageObservation>, Error> parse_pdf_observations(
    std::string_view observations_json);

// Reads the whole raster `request_json`. ErrorKind::Json on failure.
std::expected<PdfRasterRewrite, Error> parse_pdf_raster_rewrite(std::string_view request_json);

// The two checks that bind a read request to its document, in this order:
// the contract version is 1 ("unsupported PDF raster contract version"), and
// "sourceSha256" equals the document's SHA-256 as 64 lowercase hexadecimal
// digits, compared byte for byte ("PDF raster source digest does not match").
// The raster rewrite reports either under the code "invalid-contract".
enum class PdfRasterBindingError : std::uint8_t {
  ContractVersion,  // the request's contract version is not the one this reader knows
  SourceDigest,     // the request was made for other document bytes
};
// The display text of a binding error.
std::string_view pdf_raster_binding_message(PdfRasterBindingError error) noexcept;

std::expected<void, PdfRasterBindingError> check_pdf_raster_binding(const PdfRasterRewrite& request,
                                                                    std::string_view document);

// Appends the member "contractVersion" to an object being written.
void write_contract_version_field(json::ObjectWriter& object, std::uint8_t version);

}  // namespace vk::payloads
