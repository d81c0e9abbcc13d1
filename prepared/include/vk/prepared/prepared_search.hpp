// The prepared search: a converted configuration built into engine families,
// anchored vocabulary and support data, held in one immutable record shared
// by reference count. The stages read the record; building it
// (vk/prepared/section_loading.hpp) and searching a text with every family
// (vk/prepared/family_search.hpp) belong to the prepared-search library above
// them.
//
//   auto core_config = convert_binding_search_config(std::move(parsed));      // BindingError
//   auto loaded = load_prepared_search_sections(std::move(*core_config));     // CoreError
//   auto core = std::make_shared<const PreparedSearchCore>(std::move(loaded->core));
//   auto found = search_engine_families(*core, text, &diagnostics);
//   for (const SearchMatch& m : found->regex_matches) detect(core->regex_meta, m);
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/core/regex_meta.hpp>
#include <vk/core/support_data.hpp>
#include <vk/prepared/anchored.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/family_build.hpp>
#include <vk/prepared/rows_alone.hpp>

namespace vk::core {
class DenyListWords;
class FilterWords;
class PersonLabelWords;
}

namespace vk::prepared {

// One gazetteer pattern's label and whether it is a fuzzy pattern.
struct GazetteerEntry {
  std::string label;
  bool is_fuzzy = false;
  friend bool operator==(const GazetteerEntry&, const GazetteerEntry&) = default;
};

// The prepared search. Built once by load_prepared_search_sections and
// read-only afterwards, apart from one-time cells (lazily compiled regex sets
// and the groups' lazy_ready flags); safe to read from any thread.
struct PreparedSearchCore {
  vk::core::RegexMetaTable regex_meta;            // bound; entry i: pattern slices.regex.start + i
  vk::core::RegexMetaTable custom_regex_meta;     // bound; entry i: pattern slices.custom_regex.start + i
  // Each family's rows searched alone; null when no row of the family has a
  // validator (nothing is then ever rejected) or the family keeps every match.
  std::shared_ptr<const RowsAloneSearch> regex_rows_alone;
  std::shared_ptr<const RowsAloneSearch> custom_regex_rows_alone;
  std::vector<GazetteerEntry> gazetteer_entries;  // entry i: pattern slices.gazetteer.start + i
  std::vector<std::string> country_labels;        // entry i: pattern slices.countries.start + i
  AnchoredData anchored;
  FamilyEngines search_indexes;  // the five families, patterns numbered within each family
  vk::core::SupportData support_data;  // the nine support-data parts
  // Moved from the configuration.
  CoreSearchSlices slices;
  std::vector<std::string> allowed_labels;
  double threshold = 0.0;
  bool confidence_boost = false;
  std::optional<CoreDenyListData> deny_list_data;
  // The deny list's short word lists in one hash map; null without filters.
  std::shared_ptr<const vk::core::DenyListWords> deny_list_words;
  std::optional<CoreDenyListFilterData> false_positive_filters;
  // The false-positive filter's word lists (of filter_sets()) in one hash
  // map; null without filters.
  std::shared_ptr<const vk::core::FilterWords> filter_words;
  // The signature data's image-stub prefixes and contact field labels
  // grouped for the boundary pass; null without signature data.
  std::shared_ptr<const vk::core::PersonLabelWords> person_label_words;

  // The sets the false-positive filter reads: false_positive_filters, else
  // the deny list's filters; null without either.
  const CoreDenyListFilterData* filter_sets() const noexcept {
    if (false_positive_filters) return &*false_positive_filters;
    if (deny_list_data && deny_list_data->filters) return &*deny_list_data->filters;
    return nullptr;
  }
};

}  // namespace vk::prepared
