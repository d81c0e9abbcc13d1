// The container: header fields in their order, the payload limit, the
// digest, LZ4 and Zstandard decompression with their messages, and the core
// payload frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <vk/packages/packages.hpp>
#include <lz4.h>
#include <zstd.h>

#include <random>

#include "blake3.hpp"
#include "lz4_block.hpp"

namespace vk::packages {
namespace {

Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The pieces are joined in list order with nothing between them, so a test can spell out a package
// field by field. Callers mix two forms of Bytes: Bytes(31, 0) is 31 zero bytes, while Bytes{1} is
// one byte of value 1.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Written out by shifts, low byte first, so the result does not depend on the byte order of the
// machine. 14 becomes 0E 00 00 00.
Bytes u32le(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }
Bytes u64le(std::uint64_t v) {
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return b;
}
Bytes digest_of(const Bytes& b) {
  const auto d = blake3_hash(b);
  return Bytes(d.begin(), d.end());
}

// Layout: magic at 0, version at 8, digest at 12, payload from 44 to the end. The digest is
// computed here, so a test that wants a mismatch must change the bytes afterwards.
Bytes plain_package(std::string_view magic, const Bytes& payload) {
  return cat({ascii(magic), u32le(14), digest_of(payload), payload});
}
// Layout: magic at 0, version at 8, codec at 12, digest at 13, declared length at 45, stored bytes
// from 53. The digest covers the codec byte and the stored bytes, not the unpacked payload. The
// declared length is taken as given, so tests can make it disagree with the data.
Bytes compressed_package(std::string_view magic, std::uint8_t codec, const Bytes& stored, std::uint64_t declared) {
  return cat({ascii(magic), u32le(14), Bytes{codec}, digest_of(cat({Bytes{codec}, stored})), u64le(declared), stored});
}

// Success and failure both become one string, so a table row needs just the expected text.
std::string header_error(const Bytes& b) {
  auto h = parse_prepared_package_header(b);
  return h ? "ok" : h.error().message();
}

TEST(Header, FieldsAreCheckedInOrder) {
  const std::string p = "Prepared search package is invalid: ";
  struct Case {
    Bytes bytes;
    std::string error;
  };
  const Bytes zero32(32, 0);
  // Many rows stop right after the field at fault, which fixes the order of the checks. Version 13
  // with no digest behind it must report the version, and codec 3 with no digest must report the
  // codec. If a later field were checked first, these rows would give a truncation message
  // instead.
  const Case cases[] = {
      {{}, "truncated header"},
      {ascii("ANONCPK"), "truncated header"},
      {ascii("ANONCPK2"), "truncated version"},
      {ascii("anoncpk2"), "unexpected header"},
      {ascii("ANONCPK3"), "unexpected header"},
      {cat({ascii("ANONCPK2"), Bytes{14, 0, 0}}), "truncated version"},
      {cat({ascii("ANONCPK2"), u32le(13)}), "unsupported schema version"},
      {cat({ascii("ANONPKZ2"), u32le(15)}), "unsupported schema version"},
      {cat({ascii("ANONCPK2"), u32le(14), Bytes(31, 0)}), "truncated digest"},
      {cat({ascii("ANONCPZ2"), u32le(14)}), "truncated compression codec"},
      {cat({ascii("ANONCPZ2"), u32le(14), Bytes{0}}), "unsupported compression codec"},
      {cat({ascii("ANONCPZ2"), u32le(14), Bytes{3}}), "unsupported compression codec"},
      {cat({ascii("ANONCPZ2"), u32le(14), Bytes{1}}), "truncated digest"},
      {cat({ascii("ANONCPZ2"), u32le(14), Bytes{2}, Bytes(31, 0)}), "truncated digest"},
      {cat({ascii("ANONCPZ2"), u32le(14), Bytes{1}, zero32}), "truncated length"},
      {cat({ascii("ANONPKZ2"), u32le(14), Bytes{1}, zero32, Bytes(7, 0)}), "truncated length"},
  };
  for (const Case& c : cases) EXPECT_EQ(header_error(c.bytes), p + c.error) << c.error;

  auto plain = parse_prepared_package_header(plain_package("ANONPKG2", {}));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->compressed);
  EXPECT_EQ(plain->payload_kind, PackagePayloadKind::Binding);
  EXPECT_TRUE(plain->stored.empty());
  // No stored bytes but a declared length of 77 still parses: the header reader reports both
  // values and does not compare them.
  auto packed = parse_prepared_package_header(compressed_package("ANONCPZ2", 2, {}, 77));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->codec, PackageCodec::Zstd);
  EXPECT_EQ(packed->declared_length, 77u);
  EXPECT_TRUE(packed->stored.empty());
}

// ---------------------------------------------------------------- LZ4

std::string lz4_error(const Bytes& block, std::size_t capacity) {
  // The output buffer has exactly the given capacity, because the decoder takes its limit from the
  // buffer's size.
  Bytes out(capacity);
  auto r = lz4_decode_block(block, out);
  return r ? "produced " + std::to_string(*r) : r.error().message();
}

TEST(Lz4Block, DecoderMessages) {
  struct Case {
    Bytes block;
    std::size_t capacity;
    std::string result;
  };
  // The high half of a token is the literal count, the low half the match length minus 4, and a
  // half of 15 is continued in extra bytes. In the last row 0x1F copies 'a', then a match of 15 +
  // 4 + 1 = 20 at offset 1, and 0x10 adds 'b': 1 + 20 + 1 = 22. A block must end with a sequence
  // that has no match, so input that stops right after a match reports a missing byte.
  const Case cases[] = {
      {{}, 10, "expected another byte, found none"},
      {{0x00}, 0, "produced 0"},
      {{0x30, 'a', 'b', 'c'}, 10, "produced 3"},
      {{0x30, 'a', 'b', 'c'}, 2, "provided output is too small for the decompressed data, actual 2, expected 3"},
      {{0x40, 'a', 'b'}, 10, "literal is out of bounds of the input"},
      {{0xF0}, 100, "expected another byte, found none"},
      {{0xF0, 0xFF}, 1000, "expected another byte, found none"},
      {{0x10, 'a'}, 10, "produced 1"},
      {{0x10, 'a', 0x01}, 10, "expected another byte, found none"},
      {{0x10, 'a', 0x00, 0x00, 0x00}, 10, "0 is not a valid match offset"},
      {{0x10, 'a', 0x02, 0x00, 0x00}, 10, "the offset to copy is not contained in the decompressed buffer"},
      {{0x10, 'a', 0x01, 0x00}, 10, "expected another byte, found none"},
      {{0x10, 'a', 0x01, 0x00, 0x00}, 4, "provided output is too small for the decompressed data, actual 4, expected 5"},
      {{0x1F, 'a', 0x01, 0x00}, 100, "expected another byte, found none"},
      {{0x11, 'a', 0x01, 0x00, 0x10, 'b'}, 100, "produced 7"},
      {{0x1F, 'a', 0x01, 0x00, 0x01, 0x10, 'b'}, 100, "produced 22"},
  };
  for (const Case& c : cases) EXPECT_EQ(lz4_error(c.block, c.capacity), c.result);
}

TEST(Lz4Block, DecoderErrorsNameTheirKindAndSizes) {
  struct Case {
    Bytes block;
    std::size_t capacity;
    Lz4Error error;
  };
  // These failures also occur in the message table above. Here the error objects are compared, so
  // the kind and the two sizes must match and not just the text.
  const Case cases[] = {
      {{}, 10, Lz4Error::missing_byte()},
      {{0x40, 'a', 'b'}, 10, Lz4Error::literal_out_of_bounds()},
      {{0x10, 'a', 0x00, 0x00, 0x00}, 10, Lz4Error::zero_offset()},
      {{0x10, 'a', 0x02, 0x00, 0x00}, 10, Lz4Error::offset_before_output()},
      {{0x30, 'a', 'b', 'c'}, 2, Lz4Error::output_too_small(2, 3)},
      {{0x10, 'a', 0x01, 0x00, 0x00}, 4, Lz4Error::output_too_small(4, 5)},
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity);
    auto r = lz4_decode_block(c.block, out);
    // Stops the test on an unexpected success, since reading error() from a result that holds a
    // value is undefined.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << c.error.message();
  }
  const Lz4Error e = Lz4Error::output_too_small(4, 5);
  EXPECT_EQ(e.kind(), Lz4Error::Kind::OutputTooSmall);
  // The first size is the capacity available, the second the size needed.
  EXPECT_EQ(std::get<Lz4Error::OutputSize>(e.values()), (Lz4Error::OutputSize{4, 5}));
}

TEST(Lz4Block, OverlappingMatchesRepeatTheirSource) {
  // 0x2F gives two literals, "ab", and a match of 15 + 4 + 5 = 24 bytes at offset 2. The match is
  // longer than its offset, so it must read bytes it has just written; a plain block copy would go
  // wrong. The result is 26 bytes, 13 times "ab", then '!'.
  const Bytes block{0x2F, 'a', 'b', 0x02, 0x00, 0x05, 0x10, '!'};
  Bytes out(64);
  auto n = lz4_decode_block(block, out);
  ASSERT_TRUE(n);
  out.resize(*n);
  std::string expected;
  for (int i = 0; i < 13; ++i) expected += "ab";
  EXPECT_EQ(std::string(out.begin(), out.end()), expected + "!");
}

TEST(Lz4Block, LibraryBlocksDecode) {
  Bytes text;
  // Every 997th character is raised by one, which breaks the 20-byte period, so the block cannot
  // be a single long match.
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<std::uint8_t>("the quick brown fox "[i % 20] + (i % 997 == 0)));
  const Bytes block = lz4_compress_block(text);
  // A block of literals alone would be at least as long as the text, so this bound shows that the
  // decoder is given real matches.
  EXPECT_LT(block.size(), text.size() / 4);
  Bytes out(text.size());
  ASSERT_EQ(lz4_decode_block(block, out), text.size());
  EXPECT_EQ(out, text);
}

// liblz4's bounds-checked decoder as the reference: wherever it accepts a block
// (valid blocks of varied text, and the same blocks with bytes changed), ours
// produces the same bytes; where ours fails, it fails with one of its texts.
TEST(Lz4Block, AgreesWithTheLibraryDecoder) {
  // The fixed seed gives the same texts and byte changes on every run, so a failure can be
  // repeated.
  std::mt19937 rng(17);
  const std::string words[] = {"Anna ", "Berg ", "GmbH ", "\xC3\xA9t\xC3\xA9 ", "0123456789", "aaaaaaaaaaaaaaaaaaaa", "\n"};
  for (int round = 0; round < 60; ++round) {
    Bytes text;
    // The first 30 rounds use short texts; the later ones may pass 65535 bytes, the largest offset
    // an LZ4 match can hold. The 1 + keeps the text from being empty.
    const std::size_t target = 1 + rng() % (round < 30 ? 300 : 70000);
    while (text.size() < target) {
      const std::string& w = words[rng() % std::size(words)];
      text.insert(text.end(), w.begin(), w.end());
      if (rng() % 4 == 0) text.push_back(static_cast<std::uint8_t>(rng()));
    }
    const Bytes block = lz4_compress_block(text);
    for (int variant = 0; variant < 40; ++variant) {
      Bytes b = block;
      // Variant 0 stays intact, so each text is also tested as a valid block. The random value may
      // equal the old byte, which leaves that variant valid too.
      if (variant > 0) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
      // Every third variant, including the intact one, gets a buffer of exactly the text's size;
      // the others get 0 to 63 bytes more.
      const std::size_t capacity = variant % 3 == 0 ? text.size() : text.size() + rng() % 64;
      Bytes expected(capacity), got(capacity);
      const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(b.data()), reinterpret_cast<char*>(expected.data()),
                                        static_cast<int>(b.size()), static_cast<int>(capacity));
      auto ours = lz4_decode_block(b, got);
      // The comparison runs one way. A negative n means the library refused the block; ours may
      // then fail with a known text or accept it, and acceptance is not checked further.
      if (n >= 0) {
        ASSERT_TRUE(ours) << ours.error().message();
        ASSERT_EQ(*ours, static_cast<std::size_t>(n));
        // Just the first n bytes are compared, because what lies behind them in either buffer is
        // not part of the result.
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, expected.begin()));
      } else if (!ours) {
        const std::string e = ours.error().message();
        EXPECT_TRUE(e == "literal is out of bounds of the input" || e == "expected another byte, found none" ||
                    e == "0 is not a valid match offset" ||
                    e == "the offset to copy is not contained in the decompressed buffer" ||
                    e.starts_with("provided output is too small for the decompressed data, actual "))
            << e;
      }
    }
  }
}

// ---------------------------------------------------------------- verification

std::string load_error(const Bytes& package, bool trusted) {
  auto loaded = load_core_package(package, trusted);
  return loaded ? "ok" : loaded.error().message();
}

// A core payload starts with the config length as eight little-endian bytes. The length is passed
// separately from the bytes that follow, so tests can make them disagree.
Bytes core_payload(std::uint64_t n, const Bytes& rest) { return cat({u64le(n), rest}); }

TEST(Verify, DigestIsCheckedUnlessTrusted) {
  // The payload is just eight zero bytes of length. Flipping the last one makes the length 2^56,
  // so the trusted load, which skips the digest, goes on to find the config truncated.
  Bytes package = plain_package("ANONCPK2", core_payload(0, {}));
  package.back() ^= 1;
  EXPECT_EQ(load_error(package, false), "Prepared search package is invalid: digest mismatch");
  EXPECT_EQ(load_error(package, true), "Prepared search package is invalid: truncated config");
}

TEST(Verify, CompressedPackagesCheckDigestBeforeTheirDecompression) {
  // Wrong digest and a broken block: the digest wins.
  Bytes package = compressed_package("ANONCPZ2", 1, {0x40}, 10);
  package[13] ^= 1;
  EXPECT_EQ(load_error(package, false), "Prepared search package is invalid: digest mismatch");
  EXPECT_EQ(load_error(package, true), "Prepared search package is invalid: literal is out of bounds of the input");
  // The digest is correct in this case and the next, so the load gets past it. An empty block
  // fails in the decoder; the block 0x00 decodes to nothing, and the empty payload then lacks its
  // length field.
  EXPECT_EQ(load_error(compressed_package("ANONCPZ2", 1, {}, 10), false),
            "Prepared search package is invalid: expected another byte, found none");
  EXPECT_EQ(load_error(compressed_package("ANONCPZ2", 1, {0x00}, 0), false),
            "Prepared search package is invalid: truncated config length");
}

TEST(Verify, ZstdFramesDecompressUpToTheDeclaredLength) {
  const Bytes payload = core_payload(72, Bytes(72, 0));
  // The buffer starts at the largest size the frame can need and is then cut to the size that
  // ZSTD_compress returns.
  Bytes frame(ZSTD_compressBound(payload.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));
  auto short_capacity = decompress_package_payload(PackageCodec::Zstd, frame, payload.size() - 1);
  EXPECT_EQ(short_capacity.error().message(), "Prepared search package is invalid: Destination buffer is too small");
  // The payload is 8 + 72 = 80 bytes. A capacity of 79 fails, while 85 succeeds and yields 80
  // bytes, so the declared length is an upper bound and not an exact size.
  auto exact = decompress_package_payload(PackageCodec::Zstd, frame, payload.size() + 5);
  EXPECT_EQ(*exact, payload);
  const Bytes junk(20, 7);
  EXPECT_EQ(decompress_package_payload(PackageCodec::Zstd, junk, 10).error().message(),
            "Prepared search package is invalid: Unknown frame descriptor");
}

TEST(Verify, PayloadLimitIsTestedBeforeAnythingElse) {
  // Synthetic lengths: nothing here is hashed, allocated or read.
  const Bytes one(1);
  // The view claims n bytes but just one exists behind it. Code under test may look at its size
  // but must not read through it.
  const auto view_of = [&](std::uint64_t n) { return ByteView(one.data(), static_cast<std::size_t>(n)); };
  PackageHeader plain;
  // The limit itself is allowed; one byte more is refused.
  plain.stored = view_of(kPackagePayloadLimit);
  EXPECT_TRUE(check_package_payload_limit(plain));
  plain.stored = view_of(kPackagePayloadLimit + 1);
  EXPECT_EQ(check_package_payload_limit(plain).error().message(),
            "Prepared search package is invalid: raw payload length exceeds limit");
  PackageHeader packed;
  packed.compressed = true;
  packed.codec = PackageCodec::Lz4Block;
  packed.stored = view_of(kPackagePayloadLimit + 1);  // the stored length is not limited
  packed.declared_length = kPackagePayloadLimit;
  EXPECT_TRUE(check_package_payload_limit(packed));
  packed.declared_length = kPackagePayloadLimit + 1;
  EXPECT_EQ(check_package_payload_limit(packed).error().message(),
            "Prepared search package is invalid: uncompressed payload length exceeds limit");

  // The load reports the limit first, before the digest (which would read
  // the view) and before any buffer of the declared length.
  PackageTimings t;
  EXPECT_EQ(verify_and_unpack_package_payload(packed, t, false).error().message(),
            "Prepared search package is invalid: uncompressed payload length exceeds limit");
  EXPECT_EQ(verify_and_unpack_package_payload(plain, t, false).error().message(),
            "Prepared search package is invalid: raw payload length exceeds limit");
  // A trusted plain payload at the limit passes as a view, unread.
  plain.stored = view_of(kPackagePayloadLimit);
  auto payload = verify_and_unpack_package_payload(plain, t, true);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->bytes.size(), kPackagePayloadLimit);
  EXPECT_TRUE(payload->owned.empty());
  // Both timings are still unset after two refused loads and one trusted plain load, so a step
  // that did not run leaves no time behind.
  EXPECT_FALSE(t.verify_us);
  EXPECT_FALSE(t.decompress_us);
}

TEST(CoreFrame, LengthChecks) {
  const std::string p = "Prepared search package is invalid: ";
  struct Case {
    Bytes payload;
    std::string error;
  };
  // The length is tested together with its 8-byte prefix: 2^64 - 8 plus 8 overflows, while 2^64 -
  // 9 just fits and is then found to run past the end. The all-zero config takes 72 bytes, so a
  // length of 73 leaves one byte over and 71 stops the reader early, even though more bytes follow
  // the config.
  const Case cases[] = {
      {Bytes(7, 0), "truncated config length"},
      {u64le(~std::uint64_t{0} - 7), "config length overflow"},
      {u64le(~std::uint64_t{0} - 8), "truncated config"},
      {core_payload(73, Bytes(72, 0)), "truncated config"},
      {core_payload(73, Bytes(73, 0)), "trailing config data"},
      {core_payload(71, Bytes(80, 0)), "Hit the end of buffer, expected more data"},
      {cat({Bytes(8, 0), Bytes{1}}), "package does not contain a core payload"},
  };
  for (const Case& c : cases) {
    // The last row needs a binding package, so its expected message also selects the magic.
    const bool binding = c.error == "package does not contain a core payload";
    EXPECT_EQ(load_error(plain_package(binding ? "ANONPKG2" : "ANONCPK2", c.payload), false), p + c.error);
  }
}

TEST(CoreFrame, WrittenPackagesLoadBackWithTheirTimings) {
  vk::prepared::CoreSearchConfig config;
  config.allowed_labels = {"person"};
  const Bytes artifacts = ascii("ANONPSR1....");
  auto plain = write_core_package(config, artifacts);
  auto packed = write_compressed_core_package(config, artifacts);
  ASSERT_TRUE(plain && packed);
  auto header = parse_prepared_package_header(*packed);
  EXPECT_EQ(header->codec, PackageCodec::Lz4Block);
  // 44 is the plain header: 8 bytes of magic, 4 of version and 32 of digest. What follows is the
  // payload, whose size the compressed package declares.
  EXPECT_EQ(header->declared_length, plain->size() - 44);
  EXPECT_EQ(Bytes(plain->begin() + 12, plain->begin() + 44), digest_of(Bytes(plain->begin() + 44, plain->end())));
  // Each package is loaded both ways. The verify time must be present exactly when the load is
  // untrusted, the decompress time exactly when the package is compressed.
  for (const Bytes* package : {&*plain, &*packed}) {
    for (bool trusted : {false, true}) {
      auto loaded = load_core_package(*package, trusted);
      ASSERT_TRUE(loaded);
      EXPECT_EQ(loaded->config.allowed_labels, config.allowed_labels);
      EXPECT_EQ(Bytes(loaded->artifacts.begin(), loaded->artifacts.end()), artifacts);
      EXPECT_EQ(loaded->timings.verify_us.has_value(), !trusted);
      EXPECT_EQ(loaded->timings.decompress_us.has_value(), package == &*packed);
      // The config size is what remains of the plain package without its header, the 8-byte length
      // and the artifacts.
      EXPECT_EQ(loaded->timings.config_bytes, plain->size() - 44 - 8 - artifacts.size());
      EXPECT_TRUE(loaded->timings.config_decode_us);
    }
  }
  // The digest covers neither magic nor declared length.
  Bytes renamed = *plain;
  std::memcpy(renamed.data(), "ANONPKG2", 8);
  EXPECT_TRUE(parse_prepared_package_header(renamed));
  Bytes longer = *packed;
  // Byte 45 is the low byte of the declared length. Raising it gives the decoder one byte more
  // room than it needs, and the load still succeeds.
  longer[45] += 1;
  EXPECT_TRUE(load_core_package(longer, false));
}

TEST(BindingPayload, ShortestPayloadAndItsNeighbours) {
  // The groups add up to 3 + 3 + 2 + 8 + 1 + 9 + 2 + 13 + 1 + 2 + 1 = 45 zero bytes. A change to
  // the binding layout must be matched here and in the size check below.
  Bytes shortest = cat({Bytes(3, 0), Bytes(3, 0), Bytes{0, 0}, Bytes(8, 0), Bytes{0}, Bytes(9, 0), Bytes{0, 0},
                        Bytes(13, 0), Bytes{0}, Bytes{0, 0}, Bytes{0}});
  ASSERT_EQ(shortest.size(), 45u);
  auto decoded = decode_binding_payload(shortest);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->artifacts.empty());
  EXPECT_EQ(decoded->config.name_corpus_mode, vk::config::NameCorpusMode::Full);
  Bytes longer = shortest;
  longer.push_back(0);
  EXPECT_EQ(decode_binding_payload(longer).error().message(), "Prepared search package is invalid: trailing payload data");
  Bytes shorter(shortest.begin(), shortest.end() - 1);
  EXPECT_EQ(decode_binding_payload(shorter).error().message(),
            "Prepared search package is invalid: Hit the end of buffer, expected more data");
  Bytes huge_artifacts = shortest;
  // The last byte is the artifacts length, so 127 promises bytes that do not follow.
  huge_artifacts.back() = 0x7F;
  EXPECT_EQ(decode_binding_payload(huge_artifacts).error().message(),
            "Prepared search package is invalid: Hit the end of buffer, expected more data");
}

}  // namespace
}  // namespace vk::packages
