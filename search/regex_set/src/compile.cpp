// Classification of patterns into the plain set, the conditioned set and the
// backtracking fallbacks.
#include <algorithm>
#include <bit>
#include <cctype>
#include <limits>

#include "pattern_tree.hpp"
#include "prepared_set.hpp"
#include "vk/search/regex_set.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {

namespace {

using namespace detail;
namespace u = vk::unicode;
using vk::regex::GroupKind;
using vk::regex::NodeKind;
using vk::regex::SyntaxNode;

constexpr std::uint64_t kMinWindow = 256;
constexpr std::uint64_t kMaxWindow = 8192;

struct Edges {
  bool word_start = false;
  bool word_end = false;
  bool nonword_start = false;
  bool nonword_end = false;
  WrittenEdges written;
};

// Strips word-boundary assertions at the edges of the run into flags: a
// leading or trailing \b or \B item, a leading (?<!\w) before an atom that
// must match a word character, and a trailing (?!\w) after one. Edges of a
// pattern with top-level alternation belong to one branch each and stay; a
// quantified assertion is a repetition, no edge.
Edges strip_edges(ItemRun& run, bool whole_words, bool unicode) {
  Edges e;
  const SyntaxTree& tree = *run.tree;
  if (!is_alternation(tree)) {
    for (bool negated : {false, true}) {
      if (!run.empty() && is_boundary(tree, run.front(), negated)) {
        (negated ? e.nonword_start : e.word_start) = true;
        ++run.first;
        break;
      }
    }
    for (bool negated : {false, true}) {
      if (!run.empty() && is_boundary(tree, run.back(), negated)) {
        (negated ? e.nonword_end : e.word_end) = true;
        --run.last;
        break;
      }
    }
    // (?<!\w) and (?!\w) around an atom that must match a word character
    // are that atom's word edge.
    auto not_word = [&](NodeId id, GroupKind kind) {
      const SyntaxNode& n = tree.node(id);
      if (n.kind != NodeKind::Group || n.group != kind) return false;
      const SyntaxNode& body = tree.node(tree.children(id)[0]);
      return body.kind == NodeKind::Perl && body.perl == vk::regex::PerlClass::Word && !body.negated;
    };
    auto word_edge = [&](NodeId item, bool trailing) {
      auto atom = edge_atom(tree, item, trailing);
      return atom && is_word_atom(tree, *atom);
    };
    if (run.last - run.first >= 2 && not_word(run.front(), GroupKind::NegativeLookBehind) &&
        word_edge(run.items[run.first + 1], false)) {
      e.written.before = true;
      e.written.start_edge = e.word_start;
      e.word_start = true;
      ++run.first;
    }
    if (run.last - run.first >= 2 && not_word(run.back(), GroupKind::NegativeLookAhead) &&
        word_edge(run.items[run.last - 2], true)) {
      e.written.after = true;
      e.written.end_edge = e.word_end;
      e.word_end = true;
      --run.last;
    }
  }
  if (whole_words && unicode) {
    e.word_start = e.word_end = true;
    e.nonword_start = e.nonword_end = false;
    e.written.start_edge = e.written.end_edge = true;
  }
  return e;
}

// `core` between the word-edge assertions that `flags` stand for, in the
// set's boundary rule. With `written` given a written "(?<!\w)" or "(?!\w)"
// is put back under the Unicode rule as the half edge it is: the same test
// beside a word character, but not the segmentation's edge on segmented
// text. The backtracking engine writes it as such; the linear-time one
// (`linear`) as "\b{chars}", the edge the characters beside it make, which
// next to the word character the atom matches is the test on the other
// side.
std::string with_edges(std::string_view core, bool word_start, bool word_end, bool nonword_start, bool nonword_end,
                       bool unicode, const WrittenEdges* written = nullptr, bool linear = false) {
  const std::string_view word = unicode ? "\\b" : "(?-u:\\b)";
  const std::string_view nonword = unicode ? "\\B" : "(?-u:\\B)";
  const bool before = unicode && written != nullptr && written->before;
  const bool after = unicode && written != nullptr && written->after;
  std::string out;
  if (word_start && (!before || written->start_edge)) out += word;
  if (word_start && before) out += linear ? "\\b{chars}" : "\\b{start-half}";
  if (nonword_start) out += nonword;
  out += "(?:";
  out += core;
  out += ')';
  if (word_end && after) out += linear ? "\\b{chars}" : "\\b{end-half}";
  if (word_end && (!after || written->end_edge)) out += word;
  if (nonword_end) out += nonword;
  return out;
}

// The most characters a match of a digit-led pattern may span. A search
// asks the set anchored at each run it admits, and each ask reads on as far
// as a match could reach from there: with matches this short a byte is read
// by the asks of the few runs that begin within that reach before it, where
// a pattern without a bound would be read from every run on to the text's
// end ("\b\d{2}[\d ]*x" over "12 1 12 1 ...": quadratic).
constexpr std::uint64_t kMaxDigitLeadChars = 32;

// The digit runs a plain pattern's matches begin with (see
// CompiledRegexSet::digit_lead), its core `run` between the edges of
// `cond`; nullopt when a match may begin otherwise or reach too far.
std::optional<CompiledRegexSet::DigitLead> plain_digit_lead(const ItemRun& run, const PatternCondition& cond,
                                                            bool unicode) {
  if (!unicode || !cond.word_start || cond.nonword_start) return std::nullopt;
  const std::optional<std::uint64_t> reach = max_match_chars(run);
  if (!reach || *reach > kMaxDigitLeadChars) return std::nullopt;
  const LeadingDigits lead = leading_digits(run);
  // Every length from the least of `m` on.
  const auto and_longer = [](std::uint64_t m) { return m == 0 ? 0 : ~std::uint64_t{0} << std::countr_zero(m); };
  // A match of digits alone ends its run only where a word edge follows
  // (every decimal digit is a word character).
  const bool edge_after = cond.word_end && !cond.nonword_end;
  const std::uint64_t any_after = and_longer(lead.open) | (edge_after ? lead.whole : and_longer(lead.whole));
  const std::uint64_t lengths = lead.ended | any_after;
  if (lengths & 1) return std::nullopt;
  // A run whose match goes on with a character that is no digit is
  // followed by that character; after any other anything may follow.
  CompiledRegexSet::DigitLead out{lengths, lead.ended_after};
  for (std::uint64_t bits = any_after; bits != 0; bits &= bits - 1)
    out.after[std::countr_zero(bits)] = CompiledRegexSet::DigitLead::kAnyAfter;
  return out;
}

// The runs that begin a match of either of two patterns: nullopt when
// either has none.
std::optional<CompiledRegexSet::DigitLead> joined_lead(const CompiledRegexSet::DigitLead& a,
                                                       const std::optional<CompiledRegexSet::DigitLead>& b) {
  if (!b) return std::nullopt;
  CompiledRegexSet::DigitLead out{a.lengths | b->lengths, a.after};
  for (std::size_t k = 0; k < out.after.size(); ++k)
    for (std::size_t w = 0; w < out.after[k].size(); ++w) out.after[k][w] |= b->after[k][w];
  return out;
}

// The text a positive look-ahead asks to follow when its body is two or
// more characters that offer no choice: literals, none of them folded by
// (?i). Such a look-ahead is taken as that text, its length in bytes known.
std::optional<std::string> fixed_text(const SyntaxTree& tree, NodeId group) {
  if (tree.node(group).group != GroupKind::LookAhead) return std::nullopt;
  const NodeId body = tree.children(group)[0];
  if (tree.node(body).kind != NodeKind::Concat) return std::nullopt;
  std::string out;
  for (NodeId id : tree.children(body)) {
    const SyntaxNode& n = tree.node(id);
    if (n.kind != NodeKind::Literal) return std::nullopt;
    if (n.flags.case_insensitive && (n.cp >= 0x80 || std::isalpha(static_cast<int>(n.cp)))) return std::nullopt;
    u::append_utf8(out, n.cp);
  }
  return out;
}

// Whether nothing of `written` from offset j on can match after what
// precedes it: only ends of groups, and the other alternatives of the
// groups they close ("\Z)|b)" ends, "\Z)\n" does not).
bool ends_body(std::string_view written, std::size_t j) {
  bool skipping = false;  // in an alternative that does not follow
  int depth = 0;          // of groups opened inside that alternative
  int brackets = 0;
  while (j < written.size()) {
    const char c = written[j];
    if (!skipping) {
      if (c == '|') {
        skipping = true;
        depth = 0;
      } else if (c != ')') {
        return false;
      }
    } else if (c == '\\') {
      ++j;
    } else if (brackets > 0) {
      if (c == '[') ++brackets;
      if (c == ']') --brackets;
    } else if (c == '[') {
      ++brackets;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth-- == 0) {
      skipping = false;
      continue;  // the group's end, read as such
    }
    ++j;
  }
  return true;
}

// The body of a look-ahead group compiled by the linear-time engine under
// the flags the group stands under, or nullopt when the engine refuses it
// (look-around inside, say). A "\Z" that ends the body or one of its
// alternatives, which the engine does not read, is written "\n?\z": the
// body then matches from the same offsets, which is all a look-ahead asks.
// Followed by more (a "\n" after its group) it could not: nullopt.
std::optional<vk::regex::Regex> lookahead_body(const SyntaxTree& tree, NodeId group) {
  const NodeId body = tree.children(group)[0];
  const std::string_view written = tree.text(body);
  std::string text;
  int depth = 0;  // of brackets
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '\\' && i + 1 < written.size()) {
      const char next = written[i + 1];
      if (next == 'Z' && depth == 0) {
        if (!ends_body(written, i + 2)) return std::nullopt;
        text += "(?:\\n?\\z)";
      } else {
        text += c;
        text += next;
      }
      ++i;
      continue;
    }
    if (c == '[') ++depth;
    if (c == ']' && depth > 0) --depth;
    text += c;
  }
  auto re = vk::regex::Regex::compile(text, vk::regex::options_with_flags({}, tree.node(group).flags));
  if (!re) return std::nullopt;
  return std::move(*re);
}

// The one-class test of a leading look-behind of `pattern`, if it has one,
// as the backtracking engine reads it: the named kinds reach beyond the
// written class ("\d" is any number there), which the program's own
// "(?<!\d)" lets stand before.
std::optional<ContextSide> leading_lookbehind_class(std::string_view pattern) {
  auto tree = read_pattern(pattern);
  if (!tree || is_alternation(*tree)) return std::nullopt;
  const ItemRun run(*tree);
  if (run.empty() || !is_lookbehind(*tree, run.front())) return std::nullopt;
  // A class that is not a named kind or a short set is the written one already.
  auto cls = context_class(*tree, run.front());
  if (cls && cls->kind != ContextClassKind::Regex) cls = written_class(*tree, run.front());
  if (!cls) return std::nullopt;
  return ContextSide{std::move(*cls), tree->node(run.front()).group == GroupKind::NegativeLookBehind};
}

// Longest look-behind body a fallback's candidates are screened with (see
// FallbackMatcher::lead_bodies): each screen searches that many bytes.
constexpr std::size_t kMaxLeadReach = 64;

// The positive look-behinds among the leading items of `pattern` (all
// tested at a match's start) whose bodies the linear-time engine runs with
// a bound of at most kMaxLeadReach bytes, but for one-class tests (the
// chunk's lead tests the first). A body with "\Z" is left out: the engine
// does not read it.
std::vector<FallbackMatcher::LeadBody> leading_lookbehind_bodies(std::string_view pattern) {
  std::vector<FallbackMatcher::LeadBody> out;
  auto tree = read_pattern(pattern);
  if (!tree || is_alternation(*tree)) return out;
  const ItemRun run(*tree);
  for (std::size_t k = run.first; k < run.last && is_lookbehind(*tree, run.items[k]); ++k) {
    const NodeId group = run.items[k];
    if (tree->node(group).group != GroupKind::LookBehind || context_class(*tree, group)) continue;
    const std::string_view body = tree->text(tree->children(group)[0]);
    if (body.find("\\Z") != std::string_view::npos) continue;
    auto re = vk::regex::Regex::compile(body, vk::regex::options_with_flags({}, tree->node(group).flags));
    if (!re) continue;
    const std::optional<std::size_t> reach = re->max_match_len();
    if (!reach || *reach > kMaxLeadReach) continue;
    out.push_back({std::move(*re), *reach});
  }
  return out;
}

// Most bytes an end check may read on either side of the offset it tests;
// a look-around that may read further stays with the pattern's
// backtracking program.
constexpr std::size_t kMaxCheckReach = 1024;

// How far from where it starts a node may read: `ahead` bytes on (what it
// matches, and what look-ahead inside it reads past that) and `behind`
// bytes back (look-behind inside it). Bounds, not exact: every character
// counts four bytes, a look-around both its reach and its body's.
struct Reach {
  std::size_t ahead = 0;
  std::size_t behind = 0;
};

// The reach of node `id`, or nullopt when it has no bound (an unbounded
// repetition, a back-reference) or passes kMaxCheckReach.
std::optional<Reach> reach_of(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::Assertion:
    case NodeKind::SetFlags:
      return Reach{};
    case NodeKind::Literal:
    case NodeKind::Dot:
    case NodeKind::Perl:
    case NodeKind::Property:
    case NodeKind::Bracket:
      return Reach{4, 0};
    case NodeKind::Group: {
      auto body = reach_of(tree, tree.children(id)[0]);
      if (body && is_lookbehind(tree, id)) body->behind += body->ahead;
      return body;
    }
    case NodeKind::Repeat: {
      auto body = reach_of(tree, tree.children(id)[0]);
      if (!body || n.max == vk::regex::kUnbounded) return std::nullopt;
      if (body->ahead != 0 && n.max > kMaxCheckReach / body->ahead) return std::nullopt;
      body->ahead *= n.max;
      return body;
    }
    case NodeKind::Concat:
    case NodeKind::Alternation: {
      Reach r;
      for (NodeId child : tree.children(id)) {
        auto c = reach_of(tree, child);
        if (!c) return std::nullopt;
        r.ahead = n.kind == NodeKind::Concat ? r.ahead + c->ahead : std::max(r.ahead, c->ahead);
        r.behind = std::max(r.behind, c->behind);
        if (r.ahead > kMaxCheckReach) return std::nullopt;
      }
      return r;
    }
    default:
      return std::nullopt;
  }
}

// Whether node `id` may match the empty string (a look-around, an
// assertion, a back-reference taken as may).
bool may_match_empty(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  switch (n.kind) {
    case NodeKind::Literal:
    case NodeKind::Dot:
    case NodeKind::Perl:
    case NodeKind::Property:
    case NodeKind::Posix:
    case NodeKind::Range:
    case NodeKind::Bracket:
      return false;
    case NodeKind::Group:
      if (n.group != GroupKind::Capture && n.group != GroupKind::NonCapture && n.group != GroupKind::Atomic)
        return true;  // a look-around reads nothing
      return may_match_empty(tree, tree.children(id)[0]);
    case NodeKind::Repeat:
      return n.min == 0 || may_match_empty(tree, tree.children(id)[0]);
    case NodeKind::Concat:
      for (NodeId child : tree.children(id))
        if (!may_match_empty(tree, child)) return false;
      return true;
    case NodeKind::Alternation:
      for (NodeId child : tree.children(id))
        if (may_match_empty(tree, child)) return true;
      return false;
    default:
      return true;
  }
}

// The letters of a flag group that sets all six flags to `flags`
// ("iu-msUx").
std::string flag_letters(vk::regex::Flags flags) {
  std::string on;
  std::string off;
  (flags.case_insensitive ? on : off) += 'i';
  (flags.multi_line ? on : off) += 'm';
  (flags.dot_matches_new_line ? on : off) += 's';
  (flags.swap_greed ? on : off) += 'U';
  (flags.ignore_whitespace ? on : off) += 'x';
  (flags.unicode ? on : off) += 'u';
  return on + "-" + off;
}

// `text` read under `flags` wherever it is placed.
std::string under_flags(vk::regex::Flags flags, std::string_view text) {
  return "(?" + flag_letters(flags) + ":" + std::string(text) + ")";
}

// `pattern` with the flag groups that open it ("(?i)") moved after the
// look-behinds that follow them, each look-behind's body opened by a flag
// group of the flags it was read under (a group around it would hold
// alternatives of different lengths, which a look-behind of the
// backtracking engine may not): the same pattern, whose look-behinds now
// lead it and bound where its matches start as written ones do. The
// pattern itself when it has no such shape (or another flag group at its
// top).
std::string flags_after_lookbehinds(const std::string& pattern) {
  // Most patterns open with no flag group: no second reading for them.
  if (pattern.size() < 3 || !pattern.starts_with("(?") ||
      std::string_view("imsUxu-").find(pattern[2]) == std::string_view::npos)
    return pattern;
  auto tree = read_pattern(pattern);
  if (!tree || is_alternation(*tree)) return pattern;
  const ItemRun run(*tree);
  std::size_t flags = 0;
  while (flags < run.last && tree->node(run.items[flags]).kind == NodeKind::SetFlags) ++flags;
  std::size_t behinds = flags;
  while (behinds < run.last && is_lookbehind(*tree, run.items[behinds])) ++behinds;
  if (flags == 0 || behinds == flags || behinds == run.last) return pattern;
  for (std::size_t i = behinds; i < run.last; ++i)
    if (tree->node(run.items[i]).kind == NodeKind::SetFlags) return pattern;
  std::string out;
  for (std::size_t i = flags; i < behinds; ++i) {
    const NodeId group = run.items[i];
    out += tree->node(group).group == GroupKind::LookBehind ? "(?<=" : "(?<!";
    out += "(?" + flag_letters(tree->node(group).flags) + ")";
    out += tree->text(tree->children(group)[0]);
    out += ')';
  }
  const std::size_t from = tree->node(run.items[0]).begin;
  out += pattern.substr(from, tree->node(run.items[flags - 1]).end - from);
  out += pattern.substr(tree->node(run.items[behinds]).begin);
  return out;
}

std::optional<std::vector<ContextCondition::EndCheck>> end_checks(const ItemRun& run, std::size_t first,
                                                                  std::size_t last);

// A look-ahead `group` whose body is a sequence that ends in look-arounds
// and holds none before them, as a linear-time body (the items before
// them, under the group's flags; none with a \Z, which the engine reads
// otherwise) with the end checks of those look-arounds; false when it is
// no such group or a part cannot be compiled.
bool ended_body(const SyntaxTree& tree, NodeId group, ContextCondition::EndCheck& check) {
  ItemRun run(tree, tree.children(group)[0]);
  std::size_t trailing = 0;
  while (trailing < run.last && is_lookaround(tree, run.items[run.last - 1 - trailing])) ++trailing;
  if (trailing == 0) return false;
  auto ends = end_checks(run, run.last - trailing, run.last);
  run.last -= trailing;
  if (!ends || has_lookaround(run) || run.text().find("\\Z") != std::string_view::npos) return false;
  auto body = vk::regex::Regex::compile(run.text(), vk::regex::options_with_flags({}, tree.node(group).flags));
  if (!body) return false;
  check.body = std::move(*body);
  check.body_ends = std::move(*ends);
  return true;
}

// The end checks of the look-around groups items[first, last) of `run`,
// or nullopt when one that the linear-time engine cannot run reads too far
// or cannot be compiled.
std::optional<std::vector<ContextCondition::EndCheck>> end_checks(const ItemRun& run, std::size_t first,
                                                                  std::size_t last) {
  const SyntaxTree& tree = *run.tree;
  std::vector<ContextCondition::EndCheck> checks;
  for (std::size_t i = first; i < last; ++i) {
    const NodeId group = run.items[i];
    ContextCondition::EndCheck check;
    if (is_lookahead(tree, group)) {
      if (auto body = lookahead_body(tree, group)) {
        check.body = std::move(*body);
        check.negated = tree.node(group).group == GroupKind::NegativeLookAhead;
        checks.push_back(std::move(check));
        continue;
      }
    }
    auto reach = reach_of(tree, group);
    if (!reach && is_lookahead(tree, group) && ended_body(tree, group, check)) {
      check.negated = tree.node(group).group == GroupKind::NegativeLookAhead;
      checks.push_back(std::move(check));
      continue;
    }
    if (!reach || reach->behind > kMaxCheckReach) return std::nullopt;
    auto program = BacktrackProgram::compile(under_flags(tree.node(group).flags, tree.text(group)));
    if (!program) return std::nullopt;
    check.program = std::move(*program);
    check.ahead = reach->ahead;
    check.behind = reach->behind;
    checks.push_back(std::move(check));
  }
  return checks;
}

// A leading look-behind of one character class and the look-arounds after
// the core, stripped from the run into the condition; `lookahead` is a
// stripped look-ahead the candidates may take. Returns false when
// look-around remains.
bool strip_context(ItemRun& run, ContextCondition& ctx, std::optional<NodeId>& lookahead) {
  const SyntaxTree& tree = *run.tree;
  if (!is_alternation(tree)) {
    if (!run.empty() && is_lookbehind(tree, run.front())) {
      if (auto cls = context_class(tree, run.front())) {
        ctx.before = ContextSide{std::move(*cls), tree.node(run.front()).group == GroupKind::NegativeLookBehind};
        ++run.first;
      }
    }
    std::size_t trailing = 0;
    while (trailing < run.last - run.first && is_lookaround(tree, run.items[run.last - 1 - trailing])) ++trailing;
    const std::size_t checked_last = run.last;
    if (trailing == 1 && is_lookahead(tree, run.back())) {
      if (auto cls = context_class(tree, run.back())) {
        ctx.after = ContextSide{std::move(*cls), tree.node(run.back()).group == GroupKind::NegativeLookAhead};
        lookahead = run.back();
        --run.last;
      } else if (auto fixed = fixed_text(tree, run.back())) {
        ctx.after_text = std::move(*fixed);
        lookahead = run.back();
        --run.last;
      } else if (auto body = lookahead_body(tree, run.back())) {
        // Tested where the core may end, not taken into the set's text.
        ctx.after_body = std::move(*body);
        ctx.after_body_negated = tree.node(run.back()).group == GroupKind::NegativeLookAhead;
        --run.last;
      }
    }
    if (run.last == checked_last && trailing > 0) {
      // Tested at the core's end one offset at a time: the intersection of
      // what each lets the core end at.
      if (auto checks = end_checks(run, run.last - trailing, run.last)) {
        ctx.end_checks = std::move(*checks);
        run.last -= trailing;
      }
    }
  }
  if (has_lookaround(run)) {
    ctx.before.reset();
    ctx.after.reset();
    ctx.after_text.clear();
    ctx.after_body.reset();
    ctx.end_checks.clear();
    lookahead.reset();
    return false;
  }
  ctx.kind = ContextCondition::Kind::Classes;
  return true;
}

// What a core followed by the look-ahead `group` (one character, or fixed
// text for "(?=") takes in place of testing it: the character or text itself
// for "(?=", any other character or the text end for "(?!C)". Appended right after the core, the
// text reads under the flags the look-ahead was written under. Empty when
// no such text is known.
std::string taken_tail(const SyntaxTree& tree, NodeId group) {
  const NodeId body = tree.children(group)[0];
  const SyntaxNode& n = tree.node(body);
  const std::string_view written = tree.text(body);
  if (tree.node(group).group == GroupKind::LookAhead) return "(?:" + std::string(written) + ")";
  std::string other;
  switch (n.kind) {
    case NodeKind::Perl:
      // \d and \D, \w and \W, \s and \S.
      if (written.size() != 2 || written[0] != '\\') return {};
      other = {'\\', static_cast<char>(n.negated ? std::tolower(written[1]) : std::toupper(written[1]))};
      break;
    case NodeKind::Bracket:
      // Nested whole, not edited: "[^^a]" less its "^" would read "[^a]".
      if (written.size() < 2 || written.front() != '[') return {};
      other = "[^" + std::string(written) + "]";
      break;
    case NodeKind::Property:
      // "\p{..}", "\P{..}" and "\p{^..}" alike, inside a negated class.
      if (written.size() < 3 || written[0] != '\\') return {};
      other = "[^" + std::string(written) + "]";
      break;
    case NodeKind::Literal: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string hex;
      for (char32_t cp = n.cp; hex.empty() || cp != 0; cp >>= 4) hex.insert(hex.begin(), kHex[cp & 0xF]);
      other = "[^\\x{" + hex + "}]";
      break;
    }
    case NodeKind::Dot:
      // "." takes every character but "\n" unless (?s) lets it take that too.
      return n.flags.dot_matches_new_line ? std::string("\\z") : std::string("(?:\\n|\\z)");
    default:
      return {};
  }
  return "(?:" + other + "|\\z)";
}

// The run whose linear-time matches are candidates for a pattern with
// look-around inside: leading look-behinds and trailing look-aheads removed
// (blank literals after a trailing look-ahead go with it).
ItemRun backtracking_candidate(ItemRun run) {
  const SyntaxTree& tree = *run.tree;
  if (is_alternation(tree)) return run;
  while (!run.empty() && is_lookbehind(tree, run.front())) ++run.first;
  while (true) {
    std::size_t end = run.last;
    while (end > run.first && tree.node(run.items[end - 1]).kind == NodeKind::Literal &&
           u::is_white_space(tree.node(run.items[end - 1]).cp))
      --end;
    if (end == run.first || !is_lookahead(tree, run.items[end - 1])) break;
    run.last = end - 1;
  }
  return run;
}

std::uint64_t fallback_window(std::size_t length) {
  std::uint64_t twice = static_cast<std::uint64_t>(length) * 2;
  return twice <= kMinWindow ? kMinWindow : std::min(twice, kMaxWindow);
}

RegexSetError compile_failure(std::size_t index, std::string message) {
  return RegexSetError::pattern_compile(index, std::move(message));
}

bool unflagged(const PatternCondition& c) {
  return !c.word_start && !c.word_end && !c.nonword_start && !c.nonword_end;
}

// Where the conditioned patterns' flags differ, conditioned_edged: each
// pattern between the sets of its own start and end flags, one set per
// distinct side.
void edge_flags_as_sets(CompiledRegexSet& set) {
  const auto& conds = set.conditioned_conditions;
  if (std::all_of(conds.begin(), conds.end(),
                  [&](const PatternCondition& c) { return same_flags(c, conds.front(), /*written=*/true); }))
    return;
  auto index_of = [&](const EdgeFlags& side) -> std::optional<std::size_t> {
    if (!side.word && !side.nonword) return std::nullopt;
    auto& all = set.conditioned_edge_flags;
    auto it = std::find(all.begin(), all.end(), side);
    if (it == all.end()) it = all.insert(all.end(), side);
    return static_cast<std::size_t>(it - all.begin());
  };
  std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> edges;
  for (const PatternCondition& c : conds) {
    WrittenEdges before;
    before.before = c.written.before;
    before.start_edge = c.written.start_edge;
    WrittenEdges after;
    after.after = c.written.after;
    after.end_edge = c.written.end_edge;
    edges.emplace_back(index_of(EdgeFlags{false, c.word_start, c.nonword_start, before}),
                       index_of(EdgeFlags{true, c.word_end, c.nonword_end, after}));
  }
  set.conditioned_edged = set.conditioned_bare->between_sets(edges);
}

// Gives the chunks of one pattern the candidate of their whole alternation
// (`run`, the pattern's items before the split), when there are two or
// more chunks, each has a candidate, none of which matches the empty string
// (a match of the whole candidate then starts where some chunk's candidate
// matches, see FallbackMatcher::chunk_union), and the engine takes it.
// With them the first bytes of the pattern cut to the alternative that
// holds the split group, when the chunks check a candidate alike
// (FallbackMatcher::ChunkUnion::split_first).
void share_chunk_candidates(std::span<FallbackMatcher> chunks, const ItemRun& run) {
  if (chunks.size() < 2) return;
  for (const FallbackMatcher& f : chunks) {
    if (!f.candidate || !f.candidate->first_bytes()) return;
  }
  auto candidate = vk::regex::Regex::compile(without_assertions(run.text()));
  if (!candidate || !candidate->first_bytes()) return;
  FallbackMatcher::ChunkUnion chunk_union{std::move(*candidate), std::nullopt};
  const bool alike = std::all_of(chunks.begin(), chunks.end(), [&](const FallbackMatcher& f) {
    return !f.lead && f.lead_bodies.empty() && f.atomic == chunks.front().atomic;
  });
  if (const std::optional<std::string> split = split_alternative(run); split && alike) {
    if (auto alternative = vk::regex::Regex::compile(without_assertions(*split)))
      chunk_union.split_first = alternative->first_bytes();
  }
  auto shared = std::make_shared<const FallbackMatcher::ChunkUnion>(std::move(chunk_union));
  for (FallbackMatcher& f : chunks) f.chunk_union = shared;
  chunks.front().first_chunk = true;
}

}  // namespace

std::expected<CompiledRegexSet, RegexSetError> compile_regex_set(std::span<const std::string> patterns,
                                                                 bool whole_words,
                                                                 bool unicode_word_boundaries) {
  return compile_regex_set(patterns, whole_words, unicode_word_boundaries, nullptr);
}

std::expected<CompiledRegexSet, RegexSetError> compile_regex_set(std::span<const std::string> patterns,
                                                                 bool whole_words, bool unicode_word_boundaries,
                                                                 RegexArtifactSlot* slot) {
  // A first, non-strict load only parses plain-eligible patterns: their sets
  // come from the prepared entries, and a pattern the engine would refuse
  // alone changes the set's fingerprint, which the strict retry settles.
  const bool parse_only = slot != nullptr && slot->mode == RegexArtifactSlot::Mode::Load && !slot->strict;
  if (patterns.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(RegexSetError::u32_range("Pattern count", patterns.size()));

  CompiledRegexSet set;
  set.pattern_count = patterns.size();
  set.pattern_count_u32 = static_cast<std::uint32_t>(patterns.size());
  set.unicode_word_boundaries = unicode_word_boundaries;

  std::vector<std::string> plain_whole_texts;
  // The plain patterns' digit runs so far (CompiledRegexSet::digit_lead).
  std::optional<CompiledRegexSet::DigitLead> digit_lead = CompiledRegexSet::DigitLead{};
  std::vector<std::string> conditioned_wide_texts;
  bool any_wide = false;
  std::vector<std::string> conditioned_untaken_texts;
  bool any_taken = false;
  // The conditioned patterns whole, while each of them can be written so.
  auto conditioned_linear = std::make_shared<LookaroundSets>();
  bool conditioned_linear_ok = true;
  auto conditioned_bare = std::make_shared<LookaroundSets>();
  bool conditioned_bare_ok = true;
  for (std::size_t index = 0; index < patterns.size(); ++index) {
    const std::string written = flags_after_lookbehinds(patterns[index]);
    // As written, look-around stands inside such a pattern: only the
    // backtracking engine runs it, and it stays a fallback with a source
    // of its own, whose chunks lead with the moved look-behinds.
    const bool flags_moved = written != patterns[index];
    std::string text = whole_words && !unicode_word_boundaries ? "(?-u:\\b)(?:" + written + ")(?-u:\\b)" : written;
    auto tree = read_pattern(text);
    if (!tree) return std::unexpected(compile_failure(index, tree.error().message));
    ItemRun run(*tree);
    Edges edges = strip_edges(run, whole_words, unicode_word_boundaries);
    const ItemRun before_context = run;  // the core before look-around analysis
    const std::string_view before_context_text = before_context.text();
    const bool inner_boundary = has_word_boundary(before_context);

    PatternCondition cond;
    cond.pattern = static_cast<std::uint32_t>(index);
    cond.word_start = edges.word_start;
    cond.word_end = edges.word_end;
    cond.nonword_start = edges.nonword_start;
    cond.nonword_end = edges.nonword_end;
    cond.written = edges.written;

    std::optional<NodeId> lookahead;
    if (has_lookaround(run) && !strip_context(run, cond.context, lookahead)) {
      // Look-around inside the pattern: the backtracking engine verifies
      // candidates of the pattern without its edge look-arounds.
      auto program = BacktrackProgram::compile(before_context_text);
      if (!program) return std::unexpected(compile_failure(index, program.error().message()));
      cond.context = ContextCondition{ContextCondition::Kind::Recheck, std::nullopt, std::nullopt};
      cond.verifier = std::move(*program);
      if (!unflagged(cond)) {
        // The verifier takes the core's own end; with the stripped edges put
        // back the program chooses an end where they hold ("(?<=: )[\w.]+\b"
        // over "x: a.b." ends before the final dot).
        auto whole = BacktrackProgram::compile(with_edges(before_context_text, cond.word_start, cond.word_end,
                                                          cond.nonword_start, cond.nonword_end,
                                                          unicode_word_boundaries, &cond.written));
        if (whole) cond.whole_program = std::move(*whole);
      }
      run = backtracking_candidate(before_context);
      // The look-behinds the candidate leaves out before it bound where a
      // match may start.
      if (run.first > before_context.first && !has_word_boundary(run)) {
        if (auto checks = end_checks(before_context, before_context.first, run.first))
          cond.context.start_checks = std::move(*checks);
      }
    }
    const std::string core(run.text());
    std::string set_text = core;
    std::string wide_text;
    if (u::is_ascii(core) && has_word_boundary(run)) {
      // The ASCII rule keeps the set's automaton small and fast; the
      // anchored core, its boundaries tested on code points, decides.
      set_text = with_ascii_boundaries(run);
      wide_text = without_word_boundaries(run);
      cond.confirm_anchored = true;
    }
    // The candidate text as it would be without the look-ahead taken.
    std::string untaken_text = cond.confirm_anchored ? wide_text : set_text;
    std::string tail;
    if (lookahead) {
      // The candidates take the look-ahead's character (or fixed text), so
      // that a core whose end fails it is not read to its end at every start
      // ("\d[a1]*(?=!)" over "1a1a..."): the core's end is the candidate's
      // less what was taken.
      tail = taken_tail(*tree, *lookahead);
      if (!tail.empty()) {
        if (auto taken = vk::regex::Regex::compile(core + tail)) {
          cond.taken_regex = std::move(*taken);
          set_text += tail;
          if (!wide_text.empty()) wide_text += tail;
        }
      }
    }
    bool conditioned = cond.nonword_start || cond.nonword_end || cond.confirm_anchored ||
                       cond.context.kind != ContextCondition::Kind::None;

    // Without look-around, the whole pattern is a linear-time regex: it
    // settles candidates whose stripped edges fail. It runs anchored at a
    // start whose flags are tested on their own, so a written "(?<!\w)"
    // puts no \b there: on segmented text that would ask for a segment
    // edge where the character before is no word character inside a
    // segment ("doe" in "john.doe").
    const bool half_start = cond.written.before && !cond.written.start_edge;
    if (cond.context.kind == ContextCondition::Kind::None && (!unflagged(cond) || cond.confirm_anchored))
      cond.edge_regex = std::make_shared<const EdgeRegex>(with_edges(core, cond.word_start && !half_start,
                                                                     cond.word_end, cond.nonword_start,
                                                                     cond.nonword_end, unicode_word_boundaries));
    auto add_plain = [&] {
      set.inner_word_boundaries = set.inner_word_boundaries || inner_boundary;
      if (digit_lead) digit_lead = joined_lead(*digit_lead, plain_digit_lead(run, cond, unicode_word_boundaries));
      if (!unflagged(cond) && std::all_of(run.items.begin() + run.first, run.items.begin() + run.last,
                                          [&](NodeId id) { return may_match_empty(*run.tree, id); }))
        set.plain_empty_flagged = true;
      plain_whole_texts.push_back(with_edges(core, cond.word_start, cond.word_end, false, false,
                                             unicode_word_boundaries, &cond.written, /*linear=*/true));
      set.plain_texts.push_back(std::move(set_text));
      set.plain_conditions.push_back(std::move(cond));
    };
    if (parse_only && !conditioned && vk::regex::parse(core).has_value()) {
      add_plain();
      continue;
    }
    auto single = vk::regex::Regex::compile(core);
    if (single && !flags_moved) {
      if (!conditioned) {
        add_plain();
        continue;
      }
      cond.anchored_regex = std::move(*single);
      if ((cond.context.before || !cond.context.start_checks.empty()) && !inner_boundary) {
        // Where the look-behind may let a match start, as the word edges
        // of a \b put before the core.
        cond.started_core = std::make_shared<const EdgeRegex>("\\b(?:" + core + ")");
        if (cond.taken_regex) cond.started_taken = std::make_shared<const EdgeRegex>("\\b(?:" + core + tail + ")");
      }
      cond.starts_searched = cond.context.before && has_word_boundary(run);
      if (cond.context.kind == ContextCondition::Kind::Classes && !cond.context.after_body &&
          cond.context.end_checks.empty()) {
        // The edge assertions follow the set's boundary rule and the core
        // keeps its own: with every assertion rewritten to ASCII, a verifier
        // under the Unicode rule refuses spans whose edges hold (a \B
        // between "2" and "e-acute") and takes ASCII edges inside the core.
        const std::string_view word = unicode_word_boundaries ? "\\b" : "(?-u:\\b)";
        const std::string_view nonword = unicode_word_boundaries ? "\\B" : "(?-u:\\B)";
        std::string full = std::string(cond.word_start ? word : "") + std::string(cond.nonword_start ? nonword : "") +
                           std::string(before_context_text) + std::string(cond.word_end ? word : "") +
                           std::string(cond.nonword_end ? nonword : "");
        auto verifier = BacktrackProgram::compile(full);
        if (verifier) cond.verifier = std::move(*verifier);
      }
      set.inner_word_boundaries = set.inner_word_boundaries || inner_boundary;
      conditioned_wide_texts.push_back(cond.confirm_anchored ? std::move(wide_text) : set_text);
      any_wide = any_wide || cond.confirm_anchored;
      any_taken = any_taken || cond.taken_regex.has_value();
      conditioned_untaken_texts.push_back(std::move(untaken_text));
      if (conditioned_linear_ok)
        conditioned_linear_ok = conditioned_linear->add(
            with_edges(before_context_text, edges.word_start, edges.word_end, edges.nonword_start, edges.nonword_end,
                       unicode_word_boundaries, &edges.written));
      if (conditioned_bare_ok) conditioned_bare_ok = conditioned_bare->add(before_context_text);
      set.conditioned_texts.push_back(std::move(set_text));
      set.conditioned_conditions.push_back(std::move(cond));
      continue;
    }

    // Only the backtracking engine can run the pattern; its inner \b and \B
    // ask the segmentation's edges on segmented text.
    set.inner_word_boundaries = set.inner_word_boundaries || inner_boundary;
    const std::size_t first_chunk = set.fallbacks.size();
    for (std::string& chunk : split_alternation_chunks(before_context)) {
      // The program runs with the stripped edges put back, so that it
      // chooses an end (and a start) where they hold; the flags then only
      // apply the set's boundary rule.
      const bool edged = edges.word_start || edges.word_end || edges.nonword_start || edges.nonword_end;
      const std::string program_text =
          edged ? with_edges(chunk, edges.word_start, edges.word_end, edges.nonword_start, edges.nonword_end,
                             unicode_word_boundaries, &edges.written)
                : chunk;
      auto program = BacktrackProgram::compile(program_text);
      if (!program) return std::unexpected(compile_failure(index, program.error().message()));
      FallbackMatcher f(std::move(*program));
      f.candidate_text = without_assertions(chunk);
      if (auto candidate = vk::regex::Regex::compile(f.candidate_text)) f.candidate = std::move(*candidate);
      f.window = fallback_window(chunk.size());
      f.atomic = has_atomic_group(chunk);
      f.word_start = edges.word_start;
      f.word_end = edges.word_end;
      f.nonword_start = edges.nonword_start;
      f.nonword_end = edges.nonword_end;
      f.written = edges.written;
      f.lead = leading_lookbehind_class(chunk);
      f.lead_bodies = leading_lookbehind_bodies(chunk);
      auto linear = std::make_shared<LookaroundSets>();
      if (linear->add(program_text)) f.linear = std::move(linear);
      auto bare = std::make_shared<LookaroundSets>();
      if (edged && bare->add(chunk)) f.bare = std::move(bare);
      f.pattern = static_cast<std::uint32_t>(index);
      f.text = std::move(chunk);
      set.fallbacks.push_back(std::move(f));
    }
    share_chunk_candidates(std::span<FallbackMatcher>(set.fallbacks).subspan(first_chunk), before_context);
  }

  if (any_wide) set.conditioned_wide = std::make_shared<const EdgeRegex>(std::move(conditioned_wide_texts));
  if (any_taken)
    set.conditioned_untaken = std::make_shared<const EdgeRegex>(std::move(conditioned_untaken_texts));
  if (conditioned_linear_ok && !set.conditioned_conditions.empty()) set.conditioned_linear = std::move(conditioned_linear);
  if (conditioned_bare_ok && !set.conditioned_conditions.empty()) set.conditioned_bare = std::move(conditioned_bare);
  if (set.conditioned_bare) edge_flags_as_sets(set);
  for (const std::string& t : plain_whole_texts)
    set.plain_alone.push_back(std::make_shared<const EdgeRegex>(std::vector<std::string>{t}, /*char_word_edges=*/true));
  if (!plain_whole_texts.empty())
    set.plain_whole = std::make_shared<const EdgeRegex>(std::move(plain_whole_texts), /*char_word_edges=*/true);
  if (!set.plain_conditions.empty()) set.digit_lead = digit_lead;
  auto plain = load_prepared_dfa(set.plain_texts, slot);
  if (!plain) return std::unexpected(std::move(plain.error()));
  set.plain_set = std::move(*plain);
  auto conditioned = load_prepared_dfa(set.conditioned_texts, slot);
  if (!conditioned) return std::unexpected(std::move(conditioned.error()));
  set.conditioned_set = std::move(*conditioned);
  if (set.plain_set && !set.plain_set->takes_word_edges())
    set.plain_compiled = std::make_shared<const EdgeRegex>(set.plain_texts);
  if (set.conditioned_set && !set.conditioned_set->takes_word_edges())
    set.conditioned_compiled = std::make_shared<const EdgeRegex>(set.conditioned_texts);

  std::vector<const PatternCondition*> all;
  for (const auto& c : set.plain_conditions) all.push_back(&c);
  for (const auto& c : set.conditioned_conditions) all.push_back(&c);
  set.any_unflagged = std::any_of(all.begin(), all.end(), [](const PatternCondition* c) { return unflagged(*c); });
  set.flags_differ = all.size() >= 2 && std::any_of(all.begin(), all.end(), [&](const PatternCondition* c) {
                       return !same_flags(*c, *all.front());
                     });
  return set;
}

namespace {

std::string_view kind_name(ContextClassKind k) {
  static constexpr std::string_view kNames[] = {"Digit", "Word", "Space", "Letter", "Number", "AsciiLower",
                                                "AsciiUpper", "Lowercase", "Uppercase", "Set", "Regex"};
  return kNames[static_cast<std::size_t>(k)];
}

std::string flags_text(bool ws, bool we, bool nws, bool nwe) {
  std::string s;
  if (ws) s += " word_start";
  if (we) s += " word_end";
  if (nws) s += " nonword_start";
  if (nwe) s += " nonword_end";
  return s;
}

std::string side_text(const std::optional<ContextSide>& side) {
  if (!side) return "-";
  std::string s = side->negated ? "!" : "";
  s += kind_name(side->cls.kind);
  if (side->cls.kind == ContextClassKind::Set) {
    s += '{';
    for (char32_t c : side->cls.members) u::append_utf8(s, c);
    s += '}';
  }
  return s;
}

}  // namespace

const vk::regex::Regex* EdgeRegex::get() const {
  once_([this] {
    vk::regex::Options options;
    options.char_word_edges = char_word_edges_;
    if (auto r = vk::regex::Regex::compile_many(std::span<const std::string>(texts_), options)) regex_ = std::move(*r);
  });
  return regex_ ? &*regex_ : nullptr;
}

bool LookaroundSets::add(std::string_view pattern) {
  auto tree = read_pattern(pattern);
  if (!tree) return false;
  texts_.push_back(lookarounds_as_sets(*tree, looks_));
  return true;
}

std::shared_ptr<const LookaroundSets> LookaroundSets::between_sets(
    std::span<const std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> edges) const {
  auto out = std::make_shared<LookaroundSets>();
  out->looks_ = looks_;
  auto set = [&](const std::optional<std::size_t>& j) {
    return j ? "\\b{set" + std::to_string(looks_.size() + *j) + "}" : std::string();
  };
  for (std::size_t i = 0; i < texts_.size(); ++i)
    out->texts_.push_back(set(edges[i].first) + "(?:" + texts_[i] + ")" + set(edges[i].second));
  return out;
}

namespace {

// `text` (read as the look-around sets write their texts) with each atomic
// group opened as a plain group. Inside a look-behind the backtracking
// engine takes only groups of one length, whose ways all end where the
// first does: there the two match alike.
std::string atomic_groups_plain(const std::string& text, const vk::regex::Options& options) {
  vk::regex::Options reading = options;
  reading.atomic_groups = true;
  auto tree = vk::regex::parse_syntax(text, reading, vk::regex::Dialect::Linear);
  if (!tree) return text;
  std::string out = text;
  for (const SyntaxNode& n : tree->nodes())
    if (n.kind == NodeKind::Group && n.group == GroupKind::Atomic) out[n.begin + 2] = ':';
  return out;
}

}  // namespace

const LookaroundSets::Compiled* LookaroundSets::get() const {
  once_([this] {
    vk::regex::Options options;
    options.caller_sets = true;
    // The linear-time engine where it takes the texts, else the atomic
    // groups' backtracking answers; a look-behind body, whose matches are
    // wanted by their ends, with its atomic groups as plain groups.
    auto searcher = [&options](std::span<const std::string> texts) {
      Searcher s;
      if (auto linear = vk::regex::Regex::compile_many(texts, options)) {
        s.linear.emplace(std::move(*linear));
      } else if (auto atomic = vk::regex::AtomicRegex::compile_many(texts, options)) {
        s.atomic.emplace(std::move(*atomic));
      }
      return s;
    };
    std::vector<Searcher> bodies;
    for (const Look& look : looks_) {
      if (look.behind) {
        bodies.emplace_back();
        if (auto linear = vk::regex::Regex::compile(atomic_groups_plain(look.body, options), options))
          bodies.back().linear.emplace(std::move(*linear));
      } else {
        bodies.push_back(searcher(std::span<const std::string>(&look.body, 1)));
      }
      if (!bodies.back().linear && !bodies.back().atomic) return;
    }
    Searcher whole = searcher(std::span<const std::string>(texts_));
    if (!whole.linear && !whole.atomic) return;
    std::vector<vk::regex::Regex> alone;
    if (whole.linear && texts_.size() > 1) {
      for (const std::string& text : texts_) {
        auto re = vk::regex::Regex::compile(text, options);
        if (!re) {
          alone.clear();
          break;
        }
        alone.push_back(std::move(*re));
      }
    }
    compiled_.emplace(Compiled{std::move(bodies), std::move(whole), std::move(alone)});
  });
  return compiled_ ? &*compiled_ : nullptr;
}

std::optional<std::vector<bool>> LookaroundSets::Compiled::marks(
    std::size_t k, const Look& look, std::string_view text, const vk::regex::PositionSet* word_edges,
    std::span<const vk::regex::PositionSet* const> inner) const {
  const Searcher& body = bodies[k];
  if (body.atomic) return body.atomic->match_starts(text, word_edges, inner);
  return look.behind ? body.linear->match_ends(text, word_edges, inner)
                     : body.linear->match_starts(text, word_edges, nullptr, inner);
}

std::string CompiledRegexSet::dump() const {
  std::string out = "patterns " + std::to_string(pattern_count) +
                    (unicode_word_boundaries ? " unicode" : " ascii") + (any_unflagged ? " any_unflagged" : "") +
                    (flags_differ ? " flags_differ" : "") + "\n";
  for (std::size_t i = 0; i < plain_conditions.size(); ++i) {
    const auto& c = plain_conditions[i];
    out += "plain " + std::to_string(c.pattern) + " '" + plain_texts[i] + "'" +
           flags_text(c.word_start, c.word_end, c.nonword_start, c.nonword_end) + "\n";
  }
  for (std::size_t i = 0; i < conditioned_conditions.size(); ++i) {
    const auto& c = conditioned_conditions[i];
    out += "conditioned " + std::to_string(c.pattern) + " '" + conditioned_texts[i] + "'" +
           flags_text(c.word_start, c.word_end, c.nonword_start, c.nonword_end);
    if (c.context.kind == ContextCondition::Kind::Classes)
      out += " classes " + side_text(c.context.before) + " " +
             (c.context.after_body       ? std::string(c.context.after_body_negated ? "!body" : "body")
              : c.context.after_text.empty() ? side_text(c.context.after)
                                             : "'" + c.context.after_text + "'");
    else if (c.context.kind == ContextCondition::Kind::Recheck)
      out += " recheck";
    if (c.verifier) out += " verifier";
    if (c.anchored_regex) out += " anchored";
    if (c.taken_regex) out += " taken";
    if (!c.context.end_checks.empty()) out += " checks " + std::to_string(c.context.end_checks.size());
    if (c.confirm_anchored) out += " confirm";
    out += '\n';
  }
  for (const auto& f : fallbacks) {
    out += "fallback " + std::to_string(f.pattern) + " '" + f.text + "'" +
           flags_text(f.word_start, f.word_end, f.nonword_start, f.nonword_end) + " window " +
           std::to_string(f.window);
    if (f.candidate) out += " candidate '" + f.candidate_text + "'";
    out += '\n';
  }
  return out;
}

}  // namespace vk::regex_set
