// Membership of text words in one lowercased word set, for the left walks of
// one text, which ask the same few sets again and again. Private.
//
//   ScreenedWordSet connectors(data.connector_words);
//   for (const TextWord& word : words)
//     if (connectors.contains(word.text)) ...  // legal_form_text::in_set's answer
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vk/core/legal_form_text.hpp>
#include <vk/unicode.hpp>

namespace vk::core::legal_form_text {

// Answers in_set(set, word) for one set. Once the set has been asked more
// than `screen_after` times (or for a long word), the byte lengths of its
// entries and their first bytes are known, and a word that cannot be in it is refused without a
// lowercase copy or a hash:
// - an ASCII word lowercases byte for byte, so its length must be the byte
//   length of some entry, and its first byte lowered the first byte of one;
// - no character's lowercase mapping is shorter than a third of its bytes
//   (the Kelvin sign, 3 bytes, lowercases to "k"), so a word more than three
//   times as long as every entry is not in the set;
// - a word past ASCII that opens with an ASCII character is looked up as it
//   is or lowercased, so an entry equal to it begins with its first byte or
//   that byte lowered.
// Other words and words that pass are looked up as in_set does.
class ScreenedWordSet {
 public:
  explicit ScreenedWordSet(const WordSet& set, std::size_t screen_after = kScreenAfter) noexcept
      : set_(&set), screen_after_(screen_after) {}

  const WordSet* set() const noexcept { return set_; }

  bool contains(std::string_view word) {
    if (!ready_ && (word.size() > kShortWord || ++asked_ > screen_after_)) learn_lengths();
    if (ready_) {
      if (word.size() > kShortWord) {
        if (word.size() / 3 > longest_) return false;
      } else if (!word.empty() && vk::unicode::is_ascii(word)) {
        if (word.size() < kMaskBits && ((lengths_ >> word.size()) & 1u) == 0) return false;
        const auto first = static_cast<unsigned char>(word.front());
        const unsigned lowered = first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first;
        if (((first_bytes_[lowered / 64] >> (lowered % 64)) & 1u) == 0) return false;
      } else if (!word.empty() && static_cast<unsigned char>(word.front()) < 0x80) {
        // A word past ASCII that opens with an ASCII character is looked up
        // as it is (ill-formed, or without capitals) or lowercased, which
        // lowers that character byte for byte: an entry equal to it begins
        // with its first byte or that byte lowered.
        const auto first = static_cast<unsigned char>(word.front());
        const unsigned lowered = first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first;
        if (((first_bytes_[first / 64] >> (first % 64)) & 1u) == 0 &&
            ((first_bytes_[lowered / 64] >> (lowered % 64)) & 1u) == 0)
          return false;
      }
    }
    return in_set(*set_, word);
  }

  // Whether contains() refuses every word of `size` bytes or more, whatever
  // its bytes: true once the lengths are learned and such a word is more
  // than three times as long as every entry.
  bool refuses_from(std::size_t size) const noexcept { return ready_ && size > kShortWord && size / 3 > longest_; }

 private:
  // Words up to this many bytes are refused by their length only when ASCII.
  static constexpr std::size_t kShortWord = 64;
  static constexpr std::size_t kMaskBits = 64;
  // Lookups of a set before its lengths are learned: a short text asks a few
  // and does not pay for a walk over the set's entries.
  static constexpr std::size_t kScreenAfter = 16;

  void learn_lengths() noexcept {
    for (const auto& entry : *set_) {
      if (entry.size() > longest_) longest_ = entry.size();
      if (entry.size() < kMaskBits) lengths_ |= std::uint64_t{1} << entry.size();
      if (!entry.empty()) {
        const auto first = static_cast<unsigned char>(entry.front());
        first_bytes_[first / 64] |= std::uint64_t{1} << (first % 64);
      }
    }
    ready_ = true;
  }

  const WordSet* set_;
  std::size_t screen_after_;
  std::size_t asked_ = 0;
  bool ready_ = false;
  std::uint64_t lengths_ = 0;  // bit n: some entry has n bytes (n < 64)
  std::size_t longest_ = 0;    // the byte length of the longest entry
  // Bit b: some entry's first byte is b. An ASCII word lowercases byte for
  // byte, so an entry equal to it begins with its first byte lowered.
  std::array<std::uint64_t, 4> first_bytes_{};
};

}  // namespace vk::core::legal_form_text
