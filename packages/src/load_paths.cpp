// The whole package paths: a configuration prepared into a core package,
// and a prepared search loaded from a core or binding package with its
// preparation events.
#include <vk/packages/packages.hpp>

#include <utility>

#include <vk/config.hpp>
#include <vk/prepared/artifacts.hpp>
#include <vk/prepared/section_loading.hpp>

namespace vk::packages {

namespace {
using Clock = vk::core::MonotonicClock;
using vk::core::elapsed_us_since;
}  // namespace

// The JSON and binding overloads below end in this one, so every package is built here. Artifacts
// are built first, then written together with the configuration; a failure at either step is
// wrapped in a PackageError and no package is returned.
std::expected<Bytes, PackageError> prepare_core_package_bytes(vk::prepared::CoreSearchConfig config,
                                                              PackageForm form) {
  // The build consumes its configuration; the package needs it too.
  auto artifacts = vk::prepared::prepare_search_artifacts_bytes(vk::prepared::CoreSearchConfig(config));
  if (!artifacts) return std::unexpected(PackageError{std::move(artifacts.error())});
  // This is a view of the buffer that artifacts owns, not a copy, so artifacts must stay alive and
  // unchanged until the writer has returned.
  const ByteView artifact_bytes(reinterpret_cast<const std::uint8_t*>(artifacts->data()), artifacts->size());
  // Only Compressed selects the compressed writer; any other form value gets the plain one. Both
  // read config, which is still intact because the build above was handed a copy.
  auto package = form == PackageForm::Compressed ? write_compressed_core_package(config, artifact_bytes)
                                                 : write_core_package(config, artifact_bytes);
  if (!package) return std::unexpected(PackageError{std::move(package.error())});
  return std::move(*package);
}

// Converts to the core configuration and hands over to the overload above; a failed conversion
// returns before any artifact is built.
std::expected<Bytes, PackageError> prepare_core_package_bytes(vk::config::BindingPreparedSearchConfig config,
                                                              PackageForm form) {
  auto converted = vk::prepared::convert_binding_search_config(std::move(config));
  if (!converted) return std::unexpected(PackageError{std::move(converted.error())});
  return prepare_core_package_bytes(std::move(*converted), form);
}

// Parses into the binding form, so JSON input goes through the same conversion as a configuration
// passed in directly.
std::expected<Bytes, PackageError> prepare_core_package_bytes(std::string_view config_json, PackageForm form) {
  auto parsed = vk::config::parse_prepared_search_config_json(config_json);
  if (!parsed) return std::unexpected(PackageError{std::move(parsed.error())});
  return prepare_core_package_bytes(std::move(*parsed), form);
}

namespace {

// Sets three fields and leaves the rest of the event at its defaults.
vk::core::DiagnosticsEvent package_event(vk::core::EventCode code, std::uint64_t elapsed_us,
                                         std::uint64_t input_bytes) {
  vk::core::DiagnosticsEvent e;
  e.code = code;
  e.elapsed_us = elapsed_us;
  e.input_bytes = input_bytes;
  return e;
}

// The package stages, then the events of the artifact load and the build.
vk::core::DiagnosticsEvents package_timing_events(std::uint64_t decode_us, const PackageTimings& t,
                                                  std::uint64_t package_bytes,
                                                  vk::core::DiagnosticsEvents after) {
  using vk::core::EventCode;
  vk::core::DiagnosticsEvents events;
  // Four is the most package events that can be added here: decode, verify, decompress and
  // configuration decode.
  events.reserve(4 + after.size());
  events.push_back(package_event(EventCode::PreparePackageDecode, decode_us, package_bytes));
  // Stages without a recorded time give no event, so a default PackageTimings leaves the decode
  // event alone in front of the later ones.
  if (t.verify_us) events.push_back(package_event(EventCode::PreparePackageVerify, *t.verify_us, package_bytes));
  if (t.decompress_us)
    events.push_back(package_event(EventCode::PreparePackageDecompress, *t.decompress_us, package_bytes));
  // This stage reports the size of the configuration when it is known, and otherwise the size of
  // the whole package.
  if (t.config_decode_us)
    events.push_back(package_event(EventCode::PreparePackageConfigDecode, *t.config_decode_us,
                                   t.config_bytes.value_or(package_bytes)));
  for (auto& e : after) events.push_back(std::move(e));
  return events;
}

// Reinterprets the bytes without copying; the text is valid only as long as the bytes are, and its
// length comes from the view, not from a terminator.
std::string_view as_text(ByteView bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<vk::prepared::PreparedSearchLoad, PackageError> load_binding_package(ByteView package) {
  const auto start = Clock::now();
  auto header = parse_prepared_package_header(package);
  if (!header) return std::unexpected(PackageError{std::move(header.error())});
  PackageTimings timings;
  auto payload = verify_and_unpack_package_payload(*header, timings, false);
  if (!payload) return std::unexpected(PackageError{std::move(payload.error())});
  auto decoded = decode_binding_payload(payload->bytes);
  // Must follow the decode, which reads payload->bytes; from here on only decoded is used.
  payload = PackagePayload{};  // the decoded values own copies
  if (!decoded) return std::unexpected(PackageError{std::move(decoded.error())});
  // Taken before the conversion, so the decode time covers header, unpacking and decoding but not
  // the artifact load.
  const std::uint64_t decode_us = elapsed_us_since(start);

  // Only the configuration is moved out; decoded->artifacts is still read below, so decoded has to
  // outlive the load.
  auto converted = vk::prepared::convert_binding_search_config(std::move(decoded->config));
  if (!converted) return std::unexpected(PackageError{std::move(converted.error())});
  auto loaded = vk::prepared::load_prepared_search_from_artifacts(std::move(*converted),
                                                                   as_text(decoded->artifacts));
  if (!loaded) return std::unexpected(PackageError{std::move(loaded.error())});
  // Only the whole decode is reported on this path.
  loaded->events = package_timing_events(decode_us, PackageTimings{}, package.size(), std::move(loaded->events));
  return std::move(*loaded);
}

}  // namespace

// The trusted flag reaches core packages only; the binding path takes no such argument.
std::expected<vk::prepared::PreparedSearchLoad, PackageError> load_prepared_package(ByteView package,
                                                                                    bool trusted) {
  if (!is_core_package(package)) return load_binding_package(package);
  const auto start = Clock::now();
  auto core = load_core_package(package, trusted);
  if (!core) return std::unexpected(PackageError{std::move(core.error())});
  const std::uint64_t decode_us = elapsed_us_since(start);
  // The configuration is moved while the artifacts are only viewed, so core must live until the
  // load returns. Its timings are a separate member and can still be read afterwards.
  auto loaded = vk::prepared::load_prepared_search_from_artifacts(std::move(core->config), as_text(core->artifacts));
  if (!loaded) return std::unexpected(PackageError{std::move(loaded.error())});
  // The load's own events are moved in as the tail and the combined list is assigned back, so
  // package stages come before artifact stages.
  loaded->events = package_timing_events(decode_us, core->timings, package.size(), std::move(loaded->events));
  return std::move(*loaded);
}

}  // namespace vk::packages
