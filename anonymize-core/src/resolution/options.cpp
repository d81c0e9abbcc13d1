#include <vk/core/resolution.hpp>

#include <vk/prepared/prepared_search.hpp>

namespace vk::core {

PostDetectionOptions post_detection_options(const vk::prepared::PreparedSearchCore& core) {
  PostDetectionOptions options;
  options.allowed_labels = core.allowed_labels;
  options.threshold = core.threshold;
  options.confidence_boost = core.confidence_boost;
  if (core.false_positive_filters) {
    options.filters = &*core.false_positive_filters;
  } else if (core.deny_list_data && core.deny_list_data->filters) {
    options.filters = &*core.deny_list_data->filters;
  }
  options.core = &core;
  return options;
}

}  // namespace vk::core
