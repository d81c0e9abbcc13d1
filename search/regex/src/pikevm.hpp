// PikeVM: simulates the NFA over the haystack with one thread per NFA state,
// in priority order, so the first match in priority order wins
// (leftmost-first). Time O(haystack * NFA states); it handles every
// assertion exactly, Unicode word boundaries included, and reports captures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "nfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex::detail {

inline constexpr std::size_t kNoPos = static_cast<std::size_t>(-1);

// Whether `look` holds at byte offset `at` of the haystack.
bool look_matches(Look look, std::string_view haystack, std::size_t at);
// Whether the character that ends at `at` is a Unicode word character (an
// invalid or absent character is not).
bool unicode_word_before(std::string_view haystack, std::size_t at);

// Set of state ids with insertion order, O(1) insert/contains/clear.
class SparseSet {
 public:
  void resize(std::size_t n) {
    if (sparse_.size() < n) {
      sparse_.assign(n, 0);
      dense_.assign(n, 0);
      len_ = 0;
    }
  }
  bool contains(std::uint32_t id) const {
    std::uint32_t i = sparse_[id];
    return i < len_ && dense_[i] == id;
  }
  bool insert(std::uint32_t id) {
    if (contains(id)) return false;
    dense_[len_] = id;
    sparse_[id] = len_;
    ++len_;
    return true;
  }
  void clear() { len_ = 0; }
  std::uint32_t size() const { return len_; }
  bool empty() const { return len_ == 0; }
  std::uint32_t operator[](std::uint32_t i) const { return dense_[i]; }

 private:
  std::vector<std::uint32_t> sparse_;
  std::vector<std::uint32_t> dense_;
  std::uint32_t len_ = 0;
};

struct PikeCache {
  struct List {
    SparseSet set;
    std::vector<std::size_t> slots;  // states * nslots
  };
  List curr, next;
  struct Frame {
    bool restore;
    std::uint32_t id_or_slot;
    std::size_t value;
  };
  std::vector<Frame> stack;
  std::vector<std::size_t> scratch;
  std::size_t nslots = 0;
  // The last search's end: the offset before which it read every byte.
  std::size_t read_to = 0;
};

struct PikeSearch {
  std::string_view haystack;
  std::size_t start = 0;
  std::size_t end = 0;
  StateId start_state = 0;  // anchored or unanchored start
  bool earliest = false;
  std::size_t nslots = 2;  // 2 for the match span only, Nfa::max_slots for captures
  // The haystack's own word edges for the Unicode \b and \B
  // (Input::word_edges), and the offsets a match may end at
  // (Input::match_ends); none: the usual rules.
  const PositionSet* edges = nullptr;
  const PositionSet* ends = nullptr;
  // The offsets a match may start at (Input::match_starts): an unanchored
  // search then starts a thread at each of them in turn, at the lowest
  // priority, where the start state's own loop would; an anchored one
  // finds nothing unless `start` is in the set.
  const PositionSet* starts = nullptr;
  // The sets Look::CallerSet reads (Input::caller_sets).
  std::span<const PositionSet* const> sets;
};

// Whether the assertion of state `s` holds at `at`: a caller set's offsets
// for Look::CallerSet (the state's slot names the set), the Unicode \b and
// \B from `edges` when given, else look_matches (seen from the other side
// with `reverse`, for a reverse NFA's state).
bool assert_holds(const NfaState& s, std::string_view h, std::size_t at, const PositionSet* edges,
                  std::span<const PositionSet* const> sets, bool reverse = false);

// The answer of a search anchored at `root` at every offset p of [from, to]
// (bytes from `to` on are not read; the assertions see all of `h`): into
// `end` and `pattern` at p - from, the end of the first way in priority
// order from root at p that reaches a match state (at an offset of `ends`,
// when given) and that match's pattern, or StartAnswers::kNone; only at
// the offsets of `starts`, when given; an empty match inside a UTF-8
// character counts as none. `edges` and `sets` as in PikeSearch. One pass
// from `to` down to `from`, each offset computing every state's answer
// from the next offset's, so the PikeVM's. Time O((to - from) * NFA
// states), more where states lead back to themselves without reading (a
// loop whose body may match nothing): such a state's answer depends on
// the ways tried before it, so it is found where a search starts and after
// each byte by the PikeVM's closure over those states.
void answer_starts(const Nfa& nfa, StateId root, std::string_view h, std::size_t from, std::size_t to,
                   const PositionSet* edges, const PositionSet* ends, const PositionSet* starts,
                   std::span<const PositionSet* const> sets, std::vector<std::uint32_t>& end,
                   std::vector<std::uint32_t>& pattern);

// At most how many steps answer_starts from `root` takes per offset: one
// per state, and a walk over every state that leads to a loop whose body
// may match nothing for each such state a search starts at or a byte read
// leads to.
std::uint64_t answer_steps_per_byte(const Nfa& nfa, StateId root);

// Marks every offset of `h` where a match of the patterns of the forward
// NFA whose reverse NFA is `rev` starts: one pass from the end of `h` to its
// start over the sets of reverse NFA states, each offset adding the anchored
// start (at the offsets in `ends` only, when given); `edges` as
// PikeSearch::edges. Time O(h * NFA states).
std::vector<bool> mark_match_starts(const Nfa& rev, PikeCache& cache, std::string_view h, const PositionSet* edges,
                                    const PositionSet* ends = nullptr,
                                    std::span<const PositionSet* const> sets = {});

// Marks every offset of `h` where a match of the patterns of the forward
// NFA `fwd` ends: one pass from the start of `h` to its end over the sets of
// NFA states, each offset adding the anchored start; `edges` and `sets` as
// in PikeSearch. Time O(h * NFA states).
std::vector<bool> mark_match_ends(const Nfa& fwd, PikeCache& cache, std::string_view h, const PositionSet* edges,
                                  std::span<const PositionSet* const> sets = {});

// Runs the search; on a match returns its pattern and fills `slots` (nslots
// entries, kNoPos for groups that did not take part).
std::optional<std::uint32_t> pike_search(const Nfa& nfa, PikeCache& cache, const PikeSearch& search,
                                         std::vector<std::size_t>& slots);

}  // namespace vk::regex::detail
