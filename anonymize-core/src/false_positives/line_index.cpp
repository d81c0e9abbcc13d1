/*
 * Finds line breaks in UTF-8 text in both directions: one function scans forward and lists where
 * lines start, the other takes such a start and looks back for the break before it. Both must
 * recognise the same breaks, or a line's end would be computed wrongly.
 */
#include "line_index.hpp"

#include <limits>

namespace vk::core::fp {

std::vector<std::uint32_t> line_starts_of(std::string_view text) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  auto push = [](std::vector<std::uint32_t>& out, std::size_t offset) {
    out.push_back(static_cast<std::uint32_t>(offset > kMax ? kMax : offset));
  };
  std::vector<std::uint32_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      push(starts, i + 1);
    } else if (byte == '\r') {
      // Skips the LF of a CR LF so that the pair makes one line start: "a\r\nb" gives {0, 3}.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      push(starts, i + 1);
    } else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      i += 2;
      push(starts, i + 1);
    }
  }
  return starts;
}

std::optional<std::uint32_t> line_break_before(std::string_view text, std::uint32_t pos) noexcept {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  // A continuation byte at `pos` means the offset lies inside a character, where no break can end.
  if (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) return std::nullopt;
  const auto last = static_cast<unsigned char>(text[pos - 1]);
  if (last == '\n') {
    if (pos >= 2 && text[pos - 2] == '\r') return pos - 2;
    return pos - 1;
  }
  if (last == '\r') return pos - 1;
  if (pos >= 3 && static_cast<unsigned char>(text[pos - 3]) == 0xE2 &&
      static_cast<unsigned char>(text[pos - 2]) == 0x80 && (last == 0xA8 || last == 0xA9)) {
    return pos - 3;
  }
  return std::nullopt;
}

}  // namespace vk::core::fp
