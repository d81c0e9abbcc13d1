/*
 * Turns a JSON array of caller inputs into texts paired with validated detections, and writes plan
 * results back as JSON. A batch runs through parse_session_caller_inputs_json and then
 * read_session_caller_inputs, which checks sizes and running totals and hands one input at a time
 * to convert_session_caller_detections. Incoming offsets count UTF-16 units while the converted
 * ones count bytes of the text, and convert_plan_replacements makes the way back. The first
 * failure ends a call with its Error and drops what was built so far.
 */
#include "vk/payloads/session_inputs.hpp"
#include "vk/text/saturating.hpp"


#include "schema.hpp"

namespace vk::payloads {

namespace {

// {"full_text":,"request_json":} without the two values.
constexpr std::uint64_t kItemOverhead =
    2 + 1 + std::string_view("\"full_text\":").size() + std::string_view("\"request_json\":").size();

}  // namespace

std::uint64_t compact_json_string_length(std::string_view value) noexcept {
  std::uint64_t n = 2;
  for (unsigned char c : value) {
    switch (c) {
      case '"': case '\\': case '\b': case '\t': case '\n': case '\f': case '\r':
        n = vk::text::saturating_add(n, 2);
        break;
      default:
        n = vk::text::saturating_add(n, c < 0x20 ? 6 : 1);
    }
  }
  return n;
}

std::expected<SessionCallerInput, Error> convert_session_caller_detections(
    BindingCallerDetectionRequest request, std::string text) {
  // The count, size and version checks need no scan of the text, so they come before the index is
  // built over it.
  if (request.detections.size() > kMaxCallerDetections)
    return std::unexpected(
        item_limit_exceeded("Caller detections", request.detections.size(), kMaxCallerDetections));
  if (text.size() > kMaxCallerDetectionTextBytes)
    return std::unexpected(
        byte_limit_exceeded("Caller detection text", text.size(), kMaxCallerDetectionTextBytes));
  if (request.version != kCallerDetectionVersion)
    return std::unexpected(unsupported_caller_detection_version(request.version));

  auto index = Utf16OffsetIndex::build(text);
  if (!index) return std::unexpected(std::move(index.error()));
  for (std::size_t i = 0; i < request.detections.size(); ++i) {
    auto& d = request.detections[i];
    // Offsets are rewritten in place from UTF-16 units to bytes: in the text "é1", offset 1
    // becomes byte 2. The old value stays until the lookup succeeds, so the error names the
    // caller's own offset.
    for (std::uint32_t* offset : {&d.start, &d.end}) {
      auto byte = index->utf16_to_byte(*offset);
      if (!byte)
        return std::unexpected(
            caller_detection_invalid(i, offset_not_on_char_boundary(*offset).message));
      *offset = *byte;
    }
  }
  // Validation follows the rewrite, so the spans it checks and returns are in bytes. It takes over
  // request, which must not be read afterwards.
  auto detections = validate_caller_detections(std::move(request));
  if (!detections) return std::unexpected(std::move(detections.error()));
  return SessionCallerInput{std::move(text), std::move(*detections)};
}

std::expected<std::vector<PySessionCallerInput>, Error> parse_session_caller_inputs_json(
    std::string_view inputs_json) {
  if (inputs_json.size() > kMaxSessionInputsJsonBytes)
    return std::unexpected(
        byte_limit_exceeded("Session caller inputs JSON", inputs_json.size(), kMaxSessionInputsJsonBytes));
  auto inputs = read_document<BoundedList<PySessionCallerInput, kMaxSessionInputs>>(inputs_json);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  if (inputs->over_limit())
    return std::unexpected(item_limit_exceeded("Session caller inputs", inputs->count, kMaxSessionInputs));
  // items is a member of a local object, so without std::move the whole vector would be copied.
  return std::move(inputs->items);
}

std::expected<std::vector<SessionCallerInput>, Error> read_session_caller_inputs(
    std::string_view inputs_json) {
  auto inputs = parse_session_caller_inputs_json(inputs_json);
  if (!inputs) return std::unexpected(std::move(inputs.error()));

  std::vector<SessionCallerInput> batch;
  batch.reserve(inputs->size());
  std::uint64_t written_bytes = 2;  // the brackets
  std::uint64_t total_detections = 0;
  std::uint64_t total_text_bytes = 0;
  for (std::size_t i = 0; i < inputs->size(); ++i) {
    auto& input = (*inputs)[i];
    if (input.request_json.size() > kMaxCallerDetectionRequestBytes)
      return std::unexpected(byte_limit_exceeded("Caller detection request JSON",
                                                 input.request_json.size(),
                                                 kMaxCallerDetectionRequestBytes));
    if (input.full_text.size() > kMaxCallerDetectionTextBytes)
      return std::unexpected(byte_limit_exceeded("Caller detection text", input.full_text.size(),
                                                 kMaxCallerDetectionTextBytes));
    // kItemOverhead comes to 30. A full_text of ab with a request_json of {} makes 30 + 4 + 4 =
    // 38, so an array of one such item takes 40 bytes and an array of two takes 79.
    std::uint64_t item = vk::text::saturating_add(kItemOverhead, compact_json_string_length(input.full_text));
    item = vk::text::saturating_add(item, compact_json_string_length(input.request_json));
    if (i > 0) written_bytes = vk::text::saturating_add(written_bytes, 1);
    written_bytes = vk::text::saturating_add(written_bytes, item);
    // The raw JSON has passed this same limit already; this measures its compact rewriting.
    // Because the sum saturates, it cannot wrap round to a small number and slip under the limit.
    if (written_bytes > kMaxSessionInputsJsonBytes)
      return std::unexpected(byte_limit_exceeded("Session caller inputs JSON", written_bytes,
                                                 kMaxSessionInputsJsonBytes));

    auto request = parse_caller_detection_request(input.request_json);
    if (!request) return std::unexpected(std::move(request.error()));
    total_detections = vk::text::saturating_add(total_detections, request->detections.size());
    if (total_detections > kMaxSessionCallerDetections)
      return std::unexpected(item_limit_exceeded("Session caller detections", total_detections,
                                                 kMaxSessionCallerDetections));
    total_text_bytes = vk::text::saturating_add(total_text_bytes, input.full_text.size());
    if (total_text_bytes > kMaxSessionCallerTextBytes)
      return std::unexpected(byte_limit_exceeded("Session caller text", total_text_bytes,
                                                 kMaxSessionCallerTextBytes));

    // Both arguments are moved from, so the detection and text totals have to be taken before this
    // call.
    auto converted = convert_session_caller_detections(std::move(*request), std::move(input.full_text));
    if (!converted) return std::unexpected(std::move(converted.error()));
    batch.push_back(std::move(*converted));
  }
  return batch;
}

// Maps byte spans of the indexed text to UTF-16 spans: after "é", byte 2 becomes unit 1. An offset
// inside a character is an error that names the byte offset.
std::expected<std::vector<SessionPlanReplacement>, Error> convert_plan_replacements(
    const Utf16OffsetIndex& index, std::span<const ByteSpanReplacement> replacements) {
  std::vector<SessionPlanReplacement> out;
  out.reserve(replacements.size());
  for (const auto& r : replacements) {
    auto start = index.byte_to_utf16(r.start);
    if (!start) return std::unexpected(offset_not_on_char_boundary(r.start));
    auto end = index.byte_to_utf16(r.end);
    if (!end) return std::unexpected(offset_not_on_char_boundary(r.end));
    // The replacement text is copied into a new string, so the result owns it.
    out.push_back(SessionPlanReplacement{*start, *end, std::string(r.replacement)});
  }
  return out;
}

// Appends each result through one writer, with the comma placed before all but the first, so an
// empty span gives [].
std::string write_session_plan_results_json(std::span<const SessionPlanInputResult> results) {
  std::string out;
  json::Writer w(out);
  w.raw('[');
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) w.raw(',');
    json::write_value(w, results[i]);
  }
  w.raw(']');
  return out;
}

}  // namespace vk::payloads
