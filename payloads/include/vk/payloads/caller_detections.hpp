// Caller detections: the `request_json` a caller hands to the
// `_with_caller_detections` entry points and to session batch inputs, and the
// checked `CallerDetection` list that the executor admits.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vk/payloads/error.hpp"

namespace vk::payloads {

inline constexpr std::uint32_t kCallerDetectionVersion = 2;
inline constexpr std::size_t kMaxCallerDetectionRequestBytes = 16'777'216;
inline constexpr std::size_t kMaxCallerDetections = 1'000'000;
inline constexpr std::size_t kMaxIdentifierBytes = 128;

// One detection as written. Offsets are in the entry point's unit until the
// caller replaces them by UTF-8 byte offsets.
struct BindingCallerDetection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string label;
  double score = 0.0;
  std::string provider_id;
  std::string detection_id;

  bool operator==(const BindingCallerDetection&) const = default;
};

struct BindingCallerDetectionRequest {
  std::uint32_t version = 0;
  std::vector<BindingCallerDetection> detections;

  bool operator==(const BindingCallerDetectionRequest&) const = default;
};

// A checked detection: start < end (UTF-8 byte offsets), label not blank,
// score finite in [0, 1], both identifiers valid.
struct CallerDetection {
  std::string label;
  std::string provider_id;
  std::string detection_id;
  double score = 0.0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  bool operator==(const CallerDetection&) const = default;
};

// Reads a request: ByteLimitExceeded before reading, Json, ItemLimitExceeded.
std::expected<BindingCallerDetectionRequest, Error> parse_caller_detection_request(
    std::string_view request_json);

// Checks a request whose offsets are UTF-8 byte offsets:
// UnsupportedCallerDetectionVersion, CallerDetectionInvalid.
std::expected<std::vector<CallerDetection>, Error> validate_caller_detections(
    BindingCallerDetectionRequest request);

// 1 to 128 ASCII bytes: a letter or digit, then letters, digits, '.', '_',
// ':' or '-'.
bool is_valid_identifier(std::string_view id) noexcept;
// Nothing is left once Unicode White_Space is removed from both ends.
bool is_blank(std::string_view utf8) noexcept;

}  // namespace vk::payloads
