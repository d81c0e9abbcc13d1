// Address-line predicates: whether a word reads like a house number, a
// capitalised or particle name word, or a connector, and whether a text is a
// listed word, a comma and a short place line ("Street, Isle of Man"). Pure,
// allocation-free beyond the call, never fail, callable from any thread.
//
//   bool house = scan_word_tail("221B");                         // true
//   bool name = scan_word_tail_tokens("van");                    // true (a particle)
//   bool place = match_place_line("Street, Springfield", &words); // with "Street" listed
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vk::core {

// Strings ordered by their UTF-8 bytes, each once (the support data's sets).
using OrderedWordSet = std::set<std::string, std::less<>>;

// "of", "the", "and", compared ASCII case-insensitively.
bool is_connector_word(std::string_view word) noexcept;
// One of the 33 name particles (de, van, von, ...), ASCII case-insensitively.
bool is_name_particle(std::string_view word) noexcept;
// House-number token: decimal digits (any script) and at most one trailing
// letter: "12", "12b", "221B"; not "12bc", "b", "1-2".
bool scan_word_tail(std::string_view word) noexcept;
// Name word: at least two letters, all alphabetic, an upper-case first
// letter or a name particle: "Main", "Émile", "de"; not "main", "A", "O'Hara".
bool scan_word_tail_tokens(std::string_view word) noexcept;
// The offset just past the comma that follows the text's leading ASCII-letter
// word when that word is in `listed` (exact bytes) and only white space lies
// between them; none otherwise or when `listed` is null.
std::optional<std::uint32_t> match_listed_word_prefix(std::string_view text, const OrderedWordSet* listed) noexcept;
// A listed word, a comma, then a place line of one to five words, each a
// house number, a name word or a connector.
bool match_place_line(std::string_view text, const OrderedWordSet* listed) noexcept;

}  // namespace vk::core
