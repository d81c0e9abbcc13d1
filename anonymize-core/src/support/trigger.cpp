#include <vk/core/support/trigger.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vk/core/diagnostics.hpp>
#include <vk/search/regex/syntax.hpp>
#include <vk/text/letters.hpp>

#include "text.hpp"

namespace vk::core {

std::optional<std::size_t> match_prefix(const PatternMatcher& matcher, std::string_view text) {
  if (const auto* regex = std::get_if<CompiledRegex>(&matcher.engine)) {
    auto m = regex->search(vk::regex::Input(text, 0, text.size(), vk::regex::Anchored::Yes));
    if (!m) return std::nullopt;
    return m->end;
  }
  const auto& program = std::get<vk::regex_set::BacktrackProgram>(matcher.engine);
  const auto result = program.match_at(text, 0);
  if (result.kind != vk::regex_set::BacktrackResult::Kind::Match) return std::nullopt;
  return result.end;
}

namespace {

using CacheKey = std::pair<std::string, std::optional<std::string>>;

bool has_flag_i(const std::optional<std::string>& flags) {
  return flags && flags->find('i') != std::string::npos;
}

// The compile caches of one build: equal (pattern, flags) pairs share one
// compiled expression.
struct TriggerCompiler {
  std::map<CacheKey, std::shared_ptr<const PatternMatcher>> strategies;
  std::map<CacheKey, std::shared_ptr<const CompiledRegex>> validations;

  // Linear-time engine first; any refusal (look-around, back-references, the
  // size limit) falls back to the backtracking engine, whose error decides.
  std::expected<std::shared_ptr<const PatternMatcher>, CoreError> strategy(
      config::trigger_strategy::MatchPattern& mp) {
    std::string anchored = "^(?:" + mp.pattern + ")";
    CacheKey key{std::move(anchored), std::move(mp.flags)};
    if (auto it = strategies.find(key); it != strategies.end()) return it->second;
    const std::string source = has_flag_i(key.second) ? "(?i:" + key.first + ")" : key.first;
    std::shared_ptr<const PatternMatcher> matcher;
    if (auto linear = vk::regex::Regex::compile(source)) {
      matcher = std::make_shared<const PatternMatcher>(PatternMatcher{std::move(*linear)});
    } else {
      auto backtrack = vk::regex_set::BacktrackProgram::compile(source, kTriggerBacktrackLimit);
      if (!backtrack) return std::unexpected(CoreError::search_failed(SearchKind::Regex, backtrack.error().message()));
      std::optional<vk::regex_set::SubjectClasses> classes = backtrack->subject_classes();
      std::array<std::uint8_t, 128> ascii_walk{};
      std::optional<ClassWalk> walk;
      if (classes) {
        ascii_walk = ascii_walk_table(*classes);
        walk = build_class_walk(source, *classes);
      }
      matcher = std::make_shared<const PatternMatcher>(
          PatternMatcher{std::move(*backtrack), std::move(classes), ascii_walk, std::move(walk)});
    }
    strategies.emplace(std::move(key), matcher);
    return matcher;
  }

  // Linear-time engine only.
  std::expected<std::shared_ptr<const CompiledRegex>, CoreError> validation(
      config::trigger_validation::MatchesPattern& mp) {
    CacheKey key{std::move(mp.pattern), std::move(mp.flags)};
    if (auto it = validations.find(key); it != validations.end()) return it->second;
    vk::regex::Options options;
    options.case_insensitive = has_flag_i(key.second);
    auto compiled = vk::regex::Regex::compile(key.first, options);
    if (!compiled) return std::unexpected(CoreError::search_failed(SearchKind::Regex, compiled.error().to_string()));
    auto shared = std::make_shared<const CompiledRegex>(std::move(*compiled));
    validations.emplace(std::move(key), shared);
    return shared;
  }
};

std::expected<TriggerRule, CoreError> build_rule(config::BindingTriggerRule& in, TriggerCompiler& compiler) {
  TriggerRule rule;
  if (auto* mp = std::get_if<config::trigger_strategy::MatchPattern>(&in.strategy)) {
    auto matcher = compiler.strategy(*mp);
    if (!matcher) return std::unexpected(matcher.error());
    rule.strategy = trigger::MatchPattern{std::move(*matcher)};
  } else {
    std::visit(
        [&](auto& s) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, config::trigger_strategy::MatchPattern>)
            rule.strategy = std::move(s);
        },
        in.strategy);
  }
  rule.validations.reserve(in.validations.size());
  for (auto& v : in.validations) {
    if (auto* mp = std::get_if<config::trigger_validation::MatchesPattern>(&v)) {
      auto regex = compiler.validation(*mp);
      if (!regex) return std::unexpected(regex.error());
      rule.validations.emplace_back(trigger::MatchesPattern{std::move(*regex)});
    } else {
      std::visit(
          [&](auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, config::trigger_validation::MatchesPattern>)
              rule.validations.emplace_back(std::move(x));
          },
          v);
    }
  }
  rule.trigger = std::move(in.trigger);
  rule.label = std::move(in.label);
  rule.include_trigger = in.include_trigger;
  return rule;
}

void drop_empty(std::vector<std::string>& words) {
  std::erase_if(words, [](const std::string& w) { return w.empty(); });
}

// For the lists the detector compares with lower-cased text.
void lowercase_all(std::vector<std::string>& words) {
  drop_empty(words);
  for (std::string& w : words) w = support_text::lowercase(w);
}

}  // namespace

std::array<std::uint8_t, 128> ascii_walk_table(const vk::regex_set::SubjectClasses& classes) {
  std::array<std::uint8_t, 128> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    const std::uint16_t id = classes.ascii[c];
    // 0x7F, untested, would spell kAsciiWalkSlow: it takes the slow way too.
    if (id >= PatternMatcher::kAsciiWalkUntested - 1) {
      table[c] = PatternMatcher::kAsciiWalkSlow;
    } else {
      const bool untested = id < classes.tested.size() && !classes.tested[id];
      table[c] = static_cast<std::uint8_t>(id | (untested ? PatternMatcher::kAsciiWalkUntested : 0));
    }
  }
  return table;
}

namespace {

// A set of steps of a pattern, one bit per step.
using StepBits = std::vector<std::uint64_t>;

bool any_bit(const StepBits& bits) {
  return std::any_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w != 0; });
}

void add_bits(StepBits& into, const StepBits& from) {
  for (std::size_t w = 0; w < into.size(); ++w) into[w] |= from[w];
}

template <class Visit>
void for_each_bit(const StepBits& bits, Visit visit) {
  for (std::size_t w = 0; w < bits.size(); ++w)
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
      visit(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
}

bool holds_code_point(const vk::regex::CodePointRanges& ranges, char32_t c) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](char32_t x, const vk::unicode::CodePointRange& r) { return x < r.lo; });
  return it != ranges.begin() && c <= std::prev(it)->hi;
}

bool same_ranges(const vk::regex::CodePointRanges& a, const vk::regex::CodePointRanges& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.lo == y.lo && x.hi == y.hi; });
}

// The largest automaton kept: its states, and its steps (states times
// classes, four bytes each); and the most steps of a pattern it is made
// for (each node of the pattern holds two sets of them while it is made).
constexpr std::size_t kMaxWalkStates = 2048;
constexpr std::size_t kMaxWalkSteps = std::size_t{1} << 16;
constexpr std::size_t kMaxPatternSteps = 1024;

// The pieces build_class_walk reads a pattern's tree into. A step of the
// pattern is a node that tests one character (a literal, ".", a class) or
// a zero-width test of the place (an anchor), which takes no character but
// asks whether the subject ends there or what is beside it.
struct WalkPieces {
  const vk::regex_set::SubjectClasses& classes;
  // The code points that open a run of one class: each ASCII character, then
  // the runs the classes list.
  std::vector<std::pair<char32_t, std::uint16_t>> runs;
  // The distinct sets the steps test, and by class whether each holds it.
  std::vector<vk::regex::CodePointRanges> sets;
  std::vector<std::vector<bool>> holds;
  // Per step: the set a character must be in to be taken (-1: none is
  // taken), and one more set the step tells characters apart by (-1: none).
  struct Test {
    int takes = -1;
    int splits = -1;
  };
  std::vector<Test> tests;
  // Sets told apart at every place: the line feed (which anchors test beside
  // a place) and what look-behinds test before one.
  std::vector<int> everywhere;

  // The index of `ranges` among the sets; none when the classes do not keep
  // it whole (a class with code points on both sides of it).
  std::optional<int> set_of(vk::regex::CodePointRanges ranges) {
    for (std::size_t i = 0; i < sets.size(); ++i)
      if (same_ranges(sets[i], ranges)) return static_cast<int>(i);
    std::vector<bool> held(classes.tested.size());
    std::vector<bool> seen(classes.tested.size());
    for (const auto& [c, id] : runs) {
      const bool in = holds_code_point(ranges, c);
      if (seen[id] && held[id] != in) return std::nullopt;
      seen[id] = true;
      held[id] = in;
    }
    sets.push_back(std::move(ranges));
    holds.push_back(std::move(held));
    return static_cast<int>(sets.size() - 1);
  }
};

}  // namespace

std::optional<ClassWalk> build_class_walk(std::string_view source, const vk::regex_set::SubjectClasses& classes) {
  using vk::regex::AssertionKind;
  using vk::regex::GroupKind;
  using vk::regex::NodeId;
  using vk::regex::NodeKind;
  vk::regex::Options options;
  options.nest_limit = vk::regex_set::kNestingLimit;
  auto parsed = vk::regex::parse_syntax(source, options, vk::regex::Dialect::Full);
  if (!parsed) return std::nullopt;
  const vk::regex::SyntaxTree& tree = *parsed;
  const std::size_t class_count = classes.tested.size();
  if (class_count == 0 || class_count > vk::regex_set::SubjectClasses::kMaxClasses) return std::nullopt;

  WalkPieces pieces{classes};
  for (char32_t c = 0; c < 128; ++c) pieces.runs.emplace_back(c, classes.ascii[c]);
  for (std::size_t k = 0; k < classes.starts.size() && k < classes.ids.size(); ++k)
    pieces.runs.emplace_back(classes.starts[k], classes.ids[k]);
  for (const auto& run : pieces.runs)
    if (run.second >= class_count) return std::nullopt;
  const auto line_feed = pieces.set_of({{U'\n', U'\n'}});
  if (!line_feed) return std::nullopt;
  pieces.everywhere.push_back(*line_feed);

  // The nodes that make up the pattern's paths, and those inside a
  // look-behind, which tests characters before the place it stands at: its
  // sets are told apart everywhere. The members of a class are read with
  // the class.
  const std::size_t node_count = tree.nodes().size();
  std::vector<bool> on_path(node_count), behind(node_count);
  std::vector<std::pair<NodeId, bool>> stack{{tree.root(), false}};
  while (!stack.empty()) {
    const auto [id, in_behind] = stack.back();
    stack.pop_back();
    const vk::regex::SyntaxNode& n = tree.node(id);
    (in_behind ? behind : on_path)[id] = true;
    if (n.kind == NodeKind::Bracket) continue;
    const bool look_behind =
        n.kind == NodeKind::Group && (n.group == GroupKind::LookBehind || n.group == GroupKind::NegativeLookBehind);
    for (const NodeId c : tree.children(id)) stack.emplace_back(c, in_behind || look_behind);
  }

  // The steps, numbered in node order.
  std::vector<std::uint32_t> step_of(node_count, 0xFFFFFFFFu);
  for (NodeId id = 0; id < node_count; ++id) {
    if (!on_path[id] && !behind[id]) continue;
    if (pieces.tests.size() > kMaxPatternSteps) return std::nullopt;
    const vk::regex::SyntaxNode& n = tree.node(id);
    switch (n.kind) {
      case NodeKind::BackRef:
      case NodeKind::Posix:
      case NodeKind::Range:
      case NodeKind::ClassOperand:
        return std::nullopt;
      case NodeKind::Assertion:
        // A word edge tests the characters on both sides of its place by
        // a class of its own, and \Z the end after a line feed: neither is
        // told by the place alone.
        if (n.assertion != AssertionKind::Caret && n.assertion != AssertionKind::Dollar &&
            n.assertion != AssertionKind::TextStart && n.assertion != AssertionKind::TextEnd)
          return std::nullopt;
        if (on_path[id]) {
          step_of[id] = static_cast<std::uint32_t>(pieces.tests.size());
          pieces.tests.push_back({});
        } else if (n.assertion == AssertionKind::Dollar || n.assertion == AssertionKind::TextEnd) {
          // Inside a look-behind an end anchor asks whether the subject
          // ends where the look-behind stands, which may lie past every
          // step's place.
          return std::nullopt;
        }
        break;
      case NodeKind::Group:
        // A look-ahead inside a look-behind reads on from where the
        // look-behind stands, past the characters of the steps there.
        if (behind[id] && (n.group == GroupKind::LookAhead || n.group == GroupKind::NegativeLookAhead))
          return std::nullopt;
        break;
      case NodeKind::Literal:
      case NodeKind::Dot:
      case NodeKind::Perl:
      case NodeKind::Property:
      case NodeKind::Bracket: {
        const auto takes = pieces.set_of(vk::regex::class_ranges(tree, id));
        std::optional<int> splits = -1;
        if (n.kind == NodeKind::Literal) splits = pieces.set_of({{n.cp, n.cp}});
        if (!takes || !splits) return std::nullopt;
        if (on_path[id]) {
          step_of[id] = static_cast<std::uint32_t>(pieces.tests.size());
          pieces.tests.push_back({*takes, *splits});
        } else {
          pieces.everywhere.push_back(*takes);
          if (*splits >= 0) pieces.everywhere.push_back(*splits);
        }
        break;
      }
      default:
        break;
    }
  }
  const std::size_t step_count = pieces.tests.size();
  if (step_count > kMaxPatternSteps) return std::nullopt;
  const std::size_t words = (step_count + 63) / 64;
  std::sort(pieces.everywhere.begin(), pieces.everywhere.end());
  pieces.everywhere.erase(std::unique(pieces.everywhere.begin(), pieces.everywhere.end()), pieces.everywhere.end());

  // The steps that can test the first character of each node's match, and
  // the last one; and per step, the steps that can test the character after
  // the one it took. Counts of at most one are read as written, larger ones
  // as any number: a path the program cannot take only adds steps to a
  // place, which tells its characters apart finer than needed. A
  // look-ahead adds its steps at its place and ends there; the path goes
  // on after it from the same place.
  struct Reach {
    bool empty_ok = false;  // the node can match the empty string
    StepBits first, last;
  };
  std::vector<Reach> reach(node_count);
  std::vector<StepBits> follow(step_count, StepBits(words));
  for (NodeId id = 0; id < node_count; ++id) {
    if (!on_path[id]) continue;
    const vk::regex::SyntaxNode& n = tree.node(id);
    Reach& r = reach[id];
    r.first.assign(words, 0);
    r.last.assign(words, 0);
    const auto kids = tree.children(id);
    const std::uint32_t step = step_of[id];
    switch (n.kind) {
      case NodeKind::Literal:
      case NodeKind::Dot:
      case NodeKind::Perl:
      case NodeKind::Property:
      case NodeKind::Bracket:
        r.first[step / 64] |= std::uint64_t{1} << (step % 64);
        r.last = r.first;
        break;
      case NodeKind::Assertion:
        r.first[step / 64] |= std::uint64_t{1} << (step % 64);
        r.empty_ok = true;
        break;
      case NodeKind::Group:
        if (n.group == GroupKind::LookBehind || n.group == GroupKind::NegativeLookBehind) {
          r.empty_ok = true;
        } else if (n.group == GroupKind::LookAhead || n.group == GroupKind::NegativeLookAhead) {
          r.empty_ok = true;
          if (!kids.empty()) r.first = reach[kids[0]].first;
        } else if (!kids.empty()) {
          r = reach[kids[0]];
        } else {
          r.empty_ok = true;
        }
        break;
      case NodeKind::Repeat:
        if (kids.empty()) {
          r.empty_ok = true;
          break;
        }
        r = reach[kids[0]];
        r.empty_ok = r.empty_ok || n.min == 0;
        if (n.max >= 2) for_each_bit(r.last, [&](std::size_t p) { add_bits(follow[p], r.first); });
        break;
      case NodeKind::Concat: {
        r.empty_ok = true;
        StepBits last(words);  // of the children so far
        for (const NodeId c : kids) {
          const Reach& k = reach[c];
          for_each_bit(last, [&](std::size_t p) { add_bits(follow[p], k.first); });
          if (r.empty_ok) add_bits(r.first, k.first);
          if (k.empty_ok) {
            add_bits(last, k.last);
          } else {
            last = k.last;
          }
          r.empty_ok = r.empty_ok && k.empty_ok;
        }
        r.last = std::move(last);
        break;
      }
      case NodeKind::Alternation:
        for (const NodeId c : kids) {
          add_bits(r.first, reach[c].first);
          add_bits(r.last, reach[c].last);
          r.empty_ok = r.empty_ok || reach[c].empty_ok;
        }
        break;
      default:  // Empty, SetFlags
        r.empty_ok = true;
        break;
    }
  }

  // The automaton: each state the set of steps that can test the character
  // at a place, made from the start as the characters' classes lead.
  ClassWalk walk;
  walk.class_count = class_count;
  std::map<StepBits, std::uint16_t> state_ids;
  std::deque<StepBits> pending;
  const auto state_of = [&](const StepBits& bits) -> std::optional<std::uint16_t> {
    if (!any_bit(bits)) return ClassWalk::kDone;
    if (const auto it = state_ids.find(bits); it != state_ids.end()) return it->second;
    if (state_ids.size() >= kMaxWalkStates || (state_ids.size() + 1) * class_count > kMaxWalkSteps) return std::nullopt;
    const auto id = static_cast<std::uint16_t>(state_ids.size());
    state_ids.emplace(bits, id);
    pending.push_back(bits);
    return id;
  };
  const StepBits& start = reach[tree.root()].first;
  if (!any_bit(start) || !state_of(start)) return std::nullopt;
  std::vector<int> tested;
  std::map<std::vector<bool>, std::uint16_t> symbols;
  std::vector<std::uint16_t> symbol_of(class_count);
  while (!pending.empty()) {
    const StepBits state = std::move(pending.front());
    pending.pop_front();
    // The sets this place tells characters apart by.
    tested = pieces.everywhere;
    for_each_bit(state, [&](std::size_t p) {
      if (pieces.tests[p].takes >= 0) tested.push_back(pieces.tests[p].takes);
      if (pieces.tests[p].splits >= 0) tested.push_back(pieces.tests[p].splits);
    });
    std::sort(tested.begin(), tested.end());
    tested.erase(std::unique(tested.begin(), tested.end()), tested.end());
    // Classes in the same sets share a symbol; the first class of each
    // symbol leads the way for all of them.
    symbols.clear();
    std::vector<std::uint16_t> leader;
    for (std::size_t k = 0; k < class_count; ++k) {
      std::vector<bool> in(tested.size());
      for (std::size_t t = 0; t < tested.size(); ++t) in[t] = pieces.holds[static_cast<std::size_t>(tested[t])][k];
      const auto [it, added] = symbols.emplace(std::move(in), static_cast<std::uint16_t>(symbols.size()));
      if (added) leader.push_back(static_cast<std::uint16_t>(k));
      symbol_of[k] = it->second;
    }
    std::vector<std::uint16_t> next_of(leader.size());
    for (std::size_t s = 0; s < leader.size(); ++s) {
      StepBits next(words);
      for_each_bit(state, [&](std::size_t p) {
        const int takes = pieces.tests[p].takes;
        if (takes >= 0 && pieces.holds[static_cast<std::size_t>(takes)][leader[s]]) add_bits(next, follow[p]);
      });
      const auto id = state_of(next);
      if (!id) return std::nullopt;
      next_of[s] = *id;
    }
    for (std::size_t k = 0; k < class_count; ++k) walk.steps.push_back({next_of[symbol_of[k]], symbol_of[k]});
  }
  const std::size_t states = walk.state_count();
  walk.ascii_steps.resize(states * 128);
  for (std::size_t state = 0; state < states; ++state)
    for (std::size_t c = 0; c < 128; ++c)
      walk.ascii_steps[state * 128 + c] = walk.step(static_cast<std::uint16_t>(state), classes.ascii[c]);
  return walk;
}

OrganizationTermBuckets bucket_organization_terms(std::span<const std::string> terms) {
  OrganizationTermBuckets out;
  out.all_letters.resize(terms.size());
  out.bucket_starts.assign(OrganizationTermBuckets::kBuckets + 1, 0);
  out.pair_openings.assign(OrganizationTermBuckets::kPairBits / 64, 0);
  const auto bucket_of = [](const std::string& term) {
    return OrganizationTermBuckets::bucket_of(static_cast<unsigned char>(term[0]), static_cast<unsigned char>(term[1]));
  };
  for (std::uint32_t i = 0; i < terms.size(); ++i) {
    const std::string& term = terms[i];
    if (term.empty()) continue;
    out.all_letters[i] = vk::text::all_alphabetic_letters(term);
    if (term.size() == 1) {
      out.one_byte.push_back(i);
    } else {
      ++out.bucket_starts[bucket_of(term) + 1];
      const std::size_t pair =
          OrganizationTermBuckets::pair_of(static_cast<unsigned char>(term[0]), static_cast<unsigned char>(term[1]));
      out.pair_openings[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
  }
  for (std::size_t b = 0; b < OrganizationTermBuckets::kBuckets; ++b) out.bucket_starts[b + 1] += out.bucket_starts[b];
  out.by_pair.resize(out.bucket_starts.back());
  out.head_word.resize(out.by_pair.size());
  out.head_mask.resize(out.by_pair.size());
  std::vector<std::uint32_t> filled(out.bucket_starts.begin(), out.bucket_starts.end() - 1);
  for (std::uint32_t i = 0; i < terms.size(); ++i) {
    if (terms[i].size() < 2) continue;
    const std::uint32_t at = filled[bucket_of(terms[i])]++;
    out.by_pair[at] = i;
    const std::size_t head = std::min<std::size_t>(terms[i].size(), 8);
    for (std::size_t k = 0; k < head; ++k) {
      out.head_word[at] |= std::uint64_t{static_cast<unsigned char>(terms[i][k])} << (8 * k);
      out.head_mask[at] |= std::uint64_t{0xFF} << (8 * k);
    }
  }
  return out;
}

KeywordOpenings group_keywords_by_opening(std::span<const std::string> keywords) {
  KeywordOpenings out;
  for (const std::string& k : keywords) {
    out.longest = std::max(out.longest, k.size());
    if (!k.empty()) ++out.opening_at[static_cast<unsigned char>(k.front()) + 1];
  }
  for (std::size_t b = 1; b < out.opening_at.size(); ++b) out.opening_at[b] += out.opening_at[b - 1];
  out.by_opening.resize(out.opening_at.back());
  std::array<std::uint32_t, 256> next;
  std::copy_n(out.opening_at.begin(), next.size(), next.begin());
  for (std::uint32_t i = 0; i < keywords.size(); ++i) {
    if (!keywords[i].empty()) out.by_opening[next[static_cast<unsigned char>(keywords[i].front())]++] = i;
  }
  return out;
}

PartOutcome<TriggerData> build_trigger_data(std::optional<CoreTriggerData> section) {
  const auto start = MonotonicClock::now();
  SupportPart<TriggerData> part;
  if (section) {
    part.item_count = section->rules.size();
    auto data = std::make_shared<TriggerData>();
    {
      TriggerCompiler compiler;
      data->rules.reserve(section->rules.size());
      for (config::BindingTriggerRule& in : section->rules) {
        auto rule = build_rule(in, compiler);
        if (!rule) return std::unexpected(rule.error());
        data->rules.push_back(std::move(*rule));
      }
    }
    std::erase_if(section->post_nominals,
                  [](const std::string& w) { return support_text::trim_white_space(w).empty(); });
    drop_empty(section->sentence_terminal_currency_terms);
    drop_empty(section->phone_extension_labels);
    drop_empty(section->number_markers);
    drop_empty(section->number_labels);
    drop_empty(section->person_field_labels);
    lowercase_all(section->address_stop_keywords);
    lowercase_all(section->party_position_terms);
    static_cast<config::TriggerWordLists&>(*data) = std::move(static_cast<config::TriggerWordLists&>(*section));
    data->organization_terms = bucket_organization_terms(data->legal_form_suffixes);
    data->address_stop_keyword_openings = group_keywords_by_opening(data->address_stop_keywords);
    data->party_position_term_openings = group_keywords_by_opening(data->party_position_terms);
    part.data = std::move(data);
  }
  part.elapsed_us = elapsed_us_since(start);
  return part;
}

}  // namespace vk::core
