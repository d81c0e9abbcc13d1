#pragma once
// Word-list rule files: the single-list records (names, words, tokens,
// roles), word sets (lowercased, each once, in UTF-16 code-unit order) and the
// list operations the name and filter builders share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading.hpp"
#include "vk/config/assembly.hpp"

namespace vk::rules {

// {"names": [...]} (names-first.json, names-surnames.json, "names-nw-{}.json").
Result<std::vector<std::string>> load_names_file(const RuleFiles& files, std::string_view name);
// {"words": [...]} (names-exclusions.json, common-words-en.json, allow-list.json, ...).
Result<std::vector<std::string>> load_words_file(const RuleFiles& files, std::string_view name);
// {"tokens": [...]} (names-title-tokens.json).
Result<std::vector<std::string>> load_tokens_file(const RuleFiles& files, std::string_view name);
// {"roles": [...]} of generic-roles.json.
Result<std::vector<std::string>> load_generic_roles(const RuleFiles& files);
// false-positive-shapes.json read whole, any JSON value.
Result<json::Value> load_false_positive_shapes(const RuleFiles& files);

// Every non-empty string of the first "words" array, then of every other
// array entry whose key does not begin with "_", as a word set.
std::vector<std::string> collect_all_word_list_strings(const Entries& entries);
Result<std::vector<std::string>> load_word_set(const RuleFiles& files, std::string_view name);
// "words" plus the in-scope language keys (the scope set test).
Result<std::vector<std::string>> load_scoped_word_set(const RuleFiles& files, std::string_view name,
                                                      const LanguageScope& scope);

// Lowercased, each once (first kept), in UTF-16 code-unit order.
std::vector<std::string> dedupe_by_normalized_form(const std::vector<std::string>& texts);
// Repeats removed (exact comparison), first occurrences in place.
std::vector<std::string> dedupe_strings_keep_order(std::vector<std::string> texts);
void push_if_new(TextSet& seen, std::vector<std::string>& list, std::string text);

// Appends the names of the selected groups: every group without a selection,
// else the groups whose key (lowercased when `lowercase` is set, never
// trimmed) is in the selection treated the same way.
void filter_names_by_set(std::vector<std::string>& out, const config::KeyedWordLists* groups,
                         const std::optional<std::vector<std::string>>& selection, bool lowercase_keys);

}  // namespace vk::rules
