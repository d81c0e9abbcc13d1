// Text predicates of the context detectors: spacing walkers, boundary tests,
// day, year and time matchers, the grouped-number scanner of money amounts,
// phrase and word list matchers, the word tokenizer, the dash splitter and
// the two finding makers of the anchored (date and money) detector.
//
//   namespace at = vk::core::anchored_text;
//   std::size_t p = at::skip_inline_space(text, month_end);
//   if (auto year = at::match_year_at(text, p)) spans.push_back({day->start, year->end, FindingSource::Regex});
//   auto amount = at::match_amount_at(text, at::skip_inline_space_limited(text, code_end, 2));
//   if (amount) findings.push_back(*at::make_amount_finding(text, code_start, amount->end));
//
// Positions are UTF-8 byte offsets into the text (64-bit). Every function is
// a pure function of its arguments; a position that is not on a character
// boundary fails the test it belongs to (a walker stops there). Sums of
// positions saturate. Character classes:
//   whitespace    Unicode White_Space
//   inline space  whitespace other than LF and CR
//   word char     "_", an ASCII letter or digit, a Unicode Alphabetic or Numeric character
//   dash          "-", U+05BE, U+2010..U+2015, U+2043, U+2212, U+2E3A, U+2E3B
//   digit         ASCII "0".."9" only
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <vk/core/finding.hpp>
#include <vk/core/support/part.hpp>
#include <vk/prepared/anchored.hpp>

namespace vk::core::anchored_text {

// [start, end) in bytes.
struct TextSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// A phrase of the money vocabulary: `abbreviation_kind` is the comparison
// mode (0 lower-cased, 1 exact, 2 exact and only with no space skipped).
using AnchorPhrase = vk::prepared::MagnitudeSuffixEntry;

// ---------------------------------------------------------------- classes

// Inline: the money pass asks it of every byte before each currency.
inline bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
// An ASCII inline space: space, tab, vertical tab, form feed.
constexpr bool is_ascii_inline_space(unsigned char b) noexcept { return b == ' ' || b == '\t' || b == '\v' || b == '\f'; }
// The two classes the number walk asks of every character: an ASCII
// character is answered inline, the others by the tables.
bool is_wide_inline_space(char32_t c) noexcept;  // c >= 0x80
bool is_wide_dash(char32_t c) noexcept;          // c >= 0x80
inline bool is_inline_space(char32_t c) noexcept {
  return c < 0x80 ? is_ascii_inline_space(static_cast<unsigned char>(c)) : is_wide_inline_space(c);
}
bool is_word_character(char32_t c) noexcept;  // "_" included
inline bool is_dash(char32_t c) noexcept { return c < 0x80 ? c == U'-' : is_wide_dash(c); }
// An ASCII word character: "_", a letter or a digit.
constexpr bool is_ascii_word_byte(unsigned char b) noexcept {
  return b == '_' || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}
// An ASCII capital lowered; every other byte as it is.
constexpr unsigned char ascii_lower(unsigned char b) noexcept {
  return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}
// The first byte of the lower-cased form of the character at pos (as the
// first byte of the lower-cased text from pos on), 0 where no well-formed
// character starts. Capital sigma lowers by its context, but both of its
// forms open with 0xCF.
unsigned char lowered_first_byte(std::string_view text, std::size_t pos);

// ---------------------------------------------------------------- spacing walkers

// The walks themselves; the two below answer inline where the walk would
// stop at once: at an ASCII byte that is no space, or after one ASCII space
// that such a byte follows (most places asked: a digit, a letter, one space).
std::size_t skip_inline_space_walk(std::string_view text, std::size_t pos) noexcept;
std::size_t skip_inline_space_limited_walk(std::string_view text, std::size_t pos, std::size_t max_count) noexcept;
// An ASCII byte at pos that is no inline space.
inline bool ascii_stop_at(std::string_view text, std::size_t pos) noexcept {
  return pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
         !is_ascii_inline_space(static_cast<unsigned char>(text[pos]));
}
inline std::size_t skip_inline_space(std::string_view text, std::size_t pos) noexcept {
  if (ascii_stop_at(text, pos)) return pos;
  if (pos < text.size() && text[pos] == ' ' && ascii_stop_at(text, pos + 1)) return pos + 1;
  return skip_inline_space_walk(text, pos);
}
std::size_t skip_space(std::string_view text, std::size_t pos) noexcept;
inline std::size_t skip_inline_space_limited(std::string_view text, std::size_t pos, std::size_t max_count) noexcept {
  if (max_count == 0 || ascii_stop_at(text, pos)) return pos;
  if (pos < text.size() && text[pos] == ' ' && (max_count == 1 || ascii_stop_at(text, pos + 1))) return pos + 1;
  return skip_inline_space_limited_walk(text, pos, max_count);
}
// The start of the run of inline spaces that ends at pos (pos itself when
// none); answered inline before a boundary where an ASCII byte that is no
// space ends the run at once or after one ASCII space (mostly a digit or a
// letter, or one space after it).
std::size_t skip_inline_space_back_walk(std::string_view text, std::size_t pos) noexcept;
// Whether pos is inside the text or at its end and no continuation byte
// stands there: the bytes before it are whole characters when ASCII.
inline bool ascii_before_boundary(std::string_view text, std::size_t pos) noexcept {
  return pos > 0 && pos <= text.size() && (pos == text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) &&
         static_cast<unsigned char>(text[pos - 1]) < 0x80;
}
// An ASCII byte before pos that is no inline space.
inline bool ascii_stop_before(std::string_view text, std::size_t pos) noexcept {
  return pos > 0 && static_cast<unsigned char>(text[pos - 1]) < 0x80 &&
         !is_ascii_inline_space(static_cast<unsigned char>(text[pos - 1]));
}
inline std::size_t skip_inline_space_back(std::string_view text, std::size_t pos) noexcept {
  if (ascii_before_boundary(text, pos)) {
    if (ascii_stop_before(text, pos)) return pos;
    if (text[pos - 1] == ' ' && ascii_stop_before(text, pos - 1)) return pos - 1;
  }
  return skip_inline_space_back_walk(text, pos);
}
// Back over at most two inline spaces that end at pos; answered inline
// where the two bytes before a boundary are ASCII.
std::size_t step_back_inline_space_walk(std::string_view text, std::size_t pos) noexcept;
inline std::size_t step_back_inline_space(std::string_view text, std::size_t pos) noexcept {
  if (ascii_before_boundary(text, pos)) {
    if (!is_ascii_inline_space(static_cast<unsigned char>(text[pos - 1]))) return pos;
    if (pos > 1 && static_cast<unsigned char>(text[pos - 2]) < 0x80)
      return is_ascii_inline_space(static_cast<unsigned char>(text[pos - 2])) ? pos - 2 : pos - 1;
  }
  return step_back_inline_space_walk(text, pos);
}

// ---------------------------------------------------------------- boundary tests

// The text end (or a position off a character boundary), white space or one
// of . , ; ! ? ) ].
bool at_date_boundary(std::string_view text, std::size_t pos) noexcept;
// As at_date_boundary, with } added.
bool at_amount_boundary(std::string_view text, std::size_t pos) noexcept;
// 0 (or off a boundary), or no word character before.
bool at_word_start_decoded(std::string_view text, std::size_t pos) noexcept;
// The same, an ASCII byte before a boundary answered inline (it is the
// whole character there).
inline bool at_word_start(std::string_view text, std::size_t pos) noexcept {
  if (ascii_before_boundary(text, pos)) return !is_ascii_word_byte(static_cast<unsigned char>(text[pos - 1]));
  return at_word_start_decoded(text, pos);
}
// Mode 1 (a currency symbol) needs no boundary.
bool at_word_start_in_mode(std::string_view text, std::size_t pos, std::uint8_t mode) noexcept;
// The text end (or off a boundary), or no word character at pos.
bool at_word_end(std::string_view text, std::size_t pos) noexcept;

// ---------------------------------------------------------------- matchers

// text[first, end) is an optional "+", then ASCII digits read as a number 1..31.
inline bool is_day_number(std::string_view text, std::size_t first, std::size_t end) noexcept {
  if (first > end || end > text.size()) return false;
  std::string_view s = text.substr(first, end - first);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  unsigned value = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return false;
  }
  return value >= 1 && value <= 31;
}
// One or two digits at pos forming a day number.
inline std::optional<TextSpan> match_day_at(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size() || !is_ascii_digit(text[pos])) return std::nullopt;
  std::size_t end = pos + 1;
  if (end < text.size() && is_ascii_digit(text[end])) ++end;
  if (!is_day_number(text, pos, end)) return std::nullopt;
  return TextSpan{pos, end};
}
// A day (one or two digits, optionally followed by ".") that ends before the
// inline spaces before pos; at least one space; a word start before the digits.
std::optional<TextSpan> match_day_before(std::string_view text, std::size_t pos) noexcept;
// A day, then "de" (any case) before the inline spaces before pos: the span
// runs from the first digit to the end of "de".
std::optional<TextSpan> match_day_de_before(std::string_view text, std::size_t pos) noexcept;
// The two above given `back`, skip_inline_space_back(text, pos), for a
// caller that asks both and more of that place.
std::optional<TextSpan> match_day_before_spaces(std::string_view text, std::size_t pos, std::size_t back) noexcept;
std::optional<TextSpan> match_day_de_before_spaces(std::string_view text, std::size_t back) noexcept;
// Four digits at pos followed by a date boundary.
inline std::optional<TextSpan> match_year_at(std::string_view text, std::size_t pos) noexcept {
  if (pos > text.size() || text.size() - pos < 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i)
    if (!is_ascii_digit(text[pos + i])) return std::nullopt;
  if (!at_date_boundary(text, pos + 4)) return std::nullopt;
  return TextSpan{pos, pos + 4};
}
// After inline spaces: H:MM or HH:MM, optionally :SS; the end of the time.
std::optional<std::size_t> match_time_after(std::string_view text, std::size_t pos) noexcept;
// After one optional ",", white space and an optional "de": an ASCII digit.
bool digit_follows(std::string_view text, std::size_t pos) noexcept;
// With `flag` off always true; else `word` is capitalised (first letter upper
// case, no later letter other than lower case), or what follows pos after
// inline spaces is the text end or one of ! ) . : ; ? ].
bool is_capitalized_or_closed(std::string_view text, std::string_view word, std::size_t pos, bool flag) noexcept;

// A number of digit groups starting at pos, read over at most 48 bytes.
std::optional<TextSpan> scan_grouped_number(std::string_view text, std::size_t pos) noexcept;
// A grouped number, or two of them around a dash (a range).
std::optional<TextSpan> match_amount_at(std::string_view text, std::size_t pos) noexcept;
// match_amount_at, and whether the first number's walk stopped only because
// its 48-byte reach ran out. When it did not, every character after pos
// ended or continued the walk as it would from any later digit of the first
// digit run, so a reading from such a digit ends where this one does.
struct AmountReading {
  std::optional<TextSpan> amount;
  bool reach_ran_out = false;
};
AmountReading read_amount_at(std::string_view text, std::size_t pos) noexcept;
// read_amount_at with every character walked, without the short cut it
// takes for a short run of digits that the bytes after it end: for tests
// that compare the two.
AmountReading walk_amount_at(std::string_view text, std::size_t pos) noexcept;

// The end of the first phrase matching after at most 8 inline spaces and
// followed by a word end.
std::optional<std::size_t> match_phrase_list_at(std::span<const AnchorPhrase> phrases, std::string_view text,
                                                std::size_t pos);
// A phrase list grouped by the first byte each phrase must find, for a list
// read at many positions of one text: match_at(text, pos) answers as
// match_phrase_list_at(phrases, text, pos), trying only the phrases of the
// bytes there. The list must outlive the index, and so must borrowed buckets.
class PhraseListIndex {
 public:
  // Buckets the list itself.
  explicit PhraseListIndex(std::span<const AnchorPhrase> phrases);
  // Borrows `buckets`, made of this very list by bucket_phrases (once per
  // prepared configuration, so that each text only reads them).
  PhraseListIndex(std::span<const AnchorPhrase> phrases, const vk::prepared::PhraseBuckets& buckets) noexcept
      : phrases_(phrases), buckets_(&buckets) {}
  std::optional<std::size_t> match_at(std::string_view text, std::size_t pos) const;
  // False only when match_at(text, pos) is none for want of a phrase that
  // may begin at `p`, the place after the spaces it passes over: an ASCII
  // byte there that begins no phrase, a word lower-cased or an abbreviation
  // as written. A byte test, for a caller that knows `p` already.
  bool may_begin_at(std::string_view text, std::size_t p) const noexcept {
    if (buckets_->tried_everywhere || p >= text.size()) return true;
    const auto b = static_cast<unsigned char>(text[p]);
    if (b >= 0x80) return true;
    return !buckets_->words[ascii_lower(b)].empty() || !buckets_->abbreviations[b].empty();
  }
  const vk::prepared::PhraseBuckets& buckets() const noexcept { return *buckets_; }

 private:
  std::span<const AnchorPhrase> phrases_;
  std::unique_ptr<const vk::prepared::PhraseBuckets> own_;  // set by the first constructor
  const vk::prepared::PhraseBuckets* buckets_;
};
// The answers of a pure scan of one text at the last positions asked, one
// slot per position modulo kSlots: scans at positions in text order, a window
// apart, are each made once. Only a bit per slot says whether it is filled,
// so that a memo made for a short text costs a few bytes to start, not the
// room of every slot.
template <class Value>
class PositionMemo {
  static_assert(std::is_trivially_copyable_v<Value> && std::is_trivially_destructible_v<Value>);

 public:
  PositionMemo() noexcept {}  // a slot is written before it is read
  PositionMemo(const PositionMemo&) = delete;
  PositionMemo& operator=(const PositionMemo&) = delete;

  template <class Scan>
  const Value& at(std::size_t pos, Scan scan) {
    const std::size_t i = pos % kSlots;
    Slot* const room = reinterpret_cast<Slot*>(room_) + i;
    if (!filled_[i]) {
      Slot* const slot = std::construct_at(room, Slot{pos, scan(pos)});
      filled_[i] = true;
      return slot->value;
    }
    Slot* const slot = std::launder(room);
    if (slot->pos != pos) *slot = Slot{pos, scan(pos)};
    return slot->value;
  }

 private:
  static constexpr std::size_t kSlots = 256;
  struct Slot {
    std::size_t pos;
    Value value;
  };
  std::bitset<kSlots> filled_{};
  alignas(Slot) unsigned char room_[sizeof(Slot) * kSlots];
};

// The answers of a pure test of a word, by the word's bytes, for the words
// of one text: a text names the same few anchor words many times, and each
// answer (a lower-cased copy and a look-up in sorted lists) is found once.
// At most kKept words are kept; the list starts afresh when full, so memory
// stays bounded whatever the text.
// The word asked last is kept apart: neighbouring anchors mostly name the
// same word, which is then compared, not hashed. The first word asked is
// kept in the memo itself, outside the list: a short text mostly names one
// anchor word, and its answer then costs no node, no table and no hash.
template <class Value>
class WordMemo {
 public:
  WordMemo() = default;
  // The word asked last points into this memo's own entries: a copy would
  // point into the other one's.
  WordMemo(const WordMemo&) = delete;
  WordMemo& operator=(const WordMemo&) = delete;

  template <class Test>
  const Value& at(std::string_view word, Test test) {
    if (last_ != nullptr && std::string_view(last_->first) == word) return last_->second;
    if (!first_) {
      last_ = &first_.emplace(std::string(word), test(word));
      return last_->second;
    }
    if (std::string_view(first_->first) == word) {
      last_ = &*first_;
      return last_->second;
    }
    if (const auto it = kept_.find(word); it != kept_.end()) {
      last_ = &*it;
      return it->second;
    }
    if (kept_.size() >= kKept) {
      kept_.clear();
      last_ = nullptr;
    }
    last_ = &*kept_.emplace(std::string(word), test(word)).first;
    return last_->second;
  }

 private:
  static constexpr std::size_t kKept = 4096;
  using Map = std::unordered_map<std::string, Value, WordHash, std::equal_to<>>;
  using Entry = typename Map::value_type;
  // The first word's entry; the list holds every other word.
  std::optional<Entry> first_;
  Map kept_;
  // first_ or an entry of kept_ (whose nodes stay put until it is
  // cleared); none before the first word.
  const Entry* last_ = nullptr;
};

// After at most 16 inline spaces, one of the lower-case `words` equals the
// lower-cased text of its length, followed by a word end.
bool match_word_list_at(std::span<const std::string> words, std::string_view text, std::size_t pos);
// ", (in words: ...)" after pos: the position after ")", or pos without it.
// Answered inline where no "(" can follow: after the optional "," or ";",
// an ASCII byte that is neither "(" nor an inline space, or one ASCII
// space and such a byte (mostly a letter, a full stop or one space and a
// word).
std::size_t match_parenthesized_word_after_walk(std::span<const std::string> words, std::string_view text,
                                                std::size_t pos);
inline std::size_t match_parenthesized_word_after(std::span<const std::string> words, std::string_view text,
                                                  std::size_t pos) {
  std::size_t p = pos;
  if (p < text.size() && (text[p] == ',' || text[p] == ';')) ++p;
  if (p >= text.size()) return pos;
  const auto no_paren = [&](std::size_t q) {
    const auto b = static_cast<unsigned char>(text[q]);
    return b < 0x80 && b != '(' && !is_ascii_inline_space(b);
  };
  if (no_paren(p) || (text[p] == ' ' && p + 1 < text.size() && no_paren(p + 1))) return pos;
  return match_parenthesized_word_after_walk(words, text, pos);
}

// ---------------------------------------------------------------- tokens and parts

// Tokens are maximal runs of alphanumeric characters, "'", "-" and U+2019
// inside [position, limit).
struct WordToken {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};
struct WordTokenizer {
  std::string_view text;
  std::size_t limit = 0;
  std::size_t position = 0;
};
std::optional<WordToken> next_word_token(WordTokenizer& state) noexcept;

// The parts of a text between dash characters, empty parts included.
struct DashSplitter {
  std::string_view text;
  std::size_t position = 0;
  bool done = false;
};
std::optional<std::string_view> next_dash_part(DashSplitter& state) noexcept;

// ---------------------------------------------------------------- findings

// The labels of the two finding makers.
inline constexpr std::string_view kDateLabel = "date";
inline constexpr std::string_view kAmountLabel = "monetary amount";

// An accepted date: byte offsets and the origin of the shape.
struct DateSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  FindingSource source = FindingSource::Regex;
};
struct DateSpanCursor {
  std::span<const DateSpan> spans;
  std::size_t index = 0;
};
// The "date" finding (score 1.0) of the next span that is not reversed and
// lies on character boundaries; the others are skipped.
std::optional<Finding> next_date_finding(DateSpanCursor& cursor, std::string_view text);
// Every finding next_date_finding would give from the cursor on, appended
// to `out` where each is made; the cursor ends past the last span.
void append_date_findings(DateSpanCursor& cursor, std::string_view text, Findings& out);
// The "monetary amount" finding (score 0.9, source regex) of [start, end),
// none when reversed or off character boundaries.
std::optional<Finding> make_amount_finding(std::string_view text, std::size_t start, std::size_t end);
// The same finding appended to `out` where it is made; false (and nothing
// appended) when there is none.
bool append_amount_finding(std::string_view text, std::size_t start, std::size_t end, Findings& out);

}  // namespace vk::core::anchored_text
