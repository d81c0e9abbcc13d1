// Lazy DFA: determinizes the NFA on demand while searching, caching states
// and transitions in a per-thread cache of bounded size. States and their
// transitions are those of determinize.hpp, shared with the dense DFA.
//
// The DFA gives up (and the caller falls back to the PikeVM) when the cache
// is cleared too often for the progress made. A cache at the default
// capacity is sized by the NFA (sized_capacity).
//
// A DFA built for caller edges reads the Unicode \b and \B from a set of
// offsets the caller computed (Input::word_edges) instead of from the
// haystack's word characters: every step asks the set about its position
// and takes the row half the answer names. Its states never imply the bit
// from an ASCII neighbour (the caller's edges need not follow the
// word-character rule there), so it has a cache of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vk/text/byte_scan.hpp"
#include "determinize.hpp"
#include "nfa.hpp"
#include "pikevm.hpp"
#include "required.hpp"

namespace vk::regex::detail {

// A literal every match starts with; lets a search skip to candidates.
class Prefilter {
 public:
  explicit Prefilter(std::string needle) : needle_(std::move(needle)) {}
  // First occurrence at or after `from` that ends by `end`, or kNoPos.
  std::size_t find(std::string_view h, std::size_t from, std::size_t end) const;
  const std::string& needle() const { return needle_; }

 private:
  std::string needle_;
};

// The keys of a cache's states, each stored once and found by its hash.
// State index i has key(i); index 0, the dead state, has an empty key and
// is never looked up (a dead key is known by its shape). The keys lie back
// to back in blocks of up to kBlockBytes, so a new state costs no
// allocation of its own; the blocks never move (a key's bytes stay where
// they were written until clear()) and are kept for reuse across clears,
// so that a cache that grows hands no large buffer back to the allocator
// (which would raise its threshold for serving large requests from fresh
// pages, and make the later large allocations of a call dearer).
// The table is open-addressed over (state index, hash) pairs: a probe
// compares the stored hash before any key byte, and a growing table is
// rehashed from the stored hashes without reading a key again.
class StateKeys {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::size_t kBlockBytes = 32 * 1024;
  // Drops every key but the dead state's placeholder; keeps the blocks.
  // A new table holds no slots: it must be cleared before its first find()
  // or add() (LazyDfa::reset clears a cache's table before its first search).
  void clear();
  // States held, index 0 included.
  std::uint32_t size() const { return static_cast<std::uint32_t>(keys_.size()); }
  std::string_view key(std::uint32_t index) const { return keys_[index]; }
  // The index of `key`, whose hash is `hash`, or kNone.
  std::uint32_t find(std::string_view key, std::uint32_t hash) const;
  // Adds `key` (not held yet) as index size().
  void add(std::string_view key, std::uint32_t hash);
  static std::uint32_t hash(std::string_view key);

 private:
  struct Slot {
    std::uint32_t index;  // 0: empty
    std::uint32_t hash;
  };
  void grow();
  // Room for `n` bytes, taken from the current block or the next one; a
  // key longer than a block gets a block of its own, dropped at clear().
  char* room(std::size_t n);
  // Blocks double from 1 KiB up to kBlockBytes: a DFA of a few small
  // states takes little.
  static std::size_t block_bytes(std::size_t block) {
    return std::min(kBlockBytes, std::size_t{1024} << std::min<std::size_t>(block, 5));
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> oversized_;
  std::size_t block_ = 0;  // the block being filled
  std::size_t used_ = 0;   // bytes of it taken
  // By state index; never empty once cleared.
  std::vector<std::string_view> keys_;
  // A power of two in size, at most half full.
  std::vector<Slot> slots_;
};

struct DfaCache {
  std::vector<std::uint32_t> trans;
  StateKeys keys;                              // by state index
  std::vector<std::uint32_t> match_pattern;    // by state index
  std::vector<std::uint32_t> starts;
  std::size_t memory = 0;
  std::uint32_t generation = 0;
  // Per search: cache clears and the progress at the last clear.
  unsigned clears = 0;
  std::size_t progress_at_clear = 0;
  KeyScratch scratch;
  std::string key;
  // The DFA whose states the cache holds (null: none yet); a search by
  // another DFA starts it afresh.
  const void* owner = nullptr;
  // Acceleration of one state that loops on itself for most bytes (the
  // unanchored start of a pattern that begins with a small class, say):
  // `accel_escape[b]` is set for every byte whose transition from
  // `accel_state` is not known to lead back to it, so a search in that state
  // skips to the next such byte without stepping the DFA. kNoAccel: none.
  // An unknown transition counts as escaping, so a table built before the
  // state's transitions were all known only stops early, never skips a byte
  // it should not; it is rebuilt once more transitions are known.
  // With Unicode word boundaries the start is two states, one after a word
  // character and one after any other: `accel_twin` is the other one, and a
  // byte is skipped when both states take it to the same one of the pair
  // (the one its class leads to), so the state after a skip is the
  // transition of either on the last byte skipped. Only runs of ASCII bytes
  // are skipped there: every byte from 0x80 up escapes. Without a twin
  // `accel_twin` is `accel_state`.
  static constexpr std::uint32_t kNoAccel = 0xFFFFFFFFu;
  std::uint32_t accel_state = kNoAccel;
  std::uint32_t accel_twin = kNoAccel;
  bool accel_built = false;
  std::uint32_t accel_generation = 0;
  // Transitions stored so far into the rows the table was built from
  // (`filled`), and its value when the table was last built: the table is a
  // function of those rows only, so transitions stored elsewhere leave it
  // as it is. `accel_probe` is the twin tried at the last build (its row
  // decided whether the twin was kept).
  std::size_t filled = 0;
  std::size_t accel_filled = 0;
  std::uint32_t accel_probe = kNoAccel;
  std::array<bool, 256> accel_escape{};
  // Finds the next escaping byte (built with the table).
  vk::text::ByteScanner accel_scan;
  // Skips made from the accelerated state and the bytes they passed over:
  // a state whose skips stay short is dropped (see judge_accel).
  std::size_t accel_skips = 0;
  std::size_t accel_skipped = 0;
  // Self-looping states found not worth accelerating in this generation.
  std::vector<std::uint32_t> accel_rejected;
  // Idle restarts of unanchored searches. An idle state holds no thread in
  // progress, only the unanchored loop: it is the unanchored start state of
  // the context its last byte left. `idle[k - 1]` is that state for start
  // kind k, 1 to 4, the kinds a byte can leave (kNoAccel while the table is
  // not built; equal ids where the NFA does not tell the contexts apart).
  // `idle_stop[b]` is clear for every byte that takes each idle state, under
  // every boundary bit a search may feed there, to `idle_next[b]`, the idle
  // state of the byte's own context: from any idle state a search skips to
  // the next byte whose entry is set and goes on in the idle state of the
  // byte before it, the state stepping would have reached. Unlike the
  // accelerated pair, a skip passes bytes from 0x80 up, whose Unicode word
  // boundaries only matter where a match can start. The table is built
  // once per generation with every transition it reads (reset() drops it),
  // and dropped for the generation when its skips stay too short.
  std::array<std::uint32_t, 4> idle{kNoAccel, kNoAccel, kNoAccel, kNoAccel};
  std::array<std::uint32_t, 256> idle_next{};
  std::array<bool, 256> idle_stop{};
  vk::text::ByteScanner idle_scan;
  std::uint32_t idle_generation = 0;
  // False: searches through this cache take no idle restarts, so that only
  // the accelerated state skips (for tests of that state), or since building
  // the table cleared the cache or took much of it (see build_idle).
  bool idle_restarts = true;
  std::size_t idle_skips = 0;
  std::size_t idle_skipped = 0;
  // Skips by the DFA's required bytes (see LazyDfa::required_skip), taken
  // by unanchored searches without idle restarts: their count and the bytes
  // they passed over. `req_off`: dropped for this cache, since its skips
  // stayed too short to pay for the scans (a required set of common bytes).
  std::size_t req_skips = 0;
  std::size_t req_skipped = 0;
  bool req_off = false;
  // The skips are by the paired sets (LazyDfa::required_pair_skip), taken
  // once those of the single ones were dropped.
  bool req_paired = false;
  // False: searches through this cache take no skips by required bytes (for
  // tests of the accelerated state, the idle restarts and the runs alone).
  bool required_skips = true;
  bool is_idle(std::size_t s) const { return s == idle[0] || s == idle[1] || s == idle[2] || s == idle[3]; }
  // Per byte, the column of its class in `trans` (trans.data() plus the
  // class), so that a step of the search loops is one load of the column
  // and one of the next state. Valid while `trans` is at `byte_bases_of`
  // and the cache is searched by `byte_bases_dfa`: the table is rebuilt
  // when the transitions move (a new state may reallocate them).
  std::array<const std::uint32_t*, 256> byte_bases{};
  const std::uint32_t* byte_bases_of = nullptr;
  const void* byte_bases_dfa = nullptr;
};

enum class DfaOutcome : std::uint8_t { NoMatch, Match, GaveUp };

struct DfaResult {
  DfaOutcome outcome = DfaOutcome::NoMatch;
  std::uint32_t pattern = 0;
  std::size_t pos = 0;
  // A forward search's end: the offset before which it read every byte
  // (its match may end far before it).
  std::size_t read = 0;
};

// What every DFA search promises of its result: a match lies in the searched
// range [start, end] and names one of the DFA's patterns.
inline bool dfa_result_within(const DfaResult& r, std::size_t start, std::size_t end, std::size_t pattern_count) {
  return r.outcome != DfaOutcome::Match || (start <= r.pos && r.pos <= end && r.pattern < pattern_count);
}

// The capacity of a lazy DFA cache over `nfa` with rows of `stride`
// columns: `requested` itself unless it is the default capacity, which is
// replaced by one sized by the NFA's byte-consuming states (never below the
// default, never above an upper bound).
std::size_t sized_capacity(const Nfa& nfa, std::uint32_t stride, std::size_t requested);
inline constexpr std::size_t kMaxSizedCapacity = std::size_t{48} << 20;

class LazyDfa {
 public:
  // `leftmost_first` false gives all-matches semantics (for reverse searches
  // that look for the leftmost start). `caller_edges`: the searches take
  // their Unicode word edges from the caller (the NFA must have Unicode
  // word boundaries).
  LazyDfa(const Nfa& nfa, bool leftmost_first, std::size_t capacity, bool caller_edges = false);

  // Start modes: 0 unanchored, 1 anchored (all patterns), 2 + p pattern p.
  static constexpr std::uint32_t kUnanchored = kModeUnanchored;
  static constexpr std::uint32_t kAnchored = kModeAnchored;

  // Forward search over [start, end): the end of the leftmost-first match.
  // `edges`: the caller's word edges, given exactly when the DFA was built
  // for them; each position read is asked once.
  DfaResult search_fwd(DfaCache& cache, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       bool earliest, const Prefilter* prefilter, const PositionSet* edges = nullptr) const;
  // search_fwd anchored at `start` (mode kAnchored, not earliest) without
  // the skips of unanchored searches: a plain loop over the transitions,
  // for many short anchored searches of one text. A DFA with Unicode word
  // boundaries or caller edges runs search_fwd itself.
  DfaResult search_anchored(DfaCache& cache, std::string_view h, std::size_t start, std::size_t end) const;
  // Reverse search from `end` down to `start`, anchored at `end`: the
  // smallest start of a match ending at `end` (all-matches DFA).
  DfaResult search_rev(DfaCache& cache, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                       const PositionSet* edges = nullptr) const;
  bool caller_edges() const { return caller_edges_; }

  // The NFA's required bytes (see required.hpp) with a scanner for them;
  // null when none were found. Found on the first call, by any thread.
  // Scans pass long runs: one required byte is looked for by memchr, a set
  // by the nibble lookup where the processor has it.
  struct RequiredSkip {
    RequiredBytes bytes;
    vk::text::ByteScanner scan;
    int single = -1;  // the one required byte, or -1
    // The first required byte in [at, end), or `end`.
    std::size_t find_required(const std::uint8_t* p, std::size_t at, std::size_t end) const {
      if (single < 0) return scan.find(p, at, end);
      const void* hit = at < end ? std::memchr(p + at, single, end - at) : nullptr;
      return hit != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p) : end;
    }
    // The first place in [at, end) a match's first required byte (or, when
    // paired, its first pair) may stand, or `end`: with pairs, a required
    // byte followed by a byte of `after` before `end` (a match ends by
    // `end`, so it holds both bytes of its pair).
    std::size_t find(const std::uint8_t* p, std::size_t at, std::size_t end) const {
      std::size_t q = find_required(p, at, end);
      if (!bytes.paired) return q;
      while (q < end && (q + 1 == end || !bytes.after[p[q + 1]])) q = find_required(p, q + 1, end);
      return q;
    }
    // Where a search standing in a start state at `at` may start again,
    // `q` being what find() gave: a match starting at or before q holds the
    // bytes from its start up to q, its first required byte (or pair), all
    // of them bytes that may come before one, so it starts after the last
    // other byte of [at, q).
    std::size_t restart_at(const std::uint8_t* p, std::size_t at, std::size_t q) const {
      const std::array<bool, 256>& before = bytes.paired ? bytes.pair_before : bytes.before;
      while (q > at && before[p[q - 1]]) --q;
      return q;
    }
  };
  const RequiredSkip* required_skip() const;
  // The same sets paired (see RequiredBytes::paired), for the caches whose
  // skips by required_skip() stayed too short; null when not paired. Found
  // on the first call, by any thread.
  const RequiredSkip* required_pair_skip() const;

  // False when even a few states would not fit in the cache.
  bool usable() const { return usable_; }
  // Bytes the cache may hold before it is cleared: the requested capacity,
  // or for the default one a capacity sized by the NFA.
  std::size_t capacity() const { return capacity_; }

 private:
  // State ids are state index * stride, tagged in the high bits.
  static constexpr std::uint32_t kTagMatch = 1u << 28;
  static constexpr std::uint32_t kTagDead = 1u << 29;
  static constexpr std::uint32_t kUnknown = 1u << 31;
  static constexpr std::uint32_t kIdMask = kTagMatch - 1;
  static constexpr std::uint32_t kGiveUp = 0xFFFFFFFFu;

  bool prepare(DfaCache& c) const;
  // search_anchored past its first steps: state `sid` (untagged) at `at`,
  // every step before it untagged, so no match is noted yet.
  DfaResult anchored_from(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t sid,
                          std::size_t at) const;
  // search_anchored from its start when the quick entry cannot take it
  // (a cache of another DFA or with stale columns, a start state not built).
  DfaResult anchored_slow(DfaCache& c, std::string_view h, std::size_t start, std::size_t end) const;
  // kEdges: the boundary bit comes from `edges` (caller_edges_).
  template <bool kUni, bool kEdges>
  DfaResult fwd(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                bool earliest, const Prefilter* prefilter, const PositionSet* edges) const;
  template <bool kUni, bool kEdges>
  DfaResult rev(DfaCache& c, std::string_view h, std::size_t start, std::size_t end, std::uint32_t mode,
                const PositionSet* edges) const;
  void reset(DfaCache& c) const;
  std::uint32_t start_state(DfaCache& c, std::uint32_t mode, int kind) const;
  std::uint32_t next_state(DfaCache& c, std::uint32_t id, std::uint32_t unit, std::size_t progress) const;
  std::uint32_t intern(DfaCache& c, std::size_t progress) const;
  // Notes that `state` loops on itself; it may become the accelerated state.
  void note_self_loop(DfaCache& c, std::uint32_t state) const;
  // The escapes of the pair (c.accel_state, twin) into c.accel_escape and
  // the count of those whose transitions are known.
  std::size_t fill_escapes(DfaCache& c, std::uint32_t twin) const;
  // The likeliest twin of c.accel_state (see DfaCache), or the state itself.
  std::uint32_t likely_twin(const DfaCache& c) const;
  // Drops the accelerated state when its skips so far have been too short
  // on average to pay for leaving the DFA loop.
  void judge_accel(DfaCache& c) const;
  // Builds the escape table of c.accel_state when it is missing or stale;
  // false when the state has too many escaping bytes to be worth skipping.
  // Asked at every return to the accelerated state, where the table is
  // nearly always current: that answer is read inline, and only a rebuild
  // leaves the search loop.
  bool accel_ready(DfaCache& c) const {
    if (c.accel_generation == c.generation && c.accel_filled == c.filled) [[likely]]
      return c.accel_built;
    return rebuild_accel(c);
  }
  bool rebuild_accel(DfaCache& c) const;
  // Builds the idle-restart table (see DfaCache) when the generation has
  // none, filling every transition it reads; false when the table is off
  // for this generation (rejected, or the cache was cleared meanwhile: the
  // caller's state ids are then stale).
  bool idle_ready(DfaCache& c) const {
    if (c.idle_generation == c.generation || !c.idle_restarts) [[likely]]
      return c.idle[0] != DfaCache::kNoAccel;
    return build_idle(c);
  }
  bool build_idle(DfaCache& c) const;
  // The first byte at or after `at` where a search in an idle state must
  // step (`end` if none), and the skip counted (see judge_idle).
  inline std::size_t idle_skip(DfaCache& c, const std::uint8_t* bytes, std::size_t at, std::size_t end) const;
  void judge_idle(DfaCache& c) const;
  // The first escaping byte of the accelerated state at or after `at`
  // (at < end), or `end`. The search often comes back to the state just
  // before an escaping byte (a digit after the space that ended a number):
  // that byte is tested here before the vector scan is called.
  static std::size_t next_escape(const DfaCache& c, const std::uint8_t* bytes, std::size_t at, std::size_t end) {
    return c.accel_escape[bytes[at]] ? at : c.accel_scan.find(bytes, at, end);
  }
  // Counts a skip of `skipped` bytes from the accelerated state, and judges
  // the state after every kAccelTrialSkips of them.
  inline void count_skip(DfaCache& c, std::size_t skipped) const;
  std::uint32_t column_of(std::uint32_t unit) const { return bytes_.column_of(unit); }
  // c.byte_bases, rebuilt first when stale (see DfaCache).
  const std::uint32_t* const* byte_bases(DfaCache& c) const {
    if (c.byte_bases_of != c.trans.data() || c.byte_bases_dfa != this) [[unlikely]]
      fill_byte_bases(c);
    return c.byte_bases.data();
  }
  void fill_byte_bases(DfaCache& c) const;
  // The steps of a search past a match, up to the first dead or unknown
  // transition or `lim` (see lazy_dfa.cpp).
  std::size_t extend_match(DfaCache& c, const std::uint8_t* bytes, std::uint32_t& sid, std::size_t at,
                           std::size_t lim, DfaResult& last) const;
  // kWatch: how many of watch_a, watch_b a run stops after stepping into;
  // 3: both, except before a byte in `watch_stop` inside a group of steps.
  template <int kWatch>
  [[gnu::always_inline]] static inline bool run_untagged(const std::uint32_t* const* bases, const std::uint8_t* bytes,
                                                         std::size_t& s, std::size_t& at, std::size_t lim,
                                                         std::uint32_t watch_a, std::uint32_t watch_b,
                                                         const bool* watch_stop = nullptr);

  // Counts a skip by the required bytes of `skipped` bytes, and judges the
  // skips after every kAccelTrialSkips of them: false when they are dropped.
  bool count_required_skip(DfaCache& c, std::size_t skipped) const;
  // The skip a search goes on with once the skips of the cache were dropped,
  // `remaining` bytes before its end: the paired one, the first time, where
  // there is one and the search has far enough to go to pay for finding it
  // (the cache then takes it from its next search on, judged afresh), else
  // null.
  const RequiredSkip* pair_after_drop(DfaCache& c, std::size_t remaining) const;

  const Nfa& nfa_;
  Determinizer det_;
  // Held only where found (a prepared configuration holds thousands of
  // DFAs, most of them never searched unanchored).
  mutable std::once_flag required_once_;
  mutable std::unique_ptr<const RequiredSkip> required_;
  mutable std::once_flag required_pair_once_;
  mutable std::unique_ptr<const RequiredSkip> required_pair_;
  ByteClasses bytes_;
  std::size_t capacity_ = 0;
  std::uint32_t stride_ = 0;
  bool usable_ = true;
  bool caller_edges_ = false;
  // With caller_edges_, the units also carry kCharBoundary, the characters'
  // own edge (the NFA has \b{chars}).
  bool char_edges_ = false;
};

}  // namespace vk::regex::detail
