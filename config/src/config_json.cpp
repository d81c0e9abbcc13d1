// Reading and writing `config_json`. All record readers and writers of the
// schema are instantiated here, once.

#include "vk/config.hpp"

namespace vk::config {

// The text must hold exactly one value: after a complete record only white space may follow, so
// `{}x` fails at column 3.
std::expected<BindingPreparedSearchConfig, json::Error> parse_prepared_search_config_json(std::string_view text) {
  return json::read<BindingPreparedSearchConfig>(text);
}

std::string write_prepared_search_config_json(const BindingPreparedSearchConfig& config) {
  std::string out;
  // Only a starting capacity. Even a default record is longer than 128 bytes, so the string still
  // grows.
  out.reserve(128);
  json::append(out, config);
  return out;
}

// Adds one member to an object the caller has opened and must close, in the same form it has
// inside the full record.
void write_search_patterns_field(json::ObjectWriter& object, std::string_view key,
                                 const std::vector<BindingSearchPattern>& patterns) {
  object.field(key, patterns);
}

// An empty optional is still written, as the key with null, so the set of keys stays fixed.
void write_search_options_field(json::ObjectWriter& object, std::string_view key,
                                const std::optional<BindingSearchOptions>& options) {
  object.field(key, options);
}

void write_pattern_slice_field(json::ObjectWriter& object, std::string_view key,
                               const std::optional<BindingPatternSlice>& slice) {
  object.field(key, slice);
}

void write_regex_meta_field(json::ObjectWriter& object, std::string_view key,
                            const std::vector<BindingRegexMatchMeta>& meta) {
  object.field(key, meta);
}

void write_deny_list_filter_data_field(json::ObjectWriter& object, std::string_view key,
                                       const std::optional<BindingDenyListFilterData>& filters) {
  object.field(key, filters);
}

}  // namespace vk::config
