// The record families that make up the registry. Each family is one constant
// array of records; the registry joins them in this order and sorts by id.
// A new family is one more entry of kFamilies in registry.cpp.
#pragma once

#include <span>

#include "vk/identifiers/validators.hpp"

namespace vk::identifiers {

std::span<const IdentifierSpec> core_specs();    // international and core national records
std::span<const IdentifierSpec> legacy_specs();  // the 59 legacy national records

// The 96 two-letter country codes that occur as id prefixes, ascending; a
// record's country index is a position in this list.
std::span<const std::string_view> registry_country_codes();

}  // namespace vk::identifiers
