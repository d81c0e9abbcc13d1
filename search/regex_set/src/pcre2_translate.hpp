// The PCRE2 printer of the dialect's syntax tree.
//
// The backtracking engine is PCRE2 (8-bit, UTF mode). Its syntax differs from
// the dialect in meaning more than in form: "$" accepts a final newline,
// "(?m)^" skips a final newline, "\w" and "\b" exclude combining marks, case
// folding and property tables follow PCRE2's own Unicode version, and names
// such as \p{Letter} or flags such as (?u) do not exist. The printer therefore
// reads the flags in effect at each node of the tree and emits only flag-free
// constructs: each class (Perl escapes, \p{..}, bracket classes with nesting
// and set operations, "." and case-folded literals) becomes an explicit
// code-point class built from the same tables as the linear-time engine's,
// each anchor and word boundary becomes the look-around with the dialect's
// meaning, and named groups become numbered ones. The output is compiled
// without PCRE2_UCP, PCRE2_CASELESS or any other option that changes matching.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex/syntax.hpp"
#include "vk/search/regex_set/backtrack.hpp"

namespace vk::regex_set::detail {

// The PCRE2 pattern of a tree read with the Full dialect, or what PCRE2
// cannot take (a count beyond its own limit, a reference to a missing group).
std::expected<std::string, BacktrackError> print_pcre2(const vk::regex::SyntaxTree& tree);

// The subtrees at `ids` printed as print_pcre2 prints them, each a pattern
// of its own (a look-around tested alone where the whole pattern would
// test it; its groups are numbered from 1 again).
std::expected<std::vector<std::string>, BacktrackError> print_pcre2_nodes(const vk::regex::SyntaxTree& tree,
                                                                          std::span<const vk::regex::NodeId> ids);

// Callout numbers of the Unicode \b and \B in print_pcre2_edge_callouts.
inline constexpr int kWordEdgeCallout = 1;
inline constexpr int kNotWordEdgeCallout = 2;

// The tree printed as print_pcre2 does, but with each Unicode \b and \B a
// callout (kWordEdgeCallout, kNotWordEdgeCallout) that asks the caller's
// word edges; nullopt when the tree has no such assertion (or cannot be
// printed).
std::optional<std::string> print_pcre2_edge_callouts(const vk::regex::SyntaxTree& tree);

// Whether the tree has a Unicode \b or \B: whether print_pcre2_edge_callouts
// prints one as a callout, without printing the tree.
bool has_unicode_word_edges(const vk::regex::SyntaxTree& tree);

// `pattern` read as the printers take it; the error is the reader's.
std::expected<vk::regex::SyntaxTree, BacktrackError> read_for_pcre2(std::string_view pattern);

// Reads `pattern` and prints it; the error is the reader's or the printer's.
std::expected<std::string, BacktrackError> translate_to_pcre2(std::string_view pattern);

}  // namespace vk::regex_set::detail
