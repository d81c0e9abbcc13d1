// The false-positive filter record (built list by list in a fixed read
// order), with the legal role heads, page-footer markers and signing-place
// guards it carries.

#include "assembly.hpp"
#include "sections.hpp"
#include "word_lists.hpp"

namespace vk::rules {

// Builds the word lists and guards of the false-positive filter record.
// build_false_positive_filters runs the loaders one after another and returns at the first error,
// so the order of its steps decides which failure a caller sees. The other functions take only the
// rule files and, where scoping applies, the languages; they change no shared state, so role heads
// can be loaded twice. First names must be in `state` before the main step starts, because they
// thin out the stopwords. The finished record reaches `state.config` only in the last step.
Result<std::vector<std::string>> load_legal_role_heads(const RuleFiles& files, const LanguageScope& languages) {
  auto text = require_rule_file(files, "manifest.json");
  if (!text) return std::unexpected(std::move(text.error()));
  auto manifest = json::read<Manifest<ManifestRoleHeadLanguage>>(*text);
  if (!manifest) return std::unexpected(parse_error("manifest.json", manifest.error()));
  std::vector<std::string> heads;
  TextSet seen;
  for (const auto& [tag, language] : manifest->languages.entries) {
    // Only an explicit true admits a language: an absent flag is skipped just like false.
    if (language.legal_role_heads != std::optional<bool>(true) || !language_in_scope(tag, languages)) continue;
    const std::string name = "legal-role-heads." + tag + ".json";
    if (!files.find(name)) continue;  // a flagged language may have no file
    auto file = read_rule_file<RoleHeads>(files, name);
    if (!file) return std::unexpected(std::move(file.error()));
    // Lowercasing comes before the duplicate check, and `seen` spans all languages, so "Seller" in
    // one file and "seller" in a later one leave a single "seller" at the earlier place.
    for (const auto& word : file->words)
      if (!word.empty()) push_unique_string(lowercase(word), seen, heads);
  }
  return heads;
}

Result<std::vector<std::string>> build_page_footer_markers(const RuleFiles& files, const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, "page-footer-markers.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> markers;
  for (const auto& [key, value] : *entries) {
    // The underscore test can't be left to the scope test: with no languages given,
    // language_in_scope accepts every key, comment keys included.
    if (starts_with_underscore(key) || !language_in_scope(key, languages)) continue;
    const auto* object = value.as_object();
    if (!object) continue;
    // The first member of each name, as a lookup by key finds it.
    auto words_of = [object](std::string_view name) {
      // Repeated member names survive reading, so the return at the first match decides which one
      // counts. A first match that isn't an array gives no words, even if a later one is.
      for (const auto& [k, v] : *object)
        if (k == name) return array_strings(v, true);
      return std::vector<std::string>{};
    };
    const auto pages = words_of("pageWords");
    const auto counts = words_of("countWords");
    // Each page word is a marker alone and again before each count word: pages ["Page"] with
    // counts ["of", "/"] give "page", "page of" and "page /". Without count words the bare page
    // words remain; without page words the language adds nothing.
    for (const auto& page : pages) {
      const std::string p = lowercase(page);
      markers.push_back(p);
      for (const auto& count : counts) markers.push_back(p + " " + lowercase(count));
    }
  }
  // Deduplication waits until here so that it also covers markers shared by several languages.
  return dedupe_by_normalized_form(markers);
}

Result<std::vector<config::BindingSigningPlaceGuardData>> build_signing_place_guards(const RuleFiles& files) {
  auto clauses = read_rule_file<SigningClauses<SigningPattern>>(files, "signing-clauses.json");
  if (!clauses) return std::unexpected(std::move(clauses.error()));
  std::vector<config::BindingSigningPlaceGuardData> guards;
  for (const auto& clause : clauses->patterns) {
    auto prefixes = dedupe_by_normalized_form(clause.guard_prefix_phrases);
    auto suffixes = dedupe_by_normalized_form(clause.guard_suffix_phrases);
    // A guard needs a phrase on both sides, so a clause with either list empty is left out and the
    // guards may be fewer than the patterns.
    if (prefixes.empty() || suffixes.empty()) continue;
    guards.push_back(config::BindingSigningPlaceGuardData{std::move(prefixes), std::move(suffixes)});
  }
  return guards;
}

Result<std::vector<std::string>> load_clause_noun_heads(const RuleFiles& files, const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, "clause-noun-heads.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> heads;
  TextSet seen;
  // An absent or blank language list counts as English in scope too, so the two fixed words are
  // then present and come first.
  if (language_in_scope("en", languages)) {
    push_unique_string("agreement", seen, heads);
    push_unique_string("contract", seen, heads);
  }
  // The collected words are already distinct as written, but lowercasing can make them meet:
  // "Contract" from the file becomes "contract" and is dropped here because the fixed word is
  // already in `seen`.
  for (const auto& word : collect_scoped_language_words(*entries, languages))
    push_unique_string(lowercase(word), seen, heads);
  return heads;
}

namespace {

// stopwords.json: a JSON array of strings in file order.
Result<std::vector<std::string>> load_stopwords(const RuleFiles& files) {
  return read_rule_file<std::vector<std::string>>(files, "stopwords.json");
}

}  // namespace

Status build_false_positive_filters(AssemblyState& state) {
  const RuleFiles& files = state.ctx.files;
  const LanguageScope& languages = state.ctx.languages;
  // An alias of `state.filters`, so a failing step leaves the lists filled so far in `state`,
  // while the assignment to `state.config` at the end is not reached.
  auto& f = state.filters;

  auto stopwords = load_stopwords(files);
  if (!stopwords) return std::unexpected(std::move(stopwords.error()));
  {
    TextSet lowered_first_names;
    // Only the names are lowercased; the stopwords are compared as stored. With the first name
    // "Mark", the stopword "mark" is removed, but a stopword written "Mark" would stay.
    for (const auto& name : state.person_names.first_names) lowered_first_names.insert(lowercase(name));
    std::vector<std::string> kept;
    for (auto& word : *stopwords)
      if (!lowered_first_names.contains(word)) kept.push_back(std::move(word));
    f.stopwords = dedupe_strings_keep_order(std::move(kept));
  }
  if (auto s = assign(load_words_file(files, "allow-list.json"), f.allow_list); !s) return s;
  f.allow_list = dedupe_strings_keep_order(std::move(f.allow_list));
  {
    // No language scope is passed here, unlike for the two trailing-noun lists that follow, so the
    // caller's languages don't narrow the person stopwords.
    auto entries = load_embedded_language_word_lists(files, "person-stopwords.json");
    if (!entries) return std::unexpected(std::move(entries.error()));
    f.person_stopwords = dedupe_strings_keep_order(collect_all_word_list_strings(*entries));
  }
  if (auto s = assign(load_scoped_word_set(files, "defined-term-heads.json", languages), f.person_trailing_nouns); !s)
    return s;
  if (auto s = assign(load_scoped_word_set(files, "address-trailing-nouns.json", languages), f.address_trailing_nouns);
      !s)
    return s;
  if (auto s = assign(load_words_file(files, "address-stopwords.json"), f.address_stopwords); !s) return s;
  f.address_stopwords = dedupe_strings_keep_order(std::move(f.address_stopwords));
  if (auto s = assign(load_word_set(files, "address-jurisdiction-prefixes.json"), f.address_jurisdiction_prefixes); !s)
    return s;
  // Kept in `state` as a whole JSON value rather than in `f`, since it is source data for other
  // lists and not itself a list of the record.
  if (auto s = assign(load_false_positive_shapes(files), state.false_positive_shapes); !s) return s;

  if (auto s = assign(load_generic_roles(files), f.generic_roles); !s) return s;
  f.generic_roles = dedupe_strings_keep_order(std::move(f.generic_roles));
  auto role_heads = load_legal_role_heads(files, languages);
  if (!role_heads) return std::unexpected(std::move(role_heads.error()));
  // Role heads follow the generic roles, which were deduplicated before this point, so a word
  // found in both lists appears twice.
  f.generic_roles.insert(f.generic_roles.end(), role_heads->begin(), role_heads->end());
  if (auto s = assign(build_page_footer_markers(files, languages), f.page_footer_markers); !s) return s;

  // Role heads again, clause-noun heads, organisation-unit heads and document
  // headings, joined into one word set.
  std::vector<std::string> exclusions;
  // The unary plus turns each lambda into a plain function pointer. Without it the four lambdas
  // would have four different types and the braced list could not be deduced. Their order fixes
  // both the order of the joined words and which load error is returned first.
  for (auto load : {+[](const RuleFiles& fs, const LanguageScope& l) { return load_legal_role_heads(fs, l); },
                    +[](const RuleFiles& fs, const LanguageScope& l) { return load_clause_noun_heads(fs, l); },
                    +[](const RuleFiles& fs, const LanguageScope&) { return load_word_set(fs, "organization-unit-heads.json"); },
                    +[](const RuleFiles& fs, const LanguageScope&) {
                      return load_word_set(fs, "document-structure-headings.json");
                    }}) {
    auto words = load(files, languages);
    if (!words) return std::unexpected(std::move(words.error()));
    exclusions.insert(exclusions.end(), words->begin(), words->end());
  }
  // Running once after the join lets a word that occurs in several of the four sources be reduced
  // across them, not just within one.
  f.trailing_address_word_exclusions = dedupe_by_normalized_form(exclusions);
  // The headings are loaded again because the copy above has been merged with the other
  // exclusions; this field needs them by themselves.
  if (auto s = assign(load_word_set(files, "document-structure-headings.json"), f.document_heading_words); !s)
    return s;
  if (auto s = assign(load_word_set(files, "unit-designators.json"), f.unit_designators); !s) return s;
  if (auto s = assign(load_word_set(files, "in-name-connectors.json"), f.in_name_connectors); !s) return s;
  if (auto s = assign(build_signing_place_guards(files), f.signing_place_guards); !s) return s;

  // Has to run before the copy into `state.config` below, or anything it adds to `state.filters`
  // would be missing from the result.
  if (auto s = sections::build_false_positive_filter_lists(state); !s) return s;
  // Takes the names in their original spelling; the lowercased set above served only to filter the
  // stopwords.
  f.first_names = state.person_names.first_names;
  f.us_state_abbreviations = state.us_state_abbreviations;
  // Copied, not moved, so `state.filters` stays filled for steps that run after this one.
  state.config.false_positive_filters = f;
  return {};
}

}  // namespace vk::rules
