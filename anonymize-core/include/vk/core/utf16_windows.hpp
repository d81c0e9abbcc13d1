// Windows of UTF-16 code units around many positions of one text: the start
// `units` code units back from a position and the end `units` forward, as the
// character walks find them.
//
//   const Utf16Windows windows(text, 4 * anchors.size());
//   auto from = windows.start_before(f.start, 200);  // walk_utf16_units_back, with offset errors
//   auto to = windows.end_after(f.end, 200);         // advance_utf16_units
//   if (windows.text_is_utf8()) ...                  // checked once, here
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>

#include <vk/core/text_view.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

namespace vk::core {

// The position reached walking from `pos` towards the text start over whole
// characters while at most `units` UTF-16 code units have been passed (`pos`
// itself when it is past the text). Ill-formed bytes count one unit each.
inline std::size_t walk_utf16_units_back(std::string_view text, std::size_t pos, std::size_t units) noexcept {
  if (pos > text.size()) return pos;
  std::size_t passed = 0;
  while (pos > 0) {
    if (pos >= 8 && passed + 8 <= units && vk::unicode::is_ascii(text.substr(pos - 8, 8))) {
      passed += 8;
      pos -= 8;
      continue;
    }
    const auto c = vk::text::char_before(text, pos);
    const std::size_t n = c.cp >= 0x10000 ? 2 : 1;
    if (passed + n > units) break;
    passed += n;
    pos -= c.len;
  }
  return pos;
}

// A well-formed text with many windows reads them from its block unit
// counts, made once: a walk of up to 200 units on each side of each of many
// positions was most of the time of the detectors that open them. A walk
// costs about as much as counting kWalkBytes bytes of the text, so a text
// with few windows for its length walks them (and is not checked). Any other
// text, and a position the counts do not answer for, takes the walk (and its
// errors). The text is borrowed.
class Utf16Windows {
 public:
  static constexpr std::size_t kWalkBytes = 512;

  // `windows`: about how many windows will be asked for (by default, enough
  // that the text is always checked and counted).
  explicit Utf16Windows(std::string_view text, std::size_t windows = std::numeric_limits<std::size_t>::max())
      : text_(text) {
    if (windows <= text.size() / kWalkBytes && windows * kWalkBytes < text.size()) return;
    utf8_ = vk::unicode::is_valid_utf8(text);
    if (!utf8_ || text.size() > std::numeric_limits<std::uint32_t>::max()) return;
    units_ = vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>(text);
    counted_ = true;
  }

  // walk_utf16_units_back from `pos`; fails on a position off the text (or
  // beyond u32) or off a character boundary.
  std::expected<std::size_t, CoreError> start_before(std::size_t pos, std::size_t units) const {
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (pos > text_.size() || pos > kMax) {
      return std::unexpected(CoreError::byte_offset_out_of_bounds(static_cast<std::uint32_t>(std::min(pos, kMax))));
    }
    if (!vk::unicode::is_char_boundary(text_, pos)) {
      return std::unexpected(CoreError::byte_offset_not_char_boundary(static_cast<std::uint32_t>(pos)));
    }
    if (!counted_) return walk_utf16_units_back(text_, pos, units);
    // The first boundary with at most `units` units between it and `pos`.
    const std::uint32_t before = units_.units_before(pos);
    if (before <= units) return 0;
    return units_.first_boundary_at_least(static_cast<std::uint32_t>(before - units));
  }

  // advance_utf16_units of the text.
  std::expected<std::uint32_t, CoreError> end_after(std::uint32_t pos, std::uint32_t units) const {
    if (!counted_ || pos > text_.size() || !vk::unicode::is_char_boundary(text_, pos)) {
      return advance_utf16_units(text_, pos, units);
    }
    return static_cast<std::uint32_t>(units_.last_boundary_at_most(std::uint64_t{units_.units_before(pos)} + units));
  }

  // The text was checked and is well-formed UTF-8 (false also when a text
  // with few windows was not checked).
  bool text_is_utf8() const noexcept { return utf8_; }
  // Whether the windows are read from the counts (for tests).
  bool counted() const noexcept { return counted_; }
  // The block unit counts of the text, when it was counted.
  const vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>* unit_counts() const noexcept {
    return counted_ ? &units_ : nullptr;
  }

 private:
  std::string_view text_;
  bool utf8_ = false;
  bool counted_ = false;  // false: walk
  vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16> units_;
};

}  // namespace vk::core
