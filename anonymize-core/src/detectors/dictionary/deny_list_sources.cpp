/*
 * Resolves the source lists of deny-list entries and checks them. compact_entry_list turns an
 * entry number into its list of string-table indexes whichever storage form holds it.
 * validate_deny_list_filters walks the entries through it, stops at the first source name that is
 * not supported, and asks for filter data once some entry has a source other than the custom one.
 * An index past the string table is skipped, not reported.
 */
#include <algorithm>
#include <array>

#include <vk/core/deny_list_dictionary.hpp>

namespace vk::core {

namespace {
constexpr std::array<std::string_view, 8> kSupportedSources = {
    kCustomDenyListSource, kSurnameSource, kFirstNameSource, kNameDictionarySource,
    kCityHeadNameSource,   kCitySource,    kTitleSource,     kDenyListSource};
}  // namespace

bool is_supported_deny_list_source(std::string_view source) noexcept {
  return std::find(kSupportedSources.begin(), kSupportedSources.end(), source) != kSupportedSources.end();
}

// An empty span means the entry exists and has no items, while nullopt means there is no such
// entry. The span views the vectors inside `groups`, so it must not outlive them.
std::optional<std::span<const std::uint32_t>> compact_entry_list(const vk::prepared::CompactStringGroups& groups,
                                                                 std::uint64_t entry) noexcept {
  using Form = vk::prepared::CompactStringGroups::Form;
  switch (groups.form()) {
    case Form::Empty:
      if (entry < groups.entry_count) return std::span<const std::uint32_t>{};
      return std::nullopt;
    case Form::Shared: {
      if (entry >= groups.entry_group_ids.size()) return std::nullopt;
      // Entries with equal lists can share one through two lookups: an entry whose id is 2 reads
      // distinct_groups[2]. Both indexes are checked, as either may be out of range.
      const std::uint32_t id = groups.entry_group_ids[entry];
      if (id >= groups.distinct_groups.size()) return std::nullopt;
      return std::span<const std::uint32_t>(groups.distinct_groups[id]);
    }
    case Form::PerEntry:
      break;
  }
  if (entry >= groups.groups.size()) return std::nullopt;
  return std::span<const std::uint32_t>(groups.groups[entry]);
}

std::expected<void, CoreError> check_deny_list_sources(std::span<const std::string> table,
                                                       std::span<const std::uint32_t> indexes) {
  for (std::uint32_t index : indexes) {
    if (index >= table.size()) continue;
    if (!is_supported_deny_list_source(table[index]))
      return std::unexpected(CoreError::deny_list_source_unsupported(table[index]));
  }
  return {};
}

bool has_name_dictionary_source(std::span<const std::string> table, std::span<const std::uint32_t> indexes) noexcept {
  return std::any_of(indexes.begin(), indexes.end(), [&](std::uint32_t index) {
    if (index >= table.size()) return false;
    const std::string& s = table[index];
    return s == kFirstNameSource || s == kSurnameSource || s == kNameDictionarySource;
  });
}

std::expected<void, CoreError> validate_deny_list_filters(const vk::prepared::CoreDenyListData& data) {
  const auto& sources = data.sources;
  // Only an entry count: every entry has an empty list, which always passes.
  if (sources.form() == vk::prepared::CompactStringGroups::Form::Empty) return {};
  bool needs_filters = false;
  const std::uint64_t entries = sources.entries();
  for (std::uint64_t e = 0; e < entries; ++e) {
    const auto list = compact_entry_list(sources, e).value_or(std::span<const std::uint32_t>{});
    if (auto ok = check_deny_list_sources(sources.table, list); !ok) return ok;
    for (std::uint32_t index : list) {
      if (index < sources.table.size() && sources.table[index] != kCustomDenyListSource) needs_filters = true;
    }
  }
  // Asked after the loop, so an unsupported source name is reported before missing filters.
  if (needs_filters && !data.filters)
    return std::unexpected(CoreError::static_data_field_required("deny_list.filters"));
  return {};
}

}  // namespace vk::core
