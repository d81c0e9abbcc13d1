// Stages of the inspection that Python cannot reach within the JSON size
// limit (total text and glyph limits), the revision scan and the counters.
#include <gtest/gtest.h>

#include "vk/pdf/stages.hpp"

namespace vk::pdf {
namespace {

using payloads::PdfGlyphObservation;
using payloads::PdfPageObservation;

std::vector<PdfPageRecord> pages(std::size_t n) { return std::vector<PdfPageRecord>(n, {3, 0, 612.0, 792.0}); }

// The width and height repeat the figures that pages() gives, so the observation agrees with its
// page record.
PdfPageObservation observed(std::uint32_t index) {
  PdfPageObservation o;
  o.page_index = index;
  o.width_points = 612.0;
  o.height_points = 792.0;
  o.rendered = true;
  o.text_layer = payloads::PdfTextLayerStatus::Partial;
  o.ocr = payloads::PdfOcrStatus::Partial;
  return o;
}

TEST(PdfObservations, TotalTextLimitCountsEveryPage) {
  std::vector<PdfPageObservation> list;
  for (std::uint32_t i = 0; i < 4; ++i) {
    list.push_back(observed(i));
    // Four pages of 16777216 bytes make exactly 67108864, the largest accepted total.
    list.back().text.assign(16'777'216, 'a');
  }
  EXPECT_TRUE(check_pdf_observations(pages(5), list));
  // One byte on a fifth page passes the limit. pages(5) is used in both calls, so the page count
  // is not what changes the outcome, and the first call shows that a page may lack an observation.
  list.push_back(observed(4));
  list.back().text = "b";
  auto refused = check_pdf_observations(pages(5), list);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "observation-limit-exceeded: PDF observations must not contain more than 67108864 UTF-8 text bytes");
}

TEST(PdfObservations, GlyphLimitCountsEveryPage) {
  std::vector<PdfPageObservation> list;
  for (std::uint32_t i = 0; i < 2; ++i) {
    PdfPageObservation o = observed(i);
    o.text.assign(2'500'000, 'a');
    o.glyphs.reserve(2'500'000);
    // Each glyph covers one character of the text. Two pages of 2500000 glyphs reach the limit of
    // 5000000 exactly.
    for (std::uint32_t k = 0; k < 2'500'000; ++k)
      o.glyphs.push_back(PdfGlyphObservation{k, k + 1, {1, 1, 2, 2}, payloads::PdfGlyphSource::Ocr});
    list.push_back(std::move(o));
  }
  EXPECT_TRUE(check_pdf_observations(pages(2), list));
  // The text grows along with the glyph, so the range 2500000 to 2500001 still lies inside it and
  // only the total is wrong.
  list[1].text += 'a';
  list[1].glyphs.push_back(PdfGlyphObservation{2'500'000, 2'500'001, {1, 1, 2, 2}, payloads::PdfGlyphSource::Ocr});
  auto refused = check_pdf_observations(pages(2), std::move(list));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "observation-limit-exceeded: PDF observations must not contain more than 5000000 glyphs");
}

TEST(PdfObservations, SortedByPageIndexStably) {
  // The pages arrive as 2 then 0, and page 1 has no observation, which is accepted.
  auto sorted = check_pdf_observations(pages(3), {observed(2), observed(0)});
  ASSERT_TRUE(sorted);
  EXPECT_EQ((*sorted)[0].page_index, 0u);
  EXPECT_EQ((*sorted)[1].page_index, 2u);
}

TEST(PdfRevisions, ScanFindsEveryMatch) {
  // The middle number does not fit in 64 bits, so that candidate is dropped and two matches
  // remain, 12 and 7.
  std::string doc = "%PDF startxref 12 %%EOF junk startxref\n\r 99999999999999999999999 %%EOF startxref 7\n%%EOF\n";
  auto matches = scan_pdf_revisions(doc);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].startxref, 12u);
  EXPECT_EQ(matches[1].startxref, 7u);
  EXPECT_EQ(doc.substr(matches[1].eof_position, 5), "%%EOF");
  auto counts = scan_pdf_revision_counts(doc, 7);
  // Counting up to offset 7 finds one earlier revision, and only a newline follows its end marker.
  // For offset 12 below, the rest of the string counts as trailing bytes.
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->incremental_revision_count, 1u);
  EXPECT_EQ(counts->trailing_non_whitespace_byte_count, 0u);
  auto first = scan_pdf_revision_counts(doc, 12);
  ASSERT_TRUE(first);
  EXPECT_GT(first->trailing_non_whitespace_byte_count, 20u);
  // No match has the offset 8, so there is nothing to count from.
  EXPECT_FALSE(scan_pdf_revision_counts(doc, 8));
}

TEST(PdfCounters, SaturatingAdd) {
  EXPECT_EQ(saturating_add(4'294'967'294u, 1), 4'294'967'295u);
  EXPECT_EQ(saturating_add(4'294'967'295u, 1), 4'294'967'295u);
  // A plain 64-bit sum would wrap to 0 here, so the clamp has to hold without relying on that sum.
  EXPECT_EQ(saturating_add(1, UINT64_MAX), 4'294'967'295u);
}

TEST(PdfDigest, Sha256Hex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(PdfInspectDocument, ErrorsKeepTheirCodeAndDisplay) {
  using C = PdfInspectionErrorCode;
  // Blanks alone are not valid JSON, so getting the limit code shows that the length is checked
  // before parsing.
  auto too_long = inspect_pdf_document("%PDF-1.7", std::string(kMaxPdfObservationsJsonBytes + 1, ' '));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().code, C::ObservationLimitExceeded);
  EXPECT_EQ(too_long.error().display(), "observation-limit-exceeded: PDF observations JSON must not exceed " +
                                            std::to_string(kMaxPdfObservationsJsonBytes) + " bytes");
  // The array is never closed. The document is only a header and could not be read either, so this
  // also shows that the observations are judged first.
  auto unread = inspect_pdf_document("%PDF-1.7", std::string_view("[1"));
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().code, C::InvalidObservation);
  // Only the start is compared, because the parser's own detail follows it.
  EXPECT_TRUE(unread.error().display().starts_with("invalid-observation: PDF observations are invalid: "))
      << unread.error().display();
  auto not_pdf = inspect_pdf_document("not a document", std::nullopt);
  ASSERT_FALSE(not_pdf);
  EXPECT_EQ(not_pdf.error().code, C::InvalidDocument);
  EXPECT_EQ(not_pdf.error().display(), "invalid-document: " + not_pdf.error().message);
}

}  // namespace
}  // namespace vk::pdf
