// Inflected forms of Czech, Slovak and Polish personal names: a fixed table
// of ending rules turns a name in the nominative into its case forms, which
// the deny-list dictionary adds as name entries of the same source.
//
//   inflect_name_forms(dict, common_words, "Jana", "first-name");
//   // adds Jany, Janu, Jano, Janou, Janovi, Janě, Jane
//   std::vector<std::string> forms = name_inflection_forms("Marek");
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <vk/core/deny_list_dictionary.hpp>

namespace vk::core {

inline constexpr std::size_t kNameInflectionRuleCount = 21;

// Every form the rules give for `name`, in rule order then suffix order,
// repeats kept; nothing for a name under three UTF-16 code units.
std::vector<std::string> name_inflection_forms(std::string_view name);

// Adds each form whose lowercase is not in `common_words` with add_name_entry.
void inflect_name_forms(DenyListDictionary& dict, const std::unordered_set<std::string>& common_words,
                        std::string_view name, std::string_view source);

}  // namespace vk::core
