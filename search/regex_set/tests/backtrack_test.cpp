// Interpreter runs anchored at a subject's start, answered by the subject's
// first byte where a run on that byte alone settles them, against a twin
// that runs every subject the plain way: the program's PCRE2 pattern with
// the same compile options and limits, fresh match data per run, the whole
// subject.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vk/search/regex.hpp"
#include "vk/search/regex_set/backtrack.hpp"

namespace vk::regex_set {
namespace {

using Kind = BacktrackResult::Kind;

// The program's pattern run the plain way: compiled again with the options
// every program has, a match context of its limits and match data of its
// own for each run, no JIT.
class PlainRuns {
 public:
  PlainRuns(const std::string& pattern, std::uint32_t limit) {
    pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
    pcre2_set_bsr(cctx, PCRE2_BSR_UNICODE);
    pcre2_set_parens_nest_limit(cctx, kNestingLimit + 16);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C | PCRE2_NO_START_OPTIMIZE, &error, &offset, cctx));
    pcre2_compile_context_free(cctx);
    context_.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context_.get(), limit);
    pcre2_set_heap_limit(context_.get(), kBacktrackHeapLimitKib);
  }
  bool ok() const { return code_ != nullptr; }

  BacktrackResult match_at(const std::string& subject, std::size_t at) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), at,
                               PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md.get(), context_.get());
    BacktrackResult r;
    if (rc >= 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
      r.kind = Kind::Match;
      r.start = ov[0];
      r.end = ov[1];
    } else {
      r.kind = rc == PCRE2_ERROR_NOMATCH ? Kind::NoMatch : Kind::Error;
    }
    return r;
  }

 private:
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code_{nullptr, &pcre2_code_free};
  std::unique_ptr<pcre2_match_context, decltype(&pcre2_match_context_free)> context_{nullptr,
                                                                                      &pcre2_match_context_free};
};

struct FirstByteCase {
  const char* what;
  std::string pattern;  // the dialect's
  std::uint32_t limit;
  std::vector<std::string> pieces;  // subjects are strings of these
  std::size_t max_at;               // runs start at 0 to max_at (where the subject is that long)
  std::vector<Kind> kinds;          // answers the plain runs give among the subjects
};

// A trigger's name value, as the default rules write it: anchored, with a
// look-ahead after the name.
const char* const kNamePattern =
    "^(?:(?:(?:van|von|de|der|den|du|da|di|del|della|dos|das|le|la|ter|ten|zu|y|'t|\u2019t|\u00d3|N\u00ed|Nic|U\u00ed|"
    "Mac)[^\\S\\n]+)*\\p{Lu}(?:\\p{Ll}|['\u2019]\\p{Lu})[\\p{L}'\u2019]*(?:-\\p{Lu}\\p{Ll}[\\p{L}'\u2019]*)?"
    "(?:[^\\S\\n]+(?:(?:van|von|de|der|den|du|da|di|del|della|dos|das|le|la|ter|ten|zu|y|'t|\u2019t|\u00d3|N\u00ed|"
    "Nic|U\u00ed|Mac)[^\\S\\n]+)*\\p{Lu}(?:\\p{Ll}|['\u2019]\\p{Lu})[\\p{L}'\u2019]*(?:-\\p{Lu}\\p{Ll}[\\p{L}'\u2019]*)"
    "?){0,2}(?![\\w'\u2019-]))";

const FirstByteCase kFirstByteCases[] = {
    {"a name value: most first bytes end the run, capitals and particles read on", kNamePattern, 500'000,
     {"A", "B", "M", "a", "c", "d", "e", "n", "v", "r", "x", " ", ".", ",", "-", "'", "\u2019", "\u00e9", "\u00d3",
      "\n", "0"},
     0,
     {Kind::Match, Kind::NoMatch}},
    {"a byte that is the whole match, and one that reads on", "a|b\\w+(?!x)", 1'000'000,
     {"a", "b", "x", "c", "1", " ", "\u00e9"}, 1, {Kind::Match, Kind::NoMatch}},
    {"an empty match after a look-ahead at the first byte", "(?!z)(?:q\\w*)?", 1'000'000, {"q", "z", "y", "1", "\u00e9"},
     1, {Kind::Match, Kind::NoMatch}},
    {"a look-behind: a later start sees the byte before it", "(?<=x)a|(?<!x)b", 1'000'000, {"x", "a", "b", "y"}, 3,
     {Kind::Match, Kind::NoMatch}},
    {"the limit, reached past the first byte", "(?:a|a)*b", 2'000, {"a", "a", "a", "a", "b", "c"}, 1,
     {Kind::Match, Kind::NoMatch, Kind::Error}},
    {"the limit, reached on the first byte alone", "(?:c?|d?){16}e", 2'000, {"c", "d", "e", "q", "?"}, 1,
     {Kind::Match, Kind::Error}},
    {"the limit reached by one subject and not by a longer one", "(?:\\w|\\w)*(?=!)", 20'000,
     {"a", "b", "!", "?", " "}, 0, {Kind::Match, Kind::NoMatch, Kind::Error}},
    {"the text's end or a final line feed, tested on the first byte", "\\Z\n|(?m:$)\n\\z", 1'000'000,
     {"\n", "A", " "}, 1, {Kind::Match, Kind::NoMatch}},
    {"a line's start and end, and word edges, tested after the first byte", "(?m)\n^(?:A|$)|a\\b|\\.\\B", 1'000'000,
     {"\n", "A", "a", ".", " "}, 1, {Kind::Match, Kind::NoMatch}},
};

std::string subject_of(const std::vector<std::string>& pieces, std::size_t count, std::mt19937& rng) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += pieces[rng() % pieces.size()];
  return s;
}

// Every ASCII byte at the start, then generated subjects of 0 to 16
// pieces, twice over (the second pass answered by what the first kept).
std::vector<std::string> subjects_of(const FirstByteCase& c, std::mt19937& rng) {
  std::vector<std::string> subjects;
  for (int b = 0; b < 128; ++b) {
    subjects.push_back(std::string(1, static_cast<char>(b)));
    subjects.push_back(std::string(1, static_cast<char>(b)) + subject_of(c.pieces, 1 + rng() % 12, rng));
  }
  for (int k = 0; k < 600; ++k) subjects.push_back(subject_of(c.pieces, rng() % 17, rng));
  // Long runs of the first piece: the subjects that reach the limit.
  for (std::size_t n : {8u, 15u, 24u, 40u}) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += c.pieces[i % 2 == 0 ? 0 : 1 % c.pieces.size()];
    subjects.push_back(s);
    subjects.push_back(s + c.pieces.back());
  }
  std::shuffle(subjects.begin(), subjects.end(), rng);
  const std::vector<std::string> again = subjects;
  subjects.insert(subjects.end(), again.begin(), again.end());
  return subjects;
}

TEST(BacktrackFirstByte, InterpreterRunsAgreeWithPlainRuns) {
  std::mt19937 rng(20261217);
  for (const FirstByteCase& c : kFirstByteCases) {
    SCOPED_TRACE(c.what);
    auto program = BacktrackProgram::compile(c.pattern, c.limit);
    ASSERT_TRUE(program.has_value()) << c.pattern;
    const PlainRuns plain(program->pcre2_pattern(), c.limit);
    ASSERT_TRUE(plain.ok());
    std::size_t seen[3] = {0, 0, 0};
    for (const std::string& s : subjects_of(c, rng)) {
      for (std::size_t at = 0; at <= c.max_at && at <= s.size(); ++at) {
        if (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) continue;
        const BacktrackResult want = plain.match_at(s, at);
        const BacktrackResult got = program->match_at(s, at, true, {}, BacktrackEngine::Interpreter);
        ++seen[static_cast<int>(want.kind)];
        ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << "at " << at << " of \"" << s << "\"";
        if (want.kind == Kind::Match) {
          EXPECT_EQ(got.start, want.start) << "at " << at << " of \"" << s << "\"";
          EXPECT_EQ(got.end, want.end) << "at " << at << " of \"" << s << "\"";
        }
      }
    }
    // The subjects of each row reach the answers the row is there for.
    for (Kind k : c.kinds) EXPECT_GT(seen[static_cast<int>(k)], 0u) << "answer " << static_cast<int>(k);
  }
}

// Runs of one program on several threads at once, each byte's answer first
// asked by whichever thread gets there first.
TEST(BacktrackFirstByte, ThreadsShareTheAnswers) {
  auto program = BacktrackProgram::compile(kNamePattern, 500'000);
  ASSERT_TRUE(program.has_value());
  const PlainRuns plain(program->pcre2_pattern(), 500'000);
  const std::vector<std::string> pieces = {"A", "M", "a", "c", "v", " ", ".", ",", "-", "\u00e9"};
  std::vector<std::string> subjects;
  std::mt19937 rng(7);
  for (int k = 0; k < 400; ++k) subjects.push_back(subject_of(pieces, rng() % 12, rng));
  std::vector<BacktrackResult> want;
  for (const std::string& s : subjects) want.push_back(plain.match_at(s, 0));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < subjects.size(); ++k) {
        const std::size_t i = (k * 7 + static_cast<std::size_t>(t) * 101) % subjects.size();
        const BacktrackResult got = program->match_at(subjects[i], 0, true, {}, BacktrackEngine::Interpreter);
        if (got.kind != want[i].kind || (got.kind == Kind::Match && got.end != want[i].end)) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Word edges given by the caller, as offsets of the text.
struct ListedEdges final : vk::regex::PositionSet {
  std::vector<std::size_t> offsets;
  bool contains(std::size_t p) const override {
    return std::find(offsets.begin(), offsets.end(), p) != offsets.end();
  }
};

// One interpreter run at a subject's start, in a row of runs of one
// program: what a run keeps for a first byte must not answer a run whose
// answer that byte does not settle.
struct FirstByteRun {
  std::string_view subject;
  std::optional<std::vector<std::size_t>> edges;  // the caller's word edges, or none
  Kind kind;
  std::size_t end;  // of a match
};

struct FirstByteRunsCase {
  const char* what;
  const char* pattern;
  std::vector<FirstByteRun> runs;  // in this order, on one program
};

// Texts the empty subjects below are cut from: the byte past an empty
// subject is readable, and is not its first byte.
const std::string kAb = "ab";
const std::string kX = "x";

const FirstByteRunsCase kFirstByteRuns[] = {
    {"the caller's edges after the program's own word rule",
     "\\b\\w",
     {{kAb, std::nullopt, Kind::Match, 1},
      {kAb, std::vector<std::size_t>{}, Kind::NoMatch, 0},
      {kAb, std::vector<std::size_t>{0}, Kind::Match, 1},
      {kAb, std::vector<std::size_t>{}, Kind::NoMatch, 0},
      {kAb, std::nullopt, Kind::Match, 1}}},
    {"the program's own word rule after the caller's edges",
     "\\b\\w",
     {{kAb, std::vector<std::size_t>{}, Kind::NoMatch, 0},
      {kAb, std::nullopt, Kind::Match, 1},
      {kAb, std::vector<std::size_t>{1}, Kind::NoMatch, 0},
      {kAb, std::nullopt, Kind::Match, 1}}},
    {"an empty subject after a byte that settles the run",
     "$",
     {{kX, std::nullopt, Kind::NoMatch, 0},
      {std::string_view(kX).substr(0, 0), std::nullopt, Kind::Match, 0},
      {kX, std::nullopt, Kind::NoMatch, 0}}},
    {"an empty subject before a byte that settles the run",
     "a?$|a",
     {{std::string_view(kAb).substr(0, 0), std::nullopt, Kind::Match, 0},
      {kAb, std::nullopt, Kind::Match, 1},
      {std::string_view(kAb).substr(0, 0), std::nullopt, Kind::Match, 0},
      {std::string_view(kAb).substr(1, 0), std::nullopt, Kind::Match, 0}}},
};

TEST(BacktrackFirstByte, KeptAnswersServeOnlyTheRunsTheyFit) {
  for (const FirstByteRunsCase& c : kFirstByteRuns) {
    SCOPED_TRACE(c.what);
    auto program = BacktrackProgram::compile(c.pattern);
    ASSERT_TRUE(program.has_value()) << c.pattern;
    for (std::size_t k = 0; k < c.runs.size(); ++k) {
      const FirstByteRun& run = c.runs[k];
      SCOPED_TRACE("run " + std::to_string(k));
      ListedEdges listed;
      if (run.edges) listed.offsets = *run.edges;
      const SubjectEdges edges = run.edges ? SubjectEdges{&listed, 0} : SubjectEdges{};
      const BacktrackResult got = program->match_at(run.subject, 0, true, edges, BacktrackEngine::Interpreter);
      ASSERT_EQ(static_cast<int>(got.kind), static_cast<int>(run.kind));
      if (run.kind == Kind::Match) {
        EXPECT_EQ(got.start, 0u);
        EXPECT_EQ(got.end, run.end);
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex_set
