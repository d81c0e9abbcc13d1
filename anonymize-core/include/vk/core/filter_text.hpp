// Word sets and text predicates of the false-positive filter: case folding,
// word and character counts, phrase tests against the filter's word sets, the
// line of a span, and a few shape tests. Everything here is pure; only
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
#include <vk/core/core_error.hpp>
#include <vk/core/finding.hpp>

namespace vk::core {

// A signing-place guard: a finding that begins with a prefix phrase and ends
// with a suffix phrase of the same guard is a signing formula.
struct SigningPlaceGuard {
  WordSet prefix_phrases;
  WordSet suffix_phrases;
};

// The word sets the false-positive filter reads, every string lowercased with
// the full Unicode lowercase mapping, each set ordered by bytes. Stands for
// the converted deny-list filter data of a prepared search.
struct FalsePositiveFilterSets {
  std::vector<SigningPlaceGuard> signing_place_guards;
  WordSet allow_list;
  WordSet person_stopwords;
  WordSet person_trailing_nouns;
  WordSet address_trailing_nouns;
  WordSet address_jurisdiction_prefixes;
  WordSet street_types;
  WordSet address_component_terms;
  WordSet ambiguous_street_type_terms;
  WordSet generic_roles;
  WordSet page_footer_markers;
  WordSet number_abbrev_prefixes;
  WordSet sentence_starters;
  WordSet document_heading_words;
  WordSet document_heading_ordinal_markers;
  WordSet unit_designators;
  WordSet in_name_connectors;
};

// A trie of lowercased word phrases: each node says whether the words that
// lead to it form a phrase, and maps a next word to its node.
struct PhraseTrieNode {
  bool terminal = false;
  std::map<std::string, PhraseTrieNode, std::less<>> next;
};
using PhraseTrie = std::map<std::string, PhraseTrieNode, std::less<>>;

// The three legal-form lookups of the all-capital heading rule.
struct LegalFormFilterData {
  std::vector<std::string> lead_phrases;  // lowercased, walked in order
  WordSet heading_words;                  // lowercased, exact lookup
  PhraseTrie phrase_trie;
};

// The text lowercased (a new string) when it holds an upper-case letter,
// else the text itself without a copy.
std::variant<std::string_view, std::string> has_uppercase_letter(std::string_view text);
// Convenience: the lowercase form of `text` as an owned string.
std::string lowercase_text(std::string_view text);
// The text, trailing white space ignored, ends with a number abbreviation of
// `sets` (whole text, or one preceded by white space or "(").
bool is_listed_word(std::string_view text, const FalsePositiveFilterSets& sets);
// The leading run of letters; none when the text does not begin with a letter.
std::optional<std::string_view> leading_letter_run(std::string_view text) noexcept;
// The phrase occurs with a left phrase boundary before it and a right one after it.
bool contains_bounded_phrase(std::string_view text, std::string_view phrase) noexcept;
// A street type or an address component term occurs as a bounded phrase.
bool contains_street_phrase(std::string_view text, const FalsePositiveFilterSets& sets);
// The lowercased text ends with a street type standing as a word.
bool ends_with_street_type(std::string_view text, const FalsePositiveFilterSets& sets);
// A text after a full stop inside an address still belongs to the address.
bool is_address_continuation(std::string_view text, const FalsePositiveFilterSets& sets,
                             const WordSet* place_words);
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
// Line-start index of a text: 0, then the offset after every line break
// (LF, CR, CR LF, U+2028, U+2029).
std::vector<std::uint32_t> build_filter_line_starts(std::string_view text);
// The line holding [start, end); none when the span crosses a line break or
// the index is empty. Span errors: ByteOffsetOutOfBounds, ByteOffsetNotCharBoundary
// (start, then end), InvalidEntitySpan.
std::expected<std::optional<LineContext>, CoreError> span_line_context(std::string_view text,
                                                                       std::span<const std::uint32_t> line_starts,
                                                                       std::uint32_t start, std::uint32_t end);
// "4.2 Premises", "§ 12 Scope": a section number followed by an upper-case letter.
bool starts_with_section_number(std::string_view text) noexcept;
// The text, trimmed of white space and of ! , . : ; ?, is one word of `set`.
bool is_single_listed_word(std::string_view text, const WordSet& set);
// The finding's text has two or more letter-run words and the last one,
// lowercased, is in `set`; false for custom findings.
bool last_word_in_set(const Finding& finding, const WordSet& set);
// The longest terminal phrase of the trie at the start of `words`.
struct PhraseTrieMatch {
  bool matched = false;
  std::size_t length = 0;
  friend bool operator==(const PhraseTrieMatch&, const PhraseTrieMatch&) = default;
};
PhraseTrieMatch match_phrase_trie(const PhraseTrie& trie, std::span<const std::string> words);
bool contains_comma(std::string_view text) noexcept;
// "Page: 3" -> ("Page", 3); "Page 3a" -> none.
struct WordsAndNumber {
  std::string_view words;
  std::uint32_t number = 0;
};
std::optional<WordsAndNumber> parse_words_and_number(std::string_view text);

}  // namespace vk::core
