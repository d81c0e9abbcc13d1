// The two payload codecs behind the package container: the converted
// configuration of core payloads (written and read) and the configuration
// record of binding payloads (read only).
#pragma once

#include <vk/config/root.hpp>
#include <vk/prepared/core_config.hpp>

#include "compact.hpp"

namespace vk::packages {

// The 27 fields of a converted configuration, with the literal elision and
// the literal flag bitsets applied on the way (the caller's value is read only).
void write_core_search_config(CompactWriter& w, const vk::prepared::CoreSearchConfig& config);

// Reads what write_core_search_config writes, checking every variant index,
// every string-group table against its own strings and groups, and the
// literal flag bitsets against their count; leaves the reader after the last
// field.
Decoded<vk::prepared::CoreSearchConfig> decode_core_search_config(CompactReader& r);

// The 29 fields of the configuration record, in declaration order.
Decoded<vk::config::BindingPreparedSearchConfig> decode_binding_search_config(CompactReader& r);

}  // namespace vk::packages
