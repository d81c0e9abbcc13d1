#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lazy_dfa.hpp"
#include "vk/search/regex.hpp"

namespace vk::regex {
namespace {

std::string spans(const std::vector<Match>& ms) {
  std::string out;
  for (const Match& m : ms) {
    if (!out.empty()) out += ' ';
    if (m.pattern) out += std::to_string(m.pattern) + ":";
    out += std::to_string(m.start) + "-" + std::to_string(m.end);
  }
  return out;
}

Regex must(std::string_view p, Options o = {}) {
  auto r = Regex::compile(p, o);
  EXPECT_TRUE(r) << p << ": " << (r ? "" : r.error().to_string());
  return std::move(*r);
}

// Deterministic numbers for generated texts.
struct TextGen {
  std::uint64_t seed;
  std::size_t operator()() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  }
};

// `p` finds the PikeVM's matches on `rounds` texts from `make_text`, with
// the default (warm, shared) cache and with a cache small enough to be
// cleared or given up on.
template <typename MakeText>
void expect_like_pikevm(const char* p, int rounds, MakeText make_text) {
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  Regex fast = must(p);
  Regex cleared = must(p, small);
  Regex slow = must(p, pike);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = make_text();
    const std::string expected = spans(slow.find_all(Input(text)));
    EXPECT_EQ(spans(fast.find_all(Input(text))), expected) << p << " in " << text;
    EXPECT_EQ(spans(cleared.find_all(Input(text))), expected) << p << " in " << text;
  }
}

struct FindCase {
  const char* pattern;
  const char* text;
  const char* expected;  // every non-overlapping match, "s-e" separated by blanks
};

class FindAllTest : public ::testing::TestWithParam<FindCase> {};

// Every case runs on the production path and on the PikeVM alone.
TEST_P(FindAllTest, MatchesOnEveryEngine) {
  const FindCase& c = GetParam();
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    Regex re = must(c.pattern, o);
    EXPECT_EQ(spans(re.find_all(Input(c.text))), c.expected)
        << "pattern " << c.pattern << " engine " << (e == Engine::Auto ? "auto" : "pikevm");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, FindAllTest,
    ::testing::Values(
        FindCase{"abc", "xabcabc", "1-4 4-7"}, FindCase{"a|ab", "ab", "0-1"}, FindCase{"ab|a", "ab", "0-2"},
        FindCase{"a+", "baaac aa", "1-4 6-8"}, FindCase{"a+?", "aa", "0-1 1-2"}, FindCase{"a*", "baaa", "0-0 1-4"},
        FindCase{"a*?", "ab", "0-0 1-1 2-2"}, FindCase{"", "ab", "0-0 1-1 2-2"},
        FindCase{"", "\xC3\xA9", "0-0 2-2"}, FindCase{"x*", "\xE4\xB8\xAD", "0-0 3-3"},
        FindCase{"a{2}", "aaaaa", "0-2 2-4"}, FindCase{"a{2,}", "aaaaa", "0-5"}, FindCase{"a{2,3}", "aaaaa", "0-3 3-5"},
        FindCase{"a{2,3}?", "aaaaa", "0-2 2-4"}, FindCase{"a{0}b", "ab", "1-2"}, FindCase{"(?:ab){2}", "abababa", "0-4"},
        FindCase{"[a-c]+", "xabcd", "1-4"}, FindCase{"[^a]+", "aabba", "2-4"},
        FindCase{".", "a\nb", "0-1 2-3"}, FindCase{"(?s).", "a\n", "0-1 1-2"},
        FindCase{"\\d+", "12 \xD9\xA1\xD9\xA2 x", "0-2 3-7"}, FindCase{"(?-u:\\d)+", "12\xD9\xA1", "0-2"},
        FindCase{"\\s+", "a \t\xC2\xA0\xE3\x80\x80" "b", "1-8"}, FindCase{"\\w+", "na\xC3\xAFve_1 x", "0-8 9-10"},
        FindCase{"\\W+", "a, b", "1-3"}, FindCase{"\\S+", "ab cd", "0-2 3-5"},
        FindCase{"\\bfoo\\b", "foo foobar xfoo foo", "0-3 16-19"}, FindCase{"\\Bfoo", "foo xfoo", "5-8"},
        FindCase{"\\b\\w+\\b", "\xC3\xA9t\xC3\xA9 x", "0-5 6-7"},
        FindCase{"(?-u:\\b)\\w+(?-u:\\b)", "\xC3\xA9t\xC3\xA9 x", "2-3 6-7"},
        FindCase{"\\b", "ab c", "0-0 2-2 3-3 4-4"}, FindCase{"\\B", "ab", "1-1"},
        FindCase{"^a", "aa", "0-1"}, FindCase{"a$", "aa\n", ""}, FindCase{"a$", "aa", "1-2"},
        FindCase{"(?m)^a", "a\na\nba", "0-1 2-3"}, FindCase{"(?m)a$", "a\na\nab", "0-1 2-3"},
        FindCase{"(?m)^$", "a\n\nb\n", "2-2 5-5"}, FindCase{"\\A\\w", "ab", "0-1"}, FindCase{"\\w\\z", "ab\n", ""},
        FindCase{"(?i)k", "kK\xE2\x84\xAA", "0-1 1-2 2-5"}, FindCase{"(?i)stra\xC3\x9F" "e", "STRASSE Stra\xC3\x9F" "e", "8-15"},
        FindCase{"(?i)\xC3\xA9", "\xC3\x89\xC3\xA9", "0-2 2-4"}, FindCase{"(?i:a)b", "AB Ab ab", "3-5 6-8"},
        FindCase{"(?i)[a-c]+", "xABCd", "1-4"}, FindCase{"(?i)[^a]", "Aa", ""},
        FindCase{"\\p{Lu}\\p{Ll}+", "Hello \xC3\x9Cn\xC3\xAF", "0-5 6-11"},
        FindCase{"\\p{L}+", "ab1\xCE\xB1\xCE\xB2", "0-2 3-7"}, FindCase{"\\P{L}+", "ab1\xCE\xB1", "2-3"},
        FindCase{"[\\w&&\\D]+", "ab12cd", "0-2 4-6"},
        FindCase{"[a-z--[aeiou]]+", "hello", "0-1 2-4"}, FindCase{"[[:alpha:]]+", "ab\xC3\xA9", "0-2"},
        FindCase{"\\x{1F600}", "a\xF0\x9F\x98\x80", "1-5"}, FindCase{"[\\x{1F600}-\\x{1F64F}]+", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "0-8"},
        FindCase{"(a|b)*c", "abacx", "0-4"}, FindCase{"(?:a|b)*?c", "abacx", "0-4"},
        FindCase{"(a*)*", "b", "0-0 1-1"}, FindCase{"(a*)+$", "aab", "3-3"},
        FindCase{"(?x) a \\  b # c", "a b", "0-3"}, FindCase{"\\.\\#\\&\\-\\~", ".#&-~", "0-5"}));

// Inputs with a start offset see the text before it as context.
TEST(Search, StartOffsetKeepsLookBehindContext) {
  Regex word = must("\\bfoo");
  EXPECT_FALSE(word.search(Input("xfoo", 1)));
  EXPECT_TRUE(word.search(Input(" foo", 1)));
  Regex caret = must("^a");
  EXPECT_FALSE(caret.search(Input("ba", 1)));
  Regex line = must("(?m)^a");
  auto m = line.search(Input("b\na", 1));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 2u);
  Regex start = must("\\Aa");
  EXPECT_FALSE(start.search(Input("aa", 1)));
}

TEST(Search, EndBoundKeepsLookAheadContext) {
  Regex re = must("a\\b");
  EXPECT_FALSE(re.search(Input("ab", 0, 1)));
  EXPECT_TRUE(re.search(Input("a b", 0, 1)));
  Regex dollar = must("a$");
  EXPECT_FALSE(dollar.search(Input("ab", 0, 1)));
  // The match itself never passes the end bound.
  Regex plus = must("a+");
  auto m = plus.search(Input("aaaa", 1, 3));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start, 1u);
  EXPECT_EQ(m->end, 3u);
  EXPECT_FALSE(plus.search(Input("aaaa", 3, 2))) << "start after end";
  EXPECT_FALSE(plus.search(Input("aaaa", 9)));
}

TEST(Search, AnchoredSearchStartsAtTheStart) {
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    Regex re = must("\\d+", o);
    Input in("ab123 45", 2, static_cast<std::size_t>(-1), Anchored::Yes);
    auto m = re.search(in);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 2u);
    EXPECT_EQ(m->end, 5u);
    in.start = 1;
    EXPECT_FALSE(re.search(in));
    in.start = 6;
    auto all = re.find_all(in);
    EXPECT_EQ(spans(all), "6-8");
  }
}

TEST(Search, MultiPatternLeftmostFirst) {
  std::string_view pats[] = {"foo", "foobar", "\\d+", "bar"};
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    auto re = Regex::compile_many(pats, o);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->pattern_count(), 4u);
    // Earliest start wins; at one start the earlier pattern wins.
    EXPECT_EQ(spans(re->find_all(Input("foobar 12 bar"))), "0-3 3:3-6 2:7-9 3:10-13");
    Input anchored("foobar", 0, static_cast<std::size_t>(-1), Anchored::Pattern);
    anchored.pattern = 1;
    auto m = re->search(anchored);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->pattern, 1u);
    EXPECT_EQ(m->end, 6u);
    anchored.pattern = 7;
    EXPECT_FALSE(re->search(anchored)) << "unknown pattern id";
  }
}

TEST(Search, EmptyPatternListMatchesNothing) {
  std::span<const std::string_view> none;
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    auto re = Regex::compile_many(none, o);
    ASSERT_TRUE(re);
    EXPECT_EQ(re->pattern_count(), 0u);
    EXPECT_FALSE(re->find("abc"));
    EXPECT_FALSE(re->is_match(Input("")));
    EXPECT_TRUE(re->find_all(Input("abc")).empty());
    EXPECT_FALSE(re->captures(Input("abc")));
  }
}

TEST(Search, EarliestStopsAtTheFirstMatchEnd) {
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    Regex re = must("a+|xa{3}", o);
    Input in("xaaaa");
    in.earliest = true;
    auto m = re.search(in);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 1u);
    EXPECT_EQ(m->end, 2u);
    EXPECT_TRUE(re.is_match(Input("xaaaa")));
    EXPECT_FALSE(re.is_match(Input("xyz")));
    // An empty match inside a character does not count; one at a boundary does.
    Regex empty = must("\\B", o);
    EXPECT_TRUE(empty.is_match(Input("\xC3\xA9\xC3\xA9")));
    EXPECT_FALSE(must("(?-u:\\B)x", o).is_match(Input("\xC3\xA9")));
  }
}

TEST(Captures, GroupsAndNames) {
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    Regex re = must("(?P<user>[\\w.]+)@(?<host>\\w+)(\\.com)?(x)?", o);
    EXPECT_EQ(re.group_count(0), 5u);
    EXPECT_EQ(re.group_index(0, "host"), 2u);
    EXPECT_FALSE(re.group_index(0, "nope"));
    EXPECT_EQ(re.group_names(0)[1], "user");
    auto caps = re.captures(Input("mail bob.x@example.com now"));
    ASSERT_TRUE(caps);
    ASSERT_EQ(caps->groups.size(), 5u);
    EXPECT_EQ(caps->groups[0], (Span{5, 22}));
    EXPECT_EQ(caps->groups[1], (Span{5, 10}));
    EXPECT_EQ(caps->groups[2], (Span{11, 18}));
    EXPECT_EQ(caps->groups[3], (Span{18, 22}));
    EXPECT_FALSE(caps->groups[4]);
  }
}

TEST(Captures, RepeatedGroupKeepsLastIterationAndMultiPatternGroups) {
  Regex re = must("(?:(a)|(b))+");
  auto caps = re.captures(Input("abab"));
  ASSERT_TRUE(caps);
  EXPECT_EQ(caps->groups[1], (Span{2, 3}));
  EXPECT_EQ(caps->groups[2], (Span{3, 4}));

  std::string_view pats[] = {"(x)", "(?P<d>\\d)(\\d)"};
  auto set = Regex::compile_many(pats);
  ASSERT_TRUE(set);
  auto c = set->captures(Input("a12"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pattern, 1u);
  ASSERT_EQ(c->groups.size(), 3u);
  EXPECT_EQ(c->groups[1], (Span{1, 2}));
  EXPECT_EQ(c->groups[2], (Span{2, 3}));
  EXPECT_EQ(set->group_index(1, "d"), 1u);
  EXPECT_FALSE(set->group_index(0, "d"));
}

TEST(Iteration, NeverRepeatsAnEmptyMatchAtOnePosition) {
  Regex re = must("\\b|a");
  EXPECT_EQ(spans(re.find_all(Input("a a"))), "0-0 1-1 2-2 3-3");
  Regex opt = must("a?");
  EXPECT_EQ(spans(opt.find_all(Input("aab"))), "0-1 1-2 3-3");
  auto it = opt.find_iter(Input("ab"));
  EXPECT_TRUE(it.next());
  EXPECT_TRUE(it.next());
  EXPECT_FALSE(it.next());
  EXPECT_FALSE(it.next()) << "an exhausted iterator stays exhausted";
}

// A Unicode word boundary next to non-ASCII text is decided on code points,
// by the DFA path and the PikeVM alike.
TEST(Fallback, UnicodeWordBoundaryOnNonAsciiText) {
  Regex re = must("\\b\\w+\\b");
  const std::string text = "\xC3\xA9l\xC3\xA8ve \xD0\xBC\xD0\xB8\xD1\x80 abc";
  EXPECT_EQ(spans(re.find_all(Input(text))), "0-7 8-14 15-18");
  Options pike;
  pike.engine = Engine::PikeVm;
  EXPECT_EQ(spans(must("\\b\\w+\\b", pike).find_all(Input(text))), "0-7 8-14 15-18");
}

// A cache too small for the DFA's states is cleared or given up on; the
// answers stay the same.
TEST(Fallback, TinyDfaCacheGivesTheSameAnswers) {
  Options tiny;
  tiny.dfa_cache_capacity = 1;
  Options small;
  small.dfa_cache_capacity = 40 * 1024;
  const char* pat = "[a-q][^u-z]{13}x|\\d{3}-\\d{4}";
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "abcdefghijklmnopqrstuvwxyz 555-1234 "[static_cast<std::size_t>(i * 7) % 36];
  text += "abcdefghijklmnx 555-1234";
  auto expected = spans(must(pat).find_all(Input(text)));
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(spans(must(pat, tiny).find_all(Input(text))), expected);
  EXPECT_EQ(spans(must(pat, small).find_all(Input(text))), expected);
}

// States that loop on themselves for most bytes (the unanchored start of a
// pattern beginning with a small class, the inside of a negated class) are
// skipped through with a byte table; the matches stay those of the PikeVM,
// with a warm shared cache, a cache small enough to be cleared, and texts
// whose rare bytes appear only late.
TEST(Fallback, SkippedSelfLoopsGiveTheSameAnswers) {
  const char* patterns[] = {"[0-9]{3} [0-9]{2}", "\\d+", "x[0-9]*y", "[^a-y]+", "(?m)^\\d", "a\\d{2}$",
                            "[0-9]{1,2}\\.[0-9]{4}", "\xC3\xA9\\d", "\\d\\b"};
  const char* pieces[] = {"a", "b", "x", "y", "z", " ", "\n", "1", "23", "4567", ".", "\xC3\xA9", "\xE2\x80\x94",
                          "abcdefgh", "zzzzzzzzzzzz"};
  TextGen next{99};
  for (const char* p : patterns) {
    expect_like_pikevm(p, 200, [&] {
      std::string text;
      const std::size_t common = 13;  // the first pieces only, then all
      for (std::size_t n = next() % 60; n > 0; --n) text += pieces[next() % common];
      for (std::size_t n = next() % 20; n > 0; --n) text += pieces[next() % std::size(pieces)];
      return text;
    });
  }
}

TEST(Robustness, InvalidUtf8HaystackIsSearchedSafely) {
  const std::string bad = std::string("a\xFF\xC3(b\xE4\xB8", 7) + "c\x80";
  for (const char* p : {"\\w+", ".", "\\b", "(?s).+", "[^a]", "", "\\B.", "(?i)C"}) {
    for (Engine e : {Engine::Auto, Engine::PikeVm}) {
      Options o;
      o.engine = e;
      Regex re = must(p, o);
      for (const Match& m : re.find_all(Input(bad))) {
        EXPECT_LE(m.start, m.end);
        EXPECT_LE(m.end, bad.size());
      }
    }
  }
  // Valid characters are still found between invalid bytes.
  EXPECT_EQ(spans(must("[a-c]").find_all(Input(bad))), "0-1 4-5 7-8");
}

// Random bytes, valid UTF-8 or not, searched from every offset (character
// boundary or not): the DFA path, with its incremental Unicode word state,
// and the PikeVM agree everywhere.
TEST(Robustness, EnginesAgreeOnArbitraryBytesFromEveryOffset) {
  const char* patterns[] = {"\\b\\w+\\b", "\\B.", "\\b", "(?-u:\\b)\\w", "\\w\\b(?m:$)", "[^a]\\B\\S",
                            "(?i)\xC3\xA9\\b", "\\b\\d{2}|x\\B"};
  const unsigned char pieces[] = {'a', 'Z', '1', ' ', '\n', '_', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0x80, 0xFF, 0xF0, 0x9F};
  std::uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  Options pike;
  pike.engine = Engine::PikeVm;
  for (const char* p : patterns) {
    Regex fast = must(p);
    Regex slow = must(p, pike);
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const std::size_t n = next() % 12;
      for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>(pieces[next() % sizeof pieces]));
      ASSERT_EQ(spans(fast.find_all(Input(text))), spans(slow.find_all(Input(text)))) << p;
      for (std::size_t s = 0; s <= text.size(); ++s) {
        auto a = fast.search(Input(text, s));
        auto b = slow.search(Input(text, s));
        ASSERT_EQ(a.has_value(), b.has_value()) << p << " from " << s;
        if (a) {
          ASSERT_EQ(*a, *b) << p << " from " << s;
        }
      }
    }
  }
}

TEST(Concurrency, SearchesWhileAnIteratorIsOpenOnTheSameThread) {
  Regex re = must("\\d+");
  auto it = re.find_iter(Input("1 22 333"));
  std::vector<std::size_t> ends;
  while (auto m = it.next()) {
    auto again = re.search(Input("1 22 333", m->start));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *m);
    ends.push_back(m->end);
  }
  EXPECT_EQ(ends, (std::vector<std::size_t>{1, 4, 8}));
  // An iterator may be finished on another thread.
  auto moved = re.find_iter(Input("4 5"));
  std::optional<Match> first = moved.next();
  std::thread([&] { EXPECT_TRUE(moved.next()); }).join();
  EXPECT_TRUE(first);
}

// The first iterator open takes the regex's iteration cache and the others
// take caches of their own: iterators open at once over different texts,
// stepped in turn and closed out of order, each give their text's matches,
// as does one opened after the first closed (the cache given back).
TEST(Concurrency, IteratorsOpenAtOnceEachGiveTheirOwnMatches) {
  Regex re = must("[A-Z][a-z]+ \\d+|\\d{3}-\\d{4}");
  const std::string texts[] = {"Anna 12, 555-1234 and Bob 7", "no match here", "Zed 99 Zed 98 Zed 97 111-2222"};
  std::vector<std::vector<Match>> expected;
  for (const std::string& t : texts) expected.push_back(re.find_all(Input(t)));
  for (int round = 0; round < 2; ++round) {
    std::vector<std::optional<MatchIter>> open;
    for (const std::string& t : texts) open.emplace_back(re.find_iter(Input(t)));
    std::vector<std::vector<Match>> got(std::size(texts));
    for (bool any = true; any;) {
      any = false;
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (!open[i]) continue;
        if (auto m = open[i]->next()) {
          got[i].push_back(*m);
          any = true;
          // An anchored ask through the iteration's cache leaves it in place.
          EXPECT_EQ(open[i]->match_at(m->start), m) << texts[i];
        } else {
          open[i].reset();  // the first to end need not be the first opened
        }
      }
    }
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << texts[i] << " round " << round;
  }
}

// Iterators opened on many threads at once, each stepped part way with a
// search of the same regex between its steps, then finished and closed on
// another thread while that thread opens and runs iterators of its own: the
// caches given back on one thread and taken on another carry every match.
TEST(Concurrency, IteratorsHandedBetweenThreadsGiveTheirMatches) {
  Regex re = must("[A-Z][a-z]+ \\d+|\\d{3}-\\d{4}");
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Anna " + std::to_string(i) + " rang 555-" + std::to_string(1000 + i) + "; ";
  const auto expected = re.find_all(Input(text));
  ASSERT_EQ(expected.size(), 400u);
  constexpr int kThreads = 8;
  for (int round = 0; round < 10; ++round) {
    std::vector<std::optional<MatchIter>> open(kThreads);
    std::vector<std::vector<Match>> got(kThreads);
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto u = static_cast<std::size_t>(t);
        open[u].emplace(re.find_iter(Input(text)));
        for (int k = 0; k < 10 * t + round; ++k) {
          auto m = open[u]->next();
          if (!m) break;
          got[u].push_back(*m);
          ok[u] += re.search(Input(text, m->start)) == m;
        }
      });
    }
    for (auto& th : threads) th.join();
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto u = static_cast<std::size_t>((t + 1) % kThreads);
        while (auto m = open[u]->next()) got[u].push_back(*m);
        open[u].reset();
        ok[static_cast<std::size_t>(t)] += re.find_all(Input(text)) == expected;
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      const auto u = static_cast<std::size_t>(t);
      EXPECT_EQ(got[u], expected) << "round " << round << " thread " << t;
      EXPECT_EQ(ok[u], std::min(10 * t + round, 400) + 1) << "round " << round << " thread " << t;
    }
  }
}

TEST(Concurrency, OneRegexSearchedFromManyThreads) {
  Regex re = must("\\d{3}-\\d{4}|[a-z]+@[a-z]+\\.com");
  std::string text;
  for (int i = 0; i < 500; ++i) text += "call 555-1234 or mail x@y.com; ";
  const auto expected = re.find_all(Input(text));
  ASSERT_EQ(expected.size(), 1000u);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) ok[static_cast<std::size_t>(t)] += re.find_all(Input(text)) == expected;
    });
  }
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 20);
}

// Linear time: these finish at once; the benchmark shows the throughput.
TEST(Pathological, ClassicBlowupsAreLinear) {
  const std::string as(100000, 'a');
  EXPECT_FALSE(must("(a|a)*b").is_match(Input(as)));
  EXPECT_FALSE(must("(a|aa)*c").find(as));
  auto m = must("(a+)+$").find(as);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end, as.size());
  EXPECT_FALSE(must("(x+x+)+y").find(std::string(50000, 'x')));
  auto caps = must("(a*)*(b)?$").captures(Input(as));
  ASSERT_TRUE(caps);
  EXPECT_FALSE(caps->groups[2]);
}

// Patterns of the system's own support data compile and find what they are for.
TEST(SystemPatterns, CompileAndMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"(?u)(?:^|\\s)(?P<value>\\p{Lu}\\p{Ll}[\\p{Ll}\\p{Lu}]+\\s+\\d{1,3})\\b", "Hauptstra\xC3\x9F" "e 12\nMain Street 45",
       "0-15 20-30"},
      {"(?um)^[^\\S\\n]*(?P<value>\\p{Lu}[\\p{Ll}\\p{Lu}]+(?:[^\\S\\n]+[\\p{Lu}\\p{Ll}][\\p{Ll}]+)*[^\\S\\n]+\\d{2,4}[A-Za-z]?)[^\\S\\n]*$",
       "x\n  Baker Street 221b \ny", "2-22"},
      {"(?u)(?:\\d{5}[-\xE2\x80\x90\xE2\x80\x91\xE2\x80\x92\xE2\x80\x93\xE2\x80\x94\xE2\x80\x95]\\d{4}|\\d{5})",
       "12345\xE2\x80\x93" "6789 54321", "0-12 13-18"},
      {"^(?:\xC2\xA7\\s*)?\\d{1,3}(?:\\.\\d{1,3}){0,4}\\.?$", "\xC2\xA7 1.2.3.", "0-9"},
      {"(?iu)\\A(?:(?:in\\s+the\\s+presence\\s+of)\\b|(?:Art\\.\\s+5\\.)(?:$|[^\\w]))", "IN THE  PRESENCE OF x",
       "0-19"},
      {"(?u)\\A\\w\\z", "\xC3\xA9", "0-2"},
      {"(?u)(?:^|[^A-Za-z0-9])(?P<state>CA|NY)\\s*,?\\s*$", "Albany, NY ", "7-11"},
  };
  for (const Case& c : cases) {
    Regex re = must(c.pattern);
    EXPECT_EQ(spans(re.find_all(Input(c.text))), c.expected) << c.pattern;
  }
}

// A cache left at the default capacity is sized by the NFA's byte-consuming
// states, never below the default nor above the upper bound; any other
// capacity is taken as asked, so a caller (or a test) that wants a small,
// often cleared cache keeps it.
TEST(DfaCache, DefaultCapacityIsSizedByTheNfa) {
  using detail::NfaState;
  auto nfa_of = [](std::size_t consuming, std::size_t other) {
    detail::Nfa nfa;
    nfa.states.resize(consuming + other);
    for (std::size_t i = 0; i < nfa.states.size(); ++i)
      nfa.states[i].kind = i >= consuming ? NfaState::Kind::Union
                           : i % 2      ? NfaState::Kind::Sparse
                                        : NfaState::Kind::Range;
    return nfa;
  };
  const std::size_t def = kDefaultDfaCacheCapacity;
  // Small NFAs keep the default; other states than byte-consuming ones do
  // not count.
  EXPECT_EQ(detail::sized_capacity(nfa_of(0, 0), 3, def), def);
  EXPECT_EQ(detail::sized_capacity(nfa_of(10, 5000), 8, def), def);
  // A fifty-pattern set's size: more than the default, less than the cap,
  // and growing with the NFA and with the row width.
  const std::size_t mid = detail::sized_capacity(nfa_of(1000, 1000), 50, def);
  EXPECT_GT(mid, def);
  EXPECT_LT(mid, detail::kMaxSizedCapacity);
  EXPECT_GT(detail::sized_capacity(nfa_of(1200, 1000), 50, def), mid);
  EXPECT_GT(detail::sized_capacity(nfa_of(1000, 1000), 100, def), mid);
  // Counted repetitions nested fifty deep, and an NFA whose product would
  // overflow: the upper bound.
  EXPECT_EQ(detail::sized_capacity(nfa_of(2600, 2600), 8, def), detail::kMaxSizedCapacity);
  EXPECT_EQ(detail::sized_capacity(nfa_of(100000, 0), 200, def), detail::kMaxSizedCapacity);
  // Asked capacities pass through, small or large.
  for (std::size_t asked : {std::size_t{1}, std::size_t{24 * 1024}, def + 1, std::size_t{512} << 20})
    EXPECT_EQ(detail::sized_capacity(nfa_of(2600, 2600), 8, asked), asked);
}

// Nested counted repetitions make DFA states of thousands of NFA states.
// With the cache sized by the NFA they stay on the DFA, with a small cache
// they are cleared or given up on; every path gives the PikeVM's matches, on
// generated texts with runs shorter and longer than the repetition's
// bounds.
TEST(DfaCache, NestedCountedRepetitionsMatchThePikeVm) {
  struct Case {
    const char* pattern;
    int rounds;
  };
  const Case cases[] = {
      {"(a{1,50}){1,50}b", 4},        {"(?:a{2,5}){3,7}", 40},      {"(a|b{1,3}){2,20}c", 40},
      {"(?:[ab]{1,10}?){1,10}b", 40}, {"((?:ab){1,4}){2,6}", 40}, {"\\b(?:a{1,20}){1,20}\\b", 20},
  };
  const char* pieces[] = {"a", "b", "c", " ", "ab", "aaaaaaaaaa", "\xC3\xA9", "bbb"};
  TextGen next{7};
  for (const Case& c : cases) {
    expect_like_pikevm(c.pattern, c.rounds, [&] {
      std::string text;
      for (std::size_t n = next() % 40; n > 0; --n) {
        text += pieces[next() % std::size(pieces)];
        // Now and then a run as long as the whole repetition or longer.
        if (next() % 16 == 0) text += std::string(next() % 3000, 'a');
      }
      return text;
    });
  }
}

// Unicode word boundaries between two ASCII bytes are decided inside the
// lazy DFA, without the boundary bit; next to a multi-byte character the bit
// is decoded from the text. Every transition between the two (a boundary
// right before or after a multi-byte letter or dash, a combining mark, a
// search starting inside a run) gives the PikeVM's matches.
TEST(WordBoundary, AsciiAndMultibyteNeighboursMatchThePikeVm) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"a\\b", "a\xC3\xA9 a\xE2\x80\x94 a", "4-5 9-10"},       // no boundary before e-acute, one before a dash
      {"\\b\xC3\xA9", "a\xC3\xA9 \xC3\xA9x", "4-6"},            // a boundary right at a multi-byte letter
      {"\\B\\w", "ab \xD0\xB6\xD0\xB8", "1-2 5-7"},               // inside an ASCII word and a Cyrillic one
      {"\\b\\w+\\b", "x\xCC\x81y \xE6\x97\xA5z", "0-4 5-9"},     // a combining mark joins the word
      {"\\d\\b", "12 3\xD9\xA0 4", "1-2 4-6 7-8"},                // an Arabic-Indic digit is a word character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spans(must(c.pattern).find_all(Input(c.text))), c.expected) << c.pattern;
    Options pike;
    pike.engine = Engine::PikeVm;
    EXPECT_EQ(spans(must(c.pattern, pike).find_all(Input(c.text))), c.expected) << c.pattern;
  }
  const char* patterns[] = {"\\b\\w+\\b", "\\bab", "b\\b", "\\B[a-z]\\B", "\\b\\d{2}\\b", "\\b", "\\B", "\\w\\b\\W",
                            "(?i)\\bstra\xC3\x9F" "e\\b"};
  const char* pieces[] = {"a", "b", "ab", " ", "1", "23", "-", "\n", "\xC3\xA9", "\xD0\xB6", "\xE6\x97\xA5",
                          "\xCC\x81", "\xE2\x80\x94", "stra\xC3\x9F" "e", "\xF0\x9F\x98\x80", "\xC3"};
  TextGen next{5};
  for (const char* p : patterns) {
    expect_like_pikevm(p, 150, [&] {
      std::string text;
      for (std::size_t n = next() % 30; n > 0; --n) text += pieces[next() % std::size(pieces)];
      return text;
    });
  }
}

// With Unicode word boundaries the unanchored start is a pair of states
// (after a word character, after any other) that a search skips through
// together over runs of ASCII text; a pair whose skips stay short is
// dropped. Long texts of words with rare digits and some multi-byte
// characters give both long and short skips; the matches stay those of the
// PikeVM.
TEST(WordBoundary, SkippedStartPairsMatchThePikeVm) {
  const char* patterns[] = {"\\b\\d{2}\\b", "\\b[0-9]{3}-[0-9]{2}\\b", "\\bq\\w*", "\\d\\b\\s", "\\B7",
                            "\\b(?:x|\\d)\\d"};
  const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", " ", " ", ", ", ".\n", "quid", "_", "x"};
  const char* rare[] = {"12", "345-67", "7", "\xC3\xA9t\xC3\xA9", "\xE2\x80\x94", "x9", "\xD9\xA1"};
  TextGen next{17};
  for (const char* p : patterns) {
    expect_like_pikevm(p, 60, [&] {
      std::string text;
      for (std::size_t n = next() % 400; n > 0; --n)
        text += next() % 30 == 0 ? rare[next() % std::size(rare)] : words[next() % std::size(words)];
      return text;
    });
  }
}

// Runs of one kind of byte long enough for the 32-byte skip, ending right at
// a block edge (lengths 31, 32, 33, ...), at the end of the text, before an
// end bound, or right before a non-ASCII letter or digit whose word state
// must follow from the last skipped byte. Every search (all matches, from an
// offset, anchored, bounded, yes/no) gives the PikeVM's answer, with a warm
// shared cache and with one small enough to be cleared.
TEST(Fallback, SkipsEndingAtBlockEdgesAndCharactersMatchThePikeVm) {
  const char* patterns[] = {"\\b\\d{2}\\b", "\\d\\b",       "\\w\\b",  "\\b\\w",        "\\B\\d",
                            "\\d+$",        "x[^y]*y",      "[^a-y]+", "(?-u:\\b)\\d",  "a\\b",
                            "\\b[a-z]+\\b", "\\S\\b(?m:$)", "\\d+",    "\\b\xC3\xA9\\d"};
  const char* heads[] = {"", "7", "\xC3\xA9", "1 ", "x"};
  const char* fillers[] = {"a", " ", "ab c", "z"};
  const std::size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 96, 97};
  const char* tails[] = {"", "1", "\xC3\xA9", "\xC3\xA9" "1", "1\xC3\xA9", "\xD0\xB6", "\xE2\x80\x94", " 12", "12",
                         "y", "\xD9\xA1"};
  std::vector<std::string> texts;
  for (const char* head : heads)
    for (const char* filler : fillers)
      for (std::size_t n : lengths)
        for (const char* tail : tails) {
          std::string text = head;
          const std::string_view f(filler);
          for (std::size_t i = 0; i < n; ++i) text += f[i % f.size()];
          texts.push_back(text + tail);
        }
  Options pike;
  pike.engine = Engine::PikeVm;
  Options small;
  small.dfa_cache_capacity = 24 * 1024;
  for (const char* p : patterns) {
    Regex slow = must(p, pike);
    for (const Regex& fast : {must(p), must(p, small)}) {
      for (const std::string& text : texts) {
        ASSERT_EQ(spans(fast.find_all(Input(text))), spans(slow.find_all(Input(text)))) << p << " in " << text;
        ASSERT_EQ(fast.is_match(Input(text)), slow.is_match(Input(text))) << p << " in " << text;
        const std::size_t n = text.size();
        for (std::size_t at : {std::size_t{1}, n / 2, n - std::min<std::size_t>(n, 3), n - std::min<std::size_t>(n, 1)}) {
          at = std::min(at, n);
          const Input inputs[] = {Input(text, at), Input(text, 0, at), Input(text, at, n, Anchored::Yes),
                                  Input(text, at / 2, at)};
          for (const Input& in : inputs) {
            ASSERT_EQ(fast.search(in), slow.search(in)) << p << " in " << text << " [" << in.start << ", " << in.end
                                                        << ") anchored " << (in.anchored == Anchored::Yes);
            ASSERT_EQ(fast.is_match(in), slow.is_match(in)) << p << " in " << text << " from " << in.start;
          }
        }
      }
    }
  }
}

TEST(Program, SizeIsReportedAndDumpListsStates) {
  Regex re = must("a|b");
  EXPECT_GT(re.program_size(), 0u);
  EXPECT_NE(re.dump().find("match(0)"), std::string::npos);
  Regex copy = re;
  EXPECT_TRUE(copy.find("b"));
}

}  // namespace
}  // namespace vk::regex

namespace vk::regex {
namespace {

// A position set from a list of offsets that counts the questions asked.
struct CountedPositions final : PositionSet {
  std::vector<std::size_t> offsets;
  mutable std::size_t asked = 0;
  explicit CountedPositions(std::vector<std::size_t> o) : offsets(std::move(o)) {}
  bool contains(std::size_t at) const override {
    ++asked;
    return std::find(offsets.begin(), offsets.end(), at) != offsets.end();
  }
};

struct PositionsCase {
  const char* pattern;
  std::string text;
  std::vector<std::size_t> edges;  // for \b and \B; empty: none given
  std::vector<std::size_t> ends;   // allowed match ends; empty: none given
  const char* expected;
};

// The caller's word edges decide the Unicode \b and \B (not the ASCII
// ones), and a match ends only where allowed: the pattern's next way in
// preference order takes over, so a greedy repetition gives back to the
// last allowed end and a lazy one goes on to the first.
TEST(Positions, WordEdgesAndMatchEndsDecideWhereTheyAreGiven) {
  const PositionsCase cases[] = {
      {"\\w+\\b", "\xe4\xb8\xad\xe6\x96\x87_ ", {0, 6}, {}, "0-6"},
      {"\\w+\\b", "\xe4\xb8\xad\xe6\x96\x87_ ", {}, {}, "0-7"},
      {"\\B\\w", "ab", {0, 2}, {}, "1-2"},
      {"(?-u:\\b)\\w", "ab", {1}, {}, "0-1"},
      {"\\d[a1]*", "1a1a1a", {}, {3}, "0-3"},
      {"\\d[a1]*?", "1a1a1a", {}, {3, 5}, "0-3 4-5"},
      {"(?:ab|a)c?", "abc", {}, {1}, "0-1"},
      {"\\d[a1]*", "1a1a1a", {}, {9}, ""},
      {"\\w+\\b", "ab cd", {0, 1, 5}, {5}, "3-5"},
  };
  for (const auto& c : cases) {
    Regex re = must(c.pattern);
    CountedPositions edges(c.edges), ends(c.ends);
    Input in(c.text);
    if (!c.edges.empty()) in.word_edges = &edges;
    if (!c.ends.empty()) in.match_ends = &ends;
    EXPECT_EQ(spans(re.find_all(in)), c.expected) << c.pattern << " over " << c.text;
  }
}

// One search asks about each offset at most once per pattern that can end
// there: a long core that fails its allowed ends is read once.
TEST(Positions, EachOffsetIsAskedABoundedNumberOfTimes) {
  Regex re = must("\\d[a1]*");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "1a";
  CountedPositions ends({text.size() + 1});
  Input in(text);
  in.match_ends = &ends;
  EXPECT_FALSE(re.search(in));
  EXPECT_LE(ends.asked, text.size() + 1);
}

// With word edges the lazy DFA asks about each offset it reads once (the
// reverse search for the start once more): a later pattern whose core runs
// on from a start where an earlier one fails its edge is read through in
// one pass. Over "ก 1a1a...1a!" with edges only around "ก", an unanchored
// search of '\d\b' then '\d[a1]*!' from the first digit finds the second
// pattern's whole run; an anchored search at every digit instead would
// read the rest of the run each time, quadratic in its length.
TEST(Positions, WordEdgesAreAskedOncePerOffsetReadBothWays) {
  const std::vector<std::string> patterns = {"\\d\\b", "\\d[a1]*!"};
  Regex re = *Regex::compile_many(std::span<const std::string>(patterns));
  for (std::size_t pairs : {std::size_t{10}, std::size_t{1000}, std::size_t{20000}}) {
    std::string text = "\xe0\xb8\x81 ";
    for (std::size_t i = 0; i < pairs; ++i) text += "1a";
    for (const char* tail : {"!", ""}) {
      const std::string t = text + tail;
      CountedPositions edges({0, 3, 4, t.size()});
      Input in(t, 4);
      in.word_edges = &edges;
      const auto m = re.search(in);
      if (*tail != '\0') {
        ASSERT_TRUE(m);
        EXPECT_EQ(*m, (Match{1, 4, t.size()}));
      } else {
        EXPECT_FALSE(m);
      }
      EXPECT_LE(edges.asked, 2 * (t.size() - 4) + 8) << pairs << " pairs" << tail;
    }
  }
}

// A match starts only where the caller allows: the search's match is the
// first allowed start's anchored match (an anchored search from each
// allowed start in turn, the oracle here), with the ends and edges the
// search is given, on a pattern's every path and anchored searches too.
TEST(Positions, MatchStartsDecideWhereAMatchMayStart) {
  struct StartsCase {
    const char* pattern;
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;  // empty: none given
  };
  const StartsCase cases[] = {
      {"\\d[a1]*\\b", "1a1a x1a1", {1, 3, 7}, {}},
      {"\\d\\B[a1]*\\b", "1a1a1 11", {2, 6}, {}},
      {"\\d\\B[a1]*\\b", "1a1a1 11", {0}, {2, 3}},
      {"[a1]*?", "a1a1", {2, 4}, {}},
      {"(?:ab|a)c?|\\b", "xabc abc", {0, 1, 5}, {}},
      {"\\w+", "\xc3\xa9t\xc3\xa9 ab", {1, 2, 6}, {}},
      {"(?m)^\\w|\\w$", "ab\ncd", {1, 3}, {}},
      {"x", "abc", {0, 1, 2, 3}, {}},
      {"", "ab", {1}, {}},
  };
  for (const auto& c : cases) {
    for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
      Options options;
      options.engine = engine;
      Regex re = *Regex::compile(c.pattern, options);
      CountedPositions starts(c.starts), ends(c.ends);
      for (std::size_t from = 0; from <= c.text.size(); ++from) {
        std::optional<Match> expected;
        for (std::size_t p : c.starts) {
          if (p < from || expected) continue;
          Input anchored(c.text, p, c.text.size(), Anchored::Yes);
          if (!c.ends.empty()) anchored.match_ends = &ends;
          expected = re.search(anchored);
        }
        Input in(c.text, from);
        in.match_starts = &starts;
        if (!c.ends.empty()) in.match_ends = &ends;
        EXPECT_EQ(re.search(in), expected) << c.pattern << " over " << c.text << " from " << from;
        in.anchored = Anchored::Yes;
        const bool allowed = std::find(c.starts.begin(), c.starts.end(), from) != c.starts.end();
        Input anchored = in;
        anchored.match_starts = nullptr;
        EXPECT_EQ(re.search(in), allowed ? re.search(anchored) : std::nullopt) << c.pattern << " at " << from;
      }
    }
  }
}

// One search asks about each offset at most once: a long run whose starts
// are all refused is passed over in one read, a later allowed start found.
TEST(Positions, MatchStartsAreAskedOncePerOffset) {
  Regex re = must("\\d\\B[a1]*\\b");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "1a";
  text += " 11";
  CountedPositions starts({text.size() - 2});
  Input in(text);
  in.match_starts = &starts;
  EXPECT_EQ(re.search(in), (Match{0, text.size() - 2, text.size()}));
  EXPECT_LE(starts.asked, text.size() + 1);
}

// "\\b{setN}" holds exactly at the offsets of the caller's set N, on every
// engine and both ways: a greedy repetition gives back to the last offset
// in the set, an alternative whose set is absent or null never holds, and
// match_starts (the reverse NFA) and match_ends read the sets as the
// search does.
TEST(Positions, CallerSetsHoldAtTheirOffsets) {
  struct SetsCase {
    const char* pattern;
    std::string text;
    std::vector<std::size_t> set0;
    std::vector<std::size_t> set1;
    const char* found;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
  };
  const SetsCase cases[] = {
      {"\\d+\\b{set0}", "12345", {2, 4}, {}, "0-4", {0, 1, 2, 3}, {2, 4}},
      {"\\b{set0}\\w", "ab cd", {1, 3}, {}, "1-2 3-4", {1, 3}, {2, 4}},
      {"(?:\\b{set1}x|a)+", "axxa", {}, {1, 2}, "0-4", {0, 1, 2, 3}, {1, 2, 3, 4}},
      {"\\b{set0}a|\\b{set7}b", "ab", {0}, {}, "0-1", {0}, {1}},
      {"(?i)\\b{set0}\\w\\b{set1}", "aBc", {1}, {2}, "1-2", {1}, {2}},
      {"\\b{set0}", "ab", {0, 2}, {}, "0-0 2-2", {0, 2}, {0, 2}},
  };
  Options options;
  options.caller_sets = true;
  for (const auto& c : cases) {
    CountedPositions set0(c.set0), set1(c.set1);
    const PositionSet* sets[] = {&set0, &set1, nullptr};
    for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
      options.engine = engine;
      Regex re = must(c.pattern, options);
      Input in(c.text);
      in.caller_sets = sets;
      EXPECT_EQ(spans(re.find_all(in)), c.found) << c.pattern << " over " << c.text;
      auto offsets = [](const std::vector<bool>& marks) {
        std::vector<std::size_t> out;
        for (std::size_t p = 0; p < marks.size(); ++p)
          if (marks[p]) out.push_back(p);
        return out;
      };
      EXPECT_EQ(offsets(re.match_starts(c.text, nullptr, nullptr, sets)), c.starts) << c.pattern;
      EXPECT_EQ(offsets(re.match_ends(c.text, nullptr, sets)), c.ends) << c.pattern;
    }
  }
  // Without the sets the assertion never holds; the spelling is read only
  // where the option asks for it; a dense DFA cannot ask.
  EXPECT_EQ(spans(must("\\d+\\b{set0}", options).find_all(Input("12345"))), "");
  EXPECT_FALSE(Regex::compile("\\b{set0}x"));
  EXPECT_EQ(DenseDfa::build(std::vector<std::string>{"\\b{set0}x"}, Direction::Forward, options).error().kind,
            ErrorKind::Unsupported);
}

// match_ends marks every end of every match, whatever start and
// alternative: the ends of "ab|b" and of a look-behind's body alike.
TEST(Positions, MatchEndsMarkEveryEndOfAnyMatch) {
  const std::pair<const char*, const char*> cases[] = {
      {"ab|b", "xabb"}, {"\\d[a1]*", "1a1 a"}, {"a*", "ba"}, {"\\b", "ab c"}, {"(?m)^x$", "x\nxx\nx"},
  };
  for (const auto& [pattern, text] : cases) {
    Regex re = must(pattern);
    const std::string h = text;
    std::vector<bool> expected(h.size() + 1, false);
    for (std::size_t s = 0; s <= h.size(); ++s)
      for (std::size_t e = s; e <= h.size(); ++e) {
        CountedPositions only({e});
        Input in(h, s, h.size(), Anchored::Yes);
        in.match_ends = &only;
        if (re.search(in)) expected[e] = true;
      }
    EXPECT_EQ(re.match_ends(h), expected) << pattern << " over " << text;
  }
}

TEST(Positions, MaxMatchLenIsTheLongestSpanOrUnbounded) {
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      // \d holds digits beyond U+FFFF: four bytes.
      {"\\.|!!", 2},         {"[,.]?\\d", 5},  {"[,.]?[0-9]", 2},  {"\xc3\xa9{2,3}", 6}, {"a\\b(?:bc|d)", 3},
      {"[a\xf0\x9f\x98\x80]", 4}, {"\\d+", std::nullopt}, {".*", std::nullopt}, {"(?:ab){0}", 0},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(must(pattern).max_match_len(), expected) << pattern;
}

// Byte sets written as the bytes they hold, ranges "a-z" spelled out.
std::bitset<256> bytes_of(std::string_view members) {
  std::bitset<256> set;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto lo = static_cast<unsigned char>(members[i]);
    if (i + 2 < members.size() && members[i + 1] == '-') {
      for (unsigned b = lo; b <= static_cast<unsigned char>(members[i + 2]); ++b) set.set(b);
      i += 2;
    } else {
      set.set(lo);
    }
  }
  return set;
}

TEST(Positions, FirstBytesAreTheBytesAMatchCanBeginWith) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"ab|c", "ac"},
      {"a?b", "ab"},
      {"(?i)k", "Kk\xe2"},  // the Kelvin sign U+212A folds to k
      {"\\bx(?:y|z)", "x"},
      {"(?:\\s*)[0-9]", " \t\n\v\f\r0-9\xc2\xe1\xe2\xe3"},  // \s holds U+0085, U+00A0, U+1680, U+2000.., U+3000
      {"\xc3\xa9", "\xc3"},
      {"a*", std::nullopt},
      {"\\b", std::nullopt},
      {"x|", std::nullopt},
  };
  for (const auto& [pattern, expected] : cases) {
    const auto got = must(pattern).first_bytes();
    ASSERT_EQ(got.has_value(), expected.has_value()) << pattern;
    if (expected) EXPECT_EQ(*got, bytes_of(*expected)) << pattern;
  }
}

// The first byte of every match found is in the set, over texts of the
// bytes the patterns name and the characters they fold to.
TEST(Positions, EveryMatchBeginsWithOneOfTheFirstBytes) {
  const char* patterns[] = {"(?i)st[a-c]+", "\\b\\w{2}\\b", "(?:\\d[ -]?){3}", "(?:\\p{Lu}|-)\\p{Ll}",
                            "(?m)^\\s*\\S", "[^a-c]b"};
  const char* pieces[] = {"a", "b", "S", "\xc5\xbf", "t", "1", " ", "-", "\n", "\xc3\x89", "\xc3\xa9", "_"};
  std::uint32_t seed = 7;
  for (const char* pattern : patterns) {
    Regex re = must(pattern);
    const auto first = re.first_bytes();
    ASSERT_TRUE(first) << pattern;
    for (int round = 0; round < 200; ++round) {
      std::string text;
      for (int i = 0; i < 12; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += pieces[(seed >> 16) % std::size(pieces)];
      }
      for (const Match& m : re.find_all(Input(text)))
        EXPECT_TRUE(first->test(static_cast<unsigned char>(text[m.start]))) << pattern << " over " << text;
    }
  }
}

// The offsets where a match starts, from the backward pass, equal an
// anchored search at every offset, assertions and multi-byte characters
// included.
TEST(Positions, MatchStartsAgreeWithAnAnchoredSearchAtEveryOffset) {
  const std::pair<const char*, std::string> cases[] = {
      {"\\. |\\.\\n?\\z", "a. b.c.\n"},
      {"[,.]?\\d", "1,2.x3 ,."},
      {"\\b\\w", "ab \xc3\xa9t\xc3\xa9 _"},
      {"(?m)^a|b$", "ab\nab\nb"},
      {"\\w*!", "ab!c d!! e"},
      {"\\B", "a b"},
  };
  for (const auto& [pattern, text] : cases) {
    Regex re = must(pattern);
    std::vector<bool> expected(text.size() + 1);
    for (std::size_t p = 0; p <= text.size(); ++p)
      expected[p] = re.is_match(Input(text, p, text.size(), Anchored::Yes));
    EXPECT_EQ(re.match_starts(text), expected) << pattern << " over " << text;
  }
  // The caller's word edges hold for \b in the pass too.
  CountedPositions edges({0, 2});
  EXPECT_EQ(must("\\b").match_starts("ab", &edges), (std::vector<bool>{true, false, true}));
  // With allowed ends, a start counts only for a match ending at one of
  // them, each asked once, on both engines.
  const std::string text = "1a1a. 1a1.x a.";
  for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
    Options options;
    options.engine = engine;
    for (const char* pattern : {"[a1]*\\.", "\\d[a1]*", "a|\\d\\.", ""}) {
      Regex re = must(pattern, options);
      CountedPositions ends({3, 5, 9, 10});
      std::vector<bool> expected(text.size() + 1);
      for (std::size_t p = 0; p <= text.size(); ++p) {
        Input in(text, p, text.size(), Anchored::Yes);
        in.match_ends = &ends;
        expected[p] = re.is_match(in);
      }
      ends.asked = 0;
      EXPECT_EQ(re.match_starts(text, nullptr, &ends), expected) << pattern;
      if (engine == Engine::Auto) EXPECT_LE(ends.asked, text.size() + 1) << pattern;
    }
  }
}

// Successive matches from `search(start)` by the iteration's rules: on from
// each match's end, an empty match where the last one ended skipped.
std::vector<Match> all_by_searches(const std::string& text,
                                   const std::function<std::optional<Match>(std::size_t)>& search) {
  std::vector<Match> out;
  std::size_t start = 0;
  std::optional<std::size_t> last_end;
  while (auto m = search(start)) {
    if (m->empty() && last_end == m->end) {
      if (m->end >= text.size()) break;
      start = m->end + 1;
      continue;
    }
    out.push_back(*m);
    start = m->end;
    last_end = m->end;
  }
  return out;
}

// The answer at every start of a range, from the backward pass, equals a
// search anchored there (and one of each pattern anchored there), on both
// engines: alternatives and greedy parts that run on past the match, lazy
// ones, empty matches (none inside a character), assertions, multi-byte and
// ill-formed text, a range whose end cuts the text (the text after it read
// by the assertions only).
TEST(StartAnswers, AgreeWithAnAnchoredSearchAtEveryOffset) {
  struct AnswersCase {
    std::vector<std::string> patterns;
    std::string text;
  };
  const AnswersCase cases[] = {
      {{"\\d[a1 ]*!|\\d\\b"}, "a1a1 a1!1 1"},
      {{"\\d[a1 ]*!", "\\d"}, "1a1 1!a1"},
      {{"\\d(?:[a1\u00bd]*!)?"}, "\u00bd1\u00bd1!1a"},
      {{"a+?b?", "(?:ab|a)c?"}, "aabcab"},
      {{"\\b\\w+\\b|\\B."}, "\u00e9 t\u00e0_ x"},
      {{"(?m)^a|b$|\\z"}, "ab\nab\nb"},
      {{"x*"}, "axx\u00e9x"},
      {{"[^a]", "a\\b"}, "\xff a\xe4\xb8 a"},
      {{"(a)(b)?|c", "(?-u:\\b)."}, "abcac"},
      {{"(?i)k\\w?|s+"}, "\u212a\u017fSs k"},
      // Loops whose body may match nothing: a way back to the loop's
      // start without reading ends there.
      {{"(?:a?)*b", "(a*)*", "(?:|a)*?c|(?:\\b|a)+"}, "aab aac a"},
      {{"\\d(?:[a1 ]?)*!|\\d\\b", "(?:(?:a|\\B)*1)+"}, "a1a1 a1!1 1"},
  };
  for (const auto& c : cases) {
    for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
      Options options;
      options.engine = engine;
      auto compiled = Regex::compile_many(std::span<const std::string>(c.patterns), options);
      ASSERT_TRUE(compiled) << c.patterns[0];
      const Regex& re = *compiled;
      const std::string& h = c.text;
      for (std::size_t cut : {h.size(), h.size() - 1}) {
        for (std::uint32_t k = 0; k <= c.patterns.size(); ++k) {
          Input range(h, 1, cut, k == c.patterns.size() ? Anchored::Yes : Anchored::Pattern);
          range.pattern = k;
          const auto answers = re.start_answers(range);
          ASSERT_TRUE(answers) << c.patterns[0];
          EXPECT_EQ(answers->base, 1u);
          EXPECT_EQ(answers->end.size(), cut);
          for (std::size_t p = 0; p <= h.size(); ++p) {
            Input anchored = range;
            anchored.start = p;
            const auto expected = p >= 1 ? re.search(anchored) : std::nullopt;
            EXPECT_EQ(answers->at(p), expected) << c.patterns[0] << " over " << h << " at " << p << " cut " << cut
                                                << " pattern " << k;
          }
        }
      }
    }
  }
}

// The same over generated patterns (alternatives, greedy and lazy loops,
// loops whose body may match nothing, counted repetition, assertions,
// multi-byte classes) and texts.
TEST(StartAnswers, AgreeOnGeneratedPatterns) {
  TextGen gen{47};
  const char* atoms[] = {"a", "b", "\\d", "[ab1]", ".", "\\b", "\\B", "^", "$", "(?m:$)", "\u00e9", "\\w", "[^a]"};
  const char* loops[] = {"", "", "*", "+", "?", "*?", "+?", "??", "{1,3}", "{2}?"};
  std::function<std::string(int)> piece = [&](int depth) -> std::string {
    const std::size_t kind = depth > 2 ? 0 : gen() % 4;
    if (kind == 0) return std::string(atoms[gen() % std::size(atoms)]) + loops[gen() % std::size(loops)];
    if (kind == 1) return piece(depth + 1) + piece(depth + 1);
    if (kind == 2) return "(?:" + piece(depth + 1) + "|" + piece(depth + 1) + ")" + loops[gen() % std::size(loops)];
    return "(" + piece(depth + 1) + piece(depth + 1) + ")" + loops[gen() % std::size(loops)];
  };
  const char* letters[] = {"a", "b", "1", " ", "\n", "\u00e9"};
  int answered = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string pattern = piece(0);
    std::string text;
    for (std::size_t i = gen() % 24; i > 0; --i) text += letters[gen() % std::size(letters)];
    for (Engine engine : {Engine::Auto, Engine::PikeVm}) {
      Options options;
      options.engine = engine;
      Regex re = must(pattern, options);
      const auto answers = re.start_answers(Input(text));
      if (!answers) continue;
      ++answered;
      for (std::size_t p = 0; p <= text.size(); ++p)
        EXPECT_EQ(answers->at(p), re.search(Input(text, p, text.size(), Anchored::Yes)))
            << pattern << " over " << text << " at " << p;
    }
  }
  EXPECT_EQ(answered, 800);
}

// The caller's word edges, allowed starts and ends and caller sets are read
// as a search reads them.
TEST(StartAnswers, ReadTheCallersSets) {
  Options options;
  options.caller_sets = true;
  const std::string text = "1a1a1 1a\u00e9 1";
  CountedPositions edges({0, 5, 6, 10}), starts({0, 2, 6, 10}), ends({3, 5, 8, 10, 11, 12}), set0({2, 7, 11});
  const PositionSet* sets[] = {&set0};
  for (const char* pattern : {"\\d[a1]*\\b", "\\b{set0}\\w+|\\d\\B", "\\d[a1]*?\\b{set0}|\\w"}) {
    Regex re = must(pattern, options);
    Input in(text);
    in.word_edges = &edges;
    in.match_starts = &starts;
    in.match_ends = &ends;
    in.caller_sets = sets;
    const auto answers = re.start_answers(in);
    ASSERT_TRUE(answers) << pattern;
    for (std::size_t p = 0; p <= text.size(); ++p) {
      Input anchored = in;
      anchored.start = p;
      anchored.anchored = Anchored::Yes;
      EXPECT_EQ(answers->at(p), re.search(anchored)) << pattern << " at " << p;
      Input unanchored = in;
      unanchored.start = p;
      EXPECT_EQ(answers->first_from(p), re.search(unanchored)) << pattern << " from " << p;
    }
  }
}

// Refused: a dense regex (no NFA).
TEST(StartAnswers, RefusedWithoutAnNfa) {
  const std::vector<std::string> one = {"\\d+"};
  auto fwd = DenseDfa::build(one, Direction::Forward);
  auto rev = DenseDfa::build(one, Direction::Reverse);
  ASSERT_TRUE(fwd && rev);
  EXPECT_FALSE(Regex::from_dense(*fwd, *rev)->start_answers(Input("12")));
}

// Searches from each match's end where an earlier alternative or a greedy
// part runs on to the text's end from every start: past the allowance the
// rest is answered from the answers at every start, with the matches the
// searches give, through ForwardSearcher and find_iter (also restarted
// further on, as after a match found elsewhere); ordinary text keeps its
// searches, and so does a run where the answers would cost more than the
// reads so far (many loops whose body may match nothing, each walked over
// after every byte).
TEST(StartAnswers, SearchesThatReadOnPastTheirMatchSwitchToThem) {
  struct RunCase {
    std::vector<std::string> patterns;
    std::string unit;
    int repeat;
    bool switches;
  };
  const RunCase cases[] = {
      {{"\\d[a1 ]*!|\\d\\b"}, "a1a1 ", 3000, true},
      {{"\\d[a1 ]*!", "\\d"}, "a1a1 ", 3000, true},
      {{"\\d(?:[a1\u00bd]*!)?"}, "\u00bd1", 4000, true},
      {{"\\d(?:[a1\u00bd]*!)?", "x*"}, "\u00bd1", 4000, true},
      {{"\\d(?:[a1 ]?)*!|\\d\\b"}, "a1a1 ", 3000, true},
      {{"\\d+|[a-z]+"}, "ab12 ", 3000, false},
      {{"\\d(?:(?:[a1 ]?)*b?){60}!|\\d\\b"}, "a1a1 ", 3000, false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int i = 0; i < c.repeat; ++i) text += c.unit;
    text += "x1!";
    auto compiled = Regex::compile_many(std::span<const std::string>(c.patterns));
    ASSERT_TRUE(compiled);
    const Regex& re = *compiled;
    const auto expected = all_by_searches(text, [&](std::size_t from) { return re.search(Input(text, from)); });
    ASSERT_GE(expected.size(), static_cast<std::size_t>(c.repeat)) << c.patterns[0];
    ForwardSearcher searcher(re);
    EXPECT_EQ(spans(all_by_searches(text, [&](std::size_t from) { return searcher.search(Input(text, from)); })),
              spans(expected))
        << c.patterns[0];
    EXPECT_EQ(searcher.answered(), c.switches) << c.patterns[0];
    // Another search (a shorter range, anchored, from before the answers'
    // start) is searched as it comes.
    for (const Input& other : {Input(text, 100, 4000), Input(text, 7, text.size(), Anchored::Yes), Input(text, 0)})
      EXPECT_EQ(searcher.search(other), re.search(other)) << c.patterns[0] << " from " << other.start;
    EXPECT_EQ(spans(re.find_all(Input(text))), spans(expected)) << c.patterns[0];
    // Restarted after the tenth match at a start past it, as a new
    // iteration from there.
    MatchIter it = re.find_iter(Input(text));
    std::vector<Match> restarted;
    while (auto m = it.next()) {
      restarted.push_back(*m);
      if (restarted.size() == expected.size() / 2) it.restart(m->end + 3);
    }
    std::vector<Match> resumed(expected.begin(), expected.begin() + static_cast<long>(expected.size() / 2));
    for (const Match& m : re.find_all(Input(text, resumed.back().end + 3))) resumed.push_back(m);
    EXPECT_EQ(spans(restarted), spans(resumed)) << c.patterns[0];
  }
}

// How far each search of a ForwardSearcher read: one that runs on to the
// text's end reports the end, one that stops at its match or at its first
// byte reports little past it, on the lazy DFA and on the PikeVM alike; one
// with nothing to search, one answered from the answers at every start and
// a dense regex's report their start.
TEST(ForwardSearcher, ReportsHowFarEachSearchRead) {
  // The clause at 0 closes at 1001; the one at 1003 never closes.
  const std::string text = "a" + std::string(1000, 'x') + "\" a" + std::string(1000, 'x');
  struct ReadCase {
    std::size_t start;
    Anchored anchored;
    std::size_t at_least;
    std::size_t at_most;
  };
  const ReadCase cases[] = {
      {0, Anchored::Yes, 1002, 1004},
      {1003, Anchored::Yes, text.size(), text.size()},
      {1002, Anchored::Yes, 1002, 1004},
      {1002, Anchored::No, text.size(), text.size()},
      {text.size(), Anchored::Yes, text.size(), text.size()},
      {text.size() + 5, Anchored::Yes, text.size() + 5, text.size() + 5},
  };
  for (Engine e : {Engine::Auto, Engine::PikeVm}) {
    Options o;
    o.engine = e;
    const Regex re = must("a[^\"]*\"", o);
    for (const ReadCase& c : cases) {
      ForwardSearcher searcher(re);
      const Input in(text, c.start, text.size(), c.anchored);
      EXPECT_EQ(searcher.search(in), re.search(in)) << c.start;
      EXPECT_GE(searcher.last_read(), c.at_least) << c.start;
      EXPECT_LE(searcher.last_read(), c.at_most) << c.start;
    }
  }

  const Regex runs = must("\\d[a1 ]*!|\\d\\b");
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "a1a1 ";
  many += "x1!";
  ForwardSearcher searcher(runs);
  std::size_t from = 0;
  while (!searcher.answered()) {
    const auto m = searcher.search(Input(many, from));
    ASSERT_TRUE(m);
    from = m->end;
  }
  EXPECT_TRUE(searcher.search(Input(many, from)));
  EXPECT_EQ(searcher.last_read(), from);

  const std::vector<std::string> one = {"a[^\"]*\""};
  auto fwd = DenseDfa::build(one, Direction::Forward);
  auto rev = DenseDfa::build(one, Direction::Reverse);
  ASSERT_TRUE(fwd && rev);
  const Regex dense = *Regex::from_dense(*fwd, *rev);
  ForwardSearcher dense_searcher(dense);
  EXPECT_TRUE(dense_searcher.search(Input(text, 0, text.size(), Anchored::Yes)));
  EXPECT_EQ(dense_searcher.last_read(), 0u);
}

}  // namespace
}  // namespace vk::regex
