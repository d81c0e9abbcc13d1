// The pairs of adjacent bytes of a text, hashed into 4096 bits: a phrase of
// two or more bytes whose first pair is not among them cannot occur in the
// text, so a long list of phrases is mostly passed over without a search.
//
//   const vk::text::BytePairFilter pairs(text);
//   for (const auto& phrase : phrases)
//     if (pairs.may_contain(phrase) && text.find(phrase) != npos) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vk::text {

class BytePairFilter {
 public:
  explicit BytePairFilter(std::string_view text) noexcept {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      const unsigned slot = slot_of(text[i], text[i + 1]);
      bits_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    }
  }
  // False only when `phrase` (two bytes or more) cannot occur in the text.
  bool may_contain(std::string_view phrase) const noexcept {
    if (phrase.size() < 2) return true;
    const unsigned slot = slot_of(phrase[0], phrase[1]);
    return (bits_[slot >> 6] >> (slot & 63)) & 1;
  }

 private:
  static unsigned slot_of(char a, char b) noexcept {
    return ((static_cast<unsigned char>(a) * 0x9E37u) ^ (static_cast<unsigned char>(b) * 0x79B9u)) >> 4 & 4095;
  }
  std::array<std::uint64_t, 64> bits_{};
};

}  // namespace vk::text
