// The bytes the defined-term look-back of the person names stops at: a byte
// past ASCII, a line feed or a straight quotation mark. Private.
//
//   MarkedBytes marked;
//   for (std::size_t start : name_starts)  // ascending
//     if (auto at = marked.last_before(text, start, reach)) ...
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include <vk/text/chars.hpp>

namespace vk::core::dictionary {

// The marked bytes of the eight bytes at `p`, each as its high bit.
inline std::uint64_t marked_bytes_8(const char* p) noexcept {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  using vk::text::ascii_bytes_in_range;
  return (x & vk::text::kHighBits) | ascii_bytes_in_range(x, '\n', '\n') | ascii_bytes_in_range(x, '"', '"') |
         ascii_bytes_in_range(x, '\'', '\'');
}

inline bool is_marked_byte(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || b == '\n' || b == '"' || b == '\'';
}

// The last marked byte before `pos`, at most `reach` bytes back, read
// backwards eight bytes at a time.
inline std::optional<std::size_t> last_marked_byte_before(std::string_view text, std::size_t pos,
                                                          std::size_t reach) noexcept {
  const std::size_t from = pos > reach ? pos - reach : 0;
  std::size_t i = pos;
  for (; std::endian::native == std::endian::little && i >= from + 8; i -= 8) {
    const std::uint64_t marked = marked_bytes_8(text.data() + i - 8);
    if (marked != 0) return i - 1 - static_cast<std::size_t>(std::countl_zero(marked)) / 8;
  }
  while (i > from) {
    --i;
    if (is_marked_byte(text[i])) return i;
  }
  return std::nullopt;
}

// last_marked_byte_before for positions asked in ascending order: each
// look-back reads forward from where the one before stopped, or from its
// own reach when that lies further on, so a byte is read at most once and
// no byte is read that no look-back reaches. Names one per short line each
// read only the bytes since the name before. A position below the last one
// asked is read back as last_marked_byte_before does.
class MarkedBytes {
 public:
  std::optional<std::size_t> last_before(std::string_view text, std::size_t pos, std::size_t reach) noexcept {
    const std::size_t from = pos > reach ? pos - reach : 0;
    if (pos < scanned_to_) return last_marked_byte_before(text, pos, reach);
    if (from > scanned_to_) {
      scanned_from_ = scanned_to_ = from;
      last_.reset();
    } else if (from < scanned_from_) {
      return last_marked_byte_before(text, pos, reach);  // a longer reach than the read bytes
    }
    std::size_t i = scanned_to_;
    for (; std::endian::native == std::endian::little && i + 8 <= pos; i += 8) {
      const std::uint64_t marked = marked_bytes_8(text.data() + i);
      if (marked != 0) last_ = i + 7 - static_cast<std::size_t>(std::countl_zero(marked)) / 8;
    }
    for (; i < pos; ++i)
      if (is_marked_byte(text[i])) last_ = i;
    scanned_to_ = pos;
    if (last_ && *last_ >= from) return last_;
    return std::nullopt;
  }

 private:
  std::size_t scanned_from_ = 0;     // text[scanned_from_, scanned_to_) is read
  std::size_t scanned_to_ = 0;
  std::optional<std::size_t> last_;  // the last marked byte read, if any
};

}  // namespace vk::core::dictionary
