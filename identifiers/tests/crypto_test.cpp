/*
 * Tests the Keccak-256 hash against known digests and then the wallet address checks: Ethereum,
 * the two Bitcoin encodings, and the combined spec that takes any of the three. The hash comes
 * first because the mixed-case Ethereum checksum is computed from it, so when both fail the hash
 * is the place to start. Address rows go through the shared accepts and refuses helpers, which
 * look a spec up by id and compare the compact text or the exact refusal. The tests share no state
 * and can run in any order.
 */
#include "keccak.hpp"
#include "test_support.hpp"

using namespace vk::identifiers;
using namespace vk::identifiers::testing;
using K = IdentifierErrorKind;

namespace {

// Writes the digest as 64 lower-case hex digits, the form in which digests are published, so a
// mismatch can be compared by eye.
std::string hex(const std::array<std::uint8_t, 32>& d) {
  static const char* k = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    // High half of the byte first, then the low half: 0xc5 gives 'c' and then '5'. Swapping these
    // two lines would reverse each pair.
    out.push_back(k[b >> 4]);
    out.push_back(k[b & 15]);
  }
  return out;
}

// These are digests of the original Keccak padding, which Ethereum uses, not of SHA3-256; the two
// differ for the same input.
TEST(Keccak256, PublishedDigests) {
  EXPECT_EQ(hex(keccak256("")), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(hex(keccak256("abc")), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
  EXPECT_EQ(hex(keccak256("The quick brown fox jumps over the lazy dog")),
            "4d741b6f1eb29cb2a9b9911c82f56fa8d73b04959d3d9d222895df6c0b28aa15");
}

// The sponge takes in 136 bytes per block, so the lengths sit at the edges: 135 and 271 leave one
// free byte in the last block, 136 and 272 leave none. Length 0 is a block of padding alone.
TEST(Keccak256, SpongeAgreesWithSha3AtBlockEdges) {
  // With the SHA3 domain byte the same sponge must give the published SHA3-256
  // digests; 135 bytes put both padding bits into one byte, 136 need a whole
  // padding block.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {135, "8094bb53c44cfb1e67b7c30447f9a1c33696d2463ecc1d9c92538913392843c9"},
      {136, "3fc5559f14db8e453a0a3091edbd2bc25e11528d81c66fa570a4efdcc2695ee1"},
      {271, "e79e5c6fef1bb5fdea2717ca27e88399e9b64699d1b3eb8e30f314fa055214e8"},
      {272, "a490357b9b3fb39d0a89a117734e5b020b1f33c7bf3fa3575c396425432003d3"},
  };
  for (const auto& [n, digest] : cases) EXPECT_EQ(hex(keccak_sponge_256(std::string(n, 'a'), 0x06)), digest) << n;
  // Guards the domain byte: if keccak256 passed 0x06 as well, both calls would give the same
  // digest and Ethereum checksums would be wrong.
  EXPECT_NE(hex(keccak256("")), hex(keccak_sponge_256("", 0x06)));
}

// Letter case carries the EIP-55 checksum. An address whose letters are all of one case has none
// and is accepted as it is; once cases are mixed, each letter must have the case the hash asks
// for. The compact form is lower case, so different spellings of one address compare equal.
TEST(CryptoEth, ChecksumCaseRules) {
  const std::pair<std::string_view, std::string_view> valid[] = {
      {"0xde709f2102306220921060314715629080e2fb77", "0xde709f2102306220921060314715629080e2fb77"},
      {"0xDE709F2102306220921060314715629080E2FB77", "0xde709f2102306220921060314715629080e2fb77"},
      {"0X52908400098527886E0F7030069857D2E4169EE7", "0x52908400098527886e0f7030069857d2e4169ee7"},
      {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed"},
      {"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359", "0xfb6916095ca1df60bb79ce92ce3ea74c37c5d359"},
      {"0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xdbf03b407c01e7cd3cbea99509d93f8dddc8c6fb"},
      {"0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb", "0xd1220a0cf47c7b9be7a2e6ba89f429762e7b9adb"},
      {"0xde70 9f21 0230 6220 9210 6031 4715 6290 80e2 fb77", "0xde709f2102306220921060314715629080e2fb77"},
  };
  for (const auto& [v, c] : valid) EXPECT_TRUE(accepts("crypto.eth", v, c));
  // The first two rows change the case of a single letter in a valid address, at the end and near
  // the start, which is enough to break the checksum. The next two are 41 and 43 characters long.
  const std::pair<std::string_view, Refusal> invalid[] = {
      {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD", {K::InvalidChecksum, "Ethereum address fails EIP-55 checksum validation"}},
      {"0x5AAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", {K::InvalidChecksum, "Ethereum address fails EIP-55 checksum validation"}},
      {"0xde709f2102306220921060314715629080e2fb7", {K::InvalidLength, "Ethereum address must be 42 characters"}},
      {"0xde709f2102306220921060314715629080e2fb777", {K::InvalidLength, "Ethereum address must be 42 characters"}},
      {"0yde709f2102306220921060314715629080e2fb77", {K::InvalidFormat, "Ethereum address must be 0x followed by 40 hexadecimal characters"}},
      {"0xge709f2102306220921060314715629080e2fb77", {K::InvalidFormat, "Ethereum address must be 0x followed by 40 hexadecimal characters"}},
  };
  for (const auto& [v, want] : invalid) EXPECT_TRUE(refuses("crypto.eth", v, want));
}

// The character after "bc1" is the witness version: q is 0, p is 1, z is 2 and s is 16. Version 0
// needs the Bech32 checksum and later versions need Bech32m, so the version must be read before it
// is known which constant the checksum has to match.
TEST(CryptoBech32, Bip173AndBip350Vectors) {
  const std::pair<std::string_view, std::string_view> valid[] = {
      {"bc7ds232y7avnbmao0w8f2madjrot0d0ny3ho3h1i7", "bc7ds232y7avnbmao0w8f2madjrot0d0ny3ho3h1i7"},
      {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", "bc7ds232y7avnbmao0w8f2madjrot0d0ny3ho3h1i7"},
      {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3",
       "bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3"},
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0",
       "bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0"},
      {"BC1SW50QGDZ25J", "bc1sw50qgdz25j"},
      {"bc1zqqqsyqcyq5rqwzqfpg9scrgwpueg4w7z", "bc1zqqqsyqcyq5rqwzqfpg9scrgwpueg4w7z"},  // version 2, 16 bytes
  };
  for (const auto& [v, c] : valid) EXPECT_TRUE(accepts("crypto.btcbech32", v, c));
  // Shared by the rows below. Format covers mixed case, bad characters and text that is too short;
  // component covers a foreign prefix or a program size the version does not allow.
  const Refusal format{K::InvalidFormat, "Bitcoin Bech32 address has an invalid format"};
  const Refusal component{K::InvalidComponent, "Bitcoin Bech32 address has an unsupported component"};
  const Refusal checksum{K::InvalidChecksum, "Bitcoin Bech32 address fails checksum validation"};
  // The "ltc1" row is a valid "bc1" address with its prefix exchanged. The checksum covers the
  // prefix, so it no longer fits either, yet the refusal expected is the component one: the prefix
  // is judged first.
  const std::pair<std::string_view, Refusal> invalid[] = {
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3T4", format},
      {"tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7", component},
      {"ltc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", component},
      {"bc1qw508d", format},
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3b4", format},  // 'b' is not a Bech32 character
      // Version 1 with a Bech32 checksum instead of Bech32m.
      {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", checksum},
      // Version 0 with a Bech32m checksum.
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", checksum},
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t5", checksum},
      // Version 0 with a 16-byte program.
      {"bc1qqqqsyqcyq5rqwzqfpg9scrgwpuk7nx3h", component},
      // Version 1 with a 32-byte program and a Bech32 checksum.
      {"bc1pqqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0sagmhkq", checksum},
  };
  for (const auto& [v, want] : invalid) EXPECT_TRUE(refuses("crypto.btcbech32", v, want)) << v;
}

// Upper and lower case are different digits in Base58, so the compact form must keep the case. A
// decoded address has 25 bytes: one for the version, twenty of hash and four of checksum.
TEST(CryptoBase58, LegacyAddresses) {
  EXPECT_TRUE(accepts("crypto.btcbase58", "1BucxBSBXeVPcsayWYwqbG27c11GYFcliU", "1BucxBSBXeVPcsayWYwqbG27c11GYFcliU"));
  EXPECT_TRUE(accepts("crypto.btcbase58", "3J66n2InPM88EMiNovmneyfrIpcuLlXBOb", "3J66n2InPM88EMiNovmneyfrIpcuLlXBOb"));
  EXPECT_TRUE(accepts("crypto.btcbase58", "1A1jG0mN6GMbkx5HHJUkXI4BAyf8IvknDg", "1A1jG0mN6GMbkx5HHJUkXI4BAyf8IvknDg"));
  // Twenty zero bytes of hash: every leading "1" is a zero byte.
  EXPECT_TRUE(accepts("crypto.btcbase58", "1111111111111111111114oLvT2", "1111111111111111111114oLvT2"));
  // "0" and "l" are not in the Base58 alphabet. Text length and decoded length are separate rules:
  // each leading "1" decodes to one zero byte, so a run of ones long enough for the first rule is
  // too long for the second. A leading "3" does not settle the version byte, hence the separate
  // version row.
  const std::pair<std::string_view, Refusal> invalid[] = {
      {"1BoatSLRHtKNngkdXEeobR76b53LETtpy", {K::InvalidChecksum, "Bitcoin Base58Check address fails checksum validation"}},
      {"1BoatSLRHtKNngkdXEeobR76b53LETtpyU", {K::InvalidChecksum, "Bitcoin Base58Check address fails checksum validation"}},
      {"1BoatSLRHtKNngkdXEeobR76b53LETtpy0", {K::InvalidFormat, "Bitcoin Base58Check address contains invalid characters"}},
      {"1BoatSLRHtKNngkdXEeobR76b53LETtpyl", {K::InvalidFormat, "Bitcoin Base58Check address contains invalid characters"}},
      {"2BoatSLRHtKNngkdXEeobR76b53LETtpyT", {K::InvalidComponent, "Bitcoin Base58Check address must start with 1 or 3"}},
      {"1Boat", {K::InvalidLength, "Bitcoin Base58Check address must be 26-35 characters"}},
      {"1BucxBSBXeVPcsayWYwqbG27c11GYFcliUTT", {K::InvalidLength, "Bitcoin Base58Check address must be 26-35 characters"}},
      {"11111111111111111111111111", {K::InvalidLength, "Bitcoin Base58Check address decoded payload must be 25 bytes"}},
      {"3R2e7gNMbRpjEZu5DCiLWBH8siHBC8immQ", {K::InvalidComponent, "Bitcoin Base58Check address has an unsupported version"}},
      {"3zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", {K::InvalidLength, "Bitcoin Base58Check address decoded payload must be 25 bytes"}},
  };
  for (const auto& [v, want] : invalid) EXPECT_TRUE(refuses("crypto.btcbase58", v, want)) << v;
}

// The combined spec returns the compact form of whichever kind matched: lower case for Ethereum
// and Bech32, unchanged for Base58.
TEST(CryptoWallet, AcceptsAnyOfTheThree) {
  EXPECT_TRUE(accepts("crypto.wallet", "0xDE709F2102306220921060314715629080E2FB77",
                      "0xde709f2102306220921060314715629080e2fb77"));
  EXPECT_TRUE(accepts("crypto.wallet", "BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4",
                      "bc7ds232y7avnbmao0w8f2madjrot0d0ny3ho3h1i7"));
  EXPECT_TRUE(accepts("crypto.wallet", "1BucxBSBXeVPcsayWYwqbG27c11GYFcliU", "1BucxBSBXeVPcsayWYwqbG27c11GYFcliU"));
  EXPECT_TRUE(refuses("crypto.wallet", "hello", {K::InvalidFormat, "Unsupported cryptocurrency wallet address"}));
  const IdentifierSpec& w = spec_of("crypto.wallet");
  // Text that matches no wallet kind is merely trimmed at both ends, and its inner space stays.
  // The Base58 spec differs: it removes inner spaces too.
  EXPECT_EQ(w.compact("  hello world \t"), "hello world");
  EXPECT_EQ(w.format(" 0xDE709F2102306220921060314715629080E2FB77 "), "0xde709f2102306220921060314715629080e2fb77");
  EXPECT_EQ(spec_of("crypto.btcbase58").compact(" 1Boat SLRH "), "1BoatSLRH");
  // Formatting needs no valid address: this fragment is lowered and its hyphen stays.
  EXPECT_EQ(spec_of("crypto.eth").format("0xAB-CD"), "0xab-cd");
}

}  // namespace
