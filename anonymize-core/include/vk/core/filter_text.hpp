// Text predicates of the false-positive filter: case folding, word and
// character counts, phrase tests against the filter's word sets, the line of
// a span, and a few shape tests. Everything here is pure; only
// span_line_context can fail.
//
//   auto lower = has_uppercase_letter(text);              // lowercase view or copy
//   bool abbrev = is_listed_word("Ref No. ", sets);       // with "no." listed
//   auto line = span_line_context(text, line_starts, start, end);
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/core/address_line.hpp>
#include <vk/errors/core_error.hpp>
#include <vk/core/filter_words.hpp>
#include <vk/core/finding.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// The filter's word sets: the converted deny-list filter data of the
// prepared search, each set a byte-sorted list of lowercased strings.
using FilterSets = vk::prepared::CoreDenyListFilterData;
using SortedWords = vk::prepared::OrderedStringSet;

// Membership in a byte-sorted word list.
bool sorted_contains(const SortedWords& words, std::string_view word) noexcept;
// sorted_contains(words, lowercase_text(word)); a short ASCII word is
// lowercased on the stack.
bool sorted_contains_lowercase(const SortedWords& words, std::string_view word);

// The filter's word lists as the rules ask them: one lookup in the word map
// of the prepared search when there is one, else a binary search of each
// sorted list asked about. Both give the same answers.
class FilterWordLookup {
 public:
  FilterWordLookup(const FilterSets& sets, const FilterWords* words) noexcept : sets_(sets), words_(words) {}
  // The lists among `lists` (FilterWords::List bits) that hold the lowercase
  // form of `word`.
  std::uint16_t lists_of_lowercase(std::string_view word, std::uint16_t lists) const;
  bool contains_lowercase(FilterWords::List list, std::string_view word) const {
    return lists_of_lowercase(word, list) != 0;
  }
  const FilterSets& sets() const noexcept { return sets_; }

 private:
  const FilterSets& sets_;
  const FilterWords* words_;  // null: the sorted lists are searched
};

// The text lowercased (a new string) when it holds an upper-case letter,
// else the text itself without a copy.
std::variant<std::string_view, std::string> has_uppercase_letter(std::string_view text);
// The full Unicode lowercase form of `text` as an owned string.
std::string lowercase_text(std::string_view text);
// The text, trailing white space ignored, ends with a number abbreviation of
// `sets` (whole text, or one preceded by white space or "(").
bool is_listed_word(std::string_view text, const FilterSets& sets);
// The leading run of letters; none when the text does not begin with a letter.
std::optional<std::string_view> leading_letter_run(std::string_view text) noexcept;
// The phrase occurs with a left phrase boundary (text start, white space,
// "(", ",", "[") before it and a right one (text end, white space, ")", ",",
// ".", "/", "]") after it.
bool contains_bounded_phrase(std::string_view text, std::string_view phrase) noexcept;
// A street type or an address component term occurs as a bounded phrase.
bool contains_street_phrase(std::string_view text, const FilterSets& sets);
// contains_street_phrase for many suffixes of one text: each rest of an
// address after one of its full stops. Asked directly, every suffix would be
// lowercased and searched again; here the text is lowercased once and, for
// each phrase, the chain of non-overlapping occurrences that
// contains_bounded_phrase walks is resolved once for every start.
class StreetPhraseSuffixes {
 public:
  StreetPhraseSuffixes(std::string_view text, const FilterSets& sets);
  // contains_street_phrase(text.substr(from), sets); `from` is a character
  // boundary of the text. Asked in ascending order of `from`, all questions
  // together walk the text once.
  bool contains_from(std::size_t from);

 private:
  struct Phrase {
    std::size_t length = 0;
    std::vector<std::uint32_t> at;         // every occurrence in the lowercase text, ascending
    std::vector<std::uint8_t> right;       // a right phrase boundary follows occurrence k
    std::vector<std::uint8_t> chain;       // the walk from occurrence k meets a bounded one
    std::vector<std::uint32_t> next;       // the first occurrence at or after the end of k
  };
  std::string_view text_;
  const FilterSets& sets_;
  std::string lowered_;
  std::size_t cursor_ = 0;          // a character start of the text
  std::size_t cursor_lowered_ = 0;  // its offset in the lowercase text
  bool usable_ = false;             // the offsets agree with the lowercase text
  std::vector<Phrase> phrases_;
};
// The lowercased text ends with a street type standing as a word.
bool ends_with_street_type(std::string_view text, const FilterSets& sets);
// A text after a full stop inside an address still belongs to the address.
bool is_address_continuation(std::string_view text, const FilterSets& sets, const OrderedWordSet* place_words);
// The same with the answer of contains_street_phrase for `text` supplied by a
// caller that knows it for many texts at once.
bool is_address_continuation(std::string_view text, const FilterSets& sets, const OrderedWordSet* place_words,
                             bool street_phrase);
// Maximal runs of alphanumerics, "'", "-", "." and U+2019 (saturating).
std::uint32_t count_words(std::string_view text) noexcept;
std::uint32_t count_chars(std::string_view text) noexcept;
// The text without its first and last byte when it begins with `open` and
// ends with `close` (at least 2 bytes).
std::optional<std::string_view> strip_enclosing_pair(std::string_view text, char open, char close) noexcept;

// The line around a span and its parts before and after the span.
struct LineContext {
  std::string_view line;
  std::string_view before;
  std::string_view after;
};
// The line holding [start, end) by the text's line-start index; none when the
// span crosses a line break or the index is empty. Span errors in this order:
// ByteOffsetOutOfBounds(start), ByteOffsetNotCharBoundary(start), the same
// for end, InvalidEntitySpan(start, end).
std::expected<std::optional<LineContext>, CoreError> span_line_context(std::string_view text,
                                                                       std::span<const std::uint32_t> line_starts,
                                                                       std::uint32_t start, std::uint32_t end);
// "4.2 Premises", "§ 12 Scope": a section number followed by an upper-case letter.
bool starts_with_section_number(std::string_view text) noexcept;
// The text trimmed of white space and of ! , . : ; ?, when that is one word
// (no white space inside); none otherwise.
std::optional<std::string_view> single_word(std::string_view text) noexcept;
// The text, trimmed of white space and of ! , . : ; ?, is one word of `set`.
bool is_single_listed_word(std::string_view text, const SortedWords& set);
// The last letter-run word of the finding's text when it has two or more;
// none for fewer and for custom findings.
std::optional<std::string_view> last_of_several_words(const Finding& finding) noexcept;
// The finding's text has two or more letter-run words and the last one,
// lowercased, is in `set`; false for custom findings.
bool last_word_in_set(const Finding& finding, const SortedWords& set);

// A trie of lowercased word phrases: each node says whether the words that
// lead to it form a phrase and maps the next word to its node.
struct PhraseTrieNode {
  std::map<std::string, PhraseTrieNode, std::less<>> children;
  bool terminal = false;
};
using PhraseTrie = std::map<std::string, PhraseTrieNode, std::less<>>;
// The longest terminal phrase of the trie at the start of `words`.
struct PhraseTrieMatch {
  bool matched = false;
  std::size_t length = 0;
  friend bool operator==(const PhraseTrieMatch&, const PhraseTrieMatch&) = default;
};
template <class Trie>
PhraseTrieMatch match_phrase_trie(const Trie& trie, std::span<const std::string> words) {
  PhraseTrieMatch result;
  if (words.empty() || trie.empty()) return result;
  auto it = trie.find(words[0]);
  if (it == trie.end()) return result;
  result.matched = it->second.terminal;
  result.length = 1;
  const auto* node = &it->second;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto next = node->children.find(words[i]);
    if (next == node->children.end()) break;
    node = &next->second;
    if (node->terminal) {
      result.matched = true;
      result.length = i + 1;
    }
  }
  return result;
}

bool contains_comma(std::string_view text) noexcept;
// "Page: 3" -> ("Page", 3); "Page 3a" -> none.
struct WordsAndNumber {
  std::string_view words;
  std::uint32_t number = 0;
};
std::optional<WordsAndNumber> parse_words_and_number(std::string_view text);

}  // namespace vk::core
