// Fuzz target: a whole redaction run of the default configuration (the
// pipeline examples/demo.py assembles, with the compiled-in rule files) over
// arbitrary text of up to 1 MiB: detection, resolution, redaction, the
// conversion of byte offsets to the module's offsets and the result JSON. The
// input is made valid UTF-8 (each ill-formed byte becomes U+FFFD), as every
// text that comes through the module is. Nothing may crash; every span lies
// on character boundaries and holds the text it names (but for white space);
// the result JSON is valid UTF-8 JSON.
//
// Superlinear passes: the text (its first 256 KiB) is doubled until one run
// of it takes kMinTimedSeconds of processor time (at most 256 KiB), so the
// measure means as much in a plain build as in an instrumented one that runs
// fifty times slower; then it and the same text four times over are each
// timed (the faster of two runs), and the longer text may take at most
// kMaxRatio times as long (plus a small allowance for timer noise). A linear
// run takes about four times as long, a quadratic one sixteen times; the
// ratio sits between them with room for the caches and other processes, and
// a failing measure is taken once more before the input counts as slow. The
// replay of the seeds as a test (VK_FUZZ_REPLAY=1) leaves the measure out:
// it runs beside other tests on a shared machine.
//
// Preparing the default configuration takes seconds. It is done once per
// process, and with VK_FUZZ_CACHE_DIR set (scripts/fuzz.sh sets it) the
// prepared package is kept in that folder and loaded by every later process,
// since AFL++'s assembler-mode instrumentation starts each input in a fresh
// process.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "vk/binding/results.hpp"
#include "vk/core/executor.hpp"
#include "vk/json/reader.hpp"
#include "vk/json/value.hpp"
#include "vk/packages/packages.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/payloads/results.hpp"
#include "vk/prepared/prepared_search.hpp"
#include "vk/rules.hpp"
#include "vk/unicode.hpp"
#include "vk/pipeline/prepared_run.hpp"

namespace {

constexpr std::size_t kMaxTextBytes = 1 << 20;
constexpr std::size_t kMaxTimedBytes = kMaxTextBytes / 4;
constexpr double kMinTimedSeconds = 0.05;
constexpr double kMaxRatio = 8.0;
constexpr double kNoiseSeconds = 0.01;

constexpr std::string_view kDefaultPipeline =
    R"({"workspaceId":"demo","labels":[],"threshold":0.5,"enableTriggerPhrases":true,"enableRegex":true,)"
    R"("enableNameCorpus":true,"enableDenyList":true,"enableGazetteer":true,"enableConfidenceBoost":true,)"
    R"("enableCoreference":true,"enableHotwordRules":true})";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_whole_run: %s\n", what);
  std::abort();
}

vk::packages::Bytes prepare_package() {
  auto config = vk::rules::assemble_config_from_json_inputs(kDefaultPipeline, std::nullopt, std::nullopt);
  check(config.has_value(), "the default configuration does not assemble");
  auto package = vk::packages::prepare_core_package_bytes(std::move(*config), vk::packages::PackageForm::Plain);
  check(package.has_value(), "the default configuration does not prepare");
  return std::move(*package);
}

// The package from the cache folder, written there first when it is missing
// (under a name of this process, then renamed, so that processes running at
// once never read half a file).
vk::packages::Bytes cached_package() {
  const char* dir = std::getenv("VK_FUZZ_CACHE_DIR");
  if (!dir || !*dir) return prepare_package();
  const std::filesystem::path path = std::filesystem::path(dir) / "fuzz_whole_run.package";
  if (std::ifstream in{path, std::ios::binary}) {
    vk::packages::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!bytes.empty()) return bytes;
  }
  vk::packages::Bytes bytes = prepare_package();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const auto partial = path.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out{partial, std::ios::binary};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(partial, path, error);
  return bytes;
}

const vk::prepared::PreparedSearchCore& search() {
  static const auto core = [] {
    const vk::packages::Bytes bytes = cached_package();
    auto loaded = vk::packages::load_prepared_package(bytes, /*trusted=*/false);
    check(loaded.has_value(), "the prepared package does not load");
    return std::make_shared<const vk::prepared::PreparedSearchCore>(std::move(loaded->core));
  }();
  return *core;
}

const vk::payloads::OperatorConfig& default_operators() {
  static const auto operators = [] {
    auto built = vk::payloads::build_operator_config(std::nullopt);
    check(built.has_value(), "the default operators do not build");
    return std::move(*built);
  }();
  return operators;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without its white space: a pass that moves a span rebuilds the
// finding's text with white-space runs collapsed to one space, so a text is
// compared with its span by everything else.
std::string without_white_space(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto decoded = vk::unicode::decode_utf8_unchecked(text.data() + at);
    if (!is_white_space(decoded.cp)) out.append(text.substr(at, decoded.len));
    at += decoded.len;
  }
  return out;
}

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto bad = vk::unicode::find_invalid_utf8(bytes);
    if (!bad) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, *bad));
    out.append("\xEF\xBF\xBD");
    bytes.remove_prefix(*bad + 1);
  }
  return out;
}

bool is_json(std::string_view text) {
  vk::json::Reader reader(text);
  vk::json::Value value;
  return vk::json::json_read(reader, value) && reader.finish();
}

vk::core::ExecutorResult run(std::string_view text) {
  auto result = vk::core::run_static_redaction(search(), text, default_operators(), {}, {}, nullptr, nullptr);
  check(result.has_value(), "a run of valid text fails");
  return std::move(*result);
}

double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double run_seconds(std::string_view text) {
  const double start = cpu_seconds();
  (void)run(text);
  return cpu_seconds() - start;
}

double fastest_run_seconds(std::string_view text) { return std::min(run_seconds(text), run_seconds(text)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      valid_utf8(std::string_view(reinterpret_cast<const char*>(data), std::min(size, kMaxTextBytes)));

  vk::core::ExecutorResult result = run(text);
  for (const auto& finding : result.resolved_entities) {
    check(finding.start <= finding.end && finding.end <= text.size(), "a span lies outside the text");
    check(vk::unicode::is_char_boundary(text, finding.start) && vk::unicode::is_char_boundary(text, finding.end),
          "a span is not on character boundaries");
    check(without_white_space(finding.text) ==
              without_white_space(std::string_view(text).substr(finding.start, finding.end - finding.start)),
          "a finding's text is not the text of its span");
  }
  check(vk::unicode::is_valid_utf8(result.redaction.redacted_text), "the redacted text is not valid UTF-8");
  auto output = vk::binding::build_static_redaction_output(std::move(result), text);
  check(output.has_value(), "the offsets of a run do not convert");
  std::string json;
  vk::payloads::write_static_result_json(*output, json);
  check(vk::unicode::is_valid_utf8(json) && is_json(json), "the result is not valid UTF-8 JSON");

  static const bool replaying = [] {
    const char* flag = std::getenv("VK_FUZZ_REPLAY");
    return flag && std::string_view(flag) == "1";
  }();
  if (text.empty() || replaying) return 0;
  std::size_t cut = std::min(text.size(), kMaxTimedBytes);
  while (!vk::unicode::is_char_boundary(text, cut)) --cut;
  std::string timed = text.substr(0, cut);
  while (timed.size() * 2 <= kMaxTimedBytes && run_seconds(timed) < kMinTimedSeconds) timed += timed;
  const std::string longer = timed + timed + timed + timed;
  for (int attempt = 0;; ++attempt) {
    const double once = fastest_run_seconds(timed);
    const double four_times = fastest_run_seconds(longer);
    if (four_times <= kMaxRatio * once + kNoiseSeconds) break;
    check(attempt == 0, "four times the text takes more than eight times as long");
  }
  return 0;
}
