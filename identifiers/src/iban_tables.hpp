// The IBAN country table: total length and BBAN layout per country.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "vk/search/regex.hpp"

namespace vk::identifiers {

// One country: its code, the total IBAN length and the anchored pattern the
// BBAN (everything after the check digits) must match; the pattern is empty
// for countries whose layout is not checked. Every pattern describes exactly
// length - 4 characters.
struct IbanCountry {
  std::string_view code;
  std::uint8_t length;
  std::string_view bban_pattern;
};

// The 86 countries, ascending by code.
std::span<const IbanCountry> iban_countries();

// The compiled BBAN patterns by country, built once on first use.
const std::map<std::string_view, regex::Regex>& iban_bban_patterns();

}  // namespace vk::identifiers
