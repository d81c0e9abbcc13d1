// The deny list's word lists: sorted-list membership, and the hash map of
// the short lists built from them with the prepared search.
#include <vk/core/deny_list_words.hpp>

#include <algorithm>
#include <optional>

#include <vk/core/deny_list_text.hpp>
#include <vk/core/support/name_corpus.hpp>

namespace vk::core {

namespace {

constexpr DenyListWords::List kLists[] = {DenyListWords::kStopword, DenyListWords::kAllowList,
                                          DenyListWords::kPersonStopword, DenyListWords::kSentenceStarter,
                                          DenyListWords::kAddressStopword};

// The bit of an ASCII word in the key filter: the name corpus's hash of it
// with A to Z taken as a to z, read eight bytes at a time, the ASCII test in
// the same pass. None for a word outside ASCII.
std::optional<std::size_t> ascii_key_bit(std::string_view word) noexcept {
  const AsciiNameHash h = ascii_name_hash(word, word.size());
  if (!h.ascii) return std::nullopt;
  return ascii_name_bit_of_hash(h.hash) & (kLoweredKeyFilterBits - 1);
}

}  // namespace

bool ordered_contains(const OrderedStringSet& set, std::string_view word) noexcept {
  return std::binary_search(set.begin(), set.end(), word,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

const vk::prepared::OrderedStringSet& deny_list_word_list(const vk::prepared::CoreDenyListFilterData& f,
                                                          DenyListWords::List list) noexcept {
  switch (list) {
    case DenyListWords::kStopword: return f.stopwords;
    case DenyListWords::kAllowList: return f.allow_list;
    case DenyListWords::kPersonStopword: return f.person_stopwords;
    case DenyListWords::kSentenceStarter: return f.sentence_starters;
    case DenyListWords::kAddressStopword: break;
  }
  return f.address_stopwords;
}

DenyListWords::DenyListWords(const vk::prepared::CoreDenyListFilterData& filters)
    : key_filter_(kKeyFilterBits / 64, 0) {
  static_assert(kKeyFilterBits == kLoweredKeyFilterBits, "ascii_key_bit answers bits of the lowered-key filter's size");
  for (const List list : kLists) {
    for (const std::string& word : deny_list_word_list(filters, list)) {
      words_[word] |= list;
      if (const auto bit = ascii_key_bit(word)) key_filter_[*bit / 64] |= std::uint64_t{1} << (*bit % 64);
    }
  }
}

std::shared_ptr<const DenyListWords> make_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters) {
  for (const DenyListWords::List list : kLists) {
    if (!std::is_sorted(deny_list_word_list(filters, list).begin(), deny_list_word_list(filters, list).end()))
      return nullptr;
  }
  return std::make_shared<const DenyListWords>(filters);
}

bool DenyListWords::may_hold_case_form_of(std::string_view word) const noexcept {
  const auto bit = ascii_key_bit(word);
  return !bit || ((key_filter_[*bit / 64] >> (*bit % 64)) & 1u) != 0;
}

std::uint8_t DenyListWords::lists_of(std::string_view word) const noexcept {
  if (!may_hold_case_form_of(word)) return 0;
  const auto it = words_.find(word);
  return it == words_.end() ? 0 : it->second;
}

bool in_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters, const DenyListWords* words,
                        DenyListWords::List list, std::string_view word) noexcept {
  if (words != nullptr) return (words->lists_of(word) & list) != 0;
  return ordered_contains(deny_list_word_list(filters, list), word);
}

}  // namespace vk::core
