// Text rules of the deny-list detector that other detectors and passes share:
// the next-line city/state/ZIP scanner, span-key sets, and the small context
// predicates of the person-name pass. All pure; only has_title_before fails.
//
//   auto line = scan_next_line_address("\nSpringfield, IL 62704", &states);  // end 22
//   SpanKeySet caps;  insert_span_key(caps, 4, 9);
//   bool initial = is_initial_token("J.");                                  // true
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

using vk::prepared::OrderedStringSet;

// Membership in a byte-sorted string list.
bool ordered_contains(const OrderedStringSet& set, std::string_view word) noexcept;

// A city, state and ZIP line after exactly one line break. `end` is relative
// to the scanned text, just past the ZIP code (or its four-digit extension);
// `city` is the line's text before the comma.
struct NextLineAddress {
  std::uint64_t end = 0;
  std::string_view city;
  friend bool operator==(const NextLineAddress&, const NextLineAddress&) = default;
};
// `states`: two-letter codes compared byte for byte; null gives no result.
std::optional<NextLineAddress> scan_next_line_address(std::string_view text, const OrderedStringSet* states);

// A set of (start, end) spans.
struct SpanKeyHash {
  std::size_t operator()(std::pair<std::uint32_t, std::uint32_t> key) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{key.first} << 32) | key.second);
  }
};
using SpanKeySet = std::unordered_set<std::pair<std::uint32_t, std::uint32_t>, SpanKeyHash>;
// Inserts the pair; true when it was already there.
bool insert_span_key(SpanKeySet& set, std::uint32_t start, std::uint32_t end);
bool contains_span_key(const SpanKeySet& set, std::uint32_t start, std::uint32_t end);

// The characters of a UTF-8 text as scalar values (ill-formed bytes as U+FFFD).
std::vector<char32_t> collect_code_points(std::string_view text);

// ---------------------------------------------------------------- person-name predicates

// The rest of `s` after at most two leading inline white-space characters;
// none when `s` does not begin with one.
std::optional<std::string_view> strip_short_space_prefix(std::string_view s);
// False only for an apostrophe (' or U+2019) between two letters.
bool is_quote_not_apostrophe(std::string_view text, std::size_t pos, char32_t mark);
// The part of `s` after a defined-term cue that opens it (after white space
// and commas), matched on the lowercased text and mapped back.
std::optional<std::string_view> strip_defined_term_cue(std::string_view s, const OrderedStringSet& cues);
// "J." and "J.,": an upper-case letter, a full stop, then only trailers.
bool is_initial_token(std::string_view word);
// One to four white-space characters with fewer than two LF.
bool is_short_blank_gap(std::string_view s);
// All capitals and ending in "ová" once lowercased.
bool is_caps_ova_surname(std::string_view word);
// "SMITH", "NOVÁK", "MÜLLER-LÜDENSCHEIDT": capital pieces joined by hyphens,
// the first of three or more characters, and either that piece non-ASCII or
// the whole word of five or more characters ("ANNE-MARIE", not "DOE").
bool is_caps_name_word(std::string_view word);
// The word before `pos`, across one to four white-space characters with at
// most one line break and without trailing full stops, is a title token.
std::expected<bool, CoreError> has_title_before(std::string_view text, std::uint32_t pos,
                                                const OrderedStringSet& titles);
// The leading run of up to four white-space characters (narrow set) and the
// rest; none without white space, with two line breaks or at U+2029.
struct ShortWhitespace {
  std::string_view space;
  std::string_view rest;
  std::uint32_t line_breaks = 0;
};
std::optional<ShortWhitespace> split_short_whitespace(std::string_view s);
// The leading run of characters of `s` that are not White_Space (an
// ill-formed byte is one character, no white space).
std::string_view leading_word(std::string_view s) noexcept;
// The word without trailing , . " ' ; U+2019 U+201C U+201D U+00BB.
std::string_view trim_name_punctuation(std::string_view word);

}  // namespace vk::core
