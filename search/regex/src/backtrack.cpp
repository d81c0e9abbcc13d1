/*
 * Walks the NFA with an explicit stack in place of recursion. The inner loop follows one way
 * through the states until it matches or dies, pushing the choices it passes over; the outer loop
 * then pops the next. Capture slots are one shared array, so the same stack also carries the old
 * values to put back before a lower choice runs. The caller's cache keeps the memory of both
 * tables between searches, while their contents start afresh.
 */
#include "backtrack.hpp"

#include <algorithm>

#include "vk/errors/debug_check.hpp"

namespace vk::regex::detail {

bool backtrack_fits(const Nfa& nfa, const PikeSearch& search) {
  if (search.starts != nullptr || search.earliest || search.start > search.end) return false;
  if (search.end > search.haystack.size()) return false;
  const std::size_t width = search.end - search.start + 1;
  // Divides rather than multiplies, so a huge state count cannot overflow. The checks above keep
  // width at 1 or more. For a 100-byte span width is 101, and 262144 / 101 admits up to 2595
  // states.
  return nfa.states.size() <= kMaxBacktrackBits / width;
}

std::optional<std::uint32_t> backtrack_search(const Nfa& nfa, BacktrackCache& cache, const PikeSearch& search,
                                              std::vector<std::size_t>& slots) {
  VK_DEBUG_CHECK(backtrack_fits(nfa, search));
  const std::string_view h = search.haystack;
  const std::size_t start = search.start;
  const std::size_t end = search.end;
  const std::size_t width = end - start + 1;
  cache.visited.assign((nfa.states.size() * width + 63) / 64, 0);
  auto& stack = cache.stack;
  stack.clear();
  slots.assign(search.nslots, kNoPos);
  stack.push_back({false, search.start_state, start});
  while (!stack.empty()) {
    const PikeCache::Frame job = stack.back();
    stack.pop_back();
    if (job.restore) {
      // Everything pushed after this frame has been tried and failed by now, so the ways below it
      // see the slot as it was before the capture.
      slots[job.id_or_slot] = job.value;
      continue;
    }
    StateId id = job.id_or_slot;
    std::size_t at = job.value;
    // Follows the way's first choice until it ends; the other choices wait
    // on the stack, the next in priority on top.
    while (true) {
      // Each state owns a run of width bits, one more than the span's bytes because a state can
      // also be reached at end. With width 7, state 3 at start + 2 is bit 23.
      const std::size_t bit = std::size_t{id} * width + (at - start);
      std::uint64_t& word = cache.visited[bit >> 6];
      const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
      // The earlier arrival had priority and its untried choices are still on the stack if they
      // have not failed, so nothing is lost by stopping; this also ends loops that consume no
      // byte.
      if (word & mask) break;
      word |= mask;
      const NfaState& s = nfa.states[id];
      bool next = false;
      switch (s.kind) {
        case NfaState::Kind::Range:
          if (at < end) {
            const auto byte = static_cast<std::uint8_t>(h[at]);
            if (byte >= s.lo && byte <= s.hi) {
              id = s.next;
              ++at;
              next = true;
            }
          }
          break;
        case NfaState::Kind::Sparse:
          if (at < end) {
            const auto byte = static_cast<std::uint8_t>(h[at]);
            for (std::uint32_t k = 0; k < s.count; ++k) {
              const Transition& t = nfa.transitions[s.first + k];
              // Relies on the transitions being in ascending byte order.
              if (byte < t.lo) break;
              if (byte <= t.hi) {
                id = t.next;
                ++at;
                next = true;
                break;
              }
            }
          }
          break;
        case NfaState::Kind::Union:
          // Pushed last to first: of three alternatives, 2 goes in before 1, so 1 is popped first,
          // and 0 is followed at once without a frame.
          for (std::uint32_t k = s.count; k-- > 1;) stack.push_back({false, nfa.alts[s.first + k], at});
          id = nfa.alts[s.first];
          next = true;
          break;
        case NfaState::Kind::Assert:
          if (assert_holds(s, h, at, search.edges, search.sets)) {
            id = s.next;
            next = true;
          }
          break;
        case NfaState::Kind::Capture:
          if (s.slot < search.nslots) {
            stack.push_back({true, s.slot, slots[s.slot]});
            slots[s.slot] = at;
          }
          id = s.next;
          next = true;
          break;
        case NfaState::Kind::Match:
          // A match that may not end here is a way that fails.
          if (search.ends != nullptr && !search.ends->contains(at)) break;
          return s.pattern;
        case NfaState::Kind::Fail:
        case NfaState::Kind::Empty: break;
      }
      if (!next) break;
    }
  }
  // Every restore frame has been popped by now, so all slots are back to kNoPos.
  return std::nullopt;
}

}  // namespace vk::regex::detail
