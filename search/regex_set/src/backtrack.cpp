#define PCRE2_CODE_UNIT_WIDTH 8
#include "vk/search/regex_set/backtrack.hpp"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vk/search/regex_set/once.hpp"
#include "char_set.hpp"
#include "look_edges.hpp"
#include "pcre2_translate.hpp"
#include "vk/search/regex.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {

namespace {

// A form of a program made at its first use, once, by whichever thread asks
// first; null when it could not be made (PCRE2 refused it, the JIT is
// unavailable or refused the pattern). Most forms of most programs are never
// asked for, and the JIT compiles a large pattern slowly (tens of millions
// of instructions for a row of several kilobytes), so none is made ahead.
class LazyCode {
 public:
  LazyCode() = default;
  LazyCode(const LazyCode&) = delete;
  LazyCode& operator=(const LazyCode&) = delete;
  ~LazyCode() { pcre2_code_free(code_); }

  // The form, made by `make` (which returns an owned code or null) on the
  // first call.
  template <class Make>
  const pcre2_code* get(Make make) const {
    once_([&] { code_ = make(); });
    return code_;
  }

 private:
  mutable QuickOnce once_;
  mutable pcre2_code* code_ = nullptr;
};

// The machine code the JIT makes of one pattern text, one form per kind of
// run: unanchored (find), anchored (match_at: the JIT takes no anchoring at
// match time) and anchored with hard partial matching (match_at on a window
// of a longer text). Each is compiled at the first run of its kind only: a
// program that verifies candidates never runs unanchored, and one whose
// candidates all lie in windows never runs on the whole text. The two
// anchored forms are JIT-compiled from copies of one anchored compile.
struct JitForms {
  LazyCode anchored_source;
  LazyCode unanchored;
  LazyCode anchored;
  LazyCode partial;
};

// One look-around of a program tested alone at an offset: a look-ahead
// whose body the linear-time engine takes as an anchored search of the body
// there, any other as a program of its own (zero-width: it matches empty
// exactly where the look-around holds).
// A body that cannot match empty is known to fail, without a search, where
// the text's byte cannot begin it (a year's "19" or "20" before most starts
// of an address).
struct LookCheck {
  std::optional<vk::regex::Regex> body;
  std::optional<std::bitset<256>> body_first;
  std::optional<BacktrackProgram> program;
  bool negated = false;

  // Whether the look-around holds at `at`, read no further than `read_to`
  // (nullopt: the answer needs more). A body read to the text's end from
  // every candidate would make the candidates together cost the text's
  // length each.
  std::optional<bool> holds(std::string_view text, std::size_t at, std::size_t read_to) const {
    const bool more_follows = read_to < text.size();
    if (body) {
      if (body_first && (at == text.size() || !(*body_first)[static_cast<unsigned char>(text[at])])) return negated;
      vk::regex::Input in(text, at, read_to, vk::regex::Anchored::Yes);
      in.earliest = true;
      vk::regex::ForwardSearcher search(*body);
      const bool found = search.search(in).has_value();
      if (more_follows && search.last_read() >= read_to) return std::nullopt;
      return found != negated;
    }
    const BacktrackResult r =
        program->match_at(text.substr(0, read_to), at, true, {}, BacktrackEngine::Fastest, more_follows);
    if (r.reached_end) return std::nullopt;
    return r.kind == BacktrackResult::Kind::Match && r.start == at;
  }
};

// What a subject's first byte settles about an interpreter run anchored at
// its start (BacktrackProgram::Impl::first_byte_answers).
enum class FirstByte : std::uint8_t {
  Unknown = 0,  // not asked yet
  Unsettled,    // the run reads on, or gave up, on the byte alone: run it
  NoMatch,      // no match
  MatchEmpty,   // the empty match
  MatchByte,    // the match of the byte alone
};

// The class C of a "(?!C)" tested after a match, ASCII by a table.
struct EndClass {
  std::bitset<128> ascii;
  detail::CharSet set;

  bool contains(char32_t c) const { return c < 128 ? ascii[c] : set.contains(c); }
};

}  // namespace

// The linear twin of a program (settled_match_at): the pattern without its
// look-arounds on the linear-time engine, and each look-around that a test
// at one end of the twin's match settles (look_edges.hpp), each distinct one
// once.
struct BacktrackProgram::Twin {
  vk::regex::Regex linear;
  std::vector<LookCheck> at_start;
  std::vector<LookCheck> at_end;
  std::vector<EndClass> end_classes;
};

// The pattern is compiled once when the program is made (`code`, which also
// tells whether PCRE2 takes it); every other form is made at its first use.
// `code` runs on subjects the caller has validated, without PCRE2's own
// validation pass (which would cost the subject's length per call).
// `lenient_code`, compiled with PCRE2_MATCH_INVALID_UTF, runs on every other
// subject: ill-formed sequences then match nothing instead of failing the
// whole run. That option is not used for validated subjects because PCRE2
// then re-scans the subject from the starting offset on every call.
//
// Validated subjects run first on machine code that PCRE2's JIT compiler
// makes of the pattern (`jit`): verifying a candidate with the interpreter
// cost several microseconds, and rows with look-around verify every number
// of a text. Programs that never run (most verifiers) cost no machine code.
// The JIT gives the interpreter's answer; when it gives up (its match limit
// counts differently, its stack is small) the interpreter runs the same
// match, so a limit ends a run as before.
//
// A pattern with a Unicode \b or \B has a third form, `edge_pattern`, in
// which each of them is a callout that asks the caller's word edges. It is
// printed from `source` and compiled (and JIT-compiled) at its first run
// only: text whose edges come from word segmentation is rare, and the
// callouts cost a call at every test, so every other text keeps the
// programs without them.
//
// A run on a window of a longer text asks PCRE2 for hard partial matching,
// which stops the run where it would read past the subject's end or test
// an assertion there.
//
// The linear twin is made at the first ask, from `source`.
//
// An interpreter run at the start of a validated subject often ends on its
// first character (a value pattern asked after a trigger that a full stop
// or a comma follows). Such an answer is the same for every subject that
// begins with that character, and the engine tells when it is one: a run on
// the character alone with hard partial matching that does not report a
// partial match never read past it nor tested the end there, so its every
// step, and its answer, are those of the run on the whole subject.
// `first_byte_answers` keeps that answer for each ASCII first byte, asked
// at the first run that begins with it.
struct BacktrackProgram::Impl {
  std::string source;  // the pattern as the dialect writes it (empty for a printed program)
  std::string pattern;
  std::uint32_t backtrack_limit = kBacktrackLimit;
  bool has_edges = false;  // whether `source` has a Unicode \b or \B
  pcre2_code* code = nullptr;
  pcre2_match_context* match_context = nullptr;
  LazyCode lenient_code;
  JitForms jit;
  mutable QuickOnce edge_once;
  mutable std::string edge_pattern;  // empty until the first run with edges
  LazyCode edge_code;
  JitForms edge_jit;
  // By ASCII byte (FirstByte), what an interpreter run of `code` anchored at
  // the start of a validated subject that begins with it answers; Unknown
  // until the first such run. Any thread may fill an entry: every one that
  // does stores the same value.
  mutable std::array<std::atomic<std::uint8_t>, 128> first_byte_answers{};

  // The edge pattern, printed on the first call (empty if it could not be).
  const std::string& edge_text() const {
    edge_once([this] {
      auto tree = detail::read_for_pcre2(source);
      if (!tree) return;
      if (auto text = detail::print_pcre2_edge_callouts(*tree)) edge_pattern = std::move(*text);
    });
    return edge_pattern;
  }

  mutable QuickOnce twin_once;
  mutable std::optional<Twin> twin;  // none: the program has no twin

  // The twin, made on the first call; null when the program has none.
  const Twin* linear_twin() const {
    twin_once([this] {
      if (source.empty()) return;
      auto tree = detail::read_for_pcre2(source);
      if (!tree) return;
      auto looks = detail::look_edges(*tree);
      if (!looks) return;
      auto linear = vk::regex::Regex::compile(looks->linear_text);
      if (!linear) return;
      auto look_check = [&](vk::regex::NodeId id, std::string printed) -> std::optional<LookCheck> {
        LookCheck check;
        const vk::regex::GroupKind kind = tree->node(id).group;
        if (kind == vk::regex::GroupKind::LookAhead || kind == vk::regex::GroupKind::NegativeLookAhead) {
          const vk::regex::NodeId body = tree->children(id)[0];
          auto re = vk::regex::Regex::compile(tree->text(body), vk::regex::options_with_flags({}, tree->node(body).flags));
          if (re) {
            check.body_first = re->first_bytes();
            check.body = std::move(*re);
            check.negated = kind == vk::regex::GroupKind::NegativeLookAhead;
            return check;
          }
        }
        auto program = BacktrackProgram::from_printed(std::move(printed), backtrack_limit);
        if (!program) return std::nullopt;
        check.program = std::move(*program);
        return check;
      };
      // Each distinct look-around once, by its printed text.
      std::vector<vk::regex::NodeId> ids = looks->at_start;
      ids.insert(ids.end(), looks->at_end.begin(), looks->at_end.end());
      auto printed = detail::print_pcre2_nodes(*tree, ids);
      if (!printed) return;
      Twin made{std::move(*linear), {}, {}, {}};
      std::vector<std::string> seen[2];
      for (std::size_t k = 0; k < ids.size(); ++k) {
        const bool at_end = k >= looks->at_start.size();
        std::vector<std::string>& known = seen[at_end];
        if (std::find(known.begin(), known.end(), (*printed)[k]) != known.end()) continue;
        known.push_back((*printed)[k]);
        auto check = look_check(ids[k], std::move((*printed)[k]));
        if (!check) return;
        (at_end ? made.at_end : made.at_start).push_back(std::move(*check));
      }
      for (detail::CharSet& set : looks->end_classes) {
        EndClass c;
        for (char32_t b = 0; b < 128; ++b) c.ascii[b] = set.contains(b);
        c.set = std::move(set);
        made.end_classes.push_back(std::move(c));
      }
      twin.emplace(std::move(made));
    });
    return twin ? &*twin : nullptr;
  }

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_match_context_free(match_context);
    pcre2_code_free(code);
  }
};

namespace {

// `code` compiled by the JIT (for `mode`), or null (the code is then freed).
pcre2_code* jit_compiled(pcre2_code* code, std::uint32_t mode = PCRE2_JIT_COMPLETE) {
  if (code != nullptr && pcre2_jit_compile(code, mode) == 0) return code;
  pcre2_code_free(code);
  return nullptr;
}

// Compile options of every program; PCRE2_MATCH_INVALID_UTF is added for
// the lenient code, PCRE2_ANCHORED for the anchored JIT code.
// PCRE2_NO_START_OPTIMIZE: PCRE2 10.42 skips to the pattern's first or last
// required code unit before matching, and with a leading look-ahead on that
// unit it misses matches ("(?=a)b?a" finds nothing in "xa"). The programs
// run anchored at candidate starts or inside short windows, where those
// skips save little.
constexpr std::uint32_t kOptions = PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_NO_START_OPTIMIZE;

pcre2_compile_context* make_compile_context() {
  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (cctx == nullptr) return nullptr;
  pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  pcre2_set_bsr(cctx, PCRE2_BSR_UNICODE);
  // The translator holds the pattern's own nesting to kNestingLimit; its
  // rewrites add a few levels of their own.
  pcre2_set_parens_nest_limit(cctx, kNestingLimit + 16);
  return cctx;
}

// A callout of the edge pattern, handed the run's SubjectEdges: 0 lets the
// match go on, 1 fails it here.
int edge_callout(pcre2_callout_block* block, void* data) {
  const auto* edges = static_cast<const SubjectEdges*>(data);
  const bool edge = edges->set->contains(edges->base + block->current_position);
  const bool wanted = block->callout_number == static_cast<std::uint32_t>(detail::kWordEdgeCallout);
  return edge == wanted ? 0 : 1;
}

// The match data of the runs on this thread, made at its first run and
// reused by every later one: the interpreter keeps its backtracking frames
// in the block (20 KiB at least), which a block made per run allocated and
// freed on every call. One ovector pair is all a run reads; a pattern with
// groups fills that pair and returns 0 ("ovector too small"), still a match.
// The frames grow with a run's backtracking depth and group count, up to the
// heap limit; the block's allocations go through a general context that
// records the largest one, and a block that grew past kKeepBytes is freed
// after the run, so a thread keeps at most that much between runs.
// Every run on the thread shares the one block: safe only because a run never
// starts another before it ends (edge_callout, the only code PCRE2 calls back
// during a match, must never run a match).
class ThreadMatchData {
 public:
  // The largest allocation a kept block may have made.
  static constexpr std::size_t kKeepBytes = 64 * 1024;

  ThreadMatchData() = default;
  ThreadMatchData(const ThreadMatchData&) = delete;
  ThreadMatchData& operator=(const ThreadMatchData&) = delete;
  ~ThreadMatchData() {
    pcre2_match_data_free(data_);
    pcre2_general_context_free(context_);
  }

  // The block, or null when it could not be allocated.
  pcre2_match_data* get() {
    if (context_ == nullptr) context_ = pcre2_general_context_create(counted_malloc, counted_free, this);
    if (context_ == nullptr) return nullptr;
    if (data_ == nullptr) data_ = pcre2_match_data_create(1, context_);
    return data_;
  }
  // Called after each run: frees the block when it grew past kKeepBytes.
  void trim() {
    if (largest_ > kKeepBytes) {
      pcre2_match_data_free(data_);
      data_ = nullptr;
      largest_ = 0;
    }
  }
  // The largest allocation made for the kept block, 0 when none is kept.
  std::size_t largest() const { return data_ == nullptr ? 0 : largest_; }

 private:
  static void* counted_malloc(PCRE2_SIZE size, void* self) {
    auto* data = static_cast<ThreadMatchData*>(self);
    data->largest_ = std::max(data->largest_, static_cast<std::size_t>(size));
    return std::malloc(size);
  }
  static void counted_free(void* block, void*) { std::free(block); }

  pcre2_general_context* context_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  std::size_t largest_ = 0;
};

// Initial-exec: the module's one thread-local lives in the static TLS block
// (its few bytes fit the room the loader keeps for modules opened later), so a
// run reaches it without a __tls_get_addr call. A dynamic TLS block also made
// AddressSanitizer's leak check at exit read a wrong range of the main
// thread's blocks and die about one run in two, failing the run.
[[gnu::tls_model("initial-exec")]] thread_local ThreadMatchData thread_match_data;

// `text` compiled with `options`, or nullptr with PCRE2's error code in
// `error_code` (0 when the compile context could not be made).
pcre2_code* compile_text(const std::string& text, std::uint32_t options, int* error_code = nullptr) {
  pcre2_compile_context* cctx = make_compile_context();
  if (error_code != nullptr) *error_code = 0;
  if (cctx == nullptr) return nullptr;
  int code_error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &code_error, &error_offset, cctx);
  pcre2_compile_context_free(cctx);
  if (error_code != nullptr) *error_code = code_error;
  return code;
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

std::string BacktrackError::message() const {
  switch (kind_) {
    case Kind::Syntax: return std::get<Reason>(values_).reason;
    case Kind::RepeatTooLarge: return "repetition quantifier expects a valid decimal";
    case Kind::InvalidBackreference:
      return "invalid backreference: no group " + std::to_string(std::get<Group>(values_).group);
    case Kind::Pcre2: return pcre2_message(std::get<Pcre2Code>(values_).code);
    case Kind::OutOfMemory: return "out of memory";
  }
  return {};
}

std::expected<BacktrackProgram, BacktrackError> BacktrackProgram::compile(std::string_view pattern,
                                                                        std::uint32_t backtrack_limit) {
  auto tree = detail::read_for_pcre2(pattern);
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto translated = detail::print_pcre2(*tree);
  if (!translated) return std::unexpected(std::move(translated.error()));
  return from_printed(std::move(*translated), backtrack_limit, std::string(pattern),
                      detail::has_unicode_word_edges(*tree));
}

std::expected<BacktrackProgram, BacktrackError> BacktrackProgram::from_printed(std::string printed,
                                                                             std::uint32_t backtrack_limit,
                                                                             std::string source, bool has_edges) {
  auto impl = std::make_shared<Impl>();
  impl->source = std::move(source);
  impl->pattern = std::move(printed);
  impl->has_edges = has_edges;
  impl->backtrack_limit = backtrack_limit;
  int error_code = 0;
  impl->code = compile_text(impl->pattern, kOptions, &error_code);
  if (impl->code == nullptr) {
    if (error_code == 0) return std::unexpected(BacktrackError::out_of_memory());
    return std::unexpected(BacktrackError::pcre2(error_code));
  }

  impl->match_context = pcre2_match_context_create(nullptr);
  if (impl->match_context == nullptr) return std::unexpected(BacktrackError::out_of_memory());
  pcre2_set_match_limit(impl->match_context, backtrack_limit);
  pcre2_set_heap_limit(impl->match_context, kBacktrackHeapLimitKib);
  return BacktrackProgram(std::move(impl));
}

namespace {

// PCRE2_NO_AUTO_POSSESS for the edge pattern: a repetition before a callout
// must give back characters when the callout fails (PCRE2 would make "\w+"
// possessive before the end of the pattern, where no later item needs them
// back).
constexpr std::uint32_t kEdgeOptions = kOptions | PCRE2_NO_AUTO_POSSESS;

// The machine code of `forms` for a run (`anchored`, `more_follows` as
// run() takes them) of `text` compiled with `options` (`code`), made now if
// this is the first run of its kind; null where the JIT refused it.
const pcre2_code* jit_form(const JitForms& forms, const pcre2_code* code, const std::string& text,
                           std::uint32_t options, bool anchored, bool more_follows) {
  if (!anchored) return forms.unanchored.get([&] { return jit_compiled(pcre2_code_copy(code)); });
  auto source = [&] {
    return forms.anchored_source.get([&] { return compile_text(text, options | PCRE2_ANCHORED); });
  };
  if (more_follows)
    return forms.partial.get([&] { return jit_compiled(pcre2_code_copy(source()), PCRE2_JIT_PARTIAL_HARD); });
  return forms.anchored.get([&] { return jit_compiled(pcre2_code_copy(source())); });
}

// What the first byte of a validated subject settles about an interpreter
// run of `code` (the program's own) anchored at its start: the answer kept
// in `answers`, or asked of PCRE2 now, on the byte alone with hard partial
// matching and the run's own limits, when none is kept. A run that reports a
// partial match, or gives up, leaves the byte Unsettled.
FirstByte first_byte_answer(std::array<std::atomic<std::uint8_t>, 128>& answers, const pcre2_code* code,
                            unsigned char byte, pcre2_match_data* md, pcre2_match_context* context) {
  std::atomic<std::uint8_t>& slot = answers[byte];
  FirstByte known = static_cast<FirstByte>(slot.load(std::memory_order_relaxed));
  if (known != FirstByte::Unknown) return known;
  const int rc = pcre2_match(code, &byte, 1, 0, PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK | PCRE2_PARTIAL_HARD | PCRE2_NO_JIT,
                             md, context);
  known = FirstByte::Unsettled;
  if (rc == PCRE2_ERROR_NOMATCH) {
    known = FirstByte::NoMatch;
  } else if (rc >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    if (ov[0] == 0 && ov[1] == 0) known = FirstByte::MatchEmpty;
    if (ov[0] == 0 && ov[1] == 1) known = FirstByte::MatchByte;
  }
  slot.store(static_cast<std::uint8_t>(known), std::memory_order_relaxed);
  return known;
}

}  // namespace

BacktrackResult BacktrackProgram::find(std::string_view subject, std::size_t from, bool subject_is_utf8,
                                       SubjectEdges edges) const {
  return run(subject, from, false, subject_is_utf8, edges, BacktrackEngine::Fastest);
}

BacktrackResult BacktrackProgram::match_at(std::string_view subject, std::size_t at, bool subject_is_utf8,
                                           SubjectEdges edges, BacktrackEngine engine, bool more_follows) const {
  BacktrackResult result;
  if (at > subject.size() || (at < subject.size() && !vk::unicode::is_char_boundary(subject, at))) return result;
  return run(subject, at, true, subject_is_utf8, edges, engine, more_follows);
}

BacktrackResult BacktrackProgram::run(std::string_view subject, std::size_t from, bool anchored, bool subject_is_utf8,
                                      SubjectEdges edges, BacktrackEngine engine, bool more_follows) const {
  const bool jit_wanted = engine == BacktrackEngine::Fastest;
  BacktrackResult result;
  if (from > subject.size()) return result;
  while (from < subject.size() && !vk::unicode::is_char_boundary(subject, from)) ++from;

  const pcre2_code* code = subject_is_utf8 ? impl_->code : impl_->lenient_code.get([this] {
    return compile_text(impl_->pattern, kOptions | PCRE2_MATCH_INVALID_UTF);
  });
  if (code == nullptr) {
    result.kind = BacktrackResult::Kind::Error;
    return result;
  }
  const pcre2_code* jit = nullptr;
  pcre2_match_context* match_context = impl_->match_context;
  // The match context of a run with edges: the program's limits, and the
  // callout with this run's edges.
  pcre2_match_context* edge_context = nullptr;
  if (subject_is_utf8 && edges.set != nullptr && impl_->has_edges) {
    const std::string& edge_pattern = impl_->edge_text();
    code = impl_->edge_code.get([&] {
      return edge_pattern.empty() ? nullptr : compile_text(edge_pattern, kEdgeOptions);
    });
    if (code == nullptr) {
      result.kind = BacktrackResult::Kind::Error;
      return result;
    }
    edge_context = pcre2_match_context_copy(impl_->match_context);
    if (edge_context == nullptr) {
      result.kind = BacktrackResult::Kind::Error;
      return result;
    }
    pcre2_set_callout(edge_context, edge_callout, &edges);
    match_context = edge_context;
    if (jit_wanted) jit = jit_form(impl_->edge_jit, code, edge_pattern, kEdgeOptions, anchored, more_follows);
  } else if (subject_is_utf8 && jit_wanted) {
    jit = jit_form(impl_->jit, code, impl_->pattern, kOptions, anchored, more_follows);
  }
  pcre2_match_data* md = thread_match_data.get();
  if (md == nullptr) {
    pcre2_match_context_free(edge_context);
    result.kind = BacktrackResult::Kind::Error;
    return result;
  }
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const std::uint32_t partial = more_follows ? PCRE2_PARTIAL_HARD : 0;
  if (anchored && !jit_wanted && !more_follows && code == impl_->code && from == 0 && !subject.empty() &&
      bytes[0] < 0x80) {
    const FirstByte known = first_byte_answer(impl_->first_byte_answers, code, bytes[0], md, match_context);
    if (known != FirstByte::Unsettled) {
      thread_match_data.trim();
      if (known == FirstByte::NoMatch) {
        result.kind = BacktrackResult::Kind::NoMatch;
      } else {
        result.kind = BacktrackResult::Kind::Match;
        result.end = known == FirstByte::MatchByte ? 1 : 0;
      }
      return result;
    }
  }
  int rc = PCRE2_ERROR_JIT_BADOPTION;
  if (jit != nullptr)
    rc = pcre2_match(jit, bytes, subject.size(), from, PCRE2_NO_UTF_CHECK | partial, md, match_context);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL) {
    std::uint32_t options = (anchored ? PCRE2_ANCHORED : 0) | (subject_is_utf8 ? PCRE2_NO_UTF_CHECK : 0) | partial;
    rc = pcre2_match(code, bytes, subject.size(), from, options | PCRE2_NO_JIT, md, match_context);
  }
  pcre2_match_context_free(edge_context);
  if (rc >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    result.kind = BacktrackResult::Kind::Match;
    result.start = ov[0];
    result.end = ov[1];
    // \K could report an end before the start; the dialect has no \K, but a
    // malformed span is never handed on.
    if (result.end < result.start) result.kind = BacktrackResult::Kind::Error;
  } else if (rc == PCRE2_ERROR_NOMATCH) {
    result.kind = BacktrackResult::Kind::NoMatch;
  } else if (rc == PCRE2_ERROR_PARTIAL) {
    result.kind = BacktrackResult::Kind::NoMatch;
    result.reached_end = true;
  } else {
    result.kind = BacktrackResult::Kind::Error;
  }
  thread_match_data.trim();
  return result;
}

SettledMatch BacktrackProgram::settled_match_at(std::string_view text, std::size_t at, std::size_t read_to) const {
  const Twin* twin = impl_->linear_twin();
  if (twin == nullptr || at > text.size() || !vk::unicode::is_char_boundary(text, at)) return {};
  const std::size_t end = std::min(read_to, text.size());
  vk::regex::ForwardSearcher search(twin->linear);
  const std::optional<vk::regex::Match> m = search.search(vk::regex::Input(text, at, end, vk::regex::Anchored::Yes));
  if (end < text.size() && search.last_read() >= end) return {};
  if (!m) return {SettledMatch::Kind::NoMatch, 0};
  auto hold = [&](const std::vector<LookCheck>& looks, std::size_t p) {
    return std::all_of(looks.begin(), looks.end(), [&](const LookCheck& look) { return look.holds(text, p, end) == true; });
  };
  if (!hold(twin->at_start, at) || !hold(twin->at_end, m->end)) return {};
  if (m->end < text.size()) {
    const char32_t c = vk::unicode::decode_utf8_unchecked(text.data() + m->end).cp;
    for (const EndClass& cls : twin->end_classes)
      if (cls.contains(c)) return {};
  }
  return {SettledMatch::Kind::Match, m->end};
}

std::uint16_t SubjectClasses::of(char32_t c) const noexcept {
  if (c < 128) return ascii[c];
  const auto it = std::upper_bound(starts.begin(), starts.end(), c);
  return it == starts.begin() ? 0 : ids[static_cast<std::size_t>(it - starts.begin()) - 1];
}

namespace {

// The most distinct sets of code points whose classes a program is given:
// finding a run's class tests every set, at every cut of the code space,
// and a pattern that tests more (an alternation of thousands of words of a
// large script) would take that product to prepare. Such a program has no
// classes.
constexpr std::size_t kMaxSubjectClassSets = 256;

}  // namespace

std::optional<SubjectClasses> BacktrackProgram::subject_classes() const {
  if (impl_->source.empty()) return std::nullopt;
  auto tree = detail::read_for_pcre2(impl_->source);
  if (!tree) return std::nullopt;
  // Every set of code points a step of the printed pattern tests a
  // character against, as the printer makes them: each literal (and its
  // folded set under (?i)), each class outside a bracket, the word class of
  // each word edge, and the line feed of the line anchors, "." and \Z.
  // A set more than the printer tests only splits the classes finer.
  std::vector<bool> in_class(tree->nodes().size());
  for (vk::regex::NodeId id = 0; id < tree->nodes().size(); ++id)
    if (tree->node(id).kind == vk::regex::NodeKind::ClassOperand)
      for (vk::regex::NodeId c : tree->children(id)) in_class[c] = true;
  std::vector<detail::CharSet> sets{detail::CharSet::single('\n')};
  const auto add = [&](detail::CharSet set) {
    if (std::find(sets.begin(), sets.end(), set) == sets.end()) sets.push_back(std::move(set));
  };
  for (vk::regex::NodeId id = 0; id < tree->nodes().size(); ++id) {
    if (sets.size() > kMaxSubjectClassSets) return std::nullopt;
    if (in_class[id]) continue;
    const vk::regex::SyntaxNode& n = tree->node(id);
    switch (n.kind) {
      case vk::regex::NodeKind::BackRef: return std::nullopt;
      case vk::regex::NodeKind::Literal:
        add(detail::CharSet::single(n.cp));
        add(detail::CharSet::from_ranges(vk::regex::class_ranges(*tree, id)));
        break;
      case vk::regex::NodeKind::Dot:
      case vk::regex::NodeKind::Perl:
      case vk::regex::NodeKind::Property:
      case vk::regex::NodeKind::Bracket: add(detail::CharSet::from_ranges(vk::regex::class_ranges(*tree, id))); break;
      case vk::regex::NodeKind::Assertion:
        add(detail::perl_class(detail::PerlClass::Word, n.flags.unicode));
        break;
      default: break;
    }
  }
  if (sets.size() > kMaxSubjectClassSets) return std::nullopt;
  // The code points where some set starts or ends cut the code space into
  // runs whose code points belong to the same sets; runs with the same
  // sets share a class.
  std::vector<char32_t> cuts{0, 128};
  for (const detail::CharSet& set : sets) {
    for (const auto& r : set.ranges()) {
      cuts.push_back(r.lo);
      if (r.hi < detail::kMaxCodePoint) cuts.push_back(r.hi + 1);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Each run's sets, by the class they were given: found by hash, as a
  // pattern may cut the code space into thousands of runs.
  std::unordered_map<std::vector<bool>, std::uint16_t> known;
  SubjectClasses classes;
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    const char32_t lo = cuts[k];
    std::vector<bool> member(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i) member[i] = sets[i].contains(lo);
    auto it = known.find(member);
    if (it == known.end()) {
      if (known.size() >= SubjectClasses::kMaxClasses) return std::nullopt;
      const auto next = static_cast<std::uint16_t>(known.size());
      classes.tested.push_back(std::find(member.begin(), member.end(), true) != member.end());
      it = known.emplace(std::move(member), next).first;
    }
    const std::uint16_t id = it->second;
    if (lo < 128) {
      const char32_t hi = k + 1 < cuts.size() ? std::min<char32_t>(cuts[k + 1], 128) : 128;
      for (char32_t c = lo; c < hi; ++c) classes.ascii[c] = id;
    } else if (classes.ids.empty() || classes.ids.back() != id) {
      classes.starts.push_back(lo);
      classes.ids.push_back(id);
    }
  }
  return classes;
}

const std::string& BacktrackProgram::pcre2_pattern() const { return impl_->pattern; }

std::size_t detail::thread_match_data_kept_bytes() { return thread_match_data.largest(); }

}  // namespace vk::regex_set
