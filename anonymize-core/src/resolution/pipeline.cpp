// The post-detection pipeline: every resolution pass in its fixed order, with
// the phase events and the observer hand-overs after merge, boundary and
// sanitize.
#include <algorithm>

#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>

#include "passes.hpp"

namespace vk::core {
namespace {

namespace passes = resolution_passes;

EventCode phase_event_code(PipelinePhase phase) noexcept {
  return static_cast<EventCode>(static_cast<std::uint8_t>(EventCode::EntityCoreference) +
                                static_cast<std::uint8_t>(phase));
}

bool address_wanted(std::span<const std::string> allowed_labels) {
  return allowed_labels.empty() || std::find(allowed_labels.begin(), allowed_labels.end(), "address") != allowed_labels.end();
}

}  // namespace

std::expected<void, CoreError> record_phase_event(DiagnosticsCollector* collector, DiagnosticsBatchObserver* observer,
                                                  PipelinePhase phase, std::span<const Finding> findings,
                                                  std::string_view text, MonotonicClock::time_point start) {
  if (collector == nullptr) return {};
  push_diagnostics_event(*collector, phase_event_code(phase), findings, text, elapsed_us_since(start));
  return forward_new_events(collector, observer);
}

// The observer hears from the pipeline only after merge, boundary and
// sanitize: the zone, hotword and address-context events travel with the
// merge batch, and coreference's event with the sanitize batch, so a run
// hands over at most five batches.
std::expected<Findings, CoreError> run_post_detection(const PostDetectionOptions& options, Findings findings,
                                                      std::span<const Finding> caller_findings, std::string_view text,
                                                      DiagnosticsCollector* collector,
                                                      DiagnosticsBatchObserver* observer) {
  passes::PassContext run{.options = options, .text = text, .collector = collector};
  findings.reserve(findings.size() + caller_findings.size());
  for (const Finding& f : caller_findings) findings.push_back(clone_finding(f));

  // Zones and hotwords adjust scores before anything is filtered.
  auto clock = MonotonicClock::now();
  auto zones = passes::adjust_by_zones(run, findings);
  if (!zones) return std::unexpected(zones.error());
  if (zones->has_value()) push_timed_event(collector, EventCode::EntityZoneAdjustment, **zones, text.size(), clock);

  clock = MonotonicClock::now();
  auto hotwords = passes::adjust_by_hotwords(run, findings);
  if (!hotwords) return std::unexpected(hotwords.error());
  if (*hotwords) push_timed_event(collector, EventCode::EntityHotword, findings.size(), text.size(), clock);

  if (auto city = passes::continue_person_to_city(run, findings); !city) {
    return std::unexpected(city.error());
  }

  // First label and score filter; the boost replaces the plain score test.
  if (!options.allowed_labels.empty()) {
    std::erase_if(findings, [&](const Finding& f) {
      return std::find(options.allowed_labels.begin(), options.allowed_labels.end(), f.label) ==
             options.allowed_labels.end();
    });
  }
  if (options.confidence_boost) {
    auto boosted = apply_confidence_boost(std::move(findings), text, options.allowed_labels, options.threshold);
    if (!boosted) return std::unexpected(boosted.error());
    findings = std::move(*boosted);
  } else {
    findings = filter_by_labels_and_score(std::move(findings), {}, options.threshold);
  }

  clock = MonotonicClock::now();
  Findings refined;
  if (address_wanted(options.allowed_labels)) {
    auto found = passes::refine_by_address_context(run, findings);
    if (!found) return std::unexpected(found.error());
    refined = std::move(*found);
  }
  if (collector != nullptr) {
    push_diagnostics_event(*collector, EventCode::EntityAddressContext, refined, text, elapsed_us_since(clock));
  }
  std::move(refined.begin(), refined.end(), std::back_inserter(findings));

  clock = MonotonicClock::now();
  findings = resolve_overlapping_findings(std::move(findings), text, run.untrimmed);
  if (!findings.empty()) passes::extend_money_amounts(run, findings);
  if (auto recorded = record_phase_event(collector, observer, PipelinePhase::Merge, findings, text, clock); !recorded) {
    return std::unexpected(recorded.error());
  }

  clock = MonotonicClock::now();
  auto bounded = passes::resolve_boundaries(run, std::move(findings));
  if (!bounded) return std::unexpected(bounded.error());
  findings = std::move(*bounded);
  if (auto recorded = record_phase_event(collector, observer, PipelinePhase::Boundary, findings, text, clock);
      !recorded) {
    return std::unexpected(recorded.error());
  }

  clock = MonotonicClock::now();
  auto trimmed = trim_finding_boundaries(std::move(findings), text, run.untrimmed);
  if (!trimmed) return std::unexpected(trimmed.error());
  auto filtered = passes::drop_false_positives(run, std::move(*trimmed));
  if (!filtered) return std::unexpected(filtered.error());
  findings = filter_by_labels_and_score(std::move(*filtered), options.allowed_labels, options.threshold);
  auto linked = passes::resolve_coreference(run, std::move(findings));
  if (!linked) return std::unexpected(linked.error());
  findings = std::move(*linked);
  // The address-context detail only shields refined addresses from the score
  // filters; it is not part of the resolved entity.
  for (Finding& f : findings) {
    if (f.source_detail == SourceDetail::AddressContext) f.source_detail.reset();
  }
  if (auto recorded = record_phase_event(collector, observer, PipelinePhase::Sanitize, findings, text, clock);
      !recorded) {
    return std::unexpected(recorded.error());
  }
  return findings;
}

}  // namespace vk::core
