/*
 * Translates between byte offsets in UTF-8 text, which the core uses, and the UTF-16 or code point
 * offsets callers see. An index is built once per text and then answers lookups in both
 * directions. Outgoing entities, findings and events go through convert_spans and to_unit, while
 * incoming caller detections go through to_byte before they are validated. An offset that does not
 * fall on a character boundary is an error and is not rounded.
 */
#include "vk/binding/offsets.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

#include "vk/errors/debug_check.hpp"
#include "vk/unicode.hpp"

namespace vk::binding {
namespace {

// A text of exactly 4,294,967,295 bytes is accepted, as its end offset still fits. Unit counts
// never exceed byte counts, so they fit as well.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// Shared by the two error types below, so both report an oversized text in the same words.
std::string oversized_text_detail(std::size_t length) {
  return "Offset exceeds u32 range: " + std::to_string(length);
}

BindingError oversized_text(std::size_t length) {
  return BindingError::prepared_package_invalid(oversized_text_detail(length));
}

// Rewrites offsets in place and stops at the first bad one, leaving earlier records converted;
// after an error the list is a mix of units and should be dropped. Converting a list twice would
// read units as bytes.
template <class Record, class Index>
std::expected<void, BindingError> convert_spans(std::span<Record> records, const Index& index) {
  auto convert = [&](std::uint32_t& offset) -> std::expected<void, BindingError> {
    std::optional<std::uint32_t> converted = index.to_unit(offset);
    // `offset` is overwritten only on success, so the error reports the original byte offset.
    if (!converted) return std::unexpected(BindingError::offset_not_on_char_boundary(offset));
    offset = *converted;
    return {};
  };
  for (Record& record : records) {
    // These two record types have plain offsets. Events have optional ones, and an absent offset
    // stays absent.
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
  index.units_ = unicode::BlockUnitCounts<Unit>(text);
  return index;
}

// The end of the text is a valid offset. In "a😀b" (6 bytes) byte 5 gives 3 in UTF-16 and 2 in code
// points, byte 6 gives 4 and 3, and byte 3 gives nothing.
template <OffsetUnit Unit>
std::optional<std::uint32_t> TextOffsetIndex<Unit>::to_unit(std::uint64_t byte) const noexcept {
  if (byte > text_.size()) return std::nullopt;
  // The size test comes first because there is no byte to read at the end offset.
  if (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xC0) == 0x80)
    return std::nullopt;  // inside a character
  return units_.units_before(byte);
}

// Finds the first boundary with at least `unit` units before it, then accepts it only on an exact
// match. In "a😀b" UTF-16 unit 3 gives byte 5; unit 2 also lands on byte 5, which has 3 units
// before it, so it is refused.
template <OffsetUnit Unit>
std::optional<std::uint32_t> TextOffsetIndex<Unit>::to_byte(std::uint64_t unit) const noexcept {
  // This bound also keeps the narrowing cast on the next line from losing bits.
  if (unit > units_.unit_length()) return std::nullopt;
  const std::size_t byte = units_.first_boundary_at_least(static_cast<std::uint32_t>(unit));
  if (units_.units_before(byte) != unit) return std::nullopt;  // between the two units of a surrogate pair
  return static_cast<std::uint32_t>(byte);
}

// The member definitions live in this source file, so other files link against these
// instantiations; a further unit needs its own line here.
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

// Takes offsets in code points and hands byte offsets to the validation. For "é1", a detection at
// 1 to 2 becomes 2 to 3. The request is taken by value, so the rewriting stays in this copy.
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
      // With code points there are no surrogate halves, so this fails only for an offset past the
      // end of the text. The error carries the detection's position in the request and the offset
      // as the caller gave it.
      if (!byte)
        return std::unexpected(payloads::caller_detection_invalid(
            i, BindingError::offset_not_on_char_boundary(*offset).message()));
      *offset = *byte;
    }
  }
  return payloads::validate_caller_detections(std::move(request));
}

}  // namespace vk::binding
