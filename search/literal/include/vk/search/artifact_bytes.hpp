// Little-endian byte helpers shared by the prepared artifact formats of the
// search libraries (literal automata, prepared regex containers): a bounded
// reader, an appender and the FNV-1a 64 fingerprint hash.
//
//   ByteCursor c(bytes);
//   auto n = c.uint_le(4);            // nullopt when fewer than 4 bytes are left
//   auto body = n ? c.take(*n) : std::nullopt;
//   Fnv1a64 f; f.byte(1); f.u64_le(n.value_or(0)); std::uint64_t h = f.value;
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::search {

// A read position inside a byte string; never reads past its end.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view in) noexcept : in_(in) {}
  std::size_t pos() const noexcept { return pos_; }
  std::size_t left() const noexcept { return in_.size() - pos_; }
  // The next n bytes, or nullopt (position unchanged) when fewer are left.
  std::optional<std::string_view> take(std::uint64_t n) noexcept {
    if (n > left()) return std::nullopt;
    const std::string_view s = in_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  // An unsigned integer of `bytes` (1 to 8) little-endian bytes, or nullopt.
  std::optional<std::uint64_t> uint_le(int bytes) noexcept {
    const auto s = take(static_cast<std::uint64_t>(bytes));
    if (!s) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>((*s)[i])} << (8 * i);
    return v;
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// Appends the low `bytes` bytes of v, little-endian.
inline void append_uint_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// FNV-1a with 64 bits (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
struct Fnv1a64 {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  void byte(std::uint8_t b) noexcept {
    value ^= b;
    value *= 0x100000001b3ULL;
  }
  void bytes(std::string_view s) noexcept {
    for (char c : s) byte(static_cast<std::uint8_t>(c));
  }
  void u64_le(std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

}  // namespace vk::search
