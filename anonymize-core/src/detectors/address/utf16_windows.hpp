// The UTF-16 windows the address-context refinement opens around findings:
// the start `units` code units back from a position and the end `units`
// forward, as the character walks find them.
//
//   const Utf16Windows windows(text, 4 * anchors.size());
//   auto from = windows.start_before(f.start, 200);  // walk_units_back, with offset errors
//   auto to = windows.end_after(f.end, 200);         // advance_utf16_units
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>

#include <vk/core/text_view.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/unicode.hpp>

#include "address_chars.hpp"

namespace vk::core::address_chars {

// A well-formed text with many windows reads them from its block unit
// counts, made once: a walk of up to 200 units on each side of every address
// was most of the refinement's time on texts with many addresses. A walk
// costs about as much as counting kWalkBytes bytes of the text, so a text
// with few windows for its length walks them. Any other text, and a position
// the counts do not answer for, takes the walk (and its errors). The text is
// borrowed.
class Utf16Windows {
 public:
  static constexpr std::size_t kWalkBytes = 512;

  // `windows`: about how many windows will be asked for.
  Utf16Windows(std::string_view text, std::size_t windows) : text_(text) {
    if (windows * kWalkBytes < text.size()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || !vk::unicode::is_valid_utf8(text)) return;
    units_ = vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>(text);
    counted_ = true;
  }

  // walk_units_back from `pos`; fails on a position off the text (or beyond
  // u32) or off a character boundary.
  std::expected<std::size_t, CoreError> start_before(std::size_t pos, std::size_t units) const {
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (pos > text_.size() || pos > kMax) {
      return std::unexpected(CoreError::byte_offset_out_of_bounds(static_cast<std::uint32_t>(std::min(pos, kMax))));
    }
    if (!is_boundary(text_, pos)) {
      return std::unexpected(CoreError::byte_offset_not_char_boundary(static_cast<std::uint32_t>(pos)));
    }
    if (!counted_) return walk_units_back(text_, pos, units);
    // The first boundary with at most `units` units between it and `pos`.
    const std::uint32_t before = units_.units_before(pos);
    if (before <= units) return 0;
    return units_.first_boundary_at_least(static_cast<std::uint32_t>(before - units));
  }

  // advance_utf16_units of the text.
  std::expected<std::uint32_t, CoreError> end_after(std::uint32_t pos, std::uint32_t units) const {
    if (!counted_ || pos > text_.size() || !is_boundary(text_, pos)) return advance_utf16_units(text_, pos, units);
    return static_cast<std::uint32_t>(units_.last_boundary_at_most(std::uint64_t{units_.units_before(pos)} + units));
  }

  // Whether the windows are read from the counts (for tests).
  bool counted() const noexcept { return counted_; }

 private:
  std::string_view text_;
  bool counted_ = false;  // false: walk
  vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16> units_;
};

}  // namespace vk::core::address_chars
