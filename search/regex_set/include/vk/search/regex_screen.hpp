// Pattern screens: questions the engine factory asks of a single pattern
// before it groups patterns into regex engines.
//
//   std::uint32_t m = measure_regex_pattern("(a|b|c)x");     // 3
//   std::uint32_t cost = screen_regex_pattern("(a|b|c)x", m); // grouping cost
//   if (auto d = derive_literal_prefilter("(?i)acme\\s+corp"))
//     use(d->literal, d->case_insensitive);                  // "acme", true
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::regex_set {

// The largest number of alternatives at one level of any group.
std::uint32_t measure_regex_pattern(std::string_view pattern);
// The pattern's cost for grouping cheap patterns into shared engines.
std::uint32_t screen_regex_pattern(std::string_view pattern, std::uint32_t measure);

// The literal every match of a lone plain pattern starts with, and whether
// the pattern is case-insensitive; nullopt when there is none of at least two
// UTF-16 code units.
struct DerivedLiteral {
  std::string literal;
  bool case_insensitive = false;
};
std::optional<DerivedLiteral> derive_literal_prefilter(std::string_view pattern);

}  // namespace vk::regex_set
