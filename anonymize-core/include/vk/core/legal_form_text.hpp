// Text predicates of the legal-form detector: the candidate record, the
// suffix and institutional-head tests, the word classifier, initials, clause
// connectors, breaking line feeds, and the step that finds the word before an
// organisation name as the name grows to the left.
//
//   namespace lft = vk::core::legal_form_text;
//   auto word = lft::find_preceding_name_word(text, anchor, /*first_step=*/true, data);
//   if (word && lft::starts_with_capital(word->text)) cur = word->start;
//   bool named = lft::ends_with_legal_form_suffix("Acme Holdings Ltd", data);
//   int kind = lft::classify_name_words(" of Leeds", data, /*strict=*/true);  // 1
//
// Offsets are UTF-8 byte offsets into the text passed (64-bit, end
// exclusive). Every function is pure and never fails; a position that is not
// on a character boundary, or a byte that is not well-formed UTF-8, fails the
// test it belongs to. Word sets of LegalFormData hold lowercase words, so a
// word is always lowercased before it is looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/core/support/legal_form.hpp>
#include <vk/text/letters.hpp>

namespace vk::core::legal_form_text {

// One organisation candidate, made by the detector's match scan. Always
// match_start <= match_end <= name_end and name_start <= anchor.
struct LegalFormCandidate {
  std::uint64_t name_start = 0;   // where the name begins after the left walk
  std::uint64_t anchor = 0;       // where the walk began: the match start or the end of the line before
  std::uint64_t match_start = 0;  // the legal-form match
  std::uint64_t match_end = 0;
  std::uint64_t name_end = 0;     // match_end, or the end of an institutional complement
  bool start_moved = false;       // the sentence rules moved name_start off the walk's result
  friend bool operator==(const LegalFormCandidate&, const LegalFormCandidate&) = default;
};

// A word of the text: `text` is the slice [start, end), start < end.
struct TextWord {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// ---------------------------------------------------------------- classes

using vk::text::is_lower_letter;  // a-z or Lowercase
using vk::text::is_upper_letter;  // A-Z or Uppercase
bool is_capital_initial(char32_t c) noexcept;  // uppercase, or a letter without case
bool is_whitespace(char32_t c) noexcept;    // White_Space

using vk::core::lowercase_when_uppercase;
// Lowercases `word` and looks it up.
bool in_set(const WordSet& set, std::string_view word);

// ---------------------------------------------------------------- suffixes

// The longest entry of `suffixes` listed in `index` under the character that
// ends text[0, end) and equal to the end of text[0, end); on equal length the
// later entry.
std::optional<std::string_view> longest_suffix_ending_at(std::string_view text, std::size_t end,
                                                         const SuffixIndex& index,
                                                         const std::vector<std::string>& suffixes);
// `s` ends with a suffix (Roman numerals aside) and has an alphanumeric
// character before it.
bool ends_with_legal_form_suffix(std::string_view s, const LegalFormData& data);
// The first segment of text[start, end) (to the first "," or ";") names a
// company, or, after a ",", the text up to the end of the second segment does.
bool segment_ends_with_legal_form(std::string_view text, std::size_t end, std::size_t start,
                                  const LegalFormData& data);
// `s` begins with an institutional-head suffix followed by name words only.
bool starts_with_institutional_head(std::string_view s, const LegalFormData& data);
// `name` ends with `entry`, whose normalized key is an institutional head.
bool ends_with_institutional_head(std::string_view name, std::string_view entry, const LegalFormData& data);
// 0: no word that counts; 1: name words only; 2: a break or a sentence word.
int classify_name_words(std::string_view s, const LegalFormData& data, bool strict);
// text[pos] is "." closing a listed short generic word ("Inst. of").
bool is_abbreviation_period(std::string_view text, std::size_t pos, const LegalFormData& data);
// Byte length of the leading White_Space of `s`.
std::size_t leading_whitespace_bytes(std::string_view s) noexcept;

// ---------------------------------------------------------------- shared predicates

using vk::core::normalize_legal_form_key;

// Whether the normalized key of a text is in one set, remembered for the
// last text asked: the matches of a run of one legal form ask about the
// same bytes again and again. The set must outlive it.
class KeyLookup {
 public:
  explicit KeyLookup(const WordSet& set) noexcept : set_(&set) {}
  bool contains(std::string_view s) {
    if (!asked_ || s != last_) {
      found_ = set_->contains(normalize_legal_form_key(s));
      last_ = s;
      asked_ = true;
    }
    return found_;
  }

 private:
  const WordSet* set_;
  std::string_view last_;  // a view of the caller's text, compared by bytes
  bool asked_ = false;
  bool found_ = false;
};

bool is_institutional_head_span(std::size_t start, std::size_t end, std::string_view text,
                                const LegalFormData& data);
// The same, looked up through `heads`, a lookup in data.institutional_heads.
bool is_institutional_head_span(std::size_t start, std::size_t end, std::string_view text,
                                const LegalFormData& data, KeyLookup& heads);
// The "." of "U.S" or the last "." of "A.B.".
bool is_initialism_period(std::string_view text, std::size_t pos) noexcept;
bool starts_with_capital(std::string_view s) noexcept;
// The run of letters and "&" at `pos`; none when empty.
std::optional<std::string_view> letter_run_at(std::string_view text, std::size_t pos) noexcept;
bool is_clause_connector(std::string_view text, const TextWord& token, const LegalFormData& data);
// An initial ("J.") stands before the word before `pos`, within 32 bytes.
bool follows_initial(std::string_view text, std::size_t pos) noexcept;
std::string_view trim_commas(std::string_view s) noexcept;
bool is_single_capital(std::string_view s) noexcept;
bool starts_with_lone_capital(std::string_view s) noexcept;
// The run of letters, "'" and U+2019 before `end`, non-word characters
// skipped first.
std::optional<TextWord> last_word_before(std::string_view text, std::size_t end) noexcept;
// The run of letters and "&" before `end` on the same line, whitespace
// skipped first.
std::optional<TextWord> word_before(std::string_view text, std::size_t end) noexcept;
// Some line feed of `text` separates two things rather than continuing a name.
bool has_breaking_line_feed(std::string_view text, const LegalFormData& data);

// ---------------------------------------------------------------- preceding name word

// The word before `pos` as a name grows left: blanks, commas, semicolons, a
// possessive "'s" (any of six apostrophe spellings), continuing line breaks
// and, on the first step only, a parenthesised 2-3 letter abbreviation are
// stepped over; a quote entity reference right before `pos` stops it.
std::optional<TextWord> find_preceding_name_word(std::string_view text, std::size_t pos, bool first_step,
                                                 const LegalFormData& data);

// The last run of name-word characters read back to its start, so that the
// next match inside the same run reads only the bytes after it: text[start,
// end) is a whole run (nothing before `start` extends it), or `end` is npos.
// Valid for one text only.
struct NameWordRunMemo {
  std::size_t end = std::string_view::npos;
  std::size_t start = 0;
};
// The same word; a run read back to the memo's end takes its start from the
// memo, and a run ending after the memo's end becomes the memo.
std::optional<TextWord> find_preceding_name_word(std::string_view text, std::size_t pos, bool first_step,
                                                 const LegalFormData& data, NameWordRunMemo& memo);
// The one-word line that the line feed at `q` ends continues into the next
// line's capitalised word.
bool line_continues_name(std::string_view text, std::size_t q, const LegalFormData& data);
bool is_capitalized_word(std::string_view w) noexcept;
// Some occurrence of `needle` has no letter on either side.
bool contains_whole_word(std::string_view haystack, std::string_view needle) noexcept;
std::string_view trim_start_blanks(std::string_view s) noexcept;
std::string_view trim_end_chars(std::string_view s, char a, char b, char c) noexcept;

}  // namespace vk::core::legal_form_text
