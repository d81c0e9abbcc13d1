// The deny list's word lists: sorted-list membership, and the hash map of
// the short lists built from them with the prepared search.
#include <vk/core/deny_list_words.hpp>

#include <algorithm>

#include <vk/core/deny_list_text.hpp>

namespace vk::core {

namespace {

constexpr DenyListWords::List kLists[] = {DenyListWords::kStopword, DenyListWords::kAllowList,
                                          DenyListWords::kPersonStopword, DenyListWords::kSentenceStarter,
                                          DenyListWords::kAddressStopword};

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

DenyListWords::DenyListWords(const vk::prepared::CoreDenyListFilterData& filters) {
  for (const List list : kLists) {
    for (const std::string& word : deny_list_word_list(filters, list)) words_[word] |= list;
  }
}

std::shared_ptr<const DenyListWords> make_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters) {
  for (const DenyListWords::List list : kLists) {
    if (!std::is_sorted(deny_list_word_list(filters, list).begin(), deny_list_word_list(filters, list).end()))
      return nullptr;
  }
  return std::make_shared<const DenyListWords>(filters);
}

std::uint8_t DenyListWords::lists_of(std::string_view word) const noexcept {
  const auto it = words_.find(word);
  return it == words_.end() ? 0 : it->second;
}

bool in_deny_list_words(const vk::prepared::CoreDenyListFilterData& filters, const DenyListWords* words,
                        DenyListWords::List list, std::string_view word) noexcept {
  if (words != nullptr) return (words->lists_of(word) & list) != 0;
  return ordered_contains(deny_list_word_list(filters, list), word);
}

}  // namespace vk::core
