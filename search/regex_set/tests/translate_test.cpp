// The PCRE2 translation of the dialect: every class, anchor and boundary the
// translator rewrites must match exactly what the dialect means, checked over
// samples of the whole code-point range.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "char_set.hpp"
#include "pcre2_translate.hpp"
#include "vk/search/regex.hpp"
#include "vk/search/regex_set/backtrack.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {
namespace {

namespace u = vk::unicode;
using Kind = BacktrackResult::Kind;

std::string utf8(char32_t c) {
  std::string s;
  u::append_utf8(s, c);
  return s;
}

// Every code point below U+3400, then every 97th one up to U+10FFFF, without
// surrogates.
const std::vector<char32_t>& samples() {
  static const std::vector<char32_t> list = [] {
    std::vector<char32_t> v;
    for (char32_t c = 0; c < 0x3400; ++c) v.push_back(c);
    for (char32_t c = 0x3400; c <= 0x10FFFF; c += 97)
      if (c < 0xD800 || c > 0xDFFF) v.push_back(c);
    for (char32_t c : {0x1E900, 0x1E922, 0x10400, 0x10428, 0xFF21, 0xFF41, 0x212A, 0x1D7CE, 0x10FFFF}) v.push_back(c);
    return v;
  }();
  return list;
}

bool in_orbit_of(char32_t c, const std::function<bool(char32_t)>& pred) {
  for (char32_t o : u::simple_fold_orbit(c))
    if (pred(o)) return true;
  return pred(c);
}

struct ClassCase {
  const char* pattern;
  std::function<bool(char32_t)> expected;
};

class TranslatedClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(TranslatedClass, MatchesExactlyTheDialectsMembers) {
  const ClassCase& tc = GetParam();
  // Anchored to the whole subject: the class must match the character alone.
  auto program = BacktrackProgram::compile(std::string("\\A(?:") + tc.pattern + ")\\z");
  ASSERT_TRUE(program) << program.error().message();
  std::size_t mismatches = 0;
  for (char32_t c : samples()) {
    std::string s = utf8(c);
    bool got = program->find(s, 0, true).kind == Kind::Match;
    if (got != tc.expected(c) && ++mismatches <= 5)
      ADD_FAILURE() << tc.pattern << " on U+" << std::hex << static_cast<unsigned>(c) << ": got " << got;
  }
  EXPECT_EQ(mismatches, 0u);
}

using GC = u::GeneralCategory;

INSTANTIATE_TEST_SUITE_P(
    Classes, TranslatedClass,
    ::testing::Values(
        ClassCase{"\\d", [](char32_t c) { return u::general_category(c) == GC::Nd; }},
        ClassCase{"\\D", [](char32_t c) { return u::general_category(c) != GC::Nd; }},
        ClassCase{"\\w", [](char32_t c) { return u::is_word_char(c); }},
        ClassCase{"\\W", [](char32_t c) { return !u::is_word_char(c); }},
        ClassCase{"\\s", [](char32_t c) { return u::is_white_space(c); }},
        ClassCase{"\\p{Letter}", [](char32_t c) { return u::is_letter(c); }},
        ClassCase{"\\pL", [](char32_t c) { return u::is_letter(c); }},
        ClassCase{"\\P{L}", [](char32_t c) { return !u::is_letter(c); }},
        ClassCase{"\\p{Numeric}", [](char32_t c) { return u::is_numeric(c); }},
        ClassCase{"\\p{N}", [](char32_t c) { return u::is_numeric(c); }},
        ClassCase{"\\p{Alphabetic}", [](char32_t c) { return u::is_alphabetic(c); }},
        ClassCase{"\\p{Uppercase}", [](char32_t c) { return u::is_uppercase(c); }},
        ClassCase{"\\p{Lowercase}", [](char32_t c) { return u::is_lowercase(c); }},
        ClassCase{"\\p{Lu}", [](char32_t c) { return u::general_category(c) == GC::Lu; }},
        ClassCase{"\\p{White_Space}", [](char32_t c) { return u::is_white_space(c); }},
        ClassCase{"(?i)\\p{Lu}",
                  [](char32_t c) { return in_orbit_of(c, [](char32_t o) { return u::general_category(o) == GC::Lu; }); }},
        ClassCase{"(?i)\\P{Lu}",
                  [](char32_t c) { return !in_orbit_of(c, [](char32_t o) { return u::general_category(o) == GC::Lu; }); }},
        ClassCase{"[^a-z]", [](char32_t c) { return !(c >= 'a' && c <= 'z'); }},
        ClassCase{"(?i)[^a-z]",
                  [](char32_t c) { return !in_orbit_of(c, [](char32_t o) { return o >= 'a' && o <= 'z'; }); }},
        ClassCase{"(?i)k", [](char32_t c) { return c == 'k' || c == 'K' || c == 0x212A; }},
        ClassCase{"(?i-u)k", [](char32_t c) { return c == 'k' || c == 'K'; }},
        ClassCase{"(?-u:\\w)",
                  [](char32_t c) { return c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == '_'); }},
        ClassCase{"(?-u:\\d)", [](char32_t c) { return c >= '0' && c <= '9'; }},
        ClassCase{"(?-u:\\s)", [](char32_t c) { return (c >= 9 && c <= 13) || c == ' '; }},
        ClassCase{"[\\p{L}--\\p{Lu}]",
                  [](char32_t c) { return u::is_letter(c) && u::general_category(c) != GC::Lu; }},
        ClassCase{"[\\w&&\\p{N}]", [](char32_t c) { return u::is_word_char(c) && u::is_numeric(c); }},
        ClassCase{"[a-c~~b-d]", [](char32_t c) { return c == 'a' || c == 'd'; }},
        ClassCase{"[[:alpha:]0-9]", [](char32_t c) { return c < 0x80 && std::isalnum(static_cast<int>(c)); }},
        ClassCase{"[^[:^digit:]]", [](char32_t c) { return c >= '0' && c <= '9'; }},
        ClassCase{"[a[^\\W_]]", [](char32_t c) { return c == 'a' || (u::is_word_char(c) && c != '_'); }},
        ClassCase{"[]a]", [](char32_t c) { return c == ']' || c == 'a'; }},
        ClassCase{"[-a]", [](char32_t c) { return c == '-' || c == 'a'; }},
        ClassCase{"[\\x{1F600}-\\x{1F64F}]", [](char32_t c) { return c >= 0x1F600 && c <= 0x1F64F; }},
        ClassCase{".", [](char32_t c) { return c != '\n'; }},
        ClassCase{"(?s).", [](char32_t) { return true; }},
        ClassCase{"\\x41|\\u00e9|\\n", [](char32_t c) { return c == 'A' || c == 0xE9 || c == '\n'; }},
        ClassCase{"\\.", [](char32_t c) { return c == '.'; }}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return "case" + std::to_string(info.index); });

struct FindCase {
  const char* pattern;
  const char* subject;
  std::size_t from;
  Kind kind;
  std::size_t start;
  std::size_t end;
};

class TranslatedSearch : public ::testing::TestWithParam<FindCase> {};

TEST_P(TranslatedSearch, FindsTheDialectsMatch) {
  const FindCase& tc = GetParam();
  auto program = BacktrackProgram::compile(tc.pattern);
  ASSERT_TRUE(program) << program.error().message();
  BacktrackResult r = program->find(tc.subject, tc.from);
  EXPECT_EQ(r.kind, tc.kind) << program->pcre2_pattern();
  if (tc.kind == Kind::Match) {
    EXPECT_EQ(r.start, tc.start);
    EXPECT_EQ(r.end, tc.end);
  }
  // A validated subject runs on the JIT's machine code (found, and anchored
  // at the match's start): the same answers.
  BacktrackResult v = program->find(tc.subject, tc.from, true);
  EXPECT_EQ(v.kind, tc.kind) << program->pcre2_pattern();
  if (tc.kind == Kind::Match) {
    EXPECT_EQ(v.start, tc.start);
    EXPECT_EQ(v.end, tc.end);
    BacktrackResult a = program->match_at(tc.subject, tc.start, true);
    ASSERT_EQ(a.kind, Kind::Match) << program->pcre2_pattern();
    EXPECT_EQ(a.start, tc.start);
    EXPECT_EQ(a.end, tc.end);
    // The interpreter alone, on the validated subject: the same span.
    BacktrackResult i = program->match_at(tc.subject, tc.start, true, {}, BacktrackEngine::Interpreter);
    ASSERT_EQ(i.kind, Kind::Match) << program->pcre2_pattern();
    EXPECT_EQ(i.start, tc.start);
    EXPECT_EQ(i.end, tc.end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, TranslatedSearch,
    ::testing::Values(
        // "$" is the text end only; "(?m)" anchors see every "\n".
        FindCase{"a$", "a\n", 0, Kind::NoMatch, 0, 0},
        FindCase{"(?m)a$", "a\n", 0, Kind::Match, 0, 1},
        FindCase{"(?m)^", "a\n", 1, Kind::Match, 2, 2},
        FindCase{"^a", "ba", 0, Kind::NoMatch, 0, 0},
        FindCase{"\\Aa\\z", "a", 0, Kind::Match, 0, 1},
        // A combining mark is a word character: no boundary inside "á".
        FindCase{"a\\b", "a\xCC\x81", 0, Kind::NoMatch, 0, 0},
        FindCase{"\\bx", "\xC3\xA9x x", 0, Kind::Match, 4, 5},
        FindCase{"(?-u:\\b)x", "\xC3\xA9x", 0, Kind::Match, 2, 3},
        FindCase{"\\Bb", "ab b", 0, Kind::Match, 1, 2},
        // Look-around, back-references, greed.
        FindCase{"(?<=\\d)x", "ax1x", 0, Kind::Match, 3, 4},
        FindCase{"a(?!b)", "abac", 0, Kind::Match, 2, 3},
        FindCase{"(a)\\1", "xaa", 0, Kind::Match, 1, 3},
        FindCase{"(?P<q>[ab])\\k<q>", "abba", 0, Kind::Match, 1, 3},
        FindCase{"(?i)(a)\\1", "aA", 0, Kind::Match, 0, 2},
        FindCase{"(?U)a+", "aaa", 0, Kind::Match, 0, 1},
        FindCase{"(?U)a+?", "aaa", 0, Kind::Match, 0, 3},
        FindCase{"a{2}", "aaa", 0, Kind::Match, 0, 2},
        FindCase{"a{2,}", "aaaa", 0, Kind::Match, 0, 4},
        FindCase{"a{1,2}?", "aaa", 0, Kind::Match, 0, 1},
        FindCase{"a*+", "aab", 0, Kind::Match, 0, 2},
        FindCase{"(?x) a b # comment\n c", "xabc", 0, Kind::Match, 1, 4},
        FindCase{"(?x)a\\ b", "ab a b", 0, Kind::Match, 3, 6},
        // A counted repetition of a boundary is no named boundary.
        FindCase{"a\\b{1,2}", "ab a", 0, Kind::Match, 3, 4},
        FindCase{"\\b{start}a", "ba a", 0, Kind::Match, 3, 4},
        FindCase{"(?x)a{ 2 , }", "aaa", 0, Kind::Match, 0, 3},
        FindCase{"a\\ [\\ ]b", "a  b", 0, Kind::Match, 0, 4},
        FindCase{"(?i:A)b", "aB ab", 0, Kind::Match, 3, 5},
        FindCase{"(?i)stra\\x{DF}e", "STRA\xE1\xBA\x9E" "E", 0, Kind::Match, 0, 8},
        // A group repeated zero times matches empty, also when a branch of it
        // starts with \A (PCRE2 itself would then find nothing).
        FindCase{"(a|\\Aa){0}b", "ab", 0, Kind::Match, 1, 2},
        FindCase{"(?:a|^a){0,0}b", "ab", 0, Kind::Match, 1, 2},
        FindCase{"(a){0}(b)\\2", "abb", 0, Kind::Match, 1, 3},
        // A class, a folded literal or a word edge written alike under
        // other flags in the same pattern keeps the meaning of its own flags.
        FindCase{"[a-c](?i:[a-c])", "aB", 0, Kind::Match, 0, 2},
        FindCase{"(?i:[a-c])[a-c]", "aB", 0, Kind::NoMatch, 0, 0},
        FindCase{"(?i:k)k", "\xE2\x84\xAAk", 0, Kind::Match, 0, 4},
        FindCase{"(?i:k)(?i-u:k)", "\xE2\x84\xAA\xE2\x84\xAA", 0, Kind::NoMatch, 0, 0},
        FindCase{"(?i-u:k)(?i:k)", "k\xE2\x84\xAA", 0, Kind::Match, 0, 4},
        FindCase{"\\w(?-u:\\w)", "a\xC3\xA9", 0, Kind::NoMatch, 0, 0},
        FindCase{"(?-u:\\w)\\w", "a\xC3\xA9", 0, Kind::Match, 0, 3},
        FindCase{"(?-u:\\b)a|\xC3\xA9\\bx", "\xC3\xA9x", 0, Kind::NoMatch, 0, 0},
        FindCase{"\\ba|\xC3\xA9(?-u:\\b)x", "\xC3\xA9x", 0, Kind::Match, 0, 3},
        // Starting positions inside a character move to the next one.
        FindCase{"x", "\xC3\xA9x", 1, Kind::Match, 2, 3},
        FindCase{"x", "x", 2, Kind::NoMatch, 0, 0},
        FindCase{"", "", 0, Kind::Match, 0, 0}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return "case" + std::to_string(info.index); });

TEST(BacktrackProgram, RejectsWhatTheDialectRejects) {
  for (const char* bad : {"(", ")", "a{2,1}", "\\p{Foo}", "[a", "\\", "a**{", "(?z)", "\\q", "[z-a]",
                          "(?<=a+)b", "\\k<missing>(a)", "*a", "a{ 2 }"}) {
    EXPECT_FALSE(BacktrackProgram::compile(bad)) << bad;
  }
}

TEST(BacktrackProgram, MatchLimitIsAnErrorNotAHang) {
  auto program = BacktrackProgram::compile("(a+)+$");
  ASSERT_TRUE(program);
  std::string subject(40, 'a');
  subject += 'b';
  EXPECT_EQ(program->find(subject, 0).kind, Kind::Error);
  // The JIT gives up too, and the interpreter's verdict stands.
  EXPECT_EQ(program->find(subject, 0, true).kind, Kind::Error);
  EXPECT_EQ(program->match_at(subject, 0, true).kind, Kind::Error);
  // The same program still matches afterwards, from both engines.
  BacktrackResult r = program->match_at("aa", 0, true);
  ASSERT_EQ(r.kind, Kind::Match);
  EXPECT_EQ(r.end, 2u);
}

TEST(BacktrackProgram, TheInterpreterEngineGivesUpWhereTheInterpreterDoes) {
  // The JIT counts its steps otherwise and finds the digits; a caller that
  // must fail exactly where the interpreter gives up asks for it alone.
  auto program = BacktrackProgram::compile("(?=\\d)(?:(\\d|\\d)+x)?\\d+", 500'000);
  ASSERT_TRUE(program);
  const std::string subject = std::string(16, '1') + " ";
  EXPECT_EQ(program->match_at(subject, 0, false).kind, Kind::Error);
  EXPECT_EQ(program->match_at(subject, 0, true, {}, BacktrackEngine::Interpreter).kind, Kind::Error);
  const BacktrackResult jit = program->match_at(subject, 0, true);
  ASSERT_EQ(jit.kind, Kind::Match);
  EXPECT_EQ(jit.end, 16u);
}

// Runs on one thread share their match state: programs with more groups than
// the one span a run reads, a long subject, and runs of several threads at
// once all give each run's own answer.
TEST(BacktrackProgram, RunsOnOneThreadOrManyKeepTheirOwnAnswers) {
  struct Case {
    const char* pattern;
    std::string subject;
    std::size_t start, end;
  };
  const std::string long_digits = std::string(9000, 'x') + "12345";
  const Case cases[] = {
      {"(a)(b)(c)(d)(e)(f)(g)\\7", "zabcdefgg", 1, 9},
      {"(?<=(x))((y)+)", "xyyy", 1, 4},
      {"\\d+(?!\\w)", long_digits, 9000, 9005},
      {"(?:(\\w)\\1)+", "aabbc", 0, 4},
  };
  auto run_all = [&](int rounds) {
    std::vector<std::string> errors;
    for (int r = 0; r < rounds; ++r) {
      for (const Case& c : cases) {
        auto program = BacktrackProgram::compile(c.pattern);
        if (!program) {
          errors.push_back(std::string(c.pattern) + ": " + program.error().message());
          continue;
        }
        for (BacktrackEngine engine : {BacktrackEngine::Fastest, BacktrackEngine::Interpreter}) {
          for (bool utf8 : {false, true}) {
            const BacktrackResult m = program->match_at(c.subject, c.start, utf8, {}, engine);
            const BacktrackResult f = program->find(c.subject, 0, utf8);
            if (m.kind != Kind::Match || m.start != c.start || m.end != c.end || f.kind != Kind::Match ||
                f.start != c.start || f.end != c.end) {
              errors.push_back(c.pattern);
            }
          }
        }
      }
    }
    return errors;
  };
  EXPECT_EQ(run_all(2), std::vector<std::string>{});
  std::vector<std::vector<std::string>> per_thread(4);
  {
    std::vector<std::thread> threads;
    for (auto& errors : per_thread) threads.emplace_back([&errors, &run_all] { errors = run_all(8); });
    for (std::thread& t : threads) t.join();
  }
  for (const auto& errors : per_thread) EXPECT_EQ(errors, std::vector<std::string>{});
}

// The match state a thread keeps between runs stays small: a run whose
// backtracking frames grew large leaves none behind, and the next run makes
// a small one again.
TEST(BacktrackProgram, AThreadKeepsOnlySmallMatchStateBetweenRuns) {
  std::string deep = "(?:";
  for (int i = 0; i < 60; ++i) deep += "(a)?";
  deep += "a|b)*";
  auto program = BacktrackProgram::compile(deep, 5'000'000);
  ASSERT_TRUE(program);
  auto small = BacktrackProgram::compile("a+b");
  ASSERT_TRUE(small);
  std::thread([&] {
    EXPECT_EQ(vk::regex_set::detail::thread_match_data_kept_bytes(), 0u);
    ASSERT_EQ(small->match_at("aab", 0, true, {}, BacktrackEngine::Interpreter).kind, Kind::Match);
    const std::size_t kept = vk::regex_set::detail::thread_match_data_kept_bytes();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 64u * 1024);
    const BacktrackResult r =
        program->match_at(std::string(4000, 'a'), 0, true, {}, BacktrackEngine::Interpreter);
    ASSERT_EQ(r.kind, Kind::Match);
    EXPECT_EQ(r.end, 4000u);
    EXPECT_EQ(vk::regex_set::detail::thread_match_data_kept_bytes(), 0u);
    ASSERT_EQ(small->match_at("aab", 0, true, {}, BacktrackEngine::Interpreter).kind, Kind::Match);
    EXPECT_EQ(vk::regex_set::detail::thread_match_data_kept_bytes(), kept);
  }).join();
}

TEST(BacktrackProgram, IllFormedUtf8InTheSubjectMatchesNothingButIsNoError) {
  auto program = BacktrackProgram::compile("a.");
  ASSERT_TRUE(program);
  BacktrackResult r = program->find("\xFF" "a\xFF" "ab", 0);
  ASSERT_EQ(r.kind, Kind::Match);
  EXPECT_EQ(r.start, 3u);
  EXPECT_EQ(r.end, 5u);
  EXPECT_EQ(program->find("a\xC3", 0).kind, Kind::NoMatch);
  EXPECT_EQ(program->match_at("a\xFF" "ab", 2).kind, Kind::Match);
}

TEST(BacktrackProgram, MatchAtTriesOnlyThatStart) {
  auto program = BacktrackProgram::compile("(?<=x)a+");
  ASSERT_TRUE(program);
  const std::string subject = "aaxaa";
  EXPECT_EQ(program->find(subject, 0, true).start, 3u);
  EXPECT_EQ(program->match_at(subject, 0, true).kind, Kind::NoMatch);
  BacktrackResult r = program->match_at(subject, 3, true);
  ASSERT_EQ(r.kind, Kind::Match);
  EXPECT_EQ(r.start, 3u);
  EXPECT_EQ(r.end, 5u);
  EXPECT_EQ(program->match_at(subject, 6, true).kind, Kind::NoMatch);
  // A start inside a character is no start at all.
  EXPECT_EQ(BacktrackProgram::compile("")->match_at("\xC3\xA9", 1, true).kind, Kind::NoMatch);
}

TEST(BacktrackProgram, NestingLimit) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "(?:";
  deep += "a";
  for (int i = 0; i < 300; ++i) deep += ")";
  EXPECT_FALSE(BacktrackProgram::compile(deep));
}

TEST(BacktrackProgram, DeepNestingIsRefusedWithoutRecursion) {
  EXPECT_FALSE(BacktrackProgram::compile(std::string(100000, '[')));
  EXPECT_FALSE(BacktrackProgram::compile(std::string(100000, '(')));
  std::string at_limit = std::string(250, '(') + "a" + std::string(250, ')');
  EXPECT_TRUE(BacktrackProgram::compile(at_limit + "\\b"));
  EXPECT_FALSE(BacktrackProgram::compile("(" + at_limit + ")"));
}

TEST(BacktrackProgram, BackReferenceToAMissingGroupIsRefused) {
  // The translator's own class subroutines are groups too; they must not
  // make a reference to a missing group valid.
  EXPECT_FALSE(BacktrackProgram::compile("(a)\\2\\w"));
  EXPECT_TRUE(BacktrackProgram::compile("(a)\\1\\w"));
}

TEST(BacktrackProgram, RefusalsNameTheirKind) {
  auto repeat = BacktrackProgram::compile("a{70000}");
  ASSERT_FALSE(repeat);
  EXPECT_EQ(repeat.error(), BacktrackError::repeat_too_large(70000, 65535));
  auto open = BacktrackProgram::compile("(");
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().kind(), BacktrackError::Kind::Syntax);
  EXPECT_FALSE(std::get<BacktrackError::Reason>(open.error().values()).reason.empty());
}

struct BacktrackErrorCase {
  BacktrackError error;
  const char* message;
};

class BacktrackErrorText : public ::testing::TestWithParam<BacktrackErrorCase> {};

TEST_P(BacktrackErrorText, DisplaysItsTemplate) { EXPECT_EQ(GetParam().error.message(), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    EveryKind, BacktrackErrorText,
    ::testing::Values(BacktrackErrorCase{BacktrackError::syntax("unclosed group"), "unclosed group"},
                      BacktrackErrorCase{BacktrackError::repeat_too_large(70000, 65535),
                                         "repetition quantifier expects a valid decimal"},
                      BacktrackErrorCase{BacktrackError::invalid_backreference(2), "invalid backreference: no group 2"},
                      BacktrackErrorCase{BacktrackError::out_of_memory(), "out of memory"},
                      // A code PCRE2 has no text for.
                      BacktrackErrorCase{BacktrackError::pcre2(999999), "PCRE2 error 999999"}));

TEST(BacktrackProgram, ManyUnicodeBoundariesFitThePatternSizeLimit) {
  auto program = BacktrackProgram::compile("\\bfoo\\b(?=x)\\bbar\\b\\B\\w\\W\\bz");
  ASSERT_TRUE(program) << program.error().message();
}

// Word edges given by the caller (offsets of the text the subject starts
// at `base` in).
struct ListedEdges final : vk::regex::PositionSet {
  std::vector<std::size_t> offsets;
  bool contains(std::size_t p) const override {
    return std::find(offsets.begin(), offsets.end(), p) != offsets.end();
  }
};

struct EdgeCase {
  const char* pattern;
  const char* subject;
  std::vector<std::size_t> edges;
  std::size_t base;
  Kind kind;
  std::size_t start;
  std::size_t end;
};

class CallerEdges : public ::testing::TestWithParam<EdgeCase> {};

// The Unicode \b and \B ask the caller's edges wherever they stand, on the
// JIT's machine code (found, and anchored at the match's start); the ASCII
// forms and the half edges keep the word-character rule.
TEST_P(CallerEdges, DecideTheUnicodeWordEdges) {
  const EdgeCase& tc = GetParam();
  auto program = BacktrackProgram::compile(tc.pattern);
  ASSERT_TRUE(program) << program.error().message();
  ListedEdges listed;
  listed.offsets = tc.edges;
  const SubjectEdges edges{&listed, tc.base};
  BacktrackResult r = program->find(tc.subject, 0, true, edges);
  ASSERT_EQ(r.kind, tc.kind) << program->pcre2_pattern();
  if (tc.kind != Kind::Match) return;
  EXPECT_EQ(r.start, tc.start);
  EXPECT_EQ(r.end, tc.end);
  BacktrackResult a = program->match_at(tc.subject, tc.start, true, edges);
  ASSERT_EQ(a.kind, Kind::Match);
  EXPECT_EQ(a.end, tc.end);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CallerEdges,
    ::testing::Values(
        // A repetition gives back characters until the edge holds.
        EdgeCase{"\\w+\\b", "abcd ", {0, 2}, 0, Kind::Match, 0, 2},
        EdgeCase{"\\w+\\b", "abcd ", {}, 0, Kind::NoMatch, 0, 0},
        EdgeCase{"\\b\\w", "abcd", {2}, 0, Kind::Match, 2, 3},
        EdgeCase{"\\B\\w", "abcd", {0, 1}, 0, Kind::Match, 2, 3},
        // Inside look-around, and under (?i).
        EdgeCase{"(?<=\\b)c", "abc", {2}, 0, Kind::Match, 2, 3},
        EdgeCase{"(?<=\\b)c", "abc", {}, 0, Kind::NoMatch, 0, 0},
        EdgeCase{"(?i)b(?=\\B)", "ab", {0, 1}, 0, Kind::Match, 1, 2},
        // The subject starts at `base` in the text the edges describe.
        EdgeCase{"\\w\\b", "cd", {3}, 2, Kind::Match, 0, 1},
        // The word-character rule.
        EdgeCase{"(?-u:\\b)b", "ab", {1}, 0, Kind::NoMatch, 0, 0},
        EdgeCase{"\\b{start-half}b", "ab", {1}, 0, Kind::NoMatch, 0, 0},
        EdgeCase{"a\\b{end-half}", "ab a", {1}, 0, Kind::Match, 3, 4}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return "case" + std::to_string(info.index); });

TEST(BacktrackProgram, CallerEdgesNeedAValidatedSubject) {
  auto program = BacktrackProgram::compile("\\bb");
  ASSERT_TRUE(program) << program.error().message();
  ListedEdges listed;
  listed.offsets = {1};
  // Without validation (an ill-formed subject matches nothing where it is
  // ill-formed) the word-character rule holds; without edges too.
  EXPECT_EQ(program->find("ab", 0, false, SubjectEdges{&listed, 0}).kind, Kind::NoMatch);
  EXPECT_EQ(program->find("ab", 0, true).kind, Kind::NoMatch);
  EXPECT_EQ(program->find("ab", 0, true, SubjectEdges{&listed, 0}).kind, Kind::Match);
}

// A run on a window of a longer text (`more_follows`) whose answer depends
// on where the window ends reports reached_end and no match: a lazy core
// that reaches the end before its edge or look-ahead holds, a greedy one
// that reads to it, an assertion of the end that holds there. One that
// decides before the end gives the answer the whole text gives, on the
// JIT's code and the interpreter's, validated or not, with the caller's
// edges too.
TEST(BacktrackProgram, WindowRunsReportWhetherTheWindowsEndDecided) {
  const struct {
    const char* pattern;
    const char* subject;
    std::vector<std::size_t> edges;  // the caller's, or none
    bool reached_end;
    std::size_t end;  // of the match, when the end is not reached
  } cases[] = {
      {"b\\w+?\\b", "baaa", {}, true, 0},
      {"b\\w+?\\b", "baa a", {}, false, 3},
      {"b\\w+\\b", "baaa", {}, true, 0},
      {"b[^ ]+?(?!a)", "baaa", {}, true, 0},
      {"b[^ ]+?(?!a)", "baa a", {}, false, 3},
      {"b[^ ]+?(?=x)", "baaa", {}, true, 0},
      {"ba$", "ba", {}, true, 0},
      {"ba\\z", "ba", {}, true, 0},
      {"ba\\B", "ba", {}, true, 0},
      {"ba", "bab", {}, false, 2},
      {"bc", "bab", {}, false, 0},
      // A look-behind reads before the start, which is no window's end.
      {"(?<=a)b", "ab", {}, false, 2},
      {"(?<=x)b", "ab", {}, false, 0},
      // The caller's edges: one inside the window ends the lazy core there,
      // none before its end leaves it to the longer text.
      {"b\\w+?\\b", "baaa", {2}, false, 2},
      {"b\\w+?\\b", "baaa", {5}, true, 0},
  };
  for (const auto& c : cases) {
    auto program = BacktrackProgram::compile(c.pattern);
    ASSERT_TRUE(program) << program.error().message();
    ListedEdges listed;
    listed.offsets = c.edges;
    const SubjectEdges edges = c.edges.empty() ? SubjectEdges{} : SubjectEdges{&listed, 0};
    const std::string_view subject(c.subject);
    const std::size_t at = subject.find('b');
    for (bool validated : {true, false}) {
      if (!validated && !c.edges.empty()) continue;  // the caller's edges need a validated subject
      for (BacktrackEngine engine : {BacktrackEngine::Fastest, BacktrackEngine::Interpreter}) {
        const BacktrackResult r = program->match_at(subject, at, validated, edges, engine, true);
        EXPECT_EQ(r.reached_end, c.reached_end) << c.pattern << " over " << c.subject;
        const bool matched = !c.reached_end && c.end != 0;
        EXPECT_EQ(r.kind, matched ? Kind::Match : Kind::NoMatch) << c.pattern << " over " << c.subject;
        if (matched) EXPECT_EQ(r.end, c.end) << c.pattern << " over " << c.subject;
        // Without more text after the subject its end is the text's.
        EXPECT_FALSE(program->match_at(subject, at, validated, edges, engine).reached_end) << c.pattern;
      }
    }
  }
}

// A window run that neither reads to its subject's end nor gives up answers
// as the run told nothing follows, and gives up at the same step limits:
// the search takes such a run's answer at the text's end as final. Each
// subject ends past where every branch stops, so only the step limit
// (swept from a few steps to past what the run needs) decides.
TEST(BacktrackProgram, WindowRunsThatStopBeforeTheEndGiveUpWhereWholeRunsDo) {
  const struct {
    const char* pattern;
    std::string subject;
  } cases[] = {
      {"(?:a+)+b", std::string(10, 'a') + "c!"},
      {"(?:a+)+b", std::string(12, 'a') + "b!"},
      {"(a|aa)+c", std::string(18, 'a') + "b!"},
      {"(a|aa)+c", std::string(14, 'a') + "c!"},
      {"a(?=a)(?:a+)+(?=b)", std::string(16, 'a') + "c!"},
      {"(?<=x)(?:a|a)+b", "x" + std::string(10, 'a') + "c!"},
      {"(?:\\w+\\s?)+\\b!", std::string(14, 'a') + "?!"},
      {"(?:a|b)*?(?=c)(?:ab)", "ab" + std::string(12, 'a') + "c "},
  };
  for (const auto& c : cases) {
    bool gave_up = false;
    bool answered = false;
    for (std::uint32_t limit = 1; limit <= (1u << 20); limit *= 2) {
      auto program = BacktrackProgram::compile(c.pattern, limit);
      ASSERT_TRUE(program) << program.error().message();
      for (BacktrackEngine engine : {BacktrackEngine::Fastest, BacktrackEngine::Interpreter}) {
        const std::string where = std::string(c.pattern) + " limit " + std::to_string(limit);
        const BacktrackResult window = program->match_at(c.subject, 0, true, {}, engine, true);
        const BacktrackResult whole = program->match_at(c.subject, 0, true, {}, engine);
        ASSERT_FALSE(window.reached_end) << where;
        EXPECT_EQ(window.kind, whole.kind) << where;
        if (window.kind == Kind::Match && whole.kind == Kind::Match) {
          EXPECT_EQ(window.end, whole.end) << where;
        }
        gave_up = gave_up || whole.kind == Kind::Error;
        answered = answered || whole.kind != Kind::Error;
      }
    }
    // The sweep has both: limits the run passes and limits it gives up at.
    EXPECT_TRUE(gave_up && answered) << c.pattern;
  }
}

// A program makes the code of each kind of run at that kind's first run:
// whichever kind runs first on a fresh program, each kind gives its own
// answer, and a run that gives up at the step limit gives up when it is the
// first of its kind too (its machine code made, then the JIT and the
// interpreter both giving up).
TEST(BacktrackProgram, EveryKindOfRunGivesItsAnswerWhicheverRunsFirst) {
  struct Answer {
    Kind kind;
    std::size_t start = 0;
    std::size_t end = 0;
    bool reached_end = false;
  };
  ListedEdges listed;
  using RunFn = std::function<BacktrackResult(const BacktrackProgram&, std::string_view, std::size_t)>;
  const SubjectEdges edges{&listed, 0};
  const std::pair<const char*, RunFn> runs[] = {
      {"find", [](const BacktrackProgram& p, std::string_view s, std::size_t) { return p.find(s, 0, true); }},
      {"find unvalidated",
       [](const BacktrackProgram& p, std::string_view s, std::size_t) { return p.find(s, 0, false); }},
      {"match_at", [](const BacktrackProgram& p, std::string_view s, std::size_t at) { return p.match_at(s, at, true); }},
      {"match_at window",
       [](const BacktrackProgram& p, std::string_view s, std::size_t at) {
         return p.match_at(s, at, true, {}, BacktrackEngine::Fastest, true);
       }},
      {"match_at interpreter",
       [](const BacktrackProgram& p, std::string_view s, std::size_t at) {
         return p.match_at(s, at, true, {}, BacktrackEngine::Interpreter);
       }},
      {"find with edges",
       [&](const BacktrackProgram& p, std::string_view s, std::size_t) { return p.find(s, 0, true, edges); }},
      {"match_at with edges",
       [&](const BacktrackProgram& p, std::string_view s, std::size_t at) { return p.match_at(s, at, true, edges); }},
      {"match_at window with edges",
       [&](const BacktrackProgram& p, std::string_view s, std::size_t at) {
         return p.match_at(s, at, true, edges, BacktrackEngine::Fastest, true);
       }},
  };
  constexpr std::size_t kRuns = std::size(runs);
  const std::string as = std::string(30, 'a');
  const struct {
    const char* pattern;
    std::string subject;
    std::size_t at;
    std::vector<std::size_t> edges;
    bool gives_up;                      // every kind gives up at the step limit
    std::array<Answer, kRuns> answers;  // otherwise, per kind of run in the order of `runs`
  } cases[] = {
      // Found, anchored, in a window whose end the greedy core reaches, and
      // with the caller's edges.
      {"(?<=x)a+\\b", "aa xaa xaaa", 8, {4, 5, 8, 10}, false,
       {Answer{Kind::Match, 4, 6}, Answer{Kind::Match, 4, 6}, Answer{Kind::Match, 8, 11},
        Answer{Kind::NoMatch, 0, 0, true}, Answer{Kind::Match, 8, 11}, Answer{Kind::Match, 4, 5},
        Answer{Kind::Match, 8, 10}, Answer{Kind::NoMatch, 0, 0, true}}},
      // No match starts where the anchored kinds start; one starts later.
      {"(?<=x)a+\\b", "aa xaa xaaa", 7, {4, 5, 8, 10}, false,
       {Answer{Kind::Match, 4, 6}, Answer{Kind::Match, 4, 6}, Answer{Kind::NoMatch}, Answer{Kind::NoMatch},
        Answer{Kind::NoMatch}, Answer{Kind::Match, 4, 5}, Answer{Kind::NoMatch}, Answer{Kind::NoMatch}}},
      // A match that ends before the window's end, at the subject's end.
      {"(?<=x)a+\\b", "xaa b", 1, {1, 3}, false, {Answer{Kind::Match, 1, 3}, Answer{Kind::Match, 1, 3},
                                              Answer{Kind::Match, 1, 3}, Answer{Kind::Match, 1, 3},
                                              Answer{Kind::Match, 1, 3}, Answer{Kind::Match, 1, 3},
                                              Answer{Kind::Match, 1, 3}, Answer{Kind::Match, 1, 3}}},
      // Every kind gives up at the step limit, with or without the edges'
      // callouts.
      {"(a+)+$", as + "b", 0, {}, true, {}},
      {"(?:a+)+\\b!", as + " ", 0, {}, true, {}},
  };
  for (const auto& c : cases) {
    listed.offsets = c.edges;
    std::array<Answer, kRuns> answers = c.answers;
    if (c.gives_up) answers.fill(Answer{Kind::Error});
    auto check = [&](const BacktrackProgram& program, std::size_t k, const char* when) {
      const BacktrackResult r = runs[k].second(program, c.subject, c.at);
      const Answer& want = answers[k];
      const std::string where = std::string(c.pattern) + " " + runs[k].first + " " + when;
      EXPECT_EQ(r.kind, want.kind) << where;
      EXPECT_EQ(r.reached_end, want.reached_end) << where;
      if (r.kind == Kind::Match && want.kind == Kind::Match) {
        EXPECT_EQ(r.start, want.start) << where;
        EXPECT_EQ(r.end, want.end) << where;
      }
    };
    for (std::size_t first = 0; first < kRuns; ++first) {
      auto program = BacktrackProgram::compile(c.pattern, 100'000);
      ASSERT_TRUE(program) << program.error().message();
      check(*program, first, "first");
      for (std::size_t k = 0; k < kRuns; ++k) check(*program, k, "after another");
    }
    // A fresh program shared by threads that start every kind at once, each
    // in another order: every form is made once, by whichever thread asks
    // first, and every thread gets each kind's answer.
    for (int round = 0; round < 8; ++round) {
      auto program = BacktrackProgram::compile(c.pattern, 100'000);
      ASSERT_TRUE(program) << program.error().message();
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (std::size_t t = 0; t < kRuns; ++t) {
        threads.emplace_back([&, t] {
          while (!go.load()) std::this_thread::yield();
          for (std::size_t k = 0; k < kRuns; ++k) check(*program, (t + k) % kRuns, "at once");
        });
      }
      go = true;
      for (std::thread& th : threads) th.join();
    }
  }
}

TEST(CharSet, FoldingClosesOverOrbits) {
  using detail::CharSet;
  CharSet k = CharSet::single('k').case_fold(true);
  EXPECT_TRUE(k.contains('K'));
  EXPECT_TRUE(k.contains(0x212A));
  EXPECT_FALSE(CharSet::single('k').case_fold(false).contains(0x212A));
  CharSet all = CharSet::all();
  EXPECT_TRUE(all.complement().empty());
  EXPECT_EQ(CharSet::range('a', 'c').sym_diff(CharSet::range('b', 'd')),
            [] { CharSet s = CharSet::single('a'); s.add('d', 'd'); return s; }());
}

// Both engines build named classes from the same tables: every supported
// spelling resolves to the same members in the linear-time engine and in the
// PCRE2 translation, and every unsupported one is refused by both.
TEST(NamedClasses, BothEnginesResolveEveryNameAlike) {
  const char* const names[] = {
      "L", "Letter", "LC", "Cased_Letter", "M", "Mark", "Combining_Mark", "N", "Number", "P", "Punctuation",
      "punct", "S", "Symbol", "Z", "Separator", "C", "Other", "Lu", "Uppercase_Letter", "Ll", "Lowercase_Letter",
      "Lt", "Titlecase_Letter", "Lm", "Modifier_Letter", "Lo", "Other_Letter", "Mn", "Nonspacing_Mark", "Mc",
      "Spacing_Mark", "Me", "Enclosing_Mark", "Nd", "Decimal_Number", "digit", "Nl", "Letter_Number", "No",
      "Other_Number", "Pc", "Connector_Punctuation", "Pd", "Dash_Punctuation", "Ps", "Open_Punctuation", "Pe",
      "Close_Punctuation", "Pi", "Initial_Punctuation", "Pf", "Final_Punctuation", "Po", "Other_Punctuation", "Sm",
      "Math_Symbol", "Sc", "Currency_Symbol", "Sk", "Modifier_Symbol", "So", "Other_Symbol", "Zs",
      "Space_Separator", "Zl", "Line_Separator", "Zp", "Paragraph_Separator", "Cc", "Control", "cntrl", "Cf",
      "Format", "Cs", "Surrogate", "Co", "Private_Use", "Cn", "Unassigned", "Alphabetic", "Alpha", "White_Space",
      "WSpace", "space", "Uppercase", "upper", "Lowercase", "lower", "Numeric", "Join_Control",
      "Extended_Pictographic", "Any", "ASCII", "Assigned", "IsLu", "Is_Alphabetic", "isAssigned", "gc=Lu",
      "General_Category:Ll", "gc = Nd", "gc=Alphabetic", "lowercase letter", "^L"};
  const char* const refused[] = {"Greek", "Latin", "extpict", "joinc", "gc=Foo", "Script=Latin", "Is", "", "L&"};
  for (const char* n : refused) {
    const std::string p = std::string("\\p{") + n + "}";
    EXPECT_FALSE(vk::regex::Regex::compile(p)) << p;
    EXPECT_FALSE(BacktrackProgram::compile(p)) << p;
  }
  std::vector<std::string> patterns;
  for (const char* n : names) patterns.push_back(std::string("\\p{") + n + "}");
  for (const char* n : {"L", "Lu", "Ll", "Lt", "ASCII", "Uppercase", "Cased_Letter"})
    patterns.push_back(std::string("(?i)\\p{") + n + "}");
  for (const char* n : {"alnum", "alpha", "ascii", "blank", "cntrl", "digit", "graph", "lower", "print", "punct",
                        "space", "upper", "word", "xdigit", "^alpha", "^space"}) {
    patterns.push_back(std::string("[[:") + n + ":]]");
    patterns.push_back(std::string("(?i)[[:") + n + ":]]");
  }
  for (const char* p : {"\\d", "\\s", "\\w", "\\D", "\\S", "\\W", "\\pL", "\\PN", "\\p{^Lu}"}) {
    patterns.push_back(p);
    patterns.push_back(std::string("(?i)") + p);
    if (p[1] != 'p' && p[1] != 'P') patterns.push_back(std::string("(?-u)") + p);
  }

  for (const std::string& p : patterns) {
    const std::string anchored = "\\A(?:" + p + ")\\z";
    auto engine = vk::regex::Regex::compile(anchored);
    auto translated = BacktrackProgram::compile(anchored);
    ASSERT_TRUE(engine) << p;
    ASSERT_TRUE(translated) << p << ": " << translated.error().message();
    std::size_t mismatches = 0;
    for (char32_t c : samples()) {
      const std::string s = utf8(c);
      const bool a = engine->find(s).has_value();
      const bool b = translated->find(s, 0, true).kind == Kind::Match;
      if (a != b && ++mismatches <= 3)
        ADD_FAILURE() << p << " on U+" << std::hex << static_cast<unsigned>(c) << ": engine " << a << ", translated " << b;
    }
    EXPECT_EQ(mismatches, 0u) << p;
  }
}

// A name of the general-category group P holds every punctuation category.
TEST(NamedClasses, PunctuationGroupHoldsEveryPunctuationCategory) {
  for (const char* p : {"\\p{P}", "\\p{Punctuation}", "\\p{punct}"}) {
    auto engine = vk::regex::Regex::compile(p);
    auto translated = BacktrackProgram::compile(p);
    ASSERT_TRUE(engine && translated) << p;
    // "!" is Po, U+00BB is Pf, "(" is Ps.
    for (std::string s : {"!", "\xC2\xBB", "("}) {
      EXPECT_TRUE(engine->find(s)) << p << " " << s;
      EXPECT_EQ(translated->find(s, 0, true).kind, Kind::Match) << p << " " << s;
    }
  }
}

}  // namespace
}  // namespace vk::regex_set
