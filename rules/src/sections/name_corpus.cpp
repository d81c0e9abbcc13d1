// Name-corpus data: the person-name lists, then the particles, CJK terms and
// organisation indicators of the name-corpus languages.

#include <algorithm>
#include <array>

#include "../sections.hpp"
#include "../word_lists.hpp"

namespace vk::rules::sections {

namespace {

// File keys of name-corpus-cjk.json and the language tags that select them.
struct CjkAlias {
  // Compared with the lowercased file key, so it has to be written in lowercase.
  std::string_view key;
  // Only a view of the listed tags. It stays valid because the rows are initialised in place
  // inside a table with static storage duration; a row copied from a temporary would dangle.
  std::initializer_list<std::string_view> tags;
};
// Lets a more specific tag select a broader file key: a scope of "zh-hant" takes the "zh" entry
// although the two texts differ. Tags match by whole text, so one that is not listed here, such as
// "zh-sg", selects nothing. They are in lowercase because the scope is lowercased before the
// comparison.
const std::array<CjkAlias, 3> kCjkLanguageAliases = {{
    {"zh", {"zh", "zh-latn", "zh-hans", "zh-hant"}},
    {"ja", {"ja", "ja-latn"}},
    {"ko", {"ko", "ko-latn"}},
}};

struct CjkLanguageData {
  std::vector<std::string> non_person_terms;
  std::vector<std::string> surname_starters;
};
constexpr auto json_describe(json::type_tag<CjkLanguageData>) {
  using T = CjkLanguageData;
  return json::lenient_record<T>("CjkLanguageData",
                                 json::field("nonPersonTerms", &T::non_person_terms, json::defaulted),
                                 json::field("surnameStarters", &T::surname_starters, json::defaulted));
}

// These lists are pooled over the languages in scope, so the language a word came from is no
// longer known once the loop in build_name_corpus_data has appended it.
struct ParticleLanguageData {
  std::vector<std::string> suffixes;
  std::vector<std::string> connectors;
  std::vector<std::string> relation_connectors;
  std::vector<std::string> hyphenated_prefixes;
};
constexpr auto json_describe(json::type_tag<ParticleLanguageData>) {
  using T = ParticleLanguageData;
  constexpr unsigned d = json::defaulted;
  return json::lenient_record<T>("ParticleLanguageData", json::field("suffixes", &T::suffixes, d),
                                 json::field("connectors", &T::connectors, d),
                                 json::field("relationConnectors", &T::relation_connectors, d),
                                 json::field("hyphenatedPrefixes", &T::hyphenated_prefixes, d));
}

// A file key is in scope when one of its tags (its alias row, else the
// lowercased key) equals a scope language; no scope takes every key.
bool name_corpus_language_in_scope(std::string_view key, const std::optional<std::vector<std::string>>& scope,
                                   bool use_aliases) {
  // An absent scope and an empty one are opposites: without a scope each key passes, with an empty
  // list none does.
  if (!scope) return true;
  const std::string lowered = lowercase(key);
  auto listed = [&](std::string_view tag) { return std::ranges::find(*scope, tag) != scope->end(); };
  if (use_aliases) {
    // A key with an alias row is decided by that row alone. Another key, say "th", falls through
    // and must itself be in the scope.
    for (const auto& row : kCjkLanguageAliases)
      if (row.key == lowered) return std::ranges::any_of(row.tags, listed);
  }
  return listed(lowered);
}

// The object holds the member `key` with an array value (first occurrence).
bool has_array_member(const json::Value& value, std::string_view key) {
  // A value that is not an object gives null here and so counts as not having the member.
  const auto* object = value.as_object();
  if (!object) return false;
  for (const auto& [k, v] : *object)
    if (k == key) return v.as_array() != nullptr;
  return false;
}

// Repeats are kept here and removed once at the end, when the lists of the languages have been
// joined.
void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Copies state.person_names, so build_person_name_lists has to run first; otherwise the name
// fields would be filled from lists not yet built. With the name corpus switched off, no file is
// read and name_corpus_data is left alone.
Status build_name_corpus_data(AssemblyState& state) {
  if (!state.ctx.pipeline.enable_name_corpus) return {};
  const RuleFiles& files = state.ctx.files;
  // The optional is kept rather than flattened to a vector, because name_corpus_language_in_scope
  // treats "no list" and "empty list" differently. Tags are lowercased once here, since the file
  // keys are lowercased before they are compared.
  std::optional<std::vector<std::string>> scope;
  if (const auto& languages = state.scopes.name_corpus_languages) {
    scope.emplace();
    for (const auto& tag : *languages) scope->push_back(lowercase(tag));
  }

  std::vector<std::string> cjk_terms, cjk_starters;
  auto cjk = load_embedded_language_word_lists(files, "name-corpus-cjk.json");
  if (!cjk) return std::unexpected(std::move(cjk.error()));
  for (const auto& [key, value] : *cjk) {
    auto data = json::read_from_value<CjkLanguageData>(value);
    // An entry that does not fit the record is skipped, whereas a file that cannot be loaded ends
    // the build with an error.
    if (!data) continue;
    // The record description marks both lists as defaulted, so the parsed data cannot show whether
    // they were present. The raw value is checked to require both: an entry with only
    // surnameStarters adds nothing.
    if (!has_array_member(value, "nonPersonTerms") || !has_array_member(value, "surnameStarters")) continue;
    if (!name_corpus_language_in_scope(key, scope, true)) continue;
    append(cjk_terms, data->non_person_terms);
    append(cjk_starters, data->surname_starters);
  }

  std::vector<std::string> suffixes, connectors, relation_connectors, hyphenated_prefixes;
  auto particles = load_embedded_language_word_lists(files, "name-corpus-particles.json");
  if (!particles) return std::unexpected(std::move(particles.error()));
  for (const auto& [key, value] : *particles) {
    // Particle entries need only be objects, and their lists are optional. Aliases are off, so a
    // scope of "ja-latn" does not take the "ja" key in this file, though it does in the CJK one.
    if (!value.as_object() || !name_corpus_language_in_scope(key, scope, false)) continue;
    auto data = json::read_from_value<ParticleLanguageData>(value);
    if (!data) continue;
    append(suffixes, data->suffixes);
    append(connectors, data->connectors);
    append(relation_connectors, data->relation_connectors);
    append(hyphenated_prefixes, data->hyphenated_prefixes);
  }

  std::vector<std::string> organization_terms;
  auto indicators = load_embedded_language_word_lists(files, "organization-indicators.json");
  if (!indicators) return std::unexpected(std::move(indicators.error()));
  // Indicators are taken from each key of the file without a look at the scope.
  for (const auto& [key, value] : *indicators) append(organization_terms, array_strings(value, false));

  // Held by const reference and copied below, so the lists in the state remain available after
  // this builder.
  const PersonNameLists& names = state.person_names;
  config::BindingNameCorpusData data;
  data.first_names = names.first_names;
  data.surnames = names.surnames;
  data.title_tokens = names.title_tokens;
  data.title_abbreviations = names.title_abbreviations;
  data.excluded_words = names.excluded_words;
  data.common_words = names.common_words;
  data.non_western_names = names.non_western_names;
  data.excluded_all_caps = names.excluded_all_caps;
  // Deduplicated after joining because two languages may list the same word; the order of the
  // remaining words follows the file.
  data.ja_suffixes = dedupe_strings_keep_order(std::move(suffixes));
  data.arabic_connectors = dedupe_strings_keep_order(std::move(connectors));
  data.relation_connectors = dedupe_strings_keep_order(std::move(relation_connectors));
  data.hyphenated_prefixes = dedupe_strings_keep_order(std::move(hyphenated_prefixes));
  data.cjk_non_person_terms = dedupe_strings_keep_order(std::move(cjk_terms));
  data.cjk_surname_starters = dedupe_strings_keep_order(std::move(cjk_starters));
  data.organization_terms = dedupe_strings_keep_order(std::move(organization_terms));
  state.config.name_corpus_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
