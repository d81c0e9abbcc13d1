// City continuation: in an address block, a city whose first word ends a line
// ("...\nSan\nFrancisco, CA 94103" broken after "San") was found as a person
// when that word is also a listed name; the whole city, state and ZIP code
// becomes the address.
#include <vk/core/deny_list.hpp>
#include <vk/core/deny_list_dictionary.hpp>
#include <vk/core/search_normalization.hpp>
#include <vk/prepared/prepared_search.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

constexpr double kCityScoreFloor = 0.9;

// The finding's trimmed text when it is one word starting with a capital.
std::optional<std::string_view> single_capital_word(const Finding& f) {
  const std::string_view word = trim_space(f.text);
  if (word.empty() || !is_upper_letter(char_at(word, 0).cp)) return std::nullopt;
  for (std::size_t i = 0; i < word.size();) {
    const auto d = char_at(word, i);
    if (is_space(d.cp)) return std::nullopt;
    i += d.len;
  }
  return word;
}

// Some whole-text match of `name` is a deny-list entry of source "city".
std::expected<bool, CoreError> is_listed_city(const vk::prepared::PreparedSearchCore& core, std::string_view name) {
  const CoreDenyListData& data = *core.deny_list_data;
  auto found = vk::prepared::run_prepared_search(core.search_indexes.literals, name, false);
  if (!found) return std::unexpected(found.error());
  const auto slice = core.slices.deny_list;
  for (const SearchMatch& m : found->matches) {
    if (m.start != 0 || m.end != name.size() || m.pattern < slice.start || m.pattern >= slice.end) continue;
    const auto sources = compact_entry_list(data.sources, m.pattern - slice.start);
    if (!sources) continue;
    for (std::uint32_t index : *sources)
      if (index < data.sources.table.size() && data.sources.table[index] == kCitySource) return true;
  }
  return false;
}

}  // namespace

std::expected<Findings, CoreError> extend_person_to_city_address(Findings findings, std::string_view text,
                                                                 const vk::prepared::PreparedSearchCore& core) {
  const CoreDenyListFilterData* filters = core.filter_sets();
  for (Finding& f : findings) {
    if (f.label != "person" || f.source != FindingSource::DenyList ||
        f.source_detail == SourceDetail::CustomDenyList)
      continue;
    const auto word = single_capital_word(f);
    if (!word) continue;
    if (f.end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(f.end));
    if (!vk::unicode::is_char_boundary(text, f.end))
      return std::unexpected(CoreError::byte_offset_not_char_boundary(f.end));
    const auto line = scan_next_line_address(text.substr(f.end), filters ? &filters->us_state_abbreviations : nullptr);
    if (!line || line->end > 0xFFFFFFFFull) continue;
    std::string combined(*word);
    combined.push_back(' ');
    combined.append(line->city);
    const std::uint32_t new_end = vk::text::saturating_cast<std::uint32_t>(std::uint64_t{f.end} + line->end);
    if (!core.deny_list_data) continue;
    const std::string normalized = normalize_text_for_search(combined);
    if (normalized.size() > 0xFFFFFFFFull) continue;
    auto listed = is_listed_city(core, normalized);
    if (!listed) return std::unexpected(listed.error());
    if (!*listed) continue;
    auto covered = slice_checked_span(text, f.start, new_end);
    if (!covered) return std::unexpected(covered.error());
    f.label = "address";
    f.end = new_end;
    f.text = std::move(*covered);
    f.score = std::max(f.score, kCityScoreFloor);
  }
  return findings;
}

}  // namespace vk::core
