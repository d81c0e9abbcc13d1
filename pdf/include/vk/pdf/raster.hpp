// The raster rewrite: a PDF rebuilt from the caller's rendered pages as an
// image-only PDF, with the detected regions filled, re-read and verified.
//
//   auto out = vk::pdf::rewrite_pdf_raster(document, request_json, page_pixels);
//   if (!out) raise(out.error().display());   // "invalid-contract: PDF raster page digest does not match"
//   send(out->pdf, out->report_json);
//
// The stages are usable alone: the contract checks on lengths, the mapping of
// detections onto pixel regions, the fill, the image-only writer and the
// verification of its output. No object of the source document reaches the
// output; every failure is one PdfRasterError and returns no bytes.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vk/payloads/pdf.hpp"
#include "vk/pdf/object.hpp"
#include "vk/pdf/writer.hpp"

namespace vk::pdf {

// ---------------------------------------------------------------- errors

enum class PdfRasterErrorCode : std::uint8_t {
  InvalidContract = 0,     // "invalid-contract": the request contradicts the document, the pixels or itself
  LimitExceeded = 1,       // "limit-exceeded": a fixed limit or an arithmetic range was exceeded
  SourceRejected = 2,      // "source-rejected": the source document cannot be loaded or is encrypted
  VerificationFailed = 3,  // "verification-failed": the output could not be built or failed its re-read checks
};

std::string_view pdf_raster_error_code_text(PdfRasterErrorCode code);

// A complete message (no page or detection number) and its code.
struct PdfRasterError {
  std::string message;
  PdfRasterErrorCode code = PdfRasterErrorCode::InvalidContract;

  // "{code}: {message}"
  std::string display() const;
};

// ---------------------------------------------------------------- limits

inline constexpr std::uint64_t kMaxPdfRasterRequestBytes = 67'108'864;
inline constexpr std::size_t kMaxPdfRasterProviderStringBytes = 256;
inline constexpr std::uint64_t kMaxPdfRasterPageDetections = 1'000'000;
inline constexpr std::uint64_t kMaxPdfRasterPageGlyphs = 5'000'000;
inline constexpr std::uint64_t kMaxPdfRasterPagePixelBytes = 134'217'728;
inline constexpr std::uint64_t kMaxPdfRasterTotalPixelBytes = 536'870'912;
inline constexpr std::uint64_t kMaxPdfRasterTotalDetections = 1'000'000;
// Largest allowed |sx - sy| as a fraction of the larger scale.
inline constexpr double kPdfRasterScaleTolerance = 0.001;
inline constexpr std::uint64_t kMaxPdfRasterOutputBytes = 536'870'912;

// ---------------------------------------------------------------- entry

struct PdfRasterOutput {
  std::string pdf;
  std::string report_json;
};

// The whole rewrite. `page_pixels` holds one RGB8 buffer per request page
// (rows top to bottom, no padding); the document and the buffers are only
// read.
std::expected<PdfRasterOutput, PdfRasterError> rewrite_pdf_raster(std::string_view document,
                                                                  std::string_view request_json,
                                                                  const std::vector<std::string_view>& page_pixels);

// ---------------------------------------------------------------- contract checks on sizes

// widthPixels x heightPixels x 3 must not overflow, must not exceed the page
// limit and must equal the buffer's length; returns the length.
std::expected<std::uint64_t, PdfRasterError> check_page_pixel_length(std::uint32_t width_pixels,
                                                                     std::uint32_t height_pixels,
                                                                     std::uint64_t buffer_length);

// The detections and glyphs of one page, each against its limit.
std::expected<void, PdfRasterError> check_page_item_counts(std::uint64_t detections, std::uint64_t glyphs);

// Running sums over the pages, in unsigned 64 bits with overflow checks.
struct PdfRasterTotals {
  std::uint64_t pixel_bytes = 0;
  std::uint64_t detections = 0;

  std::expected<void, PdfRasterError> add_page(std::uint64_t pixel_bytes, std::uint64_t detections);
  // The aggregate limits of all pages together.
  std::expected<void, PdfRasterError> check_limits() const;
};

// The output's byte limit (checked before it is re-read).
std::expected<void, PdfRasterError> check_raster_output_size(std::uint64_t length);

// ---------------------------------------------------------------- mapping and fill

// A rectangle of the picture: columns from the left edge, rows from the top
// edge, right and bottom exclusive; always left < right and top < bottom.
// Ordered by (left, top, right, bottom).
struct PdfPixelRegion {
  std::uint64_t left = 0;
  std::uint64_t top = 0;
  std::uint64_t right = 0;
  std::uint64_t bottom = 0;

  auto operator<=>(const PdfPixelRegion&) const = default;
};

using PdfPixelRegionSet = std::set<PdfPixelRegion>;

// Maps each detection (UTF-16 span of the observed text) onto the pixel
// regions of the observed glyphs it covers, each one pixel larger than its
// glyph box on every side and clipped to the picture. The observation has
// passed the observation checks and the pixel size is not zero.
std::expected<PdfPixelRegionSet, PdfRasterError> map_page_detections(
    const payloads::PdfPageObservation& observation, const std::vector<payloads::PdfRasterDetection>& detections,
    std::uint32_t width_pixels, std::uint32_t height_pixels);

struct PdfFilledPage {
  std::string pixels;  // RGB8, the input with every region painted
  std::string sha256;  // sha256_hex of `pixels`
};

// Copies the page buffer (widthPixels x heightPixels x 3 bytes, checked by
// the caller) and paints every region with `fill`.
std::expected<PdfFilledPage, PdfRasterError> fill_page_regions(std::string_view pixels, std::uint32_t width_pixels,
                                                               const PdfPixelRegionSet& regions,
                                                               payloads::PdfRgb fill);

// ---------------------------------------------------------------- the image-only writer

// What the writer and the verification need of one request page.
struct PdfRasterPageGeometry {
  double width_points = 0.0;   // the observation's widthPoints
  double height_points = 0.0;  // the observation's heightPoints
  std::uint32_t width_pixels = 0;
  std::uint32_t height_pixels = 0;
};

// The page program "q", "W 0 0 H 0 0 cm", "/Im0 Do", "Q" (one line each, W
// and H as 32-bit reals); fails on a size that is not finite as a float.
std::expected<std::string, PdfWriteError> encode_image_page_content(double width_points, double height_points);

// Builds the output document with fixed object numbers: 1 page tree root,
// 2 catalog, then per page i the image (3 + 3i), its content stream (4 + 3i)
// and the page (5 + 3i); the cross-reference stream takes 3N + 3 when the
// file is written.
class ImageOnlyPdfWriter {
 public:
  ImageOnlyPdfWriter();

  // Takes over the filled picture; compresses it (zlib, level 9) and adds
  // the page's three objects.
  std::expected<void, PdfRasterError> add_page(std::string filled_pixels, const PdfRasterPageGeometry& page);

  // Stores the page tree root, sets the trailer and writes the file. The
  // writer is spent afterwards.
  std::expected<std::string, PdfRasterError> finish();

 private:
  Document document_;
  std::uint32_t highest_number_ = 0;
  std::vector<ObjectId> kids_;
};

// ---------------------------------------------------------------- verification

// Re-reads the written bytes and checks that they hold exactly the image-only
// structure for `pages`, with image pixels whose digests are
// `filled_digests`, and nothing else.
std::expected<void, PdfRasterError> verify_pdf_raster_output(std::string_view output,
                                                             const std::vector<PdfRasterPageGeometry>& pages,
                                                             const std::vector<std::string>& filled_digests);

}  // namespace vk::pdf
