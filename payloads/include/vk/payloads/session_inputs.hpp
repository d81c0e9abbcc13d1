// Session batch inputs of `plan_docx_text_batch` (texts with caller
// detections in UTF-16 code units) and the plan results written back.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/error.hpp"
#include "vk/payloads/offsets.hpp"

namespace vk::payloads {

inline constexpr std::size_t kMaxSessionInputsJsonBytes = 67'108'864;
inline constexpr std::size_t kMaxSessionInputs = 100'000;
inline constexpr std::size_t kMaxCallerDetectionTextBytes = 67'108'864;
inline constexpr std::size_t kMaxSessionCallerDetections = 1'000'000;
inline constexpr std::size_t kMaxSessionCallerTextBytes = 67'108'864;

// One input as written: the text and its caller-detection request, the
// request held as a JSON string.
struct PySessionCallerInput {
  std::string full_text;
  std::string request_json;
};

// One converted input: the text and its checked detections (byte offsets).
struct SessionCallerInput {
  std::string text;
  std::vector<CallerDetection> detections;
};

// Reads `inputs_json` and converts every input, enforcing every size and
// count limit in order; the first failure ends the batch.
std::expected<std::vector<SessionCallerInput>, Error> read_session_caller_inputs(
    std::string_view inputs_json);

// Reads the `inputs_json` array alone (size limit, reading, item count).
std::expected<std::vector<PySessionCallerInput>, Error> parse_session_caller_inputs_json(
    std::string_view inputs_json);

// Converts one request's UTF-16 offsets into byte offsets of `text` and
// checks the detections.
std::expected<SessionCallerInput, Error> convert_session_caller_detections(
    BindingCallerDetectionRequest request, std::string text);

// Length of `value` written as a quoted compact JSON string; saturates.
std::uint64_t compact_json_string_length(std::string_view value) noexcept;

// One replacement of a session plan, offsets in UTF-16 code units of the
// input text, end exclusive.
struct SessionPlanReplacement {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string replacement;

  bool operator==(const SessionPlanReplacement&) const = default;
};

struct SessionPlanInputResult {
  std::vector<SessionPlanReplacement> replacements;
  std::uint64_t entity_count = 0;
  std::uint64_t caller_entity_count = 0;
};

// A replacement as the redaction output holds it: UTF-8 byte span of the
// input text.
struct ByteSpanReplacement {
  std::string_view replacement;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Converts replacement spans to UTF-16 code units with the input text's
// index; a byte offset off a character boundary fails with
// OffsetNotOnCharBoundary.
std::expected<std::vector<SessionPlanReplacement>, Error> convert_plan_replacements(
    const Utf16OffsetIndex& index, std::span<const ByteSpanReplacement> replacements);

// [{"replacements":[{"start":..,"end":..,"replacement":..}],"entity_count":..,
// "caller_entity_count":..},...]
std::string write_session_plan_results_json(std::span<const SessionPlanInputResult> results);

}  // namespace vk::payloads
