// The determinizer's one-pass transition (next_key: each state stepped over
// as the closure reaches it, a leftmost-first closure cut at its first
// match) against the plain one (the whole closure, then the step), and both
// against a reference written out here (a plain stack walk), on every
// state reachable from the start states of each mode and kind, for every
// unit with and without the boundary bits, in both match semantics.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "determinize.hpp"
#include "hir.hpp"
#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

detail::Nfa compile(const std::vector<std::string>& patterns, bool reverse) {
  std::vector<detail::ParsedPattern> parsed;
  std::vector<const detail::Hir*> hirs;
  for (const std::string& p : patterns) {
    auto one = detail::parse_pattern(p, Options{});
    EXPECT_TRUE(one) << p;
    parsed.push_back(std::move(*one));
  }
  for (const auto& p : parsed) hirs.push_back(p.hir.get());
  auto nfa = detail::compile_nfa(hirs, reverse, Options{}.size_limit);
  EXPECT_TRUE(nfa);
  return std::move(*nfa);
}

// Units worth stepping on: one byte of each kind the patterns below tell
// apart, and the end of input.
const std::vector<std::uint32_t>& units() {
  static const std::vector<std::uint32_t> kUnits = {'a', 'b', 'z', 'A', '0', '5', '9', '_', '-', ' ',  '\n',
                                                     '.', '@', 0xC3, 0xA9, 0xE2, 0x80, 0x99, 0xBF, 0xF0, detail::kEoi};
  return kUnits;
}

// Every byte and the end of input: a union's alternatives found by unit
// must be the ones its loop keeps for each of them.
const std::vector<std::uint32_t>& every_unit() {
  static const std::vector<std::uint32_t> kEvery = [] {
    std::vector<std::uint32_t> all;
    for (std::uint32_t u = 0; u <= detail::kEoi; ++u) all.push_back(u);
    return all;
  }();
  return kEvery;
}

// A transition computed the plain way, independently of the determinizer:
// the epsilon closure of the seeds as a depth-first stack walk (a union's
// alternatives pushed last first, a state taken when first popped), then
// the byte stepped over that closure in its order, stopping at the first
// match when leftmost-first.
struct Reference {
  std::vector<detail::StateId> closure;
  std::vector<detail::StateId> seeds;
  bool is_match = false;
  std::uint32_t pattern = 0;
};

Reference reference_transition(const detail::Nfa& nfa, const std::vector<detail::StateId>& from,
                               detail::LookSet looks, std::uint32_t unit_and_bit, bool leftmost_first) {
  using Kind = detail::NfaState::Kind;
  Reference r;
  std::vector<bool> in_closure(nfa.states.size()), in_seeds(nfa.states.size());
  std::vector<detail::StateId> stack;
  for (detail::StateId seed : from) {
    stack.push_back(seed);
    while (!stack.empty()) {
      const detail::StateId id = stack.back();
      stack.pop_back();
      if (in_closure[id]) continue;
      in_closure[id] = true;
      r.closure.push_back(id);
      const detail::NfaState& st = nfa.states[id];
      if (st.kind == Kind::Union) {
        for (std::uint32_t k = st.count; k-- > 0;) stack.push_back(nfa.alts[st.first + k]);
      } else if (st.kind == Kind::Capture || st.kind == Kind::Empty ||
                 (st.kind == Kind::Assert && (looks & detail::look_bit(st.look)))) {
        stack.push_back(st.next);
      }
    }
  }
  const std::uint32_t unit = unit_and_bit & ~(detail::kBoundary | detail::kCharBoundary);
  auto seed = [&](detail::StateId t) {
    if (!in_seeds[t]) r.seeds.push_back(t);
    in_seeds[t] = true;
  };
  for (detail::StateId id : r.closure) {
    const detail::NfaState& st = nfa.states[id];
    if (st.kind == Kind::Match) {
      if (!r.is_match) r.pattern = st.pattern;
      r.is_match = true;
      if (leftmost_first) break;
    } else if (unit < 256 && st.kind == Kind::Range && unit >= st.lo && unit <= st.hi) {
      seed(st.next);
    } else if (unit < 256 && st.kind == Kind::Sparse) {
      for (std::uint32_t k = 0; k < st.count; ++k) {
        const detail::Transition& t = nfa.transitions[st.first + k];
        if (unit >= t.lo && unit <= t.hi) seed(t.next);
      }
    }
  }
  return r;
}

// The alternatives of unions of Range leaves (a class's byte dispatch),
// found by looking through the unions the compiler marked, each checked to
// be what the mark says: Range leaves in the order of their first byte.
std::vector<bool> dispatch_leaves(const detail::Nfa& nfa) {
  std::vector<bool> leaves(nfa.states.size());
  for (const detail::NfaState& st : nfa.states) {
    if (st.kind != detail::NfaState::Kind::Union || st.slot != detail::NfaState::kRangeLeaves) continue;
    for (std::uint32_t k = 0; k < st.count; ++k) {
      const detail::StateId id = nfa.alts[st.first + k];
      EXPECT_EQ(nfa.states[id].kind, detail::NfaState::Kind::Range);
      if (k > 0) EXPECT_LE(nfa.states[nfa.alts[st.first + k - 1]].lo, nfa.states[id].lo);
      leaves[id] = true;
    }
  }
  return leaves;
}

// Whether state `id` reads a byte and cannot take `unit`.
bool reads_other_byte(const detail::Nfa& nfa, detail::StateId id, std::uint32_t unit) {
  const detail::NfaState& st = nfa.states[id];
  if (st.kind == detail::NfaState::Kind::Range) return unit >= 256 || unit < st.lo || unit > st.hi;
  if (st.kind != detail::NfaState::Kind::Sparse) return false;
  for (std::uint32_t k = 0; k < st.count; ++k) {
    const detail::Transition& t = nfa.transitions[st.first + k];
    if (unit >= t.lo && unit <= t.hi) return false;
  }
  return true;
}

// Walks the DFA breadth first from every start key, up to `limit` states,
// and compares the two ways of computing each transition with each other
// and with the plain reference.
// `expect_cut`: some leftmost-first closure is cut at a match. `expect_pruned`:
// some closure leaves out leaves of a class's byte dispatch that cannot
// take the unit.
// `expect_indexed`: some union is large enough for the determinizer to find
// its alternatives by unit.
void expect_twins(const detail::Nfa& nfa, bool leftmost_first, bool char_edges, std::size_t limit, bool expect_cut,
                  bool expect_pruned = false, bool expect_indexed = false,
                  const std::vector<std::uint32_t>& step_units = units()) {
  const detail::Determinizer det(nfa, leftmost_first, /*ascii_context=*/!char_edges, char_edges);
  // The index is built before the first transition, so that every
  // transition below finds the large unions' alternatives through it.
  if (expect_indexed) EXPECT_GT(det.indexed_unions(), 0u);
  detail::KeyScratch fused, plain;
  std::set<std::string> seen;
  std::deque<std::string> todo;
  const std::uint32_t modes = 2 + static_cast<std::uint32_t>(nfa.pattern_starts.size());
  for (std::uint32_t mode = 0; mode < modes; ++mode) {
    for (int kind = 0; kind < detail::kStartKinds; ++kind) {
      std::string key;
      det.start_key(mode, kind, plain, key);
      if (seen.insert(key).second) todo.push_back(key);
    }
  }
  std::vector<std::uint32_t> bits = {0, detail::kBoundary};
  if (char_edges) bits.insert(bits.end(), {detail::kCharBoundary, detail::kBoundary | detail::kCharBoundary});
  std::size_t compared = 0, cut = 0, pruned = 0;
  const std::vector<bool> leaves = dispatch_leaves(nfa);
  while (!todo.empty() && seen.size() < limit) {
    const std::string key = todo.front();
    todo.pop_front();
    for (std::uint32_t unit : step_units) {
      for (std::uint32_t bit : bits) {
        std::string one, two;
        const detail::LookSet looks = det.looks_for(static_cast<std::uint8_t>(key[0]), unit | bit);
        det.next_key(key, unit | bit, fused, one);
        det.closure(key, looks, plain);
        det.step(unit | bit, plain, two);
        ASSERT_EQ(one, two) << "unit " << unit << " bit " << bit;
        const Reference ref = reference_transition(nfa, detail::key_seeds(key), looks, unit | bit, leftmost_first);
        std::vector<detail::StateId> closure;
        for (std::uint32_t i = 0; i < plain.set.size(); ++i) closure.push_back(plain.set[i]);
        ASSERT_EQ(closure, ref.closure) << "unit " << unit << " bit " << bit;
        ASSERT_EQ(detail::key_seeds(one), ref.seeds) << "unit " << unit << " bit " << bit;
        ASSERT_EQ(detail::key_is_match(one), ref.is_match);
        if (ref.is_match) ASSERT_EQ(detail::key_pattern(one), ref.pattern);
        // A closure cut at its match leaves nothing waiting for the next.
        ASSERT_TRUE(fused.stack.empty());
        // The states of a closure taken for one unit are the full closure's
        // in the same order, up to the first match when leftmost-first, but
        // for states that read a byte other than the unit: those add no
        // seed and have nothing to follow, so they may be left out (or come
        // later, by another way in).
        std::vector<detail::StateId> fused_kept, ref_kept;
        std::set<detail::StateId> in_fused;
        for (std::uint32_t i = 0; i < fused.set.size(); ++i) {
          in_fused.insert(fused.set[i]);
          if (!reads_other_byte(nfa, fused.set[i], unit)) fused_kept.push_back(fused.set[i]);
        }
        bool dropped = false;
        for (std::size_t i = 0; i < ref.closure.size(); ++i) {
          const detail::StateId id = ref.closure[i];
          if (reads_other_byte(nfa, id, unit)) {
            dropped = dropped || (leaves[id] && !in_fused.count(id));
            continue;
          }
          ref_kept.push_back(id);
          if (leftmost_first && nfa.states[id].kind == detail::NfaState::Kind::Match) {
            cut += i + 1 < ref.closure.size();
            break;
          }
        }
        ASSERT_EQ(fused_kept, ref_kept) << "unit " << unit << " bit " << bit;
        pruned += dropped;
        ++compared;
        if (!detail::key_is_dead(one) && seen.insert(one).second) todo.push_back(one);
      }
    }
  }
  EXPECT_GT(compared, 0u);
  if (leftmost_first && expect_cut) EXPECT_GT(cut, 0u);
  if (expect_pruned) EXPECT_GT(pruned, 0u);
}

struct TwinCase {
  std::vector<std::string> patterns;
  // Some forward leftmost-first closure is cut at a match before its end.
  bool cuts = false;
  // Some reverse closure leaves out dispatch leaves.
  bool prunes = false;
  // Some union, forward and reverse, has its alternatives found by unit.
  bool indexes = false;
};

class DeterminizerTwin : public ::testing::TestWithParam<TwinCase> {};

TEST_P(DeterminizerTwin, OnePassTransitionEqualsClosureThenStep) {
  for (bool reverse : {false, true}) {
    const detail::Nfa nfa = compile(GetParam().patterns, reverse);
    for (bool leftmost_first : {true, false}) {
      expect_twins(nfa, leftmost_first, /*char_edges=*/false, 400, GetParam().cuts && !reverse,
                   GetParam().prunes && reverse, GetParam().indexes);
      if (nfa.has_unicode_word()) expect_twins(nfa, leftmost_first, nfa.has_char_word(), 400, false);
    }
  }
}

// Where the determinizer indexes some union, its transitions on every byte
// and the end of input, from the index's first use on, against the plain
// closure then step: the fixed units above leave most first bytes of a word
// list, and most bytes of a class's dispatch, unstepped.
TEST_P(DeterminizerTwin, IndexedUnionsKeepWhatTheLoopKeepsOnEveryUnit) {
  for (bool reverse : {false, true}) {
    const detail::Nfa nfa = compile(GetParam().patterns, reverse);
    const std::size_t indexed = detail::Determinizer(nfa, true, true).indexed_unions();
    if (GetParam().indexes) {
      EXPECT_GT(indexed, 0u) << "reverse " << reverse;
    }
    if (indexed == 0) continue;
    for (bool leftmost_first : {true, false}) {
      expect_twins(nfa, leftmost_first, /*char_edges=*/false, 120, false, false, true, every_unit());
      if (nfa.has_unicode_word())
        expect_twins(nfa, leftmost_first, nfa.has_char_word(), 60, false, false, true, every_unit());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, DeterminizerTwin,
    ::testing::Values(
        // A match in the middle of the closure: leftmost-first cuts the
        // lower-priority alternatives after it, all-matches keeps them.
        TwinCase{{"a|ab|abc"}, true}, TwinCase{{"a*?b", "a+"}, true},
        // A lazy choice that reaches the match first, with its other
        // alternatives still waiting when the closure is cut there.
        TwinCase{{"ab??", "x(?:|y|z)"}, true},
        // Unicode classes: read backwards, a class's trie opens with the
        // encodings' last bytes, a union of hundreds of Range leaves, and a
        // closure keeps only the leaves that take the unit.
        TwinCase{{"\\p{Lu}[\\p{L}'’\\-]*", "(?:\\p{Lu}\\p{Ll}+\\s+){1,2}(?i:straße|weg)\\b"}, false, true},
        TwinCase{{"[^\\S\\n]+\\p{Ll}+", "(?u)\\w+é"}, false, true},
        // Unions reached again through empty loops and nested repetitions.
        TwinCase{{"(a|b|)*c", "(?:x*)*y"}}, TwinCase{{"(?:[0-9]{1,3}[ .-]?){2,4}"}},
        // Assertions guarding the closure: lines, text edges, word edges.
        TwinCase{{"^a$", "(?m)^b$", "\\bab\\b", "\\Bz"}}, TwinCase{{"(?u)\\b\\w+\\b", "é\\b"}},
        // Many patterns sharing prefixes, as the detectors' sets do.
        TwinCase{{"[A-Z][a-z]+ [A-Z][a-z]+", "[a-z0-9._]+@[a-z]+\\.[a-z]{2,}", "\\d{3}-\\d{4}", "Mr\\.? [A-Z]\\w*"}},
        // Unions of many alternatives, whose alternatives a closure finds
        // by unit: word lists (one first byte each, or a case pair), with
        // words sharing first bytes, the first alternative kept for some
        // units and not others, alternatives that read no byte (an empty
        // one, a group, an assertion) anywhere in the list, and lists
        // closing at the text's or a line's end.
        TwinCase{{"\\d{1,3} (?:Street|Avenue|Road|Boulevard|Lane|Drive|Court|Place|Way|Terrace|Close|Crescent|"
                  "Square|Gardens|Grove|Hill|Parade|Row|Walk|Yard|Mews|Rise)\\b"},
                 false, false, true},
        TwinCase{{"(?i:alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|omicron|pi|rho|"
                  "sigma|tau)[0-9]*$"},
                 false, false, true},
        TwinCase{{"x(?:|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s)y", "x(?:a|b|c|d|e|f|g|(?:h|i)|j|k|l|\\bm|n|o|p|q|r|s|"
                  "t|)z"},
                 false, false, true},
        TwinCase{{"(?m)(?:ab|ac|ad|ae|af|ag|ah|ai|aj|ak|al|am|an|ao|ap|aq|ar|as|b|c|$)+", "(?:q|r)*"},
                 true, false, true},
        TwinCase{{"(?:[a-c]x|[b-d]y|[c-e]z|[\\x{e9}\\x{e8}]w|[0-9]v|[é-ë]u|-t|_s|\\.r|,q|;p|:o|!n|\\?m|'l|\"k|@j|#i)+"},
                 false, false, true}));

// Several threads computing transitions of one determinizer from cold: the
// index of its large unions is built by whichever thread computes the
// transition that calls for it, while the others go on computing theirs
// with or without it. Every transition, before and after, is the plain
// closure then step of another determinizer.
TEST(DeterminizerUnionIndex, ThreadsBuildingTheIndexGiveThePlainTransitions) {
  const detail::Nfa nfa = compile({"\\d{1,4} (?:[A-Z][a-z]+ ){1,2}(?:Street|Avenue|Road|Boulevard|Lane|Drive|Court|"
                                   "Place|Way|Terrace|Close|Crescent|Square|Gardens|Grove|Hill|Parade|Row|Walk|"
                                   "Yard|Mews|Rise|Alley|Bend|Circus|Dale|End|Fold|Gate|Heath)\\b",
                                   "(?i:alpha|beta|gamma|delta|epsilon|zeta|eta|theta|iota|kappa|lambda|mu|nu|xi|"
                                   "omicron|pi|rho|sigma|tau)\\d*"},
                                  false);
  const detail::Determinizer plain(nfa, true, /*ascii_context=*/true);
  detail::KeyScratch scratch;
  struct Step {
    std::string from;
    std::uint32_t unit;
    std::string to;
  };
  std::vector<Step> steps;
  std::set<std::string> seen;
  std::deque<std::string> todo;
  for (int kind = 0; kind < detail::kStartKinds; ++kind) {
    std::string key;
    plain.start_key(detail::kModeUnanchored, kind, scratch, key);
    if (seen.insert(key).second) todo.push_back(key);
  }
  std::vector<std::uint32_t> more_units = units();
  for (const char c : std::string("SARBLDCPWTGHYMEFtreaouvn "))
    more_units.push_back(static_cast<std::uint8_t>(c));
  while (!todo.empty() && seen.size() < 300) {
    const std::string key = todo.front();
    todo.pop_front();
    for (const std::uint32_t unit : more_units) {
      for (const std::uint32_t bit : {0u, detail::kBoundary}) {
        std::string next;
        plain.closure(key, plain.looks_for(static_cast<std::uint8_t>(key[0]), unit | bit), scratch);
        plain.step(unit | bit, scratch, next);
        if (!detail::key_is_dead(next) && seen.insert(next).second) todo.push_back(next);
        steps.push_back({key, unit | bit, std::move(next)});
      }
    }
  }
  // Enough transitions that the index is built partway.
  ASSERT_GT(steps.size(), 4096u);
  const detail::Determinizer shared(nfa, true, /*ascii_context=*/true);
  std::vector<std::size_t> wrong(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      detail::KeyScratch own;
      std::string got;
      // Each thread in its own order, so that they meet the index's build
      // at different transitions.
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[(i * (2 * t + 1) + t * 977) % steps.size()];
        shared.next_key(s.from, s.unit, own, got);
        wrong[t] += got != s.to;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0u) << "thread " << t;
  EXPECT_GT(shared.indexed_unions(), 0u);
}

}  // namespace
}  // namespace vk::regex
