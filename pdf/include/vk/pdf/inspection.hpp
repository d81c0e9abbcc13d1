// PDF inspection: what a PDF holds, checked against the caller's page
// observations.
//
//   auto json = vk::pdf::inspect_pdf_document(bytes, observations_json_or_nullopt);
//   if (!json) raise(json.error());              // "invalid-document: PDF catalog must ..."
//   auto record = vk::pdf::load_pdf_document(bytes, std::move(observations));
//   if (record) use(record->risks.javascript_action_count);
//
// Every failure is one PdfInspectionError; no partial report is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/payloads/pdf.hpp"
#include "vk/text/saturating.hpp"

namespace vk::pdf {

// ---------------------------------------------------------------- errors

enum class PdfInspectionErrorCode : std::uint8_t {
  DocumentLimitExceeded = 0,     // "document-limit-exceeded": a fixed limit of the document
  InvalidDocument = 1,           // "invalid-document": malformed or inconsistent
  InvalidObservation = 2,        // "invalid-observation": observations contradict the document or JSON invalid
  ObservationLimitExceeded = 3,  // "observation-limit-exceeded": observations exceed a size limit
};

std::string_view pdf_inspection_error_code_text(PdfInspectionErrorCode code);

// A complete message with every value filled in, and its code.
struct PdfInspectionError {
  std::string message;
  PdfInspectionErrorCode code = PdfInspectionErrorCode::InvalidDocument;

  // "{code}: {message}"
  std::string display() const;
};

// ---------------------------------------------------------------- counters

// The fifteen risk counters, in report order. u32 counters saturate.
struct PdfRiskCounters {
  std::uint32_t acro_form_field_count = 0;
  std::uint32_t annotation_count = 0;
  std::uint32_t document_info_entry_count = 0;
  std::uint32_t embedded_file_count = 0;
  std::uint32_t external_action_count = 0;
  std::uint32_t form_xobject_count = 0;
  std::uint32_t image_object_count = 0;
  std::uint32_t incremental_revision_count = 0;
  std::uint32_t javascript_action_count = 0;
  std::uint32_t metadata_stream_count = 0;
  std::uint32_t optional_content_group_count = 0;
  std::uint32_t signature_count = 0;
  std::uint64_t trailing_non_whitespace_byte_count = 0;
  std::uint32_t unsupported_action_count = 0;
  std::uint32_t xfa_entry_count = 0;

  bool operator==(const PdfRiskCounters&) const = default;
};

// a + b, held at 4,294,967,295: the counters are 32-bit.
inline std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) { return vk::text::saturating_add(a, b); }

// ---------------------------------------------------------------- limits

inline constexpr std::uint64_t kMaxPdfDocumentBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPdfDecompressedBytes = 33'554'432;
inline constexpr std::uint64_t kMaxPdfObjects = 200'000;
inline constexpr std::uint32_t kMaxPdfObjectDepth = 128;
inline constexpr std::uint64_t kMaxPdfObjectPayloadBytes = 134'217'728;
inline constexpr std::uint32_t kMaxPdfPageTreeDepth = 128;
inline constexpr std::uint64_t kMaxPdfPageTreeNodes = 1'000'000;
inline constexpr std::uint64_t kMaxPdfPages = 10'000;
inline constexpr std::uint64_t kMaxPdfObservationsJsonBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPdfObservedPageTextBytes = 16'777'216;
inline constexpr std::uint64_t kMaxPdfObservedTextBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPdfObservedGlyphs = 5'000'000;
inline constexpr double kPdfPageSizeTolerancePoints = 0.25;
// Shared by the structure walks: nesting depth and nodes per counter.
inline constexpr std::uint32_t kMaxPdfWalkDepth = 128;
inline constexpr std::uint64_t kMaxPdfWalkNodes = 1'000'000;

// ---------------------------------------------------------------- report

// One page of the page tree, in depth-first Kids order, with its effective
// size in points (UserUnit applied, swapped for Rotate 90 and 270).
struct PdfPageRecord {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  double width_points = 0.0;
  double height_points = 0.0;
};

enum class PdfCoverageStatus : std::uint8_t { Full, Partial };

enum class PdfRiskCode : std::uint8_t {
  EncryptedDocument = 0,         // "encrypted-document"
  PageContentNotObserved = 1,    // "page-content-not-observed"
  PageNotRendered = 2,           // "page-not-rendered"
  PartialTextLayer = 3,          // "partial-text-layer"
  RetainedDocumentBytes = 4,     // "retained-document-bytes"
  UnobservedVisualContent = 5,   // "unobserved-visual-content"
};

std::string_view pdf_risk_code_text(PdfRiskCode code);

struct PdfCoverage {
  PdfCoverageStatus status = PdfCoverageStatus::Full;
  std::vector<PdfRiskCode> gaps;  // ascending, each at most once
};

struct PdfPageReport {
  std::optional<payloads::PdfPageObservation> observation;
  double width_points = 0.0;
  double height_points = 0.0;
  std::uint32_t page_index = 0;
  std::uint32_t annotation_count = 0;
};

struct PdfInspection {
  std::uint8_t contract_version = 1;
  std::string pdf_version;
  std::uint64_t byte_length = 0;
  std::uint32_t object_count = 0;
  std::uint32_t page_count = 0;
  bool encrypted = false;
  std::vector<PdfPageReport> pages;
  PdfRiskCounters risks;
  PdfCoverage coverage;
};

// ---------------------------------------------------------------- entry points

// Loads, checks the observations (taken over), scans revisions, walks the
// structure and builds the report.
std::expected<PdfInspection, PdfInspectionError> load_pdf_document(
    std::string_view document, std::vector<payloads::PdfPageObservation> observations);

// The work behind `inspect_pdf_json`: the report JSON, or the error whose
// display() ("{code}: {message}") the caller shows.
std::expected<std::string, PdfInspectionError> inspect_pdf_document(
    std::string_view document, std::optional<std::string_view> observations_json);

PdfCoverage pdf_coverage_gaps(bool encrypted, std::uint32_t incremental_revision_count,
                              std::uint64_t trailing_non_whitespace_byte_count,
                              const std::vector<PdfPageReport>& pages);

// The compact report JSON.
std::string write_pdf_inspection_json(const PdfInspection& inspection);

// SHA-256 as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace vk::pdf
