#include "vk/binding/offsets.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

#include "vk/errors/debug_check.hpp"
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

// Units of a character of `length` UTF-8 bytes.
template <OffsetUnit Unit>
constexpr std::uint32_t units_of(std::uint32_t length) noexcept {
  return Unit == OffsetUnit::Utf16 && length == 4 ? 2 : 1;
}

template <class Record, class Index>
std::expected<void, BindingError> convert_spans(std::span<Record> records, const Index& index) {
  auto convert = [&](std::uint32_t& offset) -> std::expected<void, BindingError> {
    std::optional<std::uint32_t> converted = index.to_unit(offset);
    if (!converted) return std::unexpected(BindingError::offset_not_on_char_boundary(offset));
    offset = *converted;
    return {};
  };
  for (Record& record : records) {
    if constexpr (std::is_same_v<Record, payloads::OutputEntity> || std::is_same_v<Record, core::Finding>) {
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

template <OffsetUnit Unit>
std::expected<TextOffsetIndex<Unit>, BindingError> TextOffsetIndex<Unit>::build(
    std::string_view text) {
  if (text.size() > kMaxOffset) return std::unexpected(oversized_text(text.size()));
  // Lead bytes are trusted below: the text is a Python str's own UTF-8 form.
  VK_DEBUG_CHECK(unicode::is_valid_utf8(text));
  TextOffsetIndex index;
  index.text_ = text;
  index.byte_length_ = static_cast<std::uint32_t>(text.size());
  if (unicode::is_ascii(text)) {
    index.unit_length_ = index.byte_length_;
    return index;
  }
  index.checkpoints_.reserve(text.size() / kStride + 1);
  index.blocks_.reserve(text.size() / kBlockBytes + 1);
  std::uint64_t byte = 0;
  std::uint32_t units = 0;
  std::uint32_t chars = 0;
  while (byte < text.size()) {
    if (chars % kStride == 0)
      index.checkpoints_.push_back({static_cast<std::uint32_t>(byte), units});
    std::uint32_t length = char_length(static_cast<unsigned char>(text[byte]));
    // A block that starts inside a character counts it among the units before it.
    while (index.blocks_.size() * kBlockBytes <= byte) index.blocks_.push_back(units);
    byte += length;
    units += units_of<Unit>(length);
    ++chars;
  }
  while (index.blocks_.size() * kBlockBytes <= text.size()) index.blocks_.push_back(units);
  index.unit_length_ = units;
  return index;
}

template <OffsetUnit Unit>
std::optional<std::uint32_t> TextOffsetIndex<Unit>::to_unit(std::uint64_t byte) const noexcept {
  if (byte > byte_length_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(byte);
  if (byte < byte_length_ && (static_cast<unsigned char>(text_[byte]) & 0xC0) == 0x80)
    return std::nullopt;  // inside a character
  const std::uint64_t block = byte / kBlockBytes;
  const std::string_view rest = text_.substr(block * kBlockBytes, byte - block * kBlockBytes);
  const std::size_t counted =
      Unit == OffsetUnit::Utf16 ? unicode::utf16_length(rest) : unicode::code_point_count(rest);
  return blocks_[block] + static_cast<std::uint32_t>(counted);
}

template <OffsetUnit Unit>
std::optional<std::uint32_t> TextOffsetIndex<Unit>::to_byte(std::uint64_t unit) const noexcept {
  if (unit > unit_length_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(unit);
  auto next = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), unit,
                               [](std::uint64_t u, const Checkpoint& c) { return u < c.unit; });
  VK_DEBUG_CHECK(next != checkpoints_.begin() && checkpoints_.front().byte == 0 && checkpoints_.front().unit == 0);
  const Checkpoint& from = *(next - 1);
  std::uint64_t at = from.byte;
  std::uint64_t units = from.unit;
  while (units < unit && at < byte_length_) {
    std::uint32_t length = char_length(static_cast<unsigned char>(text_[at]));
    at += length;
    units += units_of<Unit>(length);
  }
  if (units != unit) return std::nullopt;  // between the two units of a surrogate pair
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(at, byte_length_));
}

template class TextOffsetIndex<OffsetUnit::Utf16>;
template class TextOffsetIndex<OffsetUnit::CodePoint>;

std::expected<BindingOffsetIndex, BindingError> build_binding_offset_index(std::string_view text) {
  return BindingOffsetIndex::build(text);
}

std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const BindingOffsetIndex& index) {
  return convert_spans(entities, index);
}
std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const CodePointOffsetIndex& index) {
  return convert_spans(entities, index);
}
std::expected<void, BindingError> convert_finding_offsets(std::span<core::Finding> findings,
                                                          const BindingOffsetIndex& index) {
  return convert_spans(findings, index);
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
      auto byte = index->to_byte(*offset);
      if (!byte)
        return std::unexpected(payloads::caller_detection_invalid(
            i, BindingError::offset_not_on_char_boundary(*offset).message()));
      *offset = *byte;
    }
  }
  return payloads::validate_caller_detections(std::move(request));
}

}  // namespace vk::binding
