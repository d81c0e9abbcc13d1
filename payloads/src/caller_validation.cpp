/*
 * Checks a caller's detection request and turns it into a list of CallerDetection records. The
 * version is judged first, then each detection in request order, and the first failed check ends
 * the call with an error, so a partial list is not returned. The identifier and blank-text tests
 * also serve the conversion of external batches.
 */
#include <cmath>

#include "vk/errors/core_error.hpp"
#include "vk/payloads/caller_detections.hpp"
#include "vk/unicode.hpp"

namespace vk::payloads {

namespace {

constexpr std::string_view kIdentifierRule =
    "must be 1-128 ASCII characters: alphanumeric first, then alphanumeric, '.', '_', ':', or '-'";

bool is_ascii_alnum(unsigned char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Field names are constants of this file.
Error field_error(std::size_t position, std::string_view field, std::string_view message) {
  // The message is built in two layers: CoreError joins field and rule, then
  // caller_detection_invalid adds the detection's position.
  auto core = core::CoreError::caller_detection_field(core::FixedText::from_static(field), std::string(message));
  return caller_detection_invalid(position, core.message());
}

}  // namespace

bool is_valid_identifier(std::string_view id) noexcept {
  if (id.empty() || id.size() > kMaxIdentifierBytes) return false;
  // The first character has the narrower rule: "a.b" passes, ".ab" fails. The size check above
  // makes id[0] and substr(1) valid.
  if (!is_ascii_alnum(static_cast<unsigned char>(id[0]))) return false;
  for (unsigned char c : id.substr(1))
    if (!is_ascii_alnum(c) && c != '.' && c != '_' && c != ':' && c != '-') return false;
  return true;
}

// Empty text counts as blank, since the loop never runs.
bool is_blank(std::string_view text) noexcept {
  // Any character that is not White_Space (or any ill-formed byte) makes the
  // text non-blank; trimming both ends leaves something exactly then.
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto d = unicode::decode_utf8(text, pos);
    if (!d || !unicode::is_white_space(d->cp)) return false;
    pos += d->len;
  }
  return true;
}

std::expected<std::vector<CallerDetection>, Error> validate_caller_detections(
    BindingCallerDetectionRequest request) {
  if (request.version != kCallerDetectionVersion)
    return std::unexpected(unsupported_caller_detection_version(request.version));
  std::vector<CallerDetection> out;
  out.reserve(request.detections.size());
  for (std::size_t i = 0; i < request.detections.size(); ++i) {
    auto& d = request.detections[i];
    // An empty span fails too: start 5 with end 5 is refused.
    if (d.start >= d.end)
      return std::unexpected(field_error(i, "span", "start " + std::to_string(d.start) +
                                                        " must be less than end " +
                                                        std::to_string(d.end)));
    if (is_blank(d.label)) return std::unexpected(field_error(i, "label", "must not be blank"));
    // Comparisons with NaN are false, so the range tests alone would let it through. Both 0 and 1
    // are accepted.
    if (!std::isfinite(d.score) || d.score < 0.0 || d.score > 1.0)
      return std::unexpected(field_error(i, "score", "must be finite and between 0 and 1"));
    if (!is_valid_identifier(d.provider_id))
      return std::unexpected(field_error(i, "provider_id", kIdentifierRule));
    if (!is_valid_identifier(d.detection_id))
      return std::unexpected(field_error(i, "detection_id", kIdentifierRule));
    // The strings are moved out, which is why every check on d comes before this.
    out.push_back(CallerDetection{std::move(d.label), std::move(d.provider_id),
                                  std::move(d.detection_id), d.score, d.start, d.end});
  }
  return out;
}

}  // namespace vk::payloads
