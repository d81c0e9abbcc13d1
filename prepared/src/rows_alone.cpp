// Every row of a regex family searched on its own, inside windows of a text.
#include <vk/prepared/rows_alone.hpp>

#include <algorithm>
#include <bitset>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vk/prepared/engine_factory.hpp>
#include <vk/search/empty_groups.hpp>
#include <vk/search/parallel.hpp>
#include <vk/search/regex.hpp>
#include <vk/search/regex/syntax.hpp>
#include <vk/unicode.hpp>

#include "first_equal.hpp"

namespace vk::prepared {

namespace vs = vk::search;

struct RowsAloneSearch::State {
  CoreSearchPatterns patterns;  // the family's rows; moved into the build
  CoreSearchOptions options;    // the family's options with every match kept
  std::uint32_t pattern_offset = 0;
  std::once_flag built;
  // The engines of the family search that hold one row each (group index,
  // engine index): what they report is that row searched alone already.
  std::vector<std::pair<std::size_t, std::size_t>> single_engines;
  std::vector<RowReach> single_reach;  // entry i: the reach of single_engines[i]'s row
  std::vector<std::uint32_t> single_rows;  // entry i: the family row of single_engines[i]
  // Entry i: the first single engine whose row has the same pattern, options
  // and all, as single_engines[i]'s (i itself when none before it has): the
  // two find the same matches in every window, so only the first searches.
  std::vector<std::size_t> single_same;
  // The other rows, one engine each; entry i of `shared_rows` is the
  // family row of their pattern i.
  std::expected<EngineGroups, CoreError> groups = EngineGroups{};
  std::vector<std::uint32_t> shared_rows;
  std::vector<RowReach> shared_reach;  // entry i: the reach of shared_rows[i]
};

std::shared_ptr<const RowsAloneSearch> RowsAloneSearch::create(CoreSearchPatterns patterns,
                                                               const CoreSearchOptions& options,
                                                               std::uint32_t pattern_offset) {
  if (patterns.empty() || options.regex_overlap_all) return nullptr;
  auto state = std::make_shared<State>();
  state->patterns = std::move(patterns);
  state->options = options;
  // One engine per row, each reporting what the row finds alone, all kept.
  state->options.regex_overlap_all = true;
  state->pattern_offset = pattern_offset;
  return std::make_shared<const RowsAloneSearch>(std::move(state));
}

namespace {

namespace rx = vk::regex;

// The pattern with each outermost look-around written as an empty group: a
// pattern that matches wherever the row matches, the same bytes, with the
// assertions' conditions dropped.
std::string without_look_around(const rx::SyntaxTree& tree) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const rx::SyntaxNode& n : tree.nodes()) {
    if (n.kind == rx::NodeKind::Group && vs::is_look_around(n.group)) spans.emplace_back(n.begin, n.end);
  }
  return vs::with_empty_groups(tree.pattern(), std::move(spans));
}

// The first byte of the UTF-8 encoding of `cp` (written as the encoder
// writes it, surrogates included).
unsigned lead_byte(char32_t cp) {
  if (cp < 0x80) return cp;
  if (cp < 0x800) return 0xC0 | cp >> 6;
  if (cp < 0x10000) return 0xE0 | cp >> 12;
  return 0xF0 | cp >> 18;
}

// Adds the first bytes of the UTF-8 encodings of [lo, hi] to `bytes`; the
// encodings of one length have contiguous first bytes. Surrogates have no
// encoding in a class.
void add_lead_bytes(char32_t lo, char32_t hi, std::bitset<256>& bytes) {
  static constexpr std::pair<char32_t, char32_t> kSpans[] = {
      {0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (const auto& [span_lo, span_hi] : kSpans) {
    const char32_t a = std::max(lo, span_lo), b = std::min(hi, span_hi);
    for (unsigned lead = lead_byte(a); a <= b && lead <= lead_byte(b); ++lead) bytes.set(lead);
  }
}

// The reach of a pattern read from its syntax tree, the look-around taken
// as holding, without compiling it: what the compiled pattern reports (the
// first bytes its automaton can read from the start, the length bound of
// its parts), found node by node. Nullopt where the linear engine might
// refuse the pattern (back-references, atomic groups, the backtracking-only
// assertions outside any look-around): the caller compiles it to know.
std::optional<RowReach> reach_from_tree(const rx::SyntaxTree& tree) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Facts {
    std::bitset<256> first;  // bytes a match of the node can begin with
    bool nullable = true;    // the node can match without reading a byte
    std::size_t max = 0;     // the most bytes it can span; kNone: no bound
    bool member = false;     // a bracket's part, resolved with its bracket
    bool hidden = false;     // inside a look-around, which is dropped
    bool refused = false;    // the linear engine may refuse the node
  };
  const auto nodes = tree.nodes();
  std::vector<Facts> facts(nodes.size());
  // Children have smaller ids than their parents: top-down marks first.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    const rx::SyntaxNode& n = nodes[i];
    const bool look_around = n.kind == rx::NodeKind::Group && n.group != rx::GroupKind::Capture &&
                             n.group != rx::GroupKind::NonCapture && n.group != rx::GroupKind::Atomic;
    const bool bracket = n.kind == rx::NodeKind::Bracket || n.kind == rx::NodeKind::ClassOperand;
    for (rx::NodeId c : tree.children(static_cast<rx::NodeId>(i))) {
      facts[c].member = facts[i].member || bracket;
      facts[c].hidden = facts[i].hidden || look_around;
    }
  }
  // A sum past the largest count is no bound: the reach must never come out shorter than a match.
  const auto add = [](std::size_t a, std::size_t b) { return a == kNone || b == kNone || a >= kNone - b ? kNone : a + b; };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Facts& f = facts[i];
    if (f.member || f.hidden) continue;
    const rx::SyntaxNode& n = nodes[i];
    const auto kids = tree.children(static_cast<rx::NodeId>(i));
    switch (n.kind) {
      case rx::NodeKind::Empty:
      case rx::NodeKind::SetFlags: break;
      case rx::NodeKind::Assertion:
        switch (n.assertion) {
          case rx::AssertionKind::Caret:
          case rx::AssertionKind::Dollar:
          case rx::AssertionKind::TextStart:
          case rx::AssertionKind::TextEnd:
          case rx::AssertionKind::WordBoundary:
          case rx::AssertionKind::NotWordBoundary: break;
          default: f.refused = true; break;
        }
        break;
      case rx::NodeKind::Literal:
      case rx::NodeKind::Dot:
      case rx::NodeKind::Perl:
      case rx::NodeKind::Property:
      case rx::NodeKind::Bracket: {
        f.nullable = false;
        const rx::CodePointRanges set = rx::class_ranges(tree, static_cast<rx::NodeId>(i));
        if (n.kind == rx::NodeKind::Literal && set.size() == 1 && set[0].lo == set[0].hi) {
          // A single code point is written out as it is, surrogate or not.
          f.first.set(lead_byte(n.cp));
          f.max = vk::unicode::utf8_length(n.cp);
          break;
        }
        for (const auto& r : set) add_lead_bytes(r.lo, r.hi, f.first);
        f.max = set.empty() ? 0 : vk::unicode::utf8_length(set.back().hi);
        break;
      }
      case rx::NodeKind::Group:
        if (n.group == rx::GroupKind::Atomic) f.refused = true;
        if (n.group == rx::GroupKind::Capture || n.group == rx::GroupKind::NonCapture) {
          const Facts& body = facts[kids[0]];
          f.first = body.first;
          f.nullable = body.nullable;
          f.max = body.max;
          f.refused = body.refused;
        }
        break;
      case rx::NodeKind::Repeat: {
        const Facts& body = facts[kids[0]];
        f.refused = body.refused;
        if (n.max == 0) break;  // matches the empty string only
        f.first = body.first;
        f.nullable = n.min == 0 || body.nullable;
        f.max = body.max == 0 || body.max == kNone ? body.max
                : n.max == rx::kUnbounded || body.max > kNone / n.max ? kNone
                                                                      : body.max * n.max;
        break;
      }
      case rx::NodeKind::Concat:
        for (rx::NodeId c : kids) {
          const Facts& part = facts[c];
          if (f.nullable) f.first |= part.first;
          f.nullable = f.nullable && part.nullable;
          f.max = add(f.max, part.max);
          f.refused = f.refused || part.refused;
        }
        break;
      case rx::NodeKind::Alternation:
        f.nullable = false;
        for (rx::NodeId c : kids) {
          const Facts& branch = facts[c];
          f.first |= branch.first;
          f.nullable = f.nullable || branch.nullable;
          f.max = f.max == kNone || branch.max == kNone ? kNone : std::max(f.max, branch.max);
          f.refused = f.refused || branch.refused;
        }
        break;
      case rx::NodeKind::BackRef: f.refused = true; break;
      case rx::NodeKind::Range:
      case rx::NodeKind::Posix:
      case rx::NodeKind::ClassOperand: break;  // bracket members only
    }
  }
  const Facts& root = facts[tree.root()];
  if (root.refused) return std::nullopt;
  RowReach reach;
  if (!root.nullable) reach.first_bytes = root.first;
  if (root.max != kNone) reach.max_len = root.max;
  return reach;
}

// The syntax tree of a regex row; nullopt for other kinds and for a
// pattern that does not parse (its reach is unknown).
std::optional<rx::SyntaxTree> regex_tree(const CoreSearchPattern& pattern) {
  if (!std::holds_alternative<CoreSearchPattern::Regex>(pattern.value) &&
      !std::holds_alternative<CoreSearchPattern::RegexWithOptions>(pattern.value))
    return std::nullopt;
  auto tree = rx::parse_syntax(pattern.text());
  if (!tree) return std::nullopt;
  return std::move(*tree);
}

// The reach the row compiled without its look-around reports. Both facts
// come from the forward NFA and the parsed pattern: the reverse NFA and the
// DFAs a searching regex also builds would go unused.
RowReach compiled_reach(const rx::SyntaxTree& tree) {
  rx::Options options;
  options.engine = rx::Engine::PikeVm;
  auto regex = rx::Regex::compile(without_look_around(tree), options);
  if (!regex) return {};
  return {regex->first_bytes(), regex->max_match_len()};
}

}  // namespace

namespace detail {

RowReach compiled_row_reach(const CoreSearchPattern& pattern);
RowReach row_reach(const CoreSearchPattern& pattern);

// The reach of a regex row compiled: what the syntax-tree reading must give.
RowReach compiled_row_reach(const CoreSearchPattern& pattern) {
  const auto tree = regex_tree(pattern);
  return tree ? compiled_reach(*tree) : RowReach{};
}

// The reach of a regex row; unknown (any byte, no bound) for other kinds
// and for patterns the linear engine cannot compile without their
// look-around (back-references, atomic groups). Read from the syntax tree
// where it can be: compiling turns every Unicode class into a byte
// automaton, most of the cost of a row.
RowReach row_reach(const CoreSearchPattern& pattern) {
  const auto tree = regex_tree(pattern);
  if (!tree) return {};
  if (auto reach = reach_from_tree(*tree)) return *reach;
  return compiled_reach(*tree);
}

}  // namespace detail

namespace {

// Builds the engines of the rows that share an engine in the family search.
void build_state(RowsAloneSearch::State& s, const EngineGroups& family) {
  std::vector<bool> alone(s.patterns.size(), false);
  // The first single engine of each distinct pattern.
  detail::FirstEqualPatterns first_of_text;
  for (std::size_t g = 0; g < family.size(); ++g) {
    for (std::size_t e = 0; e < family[g].engines.size(); ++e) {
      const auto local = vs::single_regex_pattern(family[g].engines[e]);
      if (!local) continue;
      const auto row = family[g].pattern_map.lookup(*local);
      if (!row || *row >= alone.size()) continue;
      alone[*row] = true;
      const std::size_t next = s.single_engines.size();
      const std::size_t same = first_of_text.find_or_add(s.patterns[*row].text(), next, [&](std::size_t earlier) {
        return s.patterns[s.single_rows[earlier]] == s.patterns[*row];
      });
      s.single_reach.push_back(same < next ? s.single_reach[same] : detail::row_reach(s.patterns[*row]));
      s.single_engines.emplace_back(g, e);
      s.single_rows.push_back(*row);
      s.single_same.push_back(same);
    }
  }
  CoreSearchPatterns shared;
  for (std::size_t row = 0; row < s.patterns.size(); ++row) {
    if (alone[row]) continue;
    s.shared_reach.push_back(detail::row_reach(s.patterns[row]));
    shared.push_back(std::move(s.patterns[row]));
    s.shared_rows.push_back(static_cast<std::uint32_t>(row));
  }
  s.patterns.clear();
  if (!shared.empty()) s.groups = build_engine_groups(std::move(shared), s.options);
}

}  // namespace

std::expected<SearchMatches, CoreError> RowsAloneSearch::find(
    const EngineGroups& family, std::string_view text,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> windows, const RowWanted& wanted,
    const vk::regex_set::TextFacts* facts) const {
  State& s = *state_;
  std::call_once(s.built, [&s, &family] { build_state(s, family); });
  if (!s.groups) return std::unexpected(s.groups.error());
  if (facts && facts->size() != text.size()) facts = nullptr;  // not this text's
  SearchMatches out;
  const auto add = [&](std::uint32_t row, std::uint32_t start, std::uint32_t end,
                       std::uint32_t window_start) -> std::expected<void, CoreError> {
    if (static_cast<std::uint64_t>(row) + s.pattern_offset > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(CoreError::pattern_index_not_addressable(row));
    out.push_back(SearchMatch{kRegexMatch, row + s.pattern_offset, start + window_start, end + window_start, 0});
    return {};
  };
  // Where each single engine's matches of the current window went in `out`.
  constexpr std::size_t kNotSearched = std::numeric_limits<std::size_t>::max();
  std::vector<std::pair<std::size_t, std::size_t>> placed(s.single_engines.size());
  for (std::size_t w = 0; w < windows.size(); ++w) {
    const auto [start, end] = windows[w];
    if (start > end || end > text.size()) return std::unexpected(CoreError::invalid_entity_span(start, end));
    const std::string_view window = text.substr(start, end - start);
    const auto in_window = [&wanted, w](const RowReach& reach) { return !wanted || wanted(w, reach); };
    // The window's facts, taken from the text's on the first search in the
    // window and handed to every search in it.
    std::optional<vk::regex_set::TextFacts> inner;
    const auto window_facts = [&]() -> const vk::regex_set::TextFacts* {
      if (!facts) return nullptr;
      if (!inner) inner.emplace(facts->window(text, start, end));
      return &*inner;
    };
    if (std::any_of(s.shared_reach.begin(), s.shared_reach.end(), in_window)) {
      auto found = run_prepared_search(*s.groups, window, false, window_facts());
      if (!found) return std::unexpected(std::move(found.error()));
      for (const SearchMatch& m : found->matches) {
        if (m.pattern >= s.shared_rows.size())
          return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
        if (auto added = add(s.shared_rows[m.pattern], m.start, m.end, start); !added)
          return std::unexpected(added.error());
      }
    }
    std::fill(placed.begin(), placed.end(), std::pair{kNotSearched, std::size_t{0}});
    for (std::size_t i = 0; i < s.single_engines.size(); ++i) {
      if (!in_window(s.single_reach[i])) continue;
      const std::size_t first_at = out.size();
      if (const auto [from, to] = placed[s.single_same[i]]; s.single_same[i] != i && from != kNotSearched) {
        // The same pattern searched the same window already: its matches, for this row.
        for (std::size_t k = from; k < to; ++k) {
          const SearchMatch m = out[k];
          if (auto added = add(s.single_rows[i], m.start - start, m.end - start, start); !added)
            return std::unexpected(added.error());
        }
        placed[i] = {first_at, out.size()};
        continue;
      }
      const auto [g, e] = s.single_engines[i];
      if (g >= family.size() || e >= family[g].engines.size())
        return std::unexpected(CoreError::search_failed(SearchKind::Regex, "Missing engine of a regex row"));
      const EngineGroup& group = family[g];
      auto matches = vs::search_engines_parallel(std::span(&group.engines[e], 1), window, group.lazy_ready.is_set(),
                                                 vs::MatchFields::Numbers, {}, window_facts());
      if (!matches) return std::unexpected(CoreError::search_failed(SearchKind::Regex, matches.error().message()));
      for (const vs::EngineMatch& m : *matches) {
        const auto row = group.pattern_map.lookup(m.pattern);
        if (!row) return std::unexpected(CoreError::pattern_index_not_addressable(m.pattern));
        if (auto added = add(*row, m.start, m.end, start); !added) return std::unexpected(added.error());
      }
      placed[i] = {first_at, out.size()};
    }
  }
  return out;
}

}  // namespace vk::prepared
