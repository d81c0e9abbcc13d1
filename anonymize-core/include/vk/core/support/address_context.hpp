// Address-context data: the word sets and fixed house-number patterns the
// address-context refinement uses to decide whether text next to an address
// finding belongs to it.
//
//   auto part = build_address_context_data(std::move(config.address_context_data));
//   const AddressContextData& ac = *part->data;
//   bool place = ac.address_prepositions.contains("in");
//   auto number = ac.slash_house_number.find("Hauptstraße 12/3a");
#pragma once

#include <optional>

#include <vk/config/address.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>

namespace vk::core {

// Sets hold the full Unicode lowercase form of every entry (empty entries
// kept as ""). The patterns are fixed; `bare_house_number` and
// `orphan_street_line` have a capture group named "value".
struct AddressContextData {
  OrderedWordSet address_prepositions;
  OrderedWordSet temporal_prepositions;
  OrderedWordSet street_abbreviations;
  OrderedWordSet bare_house_stopwords;
  CompiledRegex slash_house_number;
  CompiledRegex bare_house_number;
  CompiledRegex orphan_street_line;
};

inline constexpr std::string_view kSlashHouseNumberPattern =
    "(?u)\\b(?:\\d{1,4}/\\d+[A-Za-z]\\b|\\d{3,4}/\\d+\\b|(?:1[3-9]|[2-9]\\d)/\\d{3,}\\b)";
inline constexpr std::string_view kBareHouseNumberPattern =
    "(?u)(?:^|\\s)(?P<value>\\p{Lu}\\p{Ll}[\\p{Ll}\\p{Lu}]+\\s+\\d{1,3})\\b";
inline constexpr std::string_view kOrphanStreetLinePattern =
    "(?um)^[^\\S\\n]*(?P<value>\\p{Lu}[\\p{Ll}\\p{Lu}]+(?:[^\\S\\n]+[\\p{Lu}\\p{Ll}][\\p{Ll}]+)*[^\\S\\n]+\\d{2,4}[A-Za-z]?)"
    "[^\\S\\n]*$";

// Item count: the four list lengths as configured, duplicates included.
PartOutcome<AddressContextData> build_address_context_data(
    std::optional<config::BindingAddressContextData> section);

}  // namespace vk::core
