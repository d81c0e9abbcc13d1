#include "nfa.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "vk/unicode.hpp"

namespace vk::regex::detail {
namespace {

std::size_t encode_utf8(char32_t c, std::uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

// The states a character class compiles to, numbered from 0 (with its
// transitions and alternatives likewise), so that another compile of the same
// class appends a copy instead of building the byte automaton again: the
// Unicode classes (\\p{L}, \\w, negated classes) take thousands of
// sequences each and occur in hundreds of patterns.
struct ClassFragment {
  std::vector<NfaState> states;
  std::vector<Transition> transitions;
  std::vector<StateId> alts;
  StateId start = 0;       // the class's first state; its end state is state 0
  std::size_t memory = 0;  // what the compile added to Nfa::memory
  std::size_t footprint() const {
    return states.size() * sizeof(NfaState) + transitions.size() * sizeof(Transition) +
           alts.size() * sizeof(StateId);
  }
};

// Fragments shared by every compile in the process, bounded: once the
// fragments held reach the bound, further classes compile without a copy kept.
class ClassFragmentCache {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

  static std::string key_of(const ClassSet& cls, bool reverse) {
    std::string key(1, reverse ? 'r' : 'f');
    key.append(reinterpret_cast<const char*>(cls.ranges().data()), cls.ranges().size() * sizeof(ClassRange));
    return key;
  }
  std::shared_ptr<const ClassFragment> find(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = fragments_.find(key);
    return it == fragments_.end() ? nullptr : it->second;
  }
  void keep(std::string key, std::shared_ptr<const ClassFragment> fragment) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::size_t bytes = fragment->footprint() + key.size();
    if (held_ + bytes > kMaxBytes) return;
    if (fragments_.emplace(std::move(key), std::move(fragment)).second) held_ += bytes;
  }

 private:
  std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const ClassFragment>> fragments_;
  std::size_t held_ = 0;
};

ClassFragmentCache& class_fragments() {
  static ClassFragmentCache* cache = new ClassFragmentCache();  // never destroyed: compiles may run at exit
  return *cache;
}

// Classes cheap enough to build each time: a few ASCII ranges.
bool worth_sharing(const ClassSet& cls) {
  const auto& r = cls.ranges();
  return !r.empty() && (r.size() > 4 || r.back().hi >= 0x80);
}

class Compiler {
 public:
  Compiler(bool reverse, std::size_t limit) : reverse_(reverse), limit_(limit) { nfa_.reverse = reverse; }

  std::expected<Nfa, Error> run(const std::vector<const Hir*>& patterns) {
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      auto body = c(*patterns[p]);
      if (!body) return size_error();
      NfaState m;
      m.kind = NfaState::Kind::Match;
      m.pattern = static_cast<std::uint32_t>(p);
      if (reverse_) {
        StateId ms = add(m);
        patch(body->end, ms);
        nfa_.pattern_starts.push_back(body->start);
      } else {
        StateId s = add_capture(0);
        StateId e = add_capture(1);
        StateId ms = add(m);
        patch(s, body->start);
        patch(body->end, e);
        patch(e, ms);
        nfa_.pattern_starts.push_back(s);
      }
      if (failed_) return size_error();
    }
    if (nfa_.pattern_starts.size() == 1) {
      nfa_.start_anchored = nfa_.pattern_starts[0];
    } else {
      nfa_.start_anchored = add_union(nfa_.pattern_starts);
    }
    NfaState loop;
    loop.kind = NfaState::Kind::Range;
    loop.lo = 0;
    loop.hi = 0xFF;
    StateId l = add(loop);
    nfa_.start_unanchored = add_union({nfa_.start_anchored, l});
    nfa_.states[l].next = nfa_.start_unanchored;
    if (failed_) return size_error();
    resolve_empties();
    return std::move(nfa_);
  }

  std::uint32_t max_slots = 2;

 private:
  struct Ref {
    StateId start;
    StateId end;
  };

  std::unexpected<Error> size_error() const {
    Error e;
    e.kind = ErrorKind::SizeLimit;
    e.message = "Compiled regex exceeds size limit of " + std::to_string(limit_) + " bytes.";
    return std::unexpected(e);
  }

  StateId add(const NfaState& s) {
    nfa_.memory += sizeof(NfaState);
    if (nfa_.memory > limit_) failed_ = true;
    nfa_.states.push_back(s);
    if (s.kind == NfaState::Kind::Assert) nfa_.looks |= look_bit(s.look);
    return static_cast<StateId>(nfa_.states.size() - 1);
  }
  StateId add_empty() {
    NfaState s;
    s.kind = NfaState::Kind::Empty;
    return add(s);
  }
  StateId add_capture(std::uint32_t slot) {
    NfaState s;
    s.kind = NfaState::Kind::Capture;
    s.slot = slot;
    max_slots = std::max(max_slots, slot + 1);
    return add(s);
  }
  StateId add_union(const std::vector<StateId>& alts) {
    NfaState s;
    s.kind = NfaState::Kind::Union;
    s.first = static_cast<std::uint32_t>(nfa_.alts.size());
    s.count = static_cast<std::uint32_t>(alts.size());
    nfa_.alts.insert(nfa_.alts.end(), alts.begin(), alts.end());
    nfa_.memory += alts.size() * sizeof(StateId);
    return add(s);
  }
  StateId add_range(std::uint8_t lo, std::uint8_t hi, StateId next) {
    NfaState s;
    s.kind = NfaState::Kind::Range;
    s.lo = lo;
    s.hi = hi;
    s.next = next;
    return add(s);
  }
  StateId add_sparse(const std::vector<Transition>& ts) {
    NfaState s;
    s.kind = NfaState::Kind::Sparse;
    s.first = static_cast<std::uint32_t>(nfa_.transitions.size());
    s.count = static_cast<std::uint32_t>(ts.size());
    nfa_.transitions.insert(nfa_.transitions.end(), ts.begin(), ts.end());
    nfa_.memory += ts.size() * sizeof(Transition);
    return add(s);
  }

  void patch(StateId from, StateId to) {
    NfaState& s = nfa_.states[from];
    switch (s.kind) {
      case NfaState::Kind::Empty:
      case NfaState::Kind::Range:
      case NfaState::Kind::Assert:
      case NfaState::Kind::Capture: s.next = to; break;
      default: break;  // fragments never end in other kinds
    }
  }

  // A node being compiled: its HIR and the state kept between its children.
  struct Frame {
    const Hir* h = nullptr;
    std::uint32_t children = 0;  // children requested so far
    std::optional<Ref> whole;    // Concat, Repeat: the sequence so far
    std::vector<Ref> refs;       // Alternate: compiled branches
    StateId state = 0;           // Capture: opening state; Repeat: shared end
    bool has_state = false;
  };

  // Compiles `root`. Nodes wait on a heap stack while their children
  // compile, so the nesting depth does not reach the call stack. States are
  // added in the order of a recursive descent.
  std::optional<Ref> c(const Hir& root) {
    std::vector<Frame> stack;
    stack.emplace_back().h = &root;
    std::optional<Ref> result;  // of the node finished last
    while (true) {
      if (failed_) return std::nullopt;
      const Hir* child = nullptr;
      std::optional<Ref> done;
      if (!step(stack.back(), result ? &*result : nullptr, child, done)) return std::nullopt;
      result.reset();
      if (child) {
        stack.emplace_back().h = child;
        continue;
      }
      stack.pop_back();
      if (stack.empty()) return done;
      result = done;
    }
  }

  // Advances `f` by one child: `in` is the result of the child it asked for
  // last (null on the first visit). Either names the next child to compile
  // or sets `done`. Returns false when the size limit was hit.
  bool step(Frame& f, const Ref* in, const Hir*& child, std::optional<Ref>& done) {
    const Hir& h = *f.h;
    auto append = [&f, this](Ref r) {
      if (!f.whole) {
        f.whole = r;
      } else {
        patch(f.whole->end, r.start);
        f.whole->end = r.end;
      }
    };
    auto empty = [&]() {
      StateId s = add_empty();
      done = Ref{s, s};
    };
    switch (h.kind) {
      case Hir::Kind::Empty: empty(); return true;
      case Hir::Kind::Literal: {
        std::uint8_t buf[4];
        std::size_t n = encode_utf8(h.literal, buf);
        if (reverse_) std::reverse(buf, buf + n);
        StateId first = add_range(buf[0], buf[0], 0);
        StateId prev = first;
        for (std::size_t i = 1; i < n; ++i) {
          StateId s = add_range(buf[i], buf[i], 0);
          patch(prev, s);
          prev = s;
        }
        done = Ref{first, prev};
        return true;
      }
      case Hir::Kind::Class:
        done = compile_class(h.cls);
        return done.has_value();
      case Hir::Kind::Assertion: {
        NfaState s;
        s.kind = NfaState::Kind::Assert;
        s.look = reverse_ ? reversed(h.look) : h.look;
        s.slot = h.set_index;
        StateId id = add(s);
        done = Ref{id, id};
        return true;
      }
      case Hir::Kind::Atomic:
        // No automaton keeps an atomic group's first way (AtomicRegex runs
        // them); Regex::compile refuses Options::atomic_groups before this.
        failed_ = true;
        return false;
      case Hir::Kind::Capture:
        if (!in) {
          if (!reverse_) f.state = add_capture(2 * h.capture_index);
          child = h.subs[0].get();
          return true;
        }
        if (reverse_) {
          done = *in;
        } else {
          StateId e = add_capture(2 * h.capture_index + 1);
          patch(f.state, in->start);
          patch(in->end, e);
          done = Ref{f.state, e};
        }
        return true;
      case Hir::Kind::Concat: {
        if (in) append(*in);
        const std::size_t n = h.subs.size();
        if (f.children < n) {
          child = (reverse_ ? h.subs[n - 1 - f.children] : h.subs[f.children]).get();
          ++f.children;
          return true;
        }
        if (!f.whole) {
          empty();
        } else {
          done = f.whole;
        }
        return true;
      }
      case Hir::Kind::Alternate: {
        if (in) f.refs.push_back(*in);
        if (f.children < h.subs.size()) {
          child = h.subs[f.children++].get();
          return true;
        }
        StateId end = add_empty();
        std::vector<StateId> starts;
        for (const Ref& r : f.refs) {
          starts.push_back(r.start);
          patch(r.end, end);
        }
        done = Ref{add_union(starts), end};
        return true;
      }
      case Hir::Kind::Repeat: return step_repeat(f, in, child, done, append);
    }
    return false;
  }

  // Repeat: x* is a loop around one copy; otherwise `min` mandatory copies
  // (the last one looping for x{n,}), then optional copies that may each
  // leave for a shared end.
  template <class Append>
  bool step_repeat(Frame& f, const Ref* in, const Hir*& child, std::optional<Ref>& done, Append& append) {
    const Hir& h = *f.h;
    const Hir* sub = h.subs[0].get();
    auto loop_union = [&](Ref body, StateId end) {
      return add_union(h.greedy ? std::vector<StateId>{body.start, end} : std::vector<StateId>{end, body.start});
    };
    if (h.max == 0) {
      StateId s = add_empty();
      done = Ref{s, s};
      return true;
    }
    if (h.min == 0 && h.max == kUnbounded) {
      if (!in) {
        f.state = add_empty();
        child = sub;
        return true;
      }
      StateId u = loop_union(*in, f.state);
      patch(in->end, u);
      done = Ref{u, f.state};
      return true;
    }
    const std::uint32_t mandatory = h.max == kUnbounded ? h.min - 1 : h.min;
    if (in) {
      const std::uint32_t copy = f.children - 1;
      if (copy < mandatory) {
        append(*in);
      } else if (h.max == kUnbounded) {
        // The last mandatory copy loops back on itself: x+.
        StateId end = add_empty();
        StateId u = loop_union(*in, end);
        patch(in->end, u);
        append(Ref{in->start, end});
        done = f.whole;
        return true;
      } else {
        StateId u = loop_union(*in, f.state);
        append(Ref{u, in->end});
        if (failed_) return false;
      }
    }
    if (f.children < mandatory || (h.max == kUnbounded && f.children == mandatory)) {
      child = sub;
      ++f.children;
      return true;
    }
    if (h.max != kUnbounded && h.max > h.min) {
      // Optional copies: each may continue to the next or leave for `end`.
      if (!f.has_state) {
        f.state = add_empty();
        f.has_state = true;
      }
      if (f.children < h.max) {
        child = sub;
        ++f.children;
        return true;
      }
      patch(f.whole->end, f.state);
      f.whole->end = f.state;
    }
    if (!f.whole) {
      StateId s = add_empty();
      done = Ref{s, s};
      return true;
    }
    done = f.whole;
    return true;
  }

  // Character class as a UTF-8 byte automaton. The encodings form a trie
  // (forward: leading bytes first; reverse: last bytes first) whose nodes are
  // shared bottom-up when their transitions are identical.
  std::optional<Ref> compile_class(const ClassSet& cls) {
    if (!worth_sharing(cls)) return build_class(cls);
    std::string key = ClassFragmentCache::key_of(cls, reverse_);
    if (auto fragment = class_fragments().find(key)) return append_fragment(*fragment);
    const auto base = static_cast<StateId>(nfa_.states.size());
    const std::size_t tbase = nfa_.transitions.size();
    const std::size_t abase = nfa_.alts.size();
    const std::size_t memory = nfa_.memory;
    auto ref = build_class(cls);
    if (!ref || failed_) return ref;
    auto fragment = std::make_shared<ClassFragment>();
    fragment->memory = nfa_.memory - memory;
    fragment->states.assign(nfa_.states.begin() + base, nfa_.states.end());
    fragment->transitions.assign(nfa_.transitions.begin() + static_cast<std::ptrdiff_t>(tbase), nfa_.transitions.end());
    fragment->alts.assign(nfa_.alts.begin() + static_cast<std::ptrdiff_t>(abase), nfa_.alts.end());
    shift(fragment->states, fragment->transitions, fragment->alts, 0 - base, static_cast<std::uint32_t>(0 - tbase),
          static_cast<std::uint32_t>(0 - abase));
    // build_class adds the end state first.
    if (ref->end != base) return ref;
    fragment->start = ref->start - base;
    class_fragments().keep(std::move(key), std::move(fragment));
    return ref;
  }

  // Adds `by` to every state number of a fragment's states, transitions and
  // alternatives, and `tby` / `aby` to its indexes into the transitions and
  // alternatives (unsigned wrap-around moves them down as well as up).
  static void shift(std::span<NfaState> states, std::span<Transition> transitions, std::span<StateId> alts, StateId by,
                    std::uint32_t tby, std::uint32_t aby) {
    for (NfaState& s : states) {
      switch (s.kind) {
        case NfaState::Kind::Range: s.next += by; break;
        case NfaState::Kind::Sparse: s.first += tby; break;
        case NfaState::Kind::Union: s.first += aby; break;
        default: break;  // the end state (Empty, not yet patched) and Fail hold no numbers
      }
    }
    for (Transition& t : transitions) t.next += by;
    for (StateId& a : alts) a += by;
  }

  std::optional<Ref> append_fragment(const ClassFragment& f) {
    const auto base = static_cast<StateId>(nfa_.states.size());
    const std::size_t tbase = nfa_.transitions.size();
    const std::size_t abase = nfa_.alts.size();
    nfa_.states.insert(nfa_.states.end(), f.states.begin(), f.states.end());
    nfa_.transitions.insert(nfa_.transitions.end(), f.transitions.begin(), f.transitions.end());
    nfa_.alts.insert(nfa_.alts.end(), f.alts.begin(), f.alts.end());
    shift(std::span(nfa_.states).subspan(base), std::span(nfa_.transitions).subspan(tbase),
          std::span(nfa_.alts).subspan(abase), base, static_cast<std::uint32_t>(tbase), static_cast<std::uint32_t>(abase));
    nfa_.memory += f.memory;
    if (nfa_.memory > limit_) failed_ = true;
    if (failed_) return std::nullopt;
    return Ref{base + f.start, base};
  }

  std::optional<Ref> build_class(const ClassSet& cls) {
    StateId end = add_empty();
    std::vector<Utf8Sequence> seqs;
    for (const ClassRange& r : cls.ranges()) utf8_sequences(r.lo, r.hi, seqs);
    if (seqs.empty()) {
      NfaState f;
      f.kind = NfaState::Kind::Fail;
      return Ref{add(f), end};
    }
    struct Edge {
      std::uint8_t lo, hi;
      bool terminal;
      std::uint32_t child;
    };
    std::vector<std::vector<Edge>> nodes(1);
    for (Utf8Sequence s : seqs) {
      if (reverse_) {
        std::reverse(s.lo, s.lo + s.len);
        std::reverse(s.hi, s.hi + s.len);
      }
      std::uint32_t node = 0;
      for (std::uint8_t i = 0; i < s.len; ++i) {
        bool terminal = i + 1 == s.len;
        auto& edges = nodes[node];
        auto it = std::find_if(edges.begin(), edges.end(), [&](const Edge& e) {
          return e.lo == s.lo[i] && e.hi == s.hi[i] && e.terminal == terminal;
        });
        if (it != edges.end()) {
          node = it->child;
          continue;
        }
        std::uint32_t child = 0;
        if (!terminal) {
          child = static_cast<std::uint32_t>(nodes.size());
          nodes.emplace_back();
        }
        nodes[node].push_back({s.lo[i], s.hi[i], terminal, child});
        node = child;
      }
    }
    std::map<std::vector<std::uint64_t>, StateId> memo;
    // Depth is at most 4, so recursion is bounded.
    auto build = [&](auto&& self, std::uint32_t node) -> StateId {
      std::vector<Transition> ts;
      for (const Edge& e : nodes[node]) {
        StateId target = e.terminal ? end : self(self, e.child);
        ts.push_back({e.lo, e.hi, target});
      }
      std::sort(ts.begin(), ts.end(), [](const Transition& a, const Transition& b) {
        return a.lo < b.lo || (a.lo == b.lo && a.hi < b.hi);
      });
      std::vector<std::uint64_t> key;
      for (const Transition& t : ts) key.push_back((std::uint64_t{t.lo} << 40) | (std::uint64_t{t.hi} << 32) | t.next);
      if (auto it = memo.find(key); it != memo.end()) return it->second;
      StateId id;
      bool disjoint = true;
      for (std::size_t i = 1; i < ts.size(); ++i)
        if (ts[i].lo <= ts[i - 1].hi) disjoint = false;
      if (ts.size() == 1) {
        id = add_range(ts[0].lo, ts[0].hi, ts[0].next);
      } else if (disjoint) {
        id = add_sparse(ts);
      } else {
        std::vector<StateId> alts;
        for (const Transition& t : ts) alts.push_back(add_range(t.lo, t.hi, t.next));
        id = add_union(alts);
        nfa_.states[id].slot = NfaState::kRangeLeaves;
      }
      memo.emplace(std::move(key), id);
      return id;
    };
    StateId start = build(build, 0);
    if (failed_) return std::nullopt;
    return Ref{start, end};
  }

  // Replaces every reference to an Empty state by the first non-Empty state
  // of its chain. Chains are acyclic (every loop passes through a Union);
  // each chain is walked once.
  void resolve_empties() {
    const std::size_t n = nfa_.states.size();
    std::vector<StateId> target(n, kUnresolved);
    std::vector<StateId> chain;
    auto resolve = [&](StateId id) {
      chain.clear();
      while (nfa_.states[id].kind == NfaState::Kind::Empty && target[id] == kUnresolved &&
             chain.size() <= n) {
        chain.push_back(id);
        id = nfa_.states[id].next;
      }
      StateId end = nfa_.states[id].kind == NfaState::Kind::Empty ? target[id] : id;
      if (end == kUnresolved) end = id;
      for (StateId c : chain) target[c] = end;
      return end;
    };
    for (NfaState& s : nfa_.states) {
      switch (s.kind) {
        case NfaState::Kind::Range:
        case NfaState::Kind::Assert:
        case NfaState::Kind::Capture: s.next = resolve(s.next); break;
        default: break;
      }
    }
    for (StateId& a : nfa_.alts) a = resolve(a);
    for (Transition& t : nfa_.transitions) t.next = resolve(t.next);
    for (StateId& p : nfa_.pattern_starts) p = resolve(p);
    nfa_.start_anchored = resolve(nfa_.start_anchored);
    nfa_.start_unanchored = resolve(nfa_.start_unanchored);
  }

  static constexpr StateId kUnresolved = 0xFFFFFFFFu;
  Nfa nfa_;
  bool reverse_;
  std::size_t limit_;
  bool failed_ = false;
};

}  // namespace

void utf8_sequences(char32_t lo, char32_t hi, std::vector<Utf8Sequence>& out) {
  if (lo > hi) return;
  hi = std::min<char32_t>(hi, 0x10FFFF);
  struct R {
    char32_t lo, hi;
  };
  std::vector<R> stack;
  // Surrogates have no UTF-8 encoding.
  if (lo <= 0xDFFF && hi >= 0xD800) {
    if (hi > 0xDFFF) stack.push_back({0xE000, hi});
    if (lo < 0xD800) stack.push_back({lo, 0xD7FF});
  } else {
    stack.push_back({lo, hi});
  }
  while (!stack.empty()) {
    R r = stack.back();
    stack.pop_back();
    bool split = true;
    while (split) {
      split = false;
      // Split where the encoded length changes.
      for (char32_t max : {char32_t{0x7F}, char32_t{0x7FF}, char32_t{0xFFFF}}) {
        if (r.lo <= max && max < r.hi) {
          stack.push_back({max + 1, r.hi});
          r.hi = max;
          split = true;
          break;
        }
      }
      if (split) continue;
      if (r.hi <= 0x7F) break;
      // Split until every continuation byte position spans a full or aligned range.
      for (int i = 1; i < 4; ++i) {
        char32_t m = (char32_t{1} << (6 * i)) - 1;
        if ((r.lo & ~m) != (r.hi & ~m)) {
          if ((r.lo & m) != 0) {
            stack.push_back({(r.lo | m) + 1, r.hi});
            r.hi = r.lo | m;
            split = true;
            break;
          }
          if ((r.hi & m) != m) {
            stack.push_back({r.hi & ~m, r.hi});
            r.hi = (r.hi & ~m) - 1;
            split = true;
            break;
          }
        }
      }
    }
    Utf8Sequence s;
    std::uint8_t a[4], b[4];
    std::size_t n = encode_utf8(r.lo, a);
    encode_utf8(r.hi, b);
    s.len = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      s.lo[i] = a[i];
      s.hi[i] = b[i];
    }
    out.push_back(s);
  }
}

std::expected<Nfa, Error> compile_nfa(const std::vector<const Hir*>& patterns, bool reverse, std::size_t size_limit) {
  Compiler c(reverse, size_limit);
  auto nfa = c.run(patterns);
  if (!nfa) return nfa;
  nfa->max_slots = c.max_slots + (c.max_slots % 2);
  // The vectors grew by doubling while the classes were compiled; the NFA is
  // kept for the life of its regex (the rows of a prepared search keep every
  // one they compiled), so the unused half of each goes now.
  nfa->states.shrink_to_fit();
  nfa->transitions.shrink_to_fit();
  nfa->alts.shrink_to_fit();
  return nfa;
}

std::string Nfa::dump() const {
  std::string out;
  char buf[96];
  for (std::size_t i = 0; i < states.size(); ++i) {
    const NfaState& s = states[i];
    switch (s.kind) {
      case NfaState::Kind::Range:
        std::snprintf(buf, sizeof buf, "%zu: %02X-%02X => %u\n", i, s.lo, s.hi, s.next);
        out += buf;
        break;
      case NfaState::Kind::Sparse:
        std::snprintf(buf, sizeof buf, "%zu: sparse(", i);
        out += buf;
        for (std::uint32_t k = 0; k < s.count; ++k) {
          const Transition& t = transitions[s.first + k];
          std::snprintf(buf, sizeof buf, "%s%02X-%02X => %u", k ? ", " : "", t.lo, t.hi, t.next);
          out += buf;
        }
        out += ")\n";
        break;
      case NfaState::Kind::Union:
        std::snprintf(buf, sizeof buf, "%zu: union(", i);
        out += buf;
        for (std::uint32_t k = 0; k < s.count; ++k) {
          std::snprintf(buf, sizeof buf, "%s%u", k ? ", " : "", alts[s.first + k]);
          out += buf;
        }
        out += ")\n";
        break;
      case NfaState::Kind::Assert:
        std::snprintf(buf, sizeof buf, "%zu: %s => %u\n", i, look_name(s.look), s.next);
        out += buf;
        break;
      case NfaState::Kind::Capture:
        std::snprintf(buf, sizeof buf, "%zu: capture(slot %u) => %u\n", i, s.slot, s.next);
        out += buf;
        break;
      case NfaState::Kind::Match:
        std::snprintf(buf, sizeof buf, "%zu: match(%u)\n", i, s.pattern);
        out += buf;
        break;
      case NfaState::Kind::Fail:
        std::snprintf(buf, sizeof buf, "%zu: fail\n", i);
        out += buf;
        break;
      case NfaState::Kind::Empty: break;  // unreachable after resolution
    }
  }
  std::snprintf(buf, sizeof buf, "start anchored %u, unanchored %u\n", start_anchored, start_unanchored);
  out += buf;
  return out;
}

}  // namespace vk::regex::detail
