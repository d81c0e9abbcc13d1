#include <vk/core/false_positives.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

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
  return filter_false_positives(std::move(findings), text, run.options.filters, run.options.place_words,
                                run.options.legal_form, run.false_positives, run.options.filter_words);
}

}  // namespace vk::core::resolution_passes
