// The encrypted session archive: the state JSON under XChaCha20-Poly1305 with
// the 41-byte header as associated data, so every header byte is
// authenticated.
//
//   offset 0  "VLKRSESS"            8 bytes
//   offset 8  version, big-endian   4 bytes (1)
//   offset 12 algorithm             1 byte  (1 = XChaCha20-Poly1305)
//   offset 13 nonce                 24 bytes, fresh per archive
//   offset 37 payload length, BE    4 bytes (plaintext length + 16)
//   offset 41 ciphertext, then the 16-byte tag
#include <array>
#include <cstring>

#include <sodium.h>

#include <vk/core/sessions.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'L', 'K', 'R', 'S', 'E', 'S', 'S'};
constexpr std::uint32_t kArchiveVersion = 1;
constexpr std::uint8_t kAlgorithmXChaCha20Poly1305 = 1;
constexpr std::size_t kNonceOffset = 13;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kLengthOffset = 37;
// The header offsets are fixed by the format while the sizes come from libsodium. A mismatch stops
// the build instead of shifting the layout.
static_assert(kNonceBytes == 24 && kNonceOffset + kNonceBytes == kLengthOffset);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == kArchiveTagBytes);
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == kArchiveKeyBytes);

// The static makes initialization run once, even with concurrent first calls. sodium_init returns
// 1 when the library is already set up, so any value from 0 up is success.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Shifts make the stored order independent of the host: the value 116 is written as 0, 0, 0, 116.
void put_u32_be(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Each byte is widened to an unsigned 32-bit value first; a plain byte would promote to signed
// int, and shifting it by 24 could reach the sign bit.
std::uint32_t get_u32_be(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
         std::uint32_t{in[3]};
}

// A key copy that is overwritten with zeros however the call ends.
class KeyCopy {
 public:
  // The fixed extent of the span makes the key length part of the type, so no length check is
  // needed here.
  explicit KeyCopy(std::span<const std::uint8_t, kArchiveKeyBytes> key) {
    std::memcpy(bytes_.data(), key.data(), kArchiveKeyBytes);
  }
  // Unlike a plain memset before the end of a lifetime, sodium_memzero is not optimized away.
  ~KeyCopy() { sodium_memzero(bytes_.data(), bytes_.size()); }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;
  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<std::uint8_t, kArchiveKeyBytes> bytes_{};
};

}  // namespace

// Clears the whole capacity, since bytes of earlier, longer content may lie past the current size.
// Buffers the string gave up in earlier reallocations are out of reach. The string ends empty, so
// wiping it again does no harm.
void wipe_string(std::string& secret) noexcept {
  if (secret.capacity() > 0) sodium_memzero(secret.data(), secret.capacity());
  std::string().swap(secret);
}

std::expected<std::vector<std::uint8_t>, CoreError> encrypt_session_archive(
    std::string_view plaintext, std::span<const std::uint8_t, kArchiveKeyBytes> key) {
  KeyCopy key_copy(key);
  std::array<std::uint8_t, kNonceBytes> nonce{};
  // The nonce must come from a working random source, so a failed library start ends the call
  // before one is drawn.
  if (!sodium_ready()) return std::unexpected(CoreError::archive_randomness());
  randombytes_buf(nonce.data(), nonce.size());
  // Checked before the length is narrowed to the 32-bit header field.
  if (plaintext.size() > kMaxSessionStateBytes)
    return std::unexpected(CoreError::invalid_archive("session state exceeds the maximum archive payload length"));

  // Sized once for header, ciphertext and tag. A plaintext of 100 bytes makes 41 + 100 + 16 = 157
  // bytes, with 116 in the length field.
  std::vector<std::uint8_t> archive(kArchiveHeaderBytes + plaintext.size() + kArchiveTagBytes);
  std::memcpy(archive.data(), kMagic.data(), kMagic.size());
  put_u32_be(archive.data() + 8, kArchiveVersion);
  archive[12] = kAlgorithmXChaCha20Poly1305;
  std::memcpy(archive.data() + kNonceOffset, nonce.data(), nonce.size());
  put_u32_be(archive.data() + kLengthOffset, static_cast<std::uint32_t>(plaintext.size() + kArchiveTagBytes));

  unsigned long long written = 0;
  // The header must be complete by now, because it is read here as associated data; changing a
  // header byte afterwards would make decryption fail. The null argument is the secret nonce,
  // which this algorithm does not use.
  int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(
      archive.data() + kArchiveHeaderBytes, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
      plaintext.size(), archive.data(), kArchiveHeaderBytes, nullptr, nonce.data(), key_copy.data());
  if (rc != 0 || written != plaintext.size() + kArchiveTagBytes)
    return std::unexpected(CoreError::archive_encrypt());
  return archive;
}

std::expected<std::string, CoreError> decrypt_session_archive(
    std::span<const std::uint8_t> archive, std::span<const std::uint8_t, kArchiveKeyBytes> key) {
  KeyCopy key_copy(key);
  // Comes first because the checks below read at fixed header offsets.
  if (archive.size() < kArchiveHeaderBytes)
    return std::unexpected(CoreError::invalid_archive("archive header is truncated"));
  if (std::memcmp(archive.data(), kMagic.data(), kMagic.size()) != 0)
    return std::unexpected(CoreError::invalid_archive("archive magic does not match"));
  // Version and algorithm are read before the tag is verified, so that an unsupported archive gets
  // its own error instead of an authentication failure.
  std::uint32_t version = get_u32_be(archive.data() + 8);
  if (version != kArchiveVersion) return std::unexpected(CoreError::unsupported_archive_version(version));
  if (archive[12] != kAlgorithmXChaCha20Poly1305)
    return std::unexpected(CoreError::unsupported_archive_algorithm(archive[12]));
  std::uint32_t payload = get_u32_be(archive.data() + kLengthOffset);
  // Keeps the unsigned subtraction that sizes the plaintext from wrapping. A payload of exactly 16
  // bytes is accepted and means an empty plaintext.
  if (payload < kArchiveTagBytes)
    return std::unexpected(CoreError::invalid_archive("archive payload is shorter than its tag"));
  // The sum is taken in 64 bits so that it cannot wrap. Equality rejects trailing bytes as well as
  // missing ones.
  if (archive.size() != std::uint64_t{payload} + kArchiveHeaderBytes)
    return std::unexpected(CoreError::invalid_archive("archive payload length does not match its header"));
  if (!sodium_ready()) return std::unexpected(CoreError::archive_authentication());

  // The tag is checked in constant time before anything is decrypted.
  std::string plaintext(payload - kArchiveTagBytes, '\0');
  unsigned long long length = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plaintext.data()), &length, nullptr,
      archive.data() + kArchiveHeaderBytes, payload, archive.data(), kArchiveHeaderBytes,
      archive.data() + kNonceOffset, key_copy.data());
  // A wrong key, an altered header and a damaged ciphertext all end here with the same error.
  if (rc != 0) {
    wipe_string(plaintext);
    return std::unexpected(CoreError::archive_authentication());
  }
  if (!unicode::is_valid_utf8(plaintext)) {
    wipe_string(plaintext);
    return std::unexpected(CoreError::invalid_archive("decrypted session state is not valid UTF-8"));
  }
  return plaintext;
}

}  // namespace vk::core
