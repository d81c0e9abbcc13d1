// Slow, obviously right twins of the fast UTF-8 paths, shared by the tests
// and the fuzz target.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vk::unicode::reference {

// Offset of the first ill-formed byte: decodes by arithmetic, one code point
// at a time, and rejects overlongs, surrogates and values above U+10FFFF.
inline std::optional<std::size_t> find_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b < 0x80          ? 1
                            : (b >> 5) == 6   ? 2
                            : (b >> 4) == 14  ? 3
                            : (b >> 3) == 30  ? 4
                                              : 0;
    if (len == 0 || i + len > s.size()) return i;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return std::nullopt;
}

}  // namespace vk::unicode::reference
