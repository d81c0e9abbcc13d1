// Search of a compiled regex set: one pass of each linear-time set, the
// checks of each candidate, the backtracking fallbacks, and the final order.
#include <algorithm>
#include <bitset>
#include <functional>
#include <limits>
#include <ranges>
#include <tuple>

#include "vk/search/char_boundary.hpp"
#include "vk/search/regex_set.hpp"
#include "vk/text/letters.hpp"
#include "screen_source.hpp"
#include "search_work.hpp"
#include "vk/unicode.hpp"
#include "word_boundary.hpp"

namespace vk::regex_set {
namespace {

namespace u = vk::unicode;

// Bytes of text the verifier of a `recheck` condition sees after a candidate.
constexpr std::size_t kRecheckWindow = 20;

using detail::ceil_boundary;
using detail::char_at;
using detail::char_before;
using detail::floor_boundary;
using detail::WordBoundaryInfo;

bool any_flag(const PatternCondition& c) {
  return c.word_start || c.word_end || c.nonword_start || c.nonword_end;
}

WordBoundaryInfo word_boundary_info(const CompiledRegexSet& set, std::string_view text, const TextFacts* facts) {
  bool flags = std::any_of(set.plain_conditions.begin(), set.plain_conditions.end(), any_flag) ||
               std::any_of(set.conditioned_conditions.begin(), set.conditioned_conditions.end(), any_flag) ||
               std::any_of(set.fallbacks.begin(), set.fallbacks.end(), [](const FallbackMatcher& f) {
                 return f.word_start || f.word_end || f.nonword_start || f.nonword_end;
               });
  // Without flags or inner boundaries the information is never consulted.
  const bool unicode = (flags || set.inner_word_boundaries) && set.unicode_word_boundaries;
  return facts ? WordBoundaryInfo::of(text, unicode, *facts) : WordBoundaryInfo::of(text, unicode);
}

bool is_word_boundary(const WordBoundaryInfo& info, std::string_view, std::size_t p) {
  return info.is_boundary(p);
}

bool is_word_char(std::optional<char32_t> c) { return c && u::is_word_char(*c); }

// Whether a word_start flag holds at s (the written "(?<!\w)" tests the
// character before on segmented text), and a word_end flag at e.
bool word_start_holds(const WordBoundaryInfo& info, std::string_view text, std::size_t s, const WrittenEdges& w) {
  if (!w.before || !info.edges_by_rule()) return is_word_boundary(info, text, s);
  return !is_word_char(char_before(text, s)) && (!w.start_edge || is_word_boundary(info, text, s));
}

bool word_end_holds(const WordBoundaryInfo& info, std::string_view text, std::size_t e, const WrittenEdges& w) {
  if (!w.after || !info.edges_by_rule()) return is_word_boundary(info, text, e);
  return !is_word_char(char_at(text, e)) && (!w.end_edge || is_word_boundary(info, text, e));
}

bool flags_pass(const WordBoundaryInfo& info, std::string_view text, std::size_t s, std::size_t e, bool ws,
                bool we, bool nws, bool nwe, const WrittenEdges& written) {
  if (ws && !word_start_holds(info, text, s, written)) return false;
  if (we && !word_end_holds(info, text, e, written)) return false;
  if (nws && is_word_boundary(info, text, s)) return false;
  if (nwe && is_word_boundary(info, text, e)) return false;
  return true;
}

bool flags_pass(const WordBoundaryInfo& info, std::string_view text, std::size_t s, std::size_t e,
                const PatternCondition& c) {
  return flags_pass(info, text, s, e, c.word_start, c.word_end, c.nonword_start, c.nonword_end, c.written);
}

bool side_passes(const ContextSide& side, std::optional<char32_t> c) {
  if (!c) return side.negated;
  return side.cls.contains(*c) != side.negated;
}

// Runs `program` over text[ws, we) and reports the end of its match when one
// starts exactly at `s`. Only the start `s` is tried: a leftmost search from
// `s` reports the same match when there is one there, but on a rejected
// candidate it would go on through the rest of the window (the rest of the
// text for a confirmation), making a text with many rejected candidates
// quadratic. `edges` are the text's (their base is ignored). A run that
// gives up at the engine's step limit adds the limit to `steps_given_up`.
// `reached_end`, when given, is set where the window ends before the text
// and the run's answer depends on its end (none is reported then).
std::optional<std::size_t> program_end_at(const BacktrackProgram& program, std::string_view text, std::size_t ws,
                                          std::size_t we, std::size_t s, bool utf8, SubjectEdges edges,
                                          std::uint64_t& steps_given_up, bool* reached_end = nullptr) {
  edges.base = ws;
  BacktrackResult r = program.match_at(text.substr(ws, we - ws), s - ws, utf8, edges, BacktrackEngine::Fastest,
                                       reached_end != nullptr && we < text.size());
  if (reached_end != nullptr) *reached_end = r.reached_end;
  if (r.kind == BacktrackResult::Kind::Error) steps_given_up += kBacktrackLimit;
  if (r.kind != BacktrackResult::Kind::Match || r.start != s - ws) return std::nullopt;
  return ws + r.end;
}

// Whether a set seated at `seat` may have a candidate at the screen's k-th
// start: one its candidates can begin with the byte there, and no text of
// the set comes before the first text that matches there.
bool screen_asks(const ScreenStarts& starts, std::size_t k, const ScreenSeat& seat, std::string_view text) {
  const std::size_t s = starts.offsets[k];
  return s < text.size() && starts.first_text[k] <= seat.last_text &&
         seat.first.test(static_cast<unsigned char>(text[s]));
}

// What the first chunk of a split pattern found for its later chunks.
// `answers`: the searches of the pattern's whole candidate
// (FallbackMatcher::ChunkUnion) it made, in the order of their starts: from
// `from` on, the leftmost match starts at `start` (npos: none from `from`
// on). Such an answer stands for every search of the whole candidate from
// an offset in [from, start]; a chunk only needs where the match starts,
// where it asks its own candidate.
// `checks`: at each start of the whole candidate it asked whose byte none
// of the split alternative's first bytes is (ChunkUnion::split_first), in
// the order of the text, its candidate's end there (npos: none) and its
// program's match end, flags applied (npos: none; kUnchecked: not asked,
// or asked by a run that gave up at the step limit). Every chunk's
// candidate and program give the same answers there.
struct ChunkShares {
  struct UnionAnswer {
    std::size_t from = 0;
    std::size_t start = 0;
  };
  struct Check {
    std::size_t start = 0;
    std::size_t candidate_end = 0;
    std::size_t match_end = 0;
  };
  static constexpr std::size_t kNone = std::string_view::npos;
  static constexpr std::size_t kUnchecked = kNone - 1;
  std::vector<UnionAnswer> answers;
  std::vector<Check> checks;
  // The first chunk, whose way of checking a candidate a later chunk's
  // must share for its match ends to stand (Searcher::checks_alike).
  const FallbackMatcher* first = nullptr;
};

// The candidates of one chunk of a split alternation, each the
// leftmost-first match of the chunk's candidate from an offset on, found
// through the pattern's whole candidate: its match from q starts at the
// leftmost offset s from q on where some chunk's candidate matches, so no
// candidate of this chunk starts in [q, s), and an anchored search of the
// chunk's candidate at s tells its match there; where it has none, the
// search goes on from s + 1 (none of the candidates matches the empty
// string). The first chunk keeps the whole candidate's answers and its
// checks (ChunkShares); the later ones take them where they hold and search
// themselves where not.
class UnionCandidates {
 public:
  UnionCandidates(const FallbackMatcher& f, std::string_view text, ChunkShares& shares)
      : f_(f), text_(text), shares_(shares), union_search_(f.chunk_union->candidates) {
    if (f.chunk_union->split_first) split_first_ = &*f.chunk_union->split_first;
  }

  // The leftmost-first match of the chunk's candidate from `from` on;
  // `from` never goes back between calls.
  std::optional<vk::regex::Match> next(std::size_t from) {
    for (std::size_t q = from; q <= text_.size();) {
      const std::size_t s = union_from(q);
      if (s == ChunkShares::kNone) return std::nullopt;
      std::size_t end = ChunkShares::kNone;
      if (const ChunkShares::Check* shared = taken_check(s)) {
        end = shared->candidate_end;
      } else {
        auto own = f_.candidate->search(vk::regex::Input(text_, s, text_.size(), vk::regex::Anchored::Yes));
        if (own) end = own->end;
        if (f_.first_chunk && outside_split(s)) shares_.checks.push_back({s, end, ChunkShares::kUnchecked});
      }
      if (end != ChunkShares::kNone) return vk::regex::Match{f_.pattern, s, end};
      q = s + 1;
    }
    return std::nullopt;
  }

  // The check at the candidate start s that next() gave last: the first
  // chunk's own, for it to fill in, or the one a later chunk takes; null
  // when there is none.
  ChunkShares::Check* check_at(std::size_t s) {
    if (f_.first_chunk) {
      if (!shares_.checks.empty() && shares_.checks.back().start == s) return &shares_.checks.back();
      return nullptr;
    }
    return taken_check(s);
  }

 private:
  bool outside_split(std::size_t s) const {
    return split_first_ != nullptr && s < text_.size() && !split_first_->test(static_cast<unsigned char>(text_[s]));
  }

  // For a later chunk, the first chunk's check at s, if it made one; the
  // offsets asked never go back.
  ChunkShares::Check* taken_check(std::size_t s) {
    if (f_.first_chunk || !outside_split(s)) return nullptr;
    auto& checks = shares_.checks;
    while (check_ < checks.size() && checks[check_].start < s) ++check_;
    return check_ < checks.size() && checks[check_].start == s ? &checks[check_] : nullptr;
  }

  std::size_t union_from(std::size_t q) {
    auto& answers = shares_.answers;
    if (!f_.first_chunk) {
      // The first chunk's answers come in the order of their starts, as do
      // the offsets asked here.
      while (kept_ + 1 < answers.size() && answers[kept_ + 1].from <= q) ++kept_;
      if (kept_ < answers.size()) {
        const ChunkShares::UnionAnswer& a = answers[kept_];
        if (a.from <= q && q <= a.start) return a.start;
      }
    }
    std::optional<vk::regex::Match> m = union_search_.search(vk::regex::Input(text_, q));
    const std::size_t start = m ? m->start : ChunkShares::kNone;
    if (f_.first_chunk) answers.push_back({q, start});
    return start;
  }

  const FallbackMatcher& f_;
  std::string_view text_;
  ChunkShares& shares_;
  vk::regex::ForwardSearcher union_search_;
  const std::bitset<256>* split_first_ = nullptr;
  std::size_t kept_ = 0;
  std::size_t check_ = 0;
};

// One search of one text; used by one thread.
struct Searcher {
  const CompiledRegexSet& set;
  std::string_view text;
  WordBoundaryInfo info;
  // Whether the text is valid UTF-8, which only the backtracking engine
  // needs: found on its first use, so sets that never run it skip a pass
  // over the whole text. Known from the start when the caller gave the
  // text's facts, as is whether it is ASCII.
  mutable std::optional<bool> utf8_valid;
  std::optional<bool> ascii_known;
  // Search the conditioned patterns and the fallbacks by their look-around
  // sets from the start on (detail::regex_set_find_by_sets).
  bool sets_from_start = false;
  // Search each chunk of a split alternation by its own candidate alone, not
  // through its pattern's whole one (detail::regex_set_find_chunks_alone).
  bool chunks_alone = false;
  // Per conditioned pattern, the leftmost match of its core found by an
  // unanchored search from `from` (none: no match from there on), for
  // find_alternative.
  struct NextCore {
    std::size_t from = 0;
    std::optional<vk::regex::Match> match;
    bool known = false;
  };
  mutable std::vector<NextCore> next_cores;
  // Per conditioned pattern, the start of the whole pattern's (look-around
  // included) next match found by a search from `from` (npos: none), for
  // next_whole_start, so that
  // a search whose candidates all fail their context skips to the next
  // start where some pattern matches instead of reading every candidate's
  // core to its end ('(?<=q)\d[a1]*' over "a1a1...").
  struct NextWhole {
    std::size_t from = 0;
    std::size_t start = 0;
    bool known = false;
  };
  mutable std::vector<NextWhole> next_wholes;
  // Cleared when some conditioned pattern gives no such bound (an ASCII
  // confirmation) or its search gave up: the skipping is then off for this
  // text.
  mutable bool wholes_usable = true;

  // Per conditioned pattern with a look-ahead body (ContextCondition::
  // after_body): where the body matches, once the body has no bound on its
  // length and the first test asks; and the offsets where the pattern's
  // core may end (the look-ahead and the end flags holding), for the
  // engine's searches of the core.
  struct AheadEnds final : vk::regex::PositionSet {
    const Searcher* searcher = nullptr;
    const PatternCondition* cond = nullptr;
    bool contains(std::size_t p) const override { return searcher->end_holds(*cond, p); }
  };
  struct BodyStarts {
    std::vector<bool> starts;
    bool built = false;
    // For a body with end checks (EndCheck::body_ends): their answers per
    // offset and their own bodies' starts, as checks_hold keeps them.
    std::vector<std::uint8_t> ends_checked;
    std::vector<BodyStarts> end_bodies;
  };
  // The offsets where a body's end checks all hold.
  struct BodyEnds final : vk::regex::PositionSet {
    const Searcher* searcher = nullptr;
    const std::vector<ContextCondition::EndCheck>* checks = nullptr;
    BodyStarts* marks = nullptr;
    bool contains(std::size_t q) const override {
      return searcher->checks_hold(*checks, marks->ends_checked, marks->end_bodies, q);
    }
  };
  struct Ahead {
    BodyStarts body;
    AheadEnds ends;
    // Per offset, whether the end checks (the start checks) hold there: 0
    // not yet asked, 1 they hold, 2 they fail; and per end check with a
    // linear-time body, where that body matches.
    std::vector<std::uint8_t> checked;
    std::vector<std::uint8_t> start_checked;
    std::vector<BodyStarts> check_bodies;
  };
  mutable std::vector<Ahead> aheads;

  // Longest look-ahead body whose matches are found where they are asked
  // for, each by an anchored search of at most that many bytes; a longer or
  // unbounded body marks its starts over the whole text in one pass.
  static constexpr std::size_t kMaxLocalBody = 256;

  Ahead& ahead_of(const PatternCondition& c) const {
    if (aheads.empty()) aheads.resize(set.conditioned_conditions.size());
    return aheads[static_cast<std::size_t>(&c - set.conditioned_conditions.data())];
  }

  // Whether a look-ahead `body` matches from p, ending where `ends` (the
  // body's end checks, if any) all hold; `marks` keeps its starts over the
  // whole text once they are marked.
  bool body_matches_at(const vk::regex::Regex& body, const std::vector<ContextCondition::EndCheck>& ends,
                       BodyStarts& marks, std::size_t p) const {
    BodyEnds body_ends;
    body_ends.searcher = this;
    body_ends.checks = &ends;
    body_ends.marks = &marks;
    const vk::regex::PositionSet* allowed = ends.empty() ? nullptr : &body_ends;
    const std::optional<std::size_t> bound = body.max_match_len();
    if (bound && *bound <= kMaxLocalBody) {
      vk::regex::Input in = at(p, std::min(text.size(), p + *bound), vk::regex::Anchored::Yes);
      in.match_ends = allowed;
      work += *bound;
      return p <= text.size() && body.is_match(in);
    }
    if (!marks.built) {
      marks.starts = body.match_starts(text, at(0).word_edges, allowed);
      work += text.size();
      marks.built = true;
    }
    return p < marks.starts.size() && marks.starts[p];
  }

  // Whether the look-ahead of `c` (after_body) holds at p.
  bool ahead_holds(const PatternCondition& c, std::size_t p) const {
    return body_matches_at(*c.context.after_body, {}, ahead_of(c).body, p) != c.context.after_body_negated;
  }

  // Whether every end check of `c` holds at p. Each program runs anchored
  // at p on a window that holds all it may read and a character more on
  // either side (so that assertions at the reach's edges see the text as
  // it is), once per offset: constant work per offset.
  bool end_checks_hold(const PatternCondition& c, std::size_t p) const {
    Ahead& a = ahead_of(c);
    return checks_hold(c.context.end_checks, a.checked, a.check_bodies, p);
  }

  // The same for the look-behinds before the core of a recheck pattern
  // (start_checks), at the start p.
  bool start_checks_hold(const PatternCondition& c, std::size_t p) const {
    Ahead& a = ahead_of(c);
    return checks_hold(c.context.start_checks, a.start_checked, a.check_bodies, p);
  }

  // Whether `checks` hold at p, each offset's answer kept in `memo`.
  bool checks_hold(const std::vector<ContextCondition::EndCheck>& checks, std::vector<std::uint8_t>& memo,
                   std::vector<BodyStarts>& bodies, std::size_t p) const {
    if (checks.empty()) return true;
    if (p > text.size()) return false;
    if (memo.empty()) memo.assign(text.size() + 1, 0);
    std::uint8_t& known = memo[p];
    if (known == 0) {
      known = 1;
      if (bodies.size() < checks.size()) bodies.resize(checks.size());
      for (std::size_t i = 0; i < checks.size(); ++i) {
        const ContextCondition::EndCheck& check = checks[i];
        if (check.body) {
          if (body_matches_at(*check.body, check.body_ends, bodies[i], p) == check.negated) {
            known = 2;
            break;
          }
          continue;
        }
        constexpr std::size_t kMargin = 4;
        const std::size_t back = check.behind + kMargin;
        const std::size_t ws = floor_boundary(text, p >= back ? p - back : 0);
        const std::size_t we = ceil_boundary(text, std::min(text.size(), p + check.ahead + kMargin));
        if (!run_program(*check.program, ws, we, p)) {
          known = 2;
          break;
        }
      }
    }
    return known == 1;
  }

  // Whether a match of conditioned pattern `c` (context kind Classes) may
  // end at p as far as its end is concerned: the end flags and the
  // look-arounds after the core, whatever their form.
  bool end_holds(const PatternCondition& c, std::size_t p) const {
    if (c.word_end && !word_end_holds(info, text, p, c.written)) return false;
    if (c.nonword_end && info.is_boundary(p)) return false;
    if (c.context.after && !side_passes(*c.context.after, char_at(text, p))) return false;
    if (!text.substr(p).starts_with(c.context.after_text)) return false;
    if (c.context.after_body && !ahead_holds(c, p)) return false;
    return end_checks_hold(c, p);
  }

  // Whether the core of `c` is searched with the offsets it may end at: a
  // look-ahead body is tested nowhere else, and on segmented text the
  // backtracking program (whose \b follows the word-character rule) cannot
  // choose a pattern's end.
  bool ends_marked(const PatternCondition& c) const {
    return c.context.after_body || !c.context.end_checks.empty() ||
           (info.edges_by_rule() && c.context.kind == ContextCondition::Kind::Classes);
  }

  // The offsets `c`'s core may end at (end_holds) when ends_marked;
  // nullptr otherwise.
  const vk::regex::PositionSet* ends_of(const PatternCondition& c) const {
    if (!ends_marked(c)) return nullptr;
    AheadEnds& e = ahead_of(c).ends;
    e.searcher = this;
    e.cond = &c;
    return &e;
  }

  // The word edges of `info` as the linear-time engine takes them.
  // The engine's DFA asks about every offset it reads, so `asked` counts
  // the bytes its searches with the edges read.
  struct InfoEdges final : vk::regex::PositionSet {
    const WordBoundaryInfo* info = nullptr;
    mutable std::size_t asked = 0;
    bool contains(std::size_t p) const override {
      ++asked;
      return info->is_boundary(p);
    }
  };
  mutable InfoEdges edges{};

  // Bytes the searches for the conditioned patterns may have read, for the
  // tests that bound the work of a search: a linear-time search counts
  // from its start to its match's end or its range's end, a backtracking
  // run from its start to its subject's end.
  mutable std::uint64_t work = 0;
  // Steps of the backtracking runs that gave up at the engine's limit (the
  // limit for each): a short candidate whose check backtracks that far
  // costs as much as reading a long one again, and counts the same way
  // toward a source's switch to its look-around sets.
  mutable std::uint64_t steps_given_up = 0;
  // Set by a recheck whose window run reached its window's end: the
  // candidate's confirmation then reads on to the text's end, and the
  // conditioned source counts those reads toward its switch to the sets
  // whatever the candidate's length and whether it matched.
  mutable bool recheck_to_end = false;
  // Bytes the plain source's anchored searches of its whole patterns read
  // at rejected candidates (see kAnchoredRetryAllowance), counted as the
  // engine's DFA asks the word edges about each offset it reads.
  mutable std::uint64_t anchored_read = 0;
  // Per plain pattern, once the plain source's anchored asks have passed
  // kAnchoredRetryAllowance: the offsets where its whole form (its edges
  // and every \b read by the set's boundary rule) matches, each from one
  // backward pass over the text; and where any of them does. Empty before.
  mutable std::vector<std::vector<bool>> plain_starts;
  mutable std::vector<bool> any_plain_start;
  // A pattern's whole form did not compile alone: no starts are marked.
  mutable bool plain_starts_refused = false;

  // Per conditioned pattern, its anchored asks (anchored_at).
  mutable std::vector<std::optional<vk::regex::ForwardSearcher>> anchored_searches;

  // The text's digit runs (TextFacts::digit_runs), for a set with a digit
  // lead searched with the text's facts on text whose word characters the
  // set's rule and \w read alike; null otherwise. With them the indices of
  // the runs the lead admits, in text order.
  const std::vector<TextFacts::DigitRun>* digit_runs = nullptr;
  std::vector<std::uint32_t> admitted_runs;
  // The candidate starts of the set's shared screen (TextFacts::
  // screen_starts), and the bytes the set's candidates (of its plain or its
  // conditioned set, its only source) begin with; null where the set
  // searches on its own.
  const ScreenStarts* screen_starts = nullptr;
  const ScreenSeat* screen_seat = nullptr;

  // The plain set's iteration as run_plain walks it. With the text's digit
  // runs (for a set with a digit lead) it asks the set anchored at each
  // run that can begin a match, in order, instead of searching on: every
  // match that passes its flags starts such a run, so a match it passes
  // over would be refused at its start, and run_plain answers a refused
  // candidate from its start on as if none lay before it.
  // The same holds for the candidate starts of a shared screen: every
  // offset where some pattern's whole form matches is one of them.
  struct PlainIter {
    // The candidates' iteration over the text, made on first use: where
    // the runs or the screen's starts ask nothing (most sets on a short
    // text), no search cache is taken from the regex's pool.
    const vk::regex::Regex* candidates = nullptr;
    vk::regex::Input input;
    std::optional<vk::regex::MatchIter> it;
    const std::vector<TextFacts::DigitRun>* runs = nullptr;
    // The runs to ask at (indices into `runs`, in text order).
    const std::vector<std::uint32_t>* asked = nullptr;
    // Or a screen's starts, each asked only where the seat lets it (see
    // screen_asks).
    const ScreenStarts* starts = nullptr;
    const ScreenSeat* seat = nullptr;
    std::string_view text;
    // The next of them to try, and the offset no match may start before.
    std::size_t next_run = 0;
    std::size_t from = 0;

    std::size_t offset(std::size_t k) const {
      return starts != nullptr ? starts->offsets[k] : (*runs)[(*asked)[k]].start;
    }

    vk::regex::MatchIter& iter() {
      if (!it) it.emplace(candidates->find_iter(input));
      return *it;
    }

    std::optional<vk::regex::Match> next() {
      if (runs == nullptr && starts == nullptr) return iter().next();
      const std::size_t count = starts != nullptr ? starts->offsets.size() : asked->size();
      for (; next_run < count; ++next_run) {
        const std::size_t start = offset(next_run);
        if (start < from) continue;
        if (starts != nullptr && !screen_asks(*starts, next_run, *seat, text)) continue;
        if (auto m = iter().match_at(start)) {
          ++next_run;
          from = m->end;
          return m;
        }
      }
      return std::nullopt;
    }

    void restart(std::size_t start) {
      if (runs == nullptr && starts == nullptr) return iter().restart(start);
      from = start;
      const std::size_t count = starts != nullptr ? starts->offsets.size() : asked->size();
      next_run = *std::ranges::partition_point(std::views::iota(std::size_t{0}, count),
                                               [&](std::size_t k) { return offset(k) < start; });
    }
  };

  // The anchored asks of screened_candidate, all through the search cache
  // of one iteration over the text (MatchIter::match_at) instead of a
  // search of their own each, which would take a cache from the regex's
  // pool and set its search up again at every start; made for the regex
  // asked last (the conditioned source's, then each fallback's in turn).
  mutable std::optional<vk::regex::MatchIter> screened_asks;
  mutable const vk::regex::Regex* screened_regex = nullptr;

  // The leftmost-first match of `candidates` from `from` on, found by
  // anchored searches at the screen's starts from there (the first one
  // that matches): a match of `candidates` starts only at one of them.
  std::optional<vk::regex::Match> screened_candidate(const vk::regex::Regex& candidates, std::size_t from) const {
    if (screened_regex != &candidates) {
      screened_asks.emplace(candidates.find_iter(at(0)));
      screened_regex = &candidates;
    }
    const std::vector<std::uint32_t>& offsets = screen_starts->offsets;
    for (std::size_t k = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), from) - offsets.begin());
         k < offsets.size(); ++k) {
      if (!screen_asks(*screen_starts, k, *screen_seat, text)) continue;
      if (auto m = screened_asks->match_at(offsets[k])) return m;
    }
    return std::nullopt;
  }

  std::optional<vk::regex::Match> counted(const vk::regex::Regex& re, const vk::regex::Input& in) const {
    return charged(in, re.search(in));
  }
  // The same for one of a series of searches from starts that never go back.
  std::optional<vk::regex::Match> counted(vk::regex::ForwardSearcher& searcher, const vk::regex::Input& in) const {
    return charged(in, searcher.search(in));
  }
  // `m`, the answer to `in`, with the bytes up to its end (or the range's)
  // counted as read.
  std::optional<vk::regex::Match> charged(const vk::regex::Input& in, std::optional<vk::regex::Match> m) const {
    const std::size_t end = std::min(in.end, text.size());
    work += (m ? m->end : end) - std::min(in.start, end);
    return m;
  }

  std::optional<std::size_t> run_program(const BacktrackProgram& program, std::size_t ws, std::size_t we,
                                         std::size_t s, bool* reached_end = nullptr) const {
    work += we - std::min(s, we);
    return program_end_at(program, text, ws, we, s, utf8(), program_edges(), steps_given_up, reached_end);
  }

  bool utf8() const {
    if (!utf8_valid) utf8_valid = u::is_valid_utf8(text);
    return *utf8_valid;
  }

  bool ascii() const { return ascii_known ? *ascii_known : u::is_ascii(text); }

  // The word edges of segmented text for the backtracking programs, whose
  // Unicode \b and \B then ask them as the linear-time engine's do; none on
  // other text, where the programs' word-character rule agrees.
  SubjectEdges program_edges() const {
    if (!info.edges_by_rule()) return {};
    edges.info = &info;
    return SubjectEdges{&edges, 0};
  }

  // `prepared`, or on segmented text, when it is a dense regex that cannot
  // take the text's word edges, the same texts compiled.
  const vk::regex::Regex* taking_edges(const vk::regex::Regex& prepared,
                                       const std::shared_ptr<const EdgeRegex>& compiled) const {
    if (!info.edges_by_rule() || prepared.takes_word_edges() || !compiled) return &prepared;
    const vk::regex::Regex* re = compiled->get();
    return re != nullptr ? re : &prepared;
  }

  // A search of the text from `from`. On text whose word edges come from
  // word segmentation the engine's Unicode \b and \B take them from `info`,
  // as the boundary flags do: the word-character rule would put them
  // elsewhere ("\w+\b" over "中文_ " ends at the segment edge after "中文").
  vk::regex::Input at(std::size_t from, std::size_t to = std::string_view::npos,
                      vk::regex::Anchored anchored = vk::regex::Anchored::No) const {
    vk::regex::Input in(text, from, to, anchored);
    if (info.edges_by_rule()) {
      edges.info = &info;
      in.word_edges = &edges;
    }
    return in;
  }

  // A leading look-behind class that fails at s rules the pattern out at s
  // whatever the end, so nothing from s needs to be read.
  bool before_fails(const PatternCondition& c, std::size_t s) const {
    return c.context.kind == ContextCondition::Kind::Classes && c.context.before &&
           !side_passes(*c.context.before, char_before(text, s));
  }

  bool check_context(const PatternCondition& c, std::size_t s, std::size_t e) const {
    switch (c.context.kind) {
      case ContextCondition::Kind::None:
        return true;
      case ContextCondition::Kind::Classes:
        if (c.context.before && !side_passes(*c.context.before, char_before(text, s))) return false;
        if (c.context.after && !side_passes(*c.context.after, char_at(text, e))) return false;
        if (c.context.after_body && !ahead_holds(c, e)) return false;
        if (!end_checks_hold(c, e)) return false;
        return text.substr(e).starts_with(c.context.after_text);
      case ContextCondition::Kind::Recheck: {
        if (!c.verifier) return false;
        std::size_t we = ceil_boundary(text, std::min(e + kRecheckWindow, text.size()));
        // The candidate must be the verifier's own match, end included: the
        // candidate text lacks the pattern's trailing look-ahead, so its end
        // can differ (the confirmation then finds the verifier's end). A
        // look-behind sees all before s; a run whose answer depends on the
        // window's end leaves the candidate to the confirmation, which reads
        // on to the text's end.
        bool reached_end = false;
        auto end = run_program(*c.verifier, 0, we, s, &reached_end);
        recheck_to_end = recheck_to_end || reached_end;
        return !reached_end && end && *end == e;
      }
    }
    return false;
  }

  // The end of the core of a candidate (s, e) of a pattern whose text takes
  // its look-ahead's character or fixed text: e less that, or e itself when the
  // text end stood for it. Where the candidate cannot tell (it runs to the
  // text's end, whose last character the class does not rule out), the
  // core's own anchored match decides.
  std::size_t untaken_end(const PatternCondition& c, std::size_t s, std::size_t e) const {
    // Fixed text taken: its bytes end every candidate.
    const std::size_t fixed = c.context.after_text.size();
    if (fixed != 0) return e - s >= fixed ? e - fixed : e;
    const bool at_end = e == text.size();
    if (at_end && c.context.after->negated) {
      const std::optional<char32_t> last = char_before(text, e);
      if (e == s || (last && c.context.after->cls.contains(*last))) return e;
    } else if (e > s) {
      const std::size_t p = floor_boundary(text, e - 1);
      const std::optional<char32_t> taken = char_at(text, p);
      if (taken && p + u::utf8_length(*taken) == e) return p;
    }
    auto m = anchored_at(c, s);
    return m && m->start == s ? m->end : e;
  }

  enum class Verdict { Accept, Reject, Confirm };

  // Pattern c's core with its edges anchored at s, up to the text's end.
  // The asks of one conditioned pattern come from starts that never go
  // back and share a ForwardSearcher: a core whose first alternative runs
  // on from every start ('\d[a1 ]*!|\d\b' over "a1a1 a1a1 ...") would
  // read the rest of the text at each.
  std::optional<vk::regex::Match> anchored_at(const PatternCondition& c, std::size_t s) const {
    const vk::regex::Input in = at(s, text.size(), vk::regex::Anchored::Yes);
    const auto& conds = set.conditioned_conditions;
    const std::less<const PatternCondition*> before;
    if (before(&c, conds.data()) || !before(&c, conds.data() + conds.size())) return counted(*c.anchored_regex, in);
    if (anchored_searches.empty()) anchored_searches.resize(conds.size());
    std::optional<vk::regex::ForwardSearcher>& searcher = anchored_searches[&c - conds.data()];
    if (!searcher) searcher.emplace(*c.anchored_regex);
    return counted(*searcher, in);
  }

  Verdict verify_conditioned(const PatternCondition& c, std::size_t s, std::size_t e) const {
    if (!flags_pass(info, text, s, e, c)) {
      // Only the end failing: the pattern may still match from s with
      // another end, which the edge regex or the verifier (both with the
      // edges as assertions) can find.
      const bool start_holds = flags_pass(info, text, s, e, c.word_start, false, c.nonword_start, false, c.written);
      const bool end_reshapes = c.edge_regex || c.whole_program || c.context.after_body ||
                                !c.context.end_checks.empty() ||
                                (c.verifier && c.context.kind == ContextCondition::Kind::Classes);
      return start_holds && end_reshapes ? Verdict::Confirm : Verdict::Reject;
    }
    if (!check_context(c, s, e)) return Verdict::Confirm;
    if (!c.confirm_anchored) return Verdict::Accept;
    if (!c.anchored_regex) return Verdict::Confirm;
    auto m = anchored_at(c, s);
    return m && m->start == s && m->end == e ? Verdict::Accept : Verdict::Confirm;
  }

  std::optional<std::size_t> confirm_conditioned(const PatternCondition& c, std::size_t s, std::size_t e) const {
    if (ends_marked(c)) {
      // The core's first end in its preference order where the look-ahead
      // and the end flags hold: the pattern's own end. Its next match from
      // s is kept (core_at): an anchored search at every candidate would
      // read a lazy core that fails its look-ahead ('\d[a1]*?(?=\.|!!)'
      // over "1a1a...") to the end of the run each time.
      if (!c.anchored_regex) return std::nullopt;
      auto m = core_at(static_cast<std::size_t>(&c - set.conditioned_conditions.data()), s);
      if (m && check_context(c, s, m->end)) return m->end;
      return std::nullopt;
    }
    if (c.edge_regex) {
      // The whole pattern (its edges as assertions) decides the end of a
      // match from s.
      if (const vk::regex::Regex* re = c.edge_regex->get()) {
        auto m = counted(*re, at(s, text.size(), vk::regex::Anchored::Yes));
        if (m && m->start == s && flags_pass(info, text, s, m->end, c)) return m->end;
      }
    }
    if (c.whole_program) {
      if (auto e1 = run_program(*c.whole_program, 0, text.size(), s)) {
        if (flags_pass(info, text, s, *e1, c)) return e1;
      }
    }
    if (c.verifier) {
      if (auto e1 = run_program(*c.verifier, 0, text.size(), s)) {
        if (flags_pass(info, text, s, *e1, c)) {
          if (!c.confirm_anchored) return e1;
          if (c.anchored_regex) {
            auto m = anchored_at(c, s);
            if (m && m->start == s) return e1;
          }
        }
      }
    }
    if (c.confirm_anchored && c.context.kind == ContextCondition::Kind::None && c.anchored_regex) {
      // The candidate came from the core without its boundaries: the core
      // with them has its own end.
      auto m = anchored_at(c, s);
      if (m && m->start == s && flags_pass(info, text, s, m->end, c)) return m->end;
    }
    if (c.context.kind == ContextCondition::Kind::Classes && c.anchored_regex) {
      // Shorten the end character by character until the span holds. The
      // constant-time boundary and class tests go first: the regex run
      // costs the span's length, and running it at every end of a long
      // candidate would make the shortening quadratic in the candidate
      // (cubic over a long run of candidates).
      std::size_t p = floor_boundary(text, e > s ? e - 1 : s);
      while (p > s) {
        if (flags_pass(info, text, s, p, c) && check_context(c, s, p)) {
          // The span ends at p, but assertions at p ("\b", "$") still see
          // the text after it: a cut text would put a text end there.
          auto m = counted(*c.anchored_regex, at(s, p, vk::regex::Anchored::Yes));
          if (m && m->start == s && m->end == p) return p;
        }
        p = floor_boundary(text, p - 1);
      }
    }
    return std::nullopt;
  }

  struct Alternative {
    std::uint32_t pattern;
    std::size_t end;
  };

  // The match of conditioned pattern k's core starting at s, if any. Found
  // through the core's next match at or after s, kept until the searches
  // pass its start: an anchored search at every rejected candidate would
  // read a core that runs on past s ('\d[a1]*!' over "1a1a...") to its end
  // each time, quadratic in the text.
  // A core no longer than kMaxRescannedSpan bytes is instead searched
  // anchored at s, which reads at most that far: the unanchored search
  // would read on to the core's next match wherever that is, on the slower
  // engine when the core's ends are marked (a digit-led core over a text of
  // numbers).
  // A pattern whose text takes its look-ahead's character is searched with
  // that text, so that a core whose end fails the class is never a match.
  std::optional<vk::regex::Match> core_at(std::size_t k, std::size_t s) const {
    const PatternCondition& c = set.conditioned_conditions[k];
    std::optional<vk::regex::Match> m;
    const vk::regex::Regex* core = core_regex(c);
    if (short_regex(*core)) {
      vk::regex::Input in = at(s, text.size(), vk::regex::Anchored::Yes);
      in.match_ends = ends_of(c);
      m = core->search(in);
    } else {
      m = next_match_at(next_cores, set.conditioned_conditions.size(), k, s, [&] { return core; });
    }
    if (m && takes(c) && !ends_marked(c)) m->end = untaken_end(c, s, m->end);
    return m;
  }

  // The core searched on its own: with what it takes, or with the offsets
  // it may end at.
  const vk::regex::Regex* core_regex(const PatternCondition& c) const {
    return takes(c) && !ends_marked(c) ? &*c.taken_regex : &*c.anchored_regex;
  }

  // Whether pattern c's candidates take its look-ahead's character: on
  // valid UTF-8 only (see CompiledRegexSet::conditioned_untaken).
  bool takes(const PatternCondition& c) const { return c.taken_regex && (!set.conditioned_untaken || utf8()); }

  // The match `search` gives from s, kept in `next` and searched again only
  // once s passes its start.
  template <typename Search>
  static const std::optional<vk::regex::Match>& kept_match(NextCore& next, std::size_t s, Search search) {
    if (!next.known || s < next.from || (next.match && next.match->start < s)) {
      next.known = true;
      next.from = s;
      next.match = search();
    }
    return next.match;
  }

  // The leftmost match at or after s of cores[k]. For a pattern with a
  // look-ahead body the match ends only where that holds, so it is the
  // pattern's own (look-behind aside).
  template <typename RegexOf>
  const std::optional<vk::regex::Match>& next_match(std::vector<NextCore>& cores, std::size_t count, std::size_t k,
                                                    std::size_t s, RegexOf regex_of) const {
    if (cores.empty()) cores.resize(count);
    return kept_match(cores[k], s, [&] {
      vk::regex::Input in = at(s, text.size());
      in.match_ends = ends_of(set.conditioned_conditions[k]);
      return counted(*regex_of(), in);
    });
  }

  template <typename RegexOf>
  std::optional<vk::regex::Match> next_match_at(std::vector<NextCore>& cores, std::size_t count, std::size_t k,
                                                std::size_t s, RegexOf regex_of) const {
    const auto& m = next_match(cores, count, k, s, regex_of);
    if (m && m->start == s) return m;
    return std::nullopt;
  }

  // The offsets where the leading look-behind class of `cond` (or its
  // start checks) lets a match start (see next_start).
  struct AllowedStarts final : vk::regex::PositionSet {
    const Searcher* searcher = nullptr;
    const PatternCondition* cond = nullptr;
    bool contains(std::size_t p) const override {
      if (p > searcher->text.size()) return false;
      return cond->context.kind == ContextCondition::Kind::Recheck ? searcher->start_checks_hold(*cond, p)
                                                                   : !searcher->before_fails(*cond, p);
    }
  };
  mutable std::vector<NextCore> next_starts;

  // The started regex that mirrors core_regex(c), or nullptr.
  const vk::regex::Regex* started_regex(const PatternCondition& c) const {
    const auto& started = takes(c) && !ends_marked(c) ? c.started_taken : c.started_core;
    return started ? started->get() : nullptr;
  }

  // The leftmost match at or after pos of conditioned pattern k's core
  // from a start its look-behind allows: one search, where the core's own
  // next match may start at every character of a long run the look-behind
  // rules out, each read on to the run's end ('(?<=x)\d[a1]*\b' over
  // "1a1a..."). The started regex reads the allowed starts as its word
  // edges (on the lazy DFA). A core with a \b or \B of its own has none:
  // its own next match answers when the look-behind allows its start (no
  // match starts before it), else the core is searched on from there with
  // the allowed starts as the offsets its match may start at (on the
  // PikeVM).
  const std::optional<vk::regex::Match>& next_start(std::size_t k, std::size_t pos) const {
    if (next_starts.empty()) next_starts.resize(set.conditioned_conditions.size());
    return kept_match(next_starts[k], pos, [&]() -> std::optional<vk::regex::Match> {
      const PatternCondition& c = set.conditioned_conditions[k];
      AllowedStarts allowed;
      allowed.searcher = this;
      allowed.cond = &c;
      vk::regex::Input in(text, pos, text.size());
      in.match_ends = ends_of(c);
      if (const vk::regex::Regex* started = started_regex(c)) {
        in.word_edges = &allowed;
        return counted(*started, in);
      }
      const auto& conds = set.conditioned_conditions;
      const auto& own = next_match(next_cores, conds.size(), k, pos, [&] { return core_regex(c); });
      if (!own || allowed.contains(own->start)) return own;
      in = at(own->start + 1, text.size());
      in.match_ends = ends_of(c);
      in.match_starts = &allowed;
      return counted(*core_regex(c), in);
    });
  }

  // Whether conditioned pattern k is accepted exactly where its backtracking
  // program matches: a look-around reduced to classes, no stripped word
  // edges (the program's \b follows the ASCII rule) and no ASCII
  // confirmation.
  bool accepted_as_whole(const PatternCondition& c) const {
    return c.context.kind == ContextCondition::Kind::Classes && c.verifier && !any_flag(c) && !c.confirm_anchored &&
           !ends_marked(c);
  }

  // A start at or after pos before which no conditioned pattern can be
  // accepted (npos: none from pos on), or nothing when that cannot be known
  // here. A pattern accepted as its whole match gives the start of that
  // match, from its backtracking program; any other gives the next start of
  // its core, which every accepted match of it begins with (an ASCII
  // confirmation's set text is not its core: no bound). Each is searched
  // again only once the search passes it, so each start is tried once per
  // pattern.
  std::optional<std::size_t> next_whole_start(std::size_t pos) const {
    const auto& conds = set.conditioned_conditions;
    if (!wholes_usable || pos > text.size()) return std::nullopt;
    pos = ceil_boundary(text, pos);
    if (next_wholes.empty()) {
      for (const PatternCondition& c : conds) {
        if (!c.anchored_regex) {
          wholes_usable = false;
          return std::nullopt;
        }
      }
      next_wholes.resize(conds.size());
    }
    std::size_t first = std::string_view::npos;
    for (std::size_t k = 0; k < conds.size(); ++k) {
      if (!accepted_as_whole(conds[k]) || takes(conds[k])) {
        const auto& m = started_regex(conds[k]) != nullptr || conds[k].starts_searched
                            ? next_start(k, pos)
                            : next_match(next_cores, conds.size(), k, pos, [&] { return core_regex(conds[k]); });
        first = std::min(first, m ? m->start : std::string_view::npos);
        continue;
      }
      NextWhole& next = next_wholes[k];
      if (!next.known || pos < next.from || next.start < pos) {
        BacktrackResult r = conds[k].verifier->find(text, pos, utf8(), program_edges());
        work += (r.kind == BacktrackResult::Kind::Match ? r.end : text.size()) - pos;
        if (r.kind == BacktrackResult::Kind::Error) {
          steps_given_up += kBacktrackLimit;
          wholes_usable = false;
          return std::nullopt;
        }
        next.known = true;
        next.from = pos;
        next.start = r.kind == BacktrackResult::Kind::Match ? r.start : std::string_view::npos;
      }
      first = std::min(first, next.start);
    }
    return first;
  }

  // The first conditioned pattern in [first, last), in set order, whose
  // whole form matches at s, with its end.
  std::optional<Alternative> find_alternative(std::size_t s, std::size_t first, std::size_t last) const {
    const auto& conds = set.conditioned_conditions;
    for (std::size_t k = first; k < last && k < conds.size(); ++k) {
      const PatternCondition& c = conds[k];
      if (!c.anchored_regex || before_fails(c, s)) continue;
      auto m = core_at(k, s);
      if (!m) continue;
      switch (verify_conditioned(c, s, m->end)) {
        case Verdict::Accept: return Alternative{c.pattern, m->end};
        case Verdict::Confirm:
          if (auto e1 = confirm_conditioned(c, s, m->end)) return Alternative{c.pattern, *e1};
          break;
        case Verdict::Reject: break;
      }
    }
    return std::nullopt;
  }

  // The first offset after `s` where the class test `lead` of a leading
  // look-behind holds, or past the text end when there is none: the
  // candidates of a fallback whose look-behind fails inside a run (the
  // digits of a number after the first) are stepped over in one walk
  // instead of a candidate search and a program run each.
  std::size_t next_lead_start(const ContextSide& lead, std::size_t s) const {
    const std::size_t n = text.size();
    for (std::size_t p = s; p < n;) {
      p = ceil_boundary(text, p + 1);
      if (side_passes(lead, char_before(text, p))) return p;
    }
    return n + 1;
  }

  // Whether every lead body of `f` has a match within its reach before s: a
  // match of the body ending at s lies there, so without one the chunk's
  // program fails at s. Tested on valid UTF-8 text whose word edges follow
  // the characters (the program's own \b then agrees with the engine's).
  bool lead_bodies_hold(const FallbackMatcher& f, std::size_t s) const {
    if (f.lead_bodies.empty() || info.edges_by_rule() || !utf8()) return true;
    for (const FallbackMatcher::LeadBody& lead : f.lead_bodies) {
      const std::size_t from = floor_boundary(text, s >= lead.reach ? s - lead.reach : 0);
      if (!lead.body.is_match(vk::regex::Input(text, from, s))) return false;
    }
    return true;
  }

  // The first offset from `pos` on where the lead bodies of `f` may let a
  // match start: a body's match that ends at a start p begins at or after
  // p minus its reach, so p is at or after the body's leftmost match from
  // pos minus the reach on. npos when some body has no such match (no match
  // starts from pos on); `pos` itself where lead_bodies_hold tests nothing.
  // The candidates' search then skips the text without the keywords.
  std::size_t next_screened_start(const FallbackMatcher& f, std::size_t pos) const {
    if (f.lead_bodies.empty() || info.edges_by_rule() || !utf8()) return pos;
    std::size_t next = pos;
    for (const FallbackMatcher::LeadBody& lead : f.lead_bodies) {
      const std::size_t from = floor_boundary(text, pos >= lead.reach ? pos - lead.reach : 0);
      const std::optional<vk::regex::Match> m = lead.body.search(vk::regex::Input(text, from));
      if (!m) return std::string_view::npos;
      next = std::max(next, m->start);
    }
    return next;
  }

  // The end of `program`'s match from s over the whole text, as
  // program_end_at gives it. On valid UTF-8 a run told that text follows
  // goes first: one that neither reads to the text's end nor gives up has
  // tried the paths the run on the whole text tries, in the same order and
  // the same steps, so its answer is that run's; only where it reads to the
  // end or gives up does the run on the whole text follow (and counts the
  // steps given up, once). A fallback verifies its candidates in windows of
  // the text, on the machine code of such runs: the candidates near the
  // text's end then need no machine code of their own (tens of millions of
  // instructions to make for a long row), unless a run reads to the end.
  std::optional<std::size_t> end_over_whole_text(const BacktrackProgram& program, std::size_t s) const {
    if (utf8()) {
      const BacktrackResult r =
          program.match_at(text, s, true, program_edges(), BacktrackEngine::Fastest, /*more_follows=*/true);
      if (r.kind == BacktrackResult::Kind::Match) return r.start == s ? std::optional<std::size_t>(r.end) : std::nullopt;
      if (r.kind == BacktrackResult::Kind::NoMatch && !r.reached_end) return std::nullopt;
    }
    return program_end_at(program, text, 0, text.size(), s, utf8(), program_edges(), steps_given_up);
  }

  // Chunks this long or longer ask their program's linear twin first
  // (BacktrackProgram::settled_match_at). The run of a long alternation
  // tries its branches one after another at every place a branch can go
  // on (an address row's street names after each word): several thousand
  // instructions per candidate, where the twin's search reads each byte
  // once. A short chunk's run costs less than the twin's search and its
  // tests of the look-arounds.
  static constexpr std::size_t kTwinMinChunkBytes = 1024;

  // The end of `f`'s match from s, its candidate [s, e). The program runs
  // on the text up to a window past e (a look-behind sees all before s);
  // where its answer depends on the window's end (a lazy core that reaches
  // it before its \b holds, a look-ahead or $ tested there), it runs again
  // on a window twice as long, up to the text's end. `widened`: the bytes
  // from s to the window's end of each run that reached it, which the
  // caller counts as read again.
  std::optional<std::size_t> verify_fallback(const FallbackMatcher& f, std::size_t s, std::size_t e,
                                             std::uint64_t& widened) const {
    std::uint64_t reach = f.window;
    std::optional<std::size_t> e1;
    // The program's linear twin settles most candidates of a long chunk
    // without a run (within the first window, on text whose \b the
    // characters decide).
    bool settled = false;
    if (f.text.size() >= kTwinMinChunkBytes && !f.atomic && utf8() && !info.edges_by_rule()) {
      const std::size_t we =
          ceil_boundary(text, static_cast<std::size_t>(std::min<std::uint64_t>(e + reach, text.size())));
      const SettledMatch m = f.program.settled_match_at(text, s, we);
      settled = m.kind != SettledMatch::Kind::Unsettled;
      if (m.kind == SettledMatch::Kind::Match) e1 = m.end;
    }
    for (bool reached_end = !settled; reached_end; reach *= 2) {
      const std::size_t we =
          f.atomic ? text.size()
                   : ceil_boundary(text, static_cast<std::size_t>(std::min<std::uint64_t>(e + reach, text.size())));
      if (we == text.size()) {
        e1 = end_over_whole_text(f.program, s);
        break;
      }
      e1 = program_end_at(f.program, text, 0, we, s, utf8(), program_edges(), steps_given_up, &reached_end);
      if (reached_end) {
        widened += we - s;
        work += we - s;
      }
    }
    if (!e1) return std::nullopt;
    if (!flags_pass(info, text, s, *e1, f.word_start, f.word_end, f.nonword_start, f.nonword_end, f.written))
      return std::nullopt;
    return e1;
  }

  // Whether verify_fallback checks a candidate of `a` as it does one of
  // `b` where their programs agree: the same windows and the same twin
  // asked or not. A run gives up at the engine's step limit, and its
  // answer is lost, where the other's way (the twin's search, a run on a
  // longer window) may answer.
  static bool checks_alike(const FallbackMatcher& a, const FallbackMatcher& b) {
    return a.window == b.window && (a.text.size() >= kTwinMinChunkBytes) == (b.text.size() >= kTwinMinChunkBytes);
  }

  struct Record {
    std::size_t start;
    std::uint32_t pattern;
    std::size_t end;
  };

  // A source's search reads the text again from each rejected candidate's
  // next start on. A candidate up to kMaxRescannedSpan bytes long is read
  // again a bounded number of times per byte; the bytes read for longer
  // ones are counted (a fallback's from its next start to its end, the
  // conditioned source's all its searches and checks read for it, `work`),
  // together with the steps of backtracking runs that gave up at the
  // engine's limit (steps_given_up, whatever the candidate's length),
  // and once they pass kRereadPerByte per byte of the text (plus
  // kRereadAllowance) the rest of the source is searched by its patterns
  // with their look-arounds as sets (LookaroundSets), which reads the text
  // a bounded number of times whatever the patterns. Ordinary text never
  // gets there, so its searches keep their engines.
  static constexpr std::uint64_t kRereadPerByte = 8;
  static constexpr std::uint64_t kRereadAllowance = 65536;
  struct Rereads {
    std::uint64_t bytes = 0;
    std::uint64_t steps_seen = 0;
    bool passed = false;
    // Counts `read` bytes for the candidate [s, e) rejected, and the steps
    // given up since the last call (`steps_given_up`: the searcher's total);
    // true once, when the source should go on by its sets. Where the
    // engine refuses the sets' patterns, the source keeps its engines for
    // the rest of the search without asking again.
    bool add(std::size_t s, std::size_t e, std::uint64_t read, std::uint64_t steps_given_up, std::size_t text_size) {
      if (passed) return false;
      if (e - std::min(s, e) > kMaxRescannedSpan) bytes += read;
      bytes += steps_given_up - steps_seen;
      steps_seen = steps_given_up;
      passed = bytes > kRereadPerByte * (text_size + 1) + kRereadAllowance;
      return passed;
    }
  };

  // Offsets of one look-around of a LookaroundSets over the text.
  struct Marks final : vk::regex::PositionSet {
    std::vector<bool> marks;
    bool contains(std::size_t p) const override { return p < marks.size() && marks[p]; }
  };

  // The offsets where the match of a source whose patterns share their
  // flags may start (or end) as far as those go. The sets' search takes
  // them, so that its match passes the flags: one it found by the engine's
  // \b alone could fail them next to a character that \b and the set's
  // rule read differently ("²" is a number but no \w), and the search from
  // the next byte after its start would read the same run again from each
  // start.
  struct FlagOffsets final : vk::regex::PositionSet {
    const Searcher* searcher = nullptr;
    bool at_end = false;
    bool word = false;
    bool nonword = false;
    WrittenEdges written;
    bool contains(std::size_t p) const override {
      const WordBoundaryInfo& info = searcher->info;
      const std::string_view text = searcher->text;
      if (word && !(at_end ? word_end_holds(info, text, p, written) : word_start_holds(info, text, p, written)))
        return false;
      return !nonword || !info.is_boundary(p);
    }
  };

  // The search of a LookaroundSets' patterns over the text: every set
  // computed once, innermost first, then each search reads them.
  struct SetSearch {
    const LookaroundSets::Compiled* compiled = nullptr;
    std::vector<Marks> sets;
    // The sets of the patterns' own edge flags, after the looks' (see
    // CompiledRegexSet::conditioned_edged).
    std::vector<FlagOffsets> edge_flags;
    std::vector<const vk::regex::PositionSet*> by_index;
    const vk::regex::PositionSet* word_edges = nullptr;
    std::optional<FlagOffsets> starts;
    std::optional<FlagOffsets> ends;
    // The patterns' answer at every start, where they hold an atomic group.
    std::optional<vk::regex::AtomicRegex::Starts> atomic_starts;
    // Per pattern searched alone (Compiled::alone), its leftmost match from
    // `from` on (none: no match from there on), valid for every later
    // search from at most its start: the set's leftmost-first match is the
    // one of these with the least start, the first pattern on a tie.
    mutable std::vector<NextCore> next;
    // Bytes those searches read; past kRereadPerByte per byte of the text
    // (plus kRereadAllowance) the rest is searched by the whole set.
    mutable std::uint64_t alone_read = 0;
    // The searches of each pattern alone and of the whole set, from starts
    // that never go back: a core whose first alternative runs on from
    // every start read to its end once per match otherwise.
    mutable std::vector<vk::regex::ForwardSearcher> alone_search;
    mutable std::optional<vk::regex::ForwardSearcher> whole_search;
  };

  // The set search of `l`, or nullopt when the engine refuses its patterns.
  // Every text takes it: an ill-formed byte is a character nothing matches
  // and no word character to the engine as to the checks, and the edges
  // put back follow the set's boundary rule (ASCII ones under the ASCII
  // rule) while a pattern's own \b keeps its meaning.
  // `flags`: a pattern (PatternCondition, FallbackMatcher) whose flags
  // every pattern of the source shares, or null when they differ; its
  // flags are then the offsets a match may start and end at, and `bare`
  // (the patterns without their edges, when they have some) is searched in
  // place of `l`, so that an edge follows the set's rule alone and not the
  // engine's \b as well.
  // `edge_flags`: the sets that `l` reads after its looks' (flags and
  // `bare` then unused).
  template <typename C>
  std::optional<SetSearch> set_search(const std::shared_ptr<const LookaroundSets>& l,
                                      const std::shared_ptr<const LookaroundSets>& bare, const C* flags,
                                      std::span<const EdgeFlags> edge_flags = {}) const {
    // An atomic group's answer keeps its body's first way and reads no
    // offsets: searched bare, a way that fails the edges would hide one
    // that passes them, so such patterns keep their edges.
    const LookaroundSets* chosen = l.get();
    if (flags && bare) {
      if (const LookaroundSets::Compiled* b = bare->get(); b != nullptr && !b->whole.atomic) chosen = bare.get();
    }
    if (!chosen) return std::nullopt;
    const LookaroundSets::Compiled* compiled = chosen->get();
    if (compiled == nullptr) return std::nullopt;
    if (chosen != bare.get()) flags = nullptr;
    SetSearch s;
    s.compiled = compiled;
    auto offsets = [&](std::optional<FlagOffsets>& out, bool at_end, bool word, bool nonword) {
      if (!word && !nonword) return;
      out.emplace();
      out->searcher = this;
      out->at_end = at_end;
      out->word = word;
      out->nonword = nonword;
      out->written = flags->written;
    };
    if (flags) {
      offsets(s.starts, false, flags->word_start, flags->nonword_start);
      offsets(s.ends, true, flags->word_end, flags->nonword_end);
    }
    s.word_edges = program_edges().set;
    s.sets.resize(chosen->looks().size());
    for (std::size_t k = 0; k < s.sets.size(); ++k) {
      const LookaroundSets::Look& look = chosen->looks()[k];
      const std::span<const vk::regex::PositionSet* const> inner(s.by_index.data(), k);
      std::vector<bool>& marks = s.sets[k].marks;
      auto computed = compiled->marks(k, look, text, s.word_edges, inner);
      if (!computed) return std::nullopt;
      marks = std::move(*computed);
      if (look.negated) marks.flip();
      s.by_index.push_back(&s.sets[k]);
    }
    s.edge_flags.reserve(edge_flags.size());
    for (const EdgeFlags& side : edge_flags) {
      FlagOffsets& offsets = s.edge_flags.emplace_back();
      offsets.searcher = this;
      offsets.at_end = side.at_end;
      offsets.word = side.word;
      offsets.nonword = side.nonword;
      offsets.written = side.written;
      s.by_index.push_back(&offsets);
    }
    if (compiled->whole.atomic) {
      s.atomic_starts = compiled->whole.atomic->starts(text, s.word_edges, s.by_index);
      if (!s.atomic_starts) return std::nullopt;
    }
    return s;
  }

  std::optional<vk::regex::Match> search_sets(const SetSearch& s, std::size_t from) const {
    if (s.atomic_starts) return s.atomic_starts->first_from(ceil_boundary(text, from));
    vk::regex::Input in(text, ceil_boundary(text, from));
    in.word_edges = s.word_edges;
    in.caller_sets = s.by_index;
    if (s.starts) in.match_starts = &*s.starts;
    if (s.ends) in.match_ends = &*s.ends;
    const std::vector<vk::regex::Regex>& alone = s.compiled->alone;
    if (alone.empty() || s.alone_read > kRereadPerByte * (text.size() + 1) + kRereadAllowance) {
      if (!s.whole_search) s.whole_search.emplace(*s.compiled->whole.linear);
      return s.whole_search->search(in);
    }
    // The set's leftmost-first search from each new position would read on
    // as far as any pattern's core runs from a start before its match, again
    // at every search ("(?<=a)\d[a1 ]*!" beside "(?<=a)\d\b" over
    // "a1a1 a1a1 ..."); each pattern's own next match, kept until the
    // search passes its start, is read once. A pattern whose next match
    // starts inside each match an earlier-starting one wins, and runs on to
    // a far end, is read again to that end from each match ("(?<=a)1[a1]*!"
    // beside "(?<=1)a1" over "1a1a1...!"): those reads are charged, and once
    // they pass the bound the whole set's search, which there reads only to
    // each match's end, takes the rest.
    s.next.resize(alone.size());
    if (s.alone_search.empty()) {
      for (const vk::regex::Regex& re : alone) s.alone_search.emplace_back(re);
    }
    const std::uint64_t before = work;
    std::optional<vk::regex::Match> first;
    for (std::size_t k = 0; k < alone.size(); ++k) {
      const std::optional<vk::regex::Match>& next = kept_match(s.next[k], in.start, [&] {
        auto m = counted(s.alone_search[k], in);
        if (m) m->pattern = static_cast<std::uint32_t>(k);
        return m;
      });
      if (next && (!first || next->start < first->start)) first = next;
    }
    s.alone_read += work - before;
    return first;
  }

  // Where the next search starts after recording (s, e): past the match, and
  // past its start when it is empty. (Moving one byte past the previous
  // position instead would find an empty match at s > position twice.)
  static std::size_t next_after(std::size_t s, std::size_t e) { return std::max(s + 1, e); }

  // Records the match (s, e) of `pattern` for a source whose last match
  // ended at `last_end`, and moves the source's position `pos` on; false
  // when `emit` stops the search. An empty match where the last one ended
  // is no match, as in the plain set's iteration and a pattern's own
  // find_all: the search goes on from the next character, the later
  // patterns at that start untried.
  template <typename Emit>
  static bool record(Emit& emit, std::optional<std::size_t>& last_end, std::size_t& pos, std::size_t s,
                     std::uint32_t pattern, std::size_t e) {
    if (s == e && last_end == s) {
      pos = s + 1;
      return true;
    }
    last_end = e;
    pos = next_after(s, e);
    return emit(Record{s, pattern, e});
  }

  // Rejected plain candidates up to this long are searched again from the
  // next character after their start when the whole patterns are not at
  // hand (on segmented text, any rejected candidate).
  static constexpr std::size_t kMaxRescannedSpan = 64;
  // Whether no match of `re` is longer than kMaxRescannedSpan bytes.
  static bool short_regex(const vk::regex::Regex& re) {
    const std::optional<std::size_t> bound = re.max_match_len();
    return bound && *bound <= kMaxRescannedSpan;
  }

  // A candidate rejected inside the span of an earlier rescan is rescanned
  // too while the bytes of such nested rescans stay within the text read so
  // far plus this allowance; past it, it is answered as a long one. Without
  // the bound a long run of overlapping rejected candidates (a digit run
  // under \b, say) would be read up to kMaxRescannedSpan times per byte.
  static constexpr std::size_t kNestedRescanAllowance = 65536;
  // On segmented text a rejected candidate is answered by the whole
  // patterns anchored at its start while the bytes those searches read stay
  // within the text read so far plus this allowance, and by an unanchored
  // search from it past that. The anchored search reads only as far as a
  // pattern's core runs from the start, mostly a few bytes, where the
  // unanchored one reads on to the next match asking the segmentation about
  // every offset, several times slower a byte than the candidates' search;
  // but a core that runs on from every start ('\d[a1]*!' after a rejected
  // '\d\b' over "1a1a...") makes the anchored answers quadratic, and the
  // allowance caps them at a bounded number of reads per byte. The asks at
  // the start of a match the flags refuse (on any text) count alike. Past
  // the allowance (on any text) each pattern's starts are marked once
  // (plain_starts), and a rejected candidate is answered by the first
  // marked start from it on, where only the patterns that match are asked:
  // still the exact answer, in time linear in the text.
  static constexpr std::size_t kAnchoredRetryAllowance = 65536;
  // Unanchored searches of the whole patterns from rejected plain
  // candidates that run without the set's edges on text whose edges follow
  // the characters (see run_plain), before the later ones are counted.
  static constexpr std::size_t kUncountedWholeSearches = 16;

  // The plain set's matches: its candidates as they are while they pass
  // their flags. A rejected candidate at s is answered by one unanchored
  // search of the whole patterns (edges as assertions, one leftmost-first
  // regex in set order) from s, whose match is the answer (with none, the
  // source is done); the candidates take over again after it, so each byte
  // is read a bounded number of times. An anchored search of them at s
  // would not be: a later pattern whose core runs on past s (the set's
  // leftmost-first search drops it there) would be read to its end at every
  // rejected candidate, as '\d[a1]*!' after '\d\b' over "1a1a...".
  // Without the whole patterns (the engine refuses them together), a
  // rejected candidate up to kMaxRescannedSpan bytes long makes the
  // candidates be searched again from the next character after s, within
  // the nested-rescan allowance; a longer one is dropped.
  // On segmented text the whole patterns read the segmentation's edges (on
  // the engine's DFA, which also reads the characters' own edge for a
  // written "(?<!\w)" or "(?!\w)", their \b{chars}); a rejected candidate
  // is answered by them anchored at its start, else rescanned, as long as
  // those anchored searches stay within kAnchoredRetryAllowance and the
  // rescans within the nested-rescan allowance, and as above past either.
  // Other text with characters the engine's \b reads otherwise than the
  // set's rule ("\u00bd" is a number but no \w) is searched as segmented
  // text: every search takes the set's edges there. On the rest the
  // unanchored search asks no edges, so what it reads is not counted: the
  // first kUncountedWholeSearches rejected candidates are answered so, the
  // later ones as on segmented text (an earlier pattern running on to the
  // run's end from each, '\d[a1]*!' after '\d\b' over "1a1a...", makes
  // the counted reads pass the allowance and the starts get marked; under
  // the ASCII rule no search asks the edges, the unanchored search answers
  // every rejected candidate and such a run stays quadratic).
  template <typename Emit>
  bool run_plain(Emit& emit) const {
    const bool segmented = info.edges_by_rule();
    // Compiled at the first rejected candidate of any search of the set.
    const vk::regex::Regex* whole = nullptr;
    const std::size_t n = text.size();
    const vk::regex::Regex* candidates = taking_edges(*set.plain_set, set.plain_compiled);
    PlainIter it{candidates, at(0)};
    if (digit_runs != nullptr) {
      it.runs = digit_runs;
      it.asked = &admitted_runs;
    } else if (screen_starts != nullptr) {
      it.starts = screen_starts;
      it.seat = screen_seat;
      it.text = text;
    }
    // After a match found by the whole patterns the iteration restarts at
    // its end, where an empty match is no match (as in the set's iteration).
    std::optional<std::size_t> last_end;
    // A match whose flags hold under the set's boundary rule (which the
    // engine's \b can miss next to marks), and no
    // empty match where the last one ended.
    auto holds = [&](const std::optional<vk::regex::Match>& r) {
      return r && flags_pass(info, text, r->start, r->end, set.plain_conditions[r->pattern]) &&
             !(r->empty() && last_end == r->start);
    };
    // Pattern k's whole form anchored at s (all of them, leftmost-first,
    // for kAllPatterns), its \b read by the set's rule; the bytes the
    // engine reads count toward the allowance.
    constexpr std::size_t kAllPatterns = std::numeric_limits<std::size_t>::max();
    auto ask = [&](std::size_t k, std::size_t s) {
      vk::regex::Input in(text, s, n, k == kAllPatterns ? vk::regex::Anchored::Yes : vk::regex::Anchored::Pattern);
      if (k != kAllPatterns) in.pattern = static_cast<std::uint32_t>(k);
      edges.info = &info;
      in.word_edges = &edges;
      const std::size_t asked = edges.asked;
      std::optional<vk::regex::Match> m = whole->search(in);
      // The DFA asks the edges about every byte it reads; the PikeVM it
      // falls back to, only where a \b stands: the match read at least
      // this far.
      anchored_read += std::max<std::size_t>(edges.asked - asked, m ? m->end - s : 0);
      return m;
    };
    // Marks plain_starts once the asks have read past the allowance; false
    // when they have not (or a pattern's whole form does not compile alone).
    auto starts_marked = [&](std::size_t s) {
      if (!plain_starts.empty()) return true;
      if (plain_starts_refused || anchored_read <= s + kAnchoredRetryAllowance) return false;
      std::vector<std::vector<bool>> marked;
      std::vector<bool> any(n + 1, false);
      edges.info = &info;
      for (const auto& alone : set.plain_alone) {
        const vk::regex::Regex* re = alone->get();
        if (re == nullptr) {
          plain_starts_refused = true;
          return false;
        }
        marked.push_back(re->match_starts(text, &edges));
        for (std::size_t p = 0; p <= n; ++p) any[p] = any[p] || marked.back()[p];
        anchored_read += n;
      }
      plain_starts = std::move(marked);
      any_plain_start = std::move(any);
      return true;
    };
    // Pattern k's whole form alone anchored at s, once its starts are
    // marked: the match the whole patterns give anchored at pattern k, but
    // the engine asks the edges only where pattern k holds a \b (the other
    // patterns' \b would have it ask about every byte it reads). The asks
    // of one pattern come from starts that never go back: a greedy part
    // that runs on from each to the run's end ('\d(?:[a1]*!)?' over
    // "1a1a...") is read once.
    std::vector<std::optional<vk::regex::ForwardSearcher>> alone_searches(set.plain_alone.size());
    auto ask_alone = [&](std::size_t k, std::size_t s) {
      vk::regex::Input in(text, s, n, vk::regex::Anchored::Yes);
      edges.info = &info;
      in.word_edges = &edges;
      if (!alone_searches[k]) alone_searches[k].emplace(*set.plain_alone[k]->get());
      std::optional<vk::regex::Match> m = alone_searches[k]->search(in);
      if (m) m->pattern = static_cast<std::uint32_t>(k);
      return m;
    };
    // The set's answer at a start s refused to pattern `first` (no earlier
    // pattern matches there): the first pattern from `first` on whose whole
    // form matches at s. An empty match where the last one ended is no
    // match, and the patterns after it are not asked (as in the set's
    // iteration). Once plain_starts are marked, a pattern is asked only
    // where it matches.
    auto retry_at = [&](std::size_t s, std::size_t first) -> std::optional<vk::regex::Match> {
      const auto& conds = set.plain_conditions;
      for (std::size_t k = first; k < conds.size(); ++k) {
        const PatternCondition& c = conds[k];
        if (c.word_start && !word_start_holds(info, text, s, c.written)) continue;
        const bool marked = starts_marked(s);
        if (marked && !plain_starts[k][s]) continue;
        std::optional<vk::regex::Match> m = marked ? ask_alone(k, s) : ask(k, s);
        if (m && m->empty() && last_end == s) return std::nullopt;
        if (holds(m)) return m;
      }
      return std::nullopt;
    };
    // The set's answer at a refused start s: the first whole pattern that
    // matches there with the set's rule on its \b, else nothing.
    auto answer_at = [&](std::size_t s) {
      std::optional<vk::regex::Match> r = ask(kAllPatterns, s);
      if (r && !holds(r)) r = retry_at(s, r->pattern);
      if (!holds(r)) r.reset();
      return r;
    };
    // Past the allowance: the first match of the whole patterns from the
    // refused start s on, found where plain_starts mark one; nothing when
    // none is left. Each offset is passed once, each ask gives a match.
    auto next_marked = [&](std::size_t s) -> std::optional<vk::regex::Match> {
      for (std::size_t q = s; q <= n; ++q) {
        if (!any_plain_start[q]) continue;
        if (auto m = retry_at(q, 0)) return m;
      }
      return std::nullopt;
    };
    std::size_t rescanned_until = 0;
    std::size_t nested_rescanned = 0;
    std::size_t whole_searches = 0;
    // The unanchored searches of the whole patterns from refused starts,
    // without the edges and with them: from starts that never go back, so
    // an earlier pattern that runs on from each to the run's end while a
    // later one matches there ('\d[a1]*!' before '\d' over "1a1a...",
    // under the ASCII rule where the edges are never asked) is read once.
    std::optional<vk::regex::ForwardSearcher> whole_searches_from[2];
    const bool all_word_start = std::all_of(set.plain_conditions.begin(), set.plain_conditions.end(),
                                            [](const PatternCondition& c) { return c.word_start; });
    while (auto m = it.next()) {
      const PatternCondition& c = set.plain_conditions[m->pattern];
      if (flags_pass(info, text, m->start, m->end, c)) {
        // An empty match where the last one ended is no match: on from the
        // next character, the later patterns at this start not asked.
        if (last_end && m->empty() && m->start == *last_end) continue;
        if (!emit(Record{m->start, c.pattern, m->end})) return false;
        last_end = m->end;
        // The iteration passes over an empty candidate where the last match
        // ended; one whose flags may refuse it must have them tested
        // (refused, it leaves its start to the later patterns): so with
        // such a pattern the iteration starts afresh after each match.
        if (set.plain_empty_flagged) it.restart(m->end);
        continue;
      }
      if (whole == nullptr && set.plain_whole) whole = set.plain_whole->get();
      const std::size_t s = m->start;
      const std::size_t span = m->end - s;
      const bool nested = s < rescanned_until;
      const bool rescan = (segmented || span <= kMaxRescannedSpan) &&
                          (!nested || nested_rescanned + span <= s + kNestedRescanAllowance);
      std::optional<vk::regex::Match> r;
      if (whole != nullptr && starts_marked(s)) {
        r = next_marked(s);
        if (!r) return true;
      } else if (whole != nullptr &&
                 (segmented || (set.unicode_word_boundaries && whole_searches >= kUncountedWholeSearches)) &&
                 rescan && anchored_read <= s + kAnchoredRetryAllowance) {
        // The whole patterns anchored at s (the candidate's pattern is the
        // first whose core matches there). On text whose edges follow the
        // characters, past the searches that run uncounted, so: the
        // anchored search reads only as far as a core runs from s, where
        // the unanchored one would read on to the next match with the edges
        // asked about every byte. Only the edges asked are counted: where
        // the patterns hold no Unicode \b (the ASCII rule, or (?<!\w)) the
        // engine asks none and the asks stay uncounted, as the unanchored
        // searches do; charging them the rest of the text would have the
        // starts marked on ordinary text with a few refused numbers. Under
        // the ASCII rule no search asks any edge, so the unanchored search
        // stays (one read of a run to its end per refused start, where the
        // anchored asks read it once per pattern that runs on).
        r = answer_at(s);
      } else if (whole != nullptr && !segmented && short_regex(*whole)) {
        // Whole patterns no longer than kMaxRescannedSpan bytes: anchored at
        // s, and without a match there the candidates from the next
        // possible start on, each tried the same way, decide. Every whole
        // match starts where a candidate does, so the first one that holds
        // is the unanchored search's answer; but that search reads on to it
        // with the whole patterns' slower program (their edges are
        // assertions), over most of a text where the candidates are often
        // rejected and the matches rare (a digit row over numbers). When
        // every pattern needs a word edge at its start, none starts where
        // none lies, and the next start is the next word edge.
        const bool no_start = all_word_start && !info.is_boundary(s);
        if (!no_start) {
          r = whole->search(at(s, n, vk::regex::Anchored::Yes));
          if (r && !holds(r)) r = retry_at(s, r->pattern);
        }
        if (no_start || !holds(r)) {
          if (s >= n) return true;
          std::size_t next = ceil_boundary(text, s + 1);
          if (all_word_start)
            while (next < n && !info.is_boundary(next)) next = ceil_boundary(text, next + 1);
          it.restart(next);
          continue;
        }
      } else if (whole != nullptr) {
        std::size_t from = s;
        while (!r && from <= n) {
          if (starts_marked(from)) {
            r = next_marked(from);
            break;
          }
          // Counted where the search asks the set's edges about each byte
          // it reads (text whose edges follow the set's rule). On other
          // text the engine's \b agrees with the rule and the first
          // kUncountedWholeSearches run without the edges, fastest; the
          // later ones (a candidate too long to rescan) take them as well,
          // so that a run read again from each rejected candidate is
          // counted and the starts get marked.
          const std::size_t asked = edges.asked;
          vk::regex::Input in = at(from);
          const bool counting = !segmented && ++whole_searches > kUncountedWholeSearches;
          if (counting) {
            edges.info = &info;
            in.word_edges = &edges;
          }
          std::optional<vk::regex::ForwardSearcher>& searcher = whole_searches_from[counting ? 1 : 0];
          if (!searcher) searcher.emplace(*whole);
          r = searcher->search(in);
          anchored_read += edges.asked - asked;
          if (!r || holds(r)) break;
          if (auto found = retry_at(r->start, r->pattern)) {
            r = found;
            break;
          }
          from = r->start >= n ? n + 1 : ceil_boundary(text, r->start + 1);
          r.reset();
        }
        if (!r) return true;
      }
      if (!r) {
        if (!rescan) continue;
        if (nested) nested_rescanned += span;
        rescanned_until = std::max(rescanned_until, m->end);
        if (s >= n) return true;
        it.restart(ceil_boundary(text, s + 1));
        continue;
      }
      if (!emit(Record{r->start, set.plain_conditions[r->pattern].pattern, r->end})) return false;
      last_end = r->end;
      it.restart(r->end);
    }
    return true;
  }

  // Runs every source; `emit` returns false to stop the search.
  template <typename Emit>
  bool run(Emit emit, int& sources) const {
    sources = 0;
    const std::size_t n = text.size();
    if (set.plain_set) {
      ++sources;
      if (!run_plain(emit)) return false;
    }
    if (set.conditioned_set) {
      ++sources;
      const vk::regex::Regex* candidates = taking_edges(*set.conditioned_set, set.conditioned_compiled);
      if (set.conditioned_untaken && !utf8()) {
        if (const vk::regex::Regex* untaken = set.conditioned_untaken->get()) candidates = untaken;
      } else if (set.conditioned_wide && !ascii()) {
        if (const vk::regex::Regex* wide = set.conditioned_wide->get()) candidates = wide;
      }
      std::size_t pos = 0;
      std::optional<std::size_t> last_end;
      Rereads rereads;
      std::optional<SetSearch> sets;
      vk::regex::ForwardSearcher candidate_search(*candidates);
      // Asked only when the source switches to its sets. Patterns that
      // share their flags take them as the offsets a match may start and
      // end at; patterns whose flags differ read each its own as sets at
      // its edges, so that no match found fails its flags (the search
      // would go on one byte after its start and read the same run again
      // from each start).
      auto conditioned_sets = [&]() -> std::optional<SetSearch> {
        const auto& conds = set.conditioned_conditions;
        const bool shared = std::all_of(conds.begin(), conds.end(), [&](const PatternCondition& c) {
          return same_flags(c, conds.front(), /*written=*/true);
        });
        if (shared) return set_search(set.conditioned_linear, set.conditioned_bare, &conds.front());
        if (set.conditioned_edged) {
          if (auto s = set_search<PatternCondition>(set.conditioned_edged, nullptr, nullptr,
                                                    set.conditioned_edge_flags))
            return s;
        }
        return set_search<PatternCondition>(set.conditioned_linear, set.conditioned_bare, nullptr);
      };
      // On text that is not valid UTF-8 the sets take the source from its
      // start: the candidates' checks read such text otherwise than the
      // sets do (the edge before a stray continuation byte, \Z), and would
      // read the subject again from each rejected start.
      if (sets_from_start || !utf8()) sets = conditioned_sets();
      while (pos <= n) {
        const std::uint64_t work_before = work;
        if (sets) {
          auto m = search_sets(*sets, pos);
          if (!m) break;
          work += m->end - std::min(pos, m->end);
          const PatternCondition& c = set.conditioned_conditions[m->pattern];
          if (flags_pass(info, text, m->start, m->end, c)) {
            if (!record(emit, last_end, pos, m->start, c.pattern, m->end)) return false;
          } else {
            pos = m->start + 1;
          }
          continue;
        }
        // Screened candidates count as the unanchored search would read:
        // from the same character boundary on.
        const std::size_t from = ceil_boundary(text, pos);
        auto m = screen_starts != nullptr ? charged(at(from), screened_candidate(*candidates, from))
                                          : counted(candidate_search, at(from));
        if (!m) break;
        const std::size_t s = m->start;
        const PatternCondition& c = set.conditioned_conditions[m->pattern];
        const std::size_t e = takes(c) ? untaken_end(c, s, m->end) : m->end;
        recheck_to_end = false;
        Verdict v = before_fails(c, s) ? Verdict::Reject : verify_conditioned(c, s, e);
        if (v == Verdict::Accept) {
          if (!record(emit, last_end, pos, s, c.pattern, e)) return false;
          continue;
        }
        // Leftmost-first in pattern order at s: the candidate's pattern with
        // another end, else a later pattern that matches here (an earlier
        // one would have been the set's candidate), else the next start.
        std::optional<Alternative> found;
        if (v == Verdict::Confirm) {
          if (auto e1 = confirm_conditioned(c, s, e)) found = Alternative{c.pattern, *e1};
        }
        if (!found) found = find_alternative(s, m->pattern + 1, set.conditioned_conditions.size());
        // A recheck that reached its window's end left the candidate to
        // confirmations that read on to the text's end: all they read
        // counts, matched or not, however short the candidate.
        const std::uint64_t read = work - work_before;
        const std::size_t counted_to = recheck_to_end ? s + static_cast<std::size_t>(read) : e;
        if (found) {
          if (recheck_to_end && !sets && rereads.add(s, counted_to, read, steps_given_up, n))
            sets = conditioned_sets();
          if (!record(emit, last_end, pos, s, found->pattern, found->end)) return false;
        } else {
          pos = s + 1;
          if (!sets && rereads.add(s, counted_to, read, steps_given_up, n))
            sets = conditioned_sets();
          // Only a long candidate is worth it: a short one is read again
          // a bounded number of times, while the skip reads on to each
          // pattern's next match.
          if (e - s <= kMaxRescannedSpan) continue;
          if (auto next = next_whole_start(pos)) {
            if (*next == std::string_view::npos) break;
            pos = std::max(pos, *next);
          }
        }
      }
    }
    sources += static_cast<int>(std::min<std::size_t>(set.fallbacks.size(), 2));
    // What the first chunk of the pattern at hand found for its later
    // chunks.
    ChunkShares chunk_shares;
    for (const FallbackMatcher& f : set.fallbacks) {
      std::size_t pos = 0;
      std::optional<std::size_t> last_end;
      Rereads rereads;
      std::optional<SetSearch> sets;
      if (sets_from_start || !utf8()) sets = set_search(f.linear, f.bare, &f);
      std::optional<vk::regex::ForwardSearcher> candidate_search;
      std::optional<UnionCandidates> union_search;
      if (f.chunk_union && !chunks_alone) {
        if (f.first_chunk) chunk_shares = ChunkShares{.first = &f};
        union_search.emplace(f, text, chunk_shares);
      } else if (f.candidate) {
        candidate_search.emplace(*f.candidate);
      }
      // A later chunk takes the first chunk's match ends only where it
      // would check its candidates alike.
      const bool takes_match_ends = union_search && !f.first_chunk && chunk_shares.first != nullptr &&
                                    checks_alike(f, *chunk_shares.first);
      auto rejected = [&](std::size_t start, std::size_t end, std::size_t next) {
        if (!sets && rereads.add(start, end, end > next ? end - next : 0, steps_given_up, n))
          sets = set_search(f.linear, f.bare, &f);
      };
      while (pos <= n) {
        if (sets) {
          auto m = search_sets(*sets, pos);
          if (!m) break;
          if (flags_pass(info, text, m->start, m->end, f.word_start, f.word_end, f.nonword_start, f.nonword_end,
                         f.written)) {
            if (!record(emit, last_end, pos, m->start, f.pattern, m->end)) return false;
          } else {
            pos = m->start + 1;
          }
          continue;
        }
        if (f.candidate) {
          const std::size_t screened = next_screened_start(f, pos);
          if (screened == std::string_view::npos) break;
          const std::size_t from = ceil_boundary(text, screened);
          auto m = screen_starts != nullptr ? screened_candidate(*f.candidate, screened)
                   : union_search           ? union_search->next(from)
                                            : candidate_search->search(vk::regex::Input(text, from));
          if (!m) break;
          if (f.lead && utf8() && !side_passes(*f.lead, char_before(text, m->start))) {
            pos = next_lead_start(*f.lead, m->start);
            rejected(m->start, m->end, pos);
            continue;
          }
          std::optional<std::size_t> e1;
          std::uint64_t widened = 0;
          ChunkShares::Check* shared = union_search ? union_search->check_at(m->start) : nullptr;
          if (shared != nullptr && takes_match_ends && shared->match_end != ChunkShares::kUnchecked) {
            if (shared->match_end != ChunkShares::kNone) e1 = shared->match_end;
          } else if (lead_bodies_hold(f, m->start)) {
            const std::uint64_t given_up = steps_given_up;
            e1 = verify_fallback(f, m->start, m->end, widened);
            // A run that gave up answers for its own program only.
            if (shared != nullptr && f.first_chunk && steps_given_up == given_up)
              shared->match_end = e1 ? *e1 : ChunkShares::kNone;
          }
          // The runs on larger windows count as read again, matched or not.
          if (widened != 0 && !sets && rereads.add(m->start, m->start + widened, widened, steps_given_up, n))
            sets = set_search(f.linear, f.bare, &f);
          // An atomic pattern's check may read on to the text's end.
          const std::size_t read_to = f.atomic ? n : m->end;
          if (e1) {
            if (!record(emit, last_end, pos, m->start, f.pattern, *e1)) return false;
          } else if (f.lead && utf8()) {
            // No match starts where the lead fails: on to the next start
            // it allows, which the candidates' search would otherwise find
            // (inside the same run of digits, say) only to drop it.
            pos = next_lead_start(*f.lead, m->start);
            rejected(m->start, read_to, pos);
          } else {
            pos = m->start >= n ? m->start + 1 : ceil_boundary(text, m->start + 1);
            rejected(m->start, read_to, pos);
          }
          continue;
        }
        BacktrackResult r = f.program.find(text, pos, utf8(), program_edges());
        if (r.kind == BacktrackResult::Kind::Error) {
          steps_given_up += kBacktrackLimit;
          const std::size_t from = pos;
          pos = pos >= n ? pos + 1 : ceil_boundary(text, pos + 1);
          rejected(from, from, pos);
          continue;
        }
        if (r.kind == BacktrackResult::Kind::NoMatch) break;
        if (flags_pass(info, text, r.start, r.end, f.word_start, f.word_end, f.nonword_start, f.nonword_end,
                       f.written)) {
          if (!record(emit, last_end, pos, r.start, f.pattern, r.end)) return false;
        } else {
          pos = r.start + 1;
          rejected(r.start, r.end, pos);
        }
      }
    }
    return true;
  }
};

// `all_runs`: a set with a digit lead asks at the text's digit runs
// whatever share of them it admits (given facts).
Searcher make_searcher(const CompiledRegexSet& set, std::string_view text, const TextFacts* facts = nullptr,
                       bool all_runs = false, const ScreenSeat* seat = nullptr) {
  // Facts of a text of another size are of another text: trusting them
  // could let the word rules decode ill-formed text as valid. The search
  // then finds the text's own.
  if (facts && facts->size() != text.size()) facts = nullptr;
  Searcher searcher{set, text, word_boundary_info(set, text, facts), std::nullopt};
  if (facts) {
    searcher.utf8_valid = facts->valid_utf8();
    searcher.ascii_known = facts->ascii();
    // The runs follow no \w character, which is the set's word character
    // only where the two rules read the text alike. An anchored ask at a
    // run costs about twice what a stop of the set's forward search there
    // does: the asks take over where the set admits at most half the runs.
    if (set.digit_lead && set.unicode_word_boundaries && !searcher.info.edges_by_rule()) {
      const TextFacts::DigitRuns* runs = facts->digit_runs(text);
      if (runs != nullptr) {
        if (auto admitted = runs->admitted_within(*set.digit_lead, all_runs ? runs->runs.size() : runs->runs.size() / 2)) {
          searcher.digit_runs = &runs->runs;
          searcher.admitted_runs = std::move(*admitted);
        }
      }
    }
    // The screen's starts hold every start of a whole form under the
    // engine's \b, which the facts answer only on text where it is the
    // set's word rule.
    if (seat != nullptr && seat->screen && searcher.digit_runs == nullptr &&
        detail::screen_source(set) != detail::ScreenSource::None) {
      searcher.screen_starts = facts->screen_starts(*seat->screen, text);
      searcher.screen_seat = seat;
    }
  }
  return searcher;
}

}  // namespace

bool ContextClass::contains(char32_t c) const {
  switch (kind) {
    case ContextClassKind::Digit: {
      // What "\d" takes: decimal digits, not every number (U+00B2).
      return u::is_decimal_digit(c);
    }
    case ContextClassKind::Number:
      return (c >= '0' && c <= '9') || (c >= 0xB2 && u::is_numeric(c));
    case ContextClassKind::Word:
      // What "\w" takes (marks and connectors too, not every number).
      return u::is_word_char(c);
    case ContextClassKind::Space:
      return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x85 && u::is_white_space(c));
    case ContextClassKind::Letter:
      return vk::text::is_alphabetic_letter(c);
    case ContextClassKind::AsciiLower:
      return c >= 'a' && c <= 'z';
    case ContextClassKind::AsciiUpper:
      return c >= 'A' && c <= 'Z';
    case ContextClassKind::Lowercase:
      return vk::text::is_lower_letter(c);
    case ContextClassKind::Uppercase:
      return vk::text::is_upper_letter(c);
    case ContextClassKind::Set:
      return std::binary_search(members.begin(), members.end(), c);
    case ContextClassKind::Regex: {
      if (c < 128) return (ascii_members[c / 64] >> (c % 64)) & 1;
      if (!regex) return false;
      std::string s;
      u::append_utf8(s, c);
      return regex->is_match(vk::regex::Input(s));
    }
  }
  return false;
}

namespace {

std::expected<PackedSearchResult, RegexSetError> find_with(Searcher& searcher) {
  std::vector<Searcher::Record> records;
  int sources = 0;
  searcher.run(
      [&](const Searcher::Record& r) {
        records.push_back(r);
        return true;
      },
      sources);

  if (records.size() >= 2 && sources >= 2) {
    detail::stable_sort_runs(records, [](const Searcher::Record& a, const Searcher::Record& b) {
      if (a.start != b.start) return a.start < b.start;
      return (a.end - a.start) > (b.end - b.start);
    });
    std::vector<Searcher::Record> kept;
    std::size_t last_end = 0;
    for (const auto& r : records) {
      if (r.start >= last_end) {
        kept.push_back(r);
        last_end = r.end;
      }
    }
    records = std::move(kept);
  }

  PackedSearchResult packed;
  packed.reserve(records.size() * 3);
  for (const auto& r : records) {
    if (r.start > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(RegexSetError::u32_range("Match start offset", r.start));
    if (r.end > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(RegexSetError::u32_range("Match end offset", r.end));
    packed.push_back(r.pattern);
    packed.push_back(static_cast<std::uint32_t>(r.start));
    packed.push_back(static_cast<std::uint32_t>(r.end));
  }
  return packed;
}

}  // namespace

std::expected<PackedSearchResult, RegexSetError> regex_set_find(const CompiledRegexSet& set, std::string_view text,
                                                                const TextFacts* facts, const ScreenSeat* seat) {
  Searcher searcher = make_searcher(set, text, facts, /*all_runs=*/false, seat);
  return find_with(searcher);
}

std::expected<PackedSearchResult, RegexSetError> detail::regex_set_find_by_sets(const CompiledRegexSet& set,
                                                                                std::string_view text) {
  Searcher searcher = make_searcher(set, text);
  searcher.sets_from_start = true;
  return find_with(searcher);
}

std::expected<PackedSearchResult, RegexSetError> detail::regex_set_find_chunks_alone(const CompiledRegexSet& set,
                                                                                    std::string_view text) {
  Searcher searcher = make_searcher(set, text);
  searcher.chunks_alone = true;
  return find_with(searcher);
}

std::expected<PackedSearchResult, RegexSetError> detail::regex_set_find_by_digit_runs(const CompiledRegexSet& set,
                                                                                     std::string_view text,
                                                                                     const TextFacts& facts) {
  Searcher searcher = make_searcher(set, text, &facts, /*all_runs=*/true);
  return find_with(searcher);
}

bool regex_set_is_match(const CompiledRegexSet& set, std::string_view text, const TextFacts* facts) {
  Searcher searcher = make_searcher(set, text, facts);
  bool found = false;
  int sources = 0;
  searcher.run(
      [&](const Searcher::Record&) {
        found = true;
        return false;
      },
      sources);
  return found;
}

namespace {

// A searcher that has searched all of `text`, its matches dropped (by the
// look-around sets from the start, `by_sets`).
Searcher searched(const CompiledRegexSet& set, std::string_view text, bool by_sets = false) {
  Searcher searcher = make_searcher(set, text);
  searcher.sets_from_start = by_sets;
  int sources = 0;
  searcher.run([](const Searcher::Record&) { return true; }, sources);
  return searcher;
}

}  // namespace

std::uint64_t detail::conditioned_search_work(const CompiledRegexSet& set, std::string_view text, bool by_sets) {
  return searched(set, text, by_sets).work;
}

std::uint64_t detail::plain_retry_work(const CompiledRegexSet& set, std::string_view text) {
  return searched(set, text).anchored_read;
}

std::uint64_t detail::steps_given_up(const CompiledRegexSet& set, std::string_view text) {
  return searched(set, text).steps_given_up;
}

std::uint64_t detail::word_edges_asked(const CompiledRegexSet& set, std::string_view text, bool by_sets) {
  return searched(set, text, by_sets).edges.asked;
}

}  // namespace vk::regex_set
