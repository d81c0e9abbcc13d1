// The package container: header, payload limit, digest, decompression, the
// core payload frame, the two writers and the load paths.
#include <vk/packages/packages.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <zstd.h>


#include "blake3.hpp"
#include "compact.hpp"
#include "lz4_block.hpp"
#include "payloads.hpp"
#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::packages {

namespace {

using Clock = vk::core::MonotonicClock;
using vk::core::elapsed_us_since;

constexpr std::size_t kMagicBytes = 8;
constexpr std::size_t kPlainHeaderBytes = 44;       // magic, version, digest
constexpr std::size_t kCompressedDigestEnd = 45;    // magic, version, codec, digest
constexpr std::size_t kCompressedHeaderBytes = 53;  // ... and the u64 declared length
// Width of the little-endian length that stands before the config in a core payload.
constexpr std::size_t kConfigLengthBytes = 8;

// One accepted magic and what it decides: whether a codec byte and a declared length belong to the
// header, and which payload follows.
struct MagicKind {
  std::string_view magic;
  bool compressed;
  PackagePayloadKind kind;
};
constexpr MagicKind kMagics[] = {
    {"ANONPKG2", false, PackagePayloadKind::Binding},
    {"ANONCPK2", false, PackagePayloadKind::Core},
    {"ANONPKZ2", true, PackagePayloadKind::Binding},
    {"ANONCPZ2", true, PackagePayloadKind::Core},
};
// These must stay equal to the Core rows of kMagics: the writers and is_core_package use these
// constants, while the parser looks in the table.
constexpr std::string_view kPlainCoreMagic = "ANONCPK2";
constexpr std::string_view kCompressedCoreMagic = "ANONCPZ2";

// Returns std::unexpected rather than a whole expected, so functions with different success types
// can all return it directly.
std::unexpected<BindingError> invalid(std::string text) {
  return std::unexpected(BindingError::prepared_package_invalid(std::move(text)));
}
std::unexpected<BindingError> invalid(CompactError e) { return invalid(std::string(compact_error_text(e))); }

// Builds the value byte by byte, so neither host byte order nor alignment matters. The caller must
// have checked that 8 bytes are readable.
std::uint64_t load_u64(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}
std::uint32_t load_u32(const std::uint8_t* p) noexcept {
  // Each byte is widened to unsigned 32 bits before its shift; a plain uint8_t would promote to
  // signed int, and a high byte of 0x80 or more would reach the sign bit.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void store_u64(std::uint8_t* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void store_u32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The size test has to come first: this form of std::equal reads as many bytes from expected as
// computed holds, which would overrun a shorter view.
bool digest_matches(const Blake3Digest& computed, ByteView expected) noexcept {
  return expected.size() == computed.size() && std::equal(computed.begin(), computed.end(), expected.begin());
}

// The digest of what a header guards: the payload, or the codec byte and the
// stored bytes.
bool header_digest_matches(const PackageHeader& h) noexcept {
  // The codec goes in as a one-byte prefix, matching write_compressed_core_package, so changing
  // the codec byte alone also changes the digest.
  const Blake3Digest d = h.compressed ? blake3_hash(static_cast<std::uint8_t>(h.codec), h.stored)
                                      : blake3_hash(h.stored);
  return digest_matches(d, h.digest);
}

// Carries a result together with its own duration, so a worker can hand back both without writing
// to the shared PackageTimings.
struct Timed {
  std::expected<Bytes, BindingError> outcome;
  std::uint64_t elapsed_us = 0;
};

Timed decompress_package_payload_timed(const PackageHeader& h) {
  const auto start = Clock::now();
  auto outcome = decompress_package_payload(h.codec, h.stored, h.declared_length);
  return Timed{std::move(outcome), elapsed_us_since(start)};
}

// Starts as a mismatch, so an outcome that was never filled in cannot pass for a verified one.
struct HashOutcome {
  bool matches = false;
  std::uint64_t elapsed_us = 0;
};

HashOutcome hash_package_payload_timed(const PackageHeader& h) {
  const auto start = Clock::now();
  const bool matches = header_digest_matches(h);
  return HashOutcome{matches, elapsed_us_since(start)};
}

// Writes the magic and version and places the body after the header. The bytes from offset 12 up
// to header_bytes stay zero, and the caller must fill in the codec, digest and length there.
Bytes frame_package(std::string_view magic, std::size_t header_bytes, ByteView body) {
  Bytes out(header_bytes + body.size());
  std::memcpy(out.data(), magic.data(), kMagicBytes);
  store_u32(out.data() + kMagicBytes, kPackageSchemaVersion);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!body.empty()) std::memcpy(out.data() + header_bytes, body.data(), body.size());
  return out;
}

}  // namespace

// ---------------------------------------------------------------- header

std::expected<PackageHeader, BindingError> parse_prepared_package_header(ByteView p) {
  // Each length test comes before the read it protects, and the first failing one names the
  // missing field. The digest and stored views point into p, so p must outlive the returned
  // header.
  const std::size_t n = p.size();
  if (n < kMagicBytes) return invalid("truncated header");
  const std::string_view magic(reinterpret_cast<const char*>(p.data()), kMagicBytes);
  const auto* kind = std::find_if(std::begin(kMagics), std::end(kMagics),
                                  [&](const MagicKind& m) { return m.magic == magic; });
  if (kind == std::end(kMagics)) return invalid("unexpected header");
  if (n < kMagicBytes + 4) return invalid("truncated version");
  // Only an exact match is accepted; lower and higher versions are both refused.
  if (load_u32(p.data() + kMagicBytes) != kPackageSchemaVersion) return invalid("unsupported schema version");

  PackageHeader h;
  h.compressed = kind->compressed;
  h.payload_kind = kind->kind;
  if (!h.compressed) {
    // Exactly 44 bytes is accepted here and gives an empty payload.
    if (n < kPlainHeaderBytes) return invalid("truncated digest");
    h.digest = p.subspan(12, kDigestBytes);
    h.stored = p.subspan(kPlainHeaderBytes);
    return h;
  }
  // At least 12 bytes are known to be present here, so equality means that the codec byte itself
  // is missing.
  if (n == 12) return invalid("truncated compression codec");
  const std::uint8_t codec = p[12];
  if (codec != 1 && codec != 2) return invalid("unsupported compression codec");
  // Two tests keep the messages apart: 13 to 44 bytes report the digest, 45 to 52 the length.
  if (n < kCompressedDigestEnd) return invalid("truncated digest");
  if (n < kCompressedHeaderBytes) return invalid("truncated length");
  h.codec = static_cast<PackageCodec>(codec);
  h.digest = p.subspan(13, kDigestBytes);
  // Taken as it stands; check_package_payload_limit and decompress_package_payload bound it before
  // it sizes a buffer.
  h.declared_length = load_u64(p.data() + kCompressedDigestEnd);
  h.stored = p.subspan(kCompressedHeaderBytes);
  return h;
}

// ---------------------------------------------------------------- verification

std::expected<void, BindingError> check_package_payload_limit(const PackageHeader& h) {
  // For a compressed package the declared length is what counts, since it sizes the output buffer;
  // the stored size says little about it. A length equal to the limit passes.
  if (h.compressed) {
    if (h.declared_length > kPackagePayloadLimit) return invalid("uncompressed payload length exceeds limit");
  } else if (h.stored.size() > kPackagePayloadLimit) {
    return invalid("raw payload length exceeds limit");
  }
  return {};
}

std::expected<Bytes, BindingError> decompress_package_payload(PackageCodec codec, ByteView stored,
                                                              std::uint64_t declared_length) {
  // Tested here as well because the allocation below depends on it, whichever way the caller got
  // the length. It also precedes the narrowing to size_t.
  if (declared_length > kPackagePayloadLimit) return invalid("uncompressed payload length exceeds limit");
  Bytes out(static_cast<std::size_t>(declared_length), 0);
  if (codec == PackageCodec::Lz4Block) {
    auto produced = lz4_decode_block(stored, out);
    if (!produced) return invalid(produced.error().message());
    out.resize(*produced);
    return out;
  }
  if (codec != PackageCodec::Zstd) return invalid("unsupported compression codec");
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  if (ctx == nullptr) throw std::bad_alloc();  // out of memory: not a package error
  // A null dictionary of size 0 puts the context in no-dictionary mode. The result shares a
  // variable with the decompression, so one error test after the free covers both calls.
  std::size_t produced = ZSTD_DCtx_loadDictionary(ctx, nullptr, 0);
  if (!ZSTD_isError(produced))
    produced = ZSTD_decompressDCtx(ctx, out.data(), out.size(), stored.data(), stored.size());
  // Freed before the result is examined, so the error return does not leak the context; the error
  // name needs only the code.
  ZSTD_freeDCtx(ctx);
  if (ZSTD_isError(produced)) return invalid(ZSTD_getErrorName(produced));
  // The declared length serves as a capacity: with 100 declared and 60 produced, the result holds
  // 60 bytes.
  out.resize(produced);
  return out;
}

// Checks the limit, then verifies and unpacks. With trusted set the digest comparison is skipped,
// but the limit and decompression errors still apply. A plain payload is returned as a view into
// the caller's package, which must then outlive it; a decompressed one owns its bytes. Each timing
// is set only once its step has succeeded.
std::expected<PackagePayload, BindingError> verify_and_unpack_package_payload(const PackageHeader& h,
                                                                            PackageTimings& timings,
                                                                            bool trusted) {
  // Runs before any hashing or decompression, so an oversized package is refused without that
  // work.
  if (auto limit = check_package_payload_limit(h); !limit) return std::unexpected(std::move(limit.error()));
  if (!h.compressed) {
    if (!trusted) {
      const auto start = Clock::now();
      if (!header_digest_matches(h)) return invalid("digest mismatch");
      timings.verify_us = elapsed_us_since(start);
    }
    return PackagePayload{{}, h.stored};
  }
  if (trusted) {
    Timed b = decompress_package_payload_timed(h);
    if (!b.outcome) return std::unexpected(std::move(b.outcome.error()));
    timings.decompress_us = b.elapsed_us;
    PackagePayload payload{std::move(*b.outcome), {}};
    // The view is taken only after the buffer has moved into the payload, so it refers to the
    // payload's own storage.
    payload.bytes = payload.owned;
    return payload;
  }

  // Hash and decompress at once; both run to their end whatever the other
  // finds, and both are joined here.
  HashOutcome a;
  // Stays empty if the decompression worker does not finish, which the test after the join relies
  // on.
  std::optional<Timed> b;
  // Worker 0 hashes and worker 1 decompresses. Each writes only its own variable and both are read
  // after the join, so no lock is needed.
  auto done = vk::search::detail::run_scoped_workers<bool>(2, [&](std::size_t i) {
    if (i == 0)
      a = hash_package_payload_timed(h);
    else
      b.emplace(decompress_package_payload_timed(h));
    // The value carries no verdict; it only marks that the worker reached its end.
    return true;
  });
  if (!done[0] || !done[1] || !b) return invalid("package decode thread panicked");
  // The digest verdict comes before the decompression result, so a corrupted package reports a
  // digest mismatch even when its data also failed to decompress.
  if (!a.matches) return invalid("digest mismatch");
  timings.verify_us = a.elapsed_us;
  if (!b->outcome) return std::unexpected(std::move(b->outcome.error()));
  timings.decompress_us = b->elapsed_us;
  PackagePayload payload{std::move(*b->outcome), {}};
  payload.bytes = payload.owned;
  return payload;
}

// ---------------------------------------------------------------- core payloads

std::expected<LoadedCorePackage, BindingError> load_core_package(ByteView package, bool trusted) {
  auto header = parse_prepared_package_header(package);
  if (!header) return std::unexpected(std::move(header.error()));
  // Tested before unpacking, so a binding package is turned away without being hashed or
  // decompressed.
  if (header->payload_kind != PackagePayloadKind::Core) return invalid("package does not contain a core payload");
  LoadedCorePackage loaded;
  auto payload = verify_and_unpack_package_payload(*header, loaded.timings, trusted);
  if (!payload) return std::unexpected(std::move(payload.error()));
  loaded.payload = std::move(*payload);
  // Taken after the payload has reached its place in loaded; the config range and the artifacts
  // are both cut from this view.
  const ByteView bytes = loaded.payload.bytes;
  if (bytes.size() < kConfigLengthBytes) return invalid("truncated config length");
  const std::uint64_t n = load_u64(bytes.data());
  if (n > std::numeric_limits<std::uint64_t>::max() - kConfigLengthBytes) return invalid("config length overflow");
  // Subtracting from the size, already known to be at least 8, cannot wrap. With a 20-byte
  // payload, a length of 12 passes and leaves no artifacts, while 13 is truncated.
  if (bytes.size() - kConfigLengthBytes < n) return invalid("truncated config");

  loaded.timings.config_bytes = n;
  const auto start = Clock::now();
  // The reader sees only the config's own bytes, so a malformed config cannot be decoded out of
  // the artifacts behind it.
  CompactReader reader(bytes.subspan(kConfigLengthBytes, static_cast<std::size_t>(n)));
  auto config = decode_core_search_config(reader);
  const std::uint64_t elapsed = elapsed_us_since(start);
  if (!config) return invalid(config.error());
  // The decoder must use up exactly the stated length; leftover bytes mean that the length and the
  // config disagree.
  if (!reader.at_end()) return invalid("trailing config data");
  loaded.timings.config_decode_us = elapsed;
  loaded.config = std::move(*config);
  // The rest is the artifacts, possibly empty, and is not copied. The view depends on the loaded
  // payload, or on the caller's package when it was stored plain.
  loaded.artifacts = bytes.subspan(kConfigLengthBytes + static_cast<std::size_t>(n));
  return loaded;
}

// Produces the layout that load_core_package takes apart: config length, config, artifacts. The
// artifacts have no length of their own because they run to the end. A 300-byte config starts the
// payload with 2C 01 and six zero bytes.
Bytes encode_core_payload(const vk::prepared::CoreSearchConfig& config, ByteView artifacts) {
  CompactWriter w;
  write_core_search_config(w, config);
  const auto& encoded = w.bytes();
  Bytes payload(kConfigLengthBytes + encoded.size() + artifacts.size());
  store_u64(payload.data(), encoded.size());
  if (!encoded.empty()) std::memcpy(payload.data() + kConfigLengthBytes, encoded.data(), encoded.size());
  if (!artifacts.empty())
    std::memcpy(payload.data() + kConfigLengthBytes + encoded.size(), artifacts.data(), artifacts.size());
  return payload;
}

std::expected<Bytes, BindingError> write_core_package(const vk::prepared::CoreSearchConfig& config,
                                                      ByteView artifacts) {
  const Bytes payload = encode_core_payload(config, artifacts);
  // The same bound the load path applies, so a package that could not be loaded back is never
  // written.
  if (payload.size() > kPackagePayloadLimit) return invalid("raw payload length exceeds limit");
  Bytes out = frame_package(kPlainCoreMagic, kPlainHeaderBytes, payload);
  const Blake3Digest d = blake3_hash(payload);
  // Offset 12 follows the 8-byte magic and 4-byte version; the 32 digest bytes end at 44, where
  // the payload starts.
  std::memcpy(out.data() + 12, d.data(), d.size());
  return out;
}

std::expected<Bytes, BindingError> write_compressed_core_package(const vk::prepared::CoreSearchConfig& config,
                                                                 ByteView artifacts) {
  const Bytes payload = encode_core_payload(config, artifacts);
  // Measured before compression, because the loader compares the declared, uncompressed length
  // with the limit.
  if (payload.size() > kPackagePayloadLimit) return invalid("uncompressed payload length exceeds limit");
  const Bytes block = lz4_compress_block(payload);
  Bytes out = frame_package(kCompressedCoreMagic, kCompressedHeaderBytes, block);
  const auto codec = static_cast<std::uint8_t>(PackageCodec::Lz4Block);
  out[12] = codec;
  // Hashes the codec byte and the compressed block, the same input header_digest_matches rebuilds
  // when loading.
  const Blake3Digest d = blake3_hash(codec, block);
  std::memcpy(out.data() + 13, d.data(), d.size());
  // Records the uncompressed size, not the block's, since the loader allocates its output from
  // this field.
  store_u64(out.data() + kCompressedDigestEnd, payload.size());
  return out;
}

// ---------------------------------------------------------------- binding payloads

std::expected<BindingPayload, BindingError> decode_binding_payload(ByteView payload) {
  // The config has no length prefix here: the reader simply stands at the artifacts' count once
  // the config is decoded. Unlike in a core payload, the artifacts are copied out.
  CompactReader reader(payload);
  auto config = decode_binding_search_config(reader);
  if (!config) return invalid(config.error());
  auto artifacts = reader.byte_string();
  if (!artifacts) return invalid(artifacts.error());
  if (!reader.at_end()) return invalid("trailing payload data");
  return BindingPayload{std::move(*config), std::move(*artifacts)};
}

// ---------------------------------------------------------------- whole paths

std::string PackageError::message() const {
  // The JSON error alternative gives its text through to_string and the others through message, so
  // the call is picked at compile time.
  return std::visit(
      [](const auto& e) -> std::string {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e)>, vk::json::Error>)
          return e.to_string();
        else
          return e.message();
      },
      error);
}

// Looks at the magic alone: true does not mean that the version, digest or payload would be
// accepted. Input shorter than a magic gives false.
bool is_core_package(ByteView package) noexcept {
  if (package.size() < kMagicBytes) return false;
  const std::string_view magic(reinterpret_cast<const char*>(package.data()), kMagicBytes);
  return magic == kPlainCoreMagic || magic == kCompressedCoreMagic;
}

}  // namespace vk::packages
