/*
 * Checks the regex front end through its results: which patterns are refused and with what error,
 * where the nesting and size limits bite, what tree a pattern becomes, and how removed groups and
 * escaped text behave in a search. Two tables drive parameterized tests whose body runs once per
 * row. Error rows go through parse, while tree rows go through detail::parse_pattern and are
 * compared as the text dump_hir prints. The remaining tests build their patterns in code, and
 * several also compile and search, so that a pattern admitted by a limit is shown to work. Tests
 * share no mutable state and need no particular order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hir.hpp"
#include "stack_thread.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

struct ErrorCase {
  const char* pattern;
  ErrorKind kind;
  const char* message;
  // Zero-based position in the pattern. C++ escapes collapse first, so "(a)\\1" is the five
  // characters (a)\1 and its backslash is at 3.
  std::size_t offset;
};

class ParseErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrorTest, ReportsKindMessageAndOffset) {
  const ErrorCase& c = GetParam();
  auto r = parse(c.pattern);
  // The ASSERT leaves the body when the pattern parses, so error() is read only on a result that
  // holds an error.
  ASSERT_FALSE(r.has_value()) << c.pattern;
  EXPECT_EQ(r.error().kind, c.kind) << c.pattern;
  EXPECT_EQ(r.error().message, c.message) << c.pattern;
  EXPECT_EQ(r.error().offset, c.offset) << c.pattern;
}

// The offset marks the construct to blame, which is not always where parsing stopped. An unclosed
// group or class points at its opener, so "(?:a" gives 0, and "a{2" gives 1 for its brace. "a{"
// gives 2, the end of the pattern, because no count has started. A duplicate name points at the
// second name: "(?P<n>a)" takes 8 characters and "(?P<" 4 more, hence 12. Look-around and
// backreferences are recognized and get the Unsupported kind, so a new row for such syntax must
// not expect Syntax.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseErrorTest,
    ::testing::Values(
        ErrorCase{"(", ErrorKind::Syntax, "unclosed group", 0},
        ErrorCase{"a)", ErrorKind::Syntax, "unopened group", 1},
        ErrorCase{"(?:a", ErrorKind::Syntax, "unclosed group", 0},
        ErrorCase{"*a", ErrorKind::Syntax, "repetition operator missing expression", 0},
        ErrorCase{"a|*", ErrorKind::Syntax, "repetition operator missing expression", 2},
        ErrorCase{"(?i)*", ErrorKind::Syntax, "repetition operator missing expression", 4},
        ErrorCase{"a{", ErrorKind::Syntax, "unclosed counted repetition", 2},
        ErrorCase{"a{x}", ErrorKind::Syntax, "repetition quantifier expects a valid decimal", 2},
        ErrorCase{"a{ 2}", ErrorKind::Syntax, "repetition quantifier expects a valid decimal", 2},
        ErrorCase{"a{2", ErrorKind::Syntax, "unclosed counted repetition", 1},
        ErrorCase{"a{3,2}", ErrorKind::Syntax, "invalid repetition count range, the start must be <= the end", 1},
        ErrorCase{"a{100001}", ErrorKind::Syntax, "repetition count exceeds 100000", 2},
        ErrorCase{"[a", ErrorKind::Syntax, "unclosed character class", 0},
        ErrorCase{"[]", ErrorKind::Syntax, "unclosed character class", 0},
        ErrorCase{"[z-a]", ErrorKind::Syntax, "invalid character class range, the start must be <= the end", 2},
        ErrorCase{"[a\\d-z]", ErrorKind::Syntax, "invalid range boundary, must be a literal", 4},
        ErrorCase{"[\\d-z]", ErrorKind::Syntax, "invalid range boundary, must be a literal", 3},
        ErrorCase{"\\", ErrorKind::Syntax, "incomplete escape sequence", 0},
        ErrorCase{"\\q", ErrorKind::Syntax, "unrecognized escape sequence", 0},
        ErrorCase{"\\Z", ErrorKind::Syntax, "unrecognized escape sequence", 0},
        ErrorCase{"\\<", ErrorKind::Syntax, "unrecognized escape sequence", 0},
        ErrorCase{"\\p{Greekish}", ErrorKind::Syntax, "Unicode property not found", 0},
        ErrorCase{"\\p{L", ErrorKind::Syntax, "unclosed Unicode class name", 0},
        ErrorCase{"\\x{110000}", ErrorKind::Syntax, "hexadecimal literal is not a Unicode scalar value", 0},
        ErrorCase{"\\x{D800}", ErrorKind::Syntax, "hexadecimal literal is not a Unicode scalar value", 0},
        ErrorCase{"\\xG0", ErrorKind::Syntax, "invalid hexadecimal digit", 2},
        ErrorCase{"(?q)", ErrorKind::Syntax, "unrecognized flag", 2},
        ErrorCase{"(?)", ErrorKind::Syntax, "empty flag group", 0},
        ErrorCase{"(?i-)", ErrorKind::Syntax, "expected flag but got end of flags", 4},
        ErrorCase{"(?P<n>a)(?P<n>b)", ErrorKind::Syntax, "duplicate capture group name", 12},
        ErrorCase{"(?P<>a)", ErrorKind::Syntax, "empty capture group name", 4},
        ErrorCase{"(?P<1a>a)", ErrorKind::Syntax, "invalid capture group character", 4},
        ErrorCase{"(?P<a", ErrorKind::Syntax, "unclosed capture group name", 0},
        ErrorCase{"[\\b]", ErrorKind::Syntax, "unrecognized escape sequence", 1},
        ErrorCase{"(?=a)", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 0},
        ErrorCase{"a(?!b)", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 1},
        ErrorCase{"(?<=a)b", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 0},
        ErrorCase{"(?<!a)b", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 0},
        ErrorCase{"(a)\\1", ErrorKind::Unsupported, "backreferences are not supported", 3},
        ErrorCase{"(?P<x>a)(?P=x)", ErrorKind::Unsupported, "backreferences are not supported", 8},
        ErrorCase{"\\k<x>", ErrorKind::Unsupported, "backreferences are not supported", 0}));

TEST(ParseError, NestingLimitIsEnforcedWhileParsing) {
  // The default limit is 250 levels. With 251 opening parentheses the last one sits at offset 250,
  // and the error points there. The same shape with 250 must parse, which pins the limit as
  // inclusive.
  std::string deep(251, '(');
  deep += std::string(251, ')');
  auto r = parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::NestLimit);
  EXPECT_EQ(r.error().message, "exceeds the nesting limit of 250");
  EXPECT_EQ(r.error().offset, 250u);

  std::string ok(250, '(');
  ok += std::string(250, ')');
  EXPECT_TRUE(parse(ok));

  // Stacked repetitions and nested classes count too.
  std::string reps(1, 'a');
  // Each star applies to the repetition before it, so this one letter carries 300 levels without a
  // single group.
  reps.append(300, '*');
  EXPECT_EQ(parse(reps).error().kind, ErrorKind::NestLimit);
  std::string classes(300, '[');
  classes.push_back('a');
  classes.append(300, ']');
  EXPECT_EQ(parse(classes).error().kind, ErrorKind::NestLimit);

  // A caller cannot switch the limit off: even the largest 32-bit value is cut to 1000, and the
  // message names the limit in force, not the one requested.
  Options huge;
  huge.nest_limit = 0xFFFFFFFF;
  std::string very_deep(200000, '(');
  very_deep.append(200000, ')');
  auto capped = parse(very_deep, huge);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().message, "exceeds the nesting limit of 1000");
  // The deepest pattern the cap allows compiles and searches.
  std::string deepest(999, '(');
  // 999 groups and the trailing + make exactly 1000 levels.
  deepest.push_back('a');
  deepest.append(999, ')');
  deepest.append("+");
  auto re = Regex::compile(deepest, huge);
  ASSERT_TRUE(re) << re.error().to_string();
  auto caps = re->captures(Input("xaa"));
  ASSERT_TRUE(caps);
  // Group 0 is the whole match, so 999 written groups give 1000 entries. The last entry is the
  // innermost group. The + runs twice over "xaa", and a group keeps its latest iteration, so the
  // span is 2 to 3 although the whole match is 1 to 3.
  EXPECT_EQ(caps->groups.size(), 1000u);
  EXPECT_EQ(caps->groups[999], (Span{2, 3}));

  Options small;
  // The caller's limit applies when it is below the cap: two groups pass under a limit of 3 and
  // four do not.
  small.nest_limit = 3;
  EXPECT_TRUE(parse("((a))", small));
  EXPECT_EQ(parse("((((a))))", small).error().kind, ErrorKind::NestLimit);
}

// Runs `body` on a thread with a 256 KiB stack, the size a worker thread may
// have: patterns at the nesting cap must parse and compile there.
void run_on_small_stack(const std::function<void()>& body) { testing::run_on_stack(256 * 1024, body); }

// One deep pattern with the text to search and the half-open span the whole match must have. The
// strings are owned because the patterns and some haystacks are built at run time.
struct DeepCase {
  const char* label;
  std::string pattern;
  std::string haystack;
  Span match;
};

TEST(ParseError, PatternsAtTheNestingCapNeedNoDeepStack) {
  constexpr int kCap = 1000;
  // `n` times `open`, then `inner`, `n` times `close` and `tail`.
  auto wrap = [](std::string_view open, std::string_view inner, std::string_view close, int n,
                 std::string_view tail = "") {
    // With n = 2, wrap("(?:a", "", "b)", 2) gives "(?:a(?:ab)b)", and wrap("a", "", "b", 2) gives
    // the matching text "aabb".
    std::string p;
    for (int i = 0; i < n; ++i) p.append(open);
    p.append(inner);
    for (int i = 0; i < n; ++i) p.append(close);
    p.append(tail);
    return p;
  };
  // The counts are chosen to stay within kCap. A pattern that ends in + wraps only kCap - 1
  // groups, since the repetition takes the last level. Alternations and concatenations use all
  // kCap groups, so these rows also require that neither adds a level of its own. Raising a count
  // here can turn a row into a nesting error.
  const std::vector<DeepCase> cases = {
      {"captures", wrap("(", "a", ")", kCap - 1, "+"), "xaa", Span{1, 3}},
      {"non-capturing", wrap("(?:", "a", ")", kCap), "xa", Span{1, 2}},
      {"alternations", wrap("(?:b|", "a", ")", kCap), "xa", Span{1, 2}},
      {"concatenations", wrap("(?:a", "", "b)", kCap), wrap("a", "", "b", kCap),
       Span{0, 2 * kCap}},
      {"repetitions", wrap("", "a", "+", kCap), "xa", Span{1, 2}},
      // A group and its repetition are two levels each.
      {"counted repetitions", wrap("(?:", "a{1,3}", "){1}", kCap / 2 - 1), "xaa", Span{1, 3}},
      {"classes", wrap("[", "a", "]", kCap), "xa", Span{1, 2}},
      {"literal prefix", wrap("(", "ab", ")", kCap - 1, "c"), "xabc", Span{1, 4}},
  };
  Options cap;
  cap.nest_limit = kCap;
  for (const DeepCase& c : cases) {
    // The lambda captures locals by reference, so it must finish before run_on_small_stack
    // returns. A failed ASSERT leaves only the lambda, and the loop goes on to the next case.
    run_on_small_stack([&] {
      // The tree is parsed and dumped separately from Regex::compile, so walking it is tested at
      // full depth. It is also released when the lambda ends, which puts its destruction on the
      // small stack as well.
      auto parsed = detail::parse_pattern(c.pattern, cap);
      ASSERT_TRUE(parsed) << c.label << ": " << parsed.error().message;
      EXPECT_FALSE(detail::dump_hir(*parsed->hir).empty()) << c.label;
      auto re = Regex::compile(c.pattern, cap);
      ASSERT_TRUE(re) << c.label << ": " << re.error().to_string();
      auto m = re->find(c.haystack);
      ASSERT_TRUE(m) << c.label;
      EXPECT_EQ((Span{m->start, m->end}), c.match) << c.label;
      auto caps = re->captures(Input(c.haystack));
      ASSERT_TRUE(caps) << c.label;
      EXPECT_EQ(caps->groups[0], c.match) << c.label;
      std::string_view one[] = {c.pattern};
      // Building in the reverse direction takes the deep pattern through a second compile path,
      // apart from the forward search above.
      EXPECT_TRUE(DenseDfa::build(one, Direction::Reverse, cap)) << c.label;
    });
  }
  // One level more is refused, on the small stack too.
  run_on_small_stack([&] {
    auto r = parse(wrap("(", "a", ")", kCap + 1), cap);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::NestLimit);
    // Of the 1001 opening parentheses, the one too many is at zero-based offset 1000, which equals
    // kCap.
    EXPECT_EQ(r.error().offset, static_cast<std::size_t>(kCap));
  });
}

TEST(ParseError, DisplayText) {
  auto r = Regex::compile("a(");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "regex parse error at offset 1: unclosed group");
  std::string_view set[] = {"ok", "[x"};
  auto s = Regex::compile_many(set);
  ASSERT_FALSE(s);
  // The pattern index is zero-based, and the offset counts within that pattern, not across the
  // set. Only compile_many puts the index in the text; the single-pattern message above has no
  // such prefix.
  EXPECT_EQ(s.error().pattern, 1u);
  EXPECT_EQ(s.error().to_string(), "error parsing pattern 1: regex parse error at offset 0: unclosed character class");
}

TEST(ParseError, InvalidUtf8PatternIsRejected) {
  // The byte 0xFF cannot occur in UTF-8 at all, so no following byte could complete it.
  auto r = parse(std::string("a\xFF", 2));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "pattern is not valid UTF-8");
}

TEST(SizeLimit, MessageNamesTheLimit) {
  // Under the default limit of 10 MiB, 3000 copies of the Unicode word class are too many. The
  // message reports the limit and not the size that was reached.
  auto r = Regex::compile("\\w{1000}\\w{1000}\\w{1000}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::SizeLimit);
  EXPECT_EQ(r.error().to_string(), "Compiled regex exceeds size limit of 10485760 bytes.");

  Options o;
  // The limit is on the compiled size, not on the pattern text: both patterns here are a few
  // characters long, yet 100 copies exceed 1000 bytes and 10 copies fit.
  o.size_limit = 1000;
  auto small = Regex::compile("a{100}", o);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().to_string(), "Compiled regex exceeds size limit of 1000 bytes.");
  EXPECT_TRUE(Regex::compile("a{10}", o));
}

TEST(SizeLimit, LongEmptyChainsCompile) {
  // 100000 is the highest count the parser accepts. That many empty copies still fit the default
  // limit, while the million in the next test do not.
  auto r = Regex::compile("(?:){100000}a");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->find("a"));
}

TEST(SizeLimit, HugeCountsStopAtTheLimit) {
  // Each copy costs states, so compilation stops at the limit, not at the count.
  for (const char* p : {"(?:a{1000}){1000}", "(?:(?:){1000}){1000}", "(?:(?:^){1000}){1000}", "(?:(?:a?){1000}){1000}"}) {
    // Each count is only 1000, well under the parser's maximum, so parsing succeeds. It is the
    // product, 1000 times 1000 copies, that must be stopped, and the kind has to be SizeLimit.
    auto r = Regex::compile(p);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().kind, ErrorKind::SizeLimit) << p;
  }
}

// HIR dumps pin down how each construct is translated.
struct HirCase {
  const char* pattern;
  // The expected dump. rep{min,max} leaves max empty when unbounded and adds ? when lazy, cap
  // carries the group number and any name, and class lists its ranges in ascending order with
  // neighbours joined.
  const char* hir;
};

class HirTest : public ::testing::TestWithParam<HirCase> {};

TEST_P(HirTest, Translates) {
  auto r = detail::parse_pattern(GetParam().pattern, Options{});
  ASSERT_TRUE(r) << GetParam().pattern << ": " << r.error().to_string();
  EXPECT_EQ(detail::dump_hir(*r->hir), GetParam().hir) << GetParam().pattern;
}

// Several rows fix rules that are easy to break. Non-capturing groups leave no node and take no
// number. An inline flag lasts to the end of its group, across |, so in "a(?i)b|c" the c is folded
// too. (?U) swaps greedy and lazy. A ] directly after [ or [^ is a literal. Set operators work on
// whole sets: "[a-z&&[^aeiou]&&[^x-z]]" first drops the vowels, then x to z, which leaves v-w as
// the last range. Folding k also adds U+212A, the Kelvin sign.
INSTANTIATE_TEST_SUITE_P(
    Table, HirTest,
    ::testing::Values(
        HirCase{"ab", "cat(lit(a) lit(b))"}, HirCase{"", "empty"}, HirCase{"a|", "alt(lit(a)|empty)"},
        HirCase{"a*?b+c??", "cat(rep{0,}?(lit(a)) rep{1,}(lit(b)) rep{0,1}?(lit(c)))"},
        HirCase{"a{2}b{2,}c{2,5}?", "cat(rep{2,2}(lit(a)) rep{2,}(lit(b)) rep{2,5}?(lit(c)))"},
        HirCase{"(?x)a{ 2 , 3 }", "rep{2,3}(lit(a))"},
        HirCase{"(?U)a*a*?", "cat(rep{0,}?(lit(a)) rep{0,}(lit(a)))"},
        HirCase{"(a)(?:b)(?P<n>c)(?<m>d)", "cat(cap1(lit(a)) lit(b) cap2<n>(lit(c)) cap3<m>(lit(d)))"},
        HirCase{"(?i)k", "class(K,k,\\x{212A})"}, HirCase{"(?i:a)a", "cat(class(A,a) lit(a))"},
        HirCase{"a(?i)b|c", "alt(cat(lit(a) class(B,b))|class(C,c))"},
        HirCase{"(?-u:\\b)\\b\\B(?-u)\\B", "cat(look(word-ascii) look(word-unicode) look(not-word-unicode) look(not-word-ascii))"},
        HirCase{"^$\\A\\z(?m)^$", "cat(look(start) look(end) look(start) look(end) look(start-line) look(end-line))"},
        HirCase{"[a-c&&b-d]", "class(b-c)"}, HirCase{"[a-z--[b-y]]", "class(a,z)"},
        HirCase{"[a-c~~b-d]", "class(a,d)"}, HirCase{"[[ab][cd]]", "class(a-d)"},
        HirCase{"[a-z&&[^aeiou]&&[^x-z]]", "class(b-d,f-h,j-n,p-t,v-w)"},
        HirCase{"[]a]", "class(],a)"}, HirCase{"[^]a]", "class(\\x{0}-\\,^-`,b-\\x{10FFFF})"},
        HirCase{"[-a-]", "class(-,a)"}, HirCase{"[[:digit:][:^alpha:]x]", "class(\\x{0}-@,[-`,x,{-\\x{10FFFF})"},
        HirCase{"(?-u)\\d\\s\\w", "cat(class(0-9) class(\\x{9}-\\x{D}, ) class(0-9,A-Z,_,a-z))"},
        HirCase{"\\x41\\x{42}\\u0043\\U00000044\\n\\t", "cat(lit(A) lit(B) lit(C) lit(D) lit(\\x{A}) lit(\\x{9}))"},
        HirCase{"\\.\\#\\&\\-\\~\\ ", "cat(lit(.) lit(#) lit(&) lit(-) lit(~) lit( ))"},
        HirCase{"(?x) a b # comment\n c", "cat(lit(a) lit(b) lit(c))"},
        HirCase{"(?x)[a b]", "class(a-b)"},
        HirCase{"(?s:.)", "class(\\x{0}-\\x{10FFFF})"}, HirCase{".", "class(\\x{0}-\\x{9},\\x{B}-\\x{10FFFF})"}));

// Property names resolve loosely; both spellings give the same set.
TEST(Properties, LongAndShortNamesAgree) {
  // Case, spaces and underscores do not matter in a name, an Is prefix is accepted, and a category
  // may be given with = or a colon. A caret inside the braces negates like \P. Equal dumps mean
  // equal sets, since the dump lists the ranges.
  const std::pair<const char*, const char*> same[] = {
      {"\\p{L}", "\\p{Letter}"},
      {"\\p{Lu}", "\\p{Uppercase_Letter}"},
      {"\\p{Ll}", "\\p{lowercase letter}"},
      {"\\pN", "\\p{Number}"},
      {"\\p{N}", "\\p{Numeric}"},
      {"\\p{Nd}", "\\d"},
      {"\\p{White_Space}", "\\s"},
      {"\\p{Alphabetic}", "\\p{Alpha}"},
      {"\\p{gc=Lu}", "\\p{Lu}"},
      {"\\p{General_Category:Ll}", "\\p{Ll}"},
      {"\\p{IsUppercase}", "\\p{Uppercase}"},
      {"\\P{L}", "[^\\p{L}]"},
      {"\\p{^L}", "\\P{L}"},
  };
  for (auto [a, b] : same) {
    auto ha = detail::parse_pattern(a, Options{});
    auto hb = detail::parse_pattern(b, Options{});
    ASSERT_TRUE(ha && hb) << a << " / " << b;
    EXPECT_EQ(detail::dump_hir(*ha->hir), detail::dump_hir(*hb->hir)) << a << " / " << b;
  }
  auto upper = detail::parse_pattern("\\p{Uppercase}", Options{});
  auto lu = detail::parse_pattern("\\p{Lu}", Options{});
  EXPECT_NE(detail::dump_hir(*upper->hir), detail::dump_hir(*lu->hir)) << "Uppercase also holds Other_Uppercase";
}

// A group under a repetition of at most zero is numbered but never takes
// part; its captures are absent, also when it is the last group and so has
// no slot at all.
TEST(Captures, GroupsRemovedByZeroRepetitionsAreAbsent) {
  // The index in groups is the group number, with 0 for the whole match. The vectors are compared
  // whole, so a missing trailing entry fails just as a wrong span does.
  struct Case {
    const char* pattern;
    const char* haystack;
    std::vector<std::optional<Span>> groups;
  };
  const Case cases[] = {
      {"(a){0}b", "xb", {Span{1, 2}, std::nullopt}},
      {"(a){0,0}b", "xb", {Span{1, 2}, std::nullopt}},
      {"(a){0}(b)", "xb", {Span{1, 2}, std::nullopt, Span{1, 2}}},
      {"(b)(?:(a)(?P<n>c)){0}", "xb", {Span{1, 2}, Span{1, 2}, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    // Both engine settings must report the same groups, so absence cannot depend on which engine
    // fills in the captures.
    for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
      Options o;
      o.engine = engine;
      auto re = Regex::compile(c.pattern, o);
      ASSERT_TRUE(re) << c.pattern;
      auto caps = re->captures(Input(c.haystack));
      ASSERT_TRUE(caps) << c.pattern;
      EXPECT_EQ(caps->groups, c.groups) << c.pattern;
    }
  }
  // In a set the other pattern's slots do not leak into the removed group.
  std::string_view set[] = {"(x)(y)(z)", "(a){0}b"};
  // Only the second pattern matches "xb". The result has its two entries, not the four of the
  // first pattern, and group 1 stays absent.
  auto re = Regex::compile_many(set);
  ASSERT_TRUE(re);
  auto caps = re->captures(Input("xb"));
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->pattern, 1u);
  EXPECT_EQ(caps->groups, (std::vector<std::optional<Span>>{Span{1, 2}, std::nullopt}));
}

TEST(Escape, EscapesEveryMetaCharacter) {
  EXPECT_EQ(escape("a.b*c"), "a\\.b\\*c");
  // Every character of the input needs a backslash. Letters must not get one, as the line above
  // shows for a, b and c: \b would turn a letter into a word boundary.
  EXPECT_EQ(escape("\\.+*?()|[]{}^$#&-~"), "\\\\\\.\\+\\*\\?\\(\\)\\|\\[\\]\\{\\}\\^\\$\\#\\&\\-\\~");
  const std::string odd = "Art. 5 (a) [x] {y} ^$ #&-~ é";
  auto re = Regex::compile(escape(odd));
  ASSERT_TRUE(re);
  auto m = re->find("see " + odd + " here");
  ASSERT_TRUE(m);
  // "see " is 4 bytes long. Positions are in bytes, so the end uses odd.size(), where é counts as
  // 2 in UTF-8.
  EXPECT_EQ(m->start, 4u);
  EXPECT_EQ(m->end, 4 + odd.size());
}

}  // namespace
}  // namespace vk::regex
