#include "pattern_tree.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>

#include "char_set.hpp"
#include "vk/search/regex_set/backtrack.hpp"

namespace vk::regex_set::detail {
namespace {

using vk::regex::AssertionKind;
using vk::regex::GroupKind;
using vk::regex::NodeKind;
using vk::regex::SyntaxNode;

// The largest set a look-around body becomes as a list of members.
constexpr std::size_t kMaxSetMembers = 256;

// Letters, digits and "_": what a word atom may match. Narrower than \w
// (which adds marks and connector punctuation), so that an atom of these
// always has a word character on its side of the edge.
const CharSet& alphanumeric() {
  static const CharSet set = [] {
    CharSet s = *unicode_property("Alphabetic");
    s.add(*unicode_property("Numeric"));
    s.add('0', '9');
    s.add('A', 'Z');
    s.add('a', 'z');
    s.add('_', '_');
    return s;
  }();
  return set;
}

CharSet ranges_of(const SyntaxTree& tree, NodeId id) { return CharSet::from_ranges(vk::regex::class_ranges(tree, id)); }

// Calls visit(id) for `root` and every node below it; a node for which
// visit returns false is not descended into.
template <typename Visit>
void walk(const SyntaxTree& tree, NodeId root, Visit visit) {
  std::vector<NodeId> pending{root};
  while (!pending.empty()) {
    NodeId id = pending.back();
    pending.pop_back();
    if (!visit(id)) continue;
    auto children = tree.children(id);
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

template <typename Pred>
bool run_has(const ItemRun& run, Pred pred) {
  bool found = false;
  for (std::size_t k = run.first; k < run.last && !found; ++k) {
    walk(*run.tree, run.items[k], [&](NodeId id) {
      if (pred(id)) found = true;
      return !found;
    });
  }
  return found;
}

// `text` with each span [begin, end) of `cuts` (offsets into `text`, sorted,
// disjoint) replaced by its replacement.
std::string splice(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>> cuts,
                   const std::vector<std::string_view>& replacements) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    out.append(text.substr(at, cuts[k].first - at));
    out.append(replacements[k]);
    at = cuts[k].second;
  }
  out.append(text.substr(at));
  return out;
}

// A bracket of plain members as written: not negated, no set operations,
// only ASCII literals and ranges, at most kMaxSetMembers of them counted as
// written.
bool is_plain_ascii_bracket(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& b = tree.node(id);
  if (b.negated || tree.children(id).size() != 1) return false;
  std::size_t written = 0;
  for (NodeId m : tree.children(tree.children(id)[0])) {
    const SyntaxNode& n = tree.node(m);
    if (n.kind == NodeKind::Literal && n.cp < 0x80) {
      ++written;
    } else if (n.kind == NodeKind::Range && n.hi < 0x80) {
      written += n.hi - n.lo + 1;
    } else {
      return false;
    }
    if (written > kMaxSetMembers) return false;
  }
  return true;
}

}  // namespace

std::expected<SyntaxTree, vk::regex::Error> read_pattern(std::string_view pattern) {
  vk::regex::Options options;
  options.nest_limit = kNestingLimit;
  return vk::regex::parse_syntax(pattern, options, vk::regex::Dialect::Full);
}

ItemRun::ItemRun(const SyntaxTree& t) : ItemRun(t, t.root()) {}

ItemRun::ItemRun(const SyntaxTree& t, NodeId root) : tree(&t) {
  if (t.node(root).kind == NodeKind::Concat) {
    auto children = t.children(root);
    items.assign(children.begin(), children.end());
  } else if (t.node(root).kind != NodeKind::Empty) {
    items.push_back(root);
  }
  last = items.size();
}

std::string_view ItemRun::text() const {
  if (empty()) return {};
  const std::size_t begin = tree->node(front()).begin;
  return tree->pattern().substr(begin, tree->node(back()).end - begin);
}

bool is_alternation(const SyntaxTree& tree) { return tree.node(tree.root()).kind == NodeKind::Alternation; }

bool is_word_atom(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  switch (n.kind) {
    case NodeKind::Perl:
      if (!n.negated && n.perl == vk::regex::PerlClass::Word) return true;
      [[fallthrough]];
    case NodeKind::Literal:
    case NodeKind::Property:
    case NodeKind::Bracket: {
      CharSet set = ranges_of(tree, id);
      return !set.empty() && set.minus(alphanumeric()).empty();
    }
    default:
      return false;
  }
}

std::optional<NodeId> edge_atom(const SyntaxTree& tree, NodeId id, bool trailing) {
  const SyntaxNode& n = tree.node(id);
  if (n.kind != NodeKind::Repeat) return id;
  if (n.min == 0 || (trailing && !n.greedy())) return std::nullopt;
  return tree.children(id)[0];
}

bool is_boundary(const SyntaxTree& tree, NodeId id, bool negated) {
  const SyntaxNode& n = tree.node(id);
  return n.kind == NodeKind::Assertion &&
         n.assertion == (negated ? AssertionKind::NotWordBoundary : AssertionKind::WordBoundary);
}

bool is_lookbehind(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  return n.kind == NodeKind::Group && (n.group == GroupKind::LookBehind || n.group == GroupKind::NegativeLookBehind);
}

bool is_lookahead(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  return n.kind == NodeKind::Group && (n.group == GroupKind::LookAhead || n.group == GroupKind::NegativeLookAhead);
}

bool is_lookaround(const SyntaxTree& tree, NodeId id) { return is_lookbehind(tree, id) || is_lookahead(tree, id); }

bool has_lookaround(const ItemRun& run) {
  return run_has(run, [&](NodeId id) { return is_lookaround(*run.tree, id); });
}


std::optional<ContextClass> context_class(const SyntaxTree& tree, NodeId group) {
  const NodeId body = tree.children(group)[0];
  const SyntaxNode& n = tree.node(body);
  switch (n.kind) {
    case NodeKind::Perl:
      // The named kinds test the Unicode classes; an ASCII one is tested
      // as written.
      if (n.negated || !n.flags.unicode) break;
      switch (n.perl) {
        case vk::regex::PerlClass::Digit: return ContextClass{ContextClassKind::Digit, {}, std::nullopt};
        case vk::regex::PerlClass::Word: return ContextClass{ContextClassKind::Word, {}, std::nullopt};
        case vk::regex::PerlClass::Space: return ContextClass{ContextClassKind::Space, {}, std::nullopt};
      }
      break;
    case NodeKind::Bracket: {
      // These spellings are the named kinds; other plain ASCII brackets are
      // their members, folded under (?i). ("[0-9]" and the like are no
      // Unicode kind: a digit of another script is not among them.)
      struct Named {
        std::string_view written;
        ContextClassKind kind;
      };
      static constexpr Named kNamed[] = {
          {"[a-z]", ContextClassKind::AsciiLower},
          {"[A-Z]", ContextClassKind::AsciiUpper},
      };
      for (const Named& named : kNamed)
        if (!n.flags.case_insensitive && tree.text(body) == named.written)
          return ContextClass{named.kind, {}, std::nullopt};
      const CharSet set = ranges_of(tree, body);
      if (is_plain_ascii_bracket(tree, body)) {
        std::vector<char32_t> members;
        for (auto r : set.ranges())
          for (char32_t c = r.lo; c <= r.hi && members.size() <= kMaxSetMembers; ++c) members.push_back(c);
        if (members.size() <= kMaxSetMembers)
          return ContextClass{ContextClassKind::Set, std::move(members), std::nullopt};
      }
      break;
    }
    case NodeKind::Literal:
    case NodeKind::Dot:
      break;
    case NodeKind::Property:
      // A trailing one is taken as the character it lets follow; a leading
      // one keeps the backtracking check.
      if (!is_lookahead(tree, group)) return std::nullopt;
      break;
    default:
      // Zero-width or longer bodies: no one-character test.
      return std::nullopt;
  }
  // Any other one-character body is tested by the linear-time engine on the
  // character alone, under the flags in effect where it was written.
  return written_class(tree, group);
}

std::optional<ContextClass> written_class(const SyntaxTree& tree, NodeId group) {
  const NodeId body = tree.children(group)[0];
  auto regex = vk::regex::Regex::compile(tree.text(body), vk::regex::options_with_flags({}, tree.node(body).flags));
  if (!regex) return std::nullopt;
  ContextClass cls{ContextClassKind::Regex, {}, std::move(*regex)};
  for (std::size_t c = 0; c < 128; ++c) {
    const char byte = static_cast<char>(c);
    if (cls.regex->is_match(vk::regex::Input(std::string_view(&byte, 1))))
      cls.ascii_members[c / 64] |= std::uint64_t{1} << (c % 64);
  }
  return cls;
}

namespace {

// Whether the node matches exactly one character.
bool is_one_character(const SyntaxNode& n) {
  return n.kind == NodeKind::Literal || n.kind == NodeKind::Dot || n.kind == NodeKind::Perl ||
         n.kind == NodeKind::Property || n.kind == NodeKind::Bracket;
}

const CharSet& decimal_digits() {
  static const CharSet set = perl_class(PerlClass::Digit, /*unicode=*/true);
  return set;
}

// Bit 63 of a length mask: 63 digits or more.
constexpr unsigned kLongRun = 63;

// The lengths a + b for a in `a`, b in `b`.
std::uint64_t sum_lengths(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  for (; a != 0; a &= a - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(a));
    out |= b << i;
    // The lengths shifted past the long-run bit are long runs too.
    if (i != 0 && (b >> (64 - i)) != 0) out |= std::uint64_t{1} << kLongRun;
  }
  return out;
}

using AfterCodes = CompiledRegexSet::DigitLead::AfterCodes;

void add_codes(AfterCodes& to, const AfterCodes& from) {
  for (std::size_t w = 0; w < to.size(); ++w) to[w] |= from[w];
}

// The codes of the first bytes of the characters in `set`: the ASCII ones
// as themselves, any other as TextFacts::kAfterNonAscii.
AfterCodes first_byte_codes(const CharSet& set) {
  AfterCodes codes{};
  for (const CharSet::Range& r : set.ranges()) {
    for (char32_t c = r.lo; c <= std::min<char32_t>(r.hi, 0x7F); ++c) codes[c / 64] |= std::uint64_t{1} << (c % 64);
    if (r.hi >= 0x80) codes[TextFacts::kAfterNonAscii / 64] |= std::uint64_t{1} << (TextFacts::kAfterNonAscii % 64);
  }
  return codes;
}

// `a` followed by `b`.
LeadingDigits then(const LeadingDigits& a, const LeadingDigits& b) {
  LeadingDigits out{sum_lengths(a.whole, b.whole), a.ended | sum_lengths(a.whole, b.ended),
                    a.open | sum_lengths(a.whole, b.open)};
  out.ended_after = a.ended_after;
  for (std::uint64_t i_bits = a.whole; i_bits != 0; i_bits &= i_bits - 1) {
    const unsigned i = static_cast<unsigned>(std::countr_zero(i_bits));
    for (std::uint64_t j_bits = b.ended; j_bits != 0; j_bits &= j_bits - 1) {
      const unsigned j = static_cast<unsigned>(std::countr_zero(j_bits));
      add_codes(out.ended_after[std::min(i + j, kLongRun)], b.ended_after[j]);
    }
  }
  return out;
}

LeadingDigits either(const LeadingDigits& a, const LeadingDigits& b) {
  LeadingDigits out{a.whole | b.whole, a.ended | b.ended, a.open | b.open};
  out.ended_after = a.ended_after;
  for (std::uint64_t bits = b.ended; bits != 0; bits &= bits - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(bits));
    add_codes(out.ended_after[k], b.ended_after[k]);
  }
  return out;
}

const LeadingDigits kNothing{1, 0, 0};  // the empty match

// The leading digits of the items in order, as of a sequence.
LeadingDigits leading_digits_of(const SyntaxTree& tree, std::span<const NodeId> items);

LeadingDigits leading_digits_of(const SyntaxTree& tree, NodeId id) {
  const LeadingDigits kUntold{0, 0, 1};
  const SyntaxNode& n = tree.node(id);
  if (is_one_character(n)) {
    const CharSet set = ranges_of(tree, id);
    if (set.empty()) return kUntold;
    if (set.minus(decimal_digits()).empty()) return {2, 0, 0};
    if (set.intersect(decimal_digits()).empty()) {
      LeadingDigits other{0, 1, 0};
      other.ended_after[0] = first_byte_codes(set);
      return other;
    }
    return kUntold;
  }
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::SetFlags:
    case NodeKind::Assertion:
      return kNothing;
    case NodeKind::Group:
      if (n.group != GroupKind::Capture && n.group != GroupKind::NonCapture) return kUntold;
      return leading_digits_of(tree, tree.children(id)[0]);
    case NodeKind::Repeat: {
      const LeadingDigits body = leading_digits_of(tree, tree.children(id)[0]);
      // The masks stop changing once their lengths reach the long-run bit,
      // so the repetitions past that add nothing.
      LeadingDigits times = kNothing;
      for (std::uint32_t k = 0; k < n.min; ++k) {
        const LeadingDigits more = then(times, body);
        if (more == times) break;
        times = more;
      }
      LeadingDigits any = times;
      for (std::uint32_t k = n.min; k < n.max; ++k) {
        times = then(times, body);
        const LeadingDigits more = either(any, times);
        if (more == any) break;
        any = more;
      }
      return any;
    }
    case NodeKind::Concat:
      return leading_digits_of(tree, tree.children(id));
    case NodeKind::Alternation: {
      LeadingDigits out{};
      for (NodeId branch : tree.children(id)) out = either(out, leading_digits_of(tree, branch));
      return out;
    }
    default:
      return kUntold;
  }
}

LeadingDigits leading_digits_of(const SyntaxTree& tree, std::span<const NodeId> items) {
  LeadingDigits out = kNothing;
  for (NodeId id : items) out = then(out, leading_digits_of(tree, id));
  return out;
}

// The most characters a match of node `id` spans, capped at kManyChars;
// nullopt as for max_match_chars.
constexpr std::uint64_t kManyChars = std::uint64_t{1} << 32;

std::optional<std::uint64_t> max_chars_of(const SyntaxTree& tree, NodeId id) {
  const SyntaxNode& n = tree.node(id);
  if (is_one_character(n)) return 1;
  switch (n.kind) {
    case NodeKind::Empty:
    case NodeKind::SetFlags:
    case NodeKind::Assertion:
      return 0;
    case NodeKind::Group:
      if (n.group != GroupKind::Capture && n.group != GroupKind::NonCapture) return std::nullopt;
      return max_chars_of(tree, tree.children(id)[0]);
    case NodeKind::Repeat: {
      if (n.max == vk::regex::kUnbounded) return std::nullopt;
      const std::optional<std::uint64_t> body = max_chars_of(tree, tree.children(id)[0]);
      if (!body) return std::nullopt;
      return std::min(kManyChars, *body * n.max);
    }
    case NodeKind::Concat:
    case NodeKind::Alternation: {
      std::uint64_t out = 0;
      for (NodeId child : tree.children(id)) {
        const std::optional<std::uint64_t> m = max_chars_of(tree, child);
        if (!m) return std::nullopt;
        out = n.kind == NodeKind::Concat ? std::min(kManyChars, out + *m) : std::max(out, *m);
      }
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

LeadingDigits leading_digits(const ItemRun& run) {
  return leading_digits_of(*run.tree, std::span<const NodeId>(run.items).subspan(run.first, run.last - run.first));
}

std::optional<std::uint64_t> max_match_chars(const ItemRun& run) {
  std::uint64_t out = 0;
  for (std::size_t k = run.first; k < run.last; ++k) {
    const std::optional<std::uint64_t> m = max_chars_of(*run.tree, run.items[k]);
    if (!m) return std::nullopt;
    out = std::min(kManyChars, out + *m);
  }
  return out;
}

bool has_word_boundary(const ItemRun& run) {
  return run_has(run, [&](NodeId id) { return is_boundary(*run.tree, id, false) || is_boundary(*run.tree, id, true); });
}

std::string with_ascii_boundaries(const ItemRun& run) {
  const SyntaxTree& tree = *run.tree;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  std::vector<std::string_view> replacements;
  const std::size_t base = run.empty() ? 0 : tree.node(run.front()).begin;
  run_has(run, [&](NodeId id) {
    for (bool negated : {false, true}) {
      if (is_boundary(tree, id, negated)) {
        cuts.emplace_back(tree.node(id).begin - base, tree.node(id).end - base);
        replacements.push_back(negated ? "(?-u:\\B)" : "(?-u:\\b)");
      }
    }
    return false;
  });
  return splice(run.text(), std::move(cuts), replacements);
}

std::string without_word_boundaries(const ItemRun& run) {
  const SyntaxTree& tree = *run.tree;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  const std::size_t base = run.empty() ? 0 : tree.node(run.front()).begin;
  run_has(run, [&](NodeId id) {
    if (is_boundary(tree, id, false) || is_boundary(tree, id, true))
      cuts.emplace_back(tree.node(id).begin - base, tree.node(id).end - base);
    return false;
  });
  // An empty group keeps a quantifier after the assertion ("\\b?") valid.
  return splice(run.text(), std::move(cuts), std::vector<std::string_view>(cuts.size(), "(?:)"));
}

std::string without_assertions(std::string_view pattern) {
  auto tree = read_pattern(pattern);
  if (!tree) return std::string(pattern);
  // Each cut with what replaces it: nothing, or "(?:" for an atomic
  // group's opening (a plain group keeps every way an atomic one keeps).
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::string_view>> pieces;
  walk(*tree, tree->root(), [&](NodeId id) {
    const SyntaxNode& n = tree->node(id);
    if (is_boundary(*tree, id, false) || is_boundary(*tree, id, true) || is_lookaround(*tree, id)) {
      pieces.push_back({{n.begin, n.end}, {}});
      return false;
    }
    if (n.kind == NodeKind::Group && n.group == GroupKind::Atomic) pieces.push_back({{n.begin, n.begin + 3}, "(?:"});
    return true;
  });
  std::sort(pieces.begin(), pieces.end());
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  std::vector<std::string_view> replacements;
  for (const auto& [cut, text] : pieces) {
    cuts.push_back(cut);
    replacements.push_back(text);
  }
  return splice(pattern, std::move(cuts), std::move(replacements));
}

std::optional<std::string> without_word_edges(std::string_view pattern) {
  vk::regex::Options options;
  options.nest_limit = kNestingLimit;
  options.char_word_edges = true;
  auto tree = vk::regex::parse_syntax(pattern, options, vk::regex::Dialect::Linear);
  if (!tree) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> cuts;
  walk(*tree, tree->root(), [&](NodeId id) {
    const SyntaxNode& n = tree->node(id);
    if (n.kind != NodeKind::Assertion) return true;
    switch (n.assertion) {
      case vk::regex::AssertionKind::WordBoundary:
      case vk::regex::AssertionKind::NotWordBoundary:
      case vk::regex::AssertionKind::WordStart:
      case vk::regex::AssertionKind::WordEnd:
      case vk::regex::AssertionKind::WordStartHalf:
      case vk::regex::AssertionKind::WordEndHalf:
      case vk::regex::AssertionKind::WordChars:
        cuts.emplace_back(n.begin, n.end);
        break;
      default:
        break;
    }
    return false;
  });
  std::sort(cuts.begin(), cuts.end());
  // An empty group keeps a quantifier after the assertion ("\\b?") valid.
  return splice(pattern, std::move(cuts), std::vector<std::string_view>(cuts.size(), "(?:)"));
}

bool has_atomic_group(std::string_view pattern) {
  auto tree = read_pattern(pattern);
  if (!tree) return false;
  bool found = false;
  walk(*tree, tree->root(), [&](NodeId id) {
    const SyntaxNode& n = tree->node(id);
    found = found || (n.kind == NodeKind::Group && n.group == GroupKind::Atomic);
    return !found;
  });
  return found;
}

namespace {

// The group split_alternation_chunks splits, and its count of alternatives
// (0: none qualifies).
std::pair<NodeId, std::size_t> split_group(const ItemRun& run) {
  const SyntaxTree& tree = *run.tree;
  NodeId best = vk::regex::kNoNode;
  std::size_t best_count = 0;
  for (std::size_t k = run.first; k < run.last; ++k) {
    walk(tree, run.items[k], [&](NodeId id) {
      const SyntaxNode& n = tree.node(id);
      if (n.kind != NodeKind::Group) return true;
      if (n.group == GroupKind::NegativeLookAhead || n.group == GroupKind::NegativeLookBehind) return false;
      const NodeId body = tree.children(id)[0];
      if (n.group != GroupKind::NonCapture || !tree.text(id).starts_with("(?:") ||
          tree.node(body).kind != NodeKind::Alternation)
        return true;
      const std::size_t count = tree.children(body).size();
      if (count >= kMinSplitAlternatives &&
          (count > best_count || (count == best_count && n.begin < tree.node(best).begin))) {
        best = id;
        best_count = count;
      }
      return true;
    });
  }
  return {best, best_count};
}

}  // namespace

std::vector<std::string> split_alternation_chunks(const ItemRun& run) {
  const SyntaxTree& tree = *run.tree;
  const auto [best, best_count] = split_group(run);
  const std::string_view text = run.text();
  if (best_count == 0) return {std::string(text)};
  const std::size_t base = tree.node(run.front()).begin;
  auto branches = tree.children(tree.children(best)[0]);
  const std::string_view prefix = text.substr(0, tree.node(branches.front()).begin - base);
  const std::string_view suffix = text.substr(tree.node(branches.back()).end - base);
  std::vector<std::string> chunks;
  for (std::size_t k = 0; k < branches.size(); k += kChunkAlternatives) {
    const std::size_t last = std::min(branches.size(), k + kChunkAlternatives) - 1;
    const std::size_t from = tree.node(branches[k]).begin - base;
    std::string chunk(prefix);
    chunk.append(text.substr(from, tree.node(branches[last]).end - base - from));
    chunk.append(suffix);
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

std::optional<std::string> split_alternative(const ItemRun& run) {
  if (run.last - run.first != 1) return std::nullopt;
  const SyntaxTree& tree = *run.tree;
  const NodeId best = split_group(run).first;
  const NodeId item = run.front();
  if (best == vk::regex::kNoNode || best == item || tree.node(item).kind != NodeKind::Group ||
      (tree.node(item).group != GroupKind::NonCapture && tree.node(item).group != GroupKind::Capture))
    return std::nullopt;
  const NodeId alternation = tree.children(item)[0];
  if (tree.node(alternation).kind != NodeKind::Alternation) return std::nullopt;
  const std::string_view text = run.text();
  const std::size_t base = tree.node(item).begin;
  // Flags set in an alternative ("x(?i)") hold on through the ones after
  // it, which the cut text would read without them.
  const auto sets_flags = [&tree](NodeId alternative) {
    if (tree.node(alternative).kind == NodeKind::SetFlags) return true;
    if (tree.node(alternative).kind != NodeKind::Concat) return false;
    const auto items = tree.children(alternative);
    return std::any_of(items.begin(), items.end(),
                       [&tree](NodeId i) { return tree.node(i).kind == NodeKind::SetFlags; });
  };
  for (const NodeId alternative : tree.children(alternation)) {
    const SyntaxNode& a = tree.node(alternative);
    if (tree.node(best).begin < a.begin || tree.node(best).end > a.end) {
      if (sets_flags(alternative)) return std::nullopt;
      continue;
    }
    std::string kept(text.substr(0, tree.node(alternation).begin - base));
    kept.append(text.substr(a.begin - base, a.end - a.begin));
    kept.append(text.substr(tree.node(alternation).end - base));
    return kept;
  }
  return std::nullopt;
}

namespace {

// "(?flags:" opening a group that reads its body under `f`.
std::string flag_group(vk::regex::Flags f) {
  std::string on, off;
  auto put = [&](bool set, char c) { (set ? on : off) += c; };
  put(f.case_insensitive, 'i');
  put(f.multi_line, 'm');
  put(f.dot_matches_new_line, 's');
  put(f.swap_greed, 'U');
  put(f.ignore_whitespace, 'x');
  put(f.unicode, 'u');
  return "(?" + on + (off.empty() ? "" : "-" + off) + ":";
}

// The assertions only the backtracking engine spells, as the look-arounds
// they are: "\\Z" a look-ahead of an optional "\\n" before the text end, the
// word starts and ends a word character on one side and none on the other.
struct AssertionPart {
  std::string_view body;
  bool behind;
  bool negated;
};

std::span<const AssertionPart> assertion_parts(AssertionKind kind) {
  static constexpr AssertionPart kEndNewline[] = {{"\\n?\\z", false, false}};
  static constexpr AssertionPart kStart[] = {{"\\w", true, true}, {"\\w", false, false}};
  static constexpr AssertionPart kEnd[] = {{"\\w", true, false}, {"\\w", false, true}};
  static constexpr AssertionPart kStartHalf[] = {{"\\w", true, true}};
  static constexpr AssertionPart kEndHalf[] = {{"\\w", false, true}};
  switch (kind) {
    case AssertionKind::TextEndNewline: return kEndNewline;
    case AssertionKind::WordStart: return kStart;
    case AssertionKind::WordEnd: return kEnd;
    case AssertionKind::WordStartHalf: return kStartHalf;
    case AssertionKind::WordEndHalf: return kEndHalf;
    default: return {};
  }
}

// Appends the text of [begin, end) of the pattern to `out` with the
// look-around groups among `groups` (sorted by start, nested ones after
// the group around them) written as sets; `next` is the first group not yet
// written.
void write_as_sets(const SyntaxTree& tree, std::size_t begin, std::size_t end, const std::vector<NodeId>& groups,
                   std::size_t& next, std::string& out, std::vector<LookaroundSets::Look>& looks) {
  const std::string_view pattern = tree.pattern();
  std::size_t pos = begin;
  while (next < groups.size() && tree.node(groups[next]).begin < end) {
    const NodeId id = groups[next++];
    const SyntaxNode& g = tree.node(id);
    out.append(pattern.substr(pos, g.begin - pos));
    pos = g.end;
    if (g.kind == NodeKind::Assertion) {
      // The look-arounds the assertion stands for, one set each.
      for (const AssertionPart& part : assertion_parts(g.assertion)) {
        looks.push_back({flag_group(g.flags) + std::string(part.body) + ")", part.behind, part.negated});
        out += "\\b{set" + std::to_string(looks.size() - 1) + "}";
      }
      continue;
    }
    const SyntaxNode& body = tree.node(tree.children(id)[0]);
    std::string text = flag_group(g.flags);
    write_as_sets(tree, body.begin, body.end, groups, next, text, looks);
    text += ')';
    looks.push_back({std::move(text), is_lookbehind(tree, id),
                     g.group == GroupKind::NegativeLookAhead || g.group == GroupKind::NegativeLookBehind});
    out += "\\b{set" + std::to_string(looks.size() - 1) + "}";
  }
  out.append(pattern.substr(pos, end - pos));
}

}  // namespace

std::string lookarounds_as_sets(const SyntaxTree& tree, std::vector<LookaroundSets::Look>& looks) {
  std::vector<NodeId> groups;
  for (NodeId id = 0; id < tree.nodes().size(); ++id) {
    const SyntaxNode& n = tree.node(id);
    if (is_lookaround(tree, id) || (n.kind == NodeKind::Assertion && !assertion_parts(n.assertion).empty()))
      groups.push_back(id);
  }
  std::sort(groups.begin(), groups.end(), [&](NodeId a, NodeId b) {
    const SyntaxNode& x = tree.node(a);
    const SyntaxNode& y = tree.node(b);
    return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
  });
  std::string out;
  std::size_t next = 0;
  write_as_sets(tree, 0, tree.pattern().size(), groups, next, out, looks);
  return out;
}

}  // namespace vk::regex_set::detail
