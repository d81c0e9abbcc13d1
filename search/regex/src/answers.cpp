// The answer of a search anchored at every offset, computed once from the
// end of the range backwards.
//
// The PikeVM follows the ways through the NFA in priority order and keeps
// the first that reaches a match; the ways on from a state at an offset do
// not depend on how the search got there, so the first way's end from each
// (state, offset) pair is a function of the pair: a state that reads a byte
// takes its successor's answer at the next offset, a union its first
// alternative that has one, an assertion its successor's where it holds.
// Computed for every state at an offset after the states it leads to
// without reading, each offset needs only the next one's answers. Where a
// state leads back to itself without reading (a loop whose body may match
// nothing), the PikeVM drops the way that comes back, and what a state
// that leads to such a cycle answers depends on the ways tried before it:
// those are answered, where a search starts and after each byte read, by
// the PikeVM's own closure from there, the other states' answers read
// where it reaches them. (The PikeVM's answer from a list of threads is
// the first thread's that has one alone: the states a closure skips as
// already visited lead to no match, or the earlier visit would have
// found it.)
#include <algorithm>
#include <cstdint>

#include "pikevm.hpp"
#include "vk/search/regex.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

using Kind = NfaState::Kind;

// An answer: the match's end in the high half, its pattern in the low one.
constexpr std::uint64_t kNoAnswer = ~std::uint64_t{0};

bool reads_nothing(const NfaState& s) {
  return s.kind == Kind::Union || s.kind == Kind::Assert || s.kind == Kind::Capture || s.kind == Kind::Empty;
}

// Calls f(successor) for every state `s` leads to, reading or not.
template <typename F>
void for_each_successor(const Nfa& nfa, const NfaState& s, F&& f) {
  switch (s.kind) {
    case Kind::Range:
    case Kind::Assert:
    case Kind::Capture:
    case Kind::Empty: f(s.next); break;
    case Kind::Sparse:
      for (std::uint32_t k = 0; k < s.count; ++k) f(nfa.transitions[s.first + k].next);
      break;
    case Kind::Union:
      for (std::uint32_t k = 0; k < s.count; ++k) f(nfa.alts[s.first + k]);
      break;
    case Kind::Match:
    case Kind::Fail: break;
  }
}

// The states reachable from `root`: those that read a byte or end a way
// into `leaves`; of the others, those that lead to no cycle of states that
// read nothing into `inner`, each after every state of `inner` it leads to
// without reading (their answers are the same however a way comes to
// them), the rest into `looped`.
void order_states(const Nfa& nfa, StateId root, std::vector<StateId>& leaves, std::vector<StateId>& inner,
                  std::vector<StateId>& looped) {
  const std::size_t n = nfa.states.size();
  std::vector<bool> seen(n, false);
  std::vector<StateId> todo{root};
  seen[root] = true;
  std::vector<StateId> reached;
  while (!todo.empty()) {
    const StateId id = todo.back();
    todo.pop_back();
    reached.push_back(id);
    for_each_successor(nfa, nfa.states[id], [&](StateId next) {
      if (!seen[next]) {
        seen[next] = true;
        todo.push_back(next);
      }
    });
  }
  // Depth-first over the states that read nothing, each listed when all it
  // leads to is (0: not visited, 1: on the path, 2: listed). A state leads
  // to a cycle when a way from it comes back to a state on the path, or
  // to a state listed as leading to one.
  std::vector<std::uint8_t> mark(n, 0);
  std::vector<bool> loops(n, false);
  struct Frame {
    StateId id;
    std::uint32_t next_child;
  };
  std::vector<Frame> path;
  auto children = [&](const NfaState& s, std::uint32_t k) -> std::optional<StateId> {
    if (s.kind == Kind::Union) return k < s.count ? std::optional<StateId>(nfa.alts[s.first + k]) : std::nullopt;
    return k == 0 ? std::optional<StateId>(s.next) : std::nullopt;
  };
  for (const StateId id : reached) {
    if (!reads_nothing(nfa.states[id])) {
      leaves.push_back(id);
      continue;
    }
    if (mark[id] != 0) continue;
    mark[id] = 1;
    path.push_back({id, 0});
    while (!path.empty()) {
      Frame& f = path.back();
      const std::optional<StateId> child = children(nfa.states[f.id], f.next_child++);
      if (!child) {
        const StateId done = f.id;
        mark[done] = 2;
        (loops[done] ? looped : inner).push_back(done);
        path.pop_back();
        if (loops[done] && !path.empty()) loops[path.back().id] = true;
        continue;
      }
      if (!reads_nothing(nfa.states[*child])) continue;
      if (mark[*child] != 0) {
        if (mark[*child] == 1 || loops[*child]) loops[f.id] = true;
        continue;
      }
      mark[*child] = 1;
      path.push_back({*child, 0});
    }
  }
}

// The states of `looped` that a search starts at (`root`) or that a byte
// read leads to: each answered by a walk over the looped states.
std::vector<StateId> walked_states(const Nfa& nfa, StateId root, const std::vector<StateId>& leaves,
                                   const std::vector<bool>& looping) {
  std::vector<StateId> walked;
  std::vector<bool> listed(nfa.states.size(), false);
  auto need = [&](StateId id) {
    if (looping[id] && !listed[id]) {
      listed[id] = true;
      walked.push_back(id);
    }
  };
  need(root);
  for (const StateId id : leaves) for_each_successor(nfa, nfa.states[id], need);
  return walked;
}

}  // namespace

std::uint64_t answer_steps_per_byte(const Nfa& nfa, StateId root) {
  std::vector<StateId> leaves, inner, looped;
  order_states(nfa, root, leaves, inner, looped);
  std::vector<bool> looping(nfa.states.size(), false);
  for (const StateId id : looped) looping[id] = true;
  const std::uint64_t walks = walked_states(nfa, root, leaves, looping).size();
  return leaves.size() + inner.size() + walks * looped.size();
}

void answer_starts(const Nfa& nfa, StateId root, std::string_view h, std::size_t from, std::size_t to,
                   const PositionSet* edges, const PositionSet* ends, const PositionSet* starts,
                   std::span<const PositionSet* const> sets, std::vector<std::uint32_t>& end,
                   std::vector<std::uint32_t>& pattern) {
  std::vector<StateId> leaves, inner, looped;
  order_states(nfa, root, leaves, inner, looped);
  end.assign(to - from + 1, StartAnswers::kNone);
  pattern.assign(to - from + 1, 0);
  std::vector<std::uint64_t> here(nfa.states.size(), kNoAnswer), after(nfa.states.size(), kNoAnswer);
  // A state that leads to a cycle answers by the ways from it alone, as the
  // PikeVM's closure from it finds them: the states read nothing from in
  // priority order, each once (a way that comes back to one is dropped),
  // up to the first whose answer holds. Needed where a search starts and
  // after each byte read.
  std::vector<bool> looping(nfa.states.size(), false);
  for (const StateId id : looped) looping[id] = true;
  const std::vector<StateId> fresh = walked_states(nfa, root, leaves, looping);
  std::vector<std::uint32_t> visited(nfa.states.size(), 0);
  std::uint32_t epoch = 0;
  struct Frame {
    StateId id;
    std::uint32_t next_child;
  };
  std::vector<Frame> path;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  for (std::size_t at = to;; --at) {
    std::swap(here, after);
    const bool can_read = at < to;
    const std::uint8_t byte = can_read ? bytes[at] : 0;
    // Asked once per offset, and only when a match state is reached.
    int may_end = ends == nullptr ? 1 : -1;
    for (const StateId id : leaves) {
      const NfaState& s = nfa.states[id];
      std::uint64_t answer = kNoAnswer;
      switch (s.kind) {
        case Kind::Match:
          if (may_end < 0) may_end = ends->contains(at) ? 1 : 0;
          if (may_end == 1) answer = (std::uint64_t{at} << 32) | s.pattern;
          break;
        case Kind::Range:
          if (can_read && byte >= s.lo && byte <= s.hi) answer = after[s.next];
          break;
        case Kind::Sparse:
          if (can_read) {
            for (std::uint32_t k = 0; k < s.count; ++k) {
              const Transition& t = nfa.transitions[s.first + k];
              if (byte < t.lo) break;
              if (byte <= t.hi) {
                answer = after[t.next];
                break;
              }
            }
          }
          break;
        default: break;
      }
      here[id] = answer;
    }
    for (const StateId id : inner) {
      const NfaState& s = nfa.states[id];
      std::uint64_t answer = kNoAnswer;
      switch (s.kind) {
        case Kind::Union:
          for (std::uint32_t k = 0; k < s.count && answer == kNoAnswer; ++k) answer = here[nfa.alts[s.first + k]];
          break;
        case Kind::Assert:
          if (here[s.next] != kNoAnswer && assert_holds(s, h, at, edges, sets)) answer = here[s.next];
          break;
        default: answer = here[s.next]; break;
      }
      here[id] = answer;
    }
    for (const StateId first : fresh) {
      ++epoch;
      std::uint64_t answer = kNoAnswer;
      visited[first] = epoch;
      path.assign(1, {first, 0});
      while (!path.empty() && answer == kNoAnswer) {
        Frame& f = path.back();
        const NfaState& s = nfa.states[f.id];
        StateId child = 0;
        const std::uint32_t k = f.next_child++;
        if (s.kind == Kind::Union ? k >= s.count
                                  : k > 0 || (s.kind == Kind::Assert && !assert_holds(s, h, at, edges, sets))) {
          path.pop_back();
          continue;
        }
        child = s.kind == Kind::Union ? nfa.alts[s.first + k] : s.next;
        if (!looping[child]) {
          answer = here[child];
        } else if (visited[child] != epoch) {
          visited[child] = epoch;
          path.push_back({child, 0});
        }
      }
      here[first] = answer;
    }
    const std::uint64_t answer = here[root];
    if (answer != kNoAnswer && (starts == nullptr || starts->contains(at))) {
      const auto match_end = static_cast<std::uint32_t>(answer >> 32);
      // An empty match inside a UTF-8 character is no match there.
      if (match_end != at || vk::unicode::is_char_boundary(h, at)) {
        end[at - from] = match_end;
        pattern[at - from] = static_cast<std::uint32_t>(answer);
      }
    }
    if (at == from) break;
  }
}

}  // namespace vk::regex::detail
