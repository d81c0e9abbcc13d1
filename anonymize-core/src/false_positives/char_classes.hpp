// Character classes shared by the false-positive filter's predicates, all on
// Unicode code points. Private to the filter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core::fp {

inline bool is_ascii_letter(char32_t cp) noexcept { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }
inline bool is_ascii_digit(char32_t cp) noexcept { return cp >= '0' && cp <= '9'; }
// From U+00B2, a code point with the Numeric property.
inline bool is_numeric_char(char32_t cp) noexcept { return cp >= 0xB2 && unicode::is_numeric(cp); }
using vk::text::is_lower_letter;
using vk::text::is_upper_letter;
inline bool is_space(char32_t cp) noexcept { return vk::text::is_white_space_char(cp); }

// An ill-formed byte reads as U+FFFD of one byte.
using vk::text::char_at;
using vk::text::char_before;

inline std::string_view trim_start_space(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto d = char_at(text, pos);
    if (!is_space(d.cp)) break;
    pos += d.len;
  }
  return text.substr(pos);
}
inline std::string_view trim_end_space(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const auto d = char_before(text, end);
    if (!is_space(d.cp)) break;
    end -= d.len;
  }
  return text.substr(0, end);
}
inline std::string_view trim_space(std::string_view text) noexcept { return trim_end_space(trim_start_space(text)); }

template <class Pred>
bool any_char(std::string_view text, Pred pred) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = char_at(text, pos);
    if (pred(d.cp)) return true;
    pos += d.len;
  }
  return false;
}
template <class Pred>
bool all_chars(std::string_view text, Pred pred) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = char_at(text, pos);
    if (!pred(d.cp)) return false;
    pos += d.len;
  }
  return true;
}
// Calls `fn` with each maximal run of characters that `in_word` accepts, in
// text order, until `fn` returns false.
template <class Pred, class Fn>
void for_each_run(std::string_view text, Pred in_word, Fn fn) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = char_at(text, pos);
    if (!in_word(d.cp)) {
      pos += d.len;
      continue;
    }
    std::size_t end = pos + d.len;
    while (end < text.size()) {
      const auto e = char_at(text, end);
      if (!in_word(e.cp)) break;
      end += e.len;
    }
    if (!fn(text.substr(pos, end - pos))) return;
    pos = end;
  }
}
// The maximal runs of characters that `in_word` accepts.
template <class Pred>
std::vector<std::string_view> runs_of(std::string_view text, Pred in_word) {
  std::vector<std::string_view> runs;
  for_each_run(text, in_word, [&](std::string_view run) {
    runs.push_back(run);
    return true;
  });
  return runs;
}
// The end of `text` that decides every suffix test against entries of at
// most `longest` bytes: callers hand long texts (all the text before a
// finding, the head of a long address), and lowercasing all of it would make
// each test cost the length of that text.
// Every character lowercases to at least one byte, so the last `longest` + 1
// characters cover an entry and the character before it. The lowercase of a
// capital sigma depends on the characters before it up to the first one that
// is cased or not case-ignorable; the tail therefore starts at an ASCII
// character that stops that look-back (anything but ' . : ^ `), or at the
// start of the text, and its lowercase form is the end of the whole text's.
inline std::string_view suffix_test_tail(std::string_view text, std::size_t longest) noexcept {
  std::size_t start = text.size();
  for (std::size_t chars = 0; start > 0 && chars <= longest; ++chars) start -= char_before(text, start).len;
  while (start > 0) {
    const auto first = static_cast<unsigned char>(text[start]);
    if (first < 0x80 && std::string_view("'.:^`").find(static_cast<char>(first)) == std::string_view::npos) break;
    start -= char_before(text, start).len;
  }
  return text.substr(start);
}

// The lowercase form of a text, for the tests against lowercase phrases. An
// ASCII text lowercases byte for byte (A to Z and nothing else), so it is
// read in place with each byte lowered as it is compared; any other text is
// lowercased once, on the first test. No lowercase form holds an
// ASCII capital, so lowering its bytes again changes nothing. Either way a
// phrase byte that is a capital never matches, as against the copy.
class LowercaseForm {
 public:
  explicit LowercaseForm(std::string_view text) : text_(text), ascii_(vk::unicode::is_ascii(text)) {}

  // The lowercase form's bytes up to ASCII case: the same length, and the
  // same characters but for the case of A to Z.
  std::string_view bytes() {
    if (ascii_) return text_;
    if (!lowered_) lowered_ = unicode::to_lowercase(text_);
    return *lowered_;
  }
  bool starts_with(std::string_view phrase) {
    const std::string_view t = bytes();
    return phrase.size() <= t.size() && matches_at(t, 0, phrase);
  }
  bool ends_with(std::string_view phrase) {
    const std::string_view t = bytes();
    return phrase.size() <= t.size() && matches_at(t, t.size() - phrase.size(), phrase);
  }
  bool contains(std::string_view phrase) {
    const std::string_view t = bytes();
    for (std::size_t at = 0; at + phrase.size() <= t.size(); ++at)
      if (matches_at(t, at, phrase)) return true;
    return false;
  }

 private:
  static char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  static bool matches_at(std::string_view t, std::size_t at, std::string_view phrase) noexcept {
    for (std::size_t i = 0; i < phrase.size(); ++i)
      if (lower_ascii(t[at + i]) != phrase[i]) return false;
    return true;
  }

  std::string_view text_;
  bool ascii_;
  std::optional<std::string> lowered_;
};

inline bool is_not_space(char32_t cp) noexcept { return !is_space(cp); }

// One comparison per byte: find_first_of with a set searches the set for
// every byte of the text.
inline bool has_ascii_digit(std::string_view text) noexcept {
  return std::ranges::any_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace vk::core::fp
