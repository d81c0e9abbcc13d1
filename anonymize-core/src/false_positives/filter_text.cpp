/*
 * Answers yes-or-no and extraction questions about UTF-8 text: whether it holds or ends with a
 * listed phrase, which line surrounds a span, what number closes it. Lists are compared with
 * lowercased text byte for byte, so their entries must themselves be lowercase. Scans step by
 * whole characters with char_at, or backwards with char_before, and the views handed back point
 * into the caller's text, which must outlive them. StreetPhraseSuffixes prepares one text in its
 * constructor and then answers contains_street_phrase for suffixes of it; it keeps a cursor
 * between questions, so rising offsets are cheapest.
 */
#include <vk/core/filter_text.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include <vk/text/byte_pairs.hpp>
#include <vk/text/letters.hpp>

#include "char_classes.hpp"
#include "line_index.hpp"
#include "rules.hpp"

namespace vk::core {
namespace {

using fp::char_at;
using fp::char_before;

// The two boundary sets differ on purpose of use: '.' and '/' close a phrase but do not open one.
// In "st/road" the phrase "st" is bounded, while "road" is not, because '/' stands on its left.
bool is_left_phrase_boundary(char32_t cp) noexcept {
  return fp::is_space(cp) || cp == '(' || cp == ',' || cp == '[';
}
bool is_right_phrase_boundary(char32_t cp) noexcept {
  return fp::is_space(cp) || cp == ')' || cp == ',' || cp == '.' || cp == '/' || cp == ']';
}

// True when the lowercase form of a text ends with `entry` and the entry
// stands alone: the whole text, or preceded by a character that `before_ok`
// accepts (asked of no character whose case maps to another class).
template <class BeforeOk>
bool lowercase_ends_with_word(fp::LowercaseForm& lowered, std::string_view entry, BeforeOk before_ok) {
  // The size test must come before the subtraction, which would wrap for an entry longer than the
  // text. An empty entry passes ends_with, so its answer rests on the last character of the text,
  // or is true for an empty text.
  const std::string_view bytes = lowered.bytes();
  if (entry.size() > bytes.size() || !lowered.ends_with(entry)) return false;
  const std::size_t at = bytes.size() - entry.size();
  if (at == 0) return true;
  return before_ok(char_before(bytes, at).cp);
}

// Apostrophes, hyphens and dots count as part of a word, so count_words takes "J.-P. O'Neil" as 2
// words. A hyphen between spaces is a word of its own: "a - b" gives 3.
bool is_count_word_char(char32_t cp) noexcept {
  return vk::text::is_alphanumeric_char(cp) || cp == '\'' || cp == '-' || cp == '.' || cp == 0x2019;
}

std::vector<std::string_view> split_space(std::string_view text) { return fp::runs_of(text, fp::is_not_space); }

// True for an empty text as well, so a caller that needs at least one digit has to test for
// emptiness itself.
bool is_ascii_digits(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The binary search relies on `words` being sorted by plain byte order, the order std::less gives
// strings. Case matters here; sorted_contains_lowercase is the variant that lowers the word first.
bool sorted_contains(const SortedWords& words, std::string_view word) noexcept {
  return std::binary_search(words.begin(), words.end(), word, std::less<>{});
}

// Returns a value to compare against lowercase lists, not a flag: the view of `text` itself when
// it has no uppercase letter, else an owned lowercase copy. The variant must stay alive while a
// view of that copy is in use.
std::variant<std::string_view, std::string> has_uppercase_letter(std::string_view text) {
  if (fp::any_char(text, fp::is_upper_letter)) return unicode::to_lowercase(text);
  return text;
}

std::string lowercase_text(std::string_view text) { return unicode::to_lowercase(text); }

bool sorted_contains_lowercase(const SortedWords& words, std::string_view word) {
  // The rules ask this of every name, mostly short and ASCII, and a heap
  // copy per question cost more than the search.
  return with_lowercase_form(word, [&](std::string_view lowered) { return sorted_contains(words, lowered); });
}

// `lists` is a bit mask of the lists to ask, and the result holds the bits of those that contain
// the lowercased word. The prepared index answers for all lists at once and is masked afterwards;
// without it, each requested list costs one binary search.
std::uint16_t FilterWordLookup::lists_of_lowercase(std::string_view word, std::uint16_t lists) const {
  if (words_ != nullptr) return words_->lists_of_lowercase(word) & lists;
  std::uint16_t found = 0;
  for (const FilterWords::List list : FilterWords::kLists) {
    if ((lists & list) != 0 && sorted_contains_lowercase(FilterWords::list_of(sets_, list), word)) found |= list;
  }
  return found;
}

// Tests the end of the text against number_abbrev_prefixes, not the whole text against a list. The
// helper is built anew on each call and walks every entry, so a caller with many texts does better
// to keep one NumberAbbreviations.
bool is_listed_word(std::string_view text, const FilterSets& sets) { return fp::NumberAbbreviations(sets).ends(text); }

// Gathers what ends() needs to reject a text cheaply: the longest entry, the ASCII bytes that
// entries end with, and whether an empty entry exists. Entries ending in a non-ASCII character get
// no mark, as a text that ends in ASCII cannot match them.
fp::NumberAbbreviations::NumberAbbreviations(const FilterSets& sets) : sets_(sets) {
  for (const std::string& entry : sets.number_abbrev_prefixes) {
    longest_ = std::max(longest_, entry.size());
    if (entry.empty()) {
      any_empty_ = true;
    } else if (static_cast<unsigned char>(entry.back()) < 0x80) {
      ends_with_ascii_[static_cast<unsigned char>(entry.back())] = true;
    }
  }
}

bool fp::NumberAbbreviations::ends(std::string_view text) const {
  const std::string_view trimmed = fp::trim_end_space(text);
  // A text that ends in an ASCII character ends its lowercase form with
  // that character lowered: an entry must end with that byte (and an empty
  // entry may stand after anything). Most texts before a number are ruled
  // out here without lowercasing their end.
  if (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) < 0x80) {
    const char c = trimmed.back();
    const char last = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!any_empty_ && !ends_with_ascii_[static_cast<unsigned char>(last)]) return false;
  }
  // Only the tail that the longest entry can reach is lowercased. With an entry "nr.", the text
  // "siehe Nr. " matches after trimming, since a space precedes the entry, while "xnr." does not.
  fp::LowercaseForm lowered(fp::suffix_test_tail(trimmed, longest_));
  for (const std::string& entry : sets_.number_abbrev_prefixes) {
    if (lowercase_ends_with_word(lowered, entry, [](char32_t cp) { return fp::is_space(cp) || cp == '('; })) {
      return true;
    }
  }
  return false;
}

// Gives "Berg" for "Berg-12". A text that does not start with a letter yields none, so a returned
// view is never empty.
std::optional<std::string_view> leading_letter_run(std::string_view text) noexcept {
  std::size_t end = 0;
  while (end < text.size()) {
    const auto d = char_at(text, end);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    end += d.len;
  }
  if (end == 0) return std::nullopt;
  return text.substr(0, end);
}

// Compares exact bytes, so both arguments must already be in the same case. In "main street." the
// phrase "street" is found at 5, with a space on its left and '.' on its right; in "main streets"
// the 's' after it rejects it.
bool contains_bounded_phrase(std::string_view text, std::string_view phrase) noexcept {
  if (phrase.empty()) return false;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t at = text.find(phrase, from);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + phrase.size();
    const bool left = at == 0 || is_left_phrase_boundary(char_before(text, at).cp);
    const bool right = after >= text.size() || is_right_phrase_boundary(char_at(text, after).cp);
    if (left && right) return true;
    // The search resumes after the whole rejected occurrence, so one that overlaps it is not
    // tried. StreetPhraseSuffixes builds its `next` links to reproduce exactly this step; the two
    // must change together.
    from = after;
  }
  return false;
}

bool contains_street_phrase(std::string_view text, const FilterSets& sets) {
  const std::string lowered = lowercase_text(text);
  // The pair filter spares a full search for entries whose bytes cannot all be there. It may only
  // say no when the entry is certainly absent, or a phrase would be missed.
  const vk::text::BytePairFilter pairs(lowered);
  for (const std::string& entry : sets.street_types)
    if (pairs.may_contain(entry) && contains_bounded_phrase(lowered, entry)) return true;
  for (const std::string& entry : sets.address_component_terms)
    if (pairs.may_contain(entry) && contains_bounded_phrase(lowered, entry)) return true;
  return false;
}

namespace {

std::size_t utf8_length(char32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

constexpr char32_t kCapitalSigma = 0x03A3;

// Byte length of the lowercase form of the character at the start of `text`
// with its own byte length. Every character but the capital sigma
// lowercases on its own; the sigma's two forms are both two bytes long.
std::pair<std::size_t, std::size_t> lowered_length_at(std::string_view text, std::size_t pos, std::u32string& mapped) {
  const auto d = char_at(text, pos);
  if (d.cp < 0x80) return {1, d.len};
  if (d.cp == kCapitalSigma) return {2, d.len};
  mapped.clear();
  unicode::full_lower(d.cp, mapped);
  std::size_t length = 0;
  for (char32_t c : mapped) length += utf8_length(c);
  return {length, d.len};
}

}  // namespace

// Records every occurrence of every phrase in the lowercase text once, with enough about its
// boundaries that contains_from needs a binary search per phrase instead of lowercasing and
// scanning each suffix again.
StreetPhraseSuffixes::StreetPhraseSuffixes(std::string_view text, const FilterSets& sets)
    : text_(text), sets_(sets), lowered_(lowercase_text(text)) {
  std::size_t lowered = 0;
  std::u32string mapped;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [length, bytes] = lowered_length_at(text, pos, mapped);
    lowered += length;
    pos += bytes;
  }
  // The offsets are usable only if the per-character lengths add up to the real lowercase length;
  // otherwise contains_from falls back to a direct scan. Lengths can change: U+0130 takes 2 bytes
  // and lowercases to 3. The size limit keeps the 32-bit casts below lossless.
  usable_ = lowered == lowered_.size() && lowered_.size() < std::numeric_limits<std::uint32_t>::max();
  if (!usable_) return;
  auto add = [&](const std::string& entry) {
    if (entry.empty()) return;
    Phrase phrase;
    phrase.length = entry.size();
    std::vector<std::uint8_t> bounded;
    // Steps by one byte, not by the phrase length, because a suffix may start between two
    // overlapping occurrences and then meets the later one first.
    for (std::size_t at = lowered_.find(entry); at != std::string::npos; at = lowered_.find(entry, at + 1)) {
      const std::size_t after = at + entry.size();
      const bool left = at == 0 || is_left_phrase_boundary(char_before(lowered_, at).cp);
      const bool right = after >= lowered_.size() || is_right_phrase_boundary(char_at(lowered_, after).cp);
      phrase.at.push_back(static_cast<std::uint32_t>(at));
      phrase.right.push_back(right);
      bounded.push_back(left && right);
    }
    const std::size_t n = phrase.at.size();
    if (n == 0) return;
    phrase.next.resize(n);
    // next[k] is the first occurrence that starts at or after the end of occurrence k, or n if
    // there is none. Offsets ascend, so j only moves forward and the pass is linear.
    for (std::size_t k = 0, j = 0; k < n; ++k) {
      while (j < n && phrase.at[j] < phrase.at[k] + entry.size()) ++j;
      phrase.next[k] = static_cast<std::uint32_t>(j);
    }
    phrase.chain.resize(n);
    // chain[k] tells whether a scan that first meets occurrence k ends in a match. It runs
    // backwards because next[k] is larger than k. For "a a" in "ba a a" the occurrences are 1 and
    // 3: chain is true for 3, but false for 1, whose 'b' spoils the left side and whose scan
    // resumes at 4.
    for (std::size_t k = n; k-- > 0;) {
      phrase.chain[k] = bounded[k] || (phrase.next[k] < n && phrase.chain[phrase.next[k]]);
    }
    phrases_.push_back(std::move(phrase));
  };
  for (const std::string& entry : sets.street_types) add(entry);
  for (const std::string& entry : sets.address_component_terms) add(entry);
}

// `from` must be the start of a character, since the cursor advances by whole characters and would
// otherwise stop past it. The call changes the cursor, so one object cannot serve two threads at
// once.
bool StreetPhraseSuffixes::contains_from(std::size_t from) {
  // The suffix lowercases to the end of the whole lowercase text unless its
  // first character is a capital sigma or a character that lets a later
  // sigma look back past it; a cased letter that is not a sigma stops that
  // look-back.
  if (from >= text_.size()) return false;
  const char32_t first = char_at(text_, from).cp;
  // A final capital sigma lowercases differently after a letter than alone: "ΑΣ" gives "ας", but
  // the suffix "Σ" gives "σ". In such cases the suffix is lowercased afresh. At offset 0 the
  // suffix is the whole text, so its first character matters only if it is a sigma.
  if (!usable_ || first == kCapitalSigma || (from > 0 && !fp::is_upper_letter(first) && !fp::is_lower_letter(first))) {
    return contains_street_phrase(text_.substr(from), sets_);
  }
  // The lowercase offset of `from`, walked on from the last question's.
  if (from < cursor_) cursor_ = cursor_lowered_ = 0;
  std::u32string mapped;
  while (cursor_ < from) {
    const auto [length, bytes] = lowered_length_at(text_, cursor_, mapped);
    cursor_lowered_ += length;
    cursor_ += bytes;
  }
  const auto start = static_cast<std::uint32_t>(cursor_lowered_);
  for (const Phrase& phrase : phrases_) {
    const std::size_t n = phrase.at.size();
    // Finds the first occurrence at or after the suffix's start, the one a scan of the suffix
    // would meet first.
    const std::size_t k = std::lower_bound(phrase.at.begin(), phrase.at.end(), start) - phrase.at.begin();
    if (k == n) continue;
    // At the suffix's start an occurrence has its left boundary for free.
    if (phrase.at[k] == start) {
      // Here chain[k] would be too strict, as it also asks for a left boundary in the full text.
      // In "ba a a", the suffix from 1 starts with "a a", which counts although 'b' precedes it.
      if (phrase.right[k] || (phrase.next[k] < n && phrase.chain[phrase.next[k]])) return true;
    } else if (phrase.chain[k]) {
      return true;
    }
  }
  return false;
}

// Matches "Main Street" for an entry "street", but not "Main Street.", because trailing
// punctuation is not removed here.
bool ends_with_street_type(std::string_view text, const FilterSets& sets) {
  std::size_t longest = 0;
  for (const std::string& entry : sets.street_types) longest = std::max(longest, entry.size());
  fp::LowercaseForm lowered(fp::suffix_test_tail(text, longest));
  for (const std::string& entry : sets.street_types) {
    // An empty entry would otherwise match any text that ends in a left boundary, such as a comma.
    if (entry.empty()) continue;
    if (lowercase_ends_with_word(lowered, entry, is_left_phrase_boundary)) return true;
  }
  return false;
}

bool is_address_continuation(std::string_view text, const FilterSets& sets, const OrderedWordSet* place_words) {
  // Short texts, measured in bytes, are accepted before the costly phrase scan is run.
  if (text.size() < 5) return true;
  return is_address_continuation(text, sets, place_words, contains_street_phrase(text, sets));
}

// Takes the answer to contains_street_phrase from the caller, who may already know it. Beyond that
// and the place line, the text must open with a unit designator and a unit number, as "Apt. 4b"
// does if "apt" is listed.
bool is_address_continuation(std::string_view text, const FilterSets& sets, const OrderedWordSet* place_words,
                             bool street_phrase) {
  if (text.size() < 5 || street_phrase) return true;
  if (place_words != nullptr && match_place_line(text, place_words)) return true;
  // Only the first two words count; the text may be long.
  std::vector<std::string_view> words;
  fp::for_each_run(text, fp::is_not_space, [&](std::string_view word) {
    words.push_back(word);
    return words.size() < 2;
  });
  if (words.size() < 2) return false;
  std::string_view unit = words[0];
  while (!unit.empty() && unit.back() == '.') unit.remove_suffix(1);
  if (!sorted_contains_lowercase(sets.unit_designators, unit)) return false;
  std::string_view number = words[1];
  while (!number.empty() && (number.back() == ',' || number.back() == ';')) number.remove_suffix(1);
  if (number.empty()) return false;
  if (number[0] >= '0' && number[0] <= '9') return true;
  // A capital and up to two digits: "B12".
  return number[0] >= 'A' && number[0] <= 'Z' && count_chars(number) <= 3 && is_ascii_digits(number.substr(1));
}

std::uint32_t count_words(std::string_view text) noexcept {
  std::uint32_t words = 0;
  bool inside = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = char_at(text, pos);
    const bool word_char = is_count_word_char(d.cp);
    // Counts at the step from outside a word to inside it, and stops at the largest 32-bit value
    // instead of wrapping to 0.
    if (word_char && !inside && words < std::numeric_limits<std::uint32_t>::max()) ++words;
    inside = word_char;
    pos += d.len;
  }
  return words;
}

std::uint32_t count_chars(std::string_view text) noexcept {
  std::uint32_t chars = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos += char_at(text, pos).len;
    if (chars < std::numeric_limits<std::uint32_t>::max()) ++chars;
  }
  return chars;
}

// The size test keeps a single quote from serving as both ends. Only the outer bytes are compared,
// without balancing: "(a) (b)" becomes "a) (b".
std::optional<std::string_view> strip_enclosing_pair(std::string_view text, char open, char close) noexcept {
  if (text.size() < 2 || text.front() != open || text.back() != close) return std::nullopt;
  return text.substr(1, text.size() - 2);
}

// Offsets out of range, inside a character or reversed are errors. A span that no single line
// holds, or an empty index, gives a success with no context. `line_starts` must be ascending and
// belong to this `text`.
std::expected<std::optional<LineContext>, CoreError> span_line_context(std::string_view text,
                                                                       std::span<const std::uint32_t> line_starts,
                                                                       std::uint32_t start, std::uint32_t end) {
  if (start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  if (!is_char_boundary(text, start)) return std::unexpected(CoreError::byte_offset_not_char_boundary(start));
  if (end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(end));
  if (!is_char_boundary(text, end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(end));
  if (start > end) return std::unexpected(CoreError::invalid_entity_span(start, end));
  if (line_starts.empty()) return std::optional<LineContext>{};

  // The line is the one before the first start greater than `start`. For "ab\r\ncd" with starts
  // {0, 4}, the span 5 to 6 gives line "cd", before "c" and an empty after.
  auto next = std::upper_bound(line_starts.begin(), line_starts.end(), start);
  if (next == line_starts.begin()) return std::optional<LineContext>{};
  const std::uint32_t line_start = *(next - 1);
  std::size_t line_end = text.size();
  if (next != line_starts.end()) {
    // The line ends where its break begins, so a CR LF is left out whole. In "ab\r\ncd" the next
    // start 4 gives a line end of 2.
    if (auto br = fp::line_break_before(text, *next)) line_end = *br;
  }
  // Rejects spans that reach into the break or a later line. It also guarantees end <= line_end,
  // which the subtraction for `after` depends on.
  if (line_end < end) return std::optional<LineContext>{};
  if (line_start > start || !is_char_boundary(text, line_start) || !is_char_boundary(text, line_end)) {
    return std::unexpected(CoreError::invalid_entity_span(start, end));
  }
  LineContext context;
  context.line = text.substr(line_start, line_end - line_start);
  context.before = text.substr(line_start, start - line_start);
  context.after = text.substr(end, line_end - end);
  return std::optional<LineContext>{context};
}

// Accepts dot-separated groups of one to three digits followed by a capital: "§ 12.3 Title" and
// "1. Scope" pass, "1. scope" does not, and "2024 Report" fails on its fourth digit. No space is
// required before the capital.
bool starts_with_section_number(std::string_view text) noexcept {
  std::string_view rest = fp::trim_start_space(text);
  constexpr std::string_view kSection = "\u00a7";
  if (rest.starts_with(kSection)) rest = fp::trim_start_space(rest.substr(kSection.size()));
  std::size_t pos = 0;
  bool first_group = true;
  while (true) {
    std::size_t digits = 0;
    while (pos < rest.size() && rest[pos] >= '0' && rest[pos] <= '9') {
      ++pos;
      if (++digits > 3) return false;
    }
    if (digits == 0 && first_group) return false;
    first_group = false;
    if (digits == 0) break;  // after a "." that no digit follows
    if (pos < rest.size() && rest[pos] == '.') {
      ++pos;
      continue;
    }
    break;
  }
  rest = fp::trim_start_space(rest.substr(pos));
  if (rest.empty()) return false;
  return fp::is_upper_letter(char_at(rest, 0).cp);
}

// Strips white space first and punctuation second, without trimming again: "(word" stays as it is,
// "word!" gives "word", and "word !" gives none because a space is left inside.
std::optional<std::string_view> single_word(std::string_view text) noexcept {
  std::string_view rest = fp::trim_space(text);
  constexpr std::string_view kPunct = "!,.:;?";
  while (!rest.empty() && kPunct.find(rest.front()) != std::string_view::npos) rest.remove_prefix(1);
  while (!rest.empty() && kPunct.find(rest.back()) != std::string_view::npos) rest.remove_suffix(1);
  if (rest.empty() || fp::any_char(rest, fp::is_space)) return std::nullopt;
  return rest;
}

bool is_single_listed_word(std::string_view text, const SortedWords& set) {
  const auto word = single_word(text);
  return word && sorted_contains_lowercase(set, *word);
}

// Yields the last letter run only if another letter precedes it: "Anna Berg," gives "Berg", "Berg"
// alone gives none. Any non-letter separates, so "O'Neil" gives "Neil". Findings from custom rules
// are exempt and yield none.
std::optional<std::string_view> last_of_several_words(const Finding& finding) noexcept {
  if (finding.source_detail == SourceDetail::CustomDenyList || finding.source_detail == SourceDetail::CustomRegex) {
    return std::nullopt;
  }
  // The last run of letters, read from the end, and whether a letter comes
  // before it (mostly the first character): a name costs its last word, not
  // all of its characters. Read backwards or forwards, a text decodes into
  // the same well-formed characters, and every other byte is no letter.
  const std::string_view text = finding.text;
  std::size_t end = text.size();
  while (end > 0) {
    const auto d = char_before(text, end);
    if (vk::text::is_alphabetic_letter(d.cp)) break;
    end -= d.len;
  }
  std::size_t start = end;
  while (start > 0) {
    const auto d = char_before(text, start);
    if (!vk::text::is_alphabetic_letter(d.cp)) break;
    start -= d.len;
  }
  if (start == end || !fp::any_char(text.substr(0, start), vk::text::is_alphabetic_letter)) return std::nullopt;
  return text.substr(start, end - start);
}

// False for a one-word finding even if that word is in the set, since last_of_several_words then
// has nothing to return.
bool last_word_in_set(const Finding& finding, const SortedWords& set) {
  const auto last = last_of_several_words(finding);
  return last && sorted_contains_lowercase(set, *last);
}

bool contains_comma(std::string_view text) noexcept { return text.find(',') != std::string_view::npos; }

// Splits "Page: 12" into "Page" and 12. The number must follow white space, so "12" alone gives
// none, while ": 12" gives empty words with 12.
std::optional<WordsAndNumber> parse_words_and_number(std::string_view text) {
  std::string_view rest = fp::trim_space(text);
  while (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
  rest = fp::trim_start_space(rest);
  // Split at the last white-space character.
  std::size_t split = std::string_view::npos;
  std::size_t split_len = 0;
  for (std::size_t pos = 0; pos < rest.size();) {
    const auto d = char_at(rest, pos);
    if (fp::is_space(d.cp)) {
      split = pos;
      split_len = d.len;
    }
    pos += d.len;
  }
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view number_text = fp::trim_space(rest.substr(split + split_len));
  if (number_text.empty() || !is_ascii_digits(number_text)) return std::nullopt;
  std::uint32_t number = 0;
  const auto [ptr, ec] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
  // Digits alone do not guarantee a value: 4294967296 no longer fits in 32 bits and is rejected
  // here.
  if (ec != std::errc{} || ptr != number_text.data() + number_text.size()) return std::nullopt;

  std::string_view words = fp::trim_end_space(rest.substr(0, split));
  while (!words.empty() && words.back() == ':') words.remove_suffix(1);
  words = fp::trim_end_space(words);
  // A lone slash is allowed as the words part; otherwise each piece must consist of letters only.
  if (words != "/") {
    for (std::string_view piece : split_space(words)) {
      if (!fp::all_chars(piece, vk::text::is_alphabetic_letter)) return std::nullopt;
    }
  }
  return WordsAndNumber{words, number};
}

}  // namespace vk::core
