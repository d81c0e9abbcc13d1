/*
 * Builds the deny-list dictionary as parallel vectors (originals, labels, sources, custom labels)
 * in which one position stands for one entry, with an index from the lowercase key to that
 * position. Deny-list entries and name lists both pass through the same punctuation folding and
 * lowercasing, are filtered by their own rules, and then merge into an existing slot or append a
 * new one. Finishing moves the vectors out and leaves the index behind, so from then on an entry
 * is known by its position alone.
 */
#include <algorithm>

#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/name_inflection.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"

namespace vk::core {
namespace {

using dictionary::char_at;

void add_once(std::vector<std::string>& list, std::string_view value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
}

bool all_letters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = char_at(text, i);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    i += d.len;
  }
  return true;
}

// Counts the non-empty pieces between dots, so "U.S." gives 2 and "S.R.O." gives 3; the empty
// piece after a final dot does not count.
std::size_t count_dot_pieces(std::string_view text) {
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    if (dot > start) ++pieces;
    start = dot + 1;
  }
  return pieces;
}

// Merges into the entry of `key` or appends a new one.
void merge_or_insert(DenyListDictionary& dict, std::string key, std::string_view text, std::string_view label,
                     std::string_view source, bool custom) {
  // On a repeat key the first spelling stays in originals; later ones add only labels and sources
  // not yet listed.
  if (auto it = dict.index.find(key); it != dict.index.end()) {
    const std::size_t i = it->second;
    add_once(dict.labels[i], label);
    add_once(dict.sources[i], source);
    if (custom) add_once(dict.custom_labels[i], label);
    return;
  }
  // The size of originals is read before the append, so it is the new entry's position. All four
  // vectors must grow together here, which is why a non-custom entry still gets an empty custom
  // label list.
  dict.index.emplace(std::move(key), dict.originals.size());
  dict.originals.emplace_back(text);
  dict.labels.push_back({std::string(label)});
  dict.sources.push_back({std::string(source)});
  dict.custom_labels.push_back(custom ? std::vector<std::string>{std::string(label)} : std::vector<std::string>{});
}

}  // namespace

std::string normalize_dictionary_punctuation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = char_at(text, i);
    switch (d.cp) {
      case 0x00A0: case 0x2007: case 0x202F: out.push_back(' '); break;
      case 0x2013: case 0x2014: out.push_back('-'); break;
      case 0x201C: case 0x201D: out.push_back('"'); break;
      // Other characters are copied as their source bytes, so an ill-formed byte passes through
      // unchanged instead of turning into U+FFFD.
      default: out.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

std::string strip_pipes_and_backslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte cannot split a character, since UTF-8 never uses these two ASCII values
  // inside a longer sequence.
  for (char c : text)
    if (c != '|' && c != '\\') out.push_back(c);
  return out;
}

// Accepts two to four single letters joined by dots, with an optional last dot: "U.S." and
// "A.B.C.D" pass, "A.B.C.D.E" and "St.A" do not.
bool is_dotted_initialism(std::string_view text) {
  if (dictionary::char_count(text) <= 2) return false;
  std::size_t i = 0;
  auto take_letter = [&]() {
    if (i >= text.size()) return false;
    auto d = char_at(text, i);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    i += d.len;
    return true;
  };
  if (!take_letter()) return false;
  int groups = 0;
  while (i < text.size() && text[i] == '.' && groups < 3) {
    const std::size_t dot = i;
    ++i;
    if (!take_letter()) {
      // Steps back onto the dot so that the check after the loop can take it as the closing one:
      // in "U.S." the index returns from 4 to 3, then ends at 4, the full length.
      i = dot;
      break;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < text.size() && text[i] == '.') ++i;
  return i == text.size();  // a line break or anything else left fails
}

void add_deny_list_entry(DenyListDictionary& dict, const DenyListEntryFilters& filters, std::string_view text,
                         std::string_view label, std::string_view source) {
  const bool custom = source == kCustomDenyListSource;
  std::string normalized = normalize_dictionary_punctuation(text);
  // Runs before the empty check, so an entry made only of pipes or backslashes is dropped. Custom
  // entries keep these characters and skip the word filters below.
  if (!custom) normalized = strip_pipes_and_backslashes(normalized);
  if (normalized.empty()) return;
  std::string key = dictionary::lower(normalized);
  std::string_view stored_source = source;
  if (!custom) {
    const bool city_head = source == kCityHeadNameSource ||
                           (source == kNameDictionarySource && filters.city_head_name_set.contains(key));
    const bool common = filters.common_word_set.contains(key);
    const bool exempt = filters.common_word_exemption_set.contains(key);
    if (label != "address") {
      // Only an entry made wholly of letters is dropped as a common word; a space or hyphen in it
      // keeps it.
      if (all_letters(normalized) && common && !exempt && !city_head) return;
      // Two-letter initialisms such as "U.S." are dropped, while "S.R.O." with three pieces stays.
      if (is_dotted_initialism(normalized) && count_dot_pieces(normalized) < 3) return;
    } else if (filters.address_excluded_set.contains(key)) {
      return;
    }
    // A common word kept as the head of a city name is stored under the city-head source, even
    // when it came from the name dictionary.
    if (city_head && common && !exempt) stored_source = kCityHeadNameSource;
  }
  merge_or_insert(dict, std::move(key), normalized, label, stored_source, custom);
}

void add_name_entry(DenyListDictionary& dict, std::string_view name, std::string_view source) {
  std::string normalized = strip_pipes_and_backslashes(normalize_dictionary_punctuation(name));
  // Stricter than for deny-list entries: a dotted initialism of any accepted length is refused as
  // a name.
  if (normalized.empty() || is_dotted_initialism(normalized)) return;
  merge_or_insert(dict, dictionary::lower(normalized), normalized, "person", source, false);
}

std::unordered_set<std::string> excluded_category_set(const vk::config::PipelineConfig& pipeline) {
  std::unordered_set<std::string> set;
  if (pipeline.deny_list_exclude_categories)
    set.insert(pipeline.deny_list_exclude_categories->begin(), pipeline.deny_list_exclude_categories->end());
  return set;
}

void add_name_dictionary_entries(DenyListDictionary& dict, const DenyListEntryFilters& filters) {
  if (filters.pipeline == nullptr || !filters.pipeline->enable_name_corpus) return;
  if (excluded_category_set(*filters.pipeline).contains("Names")) return;
  for (const std::string& name : filters.name_lists.first_names) {
    add_name_entry(dict, name, kFirstNameSource);
    inflect_name_forms(dict, filters.common_word_set, name, kFirstNameSource);
  }
  for (const std::string& name : filters.name_lists.surnames) {
    add_name_entry(dict, name, kSurnameSource);
    inflect_name_forms(dict, filters.common_word_set, name, kSurnameSource);
  }
  for (const std::string& title : filters.name_lists.title_tokens) {
    std::string normalized = strip_pipes_and_backslashes(normalize_dictionary_punctuation(title));
    if (normalized.empty()) continue;
    std::string key = dictionary::lower(normalized);
    if (auto it = dict.index.find(key); it != dict.index.end()) {
      // A title whose key already exists adds only its source; the entry's labels stay as they
      // are, without a "person" label being added.
      add_once(dict.sources[it->second], kTitleSource);
      continue;
    }
    merge_or_insert(dict, std::move(key), normalized, "person", kTitleSource, false);
  }
}

std::optional<FinishedDenyList> finish_deny_list_dictionary(DenyListDictionary dict) {
  // An empty dictionary gives no value, so callers must check before reading the lists.
  if (dict.originals.empty()) return std::nullopt;
  return FinishedDenyList{.labels = std::move(dict.labels),
                          .custom_labels = std::move(dict.custom_labels),
                          .originals = std::move(dict.originals),
                          .sources = std::move(dict.sources)};
}

}  // namespace vk::core
