/*
 * Supplies the legacy family as an empty span, adding no records.
 */
#include "families.hpp"
namespace vk::identifiers {

std::span<const IdentifierSpec> legacy_specs() { return {}; }
}  // namespace vk::identifiers
