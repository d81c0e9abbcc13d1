// The syntax tree of the dialect: what the full reading keeps, where each
// node was written, the flags in effect at it, and that lowering a full tree
// refuses exactly what the engine's own reading refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hir.hpp"
#include "vk/search/regex.hpp"
#include "vk/search/regex/syntax.hpp"

namespace vk::regex {
namespace {

// Exercises the pattern parser and the step that turns its tree into the engine's internal form.
// Fixed tables pair a pattern with the dump of its tree, or with the exact error when the full
// dialect refuses it. Further tests walk the nodes for text spans, flags, names and class ranges.
// The last two lower full trees and hold the outcome against the engine's own reading of the same
// pattern, first on seeded random patterns, then on chosen refusals.
struct DumpCase {
  const char* pattern;
  const char* dump;
};

class SyntaxDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(SyntaxDumpTest, FullReadingKeepsTheConstruct) {
  auto tree = parse_syntax(GetParam().pattern);
  // A failed parse must stop the test here, because the next line dereferences the tree.
  ASSERT_TRUE(tree) << GetParam().pattern << ": " << tree.error().to_string();
  EXPECT_EQ(tree->dump(), GetParam().dump) << GetParam().pattern;
}

// Quantifiers are dumped as bounds, so "*?" becomes {0,}? and both {0} and {0,0} become rep{0,0}.
// They bind to the preceding item only: in "ab*?" just b is repeated. A body under {0} is still
// kept in the tree.
INSTANTIATE_TEST_SUITE_P(
    Table, SyntaxDumpTest,
    ::testing::Values(
        DumpCase{"", "empty"}, DumpCase{"a|", "alt(lit:a empty)"},
        DumpCase{"ab*?", "cat(lit:a rep{0,}?(lit:b))"},
        DumpCase{"a{0}b{0,0}", "cat(rep{0,0}(lit:a) rep{0,0}(lit:b))"},
        DumpCase{"(?i)a(?-i:b)", "cat(flags lit:a group:nocap(lit:b))"},
        DumpCase{"(a)(?P<n>b)(?<m>c)(?:d)", "cat(group:cap1(lit:a) group:cap2<n>(lit:b) group:cap3<m>(lit:c) group:nocap(lit:d))"},
        DumpCase{"(?=a)(?!b)(?<=c)(?<!d)(?>e)",
                 "cat(group:ahead(lit:a) group:not-ahead(lit:b) group:behind(lit:c) group:not-behind(lit:d) "
                 "group:atomic(lit:e))"},
        // Groups inside look-around are numbered too; names resolve forwards.
        DumpCase{"(?=(a))\\1\\k<n>(?P=n)(?P<n>b)\\k<1>",
                 "cat(group:ahead(group:cap1(lit:a)) backref:1 backref:2 backref:2 group:cap2<n>(lit:b) backref:1)"},
        DumpCase{"^$\\A\\z\\Z\\b\\B\\<\\>",
                 "cat(look:caret look:dollar look:text-start look:text-end look:text-end-newline look:word look:not-word "
                 "look:word-start look:word-end)"},
        DumpCase{"\\b{start}\\b{end}\\b{start-half}\\b{end-half}\\b{2}",
                 "cat(look:word-start look:word-end look:word-start-half look:word-end-half rep{2,2}(look:word))"},
        DumpCase{"\\d\\W\\pL\\P{Lu}\\p{^N}.", "cat(perl:d perl:W prop:L prop:^Lu prop:^N dot)"},
        DumpCase{"[^a-c\\d[:^alpha:][x]&&[^y]--z~~\\<]",
                 "bracket:^(operand(range:a-c perl:d posix:^alpha bracket(operand(lit:x))) "
                 "operand&&(bracket:^(operand(lit:y))) operand--(lit:z) operand~~(lit:<))"},
        DumpCase{"[]a-]", "bracket(operand(lit:] lit:a lit:-))"},
        DumpCase{"(?x) a # note\n b", "cat(flags lit:a lit:b)"},
        DumpCase{"\\x41\\u00e9\\x{1F600}\\n\\.", "cat(lit:A lit:\\x{E9} lit:\\x{1F600} lit:\\x{A} lit:.)"}));

struct ErrorCase {
  const char* pattern;
  ErrorKind kind;
  const char* message;
  // Zero-based position in the pattern. It is not necessarily the start of the construct: an
  // unknown group in "(a)\2" is reported at its backslash, 3, while "\b{start" is reported at 3
  // too, the character after the brace.
  std::size_t offset;
};

class SyntaxErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrorTest, FullReadingRefuses) {
  const ErrorCase& c = GetParam();
  auto tree = parse_syntax(c.pattern);
  ASSERT_FALSE(tree) << c.pattern;
  EXPECT_EQ(tree.error().kind, c.kind) << c.pattern;
  EXPECT_EQ(tree.error().message, c.message) << c.pattern;
  EXPECT_EQ(tree.error().offset, c.offset) << c.pattern;
}

// A reference in a supported form that does not resolve, or whose number is too large, is a Syntax
// error, while forms such as \g{1} and \0 are Unsupported. The kinds must stay distinct, since
// each case checks kind, message and offset together.
INSTANTIATE_TEST_SUITE_P(
    Table, SyntaxErrorTest,
    ::testing::Values(
        ErrorCase{"(a)\\2", ErrorKind::Syntax, "invalid backreference: no group 2", 3},
        ErrorCase{"\\k<x>(?P<y>a)", ErrorKind::Syntax, "invalid group name in backreference", 0},
        ErrorCase{"a(?P=x)", ErrorKind::Syntax, "invalid group name in backreference", 1},
        ErrorCase{"\\k<>", ErrorKind::Syntax, "invalid backreference", 0},
        ErrorCase{"\\kx", ErrorKind::Syntax, "invalid backreference", 0},
        ErrorCase{"\\k<x", ErrorKind::Syntax, "invalid backreference", 0},
        ErrorCase{"\\70000", ErrorKind::Syntax, "invalid backreference", 0},
        ErrorCase{"(?P>x)", ErrorKind::Unsupported, "backreferences are not supported", 0},
        ErrorCase{"\\0", ErrorKind::Unsupported, "backreferences are not supported", 0},
        ErrorCase{"\\g{1}", ErrorKind::Unsupported, "backreferences are not supported", 0},
        ErrorCase{"(?=a", ErrorKind::Syntax, "unclosed group", 0},
        ErrorCase{"(?>a)*+(", ErrorKind::Syntax, "unclosed group", 7},
        ErrorCase{"\\b{start", ErrorKind::Syntax, "repetition quantifier expects a valid decimal", 3},
        ErrorCase{"(?i)*", ErrorKind::Syntax, "repetition operator missing expression", 4}));

// The written form and the flags in effect are recorded on every node.
TEST(SyntaxTree, NodesKnowWhereAndUnderWhichFlagsTheyWereWritten) {
  // Each flag change here has a different scope: i holds inside its group, -u from its place to
  // that group's closing parenthesis, and s from its place onwards. The literals a, b, c and d
  // fall on either side of those borders.
  const std::string pattern = "a(?i:b(?-u)c)d(?s)[x-z]{2,}?|\\p{L}";
  auto tree = parse_syntax(pattern);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->pattern(), pattern);
  std::vector<std::string> texts;
  for (NodeId id = 0; id < tree->nodes().size(); ++id) {
    const SyntaxNode& n = tree->node(id);
    ASSERT_LE(n.begin, n.end);
    ASSERT_LE(n.end, pattern.size());
    // Children are stored before their parent, so a pass over ascending ids sees each subtree
    // before the node that holds it. The root therefore has the last id, as checked after the
    // loop.
    for (NodeId child : tree->children(id)) EXPECT_LT(child, id);
    if (n.kind == NodeKind::Literal) {
      const std::string t(tree->text(id));
      const Flags f = n.flags;
      // The literal d follows the closing parenthesis, so it must be back to case-sensitive
      // matching.
      const bool expected_i = t == "b" || t == "c";
      EXPECT_EQ(f.case_insensitive, expected_i) << t;
      // Only c stands after (?-u) within the group. The b comes before it, and d comes after the
      // group has ended and restored Unicode mode.
      EXPECT_EQ(f.unicode, t != "c") << t;
    }
    if (n.kind == NodeKind::Repeat) {
      EXPECT_EQ(tree->text(id), "[x-z]{2,}?");
      EXPECT_TRUE(n.flags.dot_matches_new_line);
      EXPECT_FALSE(n.greedy());
    }
    if (n.kind == NodeKind::Group) {
      EXPECT_EQ(tree->text(id), "(?i:b(?-u)c)");
      // A group node carries the flags its own prefix sets, not those around it: i is off just
      // outside this group.
      EXPECT_TRUE(n.flags.case_insensitive) << "flags inside the group";
    }
    if (n.kind == NodeKind::Property) {
      EXPECT_EQ(tree->name(id), "L");
    }
  }
  EXPECT_EQ(tree->node(tree->root()).kind, NodeKind::Alternation);
  EXPECT_EQ(tree->root(), tree->nodes().size() - 1);
  EXPECT_EQ(tree->text(tree->root()), pattern);
  // (?U) swaps the greed the tree reports, not the laziness as written.
  auto swapped = parse_syntax("(?U)a*");
  // The flag setting is a node of its own, so the repetition is child 1 of the concatenation, not
  // child 0.
  const SyntaxNode& r = swapped->node(swapped->children(swapped->root())[1]);
  ASSERT_EQ(r.kind, NodeKind::Repeat);
  // No "?" is written after the star, so lazy is false, yet greedy() is false as well because it
  // takes the swap flag into account.
  EXPECT_FALSE(r.lazy);
  EXPECT_FALSE(r.greedy());
}

TEST(SyntaxTree, FlagsAndOptionsConvertBothWays) {
  Options o;
  o.multi_line = true;
  o.unicode = false;
  o.nest_limit = 7;
  const Flags f = initial_flags(o);
  EXPECT_TRUE(f.multi_line && !f.unicode && !f.case_insensitive);
  auto tree = parse_syntax("(?i-m)a", o);
  // The literal is read with i switched on and m switched off by the pattern, while Unicode stays
  // off from the options. Only the flags may be replaced: nest_limit has no flag and must come
  // through from the base options as 7.
  const Options inner = options_with_flags(o, tree->node(tree->children(tree->root())[1]).flags);
  EXPECT_TRUE(inner.case_insensitive);
  EXPECT_FALSE(inner.multi_line);
  EXPECT_FALSE(inner.unicode);
  EXPECT_EQ(inner.nest_limit, 7u);
  // Putting the flags into default options and reading them back must lose nothing.
  EXPECT_EQ(initial_flags(options_with_flags(Options{}, f)), f);
}

TEST(SyntaxTree, NamesOfGroupsPropertiesClassesAndReferences) {
  auto tree = parse_syntax("(?P<year>\\d{4})\\k<year>(?P=year)\\p{^Greek_ish}", {}, Dialect::Full);
  ASSERT_FALSE(tree) << "an unknown property is refused while reading";
  tree = parse_syntax("(?P<year>\\d{4})\\k<year>(?P=year)\\p{^Lu}[[:^digit:]]");
  ASSERT_TRUE(tree);
  std::vector<std::string> names;
  for (NodeId id = 0; id < tree->nodes().size(); ++id)
    if (!tree->name(id).empty()) names.emplace_back(tree->name(id));
  // Names come in node order, and a caret that negates a property or POSIX class is not part of
  // its name. The group and both references to it each yield "year".
  EXPECT_EQ(names, (std::vector<std::string>{"year", "year", "year", "Lu", "digit"}));
  // One written group gives a count of 2, because numbering starts at 1 and index 0 is counted
  // too.
  EXPECT_EQ(tree->group_count(), 2u);
  EXPECT_EQ(tree->group_names()[1], "year");
}

TEST(SyntaxTree, ClassRangesApplyTheFlagsInEffect) {
  // Writes the ranges as decimal code points joined by commas, with a single number when both ends
  // are equal. A node that is no class yields no ranges and so an empty string.
  auto ranges_of = [](const char* pattern) {
    auto tree = parse_syntax(pattern);
    EXPECT_TRUE(tree) << pattern;
    std::string out;
    for (const auto& r : class_ranges(*tree, tree->root())) {
      if (!out.empty()) out += ',';
      out += std::to_string(r.lo);
      if (r.hi != r.lo) out.append("-").append(std::to_string(r.hi));
    }
    return out;
  };
  EXPECT_EQ(ranges_of("(?i:k)").size(), 0u) << "a group is no class";
  EXPECT_EQ(ranges_of("k"), "107");
  auto tree = parse_syntax("(?i)k");
  const NodeId k = tree->children(tree->root())[1];
  const auto folded = class_ranges(*tree, k);
  // Under case folding k stands for three separate code points: K, k and the Kelvin sign U+212A,
  // which sorts last.
  ASSERT_EQ(folded.size(), 3u);
  EXPECT_EQ(folded[2].lo, 0x212Au);
  // a-c is 97-99 and b-d is 98-100, so the intersection leaves 98-99.
  EXPECT_EQ(ranges_of("[a-c&&b-d]"), "98-99");
  auto ascii = parse_syntax("(?-u)\\d");
  EXPECT_EQ(class_ranges(*ascii, ascii->children(ascii->root())[1]).size(), 1u) << "[0-9] without (?u)";
  // Negation runs up to the last code point: removing 0 to 0x10FFFE leaves only 0x10FFFF, which is
  // 1114111.
  EXPECT_EQ(ranges_of("[^\\x00-\\x{10FFFE}]"), "1114111");
  // Without the s flag the dot leaves out only the line feed, code point 10, which splits the
  // range in two.
  EXPECT_EQ(ranges_of("."), "0-9,11-1114111");
  EXPECT_EQ(ranges_of("a*"), "") << "a repetition is no class";
}

// The engine reads the text in its own dialect and stops at the first
// construct it cannot run; lowering a full tree must give the same answer
// (error kind, message, offset, or the same HIR), so that the engine can
// compile from any tree.
TEST(Lowering, FullTreeLowersAsTheEnginesReading) {
  const char* const tokens[] = {
      "a", "é", "K", "(", ")", "(?:", "(?i)", "(?-u)", "(?x)", "(?P<n>", "(?=", "(?<!", "(?>", "(?P=n)", "|", "*",
      "+?", "{0}", "{0,0}", "{2,}", "{", "}", ".", "^", "$", "\\b", "\\B", "\\Z", "\\<", "\\>", "\\b{start}",
      "\\b{end-half}", "\\1", "\\k<n>", "\\d", "\\pL", "\\P{Lu}", "[", "]", "[^", "-", "&&", "[:alpha:]", " ",
      "\\", "\\x{41}", "\\-"};
  // The fixed seed and plain remainders, rather than library distributions, give the same patterns
  // on every run, so a failure can be repeated.
  std::mt19937 rng(24);
  int compared = 0;
  for (int i = 0; i < 40000; ++i) {
    std::string p;
    const int len = static_cast<int>(rng() % 8);
    for (int k = 0; k < len; ++k) p += tokens[rng() % std::size(tokens)];
    Options o;
    o.case_insensitive = rng() % 2;
    // In this mode the blank token is skipped as layout instead of being read as a literal, so
    // both readings of it get compared.
    o.ignore_whitespace = rng() % 4 == 0;
    auto full = parse_syntax(p, o, Dialect::Full);
    // A pattern malformed even in the full dialect has no tree to lower, so it says nothing about
    // the comparison.
    if (!full) continue;
    auto lowered = detail::lower_to_hir(*full);
    auto read = detail::parse_pattern(p, o);
    // Both must succeed or both fail before going on, because the branches below dereference the
    // two results, or their errors, on the strength of read alone.
    ASSERT_EQ(lowered.has_value(), read.has_value()) << p;
    ++compared;
    if (read) {
      EXPECT_EQ(detail::dump_hir(*lowered->hir), detail::dump_hir(*read->hir)) << p;
      EXPECT_EQ(lowered->group_names, read->group_names) << p;
    } else {
      EXPECT_EQ(lowered.error().kind, read.error().kind) << p;
      EXPECT_EQ(lowered.error().message, read.error().message) << p;
      EXPECT_EQ(lowered.error().offset, read.error().offset) << p;
    }
  }
  // Most random token strings could be malformed and skipped, so this keeps the test from passing
  // with hardly anything compared.
  EXPECT_GT(compared, 5000);
}

TEST(Lowering, RefusalsCarryTheEnginesErrors) {
  // Each pattern is valid in the full dialect and fails only when lowered. The error is the one
  // the engine's narrower grammar gives: "x(?>a)" fails at 3, where ">" is taken for a flag. With
  // two unsupported constructs the one that begins first is reported, so "(a)(?=\1)" names the
  // look-ahead at 3, not the reference inside it.
  const ErrorCase cases[] = {
      {"ab(?<=a)", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 2},
      {"x(?>a)", ErrorKind::Syntax, "unrecognized flag", 3},
      {"a\\b{start}", ErrorKind::Syntax, "repetition quantifier expects a valid decimal", 4},
      {"a\\Z", ErrorKind::Syntax, "unrecognized escape sequence", 1},
      {"[a\\<]", ErrorKind::Syntax, "unrecognized escape sequence", 2},
      {"[!-\\>]", ErrorKind::Syntax, "unrecognized escape sequence", 3},
      {"(a)(?=\\1)", ErrorKind::Unsupported, "look-around, including look-ahead and look-behind, is not supported", 3},
      {"(a)\\1(?=b)", ErrorKind::Unsupported, "backreferences are not supported", 3},
  };
  for (const ErrorCase& c : cases) {
    auto tree = parse_syntax(c.pattern);
    ASSERT_TRUE(tree) << c.pattern;
    auto lowered = detail::lower_to_hir(*tree);
    ASSERT_FALSE(lowered) << c.pattern;
    EXPECT_EQ(lowered.error().kind, c.kind) << c.pattern;
    EXPECT_EQ(lowered.error().message, c.message) << c.pattern;
    EXPECT_EQ(lowered.error().offset, c.offset) << c.pattern;
    // The engine's own reading stops at the same place.
    auto read = parse(c.pattern);
    ASSERT_FALSE(read) << c.pattern;
    EXPECT_EQ(read.error().message, c.message) << c.pattern;
    EXPECT_EQ(read.error().offset, c.offset) << c.pattern;
  }
  // Reading in the engine's dialect stops at the first such construct even
  // when the pattern is malformed further on.
  auto early = parse_syntax("(?=a)(", {}, Dialect::Linear);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().kind, ErrorKind::Unsupported);
  auto full = parse_syntax("(?=a)(", {}, Dialect::Full);
  ASSERT_FALSE(full);
  // The full dialect accepts the look-ahead and reads on, so it is the unclosed parenthesis at the
  // end that gets reported.
  EXPECT_EQ(full.error().message, "unclosed group");
}

}  // namespace
}  // namespace vk::regex
