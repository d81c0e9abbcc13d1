// SHA-256 of payload documents: external detection batches and raster
// requests name their document by its digest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::payloads {

inline constexpr std::size_t kSha256Bytes = 32;

std::array<std::uint8_t, kSha256Bytes> sha256(std::string_view bytes);
// The digest as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace vk::payloads
