// Reading of caller-detection requests.
#include "schema.hpp"

namespace vk::payloads {

// Turns request text into a binding request in three gates: the raw size, the read itself, then
// the number of detections, with the first failure returned as the error.
std::expected<BindingCallerDetectionRequest, Error> parse_caller_detection_request(
    std::string_view request_json) {
  // Checked before reading, so oversized text is never parsed.
  if (request_json.size() > kMaxCallerDetectionRequestBytes)
    return std::unexpected(byte_limit_exceeded("Caller detection request JSON", request_json.size(),
                                               kMaxCallerDetectionRequestBytes));
  auto wire = read_document<CallerDetectionRequestWire>(request_json);
  if (!wire) return std::unexpected(std::move(wire.error()));
  // The list's own count is reported, not the size of the items it kept.
  if (wire->detections.over_limit())
    return std::unexpected(
        item_limit_exceeded("Caller detections", wire->detections.count, kMaxCallerDetections));
  // Version and offsets leave here unchecked.
  return BindingCallerDetectionRequest{wire->version, std::move(wire->detections.items)};
}

}  // namespace vk::payloads
