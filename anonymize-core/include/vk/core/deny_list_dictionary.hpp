// The deny-list dictionary that configuration assembly collects literal
// entries in (normalized, vetoed, merged case-insensitively), and the source
// check of converted deny-list data.
//
//   DenyListDictionary dict;
//   add_deny_list_entry(dict, filters, "Praha", "address", "name-dictionary");
//   add_name_dictionary_entries(dict, filters);       // names and their inflected forms
//   std::optional<FinishedDenyList> lists = finish_deny_list_dictionary(std::move(dict));
//   auto ok = validate_deny_list_filters(core_deny_list_data);  // at preparation
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vk/config/pipeline.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// The eight source words a deny-list entry may carry.
inline constexpr std::string_view kCustomDenyListSource = "custom-deny-list";
inline constexpr std::string_view kSurnameSource = "surname";
inline constexpr std::string_view kFirstNameSource = "first-name";
inline constexpr std::string_view kNameDictionarySource = "name-dictionary";
inline constexpr std::string_view kCityHeadNameSource = "city-head-name";
inline constexpr std::string_view kCitySource = "city";
inline constexpr std::string_view kTitleSource = "title";
inline constexpr std::string_view kDenyListSource = "deny-list";
bool is_supported_deny_list_source(std::string_view source) noexcept;

// Entry `entry`'s list of table indexes in a compact string family: an empty
// list below the count of the uniform-empty form, the shared list of a
// shared form (none past its ids or for an id past the shared lists), the
// entry's own list otherwise; none past the entries.
std::optional<std::span<const std::uint32_t>> compact_entry_list(const vk::prepared::CompactStringGroups& groups,
                                                                 std::uint64_t entry) noexcept;

// Checks one entry's sources: each index inside the table must name one of
// the eight source words, else DenyListSourceUnsupported(word); indexes
// outside the table are skipped. An empty list passes: an entry without
// sources is treated as a custom entry, so a configuration accepted at
// preparation never fails a later run on it.
std::expected<void, CoreError> check_deny_list_sources(std::span<const std::string> table,
                                                       std::span<const std::uint32_t> indexes);
// Some index inside the table names "first-name", "surname" or "name-dictionary".
bool has_name_dictionary_source(std::span<const std::string> table, std::span<const std::uint32_t> indexes) noexcept;

// The preparation check: every entry's sources pass check_deny_list_sources
// (first failure returned), and when some entry names a source other than
// "custom-deny-list" the data must carry filters, else
// StaticDataFieldRequired("deny_list.filters").
std::expected<void, CoreError> validate_deny_list_filters(const vk::prepared::CoreDenyListData& data);

// ---------------------------------------------------------------- dictionary

// Entries in insertion order; the four lists have one element per entry and
// `index` maps each entry's key (its lowercased text) to its position.
struct DenyListDictionary {
  std::vector<std::string> originals;                // normalized text as first added
  std::vector<std::vector<std::string>> labels;      // each once, in first-added order
  std::vector<std::vector<std::string>> custom_labels;  // labels added as "custom-deny-list"
  std::vector<std::vector<std::string>> sources;     // each once, in first-added order
  std::unordered_map<std::string, std::size_t> index;
};

// The first names, surnames and title tokens added as name entries.
struct DenyListNameLists {
  std::vector<std::string> first_names;
  std::vector<std::string> surnames;
  std::vector<std::string> title_tokens;
};

// What an add is judged against; every set holds lowercase words.
struct DenyListEntryFilters {
  const vk::config::PipelineConfig* pipeline = nullptr;  // null: no name entries
  DenyListNameLists name_lists;
  std::unordered_set<std::string> common_word_set;
  std::unordered_set<std::string> city_head_name_set;
  std::unordered_set<std::string> address_excluded_set;
  std::unordered_set<std::string> common_word_exemption_set;
};

// The dictionary's lists, entry i of each describing entry i.
struct FinishedDenyList {
  std::vector<std::vector<std::string>> labels;
  std::vector<std::vector<std::string>> custom_labels;
  std::vector<std::string> originals;
  std::vector<std::vector<std::string>> sources;
  friend bool operator==(const FinishedDenyList&, const FinishedDenyList&) = default;
};

// U+00A0, U+2007, U+202F to " "; U+2013, U+2014 to "-"; U+201C, U+201D to '"'.
std::string normalize_dictionary_punctuation(std::string_view text);
std::string strip_pipes_and_backslashes(std::string_view text);
// "U.S.", "A.B.C.D": a letter, one to three "." + letter groups, an optional
// final "."; more than two characters and no line break.
bool is_dotted_initialism(std::string_view text);

// Adds one entry unless a veto drops it (never fails).
void add_deny_list_entry(DenyListDictionary& dict, const DenyListEntryFilters& filters, std::string_view text,
                         std::string_view label, std::string_view source);
// Adds one "person" entry with `source`; no veto but the initialism check.
void add_name_entry(DenyListDictionary& dict, std::string_view name, std::string_view source);
// The first names and surnames with their inflected forms, then the title
// tokens; only with enableNameCorpus and without the "Names" category excluded.
void add_name_dictionary_entries(DenyListDictionary& dict, const DenyListEntryFilters& filters);
std::unordered_set<std::string> excluded_category_set(const vk::config::PipelineConfig& pipeline);
// None when the dictionary has no entry.
std::optional<FinishedDenyList> finish_deny_list_dictionary(DenyListDictionary dict);

}  // namespace vk::core
