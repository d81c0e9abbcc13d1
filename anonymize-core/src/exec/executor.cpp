#include <vk/core/executor.hpp>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <vk/text/saturating.hpp>
#include <vk/errors/debug_check.hpp>

namespace vk::core {
namespace {

// Byte-wise ordering of the (provider_id, detection_id) pairs.
using IdentityRef = std::pair<std::string_view, std::string_view>;

std::expected<void, CoreError> reject_duplicate_identities(std::span<const CallerDetection> detections) {
  std::set<IdentityRef> seen;
  for (const CallerDetection& detection : detections) {
    if (!seen.emplace(detection.provider_id, detection.detection_id).second) {
      return std::unexpected(
          CoreError::caller_detection_field("detection_id", "duplicate provider_id/detection_id pair"));
    }
  }
  return {};
}

std::expected<Findings, CoreError> admit_caller_detections(std::string_view text,
                                                           std::span<const CallerDetection> detections) {
  Findings findings;
  findings.reserve(detections.size());
  for (const CallerDetection& detection : detections) {
    auto covered = slice_checked_span(text, detection.start, detection.end);
    if (!covered) return std::unexpected(std::move(covered.error()));
    findings.push_back(Finding{.label = detection.label,
                               .text = std::move(*covered),
                               .caller = CallerIdentity{detection.provider_id, detection.detection_id},
                               .score = detection.score,
                               .start = detection.start,
                               .end = detection.end,
                               .source = FindingSource::Caller});
  }
  return findings;
}

std::expected<void, CoreError> notify(const ResultObserver* observer, const ResultEvent& event) {
  if (observer == nullptr || !*observer) return {};
  return (*observer)(event);
}

std::size_t total_findings(std::span<const DetectorOutput> rows) {
  std::uint64_t total = 0;
  for (const DetectorOutput& row : rows) total = vk::text::saturating_add(total, row.findings.size());
  return total <= Findings().max_size() ? static_cast<std::size_t>(total) : 0;
}

// The row whose list can hold every row's findings without growing, the
// longest of them, or rows.size(): its block takes the others in.
std::size_t host_row(std::span<const DetectorOutput> rows, std::size_t total) {
  std::size_t host = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Findings& list = rows[i].findings;
    if (list.capacity() >= total && (host == rows.size() || list.size() > rows[host].findings.size())) host = i;
  }
  return host;
}

}  // namespace

Findings collect_detector_findings(std::span<const DetectorOutput> rows) {
  Findings all;
  all.reserve(total_findings(rows));
  for (const DetectorOutput& row : rows) all.insert(all.end(), row.findings.begin(), row.findings.end());
  return all;
}

Findings take_detector_findings(std::span<DetectorOutput> rows) {
  const std::size_t total = total_findings(rows);
  const std::size_t host = total > 0 ? host_row(rows, total) : rows.size();
  if (host < rows.size()) {
    // The host's own findings move up behind those of the rows before it,
    // which then fill the front; the rows after it fill the rest.
    Findings all = std::move(rows[host].findings);
    Findings().swap(rows[host].findings);
    std::size_t before = 0;
    for (std::size_t i = 0; i < host; ++i) before += rows[i].findings.size();
    const std::size_t own = all.size();
    all.resize(total);
    // (A finding moved onto itself would lose its strings.)
    if (before > 0) {
      std::move_backward(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(own),
                         all.begin() + static_cast<std::ptrdiff_t>(before + own));
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == host) {
        at += own;
        continue;
      }
      Findings& list = rows[i].findings;
      std::move(list.begin(), list.end(), all.begin() + static_cast<std::ptrdiff_t>(at));
      at += list.size();
      Findings().swap(list);
    }
    return all;
  }
  Findings all;
  all.reserve(total);
  for (DetectorOutput& row : rows) {
    std::move(row.findings.begin(), row.findings.end(), std::back_inserter(all));
    Findings().swap(row.findings);
  }
  return all;
}

void release_free_memory(std::size_t text_bytes) noexcept {
#if defined(__GLIBC__)
  if (text_bytes >= kReleaseFreeMemoryMinBytes) malloc_trim(0);
#else
  (void)text_bytes;
#endif
}

Findings collect_retained_caller_findings(std::span<const Finding> resolved) {
  Findings retained;
  for (const Finding& finding : resolved) {
    if (finding.caller) retained.push_back(finding);
  }
  return retained;
}

std::vector<RedactionEntity> build_redaction_input(std::span<const Finding> resolved) {
  return redaction_entities(resolved);
}

std::expected<ExecutorResult, CoreError> run_with_services(const RunServices& services, std::string_view text,
                                                           std::span<const CallerDetection> caller_detections,
                                                           RunOptions options,
                                                           DiagnosticsBatchObserver* batch_observer,
                                                           const ResultObserver* result_observer) {
  DiagnosticsCollector* const collector = options.collector;

  // Text limit, before anything else happens.
  if (text.size() > kMaxTextBytes) return std::unexpected(CoreError::text_too_long(text.size(), kMaxTextBytes));

  // Caller identities are checked as a whole before any span is.
  if (auto unique = reject_duplicate_identities(caller_detections); !unique) {
    return std::unexpected(std::move(unique.error()));
  }
  auto caller_findings = admit_caller_detections(text, caller_detections);
  if (!caller_findings) return std::unexpected(std::move(caller_findings.error()));
  if (collector != nullptr && !caller_findings->empty()) {
    push_diagnostics_event(*collector, EventCode::EntityCallerInput, *caller_findings, text, std::nullopt);
  }

  // Clocks.
  const auto run_start = MonotonicClock::now();
  const auto detection_start = MonotonicClock::now();

  // Engine-family search.
  auto matches = services.search(text, collector);
  if (!matches) return std::unexpected(std::move(matches.error()));
  release_free_memory(text.size());

  // Detector walk over the text view shared with resolution.
  // Each match list is freed once its last reader is done, unless the run
  // hands the matches on (kept for the result or shown to an observer).
  TextView view(text, std::move(matches->text_facts));
  const bool hands_on_matches = options.keep_detection || result_observer != nullptr;
  auto rows = walk_detector_rows(services.rows, services.detection, *matches, view, collector,
                                 hands_on_matches ? nullptr : &*matches);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // The text's facts are read by the search stage and the detectors only.
  // Detection's scratch and they are freed by now, partly in whole pages
  // inside the heap that resolution would not reuse; handing them back keeps
  // them out of the call's peak. Likewise after resolution, before the output.
  view.drop_text_facts();
  release_free_memory(text.size());

  // Detection events: the total is pushed first although measured last.
  if (collector != nullptr) {
    std::uint64_t total = 0;
    for (const DetectorOutput& row : *rows) total = vk::text::saturating_add(total, row.findings.size());
    DiagnosticsEvent event;
    event.kind = EventDetailKind::StageSummary;
    event.code = EventCode::DetectTotal;
    event.count = total;
    event.elapsed_us = elapsed_us_since(detection_start);
    event.input_bytes = text.size();
    collector->events.push_back(std::move(event));
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const DetectorOutput& row = (*rows)[i];
      push_diagnostics_event(*collector, services.rows[i].event_code, row.findings, text, row.elapsed_us);
    }
  }

  // Detected entities, then the first hand-over of events.
  {
    ResultEvent event{.kind = ResultEventKind::DetectedEntities,
                      .detection = DetectionState{.matches = &*matches, .detector_findings = *rows}};
    if (auto ok = notify(result_observer, event); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = forward_new_events(collector, batch_observer); !ok) return std::unexpected(std::move(ok.error()));

  // Post-detection pipeline.
  if (!options.keep_detection) *matches = SearchMatchLists{};
  auto resolved = services.resolve(options.keep_detection ? collect_detector_findings(*rows)
                                                          : take_detector_findings(*rows),
                                   *caller_findings, view, collector, batch_observer);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  VK_DEBUG_CHECK(findings_fit_text(*resolved, text, /*collapsed_text_allowed=*/true));
  release_free_memory(text.size());

  // Caller retention.
  if (collector != nullptr && !caller_findings->empty()) {
    if (collector->detailed) {
      const Findings retained = collect_retained_caller_findings(*resolved);
      push_diagnostics_event(*collector, EventCode::EntityCallerRetained, retained, text, std::nullopt);
    } else {
      std::uint64_t retained = 0;
      for (const Finding& finding : *resolved) retained += finding.caller ? 1 : 0;
      push_caller_retained_count(*collector, retained, text.size());
    }
  }
  caller_findings->clear();

  // Resolved entities.
  {
    ResultEvent event{.kind = ResultEventKind::ResolvedEntities, .resolved = *resolved};
    if (auto ok = notify(result_observer, event); !ok) return std::unexpected(std::move(ok.error()));
  }

  // Redaction.
  std::vector<RedactionEntity> entities = build_redaction_input(*resolved);
  const auto redaction_start = MonotonicClock::now();
  auto redaction = services.redact(text, entities, options);
  if (!redaction) return std::unexpected(std::move(redaction.error()));
  // The entities view labels and texts of the resolved findings, which stay
  // unchanged until the result is assembled; they are released before that.
  std::vector<RedactionEntity>().swap(entities);

  // Redaction event, its diagnostics, the last hand-over.
  {
    ResultEvent event{.kind = ResultEventKind::Redaction, .redaction = &*redaction};
    if (auto ok = notify(result_observer, event); !ok) return std::unexpected(std::move(ok.error()));
  }
  push_redaction_events(collector, redaction->entity_count, text.size(), redaction_start, run_start);
  if (auto ok = forward_new_events(collector, batch_observer); !ok) return std::unexpected(std::move(ok.error()));

  // The result.
  return ExecutorResult{.regex_matches = std::move(matches->regex),
                        .custom_regex_matches = std::move(matches->custom_regex),
                        .literal_matches = std::move(matches->literal),
                        .detector_findings = std::move(*rows),
                        .resolved_entities = std::move(*resolved),
                        .redaction = std::move(*redaction)};
}

}  // namespace vk::core
