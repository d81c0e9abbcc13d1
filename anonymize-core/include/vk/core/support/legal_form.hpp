// Legal-form data: the word lists the legal-form detector needs to grow a
// company-suffix match into the extent of an organisation name: the suffixes
// and their indexes by last character, a word trie of role heads and the
// lowercased word sets.
//
//   auto part = build_legal_form_data(std::move(boundary_and_heading_words), std::move(converted.legal_form_data));
//   const LegalFormData& lf = *part->data;
//   if (auto it = lf.suffix_index.find(U'.'); it != lf.suffix_index.end()) ...;  // suffixes ending in "."
//   bool connector = lf.connector_words.contains("and");
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vk/core/support/part.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// The legal-form section of the converted configuration: the configured
// lists, with `suffixes` extended by the upper-case institutional heads that
// became extra legal-form patterns (entry i belongs to pattern i of the
// legal-form family), no detection-only suffixes, and the lowercase bridge
// reduced to its words under policy "closed" (absent under "open"); defined
// by the prepared search's conversion.
using vk::prepared::CoreLegalFormData;

// A role head word path: "chief" -> "executive" (terminal).
struct RoleHeadNode {
  std::map<std::string, RoleHeadNode, std::less<>> children;
  bool terminal = false;
};

// Index lists of `suffixes` by the last character of the entry, ascending.
using SuffixIndex = std::unordered_map<char32_t, std::vector<std::size_t>>;

// The leading-clause phrases and direct prefixes by their first byte, so
// that a name piece is searched for all of them in one pass over its bytes
// instead of once per entry. An entry none of whose proper prefixes is also
// its suffix has no two occurrences that overlap: every occurrence is judged
// alone, whichever is found first. `usable` holds when every entry is such
// an entry; otherwise the lists are searched entry by entry, where the next
// search of an entry starts after the occurrence before.
struct LeadingClauseIndex {
  struct Entry {
    std::string text;            // lowercased, non-empty
    bool direct_prefix = false;  // from leading_clause_direct_prefixes; else a phrase
    bool comma_gated = false;    // a direct prefix listed in comma_gated_direct_prefixes
  };
  std::vector<Entry> entries;             // by first byte, list order kept within a byte
  std::array<std::uint32_t, 257> from{};  // entries[from[b], from[b + 1]) open with byte b
  bool usable = false;
};

// Every set holds the full Unicode lowercase form of the non-empty entries
// of its list.
struct LegalFormData {
  std::vector<std::string> suffixes;                        // as converted, empty entries kept
  std::vector<std::string> leading_clause_phrases;          // lowercased, order kept
  std::vector<std::string> leading_clause_direct_prefixes;  // lowercased, order kept
  LeadingClauseIndex leading_clause_index;                  // of the two lists above
  WordSet non_ascii_name_short_suffixes;
  SuffixIndex suffix_index;      // non-empty suffixes that are not Roman numerals
  SuffixIndex suffix_index_all;  // every non-empty suffix
  WordSet normalized_boundary_suffixes;
  WordSet normalized_in_name_words;
  WordSet normalized_suffix_words;
  WordSet role_heads;
  std::map<std::string, RoleHeadNode, std::less<>> role_head_trie;
  WordSet boundary_heading_words;  // address-seed boundary words and document heading words
  WordSet sentence_verb_indicators;
  WordSet clause_noun_heads;
  WordSet connector_prose_heads;
  WordSet structural_single_cap_prefixes;
  WordSet connector_words;
  WordSet and_connector_words;
  WordSet in_name_prepositions;
  WordSet company_suffix_words;
  // The role heads and company suffix words in one set, and the byte length
  // of its longest entry: a heading line is searched for them by looking up
  // its spans between word edges up to that length.
  WordSet heading_words;
  std::size_t longest_heading_word = 0;
  // Bit (first byte << 8 | second byte) of every heading word, and every
  // bit of the first byte of a one-byte word: two bytes of a heading none
  // opens start no such word, without a lookup.
  std::bitset<65536> heading_word_pairs;
  WordSet comma_gated_direct_prefixes;
  WordSet institutional_heads;
  // The positions of the suffixes whose normalized key is an institutional
  // head, ascending, and the same indexed by the last character.
  std::vector<std::size_t> institutional_suffixes;
  SuffixIndex institutional_suffix_index;
  WordSet institutional_complement_heads;
  WordSet institutional_complement_starters;
  WordSet institutional_complement_connectors;
  WordSet institutional_generic_words;
  WordSet institutional_prefix_generic_words;
  // Bridge words plus connector words and in-name prepositions; absent under
  // policy "open".
  std::optional<WordSet> lowercase_bridge;
};

// Item count: `suffixes` and the 21 lists from `normalized_boundary_suffixes`
// on, empty entries and duplicates included. `boundary_heading_words` is the
// address-seed boundary words followed by the document heading words.
PartOutcome<LegalFormData> build_legal_form_data(std::vector<std::string> boundary_heading_words,
                                                 std::optional<CoreLegalFormData> section);

// The index of the non-empty phrases and direct prefixes; usable when no
// entry overlaps itself.
LeadingClauseIndex index_leading_clauses(const std::vector<std::string>& phrases,
                                         const std::vector<std::string>& direct_prefixes,
                                         const WordSet& comma_gated_direct_prefixes);

// The lowercased non-empty entries, as a set or in order.
WordSet lowercase_word_set(std::vector<std::string> words);
std::vector<std::string> lowercase_word_list(std::vector<std::string> words);

// The word lowercased (full mapping) when it holds an uppercase letter, in
// `buffer`; otherwise the word itself, without a copy.
std::string_view lowercase_when_uppercase(std::string_view word, std::string& buffer);
// Lowercased, without TAB, SPACE, ",", ".", U+00A0 and U+202F.
std::string normalize_legal_form_key(std::string_view s);

// The text without ',' and '.'.
std::string strip_commas_and_periods(std::string_view text);
// An upper-case Roman numeral (I V X L C D M), whole text.
bool is_roman_numeral(std::string_view text);

}  // namespace vk::core
