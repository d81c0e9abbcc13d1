// The raw LZ4 block format (no frame, no size prefix, no checksum): a block
// is a run of sequences, each a token byte (literal length in the high
// nibble, match length - 4 in the low one; 15 means extension bytes follow),
// the literals, then a 2-byte little-endian match offset and the match. The
// last sequence stops after its literals.
//
//   std::vector<std::uint8_t> out(declared_length);
//   auto produced = lz4_decode_block(stored, out);   // error text on failure
//   out.resize(*produced);
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vk::packages {

// Decodes one block into `out`, whose size is the most the block may
// produce; returns the number of bytes produced (possibly fewer). Every
// length and offset is checked against the input and the output before use.
std::expected<std::size_t, std::string> lz4_decode_block(std::span<const std::uint8_t> block,
                                                         std::span<std::uint8_t> out);

// One LZ4 block of `input` (liblz4), in a buffer of the writer's worst-case
// size input * 110 / 100 + 20 cut down to the compressed length. `input`
// must be below 2^31 bytes (callers hold the package limit).
std::vector<std::uint8_t> lz4_compress_block(std::span<const std::uint8_t> input);

}  // namespace vk::packages
