// Which literal matches of the deny list become candidates, and with which
// labels: custom entries need only word boundaries; every other entry passes
// capitalisation, acronym, abbreviation, hyphen and next-line rules.
#include <algorithm>

#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/search/literal_flags.hpp>
#include <vk/text/letters.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

bool is_hyphen(char32_t c) noexcept { return c == '-' || c == 0x2011 || c == 0x2013; }

std::expected<void, CoreError> check_offset(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
  if (!vk::unicode::is_char_boundary(text, offset))
    return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
  return {};
}

bool bit_at(const std::vector<std::uint8_t>& bits, std::uint64_t e) noexcept {
  const std::uint64_t byte = e / 8;
  return byte < bits.size() && ((bits[byte] >> (e % 8)) & 1u) != 0;
}

// Whether a source of the list has every bit of `fact`; indexes past the table have none.
bool any_source_with(const DenyListSourceFacts& sources, std::span<const std::uint32_t> indexes,
                     std::uint8_t fact) noexcept {
  return std::any_of(indexes.begin(), indexes.end(), [&](std::uint32_t i) {
    return i < sources.facts.size() && (sources.facts[i] & fact) == fact;
  });
}

struct LabelFacts {
  bool hyphen_attached = false;
  bool first_name_compound = false;
  bool city_head_only = false;
  bool next_line_address = false;
};

std::vector<std::string> filter_deny_list_labels(std::span<const std::string> table,
                                                 std::span<const std::uint32_t> labels,
                                                 const std::vector<std::string>& custom, const LabelFacts& facts) {
  std::vector<std::string> kept;
  for (std::uint32_t index : labels) {
    if (index >= table.size()) continue;
    const std::string& label = table[index];
    if (std::find(custom.begin(), custom.end(), label) != custom.end()) continue;
    if (label == "person" && facts.hyphen_attached && !facts.first_name_compound) continue;
    if (label == "person" && facts.city_head_only && !facts.next_line_address) continue;
    kept.push_back(label);
  }
  return kept;
}

// The letter run that ends at `end`, or that starts at `start` (forward).
std::string_view letter_run_before(std::string_view text, std::size_t end) {
  std::size_t from = end;
  while (from > 0) {
    const auto d = char_before(text, from);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    from -= d.len;
  }
  return text.substr(from, end - from);
}
std::string_view letter_run_after(std::string_view text, std::size_t start) {
  std::size_t to = start;
  while (to < text.size()) {
    const auto d = char_at(text, to);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    to += d.len;
  }
  return text.substr(start, to - start);
}

}  // namespace

std::expected<bool, CoreError> is_dotted_abbreviation_tail(std::string_view text, std::uint32_t start,
                                                           std::string_view literal) {
  if (char_count(literal) < 3) return false;
  // letter, zero to three (".", letter), optional "."
  std::size_t i = 0;
  auto letter = [&]() {
    if (i >= literal.size()) return false;
    const auto d = char_at(literal, i);
    if (!vk::text::is_alphabetic_letter(d.cp)) return false;
    i += d.len;
    return true;
  };
  if (!letter()) return false;
  for (int groups = 0; groups < 3 && i + 1 < literal.size() && literal[i] == '.'; ++groups) {
    ++i;
    if (!letter()) return false;
  }
  if (i < literal.size() && literal[i] == '.') ++i;
  if (i != literal.size()) return false;
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (start == 0) return false;
  const auto dot = char_before(text, start);
  if (dot.cp != '.') return false;
  const std::size_t dot_at = start - dot.len;
  if (dot_at == 0) return false;
  return vk::text::is_alphabetic_letter(char_before(text, dot_at).cp);
}

std::expected<bool, CoreError> is_hyphen_attached(std::string_view text, std::uint32_t start, std::uint32_t end) {
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (auto ok = check_offset(text, end); !ok) return std::unexpected(ok.error());
  if (start > 0) {
    const auto hyphen = char_before(text, start);
    const std::size_t at = start - hyphen.len;
    if (is_hyphen(hyphen.cp) && at > 0 && vk::text::is_alphanumeric_char(char_before(text, at).cp)) return true;
  }
  if (end < text.size()) {
    const auto hyphen = char_at(text, end);
    const std::size_t after = end + hyphen.len;
    if (is_hyphen(hyphen.cp) && after < text.size() && vk::text::is_alphanumeric_char(char_at(text, after).cp))
      return true;
  }
  return false;
}

std::expected<bool, CoreError> is_hyphenated_name_compound(std::string_view text, std::uint32_t start,
                                                           std::uint32_t end, std::string_view word,
                                                           const OrderedStringSet& set) {
  if (!ordered_contains(set, word)) return false;
  if (auto ok = check_offset(text, start); !ok) return std::unexpected(ok.error());
  if (auto ok = check_offset(text, end); !ok) return std::unexpected(ok.error());
  if (start > 0) {
    const auto hyphen = char_before(text, start);
    if (is_hyphen(hyphen.cp) && ordered_contains(set, lower(letter_run_before(text, start - hyphen.len)))) return true;
  }
  if (end < text.size()) {
    const auto hyphen = char_at(text, end);
    if (is_hyphen(hyphen.cp) && ordered_contains(set, lower(letter_run_after(text, end + hyphen.len)))) return true;
  }
  return false;
}

DenyListSourceFacts::DenyListSourceFacts(std::span<const std::string> table) : facts(table.size(), 0) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string_view name = table[i];
    const std::uint32_t index[] = {static_cast<std::uint32_t>(i)};
    std::uint8_t& f = facts[i];
    if (!is_supported_deny_list_source(name)) f |= kUnsupported;
    if (name == kCustomDenyListSource) f |= kCustom;
    if (name == kSurnameSource) f |= kSurname;
    if (name == kCityHeadNameSource) f |= kCityHead;
    if (has_name_dictionary_source(table, index)) f |= kNameDictionary;
  }
}

std::expected<void, CoreError> collect_deny_list_candidate(const SearchMatch& m, std::uint32_t slice_start,
                                                           std::uint32_t slice_end, std::string_view text,
                                                           const CoreDenyListData& data,
                                                           const DenyListSourceFacts& sources,
                                                           std::vector<DenyListCandidate>& out) {
  if (m.pattern < slice_start || m.pattern >= slice_end) return {};
  const std::uint64_t e = m.pattern - slice_start;
  const auto label_list = compact_entry_list(data.labels, e);
  if (!label_list) return {};
  const auto source_list = compact_entry_list(data.sources, e);
  if (!source_list) return {};
  for (std::uint32_t index : *source_list) {
    if (index < sources.facts.size() && (sources.facts[index] & DenyListSourceFacts::kUnsupported) != 0)
      return std::unexpected(CoreError::deny_list_source_unsupported(data.sources.table[index]));
  }
  if (!is_valid_span(text, m.start, m.end)) {
    auto sliced = slice_checked_span(text, m.start, m.end);
    if (!sliced) return std::unexpected(sliced.error());
  }
  // Copied only into a candidate: most matches end before.
  const std::string_view t = text.substr(m.start, m.end - m.start);

  const auto custom_list = compact_entry_list(data.custom_labels, e);
  const bool may_have_custom =
      custom_list && std::any_of(custom_list->begin(), custom_list->end(),
                                 [&](std::uint32_t index) { return index < data.custom_labels.table.size(); });
  const bool filtered = std::any_of(source_list->begin(), source_list->end(), [&](std::uint32_t i) {
    return i < sources.facts.size() && (sources.facts[i] & DenyListSourceFacts::kCustom) == 0;
  });
  const bool all_upper = vk::search::is_short_upper_acronym(t);
  // A match that is neither all capitals nor capitalized gets no label and
  // no capitals mark: most matches of a case-blind search. Without custom
  // labels that is settled here, before the entry's flags are worked out.
  const bool capitalized = !t.empty() && is_upper_letter(char_at(t, 0).cp);
  if (!may_have_custom && (label_list->empty() || !filtered || (data.filters && !all_upper && !capitalized)))
    return {};

  vk::search::LiteralFlags flags;
  if (e < data.pattern_meta.count) {
    flags.has_alphanumeric = bit_at(data.pattern_meta.has_alphanumeric, e);
    flags.short_upper_acronym = bit_at(data.pattern_meta.short_upper_acronym, e);
  } else if (e < data.originals.size()) {
    flags = vk::search::compute_literal_flags(data.originals[e]);
  }

  std::vector<std::string> custom;
  if (may_have_custom) {
    for (std::uint32_t index : *custom_list)
      if (index < data.custom_labels.table.size()) custom.push_back(data.custom_labels.table[index]);
  }

  bool boundary_ok = true;
  if (flags.has_alphanumeric) {
    if (m.start > 0 && vk::text::is_alphanumeric_char(char_before(text, m.start).cp)) boundary_ok = false;
    if (m.end < text.size() && vk::text::is_alphanumeric_char(char_at(text, m.end).cp)) boundary_ok = false;
  }
  if (!boundary_ok) custom.clear();
  if (label_list->empty() && custom.empty()) return {};

  const bool city_head = any_source_with(sources, *source_list, DenyListSourceFacts::kCityHead);
  const bool name_source = any_source_with(sources, *source_list, DenyListSourceFacts::kNameDictionary);
  LabelFacts facts;
  facts.city_head_only = city_head && !name_source;

  // Completes the candidate with its custom labels and the match, and appends it.
  const auto push_candidate = [&](DenyListCandidate candidate,
                                  std::vector<std::string> custom_labels) -> std::expected<void, CoreError> {
    candidate.custom_labels = std::move(custom_labels);
    candidate.text = std::string(t);
    candidate.entry = e;
    candidate.start = m.start;
    candidate.end = m.end;
    candidate.city_head_entry = city_head;
    candidate.name_entry = city_head || name_source;
    out.push_back(std::move(candidate));
    return {};
  };
  DenyListCandidate candidate;
  if (!filtered) {
    if (custom.empty()) return {};
  } else {
    if (!data.filters) return std::unexpected(CoreError::static_data_field_required("deny_list.filters"));
    const CoreDenyListFilterData& f = *data.filters;
    if (custom.empty() && !all_upper && !capitalized) return {};
    // Labels need a capitalised word on word boundaries that is not all
    // capitals, and the capitals mark an all-capitals surname entry on word
    // boundaries: a match that can have neither keeps only its custom labels,
    // without the word lists and the text around it being read.
    const bool surname_rule =
        all_upper && boundary_ok && any_source_with(sources, *source_list, DenyListSourceFacts::kSurname);
    const bool may_label = capitalized && !all_upper && boundary_ok;
    if (!surname_rule && !may_label) {
      if (custom.empty()) return {};
      return push_candidate(std::move(candidate), std::move(custom));
    }
    const std::string lt = lower(t);
    const bool acronym_ok = !flags.short_upper_acronym || all_upper;
    const bool in_stop_or_allow = ordered_contains(f.stopwords, lt) || ordered_contains(f.allow_list, lt);
    auto dotted = is_dotted_abbreviation_tail(text, m.start, t);
    if (!dotted) return std::unexpected(dotted.error());
    if (surname_rule && !in_stop_or_allow && acronym_ok && !*dotted) {
      auto attached = is_hyphen_attached(text, m.start, m.end);
      if (!attached) return std::unexpected(attached.error());
      bool compound = false;
      if (*attached) {
        auto c = is_hyphenated_name_compound(text, m.start, m.end, lt, f.first_names);
        if (!c) return std::unexpected(c.error());
        compound = *c;
      }
      candidate.caps_surname = !*attached || compound;
    }
    // The next line is read only where its answer counts: a stop or allowed
    // word that passes the acronym rule, or a city-head entry's person label.
    if ((in_stop_or_allow && acronym_ok) || facts.city_head_only) {
      facts.next_line_address = scan_next_line_address(text.substr(m.end), &f.us_state_abbreviations).has_value();
    }
    const bool rejected = !capitalized ||
                          (in_stop_or_allow && !(acronym_ok && facts.next_line_address)) ||
                          (!in_stop_or_allow && !acronym_ok) || all_upper || !boundary_ok || *dotted;
    if (!rejected) {
      auto attached = is_hyphen_attached(text, m.start, m.end);
      if (!attached) return std::unexpected(attached.error());
      facts.hyphen_attached = *attached;
      if (*attached) {
        auto c = is_hyphenated_name_compound(text, m.start, m.end, lt, f.first_names);
        if (!c) return std::unexpected(c.error());
        facts.first_name_compound = *c;
      }
      candidate.labels = filter_deny_list_labels(data.labels.table, *label_list, custom, facts);
    }
    if (candidate.labels.empty() && custom.empty() && !candidate.caps_surname) return {};
  }
  return push_candidate(std::move(candidate), std::move(custom));
}

}  // namespace vk::core
