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

// The steps below return the bare reason on failure ("labelMap contains a
// duplicate providerLabel"); the conversion wraps it.

// At most 256 bytes, not blank, no control character (U+0000..U+001F,
// U+007F..U+009F): "{field} must be non-blank, control-free, and at most 256 bytes".
std::expected<void, std::string> check_metadata_text(std::string_view field, std::string_view value);

std::expected<ExternalLabelMap, std::string> build_label_map(
    const std::vector<ExternalDetectionLabelMapping>& entries);

// `document` must be valid UTF-8 of at most 4 GiB.
std::expected<std::vector<ConvertedExternalDetection>, std::string> convert_external_detections(
    std::string_view document, ExternalOffsetUnit unit, std::string_view provider_id,
    const ExternalLabelMap& label_map, const std::vector<ExternalDetection>& detections);

// The caller-detection request of the converted detections, with their
// code-point spans: {"version":2,"detections":[{"start":..,"end":..,"label":..,
// "score":..,"provider_id":..,"detection_id":..},...]}.
std::string write_converted_caller_request_json(std::span<const ConvertedExternalDetection> detections);

}  // namespace vk::payloads
