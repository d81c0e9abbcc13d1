// Keccak-256 as Ethereum uses it: the original Keccak padding with domain
// byte 0x01 (not the 0x06 of SHA3-256), rate 136 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vk::identifiers {

std::array<std::uint8_t, 32> keccak256(std::string_view bytes);

// The same sponge with another domain byte: 0x06 gives SHA3-256, which lets
// tests compare the sponge with a second, independent implementation.
std::array<std::uint8_t, 32> keccak_sponge_256(std::string_view bytes, std::uint8_t domain);

}  // namespace vk::identifiers
