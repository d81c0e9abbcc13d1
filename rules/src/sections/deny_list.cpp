// Deny-list data: the caller's dictionary groups, cities and custom entries
// and the person-name lists, collected in the deny-list dictionary and put
// into the compact label and source tables of the section.

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "../sections.hpp"
#include "../word_lists.hpp"
#include "shared_lists.hpp"
#include "vk/core/deny_list_dictionary.hpp"
#include "vk/unicode.hpp"

namespace vk::rules::sections {

namespace {

// Region names and their countries, matched exactly, in table order.
struct DenyListRegion {
  // The brace-initialised table keeps the arrays behind codes alive for the whole program, because
  // the lifetime of such an array follows the object it initialises. Filling a row from a
  // shorter-lived list would leave codes dangling.
  std::string_view name;
  std::initializer_list<std::string_view> codes;
};
// The array size must follow the number of rows: too many rows do not compile, too few leave
// trailing rows with an empty name.
const std::array<DenyListRegion, 16> kDenyListRegions = {{
    {"EU", {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE",
            "IT", "LV", "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE"}},
    {"CEE", {"CZ", "SK", "PL", "HU", "RO", "BG", "HR", "SI", "LT", "LV", "EE"}},
    {"MENA", {"AE", "SA", "IL", "TR", "EG", "JO", "LB", "IQ", "IR", "QA", "KW", "BH", "OM", "MA", "TN", "DZ", "LY",
              "SY", "YE", "PS"}},
    {"DACH", {"DE", "AT", "CH"}},
    {"Europe", {"AL", "AD", "AT", "BE", "BA", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE",
                "GR", "HU", "IS", "IE", "IT", "XK", "LV", "LI", "LT", "LU", "MD", "ME", "MK", "MT",
                "MC", "NL", "NO", "PL", "PT", "RO", "RS", "SK", "SI", "ES", "SE", "CH", "UA", "GB"}},
    {"Nordics", {"DK", "SE", "NO", "FI", "IS"}},
    {"Benelux", {"BE", "NL", "LU"}},
    {"Oceania", {"AU", "NZ"}},
    {"Americas", {"US", "CA", "MX", "BR", "AR", "CL", "CO", "PE", "EC", "VE", "UY", "PY", "BO", "CR", "PA", "DO",
                  "GT", "HN", "SV", "NI", "CU"}},
    {"EastAsia", {"CN", "JP", "KR", "TW"}},
    {"SouthAsia", {"IN", "PK", "BD", "LK", "NP"}},
    {"GulfStates", {"AE", "SA", "QA", "KW", "BH", "OM"}},
    {"AsiaPacific", {"AU", "NZ", "JP", "KR", "CN", "TW", "SG", "MY", "TH", "VN", "PH", "ID", "IN", "PK", "BD", "LK",
                     "NP", "HK", "MO"}},
    {"Anglosphere", {"GB", "US", "CA", "AU", "NZ", "IE"}},
    {"SoutheastAsia", {"SG", "MY", "TH", "VN", "PH", "ID"}},
    {"SubSaharanAfrica", {"ZA", "NG", "KE", "GH", "TZ", "ET", "SN", "CI", "CM", "UG", "RW", "MZ", "AO", "ZW", "BW",
                          "NA", "MU"}},
}};

// The dictionary categories by their enumeration order.
constexpr std::array<std::string_view, 11> kCategoryNames = {
    "Names",      "Places",    "Addresses", "Courts",        "Financial",    "Government",
    "Healthcare", "Education", "Political", "Organizations", "International"};

// The enumerator's value is the index, so the name table must be kept in step with the
// enumeration: value 1 gives "Places". A value past the table gives an empty name instead of
// reading out of bounds.
std::string_view category_name(config::DictionaryCategory category) {
  const auto index = static_cast<std::size_t>(category);
  return index < kCategoryNames.size() ? kCategoryNames[index] : std::string_view{};
}

// date-months.json, English month names only.
struct DateMonths {
  std::vector<std::string> en;
};
constexpr auto json_describe(json::type_tag<DateMonths>) {
  return json::lenient_record<DateMonths>("DateMonths", json::field("en", &DateMonths::en, json::defaulted));
}

std::unordered_set<std::string> lowercase_set(const std::vector<std::string>& words) {
  std::unordered_set<std::string> set;
  for (const auto& word : words) set.insert(lowercase(word));
  return set;
}

// The cities this assembly adds: the scope's groups of citiesByCountry (or
// every group without a scope), else the plain city list.
std::vector<std::string> select_cities(const config::Dictionaries* dictionaries,
                                       const std::optional<std::vector<std::string>>& scope) {
  // The per-country groups win over the plain list whenever they are present, even if they hold no
  // city or none in scope. Duplicates are kept, so a city listed in two selected groups appears
  // twice.
  if (!dictionaries) return {};
  std::vector<std::string> cities;
  if (const auto& groups = dictionaries->cities_by_country) {
    if (!scope) {
      for (const auto& [code, names] : groups->entries) cities.insert(cities.end(), names.begin(), names.end());
      return cities;
    }
    for (const auto& code : *scope) {
      // Scope codes are uppercased before the lookup, so "de" finds the group "DE". The group key
      // is compared as it stands, and only the first group with that key is used.
      const std::string upper = unicode::to_uppercase(code);
      for (const auto& [key, names] : groups->entries) {
        if (key != upper) continue;
        cities.insert(cities.end(), names.begin(), names.end());
        break;
      }
    }
    return cities;
  }
  // The plain list carries no country, so the scope cannot narrow it.
  if (dictionaries->cities) return *dictionaries->cities;
  return {};
}

// The first of at least two words of the punctuation-normalised name, words
// being the runs between Unicode White_Space characters.
std::optional<std::string> city_head_word(std::string_view city) {
  // For "New York" the words found are [0, 3) and [4, 8), and the result is "New". "Berlin" has
  // one word and gives nothing.
  const std::string text = core::normalize_dictionary_punctuation(city);
  std::vector<std::pair<std::size_t, std::size_t>> words;  // [start, end) of the first two
  std::size_t start = std::string::npos;
  // The loop also visits the position just past the text, which acts as a boundary and closes a
  // word that runs to the end. It stops as soon as two words are known.
  for (std::size_t pos = 0; pos <= text.size() && words.size() < 2;) {
    auto decoded = pos < text.size() ? unicode::decode_utf8(text, pos) : std::nullopt;
    // A byte that does not decode counts as part of a word, and the scan then moves on by one
    // byte, so malformed text cannot stall the loop.
    const bool boundary = pos == text.size() || (decoded && unicode::is_white_space(decoded->cp));
    if (boundary && start != std::string::npos) {
      words.emplace_back(start, pos);
      start = std::string::npos;
    } else if (!boundary && start == std::string::npos) {
      start = pos;
    }
    pos += decoded ? decoded->len : 1;
  }
  if (words.size() < 2) return std::nullopt;
  return text.substr(words[0].first, words[0].second - words[0].first);
}

// Positions of texts in a table of distinct texts, appending new ones.
struct CompactStringTable {
  std::vector<std::string> texts;
  std::unordered_map<std::string, std::uint32_t> positions;

  // Returns one position per input text, repeats included, and grows the table as it goes. On an
  // empty table the list "a", "b", "a" gives 0, 1, 0 and leaves the texts "a", "b". Later calls on
  // the same table reuse these positions.
  std::vector<std::uint32_t> build_name_index_list(const std::vector<std::string>& list) {
    std::vector<std::uint32_t> indexes;
    indexes.reserve(list.size());
    for (const auto& text : list) {
      // The 0 is a placeholder that lets one lookup both find and insert. For a new text it is
      // replaced below with the table size before the text is appended, which is the position the
      // text is about to take.
      auto [it, inserted] = positions.try_emplace(text, 0);
      if (inserted) {
        it->second = static_cast<std::uint32_t>(
            std::min<std::size_t>(texts.size(), std::numeric_limits<std::uint32_t>::max()));
        texts.push_back(text);
      }
      indexes.push_back(it->second);
    }
    return indexes;
  }
};

// The dictionary step: the entries of this assembly, or none.
Result<std::optional<core::FinishedDenyList>> build_deny_list_dictionary(const AssemblyState& state) {
  // Reads the resolved scopes and the person-name lists from the state, so the steps that fill
  // them have to run before this one. Entries are added in a fixed order: caller dictionaries,
  // cities, city head words, custom entries, then person names.
  const AssemblyContext& ctx = state.ctx;
  const config::PipelineConfig& pipeline = ctx.pipeline;
  const config::Dictionaries* dictionaries = ctx.dictionaries;
  const PersonNameLists& names = state.person_names;

  auto months = read_rule_file<DateMonths>(ctx.files, "date-months.json");
  if (!months) return std::unexpected(std::move(months.error()));
  auto exemptions = load_words_file(ctx.files, "deny-list-common-word-exemptions.json");
  if (!exemptions) return std::unexpected(std::move(exemptions.error()));
  // No value means no country restriction; an empty list is a restriction that matches no country.
  // The checks below rely on that difference.
  const auto scope = resolve_deny_list_countries(pipeline.deny_list_regions, state.scopes.deny_list_countries);
  const auto excluded = core::excluded_category_set(pipeline);
  const bool places_excluded = excluded.contains("Places");
  const std::vector<std::string> cities = select_cities(dictionaries, scope);

  core::DenyListEntryFilters filters;
  filters.pipeline = &pipeline;
  filters.name_lists = core::DenyListNameLists{names.first_names, names.surnames, names.title_tokens};
  filters.common_word_set.insert(names.common_word_set.begin(), names.common_word_set.end());
  // The head words must be in the filters before the first entry is added, since every add call
  // receives these filters. With the Places category excluded the set stays empty.
  if (!places_excluded)
    for (const auto& city : cities)
      if (auto head = city_head_word(city)) filters.city_head_name_set.insert(lowercase(*head));
  filters.address_excluded_set = lowercase_set(months->en);
  filters.common_word_exemption_set = lowercase_set(*exemptions);

  const bool has_custom = pipeline.custom_deny_list && !pipeline.custom_deny_list->empty();
  // Caller dictionaries count only with their metadata. When there are none, and no custom entries
  // or cities either, the person-name lists are the sole source and the short path below is
  // enough.
  const bool full = (dictionaries && dictionaries->deny_list && dictionaries->deny_list_meta) || has_custom ||
                    !cities.empty();
  core::DenyListDictionary dict;
  if (!full) {
    core::add_name_dictionary_entries(dict, filters);
    return core::finish_deny_list_dictionary(std::move(dict));
  }

  if (dictionaries && dictionaries->deny_list && !dictionaries->deny_list->entries.empty() &&
      dictionaries->deny_list_meta && !dictionaries->deny_list_meta->entries.empty()) {
    // The first meta of each dictionary name, looked up by name: callers may
    // hold many thousands of dictionaries.
    std::unordered_map<std::string_view, const config::DictionaryMeta*> metas;
    // try_emplace keeps the first record of a repeated name. The map holds views and pointers into
    // the caller's metadata, which stays unchanged while the map is in use.
    for (const auto& [name, meta] : dictionaries->deny_list_meta->entries) metas.try_emplace(name, &meta);
    for (const auto& [group, texts] : dictionaries->deny_list->entries) {
      const auto meta_it = metas.find(group);
      // A dictionary without a metadata record has no label or category and is passed over
      // silently.
      if (meta_it == metas.end()) continue;
      const config::DictionaryMeta& meta = *meta_it->second;
      const std::string_view category = category_name(meta.category);
      std::string_view source = core::kDenyListSource;
      if (meta.category == config::DictionaryCategory::Names) {
        // Names dictionaries are used only when the name corpus is enabled and no name-corpus
        // languages are set. Even an empty language list counts as set and skips them.
        if (state.scopes.name_corpus_languages || !pipeline.enable_name_corpus) continue;
        source = core::kNameDictionarySource;
      }
      if (excluded.contains(std::string(category))) continue;
      // Only an explicit false drops the country dictionaries; an unset option keeps them.
      if (meta.label == "country" && pipeline.enable_countries == std::optional<bool>(false)) continue;
      // A dictionary without a country passes any scope. One with a country must match a scope
      // code exactly, so an empty scope drops all of those.
      if (scope && meta.country && std::ranges::find(*scope, *meta.country) == scope->end()) continue;
      for (const auto& text : texts) core::add_deny_list_entry(dict, filters, text, meta.label, source);
    }
  }
  // The full city name is labelled "address" and its head word "person". All cities are added
  // before the first head word.
  if (!cities.empty() && !places_excluded) {
    for (const auto& city : cities) core::add_deny_list_entry(dict, filters, city, "address", core::kCitySource);
    std::vector<std::string> heads;
    // Head words are deduplicated ignoring case, and the first spelling is kept: "San Diego" and
    // "San Marino" add "San" once.
    TextSet seen;
    for (const auto& city : cities)
      if (auto head = city_head_word(city); head && seen.insert(lowercase(*head)).second)
        heads.push_back(std::move(*head));
    for (const auto& head : heads) core::add_deny_list_entry(dict, filters, head, "person", core::kCityHeadNameSource);
  }
  // Custom entries are not checked here against the excluded categories or the country scope.
  // Variants share the label and source of their entry.
  if (pipeline.custom_deny_list) {
    for (const auto& entry : *pipeline.custom_deny_list) {
      core::add_deny_list_entry(dict, filters, entry.value, entry.label, core::kCustomDenyListSource);
      if (entry.variants)
        for (const auto& variant : *entry.variants)
          core::add_deny_list_entry(dict, filters, variant, entry.label, core::kCustomDenyListSource);
    }
  }
  core::add_name_dictionary_entries(dict, filters);
  return core::finish_deny_list_dictionary(std::move(dict));
}

// The match-data step: compact label and source tables over the entries.
config::BindingDenyListMatchData build_deny_list_match_data(const config::BindingDenyListFilterData& filter_record,
                                                            core::FinishedDenyList entries) {
  // Each distinct label or source is stored once, and the entries refer to it by position. The
  // outer index lists run parallel to the entries, so their order must not change here.
  config::BindingDenyListMatchData data;
  data.filters = filter_record;
  CompactStringTable label_table;
  CompactStringTable source_table;
  for (const auto& labels : entries.labels) data.label_indices.push_back(label_table.build_name_index_list(labels));
  for (const auto& sources : entries.sources)
    data.source_indices.push_back(source_table.build_name_index_list(sources));
  // When no entry has a custom label, custom_label_indices stays empty instead of holding one
  // empty list per entry.
  const bool any_custom = std::ranges::any_of(entries.custom_labels, [](const auto& l) { return !l.empty(); });
  if (any_custom) {
    for (std::size_t i = 0; i < entries.originals.size(); ++i) {
      static const std::vector<std::string> kNone;
      const auto& custom = i < entries.custom_labels.size() ? entries.custom_labels[i] : kNone;
      // Custom labels go through the same table as the ordinary ones, so both kinds of index point
      // into label_table. Entries past the end of custom_labels get an empty list, which keeps one
      // row per original.
      data.custom_label_indices.push_back(label_table.build_name_index_list(custom));
    }
  }
  // The tables are moved out only now, after the last index list is built, because building a list
  // can still append texts. The originals follow for the same reason: the loop above needs their
  // count.
  data.label_table = std::move(label_table.texts);
  data.source_table = std::move(source_table.texts);
  data.originals = std::move(entries.originals);
  return data;
}

}  // namespace

std::optional<std::vector<std::string>> resolve_deny_list_countries(
    const std::optional<std::vector<std::string>>& regions, const std::optional<std::vector<std::string>>& countries) {
  // Absent and empty lists are treated alike: with neither regions nor countries there is no
  // restriction.
  if ((!regions || regions->empty()) && (!countries || countries->empty())) return std::nullopt;
  // Region codes come first in table order, then the countries, each code once. Region "DACH" with
  // countries "CH" and "FR" gives DE, AT, CH, FR.
  std::vector<std::string> codes;
  TextSet taken;
  if (regions) {
    for (const auto& region : *regions) {
      // A worldwide region at any position lifts the restriction entirely, discarding codes
      // already collected and ignoring the country list. An unknown region name adds nothing, so
      // on its own it yields an empty list, not an unrestricted scope.
      if (region == "Global" || region == "International") return std::nullopt;
      for (const auto& row : kDenyListRegions)
        if (row.name == region)
          for (const auto code : row.codes) push_unique_string(std::string(code), taken, codes);
    }
  }
  if (countries)
    for (const auto& code : *countries) push_unique_string(code, taken, codes);
  return codes;
}

Status build_deny_list_data(AssemblyState& state) {
  auto entries = build_deny_list_dictionary(state);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // Success without a dictionary leaves deny_list_data untouched.
  if (!*entries) return {};
  // The filter record already placed in the configuration takes precedence; the working lists of
  // the state are used only when there is none.
  const auto& filters = state.config.false_positive_filters ? *state.config.false_positive_filters : state.filters;
  state.config.deny_list_data = build_deny_list_match_data(filters, std::move(**entries));
  return {};
}

}  // namespace vk::rules::sections
