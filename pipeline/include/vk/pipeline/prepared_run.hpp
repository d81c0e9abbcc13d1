// The detection run bound to a prepared search: its family search, label
// filter and regex metadata, the detector table, the post-detection pipeline
// and the redaction step, with or without a session.
//
//   DiagnosticsCollector diagnostics{.detailed = false};
//   auto result = run_static_redaction(core, text, operators, caller_detections,
//                                      {.collector = &diagnostics}, nullptr, nullptr);
//   if (!result) return std::unexpected(result.error());   // ValueError text
//   use(result->resolved_entities, result->redaction.redacted_text);
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include <vk/core/executor.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::core {

std::expected<ExecutorResult, CoreError> run_static_redaction(const vk::prepared::PreparedSearchCore& core,
                                                              std::string_view text,
                                                              const payloads::OperatorConfig& operators,
                                                              std::span<const CallerDetection> caller_detections,
                                                              RunOptions options,
                                                              DiagnosticsBatchObserver* batch_observer,
                                                              const ResultObserver* result_observer);

// The run with a new detailed collector, no session, no observers; the events
// come back beside the result (and are dropped on error).
struct DiagnosedResult {
  ExecutorResult result;
  DiagnosticsEvents events;
  bool detailed = true;
};
std::expected<DiagnosedResult, CoreError> run_static_redaction_with_diagnostics(
    const vk::prepared::PreparedSearchCore& core, std::string_view text, const payloads::OperatorConfig& operators,
    std::span<const CallerDetection> caller_detections);

}  // namespace vk::core
