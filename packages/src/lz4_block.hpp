// The raw LZ4 block format (no frame, no size prefix, no checksum): a block
// is a run of sequences, each a token byte (literal length in the high
// nibble, match length - 4 in the low one; 15 means extension bytes follow),
// the literals, then a 2-byte little-endian match offset and the match. The
// last sequence stops after its literals.
//
//   std::vector<std::uint8_t> out(declared_length);
//   auto produced = lz4_decode_block(stored, out);   // Lz4Error on failure
//   out.resize(*produced);
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vk::packages {

// Why a block did not decode. Only OutputTooSmall carries values; message()
// is the text a package error quotes.
//
//   Lz4Error::output_too_small(2, 3).message();
//   // "provided output is too small for the decompressed data, actual 2, expected 3"
class Lz4Error {
 public:
  enum class Kind : std::uint8_t {
    MissingByte,         // None: the block ended inside a sequence
    LiteralOutOfBounds,  // None: literals run past the end of the block
    ZeroOffset,          // None: a match offset of 0
    OffsetBeforeOutput,  // None: a match offset reaching before the first output byte
    OutputTooSmall,      // OutputSize
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct OutputSize {
    std::uint64_t capacity = 0;  // bytes the output holds
    std::uint64_t needed = 0;    // bytes the block had produced by the sequence that did not fit
    friend bool operator==(const OutputSize&, const OutputSize&) = default;
  };
  using Values = std::variant<None, OutputSize>;

  static Lz4Error missing_byte() { return {Kind::MissingByte, None{}}; }
  static Lz4Error literal_out_of_bounds() { return {Kind::LiteralOutOfBounds, None{}}; }
  static Lz4Error zero_offset() { return {Kind::ZeroOffset, None{}}; }
  static Lz4Error offset_before_output() { return {Kind::OffsetBeforeOutput, None{}}; }
  static Lz4Error output_too_small(std::uint64_t capacity, std::uint64_t needed) {
    return {Kind::OutputTooSmall, OutputSize{capacity, needed}};
  }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const Lz4Error&, const Lz4Error&) = default;

 private:
  Lz4Error(Kind kind, Values values) : kind_(kind), values_(values) {}

  Kind kind_;
  Values values_;
};

// Decodes one block into `out`, whose size is the most the block may
// produce; returns the number of bytes produced (possibly fewer). Every
// length and offset is checked against the input and the output before use.
std::expected<std::size_t, Lz4Error> lz4_decode_block(std::span<const std::uint8_t> block,
                                                      std::span<std::uint8_t> out);

// One LZ4 block of `input` (liblz4), in a buffer of the writer's worst-case
// size input * 110 / 100 + 20 cut down to the compressed length. `input`
// must be below 2^31 bytes (callers hold the package limit).
std::vector<std::uint8_t> lz4_compress_block(std::span<const std::uint8_t> input);

}  // namespace vk::packages
