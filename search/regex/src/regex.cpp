// The public regex: compilation into a Program (forward and reverse NFAs,
// their lazy DFAs, a literal prefilter), or a Program over a restored dense
// DFA pair, and the search strategy over it.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>

#include "backtrack.hpp"
#include "dense_dfa.hpp"
#include "hir.hpp"
#include "lazy_dfa.hpp"
#include "nfa.hpp"
#include "pikevm.hpp"
#include "vk/errors/debug_check.hpp"
#include "vk/search/regex.hpp"
#include "vk/unicode.hpp"

namespace vk::regex {
namespace detail {

struct Program {
  Options options;
  std::uint32_t pattern_count = 0;
  // Empty for a dense regex, whose patterns have group 0 only.
  std::vector<std::vector<std::string>> group_names;
  // A dense regex has these two and no NFAs; it searches without a cache.
  std::shared_ptr<const DenseTables> dense_fwd;
  std::shared_ptr<const DenseTables> dense_rev;
  Nfa fwd;
  Nfa rev;
  std::optional<LazyDfa> dfa_fwd;
  std::optional<LazyDfa> dfa_rev;
  // The same DFAs reading the caller's word edges (Input::word_edges), when
  // the patterns hold a Unicode \b or \B.
  std::optional<LazyDfa> dfa_fwd_edges;
  std::optional<LazyDfa> dfa_rev_edges;
  std::optional<Prefilter> prefilter;
  bool use_dfa = false;
  // Regex::max_match_len.
  std::optional<std::size_t> max_len;
};

struct Cache {
  PikeCache pike;
  DfaCache fwd;
  DfaCache rev;
  DfaCache fwd_edges;
  DfaCache rev_edges;
  BacktrackCache backtrack;
  std::vector<std::size_t> slots;
};

// Search caches of one regex. Searches take a cache and give it back, so
// concurrent searches never share mutable state. One cache, the slot, is
// taken without locking by whichever search finds it free, and another,
// the iteration slot, by whichever iterator finds it free (a text's
// searches make many short iterations, each of which would otherwise lock
// the list twice); searches and iterators that overlap them (other
// threads, nested uses) take caches from a locked free list. The slots are
// not tied to a thread: the engines' worker threads are new on every call,
// and a cache kept for a thread that has ended would hold its memory with
// no search left to use it.
struct CachePool {
  // Set while a search holds the slot; whoever sets it owns `slot` until it
  // clears it.
  std::atomic<bool> slot_busy{false};
  std::unique_ptr<Cache> slot;
  // The same for iterators, which never take `slot` (see MatchIter::State).
  std::atomic<bool> iteration_busy{false};
  std::unique_ptr<Cache> iteration_slot;
  std::mutex mu;
  std::vector<std::unique_ptr<Cache>> free;

  // Returns a cache, the slot only when `allow_slot`; `from_slot` tells
  // put() where it came from.
  Cache* get(bool allow_slot, bool& from_slot) {
    bool expected = false;
    from_slot = allow_slot && !slot_busy.load(std::memory_order_relaxed) &&
                slot_busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
    if (from_slot) {
      if (!slot) slot = std::make_unique<Cache>();
      return slot.get();
    }
    {
      std::lock_guard<std::mutex> lock(mu);
      if (!free.empty()) {
        Cache* c = free.back().release();
        free.pop_back();
        return c;
      }
    }
    return new Cache();
  }
  // An iterator's cache: the iteration slot when it is free, else one of
  // the list; `from_slot` tells put_iteration() where it came from.
  Cache* get_iteration(bool& from_slot) {
    bool expected = false;
    from_slot = !iteration_busy.load(std::memory_order_relaxed) &&
                iteration_busy.compare_exchange_strong(expected, true, std::memory_order_acquire);
    if (!from_slot) return get(false, from_slot);
    if (!iteration_slot) iteration_slot = std::make_unique<Cache>();
    return iteration_slot.get();
  }
  void put_iteration(Cache* c, bool from_slot) {
    if (from_slot) {
      iteration_busy.store(false, std::memory_order_release);
      return;
    }
    put(c, false);
  }
  void put(Cache* c, bool from_slot) {
    if (from_slot) {
      slot_busy.store(false, std::memory_order_release);
      return;
    }
    std::unique_ptr<Cache> holder(c);
    std::lock_guard<std::mutex> lock(mu);
    free.push_back(std::move(holder));
  }
};

namespace {

class CacheLease {
 public:
  explicit CacheLease(CachePool& pool) : pool_(pool), cache_(pool.get(true, from_slot_)) {}
  ~CacheLease() { pool_.put(cache_, from_slot_); }
  CacheLease(const CacheLease&) = delete;
  CacheLease& operator=(const CacheLease&) = delete;
  Cache& operator*() { return *cache_; }

 private:
  CachePool& pool_;
  bool from_slot_ = false;
  Cache* cache_;
};

void append_utf8(std::string& out, char32_t c) { vk::unicode::append_utf8(out, c); }

// The literal every match of `root` starts with (possibly empty). Assertions
// are zero-width and do not break the literal. Walks the tree in order with
// a heap stack; a null entry marks where the literal ends.
void literal_prefix(const Hir& root, std::string& out, bool& stop) {
  std::vector<const Hir*> todo{&root};
  while (!stop && !todo.empty()) {
    const Hir* h = todo.back();
    todo.pop_back();
    if (!h) {
      stop = true;
      break;
    }
    switch (h->kind) {
      case Hir::Kind::Literal: append_utf8(out, h->literal); break;
      case Hir::Kind::Class:
        if (h->cls.ranges().size() == 1 && h->cls.ranges()[0].lo == h->cls.ranges()[0].hi) {
          append_utf8(out, h->cls.ranges()[0].lo);
        } else {
          stop = true;
        }
        break;
      case Hir::Kind::Empty:
      case Hir::Kind::Assertion: break;
      case Hir::Kind::Capture:
      case Hir::Kind::Atomic: todo.push_back(h->subs[0].get()); break;
      case Hir::Kind::Concat:
        for (auto it = h->subs.rbegin(); it != h->subs.rend(); ++it) todo.push_back(it->get());
        break;
      case Hir::Kind::Repeat:
        // Only the first copy is certain to be there.
        todo.push_back(nullptr);
        if (h->min >= 1) todo.push_back(h->subs[0].get());
        break;
      case Hir::Kind::Alternate: stop = true; break;
    }
  }
}

// The most bytes a match of `root` can span, or nullopt when unbounded.
// Walks the tree with a heap stack (the tree may be deep): each node's
// bound is found after its children's, which wait on `done`.
std::optional<std::size_t> max_len_of(const Hir& root) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Frame {
    const Hir* h;
    bool expanded;
  };
  std::vector<Frame> todo{{&root, false}};
  std::vector<std::size_t> done;  // bounds of finished nodes, kNone: unbounded
  auto add = [&](std::size_t a, std::size_t b) { return a == kNone || b == kNone ? kNone : a + b; };
  while (!todo.empty()) {
    Frame f = todo.back();
    todo.pop_back();
    const Hir& h = *f.h;
    if (!f.expanded && !h.subs.empty()) {
      todo.push_back({&h, true});
      for (const HirPtr& sub : h.subs) todo.push_back({sub.get(), false});
      continue;
    }
    std::size_t bound = 0;
    switch (h.kind) {
      case Hir::Kind::Empty:
      case Hir::Kind::Assertion: break;
      case Hir::Kind::Literal: bound = vk::unicode::utf8_length(h.literal); break;
      case Hir::Kind::Class:
        bound = h.cls.empty() ? 0 : vk::unicode::utf8_length(h.cls.ranges().back().hi);
        break;
      case Hir::Kind::Capture:
      case Hir::Kind::Atomic:
      case Hir::Kind::Repeat:
      case Hir::Kind::Concat:
      case Hir::Kind::Alternate: {
        // The children's bounds are the last subs.size() entries.
        const std::size_t n = h.subs.size();
        for (std::size_t i = done.size() - n; i < done.size(); ++i) {
          if (h.kind == Hir::Kind::Alternate) {
            bound = bound == kNone || done[i] == kNone ? kNone : std::max(bound, done[i]);
          } else {
            bound = add(bound, done[i]);
          }
        }
        done.resize(done.size() - n);
        if (h.kind == Hir::Kind::Repeat && bound != 0) {
          if (h.max == kUnbounded) {
            bound = kNone;
          } else if (bound != kNone) {
            bound = bound > kNone / std::max<std::size_t>(h.max, 1) ? kNone : bound * h.max;
          }
        }
        break;
      }
    }
    done.push_back(bound);
  }
  if (done.back() == kNone) return std::nullopt;
  return done.back();
}

std::uint32_t start_mode(const Input& in) {
  switch (in.anchored) {
    case Anchored::No: return LazyDfa::kUnanchored;
    case Anchored::Yes: return LazyDfa::kAnchored;
    case Anchored::Pattern: return 2 + in.pattern;
  }
  return LazyDfa::kUnanchored;
}

StateId pike_start(const Nfa& nfa, std::uint32_t mode) {
  if (mode == LazyDfa::kUnanchored) return nfa.start_unanchored;
  if (mode == LazyDfa::kAnchored) return nfa.start_anchored;
  return nfa.pattern_starts[mode - 2];
}

// One search without the empty-match split rule. With `earliest` the match
// ends at the first match end found; `need_start` false leaves its start
// unknown (reported equal to the end), which is all is_match needs.
std::optional<Match> search_dense(const Program& p, std::string_view h, std::size_t start, std::size_t end,
                                  std::uint32_t mode, bool earliest, bool need_start) {
  DfaResult r = dense_search_fwd(*p.dense_fwd, h, start, end, mode, earliest);
  if (r.outcome != DfaOutcome::Match) return std::nullopt;
  if (mode != LazyDfa::kUnanchored) return Match{r.pattern, start, r.pos};
  if (!need_start) return Match{r.pattern, r.pos, r.pos};
  // The leftmost start of any match ending there is the leftmost-first
  // match's start: a match of any pattern starting earlier would have won.
  DfaResult s = dense_search_rev(*p.dense_rev, h, start, r.pos);
  // Only a pair that does not belong together finds no start.
  if (s.outcome != DfaOutcome::Match) return std::nullopt;
  return Match{r.pattern, s.pos, r.pos};
}

// `c` is null for a dense regex. `read`, when given, is raised to the
// offset before which the search read every byte (a dense regex's search
// leaves it).
// `edges` and `ends`: Input::word_edges (kept only when the NFA tests
// Unicode word boundaries), Input::match_ends and Input::match_starts. With
// edges the search runs on the DFAs built to read them; the DFAs report
// every match end and start a match anywhere, so `ends` and `starts` send
// the search to the PikeVM.
std::optional<Match> search_raw(const Program& p, Cache* cp, std::string_view h, std::size_t start,
                                std::size_t end, std::uint32_t mode, bool earliest, bool need_start,
                                const PositionSet* edges, const PositionSet* ends, const PositionSet* starts,
                                std::span<const PositionSet* const> sets, std::size_t* read) {
  if (p.dense_fwd) return search_dense(p, h, start, end, mode, earliest, need_start);
  auto note_read = [read](std::size_t to) {
    if (read != nullptr) *read = std::max(*read, to);
  };
  Cache& c = *cp;
  const Prefilter* pre = p.prefilter ? &*p.prefilter : nullptr;
  if (p.use_dfa && ends == nullptr && starts == nullptr && (edges == nullptr || p.dfa_fwd_edges)) {
    const bool by_edges = edges != nullptr;
    const LazyDfa& fwd = by_edges ? *p.dfa_fwd_edges : *p.dfa_fwd;
    DfaResult r = fwd.search_fwd(by_edges ? c.fwd_edges : c.fwd, h, start, end, mode, earliest, pre, edges);
    if (r.outcome != DfaOutcome::GaveUp) note_read(r.read);
    if (r.outcome == DfaOutcome::NoMatch) return std::nullopt;
    if (r.outcome == DfaOutcome::Match) {
      if (mode != LazyDfa::kUnanchored) return Match{r.pattern, start, r.pos};
      if (!need_start) return Match{r.pattern, r.pos, r.pos};
      const LazyDfa& rev = by_edges ? *p.dfa_rev_edges : *p.dfa_rev;
      DfaResult s = rev.search_rev(by_edges ? c.rev_edges : c.rev, h, start, r.pos, 2 + r.pattern, edges);
      if (s.outcome == DfaOutcome::Match) return Match{r.pattern, s.pos, r.pos};
    }
  }
  if (pre && mode == LazyDfa::kUnanchored) {
    start = pre->find(h, start, end);
    if (start == kNoPos) {
      note_read(end);
      return std::nullopt;
    }
  }
  PikeSearch ps{h, start, end, pike_start(p.fwd, mode), earliest, 2, edges, ends, starts, sets};
  auto pid = pike_search(p.fwd, c.pike, ps, c.slots);
  note_read(c.pike.read_to);
  if (!pid) return std::nullopt;
  if (!need_start) return Match{*pid, c.slots[1], c.slots[1]};
  return Match{*pid, c.slots[0], c.slots[1]};
}

std::optional<Match> search_in(const Program& p, Cache* c, const Input& in, bool need_start = true,
                               std::size_t* read = nullptr) {
  const std::string_view h = in.haystack;
  std::size_t start = in.start;
  const std::size_t end = std::min(in.end, h.size());
  if (start > end) return std::nullopt;
  if (in.anchored == Anchored::Pattern && in.pattern >= p.pattern_count) return std::nullopt;
  const std::uint32_t mode = start_mode(in);
  bool earliest = in.earliest;
  const PositionSet* edges = in.word_edges != nullptr && p.fwd.has_unicode_word() ? in.word_edges : nullptr;
  while (true) {
    auto m = search_raw(p, c, h, start, end, mode, earliest, need_start || !earliest, edges, in.match_ends,
                        in.match_starts, in.caller_sets, read);
    if (!m) return std::nullopt;
    // An empty match inside a UTF-8 character is no match there.
    if (m->start == m->end && !vk::unicode::is_char_boundary(h, m->end)) {
      if (earliest) {
        // The first match end found says nothing about other matches that
        // started before it: look for the leftmost-first match instead.
        earliest = false;
        continue;
      }
      if (mode != LazyDfa::kUnanchored || m->end >= end) return std::nullopt;
      start = m->end + 1;
      continue;
    }
    // Every engine's match lies in the searched range and names a pattern.
    VK_DEBUG_CHECK(in.start <= m->start && m->start <= m->end && m->end <= end && m->pattern < p.pattern_count);
    return m;
  }
}

std::optional<Captures> captures_in(const Program& p, Cache* cp, const Input& in) {
  Input span = in;
  span.earliest = false;
  auto m = search_in(p, cp, span);
  if (!m) return std::nullopt;
  if (p.dense_fwd) return Captures{m->pattern, {Span{m->start, m->end}}};
  Cache& c = *cp;
  PikeSearch ps{in.haystack, m->start, m->end, p.fwd.pattern_starts[m->pattern], false, p.fwd.max_slots,
                p.fwd.has_unicode_word() ? in.word_edges : nullptr, in.match_ends, nullptr, in.caller_sets};
  // The span is known to hold the match: a short one is walked by
  // backtracking, which gives the PikeVM's groups for less work. A regex
  // compiled for the PikeVM alone keeps it, so the two can be compared.
  auto pid = p.use_dfa && backtrack_fits(p.fwd, ps) ? backtrack_search(p.fwd, c.backtrack, ps, c.slots)
                                                    : pike_search(p.fwd, c.pike, ps, c.slots);
  Captures caps;
  caps.pattern = m->pattern;
  const std::size_t groups = p.group_names[m->pattern].size();
  caps.groups.resize(groups);
  if (!pid) {
    caps.groups[0] = Span{m->start, m->end};
    return caps;
  }
  // A group that a repetition of at most zero removed has no slot; the
  // trailing ones lie past the slot buffer.
  const std::size_t with_slots = std::min(groups, c.slots.size() / 2);
  for (std::size_t g = 0; g < with_slots; ++g) {
    std::size_t s = c.slots[2 * g], e = c.slots[2 * g + 1];
    if (s != kNoPos && e != kNoPos) caps.groups[g] = Span{s, e};
  }
  return caps;
}

}  // namespace
}  // namespace detail

std::string Error::to_string() const {
  if (kind == ErrorKind::SizeLimit || kind == ErrorKind::DfaSizeLimit || kind == ErrorKind::InvalidDfa) return message;
  std::string out;
  if (in_set) out = "error parsing pattern " + std::to_string(pattern) + ": ";
  out += "regex parse error at offset " + std::to_string(offset) + ": " + message;
  return out;
}

namespace {

std::expected<std::shared_ptr<const detail::Program>, Error> compile_program(
    std::span<const std::string_view> views, const Options& options, bool in_set) {
  using namespace detail;
  if (options.atomic_groups) {
    // The automata cannot keep an atomic group's first way: AtomicRegex runs them.
    Error e;
    e.kind = ErrorKind::Unsupported;
    e.message = "atomic groups need vk::regex::AtomicRegex";
    e.in_set = in_set;
    return std::unexpected(std::move(e));
  }
  auto parsed_all = parse_patterns(views, options, in_set);
  if (!parsed_all) return std::unexpected(parsed_all.error());
  std::vector<ParsedPattern> parsed = std::move(*parsed_all);
  auto prog = std::make_shared<Program>();
  prog->options = options;
  prog->pattern_count = static_cast<std::uint32_t>(parsed.size());
  for (const auto& p : parsed) prog->group_names.push_back(p.group_names);
  std::vector<const Hir*> hirs;
  for (const auto& p : parsed) hirs.push_back(p.hir.get());
  auto fwd = compile_nfa(hirs, false, options.size_limit);
  if (!fwd) return std::unexpected(fwd.error());
  prog->fwd = std::move(*fwd);
  if (options.engine == Engine::Auto) {
    auto rev = compile_nfa(hirs, true, options.size_limit);
    if (rev) {
      prog->rev = std::move(*rev);
      prog->dfa_fwd.emplace(prog->fwd, true, options.dfa_cache_capacity);
      prog->dfa_rev.emplace(prog->rev, false, options.dfa_cache_capacity);
      // The DFAs cannot ask the caller's sets: such patterns run on the PikeVM.
      prog->use_dfa = prog->dfa_fwd->usable() && prog->dfa_rev->usable() &&
                      (prog->fwd.looks & look_bit(Look::CallerSet)) == 0;
      if (prog->use_dfa && prog->fwd.has_unicode_word()) {
        prog->dfa_fwd_edges.emplace(prog->fwd, true, options.dfa_cache_capacity, /*caller_edges=*/true);
        prog->dfa_rev_edges.emplace(prog->rev, false, options.dfa_cache_capacity, /*caller_edges=*/true);
      }
    }
  }
  for (const auto& pat : parsed) {
    const auto bound = max_len_of(*pat.hir);
    if (!bound) {
      prog->max_len.reset();
      break;
    }
    prog->max_len = std::max(prog->max_len.value_or(0), *bound);
  }
  if (options.engine == Engine::Auto) {
    if (parsed.size() == 1) {
      std::string prefix;
      bool stop = false;
      literal_prefix(*parsed[0].hir, prefix, stop);
      if (!prefix.empty()) prog->prefilter.emplace(std::move(prefix));
    }
  }
  return prog;
}

}  // namespace

namespace detail {

std::expected<std::vector<ParsedPattern>, Error> parse_patterns(std::span<const std::string_view> patterns,
                                                                const Options& options, bool in_set) {
  if (patterns.size() > 0xFFFFFFF0u) {
    Error e;
    e.kind = ErrorKind::TooManyPatterns;
    e.message = "too many patterns";
    e.in_set = in_set;
    return std::unexpected(e);
  }
  std::vector<ParsedPattern> parsed;
  parsed.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    auto r = parse_pattern(patterns[i], options);
    if (!r) {
      Error e = std::move(r.error());
      e.pattern = i;
      e.in_set = in_set;
      return std::unexpected(e);
    }
    parsed.push_back(std::move(*r));
  }
  return parsed;
}

}  // namespace detail

std::expected<Regex, Error> Regex::from_dense(DenseDfa forward, DenseDfa reverse) {
  auto refuse = [](const char* why) {
    Error e;
    e.kind = ErrorKind::InvalidDfa;
    e.message = why;
    return std::unexpected(e);
  };
  if (forward.direction() != Direction::Forward || !forward.tables_->unanchored_starts)
    return refuse("dense DFA pair: the first DFA is not a forward DFA");
  if (reverse.direction() != Direction::Reverse) return refuse("dense DFA pair: the second DFA is not a reverse DFA");
  if (forward.pattern_count() != reverse.pattern_count())
    return refuse("dense DFA pair: the two DFAs have different pattern counts");
  auto prog = std::make_shared<detail::Program>();
  prog->pattern_count = static_cast<std::uint32_t>(forward.pattern_count());
  prog->dense_fwd = std::move(forward.tables_);
  prog->dense_rev = std::move(reverse.tables_);
  return from_program(std::move(prog));
}

std::expected<Regex, Error> Regex::compile(std::string_view pattern, const Options& options) {
  const std::string_view one[1] = {pattern};
  auto prog = compile_program(one, options, false);
  if (!prog) return std::unexpected(prog.error());
  return from_program(std::move(*prog));
}

std::expected<Regex, Error> Regex::compile_many(std::span<const std::string_view> patterns, const Options& options) {
  auto prog = compile_program(patterns, options, true);
  if (!prog) return std::unexpected(prog.error());
  return from_program(std::move(*prog));
}

std::expected<Regex, Error> Regex::compile_many(std::span<const std::string> patterns, const Options& options) {
  const std::vector<std::string_view> views(patterns.begin(), patterns.end());
  return compile_many(std::span<const std::string_view>(views), options);
}

Regex Regex::from_program(std::shared_ptr<const detail::Program> program) {
  Regex re;
  re.program_ = std::move(program);
  re.pool_ = std::make_shared<detail::CachePool>();
  return re;
}

std::size_t Regex::pattern_count() const noexcept { return program_->pattern_count; }

bool Regex::takes_word_edges() const noexcept {
  return !program_->dense_fwd || !program_->dense_fwd->bytes.unicode_word;
}

std::optional<std::size_t> Regex::max_match_len() const noexcept { return program_->max_len; }

std::optional<std::bitset<256>> Regex::first_bytes() const {
  const detail::Nfa& nfa = program_->fwd;
  if (program_->dense_fwd || nfa.states.empty()) return std::nullopt;
  using Kind = detail::NfaState::Kind;
  std::bitset<256> bytes;
  std::vector<bool> seen(nfa.states.size(), false);
  std::vector<detail::StateId> stack{nfa.start_anchored};
  const auto add = [&bytes](std::uint8_t lo, std::uint8_t hi) {
    for (unsigned b = lo; b <= hi; ++b) bytes.set(b);
  };
  // The states reached from the anchored start without reading a byte.
  while (!stack.empty()) {
    const detail::StateId id = stack.back();
    stack.pop_back();
    if (id >= seen.size() || seen[id]) continue;
    seen[id] = true;
    const detail::NfaState& s = nfa.states[id];
    switch (s.kind) {
      case Kind::Range: add(s.lo, s.hi); break;
      case Kind::Sparse:
        for (std::uint32_t i = 0; i < s.count; ++i) add(nfa.transitions[s.first + i].lo, nfa.transitions[s.first + i].hi);
        break;
      case Kind::Union:
        for (std::uint32_t i = 0; i < s.count; ++i) stack.push_back(nfa.alts[s.first + i]);
        break;
      case Kind::Assert:
      case Kind::Capture:
      case Kind::Empty: stack.push_back(s.next); break;
      case Kind::Match: return std::nullopt;
      case Kind::Fail: break;
    }
  }
  return bytes;
}

std::vector<bool> Regex::match_starts(std::string_view haystack, const PositionSet* word_edges,
                                     const PositionSet* match_ends,
                                     std::span<const PositionSet* const> caller_sets) const {
  if (!program_->dense_fwd && !program_->rev.states.empty()) {
    detail::CacheLease lease(*pool_);
    return detail::mark_match_starts(program_->rev, (*lease).pike, haystack, word_edges, match_ends, caller_sets);
  }
  std::vector<bool> marks(haystack.size() + 1, false);
  for (std::size_t p = 0; p <= haystack.size(); ++p) {
    Input in(haystack, p, haystack.size(), Anchored::Yes);
    in.word_edges = word_edges;
    in.match_ends = match_ends;
    in.caller_sets = caller_sets;
    marks[p] = is_match(in);
  }
  return marks;
}

std::vector<bool> Regex::match_ends(std::string_view haystack, const PositionSet* word_edges,
                                   std::span<const PositionSet* const> caller_sets) const {
  if (program_->dense_fwd) return std::vector<bool>(haystack.size() + 1, false);
  detail::CacheLease lease(*pool_);
  return detail::mark_match_ends(program_->fwd, (*lease).pike, haystack, word_edges, caller_sets);
}

std::optional<Match> StartAnswers::at(std::size_t offset) const {
  if (offset < base || offset - base >= end.size() || end[offset - base] == kNone) return std::nullopt;
  return Match{pattern[offset - base], offset, end[offset - base]};
}

std::optional<Match> StartAnswers::first_from(std::size_t from) const {
  for (std::size_t q = std::max(from, base) - base; q < end.size(); ++q)
    if (end[q] != kNone) return Match{pattern[q], base + q, end[q]};
  return std::nullopt;
}

namespace {

// The NFA state the answers at every start of `input` begin from.
detail::StateId answers_root(const detail::Program& p, const Input& input) {
  return input.anchored == Anchored::Pattern ? p.fwd.pattern_starts[input.pattern] : p.fwd.start_anchored;
}

}  // namespace

std::optional<StartAnswers> Regex::start_answers(const Input& input) const {
  const detail::Program& p = *program_;
  const std::string_view h = input.haystack;
  if (p.dense_fwd || h.size() >= StartAnswers::kNone) return std::nullopt;
  StartAnswers out;
  out.base = input.start;
  const std::size_t end = std::min(input.end, h.size());
  if (input.start > end) return out;
  if (input.anchored == Anchored::Pattern && input.pattern >= p.pattern_count) {
    out.end.assign(end - input.start + 1, StartAnswers::kNone);
    out.pattern.assign(end - input.start + 1, 0);
    return out;
  }
  const detail::StateId root = answers_root(p, input);
  const PositionSet* edges = input.word_edges != nullptr && p.fwd.has_unicode_word() ? input.word_edges : nullptr;
  detail::answer_starts(p.fwd, root, h, input.start, end, edges, input.match_ends, input.match_starts,
                        input.caller_sets, out.end, out.pattern);
  return out;
}

bool Regex::is_match(const Input& input) const {
  Input in = input;
  in.earliest = true;
  if (program_->dense_fwd) return detail::search_in(*program_, nullptr, in, false).has_value();
  detail::CacheLease lease(*pool_);
  return detail::search_in(*program_, &*lease, in, false).has_value();
}

std::optional<Match> Regex::search(const Input& input) const {
  if (program_->dense_fwd) return detail::search_in(*program_, nullptr, input);
  detail::CacheLease lease(*pool_);
  return detail::search_in(*program_, &*lease, input);
}

std::optional<Captures> Regex::captures(const Input& input) const {
  if (program_->dense_fwd) return detail::captures_in(*program_, nullptr, input);
  detail::CacheLease lease(*pool_);
  return detail::captures_in(*program_, &*lease, input);
}

std::optional<Match> ForwardSearcher::search(const Input& input) {
  if (re_->program_->dense_fwd) return search_with(nullptr, input);
  detail::CacheLease lease(*re_->pool_);
  return search_with(&*lease, input);
}

namespace {

// Whether `a` and `b` search the same text the same way, whatever their start.
bool same_search(const Input& a, const Input& b) {
  return a.haystack.data() == b.haystack.data() && a.haystack.size() == b.haystack.size() && a.end == b.end &&
         a.anchored == b.anchored && a.pattern == b.pattern && a.earliest == b.earliest &&
         a.word_edges == b.word_edges && a.match_ends == b.match_ends && a.match_starts == b.match_starts &&
         a.caller_sets.data() == b.caller_sets.data() && a.caller_sets.size() == b.caller_sets.size();
}

}  // namespace

std::optional<Match> ForwardSearcher::search_with(detail::Cache* cache, const Input& input) {
  const detail::Program& p = *re_->program_;
  if (!first_) first_ = input;
  // Another search, or one from before the answers' first start, is
  // searched as it comes.
  const bool same = !input.earliest && same_search(*first_, input);
  if (answers_ && same && input.start >= answers_->base) {
    last_read_ = input.start;
    if (input.anchored == Anchored::No) return answers_->first_from(input.start);
    return answers_->at(input.start);
  }
  std::size_t read = input.start;
  auto m = detail::search_in(p, cache, input, true, &read);
  last_read_ = read;
  if (!same || refused_ || answers_ || p.dense_fwd) return m;
  read_ += read - input.start;
  const std::size_t end = std::min(input.end, input.haystack.size());
  const std::uint64_t range = end - std::min(first_->start, end) + 1;
  auto bound = [&](std::uint64_t steps_per_byte) {
    return (kReadPerByte + kReadPerStateByte * steps_per_byte) * range + kReadAllowance;
  };
  if (read_ <= bound(p.fwd.states.size())) return m;
  // Inside loops whose body may match nothing the answers walk over states
  // after each byte: they are worth it only once the reads pass their cost.
  if (steps_per_byte_ == 0 && !(input.anchored == Anchored::Pattern && input.pattern >= p.pattern_count)) {
    steps_per_byte_ = std::min<std::uint64_t>(detail::answer_steps_per_byte(p.fwd, answers_root(p, input)),
                                              kMaxStepsPerByte);
  }
  if (read_ > bound(std::max<std::uint64_t>(p.fwd.states.size(), steps_per_byte_))) {
    // The later searches start where this one did or after. Without room
    // for the answers (8 bytes per offset of the rest) they go on being
    // searched as they come.
    try {
      answers_ = re_->start_answers(input);
    } catch (const std::bad_alloc&) {
      answers_.reset();
    }
    refused_ = !answers_;
  }
  return m;
}

// An iterator may outlive the call that made it and move between threads,
// and a search that reads a text through an iterator also searches the same
// regex at its candidates, so it never takes the slot: the searches keep it.
// It takes the iteration slot instead when that is free. The regex holds the
// program and the cache pool for the iterator's lifetime.
struct MatchIter::State {
  detail::Cache* cache = nullptr;
  bool cache_from_slot = false;
  // Reads the regex above: the state stays where it was made.
  Regex regex;
  std::optional<ForwardSearcher> searcher;
  Input input;
  std::optional<std::size_t> last_end;
  bool done = false;

  ~State() {
    if (cache) regex.pool_->put_iteration(cache, cache_from_slot);
  }
};

MatchIter::MatchIter(std::unique_ptr<State> state) : state_(std::move(state)) {}
MatchIter::MatchIter(MatchIter&&) noexcept = default;
MatchIter& MatchIter::operator=(MatchIter&&) noexcept = default;
MatchIter::~MatchIter() = default;

std::optional<Match> MatchIter::next() {
  State& s = *state_;
  while (!s.done) {
    auto m = s.searcher->search_with(s.cache, s.input);
    if (!m) break;
    if (m->empty() && s.last_end == m->end) {
      // An empty match right after the previous match is skipped.
      if (m->end >= std::min(s.input.end, s.input.haystack.size())) break;
      s.input.start = m->end + 1;
      continue;
    }
    // Matches come in order and never overlap.
    VK_DEBUG_CHECK(m->start >= s.input.start);
    s.input.start = m->end;
    s.last_end = m->end;
    return m;
  }
  s.done = true;
  return std::nullopt;
}

void MatchIter::restart(std::size_t start) {
  State& s = *state_;
  s.input.start = start;
  s.last_end.reset();
  s.done = false;
}

std::optional<Match> MatchIter::match_at(std::size_t start) {
  const State& s = *state_;
  const detail::Program& p = *s.regex.program_;
  const Input& base = s.input;
  const std::size_t end = std::min(base.end, base.haystack.size());
  // Where search_in would ask the forward DFA alone, its plain anchored
  // loop answers: many such asks of one text each read a few bytes. The
  // input is copied only for the searches that need it.
  if (!p.dense_fwd && p.use_dfa && start <= end && base.word_edges == nullptr && base.match_ends == nullptr &&
      base.match_starts == nullptr) {
    const detail::DfaResult r = p.dfa_fwd->search_anchored(s.cache->fwd, base.haystack, start, end);
    if (r.outcome == detail::DfaOutcome::NoMatch) return std::nullopt;
    if (r.outcome == detail::DfaOutcome::Match && r.pos != start) return Match{r.pattern, start, r.pos};
  }
  Input in = base;
  in.start = start;
  in.anchored = Anchored::Yes;
  return detail::search_in(p, s.cache, in);
}

MatchIter Regex::find_iter(const Input& input) const {
  auto state = std::make_unique<MatchIter::State>();
  // The regex first: the state gives its cache back through it.
  state->regex = *this;
  if (!program_->dense_fwd) state->cache = pool_->get_iteration(state->cache_from_slot);
  state->input = input;
  state->input.earliest = false;
  state->searcher.emplace(state->regex);
  return MatchIter(std::move(state));
}

std::vector<Match> Regex::find_all(const Input& input) const {
  std::vector<Match> out;
  MatchIter it = find_iter(input);
  while (auto m = it.next()) out.push_back(*m);
  return out;
}

std::size_t Regex::group_count(std::uint32_t pattern) const {
  if (program_->dense_fwd) return pattern < program_->pattern_count ? 1 : 0;
  return pattern < program_->group_names.size() ? program_->group_names[pattern].size() : 0;
}

std::optional<std::size_t> Regex::group_index(std::uint32_t pattern, std::string_view name) const {
  if (pattern >= program_->group_names.size() || name.empty()) return std::nullopt;
  const auto& names = program_->group_names[pattern];
  for (std::size_t i = 1; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

std::span<const std::string> Regex::group_names(std::uint32_t pattern) const {
  static const std::string kGroupZero[1];
  if (program_->dense_fwd) return pattern < program_->pattern_count ? kGroupZero : std::span<const std::string>();
  if (pattern >= program_->group_names.size()) return {};
  return program_->group_names[pattern];
}

std::size_t Regex::program_size() const noexcept {
  if (program_->dense_fwd) return program_->dense_fwd->serialized_size() + program_->dense_rev->serialized_size();
  return program_->fwd.memory;
}

std::string Regex::dump() const {
  return program_->dense_fwd ? detail::dump_dense(*program_->dense_fwd) : program_->fwd.dump();
}

std::expected<void, Error> parse(std::string_view pattern, const Options& options) {
  auto r = detail::parse_pattern(pattern, options);
  if (!r) return std::unexpected(r.error());
  return {};
}

std::string escape(std::string_view literal) {
  static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$#&-~";
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (kMeta.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace vk::regex
