// The regex-set compiler's questions about a pattern, asked of its syntax
// tree: which top-level items sit at its edges (word-boundary assertions,
// one-class look-around), whether look-around remains inside, which group
// of alternatives to split for the backtracking engine, and the texts built
// from it (the core between stripped edges, its word boundaries rewritten
// to the ASCII rule or left out, the candidate without assertions). Texts are cut from the
// pattern at node boundaries, so every piece is a whole construct.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex/syntax.hpp"
#include "vk/search/regex_set.hpp"

namespace vk::regex_set::detail {

using vk::regex::NodeId;
using vk::regex::SyntaxTree;

// Reads a pattern of a set (the full dialect, nesting limit kNestingLimit).
std::expected<SyntaxTree, vk::regex::Error> read_pattern(std::string_view pattern);

// A run of top-level items of a pattern: the root's items when the root is a
// sequence, else the root alone (or the same of another node). `first` <= `last` <= items.size().
struct ItemRun {
  const SyntaxTree* tree = nullptr;
  std::vector<NodeId> items;
  std::size_t first = 0;
  std::size_t last = 0;

  explicit ItemRun(const SyntaxTree& t);
  // The items of node `id` of the tree in the same way.
  ItemRun(const SyntaxTree& t, NodeId id);
  bool empty() const { return first == last; }
  NodeId front() const { return items[first]; }
  NodeId back() const { return items[last - 1]; }
  // The pattern text of items [first, last): what was written from the
  // first item's start to the last item's end.
  std::string_view text() const;
};

// True when the root of the tree is an alternation: a pattern's edges then
// belong to single branches.
bool is_alternation(const SyntaxTree& tree);

// True when the node is one character that can only be a word character and
// must be one: \w, or a class, property or literal of letters, digits and "_".
bool is_word_atom(const SyntaxTree& tree, NodeId id);

// The atom a word edge beside `id` depends on: the node itself, or the body
// of a repetition that must match at least once; nullopt when the item may
// match nothing. Before a trailing edge (`trailing`) a lazy repetition is
// none either: it ends where the look-ahead lets it, while a flag would
// test only its shortest end.
std::optional<NodeId> edge_atom(const SyntaxTree& tree, NodeId id, bool trailing);

// True when the node is a word-boundary assertion (\b, or \B for `negated`).
bool is_boundary(const SyntaxTree& tree, NodeId id, bool negated);

// Look-around groups: any, only look-behind, only look-ahead.
bool is_lookaround(const SyntaxTree& tree, NodeId id);
bool is_lookbehind(const SyntaxTree& tree, NodeId id);
bool is_lookahead(const SyntaxTree& tree, NodeId id);

// True when a look-around group lies in any item of the run.
bool has_lookaround(const ItemRun& run);

// The class a look-around group tests on the one character beside the match
// (its body is one character: a literal, ".", a Perl class or a bracket
// class), or nullopt when it is no such test. Bodies that are \p properties
// stay look-around: the named kinds only approximate them.
std::optional<ContextClass> context_class(const SyntaxTree& tree, NodeId group);

// The class of a one-character look-around body as the linear-time engine
// reads it (kind Regex), whatever named kind context_class would give it:
// a test that agrees with the backtracking engine's on every character.
// Nullopt when the engine refuses the body alone.
std::optional<ContextClass> written_class(const SyntaxTree& tree, NodeId group);

// How the matches of a run begin as far as decimal digits (Nd, what \d
// takes in Unicode mode) go, as sets of run lengths: bit k of a mask, for
// k < 63, stands for k digits, bit 63 for 63 or more. `whole`: the lengths
// of the matches of digits alone; `ended`: the lengths of a leading run
// that a character of the match which is no decimal digit ends; `open`:
// the lengths of a leading run after which the match goes on with a
// character that may or may not be one (the run may then be longer).
// Assertions count as holding, so the sets hold every match's and maybe
// more. `ended_after[k]`, for k in `ended`: the codes
// (TextFacts::DigitRun::after) of the first bytes of the characters that
// may end such a run.
struct LeadingDigits {
  std::uint64_t whole = 0;
  std::uint64_t ended = 0;
  std::uint64_t open = 0;
  std::array<CompiledRegexSet::DigitLead::AfterCodes, 64> ended_after{};
  bool operator==(const LeadingDigits&) const = default;
};
LeadingDigits leading_digits(const ItemRun& run);

// The most characters a match of the run spans (assertions count none), or
// nullopt when a repetition has no upper bound or a look-around or another
// construct the count does not take lies in it.
std::optional<std::uint64_t> max_match_chars(const ItemRun& run);

// True when a \b or \B lies in any item of the run.
bool has_word_boundary(const ItemRun& run);

// The run's text with every \b and \B written as "(?-u:\b)" and "(?-u:\B)".
std::string with_ascii_boundaries(const ItemRun& run);

// The run's text with every \b and \B written as an empty group: it matches
// wherever the run matches, and more.
std::string without_word_boundaries(const ItemRun& run);

// `pattern` without its \b and \B assertions and look-around groups, its
// atomic groups plain groups: it matches wherever the pattern does, and
// more. The pattern itself when it cannot be read.
std::string without_assertions(std::string_view pattern);

// `pattern` (read as the linear-time engine reads a screen's text,
// "\b{chars}" allowed) with every
// word-edge assertion (\b, \B, \b{chars} and the other \b{...} forms)
// written as an empty group: it matches from every offset the pattern
// matches from, and more. Nullopt when it cannot be read.
std::optional<std::string> without_word_edges(std::string_view pattern);

// Whether `pattern` holds an atomic group "(?>...)" (false when it cannot be read).
bool has_atomic_group(std::string_view pattern);

// The chunks of a run for the backtracking engine: split at the "(?:" group
// with the most alternatives (at least kMinSplitAlternatives; the earliest
// of equals), outside negative look-around, each chunk holding at most
// kChunkAlternatives of them between the run's text before and after the
// group's alternatives; the run's text alone when no group qualifies.
inline constexpr std::size_t kMinSplitAlternatives = 129;
inline constexpr std::size_t kChunkAlternatives = 128;
std::vector<std::string> split_alternation_chunks(const ItemRun& run);

// The run's text with the alternation that holds the group
// split_alternation_chunks splits cut to the one alternative the group lies
// in ("(?:x|y(?:a|b|...)z|w)" gives "(?:y(?:a|b|...)z)"): the chunks differ
// only there, and every chunk tries the other alternatives in the same
// order around it. Nullopt when no group is split, or the run is not one
// group whose body is an alternation with the split group inside one of
// its alternatives.
std::optional<std::string> split_alternative(const ItemRun& run);

// The pattern of `tree` with each look-around group written "\b{setK}",
// K counting on from looks.size(): the groups' bodies are appended to
// `looks` innermost first, each under the flags it was written under and
// with its own look-arounds already so written. The assertions only the
// backtracking engine spells (\Z, \<, \b{start-half} and the like) become
// the look-arounds they stand for.
std::string lookarounds_as_sets(const SyntaxTree& tree, std::vector<LookaroundSets::Look>& looks);

}  // namespace vk::regex_set::detail
