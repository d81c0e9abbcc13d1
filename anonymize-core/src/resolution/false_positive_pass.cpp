#include <vk/core/false_positives.hpp>

#include "passes.hpp"

namespace vk::core::resolution_passes {

std::expected<Findings, CoreError> drop_false_positives(PassContext& run, Findings findings) {
  const FilterTextInput text{.text = run.text, .line_starts = {}, .untrimmed = &run.untrimmed};
  return filter_false_positives(std::move(findings), text, run.options.filters, run.options.place_words,
                                run.options.legal_form, run.false_positives, run.options.filter_words);
}

}  // namespace vk::core::resolution_passes
