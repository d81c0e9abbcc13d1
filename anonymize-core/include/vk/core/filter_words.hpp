// The word lists the false-positive filter asks about every name, in one
// hash map built with the prepared search: one lookup of a word's lowercase
// form answers all of them, where each sorted list cost a binary search and
// each question its own lowercase copy.
//
//   const auto words = make_filter_words(filters);  // null when a list is not sorted
//   const std::uint16_t lists = words->lists_of_lowercase("Landlord");
//   bool role = (lists & FilterWords::kGenericRole) != 0;  // as sorted_contains_lowercase(filters.generic_roles, ...)
//   const SortedWords& same = filter_word_list(filters, FilterWords::kGenericRole);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <vk/core/support/part.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/unicode.hpp>

namespace vk::core {

// Calls `use` with the full lowercase form of `word` and returns its answer.
// The lowercase form of ASCII text maps A to Z and nothing else: a short
// ASCII word is lowered on the stack, any other lowercased into a string.
template <class Use>
std::invoke_result_t<Use, std::string_view> with_lowercase_form(std::string_view word, Use use) {
  constexpr std::size_t kStackBytes = 64;
  if (word.size() <= kStackBytes) {
    std::array<char, kStackBytes> lowered;
    bool ascii = true;
    for (std::size_t i = 0; i < word.size() && ascii; ++i) {
      const char c = word[i];
      ascii = static_cast<unsigned char>(c) < 0x80;
      lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (ascii) return use(std::string_view(lowered.data(), word.size()));
  }
  const std::string lowered = vk::unicode::to_lowercase(word);
  return use(std::string_view(lowered));
}

// Every entry of the lists below, byte for byte as the filter data holds it,
// with a bit for each list that holds it. Read-only once built; safe to read
// from any thread.
class FilterWords {
 public:
  enum List : std::uint16_t {
    kPersonStopword = 1,        // person_stopwords
    kAllowList = 2,             // allow_list
    kPersonTrailingNoun = 4,    // person_trailing_nouns
    kAddressTrailingNoun = 8,   // address_trailing_nouns
    kGenericRole = 16,          // generic_roles
    kDocumentHeadingWord = 32,  // document_heading_words
    kUnitDesignator = 64,       // unit_designators
    kSentenceStarter = 128,     // sentence_starters
    kInNameConnector = 256,     // in_name_connectors
  };
  static constexpr std::array<List, 9> kLists = {kPersonStopword,   kAllowList,           kPersonTrailingNoun,
                                                 kAddressTrailingNoun, kGenericRole,      kDocumentHeadingWord,
                                                 kUnitDesignator,   kSentenceStarter,     kInNameConnector};

  // The sorted list of `filters` that `list` names.
  static const vk::prepared::OrderedStringSet& list_of(const vk::prepared::CoreDenyListFilterData& f,
                                                       List list) noexcept {
    switch (list) {
      case kPersonStopword: return f.person_stopwords;
      case kAllowList: return f.allow_list;
      case kPersonTrailingNoun: return f.person_trailing_nouns;
      case kAddressTrailingNoun: return f.address_trailing_nouns;
      case kGenericRole: return f.generic_roles;
      case kDocumentHeadingWord: return f.document_heading_words;
      case kUnitDesignator: return f.unit_designators;
      case kSentenceStarter: return f.sentence_starters;
      case kInNameConnector: break;
    }
    return f.in_name_connectors;
  }

  explicit FilterWords(const vk::prepared::CoreDenyListFilterData& filters) {
    for (const List list : kLists) {
      for (const std::string& word : list_of(filters, list)) {
        words_[word] |= list;
        longest_ = std::max(longest_, word.size());
        if (word.empty()) continue;
        const std::size_t bit = screen_bit_of(word);
        screen_[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
    }
  }

  // The bits of the lists that hold exactly these bytes; 0 for none.
  std::uint16_t lists_of(std::string_view word) const noexcept {
    if (word.size() > longest_) return 0;
    // Most words the rules ask about (names) are in no list: their screen
    // bit, unlike a hash of the whole word, costs a few instructions.
    if (!word.empty() && !screened(screen_bit_of(word))) return 0;
    const auto it = words_.find(word);
    return it == words_.end() ? 0 : it->second;
  }

  // The bits of the lists that hold the full lowercase form of `word`.
  std::uint16_t lists_of_lowercase(std::string_view word) const {
    // An ASCII word lowers byte for byte: its length and the three bytes
    // of the screen, lowered, turn most words away without the copy.
    if (!word.empty() && vk::unicode::is_ascii(word)) {
      if (word.size() > longest_) return 0;
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      const char edges[3] = {lower(word.front()), lower(word[word.size() > 1 ? 1 : 0]), lower(word.back())};
      if (!screened(screen_bit(edges[0], edges[1], edges[2], word.size()))) return 0;
    }
    return with_lowercase_form(word, [&](std::string_view lowered) { return lists_of(lowered); });
  }

 private:
  // A bit of the screen for the first, second (the first again in a word of
  // one byte) and last bytes and the length of a word that is not empty: an
  // entry and the word that equals it share it.
  static constexpr std::size_t kScreenBits = std::size_t{1} << 14;
  static std::size_t screen_bit(char first, char second, char last, std::size_t length) noexcept {
    const std::uint64_t key = (std::uint64_t{static_cast<unsigned char>(first)} << 16 |
                               std::uint64_t{static_cast<unsigned char>(second)} << 8 |
                               static_cast<unsigned char>(last)) ^
                              (std::uint64_t{length} << 24);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - 14));  // the top bits
  }
  static std::size_t screen_bit_of(std::string_view word) noexcept {
    return screen_bit(word.front(), word[word.size() > 1 ? 1 : 0], word.back(), word.size());
  }
  bool screened(std::size_t bit) const noexcept { return ((screen_[bit / 64] >> (bit % 64)) & 1u) != 0; }

  std::unordered_map<std::string, std::uint16_t, WordHash, std::equal_to<>> words_;
  std::size_t longest_ = 0;  // bytes of the longest entry
  std::array<std::uint64_t, kScreenBits / 64> screen_{};
};

// The map of `filters`' lists, or null when one of them is not sorted: a
// binary search can miss an entry of an unsorted list, and the map answers
// only as the searches do.
inline std::shared_ptr<const FilterWords> make_filter_words(const vk::prepared::CoreDenyListFilterData& filters) {
  for (const FilterWords::List list : FilterWords::kLists) {
    const auto& words = FilterWords::list_of(filters, list);
    if (!std::is_sorted(words.begin(), words.end())) return nullptr;
  }
  return std::make_shared<const FilterWords>(filters);
}

}  // namespace vk::core
