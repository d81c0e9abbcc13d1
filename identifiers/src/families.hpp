// The record families that make up the registry. Each family is one constant
// array of records; the registry joins them in this order and sorts by id.
// A new family is one more entry of kFamilies in registry.cpp.
#pragma once

#include <array>
#include <span>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

std::span<const IdentifierSpec> core_specs();    // international and core national records
std::span<const IdentifierSpec> legacy_specs();  // the 59 legacy national records
std::span<const IdentifierSpec> additional_a_to_m_specs();  // the 71 additional records "ad.nrt" to "my.nric"
std::span<const IdentifierSpec> additional_n_to_z_specs();  // the 30 additional records "ng.nin" to "za.idnr"

// The 96 two-letter country codes that occur as id prefixes, ascending; a
// record's country index is a position in this list.
inline constexpr std::array<std::string_view, 96> kRegistryCountryCodes = {
    "ad", "ae", "ai", "al", "am", "ar", "at", "au", "az", "ba", "bd", "be", "bg", "bh", "br", "by",
    "bz", "ca", "ch", "cl", "cn", "co", "cr", "cu", "cy", "cz", "de", "dk", "do", "ec", "ee", "eg",
    "es", "fi", "fr", "gb", "ge", "gh", "gr", "gt", "hk", "hr", "hu", "id", "ie", "il", "in", "iq",
    "ir", "is", "it", "jp", "kr", "kw", "kz", "li", "lk", "lt", "lu", "lv", "ma", "mc", "md", "me",
    "mk", "mt", "mu", "mx", "my", "ng", "ni", "nl", "no", "nz", "pa", "pe", "ph", "pk", "pl", "pt",
    "ro", "rs", "ru", "se", "sg", "si", "sk", "th", "tr", "tw", "ua", "us", "uy", "ve", "vn", "za"};
inline std::span<const std::string_view> registry_country_codes() { return kRegistryCountryCodes; }

// The country index of a two-letter code; kNoCountry for any other text.
constexpr std::uint8_t country_index(std::string_view code) {
  for (std::size_t i = 0; i < kRegistryCountryCodes.size(); ++i)
    if (kRegistryCountryCodes[i] == code) return static_cast<std::uint8_t>(i);
  return kNoCountry;
}

}  // namespace vk::identifiers
