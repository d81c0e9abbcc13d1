// Conversion between UTF-8 byte offsets and UTF-16 code-unit offsets of one
// text, for caller offsets coming in and replacement spans going out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "vk/payloads/error.hpp"

namespace vk::payloads {

// Character boundaries of a UTF-8 text. A pure-ASCII text keeps no table
// (every byte offset is its own UTF-16 offset). Otherwise a checkpoint is
// kept every kStride characters and lookups decode forward from the nearest
// one, so the index stays small for texts of 64 MiB. Both directions accept
// exactly the offsets of character boundaries, 0 and the end included.
// The index refers to the text it was built from, which must outlive it.
class Utf16OffsetIndex {
 public:
  static constexpr std::uint32_t kStride = 64;

  // Fails with PreparedPackageInvalid "Offset exceeds u32 range: {}" for a
  // text of more than 4,294,967,295 bytes. Bytes that are not well-formed
  // UTF-8 count as one character of one code unit each.
  static std::expected<Utf16OffsetIndex, Error> build(std::string_view text);

  std::optional<std::uint32_t> utf16_to_byte(std::uint64_t utf16) const noexcept;
  std::optional<std::uint32_t> byte_to_utf16(std::uint64_t byte) const noexcept;

  bool is_ascii() const noexcept { return checkpoints_.empty(); }
  std::uint32_t byte_length() const noexcept { return byte_length_; }
  std::uint32_t utf16_length() const noexcept { return utf16_length_; }

 private:
  struct Checkpoint {
    std::uint32_t byte;
    std::uint32_t utf16;
  };
  std::optional<std::uint32_t> walk(std::uint64_t target, bool from_utf16) const noexcept;

  std::string_view text_;
  std::uint32_t byte_length_ = 0;
  std::uint32_t utf16_length_ = 0;
  std::vector<Checkpoint> checkpoints_;  // empty for an ASCII text
};

}  // namespace vk::payloads
