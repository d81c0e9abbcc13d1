// Errors and limits of the DOCX subsystem.
//
//   std::expected<T, vk::docx::DocxPackageError> r = ...;
//   if (!r) return r.error().message;        // what extraction shows
//   vk::docx::DocxError e = vk::docx::docx_rewrite_error_from_package_error(r.error());
//   std::string shown = vk::docx::docx_error_display(e);  // "invalid-xml: ..."
//
// Every failure is a value with a complete English message; limits are fixed
// maxima (the value itself passes, one more fails) and live here in one table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::docx {

// ---------------------------------------------------------------- limits

inline constexpr std::uint64_t kMaxDocumentBytes = 67'108'864;        // 64 MiB, a whole document in or out
inline constexpr std::uint64_t kMaxArchiveEntries = 4'096;            // distinct entry names
inline constexpr std::uint64_t kMaxEntryBytes = 16'777'216;           // 16 MiB, one entry, declared or real
inline constexpr std::uint64_t kMaxUncompressedBytes = 134'217'728;   // 128 MiB, all entries
inline constexpr std::uint64_t kMaxXmlDepth = 256;                    // nested elements in one part
inline constexpr std::uint64_t kMaxTextBlocks = 100'000;
inline constexpr std::uint64_t kMaxTextSegments = 1'000'000;
inline constexpr std::uint64_t kMaxXmlEvents = 10'000'000;            // all walked parts
inline constexpr std::uint64_t kMaxScanOperations = 20'000'000;       // inline-context copies, all walked parts
// Bytes of hyperlink attribute text copied into segments, all walked parts.
// Every segment carries a copy of its hyperlink's r:id and anchor; without
// this bound one long anchor over many runs would multiply a 16 MiB part
// into terabytes of model and JSON.
inline constexpr std::uint64_t kMaxContextTextBytes = 134'217'728;
inline constexpr std::uint64_t kMaxRewriteReplacements = 1'000'000;
inline constexpr std::uint64_t kMaxRewriteReplacementBytes = 134'217'728;
inline constexpr std::uint64_t kMaxRewritePartReplacementBytes = 16'777'216;
inline constexpr std::uint64_t kMaxRewrittenPartNodeBytes = 16'777'216;
inline constexpr std::uint64_t kMaxRewrittenNodeBytes = 134'217'728;
inline constexpr std::uint64_t kMaxRewrittenPartBytes = 16'777'216;
inline constexpr std::uint64_t kMaxRewrittenUncompressedBytes = 134'217'728;
inline constexpr std::uint64_t kMaxRewrittenArchiveBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPlaceholderCandidates = 1'000'000;
inline constexpr std::uint64_t kMaxPlaceholderUtf16Length = 512;

// ---------------------------------------------------------------- package reader errors

// The class of a package reader failure; each is named after the rewrite code
// it becomes.
enum class DocxPackageErrorKind : std::uint8_t {
  ArchiveLimitExceeded = 0,       // document larger than 64 MiB
  InvalidArchive = 1,             // any ZIP reader or entry read failure
  InvalidPackage = 2,             // package structure, doctype, text outside a paragraph
  InvalidXml = 3,                 // a part that is not UTF-8 or not well-formed
  UnsafeEntryPath = 4,            // an entry name refused by is_safe_package_path
  UncompressedLimitExceeded = 5,  // every size, count, depth and budget limit of reading
};

// The package reader's error. Its display text is `message` alone.
struct DocxPackageError {
  std::string message;
  DocxPackageErrorKind kind = DocxPackageErrorKind::InvalidArchive;
};

// ---------------------------------------------------------------- rewrite errors

// Stable codes of rewrite failures; numeric order is the alphabetical order
// of their texts.
enum class DocxErrorCode : std::uint8_t {
  ArchiveLimitExceeded = 0,       // "archive-limit-exceeded"
  InvalidArchive = 1,             // "invalid-archive"
  InvalidPackage = 2,             // "invalid-package"
  InvalidReplacement = 3,         // "invalid-replacement"
  InvalidXml = 4,                 // "invalid-xml"
  RewriteLimitExceeded = 5,       // "rewrite-limit-exceeded"
  StaleExtraction = 6,            // "stale-extraction"
  UncompressedLimitExceeded = 7,  // "uncompressed-limit-exceeded"
  UnsafeEntryPath = 8,            // "unsafe-entry-path"
  UnsupportedReplacement = 9,     // "unsupported-replacement"
};

std::string_view docx_error_code_text(DocxErrorCode code) noexcept;

// The rewrite's error. Its display text is `message` alone; the module
// function shows "{code}: {message}" (docx_error_display).
struct DocxError {
  std::string message;
  DocxErrorCode code = DocxErrorCode::InvalidPackage;
};

// Same message, code by kind.
DocxError docx_rewrite_error_from_package_error(const DocxPackageError& error);
// "{code text}: {message}".
std::string docx_error_display(const DocxError& error);

// ---------------------------------------------------------------- messages

// Messages of the package reader, used by more than one file.
inline constexpr std::string_view kInvalidArchiveMessage = "Input is not a valid bounded DOCX ZIP archive";

// The limit messages with their number filled in.
std::string archive_bytes_limit_message();        // "DOCX archives must not exceed 67108864 bytes"
std::string entry_count_limit_message();          // "... at most 4096 entries"
std::string entry_bytes_limit_message();          // "DOCX entries must not exceed 16777216 bytes"
std::string uncompressed_bytes_limit_message();   // "... 134217728 uncompressed bytes"
std::string xml_depth_limit_message();            // "... 256 nested elements"
std::string text_block_limit_message();
std::string text_segment_limit_message();
std::string xml_event_limit_message();
std::string scan_operation_limit_message();
std::string context_text_limit_message();

DocxPackageError package_error(DocxPackageErrorKind kind, std::string message);

}  // namespace vk::docx
