#include "lazy_dfa.hpp"

#include <algorithm>
#include <cstring>

#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

// Key layout: [0] flags, [1..5) match pattern, then the seed NFA ids.
constexpr std::size_t kHeader = 5;
constexpr std::uint8_t kFlagMatch = 1;
constexpr std::uint8_t kFlagFromWord = 2;    // the byte before is a word byte
constexpr std::uint8_t kFlagAfterLF = 4;     // the byte before is "\n"
constexpr std::uint8_t kFlagTextStart = 8;   // at the start of the haystack
// Give up after this many cache clears in one search when fewer than
// kMinBytesPerState bytes were searched per state since the last clear.
constexpr unsigned kMinClears = 3;
constexpr std::size_t kMinBytesPerState = 10;
// Estimated bookkeeping per state besides its transitions and key.
constexpr std::size_t kStateOverhead = 96;

enum StartKind { kText = 0, kLineLF = 1, kWordByte = 2, kNonWord = 3 };

// Per byte: 0 ASCII non-word, 1 ASCII word, 2 not ASCII.
constexpr std::array<std::uint8_t, 256> kByteWordClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = b >= 0x80 ? 2 : is_word_byte(static_cast<std::uint8_t>(b)) ? 1 : 0;
  return t;
}();

}  // namespace

std::size_t Prefilter::find(std::string_view h, std::size_t from, std::size_t end) const {
  if (from > end || end > h.size() || end - from < needle_.size()) return kNoPos;
  std::string_view window = h.substr(from, end - from);
  std::size_t at = window.find(needle_);
  return at == std::string_view::npos ? kNoPos : from + at;
}

LazyDfa::LazyDfa(const Nfa& nfa, bool leftmost_first, std::size_t capacity)
    : nfa_(nfa), leftmost_first_(leftmost_first), capacity_(capacity) {
  // Byte classes: bytes no transition or assertion tells apart share a class.
  std::array<bool, 257> boundary{};
  auto mark = [&](unsigned lo, unsigned hi) {
    boundary[lo] = true;
    boundary[hi + 1] = true;
  };
  for (const NfaState& s : nfa.states)
    if (s.kind == NfaState::Kind::Range) mark(s.lo, s.hi);
  for (const Transition& t : nfa.transitions) mark(t.lo, t.hi);
  if (nfa.looks & (look_bit(Look::StartLine) | look_bit(Look::EndLine))) mark('\n', '\n');
  if (nfa.has_word()) {
    mark('0', '9');
    mark('A', 'Z');
    mark('_', '_');
    mark('a', 'z');
  }
  unicode_word_ = nfa.has_unicode_word();
  std::uint32_t k = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (b > 0 && boundary[b]) ++k;
    classes_[b] = static_cast<std::uint8_t>(k);
  }
  eoi_class_ = k + 1;
  half_ = k + 2;
  stride_ = unicode_word_ ? 2 * half_ : half_;
  // At least a few dozen states must fit.
  usable_ = capacity_ >= 32 * (stride_ * 4 + kStateOverhead);
}

void LazyDfa::reset(DfaCache& c) const {
  // State 0 is the dead state; it loops on itself.
  c.trans.assign(stride_, 0 | kTagDead);
  c.stride = stride_;
  c.map.clear();
  c.keys.assign(1, nullptr);
  c.match_pattern.assign(1, 0);
  c.starts.assign((std::size_t{2} + nfa_.pattern_starts.size()) * 4, kUnknown);
  c.memory = c.trans.size() * 4 + c.starts.size() * 4;
  c.set1.resize(nfa_.states.size());
  c.set2.resize(nfa_.states.size());
  ++c.generation;
  c.ready = true;
}

void LazyDfa::closure(DfaCache& c, StateId id, std::uint8_t have, SparseSet& set) const {
  auto& stack = c.stack;
  stack.push_back(id);
  while (!stack.empty()) {
    StateId s = stack.back();
    stack.pop_back();
    if (!set.insert(s)) continue;
    const NfaState& st = nfa_.states[s];
    switch (st.kind) {
      case NfaState::Kind::Union:
        for (std::uint32_t k = st.count; k-- > 0;) stack.push_back(nfa_.alts[st.first + k]);
        break;
      case NfaState::Kind::Capture:
      case NfaState::Kind::Empty: stack.push_back(st.next); break;
      case NfaState::Kind::Assert:
        if (have & look_bit(st.look)) stack.push_back(st.next);
        break;
      default: break;
    }
  }
}

void LazyDfa::build_key(DfaCache& c, const std::vector<StateId>& seeds, bool is_match, std::uint32_t pattern,
                        std::uint8_t context) const {
  std::string& key = c.key;
  key.assign(kHeader, '\0');
  // Context bits only matter when some assertion reads them.
  std::uint8_t mask = 0;
  if (nfa_.has_word()) mask |= kFlagFromWord;
  if (nfa_.looks & look_bit(Look::StartLine)) mask |= kFlagAfterLF | kFlagTextStart;
  if (nfa_.looks & look_bit(Look::Start)) mask |= kFlagTextStart;
  key[0] = static_cast<char>((is_match ? kFlagMatch : 0) | (context & mask));
  if (!is_match) pattern = 0;
  std::memcpy(key.data() + 1, &pattern, 4);
  for (StateId id : seeds) {
    char buf[4];
    std::memcpy(buf, &id, 4);
    key.append(buf, 4);
  }
}

// Interns c.key. Returns kGiveUp when the cache had to be cleared too often
// for the progress made (the caller then falls back to the PikeVM).
std::uint32_t LazyDfa::intern(DfaCache& c, std::size_t progress) const {
  const bool is_match = c.key[0] & kFlagMatch;
  if (c.key.size() == kHeader && !is_match) return 0 | kTagDead;
  if (auto it = c.map.find(c.key); it != c.map.end()) return it->second;
  const std::size_t cost = std::size_t{stride_} * 4 + c.key.size() * 2 + kStateOverhead;
  const std::size_t states = c.keys.size();
  if (c.memory + cost > capacity_ || (states + 1) * stride_ >= kIdMask) {
    const std::size_t since = progress - std::min(progress, c.progress_at_clear);
    ++c.clears;
    if (c.clears >= kMinClears && since < kMinBytesPerState * states) return kGiveUp;
    std::string key = c.key;
    reset(c);
    c.key = std::move(key);
    c.progress_at_clear = progress;
    if (c.memory + cost > capacity_) return kGiveUp;
  }
  const std::uint32_t index = static_cast<std::uint32_t>(c.keys.size());
  const std::uint32_t id = (index * stride_) | (is_match ? kTagMatch : 0);
  std::uint32_t pattern;
  std::memcpy(&pattern, c.key.data() + 1, 4);
  c.trans.resize(c.trans.size() + stride_, kUnknown);
  auto [it, inserted] = c.map.emplace(c.key, id);
  c.keys.push_back(&it->first);
  c.match_pattern.push_back(pattern);
  c.memory += cost;
  return id;
}

int LazyDfa::start_kind(int prev) const {
  if (prev < 0) return kText;
  if (prev == '\n') return kLineLF;
  if (is_word_byte(static_cast<std::uint8_t>(prev))) return kWordByte;
  return kNonWord;
}

std::uint32_t LazyDfa::start_state(DfaCache& c, std::uint32_t mode, int kind) const {
  const std::size_t slot = std::size_t{mode} * 4 + static_cast<std::size_t>(kind);
  if (c.starts[slot] != kUnknown) return c.starts[slot];
  StateId nfa_start = mode == kUnanchored ? nfa_.start_unanchored
                      : mode == kAnchored ? nfa_.start_anchored
                                          : nfa_.pattern_starts[mode - 2];
  std::uint8_t context = kind == kText     ? (kFlagTextStart | kFlagAfterLF)
                         : kind == kLineLF ? kFlagAfterLF
                         : kind == kWordByte ? kFlagFromWord
                                             : 0;
  c.seeds.assign(1, nfa_start);
  build_key(c, c.seeds, false, 0, context);
  std::uint32_t id = intern(c, c.progress_at_clear);
  if (id == kGiveUp) return id;
  c.starts[slot] = id;
  return id;
}

// A state holds the seeds: the NFA states its predecessor's byte led to, in
// priority order. The epsilon closure is taken only here, once the byte
// after the position is known, exactly as the PikeVM takes it with the
// whole haystack in view; so both engines agree on priorities even where
// assertions guard empty loops.
std::uint32_t LazyDfa::next_state(DfaCache& c, std::uint32_t id, std::uint32_t unit_and_bit,
                                  std::size_t progress) const {
  const bool unicode_boundary = unit_and_bit & kBoundary;
  const std::uint32_t unit = unit_and_bit & ~kBoundary;
  const std::uint32_t index = (id & kIdMask) / stride_;
  // Copy the key: interning may clear the cache.
  const std::string key = *c.keys[index];
  const std::uint8_t flags = static_cast<std::uint8_t>(key[0]);
  const std::size_t n = (key.size() - kHeader) / 4;

  std::uint8_t looks = 0;
  if (flags & kFlagTextStart) looks |= look_bit(Look::Start) | look_bit(Look::StartLine);
  if (flags & kFlagAfterLF) looks |= look_bit(Look::StartLine);
  if (unit == kEoi) looks |= look_bit(Look::End) | look_bit(Look::EndLine);
  if (unit == '\n') looks |= look_bit(Look::EndLine);
  const bool from_word = flags & kFlagFromWord;
  const bool next_word = unit < 256 && is_word_byte(static_cast<std::uint8_t>(unit));
  looks |= from_word == next_word ? look_bit(Look::NotWordAscii) : look_bit(Look::WordAscii);
  looks |= unicode_boundary ? look_bit(Look::WordUnicode) : look_bit(Look::NotWordUnicode);
  SparseSet& set = c.set1;
  set.clear();
  for (std::size_t i = 0; i < n; ++i) {
    StateId s;
    std::memcpy(&s, key.data() + kHeader + 4 * i, 4);
    closure(c, s, looks, set);
  }
  SparseSet& seen = c.set2;
  seen.clear();
  c.seeds.clear();
  bool is_match = false;
  std::uint32_t pattern = 0;
  auto seed = [&](StateId t) {
    if (seen.insert(t)) c.seeds.push_back(t);
  };
  for (std::uint32_t i = 0; i < set.size(); ++i) {
    const NfaState& st = nfa_.states[set[i]];
    switch (st.kind) {
      case NfaState::Kind::Match:
        if (!is_match) {
          is_match = true;
          pattern = st.pattern;
        }
        if (leftmost_first_) i = set.size();
        break;
      case NfaState::Kind::Range:
        if (unit < 256 && unit >= st.lo && unit <= st.hi) seed(st.next);
        break;
      case NfaState::Kind::Sparse:
        if (unit < 256) {
          for (std::uint32_t k = 0; k < st.count; ++k) {
            const Transition& t = nfa_.transitions[st.first + k];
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
  }
  std::uint8_t context = 0;
  if (next_word) context |= kFlagFromWord;
  if (unit == '\n') context |= kFlagAfterLF;
  build_key(c, c.seeds, is_match, pattern, context);
  const std::uint32_t gen = c.generation;
  const std::uint32_t next = intern(c, progress);
  if (next != kGiveUp && c.generation == gen) c.trans[(id & kIdMask) + column_of(unit_and_bit)] = next;
  return next;
}

std::uint32_t LazyDfa::boundary_bit(std::string_view h, std::size_t at) const {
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

bool LazyDfa::prepare(DfaCache& c) const {
  if (!usable_) return false;
  if (!c.ready || c.stride != stride_ || c.starts.size() != (2 + nfa_.pattern_starts.size()) * 4) reset(c);
  c.clears = 0;
  c.progress_at_clear = 0;
  return true;
}

DfaResult LazyDfa::search_fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                              std::uint32_t mode, bool earliest, const Prefilter* prefilter) const {
  if (!prepare(c)) return {DfaOutcome::GaveUp, 0, start};
  return unicode_word_ ? fwd<true>(c, h, start, end, mode, earliest, prefilter)
                       : fwd<false>(c, h, start, end, mode, earliest, prefilter);
}

DfaResult LazyDfa::search_rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                              std::uint32_t mode) const {
  if (!prepare(c)) return {DfaOutcome::GaveUp, 0, end};
  return unicode_word_ ? rev<true>(c, h, start, end, mode) : rev<false>(c, h, start, end, mode);
}

// kUni: the NFA has Unicode word boundaries, so every transition also
// carries whether such a boundary holds at the position (decoded from the
// haystack where a neighbour is not ASCII).
template <bool kUni>
DfaResult LazyDfa::fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       bool earliest, const Prefilter* prefilter) const {
  DfaResult last;
  std::size_t at = start;
  const bool use_prefilter = prefilter && mode == kUnanchored;
  if (use_prefilter) {
    at = prefilter->find(h, at, end);
    if (at == kNoPos) return last;
  }
  std::uint32_t sid = start_state(c, mode, start_kind(at == 0 ? -1 : static_cast<std::uint8_t>(h[at - 1])));
  if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
  std::uint32_t start_sid = sid;
  std::uint32_t gen = c.generation;
  std::size_t prefilter_calls = 0, prefilter_skipped = 0;
  bool prefilter_on = use_prefilter;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  // Unicode word state, kept incrementally: whether the character ending at
  // `at` is a word character, and how many bytes of the current multi-byte
  // character remain (positions inside a character are never boundaries).
  bool prev_word = kUni && unicode_word_before(h, at);
  std::uint32_t inside = 0;
  bool char_word = false;
  while (at < end) {
    std::uint32_t unit = bytes[at];
    std::uint32_t column = classes_[unit];
    if constexpr (kUni) {
      std::uint32_t bit = 0;
      if (inside) {
        if (--inside == 0) prev_word = char_word;
      } else if (unit < 0x80) {
        const bool w = is_word_byte(static_cast<std::uint8_t>(unit));
        bit = prev_word != w ? kBoundary : 0;
        prev_word = w;
      } else if ((unit & 0xC0) == 0x80) {
        // A continuation byte at a character start: invalid text, or a
        // search that began inside a character. Decide it exactly.
        bit = boundary_bit(h, at);
        prev_word = unicode_word_before(h, at + 1);
      } else if (auto d = vk::unicode::decode_utf8(h, at); d && d->len > 1) {
        char_word = vk::unicode::is_word_char(d->cp);
        bit = prev_word != char_word ? kBoundary : 0;
        inside = d->len - 1;
      } else {
        bit = prev_word ? kBoundary : 0;
        prev_word = false;
      }
      unit |= bit;
      if (bit) column += half_;
    }
    std::uint32_t next = c.trans[(sid & kIdMask) + column];
    if (next >= kTagMatch) {
      if (next == kUnknown) {
        next = next_state(c, sid, unit, at - start);
        if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
        if (c.generation != gen) {
          gen = c.generation;
          start_sid = kUnknown;
        }
      }
      if (next & kTagMatch) {
        last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], at};
        if (earliest) return last;
      }
      if (next & kTagDead) return last;
    }
    sid = next;
    ++at;
    if (prefilter_on && sid == start_sid && last.outcome == DfaOutcome::NoMatch) {
      std::size_t found = prefilter->find(h, at, end);
      if (found == kNoPos) return last;
      ++prefilter_calls;
      prefilter_skipped += found - at;
      if (found != at) {
        at = found;
        if constexpr (kUni) {
          prev_word = unicode_word_before(h, at);
          inside = 0;
        }
        sid = start_state(c, mode, start_kind(static_cast<std::uint8_t>(h[at - 1])));
        if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
        gen = c.generation;
        start_sid = sid;
      }
      // A prefilter that keeps landing next door costs more than it saves.
      if (prefilter_calls >= 32 && prefilter_skipped < prefilter_calls * 16) prefilter_on = false;
    }
  }
  std::uint32_t unit = end < h.size() ? static_cast<std::uint8_t>(h[end]) : kEoi;
  if constexpr (kUni) unit |= boundary_bit(h, end);
  std::uint32_t next = c.trans[(sid & kIdMask) + column_of(unit)];
  if (next == kUnknown) next = next_state(c, sid, unit, end - start);
  if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, end};
  if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], end};
  return last;
}

template <bool kUni>
DfaResult LazyDfa::rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end,
                       std::uint32_t mode) const {
  DfaResult last;
  std::uint32_t sid = start_state(c, mode, start_kind(end >= h.size() ? -1 : static_cast<std::uint8_t>(h[end])));
  if (sid == kGiveUp) return {DfaOutcome::GaveUp, 0, end};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(h.data());
  std::size_t at = end;
  // Word class of the byte at `at` (see fwd).
  std::uint8_t after_class = at >= h.size() ? 0 : kByteWordClass[bytes[at]];
  while (at > start) {
    std::uint32_t unit = bytes[at - 1];
    std::uint32_t column = classes_[unit];
    if constexpr (kUni) {
      const std::uint8_t cur_class = kByteWordClass[unit];
      const std::uint32_t bit = ((after_class | cur_class) & 2) ? boundary_bit(h, at)
                                : (after_class != cur_class ? kBoundary : 0);
      after_class = cur_class;
      unit |= bit;
      if (bit) column += half_;
    }
    std::uint32_t next = c.trans[(sid & kIdMask) + column];
    if (next >= kTagMatch) {
      if (next == kUnknown) {
        next = next_state(c, sid, unit, end - at);
        if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, at};
      }
      if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], at};
      if (next & kTagDead) return last;
    }
    sid = next;
    --at;
  }
  std::uint32_t unit = start > 0 ? static_cast<std::uint8_t>(h[start - 1]) : kEoi;
  if constexpr (kUni) unit |= boundary_bit(h, start);
  std::uint32_t next = c.trans[(sid & kIdMask) + column_of(unit)];
  if (next == kUnknown) next = next_state(c, sid, unit, end - start);
  if (next == kGiveUp) return {DfaOutcome::GaveUp, 0, start};
  if (next & kTagMatch) last = {DfaOutcome::Match, c.match_pattern[(next & kIdMask) / stride_], start};
  return last;
}

}  // namespace vk::regex::detail
