// The syntax tree of the regex dialect: the one reader of pattern text. Every
// consumer (the linear-time engine's compiler, the PCRE2 printer, the set
// layer's questions about a pattern's edges) works on this tree, never on the
// text again.
//
//   auto tree = vk::regex::parse_syntax("(?i)ab(?=c)", {}, vk::regex::Dialect::Full);
//   if (!tree) return tree.error().to_string();
//   for (NodeId id : tree->children(tree->root()))
//     if (tree->node(id).kind == NodeKind::Group) ...   // the look-ahead
//   tree->text(id);                                    // its written form
//
// The tree keeps everything the dialect can say, also what only a
// backtracking engine runs (look-around, back-references, atomic groups) and
// the PCRE2-only word-edge spellings (\<, \>, \b{start}, \Z ...). Each node
// records where it was written (byte offsets into the pattern) and the flags
// in effect there, so no consumer tracks flag scopes itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex.hpp"
#include "vk/search/regex/classes.hpp"

namespace vk::regex {

namespace detail {
class SyntaxParser;
}

// The flags of the dialect in effect at one point of a pattern: the options'
// flags changed by every enclosing "(?flags:...)" group and every earlier
// "(?flags)" of the enclosing groups.
struct Flags {
  bool case_insensitive : 1 = false;      // i: simple case folding
  bool multi_line : 1 = false;            // m: ^ and $ also at "\n"
  bool dot_matches_new_line : 1 = false;  // s
  bool swap_greed : 1 = false;            // U: "*" is lazy and "*?" greedy
  bool ignore_whitespace : 1 = false;     // x: blanks and "#" comments between items are skipped
  bool unicode : 1 = true;                // u: Unicode classes, folding and word boundaries
  friend bool operator==(Flags, Flags) = default;
};
// The flags a pattern starts with.
Flags initial_flags(const Options& options);
// `base` with its six flags set from `flags`, limits and engine unchanged:
// the options that read a piece of a pattern as it reads where it stands.
Options options_with_flags(Options base, Flags flags);

// Repeat::max of a repetition without an upper bound.
inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFFu;

// Index of a node in SyntaxTree::nodes().
using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

enum class NodeKind : std::uint8_t {
  Empty,        // matches the empty string: an empty pattern, branch or group body
  Literal,      // one code point `cp`, written plainly or as an escape (also inside a class)
  Dot,          // "."; `flags.dot_matches_new_line` says whether it takes "\n"
  Perl,         // \d \s \w (\D \S \W with `negated`): `perl`; also inside a class
  Property,     // \pL, \p{..}, \P{..} (`negated`, "^" after "{" included); SyntaxTree::name() is the name
  Posix,        // [:alpha:] inside a class (`negated` for [:^alpha:]); SyntaxTree::name() is the name
  Range,        // lo-hi inside a class: `lo` and `hi` code points, lo <= hi
  Bracket,      // [...] (`negated` for [^...]): children are ClassOperand nodes, the first with op None
  ClassOperand, // one operand of a bracket's set operations: `op` with what precedes it; children are
                // its members (Literal, Range, Perl, Property, Posix, Bracket), united; may be empty
  Assertion,    // zero-width `assertion`
  Group,        // `group` around one child (its body)
  SetFlags,     // "(?flags)": `flags` are those after it, for the rest of the enclosing group; matches empty
  Repeat,       // one child between `min` and `max` times (kUnbounded: no upper bound), `lazy` as written
  Concat,       // two or more children in order
  Alternation,  // two or more children (branches) in priority order
  BackRef,      // back-reference to group `capture_index` (\1, \k<name>, (?P=name))
};

enum class AssertionKind : std::uint8_t {
  Caret,          // ^: text start, or line start under `flags.multi_line`
  Dollar,         // $: text end, or line end under `flags.multi_line`
  TextStart,      // \A
  TextEnd,        // \z
  TextEndNewline, // \Z: text end or before a final "\n" (backtracking engine only)
  WordBoundary,   // \b (ASCII word characters without `flags.unicode`)
  NotWordBoundary,// \B
  WordStart,      // \< or \b{start} (backtracking engine only)
  WordEnd,        // \> or \b{end} (backtracking engine only)
  WordStartHalf,  // \b{start-half}: no word character before (backtracking engine only)
  WordEndHalf,    // \b{end-half}: no word character after (backtracking engine only)
  WordChars,      // \b{chars}: a Unicode \b by the characters, whatever edges a caller gives
                  // (linear engine, with Options::char_word_edges only)
  CallerSet,      // \b{setN}: an offset of caller set N = `capture_index`
                  // (linear engine, with Options::caller_sets only)
};

enum class GroupKind : std::uint8_t {
  Capture,             // (...), (?P<name>...), (?<name>...): `capture_index`
  NonCapture,          // (?:...) and (?flags:...); `flags` of the node are those inside
  Atomic,              // (?>...) (backtracking engine only)
  LookAhead,           // (?=...)
  NegativeLookAhead,   // (?!...)
  LookBehind,          // (?<=...)
  NegativeLookBehind,  // (?<!...)
};

// How a ClassOperand combines with the operands before it (left to right).
enum class ClassOp : std::uint8_t {
  None,                // the first operand
  Intersection,        // &&
  Difference,          // --
  SymmetricDifference, // ~~
};

// One node. `begin` and `end` are byte offsets into the pattern (end
// exclusive): SyntaxTree::text() of a node is exactly what was written for it,
// quantifier included for a Repeat, parentheses for a Group. Fields not named
// for a kind keep their defaults.
struct SyntaxNode {
  NodeKind kind = NodeKind::Empty;
  Flags flags;  // in effect at the node; for a Group, inside it
  AssertionKind assertion = AssertionKind::Caret;  // Assertion
  GroupKind group = GroupKind::Capture;            // Group
  PerlClass perl = PerlClass::Digit;               // Perl
  ClassOp op = ClassOp::None;                      // ClassOperand
  bool negated = false;  // Perl, Property, Posix, Bracket
  bool lazy = false;     // Repeat: written with a trailing "?"
  std::size_t begin = 0;
  std::size_t end = 0;
  char32_t cp = 0;                // Literal
  char32_t lo = 0, hi = 0;        // Range
  std::uint32_t min = 0, max = 0; // Repeat
  // Group (Capture): the group's number, 1-based in the order of "(" (groups
  // inside look-around count too). BackRef: the group referred to.
  std::uint32_t capture_index = 0;
  // Children: SyntaxTree::children() reads them.
  std::uint32_t first_child = 0;
  std::uint32_t child_count = 0;

  // The repetition's greed as it runs: written laziness swapped under (?U).
  bool greedy() const { return lazy == flags.swap_greed; }
};

// How much of the dialect a reader accepts.
enum class Dialect : std::uint8_t {
  // Everything the dialect can say.
  Full,
  // What the linear-time engine runs: a construct it cannot run is refused
  // where it is read (look-around and back-references with
  // ErrorKind::Unsupported, the backtracking-only spellings as syntax
  // errors), so the first such construct is reported even when the pattern
  // is malformed further on. The errors are those of lower_to_hir on a Full
  // tree.
  Linear,
};

// A parsed pattern. Node ids are stable indexes; every child id is smaller
// than its parent's (children are complete before their parent), and the
// root is the last node.
class SyntaxTree {
 public:
  std::string_view pattern() const { return pattern_; }
  NodeId root() const { return root_; }
  const SyntaxNode& node(NodeId id) const { return nodes_[id]; }
  std::span<const SyntaxNode> nodes() const { return nodes_; }
  std::span<const NodeId> children(NodeId id) const {
    const SyntaxNode& n = nodes_[id];
    return std::span<const NodeId>(links_).subspan(n.first_child, n.child_count);
  }
  // What was written for the node.
  std::string_view text(NodeId id) const { return pattern().substr(nodes_[id].begin, nodes_[id].end - nodes_[id].begin); }
  // The name of a Property (without "^", braces or "\p"), a Posix class
  // (without "[:", "^" and ":]"), a named group or a back-reference by name;
  // empty otherwise.
  std::string_view name(NodeId id) const;
  // Number of capture groups, group 0 (the whole match) included.
  std::size_t group_count() const { return group_names_.size(); }
  // group_names()[i] is the name of group i; "" when unnamed (group 0 too).
  std::span<const std::string> group_names() const { return group_names_; }
  // The dialect it was read in.
  Dialect dialect() const { return dialect_; }
  // Readable form, for tests and debugging.
  std::string dump() const;

 private:
  friend class detail::SyntaxParser;
  std::string pattern_;
  std::vector<SyntaxNode> nodes_;
  std::vector<NodeId> links_;  // children of every node, each node's run contiguous
  std::vector<std::string> group_names_;
  NodeId root_ = kNoNode;
  Dialect dialect_ = Dialect::Full;
};

// Reads a pattern. Every limit (nesting, counts, names, UTF-8) is enforced
// while reading. Errors carry kind, message and offset; `pattern` and
// `in_set` are left for the caller to fill.
std::expected<SyntaxTree, Error> parse_syntax(std::string_view pattern, const Options& options = {},
                                              Dialect dialect = Dialect::Full);

// The code points a node that matches one character stands for, with the
// flags in effect applied (case folding, "." without "\n", the ASCII meaning
// of \d \s \w without (?u)): Literal, Dot, Perl, Property and Bracket as
// atoms of the pattern; the members of a bracket are resolved with it (ask
// the Bracket). Surrogates may be members; they never match. Empty for any
// other node.
CodePointRanges class_ranges(const SyntaxTree& tree, NodeId id);

}  // namespace vk::regex
