// The pipeline's hooks into passes whose code or data live outside this
// folder or arrive later. Each hook answers whether its pass ran; a pass
// without the data it needs does not run and leaves the findings untouched.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/false_positives.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/resolution.hpp>
#include <vk/core/word_index.hpp>

namespace vk::core::resolution_passes {

// What every pass of one pipeline run reads. Lives for the run, on the
// caller's thread; the word index is built by the first pass that needs it
// and reused by the passes after it (coreference reruns boundaries).
struct PassContext {
  const PostDetectionOptions& options;
  std::string_view text;
  DiagnosticsCollector* collector = nullptr;
  WordBoundaryIndexSlot words{};
  // Findings the false-positive filter kept unchanged: the second resolution
  // that coreference asks for skips the filter's work for them.
  FalsePositiveMemo false_positives{};
  // Spans of the text that need neither trimming nor a collapse, as overlap
  // resolution found them: the sanitize trimming and the false-positive
  // refinement pass over findings on them.
  UntrimmedSpans untrimmed{};
  // Label words grouped for the run when the options bring lists but no
  // prepared grouping (options put together by hand); see person_labels().
  std::optional<PersonLabelWords> own_person_labels{};

  // Whether the text is well-formed UTF-8, once found. Hotwords, the address
  // context and the word index each need to know; the first pass that asks
  // scans the text and the others read the answer.
  std::optional<bool> known_utf8{};

  // The person-label words of the boundary pass: the prepared search's,
  // else the options' lists grouped on first use.
  const PersonLabelWords& person_labels();

  // Whether the text is well-formed UTF-8 (see known_utf8).
  bool text_is_utf8();
};

// Raises scores in header, signature and table zones. Returns the number of
// raised findings, or nothing when the prepared search has no zone data.
std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(PassContext& run, Findings& findings);

// Adjusts scores and labels by nearby hotwords and drops findings whose new
// label is not allowed. Returns whether the pass ran (hotword data present).
std::expected<bool, CoreError> adjust_by_hotwords(PassContext& run, Findings& findings);

// Turns a listed first name that begins a line-broken city into an address.
std::expected<void, CoreError> continue_person_to_city(PassContext& run, Findings& findings);

// Addresses found from their context, to be appended to the list; empty
// when the prepared search has no address-context data.
std::expected<Findings, CoreError> refine_by_address_context(PassContext& run, const Findings& findings);

// Extends money amounts over magnitude words, currencies and parenthesised
// additions, in place; nothing without anchored monetary data.
void extend_money_amounts(PassContext& run, Findings& findings);

// Boundary resolution.
std::expected<Findings, CoreError> resolve_boundaries(PassContext& run, Findings findings);

// The false-positive filter, over findings straight from span trimming.
std::expected<Findings, CoreError> drop_false_positives(PassContext& run, Findings findings);

// Coreference resolution; records event 81 itself when it runs, through
// record_phase_event without an observer, so that the event travels with the
// sanitize batch.
std::expected<Findings, CoreError> resolve_coreference(PassContext& run, Findings findings);

// The resolution that coreference runs again over the findings of the first
// one (`findings`, whose false-positive verdicts `run` remembers) and the new
// `created` ones: overlap resolution, boundaries, trimming, the
// false-positive filter and the label filter over the union. Findings that
// lie apart from all others and that every pass would give back unchanged
// skip the passes and come back in the place the final order gives them.
std::expected<Findings, CoreError> resolve_again(PassContext& run, Findings findings, Findings created);

}  // namespace vk::core::resolution_passes
