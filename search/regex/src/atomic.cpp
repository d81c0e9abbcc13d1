#include "vk/search/regex/atomic.hpp"

#include <array>
#include <limits>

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
    Enter,   // an atomic group: its body from `next`, then `alt` at the body's first end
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

class Builder {
 public:
  Builder(AtomicProgram& p, std::size_t limit) : p_(p), limit_(limit) {}

  // The state that matches `h` and goes on to `next`, or nullopt past the
  // size limit or at a refused repetition (error() tells which).
  std::optional<std::uint32_t> build(const Hir& h, std::uint32_t next) {
    if (error_) return std::nullopt;
    switch (h.kind) {
      case Hir::Kind::Empty: return next;
      case Hir::Kind::Literal: {
        ClassSet one;
        one.add(h.literal, h.literal);
        return add_char(std::move(one), next);
      }
      case Hir::Kind::Class: return add_char(h.cls, next);
      case Hir::Kind::Assertion: {
        AtomicInst s;
        s.op = AtomicInst::Op::Assert;
        s.look = h.look;
        s.slot = h.set_index;
        s.next = next;
        return add(s);
      }
      case Hir::Kind::Capture: return build(*h.subs[0], next);
      case Hir::Kind::Concat:
        for (std::size_t i = h.subs.size(); i-- > 0;) {
          auto s = build(*h.subs[i], next);
          if (!s) return std::nullopt;
          next = *s;
        }
        return next;
      case Hir::Kind::Alternate: {
        std::vector<std::uint32_t> ways;
        for (const HirPtr& sub : h.subs) {
          auto s = build(*sub, next);
          if (!s) return std::nullopt;
          ways.push_back(*s);
        }
        std::uint32_t way = ways.back();
        for (std::size_t i = ways.size() - 1; i-- > 0;) {
          auto s = split(ways[i], way);
          if (!s) return std::nullopt;
          way = *s;
        }
        return way;
      }
      case Hir::Kind::Repeat: return repeat(h, next);
      case Hir::Kind::Atomic: {
        AtomicInst exit;
        auto end = add(exit);
        if (!end) return std::nullopt;
        auto body = build(*h.subs[0], *end);
        if (!body) return std::nullopt;
        AtomicInst s;
        s.op = AtomicInst::Op::Enter;
        s.next = *body;
        s.alt = next;
        s.slot = p_.groups++;
        s.cls = nullable(*h.subs[0]) ? 1 : 0;
        return add(s);
      }
    }
    return std::nullopt;
  }

  std::optional<Error> error() const { return error_; }

 private:
  std::optional<std::uint32_t> repeat(const Hir& h, std::uint32_t next) {
    const Hir& sub = *h.subs[0];
    std::uint32_t tail = next;
    if (h.max == kUnbounded) {
      if (nullable(sub)) {
        Error e;
        e.kind = ErrorKind::Unsupported;
        e.message = "an unbounded repetition of what may match empty is not supported with atomic groups";
        error_ = e;
        return std::nullopt;
      }
      // The loop's choice comes first; its body leads back to it.
      auto loop = split(0, 0);
      if (!loop) return std::nullopt;
      auto body = build(sub, *loop);
      if (!body) return std::nullopt;
      p_.insts[*loop].next = h.greedy ? *body : next;
      p_.insts[*loop].alt = h.greedy ? next : *body;
      tail = *loop;
    } else {
      // Optional copies, the first of them around the others.
      for (std::uint32_t k = h.min; k < h.max; ++k) {
        auto body = build(sub, tail);
        if (!body) return std::nullopt;
        auto s = h.greedy ? split(*body, next) : split(next, *body);
        if (!s) return std::nullopt;
        tail = *s;
      }
    }
    for (std::uint32_t k = 0; k < h.min; ++k) {
      auto s = build(sub, tail);
      if (!s) return std::nullopt;
      tail = *s;
    }
    return tail;
  }

  std::optional<std::uint32_t> split(std::uint32_t first, std::uint32_t second) {
    AtomicInst s;
    s.op = AtomicInst::Op::Split;
    s.next = first;
    s.alt = second;
    return add(s);
  }

  std::optional<std::uint32_t> add_char(ClassSet cls, std::uint32_t next) {
    AtomicInst s;
    s.op = AtomicInst::Op::Char;
    s.cls = static_cast<std::uint32_t>(p_.classes.size());
    s.next = next;
    memory_ += cls.ranges().size() * sizeof(ClassRange);
    p_.classes.push_back(std::move(cls));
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
// unbounded loop leads back, and its body reads something).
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

// Calls `at_start(q, column)` for every offset q from the haystack's end
// down to 0 with the outcome of every state from q (kNone: none).
template <typename AtStart>
void run_columns(const AtomicProgram& p, std::string_view h, const PositionSet* edges,
                 std::span<const PositionSet* const> sets, AtStart&& at_start) {
  const std::size_t n = h.size();
  const std::size_t states = p.insts.size();
  // Outcomes at q .. q + 4 (a character is at most 4 bytes), by q % 5.
  std::array<std::vector<std::uint32_t>, 5> ring;
  for (auto& c : ring) c.assign(states, kNone);
  // The outcome of the state after each atomic group, at every offset.
  std::vector<std::vector<std::uint32_t>> after(p.groups, std::vector<std::uint32_t>(n + 1, kNone));
  for (std::size_t q = n + 1; q-- > 0;) {
    std::vector<std::uint32_t>& col = ring[q % 5];
    std::optional<vk::unicode::Decoded> ch;
    if (q < n) ch = vk::unicode::decode_utf8(h, q);
    const auto here = static_cast<std::uint32_t>(q);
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
        case AtomicInst::Op::Split:
          v = col[s.next];
          if (v == kNone) v = col[s.alt];
          break;
        case AtomicInst::Op::Enter: {
          const std::uint32_t body_end = col[s.next];
          if (body_end == here) {
            v = col[s.alt];
          } else if (body_end != kNone) {
            v = after[s.slot][body_end];
          }
          break;
        }
        case AtomicInst::Op::Exit: v = here; break;
      }
      col[id] = v;
    }
    for (const std::uint32_t id : p.order) {
      const AtomicInst& s = p.insts[id];
      if (s.op == AtomicInst::Op::Enter) after[s.slot][q] = col[s.alt];
    }
    at_start(q, col);
  }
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
    auto start = b.build(*(*parsed)[i].hir, static_cast<std::uint32_t>(prog->insts.size() - 1));
    if (!start) {
      Error e = *b.error();
      e.pattern = i;
      e.in_set = true;
      return std::unexpected(std::move(e));
    }
    prog->starts.push_back(*start);
  }
  if (!order_states(*prog)) {
    Error e;
    e.kind = ErrorKind::Unsupported;
    e.message = "a loop that may match empty is not supported with atomic groups";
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

bool AtomicRegex::fits(std::size_t haystack_size) const {
  if (haystack_size >= Starts::kNone) return false;
  const std::uint64_t offsets = static_cast<std::uint64_t>(haystack_size) + 1;
  return std::uint64_t{prog_->groups} * offsets * sizeof(std::uint32_t) <=
         kMaxGroupBytes + kGroupBytesPerOffset * offsets;
}

std::optional<AtomicRegex::Starts> AtomicRegex::starts(std::string_view haystack, const PositionSet* word_edges,
                                                        std::span<const PositionSet* const> caller_sets) const {
  if (!fits(haystack.size())) return std::nullopt;
  Starts out;
  out.end.assign(haystack.size() + 1, Starts::kNone);
  out.pattern.assign(haystack.size() + 1, 0);
  const detail::AtomicProgram& p = *prog_;
  detail::run_columns(p, haystack, word_edges, caller_sets, [&](std::size_t q, const std::vector<std::uint32_t>& col) {
    if (q < haystack.size() && !vk::unicode::is_char_boundary(haystack, q)) return;
    for (std::size_t k = 0; k < p.starts.size(); ++k) {
      if (col[p.starts[k]] == Starts::kNone) continue;
      out.end[q] = col[p.starts[k]];
      out.pattern[q] = static_cast<std::uint32_t>(k);
      return;
    }
  });
  return out;
}

std::optional<Match> AtomicRegex::Starts::first_from(std::size_t from) const {
  for (std::size_t q = from; q < end.size(); ++q)
    if (end[q] != kNone) return Match{pattern[q], q, end[q]};
  return std::nullopt;
}

std::optional<std::vector<bool>> AtomicRegex::match_starts(std::string_view haystack, const PositionSet* word_edges,
                                                           std::span<const PositionSet* const> caller_sets) const {
  if (!fits(haystack.size())) return std::nullopt;
  std::vector<bool> out(haystack.size() + 1, false);
  const detail::AtomicProgram& p = *prog_;
  detail::run_columns(p, haystack, word_edges, caller_sets, [&](std::size_t q, const std::vector<std::uint32_t>& col) {
    for (const std::uint32_t s : p.starts)
      if (col[s] != Starts::kNone) out[q] = true;
  });
  return out;
}

}  // namespace vk::regex
