// Lookup in a sorted rule-file table, and the owning table of tests.

#include <algorithm>

#include "vk/rules/rule_files.hpp"

namespace vk::rules {

std::optional<std::string_view> RuleFiles::find(std::string_view name) const noexcept {
  // std::string_view compares bytes as unsigned char, the table's order.
  auto it = std::lower_bound(files_.begin(), files_.end(), name,
                             [](const EmbeddedRuleFile& entry, std::string_view key) { return entry.name < key; });
  if (it == files_.end() || it->name != name) return std::nullopt;
  return it->text;
}

void FixtureRuleFiles::set(std::string name, std::string text) {
  auto it = std::lower_bound(owned_.begin(), owned_.end(), name,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
  if (it != owned_.end() && it->first == name)
    it->second = std::move(text);
  else
    owned_.emplace(it, std::move(name), std::move(text));
}

RuleFiles FixtureRuleFiles::view() {
  entries_.clear();
  entries_.reserve(owned_.size());
  for (const auto& [name, text] : owned_) entries_.push_back(EmbeddedRuleFile{name, text});
  return RuleFiles(entries_, regex_table_);
}

}  // namespace vk::rules
