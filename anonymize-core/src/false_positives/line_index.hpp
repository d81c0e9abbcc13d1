// The line-start index and line-break lookup the filter uses when the run
// does not hand it the shared index of its text view. Private to the filter.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vk::core::fp {

// 0, then the offset just after every line break: LF, CR, CR LF (one break),
// U+2028, U+2029. Values saturate at the largest 32-bit offset.
std::vector<std::uint32_t> line_starts_of(std::string_view text);

// Where the line break that ends exactly at `pos` begins (the CR of a CR LF),
// or none when no break ends there.
std::optional<std::uint32_t> line_break_before(std::string_view text, std::uint32_t pos) noexcept;

}  // namespace vk::core::fp
