#include "lz4_block.hpp"

#include <cstring>

#include <lz4.h>

namespace vk::packages {

namespace {

constexpr std::size_t kMinMatch = 4;
// Copies of this many bytes may overshoot their length where the buffers allow.
constexpr std::size_t kWildCopy = 16;
// The short-sequence path needs this much input after the token (14
// literals, the offset, and at least 2 bytes after a match) and this much
// output room (14 literals, 18 match bytes and one chunk of overshoot).
constexpr std::size_t kShortcutInput = 32;
constexpr std::size_t kShortcutOutput = 64;

std::unexpected<Lz4Error> fail(Lz4Error error) { return std::unexpected(error); }

std::unexpected<Lz4Error> output_too_small(std::size_t capacity, std::uint64_t needed) {
  return fail(Lz4Error::output_too_small(capacity, needed));
}

std::unexpected<Lz4Error> expected_another_byte() { return fail(Lz4Error::missing_byte()); }

// Adds the extension bytes of a length whose nibble was 15: each byte is
// added, and a byte of 255 means another follows.
bool read_extension(std::span<const std::uint8_t> in, std::size_t& pos, std::uint64_t& length) {
  for (;;) {
    if (pos >= in.size()) return false;
    const std::uint8_t b = in[pos++];
    length += b;
    if (b != 255) return true;
  }
}

// Copies `match` bytes from `offset` bytes back. Fixed-size chunks where
// the output has room for their overshoot (the bytes past the match are
// written again later or cut off); no chunk reads bytes it is itself
// writing. Byte by byte near the end of the output.
void copy_match(std::uint8_t* dst, std::size_t offset, std::size_t match, std::size_t room) noexcept {
  const std::uint8_t* src = dst - offset;
  if (offset >= kWildCopy && match + kWildCopy <= room) {
    for (std::size_t i = 0; i < match; i += kWildCopy) std::memcpy(dst + i, src + i, kWildCopy);
  } else if (offset >= 8 && match + 8 <= room) {
    for (std::size_t i = 0; i < match; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (match + 8 <= room) {
    // A run of period `offset` < 8: the first 8 bytes one by one, then
    // 8-byte chunks from a whole number of periods back (at least 8 bytes).
    for (std::size_t i = 0; i < 8; ++i) dst[i] = src[i];
    const std::size_t back = offset * ((8 + offset - 1) / offset);
    for (std::size_t i = 8; i < match; i += 8) std::memcpy(dst + i, dst + i - back, 8);
  } else if (offset >= match) {
    std::memcpy(dst, src, match);
  } else {
    for (std::size_t i = 0; i < match; ++i) dst[i] = src[i];
  }
}

}  // namespace

std::string Lz4Error::message() const {
  switch (kind_) {
    case Kind::MissingByte: return "expected another byte, found none";
    case Kind::LiteralOutOfBounds: return "literal is out of bounds of the input";
    case Kind::ZeroOffset: return "0 is not a valid match offset";
    case Kind::OffsetBeforeOutput: return "the offset to copy is not contained in the decompressed buffer";
    case Kind::OutputTooSmall: {
      const OutputSize& v = std::get<OutputSize>(values_);
      return "provided output is too small for the decompressed data, actual " + std::to_string(v.capacity) +
             ", expected " + std::to_string(v.needed);
    }
  }
  return {};
}

std::expected<std::size_t, Lz4Error> lz4_decode_block(std::span<const std::uint8_t> in,
                                                      std::span<std::uint8_t> out) {
  std::size_t ip = 0;
  std::size_t op = 0;
  if (in.empty()) return expected_another_byte();
  for (;;) {
    const std::uint8_t token = in[ip++];
    // Short sequences far from both ends: at most 14 literals and a match of
    // at most 18 bytes from 16 or more bytes back, copied in fixed-size
    // chunks whose overshoot stays inside both buffers. Every check of the
    // general path below holds here by construction, except the offset's.
    if ((token >> 4) < 15 && (token & 0x0F) < 15 && in.size() - ip >= kShortcutInput &&
        out.size() - op >= kShortcutOutput) {
      const std::size_t literals = token >> 4;
      std::memcpy(out.data() + op, in.data() + ip, kWildCopy);
      ip += literals;
      op += literals;
      const std::size_t offset = std::size_t{in[ip]} | std::size_t{in[ip + 1]} << 8;
      if (offset >= kWildCopy && offset <= op) {
        ip += 2;
        std::uint8_t* dst = out.data() + op;
        std::memcpy(dst, dst - offset, kWildCopy);
        std::memcpy(dst + kWildCopy, dst - offset + kWildCopy, kWildCopy);
        op += (token & 0x0F) + kMinMatch;
        continue;  // at least 2 input bytes remain
      }
      // Other offsets (including the invalid ones) take the general path
      // from the match on.
      ip += 2;
      const std::size_t match = (token & 0x0F) + kMinMatch;
      if (offset == 0) return fail(Lz4Error::zero_offset());
      if (offset > op) return fail(Lz4Error::offset_before_output());
      copy_match(out.data() + op, offset, match, out.size() - op);
      op += match;
      continue;
    }
    std::uint64_t literals = token >> 4;
    if (literals == 15 && !read_extension(in, ip, literals)) return expected_another_byte();
    if (literals > in.size() - ip) return fail(Lz4Error::literal_out_of_bounds());
    if (literals > out.size() - op) return output_too_small(out.size(), op + literals);
    if (literals <= kWildCopy && in.size() - ip >= kWildCopy && out.size() - op >= kWildCopy)
      std::memcpy(out.data() + op, in.data() + ip, kWildCopy);  // short runs: one fixed-size copy
    else if (literals > 0)  // an empty output has no buffer to copy into
      std::memcpy(out.data() + op, in.data() + ip, literals);
    ip += literals;
    op += literals;
    if (ip == in.size()) return op;  // the last sequence has no match

    if (in.size() - ip < 2) return expected_another_byte();
    const std::size_t offset = std::size_t{in[ip]} | std::size_t{in[ip + 1]} << 8;
    ip += 2;
    std::uint64_t match = (token & 0x0F);
    if (match == 15 && !read_extension(in, ip, match)) return expected_another_byte();
    match += kMinMatch;
    if (offset == 0) return fail(Lz4Error::zero_offset());
    if (offset > op) return fail(Lz4Error::offset_before_output());
    if (match > out.size() - op) return output_too_small(out.size(), op + match);
    copy_match(out.data() + op, offset, static_cast<std::size_t>(match), out.size() - op);
    op += match;
    if (ip == in.size()) return expected_another_byte();  // a block ends with literals
  }
}

std::vector<std::uint8_t> lz4_compress_block(std::span<const std::uint8_t> input) {
  const std::uint64_t capacity = static_cast<std::uint64_t>(input.size()) * 110 / 100 + 20;
  std::vector<std::uint8_t> out(capacity);
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                           reinterpret_cast<char*>(out.data()), static_cast<int>(input.size()),
                                           static_cast<int>(capacity));
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace vk::packages
