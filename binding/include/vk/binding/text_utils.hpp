// Text utilities of the module that need no prepared search: restoring
// placeholders from a caller-held redaction map, and the module version.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vk::binding {

inline constexpr std::string_view kNativePackageVersion = "2.9.1";

// One (placeholder, original) entry of a redaction map, as the caller gave it.
using RedactionPair = std::pair<std::string, std::string>;

// Replaces, entry by entry in map order, every non-overlapping occurrence of
// the placeholder (exact bytes, left to right) in the current text by its
// original; later entries see the text earlier entries produced. An empty
// placeholder matches at every character boundary of the valid UTF-8 text,
// start and end included. Returns nullopt when a result would be longer than
// `max_bytes`; nothing is allocated for a result that is refused.
std::optional<std::string> deanonymise(std::string_view redacted_text,
                                       std::span<const RedactionPair> redaction_map,
                                       std::size_t max_bytes);

}  // namespace vk::binding
