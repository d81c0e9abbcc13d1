// External detection batches: an outside provider's detections for one
// document, checked against the document and fixed limits and converted into
// caller-detection request JSON (version 2, code-point offsets).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vk/payloads/bounded_list.hpp"
#include "vk/payloads/digest.hpp"
#include "vk/payloads/error.hpp"

namespace vk::payloads {

// The limits that the conversion enforces and external_detection_limits_json()
// publishes, each an inclusive maximum.
inline constexpr std::size_t kExternalBatchMaxBytes = 16'777'216;
inline constexpr std::size_t kExternalDocumentMaxBytes = 67'108'864;
inline constexpr std::size_t kExternalMaxDetections = 100'000;
inline constexpr std::size_t kExternalMaxLabelMappings = 4'096;
inline constexpr std::size_t kExternalMaxMetadataBytes = 256;
inline constexpr std::size_t kExternalProviderIdMaxBytes = 128;
inline constexpr std::uint32_t kExternalBatchVersion = 1;

// Unit of every "start" and "end" of a batch.
enum class ExternalOffsetUnit : std::uint8_t {
  Utf8Byte,          // "utf8-byte"
  Utf16CodeUnit,     // "utf16-code-unit": a character above U+FFFF counts 2
  UnicodeCodePoint,  // "unicode-code-point"
};

struct ExternalDetectionDocument {
  std::string sha256;  // 64 lowercase hexadecimal digits once checked
};

struct ExternalDetectionProvider {
  std::string id;
  std::string name;
  std::string version;
};

struct ExternalDetectionLabelMapping {
  std::string provider_label;
  std::string entity_label;
};

struct ExternalDetection {
  std::string id;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string label;
  double score = 0.0;
};

// The batch as read. Lists keep at most their limit of entries and count the
// rest, so a list over its limit is refused by the checks, in their order,
// without being held whole.
struct ExternalDetectionBatch {
  std::uint32_t version = 0;
  ExternalDetectionDocument document;
  ExternalOffsetUnit offset_unit = ExternalOffsetUnit::Utf8Byte;
  ExternalDetectionProvider provider;
  BoundedList<ExternalDetectionLabelMapping, kExternalMaxLabelMappings> label_map;
  BoundedList<ExternalDetection, kExternalMaxDetections> detections;
};

// A converted detection: the mapped entity label and both spans.
struct ConvertedExternalDetection {
  std::string label;
  double score = 0.0;
  std::string provider_id;
  std::string detection_id;
  std::uint32_t byte_start = 0;
  std::uint32_t byte_end = 0;
  std::uint32_t code_point_start = 0;
  std::uint32_t code_point_end = 0;
};

using ExternalLabelMap = std::map<std::string, std::string, std::less<>>;

// {"batchMaxBytes":16777216,"documentMaxBytes":67108864,"maxDetections":100000,
//  "maxLabelMappings":4096,"maxMetadataBytes":256,"providerIdMaxBytes":128}
std::string external_detection_limits_json();

// The body of convert_external_detection_batch(document, batch_json): returns
// caller-detection request JSON, or ExternalDetectionBatchInvalid (display
// "External detection batch is invalid: {}"), or the CallerDetectionInvalid /
// UnsupportedCallerDetectionVersion errors of the caller-detection checks.
std::expected<std::string, Error> convert_external_detection_batch_json(std::string_view document,
                                                                        std::string_view batch_json);

// Steps after reading, for a batch already read: the document checks, the
// version, the digest, the provider, the limits, the label map and the
// detections, then the caller-detection checks and the request JSON.
std::expected<std::string, Error> convert_parsed_external_detection_batch(
    std::string_view document, const ExternalDetectionBatch& batch);

// Reads the batch text; the error's message is the reader's message with its
// " at line {} column {}" position (ErrorKind::Json).
std::expected<ExternalDetectionBatch, Error> parse_external_detection_batch(std::string_view batch_json);

// Why a step of the conversion refused the batch. message() is the bare
// reason ("labelMap contains a duplicate providerLabel"); the conversion
// wraps it.
//
//   ExternalBatchError::unmapped_label(2).message();
//   // "detections[2].label has no labelMap entry"
class ExternalBatchError {
 public:
  enum class Kind : std::uint8_t {
    DigestFormat,            // None: document.sha256 is not 64 lowercase hex digits
    DigestMismatch,          // None: document.sha256 is not the document's digest
    ProviderIdLength,        // None
    ProviderIdCharacters,    // None
    MetadataText,            // Metadata: a text field blank, with a control character or too long
    DuplicateProviderLabel,  // None
    OffsetNotOnBoundary,     // None: an offset inside a character
    OffsetOutsideDocument,   // None: an offset past the end, or inside the last character
    DuplicateDetectionId,    // Detection
    UnmappedLabel,           // Detection
    EmptySpan,               // Detection: start not before end
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Metadata {
    std::string field;       // the batch's name of the field ("provider.name")
    std::uint64_t limit = 0; // the most bytes it may take
    friend bool operator==(const Metadata&, const Metadata&) = default;
  };
  struct Detection {
    std::uint64_t index = 0;  // position in the batch's detections
    friend bool operator==(const Detection&, const Detection&) = default;
  };
  using Values = std::variant<None, Metadata, Detection>;

  static ExternalBatchError of(Kind kind) { return {kind, None{}}; }
  static ExternalBatchError metadata_text(std::string_view field, std::uint64_t limit) {
    return {Kind::MetadataText, Metadata{std::string(field), limit}};
  }
  static ExternalBatchError duplicate_detection_id(std::uint64_t index) {
    return {Kind::DuplicateDetectionId, Detection{index}};
  }
  static ExternalBatchError unmapped_label(std::uint64_t index) { return {Kind::UnmappedLabel, Detection{index}}; }
  static ExternalBatchError empty_span(std::uint64_t index) { return {Kind::EmptySpan, Detection{index}}; }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const ExternalBatchError&, const ExternalBatchError&) = default;

 private:
  ExternalBatchError(Kind kind, Values values) : kind_(kind), values_(std::move(values)) {}

  Kind kind_;
  Values values_;
};

// At most 256 bytes, not blank, no control character (U+0000..U+001F,
// U+007F..U+009F): "{field} must be non-blank, control-free, and at most 256 bytes".
std::expected<void, ExternalBatchError> check_metadata_text(std::string_view field, std::string_view value);

std::expected<ExternalLabelMap, ExternalBatchError> build_label_map(
    const std::vector<ExternalDetectionLabelMapping>& entries);

// `document` must be valid UTF-8 of at most 4 GiB.
std::expected<std::vector<ConvertedExternalDetection>, ExternalBatchError> convert_external_detections(
    std::string_view document, ExternalOffsetUnit unit, std::string_view provider_id,
    const ExternalLabelMap& label_map, const std::vector<ExternalDetection>& detections);

// The caller-detection request of the converted detections, with their
// code-point spans: {"version":2,"detections":[{"start":..,"end":..,"label":..,
// "score":..,"provider_id":..,"detection_id":..},...]}.
std::string write_converted_caller_request_json(std::span<const ConvertedExternalDetection> detections);

}  // namespace vk::payloads
