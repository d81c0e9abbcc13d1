/*
 * Simulates an NFA over a haystack by keeping the set of states alive at each byte offset.
 * pike_search carries capture slots and keeps the states in priority order: closure expands
 * everything reachable without reading a byte, the main loop steps each state over one byte into
 * the next list through closure again, and the lists swap. mark_matches needs only membership, so
 * it drops slots and priority and marks every offset where a match state is alive. Both decide
 * assertions through assert_holds and overwrite the caller's PikeCache, so one cache must not
 * serve two runs at the same time.
 */
#include "pikevm.hpp"

#include "vk/text/chars.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {

bool unicode_word_before(std::string_view h, std::size_t at) {
  if (at == 0) return false;
  // Find the start of the character ending at `at` (at most 4 bytes back).
  const std::size_t s = vk::text::char_start(h, at - 1, at >= 4 ? at - 4 : 0);
  auto d = vk::unicode::decode_utf8(h, s);
  // The character must end exactly at `at`. With a two-byte character at offset 0 and `at` = 1, s
  // is 0 and 0 + 2 != 1, so an offset inside a character has no word character before it.
  if (!d || s + d->len != at) return false;
  return vk::unicode::is_word_char(d->cp);
}

namespace {

bool unicode_word_at(std::string_view h, std::size_t at) {
  if (at >= h.size()) return false;
  auto d = vk::unicode::decode_utf8(h, at);
  return d && vk::unicode::is_word_char(d->cp);
}

}  // namespace

bool look_matches(Look look, std::string_view h, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(h[i]); };
  switch (look) {
    case Look::Start: return at == 0;
    case Look::End: return at == h.size();
    // Testing for 0 first keeps `at - 1` from wrapping. The bound admits `at` == h.size(), where
    // the last byte is still readable.
    case Look::StartLine: return at == 0 || (at <= h.size() && h[at - 1] == '\n');
    case Look::EndLine: return at >= h.size() || h[at] == '\n';
    case Look::WordAscii:
    case Look::NotWordAscii: {
      bool before = at > 0 && at <= h.size() && is_word_byte(byte(at - 1));
      bool after = at < h.size() && is_word_byte(byte(at));
      // An edge is where exactly one side is a word byte. In "ab" at 0, before is false and after
      // is true, so WordAscii holds and NotWordAscii does not; at 1 both are true and the answers
      // swap.
      return (before != after) == (look == Look::WordAscii);
    }
    case Look::WordUnicode:
    case Look::WordUnicodeChars:
    case Look::NotWordUnicode: {
      bool before = at <= h.size() && unicode_word_before(h, at);
      bool after = unicode_word_at(h, at);
      return (before != after) == (look != Look::NotWordUnicode);
    }
    case Look::CallerSet: return false;  // only the caller's set knows (assert_holds)
  }
  return false;
}

namespace {

// look_matches, with the Unicode word edges taken from `edges` when given.
bool look_holds(Look look, std::string_view h, std::size_t at, const PositionSet* edges) {
  // WordUnicodeChars is left out on purpose: it is decided from the characters even when `edges`
  // is given. NotWordUnicode holds at exactly the offsets the set lacks.
  if (edges != nullptr && (look == Look::WordUnicode || look == Look::NotWordUnicode))
    return edges->contains(at) == (look == Look::WordUnicode);
  return look_matches(look, h, at);
}


}  // namespace

bool assert_holds(const NfaState& s, std::string_view h, std::size_t at, const PositionSet* edges,
                  std::span<const PositionSet* const> sets, bool reverse) {
  // This must come before look_holds, which answers false for every CallerSet. A slot past the end
  // of `sets` or a null set makes the assertion fail.
  if (s.look == Look::CallerSet) return s.slot < sets.size() && sets[s.slot] != nullptr && sets[s.slot]->contains(at);
  return look_holds(reverse ? reversed(s.look) : s.look, h, at, edges);
}

namespace {

// Adds the epsilon closure of `sid` at position `at` to `list`, in priority
// order, with the slots in cache.scratch as the thread's starting slots.
void closure(const Nfa& nfa, PikeCache& cache, PikeCache::List& list, StateId sid, std::string_view h,
             std::size_t at, const PositionSet* edges, std::span<const PositionSet* const> sets) {
  // Row width of List::slots. It must be the value the lists were sized with, or the rows of
  // different states would overlap.
  const std::size_t nslots = cache.nslots;
  auto& stack = cache.stack;
  stack.push_back({false, sid, 0});
  while (!stack.empty()) {
    PikeCache::Frame f = stack.back();
    stack.pop_back();
    // A restore frame surfaces once everything reached through its capture has been explored, so
    // lower-priority alternatives see the slot as it was before.
    if (f.restore) {
      cache.scratch[f.id_or_slot] = f.value;
      continue;
    }
    StateId id = f.id_or_slot;
    while (true) {
      // A state already in the list was reached by a higher-priority way, whose slots must stay.
      // The same test ends loops that read nothing.
      if (!list.set.insert(id)) break;
      const NfaState& s = nfa.states[id];
      bool stop = false;
      switch (s.kind) {
        case NfaState::Kind::Range:
        case NfaState::Kind::Sparse:
        case NfaState::Kind::Match:
          // Only states that read a byte or match need their slots later. State 5 with nslots 2
          // owns entries 10 and 11.
          if (nslots) std::copy(cache.scratch.begin(), cache.scratch.begin() + static_cast<long>(nslots),
                                list.slots.begin() + static_cast<long>(std::size_t{id} * nslots));
          stop = true;
          break;
        case NfaState::Kind::Fail:
        case NfaState::Kind::Empty: stop = true; break;
        case NfaState::Kind::Union:
          // Alternatives are pushed last to first, so they pop in priority order, while the first
          // is followed at once. With three, 2 then 1 are pushed and 0 is walked now.
          for (std::uint32_t k = s.count; k-- > 1;) stack.push_back({false, nfa.alts[s.first + k], 0});
          id = nfa.alts[s.first];
          break;
        case NfaState::Kind::Assert:
          if (assert_holds(s, h, at, edges, sets)) {
            id = s.next;
          } else {
            stop = true;
          }
          break;
        case NfaState::Kind::Capture:
          // Slots the search did not ask for are passed over, so a span-only search with nslots 2
          // pays nothing for inner groups.
          if (s.slot < nslots) {
            // The old value has to be saved before the overwrite, and pushed before the walk goes
            // on so that it lies beneath every frame the walk adds.
            stack.push_back({true, s.slot, cache.scratch[s.slot]});
            cache.scratch[s.slot] = at;
          }
          id = s.next;
          break;
      }
      if (stop) break;
    }
  }
}

}  // namespace

std::optional<std::uint32_t> pike_search(const Nfa& nfa, PikeCache& cache, const PikeSearch& search,
                                         std::vector<std::size_t>& slots) {
  const std::size_t n = nfa.states.size();
  const std::size_t nslots = search.nslots;
  cache.nslots = nslots;
  cache.curr.set.resize(n);
  cache.next.set.resize(n);
  // Slot rows only grow and keep stale values from earlier searches. That does no harm, because a
  // row is read only for a state in the set, after closure has written it.
  if (cache.curr.slots.size() < n * nslots) cache.curr.slots.resize(n * nslots);
  if (cache.next.slots.size() < n * nslots) cache.next.slots.resize(n * nslots);
  cache.scratch.assign(nslots, kNoPos);
  cache.curr.set.clear();
  cache.next.set.clear();
  slots.assign(nslots, kNoPos);

  const std::string_view h = search.haystack;
  std::optional<std::uint32_t> matched;
  const PositionSet* starts = search.starts;
  // With starts, an unanchored search seeds the anchored start itself.
  const bool seeded = starts != nullptr && search.start_state == nfa.start_unanchored;
  const StateId first = seeded ? nfa.start_anchored : search.start_state;
  if (starts == nullptr || starts->contains(search.start))
    closure(nfa, cache, cache.curr, first, h, search.start, search.edges, search.sets);
  cache.read_to = search.start;
  // The loop also runs with `at` == search.end, where no byte is read but match states reached by
  // the last byte are still collected.
  for (std::size_t at = search.start;; ++at) {
    cache.read_to = at;
    // With no threads left nothing can change the result, except in a seeded search without a
    // match, where a later offset may still start one.
    if (cache.curr.set.empty() && !(seeded && !matched && at < search.end)) break;
    cache.next.set.clear();
    const bool can_step = at < search.end;
    const std::uint8_t byte = can_step ? static_cast<std::uint8_t>(h[at]) : 0;
    // Insertion order is priority order, so stepping in this order fills `next` in priority order
    // too.
    for (std::uint32_t i = 0; i < cache.curr.set.size(); ++i) {
      const StateId id = cache.curr.set[i];
      const NfaState& s = nfa.states[id];
      StateId target = 0;
      bool step = false;
      switch (s.kind) {
        case NfaState::Kind::Match: {
          // A match that may not end here is a way through that fails.
          if (search.ends != nullptr && !search.ends->contains(at)) continue;
          auto* from = cache.curr.slots.data() + std::size_t{id} * nslots;
          std::copy(from, from + nslots, slots.begin());
          // This may be replaced later: threads ahead of this one have already stepped into
          // `next`, and a match they reach wins. Greedy `a+` on "aa" records an end of 1, then 2.
          matched = s.pattern;
          if (search.earliest) {
            cache.read_to = at;
            return matched;
          }
          // Lower-priority threads are cut.
          i = cache.curr.set.size();
          continue;
        }
        case NfaState::Kind::Range:
          if (can_step && byte >= s.lo && byte <= s.hi) {
            target = s.next;
            step = true;
          }
          break;
        case NfaState::Kind::Sparse:
          if (can_step) {
            for (std::uint32_t k = 0; k < s.count; ++k) {
              const Transition& t = nfa.transitions[s.first + k];
              // Relies on a state's transitions being sorted by byte: once the byte is below a
              // range, no later range can hold it.
              if (byte < t.lo) break;
              if (byte <= t.hi) {
                target = t.next;
                step = true;
                break;
              }
            }
          }
          break;
        default: break;
      }
      if (step) {
        auto* from = cache.curr.slots.data() + std::size_t{id} * nslots;
        std::copy(from, from + nslots, cache.scratch.begin());
        // Assertions are tested after the byte, at `at + 1`, and against the whole haystack, so
        // one at search.end still sees the byte beyond it.
        closure(nfa, cache, cache.next, target, h, at + 1, search.edges, search.sets);
      }
    }
    // Seeding after all steps gives the new thread the lowest priority. Once there is a match, a
    // later start could not beat it. The scratch slots are reset because they still hold the last
    // stepped thread's captures.
    if (seeded && !matched && at < search.end && starts->contains(at + 1)) {
      std::fill(cache.scratch.begin(), cache.scratch.end(), kNoPos);
      closure(nfa, cache, cache.next, first, h, at + 1, search.edges, search.sets);
    }
    std::swap(cache.curr, cache.next);
    if (at >= search.end) break;
  }
  return matched;
}

namespace {

// mark_match_starts over the reverse NFA (`backward`, reading `h` from its
// end) and mark_match_ends over the forward one: each offset adds the
// anchored start (at the offsets in `ends` only, when given) to the states
// carried over from the offsets already read, and is marked when a match
// state is among them.
std::vector<bool> mark_matches(const Nfa& nfa, PikeCache& cache, std::string_view h, const PositionSet* edges,
                               const PositionSet* ends, std::span<const PositionSet* const> sets, bool backward) {
  // One entry more than there are bytes, since a match may start or end at h.size().
  std::vector<bool> marks(h.size() + 1, false);
  SparseSet& curr = cache.curr.set;
  SparseSet& next = cache.next.set;
  curr.resize(nfa.states.size());
  next.resize(nfa.states.size());
  curr.clear();
  std::vector<StateId> stack;
  // The states reached from `sid` without reading a byte at offset `at`.
  // The reverse NFA's assertions are mirrored: seen from the original text
  // they are the written ones again.
  auto add = [&](SparseSet& set, StateId sid, std::size_t at) {
    stack.push_back(sid);
    while (!stack.empty()) {
      const StateId id = stack.back();
      stack.pop_back();
      if (!set.insert(id)) continue;
      const NfaState& s = nfa.states[id];
      switch (s.kind) {
        case NfaState::Kind::Union:
          // Push order is free here, unlike in closure: only which states are reached matters, not
          // which way came first.
          for (std::uint32_t k = 0; k < s.count; ++k) stack.push_back(nfa.alts[s.first + k]);
          break;
        case NfaState::Kind::Assert:
          if (assert_holds(s, h, at, edges, sets, backward)) stack.push_back(s.next);
          break;
        case NfaState::Kind::Capture:
        case NfaState::Kind::Empty: stack.push_back(s.next); break;
        default: break;
      }
    }
  };
  const std::size_t n = h.size();
  // `at` is unsigned, so the exit test in the body must run before the decrement. Backward over
  // "ab" visits 2, 1 and 0, reading h[1] and then h[0].
  for (std::size_t at = backward ? n : 0;; backward ? --at : ++at) {
    // The start joins the carried states, and the set drops duplicates. Which start a state came
    // from is lost, but a mark does not need it.
    if (ends == nullptr || ends->contains(at)) add(curr, nfa.start_anchored, at);
    for (std::uint32_t i = 0; i < curr.size(); ++i) {
      // A match state does not cut the others, so offsets of overlapping and lower-priority
      // matches are marked too.
      if (nfa.states[curr[i]].kind == NfaState::Kind::Match) {
        marks[at] = true;
        break;
      }
    }
    if (backward ? at == 0 : at == n) break;
    const std::size_t to = backward ? at - 1 : at + 1;
    const auto byte = static_cast<std::uint8_t>(h[backward ? at - 1 : at]);
    next.clear();
    for (std::uint32_t i = 0; i < curr.size(); ++i) {
      const NfaState& s = nfa.states[curr[i]];
      if (s.kind == NfaState::Kind::Range) {
        if (byte >= s.lo && byte <= s.hi) add(next, s.next, to);
      } else if (s.kind == NfaState::Kind::Sparse) {
        for (std::uint32_t k = 0; k < s.count; ++k) {
          const Transition& t = nfa.transitions[s.first + k];
          if (byte < t.lo) break;
          if (byte <= t.hi) {
            add(next, t.next, to);
            break;
          }
        }
      }
    }
    // Swaps the contents of the two cache sets, since both names are references. The old set is
    // cleared before the next byte fills it.
    std::swap(curr, next);
  }
  return marks;
}

}  // namespace

std::vector<bool> mark_match_starts(const Nfa& rev, PikeCache& cache, std::string_view h, const PositionSet* edges,
                                    const PositionSet* ends, std::span<const PositionSet* const> sets) {
  // The reverse NFA begins at a match's end and reaches its match state at the match's start, so
  // `ends` limits where it is seeded.
  return mark_matches(rev, cache, h, edges, ends, sets, /*backward=*/true);
}

std::vector<bool> mark_match_ends(const Nfa& fwd, PikeCache& cache, std::string_view h, const PositionSet* edges,
                                  std::span<const PositionSet* const> sets) {
  // Null `ends` seeds the anchored start at every offset.
  return mark_matches(fwd, cache, h, edges, nullptr, sets, /*backward=*/false);
}

}  // namespace vk::regex::detail
