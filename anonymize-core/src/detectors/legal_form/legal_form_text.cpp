/*
 * Answers questions about company names in UTF-8 text: whether a stretch ends with a listed suffix
 * or opens with an institutional head, whether a line feed breaks a name, and which word stands
 * before a position. The functions keep no state of their own; word lists arrive in LegalFormData,
 * and a caller may carry a KeyLookup or NameWordRunMemo from call to call.
 * find_preceding_name_word walks backwards and asks line_rule at each line feed, which leans on
 * line_continues_name. Offsets are bytes, decoded one character at a time. Word sets are looked up
 * with lowercased words, while suffixes are compared exactly as listed.
 */
#include <vk/core/legal_form_text.hpp>

#include <algorithm>
#include <array>

#include <vk/core/anchored_text.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

#include "chars.hpp"

namespace vk::core::legal_form_text {

namespace vu = vk::unicode;
using chars::at;
using chars::before;
using chars::trim_ws;
using chars::trim_end_ws;
using chars::is_name_blank;

// ---------------------------------------------------------------- classes

bool is_capital_initial(char32_t c) noexcept {
  // The second half lets in letters that have no case, so a name in a script without capitals also
  // counts as starting with one. is_upper_letter alone is the stricter test used for initials.
  return is_upper_letter(c) || (vk::text::is_alphabetic_letter(c) && !is_lower_letter(c));
}
bool is_whitespace(char32_t c) noexcept { return vk::text::is_white_space_char(c); }

namespace {

// The range 0x09 to 0x0D includes the line feed, so trim_start_blanks, which uses this, can move
// on to a later line.
bool is_blank(char32_t c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Only name blanks go, from both ends; the result is a view into `s`. The second loop stops at
// `a`, so a string of nothing but blanks gives an empty view.
std::string_view trim_name_blanks(std::string_view s) noexcept {
  std::size_t a = 0;
  while (auto c = at(s, a)) {
    if (!is_name_blank(c->cp)) break;
    a += c->len;
  }
  std::size_t b = s.size();
  while (b > a) {
    auto c = before(s, b);
    if (!c || !is_name_blank(c->cp)) break;
    b -= c->len;
  }
  return s.substr(a, b - a);
}

bool has_whitespace(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    auto c = at(s, i);
    // A byte that does not decode is passed over singly, so ill-formed text neither ends the scan
    // early nor loops forever.
    if (!c) {
      ++i;
      continue;
    }
    if (is_whitespace(c->cp)) return true;
    i += c->len;
  }
  return false;
}

// The number of whitespace-separated words of `s`, the first three of them
// in `words` (without a vector: it runs for every phrase at every token).
std::size_t split_ws(std::string_view s, std::array<std::string_view, 3>& words) {
  // The count goes on past three, which lets a caller tell a three-word phrase from a longer one.
  // Slots past the count keep what an earlier call left there, so `words` may be read only after
  // the count is checked.
  std::size_t count = 0;
  const auto add = [&](std::string_view w) {
    if (count < words.size()) words[count] = w;
    ++count;
  };
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < s.size()) {
    auto c = at(s, i);
    const std::size_t len = c ? c->len : 1;
    const bool ws = c && is_whitespace(c->cp);
    if (ws) {
      if (start != std::string_view::npos) add(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) add(s.substr(start));
  return count;
}

// Only `word` is lowercased; `lower` must be lowercase already. The buffer has to outlive the
// comparison, since the view may point into it.
bool lower_equals(std::string_view word, std::string_view lower) {
  std::string buffer;
  return lowercase_when_uppercase(word, buffer) == lower;
}

}  // namespace

// The entries of `set` must be lowercase to be found. The empty test comes first to spare the
// lowercasing when a list is not filled.
bool in_set(const WordSet& set, std::string_view word) {
  if (set.empty()) return false;
  std::string buffer;
  return set.contains(lowercase_when_uppercase(word, buffer));
}

// ---------------------------------------------------------------- suffixes

std::optional<std::string_view> longest_suffix_ending_at(std::string_view text, std::size_t end,
                                                         const SuffixIndex& index,
                                                         const std::vector<std::string>& suffixes) {
  // The index is keyed by the last character of a suffix, so only entries that end like the text
  // before `end` are compared. The view returned points into `suffixes`, not into `text`, and
  // stays valid only as long as that vector is unchanged.
  if (end == 0 || end > text.size()) return std::nullopt;
  auto last = before(text, end);
  if (!last) return std::nullopt;
  auto bucket = index.find(last->cp);
  if (bucket == index.end()) return std::nullopt;
  const std::string_view head = text.substr(0, end);
  std::optional<std::string_view> best;
  for (std::size_t position : bucket->second) {
    // An index built for a longer list may hold positions past this one; they are passed over
    // rather than read.
    if (position >= suffixes.size()) continue;
    const std::string& entry = suffixes[position];
    if (entry.size() > end || !head.ends_with(entry)) continue;
    // The longest match wins whatever the order of the bucket: with "Ltd." and "Co. Ltd." both
    // listed, "Acme Co. Ltd." gives "Co. Ltd.".
    if (!best || entry.size() >= best->size()) best = entry;
  }
  return best;
}

// A suffix alone is no name: some letter or digit must stand before it. With "GmbH" listed, "Acme
// GmbH" passes, while "GmbH" and "- GmbH" do not.
bool ends_with_legal_form_suffix(std::string_view s, const LegalFormData& data) {
  auto suffix = longest_suffix_ending_at(s, s.size(), data.suffix_index, data.suffixes);
  if (!suffix) return false;
  const std::string_view rest = s.substr(0, s.size() - suffix->size());
  for (std::size_t i = 0; i < rest.size();) {
    auto c = at(rest, i);
    if (!c) {
      ++i;
      continue;
    }
    if (vk::text::is_alphanumeric_char(c->cp)) return true;
    i += c->len;
  }
  return false;
}

// Note the order of the arguments, `end` before `start`. The part up to the first "," or ";" is
// tried alone, then, if a comma ended it, together with the part after it. With "Inc." listed,
// "Acme, Inc., Springfield" fails on "Acme" and passes on "Acme, Inc.".
bool segment_ends_with_legal_form(std::string_view text, std::size_t end, std::size_t start,
                                  const LegalFormData& data) {
  if (start > end || end > text.size()) return false;
  const std::string_view range = text.substr(start, end - start);
  const std::size_t sep = chars::find_first_byte_of(range, ",;");
  const std::string_view first = trim_ws(range.substr(0, sep));
  if (ends_with_legal_form_suffix(first, data) || starts_with_institutional_head(first, data)) return true;
  // A semicolon separates entries, so nothing after it can complete the name before it; only a
  // comma may stand between a name and its suffix.
  if (sep == std::string_view::npos || range[sep] == ';') return false;
  std::size_t second_end = chars::find_first_byte_of(range, ",;", sep + 1);
  if (second_end == std::string_view::npos) second_end = range.size();
  if (trim_ws(range.substr(sep + 1, second_end - sep - 1)).empty()) return false;
  return ends_with_legal_form_suffix(trim_ws(range.substr(0, second_end)), data);
}

// Looks for a suffix entry that is also an institutional head, at the very start of `s` and
// followed by a proper name. The size test ahead of the front() calls guarantees that both strings
// have a first byte, so its place in the condition matters.
bool starts_with_institutional_head(std::string_view s, const LegalFormData& data) {
  if (data.institutional_heads.empty()) return false;
  for (const std::size_t position : data.institutional_suffixes) {
    if (position >= data.suffixes.size()) continue;
    const std::string& entry = data.suffixes[position];
    // The first byte settles nearly every entry without a comparison.
    if (entry.empty() || s.size() <= entry.size() || entry.front() != s.front() || !s.starts_with(entry)) continue;
    if (!data.institutional_heads.contains(normalize_legal_form_key(entry))) continue;
    // The head must end at a word edge. A letter or digit right after it means that the entry
    // matched only the beginning of a longer word.
    auto next = at(s, entry.size());
    if (!next || vk::text::is_alphanumeric_char(next->cp)) continue;
    // Exactly 1 is needed: 0 means that nothing but generic words follows, and 2 that the rest is
    // not a name.
    if (classify_name_words(s.substr(entry.size()), data, true) == 1) return true;
  }
  return false;
}

// `entry` is matched as written at the end of `name`, but looked up among the heads in its
// normalized form.
bool ends_with_institutional_head(std::string_view name, std::string_view entry, const LegalFormData& data) {
  return name.ends_with(entry) && data.institutional_heads.contains(normalize_legal_form_key(entry));
}

// Gives 2 when `s` cannot be part of a name, 1 when it holds at least one distinguishing word, and
// 0 when it is empty or holds generic words only. A 2 is returned at once, so a single stray
// lowercase word outweighs any number of capitalized ones.
int classify_name_words(std::string_view s, const LegalFormData& data, bool strict) {
  // Punctuation is checked bytewise before any word is read. That is sound in UTF-8, where an
  // ASCII byte never occurs inside a longer character.
  for (std::size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '\n':
      case '\r':
      case '!':
      case ',':
      case ':':
      case '?':
        return 2;
      case '.':
        if (!is_initialism_period(s, i) && !is_abbreviation_period(s, i, data)) return 2;
        break;
      default:
        break;
    }
  }
  int result = 0;
  anchored_text::WordTokenizer tokens{s, s.size(), 0};
  std::string buffer;
  while (auto token = anchored_text::next_word_token(tokens)) {
    const std::string_view t = lowercase_when_uppercase(token->text, buffer);
    // Words on these lists neither help nor harm. With `strict`, a prefix generic word loses that
    // neutrality and is judged by its first letter like any other word. "s", "rsquo" and "apos"
    // are what a possessive leaves behind when its apostrophe is written as a character reference.
    if (data.institutional_generic_words.contains(t) ||
        (!strict && data.institutional_prefix_generic_words.contains(t)) ||
        data.institutional_complement_connectors.contains(t) || t == "s" || t == "rsquo" || t == "apos") {
      continue;
    }
    if (starts_with_capital(token->text)) {
      // The loop goes on after a distinguishing word, because a later one can still turn the
      // answer into 2.
      result = 1;
    } else if (std::all_of(token->text.begin(), token->text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // 8217 and 39 are the numbers in the references "&#8217;" and "&#39;", so they do not count
      // as a number in the name.
      if (token->text != "8217" && token->text != "39") result = 1;
    } else {
      return 2;
    }
  }
  return result;
}

// True for a period that closes a listed prefix word of one to three characters and is followed by
// whitespace or the end of the text. If "st" is listed, the period in "St. Mary" passes, and the
// one in "St.Mary" does not.
bool is_abbreviation_period(std::string_view text, std::size_t pos, const LegalFormData& data) {
  if (pos >= text.size() || text[pos] != '.') return false;
  // The token that ends at pos: a run of token characters (alphanumeric,
  // "'", "-", U+2019) reaching back from it.
  std::size_t start = pos;
  std::size_t count = 0;
  while (start > 0) {
    auto c = before(text, start);
    if (!c) break;
    if (!(c->cp == '\'' || c->cp == '-' || c->cp == 0x2019 || vk::text::is_alphanumeric_char(c->cp))) break;
    start -= c->len;
    // A fourth character settles the answer, which keeps the walk back short however long the word
    // is.
    if (++count > 3) return false;
  }
  if (count == 0) return false;
  if (!in_set(data.institutional_prefix_generic_words, text.substr(start, pos - start))) return false;
  if (pos + 1 == text.size()) return true;
  auto next = at(text, pos + 1);
  return next && is_whitespace(next->cp);
}

std::size_t leading_whitespace_bytes(std::string_view s) noexcept {
  std::size_t i = 0;
  while (auto c = at(s, i)) {
    if (!is_whitespace(c->cp)) break;
    i += c->len;
  }
  return i;
}

// ---------------------------------------------------------------- shared predicates

bool is_institutional_head_span(std::size_t start, std::size_t end, std::string_view text,
                                const LegalFormData& data) {
  // Builds a lookup for this one call. A caller with many spans to test should use the overload
  // below and pass the same KeyLookup each time.
  KeyLookup heads(data.institutional_heads);
  return is_institutional_head_span(start, end, text, data, heads);
}

bool is_institutional_head_span(std::size_t start, std::size_t end, std::string_view text,
                                const LegalFormData& data, KeyLookup& heads) {
  // Both ends must fall on character boundaries, or the key would be cut from the middle of a
  // character.
  if (start > end || end > text.size() || !chars::boundary(text, start) || !chars::boundary(text, end)) return false;
  if (data.institutional_heads.empty()) return false;
  return heads.contains(text.substr(start, end - start));
}

// Accepts the periods inside and at the end of dotted ASCII capitals. In "U.S." the one at 1
// passes because "S" follows, and the one at 3 because "U." stands before the "S". In "A. Nova"
// the period at 1 has neither and fails, so a lone initial is no initialism.
bool is_initialism_period(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0 || pos >= text.size() || text[pos] != '.') return false;
  if (!chars::is_ascii_upper(static_cast<unsigned char>(text[pos - 1]))) return false;
  if (pos + 1 < text.size() && chars::is_ascii_upper(static_cast<unsigned char>(text[pos + 1]))) return true;
  return pos >= 3 && text[pos - 2] == '.' && chars::is_ascii_upper(static_cast<unsigned char>(text[pos - 3]));
}

bool starts_with_capital(std::string_view s) noexcept {
  auto c = at(s, 0);
  return c && is_capital_initial(c->cp);
}

// Letters and "&" form the run, so "R&D" is read whole. Nothing is returned when `pos` is inside a
// character or no such character stands there.
std::optional<std::string_view> letter_run_at(std::string_view text, std::size_t pos) noexcept {
  if (!chars::boundary(text, pos)) return std::nullopt;
  std::size_t end = pos;
  while (auto c = at(text, end)) {
    if (!(c->cp == '&' || vk::text::is_alphabetic_letter(c->cp))) break;
    end += c->len;
  }
  if (end == pos) return std::nullopt;
  return text.substr(pos, end - pos);
}

// A token joins clauses in two cases: it is a listed "and" word with a comma or semicolon before
// it, or it is the middle of a listed three-word phrase whose outer words stand around it. Failing
// the first case does not settle the matter; the phrases are still tried.
bool is_clause_connector(std::string_view text, const TextWord& token, const LegalFormData& data) {
  if (in_set(data.and_connector_words, token.text)) {
    std::size_t p = token.start;
    while (auto c = before(text, p)) {
      if (!is_name_blank(c->cp)) {
        if (c->cp == ',' || c->cp == ';') return true;
        break;
      }
      p -= c->len;
    }
  }
  if (data.leading_clause_phrases.empty()) return false;
  std::array<std::string_view, 3> words;
  std::string token_buffer;
  const std::string_view token_lower = lowercase_when_uppercase(token.text, token_buffer);
  // Whether `phrase` has three words, the middle one the token (its words
  // then in `words`). A phrase whose middle word is the token holds its
  // lowercase form: the others are passed over without being split.
  const auto token_in_middle = [&](const std::string& phrase) {
    return phrase.find(token_lower) != std::string::npos && split_ws(phrase, words) == 3 && token_lower == words[1];
  };
  // Most connectors are the middle word of no phrase: the words around the
  // token are read only for one that is.
  const auto& phrases = data.leading_clause_phrases;
  if (std::none_of(phrases.begin(), phrases.end(), token_in_middle)) return false;
  auto previous = word_before(text, token.start);
  if (!previous) return false;
  anchored_text::WordTokenizer after{text, text.size(), token.end};
  auto next = anchored_text::next_word_token(after);
  if (!next) return false;
  // The phrases are split again here because `words` holds only the last one that was split, and
  // several phrases may share the same middle word.
  for (const std::string& phrase : phrases) {
    if (token_in_middle(phrase) && lower_equals(previous->text, words[0]) && lower_equals(next->text, words[2])) {
      return true;
    }
  }
  return false;
}

// Tells whether the last word before `pos` comes after a capital and a period. For "J. Nova" with
// `pos` at its end, the word starts at 3, the blank is skipped, and the "." at 1 follows "J". In
// "Dr. Nova" the letter before the period is lowercase, so the answer is false.
bool follows_initial(std::string_view text, std::size_t pos) noexcept {
  if (pos > text.size() || !chars::boundary(text, pos)) return false;
  // Looking back 32 bytes at most bounds the cost. The window may open in the middle of a
  // character, which last_word_before copes with by passing over bytes that do not decode.
  const std::size_t window_start = pos >= 32 ? pos - 32 : 0;
  const std::string_view window = text.substr(window_start, pos - window_start);
  std::size_t p = window.size();
  while (auto c = before(window, p)) {
    if (!is_name_blank(c->cp)) break;
    p -= c->len;
  }
  auto word = last_word_before(window, p);
  if (!word) return false;
  std::size_t q = word->start;
  while (q > 0) {
    auto c = before(window, q);
    if (!c || !is_name_blank(c->cp)) break;
    q -= c->len;
  }
  if (q < 2) return false;  // the window start, or no room for a capital before the "."
  if (window[q - 1] != '.') return false;
  auto capital = before(window, q - 1);
  return capital && is_upper_letter(capital->cp);
}

std::string_view trim_commas(std::string_view s) noexcept {
  while (!s.empty() && s.front() == ',') s.remove_prefix(1);
  while (!s.empty() && s.back() == ',') s.remove_suffix(1);
  return s;
}

// The length is compared in bytes of the decoded character, so a capital that takes two bytes,
// such as "É", passes as well.
bool is_single_capital(std::string_view s) noexcept {
  auto c = at(s, 0);
  return c && c->len == s.size() && is_upper_letter(c->cp);
}

// Something must follow the capital: "J Nova" and "J, Nova" pass, while "J" alone and "J." do not.
bool starts_with_lone_capital(std::string_view s) noexcept {
  auto c = at(s, 0);
  if (!c || !is_upper_letter(c->cp)) return false;
  auto next = at(s, c->len);
  return next && (is_name_blank(next->cp) || next->cp == ',');
}

// Skips back over anything that is not a letter or apostrophe, digits and line feeds included,
// before it reads the word. word_before is the stricter counterpart that steps over whitespace
// only.
std::optional<TextWord> last_word_before(std::string_view text, std::size_t end) noexcept {
  if (end > text.size()) return std::nullopt;
  const auto word_char = [](char32_t c) { return c == '\'' || c == 0x2019 || vk::text::is_alphabetic_letter(c); };
  std::size_t p = end;
  while (p > 0) {
    auto c = before(text, p);
    if (!c) {
      --p;  // an ill-formed byte is no word character
      continue;
    }
    if (word_char(c->cp)) break;
    p -= c->len;
  }
  std::size_t start = p;
  while (start > 0) {
    auto c = before(text, start);
    if (!c || !word_char(c->cp)) break;
    start -= c->len;
  }
  if (start == p) return std::nullopt;
  return TextWord{text.substr(start, p - start), start, p};
}

// Reads the word directly before `end`, with whitespace between them allowed but no line feed and
// no punctuation. "&" belongs to the word here and apostrophes do not, the reverse of
// last_word_before.
std::optional<TextWord> word_before(std::string_view text, std::size_t end) noexcept {
  if (end > text.size()) return std::nullopt;
  std::size_t p = end;
  while (auto c = before(text, p)) {
    if (!is_whitespace(c->cp)) break;
    // The line feed counts as whitespace too, so it has to be caught before the step back, or the
    // word would be taken from the line above.
    if (c->cp == '\n') return std::nullopt;
    p -= c->len;
  }
  std::size_t start = p;
  while (auto c = before(text, start)) {
    if (!(c->cp == '&' || vk::text::is_alphabetic_letter(c->cp))) break;
    start -= c->len;
  }
  if (start == p) return std::nullopt;
  return TextWord{text.substr(start, p - start), start, p};
}

namespace {

bool all_upper_letters(std::string_view s) noexcept {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = at(s, i);
    if (!c || !is_upper_letter(c->cp) || !vk::text::is_alphabetic_letter(c->cp)) return false;
    i += c->len;
  }
  return true;
}

// R is capitals, or dot-separated pieces of capitals ("U.S.A.").
bool is_upper_initialism(std::string_view r) noexcept {
  while (!r.empty() && r.back() == '.') r.remove_suffix(1);
  if (r.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = r.find('.', start);
    const std::string_view piece = r.substr(start, dot == std::string_view::npos ? r.npos : dot - start);
    // An empty piece fails as well, so two periods in a row inside the run, as in "U..S", are
    // refused. Periods at the end were already removed.
    if (!all_upper_letters(piece)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

// Returns true at the first line feed that a name cannot run across, and false when there is none.
// Each line feed is judged by the last character before it that is not a name blank, `b`, and by
// the text after it, `r`. On a blank line `b` stays empty, so neither the comma nor the period
// case applies.
bool has_breaking_line_feed(std::string_view text, const LegalFormData& data) {
  for (std::size_t q = text.find('\n'); q != std::string_view::npos; q = text.find('\n', q + 1)) {
    std::optional<char32_t> b;
    for (std::size_t p = q; p > 0;) {
      auto c = before(text, p);
      if (!c) break;
      if (c->cp == '\n') break;
      if (!is_name_blank(c->cp)) {
        b = c->cp;
        break;
      }
      p -= c->len;
    }
    // `r` runs to the end of the text, not just of the line. The period case below therefore
    // passes only if everything left is an initialism, as in "Acme Corp.", a line feed and
    // "U.S.A.".
    const std::string_view r = trim_name_blanks(text.substr(q + 1));
    bool passed = false;
    if (b == U',') {
      // After a comma, a capital at the start of the next line is enough to carry the name on.
      passed = starts_with_capital(r) || line_continues_name(text, q, data);
    } else {
      passed = line_continues_name(text, q, data);
    }
    if (!passed && b == U'.' && is_upper_initialism(r)) passed = true;
    if (!passed) return true;
  }
  return false;
}

// ---------------------------------------------------------------- preceding name word

namespace {

// The text may still hold character references, so the apostrophe of a possessive is recognized in
// each of these spellings; the last one is U+2019 in UTF-8.
constexpr std::array<std::string_view, 6> kApostropheForms = {"&apos;", "&rsquo;", "&#39;", "&#8217;", "'",
                                                              "\xE2\x80\x99"};
// Each of them ends with ";", which find_preceding_name_word reads first.
constexpr std::array<std::string_view, 6> kQuoteReferences = {"&quot;", "&#34;", "&#x22;",
                                                              "&ldquo;", "&rdquo;", "&lsquo;"};
// An entry without the ";" would never be compared, because the caller tests that byte first. The
// build fails instead.
static_assert(std::all_of(kQuoteReferences.begin(), kQuoteReferences.end(),
                          [](std::string_view q) { return q.ends_with(';'); }));

bool is_step_over(char32_t c) noexcept { return is_name_blank(c) || c == ',' || c == ';'; }

// The period, hyphen and "&" belong to the word, so "J.P." and "A&B" are each read back as one
// word.
bool is_name_word_char(char32_t c) noexcept {
  return c == '&' || c == '\'' || c == '-' || c == '.' || c == 0x2019 || vk::text::is_alphanumeric_char(c);
}

// is_name_word_char of an ASCII byte.
bool is_ascii_name_word_byte(char b) noexcept {
  // Must accept the same ASCII characters as is_name_word_char: the backward read uses one or the
  // other depending on the byte, and a difference would cut words in the wrong place.
  return b == '&' || b == '\'' || b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
         (b >= 'a' && b <= 'z');
}

// [start, end) of the line that ends at the line feed q (or at q = size).
std::size_t line_start_before(std::string_view text, std::size_t q) noexcept {
  // The search starts at q - 1 so that the line feed at `q` itself is not found. With `q` at 0
  // that would wrap around, hence the separate case.
  const std::size_t nl = q == 0 ? std::string_view::npos : text.rfind('\n', q - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

bool has_digit_or_numeric(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    auto c = at(s, i);
    if (!c) {
      ++i;
      continue;
    }
    // ASCII is settled by the range test, and the Unicode lookup is made only for characters above
    // it.
    if ((c->cp >= '0' && c->cp <= '9') || (c->cp >= 0x80 && vu::is_numeric(c->cp))) return true;
    i += c->len;
  }
  return false;
}

bool has_lowercase_letter(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    auto c = at(s, i);
    if (!c) {
      ++i;
      continue;
    }
    if (is_lower_letter(c->cp)) return true;
    i += c->len;
  }
  return false;
}

// Continue lets the backward search cross the line feed; Stop means that the name does not reach
// into the line above.
enum class LineVerdict { Continue, Stop };

// Some role head or company suffix word is a whole word of `lower`
// (contains_whole_word): the spans of `lower` that start and end at word
// edges, up to the longest such word, are looked up.
bool holds_heading_word(std::string_view lower, const LegalFormData& data) {
  const WordSet& words = data.heading_words;
  if (words.empty()) return false;
  for (std::size_t p = 0; p < lower.size(); ++p) {
    // A listed word, well-formed UTF-8, never starts at a continuation byte.
    if ((static_cast<unsigned char>(lower[p]) & 0xC0) == 0x80) continue;
    // Two bytes no listed word opens with settle most positions, so a line
    // of digits or punctuation costs no lookups; the last byte is paired
    // with a zero byte, which every one-byte word's bits include.
    const std::size_t second = p + 1 < lower.size() ? static_cast<unsigned char>(lower[p + 1]) : 0;
    // The index packs two bytes into one number: "co" is 0x63 and 0x6F, so bit 0x636F is tested. A
    // set bit only allows the lookups below, which decide.
    if (!data.heading_word_pairs.test(std::size_t{static_cast<unsigned char>(lower[p])} << 8 | second)) continue;
    if (auto left = before(lower, p); p > 0 && left && vk::text::is_alphabetic_letter(left->cp)) continue;
    const std::size_t last = std::min(lower.size(), p + data.longest_heading_word);
    for (std::size_t e = p + 1; e <= last; ++e) {
      // Only a letter next to the word spoils its edge; a digit or punctuation mark does not. At
      // the end of the line nothing decodes, and that counts as an edge.
      if (auto right = at(lower, e); right && vk::text::is_alphabetic_letter(right->cp)) continue;
      if (words.contains(lower.substr(p, e - p))) return true;
    }
  }
  return false;
}

// Decides whether a name may reach back across the line feed at `q`. The rules are tried in order:
// A can only allow, and otherwise passes the question on; B decides alone once a fitting heading
// is found; C has the last word.
LineVerdict line_rule(std::string_view text, std::size_t q, bool first_step, const LegalFormData& data) {
  const std::size_t l1_start = line_start_before(text, q);
  const std::string_view l1 = trim_ws(text.substr(l1_start, q - l1_start));
  // Rule A: a comma-ended list line.
  if (l1.ends_with(',')) {
    // A digit or a colon, ASCII or full-width, rules the line out as a list of names. One with "&"
    // continues on the first step only. Otherwise three or more single words with a lowercase
    // letter are needed: "Alpha, Beta, Gamma," has three and continues, while "Alpha, Beta," has
    // two and goes on to rule B.
    const std::string_view c = trim_end_ws(l1.substr(0, l1.size() - 1));
    if (!has_digit_or_numeric(c) && c.find(':') == c.npos && c.find("\xEF\xBC\x9A") == c.npos) {
      if (c.find('&') != c.npos) {
        if (first_step) return LineVerdict::Continue;
      } else {
        std::size_t parts = 0;
        bool all_words = true;
        std::size_t start = 0;
        // `start` may equal the size, which yields one last empty part that is not counted. The
        // step past the final comma position then ends the loop.
        while (start <= c.size()) {
          std::size_t comma = c.find(',', start);
          if (comma == c.npos) comma = c.size();
          const std::string_view part = trim_ws(c.substr(start, comma - start));
          if (!part.empty()) {
            ++parts;
            if (has_whitespace(part) || !has_lowercase_letter(part)) all_words = false;
          }
          start = comma + 1;
        }
        if (parts >= 3 && all_words) return LineVerdict::Continue;
      }
    }
  }
  // Rule B: after a blank line, below a heading with a role head or a
  // company word.
  if (l1_start == 0) return LineVerdict::Stop;
  const std::size_t prev_end = l1_start - 1;  // the line feed that ends the line before
  const std::size_t prev_start = line_start_before(text, prev_end);
  // Text on the line directly above stops the search here, so rule C too is reached only below a
  // blank line.
  if (!trim_ws(text.substr(prev_start, prev_end - prev_start)).empty()) return LineVerdict::Stop;
  std::optional<std::string_view> heading;
  // Climbs over further blank lines to the nearest one with text. `end` moves to the start of each
  // line passed, so it shrinks every time and ends at 0 if no heading exists.
  for (std::size_t end = prev_start; end > 0;) {
    const std::size_t nl = end - 1;
    const std::size_t start = line_start_before(text, nl);
    const std::string_view line = trim_ws(text.substr(start, nl - start));
    if (!line.empty()) {
      heading = line;
      break;
    }
    end = start;
  }
  if (heading) {
    std::string buffer;
    const std::string_view lower = lowercase_when_uppercase(*heading, buffer);
    if (holds_heading_word(lower, data)) {
      return line_continues_name(text, q, data) ? LineVerdict::Continue : LineVerdict::Stop;
    }
  }
  // Rule C: a short all-capitals line above an all-capitals word.
  if (l1.empty() || has_whitespace(l1)) return LineVerdict::Stop;
  // Only letters are counted, and each must be a capital; digits and punctuation pass without
  // counting. "A.B." has two letters and qualifies, while a line of one letter or of six does not.
  std::size_t letters = 0;
  for (std::size_t i = 0; i < l1.size();) {
    auto c = at(l1, i);
    if (!c) return LineVerdict::Stop;
    if (vk::text::is_alphabetic_letter(c->cp)) {
      if (!is_upper_letter(c->cp)) return LineVerdict::Stop;
      ++letters;
    }
    i += c->len;
  }
  if (letters < 2 || letters > 5) return LineVerdict::Stop;
  const std::string_view after = text.substr(q + 1);
  std::string_view next;
  {
    // The next word is searched across any whitespace, line feeds included. The call to
    // line_continues_name at the end still refuses a line feed that is followed directly by
    // another.
    std::size_t i = leading_whitespace_bytes(after);
    std::size_t j = i;
    while (auto c = at(after, j)) {
      if (is_whitespace(c->cp)) break;
      j += c->len;
    }
    next = after.substr(i, j - i);
  }
  while (!next.empty() && (next.back() == ',' || next.back() == '.' || next.back() == ':' || next.back() == ';')) {
    next.remove_suffix(1);
  }
  if (next.empty()) return LineVerdict::Stop;
  bool has_letter = false;
  for (std::size_t i = 0; i < next.size();) {
    auto c = at(next, i);
    if (!c) return LineVerdict::Stop;
    if (vk::text::is_alphabetic_letter(c->cp)) {
      if (!is_upper_letter(c->cp)) return LineVerdict::Stop;
      has_letter = true;
    }
    i += c->len;
  }
  if (!has_letter) return LineVerdict::Stop;
  return line_continues_name(text, q, data) ? LineVerdict::Continue : LineVerdict::Stop;
}

}  // namespace

// Same search without a memo to carry over, for callers that ask about a single position.
std::optional<TextWord> find_preceding_name_word(std::string_view text, std::size_t pos, bool first_step,
                                                 const LegalFormData& data) {
  NameWordRunMemo none;
  return find_preceding_name_word(text, pos, first_step, data, none);
}

// Returns the word before `pos` with its byte range, after stepping over separators, permitted
// line feeds and a short group of capitals in parentheses. `first_step` tells that this is the
// first word sought, which loosens the rules for "&" lines and parentheses. The memo stores
// offsets, so one memo must serve one text only.
std::optional<TextWord> find_preceding_name_word(std::string_view text, std::size_t pos, bool first_step,
                                                 const LegalFormData& data, NameWordRunMemo& memo) {
  if (pos == 0 || pos > text.size() || !chars::boundary(text, pos)) return std::nullopt;
  std::size_t cur = pos;
  bool possessive = false;
  // When `pos` is at the "s" of a possessive, the apostrophe is dropped as well. In "Acme's Ltd"
  // with `pos` 5, the form "'" is found, `cur` becomes 4 and the word is "Acme".
  if (pos < text.size() && (text[pos] == 's' || text[pos] == 'S')) {
    auto next = at(text, pos + 1);
    if (next && is_name_blank(next->cp)) {
      const std::string_view head = text.substr(0, pos);
      for (std::string_view form : kApostropheForms) {
        if (head.ends_with(form)) {
          cur = pos - form.size();
          if (cur == 0) return std::nullopt;
          possessive = true;
          break;
        }
      }
    }
  }
  // Every quote reference ends with ";": any other byte before `pos`
  // settles the test without comparing the references.
  if (!possessive && text[pos - 1] == ';') {
    // A quotation mark ends the search. Without this test the ";" would be stepped over and
    // "&quot" returned as if it were a name word.
    const std::string_view head = text.substr(0, pos);
    for (std::string_view quote : kQuoteReferences) {
      if (head.ends_with(quote)) return std::nullopt;
    }
  }
  while (true) {
    if (cur == 0) return std::nullopt;
    auto c = before(text, cur);
    if (!c) return std::nullopt;
    if (is_step_over(c->cp)) {
      cur -= c->len;
      if (cur == 0) return std::nullopt;
      continue;
    }
    if (c->cp == '\n') {
      const std::size_t q = cur - 1;
      if (line_rule(text, q, first_step, data) == LineVerdict::Stop) return std::nullopt;
      cur = q;
      continue;
    }
    // Steps over two or three ASCII capitals in parentheses, with blanks and periods allowed after
    // each. From the "I" of "Acme (U.S.) Inc", the walk meets "S", then "U", then "(" right before
    // it, so `cur` lands on 5 and the search goes on to "Acme". Anything else inside ends the
    // search without a word.
    if (c->cp == ')') {
      if (!first_step) return std::nullopt;
      std::size_t i = cur - 1;
      std::size_t capitals = 0;
      while (true) {
        const std::size_t unskipped = i;
        while (auto s = before(text, i)) {
          if (!(is_name_blank(s->cp) || s->cp == '.')) break;
          i -= s->len;
        }
        auto d = before(text, i);
        if (!d) return std::nullopt;
        if (chars::is_ascii_upper(d->cp)) {
          if (++capitals > 3) return std::nullopt;
          i -= 1;
          continue;
        }
        // The skipped characters follow a letter; "(" comes right before the first one.
        if (d->cp == '(' && capitals >= 2 && i == unskipped) {
          cur = i - 1;
          break;
        }
        return std::nullopt;
      }
      continue;
    }
    break;
  }
  // Reading back is a function of the position alone: once it reaches the
  // memo's end it goes on to the memo's start. `start` stays on a character
  // boundary, so an ASCII byte before it is a whole character, tested as a
  // byte; other characters are decoded.
  std::size_t start = cur;
  while (start != memo.end) {
    if (start > 0 && static_cast<unsigned char>(text[start - 1]) < 0x80) {
      if (!is_ascii_name_word_byte(text[start - 1])) break;
      --start;
      continue;
    }
    auto c = before(text, start);
    if (!c || !is_name_word_char(c->cp)) break;
    start -= c->len;
  }
  if (start == memo.end) start = memo.start;
  // The memo is replaced only by a run that ends later, so it pays off when positions are asked in
  // rising order. In "Acme-Nova", a memo from 4 back to 0 lets a read from 9 stop at 4 and take 0
  // as its start.
  if (memo.end == std::string_view::npos || cur > memo.end) memo = NameWordRunMemo{cur, start};
  if (start == cur) return std::nullopt;
  return TextWord{text.substr(start, cur - start), start, cur};
}

// True when the line ending at `q` is a single capitalized word that is no heading or role and the
// next line goes on with a capitalized word. Digits, "&", commas and colons in the line rule it
// out; periods and semicolons at its end are ignored.
bool line_continues_name(std::string_view text, std::size_t q, const LegalFormData& data) {
  if (q >= text.size() || text[q] != '\n') return false;
  const std::size_t start = line_start_before(text, q);
  const std::string_view line = trim_ws(text.substr(start, q - start));
  if (line.empty() || has_digit_or_numeric(line) || line.find_first_of("&,:") != line.npos ||
      line.find("\xEF\xBC\x9A") != line.npos || has_whitespace(line)) {
    return false;
  }
  std::string_view w = line;
  while (!w.empty() && (w.back() == ';' || w.back() == '.')) w.remove_suffix(1);
  // Without a list of boundary headings, a heading cannot be told from a name, so no line is taken
  // to continue.
  if (!is_capitalized_word(w) || data.boundary_heading_words.empty()) return false;
  std::string buffer;
  const std::string_view lower = lowercase_when_uppercase(w, buffer);
  if (data.role_heads.contains(lower) || data.boundary_heading_words.contains(lower) ||
      data.structural_single_cap_prefixes.contains(lower)) {
    return false;
  }
  // Two line feeds in a row separate paragraphs. This must come before the trimming below, which
  // skips line feeds and would take the word from beyond the gap.
  if (q + 1 < text.size() && text[q + 1] == '\n') return false;
  const std::string_view rest = trim_start_blanks(text.substr(q + 1));
  std::size_t end = 0;
  while (auto c = at(rest, end)) {
    if (is_whitespace(c->cp)) break;
    end += c->len;
  }
  return is_capitalized_word(trim_end_chars(rest.substr(0, end), ',', ';', '.'));
}

// Stricter than starts_with_capital: the first letter must be a true capital, and the rest may
// hold only cased letters, apostrophes and hyphens. A period or comma makes it fail, so callers
// strip those first. A single capital passes.
bool is_capitalized_word(std::string_view w) noexcept {
  auto first = at(w, 0);
  if (!first || !is_upper_letter(first->cp)) return false;
  for (std::size_t i = first->len; i < w.size();) {
    auto c = at(w, i);
    if (!c) return false;
    if (!(is_upper_letter(c->cp) || is_lower_letter(c->cp) || c->cp == '\'' || c->cp == '-' || c->cp == 0x2019)) {
      return false;
    }
    i += c->len;
  }
  return true;
}

// A hit counts only if no letter touches it on either side; digits may. After a failed hit the
// search resumes one byte on: "co" in "taco co" is refused at 2, because "a" stands before it, and
// accepted at 5.
bool contains_whole_word(std::string_view haystack, std::string_view needle) noexcept {
  if (needle.empty()) return false;
  for (std::size_t p = haystack.find(needle); p != haystack.npos; p = haystack.find(needle, p + 1)) {
    auto left = before(haystack, p);
    if (p > 0 && left && vk::text::is_alphabetic_letter(left->cp)) continue;
    auto right = at(haystack, p + needle.size());
    if (right && vk::text::is_alphabetic_letter(right->cp)) continue;
    return true;
  }
  return false;
}

// Beyond ASCII whitespace only the two no-break spaces U+00A0 and U+202F are removed; other
// Unicode spaces stay.
std::string_view trim_start_blanks(std::string_view s) noexcept {
  std::size_t i = 0;
  while (auto c = at(s, i)) {
    if (!(is_blank(c->cp) || c->cp == 0xA0 || c->cp == 0x202F)) break;
    i += c->len;
  }
  return s.substr(i);
}

// Works on single bytes, so the three characters must be ASCII; a byte above that range could cut
// a longer character apart.
std::string_view trim_end_chars(std::string_view s, char a, char b, char c) noexcept {
  while (!s.empty() && (s.back() == a || s.back() == b || s.back() == c)) s.remove_suffix(1);
  return s;
}

}  // namespace vk::core::legal_form_text
