// Boundary resolution: settles where each entity of the overlap-resolved
// finding list begins and ends. Findings grow to whole words without running
// into findings of other labels, person names lose leading or inner field
// labels, partial overlaps of different labels are split, neighbouring
// findings of one label merge, and the list comes out sorted by start.
//
//   WordBoundaryIndexSlot words;   // lives with the run's text
//   auto resolved = resolve_entity_boundaries(std::move(findings), text, words,
//                                             signature.stub_prefixes, signature.field_labels);
//   if (!resolved) return std::unexpected(resolved.error());
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/word_index.hpp>

namespace vk::core {

// Caller findings and custom deny-list or custom regex findings keep their
// spans against every unprotected finding.
bool is_protected_finding(const Finding& finding) noexcept;

// Same-label merging joins two findings whose gap is at most this many bytes
// of tabs, spaces, commas and hyphens.
inline constexpr std::size_t kMergeGapBytes = 3;

// The five phases in order: word extension, person labels, label conflicts,
// same-label merging, final order. `words` is the run's index slot of `text`
// (built on the first call of the run, reused later). `stub_prefixes` and
// `field_labels` are the signature data's lowercase word lists (empty without
// signature data). The result is sorted by start ascending and, at equal
// starts, by length descending. Fails only when an unprotected finding's span
// does not fit the text (InvalidEntitySpan, ByteOffsetOutOfBounds,
// ByteOffsetNotCharBoundary). Runs on the caller's thread.
std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             WordBoundaryIndexSlot& words,
                                                             std::span<const std::string> stub_prefixes,
                                                             std::span<const std::string> field_labels);
// The same with the run's index already at hand (a text view's
// word_boundary_index()): `index` must be the index of `text`.
std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             const WordBoundaryIndex& index,
                                                             std::span<const std::string> stub_prefixes,
                                                             std::span<const std::string> field_labels);

// What resolve_entity_boundaries does to a finding when no other finding lies
// within its reach: the phases that change a finding on its own are the word
// extension and the person labels. Built once for a run's text and lists of
// stub prefixes and field labels, which must outlive it; the label words are grouped at the first
// person asked about, so it serves one caller at a time.
class LoneFindingTest {
 public:
  LoneFindingTest(std::string_view text, std::span<const std::string> stub_prefixes,
                  std::span<const std::string> field_labels);
  ~LoneFindingTest();
  LoneFindingTest(const LoneFindingTest&) = delete;
  LoneFindingTest& operator=(const LoneFindingTest&) = delete;

  // The span the finding comes out with, its own when neither phase
  // changes it; nothing when the pass would drop it, when its span does not
  // fit the text, or when the person labels would cut it. `walks` are the
  // index's walks from the finding's edges, which the caller has taken
  // already: walk_start of its start and walk_end of its end (the end itself
  // at the text's end).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> span_after(
      const Finding& finding, std::pair<std::uint32_t, std::uint32_t> walks) const;

 private:
  struct LabelWords;
  std::string_view text_;
  std::span<const std::string> stub_prefixes_;
  std::span<const std::string> field_labels_;
  mutable std::unique_ptr<const LabelWords> labels_;  // null until a person is asked about
};

}  // namespace vk::core
