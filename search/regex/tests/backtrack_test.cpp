// Captures on the DFA path walk the found span by backtracking; a regex
// compiled for the PikeVM alone keeps the PikeVM. Both must give every
// group the same span, on spans short enough to backtrack and on spans too
// long for it, from any start, with the caller's match ends and word edges.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "backtrack.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

std::string show(const std::optional<Captures>& caps) {
  if (!caps) return "none";
  std::string out = std::to_string(caps->pattern) + ":";
  for (const auto& g : caps->groups) {
    out += g ? " " + std::to_string(g->start) + "-" + std::to_string(g->end) : " -";
  }
  return out;
}

struct Pair {
  Regex fast;
  Regex slow;
};

Pair compile_pair(const std::string& pattern, Options options = {}) {
  auto fast = Regex::compile(pattern, options);
  options.engine = Engine::PikeVm;
  auto slow = Regex::compile(pattern, options);
  EXPECT_TRUE(fast && slow) << pattern;
  return {std::move(*fast), std::move(*slow)};
}

struct CaptureCase {
  const char* name;
  const char* pattern;
  std::string text;
  bool case_insensitive;
  const char* groups;  // the expected show() of the captures from offset 0
};

// Leftmost-first priority decides which way fills the groups; the cases
// pin it where a depth-first walk could go astray: alternatives whose
// first choice fails late, lazy and greedy loops side by side, groups
// repeated or left out, assertions, non-ASCII text and folded case.
const CaptureCase kCaptureCases[] = {
    {"first_alternative_wins", "(a|ab)(c|bcd)(d*)", "abcd", false, "0: 0-4 0-1 1-4 4-4"},
    {"lazy_then_greedy", "(a+?)(a*)", "aaaa", false, "0: 0-4 0-1 1-4"},
    {"repeated_group_keeps_last", "(?:(a)|(b))+", "abba", false, "0: 0-4 3-4 2-3"},
    {"group_left_out", "(x)?(y)", "y", false, "0: 0-1 - 0-1"},
    {"empty_group", "()a", "a", false, "0: 0-1 0-0"},
    {"nested_groups", "((a)(b(c)?))+", "abab", false, "0: 0-4 2-4 2-3 3-4 -"},
    {"word_boundaries", "\\b(\\w+)\\b\\s+(\\w+)", "  h\u00e9llo w\u00f6rld", false, "0: 2-15 2-8 9-15"},
    {"failing_first_way", "(a*)(ab)?b", "aab", false, "0: 0-3 0-2 -"},
    {"definition_clause",
     "\\((?:hereinafter|the)\\s+[\"'\u201c\u2018]\\s*([^\"'\u201d\u2019]+?)\\s*[\"'\u201d\u2019]\\s*\\)",
     "(the \u201cSeller\u201d) x", true, "0: 0-18 8-14"},
    {"two_names_with_or",
     "\\((?:(?:together\\s+with\\s+its\\s+affiliates,\\s+)?the|hereinafter)\\s+[\"']\\s*([^\"']+?)\\s*[\"']\\s+or\\s+"
     "[\"']\\s*([^\"']+?)\\s*[\"']\\s*\\)",
     "(Together with its affiliates, the \"Acme\" or \" We \")", true, "0: 0-52 36-40 47-49"},
    {"folded_unicode", "(stra(?:ss|\u00df)e)\\s+(\\d+)", "STRASSE 12", true, "0: 0-10 0-7 8-10"},
    {"multi_line_anchors", "(?m)^(\\w+):$", "a\nkey:\nb", false, "0: 2-6 2-5"},
    // Loops whose body may match nothing: an iteration that reads nothing
    // ends the loop, and which way fills the group then is priority's.
    {"empty_iteration_greedy", "(a*)*(b)", "aab", false, "0: 0-3 0-2 2-3"},
    {"empty_iteration_lazy", "(a*?)+?(b|)", "aab", false, "0: 0-0 0-0 0-0"},
    {"empty_alternative_first", "(|a)+(a?)", "aa", false, "0: 0-1 0-0 0-1"},
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class CaptureCases : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureCases, BacktrackingGivesThePikeVmGroups) {
  const CaptureCase& c = GetParam();
  Options options;
  options.case_insensitive = c.case_insensitive;
  const Pair re = compile_pair(c.pattern, options);
  EXPECT_EQ(show(re.fast.captures(Input(c.text))), c.groups);
  // Every window: a search that ends before the text does must not read
  // past its end, while its assertions still see the bytes after it.
  for (std::size_t s = 0; s <= c.text.size(); ++s) {
    for (std::size_t e = s; e <= c.text.size(); ++e) {
      for (const Anchored anchored : {Anchored::No, Anchored::Yes}) {
        const Input in(c.text, s, e, anchored);
        ASSERT_EQ(show(re.fast.captures(in)), show(re.slow.captures(in))) << "window " << s << "-" << e;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backtrack, CaptureCases, ::testing::ValuesIn(kCaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A span whose bits would pass the limit goes to the PikeVM; either side of
// the limit the groups are the same.
TEST(Backtrack, SpansEitherSideOfTheBitLimitAgree) {
  const Pair re = compile_pair("(\\w+)\\s(\\w+)");
  for (const std::size_t words : {std::size_t{4}, std::size_t{1} << 9, std::size_t{1} << 14}) {
    const std::string text = std::string(words, 'a') + " " + std::string(words, 'b');
    const auto fast = re.fast.captures(Input(text));
    ASSERT_EQ(show(fast), show(re.slow.captures(Input(text)))) << words;
    ASSERT_EQ(show(fast), "0: 0-" + std::to_string(2 * words + 1) + " 0-" + std::to_string(words) + " " +
                              std::to_string(words + 1) + "-" + std::to_string(2 * words + 1));
  }
}

TEST(Backtrack, FitsOnlyAnchoredSpansWithinTheLimit) {
  detail::Nfa nfa;
  nfa.states.resize(1000);
  const std::string text(1000, 'a');
  detail::PikeSearch search{text, 10, 10 + detail::kMaxBacktrackBits / 1000 - 1};
  EXPECT_TRUE(detail::backtrack_fits(nfa, search));
  search.end += 1;
  EXPECT_FALSE(detail::backtrack_fits(nfa, search));
  search.end = 20;
  search.earliest = true;
  EXPECT_FALSE(detail::backtrack_fits(nfa, search));
}

struct Positions final : PositionSet {
  std::vector<bool> marks;
  bool contains(std::size_t at) const override { return at < marks.size() && marks[at]; }
};

// Generated texts with the caller's match ends and word edges: a way whose
// end the caller refuses fails and the next in priority fills the groups.
TEST(Backtrack, CallerEndsAndEdgesAgreeWithThePikeVm) {
  std::mt19937_64 rng(7);
  const char* patterns[] = {"(a+)(b*)", "(\\w+?)\\b(\\s*)", "(a|ab|abc)(c?)", "\\b(\\w)(\\w*)\\B"};
  const char* alphabet[] = {"a", "b", "c", " ", "\xC3\xA9"};
  for (const char* pattern : patterns) {
    const Pair re = compile_pair(pattern);
    for (int round = 0; round < 200; ++round) {
      std::string text;
      for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) text += alphabet[rng() % 5];
      Positions ends, edges;
      for (std::size_t k = 0; k <= text.size(); ++k) {
        ends.marks.push_back(rng() % 3 != 0);
        edges.marks.push_back(rng() % 2 == 0);
      }
      for (std::size_t s = 0; s <= text.size(); ++s) {
        Input in(text, s);
        in.match_ends = &ends;
        in.word_edges = &edges;
        ASSERT_EQ(show(re.fast.captures(in)), show(re.slow.captures(in)))
            << pattern << " [" << text << "] from " << s;
      }
    }
  }
}

}  // namespace
}  // namespace vk::regex
