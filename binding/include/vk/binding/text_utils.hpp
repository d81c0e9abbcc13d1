// Text utilities of the module that need no prepared search: restoring
// placeholders from a caller-held redaction map, the module version, and the
// measures a large result takes before it becomes a str.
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

// The characters of a valid UTF-8 text and its largest code point above
// U+007F (0 when there is none); nullopt when the text is not valid UTF-8.
struct Utf8Extent {
  std::size_t chars = 0;
  char32_t largest_non_ascii = 0;
};
std::optional<Utf8Extent> utf8_extent(std::string_view text) noexcept;

// Hands the memory pages that lie wholly inside [begin, end) back to the
// system and returns the end of the last of them (`begin` when there is
// none): the next release starts there. The buffer stays allocated; it must
// not be read there again (those bytes read as zeros).
const char* release_read_pages(const char* begin, const char* end) noexcept;

}  // namespace vk::binding
