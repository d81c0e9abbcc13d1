// The encrypted session archive: layout, round trip, tampering, keys, and
// the encrypted restore with its checks in order.
#include <gtest/gtest.h>

#include <array>

#include <vk/core/sessions.hpp>

namespace vk::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives repeatable keys with varied bytes: seed 1 yields 1, 8, 15 and so on up to 218. The cast
// wraps larger sums modulo 256, and two different seeds differ in every byte.
std::array<std::uint8_t, 32> key_of(std::uint8_t seed) {
  std::array<std::uint8_t, 32> key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 7);
  return key;
}

// Written exactly as write_session_json would write it, without spaces and with its key order, so
// the round trip can compare text byte for byte. It is 67 bytes long.
const std::string kJson = R"({"schema_version":1,"session_id":"s_1","counters":{},"mappings":[]})";

// The default seed matches the key_of(1) that the tests use for opening.
Bytes archive_of(std::string_view json, std::uint8_t seed = 1) {
  auto key = key_of(seed);
  auto archive = encrypt_session_archive(json, key);
  EXPECT_TRUE(archive);
  return *archive;
}

// Returns an empty string on success, so comparing with "" asserts that the restore worked. The
// default id is the one in kJson.
std::string restore_error(const Bytes& archive, std::span<const std::uint8_t> key, std::string_view id = "s_1",
                          std::optional<std::uint32_t> observed = std::nullopt) {
  auto r = restore_encrypted_redaction_session(archive, key, id, observed);
  return r ? "" : r.error().message();
}

TEST(SessionArchive, LayoutAndRoundTrip) {
  auto key = key_of(1);
  Bytes a = archive_of(kJson);
  // The 57 extra bytes are a 41-byte header (8 magic, 4 version, 1 algorithm, 24 nonce, 4 payload
  // length) and a 16-byte tag. For kJson that gives 67 + 57 = 124.
  ASSERT_EQ(a.size(), kJson.size() + 57);
  EXPECT_EQ(std::string(a.begin(), a.begin() + 8), "VLKRSESS");
  // The version is stored with its high byte first, so 0, 0, 0, 1 is version 1; the last 1 is the
  // algorithm.
  EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 13), (Bytes{0, 0, 0, 1, 1}));
  // The payload length is also high byte first and covers ciphertext and tag but not the header:
  // 67 + 16 = 83.
  std::uint32_t payload = (a[37] << 24) | (a[38] << 16) | (a[39] << 8) | a[40];
  EXPECT_EQ(payload, kJson.size() + 16);
  EXPECT_EQ(*decrypt_session_archive(a, key), kJson);

  // A fresh nonce each time: different bytes, same plaintext.
  Bytes b = archive_of(kJson);
  EXPECT_NE(a, b);
  EXPECT_EQ(Bytes(a.begin() + 13, a.begin() + 37) == Bytes(b.begin() + 13, b.begin() + 37), false);
  EXPECT_EQ(*decrypt_session_archive(b, key), kJson);

  auto session = restore_encrypted_redaction_session(a, key, "s_1", std::nullopt);
  ASSERT_TRUE(session);
  EXPECT_EQ(*(*session)->to_plaintext_json(), kJson);
}

TEST(SessionArchive, EverySingleByteChangeIsRefused) {
  auto key = key_of(1);
  Bytes a = archive_of(kJson);
  // Flips the lowest bit of one byte at a time under the right key. The position decides which
  // check must answer: header fields with a fixed or computable value fail with their own message,
  // and the rest is left to authentication.
  for (std::size_t i = 0; i < a.size(); ++i) {
    Bytes t = a;
    t[i] ^= 0x01;
    std::string message = restore_error(t, key);
    if (i < 8) {
      EXPECT_EQ(message, "Invalid encrypted session archive: archive magic does not match") << i;
    } else if (i < 12) {
      // The number in the message depends on which of the four bytes changed, so the test compares
      // just the start.
      EXPECT_TRUE(message.starts_with("Unsupported encrypted session archive version: ")) << i;
    } else if (i == 12) {
      // The algorithm byte is 1, and 1 ^ 1 gives the 0 in the message.
      EXPECT_EQ(message, "Unsupported encrypted session archive algorithm: 0");
    } else if (i >= 37 && i < 41) {
      EXPECT_EQ(message, "Invalid encrypted session archive: archive payload length does not match its header") << i;
    } else {  // nonce, ciphertext, tag
      EXPECT_EQ(message, "Encrypted session archive authentication failed") << i;
    }
  }
}

TEST(SessionArchive, HeaderChecksInOrder) {
  auto key = key_of(1);
  Bytes a = archive_of(kJson);
  // 40 bytes is one short of the full header.
  EXPECT_EQ(restore_error(Bytes(a.begin(), a.begin() + 40), key),
            "Invalid encrypted session archive: archive header is truncated");
  EXPECT_EQ(restore_error(Bytes{}, key), "Invalid encrypted session archive: archive header is truncated");

  Bytes header(a.begin(), a.begin() + 41);
  // With no payload behind the header, a length of 0 agrees with the actual size. That rules out
  // the mismatch error and leaves the missing tag as the reason.
  header[37] = header[38] = header[39] = header[40] = 0;
  EXPECT_EQ(restore_error(header, key), "Invalid encrypted session archive: archive payload is shorter than its tag");

  Bytes v2 = a;
  v2[11] = 2;
  // The key is wrong as well, so getting the version message shows that this check runs before
  // authentication. The algorithm case below works the same way.
  EXPECT_EQ(restore_error(v2, key_of(9)), "Unsupported encrypted session archive version: 2");
  Bytes alg = a;
  alg[12] = 2;
  EXPECT_EQ(restore_error(alg, key_of(9)), "Unsupported encrypted session archive algorithm: 2");
  // One byte is gone from the end while the header still announces 83, so the length check answers
  // before the tag is tested.
  Bytes shorter(a.begin(), a.end() - 1);
  EXPECT_EQ(restore_error(shorter, key),
            "Invalid encrypted session archive: archive payload length does not match its header");
}

// An empty plaintext is a valid archive of header and tag, 57 bytes. It decrypts, and the failure
// comes from parsing the empty text.
TEST(SessionArchive, EmptyPlaintextFailsInTheJsonReader) {
  auto key = key_of(1);
  Bytes a = archive_of("");
  ASSERT_EQ(a.size(), 57u);
  std::string message = restore_error(a, key);
  EXPECT_TRUE(message.starts_with("Invalid redaction session state: invalid JSON: ")) << message;
}

// The byte 0xFF cannot occur in UTF-8. The expected message shows that the encoding is checked
// before the JSON reader runs.
TEST(SessionArchive, NonUtf8Plaintext) {
  auto key = key_of(1);
  EXPECT_EQ(restore_error(archive_of("\xFF"), key),
            "Invalid encrypted session archive: decrypted session state is not valid UTF-8");
}

TEST(SessionArchive, KeysAndExpectedIds) {
  auto key = key_of(1);
  Bytes a = archive_of(kJson);
  EXPECT_EQ(restore_error(a, key_of(2)), "Encrypted session archive authentication failed");
  // Another valid id under the right key is refused like a failed tag.
  EXPECT_EQ(restore_error(a, key, "s_2"), "Encrypted session archive authentication failed");
  // An invalid expected id fails before the archive is looked at.
  EXPECT_EQ(restore_error(Bytes{}, key, ""), "Invalid redaction session id: session id must not be empty");

  // One byte over the limit. The 16777273 in the message is 16777216 + 57, a 16 MiB plaintext plus
  // the archive overhead.
  Bytes too_long(kMaxArchiveBytes + 1, 0);
  EXPECT_EQ(restore_error(too_long, key), "Encrypted session archives must not exceed 16777273 bytes");
  // One byte short, one byte long and empty. The id is invalid here too, so three errors compete
  // and the key length must win.
  for (std::size_t length : {31u, 33u, 0u}) {
    Bytes k(length, 7);
    // Key length comes before every other check, even an oversized archive.
    EXPECT_EQ(restore_error(too_long, k, ""), "Encrypted session archive keys must be exactly 32 bytes");
  }
}

// Walks the period from 100 to 200: no time given, one second early, inside, and exactly at the
// expiry, which already counts as expired.
TEST(SessionArchive, LifecycleAtRestore) {
  auto key = key_of(1);
  const std::string json =
      R"({"schema_version":2,"session_id":"s_1","lifecycle":{"created_at_epoch_seconds":100,"expires_at_epoch_seconds":200},"counters":{},"mappings":[]})";
  Bytes a = archive_of(json);
  EXPECT_EQ(restore_error(a, key), "A caller-supplied observation time is required for this redaction session");
  EXPECT_EQ(restore_error(a, key, "s_1", 99), "Redaction session is not yet active");
  EXPECT_EQ(restore_error(a, key, "s_1", 150), "");
  EXPECT_EQ(restore_error(a, key, "s_1", 200), "Redaction session has expired");
  // kJson has no lifecycle, so the observation time of 5 has no effect.
  EXPECT_EQ(restore_error(archive_of(kJson), key, "s_1", 5), "");
}

TEST(SessionArchive, PlaintextLimit) {
  auto key = key_of(1);
  // One byte over the limit. Spaces are not a session, yet the error is about length, so the size
  // is refused without the content being parsed.
  std::string big(kMaxSessionStateBytes + 1, ' ');
  auto r = encrypt_session_archive(big, key);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "Invalid encrypted session archive: session state exceeds the maximum archive payload length");
}

// Checks the visible result alone, an empty string. The released memory cannot be read back
// legally, so the test does not look at it.
TEST(SessionArchive, WipeStringZeroesAndReleases) {
  std::string secret = "top secret value that is long enough for the heap";
  wipe_string(secret);
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace vk::core
