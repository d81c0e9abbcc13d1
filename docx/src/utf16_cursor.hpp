// UTF-16 code-unit offsets over valid UTF-8 text, resolved to byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vk::docx {

// Walks the text forward from the last offset it resolved, and from the
// beginning again when asked for an earlier one, so ascending queries cost
// one pass over the text in all. A character below U+10000 counts one unit,
// any other two.
class Utf16Cursor {
 public:
  explicit Utf16Cursor(std::string_view text) : text_(text) {}

  // The byte offset of code unit `target`, or nothing when it falls inside a
  // surrogate pair or beyond the end. The end of the text resolves.
  std::optional<std::size_t> byte_at(std::uint64_t target) {
    if (target < unit_) unit_ = 0, byte_ = 0;
    while (unit_ < target && byte_ < text_.size()) {
      auto lead = static_cast<unsigned char>(text_[byte_]);
      std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      unit_ += len == 4 ? 2 : 1;
      byte_ += len;
    }
    if (unit_ != target || byte_ > text_.size()) return std::nullopt;
    return byte_;
  }

 private:
  std::string_view text_;
  std::uint64_t unit_ = 0;
  std::size_t byte_ = 0;
};

// UTF-16 length of valid UTF-8 text.
inline std::uint64_t utf16_length(std::string_view text) noexcept {
  std::uint64_t units = 0;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace vk::docx
