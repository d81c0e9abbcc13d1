// The name evidence of signature lines: known corpus names, the caller's
// evidence tokens, and the shape of a single-token name.
#include <vk/core/signature.hpp>

#include <algorithm>

#include <vk/core/name_corpus.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "../legal_form/chars.hpp"

namespace vk::core {

namespace vu = vk::unicode;
using legal_form_text::chars::at;

namespace {

// Counts the first letter too: an uppercase letter and 30 more characters pass, a 32nd character
// fails.
constexpr std::size_t kMaxNameTokenChars = 31;
// Measured in UTF-16 units, so a character above U+FFFF counts as two.
constexpr std::size_t kMaxNameShapeUnits = 60;

bool is_category_letter(char32_t c) noexcept { return vu::is_letter(c); }

// A letter of category Lo that is neither uppercase nor lowercase.
bool is_caseless_letter(char32_t c) noexcept {
  return vu::general_category(c) == vu::GeneralCategory::Lo && !vu::is_uppercase(c) && !vu::is_lowercase(c);
}

// Ill-formed UTF-8 comes back unchanged, so such a word can only match a list entry byte for byte.
std::string lowered(std::string_view s) {
  if (!vu::is_valid_utf8(s)) return std::string(s);
  return vu::to_lowercase(s);
}

// The list must be in ascending byte order, or the binary search can miss words it holds.
bool in_sorted(SortedWords tokens, std::string_view word) {
  return std::binary_search(tokens.begin(), tokens.end(), word,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

}  // namespace

bool is_known_name_word(const NameCorpusData& data, std::string_view word) {
  if (data.first_names.contains(word) || data.surnames.contains(word) || corpus_contains_name(data, word)) {
    return true;
  }
  // The exact spelling has been tried by now; only well-formed text gets a second try in its
  // capitalized form.
  if (!vu::is_valid_utf8(word)) return false;
  const std::string c = capitalize_word(word);
  return data.first_names.contains(c) || data.surnames.contains(c) || corpus_contains_name(data, c);
}

// The evidence tokens must be stored in lowercase, since only the text's side is lowered here.
bool starts_with_evidence_token(std::string_view text, SortedWords tokens) {
  if (tokens.empty()) return false;
  std::size_t i = 0;
  while (auto c = at(text, i)) {
    if (!vk::text::is_white_space_char(c->cp)) break;
    i += c->len;
  }
  std::size_t j = i;
  while (j < text.size()) {
    auto c = at(text, j);
    if (c && vk::text::is_white_space_char(c->cp)) break;
    // An ill-formed byte stays in the token and advances by one, so the loop always ends.
    j += c ? c->len : 1;
  }
  if (j == i) return false;
  const std::string_view token = text.substr(i, j - i);
  if (in_sorted(tokens, lowered(token))) return true;
  // The whole token missed, perhaps for attached punctuation, so its first name word gets a try.
  const auto words = split_name_words(token);
  return !words.empty() && in_sorted(tokens, lowered(words.front().text));
}

bool is_capitalized_name_token(std::string_view word) noexcept {
  auto first = at(word, 0);
  if (!first) return false;
  const char32_t f = first->cp;
  if (!vk::text::is_upper_letter(f)) return false;
  std::size_t count = 1;
  for (std::size_t i = first->len; i < word.size();) {
    auto c = at(word, i);
    if (!c) return false;
    const char32_t cp = c->cp;
    const bool ok = vk::text::is_alphabetic_letter(cp) || (cp >= 0x300 && cp <= 0x36F) || cp == '\'' || cp == '-' || cp == '.' || cp == 0x2019;
    // The count starts at 1 for the first letter and rises only for accepted characters.
    if (!ok || ++count > kMaxNameTokenChars) return false;
    i += c->len;
  }
  return true;
}

bool is_name_shaped_token(std::string_view word) noexcept {
  if (word.empty() || !vu::is_valid_utf8(word)) return false;
  if (vu::utf16_length(word) > kMaxNameShapeUnits) return false;
  std::size_t letters = 0;
  std::size_t chars = 0;
  bool all_caseless = true;
  char32_t only = 0;
  for (std::size_t i = 0; i < word.size();) {
    auto c = at(word, i);
    if (!c) return false;
    // Any white space rejects the value, so several words never pass as one token.
    if (vk::text::is_white_space_char(c->cp)) return false;
    if (is_category_letter(c->cp)) ++letters;
    // One mark, digit or hyphen is enough to clear this, leaving only the capitalized test below.
    if (!is_caseless_letter(c->cp)) all_caseless = false;
    only = c->cp;
    ++chars;
    i += c->len;
  }
  // "Ana" passes as capitalized; "ana" fails both tests, as its letters have case.
  if (letters >= 2) return is_capitalized_name_token(word) || all_caseless;
  // "J." has one letter but two characters, so it stops here.
  if (chars != 1) return false;
  // With one character in the word, `only` is that character: a lone ideograph passes, a lone "J"
  // does not.
  const auto category = vu::general_category(only);
  return (category == vu::GeneralCategory::Lm || category == vu::GeneralCategory::Lo) && !vu::is_uppercase(only) &&
         !vu::is_lowercase(only);
}

}  // namespace vk::core
