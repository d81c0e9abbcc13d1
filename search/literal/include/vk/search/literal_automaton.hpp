// Aho-Corasick automaton in double-array form over pattern bytes.
//
// Invariants of a LiteralAutomaton:
// - the state count is a non-zero multiple of 256, so `base ^ b` stays inside
//   the state list whenever `base` is below its length;
// - state 0 is the root; a state's children all lie in the 256-slot block of
//   its `base`, and no two states share a base;
// - every output chain runs from the longest to the shortest pattern and each
//   `parent` link points to an earlier output, so chains always end;
// - every state reachable from the root has a failure state of smaller depth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vk/search/root_pair_scan.hpp"
#include "vk/text/byte_scan.hpp"

namespace vk::search {

enum class LiteralMatchKind : std::uint8_t {
  Standard = 0,         // every occurrence; overlapping iteration allowed
  LeftmostLongest = 1,  // leftmost start, then the longest pattern there
  LeftmostFirst = 2,    // leftmost start, then the earliest pattern (lowest value)
};

// One slot of the double array. Unused slots have base 0, fail 0, no output
// and a check byte equal to the low byte of their own index; bases never have
// a zero low byte, so an unused slot never passes the check of a lookup.
struct AutomatonState {
  std::uint32_t base = 0;          // 0: no children; else child by byte b is base ^ b
  std::uint32_t fail = 0;          // failure state
  std::uint32_t check_output = 0;  // bits 0-7: entering byte; bits 8-31: output position

  std::uint8_t check() const noexcept { return static_cast<std::uint8_t>(check_output & 0xFF); }
  // 0: no output; else the 1-based index of the first output of the chain.
  std::uint32_t output_pos() const noexcept { return check_output >> 8; }
};

struct AutomatonOutput {
  std::uint32_t value = 0;   // the pattern's value
  std::uint32_t length = 0;  // the pattern's byte length
  std::uint32_t parent = 0;  // 0 ends the chain; else 1-based index of the next output
};

// One match of an automaton run; offsets into the searched text, end exclusive.
struct LiteralMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint32_t value = 0;
  friend bool operator==(const LiteralMatch&, const LiteralMatch&) = default;
};

// A pattern handed to the builder: its bytes and its value.
struct AutomatonKey {
  std::string_view bytes;
  std::uint32_t value = 0;
};

// Output positions are 24 bits wide.
inline constexpr std::size_t kMaxAutomatonPatterns = 16777215;

// Why an automaton could not be built or restored. Kinds without values
// carry None; message() is the text a matcher error quotes.
//
//   AutomatonError::too_many_patterns(16777216, kMaxAutomatonPatterns).message();
//   // "16777216 patterns exceed the automaton limit of 16777215"
class AutomatonError {
 public:
  enum class Kind : std::uint8_t {
    TooManyPatterns,     // PatternCount
    DuplicatePattern,    // None
    StateCountOverflow,  // None: the states outgrew u32 indexes
    InvalidParts,        // None: stored parts that break an invariant
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct PatternCount {
    std::uint64_t count = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const PatternCount&, const PatternCount&) = default;
  };
  using Values = std::variant<None, PatternCount>;

  static AutomatonError too_many_patterns(std::uint64_t count, std::uint64_t limit) {
    return {Kind::TooManyPatterns, PatternCount{count, limit}};
  }
  static AutomatonError duplicate_pattern() { return {Kind::DuplicatePattern, None{}}; }
  static AutomatonError state_count_overflow() { return {Kind::StateCountOverflow, None{}}; }
  static AutomatonError invalid_parts() { return {Kind::InvalidParts, None{}}; }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const AutomatonError&, const AutomatonError&) = default;

 private:
  AutomatonError(Kind kind, Values values) : kind_(kind), values_(values) {}

  Kind kind_;
  Values values_;
};

// The bytes of dense tables (see LiteralAutomaton::dense_table_bytes) that
// the automata drawing on it may still take: one budget shared by every
// automaton of a prepared configuration's caller dictionaries bounds their
// total, where each alone may take up to 4 MiB. An automaton refused its
// table searches by the double array: the same matches, a few more steps
// per byte. Granted on one thread, in engine order, once the automata are
// built; a table once taken is never given back.
class DenseTableBudget {
 public:
  explicit DenseTableBudget(std::size_t bytes) noexcept : left_(bytes) {}
  DenseTableBudget(const DenseTableBudget&) = delete;
  DenseTableBudget& operator=(const DenseTableBudget&) = delete;

  // Takes `bytes` when that many are left; false, taking nothing, otherwise.
  bool take(std::size_t bytes) noexcept {
    if (left_ < bytes) return false;
    left_ -= bytes;
    return true;
  }
  std::size_t left() const noexcept { return left_; }

 private:
  std::size_t left_;
};

class LiteralAutomaton {
 public:
  // Builds from distinct non-empty keys (empty keys are skipped: an empty
  // pattern never matches). Fails when there are more than
  // kMaxAutomatonPatterns keys, two keys are equal or the states outgrow u32
  // indexes. With `budget`, the dense table is built only when the budget
  // grants its bytes.
  static std::expected<LiteralAutomaton, AutomatonError> build(std::span<const AutomatonKey> keys,
                                                               LiteralMatchKind kind,
                                                               DenseTableBudget* budget = nullptr);
  // Restores an automaton from its stored parts (artifact reader). Checks the
  // bounds of every index, that the failure links of reachable states lead
  // strictly towards the root, and that output lengths fit their paths (a
  // chain's first output no longer than its state's depth, each later one
  // shorter than the one before); fails with InvalidParts otherwise.
  static std::expected<LiteralAutomaton, AutomatonError> from_parts(std::vector<AutomatonState> states,
                                                                    std::vector<AutomatonOutput> outputs,
                                                                    LiteralMatchKind kind,
                                                                    std::uint32_t num_states);

  LiteralMatchKind match_kind() const noexcept { return kind_; }
  std::span<const AutomatonState> states() const noexcept { return states_; }
  std::span<const AutomatonOutput> outputs() const noexcept { return outputs_; }
  // Number of states the builder placed (stored and restored, not used).
  std::uint32_t num_states() const noexcept { return num_states_; }

  // Every occurrence of every pattern, ordered by end, longest first at one
  // end. Uses the stored failure links whatever the match kind.
  void find_overlapping(std::string_view text, std::vector<LiteralMatch>& out) const;
  // The run of find_overlapping as a stream, so that a caller can filter
  // matches as they come instead of storing them all: walks `text` from the
  // walk state `state` (0 starts at the root) and calls on_match(start, end,
  // value, walk state at end) for every occurrence, in find_overlapping's order, with offsets
  // counted from `offset` (the length of the text walked before). Returns the
  // walk state reached, so a text cut into pieces is walked piece by piece.
  template <class OnMatch>
  std::uint32_t walk_overlapping(std::string_view text, std::size_t offset, std::uint32_t state,
                                 OnMatch&& on_match) const;
  // The same walk until on_match (which returns bool here) returns true;
  // returns whether it did, with `state` the walk state reached.
  template <class OnMatch>
  bool walk_overlapping_until(std::string_view text, std::size_t offset, std::uint32_t& state,
                              OnMatch&& on_match) const;
  // Length of the path that leads to a walk state: no match found later in
  // the walk starts before the position reached minus this depth.
  std::uint32_t walk_depth(std::uint32_t state) const noexcept {
    return dense_next_.empty() ? depth_[state] : dense_depth_[state];
  }
  // Entries per row of the overlapping search's dense table: 256 (one per
  // byte), fewer (one per byte class), or 0 when that search follows the
  // failure links.
  std::size_t dense_row_width() const noexcept { return dense_next_.empty() ? 0 : dense_stride_; }
  // With the dense tables: the most matches that end at one text byte
  // (the longest chain of outputs, a key and the shorter keys it ends
  // with); 0 without them.
  std::uint32_t dense_longest_output_chain() const noexcept { return dense_next_.empty() ? 0 : dense_chain_; }
  // Bytes of dense tables of `states` rows of `width` entries: a u16
  // transition per entry, a u32 output and a u32 depth per state. A budget
  // is asked for this many before a table is built.
  static constexpr std::size_t dense_bytes(std::size_t states, std::size_t width) noexcept {
    return states * (width * sizeof(std::uint16_t) + 2 * sizeof(std::uint32_t));
  }
  // Bytes held by the dense tables (0 without them).
  std::size_t dense_table_bytes() const noexcept {
    return dense_next_.empty() ? 0 : dense_bytes(dense_output_.size(), dense_stride_);
  }
  // Keeps the dense tables when `budget` grants their bytes, else frees
  // them: overlapping searches then follow the failure links, with the
  // same matches. Not while another thread searches the automaton.
  void keep_dense_within(DenseTableBudget& budget);
  // Non-overlapping matches in text order, by this automaton's match kind.
  void find_non_overlapping(std::string_view text, std::vector<LiteralMatch>& out) const;
  bool is_match(std::string_view text) const noexcept;
  // is_match over a text cut into pieces: walks `text`, with `offset` bytes
  // walked before it, from the state `state` (0 starts at the root; a slot
  // index, never a dense number) and returns true at the first match, else
  // false with `state` the state reached.
  bool is_match_from(std::string_view text, std::size_t offset, std::uint32_t& state) const noexcept;

  // Whether the overlapping matches are exactly the places where the path
  // of some state spells a key (true of every built automaton), so that a
  // search may walk the trie only from the positions where it wants matches
  // to start instead of running the failure links over every byte.
  bool spells_keys() const noexcept { return spells_keys_; }
  // The child of the root by byte c, or 0.
  std::uint32_t root_step(std::uint8_t c) const noexcept { return root_next_[c]; }
  // The child of state s (not the root) by byte c, or 0: no failure links.
  std::uint32_t trie_step(std::uint32_t s, std::uint8_t c) const noexcept {
    const std::uint32_t b = states_[s].base;
    if (b == 0) return 0;
    const std::uint32_t q = b ^ c;
    return states_[q].check() == c ? q : 0;
  }
  // Calls visit(state, parent, byte) for every state reachable from the
  // root but the root, each parent before its children.
  void visit_trie(const std::function<void(std::uint32_t, std::uint32_t, std::uint8_t)>& visit) const;
  // The output whose key is the path to state s itself (1-based), or 0.
  std::uint32_t key_output(std::uint32_t s) const noexcept {
    const std::uint32_t o = states_[s].output_pos();
    return o != 0 && outputs_[o - 1].length == depth_[s] ? o : 0;
  }

  // Readable listing of the used states and outputs, for debugging and tests.
  std::string dump() const;

 private:
  // The state reached from `s` by byte `c` (root transitions included).
  std::uint32_t next_state(std::uint32_t s, std::uint8_t c) const noexcept {
    if (s == 0) return root_next_[c];
    for (;;) {
      const std::uint32_t b = states_[s].base;
      if (b != 0) {
        const std::uint32_t q = b ^ c;
        if (states_[q].check() == c) return q;
      }
      s = states_[s].fail;
      if (s == 0) return root_next_[c];
    }
  }
  // Walks `text` as walk_overlapping does, calling on_output(output
  // position, end, walk state) at every state with an output until it
  // returns true; returns whether one did, with `state` the walk state then.
  // Without `dense` the walk keeps to the double array even when the dense
  // table exists (walk states are then slot indexes).
  template <class OnOutput>
  bool walk_outputs(std::string_view text, std::size_t offset, std::uint32_t& state, bool dense,
                    OnOutput&& on_output) const;
  void fill_root_transitions();
  // The offset from `i` (below `n`) where a walk back at the root takes its
  // next table step, or `n`: the first byte that leaves the root. With few
  // such bytes, many text bytes are tested at once, so the walk passes
  // the text between keys' first bytes without a table step per byte. Where
  // those bytes are common in the text a scan passes only a byte or two and
  // costs more than the steps it saves: after kShortRootScans scans in a row
  // that each passed fewer than kShortRootSkip bytes, the root's bytes are
  // looked up one by one for the next kPlainRootBytes bytes. An automaton
  // with a pair scan first turns to it instead: it stops only where a first
  // byte is followed by a byte that goes on along a key, so common first
  // bytes in rare pairs are passed; when its scans are short as well, the
  // bytes are looked up one by one as above.
  struct RootSkip {
    std::size_t plain_until = 0;  // no scan before this offset
    std::size_t short_scans = 0;  // short scans in a row
    bool pairs = false;           // scanning with root_pairs_
  };
  static constexpr std::size_t kShortRootSkip = 4;
  static constexpr std::size_t kShortRootScans = 3;
  static constexpr std::size_t kPlainRootBytes = 128;
  [[gnu::always_inline]] std::size_t next_root_byte(const unsigned char* p, std::size_t i, std::size_t n,
                                                    RootSkip& skip) const noexcept {
    if (root_scan_.size() != 0 && i >= skip.plain_until) {
      const std::size_t at = skip.pairs ? root_pairs_.find(p, i, n) : root_scan_.find(p, i, n);
      if (at - i >= kShortRootSkip) {
        skip.short_scans = 0;
      } else if (++skip.short_scans == kShortRootScans) {
        skip.short_scans = 0;
        if (!skip.pairs && !root_pairs_.empty())
          skip.pairs = true;
        else
          skip.plain_until = at + kPlainRootBytes;
      }
      return at;
    }
    while (i < n && root_next_[p[i]] == 0) ++i;
    return i;
  }
  // Steps the dense table from state `at` over p[i, n) until the state
  // reached has an output (or, with kStopAtRoot, is the root), and returns
  // the offset after the byte that led there, or `n`; `at` is the state
  // reached. A leaf of its own, so that the table, the text and the state
  // stay in registers through the loop, which tests four bytes per bound
  // check. The table is by column: the move of state t by byte b is
  // cells[columns[b] + t], one load for the column and one for the move,
  // whether columns are by byte or by byte class.
  template <bool kStopAtRoot>
  [[gnu::noinline]] static std::size_t dense_run(const std::uint16_t* cells, const std::uint32_t* columns,
                                                 std::uint32_t first_output, const unsigned char* p, std::size_t i,
                                                 std::size_t n, std::uint32_t& at) noexcept {
    // 32 bits: a column offset plus a state stays below 2^21 + 2^16, and
    // a 32-bit sum clears the register's upper half by itself, so a step is
    // an add from the column table and a load, with no widening moves.
    std::uint32_t s = at;
    // Whether state s ends the run: unsigned, s - 1 wraps for the root.
    const auto stops = [first_output](std::uint32_t t) {
      if constexpr (kStopAtRoot)
        return t - 1 >= first_output - 1;
      else
        return t >= first_output;
    };
    const auto step = [&](std::uint32_t t, unsigned char b) -> std::uint32_t { return cells[columns[b] + t]; };
    for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        s = step(s, p[i + k]);
        if (stops(s)) [[unlikely]] {
          at = s;
          return i + k + 1;
        }
      }
    }
    for (; i < n; ++i) {
      s = step(s, p[i]);
      if (stops(s)) {
        at = s;
        return i + 1;
      }
    }
    at = s;
    return n;
  }
  // Builds the dense tables of a standard-kind automaton when the reachable
  // states are few, or when they fit kMaxClassDenseEntries over the
  // automaton's byte classes, and `budget` (when given) grants their bytes.
  void build_dense(DenseTableBudget* budget = nullptr);
  // Depths of the states reachable from the root; false when the trie or its
  // failure links are malformed (see from_parts).
  bool compute_depths();

  std::vector<AutomatonState> states_;
  std::vector<AutomatonOutput> outputs_;
  std::vector<std::uint32_t> depth_;  // derived: byte depth of each reachable state
  std::array<std::uint32_t, 256> root_next_{};
  // Derived: the scan for the bytes that leave the root when they are few
  // enough for the scanner's byte compares (ByteScanner::kMaxCompared); the
  // empty set when there are more (or none) or the root has an output.
  vk::text::ByteScanner root_scan_;
  // Derived, beside a non-empty root_scan_ when no key is one byte long:
  // the root's bytes (the first set) and the bytes that follow them along
  // some key (the second set), when at most RootPairScan::kMaxBytes each; a
  // position whose pair is not in both sets leaves the walk at the root.
  // Empty otherwise.
  RootPairScan root_pairs_;
  // Derived, for automata of at most kMaxDenseStates reachable states (a
  // few dozen patterns): the failure-resolved transition of every reachable
  // state by every byte, by dense state number (the root is 0), so the
  // overlapping search takes one lookup per byte. Larger automata (a few
  // thousand patterns) get the same table over byte classes instead of
  // bytes when it holds at most kMaxClassDenseEntries entries: every byte
  // that labels some trie edge is a class of its own, and all the others
  // (which lead every state back to the root) share one, so a row is a few
  // dozen entries for keys in one script, and a hundred or more for keys
  // in several (4 MiB at most). Empty otherwise, and for the
  // leftmost kinds, whose searches never read it (their find_overlapping
  // follows the failure links).
  static constexpr std::size_t kMaxDenseStates = 512;
  static constexpr std::size_t kMaxClassDenseEntries = std::size_t{1} << 21;
  // By column: byte (or class) * dense state count + dense state -> dense state.
  std::vector<std::uint16_t> dense_next_;
  std::vector<std::uint32_t> dense_output_;  // dense state -> output_pos() of its slot
  std::vector<std::uint32_t> dense_depth_;   // dense state -> depth of its slot
  // Byte -> the offset in dense_next_ of the column of its byte (or its
  // byte's class): its class times the dense state count. 256 entries
  // beside the table, empty without it.
  std::vector<std::uint32_t> dense_column_;
  std::uint32_t dense_stride_ = 256;             // 256: columns by byte, no classes
  // Dense states from this number on have an output, those before it none.
  std::uint32_t dense_first_output_ = 0;
  std::uint32_t dense_chain_ = 0;                // see dense_longest_output_chain()
  LiteralMatchKind kind_ = LiteralMatchKind::Standard;
  std::uint32_t num_states_ = 0;
  bool spells_keys_ = false;  // see spells_keys()
};

// Walk states are dense state numbers when the dense table exists, slot
// indexes otherwise; both start at 0, the root.
template <class OnOutput>
bool LiteralAutomaton::walk_outputs(std::string_view text, std::size_t offset, std::uint32_t& state, bool dense,
                                    OnOutput&& on_output) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  if (dense && !dense_next_.empty()) {
    const std::uint16_t* const cells = dense_next_.data();
    const std::uint32_t* const columns = dense_column_.data();
    const std::uint32_t first_output = dense_first_output_;
    // With the root's skip, the run also stops where the walk is back at
    // the root, so that the skip passes the bytes that begin no key.
    const bool skip = root_scan_.size() != 0;
    const auto run = skip ? &dense_run<true> : &dense_run<false>;
    std::uint32_t at = state;
    RootSkip root_skip;
    std::size_t i = 0;
    while (i < n) {
      if (skip && at == 0) {
        i = next_root_byte(p, i, n, root_skip);
        if (i == n) break;
      }
      i = run(cells, columns, first_output, p, i, n, at);
      if (at >= first_output && on_output(dense_output_[at], offset + i, at)) {
        state = at;
        return true;
      }
    }
    state = at;
    return false;
  }
  const AutomatonState* st = states_.data();
  std::uint32_t s = state;
  std::size_t i = 0;
  RootSkip skip;
  while (i < n) {
    if (s == 0) {
      // At the root, bytes that begin no pattern leave it there: skip them.
      i = next_root_byte(p, i, n, skip);
      if (i == n) break;
      s = root_next_[p[i]];
    } else {
      const unsigned char c = p[i];
      for (;;) {
        const std::uint32_t b = st[s].base;
        if (b != 0 && st[b ^ c].check() == c) {
          s = b ^ c;
          break;
        }
        s = st[s].fail;
        if (s == 0) {
          s = root_next_[c];
          break;
        }
      }
    }
    ++i;
    if (st[s].output_pos() != 0 && on_output(st[s].output_pos(), offset + i, s)) {
      state = s;
      return true;
    }
  }
  state = s;
  return false;
}

template <class OnMatch>
std::uint32_t LiteralAutomaton::walk_overlapping(std::string_view text, std::size_t offset, std::uint32_t state,
                                                 OnMatch&& on_match) const {
  walk_overlapping_until(text, offset, state, [&](std::size_t s, std::size_t e, std::uint32_t v, std::uint32_t at) {
    on_match(s, e, v, at);
    return false;
  });
  return state;
}

template <class OnMatch>
bool LiteralAutomaton::walk_overlapping_until(std::string_view text, std::size_t offset, std::uint32_t& state,
                                              OnMatch&& on_match) const {
  const AutomatonOutput* outs = outputs_.data();
  return walk_outputs(text, offset, state, true, [&](std::uint32_t o, std::size_t end, std::uint32_t at) {
    while (o != 0) {
      const AutomatonOutput& r = outs[o - 1];
      if (r.length <= end && on_match(end - r.length, end, r.value, at)) return true;
      o = r.parent;
    }
    return false;
  });
}

}  // namespace vk::search
