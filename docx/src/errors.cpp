// DOCX error codes, their conversion and the limit messages.
#include "vk/docx/errors.hpp"

#include <array>

namespace vk::docx {

namespace {

// Indexed by DocxErrorCode.
constexpr std::array<std::string_view, 10> kCodeTexts = {
    "archive-limit-exceeded", "invalid-archive",        "invalid-package",
    "invalid-replacement",    "invalid-xml",            "rewrite-limit-exceeded",
    "stale-extraction",       "uncompressed-limit-exceeded", "unsafe-entry-path",
    "unsupported-replacement",
};

// Indexed by DocxPackageErrorKind.
constexpr std::array<DocxErrorCode, 6> kCodeByKind = {
    DocxErrorCode::ArchiveLimitExceeded, DocxErrorCode::InvalidArchive,  DocxErrorCode::InvalidPackage,
    DocxErrorCode::InvalidXml,           DocxErrorCode::UnsafeEntryPath, DocxErrorCode::UncompressedLimitExceeded,
};

// "{before}{limit}{after}": the limit as a plain decimal number.
std::string with_limit(std::string_view before, std::uint64_t limit, std::string_view after) {
  std::string out(before);
  // A limit of 2000 is written as "2000", without digit grouping.
  out.append(std::to_string(limit));
  out.append(after);
  return out;
}

}  // namespace

// Uses the code's numeric value as the table index, so the order of the enum and of the table must
// change together. A value past the table gives an empty text instead of an out-of-range read.
std::string_view docx_error_code_text(DocxErrorCode code) noexcept {
  auto i = static_cast<std::size_t>(code);
  return i < kCodeTexts.size() ? kCodeTexts[i] : std::string_view{};
}

// Keeps the message and translates the kind by position: the kind with value 3 becomes InvalidXml.
// Four of the ten codes, such as StaleExtraction, have no package kind and cannot result from this
// conversion. A value past the table falls back to InvalidPackage.
DocxError docx_rewrite_error_from_package_error(const DocxPackageError& error) {
  auto i = static_cast<std::size_t>(error.kind);
  return DocxError{error.message, i < kCodeByKind.size() ? kCodeByKind[i] : DocxErrorCode::InvalidPackage};
}

// Joins code text and message, as in "invalid-archive: " followed by the message.
std::string docx_error_display(const DocxError& error) {
  std::string out(docx_error_code_text(error.code));
  out.append(": ");
  out.append(error.message);
  return out;
}

DocxPackageError package_error(DocxPackageErrorKind kind, std::string message) {
  // The message comes first in the struct, the reverse of the parameter order.
  return DocxPackageError{std::move(message), kind};
}

// Concerns the document as received; uncompressed_bytes_limit_message covers the unpacked total
// and differs only in its number and ending.
std::string archive_bytes_limit_message() {
  return with_limit("DOCX archives must not exceed ", kMaxDocumentBytes, " bytes");
}
// "At most" matches the check in open_docx_archive, where exactly the limit still passes.
std::string entry_count_limit_message() {
  return with_limit("DOCX archives must contain at most ", kMaxArchiveEntries, " entries");
}
std::string entry_bytes_limit_message() {
  return with_limit("DOCX entries must not exceed ", kMaxEntryBytes, " bytes");
}
std::string uncompressed_bytes_limit_message() {
  return with_limit("DOCX archives must not exceed ", kMaxUncompressedBytes, " uncompressed bytes");
}
// parse_docx_part_xml reports this when the tree parser stops at the depth limit.
std::string xml_depth_limit_message() {
  return with_limit("DOCX XML must not exceed ", kMaxXmlDepth, " nested elements");
}
// This limit spans the whole package: read_docx_package gives each part only the blocks left over
// by the parts before it.
std::string text_block_limit_message() {
  return with_limit("DOCX archives must not contain more than ", kMaxTextBlocks, " text blocks");
}
std::string text_segment_limit_message() {
  return with_limit("DOCX archives must not contain more than ", kMaxTextSegments, " text segments");
}
std::string xml_event_limit_message() {
  return with_limit("DOCX archives must not require more than ", kMaxXmlEvents, " XML events");
}
std::string context_text_limit_message() {
  return with_limit("DOCX archives must not require more than ", kMaxContextTextBytes, " bytes of copied inline-context text");
}
std::string scan_operation_limit_message() {
  return with_limit("DOCX archives must not require more than ", kMaxScanOperations, " aggregate inline-context scan operations");
}

}  // namespace vk::docx
