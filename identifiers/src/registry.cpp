/*
 * Joins the record families into one list of pointers sorted by id, and serves lookups and the id
 * list from it. The list is built on first use and then kept, so later calls share the same order.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "families.hpp"

namespace vk::identifiers {

namespace {

using FamilyFn = std::span<const IdentifierSpec> (*)();

// Registry families in build order.
constexpr FamilyFn kFamilies[] = {
    core_specs,
    legacy_specs,
    additional_a_to_m_specs,
    additional_n_to_z_specs,
};

bool id_less(std::string_view a, std::string_view b) {
  // string_view compares with char_traits<char>, which orders bytes unsigned.
  return a < b;
}

// Holds addresses of the families' own records, so the spans must refer to storage that lives as
// long as the program.
const std::vector<const IdentifierSpec*>& registry_list() {
  static const std::vector<const IdentifierSpec*> list = [] {
    std::vector<const IdentifierSpec*> out;
    for (FamilyFn family : kFamilies)
      for (const IdentifierSpec& spec : family()) out.push_back(&spec);
    std::sort(out.begin(), out.end(),
              [](const IdentifierSpec* a, const IdentifierSpec* b) { return id_less(a->id, b->id); });
    return out;
  }();
  return list;
}

}  // namespace

std::span<const IdentifierSpec* const> identifier_registry() { return registry_list(); }

const IdentifierSpec* find_identifier_spec(std::string_view id) {
  const auto& list = registry_list();
  auto it = std::lower_bound(list.begin(), list.end(), id,
                             [](const IdentifierSpec* s, std::string_view key) { return id_less(s->id, key); });
  // lower_bound gives the first id not less than the key, which may be a different id or the end.
  if (it == list.end() || (*it)->id != id) return nullptr;
  return *it;
}

std::span<const std::string_view> sorted_validator_ids() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> out;
    for (const IdentifierSpec* s : registry_list()) out.push_back(s->id);
    std::sort(out.begin(), out.end(), id_less);
    return out;
  }();
  return ids;
}

}  // namespace vk::identifiers
