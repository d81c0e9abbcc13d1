// Language scopes of the content languages: the name-corpus languages and
// deny-list countries of language-scopes.json, replaced by the caller's lists
// when given.

#include <map>
#include <unordered_set>

#include "../sections.hpp"

namespace vk::rules::sections {

namespace {

// One language's entry of language-scopes.json.
struct LanguageScopeEntry {
  std::vector<std::string> name_corpus_languages;
  std::vector<std::string> deny_list_countries;
};
constexpr auto json_describe(json::type_tag<LanguageScopeEntry>) {
  using T = LanguageScopeEntry;
  return json::lenient_record<T>("LanguageScope",
                                 json::field("nameCorpusLanguages", &T::name_corpus_languages, json::defaulted),
                                 json::field("denyListCountries", &T::deny_list_countries, json::defaulted));
}
// The file: tag -> entry, keyed by the exact tag; a repeated tag keeps its
// last entry.
struct ScopeData {
  std::map<std::string, LanguageScopeEntry> languages;
};
constexpr auto json_describe(json::type_tag<ScopeData>) {
  return json::lenient_record<ScopeData>("ScopeData",
                                         json::field("languages", &ScopeData::languages, json::defaulted));
}

// Appends each addition not yet in `target` (exact, case-sensitive).
void append_unique_strings(std::vector<std::string>& target, const std::vector<std::string>& additions) {
  std::unordered_set<std::string> seen(target.begin(), target.end());
  for (const auto& text : additions)
    if (seen.insert(text).second) target.push_back(text);
}

}  // namespace

Status resolve_language_scopes(AssemblyState& state) {
  const config::PipelineConfig& pipeline = state.ctx.pipeline;
  const LanguageScope& languages = state.ctx.languages;
  ResolvedLanguageScopes scopes{pipeline.name_corpus_languages, pipeline.deny_list_countries};
  if (languages && !languages->empty()) {
    auto data = read_rule_file<ScopeData>(state.ctx.files, "language-scopes.json");
    if (!data) return std::unexpected(std::move(data.error()));
    std::vector<std::string> names;
    std::vector<std::string> countries;
    bool found = false;
    for (const auto& tag : *languages) {
      const std::string normalized = normalize_tag(tag);
      if (normalized.empty()) continue;
      auto it = data->languages.find(normalized);
      if (it == data->languages.end() && normalized.find('-') != std::string::npos)
        it = data->languages.find(std::string(primary_subtag(normalized)));
      if (it == data->languages.end()) continue;
      append_unique_strings(names, it->second.name_corpus_languages);
      append_unique_strings(countries, it->second.deny_list_countries);
      found = true;
    }
    if (found) {
      if (!scopes.name_corpus_languages) scopes.name_corpus_languages = std::move(names);
      if (!scopes.deny_list_countries) scopes.deny_list_countries = std::move(countries);
    }
  }
  state.scopes = std::move(scopes);
  return {};
}

}  // namespace vk::rules::sections
