// The stages of `load_pdf_document`, usable alone (the raster rewrite and the
// tests call them one by one).
//
//   auto loaded = vk::pdf::load_pdf_pages(bytes);           // limits, reader, page tree
//   auto sorted = vk::pdf::check_pdf_observations(loaded->pages, std::move(obs));
//   auto revs = vk::pdf::scan_pdf_revision_counts(bytes, loaded->document.xref_offset);
//   vk::pdf::PdfRiskCounters counters;
//   auto ok = vk::pdf::run_structure_walk(loaded->document, loaded->pages, counters);
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "vk/pdf/inspection.hpp"
#include "vk/pdf/object.hpp"

namespace vk::pdf {

struct LoadedPdf {
  Document document;
  std::vector<PdfPageRecord> pages;
};

// Size limit, reader, cross-reference completeness, object count, payload
// and nesting, references, catalog and the page tree.
std::expected<LoadedPdf, PdfInspectionError> load_pdf_pages(std::string_view document);

// Checks the observations against the page list; returns them sorted by
// pageIndex.
std::expected<std::vector<payloads::PdfPageObservation>, PdfInspectionError> check_pdf_observations(
    const std::vector<PdfPageRecord>& pages, std::vector<payloads::PdfPageObservation> observations);

// One "startxref" {digits} "%%EOF" occurrence: its value and the position of
// the first "%" of "%%EOF".
struct PdfRevisionMatch {
  std::uint64_t startxref = 0;
  std::uint64_t eof_position = 0;
  bool operator==(const PdfRevisionMatch&) const = default;
};
std::vector<PdfRevisionMatch> scan_pdf_revisions(std::string_view document);

struct PdfRevisionCounts {
  std::uint32_t incremental_revision_count = 0;
  std::uint64_t trailing_non_whitespace_byte_count = 0;
};
std::expected<PdfRevisionCounts, PdfInspectionError> scan_pdf_revision_counts(std::string_view document,
                                                                             std::uint64_t xref_offset);

// Fills the eleven counters of the structure walk.
std::expected<void, PdfInspectionError> run_structure_walk(const Document& document,
                                                           const std::vector<PdfPageRecord>& pages,
                                                           PdfRiskCounters& counters);

// The number of entries of the page's Annots array (0 when absent).
std::uint32_t count_page_annotations(const Document& document, const Dictionary& page);

}  // namespace vk::pdf
