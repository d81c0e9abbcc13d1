// Single-list record files, word sets and shared list operations.

#include "word_lists.hpp"

#include "orderings.hpp"

namespace vk::rules {

namespace {

// Each file shape has its own type because the type's name appears in error messages, as in
// "expected struct NamesFile".
struct NamesFile {
  std::vector<std::string> names;
};
struct WordsFile {
  std::vector<std::string> words;
};
struct TokensFile {
  std::vector<std::string> tokens;
};
struct GenericRoles {
  std::vector<std::string> roles;
};
// A defaulted field may be absent, which gives an empty list, but an explicit null is still an
// error. Unlisted keys such as "_comment" are accepted.
constexpr auto json_describe(json::type_tag<NamesFile>) {
  return json::lenient_record<NamesFile>("NamesFile", json::field("names", &NamesFile::names, json::defaulted));
}
constexpr auto json_describe(json::type_tag<WordsFile>) {
  return json::lenient_record<WordsFile>("WordsFile", json::field("words", &WordsFile::words, json::defaulted));
}
constexpr auto json_describe(json::type_tag<TokensFile>) {
  return json::lenient_record<TokensFile>("TokensFile", json::field("tokens", &TokensFile::tokens, json::defaulted));
}
// The same leniency holds for roles: a file without the key loads as an empty list, so a misspelt
// key shows up as missing roles and not as a failure.
constexpr auto json_describe(json::type_tag<GenericRoles>) {
  return json::lenient_record<GenericRoles>("GenericRoles",
                                            json::field("roles", &GenericRoles::roles, json::defaulted));
}

template <class Record, class Member>
Result<std::vector<std::string>> load_single_list(const RuleFiles& files, std::string_view name, Member member) {
  // A missing file and a malformed one both come back as the error value, passed on unchanged.
  auto record = read_rule_file<Record>(files, name);
  if (!record) return std::unexpected(std::move(record.error()));
  // `member` is a pointer to the record's list. The record is a local about to go away, so its
  // list can be moved out.
  return std::move((*record).*member);
}

// Non-empty strings of the first entry keyed exactly "words" when it is an array.
void take_first_words_array(const Entries& entries, std::vector<std::string>& out) {
  for (const auto& [key, value] : entries) {
    // Exact comparison: "Words" would be handled as an ordinary key by the callers.
    if (key != "words") continue;
    for (auto& word : array_strings(value, true)) out.push_back(std::move(word));
    // Ends the search at the first "words" key even when its value is not an array and gave
    // nothing. A later "words" entry is not used as a fallback.
    return;
  }
}

}  // namespace

Result<std::vector<std::string>> load_names_file(const RuleFiles& files, std::string_view name) {
  return load_single_list<NamesFile>(files, name, &NamesFile::names);
}

Result<std::vector<std::string>> load_words_file(const RuleFiles& files, std::string_view name) {
  return load_single_list<WordsFile>(files, name, &WordsFile::words);
}

Result<std::vector<std::string>> load_tokens_file(const RuleFiles& files, std::string_view name) {
  return load_single_list<TokensFile>(files, name, &TokensFile::tokens);
}

Result<std::vector<std::string>> load_generic_roles(const RuleFiles& files) {
  return load_single_list<GenericRoles>(files, "generic-roles.json", &GenericRoles::roles);
}

// No shape is checked here beyond valid JSON, so the caller must test the type of whatever it
// takes out.
Result<json::Value> load_false_positive_shapes(const RuleFiles& files) {
  return read_rule_file<json::Value>(files, "false-positive-shapes.json");
}

std::vector<std::string> collect_all_word_list_strings(const Entries& entries) {
  std::vector<std::string> taken;
  // The "words" strings are gathered first, yet that order does not show in the result, which is
  // lowercased and sorted at the end.
  take_first_words_array(entries, taken);
  for (const auto& [key, value] : entries) {
    // Skips every "words" entry, not just the one taken above, so a repeated key cannot add its
    // strings through this loop. An empty key passes the test and counts as a language key.
    if (key == "words" || starts_with_underscore(key)) continue;
    for (auto& word : array_strings(value, true)) taken.push_back(std::move(word));
  }
  return dedupe_by_normalized_form(taken);
}

Result<std::vector<std::string>> load_word_set(const RuleFiles& files, std::string_view name) {
  auto entries = load_embedded_language_word_lists(files, name);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return collect_all_word_list_strings(*entries);
}

Result<std::vector<std::string>> load_scoped_word_set(const RuleFiles& files, std::string_view name,
                                                      const LanguageScope& scope) {
  auto entries = load_embedded_language_word_lists(files, name);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto set = build_language_scope_set(scope);
  // No set means no restriction. That covers an absent scope and also one with only blank tags, so
  // both behave exactly like load_word_set.
  if (!set) return collect_all_word_list_strings(*entries);
  std::vector<std::string> taken;
  take_first_words_array(*entries, taken);
  for (const auto& [key, value] : *entries) {
    // The scope set also holds primary subtags: a scope of "pt-br" takes the keys "pt" and
    // "pt-br", whereas "pt" takes just "pt".
    if (starts_with_underscore(key) || !key_in_scope_set(key, set)) continue;
    for (auto& word : array_strings(value, true)) taken.push_back(std::move(word));
  }
  return dedupe_by_normalized_form(taken);
}

std::vector<std::string> dedupe_by_normalized_form(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  TextSet seen;
  // Lowercasing before the uniqueness test makes "Page" and "PAGE" one entry. Empty strings are
  // not filtered here; the loaders above drop them while collecting.
  for (const auto& text : texts) push_unique_string(lowercase(text), seen, out);
  sort_by_utf16_code_units(out);
  return out;
}

std::vector<std::string> dedupe_strings_keep_order(std::vector<std::string> texts) {
  std::vector<std::string> out;
  TextSet seen;
  // The list is taken by value, so each string can be moved. The source elements must not be read
  // after this loop.
  for (auto& text : texts) push_unique_string(std::move(text), seen, out);
  return out;
}

// Same operation as push_unique_string with the set and list first; a text already in `seen`
// leaves both unchanged.
void push_if_new(TextSet& seen, std::vector<std::string>& list, std::string text) {
  push_unique_string(std::move(text), seen, list);
}

// Appends to `out` without clearing it, so the results of several calls add up.
void filter_names_by_set(std::vector<std::string>& out, const config::KeyedWordLists* groups,
                         const std::optional<std::vector<std::string>>& selection, bool lowercase_keys) {
  if (!groups) return;
  // An absent selection takes every group, while a present but empty one falls through and takes
  // none.
  if (!selection) {
    for (const auto& [key, names] : groups->entries) out.insert(out.end(), names.begin(), names.end());
    return;
  }
  TextSet selected;
  // Both sides must get the same treatment. With folding, "cs" finds the group "CS"; without it,
  // the two differ.
  for (const auto& entry : *selection) selected.insert(lowercase_keys ? lowercase(entry) : entry);
  for (const auto& [key, names] : groups->entries) {
    // Names come out in group order, not selection order, and a name held by two selected groups
    // is appended twice.
    if (selected.contains(lowercase_keys ? lowercase(key) : key)) out.insert(out.end(), names.begin(), names.end());
  }
}

}  // namespace vk::rules
