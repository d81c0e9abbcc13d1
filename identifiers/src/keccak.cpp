/*
 * Hashes a byte string to 32 bytes with the Keccak sponge. Input is XORed into a 25-lane state one
 * 136-byte block at a time, with the permutation run after each block; the remainder, possibly
 * empty, is padded and absorbed the same way. The digest is then read from the front of the state.
 */
#include "keccak.hpp"

#include <cstring>

namespace vk::identifiers {

namespace {

constexpr std::uint64_t kRoundConstants[24] = {
    0x0000000000000001ull, 0x0000000000008082ull, 0x800000000000808Aull, 0x8000000080008000ull,
    0x000000000000808Bull, 0x0000000080000001ull, 0x8000000080008081ull, 0x8000000000008009ull,
    0x000000000000008Aull, 0x0000000000000088ull, 0x0000000080008009ull, 0x000000008000000Aull,
    0x000000008000808Bull, 0x800000000000008Bull, 0x8000000000008089ull, 0x8000000000008003ull,
    0x8000000000008002ull, 0x8000000000000080ull, 0x000000000000800Aull, 0x800000008000000Aull,
    0x8000000080008081ull, 0x8000000000008080ull, 0x0000000080000001ull, 0x8000000080008008ull};

// Rotation offsets and lane order of the combined rho and pi steps.
constexpr int kRho[24] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 2, 14, 27, 41, 56, 8, 25, 43, 62, 18, 39, 61, 20, 44};
constexpr int kPi[24] = {10, 7, 11, 17, 18, 3, 5, 16, 8, 21, 24, 4, 15, 23, 19, 13, 12, 2, 20, 14, 22, 9, 6, 1};

// n must be 1 to 63, since a shift by 64 is undefined; kRho and the fixed 1 below keep to that.
std::uint64_t rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

void keccak_f1600(std::uint64_t st[25]) {
  for (int round = 0; round < 24; ++round) {
    std::uint64_t c[5];
    for (int x = 0; x < 5; ++x) c[x] = st[x] ^ st[x + 5] ^ st[x + 10] ^ st[x + 15] ^ st[x + 20];
    for (int x = 0; x < 5; ++x) {
      std::uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) st[y + x] ^= d;
    }
    // Lanes move along one cycle from lane 1, with t carrying the value just displaced. Lane 0
    // neither moves nor rotates in this step, so kPi leaves it out.
    std::uint64_t t = st[1];
    for (int i = 0; i < 24; ++i) {
      int j = kPi[i];
      std::uint64_t next = st[j];
      st[j] = rotl(t, kRho[i]);
      t = next;
    }
    for (int y = 0; y < 25; y += 5) {
      // Each lane mixes with the old values of the next two in its row, so the row is copied
      // before being overwritten.
      std::uint64_t row[5];
      for (int x = 0; x < 5; ++x) row[x] = st[y + x];
      for (int x = 0; x < 5; ++x) st[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    st[0] ^= kRoundConstants[round];
  }
}

// Lanes are little-endian byte sequences.
void xor_block(std::uint64_t st[25], const std::uint8_t* block, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) st[i / 8] ^= static_cast<std::uint64_t>(block[i]) << (8 * (i % 8));
}

}  // namespace

std::array<std::uint8_t, 32> keccak_sponge_256(std::string_view bytes, std::uint8_t domain) {
  constexpr std::size_t kRate = 136;
  std::uint64_t st[25] = {};
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= kRate) {
    xor_block(st, p, kRate);
    keccak_f1600(st);
    p += kRate;
    n -= kRate;
  }
  // Here n is below 136, so a padding byte fits; input that ends on a block boundary gets a block
  // of padding alone. At n = 135 both marks share one byte, and XOR joins 0x01 and 0x80 to 0x81.
  std::uint8_t last[kRate] = {};
  std::memcpy(last, p, n);
  last[n] ^= domain;
  last[kRate - 1] ^= 0x80;
  xor_block(st, last, kRate);
  keccak_f1600(st);
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(st[i / 8] >> (8 * (i % 8)));
  return out;
}

std::array<std::uint8_t, 32> keccak256(std::string_view bytes) { return keccak_sponge_256(bytes, 0x01); }

}  // namespace vk::identifiers
