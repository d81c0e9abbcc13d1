// The run bound to a prepared search: its family search, its label filter and
// regex metadata, the post-detection pipeline and the redaction step.
#include <utility>

#include <vk/core/executor.hpp>
#include <vk/core/regex_detectors.hpp>
#include <vk/core/resolution.hpp>
#include <vk/core/sessions.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/family_search.hpp>
#include <vk/pipeline/prepared_run.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace vk::core {

// Fills the service slots of one run with the data of a prepared search and hands them to
// run_with_services, so search, detection, resolution and redaction all read from the same core.
// The search, resolve and redact services are closures that hold references to core, to operators
// and to a local options object, so they are usable only until this call returns. Failures travel
// back as CoreError values. The diagnostics entry point is the same run with a detailed collector
// attached, and returns the events beside the result.
std::expected<ExecutorResult, CoreError> run_static_redaction(const vk::prepared::PreparedSearchCore& core,
                                                              std::string_view text,
                                                              const payloads::OperatorConfig& operators,
                                                              std::span<const CallerDetection> caller_detections,
                                                              RunOptions options,
                                                              DiagnosticsBatchObserver* batch_observer,
                                                              const ResultObserver* result_observer) {
  RunServices services;
  // Four of these fields are addresses inside core, so core has to stay alive and unchanged until
  // the run has returned.
  services.detection = DetectionData{.prepared = &core,
                                     .allowed_labels = core.allowed_labels,
                                     .regex_meta = &core.regex_meta,
                                     .custom_regex_meta = &core.custom_regex_meta,
                                     .support = &core.support_data};
  services.rows = kDetectorTable;
  services.search = [&core](std::string_view searched,
                            DiagnosticsCollector* collector) -> std::expected<SearchMatchLists, CoreError> {
    auto found = vk::prepared::search_engine_families(core, searched, collector);
    if (!found) return std::unexpected(std::move(found.error()));
    // found belongs to this call alone, so its lists are moved out. Each family keeps its own
    // list, because the regex and custom regex metadata are separate tables.
    return SearchMatchLists{.regex = std::move(found->regex_matches),
                            .custom_regex = std::move(found->custom_regex_matches),
                            .literal = std::move(found->literal_matches),
                            .text_facts = std::move(found->text_facts)};
  };
  // Filter sets, place words, legal-form data and the signature word lists all
  // come from the prepared search.
  const PostDetectionOptions resolution = post_detection_options(core);
  // resolution is captured by reference, which holds because it is a local declared before the run
  // starts and outlives the call at the end.
  services.resolve = [&resolution](Findings detected, std::span<const Finding> callers, const TextView& view,
                                   DiagnosticsCollector* collector, DiagnosticsBatchObserver* observer) {
    return run_post_detection(resolution, std::move(detected), callers, view.text(), collector, observer);
  };
  services.redact = [&operators](std::string_view redacted, std::span<const RedactionEntity> entities,
                                 const RunOptions& run) -> std::expected<RedactionOutput, CoreError> {
    // The session pointer selects the path: with one, observed_at and the session are passed
    // along; with null, the result depends on text, entities and operators only.
    if (run.session != nullptr) return redact_in_session(redacted, entities, operators, run.observed_at, *run.session);
    // No static result reads the replacement list (only session runs do).
    return redact_resolved_entities_unlisted(redacted, entities, operators);
  };
  return run_with_services(services, text, caller_detections, options, batch_observer, result_observer);
}

std::expected<DiagnosedResult, CoreError> run_static_redaction_with_diagnostics(
    const vk::prepared::PreparedSearchCore& core, std::string_view text, const payloads::OperatorConfig& operators,
    std::span<const CallerDetection> caller_detections) {
  DiagnosticsCollector collector{.detailed = true};
  auto result = run_static_redaction(core, text, operators, caller_detections, {.collector = &collector}, nullptr,
                                     nullptr);
  // On failure the collector goes out of scope here, so the events gathered up to the error are
  // dropped and the caller gets the error alone.
  if (!result) return std::unexpected(std::move(result.error()));
  return DiagnosedResult{.result = std::move(*result), .events = std::move(collector.events), .detailed = true};
}

}  // namespace vk::core
