// Text-level analysis of patterns used by the regex-set compiler: edge
// assertions, look-around groups, ASCII word-boundary rewrites and the split
// of very large alternations. Every scan honours escapes ("\" takes the next
// character with it) and bracket classes (nested ones included).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set::detail {

// Position just after the bracket class that opens at `open` (a "["), or
// text.size() when it is never closed.
std::size_t class_end(std::string_view text, std::size_t open);

// Start of the last atom of `text`: an escape sequence (with its braces or
// hex digits), a bracket class, or one character. text.size() when empty.
std::size_t last_atom_start(std::string_view text);

// True when `text` is "[...]", not negated, and holds only ASCII letters,
// digits, "_" and "-" between its brackets.
bool is_word_class(std::string_view text);

// Position of the ")" closing the group that opens at `open` (a "("), or
// nullopt when the group is never closed.
std::optional<std::size_t> closing_paren(std::string_view text, std::size_t open);

// Position of the "(" whose group ends with the last byte of `text` (an
// unescaped ")"), or nullopt.
std::optional<std::size_t> opening_of_final_paren(std::string_view text);

// True when `text` has a "|" outside every group and class: its edges then
// belong to single branches and may not be stripped.
bool has_top_level_alternation(std::string_view text);

// True when the byte at `pos` is escaped by an odd run of backslashes.
bool is_escaped(std::string_view text, std::size_t pos);

// True when `text` is one atom that consumes exactly one character (a
// literal, an escape or a bracket class; no anchor or boundary assertion).
bool is_single_character_atom(std::string_view text);

// The class of a look-around body, or nullopt when it yields none.
std::optional<ContextClass> parse_context_class(std::string_view body);
bool is_simple_lookaround_body(std::string_view body);

// "\b" -> "(?-u:\b)", "\B" -> "(?-u:\B)" outside bracket classes.
std::string asciify_word_boundaries(std::string_view text);
// "(?-u:\b)" and "(?-u:\B)" spelled as ASCII look-arounds.
std::string expand_ascii_boundaries(std::string_view text);
// True when `text` has "\b" or "\B" outside bracket classes.
bool has_word_boundary_escape(std::string_view text);

// `text` without "\b", "\B" (outside classes) and without look-around groups.
std::string strip_assertions(std::string_view text);

// The chunks of a fallback pattern: split at the "(?:" group with the most
// alternatives (at least kMinSplitAlternatives), each chunk holding at most
// kChunkAlternatives of them; the whole text when no group qualifies.
inline constexpr std::size_t kMinSplitAlternatives = 129;
inline constexpr std::size_t kChunkAlternatives = 128;
std::vector<std::string> split_alternation_chunks(std::string_view text);

}  // namespace vk::regex_set::detail
