#include "determinize.hpp"

#include <cstring>

#include "vk/errors/debug_check.hpp"
#include "vk/unicode.hpp"

namespace vk::regex::detail {

ByteClasses ByteClasses::of(const Nfa& nfa, bool char_edges) {
  std::array<bool, 257> boundary{};
  auto mark = [&](unsigned lo, unsigned hi) {
    boundary[lo] = true;
    boundary[hi + 1] = true;
  };
  for (const NfaState& s : nfa.states)
    if (s.kind == NfaState::Kind::Range) mark(s.lo, s.hi);
  for (const Transition& t : nfa.transitions) mark(t.lo, t.hi);
  if (nfa.looks & (look_bit(Look::StartLine) | look_bit(Look::EndLine))) mark('\n', '\n');
  // ASCII and other bytes never share a class where the boundary bit next
  // to an ASCII byte can be known.
  if (nfa.has_unicode_word()) boundary[0x80] = true;
  if (nfa.has_word()) {
    mark('0', '9');
    mark('A', 'Z');
    mark('_', '_');
    mark('a', 'z');
  }
  ByteClasses bc;
  bc.unicode_word = nfa.has_unicode_word();
  std::uint32_t k = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (b > 0 && boundary[b]) ++k;
    bc.classes[b] = static_cast<std::uint8_t>(k);
  }
  bc.eoi_class = k + 1;
  bc.half = k + 2;
  bc.stride = bc.unicode_word ? (char_edges ? 4 : 2) * bc.half : bc.half;
  return bc;
}

std::vector<StateId> key_seeds(std::string_view key) {
  std::vector<StateId> seeds;
  const auto* p = reinterpret_cast<const std::uint8_t*>(key.data()) + kKeyHeader;
  const auto* end = reinterpret_cast<const std::uint8_t*>(key.data()) + key.size();
  while (p < end) seeds.push_back(next_seed(p, seeds.empty() ? 0 : seeds.back()));
  return seeds;
}

std::uint32_t key_pattern(std::string_view key) {
  std::uint32_t pattern;
  std::memcpy(&pattern, key.data() + 1, 4);
  return pattern;
}

StateId Determinizer::mode_start(std::uint32_t mode) const {
  if (mode == kModeUnanchored) return nfa_.start_unanchored;
  if (mode == kModeAnchored) return nfa_.start_anchored;
  return nfa_.pattern_starts[mode - 2];
}

void Determinizer::start_key(std::uint32_t mode, int kind, KeyScratch& s, std::string& key) const {
  const std::uint8_t context = kind == kStartText       ? (kFlagTextStart | kFlagAfterLF | kFlagPrevAscii)
                               : kind == kStartLineLF   ? (kFlagAfterLF | kFlagPrevAscii)
                               : kind == kStartWordByte ? (kFlagFromWord | kFlagPrevAscii)
                               : kind == kStartNonWord  ? kFlagPrevAscii
                                                        : 0;
  s.seeds.assign(1, mode_start(mode));
  build_key(s.seeds, false, 0, context, key);
}

void Determinizer::build_key(const std::vector<StateId>& seeds, bool is_match, std::uint32_t pattern,
                             std::uint8_t context, std::string& key) const {
  key.assign(kKeyHeader, '\0');
  // Context bits only matter when some assertion reads them.
  std::uint8_t mask = 0;
  if (nfa_.has_word()) mask |= kFlagFromWord;
  if (nfa_.looks & look_bit(Look::StartLine)) mask |= kFlagAfterLF | kFlagTextStart;
  if (nfa_.looks & look_bit(Look::Start)) mask |= kFlagTextStart;
  if (ascii_context_) mask |= kFlagPrevAscii;
  key[0] = static_cast<char>((is_match ? kFlagMatch : 0) | (context & mask));
  if (!is_match) pattern = 0;
  std::memcpy(key.data() + 1, &pattern, 4);
  // Seeds as zigzag deltas from the previous seed, seven bits a byte: the
  // seeds of one state are mostly NFA neighbours, so a key of a large state
  // (counted repetitions make states of thousands of seeds) takes about a
  // byte per seed instead of four, and the cache holds that many more states.
  StateId prev = 0;
  for (StateId id : seeds) {
    const std::uint32_t delta = id - prev;
    std::uint32_t zz = (delta << 1) ^ static_cast<std::uint32_t>(-static_cast<std::int32_t>(delta >> 31));
    prev = id;
    while (zz >= 0x80) {
      key.push_back(static_cast<char>(zz | 0x80));
      zz >>= 7;
    }
    key.push_back(static_cast<char>(zz));
  }
}

LookSet Determinizer::looks_for(std::uint8_t flags, std::uint32_t unit_and_bit) const {
  const std::uint32_t unit = unit_and_bit & ~(kBoundary | kCharBoundary);
  LookSet looks = 0;
  if (flags & kFlagTextStart) looks |= look_bit(Look::Start) | look_bit(Look::StartLine);
  if (flags & kFlagAfterLF) looks |= look_bit(Look::StartLine);
  if (unit == kEoi) looks |= look_bit(Look::End) | look_bit(Look::EndLine);
  if (unit == '\n') looks |= look_bit(Look::EndLine);
  const bool from_word = flags & kFlagFromWord;
  const bool next_word = unit < 256 && is_word_byte(static_cast<std::uint8_t>(unit));
  looks |= from_word == next_word ? look_bit(Look::NotWordAscii) : look_bit(Look::WordAscii);
  // Between two ASCII bytes (or an ASCII byte and the text start) the
  // Unicode boundary is the ASCII one, whatever bit the caller passed: the
  // lazy DFA steps such transitions without computing the bit.
  const bool implied = ascii_context_ && (flags & kFlagPrevAscii) && unit < 0x80;
  const bool boundary = implied ? from_word != next_word : (unit_and_bit & kBoundary) != 0;
  looks |= boundary ? look_bit(Look::WordUnicode) : look_bit(Look::NotWordUnicode);
  // Without a caller's edges the bit is the characters' own edge.
  if (char_edges_ ? (unit_and_bit & kCharBoundary) != 0 : boundary) looks |= look_bit(Look::WordUnicodeChars);
  return looks;
}

// What a transition on one unit makes of the closure's states, fed in the
// closure's order: the seeds of the next state and whether the closure
// holds a match. `take` is false once the rest of the closure can change
// nothing (leftmost-first: lower-priority threads die at the first match).
struct Determinizer::StepBuilder {
  const Nfa& nfa;
  bool leftmost_first;
  std::uint32_t unit;
  KeyScratch& s;
  bool is_match = false;
  std::uint32_t pattern = 0;

  StepBuilder(const Nfa& n, bool lf, std::uint32_t unit_and_bit, KeyScratch& scratch)
      : nfa(n), leftmost_first(lf), unit(unit_and_bit & ~(kBoundary | kCharBoundary)), s(scratch) {
    s.seen.clear();
    s.seeds.clear();
  }
  void seed(StateId t) {
    if (s.seen.insert(t)) s.seeds.push_back(t);
  }
  // Asked of every state of every closure: inline.
  [[gnu::always_inline]] bool take(StateId id) {
    const NfaState& st = nfa.states[id];
    switch (st.kind) {
      case NfaState::Kind::Match:
        if (!is_match) {
          is_match = true;
          pattern = st.pattern;
        }
        if (leftmost_first) return false;
        break;
      case NfaState::Kind::Range:
        if (unit < 256 && unit >= st.lo && unit <= st.hi) seed(st.next);
        break;
      case NfaState::Kind::Sparse:
        if (unit < 256) {
          for (std::uint32_t k = 0; k < st.count; ++k) {
            const Transition& t = nfa.transitions[st.first + k];
            if (unit < t.lo) break;
            if (unit <= t.hi) {
              seed(t.next);
              break;
            }
          }
        }
        break;
      default: break;
    }
    return true;
  }
  std::uint8_t context() const {
    std::uint8_t c = 0;
    if (unit < 256 && is_word_byte(static_cast<std::uint8_t>(unit))) c |= kFlagFromWord;
    if (unit == '\n') c |= kFlagAfterLF;
    if (unit < 0x80) c |= kFlagPrevAscii;
    return c;
  }
};

// Depth first in priority order: the first way into a state is taken, the
// first alternative of a union is followed in place and the others wait on
// the stack, highest priority on top. A state already in the set is never
// pushed: it would be skipped when popped, and the closures of large NFAs
// (a union of hundreds of alternatives reached again and again) spend much
// of their time on such pushes. Each state added is handed to `visit` in
// the set's order; false from it ends the closure there.
//
// With `unit` a byte (or kEoi) the closure is taken only for the step on
// it, and a union's alternatives that read a byte but cannot take the unit
// are left out: they have no successor and would add no seed (the first
// byte of each word of a list of words, say). A union of Range leaves is
// not even read past the unit: such a union is a character class read
// backwards (its trie's first bytes are the encodings' last ones, which
// overlap), hundreds of alternatives wide for a Unicode class, and a
// reverse closure meets one at every class the pattern may have just read.
// The leaves that take the unit come in their order, as the stack would
// have given them: leaves have nothing to follow, so nothing comes between
// them. kNoUnit keeps every state.
template <class Visit>
bool Determinizer::closure_from(StateId id, LookSet have, std::uint32_t unit, const UnionIndex* index, KeyScratch& s,
                                Visit&& visit) const {
  constexpr StateId kNoState = 0xFFFFFFFFu;
  auto& stack = s.stack;
  SparseSet& set = s.set;
  if (!set.insert(id)) return true;
  for (;;) {
    if (!visit(id)) {
      stack.clear();
      return false;
    }
    const NfaState& st = nfa_.states[id];
    StateId next = kNoState;
    switch (st.kind) {
      case NfaState::Kind::Union: {
        // With the index, the alternatives the loops below would keep, in
        // the same order, without testing the others.
        const std::uint32_t* taken = nullptr;
        const std::uint32_t* taken_end = nullptr;
        if (index != nullptr && index->find(id, unit, taken, taken_end)) {
          if (st.slot == NfaState::kRangeLeaves) {
            for (; taken != taken_end; ++taken) {
              const StateId alt = nfa_.alts[st.first + *taken];
              if (set.insert(alt) && !visit(alt)) {
                stack.clear();
                return false;
              }
            }
            break;
          }
          // Pushed last first; the first alternative, when it is kept, is
          // followed in place.
          const bool first_kept = taken != taken_end && *taken == 0;
          for (const std::uint32_t* k = taken_end; k != taken + (first_kept ? 1 : 0);) {
            const StateId alt = nfa_.alts[st.first + *--k];
            if (!set.contains(alt)) stack.push_back(alt);
          }
          if (first_kept) next = nfa_.alts[st.first];
          break;
        }
        if (st.slot == NfaState::kRangeLeaves && unit != kNoUnit) {
          // Sorted by `lo`: the leaves past the unit cannot take it.
          for (std::uint32_t k = 0; k < st.count && unit < 256; ++k) {
            const StateId alt = nfa_.alts[st.first + k];
            const NfaState& leaf = nfa_.states[alt];
            VK_DEBUG_CHECK(leaf.kind == NfaState::Kind::Range);
            if (leaf.lo > unit) break;
            if (unit <= leaf.hi && set.insert(alt) && !visit(alt)) {
              stack.clear();
              return false;
            }
          }
          break;
        }
        for (std::uint32_t k = st.count; k-- > 1;) {
          const StateId alt = nfa_.alts[st.first + k];
          if (!set.contains(alt) && !passes_over(alt, unit)) stack.push_back(alt);
        }
        if (st.count > 0 && !passes_over(nfa_.alts[st.first], unit)) next = nfa_.alts[st.first];
        break;
      }
      case NfaState::Kind::Capture:
      case NfaState::Kind::Empty: next = st.next; break;
      case NfaState::Kind::Assert:
        if (have & look_bit(st.look)) next = st.next;
        break;
      default: break;
    }
    if (next != kNoState && set.insert(next)) {
      id = next;
      continue;
    }
    // The next waiting state not taken since it was pushed.
    do {
      if (stack.empty()) return true;
      id = stack.back();
      stack.pop_back();
    } while (!set.insert(id));
  }
}

template <class Visit>
void Determinizer::closure_of_key(std::string_view key, LookSet looks, std::uint32_t unit, KeyScratch& s,
                                  Visit&& visit) const {
  s.resize(nfa_.states.size());
  s.set.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(key.data()) + kKeyHeader;
  const auto* end = reinterpret_cast<const std::uint8_t*>(key.data()) + key.size();
  const UnionIndex* index = unit == kNoUnit ? nullptr : index_for_transition();
  StateId id = 0;
  while (p < end) {
    id = next_seed(p, id);
    if (!closure_from(id, looks, unit, index, s, visit)) return;
  }
}

void Determinizer::build_union_index() const {
  UnionIndex& ix = index_;
  std::array<std::uint32_t, kUnits + 1> count{};
  for (StateId id = 0; id < nfa_.states.size(); ++id) {
    const NfaState& st = nfa_.states[id];
    if (st.kind != NfaState::Kind::Union || st.count < kIndexedUnion) continue;
    // The units each alternative is kept for, as passes_over keeps it: a
    // Range its bytes, a Sparse state every byte of its span, a state that
    // reads no byte every unit.
    const auto span = [&](std::uint32_t k) -> std::pair<std::uint32_t, std::uint32_t> {
      const NfaState& alt = nfa_.states[nfa_.alts[st.first + k]];
      switch (alt.kind) {
        case NfaState::Kind::Range: return {alt.lo, alt.hi + 1u};
        case NfaState::Kind::Sparse:
          if (alt.count == 0) return {0, 0};
          return {nfa_.transitions[alt.first].lo, nfa_.transitions[alt.first + alt.count - 1].hi + 1u};
        default: return {0, kUnits};
      }
    };
    count.fill(0);
    std::size_t entries = 0;
    for (std::uint32_t k = 0; k < st.count; ++k) {
      const auto [lo, hi] = span(k);
      for (std::uint32_t u = lo; u < hi; ++u) ++count[u + 1];
      entries += hi - lo;
    }
    if (entries > std::size_t{st.count} * kIndexEntriesPerAlt) continue;
    if (ix.row_of.empty()) ix.row_of.assign(nfa_.states.size(), UnionIndex::kNone);
    const auto row = static_cast<std::uint32_t>(ix.begin.size());
    const auto base = static_cast<std::uint32_t>(ix.alts.size());
    ix.row_of[id] = row;
    for (std::uint32_t u = 0; u < kUnits; ++u) count[u + 1] += count[u];
    for (std::uint32_t u = 0; u <= kUnits; ++u) ix.begin.push_back(base + count[u]);
    ix.alts.resize(base + entries);
    // Filled in the union's order, so each unit's list is ascending.
    for (std::uint32_t k = 0; k < st.count; ++k) {
      const auto [lo, hi] = span(k);
      for (std::uint32_t u = lo; u < hi; ++u) ix.alts[base + count[u]++] = k;
    }
    ++ix.unions;
  }
}

void Determinizer::closure(std::string_view key, LookSet looks, KeyScratch& s) const {
  closure_of_key(key, looks, kNoUnit, s, [](StateId) { return true; });
}

// The closure is the one the PikeVM takes at the same position with the
// whole haystack in view, so both engines agree on priorities even where
// assertions guard empty loops.
void Determinizer::step(std::uint32_t unit_and_bit, KeyScratch& s, std::string& out) const {
  StepBuilder b(nfa_, leftmost_first_, unit_and_bit, s);
  const SparseSet& set = s.set;
  for (std::uint32_t i = 0; i < set.size() && b.take(set[i]); ++i) {
  }
  build_key(s.seeds, b.is_match, b.pattern, b.context(), out);
}

// As closure then step, in one pass: each state is stepped over as the
// closure reaches it, and a leftmost-first closure stops at its first match
// (the states after it are never stepped over).
void Determinizer::next_key(std::string_view key, std::uint32_t unit_and_bit, KeyScratch& s, std::string& out) const {
  StepBuilder b(nfa_, leftmost_first_, unit_and_bit, s);
  closure_of_key(key, looks_for(static_cast<std::uint8_t>(key[0]), unit_and_bit), b.unit, s,
                 [&b](StateId id) { return b.take(id); });
  build_key(s.seeds, b.is_match, b.pattern, b.context(), out);
}

std::uint32_t unicode_boundary_bit(std::string_view h, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  const bool ascii_before = at == 0 || bytes[at - 1] < 0x80;
  const bool ascii_after = at >= h.size() || bytes[at] < 0x80;
  if (ascii_before && ascii_after) {
    const bool before = at > 0 && is_word_byte(bytes[at - 1]);
    const bool after = at < h.size() && is_word_byte(bytes[at]);
    return before != after ? kBoundary : 0;
  }
  return look_matches(Look::WordUnicode, h, at) ? kBoundary : 0;
}

std::uint32_t ForwardBoundary::next_slow(std::string_view h, std::size_t at) {
  const auto unit = static_cast<std::uint8_t>(h[at]);
  std::uint32_t bit = 0;
  if (inside_) {
    if (--inside_ == 0) prev_word_ = char_word_;
  } else if (unit < 0x80) {
    const bool w = is_word_byte(unit);
    bit = prev_word_ != w ? kBoundary : 0;
    prev_word_ = w;
  } else if ((unit & 0xC0) == 0x80) {
    // A continuation byte at a character start: invalid text, or a search
    // that began inside a character. Decide it exactly.
    bit = unicode_boundary_bit(h, at);
    prev_word_ = unicode_word_before(h, at + 1);
  } else if (auto d = vk::unicode::decode_utf8(h, at); d && d->len > 1) {
    char_word_ = vk::unicode::is_word_char(d->cp);
    bit = prev_word_ != char_word_ ? kBoundary : 0;
    inside_ = d->len - 1;
  } else {
    bit = prev_word_ ? kBoundary : 0;
    prev_word_ = false;
  }
  return bit;
}

}  // namespace vk::regex::detail
