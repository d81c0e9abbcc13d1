// Error type of the API payload readers, checks and conversions.
//
// `message` is always the complete display text that the Python caller reads
// in the ValueError ("External detection batch is invalid: batch exceeds byte
// limit", "missing field `id` at line 1 column 9"); `detail` is the value that
// was put into the kind's template, for callers that wrap the error again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::payloads {

enum class ErrorKind : std::uint8_t {
  // A JSON reading or schema error: the reader's message followed by
  // " at line {} column {}".
  Json,
  // "{} contains {} bytes; the maximum is {}".
  ByteLimitExceeded,
  // "{} contains {} items; the maximum is {}".
  ItemLimitExceeded,
  // "Caller detection {} is invalid: {}".
  CallerDetectionInvalid,
  // "External detection batch is invalid: {}".
  ExternalDetectionBatchInvalid,
  // "Binding offset is not on a character boundary: {}".
  OffsetNotOnCharBoundary,
  // "Prepared search package is invalid: {}".
  PreparedPackageInvalid,
  // "Unsupported anonymization operator: {}".
  UnsupportedOperator,
  // "Invalid operator config for '{}': {}".
  InvalidOperatorConfig,
  // "Unsupported caller detection contract version: {}".
  UnsupportedCallerDetectionVersion,
};

struct Error {
  ErrorKind kind;
  std::string message;  // complete display text
  std::string detail;   // the text inserted into the kind's template

  const std::string& display() const noexcept { return message; }
};

// Builders of each kind; the display texts come from the binding's own error
// types, so the two layers cannot drift apart.
Error json_error(std::string message_with_position);
Error byte_limit_exceeded(std::string_view label, std::uint64_t length, std::uint64_t maximum);
Error item_limit_exceeded(std::string_view label, std::uint64_t count, std::uint64_t maximum);
Error caller_detection_invalid(std::size_t position, std::string_view message);
Error external_batch_invalid(std::string_view message);
Error offset_not_on_char_boundary(std::uint32_t offset);
Error prepared_package_invalid(std::string_view message);
Error unsupported_operator(std::string_view name);
Error invalid_operator_config(std::string_view label, std::string_view message);
Error unsupported_caller_detection_version(std::uint32_t version);

}  // namespace vk::payloads
