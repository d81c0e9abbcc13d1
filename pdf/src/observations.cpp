// Page observation checks and the revision scan.
#include <algorithm>
#include <cmath>
#include <vector>

#include "errors.hpp"
#include "vk/pdf/stages.hpp"

namespace vk::pdf {

namespace {

using detail::invalid_document;
using detail::invalid_observation;
using detail::observation_limit;
using payloads::PdfGlyphSource;
using payloads::PdfOcrStatus;
using payloads::PdfPageObservation;
using payloads::PdfTextLayerStatus;

// Entry k is 1 when UTF-16 offset k falls on a code-point boundary. The text
// is valid UTF-8 (the JSON reader produced it).
std::vector<unsigned char> boundary_table(std::string_view text) {
  // One byte gives at most one entry, so the reserve suffices. The text "a😀" yields 1, 1, 0, 1:
  // the last index, 3, is the UTF-16 length, and offset 2 splits the surrogate pair.
  std::vector<unsigned char> table;
  table.reserve(text.size() + 1);
  table.push_back(1);
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    // The lead byte alone gives the length, which holds only for valid UTF-8. Four-byte sequences
    // are the code points above U+FFFF, which take two UTF-16 units.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len == 4) table.push_back(0);
    table.push_back(1);
    i += len;
  }
  return table;
}

// NUL is not in this set, so it ends a whitespace skip and counts as content after the end marker.
bool is_pdf_white(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Takes the observations by value, sorts them and hands them back in page order. Pages may be left
// out, but a page may not appear twice. The first broken rule ends the check, and the whole list
// is then refused.
std::expected<std::vector<PdfPageObservation>, PdfInspectionError> check_pdf_observations(
    const std::vector<PdfPageRecord>& pages, std::vector<PdfPageObservation> observations) {
  if (observations.size() > pages.size())
    return invalid_observation("PDF page observations exceed the document page count");
  std::stable_sort(observations.begin(), observations.end(),
                   [](const PdfPageObservation& a, const PdfPageObservation& b) { return a.page_index < b.page_index; });
  std::vector<bool> seen(pages.size(), false);
  std::uint64_t text_total = 0;
  std::uint64_t glyph_total = 0;
  for (const PdfPageObservation& o : observations) {
    // The range test must come first, because it guards the index into seen and, further down,
    // into pages.
    if (o.page_index >= pages.size() || seen[o.page_index])
      return invalid_observation("PDF observations must identify each existing page at most once");
    seen[o.page_index] = true;
    // The running total is tested before the page's boundary table is built, so the memory spent
    // on tables stays bounded by the text limits.
    text_total += o.text.size();
    if (text_total > kMaxPdfObservedTextBytes)
      return observation_limit("PDF observations must not contain more than " +
                               std::to_string(kMaxPdfObservedTextBytes) + " UTF-8 text bytes");
    if (o.text.size() > kMaxPdfObservedPageTextBytes)
      return observation_limit("PDF observed page text must not exceed " +
                               std::to_string(kMaxPdfObservedPageTextBytes) + " UTF-8 bytes");
    if (!std::isfinite(o.width_points) || !(o.width_points > 0))
      return invalid_observation("PDF observed page width must be finite and positive");
    if (!std::isfinite(o.height_points) || !(o.height_points > 0))
      return invalid_observation("PDF observed page height must be finite and positive");
    const PdfPageRecord& page = pages[o.page_index];
    // Written as a negated <= so that a NaN difference is refused too; a plain > would let it
    // through.
    if (!(std::fabs(o.width_points - page.width_points) <= kPdfPageSizeTolerancePoints) ||
        !(std::fabs(o.height_points - page.height_points) <= kPdfPageSizeTolerancePoints))
      return invalid_observation("PDF observed page dimensions must match effective page geometry within 0.25 points");
    std::vector<unsigned char> boundaries = boundary_table(o.text);
    // The table has one entry more than the text has UTF-16 units, so an empty text has length 0.
    const std::uint64_t length = boundaries.size() - 1;
    std::uint32_t previous_end = 0;
    for (const auto& g : o.glyphs) {
      // Gaps between spans are allowed here and spans may touch: after a span 0 to 3, the next may
      // start at 3 or later but not at 2.
      if (g.start < previous_end || g.start >= g.end)
        return invalid_observation("PDF glyph spans must be non-empty, ordered, and non-overlapping");
      // Each offset is compared with length before it indexes the table; offset length itself is
      // valid, as the end of the last span.
      if (g.start > length || !boundaries[g.start] || g.end > length || !boundaries[g.end])
        return invalid_observation("PDF glyph spans must use valid UTF-16 code-unit boundaries");
      const auto& b = g.bounds;
      // Boxes are held against the observed page size, not the size in the page record, which may
      // differ by the tolerance. Touching the page edge is allowed.
      if (!std::isfinite(b.left) || !std::isfinite(b.bottom) || !std::isfinite(b.right) || !std::isfinite(b.top) ||
          !(b.left < b.right) || !(b.bottom < b.top) || !(b.left >= 0) || !(b.bottom >= 0) ||
          !(b.right <= o.width_points) || !(b.top <= o.height_points))
        return invalid_observation("PDF glyph bounds must be finite, non-empty, and inside the page");
      if (g.source == PdfGlyphSource::EmbeddedText && o.text_layer == PdfTextLayerStatus::Absent)
        return invalid_observation("PDF embedded-text glyphs require an observed text layer");
      if (g.source == PdfGlyphSource::Ocr && o.ocr == PdfOcrStatus::NotRun)
        return invalid_observation("PDF OCR glyphs require OCR to have run");
      previous_end = g.end;
    }
    // A complete layer must tile the text from 0 to length. Spans 0 to 2 and 2 to 5 cover a text
    // of length 5, while 0 to 2 and 3 to 5 fail at the gap. An empty text with no glyphs passes.
    if (o.text_layer == PdfTextLayerStatus::Complete) {
      std::uint64_t expected = 0;
      bool ok = true;
      for (const auto& g : o.glyphs) {
        if (g.start != expected || g.source != PdfGlyphSource::EmbeddedText) {
          ok = false;
          break;
        }
        expected = g.end;
      }
      if (!ok || expected != length)
        return invalid_observation(
            "PDF complete text layers require embedded-text glyph spans to cover all observed text exactly");
    }
    if (o.ocr != PdfOcrStatus::NotRun && !o.rendered)
      return invalid_observation("PDF OCR coverage requires a rendered page");
    glyph_total += o.glyphs.size();
    if (glyph_total > kMaxPdfObservedGlyphs)
      return observation_limit("PDF observations must not contain more than " + std::to_string(kMaxPdfObservedGlyphs) +
                               " glyphs");
  }
  return observations;
}

// Finds each startxref keyword followed by a decimal number and %%EOF, with optional whitespace
// between them. Occurrences lacking either part are skipped without an error, so the result may be
// empty; matches come in file order.
std::vector<PdfRevisionMatch> scan_pdf_revisions(std::string_view document) {
  std::vector<PdfRevisionMatch> matches;
  constexpr std::string_view kKeyword = "startxref";
  std::size_t at = document.find(kKeyword);
  while (at != std::string_view::npos) {
    std::size_t p = at + kKeyword.size();
    while (p < document.size() && is_pdf_white(document[p])) ++p;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    bool overflow = false;
    while (p < document.size() && document[p] >= '0' && document[p] <= '9') {
      std::uint64_t d = static_cast<std::uint64_t>(document[p] - '0');
      // Tests before multiplying, so value cannot wrap. With 1844674407370955161 read so far, a
      // next digit 5 still fits 64 bits and a 6 sets overflow. The remaining digits are still
      // consumed, and the match is dropped afterwards.
      if (value > (UINT64_MAX - d) / 10) overflow = true;
      else value = value * 10 + d;
      ++digits;
      ++p;
    }
    if (digits > 0 && !overflow) {
      while (p < document.size() && is_pdf_white(document[p])) ++p;
      // p is at most the document size here, so substr cannot throw; near the end it returns a
      // shorter piece that does not compare equal.
      if (document.substr(p, 5) == "%%EOF") matches.push_back({value, p});
    }
    at = document.find(kKeyword, at + 1);
  }
  return matches;
}

std::expected<PdfRevisionCounts, PdfInspectionError> scan_pdf_revision_counts(std::string_view document,
                                                                             std::uint64_t xref_offset) {
  std::vector<PdfRevisionMatch> matches = scan_pdf_revisions(document);
  // If several matches carry the same offset, the first in the file is taken as the active one.
  auto active = std::find_if(matches.begin(), matches.end(),
                             [&](const PdfRevisionMatch& m) { return m.startxref == xref_offset; });
  if (active == matches.end())
    return invalid_document("PDF active revision must end with a matching startxref and %%EOF");
  PdfRevisionCounts counts;
  // A match was found above, so the size is at least 1 and the subtraction cannot wrap.
  counts.incremental_revision_count = saturating_add(0, matches.size() - 1);
  // Starts just past the five bytes of %%EOF. Everything after it that is not whitespace counts,
  // including any later revision's bytes.
  for (std::size_t i = active->eof_position + 5; i < document.size(); ++i)
    if (!is_pdf_white(document[i])) ++counts.trailing_non_whitespace_byte_count;
  return counts;
}

}  // namespace vk::pdf
