// Legal-form suffixes (the legal-form pattern family) and the legal-form data
// section, with the readers of the legal-form rule files it draws on.

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "../orderings.hpp"
#include "../sections.hpp"
#include "../word_lists.hpp"
#include "legal_form_names.hpp"
#include "vk/unicode.hpp"

namespace vk::rules::sections {

namespace {

// Turns the legal-form rule files plus a built-in suffix table into the lists that
// state.config.legal_form_data holds, and into the separate suffix list in
// state.legal_form_suffixes. The loaders below share one shape: read a file as ordered entries,
// pass over those that do not apply, and collect strings in file order with a TextSet dropping
// repeats. Errors travel upward as std::unexpected, and build_legal_form_data stops at the first
// one. It fills a local record step by step, deriving the normalized keys only after the suffix
// list is in place, and moves the record into the state at the very end, so a failed run publishes
// nothing.
constexpr std::string_view kLegalForms = "legal-forms.json";
constexpr std::string_view kInstitutionalHeads = "institutional-organization-heads.json";
constexpr std::string_view kLeadingClauses = "legal-form-leading-clauses.json";
constexpr std::string_view kRuleWords = "legal-form-rule-words.json";
constexpr std::string_view kLanguageScopes = "language-scopes.json";
constexpr std::string_view kLowercaseBridge = "legal-form-lowercase-bridge.json";

// Spaces as written in the table are U+0020.
constexpr std::array<std::string_view, 68> kBuiltInSuffixes{
    "spol. s r.o.", "s.r.o.",   "s. r. o.", "a.s.",    "a. s.",      "v.o.s.",    "v. o. s.", "k.s.",
    "k. s.",        "z.s.",     "z. s.",    "z.\xC3\xBA.", "z. \xC3\xBA.", "o.p.s.", "o. p. s.", "s.p.",
    "s. p.",        "GmbH",     "AG",       "SE",      "KG",         "OHG",       "Ltd.",     "Ltd",
    "LTD.",         "LTD",      "LLC",      "LLP",     "Inc.",       "INC.",      "Inc",      "INC",
    "Corp.",        "CORP.",    "Corp",     "CORP",    "Corporation", "CORPORATION", "Co.",   "CO.",
    "LP",           "L.P.",     "PLC",      "plc",     "N.A.",       "N.V.",      "B.V.",     "Pty Ltd.",
    "Pty Ltd",      "PTY LTD.", "PTY LTD",  "S.A.",    "SA",         "SAS",       "SARL",     "S.p.A.",
    "Sp. z o.o.",   "Sp. k.",   "Sp. j.",   "Ltda.",   "LTDA.",      "Ltda",      "LTDA",     "S/A",
    "EIRELI",       "EPP",      "ME",       "MEI",
};

// ---- records ------------------------------------------------------------------------

struct LegalFormRuleWords {
  std::vector<std::string> connector_words;
  // Paired with connector_words by apply_rule_words: a connector word is kept only when this
  // per-language table also yields it for the languages in scope.
  EntryList connector_word_languages;
  EntryList party_connector_words;
  std::vector<std::string> in_name_prepositions;
  std::vector<std::string> company_suffix_words;
  std::vector<std::string> comma_gated_direct_prefixes;
};
constexpr auto json_describe(json::type_tag<LegalFormRuleWords>) {
  using T = LegalFormRuleWords;
  // Each field carries the defaulted flag, whereas InstitutionalOrganizationData below leaves it
  // off for both of its lists.
  constexpr unsigned d = json::defaulted;
  return json::lenient_record<T>("LegalFormRuleWords", json::field("connectorWords", &T::connector_words, d),
                                 json::field("connectorWordLanguages", &T::connector_word_languages, d),
                                 json::field("partyConnectorWords", &T::party_connector_words, d),
                                 json::field("inNamePrepositions", &T::in_name_prepositions, d),
                                 json::field("companySuffixWords", &T::company_suffix_words, d),
                                 json::field("commaGatedDirectPrefixes", &T::comma_gated_direct_prefixes, d));
}

struct LegalFormLanguageScope {
  // Country keys as they appear in legal-forms.json; load_legal_form_language_scopes joins the two
  // files on them.
  std::vector<std::string> deny_list_countries;
};
constexpr auto json_describe(json::type_tag<LegalFormLanguageScope>) {
  using T = LegalFormLanguageScope;
  return json::lenient_record<T>("LegalFormLanguageScope",
                                 json::field("denyListCountries", &T::deny_list_countries, json::defaulted));
}
struct LegalFormLanguageScopes {
  LanguagePairs<LegalFormLanguageScope> languages;
};
constexpr auto json_describe(json::type_tag<LegalFormLanguageScopes>) {
  using T = LegalFormLanguageScopes;
  return json::lenient_record<T>("LegalFormLanguageScopes", json::field("languages", &T::languages, json::defaulted));
}

struct InstitutionalOrganizationData {
  // The two lists are deduplicated separately when loaded, so one word may stand in both. Only
  // this first list feeds the suffix list; complement_heads goes straight into the section data.
  std::vector<std::string> heads;
  std::vector<std::string> complement_heads;
};
constexpr auto json_describe(json::type_tag<InstitutionalOrganizationData>) {
  using T = InstitutionalOrganizationData;
  return json::lenient_record<T>("InstitutionalOrganizationData", json::field("heads", &T::heads),
                                 json::field("complementHeads", &T::complement_heads));
}

namespace bridge {
struct Open {};
struct Closed {
  // May be empty: a closed entry without words still closes the bridge, see
  // load_legal_form_lowercase_bridge.
  std::vector<std::string> words;
};
constexpr auto json_describe(json::type_tag<Open>) { return json::lenient_record<Open>("Open"); }
constexpr auto json_describe(json::type_tag<Closed>) {
  return json::record<Closed>("Closed", json::field("words", &Closed::words));
}
}  // namespace bridge
// Inheriting from std::variant gives the union a type of its own, which json_describe can be
// overloaded on, while std::get_if still works on it through the base class.
struct LowercaseBridgeEntry : std::variant<bridge::Open, bridge::Closed> {
  using variant::variant;
};
constexpr auto json_describe(json::type_tag<LowercaseBridgeEntry>) {
  // The "policy" member selects the alternative: "open" gives bridge::Open, which has no fields,
  // and "closed" gives bridge::Closed with its words.
  return json::tagged_union<LowercaseBridgeEntry>("LowercaseBridgeEntry", "policy",
                                                  json::alternative<bridge::Open>("open"),
                                                  json::alternative<bridge::Closed>("closed"));
}

// ---- small helpers ----------------------------------------------------------------------

Error language_error(std::string_view file, std::string_view key, std::string_view message) {
  // For key "cs" and message "expected an array" the text becomes "language cs: expected an
  // array"; parse_error then attaches the file.
  std::string text = "language ";
  text.append(key).append(": ").append(message);
  return parse_error(file, std::move(text));
}

// The value of the last member named `name`, as a value read whole keeps it.
const json::Value* last_member(const json::Value::Object& object, std::string_view name) {
  // The scan runs to the end instead of stopping at the first hit, which is what makes the last
  // duplicate win. Null means no such member. The pointer refers into the caller's object and
  // lives only as long as that does.
  const json::Value* found = nullptr;
  for (const auto& [key, value] : object)
    if (key == name) found = &value;
  return found;
}

// A language entry is read whole first: a key given twice inside it counts
// once, with its later value, before the record is taken from it.
json::Value with_last_members(const json::Value& value) {
  const auto* object = value.as_object();
  // Values that are not objects pass through unchanged, leaving it to the record reader to judge
  // them.
  if (!object) return value;
  json::Value::Object members;
  std::unordered_map<std::string_view, std::size_t> positions;  // views into `object`, which outlives the loop
  for (const auto& [key, member] : *object) {
    // A repeated key keeps the position of its first occurrence but takes the later value: members
    // a=1, b=2, a=3 come out as a=3, b=2. The stored index stays valid because members are
    // appended and never removed.
    auto [same, inserted] = positions.try_emplace(key, members.size());
    if (inserted)
      members.emplace_back(key, member);
    else
      members[same->second].second = member;
  }
  json::Value out;
  out.data = std::move(members);
  return out;
}

bool in_scope_entry(std::string_view key, const LanguageScope& languages) {
  // Keys with a leading underscore are ruled out before the language test, so they are passed over
  // even when no language is configured.
  return !starts_with_underscore(key) && language_in_scope(key, languages);
}

// A fixed set of code points, used for taking suffix text apart. It includes U+FEFF and the
// no-break spaces U+00A0 and U+202F, so a suffix written with a no-break space gets the same
// compact key as one written with U+0020.
bool is_separator_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

bool contains_separator_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = unicode::decode_utf8(text, pos);
    // Undecodable bytes end the search with "no space found", even if a space follows them.
    // compact_legal_form_key instead steps over such bytes.
    if (!d) return false;
    if (is_separator_space(d->cp)) return true;
    pos += d->len;
  }
  return false;
}

// The text without separator spaces, commas and full stops; case kept.
std::string compact_legal_form_key(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = unicode::decode_utf8(text, pos);
    // An undecodable byte counts as one character and is copied as it is, so the loop always
    // advances and no input bytes are lost apart from the separators. "s. r. o." and "s.r.o." both
    // give "sro"; a text made only of separators gives an empty key, which callers have to expect.
    const std::size_t len = d ? d->len : 1;
    if (!d || !(is_separator_space(d->cp) || d->cp == ',' || d->cp == '.')) out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

// Exact, case-sensitive comparison over a short table: "Inc" and "INC" match because both
// spellings are listed, while "inc" does not.
bool is_built_in_suffix(std::string_view text) {
  for (auto s : kBuiltInSuffixes)
    if (s == text) return true;
  return false;
}

// Table member, or holding a full stop, or a compact key that upper-casing
// leaves unchanged.
bool is_boundary_suffix(std::string_view suffix, const std::string& key) {
  // The key must be the compact form of the same suffix. "GmbH" qualifies through the table
  // although upper-casing would change it, and an unlisted "ABC" qualifies through the last test.
  // An unlisted "Stiftung" fails all three, since its upper-cased key differs.
  return is_built_in_suffix(suffix) || suffix.find('.') != std::string_view::npos || unicode::to_uppercase(key) == key;
}

// True when the lowercased phrase ends in one of `heads`, is longer than it,
// and the character before it is white space or an apostrophe. The tail after
// each such character is looked up, so long head lists cost no scan per phrase.
bool ends_in_role_head(std::string_view phrase, const TextSet& heads) {
  // Starting at 1 guarantees a character before the tail, so a phrase that is nothing but a head
  // is rejected. With the head "seller", "the seller" matches at start 4, where the character
  // before is a space, while "reseller" never does.
  for (std::size_t start = 1; start <= phrase.size(); ++start) {
    // Offsets inside a multi-byte character must be skipped before decoding backwards or cutting
    // the tail there.
    if (!unicode::is_char_boundary(phrase, start)) continue;
    const auto before = unicode::decode_utf8_before(phrase, start);
    if ((unicode::is_white_space(before.cp) || before.cp == U'\'' || before.cp == U'\u2019') &&
        heads.contains(phrase.substr(start)))
      return true;
  }
  return false;
}

// ---- readers of the legal-form rule files ------------------------------------------------

using HeadLists = std::pair<std::vector<std::string>, std::vector<std::string>>;

// Returns the heads and the complement heads of the languages in scope, in file order. A malformed
// entry fails the whole load, but only when its language is in scope; entries outside it are not
// looked into.
Result<HeadLists> load_institutional_organization_heads(const RuleFiles& files, const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, kInstitutionalHeads);
  if (!entries) return std::unexpected(std::move(entries.error()));
  HeadLists out;
  TextSet seen_heads;
  TextSet seen_complements;
  for (const auto& [key, value] : *entries) {
    if (!in_scope_entry(key, languages)) continue;
    auto record = json::read_from_value<InstitutionalOrganizationData>(with_last_members(value));
    if (!record) return std::unexpected(language_error(kInstitutionalHeads, key, record.error().to_string()));
    // Both lists are checked in full before anything is moved out of the record below. Words that
    // are only white space count as empty here, yet accepted words are stored untrimmed.
    for (auto [list, name] : {std::pair{&record->heads, "heads"}, std::pair{&record->complement_heads, "complementHeads"}})
      for (const auto& word : *list)
        if (trim_white_space(word).empty())
          return std::unexpected(
              language_error(kInstitutionalHeads, key, std::string(name) + " must contain non-empty strings"));
    for (auto& head : record->heads) push_unique_string(std::move(head), seen_heads, out.first);
    for (auto& head : record->complement_heads) push_unique_string(std::move(head), seen_complements, out.second);
  }
  return out;
}

// Strict reader for files that map a language to an array of strings. Where the array_strings
// loaders take what they can use, this one turns a non-array value, a non-string element or a
// blank string into an error that names the language.
Result<std::vector<std::string>> read_language_string_arrays(const RuleFiles& files, std::string_view name,
                                                             const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, name);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& [key, value] : *entries) {
    if (!in_scope_entry(key, languages)) continue;
    const auto* array = value.as_array();
    if (!array) return std::unexpected(language_error(name, key, "expected an array"));
    for (const auto& element : *array) {
      const std::string* word = element.as_string();
      if (!word || trim_white_space(*word).empty())
        return std::unexpected(language_error(name, key, "expected non-empty strings"));
      push_unique_string(*word, seen, out);
    }
  }
  return out;
}

// The one- and two-letter capital legal forms of the countries of the
// languages in scope (every country when no language is configured).
Result<std::vector<std::string>> load_legal_form_language_scopes(const RuleFiles& files,
                                                                 const LanguageScope& languages) {
  auto scopes = read_rule_file<LegalFormLanguageScopes>(files, kLanguageScopes);
  if (!scopes) return std::unexpected(std::move(scopes.error()));
  // Kept apart from the country set because an empty set has two meanings: with no language
  // configured every country passes, but with languages configured that list no countries, nothing
  // passes.
  const bool filtered = build_language_scope_set(languages).has_value();
  TextSet countries;
  if (filtered) {
    // Collapsing repeated tags first means that only the final entry of a tag contributes
    // countries; reading the entries directly would merge the lists of all its duplicates. The
    // pointers refer into scopes, which must stay alive through the next loop.
    std::map<std::string, const LegalFormLanguageScope*> by_tag;  // a repeated tag keeps the later entry
    for (const auto& [tag, scope] : scopes->languages.entries) by_tag.insert_or_assign(tag, &scope);
    for (const auto& [tag, scope] : by_tag)
      if (language_in_scope(tag, languages)) countries.insert(scope->deny_list_countries.begin(), scope->deny_list_countries.end());
  }
  auto entries = load_embedded_language_word_lists(files, kLegalForms);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& [country, value] : *entries) {
    if (filtered && !countries.contains(country)) continue;
    for (auto& name : array_strings(value, true)) {
      // The size is in bytes, and the A to Z test below then admits ASCII letters alone. "SA" and
      // "AG" pass, "SAS" is too long, "S/A" has three bytes, and a single accented letter of two
      // bytes fails the letter test.
      if (name.size() > 2) continue;
      bool capitals = true;
      for (char c : name) capitals = capitals && c >= 'A' && c <= 'Z';
      if (capitals) push_unique_string(std::move(name), seen, out);
    }
  }
  return out;
}

// The legal role heads, then per language in scope its lowercased role
// phrases (each must end in one of the language's own role heads) and its
// article + head combinations.
Result<std::vector<std::string>> load_legal_form_leading_clauses(const RuleFiles& files,
                                                                 const LanguageScope& languages) {
  auto heads = load_legal_role_heads(files, languages);
  if (!heads) return std::unexpected(std::move(heads.error()));
  std::vector<std::string> out;
  TextSet seen;
  // These heads come first and share the seen set with the phrases and article combinations added
  // later, so a phrase equal to one already listed is not added again.
  for (auto& head : *heads) push_unique_string(std::move(head), seen, out);
  auto entries = load_embedded_language_word_lists(files, kLeadingClauses);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const auto& [key, value] : *entries) {
    if (!in_scope_entry(key, languages)) continue;
    // Loaded again for this language alone. Checking against the combined heads would let a phrase
    // of one language pass on a head of another, and would pair articles with foreign heads.
    auto scoped = load_legal_role_heads(files, std::vector<std::string>{key});
    if (!scoped) return std::unexpected(std::move(scoped.error()));
    const auto* object = value.as_object();
    if (!object) continue;
    // A missing or non-array member is passed over, whereas a phrase that does not end in a role
    // head fails the load. The phrase is lowercased before the check because the lookup in the
    // head set is exact.
    if (const auto* phrases = last_member(*object, "partyLabelRolePhrases"); phrases && phrases->as_array()) {
      const TextSet scoped_set(scoped->begin(), scoped->end());
      for (const auto& phrase : array_strings(*phrases, false)) {
        std::string lowered = lowercase(phrase);
        if (!ends_in_role_head(lowered, scoped_set))
          return std::unexpected(
              language_error(kLeadingClauses, key, "partyLabelRolePhrases must end in a scoped role head"));
        push_unique_string(std::move(lowered), seen, out);
      }
    }
    // Builds the full cross product: articles "der" and "die" with heads "a" and "b" give "der a",
    // "der b", "die a", "die b". The article is lowercased here, the head is used as loaded.
    if (const auto* articles = last_member(*object, "partyLabelArticles"); articles && articles->as_array())
      for (const auto& article : array_strings(*articles, true))
        for (const auto& head : *scoped) push_unique_string(lowercase(article) + " " + head, seen, out);
  }
  return out;
}

// Lowercasing happens after the scoped words were collected and nothing is removed afterwards, so
// the result may hold equal strings.
Result<std::vector<std::string>> load_sentence_verb_indicators(const RuleFiles& files, const LanguageScope& languages) {
  auto entries = load_embedded_language_word_lists(files, "sentence-verb-indicators.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto words = collect_scoped_language_words(*entries, languages);
  for (auto& word : words) word = lowercase(word);  // case variants stay, as the same text
  return words;
}

// The generic roles (lowercased, in their file order) that the connector
// prose heads of the languages in scope name.
Result<std::vector<std::string>> load_connector_prose_heads(const RuleFiles& files, const LanguageScope& languages) {
  // An intersection of two files. The generic roles decide the order and the candidates; the
  // prose-heads file only says which of them to keep, so a word found there but not among the
  // roles has no effect. Both sides are lowercased for the comparison.
  auto roles = load_generic_roles(files);
  if (!roles) return std::unexpected(std::move(roles.error()));
  auto entries = load_embedded_language_word_lists(files, "connector-prose-heads.json");
  if (!entries) return std::unexpected(std::move(entries.error()));
  TextSet named;
  for (const auto& word : collect_scoped_language_words(*entries, languages)) named.insert(lowercase(word));
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& role : *roles) {
    if (role.empty()) continue;
    std::string lowered = lowercase(role);
    if (named.contains(lowered)) push_unique_string(std::move(lowered), seen, out);
  }
  return out;
}

// The seeds, then every language's non-empty strings lowercased, each once.
Result<std::vector<std::string>> load_all_language_words(const RuleFiles& files, std::string_view name,
                                                         const std::vector<std::string>& seeds) {
  std::vector<std::string> out;
  TextSet seen;
  // Seeds go in exactly as given, unlike the file words, which are lowercased. They also come
  // first, so a seed already in lower case wins over the same word from the file.
  for (const auto& seed : seeds) push_unique_string(seed, seen, out);
  auto entries = load_embedded_language_word_lists(files, name);
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (const auto& [key, value] : *entries) {
    if (starts_with_underscore(key)) continue;
    for (const auto& word : array_strings(value, true)) push_unique_string(lowercase(word), seen, out);
  }
  return out;
}

// Reduces the per-language policies to one. A single open language in scope opens the bridge for
// all of them; otherwise the closed lists are merged without repeats. With no entry in scope the
// result is Open as well.
Result<config::BindingLowercaseBridge> load_legal_form_lowercase_bridge(const RuleFiles& files,
                                                                        const LanguageScope& languages) {
  using config::BindingLowercaseBridgePolicy;
  auto entries = load_embedded_language_word_lists(files, kLowercaseBridge);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto manifest = read_rule_file<Manifest<json::Value>>(files, "manifest.json");
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // Each manifest language needs an entry here whether or not it is in scope, so adding a language
  // to the manifest without extending the bridge file makes this load fail for every
  // configuration.
  for (const auto& [language, unused] : manifest->languages.entries) {
    bool covered = false;
    for (const auto& entry : *entries) covered = covered || entry.first == language;
    if (!covered) return std::unexpected(parse_error(kLowercaseBridge, "manifest language " + language + " has no entry"));
  }
  config::BindingLowercaseBridge closed{BindingLowercaseBridgePolicy::Closed, {}};
  TextSet seen;
  bool any_closed = false;
  for (const auto& [key, value] : *entries) {
    if (!in_scope_entry(key, languages)) continue;
    auto entry = json::read_from_value<LowercaseBridgeEntry>(with_last_members(value));
    if (!entry) return std::unexpected(language_error(kLowercaseBridge, key, entry.error().to_string()));
    const auto* words = std::get_if<bridge::Closed>(&*entry);
    // Returns at once and drops the words gathered so far. In-scope entries after this one are not
    // parsed, so errors in them go unreported in that case.
    if (!words) return config::BindingLowercaseBridge{BindingLowercaseBridgePolicy::Open, {}};
    for (const auto& word : words->words) {
      if (word.empty())
        return std::unexpected(language_error(kLowercaseBridge, key, "words must be non-empty strings"));
      push_unique_string(word, seen, closed.words);
    }
    // Set per closed entry and not derived from the collected words. Testing closed.words for
    // emptiness instead would turn a closed language without words into an open one.
    any_closed = true;
  }
  if (!any_closed) return config::BindingLowercaseBridge{BindingLowercaseBridgePolicy::Open, {}};
  return closed;
}

// Legal-form names, then the institutional heads of the languages in scope
// not already among them, longest first (stable).
Result<std::vector<std::string>> legal_form_suffix_list(const RuleFiles& files, const LanguageScope& languages) {
  auto names = load_legal_form_names(files);
  if (!names) return std::unexpected(std::move(names.error()));
  auto heads = load_institutional_organization_heads(files, languages);
  if (!heads) return std::unexpected(std::move(heads.error()));
  std::vector<std::string> out = std::move(*names);
  // Seeded with the names so that a head which is also a legal-form name is not listed twice.
  // build_legal_form_data relies on the same overlap rule when it works out the detection-only
  // suffixes.
  TextSet seen(out.begin(), out.end());
  for (auto& head : heads->first) push_unique_string(std::move(head), seen, out);
  sort_by_utf16_length_desc(out);
  return out;
}

// `phrases` and `directPrefixes` of the languages in scope, non-empty strings
// as written, each once.
Status read_leading_clause_prefixes(const RuleFiles& files, const LanguageScope& languages,
                                    config::BindingLegalFormData& data) {
  // Reads the same file as load_legal_form_leading_clauses but takes other members from it. Here a
  // value that is not an object, or lacks a member, contributes nothing and causes no error.
  auto entries = load_embedded_language_word_lists(files, kLeadingClauses);
  if (!entries) return std::unexpected(std::move(entries.error()));
  TextSet seen_phrases;
  TextSet seen_prefixes;
  for (const auto& [key, value] : *entries) {
    const auto* object = value.as_object();
    if (!object || !in_scope_entry(key, languages)) continue;
    // Each member name travels with its own seen set and target list, so a string may appear once
    // among the phrases and once more among the direct prefixes.
    for (auto [name, seen, out] : {std::tuple{"phrases", &seen_phrases, &data.leading_clause_phrases},
                                   std::tuple{"directPrefixes", &seen_prefixes, &data.leading_clause_direct_prefixes}})
      if (const auto* list = last_member(*object, name))
        for (auto& word : array_strings(*list, true)) push_unique_string(std::move(word), *seen, *out);
  }
  return {};
}

// The compact keys of the suffixes, sorted into boundary keys, in-name words
// and the lower-cased key of every suffix.
void derive_normalized_suffixes(config::BindingLegalFormData& data) {
  // Must run after data.suffixes is complete, and appends to the normalized lists without clearing
  // them. The two sets are separate, so different spellings could put one key into both lists.
  TextSet boundary;
  TextSet in_name;
  for (const auto& suffix : data.suffixes) {
    std::string key = compact_legal_form_key(suffix);
    if (key.empty()) continue;
    if (is_boundary_suffix(suffix, key))
      push_unique_string(key, boundary, data.normalized_boundary_suffixes);
    else if (!contains_separator_space(suffix))
      push_unique_string(key, in_name, data.normalized_in_name_words);
    // One element per suffix with a non-empty key, repeats included, so both spellings of "sro"
    // add one. Skipped empty keys mean the positions need not line up with data.suffixes.
    data.normalized_suffix_words.push_back(lowercase(key));
  }
}

// Takes the record by value so that its plain lists can be moved into the data. Those three lists
// are stored as written and are not filtered by language.
void apply_rule_words(LegalFormRuleWords words, const LanguageScope& languages, config::BindingLegalFormData& data) {
  TextSet connectors;
  for (const auto& word : collect_scoped_language_words(words.connector_word_languages.entries, languages))
    connectors.insert(lowercase(word));
  // The order follows connectorWords, and a word listed there twice stays twice. If the languages
  // in scope name no connector words, the result is empty.
  for (const auto& word : words.connector_words)
    if (std::string lowered = lowercase(word); connectors.contains(lowered))
      data.connector_words.push_back(std::move(lowered));
  // Unlike the connector words above, these are stored as collected, with no lowercasing at this
  // point.
  data.and_connector_words = collect_scoped_language_words(words.party_connector_words.entries, languages);
  data.in_name_prepositions = std::move(words.in_name_prepositions);
  data.company_suffix_words = std::move(words.company_suffix_words);
  data.comma_gated_direct_prefixes = std::move(words.comma_gated_direct_prefixes);
}

}  // namespace

std::vector<std::string> built_in_legal_form_suffixes() {
  std::vector<std::string> out(kBuiltInSuffixes.begin(), kBuiltInSuffixes.end());
  // Puts "Pty Ltd." ahead of "Ltd." and "spol. s r.o." ahead of "s.r.o.", so anything trying the
  // list in order meets the longer form before the shorter one it contains.
  sort_by_utf16_length_desc(out);
  return out;
}

// Covers every country in the file whatever languages are configured. The built-in suffixes are
// merged in afterwards, so the list still holds them when the file omits them.
Result<std::vector<std::string>> load_legal_form_names(const RuleFiles& files) {
  auto entries = load_embedded_language_word_lists(files, kLegalForms);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> names;
  TextSet seen;
  for (const auto& [country, value] : *entries)
    for (auto& name : array_strings(value, true)) push_unique_string(std::move(name), seen, names);
  for (auto& suffix : built_in_legal_form_suffixes()) push_unique_string(std::move(suffix), seen, names);
  sort_by_utf16_length_desc(names);
  return names;
}

Status load_legal_form_suffixes(AssemblyState& state) {
  // build_legal_form_data computes its own copy of this list and does not read
  // state.legal_form_suffixes, so the two steps do not depend on each other's order.
  return assign(legal_form_suffix_list(state.ctx.files, state.ctx.languages), state.legal_form_suffixes);
}

Status build_legal_form_data(AssemblyState& state) {
  const AssemblyContext& ctx = state.ctx;
  const config::PipelineConfig& pipeline = ctx.pipeline;
  // The section is skipped only when all three features that gate it are off. Legal forms count as
  // off only when set to false explicitly; enabling trigger phrases or coreference alone is enough
  // to build the data.
  if (pipeline.enable_legal_forms == std::optional<bool>(false) && !pipeline.enable_trigger_phrases &&
      !pipeline.enable_coreference)
    return {};
  const RuleFiles& files = ctx.files;
  const LanguageScope& languages = ctx.languages;
  config::BindingLegalFormData data;

  auto names = load_legal_form_names(files);
  if (!names) return std::unexpected(std::move(names.error()));
  const TextSet name_set(names->begin(), names->end());
  if (auto s = assign(legal_form_suffix_list(files, languages), data.suffixes); !s) return s;
  // What remains after removing the names are the institutional heads that legal_form_suffix_list
  // added, in the order of data.suffixes.
  for (const auto& suffix : data.suffixes)
    if (!name_set.contains(suffix)) data.detection_only_suffixes.push_back(suffix);
  derive_normalized_suffixes(data);

  if (auto s = read_leading_clause_prefixes(files, languages, data); !s) return s;
  auto rule_words = read_rule_file<LegalFormRuleWords>(files, kRuleWords);
  if (!rule_words) return std::unexpected(std::move(rule_words.error()));
  apply_rule_words(std::move(*rule_words), languages, data);

  auto heads = load_institutional_organization_heads(files, languages);
  if (!heads) return std::unexpected(std::move(heads.error()));
  data.institutional_heads = std::move(heads->first);
  data.institutional_complement_heads = std::move(heads->second);
  if (auto s = assign(load_legal_form_language_scopes(files, languages), data.non_ascii_name_short_suffixes); !s)
    return s;
  if (auto s = assign(load_legal_form_leading_clauses(files, languages), data.role_heads); !s) return s;
  if (auto s = assign(load_sentence_verb_indicators(files, languages), data.sentence_verb_indicators); !s) return s;
  if (auto s = assign(load_clause_noun_heads(files, languages), data.clause_noun_heads); !s) return s;
  if (auto s = assign(load_connector_prose_heads(files, languages), data.connector_prose_heads); !s) return s;
  if (auto s = assign(load_all_language_words(files, "structural-single-cap-prefixes.json", {}),
                      data.structural_single_cap_prefixes);
      !s)
    return s;
  // These four files go through the strict reader, so a blank or non-string element in a language
  // in scope fails the section.
  for (auto [name, out] : {
           std::pair{"institutional-organization-complement-starters.json", &data.institutional_complement_starters},
           std::pair{"institutional-organization-complement-connectors.json",
                     &data.institutional_complement_connectors},
           std::pair{"institutional-organization-generic-name-words.json", &data.institutional_generic_words},
           std::pair{"institutional-organization-prefix-generic-name-words.json",
                     &data.institutional_prefix_generic_words}})
    if (auto s = assign(read_language_string_arrays(files, name, languages), *out); !s) return s;
  if (auto s = assign(load_legal_form_lowercase_bridge(files, languages), data.lowercase_bridge); !s) return s;
  // The only write to the shared state. Any earlier return leaves state.config.legal_form_data as
  // it was.
  state.config.legal_form_data = std::move(data);
  return {};
}

}  // namespace vk::rules::sections
