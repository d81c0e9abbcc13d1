// Character tests and case forms shared by the name-corpus passes. Private to
// the name-corpus detector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core::name_text {

// U+FFFD and one byte for an ill-formed sequence, so that a walk over any
// bytes always advances.
using vk::text::char_at;
using vk::text::char_before;

inline bool is_ascii_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }

using vk::text::is_upper_letter;
inline bool is_space(char32_t c) noexcept { return vk::text::is_white_space_char(c); }

// Number of characters (an ill-formed byte counts one).
inline std::size_t char_count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_at(s, i).len) ++n;
  return n;
}

// Writes the full Unicode lowercase form of `word` (final sigma included)
// into `out`; ASCII words are lowered byte by byte.
inline void lower_into(std::string& out, std::string_view word) {
  out.clear();
  if (vk::unicode::is_ascii(word)) {
    out.resize(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = word[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return;
  }
  out = vk::unicode::to_lowercase(word);
}

inline std::string lower(std::string_view word) {
  std::string out;
  lower_into(out, word);
  return out;
}

// The error texts of one kind of name span.
struct SpanErrorFields {
  FixedText boundary_field;
  std::string_view boundary_message;
  FixedText start_field;
  FixedText end_field;
};
inline constexpr SpanErrorFields kCjkSpanErrors{"name_corpus", "cjk span is not a UTF-8 boundary",
                                                "name_corpus.cjk.start", "name_corpus.cjk.end"};
inline constexpr SpanErrorFields kChainSpanErrors{"name_corpus", "name span is not a UTF-8 boundary",
                                                  "name_corpus.start", "name_corpus.end"};

// The "person" finding of the span [start, end), or StaticDataFieldInvalid:
// the boundary field and message when the span is reversed, runs past the
// text or has an end inside a character; else the start or end field with
// "offset exceeds u32 range" when an offset does not fit in 32 bits.
std::expected<Finding, CoreError> make_name_finding(std::string_view text, std::size_t start, std::size_t end,
                                                    double score, const SpanErrorFields& errors);

// The dedupe stage: sorted by start, longer first at equal starts; a finding
// that starts before the end of the last kept one is dropped.
Findings drop_overlaps(Findings findings);
// The filter stage: drops every finding that a deny-list finding of the same
// label ("person") covers.
Findings drop_deny_listed(Findings findings, std::span<const Finding> deny_list_findings);

}  // namespace vk::core::name_text
