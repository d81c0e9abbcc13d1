#pragma once
// vk::rules: assembly of a prepared-search configuration from the caller's
// pipeline configuration, dictionaries and gazetteer and the compiled-in
// rule files.
//
//   auto config = vk::rules::assemble_config_from_json_inputs(pipeline_json, std::nullopt, std::nullopt);
//   if (!config) return std::visit([](const auto& e) { return message_of(e); }, config.error());
//   std::string text = vk::config::write_prepared_search_config_json(*config);
//
// Every call reads its rule files afresh and keeps nothing. Tests pass a
// table of their own (vk::rules::FixtureRuleFiles) as the last argument.

#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "vk/config.hpp"
#include "vk/errors/core_error.hpp"
#include "vk/json.hpp"
#include "vk/rules/rule_files.hpp"

namespace vk::rules {

// The configuration assembled from the three inputs, or the first rule-data
// error met on the way.
std::expected<config::BindingPreparedSearchConfig, core::EmbeddedDataError> assemble_static_search_config(
    const config::PipelineConfig& pipeline, const std::optional<config::Dictionaries>& dictionaries,
    const std::vector<config::GazetteerEntry>& gazetteer, const RuleFiles& files = compiled_rule_files());

// A failure of the JSON inputs (with its position) or of the assembly.
using AssemblyInputError = std::variant<json::Error, core::EmbeddedDataError>;

// Parses `pipeline_config_json`, then `dictionaries_json` and `gazetteer_json`
// when given, and assembles.
std::expected<config::BindingPreparedSearchConfig, AssemblyInputError> assemble_config_from_json_inputs(
    std::string_view pipeline_config_json, std::optional<std::string_view> dictionaries_json,
    std::optional<std::string_view> gazetteer_json, const RuleFiles& files = compiled_rule_files());

}  // namespace vk::rules
