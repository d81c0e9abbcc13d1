// BLAKE3 against the published test vectors (input byte i is i mod 251; the
// first 32 bytes of each extended output are the default digest), and the
// prefixed form against hashing the joined bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blake3.hpp"

namespace vk::packages {
namespace {

// One published case: the number of pattern bytes to hash and the expected digest as 64 lowercase
// hex digits.
struct Vector {
  std::size_t length;
  const char* hex;
};

// BLAKE3 hashes in chunks of 1024 bytes, so most lengths sit on a chunk boundary or one byte past
// it: 1024 fills one chunk and 1025 opens a second. The last two are 31 and 100 whole chunks.
constexpr Vector kPublished[] = {
    {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {4096, "015094013f57a5277b59d8475c0501042c0b642e531b0a1c8f58d2163229e969"},
    {4097, "9b4052b38f1c5fc8b1f9ff7ac7b27cd242487b3d890d15c96a1c25b8aa0fb995"},
    {5120, "9cadc15fed8b5d854562b26a9536d9707cadeda9b143978f319ab34230535833"},
    {5121, "628bd2cb2004694adaab7bbd778a25df25c47b9d4155a55f8fbd79f2fe154cff"},
    {6144, "3e2e5b74e048f3add6d21faab3f83aa44d3b2278afb83b80b3c35164ebeca205"},
    {6145, "f1323a8631446cc50536a9f705ee5cb619424d46887f3c376c695b70e0f0507f"},
    {7168, "61da957ec2499a95d6b8023e2b0e604ec7f6b50e80a9678b89d2628e99ada77a"},
    {7169, "a003fc7a51754a9b3c7fae0367ab3d782dccf28855a03d435f8cfe74605e7817"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {8193, "bab6c09cb8ce8cf459261398d2e7aef35700bf488116ceb94a36d0f5f1b7bc3b"},
    {16384, "f875d6646de28985646f34ee13be9a576fd515f76b5b0a26bb324735041ddde4"},
    {31744, "62b6960e1a44bcc1eb1a611a8d6235b6b4b78f32e7abc4fb4c6cdcce94895c47"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"}
};

// Writes the high nibble first, so byte 0xAF becomes "af"; lowercase is needed because the table
// is compared as text.
std::string hex(const Blake3Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The period of 251 does not divide 1024, so neighbouring chunks differ: the second one starts
// with 1024 % 251 = 20, not 0.
std::vector<std::uint8_t> pattern_input(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

TEST(Blake3, MatchesThePublishedVectors) {
  for (const Vector& v : kPublished) EXPECT_EQ(hex(blake3_hash(pattern_input(v.length))), v.hex) << v.length;
}

TEST(Blake3, PrefixedDigestEqualsTheDigestOfTheJoinedBytes) {
  // The prefix adds one byte, which moves the boundaries: a tail of 63 joins to a full 64-byte
  // block, and a tail of 1023 to exactly one chunk.
  for (std::size_t n : {0u, 1u, 63u, 64u, 1023u, 1024u, 2047u, 5000u, 20000u, 70001u}) {
    const auto tail = pattern_input(n);
    // The braces make a single byte of value 2, not two zero bytes.
    std::vector<std::uint8_t> joined{2};
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(blake3_hash(2, tail), blake3_hash(joined)) << n;
  }
}

}  // namespace
}  // namespace vk::packages
