// Address word lists: the boundary words and Brazilian CEP cue words of the
// address seed data, the deny-list country scope of the region names, and
// the US state abbreviations it narrows.

#include <algorithm>

#include "../sections.hpp"
#include "shared_lists.hpp"

namespace vk::rules::sections {

namespace {

// Words of the key "universal" and of every in-scope language key; every
// string of a taken array, empty ones included.
std::vector<std::string> collect_universal_and_scoped_words(const Entries& entries, const LanguageScope& scope) {
  std::vector<std::string> words;
  for (const auto& [key, value] : entries) {
    if (key != "universal" && !language_in_scope(key, scope)) continue;
    for (auto& word : array_strings(value, false)) words.push_back(std::move(word));
  }
  return words;
}

// Appends each non-empty word whose lowercase form neither the target nor an
// earlier word holds; the word keeps its own spelling.
void append_unique_ignoring_case(std::vector<std::string>& target, std::vector<std::string> words) {
  TextSet seen;
  for (const auto& text : target) seen.insert(lowercase(text));
  for (auto& word : words) {
    if (word.empty()) continue;
    if (seen.insert(lowercase(word)).second) target.push_back(std::move(word));
  }
}

// "{conjunction} {follower}" for every in-scope conjunction key whose first
// follower entry of the same key holds an array.
std::vector<std::string> build_conjunction_follower_phrases(const Entries& conjunctions, const Entries& followers,
                                                            const LanguageScope& scope) {
  std::vector<std::string> phrases;
  for (const auto& [key, value] : conjunctions) {
    if (!language_in_scope(key, scope) || !value.as_array()) continue;
    const json::Value* follower_value = nullptr;
    for (const auto& [fkey, fvalue] : followers) {
      if (fkey == key) {
        follower_value = &fvalue;
        break;
      }
    }
    if (!follower_value || !follower_value->as_array()) continue;
    const auto follower_words = array_strings(*follower_value, true);
    for (const auto& conjunction : array_strings(value, true))
      for (const auto& follower : follower_words) phrases.push_back(conjunction + " " + follower);
  }
  return phrases;
}

// The value of the first entry keyed exactly `key`, or null.
const json::Value* first_entry(const Entries& entries, std::string_view key) {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

}  // namespace

Status build_boundary_words(AssemblyState& state) {
  const LanguageScope& scope = state.ctx.languages;
  std::vector<std::string> words;
  append_unique_ignoring_case(words, collect_universal_and_scoped_words(state.address_boundaries, scope));
  append_unique_ignoring_case(words, collect_universal_and_scoped_words(state.address_stop_keywords, scope));
  append_unique_ignoring_case(words, build_conjunction_follower_phrases(state.coordinating_conjunctions,
                                                                        state.after_conjunction_exit_followers, scope));
  state.boundary_words = std::move(words);
  return {};
}

Status resolve_deny_list_regions(AssemblyState& state) {
  state.region_deny_list_countries =
      resolve_deny_list_countries(state.ctx.pipeline.deny_list_regions, state.scopes.deny_list_countries);
  return {};
}

Status load_us_state_abbreviations(AssemblyState& state) {
  state.us_state_abbreviations.clear();
  const auto& countries = state.region_deny_list_countries;
  if (countries && std::ranges::find(*countries, "US") == countries->end()) return {};
  auto entries = load_embedded_language_word_lists(state.ctx.files, "address-state-abbreviations.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  if (const json::Value* us = first_entry(*entries, "US")) state.us_state_abbreviations = array_strings(*us, false);
  return {};
}

Status collect_br_cep_cue_words(AssemblyState& state) {
  std::vector<std::string> cues;
  TextSet seen;
  for (const Entries* entries : {&state.address_street_types, &state.address_boundaries}) {
    const json::Value* value = first_entry(*entries, "pt-br");
    if (!value) continue;
    for (auto& word : array_strings(*value, true))
      if (seen.insert(lowercase(word)).second) cues.push_back(std::move(word));
  }
  state.br_cep_cue_words = std::move(cues);
  return {};
}

}  // namespace vk::rules::sections
