// Conversion of the deny-list data, the false-positive word lists and the
// trigger data into their core forms.
#include <vk/prepared/core_config.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include <vk/text/saturating.hpp>
#include <vk/unicode.hpp>

namespace vk::prepared {

namespace cfg = vk::config;
namespace vu = vk::unicode;

namespace {

// Normalizes word lists, packs deny-list label groups and relabels trigger rules. Word lists
// become sorted, duplicate-free and mostly lower-case sets; trigger conversion relies on that
// order for its binary search and on the case for its keys. Label and source groups arrive as
// strings or as table indices, and both ways end in build_compact_string_groups, which stores
// repeated groups once. Lower-casing returns text that is not valid UTF-8 unchanged, so such
// entries still match byte for byte.
std::string lower(std::string_view s) { return vu::is_valid_utf8(s) ? vu::to_lowercase(s) : std::string(s); }

// The order is that of std::string comparison, which std::binary_search in convert_trigger_data
// depends on.
OrderedStringSet sorted_unique(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Writes *len only if a character could be decoded. Callers set it to 1 beforehand, so an
// undecodable byte counts as one non-white byte and the scan still advances.
bool is_white(std::string_view s, std::size_t at, std::size_t* len) {
  auto d = vu::decode_utf8(s, at);
  if (!d) return false;
  *len = d->len;
  return vu::is_white_space(d->cp);
}

}  // namespace

// Lower-cases before removing duplicates, so "Inc" and "INC" end up as one entry.
OrderedStringSet lowercase_string_set(std::vector<std::string> strings) {
  for (std::string& s : strings) s = lower(s);
  return sorted_unique(std::move(strings));
}

// Chooses between two layouts. Groups {0}, {1}, {0} get ids 0, 1, 0, so two distinct groups and
// three entry ids are stored. If no group repeats, the groups are kept as given and the ids are
// discarded.
CompactStringGroups build_compact_string_groups(std::vector<std::string> table,
                                                std::vector<std::vector<std::uint32_t>> groups) {
  std::map<std::vector<std::uint32_t>, std::uint32_t> ids;
  std::vector<std::uint32_t> entry_ids;
  entry_ids.reserve(groups.size());
  for (const auto& g : groups) {
    // The size is taken before the insertion, so ids count up from 0 in order of first appearance.
    // Groups are equal only with the same indices in the same order: {1, 2} and {2, 1} differ.
    auto [it, fresh] = ids.try_emplace(g, vk::text::saturating_cast<std::uint32_t>(ids.size()));
    entry_ids.push_back(it->second);
  }
  CompactStringGroups out;
  out.table = std::move(table);
  if (ids.size() < groups.size()) {
    out.distinct_groups.resize(ids.size());
    // The map iterates in the order of its group keys, not of the ids, so each group is placed by
    // its id.
    for (auto& [group, id] : ids)
      if (id < out.distinct_groups.size()) out.distinct_groups[id] = group;
    out.entry_group_ids = std::move(entry_ids);
  } else {
    out.groups = std::move(groups);
  }
  return out;
}

std::expected<CompactStringGroups, BindingError> check_compact_string_indices(
    std::vector<std::vector<std::string>> groups, std::vector<std::vector<std::uint32_t>> indices,
    std::vector<std::string> table, std::uint64_t entry_count, vk::core::FixedText path) {
  // Index groups win: when they are present, the string groups are ignored. Each index must be
  // below the table size, and the first one that is not is reported with `path`.
  if (!indices.empty()) {
    for (const auto& g : indices)
      for (std::uint32_t idx : g)
        if (idx >= table.size()) return std::unexpected(BindingError::compact_string_index_out_of_range(path, idx));
    return build_compact_string_groups(std::move(table), std::move(indices));
  }
  // With neither form given, the number of entries is recorded and the table and groups stay at
  // their defaults.
  if (groups.empty()) {
    CompactStringGroups out;
    out.entry_count = entry_count;
    return out;
  }
  std::vector<std::string> interned;
  std::unordered_map<std::string, std::uint32_t> positions;
  std::vector<std::vector<std::uint32_t>> index_groups;
  index_groups.reserve(groups.size());
  for (auto& g : groups) {
    std::vector<std::uint32_t> ids;
    ids.reserve(g.size());
    for (std::string& s : g) {
      // The map copies the string as its key, so `s` is still intact for the move on the next
      // line. Groups {a, b}, {b} give the table a, b and the indices {0, 1}, {1}.
      auto [it, fresh] = positions.try_emplace(s, vk::text::saturating_cast<std::uint32_t>(interned.size()));
      if (fresh) interned.push_back(std::move(s));
      ids.push_back(it->second);
    }
    index_groups.push_back(std::move(ids));
  }
  return build_compact_string_groups(std::move(interned), std::move(index_groups));
}

std::expected<CoreDenyListData, BindingError> convert_deny_list_match_data(cfg::BindingDenyListMatchData data) {
  // Read before the originals are moved into the result.
  const std::uint64_t entries = data.originals.size();
  CoreDenyListData out;
  // The label table is passed as a copy because the custom labels index the same table; the second
  // call may then move it.
  auto labels = check_compact_string_indices(std::move(data.labels), std::move(data.label_indices), data.label_table,
                                             entries, "deny_list.label_indices");
  if (!labels) return std::unexpected(std::move(labels.error()));
  auto custom = check_compact_string_indices(std::move(data.custom_labels), std::move(data.custom_label_indices),
                                             std::move(data.label_table), entries, "deny_list.custom_label_indices");
  if (!custom) return std::unexpected(std::move(custom.error()));
  auto sources = check_compact_string_indices(std::move(data.sources), std::move(data.source_indices),
                                              std::move(data.source_table), entries, "deny_list.source_indices");
  if (!sources) return std::unexpected(std::move(sources.error()));
  out.labels = std::move(*labels);
  out.custom_labels = std::move(*custom);
  out.originals = std::move(data.originals);
  out.sources = std::move(*sources);
  if (data.filters) out.filters = convert_deny_list_filter_data(std::move(*data.filters));
  return out;
}

CoreDenyListFilterData convert_deny_list_filter_data(cfg::BindingDenyListFilterData f) {
  CoreDenyListFilterData c;
  c.stopwords = lowercase_string_set(std::move(f.stopwords));
  c.allow_list = lowercase_string_set(std::move(f.allow_list));
  c.person_stopwords = lowercase_string_set(std::move(f.person_stopwords));
  c.person_trailing_nouns = lowercase_string_set(std::move(f.person_trailing_nouns));
  c.address_trailing_nouns = lowercase_string_set(std::move(f.address_trailing_nouns));
  c.address_stopwords = lowercase_string_set(std::move(f.address_stopwords));
  c.address_jurisdiction_prefixes = lowercase_string_set(std::move(f.address_jurisdiction_prefixes));
  c.street_types = lowercase_string_set(std::move(f.street_types));
  c.address_component_terms = lowercase_string_set(std::move(f.address_component_terms));
  c.ambiguous_street_type_terms = lowercase_string_set(std::move(f.ambiguous_street_type_terms));
  c.first_names = lowercase_string_set(std::move(f.first_names));
  c.generic_roles = lowercase_string_set(std::move(f.generic_roles));
  c.page_footer_markers = lowercase_string_set(std::move(f.page_footer_markers));
  c.number_abbrev_prefixes = lowercase_string_set(std::move(f.number_abbrev_prefixes));
  c.sentence_starters = lowercase_string_set(std::move(f.sentence_starters));
  c.trailing_address_word_exclusions = lowercase_string_set(std::move(f.trailing_address_word_exclusions));
  c.document_heading_words = lowercase_string_set(std::move(f.document_heading_words));
  c.document_heading_ordinal_markers = lowercase_string_set(std::move(f.document_heading_ordinal_markers));
  c.defined_term_cues = lowercase_string_set(std::move(f.defined_term_cues));
  for (auto& guard : f.signing_place_guards)
    c.signing_place_guards.push_back(
        {lowercase_string_set(std::move(guard.prefix_phrases)), lowercase_string_set(std::move(guard.suffix_phrases))});
  c.title_tokens = lowercase_string_set(std::move(f.title_tokens));
  c.unit_designators = lowercase_string_set(std::move(f.unit_designators));
  c.in_name_connectors = lowercase_string_set(std::move(f.in_name_connectors));
  // The one list that keeps its letter case; it is just sorted and freed of duplicates.
  c.us_state_abbreviations = sorted_unique(std::move(f.us_state_abbreviations));
  return c;
}

// Builds the form in which triggers are compared with generic roles: "  Sales   Manager : "
// becomes "sales manager".
std::string trigger_rule_key(std::string_view trigger) {
  // Trim white space at both ends, then drop the trailing colons.
  std::size_t first = 0, len = 1;
  while (first < trigger.size() && is_white(trigger, first, &len)) first += len;
  // For a trigger of white space alone this stays equal to `first`, and the key is empty.
  std::size_t last = first;  // end of the last non-white character
  for (std::size_t i = first; i < trigger.size(); i += len) {
    len = 1;
    if (!is_white(trigger, i, &len)) last = i + len;
  }
  std::string_view rest = trigger.substr(first, last - first);
  while (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
  // Words separated by runs of white space, joined by one blank.
  std::string key;
  // A blank is held back until another word follows. White space left in front of a removed colon
  // therefore does not end up at the end of the key.
  bool in_space = false;
  for (std::size_t i = 0; i < rest.size(); i += len) {
    len = 1;
    if (is_white(rest, i, &len)) {
      in_space = true;
      continue;
    }
    if (in_space && !key.empty()) key += ' ';
    in_space = false;
    key.append(rest.substr(i, len));
  }
  // Lower-cased to agree with lowercase_string_set, which prepared the roles.
  return lower(key);
}

// Precondition: generic_roles is sorted and in lower case. A rule is relabelled if its label is
// exactly "organization" and its key is among the roles; other rules pass unchanged. The suffixes
// come from the legal-form section, not from `data`.
CoreTriggerData convert_trigger_data(cfg::BindingTriggerData data, std::vector<std::string> legal_form_suffixes,
                                     const OrderedStringSet& generic_roles) {
  CoreTriggerData c;
  c.rules = std::move(data.rules);
  for (cfg::BindingTriggerRule& rule : c.rules)
    if (rule.label == "organization" &&
        std::binary_search(generic_roles.begin(), generic_roles.end(), trigger_rule_key(rule.trigger)))
      rule.label = "person-or-organization";
  c.address_stop_keywords = std::move(data.address_stop_keywords);
  c.party_position_terms = std::move(data.party_position_terms);
  c.legal_form_suffixes = std::move(legal_form_suffixes);
  c.post_nominals = std::move(data.post_nominals);
  c.sentence_terminal_currency_terms = std::move(data.sentence_terminal_currency_terms);
  c.phone_extension_labels = std::move(data.phone_extension_labels);
  c.number_markers = std::move(data.number_markers);
  c.number_labels = std::move(data.number_labels);
  c.person_field_labels = std::move(data.person_field_labels);
  return c;
}

}  // namespace vk::prepared
