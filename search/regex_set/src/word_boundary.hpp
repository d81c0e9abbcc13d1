// Word boundaries of one searched text, for the boundary flags of a
// compiled regex set.
//
//   WordBoundaryInfo info = WordBoundaryInfo::of(text, /*unicode=*/true);
//   bool starts_word = info.is_boundary(match_start);
//
// ASCII rule: a boundary lies where exactly one neighbour is A-Z, a-z, 0-9
// or "_" (no character before the text or after it counts as a non-word
// character). Unicode rule: Alphabetic and Numeric characters are word
// characters too, and in a valid UTF-8 text with complex-script characters
// (Thai, Lao, Myanmar, Khmer, kana, CJK, Hangul) the UAX #29 word segments
// decide instead: a boundary lies at both ends of every segment that holds
// an alphanumeric character, and at both text ends. No offset inside a
// character is a boundary.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set::detail {

// The odd spans of `text` (OddSpan): each character that is a word
// character to one of the Unicode rule and the engine's \w only, and each
// ill-formed byte on its own, in text order. One pass over the bytes from
// 0x80 up.
std::vector<OddSpan> odd_spans(std::string_view text);

// The character starting at `pos`, if `pos` starts a well-formed one.
std::optional<char32_t> char_at(std::string_view text, std::size_t pos);
// The character ending at `pos`, if a well-formed one ends there.
std::optional<char32_t> char_before(std::string_view text, std::size_t pos);

// The segments around a position are found when the position is asked
// about: the positions asked are a few per candidate, and nearly every
// segment is one word or one character, so this reads a few characters
// where segmenting the whole text reads all of them. A scan that meets a
// long segment or a regional indicator (whose pairing runs back through the
// whole run), or scans that together read as much as the text holds, build
// the bitmap of the whole text instead, which then answers every position:
// the search stays linear in the text.
//
// Whether the text is valid UTF-8 (so whether the segments or the neighbour
// test decide) is found only when a question needs it: while the two rules
// give the same answer at the positions asked, which they do next to
// blanks, punctuation and letters of the simple scripts, the information
// never validates the text. Built from a text's facts (TextFacts), it takes
// the answer from them instead: TextFacts::of validates every text that is
// not ASCII up front.
//
// Used by the one thread that searches the text.
class WordBoundaryInfo {
 public:
  // The information for `text` under the Unicode rule (`unicode`) or the
  // ASCII rule.
  static WordBoundaryInfo of(std::string_view text, bool unicode);
  // The same from the text's facts (TextFacts::of(text)), without reading it.
  static WordBoundaryInfo of(std::string_view text, bool unicode, const TextFacts& facts);

  bool is_boundary(std::size_t p) const;
  // True when word segmentation may decide boundaries in this text (the
  // Unicode rule over complex-script characters): the engine's \b, which
  // tests word characters, can then disagree with is_boundary.
  bool segmented() const { return complex_; }
  // True when the engine's \b can disagree with is_boundary somewhere in
  // this text: it is segmented, or some character is a word character to
  // one of this rule and the engine's \w only (a number that is no decimal
  // digit, "\u00b2"; a mark; a connector; a joiner). Every \b and \B the
  // set's searches run must then read is_boundary. Found by `of`, with one
  // pass over the lead bytes that can begin such a character.
  bool edges_by_rule() const { return complex_ || chars_differ_; }

 private:
  WordBoundaryInfo(std::string_view text, bool unicode, bool complex, bool chars_differ);

  // Characters the local scans may read in all before the bitmap is built,
  // besides half the text's bytes, and characters one segment scan may read.
  static constexpr std::size_t kMinScanBudget = 4096;
  static constexpr std::size_t kMaxSegmentScan = 64;

  bool neighbour_test(std::size_t p) const;
  // The segment rule at p from the segments next to it; nullopt when the
  // scans gave up (the bitmap must answer). Reads ill-formed bytes as
  // U+FFFD, so it is safe before the text is validated.
  std::optional<bool> local_segment_bit(std::size_t p) const;
  // The segment rule from the bitmap, built on first use; valid text only.
  bool bitmap_bit(std::size_t p) const;
  // Whether the segment starting (forward) or ending (!forward) at the
  // segment boundary p holds an alphanumeric character; nullopt when the
  // scan gave up.
  std::optional<bool> segment_has_alnum(std::size_t p, bool forward) const;
  // The UAX #29 boundary test at a character boundary p; nullopt next to a
  // regional indicator.
  std::optional<bool> uax_boundary(std::size_t p) const;

  std::string_view text_;
  bool unicode_ = false;
  bool complex_ = false;  // the segment rule applies if the text is valid
  bool chars_differ_ = false;  // see edges_by_rule
  mutable std::optional<bool> valid_;  // complex texts only, once needed
  mutable std::vector<bool> bitmap_;  // empty until built
  mutable std::size_t budget_ = 0;
};

}  // namespace vk::regex_set::detail
