// Hotword rules: read first of all rule files (when switched on), widen the
// label filter by relabel targets, and become the hotword section late.

#include "assembly.hpp"

namespace vk::rules {

Status load_hotword_rules(AssemblyState& state) {
  if (state.ctx.pipeline.enable_hotword_rules != std::optional<bool>(true)) return {};
  auto config = read_rule_file<HotwordRulesConfig>(state.ctx.files, "hotword-rules.json");
  if (!config) return std::unexpected(std::move(config.error()));
  state.hotword_rules = std::move(config->rules);
  return {};
}

std::vector<std::string> extend_labels_with_reclassification_targets(const std::vector<std::string>& labels,
                                                                     const std::vector<HotwordRule>& rules,
                                                                     bool hotwords_on) {
  std::vector<std::string> out = labels;
  if (!hotwords_on || labels.empty()) return out;
  const TextSet configured(labels.begin(), labels.end());
  TextSet present = configured;
  for (const auto& rule : rules) {
    // Only the caller's own labels make a rule count, never labels added here.
    if (!rule.reclassify_to || !configured.contains(*rule.reclassify_to)) continue;
    for (const auto& target : rule.target_labels) push_unique_string(target, present, out);
  }
  return out;
}

void copy_rule_records(AssemblyState& state) {
  if (state.hotword_rules.empty()) return;
  config::BindingHotwordRuleData data;
  for (auto& rule : state.hotword_rules)
    data.rules.push_back(config::BindingHotwordRule{std::move(rule.hotwords), std::move(rule.target_labels),
                                                    rule.score_adjustment, std::move(rule.reclassify_to),
                                                    rule.proximity_before, rule.proximity_after});
  state.hotword_rules.clear();
  state.config.hotword_data = std::move(data);
}

}  // namespace vk::rules
