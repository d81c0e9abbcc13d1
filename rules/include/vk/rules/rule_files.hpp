#pragma once
// The compiled-in rule files: a table of (name, JSON text) entries sorted by
// name, looked up by bisection, and the text of the built-in regex row table.
//
//   const vk::rules::RuleFiles& files = vk::rules::compiled_rule_files();
//   if (auto text = files.find("manifest.json")) parse(*text);
//   std::string_view rows = files.native_regex_table();
//
// Assembly reads every file through a RuleFiles value, so tests can hand it
// a table of their own (FixtureRuleFiles) instead of the compiled-in one.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::rules {

// One rule file. `name` is plain ASCII ending in ".json"; `text` is UTF-8 JSON.
struct EmbeddedRuleFile {
  std::string_view name;
  std::string_view text;
};

// A read-only view of a rule-file table. Invariant: `files` is sorted
// strictly ascending by the bytes of `name` (a proper prefix first), so no
// two entries share a name. Views only: the owner keeps the texts alive.
class RuleFiles {
 public:
  constexpr RuleFiles(std::span<const EmbeddedRuleFile> files, std::string_view native_regex_table) noexcept
      : files_(files), native_regex_table_(native_regex_table) {}

  // The text of the entry whose name equals `name` byte for byte, or none.
  std::optional<std::string_view> find(std::string_view name) const noexcept;
  std::span<const EmbeddedRuleFile> files() const noexcept { return files_; }
  // The regex row table, reported in errors as "native-regex-table.json".
  std::string_view native_regex_table() const noexcept { return native_regex_table_; }

 private:
  std::span<const EmbeddedRuleFile> files_;
  std::string_view native_regex_table_;
};

// The table built from rules/data (generated source).
const RuleFiles& compiled_rule_files();

// Lookup in the compiled-in table.
inline std::optional<std::string_view> find_embedded_rule_file(std::string_view name) noexcept {
  return compiled_rule_files().find(name);
}

// An owning table for tests and tools: files given in any order are kept
// sorted by name; adding a name again replaces its text.
class FixtureRuleFiles {
 public:
  FixtureRuleFiles() = default;
  FixtureRuleFiles(const FixtureRuleFiles&) = delete;
  FixtureRuleFiles& operator=(const FixtureRuleFiles&) = delete;

  void set(std::string name, std::string text);
  void set_native_regex_table(std::string text) { regex_table_ = std::move(text); }
  // A view valid until the next change.
  RuleFiles view();

 private:
  std::vector<std::pair<std::string, std::string>> owned_;  // sorted by name
  std::vector<EmbeddedRuleFile> entries_;
  std::string regex_table_;
};

}  // namespace vk::rules
