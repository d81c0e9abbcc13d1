/*
 * Computes SHA-256 with Nettle, as raw bytes or as lowercase hexadecimal text made from them.
 */
#include "vk/payloads/digest.hpp"

#include <nettle/sha2.h>

namespace vk::payloads {

// sha256_digest fills an array of this size, so the two constants must agree.
static_assert(SHA256_DIGEST_SIZE == kSha256Bytes);

std::array<std::uint8_t, kSha256Bytes> sha256(std::string_view bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, kSha256Bytes> out{};
  sha256_digest(&ctx, out.size(), out.data());
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * kSha256Bytes);
  for (std::uint8_t b : sha256(bytes)) {
    // High half first: 0xAF gives "af".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace vk::payloads
