// Fuzz target: `config_json` and the assembly inputs either fail cleanly or
// read to a value whose written form reads back to the same text.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vk/config.hpp"

namespace {

// A written configuration is canonical: writing it again after reading it
// back gives the same bytes (NaN cannot arise from JSON input).
void check_config(std::string_view text) {
  auto config = vk::config::parse_prepared_search_config_json(text);
  if (!config) {
    (void)config.error().to_string();
    return;
  }
  std::string written = vk::config::write_prepared_search_config_json(*config);
  auto again = vk::config::parse_prepared_search_config_json(written);
  if (!again || !(*again == *config)) std::abort();
  if (vk::config::write_prepared_search_config_json(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_config(text);
  (void)vk::config::parse_pipeline_config_json(text);
  (void)vk::config::parse_dictionaries_json(text);
  (void)vk::config::parse_gazetteer_json(text);
  return 0;
}
