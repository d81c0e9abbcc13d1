// The short lowercased word lists that the deny-list passes ask about every
// capitalised word, in one hash map built with the prepared search: one
// lookup answers all of them, where each sorted list costs a binary search.
//
//   const auto words = make_deny_list_words(*data.filters);  // null for unsorted lists
//   bool stop = in_deny_list_words(*data.filters, words.get(), DenyListWords::kStopword, "the");
//   bool same = in_deny_list_words(*data.filters, nullptr, DenyListWords::kStopword, "the");  // the sorted list
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vk/core/support/part.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// Every entry of the lists below, byte for byte as the filters hold it, with
// a bit for each list that holds it.
class DenyListWords {
 public:
  enum List : std::uint8_t {
    kStopword = 1,          // filters.stopwords
    kAllowList = 2,         // filters.allow_list
    kPersonStopword = 4,    // filters.person_stopwords
    kSentenceStarter = 8,   // filters.sentence_starters
    kAddressStopword = 16,  // filters.address_stopwords
  };
  explicit DenyListWords(const vk::prepared::CoreDenyListFilterData& filters);
  // The bits of the lists that hold `word`; 0 for none.
  std::uint8_t lists_of(std::string_view word) const noexcept;
  // False when neither `word` nor a change of the letter case of its ASCII
  // letters is an entry: an ASCII word whose bit in the key filter is clear.
  // True for a word outside ASCII, whose case forms are not hashed.
  bool may_hold_case_form_of(std::string_view word) const noexcept;

 private:
  // A bit per ASCII entry, at key_bit of the entry: an ASCII word and the
  // entries it equals up to the case of A to Z share a bit, so that most
  // words of a text are refused without a lowercase copy or a hash lookup.
  static constexpr std::size_t kKeyFilterBits = std::size_t{1} << 16;
  std::unordered_map<std::string, std::uint8_t, WordHash, std::equal_to<>> words_;
  std::vector<std::uint64_t> key_filter_;
};

// The map of `filters`' lists, or null when one of them is not sorted: a
// binary search can miss an entry of an unsorted list, and the map answers
// only as the searches do.
std::shared_ptr<const DenyListWords> make_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters);
// The sorted list of `filters` that `list` names.
const vk::prepared::OrderedStringSet& deny_list_word_list(const vk::prepared::CoreDenyListFilterData& filters,
                                                          DenyListWords::List list) noexcept;
// Whether `list` holds `word`: through `words` (built from `filters`) when
// given, else by a search of the sorted list itself.
bool in_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters, const DenyListWords* words,
                        DenyListWords::List list, std::string_view word) noexcept;

}  // namespace vk::core
