// Reading of external detection batches and writing of the converted
// caller-detection request.
#include "schema.hpp"

namespace vk::payloads {

namespace {

// The published limits, in the order they are written.
struct Limit {
  std::string_view key;
  std::uint64_t value;
};

constexpr Limit kLimits[] = {
    {"batchMaxBytes", kExternalBatchMaxBytes},
    {"documentMaxBytes", kExternalDocumentMaxBytes},
    {"maxDetections", kExternalMaxDetections},
    {"maxLabelMappings", kExternalMaxLabelMappings},
    {"maxMetadataBytes", kExternalMaxMetadataBytes},
    {"providerIdMaxBytes", kExternalProviderIdMaxBytes},
};

}  // namespace

// The fields follow the rows of kLimits, so moving a row changes the text that callers receive.
std::string external_detection_limits_json() {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  for (const auto& limit : kLimits) object.field(limit.key, limit.value);
  object.close();
  return out;
}

std::expected<ExternalDetectionBatch, Error> parse_external_detection_batch(std::string_view batch_json) {
  // The entry limits and the version are not judged here; convert_read_batch does that after the
  // read.
  return read_document<ExternalDetectionBatch>(batch_json);
}

// Writes code point spans, although the checks before it ran on byte spans. After one leading
// 2-byte character, a detection of two ASCII letters has the byte span 2 to 4 and is written as 1
// to 3.
std::string write_converted_caller_request_json(std::span<const ConvertedExternalDetection> detections) {
  CallerDetectionRequestOut request;
  request.detections.reserve(detections.size());
  for (const auto& d : detections)
    request.detections.push_back(BindingCallerDetection{d.code_point_start, d.code_point_end, d.label, d.score,
                                                        d.provider_id, d.detection_id});
  return json::write(request);
}

}  // namespace vk::payloads
