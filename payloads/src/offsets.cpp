/*
 * Translates offsets between UTF-8 bytes and UTF-16 units of one text. Building walks the text
 * once and stores a checkpoint every kStride characters; a lookup finds the nearest checkpoint by
 * binary search and decodes forward from it. ASCII text needs no checkpoints, as both offsets are
 * equal there.
 */
#include "vk/payloads/offsets.hpp"

#include <algorithm>
#include <limits>

#include "vk/unicode.hpp"

namespace vk::payloads {

namespace {

// One character at `pos`: its byte length and its UTF-16 length.
struct Step {
  std::uint32_t bytes;
  std::uint32_t units;
};

Step step_at(std::string_view text, std::size_t pos) noexcept {
  auto d = unicode::decode_utf8(text, pos);
  // An ill-formed byte counts as one byte and one unit, so build and walk always advance and
  // agree.
  if (!d) return {1, 1};
  return {d->len, d->cp > 0xFFFF ? 2u : 1u};
}

}  // namespace

std::expected<Utf16OffsetIndex, Error> Utf16OffsetIndex::build(std::string_view text) {
  // Keeps the 32-bit counters from wrapping; the UTF-16 length never exceeds the byte length.
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(
        prepared_package_invalid("Offset exceeds u32 range: " + std::to_string(text.size())));
  Utf16OffsetIndex index;
  index.text_ = text;
  index.byte_length_ = static_cast<std::uint32_t>(text.size());
  if (unicode::is_ascii(text)) {
    index.utf16_length_ = index.byte_length_;
    return index;
  }
  std::uint32_t byte = 0;
  std::uint32_t units = 0;
  std::uint32_t chars = 0;
  while (byte < text.size()) {
    // Stored before the step, so the first checkpoint is always 0, 0.
    if (chars % kStride == 0) index.checkpoints_.push_back({byte, units});
    Step s = step_at(text, byte);
    byte += s.bytes;
    units += s.units;
    ++chars;
  }
  index.utf16_length_ = units;
  return index;
}

std::optional<std::uint32_t> Utf16OffsetIndex::walk(std::uint64_t target,
                                                    bool from_utf16) const noexcept {
  // Last checkpoint at or before the target, then decode forward.
  auto key = [from_utf16](const Checkpoint& c) -> std::uint64_t {
    return from_utf16 ? c.utf16 : c.byte;
  };
  // Finds the first checkpoint past the target; the one before it is the start.
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), target,
                             [&](std::uint64_t t, const Checkpoint& c) { return t < key(c); });
  if (it == checkpoints_.begin()) return std::nullopt;
  --it;
  std::uint64_t byte = it->byte;
  std::uint64_t units = it->utf16;
  for (;;) {
    std::uint64_t here = from_utf16 ? units : byte;
    if (here == target) return static_cast<std::uint32_t>(from_utf16 ? byte : units);
    // Overshooting means the target is inside a character: unit 1 of a surrogate pair goes from 0
    // to 2 and gives no result.
    if (here > target || byte >= text_.size()) return std::nullopt;
    Step s = step_at(text_, static_cast<std::size_t>(byte));
    byte += s.bytes;
    units += s.units;
  }
}

std::optional<std::uint32_t> Utf16OffsetIndex::utf16_to_byte(std::uint64_t utf16) const noexcept {
  // The length itself is a valid offset and maps to the end.
  if (utf16 > utf16_length_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(utf16);
  return walk(utf16, true);
}

std::optional<std::uint32_t> Utf16OffsetIndex::byte_to_utf16(std::uint64_t byte) const noexcept {
  if (byte > byte_length_) return std::nullopt;
  if (is_ascii()) return static_cast<std::uint32_t>(byte);
  return walk(byte, false);
}

}  // namespace vk::payloads
