// Boundary resolution: settles where each entity of the overlap-resolved
// finding list begins and ends. Findings grow to whole words without running
// into findings of other labels, person names lose leading or inner field
// labels, partial overlaps of different labels are split, neighbouring
// findings of one label merge, and the list comes out sorted by start.
//
//   auto labels = make_person_label_words(signature.image_stub_prefixes, signature.label_stop_phrases);
//   WordBoundaryIndexSlot words;   // lives with the run's text
//   auto resolved = resolve_entity_boundaries(std::move(findings), text, words.get(text), *labels);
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

// The signature data's image-stub prefixes and contact field labels (each
// list trimmed and lowercased), grouped by their first two characters for the
// person-label phase, which tries them at every word start inside a person
// finding. Grouped once, when the configuration is prepared, and never
// changed afterwards: one instance serves every thread that resolves with the
// prepared search at the same time.
class PersonLabelWords {
 public:
  PersonLabelWords(std::span<const std::string> stub_prefixes, std::span<const std::string> field_labels);
  ~PersonLabelWords();
  PersonLabelWords(const PersonLabelWords&) = delete;
  PersonLabelWords& operator=(const PersonLabelWords&) = delete;

  // Both lists empty: the person-label phase has nothing to strip.
  bool empty() const noexcept { return groups_ == nullptr; }
  // Where a label begins `rest`: the first stub prefix in list order that
  // match_stub_prefix finds there, else the first field label that
  // match_field_label finds, as the offset they give; none without one.
  std::optional<std::uint32_t> match_at(std::string_view rest) const;

 private:
  class Groups;
  std::unique_ptr<const Groups> groups_;  // null when both lists are empty
};

// The words grouped once, to be shared by the runs of a prepared search.
std::shared_ptr<const PersonLabelWords> make_person_label_words(std::span<const std::string> stub_prefixes,
                                                                std::span<const std::string> field_labels);

// The five phases in order: word extension, person labels, label conflicts,
// same-label merging, final order. `words` is the run's index slot of `text`
// (built on the first call of the run, reused later). `stub_prefixes` and
// `field_labels` are the signature data's lowercase word lists (empty without
// signature data), grouped on each call: a prepared search passes its
// PersonLabelWords to the last overload instead. The result is sorted by
// start ascending and, at equal starts, by length descending. Fails only
// when an unprotected finding's span does not fit the text
// (InvalidEntitySpan, ByteOffsetOutOfBounds, ByteOffsetNotCharBoundary).
// Runs on the caller's thread.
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
// The same with the label words grouped already.
std::expected<Findings, CoreError> resolve_entity_boundaries(Findings findings, std::string_view text,
                                                             const WordBoundaryIndex& index,
                                                             const PersonLabelWords& labels);

// What resolve_entity_boundaries does to a finding when no other finding lies
// within its reach: the phases that change a finding on its own are the word
// extension and the person labels. Built once for a run's text and label
// words, which must outlive it; it changes nothing, so any thread may ask.
class LoneFindingTest {
 public:
  LoneFindingTest(std::string_view text, const PersonLabelWords& labels);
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
  std::string_view text_;
  const PersonLabelWords& labels_;
};

}  // namespace vk::core
