#pragma once
// Lists that more than one section builder needs: the deny-list country scope
// of the region names and the street-type words of every language.

#include <optional>
#include <string>
#include <vector>

#include "../reading.hpp"

namespace vk::rules::sections {

// The region names' countries, then the given countries, each code once
// (exact text); absent when both inputs are absent or empty, or when a
// region is "Global" or "International". Unknown region names are skipped.
std::optional<std::vector<std::string>> resolve_deny_list_countries(
    const std::optional<std::vector<std::string>>& regions, const std::optional<std::vector<std::string>>& countries);

// Every string of every array value of address-street-types.json, whatever
// its key, in file order, repeats and empty strings kept.
Result<std::vector<std::string>> load_street_type_words(const RuleFiles& files);

}  // namespace vk::rules::sections
