// Prepared packages: one file that carries a prepared search, its
// configuration and engine artifacts together, guarded by a BLAKE3 digest
// and stored plain or compressed.
//
//   auto bytes = vk::packages::prepare_core_package_bytes(config_json, PackageForm::Compressed);
//   auto loaded = vk::packages::load_prepared_package(*bytes, /*trusted=*/false);
//   auto core = std::make_shared<const PreparedSearchCore>(std::move(loaded->core));
//   // loaded->events: "prepare.package.decode", ..., "prepare.artifacts.decode", build events
//
// Byte layout, little-endian: an 8-byte magic ("ANONCPK2"/"ANONCPZ2" core,
// "ANONPKG2"/"ANONPKZ2" binding; Z = compressed), the u32 schema version 14,
// then plain: the 32-byte digest of the payload and the payload; compressed:
// a codec byte (1 LZ4 block, 2 Zstandard), the digest of the codec byte and
// the stored bytes, the u64 uncompressed length and the stored bytes.
// Only core packages are written (always LZ4 when compressed); binding
// packages are read.
//
// The digest catches corruption, nothing more: anyone can recompute it, so
// every decoder after it validates its input completely whether or not the
// digest was checked.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/errors/binding_errors.hpp>
#include <vk/config/root.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/json/error.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/section_loading.hpp>

namespace vk::packages {

using vk::binding::BindingError;
using vk::core::CoreError;
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::uint32_t kPackageSchemaVersion = 14;
// The most a plain payload, or a compressed package's declared uncompressed
// length, may hold; a length equal to it passes.
inline constexpr std::uint64_t kPackagePayloadLimit = 268'435'456;
inline constexpr std::size_t kDigestBytes = 32;

enum class PackagePayloadKind : std::uint8_t {
  Binding,  // "ANONPKG2", "ANONPKZ2": a configuration in its JSON-record form
  Core,     // "ANONCPK2", "ANONCPZ2": the converted configuration
};

enum class PackageCodec : std::uint8_t {
  None = 0,      // plain package
  Lz4Block = 1,  // one raw LZ4 block
  Zstd = 2,      // one Zstandard frame, no dictionary
};

// The parsed header; `digest` and `stored` are views of the package bytes.
struct PackageHeader {
  bool compressed = false;
  PackagePayloadKind payload_kind = PackagePayloadKind::Binding;
  PackageCodec codec = PackageCodec::None;  // compressed packages only
  ByteView digest;                          // kDigestBytes bytes
  ByteView stored;                          // the payload, or the compressed bytes; may be empty
  std::uint64_t declared_length = 0;        // compressed packages only
};

// The optional timings of one load, in whole microseconds.
struct PackageTimings {
  std::optional<std::uint64_t> verify_us;         // the digest was checked
  std::optional<std::uint64_t> decompress_us;     // the payload was compressed
  std::optional<std::uint64_t> config_decode_us;  // core payloads only
  std::optional<std::uint64_t> config_bytes;      // core payloads only: the configuration length
};

// An unpacked payload: a view of the caller's bytes (plain packages) or of
// `owned` (compressed ones). Moving it keeps `bytes` valid.
struct PackagePayload {
  Bytes owned;
  ByteView bytes;
};

struct LoadedCorePackage {
  vk::prepared::CoreSearchConfig config;
  PackageTimings timings;
  PackagePayload payload;
  ByteView artifacts;  // the payload after the configuration; may be empty
};

struct BindingPayload {
  vk::config::BindingPreparedSearchConfig config;
  Bytes artifacts;
};

// ---------------------------------------------------------------- container

std::expected<PackageHeader, BindingError> parse_prepared_package_header(ByteView package);

// The payload limit: the plain payload, or the declared uncompressed length,
// at most kPackagePayloadLimit. Reads only the header.
std::expected<void, BindingError> check_package_payload_limit(const PackageHeader& header);

// The payload limit, the digest (unless trusted) and decompression. An
// untrusted compressed package is hashed and decompressed on two scoped
// threads at once, both joined before the call returns.
std::expected<PackagePayload, BindingError> verify_and_unpack_package_payload(const PackageHeader& header,
                                                                            PackageTimings& timings,
                                                                            bool trusted);

// At most `declared_length` bytes; a block or frame producing fewer is kept.
std::expected<Bytes, BindingError> decompress_package_payload(PackageCodec codec, ByteView stored,
                                                              std::uint64_t declared_length);

// Header, verification, then the u64 configuration length, the converted
// configuration (read from exactly that many bytes) and the artifacts.
std::expected<LoadedCorePackage, BindingError> load_core_package(ByteView package, bool trusted);

// The configuration record then the artifact byte string; nothing may follow.
std::expected<BindingPayload, BindingError> decode_binding_payload(ByteView payload);

// The u64 configuration length, the encoded configuration and the artifacts.
// Plain literal patterns and deny-list texts are left out; the two literal
// flags of each deny-list text are stored in their place.
Bytes encode_core_payload(const vk::prepared::CoreSearchConfig& config, ByteView artifacts);
// Fails with "raw payload length exceeds limit" (plain) or "uncompressed
// payload length exceeds limit" (compressed) for a payload no reader would
// accept.
std::expected<Bytes, BindingError> write_core_package(const vk::prepared::CoreSearchConfig& config,
                                                      ByteView artifacts);
std::expected<Bytes, BindingError> write_compressed_core_package(const vk::prepared::CoreSearchConfig& config,
                                                                 ByteView artifacts);

// ---------------------------------------------------------------- whole paths

// Everything a package path can fail with; message() is the display text.
struct PackageError {
  std::variant<BindingError, CoreError, vk::json::Error> error;
  std::string message() const;
};

enum class PackageForm : std::uint8_t { Plain, Compressed };

// Converted configuration (consumed) -> engines built -> artifacts -> core package.
std::expected<Bytes, PackageError> prepare_core_package_bytes(vk::prepared::CoreSearchConfig config,
                                                              PackageForm form);
// A configuration record (consumed) converted first: the assembly path,
// without a JSON text in between.
std::expected<Bytes, PackageError> prepare_core_package_bytes(vk::config::BindingPreparedSearchConfig config,
                                                              PackageForm form);
// `config_json` read and converted first.
std::expected<Bytes, PackageError> prepare_core_package_bytes(std::string_view config_json, PackageForm form);

// True when the package takes the core path: at least 8 bytes starting with
// "ANONCPK2" or "ANONCPZ2".
bool is_core_package(ByteView package) noexcept;

// A prepared search from package bytes, with its preparation events. Core
// packages skip the digest when `trusted`; binding packages are always
// verified.
std::expected<vk::prepared::PreparedSearchLoad, PackageError> load_prepared_package(ByteView package,
                                                                                    bool trusted);

}  // namespace vk::packages
