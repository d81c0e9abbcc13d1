/*
 * Turns the optional address context section into lowercased word sets and three compiled house
 * number and street line patterns, and times the work. Without a section the part carries no data
 * but still reports its elapsed time. The first pattern that fails to compile ends the build with
 * its error, so no half-filled data is handed out.
 */
#include <vk/core/support/address_context.hpp>

#include <vk/core/diagnostics.hpp>
#include <vk/core/support/address_seed.hpp>

namespace vk::core {

PartOutcome<AddressContextData> build_address_context_data(std::optional<config::BindingAddressContextData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<AddressContextData> part;
  if (section) {
    // Counted before the lists are moved from below. It is the number of entries as given, before
    // lowercasing can make two of them equal.
    part.item_count = section->address_prepositions.size() + section->temporal_prepositions.size() +
                      section->street_abbreviations.size() + section->bare_house_stopwords.size();
    auto slash = compile_limited_regex("address_context.slash_house_number", kSlashHouseNumberPattern);
    if (!slash) return std::unexpected(slash.error());
    auto bare = compile_limited_regex("address_context.bare_house_number", kBareHouseNumberPattern);
    if (!bare) return std::unexpected(bare.error());
    auto orphan = compile_limited_regex("address_context.orphan_street_line", kOrphanStreetLinePattern);
    if (!orphan) return std::unexpected(orphan.error());
    part.data = std::make_shared<AddressContextData>(AddressContextData{
        .address_prepositions = lowercase_ordered_set(std::move(section->address_prepositions)),
        .temporal_prepositions = lowercase_ordered_set(std::move(section->temporal_prepositions)),
        .street_abbreviations = lowercase_ordered_set(std::move(section->street_abbreviations)),
        .bare_house_stopwords = lowercase_ordered_set(std::move(section->bare_house_stopwords)),
        .slash_house_number = std::move(*slash),
        .bare_house_number = std::move(*bare),
        .orphan_street_line = std::move(*orphan),
    });
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
