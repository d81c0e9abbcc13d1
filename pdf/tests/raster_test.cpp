// Raster rewrite stages Python cannot reach: the size limits on synthetic
// lengths, the mapping rules on unchecked geometry, the fill's offset
// checks, the image-only layout, and the verification of tampered outputs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>
#include <regex>

#include "vk/pdf/content.hpp"
#include "vk/pdf/inspection.hpp"
#include "vk/pdf/raster.hpp"
#include "vk/pdf/reader.hpp"
#include "vk/pdf/writer.hpp"

namespace vk::pdf {
namespace {

using namespace std::string_literals;

using payloads::PdfGlyphObservation;
using payloads::PdfPageObservation;
using payloads::PdfRasterDetection;
using payloads::PdfRect;

// Folds a result into one string, "ok" or the error's display text, so one comparison checks both
// the outcome and the exact wording. The value itself is never read, so it serves results of any
// value type.
template <class T>
std::string failure(const std::expected<T, PdfRasterError>& r) {
  return r ? std::string("ok") : r.error().display();
}

// ---------------------------------------------------------------- size limits

TEST(PdfRasterLimits, PagePixelLength) {
  // Three bytes per pixel: 2 x 3 x 3 = 18. The length must match exactly, so 17 and 19 are both
  // refused below.
  EXPECT_EQ(*check_page_pixel_length(2, 3, 18), 18u);
  // A wrong length and an oversized page share this text; arithmetic overflow has its own.
  const std::string bad = "limit-exceeded: PDF raster page pixels exceed limits or have an invalid RGB8 length";
  EXPECT_EQ(failure(check_page_pixel_length(2, 3, 17)), bad);
  EXPECT_EQ(failure(check_page_pixel_length(2, 3, 19)), bad);
  // 8192 x 5461 x 3 = 134,209,536; 4096 x 10923 x 3 = 134,221,824.
  EXPECT_EQ(failure(check_page_pixel_length(8192, 5461, 134'209'536)), "ok");
  // The length matches the dimensions here, so the refusal comes from the size alone: 134,221,824
  // is 4,096 bytes over the limit of 134,217,728.
  EXPECT_EQ(failure(check_page_pixel_length(4096, 10923, 134'221'824)), bad);
  // 134,217,728 is not a multiple of 3: the nearest length below passes,
  // the nearest above fails.
  EXPECT_EQ(failure(check_page_pixel_length(44'739'242, 1, 134'217'726)), "ok");
  EXPECT_EQ(failure(check_page_pixel_length(44'739'243, 1, 134'217'729)), bad);
  // The product of two full 32-bit sides and 3 does not fit in 64 bits, so the overflow has to be
  // caught before any comparison with the limit or the supplied length.
  EXPECT_EQ(failure(check_page_pixel_length(UINT32_MAX, UINT32_MAX, 0)),
            "limit-exceeded: PDF raster pixel length overflowed");
  // About 2^62 pixels times 3 still fits in 64 bits, so this huge page is refused by the ordinary
  // limit and not as an overflow.
  EXPECT_EQ(failure(check_page_pixel_length(UINT32_MAX, 1 << 30, 0)), bad);
}

TEST(PdfRasterLimits, PageItemCounts) {
  // Both maxima are inclusive. The two cases below exceed one count while the other is zero, which
  // shows that each count is checked on its own.
  EXPECT_EQ(failure(check_page_item_counts(1'000'000, 5'000'000)), "ok");
  const std::string many = "limit-exceeded: PDF raster page contains too many detections or glyphs";
  EXPECT_EQ(failure(check_page_item_counts(1'000'001, 0)), many);
  EXPECT_EQ(failure(check_page_item_counts(0, 5'000'001)), many);
}

TEST(PdfRasterLimits, AggregatesAndTheirOverflow) {
  const std::string aggregate = "limit-exceeded: PDF raster pixels or detections exceed their aggregate limit";
  PdfRasterTotals totals;
  // Four pages bring both totals exactly to their maxima: 4 x 134,217,728 = 536,870,912 pixel
  // bytes and 4 x 250,000 = 1,000,000 detections.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(totals.add_page(134'217'728, 250'000));
  EXPECT_EQ(failure(totals.check_limits()), "ok");
  // Adding a page succeeds even when it takes the total past the limit. The refusal comes from
  // check_limits, so a caller has to call that as well.
  ASSERT_TRUE(totals.add_page(1, 0));
  EXPECT_EQ(failure(totals.check_limits()), aggregate);

  PdfRasterTotals detections;
  // The pixel total stays tiny here, so the refusal after the last page can come only from the
  // detection total: 600,000 + 400,000 + 1.
  ASSERT_TRUE(detections.add_page(3, 600'000));
  ASSERT_TRUE(detections.add_page(3, 400'000));
  EXPECT_EQ(failure(detections.check_limits()), "ok");
  ASSERT_TRUE(detections.add_page(3, 1));
  EXPECT_EQ(failure(detections.check_limits()), aggregate);

  PdfRasterTotals pixels;
  // The largest 64-bit value is accepted because add_page guards the addition and not the limit.
  // The next byte would wrap the total to zero, which would then look like an acceptable total.
  ASSERT_TRUE(pixels.add_page(UINT64_MAX, 0));
  EXPECT_EQ(failure(pixels.add_page(1, 0)), "limit-exceeded: PDF raster total pixel length overflowed");
  PdfRasterTotals count;
  ASSERT_TRUE(count.add_page(0, UINT64_MAX));
  EXPECT_EQ(failure(count.add_page(0, 1)), "limit-exceeded: PDF raster detection count overflowed");
}

TEST(PdfRasterLimits, OutputSize) {
  // The bound is inclusive: 536,870,912 bytes is 512 MiB, and one byte more is refused.
  EXPECT_EQ(failure(check_raster_output_size(536'870'912)), "ok");
  EXPECT_EQ(failure(check_raster_output_size(536'870'913)), "limit-exceeded: PDF raster output exceeds its byte limit");
}

// ---------------------------------------------------------------- mapping

PdfPageObservation page_text(std::string text, std::vector<PdfGlyphObservation> glyphs) {
  PdfPageObservation o;
  // The mapping tests pair this page with 1224 x 1584 pixels, exactly two pixels per point, so
  // expected edges can be worked out by doubling.
  o.width_points = 612.0;
  o.height_points = 792.0;
  o.text = std::move(text);
  o.glyphs = std::move(glyphs);
  return o;
}

// Start and end are half-open UTF-16 offsets into the page text. The box is left, bottom, right,
// top in points, with y growing upwards from the foot of the page.
PdfGlyphObservation g(std::uint32_t start, std::uint32_t end, PdfRect box = {100, 700, 110, 712}) {
  return PdfGlyphObservation{start, end, box, payloads::PdfGlyphSource::Ocr};
}

TEST(PdfRasterMapping, RegionsReachOnePixelBeyondTheGlyphAndClipAtTheEdges) {
  // The default box spans x 200 to 220 in pixels. Its y is flipped: 1584 - 2 x 712 = 160 at the
  // top and 1584 - 2 x 700 = 184 at the bottom. One pixel more on every side gives 199, 159, 221,
  // 185. The second glyph sits in the lower left corner, so its left edge stays at 0 and its
  // bottom edge at 1584.
  auto regions = map_page_detections(page_text("ab", {g(0, 1), g(1, 2, {0, 0, 10, 12})}), {{0, 2}}, 1224, 1584);
  ASSERT_TRUE(regions);
  EXPECT_EQ(*regions, (PdfPixelRegionSet{{0, 1559, 21, 1584}, {199, 159, 221, 185}}));
  // The top right corner: clipped at the right and at the top.
  auto corner = map_page_detections(page_text("a", {g(0, 1, {600, 780, 612, 792})}), {{0, 1}}, 1224, 1584);
  EXPECT_EQ(*corner, (PdfPixelRegionSet{{1199, 0, 1224, 25}}));
}

TEST(PdfRasterMapping, GlyphOverlappingTwoDetectionsIsVisitedForBoth) {
  // The first detection starts in the middle of the glyph [0,2), which still counts as overlap: a
  // glyph touched in part is covered whole.
  auto regions = map_page_detections(page_text("abcd", {g(0, 2), g(2, 4, {200, 700, 210, 712})}), {{1, 3}, {3, 4}},
                                     1224, 1584);
  ASSERT_TRUE(regions);
  // Glyph [2,4) overlaps both detections: visited for both, one region.
  EXPECT_EQ(regions->size(), 2u);
}

TEST(PdfRasterMapping, GlyphGeometryIsCheckedAgainWhenMapping) {
  const std::string outside = "invalid-contract: PDF raster redaction rectangle is outside its page";
  // In order: left of the page, below it, zero width, top under bottom, past the right edge, past
  // the top edge, not a number, and infinite. NaN makes every ordered comparison false, so a test
  // written as "less than the lower bound" would let it through.
  for (PdfRect box : std::vector<PdfRect>{{-1, 700, 10, 712},
                                          {100, -0.5, 110, 712},
                                          {110, 700, 110, 712},
                                          {100, 712, 110, 700},
                                          {600, 700, 612.5, 712},
                                          {100, 700, 110, 792.5},
                                          {NAN, 700, 110, 712},
                                          {100, 700, INFINITY, 712}})
    EXPECT_EQ(failure(map_page_detections(page_text("a", {g(0, 1, box)}), {{0, 1}}, 1224, 1584)), outside);
  // Only glyphs the detection visits are looked at.
  EXPECT_EQ(failure(map_page_detections(page_text("ab", {g(0, 1), g(1, 2, {-1, 0, 1, 1})}), {{0, 1}}, 1224, 1584)),
            "ok");
}

// The order of the cases matters: several inputs break more than one rule, and the expected text
// shows which rule is checked first.
TEST(PdfRasterMapping, RefusalsInStepOrder) {
  // The emoji takes four UTF-8 bytes but two UTF-16 units, so the character boundaries are 0, 1, 3
  // and 4. The literal is split before the b because a hex escape would otherwise take it in as
  // another digit.
  auto text = page_text("a\xF0\x9F\x98\x80" "b", {g(0, 1), g(1, 3), g(3, 4)});
  auto run = [&](std::vector<PdfRasterDetection> d) { return failure(map_page_detections(text, d, 1224, 1584)); };
  EXPECT_EQ(run({{1, 2}}), "invalid-contract: PDF raster detection splits a UTF-16 character");
  // This span is both empty and inside the surrogate pair; the split is reported, so boundaries
  // are checked before emptiness.
  EXPECT_EQ(run({{2, 2}}), "invalid-contract: PDF raster detection splits a UTF-16 character");
  // An end beyond the text is no character boundary either, so it gets the same text and not a
  // range error of its own.
  EXPECT_EQ(run({{4, 5}}), "invalid-contract: PDF raster detection splits a UTF-16 character");
  EXPECT_EQ(run({{3, 3}}), "invalid-contract: PDF raster detection span is empty");
  // A reversed span with valid boundaries counts as empty.
  EXPECT_EQ(run({{3, 1}}), "invalid-contract: PDF raster detection span is empty");
  EXPECT_EQ(run({{1, 3}, {0, 1}}), "invalid-contract: PDF raster detections must be ordered and non-overlapping");
  // Touching spans are allowed: the first ends at 1, where the second starts. No detections at all
  // is also fine.
  EXPECT_EQ(run({{0, 1}, {1, 4}}), "ok");
  EXPECT_EQ(run({}), "ok");
  // The second character has no glyph, so no region could cover it. The whole detection is refused
  // instead of being mapped in part.
  auto gap = page_text("ab", {g(0, 1)});
  EXPECT_EQ(failure(map_page_detections(gap, {{0, 2}}, 1224, 1584)),
            "invalid-contract: PDF raster detection is not fully mapped to observed glyph geometry");
}

// ---------------------------------------------------------------- fill

std::string gradient(std::uint32_t w, std::uint32_t h) {
  std::string out(static_cast<std::size_t>(w) * h * 3, '\0');
  // The bytes run 1, 8, 15, 22 and so on, modulo 256. As 7 is odd, the pattern repeats only after
  // 256 bytes, so a pixel written to or read from a neighbouring place shows up as a difference.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 7 + 1);
  return out;
}

TEST(PdfRasterFill, PaintsExactlyTheRegions) {
  std::string page = gradient(8, 6);
  // The first two regions overlap at pixel (2,1), and the last one is the final pixel of the page,
  // where an off-by-one would run past the buffer.
  PdfPixelRegionSet regions{{1, 1, 3, 2}, {2, 1, 4, 3}, {7, 5, 8, 6}};
  auto filled = fill_page_regions(page, 8, regions, {9, 8, 7});
  ASSERT_TRUE(filled);
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      bool inside = false;
      // Right and bottom are exclusive, so the region 1, 1, 3, 2 covers the two pixels (1,1) and
      // (2,1).
      for (const auto& r : regions) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      std::size_t at = (y * 8 + x) * 3;
      std::string expected = inside ? std::string("\x09\x08\x07") : page.substr(at, 3);
      EXPECT_EQ(filled->pixels.substr(at, 3), expected) << x << "," << y;
    }
  // The digest belongs to the filled pixels, not the input. A digest of the same form is what the
  // verification later compares with the decoded image.
  EXPECT_EQ(filled->sha256, sha256_hex(filled->pixels));
  // Without regions the page must come back byte for byte, whatever the fill colour.
  auto none = fill_page_regions(page, 8, {}, {0, 0, 0});
  EXPECT_EQ(none->pixels, page);
}

// The fill as written down: every region painted pixel by pixel.
std::string paint_each_region(std::string page, std::uint32_t width, const PdfPixelRegionSet& regions,
                              payloads::PdfRgb fill) {
  // A plain reference to compare the fill with. It works on its own copy of the page and checks no
  // bounds, so callers must pass regions that lie inside the page.
  for (const PdfPixelRegion& r : regions)
    for (std::uint64_t y = r.top; y < r.bottom; ++y)
      for (std::uint64_t x = r.left; x < r.right; ++x) {
        std::size_t at = static_cast<std::size_t>((y * width + x) * 3);
        page[at] = static_cast<char>(fill.red);
        page[at + 1] = static_cast<char>(fill.green);
        page[at + 2] = static_cast<char>(fill.blue);
      }
  return page;
}

TEST(PdfRasterFill, AgreesWithPaintingEachRegionOnGeneratedRegions) {
  // The seed is fixed and the standard defines this generator's output, so every run sees the same
  // cases and a reported round can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t w = 1 + random() % 40;
    const std::uint32_t h = 1 + random() % 30;
    std::string page = gradient(w, h);
    PdfPixelRegionSet regions;
    // Between 0 and 11 regions are drawn, so pages without regions are covered too. Duplicates
    // vanish in the set.
    for (std::uint32_t n = random() % 12; n > 0; --n) {
      std::uint64_t left = random() % w, top = random() % h;
      // Each region is at least one pixel wide and high and stays inside the page. With w = 10 and
      // left = 9 the modulus is 1, so right is 9 + 1 + 0 = 10. As left is below w and top below h,
      // no modulus is ever zero.
      regions.insert({left, top, left + 1 + random() % (w - left), top + 1 + random() % (h - top)});
    }
    payloads::PdfRgb fill{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                          static_cast<std::uint8_t>(random())};
    auto filled = fill_page_regions(page, w, regions, fill);
    ASSERT_TRUE(filled);
    // Stops at the first disagreement, and the round number identifies the case.
    ASSERT_EQ(filled->pixels, paint_each_region(page, w, regions, fill)) << "round " << round;
  }
}

TEST(PdfRasterFill, ManyOverlappingRegionsArePaintedInOnePassOverThePage) {
  // 32^4 distinct regions, each covering nearly all of a 1000 x 1000 page:
  // painted one after another they would write about three terabytes.
  PdfPixelRegionSet regions;
  for (std::uint64_t l = 0; l < 32; ++l)
    for (std::uint64_t t = 0; t < 32; ++t)
      for (std::uint64_t r = 0; r < 32; ++r)
        for (std::uint64_t b = 0; b < 32; ++b) regions.insert({l, t, 1000 - r, 1000 - b});
  // Confirms that no two combinations fell together in the set: 32^4 = 2^20 = 1,048,576.
  ASSERT_EQ(regions.size(), 1u << 20);
  auto filled = fill_page_regions(gradient(1000, 1000), 1000, regions, {1, 2, 3});
  ASSERT_TRUE(filled);
  // The region 0, 0, 1000, 1000 is in the set, so every pixel must carry the fill.
  std::string expected;
  for (int i = 0; i < 1000 * 1000; ++i) expected += "\x01\x02\x03";
  // Comparing inside EXPECT_TRUE keeps two strings of three million bytes out of the message on
  // failure.
  EXPECT_TRUE(filled->pixels == expected);
}

TEST(PdfRasterFill, OffsetsAreCheckedAndNeverWrittenOutOfBounds) {
  std::string page = gradient(16, 2);
  const std::string overflow = "limit-exceeded: PDF raster pixel offset overflowed";
  // Row 2^62 times the width of 16 is 2^66, which wraps to 0 in 64 bits. Unchecked, the write
  // would land at the start of the page.
  EXPECT_EQ(failure(fill_page_regions(page, 16, {{0, std::uint64_t{1} << 62, 1, (std::uint64_t{1} << 62) + 1}},
                                      {0, 0, 0})),
            overflow);
  // The region starts at a valid pixel, so checking its first offset is not enough; the far edge
  // has to be checked as well.
  EXPECT_EQ(failure(fill_page_regions(page, 16, {{0, 0, UINT64_MAX, 1}}, {0, 0, 0})), overflow);
  // Nothing overflows here: row 2 starts at byte 2 x 16 x 3 = 96, exactly the size of the page.
  // The first byte past the end is refused with the same text.
  EXPECT_EQ(failure(fill_page_regions(page, 16, {{0, 2, 1, 3}}, {0, 0, 0})), overflow);
}

// ---------------------------------------------------------------- the page program and the writer

TEST(PdfRasterWriter, PageProgram) {
  // The matrix stretches the unit square, in which PDF draws an image, to the page's width and
  // height in points. There is no newline after Q, which makes the program 30 bytes long; the
  // stream Length in the layout test depends on that.
  EXPECT_EQ(*encode_image_page_content(612, 792), "q\n612 0 0 792 0 0 cm\n/Im0 Do\nQ");
  EXPECT_EQ(encode_image_page_content(612, 792)->size(), 30u);
  EXPECT_EQ(*encode_image_page_content(595.2756, 612.5), "q\n595.2756 0 0 612.5 0 0 cm\n/Im0 Do\nQ");
  // Finite as a double, but far above the largest float, so it is refused as non-finite instead of
  // being written.
  EXPECT_EQ(encode_image_page_content(1e300, 792).error(), PdfWriteError::of(PdfWriteError::Kind::NonFiniteReal));
}

TEST(PdfRasterWriter, RealsAreShortestWithoutExponent) {
  EXPECT_EQ(*format_pdf_real(0.1f), "0.1");
  EXPECT_EQ(*format_pdf_real(612.0f), "612");
  EXPECT_EQ(*format_pdf_real(-2.5f), "-2.5");
  // PDF numbers have no exponent form, so small and large values are spelled out in full.
  EXPECT_EQ(*format_pdf_real(1e-7f), "0.0000001");
  // No float equals 10^20. The nearest one is exactly this integer, and all its digits are
  // written.
  EXPECT_EQ(*format_pdf_real(1e20f), "100000002004087734272");
  // The float nearest to 612.3 is slightly off that value, but these are the fewest digits that
  // read back as the same float.
  EXPECT_EQ(*format_pdf_real(static_cast<float>(612.3)), "612.3");
  EXPECT_EQ(format_pdf_real(INFINITY).error(), PdfWriteError::of(PdfWriteError::Kind::NonFiniteReal));
  EXPECT_EQ(format_pdf_real(NAN).error(), PdfWriteError::of(PdfWriteError::Kind::NonFiniteReal));
}

// Lists the object numbers in the order in which they appear in the raw bytes, which a parsed
// document keyed by object id would not show.
std::vector<std::string> object_headers(const std::string& pdf) {
  std::vector<std::string> out;
  // The iterator keeps a pointer to this expression, so it has to be a named object that outlives
  // the loop.
  std::regex header("(\\d+) 0 obj\n");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), header); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// Builds an output with one gradient picture per page. When asked, it also collects the picture
// digests in page order, ready to be passed to the verification. EXPECT is used because ASSERT
// needs a function returning void.
std::string image_only(const std::vector<PdfRasterPageGeometry>& pages, std::vector<std::string>* digests = nullptr) {
  ImageOnlyPdfWriter writer;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string picture = gradient(pages[i].width_pixels, pages[i].height_pixels);
    // The digest has to be taken before the picture is moved into the writer.
    if (digests) digests->push_back(sha256_hex(picture));
    EXPECT_TRUE(writer.add_page(std::move(picture), pages[i]));
  }
  return *writer.finish();
}

// One pixel per 36 points: 17 x 36 = 612 and 22 x 36 = 792. A picture is just 17 x 22 x 3 = 1,122
// bytes.
const PdfRasterPageGeometry kLetter{612, 792, 17, 22};

TEST(PdfRasterWriter, OnePageLayout) {
  std::string pdf = image_only({kLetter});
  // Object 1 is the page tree root and 2 the catalog. Each page then takes three numbers, for
  // image, content and page, and the cross-reference stream comes last. The tests that edit
  // outputs rely on these numbers.
  EXPECT_EQ(object_headers(pdf), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // The comment line after the version holds four bytes above 127, the usual sign to other tools
  // that the file is binary.
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.7\n%\xBB\xAD\xC0\xDE\n");
  EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n"), std::string::npos);
  // The match stops after the Length key because the compressed size depends on zlib.
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /XObject /Subtype /Image /Width 17 /Height 22 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 /Length "),
            std::string::npos);
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 30 >>\nstream\nq\n612 0 0 792 0 0 cm\n/Im0 Do\nQ\nendstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("5 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources << /XObject << "
                     "/Im0 3 0 R >> >> /Contents 4 0 R >>"),
            std::string::npos);
  // An entry takes 1 + 4 + 2 = 7 bytes. Seven entries, for object numbers 0 to 6, give a Length of
  // 49.
  EXPECT_NE(pdf.find("6 0 obj\n<< /Root 2 0 R /Type /XRef /Size 7 /W [1 4 2] /Index [0 7] /Length 49 >>\nstream\n"),
            std::string::npos);
  std::size_t startxref = pdf.rfind("\nstartxref\n");
  ASSERT_NE(startxref, std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "\n%%EOF");
  // The marker is 11 characters long with its two newlines, so the number starts right after it.
  // It must be the byte offset of the cross-reference stream's own header.
  std::size_t xref_at = std::stoull(pdf.substr(startxref + 11));
  EXPECT_EQ(pdf.substr(xref_at, 8), "6 0 obj\n");
}

TEST(PdfRasterWriter, ImageIsZlibLevelNineAndOnePixelStaysCompressed) {
  std::string pdf = image_only({{1, 1, 1, 1}});
  auto doc = read_pdf(pdf, {});
  ASSERT_TRUE(doc);
  const Stream* image = doc->get({3, 0})->stream();
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->dict.find("Filter")->is_name("FlateDecode"));
  // Three bytes of pixels grow when deflated, yet the compressed form is kept. The verification
  // refuses an image stored without its filter.
  EXPECT_GT(image->data.size(), 3u);
  EXPECT_EQ(*image->dict.find("Length")->integer(), static_cast<std::int64_t>(image->data.size()));
  // zlib header: deflate with a 32 KiB window, maximum compression.
  EXPECT_EQ(static_cast<unsigned char>(image->data[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(image->data[1]), 0xDA);
  EXPECT_EQ(*decode_stream(*image, 16), gradient(1, 1));
  // Keys of the image in their order: Length keeps its place before Filter.
  std::vector<std::string> keys;
  for (const auto& [k, v] : image->dict.entries) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Width", "Height", "ColorSpace", "BitsPerComponent",
                                            "Length", "Filter"}));
}

TEST(PdfRasterWriter, ThreePagesAndNoPages) {
  std::string pdf = image_only({kLetter, kLetter, kLetter});
  // Page objects are three numbers apart, 5, 8 and 11, and n pages make 3n + 3 objects, 12 in this
  // case.
  EXPECT_NE(pdf.find("/Kids [5 0 R 8 0 R 11 0 R] /Count 3"), std::string::npos);
  EXPECT_EQ(object_headers(pdf).back(), "12");
  std::string empty = image_only({});
  // Without pages the formula leaves the root, the catalog and the cross-reference stream. Such a
  // file still passes verification.
  EXPECT_EQ(object_headers(empty), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_NE(empty.find("<< /Type /Pages /Kids [] /Count 0 >>"), std::string::npos);
  EXPECT_EQ(failure(verify_pdf_raster_output(empty, {}, {})), "ok");
}

TEST(PdfWriter, EveryKindRoundTripsThroughTheReader) {
  Document doc;
  doc.version = "1.4";
  Dictionary d;
  d.set("Type", make_name("Catalog"));
  // The number sign, slash, parentheses, space and a byte above 127 cannot stand as they are in a
  // PDF name, so they must be escaped on writing and restored on reading. The key above has the
  // same problem with its space.
  d.set("Odd name", make_name("a#b/c(d) \xE9"));
  // The explicit length keeps the zero byte and the y behind it, which a plain literal would cut
  // off. Unbalanced parentheses and the backslash exercise string escaping.
  d.set("S", make_string(std::string("x(\\)\0y", 6)));
  Array a;
  a.emplace_back(Null{});
  a.emplace_back(true);
  a.emplace_back(std::int64_t{-42});
  a.emplace_back(0.5f);
  a.emplace_back(ObjectId{3, 0});
  a.push_back(make_array(Array{}));
  d.set("A", make_array(std::move(a)));
  doc.objects.emplace(ObjectId{1, 0}, make_dictionary(d.clone()));
  doc.objects.emplace(ObjectId{3, 0}, Object{std::int64_t{7}});  // 2 stays free
  Stream s;
  // The data contains the word that closes a stream. It survives the round trip only if the reader
  // goes by Length and does not stop at the first match.
  s.data = "binary\0data\nendstream"s;
  s.dict.set("Length", Object{static_cast<std::int64_t>(s.data.size())});
  doc.objects.emplace(ObjectId{4, 0}, make_stream(std::move(s)));
  doc.trailer.set("Root", Object{ObjectId{1, 0}});
  auto bytes = write_pdf(doc);
  ASSERT_TRUE(bytes) << bytes.error().message();
  auto back = read_pdf(*bytes, {});
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->version, "1.4");
  EXPECT_EQ(back->objects.size(), 4u);  // the three and the cross-reference stream
  for (const auto& [id, object] : doc.objects) EXPECT_TRUE(same_object(object, *back->get(id))) << id.number;
  // The cross-reference stream takes 5, the number after the highest one, and does not fill the
  // gap at 2. Size is one more than the highest number.
  EXPECT_EQ(back->get({5, 0})->stream()->dict.find("Size")->integer()[0], 6);
}

TEST(PdfWriter, RefusesWhatItCannotWriteFaithfully) {
  Document doc;
  doc.version = "1.7";
  Stream s;
  s.data = "abc";
  // Length says 4 for three bytes. The writer refuses the stream instead of correcting the entry,
  // so code that edits stream data has to update Length too.
  s.dict.set("Length", Object{std::int64_t{4}});
  doc.objects.emplace(ObjectId{1, 0}, make_stream(std::move(s)));
  EXPECT_EQ(write_pdf(doc).error(), PdfWriteError::of(PdfWriteError::Kind::StreamLengthMismatch));
  EXPECT_EQ(write_pdf(doc).error().message(), "stream Length does not match its content");
  doc.objects.clear();
  doc.objects.emplace(ObjectId{1, 0}, Object{NAN});
  EXPECT_EQ(write_pdf(doc).error(), PdfWriteError::of(PdfWriteError::Kind::NonFiniteReal));
  EXPECT_EQ(write_pdf(doc).error().message(), "a real number must be finite");
  doc.objects.clear();
  doc.objects.emplace(ObjectId{1, 0}, Object{Null{}});
  // Both ids can sit in the document because the generation is part of the key, but a
  // cross-reference entry describes one generation per object number.
  doc.objects.emplace(ObjectId{1, 1}, Object{Null{}});
  EXPECT_EQ(write_pdf(doc).error(), PdfWriteError::two_generations(1));
  EXPECT_EQ(write_pdf(doc).error().message(), "object number 1 has two generations");
}

TEST(PdfWriter, EveryErrorKindShowsItsText) {
  using K = PdfWriteError::Kind;
  // Several of these kinds would need enormous or impossible documents to provoke, so the errors
  // are built directly. The largest 32-bit object number checks that it is printed unsigned.
  const std::pair<PdfWriteError, const char*> cases[] = {
      {PdfWriteError::of(K::NonFiniteReal), "a real number must be finite"},
      {PdfWriteError::of(K::RealNotFormatted), "a real number could not be formatted"},
      {PdfWriteError::of(K::StreamLengthMismatch), "stream Length does not match its content"},
      {PdfWriteError::two_generations(4294967295u), "object number 4294967295 has two generations"},
      {PdfWriteError::of(K::ObjectNumbersExhausted), "object numbers are exhausted"},
      {PdfWriteError::of(K::OffsetRangeExceeded), "file exceeds the 4-byte offset range"},
      {PdfWriteError::of(K::UnknownObjectKind), "unknown object kind"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
  // The number is also available as a value, so callers need not parse the message.
  EXPECT_EQ(std::get<PdfWriteError::ObjectNumber>(PdfWriteError::two_generations(9).values()).number, 9u);
}

// ---------------------------------------------------------------- content streams

TEST(PdfContent, OperationsWithTheirOperands) {
  // Covers numbers without a leading or trailing digit, an escaped parenthesis, a hexadecimal
  // string and an inline image.
  auto ops = parse_content_stream("q 1 0 0 1 .5 -2. cm /Im0 Do [(a\\)b) <41>] 0 true null d BI /W 1 ID \x01\x02 EI Q",
                                  {});
  ASSERT_TRUE(ops) << ops.error().message();
  std::vector<std::string> names;
  for (const auto& op : *ops) names.push_back(op.op);
  EXPECT_EQ(names, (std::vector<std::string>{"q", "cm", "Do", "d", "BI", "ID", "EI", "Q"}));
  EXPECT_EQ((*ops)[1].operands.size(), 6u);
  EXPECT_EQ(*(*ops)[1].operands[4].real(), 0.5f);
  EXPECT_EQ((*ops)[3].operands.size(), 4u);  // array, 0, true, null
  EXPECT_EQ((*ops)[3].operands[0].array()->at(0).string()->bytes, "a)b");
  // The image data arrives as a string operand. The white-space byte after ID and the one before
  // EI are not part of it.
  EXPECT_EQ((*ops)[5].operands[2].string()->bytes, "\x01\x02");
  // BI is an operation of its own without operands. The parameters that follow it collect until
  // ID, whose operands are therefore the name, the 1 and the data.
  EXPECT_EQ((*ops)[4].operands.size(), 0u);  // /W 1 belong to ID
  EXPECT_EQ((*ops)[5].operands.size(), 3u);
}

// Line breaks carry no meaning between tokens. The verification accepts a one-line program for the
// same reason.
TEST(PdfContent, OneLineAndThreeLineProgramsAreTheSameOperations) {
  auto a = parse_content_stream("q 612 0 0 792 0 0 cm /Im0 Do Q", {});
  auto b = parse_content_stream(*encode_image_page_content(612, 792), {});
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), b->size());
  for (std::size_t i = 0; i < a->size(); ++i) {
    EXPECT_EQ((*a)[i].op, (*b)[i].op);
    ASSERT_EQ((*a)[i].operands.size(), (*b)[i].operands.size());
    for (std::size_t k = 0; k < (*a)[i].operands.size(); ++k)
      EXPECT_TRUE(same_object((*a)[i].operands[k], (*b)[i].operands[k]));
  }
  // An integer and a real of equal value are different objects, which is why a program with 612.0
  // fails verification.
  EXPECT_FALSE(same_object(Object{std::int64_t{612}}, Object{612.0f}));
}

TEST(PdfContent, MalformedStreamsAreRefused) {
  // Among these are operands without an operator, unclosed strings, arrays and dictionaries, ID
  // without BI, image data without EI, and a number with two points.
  for (std::string bad : {"1 2", "]", "q ) Q", "(open", "[1 2", "<< /A 1", "ID x", "BI ID \x01", "1.2.3 w", "{ }"})
    EXPECT_FALSE(parse_content_stream(bad, {})) << bad;
  // A stream with no operations is valid, whether it is empty or holds just a comment.
  EXPECT_TRUE(parse_content_stream("", {}));
  EXPECT_TRUE(parse_content_stream("% only a comment\n", {}));
}

TEST(PdfContent, RefusalsNameTheirKindAndText) {
  using K = ContentError::Kind;
  struct Case {
    std::string data;
    ContentError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"q ) Q", K::UnexpectedDelimiter, "unexpected delimiter at offset 2"},
      {"BI ID", K::InlineImageSeparator, "inline image data must follow ID and one white-space byte"},
      {"BI ID \x01", K::InlineImageUnterminated, "inline image data has no EI"},
      {"1 2", K::TrailingOperands, "content stream ends with operands and no operator"},
  };
  for (const Case& c : cases) {
    auto r = parse_content_stream(c.data, {});
    ASSERT_FALSE(r) << c.data;
    EXPECT_EQ(r.error().kind(), c.kind) << c.data;
    EXPECT_EQ(r.error().message(), c.message) << c.data;
  }
  EXPECT_EQ(std::get<ContentError::Offset>(parse_content_stream("q ) Q", {}).error().values()).offset, 2u);
  // Operand refusals keep the object parser's kind and text.
  ContentLimits values;
  // The second number is one value too many. The content parser wraps the reader's refusal as an
  // operand error and passes its text on unchanged.
  values.max_values = 1;
  auto r = parse_content_stream("1 2 x", values);
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().kind(), K::Operand);
  const auto& operand = std::get<ContentError::Operand>(r.error().values());
  EXPECT_EQ(operand.reader_kind, ReaderErrorKind::ValueLimit);
  EXPECT_EQ(r.error().message(), operand.text);
}

TEST(PdfContent, LimitsHoldWhileReading) {
  ContentLimits limits;
  limits.max_operations = 3;
  // The limit is inclusive: three operations pass and the fourth is refused.
  EXPECT_TRUE(parse_content_stream("q Q q", limits));
  EXPECT_EQ(parse_content_stream("q Q q Q", limits).error(), ContentError::too_many_operations(3));
  EXPECT_EQ(parse_content_stream("q Q q Q", limits).error().message(), "content stream holds more than 3 operations");
  ContentLimits depth;
  depth.max_depth = 4;
  // Nesting is counted in arrays, and the number inside adds no level: four brackets pass and five
  // do not.
  EXPECT_TRUE(parse_content_stream("[[[[1]]]] x", depth));
  EXPECT_FALSE(parse_content_stream("[[[[[1]]]]] x", depth));
  // With the default limits this must end in an ordinary error. A parser that recursed once per
  // bracket without a bound could exhaust the stack.
  std::string deep(100'000, '[');
  EXPECT_FALSE(parse_content_stream(deep, {}));
  ContentLimits values;
  values.max_values = 5;
  EXPECT_TRUE(parse_content_stream("1 2 3 4 5 x", values));
  EXPECT_FALSE(parse_content_stream("1 2 3 4 5 6 x", values));
  ContentLimits payload;
  payload.max_payload_bytes = 4;
  // The four characters count, but neither the parentheses nor the operator does.
  EXPECT_TRUE(parse_content_stream("(abcd) x", payload));
  EXPECT_FALSE(parse_content_stream("(abcde) x", payload));
}

// ---------------------------------------------------------------- verification

// Re-reads an output, lets `change` edit it, and writes it again with the
// same numbers (the writer adds the cross-reference stream anew).
std::string tampered(const std::string& pdf, const std::function<void(Document&)>& change) {
  auto doc = read_pdf(pdf, {});
  EXPECT_TRUE(doc);
  // Objects are ordered by number and the cross-reference stream has the highest one, so it is the
  // last entry. Left in place, it would stay in the file as an extra object beside the new one.
  auto last = std::prev(doc->objects.end());
  doc->objects.erase(last);
  // The trailer read from the file describes the old cross-reference stream. It is rebuilt with
  // just Root, the catalog being object 2, before the edit runs, so that an edit can add trailer
  // entries.
  doc->trailer = Dictionary{};
  doc->trailer.set("Root", Object{ObjectId{2, 0}});
  change(*doc);
  // The writer still applies its own checks, so an edit must leave stream lengths consistent or
  // the file never reaches the verification.
  auto bytes = write_pdf(*doc);
  EXPECT_TRUE(bytes) << bytes.error().message();
  return *bytes;
}

// Gives direct access to an object's dictionary for editing. A missing number or another kind of
// object throws, so a wrong number in a test fails at once. The reference dies when the object is
// replaced.
Dictionary& dict(Document& doc, std::uint32_t number) {
  return *std::get<std::unique_ptr<Dictionary>>(doc.objects.at({number, 0}).value);
}
Stream& stream_of(Document& doc, std::uint32_t number) {
  return *std::get<std::unique_ptr<Stream>>(doc.objects.at({number, 0}).value);
}
// Replaces the data and keeps Length in step, as the writer demands. Other entries stay, so a
// Filter still applies to the new bytes.
void set_content(Document& doc, std::uint32_t number, std::string data) {
  Stream& s = stream_of(doc, number);
  s.dict.set("Length", Object{static_cast<std::int64_t>(data.size())});
  s.data = std::move(data);
}
// Builds a MediaBox from the origin to w and h. With reals false the sizes are cut to integers, so
// fractional sizes need the real form.
Array box(double w, double h, bool reals) {
  Array a;
  a.emplace_back(std::int64_t{0});
  a.emplace_back(std::int64_t{0});
  if (reals) {
    a.emplace_back(static_cast<float>(w));
    a.emplace_back(static_cast<float>(h));
  } else {
    a.emplace_back(static_cast<std::int64_t>(w));
    a.emplace_back(static_cast<std::int64_t>(h));
  }
  return a;
}

class PdfRasterVerify : public ::testing::Test {
 protected:
  // Runs after all constructors, so a derived fixture can replace the pages in its constructor and
  // still get a matching file and digests.
  void SetUp() override { pdf = image_only(pages, &digests); }
  // The edited file is checked against the unedited geometry and digests, so the result names the
  // first rule that the edit breaks.
  std::string check(const std::function<void(Document&)>& change) {
    return failure(verify_pdf_raster_output(tampered(pdf, change), pages, digests));
  }
  // Three sizes at one scale, so that no two pages share a picture.
  std::vector<PdfRasterPageGeometry> pages{kLetter, {612, 792, 34, 44}, {612, 792, 51, 66}};
  // One digest per page, in page order.
  std::vector<std::string> digests;
  std::string pdf;
};

TEST_F(PdfRasterVerify, TheWrittenOutputPasses) {
  EXPECT_EQ(failure(verify_pdf_raster_output(pdf, pages, digests)), "ok");
  // Rewriting without an edit passes, so the failures in the tests below come from the edits and
  // not from the round trip.
  EXPECT_EQ(check([](Document&) {}), "ok");
}

TEST_F(PdfRasterVerify, ObjectCountAndReparse) {
  // Removing the old cross-reference stream leaves 11 objects. The Info dictionary and the new
  // cross-reference stream bring that to 13, while three pages allow 3 x 3 + 3 = 12.
  EXPECT_EQ(check([](Document& d) {
              Dictionary info;
              info.set("Title", make_string("x"));
              d.objects.emplace(ObjectId{13, 0}, make_dictionary(std::move(info)));
              d.trailer.set("Info", Object{ObjectId{13, 0}});
            }),
            "verification-failed: PDF raster output contains 13 objects; expected 12 image-only objects");
  EXPECT_TRUE(failure(verify_pdf_raster_output("%PDF-1.7\ngarbage", pages, digests))
                  .starts_with("verification-failed: PDF raster output could not be reparsed: "));
}

TEST_F(PdfRasterVerify, PageTreeMustYieldEveryPage) {
  const std::string differs = "verification-failed: PDF raster output page tree differs from the rewrite contract";
  EXPECT_EQ(check([](Document& d) {
              Array kids;
              kids.emplace_back(ObjectId{5, 0});
              kids.emplace_back(ObjectId{8, 0});
              dict(d, 1).set("Kids", make_array(std::move(kids)));
            }),
            differs);
  EXPECT_EQ(check([](Document& d) {
              Array kids;
              // Three kids match the expected count, but the first page appears twice and the
              // third is lost.
              for (std::uint32_t n : {5u, 8u, 5u}) kids.emplace_back(ObjectId{n, 0});
              dict(d, 1).set("Kids", make_array(std::move(kids)));
            }),
            differs);
  EXPECT_EQ(check([](Document& d) { dict(d, 2).set("Pages", Object{std::int64_t{1}}); }), differs);
  // All pages measure 612 x 792 points, so swapping two of them passes the geometry check. It is
  // caught when the 34 x 44 picture turns up where 17 x 22 is expected.
  EXPECT_EQ(check([](Document& d) {
              Array kids;
              kids.emplace_back(ObjectId{8, 0});
              kids.emplace_back(ObjectId{5, 0});
              kids.emplace_back(ObjectId{11, 0});
              dict(d, 1).set("Kids", make_array(std::move(kids)));
            }),
            "verification-failed: PDF raster output image parameters differ from the supplied RGB8 page");
}

// One page, so that a root yielding itself as the only page would match the
// page count.
class PdfRasterVerifyOnePage : public PdfRasterVerify {
 protected:
  PdfRasterVerifyOnePage() { pages = {kLetter}; }
};

TEST_F(PdfRasterVerifyOnePage, RootThatIsNotAPageTreeNodeYieldsNoPages) {
  const std::string differs = "verification-failed: PDF raster output page tree differs from the rewrite contract";
  EXPECT_EQ(check([](Document&) {}), "ok");
  EXPECT_EQ(check([](Document& d) { dict(d, 2).set("Pages", Object{std::int64_t{1}}); }), differs);
  // Object 4 is the page's content stream, a real object but not a page tree node.
  EXPECT_EQ(check([](Document& d) { dict(d, 2).set("Pages", Object{ObjectId{4, 0}}); }), differs);
  // The catalog pointing straight at the page skips the page tree root.
  EXPECT_EQ(check([](Document& d) { dict(d, 2).set("Pages", Object{ObjectId{5, 0}}); }), differs);
}

TEST_F(PdfRasterVerify, PageGeometry) {
  const std::string geometry = "verification-failed: PDF raster output page geometry differs from its source observation";
  // Geometry is compared by value, so 612 as a real is accepted here, unlike in the content
  // program.
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("MediaBox", make_array(box(612, 792, true))); }), "ok");
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("MediaBox", make_array(box(612.5, 792, true))); }), geometry);
  // The four expected numbers are all there; the fifth one is enough for a refusal.
  EXPECT_EQ(check([](Document& d) {
              Array a = box(612, 792, false);
              a.emplace_back(std::int64_t{0});
              dict(d, 5).set("MediaBox", make_array(std::move(a)));
            }),
            geometry);
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("MediaBox", make_name("Letter")); }),
            "verification-failed: PDF raster output MediaBox is invalid");
  // MediaBox is the third entry of the page, after Type and Parent, hence the index 2.
  EXPECT_EQ(check([](Document& d) { dict(d, 5).entries.erase(dict(d, 5).entries.begin() + 2); }),
            "verification-failed: PDF raster output MediaBox is invalid");
}

TEST_F(PdfRasterVerify, ResourcesAndImage) {
  EXPECT_EQ(check([](Document& d) {
              Dictionary& r = *std::get<std::unique_ptr<Dictionary>>(dict(d, 5).find("Resources")->value);
              r.set("Font", make_dictionary({}));
            }),
            "verification-failed: PDF raster output resources contain non-image entries");
  EXPECT_EQ(check([](Document& d) {
              Dictionary& r = *std::get<std::unique_ptr<Dictionary>>(dict(d, 5).find("Resources")->value);
              Dictionary& x = *std::get<std::unique_ptr<Dictionary>>(r.find("XObject")->value);
              x.set("Im1", Object{ObjectId{6, 0}});
            }),
            "verification-failed: PDF raster output page must reference exactly one image");
  EXPECT_EQ(check([](Document& d) {
              Dictionary& r = *std::get<std::unique_ptr<Dictionary>>(dict(d, 5).find("Resources")->value);
              Dictionary& x = *std::get<std::unique_ptr<Dictionary>>(r.find("XObject")->value);
              // Object 5 is the page itself, a dictionary where an image stream is required.
              x.set("Im0", Object{ObjectId{5, 0}});
            }),
            "verification-failed: PDF raster output image is invalid");
  const std::string params = "verification-failed: PDF raster output image parameters differ from the supplied RGB8 page";
  EXPECT_EQ(check([](Document& d) { stream_of(d, 3).dict.set("BitsPerComponent", Object{std::int64_t{16}}); }),
            params);
  EXPECT_EQ(check([](Document& d) { stream_of(d, 3).dict.set("Width", Object{18.0f}); }), params);
  EXPECT_EQ(check([](Document& d) {
              Stream& s = stream_of(d, 3);
              // Stores the very same pixels uncompressed. Filter is the last entry of the image,
              // so removing the last entry drops it, and Length follows the new size. The stored
              // form is part of the contract, so equal pixels do not help.
              s.data = *decode_stream(s, 1 << 20);
              s.dict.entries.pop_back();  // Filter
              s.dict.set("Length", Object{static_cast<std::int64_t>(s.data.size())});
            }),
            params);
  // The Filter entry is still there, so the bytes are taken for zlib data. Only the start is
  // compared because the decoder's own text follows.
  EXPECT_TRUE(check([](Document& d) { set_content(d, 3, "not zlib"); })
                  .starts_with("verification-failed: PDF raster output image could not be decoded: "));
}

TEST_F(PdfRasterVerify, PixelsMustBeTheFilledPicture) {
  // Changes the expected digest and not the file. The conditional guarantees a different character
  // whatever the digest starts with.
  digests[1][0] = digests[1][0] == '0' ? '1' : '0';
  EXPECT_EQ(failure(verify_pdf_raster_output(pdf, pages, digests)),
            "verification-failed: PDF raster output image pixels differ from the destructively filled page");
}

TEST_F(PdfRasterVerify, ContentProgram) {
  EXPECT_EQ(check([](Document& d) { set_content(d, 4, "q 612 0 0 792 0 0 cm /Im0 Do Q"); }), "ok");
  const std::string differs = "verification-failed: PDF raster output content operators differ from the image-only program";
  // Drawing the picture twice looks the same on the page, but the operations must match the
  // program one for one.
  EXPECT_EQ(check([](Document& d) { set_content(d, 4, "q 612 0 0 792 0 0 cm /Im0 Do /Im0 Do Q"); }), differs);
  EXPECT_EQ(check([](Document& d) { set_content(d, 4, "q 612.0 0 0 792 0 0 cm /Im0 Do Q"); }), differs);
  EXPECT_TRUE(check([](Document& d) { set_content(d, 4, "q 612 0 0 792 0 0 cm /Im0 Do Q ("); })
                  .starts_with("verification-failed: PDF raster output content could not be decoded: "));
  std::string compressed = [] {
    std::string program = *encode_image_page_content(612, 792);
    // compressBound gives the largest size the result can need. compress2 then sets n to the size
    // actually used, and the string is cut to it.
    uLongf n = compressBound(program.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(program.data()),
              program.size(), 9);
    out.resize(n);
    return out;
  }();
  // Decompressed, this is the right program, yet the stream is refused. The shortened text accepts
  // any refusal that concerns the content.
  EXPECT_TRUE(check([&](Document& d) {
                set_content(d, 4, compressed);
                stream_of(d, 4).dict.set("Filter", make_name("FlateDecode"));
              }).starts_with("verification-failed: PDF raster output content"));
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("Contents", make_array({})); }),
            "verification-failed: PDF raster output content reference is invalid");
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("Contents", Object{ObjectId{5, 0}}); }),
            "verification-failed: PDF raster output content stream is invalid");
}

TEST_F(PdfRasterVerify, ObjectAllowlist) {
  // Even an empty annotation list is refused, because the key itself is not on the list.
  EXPECT_EQ(check([](Document& d) { dict(d, 5).set("Annots", make_array({})); }),
            "verification-failed: PDF raster output contains a dictionary outside the image-only allowlist");
  // A page tree root held directly in the catalog frees object 1 for a
  // top-level value, keeping the object count.
  auto direct_root = [](Document& d, Object replacement) {
    // The root has to be moved out before object 1 is overwritten, or the page tree would be lost.
    // The tree check accepts a root held directly, so these files get as far as the check of the
    // single objects.
    Object root = std::move(d.objects.at({1, 0}));
    dict(d, 2).set("Pages", std::move(root));
    d.objects.at({1, 0}) = std::move(replacement);
  };
  EXPECT_EQ(check([&](Document& d) { direct_root(d, Object{std::int64_t{7}}); }),
            "verification-failed: PDF raster output contains an object outside the image-only allowlist");
  EXPECT_EQ(check([&](Document& d) { direct_root(d, make_string("secret")); }),
            "verification-failed: PDF raster output contains a string object");
  EXPECT_EQ(check([&](Document& d) { direct_root(d, make_dictionary({})); }),
            "verification-failed: PDF raster output contains a dictionary outside the image-only allowlist");
  // An extra stream without a Type is reported through the pictures. This text ends in "pages",
  // while the mismatch of a single page's digest ends in "page".
  EXPECT_EQ(check([&](Document& d) {
              Stream extra;
              extra.dict.set("Length", Object{std::int64_t{0}});
              direct_root(d, make_stream(std::move(extra)));
            }),
            "verification-failed: PDF raster output image pixels differ from the destructively filled pages");
  // Trailer entries are written into the cross-reference stream's dictionary, so the refusal names
  // that stream and not the strings inside the array.
  EXPECT_EQ(check([](Document& d) {
              Array id;
              id.push_back(make_string("a"));
              id.push_back(make_string("a"));
              d.trailer.set("ID", make_array(std::move(id)));
            }),
            "verification-failed: PDF raster output cross-reference contains a non-allowlisted field");
  // An empty dictionary would not change the decoding, but the image may carry none but the
  // expected keys.
  EXPECT_EQ(check([](Document& d) { stream_of(d, 3).dict.set("DecodeParms", make_dictionary({})); }),
            "verification-failed: PDF raster output image contains a non-allowlisted field");
  EXPECT_EQ(check([](Document& d) { stream_of(d, 4).dict.set("Type", make_name("Metadata")); }),
            "verification-failed: PDF raster output contains a stream outside the image-only allowlist");
}

}  // namespace
}  // namespace vk::pdf
