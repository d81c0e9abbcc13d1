#include <vk/core/false_positives.hpp>

#include <algorithm>

#include "passes.hpp"
#include "score_order.hpp"

namespace vk::core::resolution_passes {
namespace {

// Whether the label and score filter that follows the first run would drop
// any of `findings`: then the list coreference gets is not the filter's
// result, and places noted over that result would not line up with it.
bool label_filter_drops_any(const Findings& findings, const PostDetectionOptions& options) {
  const auto& allowed = options.allowed_labels;
  return std::ranges::any_of(findings, [&](const Finding& f) {
    if (!allowed.empty() && std::ranges::find(allowed, f.label) == allowed.end()) return true;
    return resolution_text::score_less(f.score, options.threshold) && f.source_detail != SourceDetail::AddressContext;
  });
}

}  // namespace

std::expected<Findings, CoreError> drop_false_positives(PassContext& run, Findings findings) {
  // The findings come from span trimming: each one it does not exempt has
  // as its text its span's bytes collapsed. Exemption is asked after the
  // trimming: a finding it left as it was is exempt still (its fields are
  // untouched), and one it rebuilt that now reads as exempt (a text ending
  // in a full stop, of a deny-list entry) is only refined the long way.
  const FilterTextInput text{.text = run.text,
                             .line_starts = {},
                             .untrimmed = &run.untrimmed,
                             .collapsed_span_text = [](const Finding& f) { return !is_exempt_from_trimming(f); }};
  // The first run notes which places of its result it kept as they came
  // instead of remembering them: most calls make no coreference finding and
  // never ask, and the second resolution reads the places of the list it is
  // given. A later run (the second resolution's) remembers as usual.
  run.false_positives.note_places_next_run();
  auto kept = filter_false_positives(std::move(findings), text, run.options.filters, run.options.place_words,
                                     run.options.legal_form, run.false_positives, run.options.filter_words);
  if (!kept) return kept;
  // A list the label filter will shorten gets its entries now, while its
  // places still line up with it.
  if (label_filter_drops_any(*kept, run.options) && run.false_positives.noted_places(*kept) != nullptr) {
    run.false_positives.remember_noted(*kept, run.text);
  }
  return kept;
}

}  // namespace vk::core::resolution_passes
