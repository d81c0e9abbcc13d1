#include "vk/binding/offsets.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

#include "vk/unicode.hpp"

namespace vk::binding {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

std::string oversized_text_detail(std::size_t length) {
  return "Offset exceeds u32 range: " + std::to_string(length);
}

BindingError oversized_text(std::size_t length) {
  return BindingError::prepared_package_invalid(oversized_text_detail(length));
}

// Byte length of the character that starts with `lead` in valid UTF-8.
std::uint32_t char_length(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

template <class Record, class Index>
std::expected<void, BindingError> convert_spans(std::span<Record> records, const Index& index) {
  auto convert = [&](auto& offset) -> std::expected<void, BindingError> {
    std::optional<std::uint32_t> converted;
    if constexpr (std::is_same_v<Index, BindingOffsetIndex>) {
      converted = index.byte_to_utf16(offset);
    } else {
      converted = index.byte_to_code_point(offset);
    }
    if (!converted) return std::unexpected(BindingError::offset_not_on_char_boundary(offset));
    offset = *converted;
    return {};
  };
  for (Record& record : records) {
    if constexpr (std::is_same_v<Record, payloads::OutputEntity>) {
      if (auto done = convert(record.start); !done) return done;
      if (auto done = convert(record.end); !done) return done;
    } else {
      if (record.start)
        if (auto done = convert(*record.start); !done) return done;
      if (record.end)
        if (auto done = convert(*record.end); !done) return done;
    }
  }
  return {};
}

}  // namespace

std::expected<CodePointOffsetIndex, BindingError> CodePointOffsetIndex::build(
    std::string_view text) {
  if (text.size() > kMaxOffset) return std::unexpected(oversized_text(text.size()));
  CodePointOffsetIndex index;
  index.text_ = text;
  index.byte_length_ = static_cast<std::uint32_t>(text.size());
  if (unicode::is_ascii(text)) {
    index.code_points_ = index.byte_length_;
    return index;
  }
  index.checkpoints_.reserve(text.size() / kStride + 1);
  std::uint32_t byte = 0;
  std::uint32_t chars = 0;
  while (byte < text.size()) {
    if (chars % kStride == 0) index.checkpoints_.push_back(byte);
    byte += char_length(static_cast<unsigned char>(text[byte]));
    ++chars;
  }
  index.code_points_ = chars;
  return index;
}

std::optional<std::uint32_t> CodePointOffsetIndex::byte_to_code_point(
    std::uint64_t byte) const noexcept {
  if (byte > byte_length_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(byte);
  // The last checkpoint at or before the byte, then forward to it.
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), byte);
  std::size_t checkpoint = static_cast<std::size_t>(it - checkpoints_.begin()) - 1;
  std::uint64_t at = checkpoints_[checkpoint];
  std::uint64_t chars = static_cast<std::uint64_t>(checkpoint) * kStride;
  while (at < byte) {
    at += char_length(static_cast<unsigned char>(text_[at]));
    ++chars;
  }
  if (at != byte) return std::nullopt;  // inside a character
  return static_cast<std::uint32_t>(chars);
}

std::optional<std::uint32_t> CodePointOffsetIndex::code_point_to_byte(
    std::uint64_t code_point) const noexcept {
  if (code_point > code_points_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(code_point);
  std::uint64_t checkpoint = code_point / kStride;
  if (checkpoint >= checkpoints_.size()) return byte_length_;  // the end, a multiple of kStride
  std::uint64_t at = checkpoints_[checkpoint];
  for (std::uint64_t left = code_point % kStride; left != 0; --left)
    at += char_length(static_cast<unsigned char>(text_[at]));
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(at, byte_length_));
}

std::expected<BindingOffsetIndex, BindingError> build_binding_offset_index(std::string_view text) {
  if (text.size() > kMaxOffset) return std::unexpected(oversized_text(text.size()));
  auto index = BindingOffsetIndex::build(text);
  if (!index) return std::unexpected(oversized_text(text.size()));
  return std::move(*index);
}

std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const BindingOffsetIndex& index) {
  return convert_spans(entities, index);
}
std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const CodePointOffsetIndex& index) {
  return convert_spans(entities, index);
}
std::expected<void, BindingError> convert_event_offsets(
    std::span<payloads::PublicDiagnosticsEvent> events, const BindingOffsetIndex& index) {
  return convert_spans(events, index);
}
std::expected<void, BindingError> convert_event_offsets(
    std::span<payloads::PublicDiagnosticsEvent> events, const CodePointOffsetIndex& index) {
  return convert_spans(events, index);
}

std::expected<std::vector<payloads::CallerDetection>, payloads::Error>
convert_caller_detection_request(payloads::BindingCallerDetectionRequest request,
                                 std::string_view text) {
  if (request.version != payloads::kCallerDetectionVersion)
    return std::unexpected(payloads::unsupported_caller_detection_version(request.version));
  if (text.size() > kMaxOffset)
    return std::unexpected(payloads::prepared_package_invalid(oversized_text_detail(text.size())));
  auto index = CodePointOffsetIndex::build(text);  // cannot fail below the limit
  for (std::size_t i = 0; i < request.detections.size(); ++i) {
    auto& detection = request.detections[i];
    for (std::uint32_t* offset : {&detection.start, &detection.end}) {
      auto byte = index->code_point_to_byte(*offset);
      if (!byte)
        return std::unexpected(payloads::caller_detection_invalid(
            i, BindingError::offset_not_on_char_boundary(*offset).message()));
      *offset = *byte;
    }
  }
  return payloads::validate_caller_detections(std::move(request));
}

}  // namespace vk::binding
