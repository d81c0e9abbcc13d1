// Pairs of neighbouring bytes, for searching short strings for many phrases:
// a phrase whose first two bytes are not a pair of the string is not in it,
// and needs no search. Private.
//
//   const BytePairScreen pairs(lowered);       // one string, many phrases
//   if (pairs.may_contain(phrase)) ...         // only then search for it
//
//   const BytePairIndex index(phrases);        // one list, many strings
//   index.for_each_may_occur(lowered, [&](std::size_t i) { ... phrases[i] ... });
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vk::core::legal_form_text {

// The key of a byte pair: the low five bits of each byte. Pairs that share
// them share a key, which only lets a phrase through to its search.
inline constexpr std::size_t kBytePairKeys = 1024;
inline std::size_t byte_pair_key(char a, char b) noexcept {
  return (static_cast<std::size_t>(static_cast<unsigned char>(a) & 31u) << 5) |
         (static_cast<unsigned char>(b) & 31u);
}

// The keys of the pairs of one string. A phrase of fewer than two bytes is
// always let through.
class BytePairScreen {
 public:
  explicit BytePairScreen(std::string_view s) noexcept {
    for (std::size_t i = 1; i < s.size(); ++i) {
      const std::size_t key = byte_pair_key(s[i - 1], s[i]);
      bits_[key / 64] |= std::uint64_t{1} << (key % 64);
    }
  }

  // False only when `phrase` is no substring of the string screened.
  bool may_contain(std::string_view phrase) const noexcept {
    if (phrase.size() < 2) return true;
    const std::size_t key = byte_pair_key(phrase[0], phrase[1]);
    return ((bits_[key / 64] >> (key % 64)) & 1u) != 0;
  }

 private:
  std::array<std::uint64_t, kBytePairKeys / 64> bits_{};
};

// A list of phrases by the key of their first two bytes: the phrases that
// may be in a string are found from the string's own pairs, without a look
// at the others. Empty phrases are left out.
class BytePairIndex {
 public:
  explicit BytePairIndex(const std::vector<std::string>& phrases) : starts_(kBytePairKeys + 1, 0) {
    for (const std::string& p : phrases)
      if (p.size() >= 2) ++starts_[byte_pair_key(p[0], p[1]) + 1];
    for (std::size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
    phrases_.resize(starts_.back());
    std::vector<std::uint32_t> filled(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < phrases.size(); ++i) {
      const std::string& p = phrases[i];
      if (p.size() == 1) short_.push_back(static_cast<std::uint32_t>(i));
      if (p.size() >= 2) phrases_[filled[byte_pair_key(p[0], p[1])]++] = static_cast<std::uint32_t>(i);
    }
  }

  // Calls visit(i) once for each phrase i of the list that may be in `s`
  // (every one that is), in no set order.
  template <class Visit>
  void for_each_may_occur(std::string_view s, Visit visit) const {
    for (const std::uint32_t i : short_) visit(std::size_t{i});
    std::array<std::uint64_t, kBytePairKeys / 64> seen{};
    for (std::size_t at = 1; at < s.size(); ++at) {
      const std::size_t key = byte_pair_key(s[at - 1], s[at]);
      std::uint64_t& word = seen[key / 64];
      const std::uint64_t bit = std::uint64_t{1} << (key % 64);
      if ((word & bit) != 0) continue;
      word |= bit;
      for (std::uint32_t k = starts_[key]; k < starts_[key + 1]; ++k) visit(std::size_t{phrases_[k]});
    }
  }

 private:
  std::vector<std::uint32_t> starts_;   // bucket k: phrases_[starts_[k], starts_[k + 1])
  std::vector<std::uint32_t> phrases_;  // indexes into the list, by bucket
  std::vector<std::uint32_t> short_;    // the one-byte phrases
};

}  // namespace vk::core::legal_form_text
