// Determinization shared by the lazy DFA and the dense DFA: the DFA state
// key, its transition function, the byte classes and the Unicode word
// boundary bit a search feeds to the DFA. Both DFAs build their states with
// these functions, so they agree on every match by construction.
//
// A DFA state is the ordered list of seed NFA states (the states the last
// byte led to, in priority order, so leftmost-first survives
// determinization) plus the look-behind context: whether the previous byte
// was a word byte or "\n", or the position is the haystack start. The
// epsilon closure of the seeds is taken when a transition is computed, once
// the next byte (the look-ahead) is known. Matches are therefore reported one
// byte late: a state is a match state when its predecessor's closure held a
// Match, so $ and \b at a match end are decided exactly.
//
// The key is a flat byte string: [0] flags, [1..5) match pattern (native
// order; keys never leave the process), then the seed NFA ids, each as a
// zigzag varint delta from the one before (see build_key).
//
// Unicode word boundaries are decided on code points, not bytes: for an NFA
// that has them, every transition also carries one bit, whether such a
// boundary holds at the position, which the search computes from the
// haystack (decoding only where a neighbour byte is not ASCII).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nfa.hpp"
#include "pikevm.hpp"

namespace vk::regex::detail {

inline constexpr std::size_t kKeyHeader = 5;
inline constexpr std::uint8_t kFlagMatch = 1;
inline constexpr std::uint8_t kFlagFromWord = 2;   // the byte before is a word byte
inline constexpr std::uint8_t kFlagAfterLF = 4;    // the byte before is "\n"
inline constexpr std::uint8_t kFlagTextStart = 8;  // at the start of the haystack
// The byte before is ASCII, or there is none (DFAs with Unicode word
// boundaries only): the boundary bit next to an ASCII byte is then known,
// and looks_for decides it without the caller's bit.
inline constexpr std::uint8_t kFlagPrevAscii = 16;

// Units a DFA steps on: a byte, or kEoi past the haystack, plus kBoundary
// when a Unicode word boundary holds at the position.
inline constexpr std::uint32_t kEoi = 256;
inline constexpr std::uint32_t kBoundary = 512;
// With a caller's edges in kBoundary, the characters' own Unicode word edge
// at the position (DFAs of \b{chars} only).
inline constexpr std::uint32_t kCharBoundary = 1024;

// Start kinds, by the byte before the search position.
enum StartKind : int {
  kStartText = 0,      // none: the haystack start
  kStartLineLF = 1,    // "\n"
  kStartWordByte = 2,  // an ASCII word byte
  kStartNonWord = 3,   // another ASCII byte
  kStartNonAscii = 4,  // a byte of a multi-byte character (or an invalid byte)
};
inline constexpr int kStartKinds = 5;

// Start modes: 0 unanchored, 1 anchored (all patterns), 2 + p pattern p.
inline constexpr std::uint32_t kModeUnanchored = 0;
inline constexpr std::uint32_t kModeAnchored = 1;

constexpr int start_kind_of(int prev) {
  if (prev < 0) return kStartText;
  if (prev == '\n') return kStartLineLF;
  if (is_word_byte(static_cast<std::uint8_t>(prev))) return kStartWordByte;
  return prev < 0x80 ? kStartNonWord : kStartNonAscii;
}

// Equivalence classes of bytes: bytes that no transition, assertion or
// context flag tells apart share a class. Columns of a DFA row: the byte
// classes, then EOI; with Unicode word boundaries the row has a second half
// of the same columns for positions where a boundary holds.
struct ByteClasses {
  std::array<std::uint8_t, 256> classes{};
  std::uint32_t eoi_class = 0;  // = number of byte classes
  std::uint32_t half = 0;       // eoi_class + 1
  // half, or 2 * half with Unicode word boundaries, or 4 * half with
  // kCharBoundary as well (the columns with it after those without)
  std::uint32_t stride = 0;
  bool unicode_word = false;

  // `char_edges`: the units also carry kCharBoundary.
  static ByteClasses of(const Nfa& nfa, bool char_edges = false);
  std::uint32_t column_of(std::uint32_t unit) const {
    const std::uint32_t u = unit & ~(kBoundary | kCharBoundary);
    return (u == kEoi ? eoi_class : classes[u]) + ((unit & kBoundary) ? half : 0) +
           ((unit & kCharBoundary) ? 2 * half : 0);
  }
};

// The transitions of every state of a DFA table on byte class `column`,
// indexed by state id. Searches step with `column_base(trans, column)[s]`
// where the state s is a 64-bit index: the byte decides the base before the
// state is known, so each step waits on one load, the state scaled into its
// address. Written `trans[s + column]`, or with the base visible to the
// optimiser (which folds it back into that sum), each step also waits on
// the addition and, for a 32-bit state, a zero extension: about a third
// slower on multilingual text, where nearly every byte is such a step.
inline const std::uint32_t* column_base(const std::uint32_t* trans, std::uint32_t column) {
  const std::uint32_t* base = trans + column;
#if defined(__GNUC__) || defined(__clang__)
  asm("" : "+r"(base));
#endif
  return base;
}

struct KeyScratch {
  SparseSet set;
  SparseSet seen;
  std::vector<StateId> stack;
  std::vector<StateId> seeds;
  void resize(std::size_t nfa_states) {
    set.resize(nfa_states);
    seen.resize(nfa_states);
  }
};

// The next seed of a key: the varint at `p` (advanced past it) is the
// zigzag delta from `prev`, the seed before it (0 for the first).
inline StateId next_seed(const std::uint8_t*& p, StateId prev) {
  std::uint32_t zz = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    zz |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (b < 0x80) break;
  }
  return prev + ((zz >> 1) ^ (0u - (zz & 1)));
}
// The seeds of a key, in priority order.
std::vector<StateId> key_seeds(std::string_view key);

inline bool key_is_match(std::string_view key) { return static_cast<std::uint8_t>(key[0]) & kFlagMatch; }
inline bool key_is_dead(std::string_view key) { return key.size() == kKeyHeader && !key_is_match(key); }
std::uint32_t key_pattern(std::string_view key);

class Determinizer {
 public:
  // `leftmost_first` false gives all-matches semantics (for reverse searches
  // that look for the leftmost start). `ascii_context`: keys also record
  // kFlagPrevAscii (when the NFA has Unicode word boundaries).
  // `char_edges`: kBoundary is a caller's edge and kCharBoundary the
  // characters' own one (for \b{chars}); else kBoundary is both.
  Determinizer(const Nfa& nfa, bool leftmost_first, bool ascii_context = false, bool char_edges = false)
      : nfa_(nfa), leftmost_first_(leftmost_first), ascii_context_(ascii_context && nfa.has_unicode_word()),
        char_edges_(char_edges) {}

  const Nfa& nfa() const { return nfa_; }
  // NFA start state of a start mode (the mode must exist).
  StateId mode_start(std::uint32_t mode) const;
  // Key of the start state of `mode` for a start kind.
  void start_key(std::uint32_t mode, int kind, KeyScratch& s, std::string& key) const;
  // Assertions that hold between a state with `flags` and the next unit.
  LookSet looks_for(std::uint8_t flags, std::uint32_t unit) const;
  // Epsilon closure of the key's seeds under `looks`, into s.set.
  void closure(std::string_view key, LookSet looks, KeyScratch& s) const;
  // Key of the state reached from the closure in s.set on `unit`.
  void step(std::uint32_t unit, KeyScratch& s, std::string& out) const;
  // Key of the state reached from `key` on `unit`: closure then step, in
  // one pass. Leaves s.set holding only part of the closure.
  void next_key(std::string_view key, std::uint32_t unit, KeyScratch& s, std::string& out) const;
  // Unions whose alternatives next_key finds by unit (see UnionIndex);
  // builds the index when none is built yet, and next_key uses it from
  // then on. For tests.
  std::size_t indexed_unions() const { return union_index().unions; }

 private:
  // The alternatives of each large union that a closure taken for one unit
  // follows, by unit: those that read no byte and those whose bytes may
  // hold the unit (the ones passes_over keeps), as positions in the union,
  // ascending. Without it such a closure tests every alternative of a
  // union it reaches, at every transition: hundreds for a list of words (a
  // row's street names) or a class's byte dispatch, where a few take the
  // unit. Built once the DFA has computed kIndexAfter transitions (a DFA
  // that computes few would spend more on the index than it saves), by
  // whichever thread gets there first; read-only afterwards.
  struct UnionIndex {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // By NFA state id (empty when no union is indexed, else as long as the
    // NFA): the union's first entry in `begin`, or kNone.
    std::vector<std::uint32_t> row_of;
    // Per indexed union, kUnits + 1 offsets into `alts`: unit u's
    // alternatives are alts[begin[row + u], begin[row + u + 1]).
    std::vector<std::uint32_t> begin;
    std::vector<std::uint32_t> alts;
    std::size_t unions = 0;
    // The alternatives of union `id` for `unit` (a byte or kEoi) into
    // [from, to); false when the union is not indexed.
    bool find(StateId id, std::uint32_t unit, const std::uint32_t*& from, const std::uint32_t*& to) const {
      if (id >= row_of.size() || row_of[id] == kNone) return false;
      const std::uint32_t* row = begin.data() + row_of[id] + unit;
      from = alts.data() + row[0];
      to = alts.data() + row[1];
      return true;
    }
  };
  // Units a union is indexed by: the 256 bytes and kEoi.
  static constexpr std::uint32_t kUnits = 257;
  // Unions of fewer alternatives are tested one by one.
  static constexpr std::uint32_t kIndexedUnion = 16;
  // A union is left unindexed when its lists would hold more than this
  // many entries per alternative on average (alternatives that take most
  // units: the index would save little and take much room).
  static constexpr std::size_t kIndexEntriesPerAlt = 64;
  static constexpr std::uint32_t kIndexAfter = 1024;
  const UnionIndex& union_index() const {
    std::call_once(index_once_, [this] {
      build_union_index();
      index_built_.store(true, std::memory_order_release);
    });
    return index_;
  }
  // The index for a transition's closure, or null while the DFA has
  // computed too few transitions for it to pay.
  const UnionIndex* index_for_transition() const {
    if (index_built_.load(std::memory_order_acquire) ||
        transitions_.fetch_add(1, std::memory_order_relaxed) + 1 >= kIndexAfter)
      return &union_index();
    return nullptr;
  }
  void build_union_index() const;
  struct StepBuilder;
  // `unit` of a closure taken for one step only (next_key), else kNoUnit.
  static constexpr std::uint32_t kNoUnit = 0xFFFFFFFFu;
  // Whether `id` reads a byte and cannot take `unit` (never for kNoUnit).
  // Asked of every alternative of every union a closure meets: inline.
  bool passes_over(StateId id, std::uint32_t unit) const {
    if (unit == kNoUnit) return false;
    const NfaState& st = nfa_.states[id];
    switch (st.kind) {
      case NfaState::Kind::Range: return unit >= 256 || unit < st.lo || unit > st.hi;
      case NfaState::Kind::Sparse:
        return st.count == 0 || unit >= 256 || unit < nfa_.transitions[st.first].lo ||
               unit > nfa_.transitions[st.first + st.count - 1].hi;
      default: return false;
    }
  }
  template <class Visit>
  bool closure_from(StateId id, LookSet looks, std::uint32_t unit, const UnionIndex* index, KeyScratch& s,
                    Visit&& visit) const;
  template <class Visit>
  void closure_of_key(std::string_view key, LookSet looks, std::uint32_t unit, KeyScratch& s, Visit&& visit) const;
  void build_key(const std::vector<StateId>& seeds, bool is_match, std::uint32_t pattern, std::uint8_t context,
                 std::string& key) const;

  const Nfa& nfa_;
  bool leftmost_first_;
  bool ascii_context_;
  bool char_edges_;
  mutable std::once_flag index_once_;
  mutable UnionIndex index_;
  mutable std::atomic<bool> index_built_{false};
  // Transitions computed before the index was built.
  mutable std::atomic<std::uint32_t> transitions_{0};
};

// Whether a Unicode word boundary holds at `at`: kBoundary or 0.
std::uint32_t unicode_boundary_bit(std::string_view h, std::size_t at);

// Per byte: 0 ASCII non-word, 1 ASCII word, 2 not ASCII.
inline constexpr std::array<std::uint8_t, 256> kByteWordClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) t[b] = b >= 0x80 ? 2 : is_word_byte(static_cast<std::uint8_t>(b)) ? 1 : 0;
  return t;
}();

// The Unicode boundary bit of each position of a forward scan, kept
// incrementally: whether the character ending at the position is a word
// character, and how many bytes of the current multi-byte character remain
// (positions inside a character are never boundaries).
class ForwardBoundary {
 public:
  ForwardBoundary(std::string_view h, std::size_t at) { reset(h, at); }
  // After an ASCII byte (where the runs and skips of a search mostly stop)
  // the byte's own class answers, without decoding.
  void reset(std::string_view h, std::size_t at) {
    const std::uint8_t before = at == 0 ? 0x80 : static_cast<std::uint8_t>(h[at - 1]);
    prev_word_ = before < 0x80 ? kByteWordClass[before] == 1 : unicode_word_before(h, at);
    inside_ = 0;
  }
  // The bit at `at` before stepping over the byte there; call for every
  // position in order. An ASCII byte outside a character is decided here,
  // inline, from the word class of the byte before; anything else by
  // next_slow.
  std::uint32_t next(std::string_view h, std::size_t at) {
    const auto unit = static_cast<std::uint8_t>(h[at]);
    if (inside_ == 0 && unit < 0x80) {
      const bool w = kByteWordClass[unit] == 1;
      const std::uint32_t bit = prev_word_ != w ? kBoundary : 0;
      prev_word_ = w;
      return bit;
    }
    return next_slow(h, at);
  }
  std::uint32_t next_slow(std::string_view h, std::size_t at);

 private:
  bool prev_word_ = false;
  bool char_word_ = false;
  std::uint32_t inside_ = 0;
};

// The same for a backward scan: the bit at `at` before stepping over the
// byte at `at - 1`.
class ReverseBoundary {
 public:
  ReverseBoundary(std::string_view h, std::size_t at)
      : after_class_(at >= h.size() ? 0 : kByteWordClass[static_cast<std::uint8_t>(h[at])]) {}
  std::uint32_t next(std::string_view h, std::size_t at) {
    const std::uint8_t cur = kByteWordClass[static_cast<std::uint8_t>(h[at - 1])];
    const std::uint32_t bit = ((after_class_ | cur) & 2) ? unicode_boundary_bit(h, at)
                              : (after_class_ != cur ? kBoundary : 0);
    after_class_ = cur;
    return bit;
  }

 private:
  std::uint8_t after_class_;
};

}  // namespace vk::regex::detail
