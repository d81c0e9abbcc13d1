#pragma once
// How every rule file is found and read, the language scope tests that pick
// per-language entries, and the word-list helpers shared by the readers.
//
// A rule file is looked up by exact name; absent, it fails with
// "missing embedded data file: {}". Its text is read by the project's one JSON
// reader (records described with vk::json, unknown keys skipped, at most 127
// nested containers, only white space after the value); any reader error
// becomes "failed to parse data file {}: {}" with the reader's message and
// position.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vk/errors/core_error.hpp"
#include "vk/json.hpp"
#include "vk/rules/rule_files.hpp"

namespace vk::rules {

using Error = vk::core::EmbeddedDataError;
template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// A set of texts compared byte for byte.
using TextSet = std::set<std::string, std::less<>>;

// The caller's content languages as given: absent, or a list of tags written
// as the caller wrote them (each test normalises them itself).
using LanguageScope = std::optional<std::vector<std::string>>;

// A JSON object read as (key, value) pairs in document order; repeated and
// comment keys kept.
using Entries = std::vector<std::pair<std::string, json::Value>>;

// An ordered word map: language key as written -> words; keys in byte order,
// a repeated key replacing the earlier list.
using LanguageWordMap = std::map<std::string, std::vector<std::string>>;

// Moves a result into `out`, or passes its error on.
template <class T>
Status assign(Result<T> result, T& out) {
  if (!result) return std::unexpected(std::move(result.error()));
  out = std::move(*result);
  return {};
}

Error parse_error(std::string_view file, const json::Error& error);
Error parse_error(std::string_view file, std::string message);

// The text of a rule file, or the missing-file error.
Result<std::string_view> require_rule_file(const RuleFiles& files, std::string_view name);

// Reads a whole rule file as one T followed by white space only.
template <class T>
Result<T> read_rule_file(const RuleFiles& files, std::string_view name) {
  auto text = require_rule_file(files, name);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = json::read<T>(*text);
  if (!value) return std::unexpected(parse_error(name, value.error()));
  return std::move(*value);
}

// One JSON object at the reader's position into entries; anything else is an
// invalid type expecting "a JSON object".
bool read_json_object_entries(json::Reader& r, Entries& out);
// A record member holding a JSON object kept as entries.
struct EntryList {
  Entries entries;
  friend bool operator==(const EntryList&, const EntryList&) = default;
};
inline bool json_read(json::Reader& r, EntryList& out) { return read_json_object_entries(r, out.entries); }
inline void json_write(json::Writer& w, const EntryList& value) { json::write_object_pairs(w, value.entries); }

// Finds a language-keyed rule file and reads its top-level object.
Result<Entries> load_embedded_language_word_lists(const RuleFiles& files, std::string_view name);

// ---- text helpers -------------------------------------------------------------------
std::string lowercase(std::string_view text);            // full Unicode mapping, no trimming
std::string_view trim_white_space(std::string_view text);  // Unicode White_Space, both ends
std::string normalize_tag(std::string_view tag);           // trimmed, then lowercased
std::string_view primary_subtag(std::string_view tag);    // text before the first "-"
std::size_t utf16_length(std::string_view text);
bool starts_with_underscore(std::string_view key);

// ---- scope tests --------------------------------------------------------------------
// The assembly's test: blank entries are dropped (only blanks: all in scope);
// the tag is trimmed and lowercased, a blank tag is out of scope; a tag with
// "-" must equal an entry, a bare tag may equal an entry's primary subtag.
bool language_in_scope(std::string_view tag, const LanguageScope& scope);
// The list test: blank entries stay and match only an empty tag; the tag is
// lowercased, not trimmed; it may equal an entry or an entry's primary subtag.
bool language_in_list_scope(std::string_view tag, const LanguageScope& scope);
// The scope set: every non-blank entry normalised, plus its primary subtag;
// none when the scope has no non-blank entry.
std::optional<TextSet> build_language_scope_set(const LanguageScope& scope);
bool key_in_scope_set(std::string_view key, const std::optional<TextSet>& set);
// Entries in file order; with a scope set, only non-comment keys in it.
std::vector<const std::pair<std::string, json::Value>*> select_scoped_language_entries(
    const Entries& entries, const LanguageScope& scope);

// ---- word lists ---------------------------------------------------------------------
// Strings of array entries whose key is exactly "und" or in scope, each once,
// in first-met order.
std::vector<std::string> collect_scoped_language_words(const Entries& entries, const LanguageScope& scope);
// Month-name style map: arrays and single strings, words of at least three
// UTF-16 units not counting one final ".".
LanguageWordMap build_language_word_map(const Entries& entries, const LanguageScope& scope);
// Plain map: arrays only, non-empty strings as written.
LanguageWordMap build_language_word_lists(const Entries& entries, const LanguageScope& scope);
// Appends `word` unless `seen` holds it (exact bytes).
void push_unique_string(std::string word, TextSet& seen, std::vector<std::string>& list);
// The strings of a JSON array, in order; other values give nothing.
std::vector<std::string> array_strings(const json::Value& value, bool skip_empty);

}  // namespace vk::rules
