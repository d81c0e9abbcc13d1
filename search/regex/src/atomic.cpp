#include "vk/search/regex/atomic.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>

#include "atomic_testing.hpp"
#include "hir.hpp"
#include "pikevm.hpp"
#include "vk/unicode.hpp"

namespace vk::regex {
namespace detail {

// One state of the program. Each state names the states it goes on to; the
// program is built back to front, each node before the states that follow it.
struct AtomicInst {
  enum class Op : std::uint8_t {
    Char,    // reads a code point of classes[cls], then `next`
    Assert,  // `look` (`slot` for a caller set) holds, then `next`
    Split,   // `next`, and where that finds nothing `alt`
    Enter,   // an atomic group: its body from `next`, then at the body's first end `alt` where
             // that end is the group's start, else the group's `after` state
    Exit,    // the end of a pattern, or of an atomic group's body
  };
  Op op = Op::Exit;
  Look look = Look::Start;
  std::uint32_t next = 0;
  std::uint32_t alt = 0;
  std::uint32_t slot = 0;  // Assert: the caller set; Enter: the group
  std::uint32_t cls = 0;   // Char: the class; Enter: 1 when the body may match empty
};

struct AtomicProgram {
  std::vector<AtomicInst> insts;
  std::vector<ClassSet> classes;
  std::vector<std::uint32_t> starts;  // per pattern
  std::uint32_t groups = 0;
  // Per group: the state after it where its body read something, and how
  // many offsets from a start on its body's end may lie (its reach plus
  // one), 0 without a bound of at most kMaxWindow bytes.
  std::vector<std::uint32_t> after;
  std::vector<std::uint32_t> window;
  // Per group: the states of its body outside the groups inside it, and
  // the groups directly inside it (what may tell where its body ends).
  std::vector<std::vector<std::uint32_t>> level;
  std::vector<std::vector<std::uint32_t>> children;
  // Every state after the states it goes on to without reading.
  std::vector<std::uint32_t> order;
};

namespace {

constexpr std::uint32_t kNone = AtomicRegex::Starts::kNone;

bool nullable(const Hir& h) {
  switch (h.kind) {
    case Hir::Kind::Empty:
    case Hir::Kind::Assertion: return true;
    case Hir::Kind::Literal:
    case Hir::Kind::Class: return false;
    case Hir::Kind::Repeat: return h.min == 0 || nullable(*h.subs[0]);
    case Hir::Kind::Capture:
    case Hir::Kind::Atomic: return nullable(*h.subs[0]);
    case Hir::Kind::Concat:
      for (const HirPtr& s : h.subs)
        if (!nullable(*s)) return false;
      return true;
    case Hir::Kind::Alternate:
      for (const HirPtr& s : h.subs)
        if (nullable(*s)) return true;
      return false;
  }
  return true;
}

// The most bytes a match of `h` reads, or nullopt without a bound (or past
// kMaxWindow: such a group keeps the offsets still wanted, as one without a
// bound does, where a ring of its reach would be the larger).
constexpr std::size_t kMaxWindow = 255;

std::optional<std::size_t> reach(const Hir& h) {
  switch (h.kind) {
    case Hir::Kind::Empty:
    case Hir::Kind::Assertion: return 0;
    case Hir::Kind::Literal: return vk::unicode::utf8_length(h.literal);
    case Hir::Kind::Class:
      return h.cls.empty() ? 0 : vk::unicode::utf8_length(h.cls.ranges().back().hi);
    case Hir::Kind::Capture:
    case Hir::Kind::Atomic: return reach(*h.subs[0]);
    case Hir::Kind::Repeat: {
      const auto one = reach(*h.subs[0]);
      if (!one) return std::nullopt;
      if (*one == 0 || h.max == 0) return 0;
      if (h.max == kUnbounded || h.max > kMaxWindow / *one) return std::nullopt;
      return *one * h.max;
    }
    case Hir::Kind::Concat:
    case Hir::Kind::Alternate: {
      std::size_t most = 0;
      for (const HirPtr& s : h.subs) {
        const auto r = reach(*s);
        if (!r) return std::nullopt;
        most = h.kind == Hir::Kind::Concat ? most + *r : std::max(most, *r);
        if (most > kMaxWindow) return std::nullopt;
      }
      return most;
    }
  }
  return std::nullopt;
}

// The states a point of the pattern goes on to, one per level. Inside
// unbounded loops whose body may match empty, level j says that the
// current iterations of the j outermost of them have read something and
// those of the loops inside them have not (an iteration lies inside the
// current iteration of each loop around it, so where it has read, they
// have). The backtracking engine ends such a loop at an iteration that
// read nothing: it goes on with what follows the loop, at the level the
// iteration began with; one that read something leads back to the loop's
// choice. Outside such loops there is one level.
using Ways = std::vector<std::uint32_t>;

class Builder {
 public:
  Builder(AtomicProgram& p, std::size_t limit) : p_(p), limit_(limit) {}

  // The states that match `h` and go on to `next`, per level, or nullopt
  // past the size limit (error() tells).
  std::optional<Ways> build(const Hir& h, const Ways& next) {
    if (error_) return std::nullopt;
    switch (h.kind) {
      case Hir::Kind::Empty: return next;
      case Hir::Kind::Literal: {
        ClassSet one;
        one.add(h.literal, h.literal);
        return read(std::move(one), next);
      }
      case Hir::Kind::Class: return read(h.cls, next);
      case Hir::Kind::Assertion:
        return each(next, next, [&](std::size_t j) {
          AtomicInst s;
          s.op = AtomicInst::Op::Assert;
          s.look = h.look;
          s.slot = h.set_index;
          s.next = next[j];
          return add(s);
        });
      case Hir::Kind::Capture: return build(*h.subs[0], next);
      case Hir::Kind::Concat: {
        Ways way = next;
        for (std::size_t i = h.subs.size(); i-- > 0;) {
          auto s = build(*h.subs[i], way);
          if (!s) return std::nullopt;
          way = std::move(*s);
        }
        return way;
      }
      case Hir::Kind::Alternate: {
        std::vector<Ways> ways;
        for (const HirPtr& sub : h.subs) {
          auto s = build(*sub, next);
          if (!s) return std::nullopt;
          ways.push_back(std::move(*s));
        }
        Ways way = ways.back();
        for (std::size_t i = ways.size() - 1; i-- > 0;) {
          auto s = each(ways[i], way, [&](std::size_t j) { return split(ways[i][j], way[j]); });
          if (!s) return std::nullopt;
          way = std::move(*s);
        }
        return way;
      }
      case Hir::Kind::Repeat: return repeat(h, next);
      case Hir::Kind::Atomic: {
        // The body runs as a search of its own, to its own end: the levels
        // outside do not reach into it.
        AtomicInst exit;
        auto end = add(exit);
        if (!end) return std::nullopt;
        auto body = build(*h.subs[0], Ways{*end});
        if (!body) return std::nullopt;
        spans_.push_back({*end, static_cast<std::uint32_t>(p_.insts.size())});
        const std::uint32_t group = p_.groups++;
        p_.after.push_back(next.back());  // past a body that read something, every loop's iteration has
        const auto r = reach(*h.subs[0]);
        p_.window.push_back(r ? static_cast<std::uint32_t>(*r) + 1 : 0);
        const bool empty = nullable(*h.subs[0]);
        return each(next, next, [&](std::size_t j) {
          AtomicInst s;
          s.op = AtomicInst::Op::Enter;
          s.next = (*body)[0];
          s.alt = next[j];
          s.slot = group;
          s.cls = empty ? 1 : 0;
          return add(s);
        });
      }
    }
    return std::nullopt;
  }

  std::optional<Error> error() const { return error_; }

  // Fills the program's `level` and `children` once every pattern is built.
  // A group's body states are those built with it, its enter states lie in
  // the body around it; inner groups are numbered first, so each state
  // belongs to the first group whose span holds it.
  void place_groups() {
    std::vector<std::uint32_t> owner(p_.insts.size(), kNone);
    p_.level.assign(p_.groups, {});
    p_.children.assign(p_.groups, {});
    for (std::uint32_t g = 0; g < p_.groups; ++g)
      for (std::uint32_t s = spans_[g].first; s < spans_[g].second; ++s)
        if (owner[s] == kNone) {
          owner[s] = g;
          p_.level[g].push_back(s);
        }
    for (std::uint32_t s = 0; s < p_.insts.size(); ++s) {
      const AtomicInst& in = p_.insts[s];
      if (in.op != AtomicInst::Op::Enter || owner[s] == kNone) continue;
      auto& kids = p_.children[owner[s]];
      if (std::find(kids.begin(), kids.end(), in.slot) == kids.end()) kids.push_back(in.slot);
    }
  }

 private:
  std::optional<Ways> repeat(const Hir& h, const Ways& next) {
    const Hir& sub = *h.subs[0];
    Ways tail = next;
    if (h.max == kUnbounded) {
      // The loop's choice comes first, one per level; its body leads back
      // to the choice of the level where every iteration has read.
      Ways loop(next.size());
      for (std::uint32_t& s : loop) {
        auto c = split(0, 0);
        if (!c) return std::nullopt;
        s = *c;
      }
      Ways body_next(next.size(), loop.back());
      if (nullable(sub)) {
        // One level more: an iteration that read nothing ends the loop.
        body_next = next;
        body_next.push_back(loop.back());
      }
      auto body = build(sub, body_next);
      if (!body) return std::nullopt;
      for (std::size_t j = 0; j < loop.size(); ++j) {
        p_.insts[loop[j]].next = h.greedy ? (*body)[j] : next[j];
        p_.insts[loop[j]].alt = h.greedy ? next[j] : (*body)[j];
      }
      tail = std::move(loop);
    } else {
      // Optional copies, the first of them around the others.
      for (std::uint32_t k = h.min; k < h.max; ++k) {
        auto body = build(sub, tail);
        if (!body) return std::nullopt;
        auto s = each(*body, next, [&](std::size_t j) {
          return h.greedy ? split((*body)[j], next[j]) : split(next[j], (*body)[j]);
        });
        if (!s) return std::nullopt;
        tail = std::move(*s);
      }
    }
    for (std::uint32_t k = 0; k < h.min; ++k) {
      auto s = build(sub, tail);
      if (!s) return std::nullopt;
      tail = std::move(*s);
    }
    return tail;
  }

  // A state per level made by `make(j)`, shared by the levels whose `a` and
  // `b` states are the same.
  template <typename Make>
  std::optional<Ways> each(const Ways& a, const Ways& b, Make&& make) {
    Ways out(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) {
      std::size_t same = 0;
      while (same < j && (a[same] != a[j] || b[same] != b[j])) ++same;
      if (same < j) {
        out[j] = out[same];
        continue;
      }
      auto s = make(j);
      if (!s) return std::nullopt;
      out[j] = *s;
    }
    return out;
  }

  // A character goes on at the level where every iteration has read.
  std::optional<Ways> read(ClassSet cls, const Ways& next) {
    AtomicInst s;
    s.op = AtomicInst::Op::Char;
    s.cls = static_cast<std::uint32_t>(p_.classes.size());
    s.next = next.back();
    memory_ += cls.ranges().size() * sizeof(ClassRange);
    p_.classes.push_back(std::move(cls));
    auto id = add(s);
    if (!id) return std::nullopt;
    return Ways(next.size(), *id);
  }

  std::optional<std::uint32_t> split(std::uint32_t first, std::uint32_t second) {
    AtomicInst s;
    s.op = AtomicInst::Op::Split;
    s.next = first;
    s.alt = second;
    return add(s);
  }

  std::optional<std::uint32_t> add(const AtomicInst& s) {
    memory_ += sizeof(AtomicInst);
    if (memory_ > limit_) {
      Error e;
      e.kind = ErrorKind::SizeLimit;
      e.message = "Compiled regex exceeds size limit of " + std::to_string(limit_) + " bytes.";
      error_ = e;
      return std::nullopt;
    }
    p_.insts.push_back(s);
    return static_cast<std::uint32_t>(p_.insts.size() - 1);
  }

  AtomicProgram& p_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;  // per group: its body's states [first, second)
  std::size_t limit_;
  std::size_t memory_ = 0;
  std::optional<Error> error_;
};

// The order in which a column is computed: every state after the states it
// goes on to without reading (the state after an atomic group only when the
// body may match empty; else the body's end lies further on). False when
// those moves make a cycle (never for a program the builder made: only an
// unbounded loop's body leads back to its choice, and only after reading).
bool order_states(AtomicProgram& p) {
  const std::size_t n = p.insts.size();
  std::vector<std::uint8_t> mark(n, 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<std::uint32_t, std::uint8_t>> stack;
  auto successors = [&](std::uint32_t s, std::uint8_t k) -> std::optional<std::uint32_t> {
    const AtomicInst& in = p.insts[s];
    switch (in.op) {
      case AtomicInst::Op::Char:
      case AtomicInst::Op::Exit: return std::nullopt;
      case AtomicInst::Op::Assert: return k == 0 ? std::optional<std::uint32_t>(in.next) : std::nullopt;
      case AtomicInst::Op::Split:
      case AtomicInst::Op::Enter:
        if (k == 0) return in.next;
        if (k == 1 && (in.op == AtomicInst::Op::Split || in.cls == 1)) return in.alt;
        return std::nullopt;
    }
    return std::nullopt;
  };
  for (std::uint32_t root = 0; root < n; ++root) {
    if (mark[root]) continue;
    stack.push_back({root, 0});
    mark[root] = 1;
    while (!stack.empty()) {
      auto& [s, k] = stack.back();
      const auto t = successors(s, k);
      if (!t) {
        mark[s] = 2;
        p.order.push_back(s);
        stack.pop_back();
        continue;
      }
      ++k;
      if (mark[*t] == 1) return false;
      if (mark[*t] == 0) {
        mark[*t] = 1;
        stack.push_back({*t, 0});
      }
    }
  }
  return true;
}

bool assertion_holds(const AtomicInst& s, std::string_view h, std::size_t at, const PositionSet* edges,
                     std::span<const PositionSet* const> sets) {
  if (s.look == Look::CallerSet) return s.slot < sets.size() && sets[s.slot] != nullptr && sets[s.slot]->contains(at);
  if (edges != nullptr && (s.look == Look::WordUnicode || s.look == Look::NotWordUnicode))
    return edges->contains(at) == (s.look == Look::WordUnicode);
  return look_matches(s.look, h, at);
}

// The outcomes of the state after one atomic group, by offset, written from
// the haystack's end backwards, each offset once, and read where the body
// ends from a start further back.
//
// A group whose body has a short bound on its length keeps a ring of that
// many offsets. Any other keeps only the offsets where a body that starts
// before the offset being written may still end, and those are few: the
// first way through the body from a start q that ends at e, for t in
// q+1 .. e, reaches some offset y in t .. t+3 (a character is at most 4
// bytes) at a state s of the body outside the groups inside it, and from
// there ends where s's outcome from y does; or it lies inside a group g'
// of the body at t, which it leaves at an end of g' at t or further (an
// offset g' still keeps by the same argument), going on from g''s after
// state there, so e is an outcome g' keeps. So once offset t is written,
// every kept offset that is none of those values (the body's own states at
// the last four offsets, the outcomes the groups directly inside it keep)
// can be dropped; it is done once the group holds twice as many as after
// the last drop, plus kSlack. A group keeps of the order of its body's
// states, whatever the haystack's length, for a bounded amount of work per
// offset. A none outcome is not kept: get() answers none for an offset it
// does not hold.
class GroupOutcomes {
 public:
  // Offsets kept past twice the count after a drop before the next drop.
  static constexpr std::size_t kSlack = 64;

  // A ring of `window` offsets where it is not 0, else the offsets still
  // wanted, dropped after every offset written where `eager`.
  GroupOutcomes(std::size_t window, bool eager) : eager_(eager), due_(eager ? 0 : kSlack) {
    ring_.assign(window, kNone);
  }

  bool is_ring() const { return !ring_.empty(); }

  // Bytes held now.
  std::size_t bytes() const {
    return (ring_.capacity() + ends_.capacity() + outcomes_.capacity()) * sizeof(std::uint32_t) + wanted_.capacity();
  }

  // The outcome at `q`, every later offset written before.
  void put(std::size_t q, std::uint32_t v) {
    if (is_ring()) {
      ring_[q % ring_.size()] = v;
    } else if (v != kNone) {
      ends_.push_back(static_cast<std::uint32_t>(q));
      outcomes_.push_back(v);
    }
  }

  std::uint32_t get(std::size_t e) const {
    if (is_ring()) return ring_[e % ring_.size()];
    const auto at = std::lower_bound(ends_.begin(), ends_.end(), e, std::greater<>());
    return at != ends_.end() && *at == e ? outcomes_[static_cast<std::size_t>(at - ends_.begin())] : kNone;
  }

  // Calls f(outcome) for every outcome kept, none left out.
  template <typename F>
  void each_outcome(F&& f) const {
    for (const std::uint32_t v : is_ring() ? ring_ : outcomes_)
      if (v != kNone) f(v);
  }

  bool drop_due() const { return !is_ring() && ends_.size() > due_; }

  // Keeps only the offsets that `wanted(want)` names by want(offset).
  template <typename Wanted>
  void drop_unwanted(Wanted&& wanted) {
    wanted_.assign(ends_.size(), 0);
    wanted([&](std::uint32_t e) {
      const auto at = std::lower_bound(ends_.begin(), ends_.end(), e, std::greater<>());
      if (at != ends_.end() && *at == e) wanted_[static_cast<std::size_t>(at - ends_.begin())] = 1;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ends_.size(); ++i) {
      if (!wanted_[i]) continue;
      ends_[kept] = ends_[i];
      outcomes_[kept++] = outcomes_[i];
    }
    ends_.resize(kept);
    outcomes_.resize(kept);
    due_ = eager_ ? kept : 2 * kept + kSlack;
  }

 private:
  bool eager_;
  std::size_t due_;                     // drop once more offsets than this are kept
  std::vector<std::uint32_t> ring_;     // by offset modulo its size
  std::vector<std::uint32_t> ends_;     // the offsets kept, descending
  std::vector<std::uint32_t> outcomes_;  // per offset kept
  std::vector<std::uint8_t> wanted_;    // drop_unwanted's marks
};

// The most bytes the groups' outcomes take over a haystack of `n` bytes,
// whatever its text: a ring's size, or for a group that keeps the offsets
// still wanted, twice (as its vectors grow) the most it holds before a drop:
// twice what the last drop kept plus kSlack and one, where a drop keeps at
// most the outcomes of its body's own states at four offsets and what the
// groups directly inside it hold (inner groups are numbered first).
std::uint64_t most_group_bytes(const AtomicProgram& p, std::size_t n) {
  std::vector<std::uint64_t> most(p.groups, 0);  // outcomes held
  std::uint64_t bytes = 0;
  for (std::uint32_t g = 0; g < p.groups; ++g) {
    if (p.window[g] != 0) {
      most[g] = std::min<std::uint64_t>(p.window[g], std::uint64_t{n} + 1);
      bytes += most[g] * sizeof(std::uint32_t);
      continue;
    }
    std::uint64_t kept = 4 * std::uint64_t{p.level[g].size()};
    for (const std::uint32_t c : p.children[g]) kept += most[c];
    most[g] = std::min<std::uint64_t>(2 * kept + GroupOutcomes::kSlack + 1, std::uint64_t{n} + 1);
    bytes += 2 * most[g] * (2 * sizeof(std::uint32_t) + 1);
  }
  return bytes;
}

// The first way on from a choice that ends: its first way where that ends,
// else its second.
std::uint32_t first_way(std::uint32_t first, std::uint32_t second) { return first != kNone ? first : second; }

// Calls `at_start(q, column)` for every offset q from the haystack's end
// down to 0 with the outcome of every state from q (kNone: none), each
// state after the states it goes on to without reading: a character goes
// on with its next state's outcome where it reads the class, an assertion
// where it holds, an end is q itself, a choice takes its first way that
// ends, an atomic group its after state's outcome at its body's first end
// (its `alt` where that end is q). False, stopping early, where the groups'
// outcomes would take more than `budget` bytes. `least`: every group keeps
// the offsets still wanted and drops the others after every offset (the
// same answers; the tests' check of what is dropped). `peak`, where given,
// gets the most bytes the outcomes held.
template <typename AtStart>
bool run_columns(const AtomicProgram& p, std::string_view h, const PositionSet* edges,
                 std::span<const PositionSet* const> sets, std::uint64_t budget, bool least, std::uint64_t* peak,
                 AtStart&& at_start) {
  const std::size_t n = h.size();
  std::vector<GroupOutcomes> after;
  after.reserve(p.groups);
  std::vector<std::size_t> bytes(p.groups, 0);
  std::uint64_t held = 0;
  for (std::uint32_t g = 0; g < p.groups; ++g) {
    after.emplace_back(least ? 0 : std::min<std::size_t>(p.window[g], n + 1), least);
    bytes[g] = after.back().bytes();
    held += bytes[g];
  }
  if (peak != nullptr) *peak = held;
  if (held > budget) return false;
  // Outcomes at q .. q + 4 (a character is at most 4 bytes), by q % 5.
  std::array<std::vector<std::uint32_t>, 5> ring;
  for (auto& c : ring) c.assign(p.insts.size(), kNone);
  for (std::size_t q = n + 1; q-- > 0;) {
    std::vector<std::uint32_t>& col = ring[q % 5];
    std::optional<vk::unicode::Decoded> ch;
    if (q < n) ch = vk::unicode::decode_utf8(h, q);
    for (const std::uint32_t id : p.order) {
      const AtomicInst& s = p.insts[id];
      std::uint32_t v = kNone;
      switch (s.op) {
        case AtomicInst::Op::Char:
          if (ch && p.classes[s.cls].contains(ch->cp)) v = ring[(q + ch->len) % 5][s.next];
          break;
        case AtomicInst::Op::Assert:
          if (assertion_holds(s, h, q, edges, sets)) v = col[s.next];
          break;
        case AtomicInst::Op::Split: v = first_way(col[s.next], col[s.alt]); break;
        case AtomicInst::Op::Enter: {
          const std::uint32_t body_end = col[s.next];
          if (body_end == static_cast<std::uint32_t>(q)) {
            v = col[s.alt];
          } else if (body_end != kNone) {
            v = after[s.slot].get(body_end);
          }
          break;
        }
        case AtomicInst::Op::Exit: v = static_cast<std::uint32_t>(q); break;
      }
      col[id] = v;
    }
    for (std::uint32_t g = 0; g < p.groups; ++g) after[g].put(q, col[p.after[g]]);
    // Inner groups first (they are numbered so), though any order keeps
    // what is wanted.
    for (std::uint32_t g = 0; g < p.groups; ++g) {
      if (!after[g].drop_due()) continue;
      after[g].drop_unwanted([&](auto&& want) {
        for (const std::uint32_t s : p.level[g])
          for (std::size_t k = 0; k < 4; ++k)
            if (const std::uint32_t v = ring[(q + k) % 5][s]; v != kNone) want(v);
        for (const std::uint32_t c : p.children[g]) after[c].each_outcome(want);
      });
      held -= bytes[g];
      bytes[g] = after[g].bytes();
      held += bytes[g];
      if (peak != nullptr) *peak = std::max(*peak, held);
      if (held > budget) return false;
    }
    at_start(q, col);
  }
  if (peak != nullptr) {
    // The groups' vectors never give back room: what they hold at the end
    // is the most they held, also for a group that never dropped.
    std::uint64_t total = 0;
    for (const GroupOutcomes& a : after) total += a.bytes();
    *peak = std::max(*peak, total);
  }
  return true;
}

}  // namespace
}  // namespace detail

std::expected<AtomicRegex, Error> AtomicRegex::compile_many(std::span<const std::string> patterns, Options options) {
  using namespace detail;
  options.atomic_groups = true;
  std::vector<std::string_view> views(patterns.begin(), patterns.end());
  auto parsed = parse_patterns(views, options, true);
  if (!parsed) return std::unexpected(parsed.error());
  auto prog = std::make_shared<AtomicProgram>();
  Builder b(*prog, options.size_limit);
  for (std::size_t i = 0; i < parsed->size(); ++i) {
    AtomicInst match;
    prog->insts.push_back(match);
    auto start = b.build(*(*parsed)[i].hir, Ways{static_cast<std::uint32_t>(prog->insts.size() - 1)});
    if (!start) {
      Error e = *b.error();
      e.pattern = i;
      e.in_set = true;
      return std::unexpected(std::move(e));
    }
    prog->starts.push_back((*start)[0]);
  }
  b.place_groups();
  if (!order_states(*prog)) {
    Error e;
    e.kind = ErrorKind::Unsupported;
    e.message = "a loop that leads back without reading is not supported with atomic groups";
    return std::unexpected(std::move(e));
  }
  return AtomicRegex(std::move(prog));
}

std::expected<AtomicRegex, Error> AtomicRegex::compile(std::string_view pattern, Options options) {
  const std::string one(pattern);
  auto r = compile_many(std::span<const std::string>(&one, 1), options);
  if (!r) r.error().in_set = false;
  return r;
}

std::uint64_t detail::AtomicTesting::most_group_bytes(const AtomicRegex& re, std::size_t size) {
  return detail::most_group_bytes(*re.prog_, size);
}

std::uint64_t AtomicRegex::group_budget(std::size_t haystack_size) {
  return kMaxGroupBytes + kGroupBytesPerOffset * (static_cast<std::uint64_t>(haystack_size) + 1);
}

bool AtomicRegex::fits(std::size_t haystack_size) const {
  if (haystack_size >= Starts::kNone) return false;
  return detail::most_group_bytes(*prog_, haystack_size) <= group_budget(haystack_size);
}

std::optional<AtomicRegex::Starts> AtomicRegex::starts(std::string_view haystack, const PositionSet* word_edges,
                                                        std::span<const PositionSet* const> caller_sets) const {
  return starts_kept(haystack, word_edges, caller_sets, false);
}

std::optional<AtomicRegex::Starts> AtomicRegex::starts_kept(std::string_view haystack, const PositionSet* word_edges,
                                                             std::span<const PositionSet* const> caller_sets,
                                                             bool least, std::uint64_t* peak) const {
  if (haystack.size() >= Starts::kNone) return std::nullopt;
  Starts out;
  out.end.assign(haystack.size() + 1, Starts::kNone);
  out.pattern.assign(haystack.size() + 1, 0);
  const detail::AtomicProgram& p = *prog_;
  const bool done = detail::run_columns(
      p, haystack, word_edges, caller_sets, group_budget(haystack.size()), least, peak,
      [&](std::size_t q, const std::vector<std::uint32_t>& col) {
        if (q < haystack.size() && !vk::unicode::is_char_boundary(haystack, q)) return;
        for (std::size_t k = 0; k < p.starts.size(); ++k) {
          if (col[p.starts[k]] == Starts::kNone) continue;
          out.end[q] = col[p.starts[k]];
          out.pattern[q] = static_cast<std::uint32_t>(k);
          return;
        }
      });
  if (!done) return std::nullopt;
  return out;
}

std::optional<Match> AtomicRegex::Starts::first_from(std::size_t from) const {
  for (std::size_t q = from; q < end.size(); ++q)
    if (end[q] != kNone) return Match{pattern[q], q, end[q]};
  return std::nullopt;
}

std::optional<std::vector<bool>> AtomicRegex::match_starts(std::string_view haystack, const PositionSet* word_edges,
                                                           std::span<const PositionSet* const> caller_sets) const {
  return match_starts_kept(haystack, word_edges, caller_sets, false);
}

std::optional<std::vector<bool>> AtomicRegex::match_starts_kept(std::string_view haystack,
                                                                const PositionSet* word_edges,
                                                                std::span<const PositionSet* const> caller_sets,
                                                                bool least) const {
  if (haystack.size() >= Starts::kNone) return std::nullopt;
  std::vector<bool> out(haystack.size() + 1, false);
  const detail::AtomicProgram& p = *prog_;
  const bool done = detail::run_columns(p, haystack, word_edges, caller_sets, group_budget(haystack.size()),
                                        least, nullptr,
                                        [&](std::size_t q, const std::vector<std::uint32_t>& col) {
                                          for (const std::uint32_t s : p.starts)
                                            if (col[s] != Starts::kNone) out[q] = true;
                                        });
  if (!done) return std::nullopt;
  return out;
}

}  // namespace vk::regex
