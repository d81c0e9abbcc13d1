// Cryptocurrency wallet addresses: Ethereum (EIP-55 mixed-case checksum),
// Bitcoin segregated-witness (Bech32 and Bech32m) and Bitcoin legacy
// (Base58Check).
#include <nettle/sha2.h>

#include <algorithm>
#include <vector>

#include "core_ops.hpp"
#include "keccak.hpp"
#include "text.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

constexpr std::string_view kBech32Charset = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::string_view kBase58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::uint32_t kBech32Const = 1;
constexpr std::uint32_t kBech32mConst = 0x2BC830A3;

bool is_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// EIP-55: the case of each letter is a bit of the Keccak-256 digest of the
// lower-case address. All-lower and all-upper addresses carry no checksum.
bool eip55_case_ok(std::string_view h) {
  bool has_lower = std::any_of(h.begin(), h.end(), is_ascii_lower);
  bool has_upper = std::any_of(h.begin(), h.end(), is_ascii_upper);
  if (!has_lower || !has_upper) return true;
  auto digest = keccak256(ascii_lower(h));
  for (std::size_t j = 0; j < h.size() && j < 64; ++j) {
    char c = h[j];
    if (is_ascii_digit(c)) continue;
    std::uint8_t nibble = j % 2 == 0 ? digest[j / 2] >> 4 : digest[j / 2] & 0x0F;
    bool want_upper = nibble >= 8;
    if (want_upper != is_ascii_upper(c)) return false;
  }
  return true;
}

std::uint32_t bech32_polymod(const std::vector<std::uint8_t>& values) {
  static constexpr std::uint32_t kGen[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    std::uint32_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= kGen[i];
  }
  return chk;
}

std::optional<std::vector<std::uint8_t>> regroup_5_to_8_bits(std::span<const std::uint8_t> values) {
  std::uint32_t acc = 0;
  int bits = 0;
  std::vector<std::uint8_t> out;
  for (std::uint8_t v : values) {
    if (v > 31) return std::nullopt;
    acc = ((acc << 5) | v) & 0xFFF;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  if (bits >= 5 || (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> decode_base58(std::string_view text) {
  std::vector<std::uint8_t> number{0};  // least significant first
  for (char c : text) {
    auto pos = kBase58Alphabet.find(c);
    if (pos == std::string_view::npos) return std::nullopt;
    std::uint32_t carry = static_cast<std::uint32_t>(pos);
    for (auto& byte : number) {
      std::uint32_t t = byte * 58u + carry;
      byte = static_cast<std::uint8_t>(t & 0xFF);
      carry = t >> 8;
    }
    while (carry) {
      number.push_back(static_cast<std::uint8_t>(carry & 0xFF));
      carry >>= 8;
    }
  }
  std::vector<std::uint8_t> out;
  for (char c : text) {
    if (c != '1') break;
    out.push_back(0);
  }
  while (!number.empty() && number.back() == 0) number.pop_back();
  out.insert(out.end(), number.rbegin(), number.rend());
  return out;
}

bool base58check_checksum_ok(const std::vector<std::uint8_t>& payload) {
  std::uint8_t first[SHA256_DIGEST_SIZE], second[SHA256_DIGEST_SIZE];
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, 21, payload.data());
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, first);
  sha256_init(&ctx);
  sha256_update(&ctx, SHA256_DIGEST_SIZE, first);
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, second);
  return std::equal(second, second + 4, payload.begin() + 21);
}

}  // namespace

std::string compact_wallet_clean(std::string_view value) { return clean_identifier(value, kSepSpace); }
std::string compact_wallet_clean_lower(std::string_view value) { return to_lower(compact_wallet_clean(value)); }

ValidationResult validate_ethereum_address(std::string_view value) {
  std::string c = compact_wallet_clean(value);
  std::string l = to_lower(c);
  if (l.size() != 42) return std::unexpected(IdentifierError{K::InvalidLength, "Ethereum address must be 42 characters"});
  bool shape = c.size() == 42 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X') &&
               std::all_of(c.begin() + 2, c.end(), is_hex);
  if (!shape)
    return std::unexpected(IdentifierError{
        K::InvalidFormat, "Ethereum address must be 0x followed by 40 hexadecimal characters"});
  if (!eip55_case_ok(std::string_view(c).substr(2)))
    return std::unexpected(IdentifierError{K::InvalidChecksum, "Ethereum address fails EIP-55 checksum validation"});
  return l;
}

ValidationResult validate_bech32_address(std::string_view value) {
  static constexpr IdentifierError kFormat{K::InvalidFormat, "Bitcoin Bech32 address has an invalid format"};
  static constexpr IdentifierError kComponent{K::InvalidComponent,
                                              "Bitcoin Bech32 address has an unsupported component"};
  std::string c = compact_wallet_clean(value);
  std::string l = to_lower(c);
  if (std::any_of(c.begin(), c.end(), is_ascii_lower) && std::any_of(c.begin(), c.end(), is_ascii_upper))
    return std::unexpected(kFormat);
  if (!l.starts_with("bc1")) return std::unexpected(kComponent);
  if (l.size() < 14 || l.size() > 74) return std::unexpected(kFormat);
  std::vector<std::uint8_t> data;
  for (std::size_t i = 3; i < l.size(); ++i) {
    auto pos = kBech32Charset.find(l[i]);
    if (pos == std::string_view::npos) return std::unexpected(kFormat);
    data.push_back(static_cast<std::uint8_t>(pos));
  }
  std::uint8_t version = data[0];
  if (version > 16) return std::unexpected(kComponent);
  std::vector<std::uint8_t> expanded = {3, 3, 0, 2, 3};  // "bc" expanded: high bits, 0, low bits
  expanded.insert(expanded.end(), data.begin(), data.end());
  std::uint32_t want = version == 0 ? kBech32Const : kBech32mConst;
  if (bech32_polymod(expanded) != want)
    return std::unexpected(IdentifierError{K::InvalidChecksum, "Bitcoin Bech32 address fails checksum validation"});
  if (data.size() < 7) return std::unexpected(kComponent);
  auto program = regroup_5_to_8_bits(std::span(data).subspan(1, data.size() - 7));
  if (!program || program->size() < 2 || program->size() > 40 ||
      (version == 0 && program->size() != 20 && program->size() != 32))
    return std::unexpected(kComponent);
  return l;
}

ValidationResult validate_base58check_address(std::string_view value) {
  std::string c = compact_wallet_clean(value);
  if (c.size() < 26 || c.size() > 35)
    return std::unexpected(IdentifierError{K::InvalidLength, "Bitcoin Base58Check address must be 26-35 characters"});
  if (c[0] != '1' && c[0] != '3')
    return std::unexpected(IdentifierError{K::InvalidComponent, "Bitcoin Base58Check address must start with 1 or 3"});
  auto payload = decode_base58(c);
  if (!payload)
    return std::unexpected(IdentifierError{K::InvalidFormat, "Bitcoin Base58Check address contains invalid characters"});
  if (payload->size() != 25)
    return std::unexpected(
        IdentifierError{K::InvalidLength, "Bitcoin Base58Check address decoded payload must be 25 bytes"});
  if ((*payload)[0] != 0x00 && (*payload)[0] != 0x05)
    return std::unexpected(IdentifierError{K::InvalidComponent, "Bitcoin Base58Check address has an unsupported version"});
  if (!base58check_checksum_ok(*payload))
    return std::unexpected(IdentifierError{K::InvalidChecksum, "Bitcoin Base58Check address fails checksum validation"});
  return c;
}

ValidationResult validate_crypto_wallet(std::string_view value) {
  if (auto r = validate_ethereum_address(value)) return r;
  if (auto r = validate_bech32_address(value)) return r;
  if (auto r = validate_base58check_address(value)) return r;
  return std::unexpected(IdentifierError{K::InvalidFormat, "Unsupported cryptocurrency wallet address"});
}

std::string compact_crypto_wallet(std::string_view value) {
  if (auto r = validate_crypto_wallet(value)) return *r;
  return std::string(trim_white_space(value));
}

}  // namespace vk::identifiers
