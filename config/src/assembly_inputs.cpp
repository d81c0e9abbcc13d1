// Reading the pipeline configuration, dictionaries and gazetteer inputs of configuration assembly.

#include "vk/config.hpp"

namespace vk::config {

std::expected<PipelineConfig, json::Error> parse_pipeline_config_json(std::string_view text) {
  return json::read<PipelineConfig>(text);
}

std::expected<Dictionaries, json::Error> parse_dictionaries_json(std::string_view text) {
  return json::read<Dictionaries>(text);
}

std::expected<std::vector<GazetteerEntry>, json::Error> parse_gazetteer_json(std::string_view text) {
  return json::read<std::vector<GazetteerEntry>>(text);
}

}  // namespace vk::config
