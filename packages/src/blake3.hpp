// BLAKE3 (unkeyed hash, 32-byte output) of a byte range in one call.
//
//   Blake3Digest d = blake3_hash(payload);
//
// The digest guards a package against corruption in transit; it is not a
// security control (anyone can recompute it), so every reader after it still
// validates its input completely.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vk::packages {

using Blake3Digest = std::array<std::uint8_t, 32>;

Blake3Digest blake3_hash(std::span<const std::uint8_t> input) noexcept;

// The digest of `prefix` followed by `input`, without joining them.
Blake3Digest blake3_hash(std::uint8_t prefix, std::span<const std::uint8_t> input) noexcept;

}  // namespace vk::packages
