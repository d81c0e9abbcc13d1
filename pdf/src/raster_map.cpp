// Detection mapping onto observed glyph geometry, and the destructive fill.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "raster_errors.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/unicode.hpp"

namespace vk::pdf {

namespace {

using detail::invalid_contract;
using detail::raster_limit;

constexpr double kTwoTo64 = 18446744073709551616.0;

// A floor or ceil result as a pixel coordinate: it must lie above -1 and
// below 2^64 (NaN fails both).
std::optional<std::uint64_t> pixel_coordinate(double rounded) {
  if (!(rounded > -1.0 && rounded < kTwoTo64)) return std::nullopt;
  return rounded <= 0.0 ? 0 : static_cast<std::uint64_t>(rounded);
}

bool box_inside_page(const payloads::PdfRect& b, double width_points, double height_points) {
  return std::isfinite(b.left) && std::isfinite(b.bottom) && std::isfinite(b.right) && std::isfinite(b.top) &&
         b.left >= 0.0 && b.bottom >= 0.0 && b.left < b.right && b.bottom < b.top && b.right <= width_points &&
         b.top <= height_points;
}

// The glyph box in pixels, one pixel wider on every side and clipped to the
// picture; rows count down from the top while PDF points count up from the
// bottom. Each ratio is divided before it is multiplied so that a box edge on
// a whole point lands on a whole pixel whenever the scale allows.
std::optional<PdfPixelRegion> glyph_region(const payloads::PdfRect& b, double width_points, double height_points,
                                           std::uint32_t width_pixels, std::uint32_t height_pixels) {
  const double w = width_pixels;
  const double h = height_pixels;
  auto left = pixel_coordinate(std::floor(b.left / width_points * w));
  auto right = pixel_coordinate(std::ceil(b.right / width_points * w));
  auto top = pixel_coordinate(std::floor((height_points - b.top) / height_points * h));
  auto bottom = pixel_coordinate(std::ceil((height_points - b.bottom) / height_points * h));
  if (!left || !right || !top || !bottom) return std::nullopt;
  if (*right == UINT64_MAX || *bottom == UINT64_MAX) return std::nullopt;
  PdfPixelRegion region;
  region.left = *left == 0 ? 0 : *left - 1;
  region.right = std::min<std::uint64_t>(*right + 1, width_pixels);
  region.top = *top == 0 ? 0 : *top - 1;
  region.bottom = std::min<std::uint64_t>(*bottom + 1, height_pixels);
  if (!(region.left < region.right && region.top < region.bottom)) return std::nullopt;
  return region;
}

}  // namespace

std::expected<PdfPixelRegionSet, PdfRasterError> map_page_detections(
    const payloads::PdfPageObservation& observation, const std::vector<payloads::PdfRasterDetection>& detections,
    std::uint32_t width_pixels, std::uint32_t height_pixels) {
  // boundary[k] is 1 when UTF-16 offset k falls between code points;
  // non_white[k] is 1 when unit k belongs to a code point outside White_Space.
  const std::string& text = observation.text;
  std::vector<unsigned char> boundary;
  std::vector<unsigned char> non_white;
  boundary.reserve(text.size() + 1);
  non_white.reserve(text.size());
  boundary.push_back(1);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto decoded = unicode::decode_utf8(text, i);
    // The JSON reader delivered valid UTF-8; a bad byte counts as one unit.
    char32_t cp = decoded ? decoded->cp : unicode::kReplacement;
    std::size_t len = decoded ? decoded->len : 1;
    std::uint32_t units = cp > 0xFFFF ? 2 : 1;
    if (offset > UINT32_MAX - units) return raster_limit("PDF raster observed text offset overflowed");
    offset += units;
    unsigned char flag = unicode::is_white_space(cp) ? 0 : 1;
    for (std::uint32_t u = 0; u < units; ++u) non_white.push_back(flag);
    if (units == 2) boundary.push_back(0);
    boundary.push_back(1);
    i += len;
  }
  const std::uint64_t length = offset;
  auto on_boundary = [&](std::uint32_t k) { return k <= length && boundary[k] != 0; };

  const auto& glyphs = observation.glyphs;
  PdfPixelRegionSet regions;
  std::size_t cursor = 0;
  std::uint32_t previous_end = 0;
  std::vector<unsigned char> covered;
  for (const payloads::PdfRasterDetection& d : detections) {
    if (!on_boundary(d.start) || !on_boundary(d.end))
      return invalid_contract("PDF raster detection splits a UTF-16 character");
    if (d.start >= d.end) return invalid_contract("PDF raster detection span is empty");
    if (d.start < previous_end) return invalid_contract("PDF raster detections must be ordered and non-overlapping");
    while (cursor < glyphs.size() && glyphs[cursor].end <= d.start) ++cursor;
    covered.assign(d.end - d.start, 0);
    std::uint64_t visited = 0;
    for (std::size_t g = cursor; g < glyphs.size() && glyphs[g].start < d.end; ++g) {
      const payloads::PdfGlyphObservation& glyph = glyphs[g];
      std::uint32_t from = std::max(glyph.start, d.start);
      std::uint32_t to = std::min(glyph.end, d.end);
      if (from < to) std::fill(covered.begin() + (from - d.start), covered.begin() + (to - d.start), 1);
      if (!box_inside_page(glyph.bounds, observation.width_points, observation.height_points))
        return invalid_contract("PDF raster redaction rectangle is outside its page");
      auto region = glyph_region(glyph.bounds, observation.width_points, observation.height_points, width_pixels,
                                 height_pixels);
      if (!region) return invalid_contract("PDF raster redaction rectangle cannot be mapped to pixels");
      regions.insert(*region);
      ++visited;
    }
    bool mapped = visited > 0;
    for (std::uint32_t k = d.start; mapped && k < d.end; ++k)
      if (non_white[k] != 0 && covered[k - d.start] == 0) mapped = false;
    if (!mapped) return invalid_contract("PDF raster detection is not fully mapped to observed glyph geometry");
    previous_end = d.end;
  }
  return regions;
}

std::expected<PdfFilledPage, PdfRasterError> fill_page_regions(std::string_view pixels, std::uint32_t width_pixels,
                                                               const PdfPixelRegionSet& regions,
                                                               payloads::PdfRgb fill) {
  // Regions are clipped to the picture and the buffer has been checked
  // against its size; a region reaching past either is a broken invariant,
  // refused before anything is painted rather than written out of bounds.
  std::vector<const PdfPixelRegion*> by_top;
  for (const PdfPixelRegion& r : regions) {
    if (r.left >= r.right || r.top >= r.bottom) continue;  // covers no pixel
    std::uint64_t end = 0;
    if (r.right > width_pixels || __builtin_mul_overflow(r.bottom, std::uint64_t{width_pixels}, &end) ||
        __builtin_mul_overflow(end, std::uint64_t{3}, &end) || end > pixels.size())
      return raster_limit("PDF raster pixel offset overflowed");
    by_top.push_back(&r);
  }
  std::vector<const PdfPixelRegion*> by_bottom = by_top;
  std::sort(by_top.begin(), by_top.end(), [](auto* a, auto* b) { return a->top < b->top; });
  std::sort(by_bottom.begin(), by_bottom.end(), [](auto* a, auto* b) { return a->bottom < b->bottom; });

  // One sweep down the rows: `edges` holds, per column, how many of the
  // regions covering the current row start there minus how many end there,
  // so a running sum along the row counts the regions over each pixel.
  // Every pixel is painted once however many regions cover it; painting
  // region after region would cost their summed areas, which overlapping
  // glyph boxes can push far beyond the page. Counts wrap modulo 2^32, which
  // keeps them exact because no page holds that many regions.
  PdfFilledPage page;
  page.pixels.assign(pixels);
  std::vector<std::uint32_t> edges(by_top.empty() ? 0 : std::size_t{width_pixels} + 1, 0);
  std::size_t next_start = 0;
  std::size_t next_end = 0;
  std::uint64_t active = 0;
  std::uint64_t y = by_top.empty() ? 0 : by_top.front()->top;
  while (next_end < by_bottom.size()) {
    for (; next_start < by_top.size() && by_top[next_start]->top == y; ++next_start, ++active) {
      ++edges[by_top[next_start]->left];
      --edges[by_top[next_start]->right];
    }
    for (; next_end < by_bottom.size() && by_bottom[next_end]->bottom == y; ++next_end, --active) {
      --edges[by_bottom[next_end]->left];
      ++edges[by_bottom[next_end]->right];
    }
    if (active == 0) {
      if (next_start == by_top.size()) break;
      y = by_top[next_start]->top;
      continue;
    }
    char* row = page.pixels.data() + y * width_pixels * 3;
    std::uint32_t covering = 0;
    for (std::uint32_t x = 0; x < width_pixels; ++x) {
      covering += edges[x];
      if (covering == 0) continue;
      row[3 * std::size_t{x}] = static_cast<char>(fill.red);
      row[3 * std::size_t{x} + 1] = static_cast<char>(fill.green);
      row[3 * std::size_t{x} + 2] = static_cast<char>(fill.blue);
    }
    ++y;
  }
  page.sha256 = sha256_hex(page.pixels);
  return page;
}

}  // namespace vk::pdf
