/*
 * Fills the options for the passes after detection from a prepared search core; they hold pointers
 * into that core, so it must outlive them.
 */
#include <vk/core/resolution.hpp>

#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>

namespace vk::core {

PostDetectionOptions post_detection_options(const vk::prepared::PreparedSearchCore& core) {
  PostDetectionOptions options;
  options.allowed_labels = core.allowed_labels;
  options.threshold = core.threshold;
  options.confidence_boost = core.confidence_boost;
  options.filters = core.filter_sets();
  options.filter_words = core.filter_words.get();
  const SupportData& support = core.support_data;
  if (const SignatureData* signature = support.signature_data.data.get()) {
    options.stub_prefixes = signature->image_stub_prefixes;
    options.field_labels = signature->label_stop_phrases;
    // Set only in this branch: without signature data the prepared grouping is not passed on
    // either.
    options.person_labels = core.person_label_words.get();
  }
  if (const AddressSeedData* seed = support.address_seed_data.data.get()) {
    options.place_words = &seed->directional_abbreviations;
  }
  // Needs no branch, since a null pointer is handed on without being dereferenced here.
  options.legal_form = support.legal_form_data.data.get();
  options.core = &core;
  return options;
}

}  // namespace vk::core
