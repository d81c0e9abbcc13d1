/*
 * Builds DiagnosticsEvent records for the stages of a run and delivers them in batches. The push
 * functions append to the collector's event list, and forward_new_events later hands the observer
 * the part of that list past its cursor. That cursor is a position in the list, so events must not
 * be removed or reordered between two forwards.
 */
#include <vk/core/diagnostics.hpp>

#include <array>
#include <limits>

namespace vk::core {

// The enumerator's value is the index, unchecked, so the names must stay in EventPhase order and
// the value must be below 6.
std::string_view event_phase_name(EventPhase phase) noexcept {
  static constexpr std::array<std::string_view, 6> kNames = {"prepare", "warm",    "search",
                                                             "detect",  "resolve", "redact"};
  return kNames[static_cast<std::size_t>(phase)];
}

std::string_view event_detail_kind_name(EventDetailKind kind) noexcept {
  static constexpr std::array<std::string_view, 4> kNames = {"stage-summary", "search-match", "entity", "rejection"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::uint64_t elapsed_us_since(MonotonicClock::time_point start) noexcept {
  const auto now = MonotonicClock::now();
  // A start later than now gives 0; the negative difference would otherwise become a huge unsigned
  // number. Otherwise the division rounds down: 2999 ns gives 2.
  if (now < start) return 0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
  // steady_clock nanoseconds fit in 64 bits for centuries; whole microseconds.
  return static_cast<std::uint64_t>(ns) / 1000;
}

void push_diagnostics_event(DiagnosticsCollector& collector, EventCode code, std::span<const Finding> findings,
                            std::string_view text, std::optional<std::uint64_t> elapsed_us) {
  DiagnosticsEvent summary;
  summary.kind = EventDetailKind::StageSummary;
  summary.code = code;
  summary.count = findings.size();
  summary.input_bytes = text.size();
  summary.elapsed_us = elapsed_us;
  collector.events.push_back(std::move(summary));
  // Without detail the summary stands alone, its count still covering all findings.
  if (!collector.detailed) return;
  for (const Finding& finding : findings) {
    DiagnosticsEvent entity;
    entity.kind = EventDetailKind::Entity;
    entity.code = code;
    entity.label = finding.label;
    entity.start = finding.start;
    entity.end = finding.end;
    entity.score = finding.score;
    entity.source = finding.source;
    entity.source_detail = finding.source_detail;
    if (finding.caller) {
      entity.provider_id = finding.caller->provider_id;
      entity.detection_id = finding.caller->detection_id;
    }
    // A finding with a bad span is still recorded, only flagged, so `text` must be the text its
    // offsets refer to.
    entity.span_valid = is_valid_span(text, finding.start, finding.end);
    collector.events.push_back(std::move(entity));
  }
}

void push_timed_event(DiagnosticsCollector& collector, EventCode code, std::uint64_t elapsed_us) {
  DiagnosticsEvent event;
  event.kind = EventDetailKind::StageSummary;
  event.code = code;
  event.elapsed_us = elapsed_us;
  collector.events.push_back(std::move(event));
}

void push_timed_event(DiagnosticsCollector* collector, EventCode code, std::uint64_t count, std::uint64_t input_bytes,
                      MonotonicClock::time_point start) {
  // Returning here also spares the clock read when diagnostics are off.
  if (collector == nullptr) return;
  DiagnosticsEvent event;
  event.kind = EventDetailKind::StageSummary;
  event.code = code;
  event.count = count;
  event.input_bytes = input_bytes;
  event.elapsed_us = elapsed_us_since(start);
  collector->events.push_back(std::move(event));
}

void push_caller_retained_count(DiagnosticsCollector& collector, std::uint64_t count, std::uint64_t text_length) {
  DiagnosticsEvent event;
  event.kind = EventDetailKind::StageSummary;
  event.code = EventCode::EntityCallerRetained;
  event.count = count;
  event.input_bytes = text_length;
  collector.events.push_back(std::move(event));
}

void push_redaction_events(DiagnosticsCollector* collector, std::uint64_t entity_count, std::uint64_t text_length,
                           MonotonicClock::time_point redaction_start, MonotonicClock::time_point run_start) {
  if (collector == nullptr) return;
  // Both summaries carry the same count and size and differ in their start. If the run began 500
  // us before redaction and redaction took 200 us, they report about 200 and 700.
  for (auto [code, start] : {std::pair{EventCode::Redaction, redaction_start},
                             std::pair{EventCode::RedactTotal, run_start}}) {
    DiagnosticsEvent event;
    event.kind = EventDetailKind::StageSummary;
    event.code = code;
    event.count = entity_count;
    event.input_bytes = text_length;
    event.elapsed_us = elapsed_us_since(start);
    collector->events.push_back(std::move(event));
  }
}

std::expected<void, CoreError> forward_new_events(DiagnosticsCollector* collector,
                                                  DiagnosticsBatchObserver* observer) {
  // Having nobody to notify counts as success and leaves the cursor alone, so these events remain
  // pending.
  if (collector == nullptr || observer == nullptr || !observer->callback) return {};
  const std::uint64_t size = collector->events.size();
  // Must precede the subtraction below, which would wrap around for a cursor past the end.
  if (observer->cursor > size) {
    return std::unexpected(CoreError::static_data_field_invalid("diagnostics.events",
                                                                "observed event cursor is out of bounds"));
  }
  if (observer->cursor == size) return {};
  // With the cursor at 3 and 5 events, this views events 3 and 4 in the collector's own storage,
  // without copying.
  std::span<const DiagnosticsEvent> fresh(collector->events.data() + observer->cursor, size - observer->cursor);
  if (auto sent = observer->callback(fresh); !sent) return std::unexpected(sent.error());
  // Moved only after the callback succeeds, so a failed batch is offered again on the next call,
  // together with newer events.
  observer->cursor = size;
  return {};
}

}  // namespace vk::core
