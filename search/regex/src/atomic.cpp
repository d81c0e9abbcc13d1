#include "vk/search/regex/atomic.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>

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
  // one), 0 without a bound.
  std::vector<std::uint32_t> after;
  std::vector<std::uint32_t> window;
  // Per group: the first state of its body, and whether a group stands
  // inside that body.
  std::vector<std::uint32_t> body;
  std::vector<bool> holds_group;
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
// kMaxWindow: such a group keeps its outcomes at every offset all the same).
constexpr std::size_t kMaxWindow = 4096;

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
        const std::uint32_t inner = p_.groups;
        auto body = build(*h.subs[0], Ways{*end});
        if (!body) return std::nullopt;
        p_.holds_group.push_back(p_.groups != inner);
        const std::uint32_t group = p_.groups++;
        p_.after.push_back(next.back());  // past a body that read something, every loop's iteration has
        p_.body.push_back((*body)[0]);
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
// the haystack's end backwards and read at offsets already written. A group
// whose body has a bound on its length is read at most its reach on from
// where it is written: a ring of that many offsets. Any other group keeps
// every offset, in blocks of kBlock offsets: the block being written as it
// is, each finished block as runs (a stretch of offsets with one outcome,
// none included, or with the offset plus one distance) where the runs take
// less room than the block, else as it is. So a block costs at most 4 bytes
// per offset, and the stretches ordinary text gives (no match, one match end
// for a run, the end right after the group) a few bytes a block. A group
// whose body's ends on the haystack are known may keep its outcomes at
// those offsets only.
class AfterOutcomes {
 public:
  static constexpr std::size_t kBlock = 4096;
  // A stretch of offsets, up to the next run's first or the block's end.
  struct Run {
    std::uint32_t lo;        // the first offset
    std::uint32_t value;     // the outcome, or its distance from the offset
    std::uint32_t relative;  // 1: `value` is the distance
  };


  // For a haystack of `n` bytes; `window` as AtomicProgram::window.
  AfterOutcomes(std::size_t n, std::uint32_t window) : n_(n), writing_(n / kBlock) {
    if (window != 0) {
      ring_ = true;
      cur_.assign(std::min<std::size_t>(window, n + 1), kNone);
    } else {
      cur_.assign(std::min(kBlock, n + 1), kNone);
      dir_.resize(n / kBlock + 1);
    }
    bytes_ = most_bytes(n, window, false);
  }

  // For a haystack of `n` bytes, read only at `ends` (descending, distinct).
  AfterOutcomes(std::size_t n, std::vector<std::uint32_t> ends)
      : n_(n), writing_(0), sparse_(true), cur_(ends.size(), kNone), ends_(std::move(ends)) {
    bytes_ = sparse_bytes(ends_.size());
  }

  static std::uint64_t sparse_bytes(std::size_t ends) { return std::uint64_t{ends} * 2 * sizeof(std::uint32_t); }

  // Bytes held now.
  std::size_t bytes() const { return bytes_; }

  // Bytes held before the first block is finished, or (`all`) at most.
  static std::uint64_t most_bytes(std::size_t n, std::uint32_t window, bool all) {
    if (window != 0) return std::min<std::uint64_t>(window, n + 1) * sizeof(std::uint32_t);
    const std::uint64_t blocks = n / kBlock + 1;
    return std::min<std::uint64_t>(kBlock, n + 1) * sizeof(std::uint32_t) + blocks * sizeof(Stored) +
           (all ? (std::uint64_t{n} + 1) * sizeof(std::uint32_t) : 0);
  }

  // The outcome at `q`, every later offset written before; `scratch` is
  // room for a block's runs, shared by the groups. True where a block was
  // finished (bytes() grew).
  bool put(std::size_t q, std::uint32_t v, std::vector<Run>& scratch) {
    if (sparse_) {
      if (writing_ < ends_.size() && ends_[writing_] == q) cur_[writing_++] = v;
      return false;
    }
    if (ring_) {
      cur_[q % cur_.size()] = v;
      return false;
    }
    cur_[q % kBlock] = v;
    if (q % kBlock != 0) return false;
    finish(q / kBlock, scratch);
    return true;
  }

  std::uint32_t get(std::size_t e) const {
    if (sparse_) {
      const auto at = std::lower_bound(ends_.begin(), ends_.end(), e, std::greater<>());
      return at != ends_.end() && *at == e ? cur_[static_cast<std::size_t>(at - ends_.begin())] : kNone;
    }
    if (ring_) return cur_[e % cur_.size()];
    const std::size_t b = e / kBlock;
    if (b == writing_) return cur_[e % kBlock];
    const Stored& s = dir_[b];
    if (s.runs == 0) return s.flat[e % kBlock];
    const Run* first = s.run.get();
    const Run* r = std::upper_bound(first, first + s.runs, e, [](std::size_t x, const Run& y) { return x < y.lo; }) - 1;
    return r->relative != 0 ? static_cast<std::uint32_t>(e) + r->value : r->value;
  }

 private:
  // A finished block: `runs` runs, or (0) its outcomes as they are.
  struct Stored {
    std::unique_ptr<Run[]> run;
    std::unique_ptr<std::uint32_t[]> flat;
    std::uint32_t runs = 0;
  };

  // Stores block `b` from cur_ and makes the block before it the one written.
  void finish(std::size_t b, std::vector<Run>& runs) {
    const std::size_t base = b * kBlock;
    const std::size_t len = std::min(kBlock, n_ + 1 - base);
    runs.clear();
    for (std::size_t i = 0; i < len && runs.size() * sizeof(Run) < len * sizeof(std::uint32_t);) {
      const std::uint32_t v = cur_[i];
      std::size_t same = i + 1;
      while (same < len && cur_[same] == v) ++same;
      std::size_t step = i + 1;
      if (v != kNone)
        while (step < len && cur_[step] != kNone && cur_[step] - (base + step) == v - (base + i)) ++step;
      const bool relative = step > same;
      const auto lo = static_cast<std::uint32_t>(base + i);
      runs.push_back(Run{lo, relative ? v - lo : v, relative ? 1u : 0u});
      i = relative ? step : same;
    }
    Stored& s = dir_[b];
    if (runs.size() * sizeof(Run) < len * sizeof(std::uint32_t)) {
      s.run = std::make_unique<Run[]>(runs.size());
      std::copy(runs.begin(), runs.end(), s.run.get());
      s.runs = static_cast<std::uint32_t>(runs.size());
      bytes_ += runs.size() * sizeof(Run);
    } else {
      s.flat = std::make_unique<std::uint32_t[]>(len);
      std::copy(cur_.begin(), cur_.begin() + static_cast<std::ptrdiff_t>(len), s.flat.get());
      bytes_ += len * sizeof(std::uint32_t);
    }
    writing_ = b - 1;  // wraps after the first block, the last one finished
  }

  std::size_t n_;
  std::size_t writing_;  // the block being written; sparse: the next end to write
  bool ring_ = false;
  bool sparse_ = false;
  std::vector<std::uint32_t> cur_;  // the ring, or the block being written; sparse: per end
  std::vector<std::uint32_t> ends_;  // sparse: the offsets kept, descending
  std::vector<Stored> dir_;         // per block
  std::size_t bytes_ = 0;
};

// Computes one value per state at every offset q from the haystack's end
// down to 0, each state after the states it goes on to without reading:
// a character goes on with its next state's value where it reads the
// class, an assertion where it holds, an end is q itself; `split(a, b)`
// joins a choice's two values, `enter(state, q, column)` gives an atomic
// group's. `done(q, column)` sees every finished column; false stops the
// sweep early, and it returns false then.
template <typename Split, typename Enter, typename Done>
bool sweep_columns(const AtomicProgram& p, std::string_view h, const PositionSet* edges,
                   std::span<const PositionSet* const> sets, Split&& split, Enter&& enter, Done&& done) {
  const std::size_t n = h.size();
  // Values at q .. q + 4 (a character is at most 4 bytes), by q % 5.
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
        case AtomicInst::Op::Split: v = split(col[s.next], col[s.alt]); break;
        case AtomicInst::Op::Enter: v = enter(s, q, col); break;
        case AtomicInst::Op::Exit: v = static_cast<std::uint32_t>(q); break;
      }
      col[id] = v;
    }
    if (!done(q, col)) return false;
  }
  return true;
}

// The first way on from a choice that ends: its first way where that ends,
// else its second (a function object, which the sweep calls directly).
constexpr auto first_way = [](std::uint32_t first, std::uint32_t second) { return first != kNone ? first : second; };

// What one pass over the haystack tells of each group's body: how far its
// first end lies from where the body starts at most, and, for a body
// without a group inside, the offsets where it ends (descending; none kept
// once they would take more than a budget).
struct BodyReach {
  std::vector<std::uint32_t> most;
  std::vector<std::optional<std::vector<std::uint32_t>>> ends;
};

// Each state gets its outcome as in run_columns, except that a group inside
// a body, wherever its own body matches, stands for the haystack's end (no
// offset lies further, and where that group's outcome is none, the way on
// ends nowhere nearer). So a body without groups inside gets its first end,
// one with them at most the haystack's end. A group's outcomes are read that
// far at most from where they are written, so a ring of that many offsets
// keeps all that is read of them; and, for a body without groups inside,
// only at its ends. `budget` bounds the bytes of the ends kept.
BodyReach body_reach(const AtomicProgram& p, std::string_view h, const PositionSet* edges,
                     std::span<const PositionSet* const> sets, std::uint64_t budget) {
  BodyReach r;
  r.most.assign(p.groups, 0);
  r.ends.resize(p.groups);
  std::uint64_t held = 0;
  for (std::uint32_t g = 0; g < p.groups; ++g)
    if (!p.holds_group[g]) r.ends[g].emplace();
  const auto n = static_cast<std::uint32_t>(h.size());
  sweep_columns(
      p, h, edges, sets, first_way,
      [&](const AtomicInst& s, std::size_t, const std::vector<std::uint32_t>& col) {
        return col[s.next] == kNone ? kNone : n;
      },
      [&](std::size_t q, const std::vector<std::uint32_t>& col) {
        for (std::uint32_t g = 0; g < p.groups; ++g) {
          const std::uint32_t end = col[p.body[g]];
          if (end == kNone) continue;
          r.most[g] = std::max(r.most[g], end - static_cast<std::uint32_t>(q));
          // An end right at q is never read (the group goes on from q).
          auto& ends = r.ends[g];
          if (!ends || end == q || (!ends->empty() && ends->back() == end)) continue;
          ends->push_back(end);
          held += AfterOutcomes::sparse_bytes(1);
          if (held > budget) {
            for (auto& e : r.ends) e.reset();
            held = 0;
          }
        }
        return true;
      });
  for (auto& ends : r.ends) {
    if (!ends) continue;
    std::sort(ends->begin(), ends->end(), std::greater<>());
    ends->erase(std::unique(ends->begin(), ends->end()), ends->end());
  }
  return r;
}

// Calls `at_start(q, column)` for every offset q from the haystack's end
// down to 0 with the outcome of every state from q (kNone: none). False,
// stopping early, where the atomic groups' outcomes would take more than
// `budget` bytes. Where they might (a group without a bound on its length
// keeps every offset, 4 bytes each on text whose outcomes change from
// offset to offset), or always with `least`, one pass first finds how far
// each group reaches on this haystack and where its body ends: a group keeps
// a ring of that reach where it is smaller than the least its blocks take,
// its outcomes at those ends where they take less still. So many groups
// that read a few bytes each over long runs fit, and so do groups that all
// end at a run's end.
template <typename AtStart>
bool run_columns(const AtomicProgram& p, std::string_view h, const PositionSet* edges,
                 std::span<const PositionSet* const> sets, std::uint64_t budget, bool least, AtStart&& at_start) {
  const std::size_t n = h.size();
  std::vector<std::uint32_t> window = p.window;
  std::uint64_t most = 0;
  for (std::uint32_t g = 0; g < p.groups; ++g) most += AfterOutcomes::most_bytes(n, window[g], true);
  std::vector<std::optional<std::vector<std::uint32_t>>> ends(p.groups);
  if (least || most > budget) {
    BodyReach reach = body_reach(p, h, edges, sets, budget);
    const std::uint64_t blocks = AfterOutcomes::most_bytes(n, 0, false);
    for (std::uint32_t g = 0; g < p.groups; ++g) {
      std::uint64_t kept = window[g] != 0 ? AfterOutcomes::most_bytes(n, window[g], false) : blocks;
      const std::uint64_t ring = (std::uint64_t{reach.most[g]} + 1) * sizeof(std::uint32_t);
      if (window[g] == 0 && ring <= kept) {
        window[g] = reach.most[g] + 1;
        kept = ring;
      }
      if (reach.ends[g] && AfterOutcomes::sparse_bytes(reach.ends[g]->size()) < kept)
        ends[g] = std::move(reach.ends[g]);
    }
  }
  std::vector<AfterOutcomes> after;
  std::vector<AfterOutcomes::Run> scratch;
  after.reserve(p.groups);
  std::uint64_t held = 0;
  for (std::uint32_t g = 0; g < p.groups; ++g) {
    held += ends[g] ? AfterOutcomes::sparse_bytes(ends[g]->size()) : AfterOutcomes::most_bytes(n, window[g], false);
    if (held > budget) return false;
    if (ends[g]) {
      after.emplace_back(n, std::move(*ends[g]));
    } else {
      after.emplace_back(n, window[g]);
    }
  }
  return sweep_columns(
      p, h, edges, sets, first_way,
      [&](const AtomicInst& s, std::size_t q, const std::vector<std::uint32_t>& col) {
        const std::uint32_t body_end = col[s.next];
        if (body_end == static_cast<std::uint32_t>(q)) return col[s.alt];
        return body_end != kNone ? after[s.slot].get(body_end) : kNone;
      },
      [&](std::size_t q, const std::vector<std::uint32_t>& col) {
        bool grew = false;
        for (std::uint32_t g = 0; g < p.groups; ++g) grew = after[g].put(q, col[p.after[g]], scratch) || grew;
        if (grew) {
          held = 0;
          for (const AfterOutcomes& a : after) held += a.bytes();
          if (held > budget) return false;
        }
        at_start(q, col);
        return true;
      });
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

std::uint64_t AtomicRegex::group_budget(std::size_t haystack_size) {
  return kMaxGroupBytes + kGroupBytesPerOffset * (static_cast<std::uint64_t>(haystack_size) + 1);
}

bool AtomicRegex::fits(std::size_t haystack_size) const {
  if (haystack_size >= Starts::kNone) return false;
  std::uint64_t most = 0;
  for (std::uint32_t g = 0; g < prog_->groups; ++g)
    most += detail::AfterOutcomes::most_bytes(haystack_size, prog_->window[g], true);
  return most <= group_budget(haystack_size);
}

std::optional<AtomicRegex::Starts> AtomicRegex::starts(std::string_view haystack, const PositionSet* word_edges,
                                                        std::span<const PositionSet* const> caller_sets) const {
  return starts_kept(haystack, word_edges, caller_sets, false);
}

std::optional<AtomicRegex::Starts> AtomicRegex::starts_kept(std::string_view haystack, const PositionSet* word_edges,
                                                             std::span<const PositionSet* const> caller_sets,
                                                             bool least) const {
  if (haystack.size() >= Starts::kNone) return std::nullopt;
  Starts out;
  out.end.assign(haystack.size() + 1, Starts::kNone);
  out.pattern.assign(haystack.size() + 1, 0);
  const detail::AtomicProgram& p = *prog_;
  const bool done = detail::run_columns(
      p, haystack, word_edges, caller_sets, group_budget(haystack.size()), least,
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
                                        least,
                                        [&](std::size_t q, const std::vector<std::uint32_t>& col) {
                                          for (const std::uint32_t s : p.starts)
                                            if (col[s] != Starts::kNone) out[q] = true;
                                        });
  if (!done) return std::nullopt;
  return out;
}

}  // namespace vk::regex
