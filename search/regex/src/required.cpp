#include "required.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "determinize.hpp"

namespace vk::regex::detail {
namespace {

// Bytes of text from the commonest on, in the languages of the corpus the
// searches serve: white space and lower-case letters, line ends and common
// punctuation, the lead and continuation bytes of accented Latin letters,
// capitals, digits. A class holding one of them is dropped from the
// required set before the classes of bytes further down, and bytes not
// listed go last, in byte order.
constexpr std::string_view kCommonFirst =
    " etaoinsrhldcumfpgwybvkzjxq\n,.\xC3\xA9\xA8\xA0\xA1\xA4\xB6\xBC\xC5\xC4\xC2\xB3\xA7\xAD\xB1"
    "ESTACDMPRIBLNGFHOWUVKJZYQX0123456789-()'\"/:;\t\r";

std::array<std::uint16_t, 256> byte_ranks() {
  std::array<std::uint16_t, 256> rank{};
  rank.fill(0xFFFF);
  std::uint16_t next = 0;
  for (char ch : kCommonFirst) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (rank[b] == 0xFFFF) rank[b] = next++;
  }
  for (unsigned b = 0; b < 256; ++b)
    if (rank[b] == 0xFFFF) rank[b] = next++;
  return rank;
}

// Walks the NFA from its anchored start over keys (state, flag), flag below
// Flags, index Flags * id + flag, each once. A byte-reading state's ranges go
// to `read(flag, lo, hi, next, push)`, which pushes the keys the range leads
// to; the other states keep their flag. True when a Match state is reached;
// with `stop_at_match` the walk ends there, otherwise it goes on to every
// key (a caller that gathers bytes along the way wants them all).
template <unsigned Flags, class Read>
bool walk_to_match(const Nfa& nfa, bool stop_at_match, Read&& read) {
  std::vector<bool> seen(nfa.states.size() * Flags);
  std::vector<std::uint32_t> todo;
  const auto push = [&](StateId id, unsigned flag) {
    const std::uint32_t k = Flags * id + flag;
    if (!seen[k]) {
      seen[k] = true;
      todo.push_back(k);
    }
  };
  push(nfa.start_anchored, 0);
  bool reached = false;
  while (!todo.empty()) {
    const std::uint32_t k = todo.back();
    todo.pop_back();
    const unsigned flag = k % Flags;
    const NfaState& st = nfa.states[k / Flags];
    switch (st.kind) {
      case NfaState::Kind::Range: read(flag, st.lo, st.hi, st.next, push); break;
      case NfaState::Kind::Sparse:
        for (std::uint32_t i = 0; i < st.count; ++i) {
          const Transition& t = nfa.transitions[st.first + i];
          read(flag, t.lo, t.hi, t.next, push);
        }
        break;
      case NfaState::Kind::Union:
        for (std::uint32_t i = 0; i < st.count; ++i) push(nfa.alts[st.first + i], flag);
        break;
      case NfaState::Kind::Assert:
      case NfaState::Kind::Capture:
      case NfaState::Kind::Empty:
        push(st.next, flag);
        break;
      case NfaState::Kind::Match:
        reached = true;
        if (stop_at_match) return true;
        break;
      case NfaState::Kind::Fail:
        break;
    }
  }
  return reached;
}

}  // namespace

bool match_avoids(const Nfa& nfa, const std::array<bool, 256>& required, std::array<bool, 256>* before) {
  // below[b]: how many bytes under b are required, so that a range holds a
  // byte outside the set exactly when it holds more bytes than it holds
  // required ones.
  std::array<std::uint16_t, 257> below{};
  for (unsigned b = 0; b < 256; ++b) below[b + 1] = static_cast<std::uint16_t>(below[b] + (required[b] ? 1 : 0));
  if (before != nullptr) before->fill(false);
  // Without `before` the answer is known at the first match; with it, the
  // walk goes on so that the set is whole.
  return walk_to_match<1>(nfa, before == nullptr, [&](unsigned, unsigned lo, unsigned hi, StateId next, auto& push) {
    if (hi - lo + 1 > unsigned{below[hi + 1]} - below[lo]) push(next, 0);
    if (before != nullptr)
      for (unsigned b = lo; b <= hi; ++b)
        if (!required[b]) (*before)[b] = true;
  });
}

bool match_avoids_pair(const Nfa& nfa, const std::array<bool, 256>& required, const std::array<bool, 256>& after,
                       std::array<bool, 256>* before) {
  // The walk's flag: whether the last byte read was required. A byte of
  // `after` read with the flag set completes a pair: that path is not
  // followed. Per byte range, the counts of required bytes (flag clear) and
  // of required and other bytes outside `after` (flag set) tell which flags
  // the bytes allowed there lead to.
  std::array<std::uint16_t, 257> req{}, req_free{}, other_free{};
  for (unsigned b = 0; b < 256; ++b) {
    req[b + 1] = static_cast<std::uint16_t>(req[b] + (required[b] ? 1 : 0));
    req_free[b + 1] = static_cast<std::uint16_t>(req_free[b] + (required[b] && !after[b] ? 1 : 0));
    other_free[b + 1] = static_cast<std::uint16_t>(other_free[b] + (!required[b] && !after[b] ? 1 : 0));
  }
  const auto in = [](const std::array<std::uint16_t, 257>& sum, unsigned lo, unsigned hi) {
    return sum[hi + 1] != sum[lo];
  };
  if (before != nullptr) before->fill(false);
  return walk_to_match<2>(nfa, before == nullptr, [&](unsigned flag, unsigned lo, unsigned hi, StateId next, auto& push) {
    const bool to_required = flag ? in(req_free, lo, hi) : in(req, lo, hi);
    const bool to_other = flag ? in(other_free, lo, hi) : hi - lo + 1 > unsigned{req[hi + 1]} - req[lo];
    if (to_required) push(next, 1);
    if (to_other) push(next, 0);
    if (before != nullptr)
      for (unsigned b = lo; b <= hi; ++b)
        if (!flag || !after[b]) (*before)[b] = true;
  });
}

namespace {

// The byte classes of an NFA, commonest first (each class ranked by its
// commonest byte), and the narrowing of a byte set by them.
class ClassOrder {
 public:
  explicit ClassOrder(const Nfa& nfa) : classes_(ByteClasses::of(nfa)), in_class_(classes_.eoi_class) {
    // Each class's rank: that of its commonest byte.
    static const std::array<std::uint16_t, 256> kRank = byte_ranks();
    for (std::uint32_t k = 0; k < classes_.eoi_class; ++k) order_.emplace_back(0xFFFF, k);
    for (unsigned b = 0; b < 256; ++b) {
      auto& entry = order_[classes_.classes[b]];
      entry.first = std::min(entry.first, kRank[b]);
    }
    std::sort(order_.begin(), order_.end());
  }
  // Drops classes from `set`, commonest first, while `holds` holds of what
  // is left: a run of classes that can go goes whole, one that cannot is
  // halved, so that the walks are a few per class kept rather than one per
  // class (large NFAs of alternated words have hundreds of classes, nearly
  // all dropped).
  // False when that took more than `budget` tests of `holds` (the set is
  // then left part-narrowed).
  template <class Holds>
  bool narrow(std::array<bool, 256>& set, Holds&& holds, std::size_t budget = SIZE_MAX) {
    tests_left_ = budget;
    over_budget_ = false;
    drop_run(set, holds, 0, order_.size());
    return !over_budget_;
  }

 private:
  template <class Holds>
  void drop_run(std::array<bool, 256>& set, Holds& holds, std::size_t from, std::size_t to) {
    if (tests_left_ == 0) over_budget_ = true;
    if (over_budget_) return;
    --tests_left_;
    std::array<bool, 256> fewer = set;
    std::fill(in_class_.begin(), in_class_.end(), false);
    for (std::size_t i = from; i < to; ++i) in_class_[order_[i].second] = true;
    for (unsigned b = 0; b < 256; ++b)
      if (in_class_[classes_.classes[b]]) fewer[b] = false;
    if (holds(fewer)) {
      set = fewer;
      return;
    }
    if (to - from == 1) return;
    const std::size_t mid = from + (to - from) / 2;
    drop_run(set, holds, from, mid);
    drop_run(set, holds, mid, to);
  }

  ByteClasses classes_;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> order_;
  std::vector<bool> in_class_;
  std::size_t tests_left_ = 0;
  bool over_budget_ = false;
};

}  // namespace

RequiredBytes required_bytes(const Nfa& nfa) {
  RequiredBytes out;
  if (nfa.reverse || nfa.states.empty()) return out;
  std::array<bool, 256> required{};
  required.fill(true);
  if (match_avoids(nfa, required)) return out;
  ClassOrder(nfa).narrow(required, [&](const std::array<bool, 256>& fewer) { return !match_avoids(nfa, fewer); });
  out.found = true;
  out.required = required;
  match_avoids(nfa, required, &out.before);
  return out;
}

// Pairs whose narrowing takes more walks than this are not taken: each
// test costs a walk of twice the NFA's states, and the sets are found during
// a search (the first time a cache drops its single skips). A few byte
// classes left after the required ones (hex digits after a separator, one
// letter after another) are found well within it; the rows where it runs
// out keep a class for each digit or letter (a digit after a digit, a
// lower-case letter after a capital), pairs too common to skip far by.
constexpr std::size_t kMaxPairTests = 32;
// Nor are those of NFAs of more states than this: their walks (up to
// kMaxPairTests of them, each of twice the states) would cost more than the
// skips save a search of a megabyte, which steps a byte for a few
// instructions.
constexpr std::size_t kMaxPairNfaStates = 4096;

void required_pairs(const Nfa& nfa, RequiredBytes& req) {
  req.paired = false;
  if (!req.found || nfa.states.size() > kMaxPairNfaStates) return;
  // All bytes may follow at first: that holds exactly when no match may
  // end on its only required bytes.
  std::array<bool, 256> after{};
  after.fill(true);
  if (match_avoids_pair(nfa, req.required, after)) return;
  if (!ClassOrder(nfa).narrow(
          after, [&](const std::array<bool, 256>& fewer) { return !match_avoids_pair(nfa, req.required, fewer); },
          kMaxPairTests))
    return;
  if (std::find(after.begin(), after.end(), false) == after.end()) return;
  req.paired = true;
  req.after = after;
  match_avoids_pair(nfa, req.required, after, &req.pair_before);
}

}  // namespace vk::regex::detail
