// Classification of patterns into the plain set, the conditioned set and the
// backtracking fallbacks, and the text rules it is made of.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pattern_tree.hpp"
#include "vk/search/regex_set.hpp"

namespace vk::regex_set {
namespace {

struct DumpCase {
  std::vector<std::string> patterns;
  bool whole_words;
  bool unicode;
  std::string dump;
};

class Classification : public ::testing::TestWithParam<DumpCase> {};

TEST_P(Classification, DumpsAsExpected) {
  const DumpCase& tc = GetParam();
  auto set = compile_regex_set(tc.patterns, tc.whole_words, tc.unicode);
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(set->dump(), tc.dump);
  EXPECT_EQ(set->plain_set.has_value(), !set->plain_conditions.empty());
  EXPECT_EQ(set->conditioned_set.has_value(), !set->conditioned_conditions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Classification,
    ::testing::Values(
        DumpCase{{}, false, false, "patterns 0 ascii\n"},
        DumpCase{{"\\bfoo\\b"}, false, false, "patterns 1 ascii\nplain 0 'foo' word_start word_end\n"},
        DumpCase{{"\\Bfoo"}, false, false, "patterns 1 ascii\nconditioned 0 'foo' nonword_start anchored\n"},
        DumpCase{{"foo\\\\b"}, false, false, "patterns 1 ascii any_unflagged\nplain 0 'foo\\\\b'\n"},
        DumpCase{{"(?<!\\w)\\d+(?!\\w)"}, false, true, "patterns 1 unicode\nplain 0 '\\d+' word_start word_end\n"},
        DumpCase{{"(?<!\\w)-x"}, false, true,
                 "patterns 1 unicode any_unflagged\nconditioned 0 '-x' classes !Word - verifier anchored\n"},
        DumpCase{{"(?<![A-Z])[0-9]{5}"}, false, true,
                 "patterns 1 unicode any_unflagged\n"
                 "conditioned 0 '[0-9]{5}' classes !AsciiUpper - verifier anchored\n"},
        DumpCase{{"a(?=b)c"}, false, true, "patterns 1 unicode\nfallback 0 'a(?=b)c' window 256 candidate 'ac'\n"},
        // Whole words with the ASCII rule wrap the pattern; the rewritten
        // boundaries need anchored confirmation, except for non-ASCII text.
        DumpCase{{"cat", "caf\xC3\xA9"}, true, false,
                 "patterns 2 ascii any_unflagged\n"
                 "plain 1 '(?-u:\\b)(?:caf\xC3\xA9)(?-u:\\b)'\n"
                 "conditioned 0 '(?-u:(?-u:\\b))(?:cat)(?-u:(?-u:\\b))' anchored confirm\n"},
        // Whole words with the Unicode rule are flags; a leading \B yields.
        DumpCase{{"cat", "\\Bcat"}, true, true,
                 "patterns 2 unicode\nplain 0 'cat' word_start word_end\nplain 1 'cat' word_start word_end\n"},
        // Edges of a pattern with top-level alternation stay in the pattern.
        DumpCase{{"\\bfoo|bar", "Mr|Dr\\b"}, false, true,
                 "patterns 2 unicode any_unflagged\n"
                 "conditioned 0 '(?-u:\\b)foo|bar' anchored confirm\n"
                 "conditioned 1 'Mr|Dr(?-u:\\b)' anchored confirm\n"},
        DumpCase{{"(?<=x)a|b"}, false, true, "patterns 1 unicode\nfallback 0 '(?<=x)a|b' window 256 candidate 'a|b'\n"},
        // An escape letter is no word atom: "\s(?!\w)" keeps its look-ahead.
        DumpCase{{"\\s(?!\\w)", "\\x2E(?!\\w)", "foo\\d{2}(?!\\w)", "ab+(?!\\w)"}, false, true,
                 "patterns 4 unicode any_unflagged flags_differ\n"
                 "plain 2 'foo\\d{2}' word_end\n"
                 "plain 3 'ab+' word_end\n"
                 "conditioned 0 '\\s(?:\\W|\\z)' classes - !Word verifier anchored taken\n"
                 "conditioned 1 '\\x2E(?:\\W|\\z)' classes - !Word verifier anchored taken\n"},
        // An optional atom at the edge is no word edge: the look-around stays.
        DumpCase{{"(?<!\\w)a?-x", "-\\d*(?!\\w)", "-\\d{0,2}(?!\\w)", "-\\d+?(?!\\w)", "(?<!\\w)\\w{1,2}-"}, false, true,
                 "patterns 5 unicode any_unflagged flags_differ\n"
                 "plain 4 '\\w{1,2}-' word_start\n"
                 "conditioned 0 'a?-x' classes !Word - verifier anchored\n"
                 "conditioned 1 '-\\d*(?:\\W|\\z)' classes - !Word verifier anchored taken\n"
                 "conditioned 2 '-\\d{0,2}(?:\\W|\\z)' classes - !Word verifier anchored taken\n"
                 "conditioned 3 '-\\d+?(?:\\W|\\z)' classes - !Word verifier anchored taken\n"},
        // Context classes by body text; a body with "{" is never simple.
        DumpCase{{"(?<=[a-c])x", "(?<=\\p{Lu})x", "(?<=[!-~!-~!-~])x", "(?<=[^a])x", "x(?=\\s)"}, false, true,
                 "patterns 5 unicode any_unflagged\n"
                 "conditioned 0 'x' classes Set{abc} - verifier anchored\n"
                 "conditioned 1 'x' recheck verifier anchored\n"
                 "conditioned 2 'x' classes Regex - verifier anchored\n"
                 "conditioned 3 'x' classes Regex - verifier anchored\n"
                 "conditioned 4 'x(?:\\s)' classes - Space verifier anchored taken\n"},
        // A trailing look-ahead taken as the character it lets follow, or the
        // text end for "(?!": every body kind negated.
        DumpCase{{"a(?![b-d])", "a(?![^b])", "a(?!!)", "a(?!.)", "(?s)a(?!.)", "a(?!\\D)"}, false, true,
                 "patterns 6 unicode any_unflagged\n"
                 "conditioned 0 'a(?:[^[b-d]]|\\z)' classes - !Set{bcd} verifier anchored taken\n"
                 "conditioned 1 'a(?:[^[^b]]|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 2 'a(?:[^\\x{21}]|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 3 'a(?:\\n|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 4 '(?s)a\\z' classes - !Regex verifier anchored taken\n"
                 "conditioned 5 'a(?:\\d|\\z)' classes - !Regex verifier anchored taken\n"},
        // A property body is one character too, its complement nested whole
        // in a negated class.
        DumpCase{{"a(?=\\p{P})", "a(?!\\p{P})", "a(?!\\P{L})", "a(?!\\p{^N})", "a(?!\\pN)"}, false, true,
                 "patterns 5 unicode any_unflagged\n"
                 "conditioned 0 'a(?:\\p{P})' classes - Regex verifier anchored taken\n"
                 "conditioned 1 'a(?:[^\\p{P}]|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 2 'a(?:[^\\P{L}]|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 3 'a(?:[^\\p{^N}]|\\z)' classes - !Regex verifier anchored taken\n"
                 "conditioned 4 'a(?:[^\\pN]|\\z)' classes - !Regex verifier anchored taken\n"},
        // A positive look-ahead of fixed text is taken as that text; one with
        // a choice (a letter under (?i), a class) or negated is a body tested
        // where the core may end.
        DumpCase{{"a(?=!!)", "a(?=\\. )", "(?i)a(?=--)", "(?i)a(?=-x)", "a(?!!!)", "a(?=[!]!)"}, false, true,
                 "patterns 6 unicode any_unflagged\n"
                 "conditioned 0 'a(?:!!)' classes - '!!' verifier anchored taken\n"
                 "conditioned 1 'a(?:\\. )' classes - '. ' verifier anchored taken\n"
                 "conditioned 2 '(?i)a(?:--)' classes - '--' verifier anchored taken\n"
                 "conditioned 3 '(?i)a' classes - body anchored\n"
                 "conditioned 4 'a' classes - !body anchored\n"
                 "conditioned 5 'a' classes - body anchored\n"},
        // Look-around left inside: candidates without the edge groups.
        DumpCase{{"(?<=a(?=b))b+(?=b)"}, false, true,
                 "patterns 1 unicode any_unflagged\nconditioned 0 'b+' recheck verifier anchored\n"}));

TEST(Classification, LargeAlternationWithLookAroundSplitsIntoChunks) {
  std::string pattern = "x(?:";
  for (int i = 0; i < 300; ++i) {
    if (i > 0) pattern += '|';
    pattern += 'w';
    pattern += std::to_string(i);
    pattern += "(?=y)";
  }
  pattern += ")z";
  auto set = compile_regex_set(std::vector<std::string>{pattern}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->fallbacks.size(), 3u);
  std::vector<std::size_t> counts;
  for (const auto& f : set->fallbacks) {
    EXPECT_EQ(f.pattern, 0u);
    EXPECT_TRUE(f.text.starts_with("x(?:"));
    EXPECT_TRUE(f.text.ends_with(")z"));
    counts.push_back(static_cast<std::size_t>(std::count(f.text.begin(), f.text.end(), '|')) + 1);
    EXPECT_EQ(f.window, std::min<std::uint64_t>(2 * f.text.size(), 8192));
    EXPECT_TRUE(f.candidate.has_value());
  }
  EXPECT_EQ(counts, (std::vector<std::size_t>{128, 128, 44}));
}

TEST(Classification, CompileErrorsNameThePattern) {
  for (const std::vector<std::string>& patterns :
       {std::vector<std::string>{"("}, std::vector<std::string>{"ok", "a(?<=b+)c"},
        std::vector<std::string>{"(?<=[z-a])x"}}) {
    auto set = compile_regex_set(patterns, false, true);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().kind(), RegexSetError::Kind::PatternCompile);
    const auto& failure = std::get<RegexSetError::PatternReason>(set.error().values());
    EXPECT_EQ(failure.pattern_index, patterns.size() - 1);
    EXPECT_FALSE(failure.reason.empty());
    std::string prefix = "Failed to compile pattern " + std::to_string(patterns.size() - 1) + ": ";
    EXPECT_EQ(set.error().message(), prefix + failure.reason);
  }
}

TEST(Classification, SetOverTheSizeLimitFailsWithTheEnginesMessage) {
  // Each pattern compiles alone; together they exceed the program limit.
  auto set = compile_regex_set(std::vector<std::string>{"\\w{400}", "\\w{400}x"}, false, true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), RegexSetError::set_compile("Compiled regex exceeds size limit of 10485760 bytes."));
  EXPECT_EQ(set.error().message(), "Compiled regex exceeds size limit of 10485760 bytes.");
}

TEST(Classification, PatternOverTheSizeLimitRunsOnTheBacktrackingEngine) {
  auto set = compile_regex_set(std::vector<std::string>{"\\w{1000}"}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->fallbacks.size(), 1u);
  EXPECT_FALSE(set->fallbacks[0].candidate.has_value());
  std::string text(1002, 'a');
  text[0] = ' ';
  auto found = regex_set_find(*set, text);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 1, 1001}));
}

TEST(Classification, DeeplyNestedPatternsFailWithoutCrashing) {
  for (std::string p : {std::string(100000, '['), std::string(100000, '('), "(?<=" + std::string(5000, '[')}) {
    auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().message().starts_with("Failed to compile pattern 0: "))
        << set.error().message().substr(0, 80);
  }
}

struct ErrorTextCase {
  RegexSetError error;
  const char* message;
};

class RegexSetErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(RegexSetErrorText, DisplaysItsTemplate) { EXPECT_EQ(GetParam().error.message(), GetParam().message); }

using K = RegexSetError::Kind;
INSTANTIATE_TEST_SUITE_P(
    EveryKind, RegexSetErrorText,
    ::testing::Values(
        ErrorTextCase{RegexSetError::u32_range("Pattern count", 4294967296ull),
                      "Pattern count exceeds u32 range: 4294967296"},
        ErrorTextCase{RegexSetError::u32_range("Match start offset", 4294967296ull),
                      "Match start offset exceeds u32 range: 4294967296"},
        ErrorTextCase{RegexSetError::pattern_compile(7, "unclosed group"), "Failed to compile pattern 7: unclosed group"},
        ErrorTextCase{RegexSetError::set_compile("too big"), "too big"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactTruncated), "Truncated prepared regex artifact"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactMagic), "Invalid prepared regex artifact"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactVersion), "Unsupported prepared regex artifact"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactCount), "Prepared regex artifact count is too large"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactMetaEntry), "Invalid prepared regex meta artifact"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactEntryKind), "Unknown prepared regex artifact kind"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactTooLarge), "Prepared regex artifact is too large"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactTrailing), "Trailing prepared regex artifact bytes"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactMissing), "Missing prepared regex artifact"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactMismatch), "Prepared regex artifact mismatch"},
        ErrorTextCase{RegexSetError::artifact(K::ArtifactUnused), "Unused prepared regex artifacts"},
        ErrorTextCase{RegexSetError::invalid_prepared_regex("bad state"), "Invalid prepared regex: bad state"}));

TEST(RegexSetErrorText, RangeErrorKeepsTheNameAndValue) {
  const RegexSetError e = RegexSetError::u32_range("Match end offset", 5000000000ull);
  EXPECT_EQ(e.kind(), K::U32Range);
  EXPECT_EQ(std::get<RegexSetError::U32Value>(e.values()), (RegexSetError::U32Value{"Match end offset", 5000000000ull}));
}

TEST(Classification, DerivedFlags) {
  auto same = compile_regex_set(std::vector<std::string>{"\\ba\\b", "\\bb\\b"}, false, true);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->any_unflagged);
  EXPECT_FALSE(same->flags_differ);
  auto one = compile_regex_set(std::vector<std::string>{"a"}, false, true);
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->any_unflagged);
  EXPECT_FALSE(one->flags_differ);
  // Fallbacks take no part in the derived flags.
  auto fb = compile_regex_set(std::vector<std::string>{"\\ba\\b", "a(?=b)c"}, false, true);
  ASSERT_TRUE(fb);
  EXPECT_FALSE(fb->any_unflagged);
  EXPECT_FALSE(fb->flags_differ);
}

// The mask of run lengths (CompiledRegexSet::DigitLead): these, and with
// `from` every length from it on.
std::uint64_t run_lengths(std::initializer_list<unsigned> lengths, unsigned from = 64) {
  std::uint64_t mask = from < 64 ? ~std::uint64_t{0} << from : 0;
  for (unsigned k : lengths) mask |= std::uint64_t{1} << k;
  return mask;
}

// The digit runs a set's plain matches begin with: found from the cores'
// syntax where every plain pattern needs a word edge at its start and
// begins with decimal digits; none for patterns that only look so.
TEST(Classification, DigitLeadOfThePlainPatterns) {
  struct Case {
    std::vector<std::string> patterns;
    bool whole_words;
    bool unicode;
    std::optional<std::uint64_t> lengths;
  };
  const Case cases[] = {
      {{"\\b\\d{11}\\b"}, false, true, run_lengths({11})},
      {{"\\b\\d{11}"}, false, true, run_lengths({}, 11)},
      {{"\\b\\d{3}[^\\S\\n]\\d{2}\\b"}, false, true, run_lengths({3})},
      {{"\\b\\d{3}[^\\S\\n]?\\d{3}[^\\S\\n]?\\d{3}\\b"}, false, true, run_lengths({3, 6, 9})},
      {{"\\b[1-9]\\d(?:[^\\S\\n]?\\d{3}){3}\\b"}, false, true, run_lengths({2, 5, 8, 11})},
      {{"\\b(?:(?:19|20)\\d{2}|\\d{2})(?:0[1-9]|1[0-2])\\b"}, false, true, run_lengths({4, 6})},
      {{"\\b\\d{2}[\\-\\s]?\\d{3}/\\d{4}\\b"}, false, true, run_lengths({2, 5})},
      {{"\\b\\d{8}-?[A-Z]\\b"}, false, true, run_lengths({8})},
      {{"\\b\\d{1,12}(?:[.,]\\d{1,6})?"}, false, true, run_lengths({}, 1)},
      {{"\\b\\d{20,30}x"}, false, true, run_lengths({20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})},
      // Matches that may reach far: each ask at a run would read on as far
      // (to the text's end from every run for "[\d ]*" over "12 1 12 1 ...").
      {{"\\b\\d+(?:[.,]\\d+)?"}, false, true, std::nullopt},
      {{"\\b\\d{40,}x"}, false, true, std::nullopt},
      {{"\\b\\d{2}[\\d ]*x"}, false, true, std::nullopt},
      {{"\\b\\d{2}(?: \\d){0,15}"}, false, true, run_lengths({}, 2)},
      {{"\\b\\d{2}(?: \\d){0,16}"}, false, true, std::nullopt},
      {{"\\b\\d{2}\\b", "\\b\\d{3}[\\d ]*x"}, false, true, std::nullopt},
      {{"\\b\\d{2}(?i:x)\\b"}, false, true, run_lengths({2})},
      // A leading "(?i)" keeps the \b in the core, a condition.
      {{"(?i)\\b\\d{2}x\\b"}, false, true, std::nullopt},
      // A written "(?<!\w)" before a digit is the word edge.
      {{"(?<!\\w)\\d{3}\\b"}, false, true, run_lengths({3})},
      // Whole words give the edges too.
      {{"\\d{4}"}, true, true, run_lengths({4})},
      // Every plain pattern counts; conditioned ones do not.
      {{"\\b\\d{2}\\b", "\\b\\d{5}[a-z]"}, false, true, run_lengths({2, 5})},
      {{"\\b\\d{2}\\b", "(?<=x)\\d"}, false, true, run_lengths({2})},
      {{"\\b\\d{2}\\b", "\\bx"}, false, true, std::nullopt},
      // Only digit-led in looks: a digit that may be missing, a branch or a
      // class that may be something else, no edge before, a look-behind.
      {{"\\b\\d?x"}, false, true, std::nullopt},
      {{"\\b(?:\\d{3}|x)"}, false, true, std::nullopt},
      {{"\\b[0-9a-f]{4}\\b"}, false, true, std::nullopt},
      {{"\\b\\w\\d{3}"}, false, true, std::nullopt},
      {{"\\d{3}\\b"}, false, true, std::nullopt},
      {{"\\B\\d{3}"}, false, true, std::nullopt},
      {{"(?<![\\d.])\\d{3}\\b"}, false, true, std::nullopt},
      // The ASCII rule reads other digits as no word characters.
      {{"\\b\\d{3}\\b"}, false, false, std::nullopt},
      // Digits to the end of the match without an edge after: any run.
      {{"\\b\\d{3}"}, false, true, run_lengths({}, 3)},
      {{"\\b\\d{2}\\w"}, false, true, run_lengths({}, 2)},
      // No plain pattern at all: \B at the end is tested as a condition.
      {{"\\b\\d{3}\\B"}, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto set = compile_regex_set(c.patterns, c.whole_words, c.unicode);
    ASSERT_TRUE(set) << c.patterns[0] << ": " << set.error().message();
    ASSERT_EQ(set->digit_lead.has_value(), c.lengths.has_value()) << c.patterns[0] << "\n" << set->dump();
    if (c.lengths) {
      EXPECT_EQ(set->digit_lead->lengths, *c.lengths) << c.patterns[0];
    }
  }
}

// The example at the top of regex_set.hpp.
TEST(Classification, HeaderExampleHolds) {
  std::vector<std::string> patterns = {"\\bcat\\b", "(?<=No\\. )\\d+", "ab(?=c)"};
  auto set = compile_regex_set(patterns, false, true);
  ASSERT_TRUE(set) << set.error().message();
  auto found = regex_set_find(*set, "cat No. 42 abc");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 0, 3, 1, 8, 10, 2, 11, 13}));
}

// "-" is no word character: a leading (?<!\w) before "[a-]" stays a class
// test, so "-x" after a blank (no word boundary there) is found.
TEST(Classification, HyphenClassKeepsItsLookBehind) {
  auto set = compile_regex_set(std::vector<std::string>{"(?<!\\w)[a-]x"}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(set->dump(),
            "patterns 1 unicode any_unflagged\nconditioned 0 '[a-]x' classes !Word - verifier anchored\n");
  auto found = regex_set_find(*set, " -x ax");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 1, 3, 0, 4, 6}));
}

// A one-character look-around body is tested under the flags in effect
// where it was written: (?i) reaches the class beside the match.
TEST(Classification, ContextClassesFollowTheFlagsInEffect) {
  auto set = compile_regex_set(std::vector<std::string>{"(?i)x(?=b)", "(?i)y(?=[a-c])"}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  auto found = regex_set_find(*set, "xB yC xd");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (PackedSearchResult{0, 0, 1, 1, 3, 4}));
}

// ---------------------------------------------------------------- tree rules

vk::regex::SyntaxTree read(const std::string& pattern) {
  auto tree = detail::read_pattern(pattern);
  EXPECT_TRUE(tree) << pattern;
  return tree ? std::move(*tree) : *detail::read_pattern("");
}

struct WordAtomCase {
  const char* text;
  bool expected;
};
class WordAtom : public ::testing::TestWithParam<WordAtomCase> {};
TEST_P(WordAtom, Rule) {
  auto tree = read(GetParam().text);
  EXPECT_EQ(detail::is_word_atom(tree, tree.root()), GetParam().expected) << GetParam().text;
}
// "-" is no word character: "[a-]" can match one without a word edge.
INSTANTIATE_TEST_SUITE_P(Atoms, WordAtom,
                         ::testing::Values(WordAtomCase{"[a-z]", true}, WordAtomCase{"[A-Za-z0-9_]", true},
                                           WordAtomCase{"[^a]", false}, WordAtomCase{"[a.]", false},
                                           WordAtomCase{"[a-]", false}, WordAtomCase{"[-a]", false},
                                           WordAtomCase{"\\w", true}, WordAtomCase{"\\d", true},
                                           WordAtomCase{"\\p{L}", true}, WordAtomCase{"\\s", false},
                                           WordAtomCase{"a", true}, WordAtomCase{"\xC3\xA9", true},
                                           WordAtomCase{"-", false}, WordAtomCase{"\\x2E", false},
                                           WordAtomCase{".", false}, WordAtomCase{"a+", false}));

TEST(TreeRules, BoundariesAndAssertionsAreFoundOutsideClassesAndEscapes) {
  auto tree = read("\\bx[b]\\B\\\\b");
  detail::ItemRun run(tree);
  EXPECT_TRUE(detail::has_word_boundary(run));
  EXPECT_EQ(detail::with_ascii_boundaries(run), "(?-u:\\b)x[b](?-u:\\B)\\\\b");
  EXPECT_EQ(detail::without_word_boundaries(run), "(?:)x[b](?:)\\\\b");
  EXPECT_EQ(detail::without_word_boundaries(detail::ItemRun(read("\\b?x"))), "(?:)?x");
  auto escaped = read("a[b]\\\\b");
  EXPECT_FALSE(detail::has_word_boundary(detail::ItemRun(escaped)));
  EXPECT_EQ(detail::without_assertions("\\ba(?=b)c(?<![)])d\\B[b]"), "acd[b]");
}

// A screen's text without its word edges: every edge form becomes an empty
// group, escapes and classes stay.
TEST(TreeRules, ScreenTextsLoseEveryWordEdgeOutsideLookarounds) {
  struct Case {
    const char* pattern;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"\\b[A-Z]{2}\\d{2}\\b", "(?:)[A-Z]{2}\\d{2}(?:)"},
      {"\\b{chars}(?:x)\\b{chars}", "(?:)(?:x)(?:)"},
      {"(?-u:\\b)a\\Bb", "(?-u:(?:))a(?:)b"},
      {"\\b?x|y\\b", "(?:)?x|y(?:)"},
      {"x[b]\\\\b", "x[b]\\\\b"},
      {"^a$", "^a$"},
      // What the linear-time engine cannot read, nor the screen hold.
      {"\\bx(?!\\b)y", std::nullopt},
      {"(", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::without_word_edges(c.pattern), c.text) << c.pattern;
}

// The text without its edges matches from every offset the text matches
// from: generated patterns of edges, classes and repeats over generated
// texts of word and other characters.
TEST(TreeRules, ScreenTextsWithoutEdgesMatchFromEveryStartOfTheText) {
  const std::vector<std::string> atoms = {"\\b", "\\B", "\\b{chars}", "(?-u:\\b)", "[A-Z]", "\\d", "\\d{2}",
                                          "a", "[^\\S\\n]?", "-?", "(?:x|\\by)", "\\w+", "\\p{Lu}"};
  const std::vector<std::string> pieces = {"A", "Ab", "a", "x", "y", "1", "23", " ", "-", "_", "\xC3\xA9", "\xC3\x89"};
  std::mt19937 rng(707);
  vk::regex::Options options;
  options.char_word_edges = true;
  for (int round = 0; round < 300; ++round) {
    std::string pattern;
    for (std::size_t n = 1 + rng() % 5; n > 0; --n) pattern += atoms[rng() % atoms.size()];
    const std::optional<std::string> bare = detail::without_word_edges(pattern);
    ASSERT_TRUE(bare) << pattern;
    auto original = vk::regex::Regex::compile(pattern, options);
    auto stripped = vk::regex::Regex::compile(*bare, options);
    ASSERT_TRUE(original && stripped) << pattern;
    for (int t = 0; t < 10; ++t) {
      std::string text;
      for (std::size_t n = rng() % 12; n > 0; --n) text += pieces[rng() % pieces.size()];
      const std::vector<bool> from = original->match_starts(text);
      const std::vector<bool> bare_from = stripped->match_starts(text);
      for (std::size_t p = 0; p < from.size(); ++p)
        ASSERT_TRUE(!from[p] || bare_from[p]) << pattern << " at " << p << " of " << ::testing::PrintToString(text);
    }
  }
}

// Each look-around group becomes "\\b{setK}" in place, innermost first, its
// body read under the flags it was written under (a scoped or leading
// group's, (?x) blanks and all); everything else is copied as written.
TEST(TreeRules, LookaroundsBecomeSetsInnermostFirst) {
  struct SetsCase {
    const char* pattern;
    const char* text;
    std::vector<std::pair<std::string, int>> looks;  // body, 0 ahead / 1 behind, +2 negated
  };
  const SetsCase cases[] = {
      {"(?:(?<=x)\\d|y)[a1]*\\b", "(?:\\b{set0}\\d|y)[a1]*\\b", {{"(?u-imsUx:x)", 1}}},
      {"(?i)(?<!a(?=b))\\d", "(?i)\\b{set1}\\d", {{"(?iu-msUx:b)", 0}, {"(?iu-msUx:a\\b{set0})", 3}}},
      {"a(?x: (?! b ) c)(?=[(?<=])", "a(?x: \\b{set0} c)\\b{set1}",
       {{"(?xu-imsU:b)", 2}, {"(?u-imsUx:[(?<=])", 0}}},
      {"\\d(?=\\w(?<!a)(?<=b|1))", "\\d\\b{set2}",
       {{"(?u-imsUx:a)", 3}, {"(?u-imsUx:b|1)", 1}, {"(?u-imsUx:\\w\\b{set0}\\b{set1})", 0}}},
      // The backtracking engine's own spellings are the look-arounds they
      // stand for, under the flags in effect.
      {"(?-u:\\<)a\\Z", "(?-u:\\b{set0}\\b{set1})a\\b{set2}",
       {{"(?-imsUxu:\\w)", 3}, {"(?-imsUxu:\\w)", 0}, {"(?u-imsUx:\\n?\\z)", 0}}},
      {"\\b{end-half}x\\b{end}", "\\b{set0}x\\b{set1}\\b{set2}",
       {{"(?u-imsUx:\\w)", 2}, {"(?u-imsUx:\\w)", 1}, {"(?u-imsUx:\\w)", 2}}},
      // An escaped "(" opens no group.
      {"ab\\(?=c\\)", "ab\\(?=c\\)", {}},
  };
  for (const auto& c : cases) {
    auto tree = read(c.pattern);
    std::vector<LookaroundSets::Look> looks;
    EXPECT_EQ(detail::lookarounds_as_sets(tree, looks), c.text) << c.pattern;
    std::vector<std::pair<std::string, int>> got;
    for (const auto& l : looks) got.emplace_back(l.body, (l.behind ? 1 : 0) + (l.negated ? 2 : 0));
    EXPECT_EQ(got, c.looks) << c.pattern;
  }
}

std::string alternation(char letter, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += '|';
    out += letter;
    out += std::to_string(i);
  }
  return out;
}

std::vector<std::string> chunks_of(const std::string& pattern) {
  auto tree = read(pattern);
  return detail::split_alternation_chunks(detail::ItemRun(tree));
}

TEST(TreeRules, AlternationSplitChoosesTheEarliestLargestGroup) {
  // Outer and inner group with the same count: the outer one opens first.
  std::string inner = "(?:" + alternation('b', 129) + ")";
  std::string nested = "(?:" + inner + "|" + alternation('a', 128) + ")";
  auto chunks = chunks_of(nested);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0], "(?:" + inner + "|" + alternation('a', 127) + ")");
  EXPECT_EQ(chunks[1], "(?:a127)");
  // A larger group later wins; one inside a negative look-around is skipped.
  std::string later = "(?:" + alternation('a', 129) + ")(?:" + alternation('b', 130) + ")";
  chunks = chunks_of(later);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_TRUE(chunks[1].ends_with("(?:b128|b129)"));
  std::string negative = "(?!(?:" + alternation('a', 200) + "))x";
  EXPECT_EQ(chunks_of(negative), std::vector<std::string>{negative});
  // Alternatives in classes, escapes and nested groups do not count.
  std::string quiet = "(?:" + alternation('a', 100) + "|[|]|\\||(b" + std::string(60, '|') + ")" + ")";
  EXPECT_EQ(chunks_of(quiet).size(), 1u);
  // Empty alternatives keep their places.
  std::string empties = "x(?:" + alternation('a', 128) + "||)y";
  chunks = chunks_of(empties);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1], "x(?:|)y");
}

// The alternative that holds the split group, cut from the run's one group
// of alternatives with the group's own opening and closing kept; none where
// the run is more than that group, the group is the split one itself, or no
// group is split.
TEST(TreeRules, SplitAlternativeIsTheOneHoldingTheSplitGroup) {
  const std::string group = "(?:" + alternation('a', 129) + ")";
  const struct {
    std::string pattern;
    std::optional<std::string> alternative;
  } cases[] = {
      {"(?:\\d " + group + "\\b|[A-Z]x|y)", "(?:\\d " + group + "\\b)"},
      {"(?i:[A-Z]x|\\d " + group + "|y)", "(?i:\\d " + group + ")"},
      {"([A-Z]x|q(?:z|" + group + "))", "(q(?:z|" + group + "))"},
      {"(?:\\d " + group + ")", std::nullopt},
      {group, std::nullopt},
      {"(?:x|\\d " + group + ")y", std::nullopt},
      {"(?:x|\\d " + group + ")+", std::nullopt},
      {"(?>x|\\d " + group + ")", std::nullopt},
      {"(?:x|\\d (?:a|b))", std::nullopt},
      // Flags set before the split alternative reach it; after it, not.
      {"(?:x(?i)|\\d " + group + ")", std::nullopt},
      {"(?:(?s)|\\d " + group + ")", std::nullopt},
      {"(?:\\d " + group + "|x(?i))", "(?:\\d " + group + ")"},
      {"(?:(?i:x)|\\d " + group + ")", "(?:\\d " + group + ")"},
  };
  for (const auto& c : cases) {
    auto tree = read(c.pattern);
    EXPECT_EQ(detail::split_alternative(detail::ItemRun(tree)), c.alternative) << c.pattern.substr(0, 40);
  }
}

TEST(TreeRules, TopLevelAlternation) {
  EXPECT_TRUE(detail::is_alternation(read("a|b")));
  EXPECT_FALSE(detail::is_alternation(read("(a|b)[|]\\|")));
}

}  // namespace
}  // namespace vk::regex_set
