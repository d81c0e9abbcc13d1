// Offset conversion between the UTF-8 byte offsets used inside the module and
// the units callers count in: UTF-16 code units (JSON results, observer events,
// diagnostics) and code points (Python str indexes of result objects and of
// caller-detection requests).
//
//   auto index = CodePointOffsetIndex::build(text);
//   if (!index) return std::unexpected(index.error());
//   if (auto failed = convert_output_offsets(entities, *index); !failed) ...
//
// Every conversion is an exact lookup: an offset that designates no character
// boundary of the text (inside a character, or past its end) is a miss, never
// rounded. Indexes refer to the text they were built from, which must outlive
// them; they are built once per call and never cached.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vk/core/finding.hpp"
#include "vk/errors/binding_errors.hpp"
#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/error.hpp"
#include "vk/payloads/results.hpp"
#include "vk/unicode.hpp"

namespace vk::binding {

// The unit a caller counts offsets in: UTF-16 code units or code points.
using OffsetUnit = unicode::TextUnit;

// Byte <-> unit index of one valid UTF-8 text (a Python str's own UTF-8 form):
// the units before every block of the text's bytes (none for a pure-ASCII
// text, whose byte offsets are unit offsets). A lookup by byte offset reads
// its block's entry and counts the bytes from there; a lookup by units finds
// the block by binary search and walks forward from it by lead bytes.
template <OffsetUnit Unit>
class TextOffsetIndex {
 public:
  // Fails with PreparedPackageInvalid "Offset exceeds u32 range: {}" for a
  // text of more than 4,294,967,295 bytes.
  static std::expected<TextOffsetIndex, BindingError> build(std::string_view text);

  // Exact lookups; nullopt for an offset that is no character boundary (inside
  // a character, between the two units of a surrogate pair, past the end).
  std::optional<std::uint32_t> to_unit(std::uint64_t byte) const noexcept;
  std::optional<std::uint32_t> to_byte(std::uint64_t unit) const noexcept;

  bool is_ascii() const noexcept { return units_.is_ascii(); }
  std::uint32_t byte_length() const noexcept { return static_cast<std::uint32_t>(text_.size()); }
  std::uint32_t unit_length() const noexcept { return units_.unit_length(); }

 private:
  std::string_view text_;
  unicode::BlockUnitCounts<Unit> units_;
};

using BindingOffsetIndex = TextOffsetIndex<OffsetUnit::Utf16>;
using CodePointOffsetIndex = TextOffsetIndex<OffsetUnit::CodePoint>;

// The UTF-16 index of a text, with the binding's error for an oversized text.
std::expected<BindingOffsetIndex, BindingError> build_binding_offset_index(std::string_view text);

// Rewrites start and end of every record, in list order (start, then end),
// from bytes to the index's unit. The first miss stops the conversion and is
// returned as OffsetNotOnCharBoundary carrying the byte offset; records before
// it are already converted, so callers drop the whole list on failure.
std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const BindingOffsetIndex& index);
std::expected<void, BindingError> convert_output_offsets(std::span<payloads::OutputEntity> entities,
                                                         const CodePointOffsetIndex& index);
// The same for findings (whose offsets are then units, not bytes).
std::expected<void, BindingError> convert_finding_offsets(std::span<core::Finding> findings,
                                                          const BindingOffsetIndex& index);
// The same for the events' spans; absent offsets stay absent.
std::expected<void, BindingError> convert_event_offsets(
    std::span<payloads::PublicDiagnosticsEvent> events, const BindingOffsetIndex& index);
std::expected<void, BindingError> convert_event_offsets(
    std::span<payloads::PublicDiagnosticsEvent> events, const CodePointOffsetIndex& index);

// A parsed caller-detection request whose offsets are code point indexes of
// `text` -> the validated detections in byte offsets. In this order: the
// version must be 2 (checked before the text is indexed); every detection's
// start, then end, is converted, all detections before any is validated (a
// miss is CallerDetectionInvalid with the position and the boundary text of
// the code point); then validate_caller_detections.
std::expected<std::vector<payloads::CallerDetection>, payloads::Error>
convert_caller_detection_request(payloads::BindingCallerDetectionRequest request,
                                 std::string_view text);

}  // namespace vk::binding
