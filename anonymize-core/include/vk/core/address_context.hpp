// Address-context refinement: extra "address" findings beside the addresses
// already found: slash house numbers ("Nádražní 1234/5"), bare house numbers
// after a street name on an address's line ("Hauptstraße 12") and street
// lines standing alone near the head of the text.
//
//   const AddressContextData& ac = *support.address_context_data.data;
//   auto added = refine_address_context(ac, text, findings);
//   if (!added) return std::unexpected(added.error());
//   findings.insert(findings.end(), added->begin(), added->end());  // before overlap resolution
//
// It never changes an existing finding. New findings carry SourceDetail
// address-context, FindingSource regex and a score of 0.95, 0.85, 0.8 or 0.75.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/address_context.hpp>

namespace vk::core {

// Fails with the offset errors of advance_utf16_units for an input finding
// off the text or off a character boundary.
std::expected<Findings, CoreError> refine_address_context(const AddressContextData& data, std::string_view text,
                                                          std::span<const Finding> findings);
// The same, for a text whose well-formedness the caller has found already
// (`text_is_utf8`: it is well-formed UTF-8), which saves a scan of it.
std::expected<Findings, CoreError> refine_address_context(const AddressContextData& data, std::string_view text,
                                                          std::span<const Finding> findings, bool text_is_utf8);

// The byte offset after the first min(15 % of the text's units, 32,768,
// units through the 200th line feed) UTF-16 units.
std::size_t address_context_head_limit(std::string_view text);

}  // namespace vk::core
