// Entity resolution: the post-detection pipeline that turns the findings of
// the detectors and of the caller into the resolved entity list the redaction
// step receives, and the passes of it that other passes reuse (label and
// score filter, confidence boost, overlap resolution and finding precedence).
//
//   const PostDetectionOptions options = post_detection_options(core);  // core: the prepared search
//   auto resolved = run_post_detection(options, collect_detector_findings(rows), caller_findings, text,
//                                      collector, observer);
//   if (!resolved) return std::unexpected(resolved.error());
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include <vk/core/boundaries.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/span_text.hpp>

namespace vk::prepared {
struct PreparedSearchCore;
struct CoreDenyListFilterData;
}  // namespace vk::prepared

namespace vk::core {

struct LegalFormData;
class FilterWords;

// What the pipeline reads of the prepared search. Every pointer and span
// points into the prepared search, which outlives the run and is not changed
// by it; a null pointer means the prepared search has no such data.
struct PostDetectionOptions {
  std::span<const std::string> allowed_labels;  // empty: every label is wanted
  double threshold = 0.0;                       // lowest score kept
  bool confidence_boost = false;                // near-threshold findings may be boosted
  std::span<const std::string> stub_prefixes;   // signature data; empty without it
  std::span<const std::string> field_labels;    // signature data; empty without it
  // The two lists above grouped when the search was prepared; null: the
  // boundary pass groups them itself.
  const PersonLabelWords* person_labels = nullptr;
  // False-positive filter sets: false_positive_filters, else the deny list's.
  const vk::prepared::CoreDenyListFilterData* filters = nullptr;
  const FilterWords* filter_words = nullptr;  // the word map of `filters`; null: its sorted lists are searched
  const std::set<std::string, std::less<>>* place_words = nullptr;  // address-seed place words
  const LegalFormData* legal_form = nullptr;
  // The whole prepared search, for the passes that read its support data
  // (zones, hotwords, city continuation, address context, money amounts,
  // coreference). Null: those passes do not run.
  const vk::prepared::PreparedSearchCore* core = nullptr;
};

// The options of a prepared search, every field taken from `core`.
PostDetectionOptions post_detection_options(const vk::prepared::PreparedSearchCore& core);

// The resolution phases that record one summary event each; the event code
// is 81 + phase.
enum class PipelinePhase : std::uint8_t {
  Coreference = 0,  // 81 "entity.coreference"
  Merge = 1,        // 82 "resolution.merge"
  Boundary = 2,     // 83 "resolution.boundary"
  Sanitize = 3,     // 84 "resolution.sanitize"
};

// Runs every resolution pass in order over `detector_findings` (the copies the
// executor gathered row by row) followed by deep copies of `caller_findings`.
// Returns the resolved list or the first error of a pass; an error drops every
// list. Both `collector` and `observer` may be null. Events: 78 and 79 when
// their passes run, 80 always (with a collector), then 82, 83 and 84, each of
// the last three followed by a hand-over of the new events to the observer.
// Runs on the caller's thread; the observer's cursor is the only shared state.
std::expected<Findings, CoreError> run_post_detection(const PostDetectionOptions& options, Findings detector_findings,
                                                      std::span<const Finding> caller_findings, std::string_view text,
                                                      DiagnosticsCollector* collector,
                                                      DiagnosticsBatchObserver* observer);

// With a collector: pushes the phase's summary event (entity events too when
// detailed) with the elapsed time since `start`, then hands the new events to
// the observer; the hand-over's error is returned. Without a collector does
// nothing.
std::expected<void, CoreError> record_phase_event(DiagnosticsCollector* collector, DiagnosticsBatchObserver* observer,
                                                  PipelinePhase phase, std::span<const Finding> findings,
                                                  std::string_view text, MonotonicClock::time_point start);

// Keeps, in order, the findings whose label is allowed (any label when the
// list is empty) and whose score reaches the threshold; findings refined from
// address context are kept whatever their score.
Findings filter_by_labels_and_score(Findings findings, std::span<const std::string> allowed_labels,
                                    double threshold);

// The threshold test with confidence boost: a finding up to 0.15 below the
// threshold is kept, with its score raised by 0.05 per confident finding
// (score >= 0.9, allowed label) whose UTF-16 midpoint lies within 150 code
// units of its own, when that brings it to the threshold. Fails with the span
// errors of a midpoint offset that is outside the text or inside a character.
std::expected<Findings, CoreError> apply_confidence_boost(Findings findings, std::string_view text,
                                                          std::span<const std::string> allowed_labels,
                                                          double threshold);

// Resolves overlaps: afterwards two findings overlap only when they cover the
// same span under different labels, and such same-span groups are thinned by
// source priority. Survivors are trimmed like trim_finding_boundaries does
// (a survivor whose span does not fit `text` is kept untrimmed); members of
// one group trimmed differently (a caller finding is never trimmed) may then
// nest. Output is in
// slot order (start order unless a finding displaced one that started
// elsewhere). Never fails.
Findings resolve_overlapping_findings(std::span<const Finding> findings, std::string_view text);
// The same result from a list the call may consume: survivors are moved, not
// copied, and the list is released before the result is returned.
Findings resolve_overlapping_findings(Findings&& findings, std::string_view text);
// The same, noting in `untrimmed` the survivors' spans that trimming leaves
// as they are, for the sanitize trimming after boundary resolution.
Findings resolve_overlapping_findings(Findings&& findings, std::string_view text, UntrimmedSpans& untrimmed);

// Whether `a`, the finding being placed, displaces `b`, a finding already kept.
// A chain of rules; when none names a winner b stays. Never allocates except
// for the postal-code test. Pure.
bool finding_outranks(const Finding& a, const Finding& b);

// Whether `identifier`, a regex card, IBAN, personal or tax number (rows that
// check the whole value), and `other`, an unprotected name, organisation or
// address, overlap so that the identifier stays whole and `other` is cut back
// to its parts before and after it instead of being dropped (or displacing
// the identifier and leaving it readable). Pure.
bool identifier_cuts_finding(const Finding& identifier, const Finding& other);

// Source priority, a higher value wins: caller 1, trigger 4, regex 3,
// deny-list 2, legal-form 3, gazetteer 5, country 3, ner 1, coreference 2.
inline constexpr std::array<std::uint8_t, kFindingSourceCount> kSourcePriority = {1, 4, 3, 2, 3, 5, 3, 1, 2};
constexpr std::uint8_t source_priority(FindingSource source) noexcept {
  return kSourcePriority[static_cast<std::size_t>(source)];
}

// A custom finding came from the caller's own deny list or regex. Caller and
// custom findings are the protected ones (is_protected_finding): the
// same-span group filter never drops them and they win overlaps by length.
bool is_custom_finding(const Finding& f) noexcept;

// Independent deep copy of every field.
inline Finding clone_finding(const Finding& f) { return f; }

}  // namespace vk::core
