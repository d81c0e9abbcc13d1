// The detection run behind every redaction: text limit, caller detections,
// engine-family search, the detector table, the post-detection pipeline, the
// redaction step, observers and diagnostics events, in that order. The run's
// collaborators come in as RunServices; the pipeline library binds them to a
// prepared search (vk/pipeline/prepared_run.hpp).
//
//   auto result = run_with_services(services, text, caller_detections,
//                                   {.collector = &diagnostics}, nullptr, nullptr);
//   if (!result) return std::unexpected(result.error());   // ValueError text
//   use(result->resolved_entities, result->redaction.redacted_text);
//
// Runs on the caller's thread; only the engine search starts (and joins)
// threads of its own. Keeps no state between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/redaction.hpp>
#include <vk/payloads/caller_detections.hpp>
#include <vk/payloads/operators.hpp>

namespace vk::core {

// Largest text a run accepts: 64 MiB. Every offset of a run fits 32 bits.
inline constexpr std::uint64_t kMaxTextBytes = 67'108'864;

// Caller detections as the run admits them: offsets already UTF-8 byte
// offsets of the text, identities already checked by the payload reader.
using payloads::CallerDetection;

// The session state of a session run; owned and locked by the caller for the
// whole run (the sessions layer defines it).
struct RedactionSessionState;

struct RunOptions {
  std::optional<std::uint32_t> observed_at;   // the caller's clock, epoch seconds
  RedactionSessionState* session = nullptr;   // a session run when set
  DiagnosticsCollector* collector = nullptr;  // no events are recorded without one
  // Whether the result keeps the search matches and every detector row's
  // findings. Without them the rows' findings move into resolution instead
  // of being copied, and the matches are released once the detected-entities
  // event is over, so a caller that reads only the resolved entities and the
  // redaction holds one list of findings at a time; the result's rows keep
  // their ids and times, with empty findings.
  bool keep_detection = true;
};

// The search matches and every detector row's findings: what the
// detected-entities event reports.
struct DetectionState {
  const SearchMatchLists* matches = nullptr;
  std::span<const DetectorOutput> detector_findings;  // one per row, table order
};

enum class ResultEventKind : std::uint8_t {
  DetectedEntities = 0,  // payload: detection
  ResolvedEntities = 1,  // payload: resolved
  Redaction = 2,         // payload: redaction
};

// One observer call; only the payload of its kind is set. Everything it points
// to lives until the observer returns.
struct ResultEvent {
  ResultEventKind kind = ResultEventKind::DetectedEntities;
  DetectionState detection;
  std::span<const Finding> resolved;
  const RedactionOutput* redaction = nullptr;
};

// Called on the run's thread; an error (a raised Python exception turned into
// StaticDataFieldInvalid("result.observer", ...)) stops the run at once.
using ResultObserver = std::function<std::expected<void, CoreError>(const ResultEvent&)>;

// A run's result, owned by the caller. The diagnostics events are not part of
// it: they stay in the caller's collector.
struct ExecutorResult {
  SearchMatches regex_matches;
  SearchMatches custom_regex_matches;
  SearchMatches literal_matches;
  DetectorOutputs detector_findings;  // one per table row, in table order
  Findings resolved_entities;
  RedactionOutput redaction;
};

// Deep copies of every row's findings, row by row.
Findings collect_detector_findings(std::span<const DetectorOutput> rows);
// Every row's findings, row by row, moved out of the rows (left empty).
Findings take_detector_findings(std::span<DetectorOutput> rows);
// Texts from this size up have their run hand the allocator's free memory
// back between stages. Below it a call's memory is small beside the prepared
// search's, while a trim walks the whole heap and makes the next call fault
// the released pages back in: a fixed cost that would be a large part of a
// short text's run.
inline constexpr std::size_t kReleaseFreeMemoryMinBytes = std::size_t{256} * 1024;
// Hands the allocator's free memory back to the system after a stage of a
// run over `text_bytes` bytes that leaves much of it (the search's threads
// free their scratch in arenas of their own, which the run's later stages
// cannot reuse), so that the call's peak resident size follows what it
// holds, not what it held; nothing for a text under
// kReleaseFreeMemoryMinBytes.
void release_free_memory(std::size_t text_bytes) noexcept;
// Deep copies of the resolved findings that carry a caller identity.
Findings collect_retained_caller_findings(std::span<const Finding> resolved);
// One redaction entity per resolved finding, in order. The entities view the
// findings' labels and texts, so the findings must outlive them: a list
// about to go is refused.
std::vector<RedactionEntity> build_redaction_input(std::span<const Finding> resolved);
std::vector<RedactionEntity> build_redaction_input(Findings&& resolved) = delete;

// ---------------------------------------------------------------- run services
//
// The run's collaborators, each behind one function, so that the run's own
// order of steps, events and observer calls can be exercised with stand-ins.
// run_static_redaction (the pipeline library) binds them to the prepared
// search, the post-detection pipeline and the redaction step.

struct RunServices {
  DetectionData detection;
  std::span<const DetectorSpec> rows;  // kDetectorTable outside tests
  // Engine-family search; pushes its own events 37 to 48.
  std::function<std::expected<SearchMatchLists, CoreError>(std::string_view text, DiagnosticsCollector* collector)>
      search;
  // The post-detection pipeline.
  std::function<std::expected<Findings, CoreError>(Findings detector_findings, std::span<const Finding> caller,
                                                   const TextView& text, DiagnosticsCollector* collector,
                                                   DiagnosticsBatchObserver* observer)>
      resolve;
  // The redaction step, with or without a session.
  std::function<std::expected<RedactionOutput, CoreError>(std::string_view text,
                                                          std::span<const RedactionEntity> entities,
                                                          const RunOptions& options)>
      redact;
};

std::expected<ExecutorResult, CoreError> run_with_services(const RunServices& services, std::string_view text,
                                                           std::span<const CallerDetection> caller_detections,
                                                           RunOptions options,
                                                           DiagnosticsBatchObserver* batch_observer,
                                                           const ResultObserver* result_observer);

}  // namespace vk::core
