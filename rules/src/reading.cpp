// Finding and reading rule files; scope tests and word-list helpers.

#include "reading.hpp"

#include "vk/text/chars.hpp"
#include "vk/unicode.hpp"

namespace vk::rules {

// Turns rule files into parsed values, word lists and per-language selections. A file is found by
// require_rule_file and parsed by the read_rule_file template, and either failure becomes an Error
// built with the file name. Language keys are then picked by language_in_scope, by
// language_in_list_scope, or by a scope set built once for many keys; the list test differs from
// the other two on blank entries and untrimmed tags. Nothing is kept between calls: duplicate
// tracking lives in the `seen` set that the caller passes to push_unique_string.
Error parse_error(std::string_view file, const json::Error& error) {
  return Error::parse_failure(std::string(file), error.to_string());
}

Error parse_error(std::string_view file, std::string message) {
  return Error::parse_failure(std::string(file), std::move(message));
}

// Returns a view, not a copy, so the text may be used only while the storage behind `files` lives.
Result<std::string_view> require_rule_file(const RuleFiles& files, std::string_view name) {
  auto text = files.find(name);
  if (!text) return std::unexpected(Error::missing_file(std::string(name)));
  return *text;
}

bool read_json_object_entries(json::Reader& r, Entries& out) { return json::read_object_pairs(r, out, "a JSON object"); }

Result<Entries> load_embedded_language_word_lists(const RuleFiles& files, std::string_view name) {
  auto list = read_rule_file<EntryList>(files, name);
  if (!list) return std::unexpected(std::move(list.error()));
  return std::move(list->entries);
}

// ---- text helpers -------------------------------------------------------------------

std::string lowercase(std::string_view text) {
  // ASCII text needs no Unicode mapping, and the result is the same.
  if (unicode::is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return unicode::to_lowercase(text);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto d = unicode::decode_utf8(text, start);
    // A byte that doesn't decode ends the trimming, so ill-formed text is kept rather than cut.
    if (!d || !unicode::is_white_space(d->cp)) break;
    start += d->len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Steps back to the start of the last character, so a multi-byte space such as U+3000 is
    // removed whole. The length check below rejects a decoded character that doesn't end exactly
    // at `end`.
    const std::size_t begin = vk::text::char_start(text, end - 1, start);
    auto d = unicode::decode_utf8(text, begin);
    if (!d || begin + d->len != end || !unicode::is_white_space(d->cp)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::string normalize_tag(std::string_view tag) { return lowercase(trim_white_space(tag)); }

// Without a "-", find returns npos and the whole tag comes back; "pt-br" gives "pt".
std::string_view primary_subtag(std::string_view tag) { return tag.substr(0, tag.find('-')); }

std::size_t utf16_length(std::string_view text) { return unicode::utf16_length(text); }

bool starts_with_underscore(std::string_view key) { return !key.empty() && key.front() == '_'; }

// ---- scope tests --------------------------------------------------------------------

namespace {

// Every non-blank entry, normalised, in order.
std::vector<std::string> normalized_entries(const std::vector<std::string>& scope) {
  std::vector<std::string> out;
  for (const auto& entry : scope) {
    std::string tag = normalize_tag(entry);
    if (!tag.empty()) out.push_back(std::move(tag));
  }
  return out;
}

}  // namespace

bool language_in_scope(std::string_view tag, const LanguageScope& scope) {
  if (!scope || scope->empty()) return true;
  const std::vector<std::string> entries = normalized_entries(*scope);
  // A list of blanks restricts nothing, the same as an absent one.
  if (entries.empty()) return true;
  const std::string t = normalize_tag(tag);
  if (t.empty()) return false;
  const bool bare = t.find('-') == std::string::npos;
  for (const auto& entry : entries) {
    if (t == entry) return true;
    // Works in one direction only: scope "en-GB" admits the key "en", but scope "en" does not
    // admit the key "en-GB".
    if (bare && t == primary_subtag(entry)) return true;
  }
  return false;
}

bool language_in_list_scope(std::string_view tag, const LanguageScope& scope) {
  if (!scope || scope->empty()) return true;
  const std::string t = lowercase(tag);
  for (const auto& entry : *scope) {
    const std::string e = normalize_tag(entry);
    // No test for a bare tag is needed: a primary subtag has no "-", so a tag with one can only
    // match a whole entry.
    if (t == e || t == primary_subtag(e)) return true;
  }
  return false;
}

std::optional<TextSet> build_language_scope_set(const LanguageScope& scope) {
  if (!scope || scope->empty()) return std::nullopt;
  TextSet set;
  for (const auto& entry : normalized_entries(*scope)) {
    // "pt-BR" puts both "pt" and "pt-br" into the set, so one lookup gives the answer that
    // language_in_scope finds by walking the entries.
    if (entry.find('-') != std::string::npos) set.emplace(primary_subtag(entry));
    set.insert(entry);
  }
  // An empty set would reject every key, whereas none lets every key pass.
  if (set.empty()) return std::nullopt;
  return set;
}

bool key_in_scope_set(std::string_view key, const std::optional<TextSet>& set) {
  return !set || set->contains(normalize_tag(key));
}

// The pointers refer into `entries`, which must outlive the result and must not be resized
// meanwhile.
std::vector<const std::pair<std::string, json::Value>*> select_scoped_language_entries(const Entries& entries,
                                                                                      const LanguageScope& scope) {
  const auto set = build_language_scope_set(scope);
  std::vector<const std::pair<std::string, json::Value>*> out;
  for (const auto& entry : entries) {
    // Comment keys are dropped only when a set exists. Without one they pass through, so callers
    // that don't want them test again.
    if (set && (starts_with_underscore(entry.first) || !key_in_scope_set(entry.first, set))) continue;
    out.push_back(&entry);
  }
  return out;
}

// ---- word lists ---------------------------------------------------------------------

std::vector<std::string> array_strings(const json::Value& value, bool skip_empty) {
  std::vector<std::string> out;
  if (const auto* array = value.as_array()) {
    for (const auto& element : *array) {
      const std::string* s = element.as_string();
      // Elements that aren't strings are skipped without an error.
      if (s && !(skip_empty && s->empty())) out.push_back(*s);
    }
  }
  return out;
}

std::vector<std::string> collect_scoped_language_words(const Entries& entries, const LanguageScope& scope) {
  std::vector<std::string> out;
  TextSet seen;
  for (const auto& [key, value] : entries) {
    if (!value.as_array()) continue;
    // "und" entries apply whatever the scope, but only in this exact spelling, since the key is
    // not normalised for this comparison.
    if (key != "und" && !language_in_scope(key, scope)) continue;
    for (auto& word : array_strings(value, false)) push_unique_string(std::move(word), seen, out);
  }
  return out;
}

namespace {

// Length in UTF-16 units without one final ".".
bool long_enough_for_month_map(std::string_view word) {
  // "Mar." counts as three units and is kept, dot included; "Ma." counts as two and is dropped.
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  return utf16_length(word) >= 3;
}

}  // namespace

LanguageWordMap build_language_word_map(const Entries& entries, const LanguageScope& scope) {
  LanguageWordMap out;
  for (const auto* entry : select_scoped_language_entries(entries, scope)) {
    if (starts_with_underscore(entry->first)) continue;
    std::vector<std::string> candidates;
    if (const std::string* single = entry->second.as_string())
      candidates.push_back(*single);
    else
      candidates = array_strings(entry->second, false);
    std::vector<std::string> words;
    for (auto& word : candidates)
      if (long_enough_for_month_map(word)) words.push_back(std::move(word));
    // A language whose words were all too short still gets its key, with an empty list. A repeated
    // key replaces the earlier list instead of extending it.
    out.insert_or_assign(entry->first, std::move(words));
  }
  return out;
}

LanguageWordMap build_language_word_lists(const Entries& entries, const LanguageScope& scope) {
  LanguageWordMap out;
  for (const auto* entry : select_scoped_language_entries(entries, scope)) {
    // The underscore test is needed for an absent scope, where the selection keeps comment keys.
    if (starts_with_underscore(entry->first) || !entry->second.as_array()) continue;
    out.insert_or_assign(entry->first, array_strings(entry->second, true));
  }
  return out;
}

void push_unique_string(std::string word, TextSet& seen, std::vector<std::string>& list) {
  if (seen.contains(word)) return;
  // The set takes its copy before the move below; in the other order it would record a moved-from
  // string.
  seen.insert(word);
  list.push_back(std::move(word));
}

}  // namespace vk::rules
