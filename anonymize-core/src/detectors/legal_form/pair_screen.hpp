// Which pairs of neighbouring bytes a short string holds, for searching it for
// many phrases: a phrase whose first two bytes are not a pair of the string
// is not in it, and needs no search. Private.
//
//   const BytePairScreen pairs(lowered);
//   for (const std::string& phrase : phrases)
//     if (pairs.may_contain(phrase))
//       for (std::size_t p = lowered.find(phrase); ...)  // only where it may be
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vk::core::legal_form_text {

// A set of byte pairs, kept by the low five bits of each byte: pairs that
// share them share a bit, which only lets a phrase through to its search.
// A phrase of fewer than two bytes is always let through.
class BytePairScreen {
 public:
  explicit BytePairScreen(std::string_view s) noexcept {
    for (std::size_t i = 1; i < s.size(); ++i) {
      const std::size_t key = key_of(s[i - 1], s[i]);
      bits_[key / 64] |= std::uint64_t{1} << (key % 64);
    }
  }

  // False only when `phrase` is no substring of the string screened.
  bool may_contain(std::string_view phrase) const noexcept {
    if (phrase.size() < 2) return true;
    const std::size_t key = key_of(phrase[0], phrase[1]);
    return ((bits_[key / 64] >> (key % 64)) & 1u) != 0;
  }

 private:
  static std::size_t key_of(char a, char b) noexcept {
    return (static_cast<std::size_t>(static_cast<unsigned char>(a) & 31u) << 5) |
           (static_cast<unsigned char>(b) & 31u);
  }
  std::array<std::uint64_t, 16> bits_{};  // 1024 bits: five bits of each byte
};

}  // namespace vk::core::legal_form_text
