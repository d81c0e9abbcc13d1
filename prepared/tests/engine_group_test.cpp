// The search run over engine groups and the engine factory.
#include <vk/prepared/engine_factory.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/family_build.hpp>
#include <vk/prepared/rows_alone.hpp>
#include <vk/search/regex_screen.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vk::prepared {
namespace {

namespace vs = vk::search;
using P = CoreSearchPattern;

// An identity literal engine over `texts` (overlapping matches kept).
vs::SearchEngine literal_engine(std::vector<std::string> texts) {
  vs::LiteralEngine e;
  e.matcher = *vs::build_literal_matcher(std::move(texts), false, false, true);
  e.identity = true;
  e.overlap_all = true;
  return e;
}

EngineGroup group_of(std::vector<vs::SearchEngine> engines, PatternMap map, SearchKind kind, bool order_by_start) {
  EngineGroup g;
  g.engines = std::move(engines);
  g.pattern_map = std::move(map);
  g.pattern_count = g.pattern_map.size();
  g.kind = kind;
  g.order_by_start = order_by_start;
  g.lazy_ready.set();
  return g;
}

std::vector<vs::SearchEngine> one(vs::SearchEngine e) {
  std::vector<vs::SearchEngine> v;
  v.push_back(std::move(e));
  return v;
}

TEST(RunPreparedSearch, EmptyListsAndEmptyGroups) {
  auto none = run_prepared_search({}, "text", true);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->matches.empty());
  EXPECT_TRUE(none->engine_records.empty());

  std::vector<EngineGroup> groups;
  groups.push_back(group_of({}, PatternMap{PatternMap::Identity{3}}, SearchKind::Regex, false));
  auto empty = run_prepared_search(groups, "text", true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->matches.empty());
  ASSERT_EQ(empty->engine_records.size(), 1u);
  const GroupSearchRecord& r = empty->engine_records[0];
  EXPECT_EQ(r.engine_index, std::nullopt);
  EXPECT_EQ(r.pattern, std::nullopt);
  EXPECT_EQ(r.pattern_count, 3u);
  EXPECT_EQ(r.match_count, 0u);
  EXPECT_EQ(r.engine_kind, SearchKind::Regex);
}

TEST(RunPreparedSearch, ExplicitMapAndMissingEntry) {
  std::vector<EngineGroup> groups;
  groups.push_back(group_of(one(literal_engine({"aa", "bb", "cc"})), PatternMap{PatternMap::Explicit{{5, 9}}},
                            SearchKind::Regex, false));
  auto mapped = run_prepared_search(groups, "xx bb", false);
  ASSERT_TRUE(mapped.has_value());
  ASSERT_EQ(mapped->matches.size(), 1u);
  EXPECT_EQ(mapped->matches[0], (SearchMatch{kRegexMatch, 9, 3, 5, 0}));

  auto missing = run_prepared_search(groups, "cc", false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "regex search failed: Missing pattern map entry for 2");

  // An identity map answers the numbers below its count alone.
  std::vector<EngineGroup> identity;
  identity.push_back(
      group_of(one(literal_engine({"aa", "bb"})), PatternMap{PatternMap::Identity{1}}, SearchKind::Literal, true));
  auto below = run_prepared_search(identity, "aa", false);
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(below->matches, (std::vector<SearchMatch>{{kLiteralMatch, 0, 0, 2, 0}}));
  auto past = run_prepared_search(identity, "aa bb", false);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), "literal search failed: Missing pattern map entry for 1");
}

TEST(RunPreparedSearch, OrderingWithinOneGroup) {
  std::vector<EngineGroup> reduced;
  reduced.push_back(group_of(one(literal_engine({"abc", "abcde"})), PatternMap{PatternMap::Identity{2}},
                             SearchKind::Literal, false));
  auto r = run_prepared_search(reduced, "abcde", false);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->matches.size(), 1u);
  EXPECT_EQ(r->matches[0], (SearchMatch{kLiteralMatch, 1, 0, 5, 0}));

  std::vector<EngineGroup> kept;
  kept.push_back(group_of(one(literal_engine({"abc", "abcde"})), PatternMap{PatternMap::Identity{2}},
                          SearchKind::Literal, true));
  auto all = run_prepared_search(kept, "abcde", false);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->matches.size(), 2u);
  EXPECT_EQ(all->matches[0].start, 0u);
  EXPECT_EQ(all->matches[1].start, 0u);
}

// A group that keeps every match orders them by start and keeps the
// engines' order among matches of one start, on lists long enough for the
// sort by key's counting passes (starts past 2^11, so two passes): two engines
// whose overlapping matches come by end, longer first at one end.
TEST(RunPreparedSearch, KeptMatchesOrderByStartAsAStableSort) {
  std::string text;
  while (text.size() < 5000) text += "abcab cabca bcabc ";
  std::vector<vs::SearchEngine> engines;
  engines.push_back(literal_engine({"abc", "bca", "ab", "abcab", "c"}));
  engines.push_back(literal_engine({"ca", "bc", "cab", "a"}));
  std::vector<EngineGroup> groups;
  groups.push_back(group_of(std::move(engines), PatternMap{PatternMap::Explicit{{0, 1, 2, 3, 4}}},
                            SearchKind::Literal, true));
  auto r = run_prepared_search(groups, text, false);
  ASSERT_TRUE(r.has_value());
  // The engines' matches in the engines' order, stably sorted by start.
  std::vector<SearchMatch> expected;
  for (const vs::SearchEngine& e : groups[0].engines) {
    const auto found = vs::search_engine(e, text);
    ASSERT_TRUE(found.has_value());
    for (const vs::EngineMatch& m : *found) expected.push_back(SearchMatch{kLiteralMatch, m.pattern, m.start, m.end, 0});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(r->matches, expected);
}

// Both orderings of a group against the whole sorts they stand for, over
// the engines' own matches: a group that keeps every match sorts them
// stably by start; one that reduces sorts them by start, longer first,
// lower pattern first, and drops what starts inside a kept match. Matches
// come by end, so a long key's match lands behind its place: one place
// for "abcd" behind "bc" (and after "ab", of its own start), several for
// the keys of the second text, and past the budget of moves for a key of
// 1,500 bytes among short ones; several engines give several runs.
TEST(RunPreparedSearch, GroupOrdersAreThoseOfTheWholeSorts) {
  const auto repeated = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string long_key(1500, 'a');
  std::string words;
  while (words.size() < 5000) words += "abcab cabca bcabc ";
  struct Case {
    std::vector<std::vector<std::string>> engines;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{{"abcd", "bc", "ab"}}, repeated("abcd ", 1000)},
      {{{"abc", "bca", "ab", "abcab", "c"}, {"ca", "bc", "cab", "a"}}, words},
      {{{"a", long_key}}, std::string(4000, 'a')},
      {{{long_key, "aa"}, {"a"}, {"aaa", "b"}}, std::string(2000, 'a') + "b" + std::string(2000, 'a')},
      {{{"x"}, {"y"}}, "no keys here"},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    for (const bool keep_all : {true, false}) {
      std::vector<vs::SearchEngine> engines;
      std::vector<std::uint32_t> map;
      for (const auto& keys : cases[c].engines) {
        engines.push_back(literal_engine(keys));
        while (map.size() < keys.size()) map.push_back(static_cast<std::uint32_t>(map.size()));
      }
      std::vector<EngineGroup> groups;
      groups.push_back(group_of(std::move(engines), PatternMap{PatternMap::Explicit{map}}, SearchKind::Literal, keep_all));
      std::vector<SearchMatch> expected;
      for (const vs::SearchEngine& e : groups[0].engines) {
        const auto found = vs::search_engine(e, cases[c].text);
        ASSERT_TRUE(found.has_value());
        for (const vs::EngineMatch& m : *found) expected.push_back({kLiteralMatch, m.pattern, m.start, m.end, 0});
      }
      if (keep_all) {
        std::stable_sort(expected.begin(), expected.end(),
                         [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
      } else {
        std::sort(expected.begin(), expected.end(), [](const SearchMatch& a, const SearchMatch& b) {
          if (a.start != b.start) return a.start < b.start;
          if (a.end - a.start != b.end - b.start) return a.end - a.start > b.end - b.start;
          return a.pattern < b.pattern;
        });
        std::vector<SearchMatch> kept;
        for (const SearchMatch& m : expected)
          if (kept.empty() || m.start >= kept.back().end) kept.push_back(m);
        expected = std::move(kept);
      }
      auto r = run_prepared_search(groups, cases[c].text, false);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->matches, expected) << "case " << c << (keep_all ? ", every match kept" : ", reduced");
    }
  }
}

// The leftmost-longest reduction of a group orders equal spans by the
// engines' own pattern numbers, before the map: "ab" is local pattern 0 in
// the first engine and 1 in the second, mapped to 9 and 4, and 9 is kept;
// the longest match at a start wins and hides those starting inside it.
TEST(RunPreparedSearch, ReductionOrdersTiesByTheEnginePatternBeforeTheMap) {
  std::vector<vs::SearchEngine> engines;
  engines.push_back(literal_engine({"ab", "abcd"}));
  engines.push_back(literal_engine({"zz", "ab", "bcd"}));
  std::vector<EngineGroup> groups;
  groups.push_back(group_of(std::move(engines), PatternMap{PatternMap::Explicit{{9, 4, 6}}}, SearchKind::Literal, false));
  for (const auto& [text, want] : std::vector<std::pair<std::string, std::vector<SearchMatch>>>{
           {"ab", {{kLiteralMatch, 9, 0, 2, 0}}},
           {"ab bcd", {{kLiteralMatch, 9, 0, 2, 0}, {kLiteralMatch, 6, 3, 6, 0}}},
           {"abcd", {{kLiteralMatch, 4, 0, 4, 0}}},
       }) {
    auto r = run_prepared_search(groups, text, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->matches, want) << text;
  }
}

TEST(RunPreparedSearch, SeveralGroupsSortByStartEndPattern) {
  std::vector<EngineGroup> groups;
  groups.push_back(
      group_of(one(literal_engine({"ef"})), PatternMap{PatternMap::Explicit{{3}}}, SearchKind::Literal, true));
  groups.push_back(group_of(one(literal_engine({"ef", "e"})), PatternMap{PatternMap::Explicit{{1, 8}}},
                            SearchKind::Literal, true));
  auto r = run_prepared_search(groups, "abcdef", false);
  ASSERT_TRUE(r.has_value());
  std::vector<std::array<std::uint32_t, 3>> got;
  for (const SearchMatch& m : r->matches) got.push_back({m.start, m.end, m.pattern});
  EXPECT_EQ(got, (std::vector<std::array<std::uint32_t, 3>>{{4, 5, 8}, {4, 6, 1}, {4, 6, 3}}));
}

// Several groups' matches against the whole stable sort, by start, end and
// pattern, of each group's own matches taken group after group: groups of
// two kinds whose keys map to the same numbers (ties told apart only by
// the kind, so the groups' order must hold among them), groups that keep
// every match (their own lists out of end order at one start), and more
// groups than the merge takes runs.
TEST(RunPreparedSearch, SeveralGroupsAsTheStableSortOfTheirMatches) {
  struct GroupKeys {
    std::vector<std::string> keys;
    SearchKind kind;
    bool keep_all;
  };
  struct Case {
    std::vector<GroupKeys> groups;
    std::string text;
  };
  std::string words;
  while (words.size() < 4000) words += "abcab cabca bcabc ";
  std::vector<GroupKeys> many;
  for (int g = 0; g < 70; ++g)
    many.push_back({{g % 2 ? "ab" : "abc", g % 3 ? "c" : "bca"}, g % 2 ? SearchKind::Regex : SearchKind::Literal, g % 5 != 0});
  const std::vector<Case> cases = {
      {{{{"ab", "abc"}, SearchKind::Literal, true}, {{"ab", "abc"}, SearchKind::Regex, true}}, words},
      {{{{"abcab", "ab", "b"}, SearchKind::Literal, true}, {{"ca", "cab"}, SearchKind::Regex, false},
        {{"bcabc", "c"}, SearchKind::Literal, true}},
       words},
      {many, words},
      {many, ""},
      {{{{"a"}, SearchKind::Literal, true}, {{"aa"}, SearchKind::Regex, false}}, std::string(3000, 'a')},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto group = [&](const GroupKeys& g) {
      std::vector<std::uint32_t> map;
      for (std::size_t k = 0; k < g.keys.size(); ++k) map.push_back(static_cast<std::uint32_t>(g.keys[k].size()));
      return group_of(one(literal_engine(g.keys)), PatternMap{PatternMap::Explicit{map}}, g.kind, g.keep_all);
    };
    std::vector<EngineGroup> groups;
    std::vector<SearchMatch> expected;
    for (const GroupKeys& g : cases[c].groups) {
      groups.push_back(group(g));
      std::vector<EngineGroup> alone;
      alone.push_back(group(g));
      const auto r = run_prepared_search(alone, cases[c].text, false);
      ASSERT_TRUE(r.has_value());
      expected.insert(expected.end(), r->matches.begin(), r->matches.end());
    }
    std::stable_sort(expected.begin(), expected.end(), [](const SearchMatch& a, const SearchMatch& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.end != b.end) return a.end < b.end;
      return a.pattern < b.pattern;
    });
    const auto r = run_prepared_search(groups, cases[c].text, false);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->matches, expected) << "case " << c;
  }
}

TEST(RunPreparedSearch, FuzzyDistanceAndRecords) {
  CoreSearchOptions options;
  options.fuzzy_whole_words = false;
  auto groups = build_engine_groups({P::Fuzzy{"abcdef", 2}}, options);
  ASSERT_TRUE(groups.has_value()) << groups.error().message();
  auto r = run_prepared_search(*groups, "xx abXdYf yy", true);
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->matches.empty());
  for (const SearchMatch& m : r->matches) {
    EXPECT_EQ(m.kind, kFuzzyMatch);
    EXPECT_EQ(m.distance, 2u);
  }
  ASSERT_EQ(r->engine_records.size(), 1u);
  EXPECT_EQ(r->engine_records[0].engine_kind, SearchKind::Fuzzy);
  EXPECT_EQ(r->engine_records[0].engine_index, 0u);
  EXPECT_EQ(r->engine_records[0].pattern, 0u);
}

TEST(RunPreparedSearch, RecordsOnWorkersMatchTheSequentialRun) {
  // Four regex engines over a text of 32 KiB search on workers when timing
  // records are asked for; the matches must not depend on that.
  CoreSearchOptions options;
  options.regex_overlap_all = true;
  CoreSearchPatterns patterns;
  for (const char* p : {"ab+c", "x[0-9]+", "hello", "w.rld"}) patterns.push_back(P::Regex{p});
  auto groups = build_engine_groups(std::move(patterns), options);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 1u);
  ASSERT_EQ((*groups)[0].engines.size(), 4u);
  std::string text;
  while (text.size() < vs::kParallelTextBytes) text += "abbbc x42 hello world; ";
  auto plain = run_prepared_search(*groups, text, false);
  auto timed = run_prepared_search(*groups, text, true);
  ASSERT_TRUE(plain.has_value());
  ASSERT_TRUE(timed.has_value());
  EXPECT_EQ(plain->matches, timed->matches);
  EXPECT_EQ(timed->engine_records.size(), 4u);
}

// ---------------------------------------------------------------- factory

TEST(EngineFactory, PartitionKeepsPositions) {
  auto lists = partition_patterns_by_engine(
      {P::Regex{"r"}, P::Literal{"l"}, P::Fuzzy{"fuzz", 1}, P::LiteralWithOptions{"w", true, {}}, P::Regex{"s"}});
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->literal.indexes, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(lists->regex.indexes, (std::vector<std::uint32_t>{0, 4}));
  EXPECT_EQ(lists->fuzzy.indexes, (std::vector<std::uint32_t>{2}));
  const auto& r = std::get<P::RegexWithOptions>(lists->regex.patterns[0]);
  EXPECT_FALSE(r.lazy);
  EXPECT_EQ(r.prepared_artifact_policy, std::nullopt);
}

struct Built {
  EngineListOutput out;
};

std::expected<EngineListOutput, SearchEngineError> build(std::vector<ListPattern> list, EngineBuildOptions options) {
  LiteralArtifactCursor lc;
  vk::search::RegexArtifactCursor rc;
  return build_list_engines(std::move(list), options, lc, rc, true);
}

TEST(EngineFactory, IdentityLiteralsSplitAtOneHundredThousandWithWholeWords) {
  for (const auto& [count, whole, parts] : std::vector<std::tuple<std::size_t, bool, std::size_t>>{
           {250000, true, 3}, {100000, true, 1}, {99999, true, 0}, {250000, false, 0}}) {
    std::vector<ListPattern> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(P::Literal{"w" + std::to_string(i)});
    EngineBuildOptions o;
    o.identity_literals = true;
    o.whole_words = whole;
    auto out = build(std::move(list), o);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->engines.size(), 1u);
    if (parts == 0) {
      const auto* e = std::get_if<vs::LiteralEngine>(&out->engines[0]);
      ASSERT_NE(e, nullptr) << count;
      EXPECT_TRUE(e->identity);
    } else {
      const auto* e = std::get_if<vs::SplitLiteralEngine>(&out->engines[0]);
      ASSERT_NE(e, nullptr) << count;
      ASSERT_EQ(e->parts.size(), parts);
      for (std::size_t p = 0; p < parts; ++p) EXPECT_EQ(e->parts[p].first_index, p * 100000);
    }
    EXPECT_EQ(out->pattern_count, count);
  }
}

TEST(EngineFactory, LiteralsGroupedByEffectiveOptions) {
  EngineBuildOptions o;
  o.identity_literals = true;
  auto out = build({P::Literal{"a"}, P::LiteralWithOptions{"b", true, {}}, P::LiteralWithOptions{"c", {}, {}},
                    P::Literal{"d"}},
                   o);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->engines.size(), 2u);
  const auto& plain = std::get<vs::LiteralEngine>(out->engines[0]);
  const auto& folded = std::get<vs::LiteralEngine>(out->engines[1]);
  EXPECT_EQ(plain.values, (std::vector<std::uint32_t>{0, 2, 3}));
  EXPECT_FALSE(plain.matcher.normalize());
  EXPECT_EQ(folded.values, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(folded.matcher.normalize());
  EXPECT_TRUE(out->lazy_ready.is_set());
}

TEST(EngineFactory, RegexEnginesByCostOverlapAndLaziness) {
  EngineBuildOptions o;
  // Cheap plain patterns share an engine.
  auto shared = build({P::RegexWithOptions{.pattern = "abc"}, P::RegexWithOptions{.pattern = "def"}}, o);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->engines.size(), 1u);
  // Overlap: one engine per pattern, ordered by start.
  o.overlap_all = true;
  auto split = build({P::RegexWithOptions{.pattern = "abc"}, P::RegexWithOptions{.pattern = "def"}}, o);
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->engines.size(), 2u);
  EXPECT_TRUE(split->order_by_start);
  // A lazy pattern gets its own engine, after the light ones, and leaves the group not ready.
  o.overlap_all = false;
  auto lazy = build({P::RegexWithOptions{.pattern = "lazy", .lazy = true}, P::RegexWithOptions{.pattern = "abc"},
                     P::RegexWithOptions{.pattern = "def"}},
                    o);
  ASSERT_TRUE(lazy.has_value());
  ASSERT_EQ(lazy->engines.size(), 2u);
  EXPECT_EQ(std::get<vs::RegexEngine>(lazy->engines[0]).values, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(std::get<vs::RegexEngine>(lazy->engines[1]).lazy());
  EXPECT_FALSE(lazy->lazy_ready.is_set());
  ASSERT_EQ(lazy->measurements.size(), 2u);
  EXPECT_EQ(lazy->measurements[1].first_pattern, 0u);
}

TEST(EngineFactory, CheapPatternsShareEnginesWhileTheirCostStaysBelowSeven) {
  // Short plain words cost 1 each: six share an engine.
  std::vector<ListPattern> list;
  for (int i = 0; i < 17; ++i) list.push_back(P::RegexWithOptions{.pattern = "w" + std::to_string(i)});
  for (const auto& p : list) {
    const std::string& t = std::get<P::RegexWithOptions>(p).pattern;
    ASSERT_EQ(vk::regex_set::screen_regex_pattern(t, vk::regex_set::measure_regex_pattern(t)), 1u);
  }
  auto out = build(std::move(list), EngineBuildOptions{});
  ASSERT_TRUE(out.has_value());
  std::vector<std::size_t> sizes;
  for (const auto& e : out->engines) sizes.push_back(std::get<vs::RegexEngine>(e).values.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{6, 6, 5}));
  // Costs 1, 5, 1 give [p0, p1] [p2]; costs 1, 8, 1 give three engines.
  for (const auto& [middle, expected] : std::vector<std::pair<std::string, std::vector<std::size_t>>>{
           {"a(?=b)", {2, 1}}, {"a.*(?=b)", {1, 1, 1}}}) {
    auto mixed = build({P::RegexWithOptions{.pattern = "ab"}, P::RegexWithOptions{.pattern = middle},
                        P::RegexWithOptions{.pattern = "cd"}},
                       EngineBuildOptions{});
    ASSERT_TRUE(mixed.has_value());
    sizes.clear();
    for (const auto& e : mixed->engines) sizes.push_back(std::get<vs::RegexEngine>(e).values.size());
    EXPECT_EQ(sizes, expected) << middle;
  }
}

TEST(EngineFactory, FuzzyPatternChecks) {
  struct Case {
    ListPattern pattern;
    bool diacritics;
    const char* message;
  };
  const std::vector<Case> cases = {
      {P::Fuzzy{"a", std::nullopt}, false,
       "Failed to build fuzzy engine: Distance 1 >= pattern length 1 (every substring would match)"},
      {P::Fuzzy{"\u0301\u0301", 1}, true, "Failed to build fuzzy engine: Empty pattern"},
      {P::Fuzzy{std::string(65, 'x'), 1}, false, "Failed to build fuzzy engine: Pattern too long (max 64 chars)"},
  };
  for (const Case& c : cases) {
    EngineBuildOptions o;
    o.normalize_diacritics = c.diacritics;
    auto out = build({c.pattern}, o);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), c.message);
  }
  auto ok = build({P::Fuzzy{std::string(64, 'x'), 63}}, EngineBuildOptions{});
  EXPECT_TRUE(ok.has_value());
}

TEST(EngineSlots, GroupsInLiteralRegexFuzzyOrderWithTheirMaps) {
  auto lists = partition_patterns_by_engine({P::Fuzzy{"fuzzy", 1}, P::Literal{"a"}, P::Regex{"b+"}, P::Literal{"c"}});
  ASSERT_TRUE(lists.has_value());
  auto built = build_slot_engines(std::move(*lists), CoreSearchOptions{}, nullptr, true);
  ASSERT_TRUE(built.has_value());
  ASSERT_EQ(built->groups.size(), 3u);
  EXPECT_EQ(built->groups[0].kind, SearchKind::Literal);
  EXPECT_TRUE(built->groups[0].order_by_start);
  EXPECT_EQ(built->groups[1].kind, SearchKind::Regex);
  EXPECT_EQ(built->groups[2].kind, SearchKind::Fuzzy);
  EXPECT_EQ(built->groups[0].pattern_map.lookup(1), 3u);
  EXPECT_EQ(built->groups[1].pattern_map.lookup(0), 2u);
  EXPECT_EQ(built->groups[2].pattern_map.lookup(0), 0u);
  ASSERT_EQ(built->records.size(), 3u);
  EXPECT_EQ(built->records[1].group_index, 1u);
  EXPECT_EQ(built->records[1].pattern, 2u);
  EXPECT_EQ(built->records[2].engine_kind, SearchKind::Fuzzy);

  auto identity = partition_patterns_by_engine({P::Literal{"a"}, P::Literal{"b"}, P::Literal{"c"}});
  auto groups = build_slot_engines(std::move(*identity), CoreSearchOptions{}, nullptr, false);
  ASSERT_TRUE(groups.has_value());
  EXPECT_TRUE(std::holds_alternative<PatternMap::Identity>(groups->groups[0].pattern_map.map));
  EXPECT_EQ(groups->groups[0].pattern_map.size(), 3u);
}

// Regex rows written alike (pattern and options), each an engine of its
// own, are searched once: the group names the first one's engine for the
// others, and its run gives what searching every engine gives, on a text
// searched in turn and on one searched by workers. Keeping every match
// shows each repeat's own pattern number (leftmost-longest drops a
// repeat's matches for its twin's, same span and lower number).
TEST(EngineSlots, RowsWrittenAlikeAreSearchedOnce) {
  const auto lazy = [](std::string pattern, std::vector<std::string> any = {}) {
    return P::RegexWithOptions{.pattern = std::move(pattern), .lazy = true, .prefilter_any = std::move(any)};
  };
  struct Case {
    const char* name;
    CoreSearchPatterns rows;
    std::vector<std::uint32_t> same;
    std::vector<std::uint32_t> same_keeping_all;  // each cheap row its own engine too
  };
  const Case cases[] = {
      {"alike, around other rows",
       {lazy("\\b\\d{3}\\b"), lazy("\\b\\d{3}\\b", {"1"}), lazy("\\b\\d{3}\\b"), lazy("[a-z]+ \\d{3}"),
        lazy("\\b\\d{3}\\b", {"1"}), lazy("\\b\\d{3}\\b")},
       {0, 1, 0, 3, 1, 0},
       {0, 1, 0, 3, 1, 0}},
      {"no two alike", {lazy("\\d{3}"), lazy("\\d{4}"), lazy("\\d{3}", {"7"})}, {}, {}},
      // Cheap rows share an engine, unless every match is kept.
      {"cheap rows", {P::Regex{"abc"}, P::Regex{"abc"}}, {}, {0, 0}},
  };
  std::string long_text;
  while (long_text.size() < 40000) long_text += "call 123 or 4567, room abc 89 and 321; ";
  for (const bool overlap_all : {false, true}) {
    const CoreSearchOptions options{.regex_overlap_all = overlap_all};
    for (const Case& c : cases) {
      auto lists = partition_patterns_by_engine(c.rows);
      ASSERT_TRUE(lists.has_value()) << c.name;
      auto built = build_slot_engines(std::move(*lists), options, nullptr, false);
      ASSERT_TRUE(built.has_value()) << c.name;
      ASSERT_EQ(built->groups.size(), 1u) << c.name;
      EXPECT_EQ(built->groups[0].same_engine, overlap_all ? c.same_keeping_all : c.same) << c.name;
      for (const std::string& text : {std::string("abc 123 x 1234 ab 777 abc"), long_text}) {
        const std::string where = std::string(c.name) + ' ' + std::to_string(text.size()) + (overlap_all ? " all" : "");
        auto once = run_prepared_search(built->groups, text, false);
        std::vector<std::uint32_t> kept = std::move(built->groups[0].same_engine);
        built->groups[0].same_engine.clear();
        auto each = run_prepared_search(built->groups, text, false);
        built->groups[0].same_engine = std::move(kept);
        ASSERT_TRUE(once.has_value() && each.has_value()) << where;
        EXPECT_FALSE(each->matches.empty()) << where;
        EXPECT_EQ(once->matches, each->matches) << where;
        if (!overlap_all) continue;
        // Every row matches these texts, a repeat under its own number.
        for (std::uint32_t row = 0; row < c.rows.size(); ++row)
          EXPECT_TRUE(std::ranges::any_of(once->matches, [&](const SearchMatch& m) { return m.pattern == row; }))
              << where << " row " << row;
      }
    }
  }
}

// Rows searched alone inside windows of a text, handed the text's facts:
// each window finds what it finds searched as a text of its own (whose
// ends are the window's), on ASCII, accented, complex-script and
// ill-formed texts, with rows written alike and rows that share an engine.
// Facts of another text are not taken for this one's.
TEST(RowsAlone, WindowsWithTheTextsFactsFindWhatTheyFindAsTextsOfTheirOwn) {
  const auto lazy = [](std::string pattern, std::vector<std::string> any = {}) {
    return P::RegexWithOptions{.pattern = std::move(pattern), .lazy = true, .prefilter_any = std::move(any)};
  };
  const CoreSearchPatterns rows = {lazy("\\b\\w+ová\\b"), lazy("\\b\\w+ová\\b", {"ov"}), lazy("\\b\\d{3}\\b"),
                                   lazy("\\b\\d{3}\\b"),  P::Regex{"[a-z]+ \\d+"},          P::Regex{"\\bจ\\w*"}, P::Regex{"\\bห\\w*"},
                                   P::Regex{"\\w+\\b"}};
  const CoreSearchOptions options;
  auto family = build_engine_groups(rows, options);
  ASSERT_TRUE(family.has_value()) << family.error().message();
  const auto alone = RowsAloneSearch::create(rows, options, 0);
  ASSERT_NE(alone, nullptr);
  const std::string texts[] = {
      "call 123 or 4567, room abc 89 and 321",
      "Nováková 123 Svobodová, paní Dvořákovával 777 ok",
      "ที่อยู่ จังหวัด 123 Nováková ok จัง 456",
      "call me at the office 123 or 456 จังหวัด จัง 789 Nováková",
      "abc \xff 123 Nováková \xc3 999 x",
  };
  for (const std::string& text : texts) {
    // Windows from one space to the next, and the whole text.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    std::uint32_t from = 0;
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != ' ') continue;
      pieces.emplace_back(from, i);
      from = i;
    }
    const std::pair<std::uint32_t, std::uint32_t> whole{0, static_cast<std::uint32_t>(text.size())};
    const auto facts = vk::regex_set::TextFacts::of(text);
    const auto other = vk::regex_set::TextFacts::of("x");
    for (const auto& windows : {pieces, std::vector{whole}}) {
      SearchMatches expected;
      for (const auto& [start, end] : windows) {
        const std::string piece = text.substr(start, end - start);
        auto own = alone->find(*family, piece, std::vector{std::pair<std::uint32_t, std::uint32_t>{0, end - start}});
        ASSERT_TRUE(own.has_value()) << text;
        for (SearchMatch m : *own) {
          m.start += start;
          m.end += start;
          expected.push_back(m);
        }
      }
      EXPECT_FALSE(expected.empty()) << text;
      auto with_facts = alone->find(*family, text, windows, {}, &facts);
      auto with_other = alone->find(*family, text, windows, {}, &other);
      auto without = alone->find(*family, text, windows);
      ASSERT_TRUE(with_facts.has_value() && with_other.has_value() && without.has_value()) << text;
      EXPECT_EQ(*with_facts, expected) << text << " in " << windows.size() << " windows";
      EXPECT_EQ(*with_other, expected) << text;
      EXPECT_EQ(*without, expected) << text;
    }
  }
}

// The caller dictionaries' dense tables bounded together: granted in engine
// order while the bytes last, each table whole or not at all, and the
// searches of every dictionary, with or without its table, find the same.
// Without whole words the tables are those of the overlapping automata
// otherwise built at a first search: they are built and granted when the
// bound is set, before any search, so that the grants never depend on
// which of the searches run side by side comes first.
TEST(DictionaryDenseTables, BoundedInEngineOrderWithTheSameMatches) {
  for (const bool whole_words : {true, false}) {
    SCOPED_TRACE(whole_words ? "whole words" : "any substring");
    CoreSearchOptions options;
    options.literal_case_insensitive = true;
    options.literal_whole_words = whole_words;
    const auto dictionaries = [&] {
      EngineGroups groups;
      for (const char* stem : {"anna", "bernd", "carla"}) {
        CoreSearchPatterns words;
        for (int i = 0; i < 600; ++i) words.push_back(P::Literal{std::string(stem) + std::to_string(i) + "x"});
        auto built = build_engine_groups(std::move(words), options);
        EXPECT_TRUE(built.has_value());
        for (EngineGroup& g : *built) groups.push_back(std::move(g));
      }
      return groups;
    };
    const auto table_bytes = [](const EngineGroups& groups) {
      std::vector<std::size_t> bytes;
      for (const EngineGroup& g : groups)
        for (const vs::SearchEngine& e : g.engines) bytes.push_back(std::get<vs::LiteralEngine>(e).matcher.dense_table_bytes());
      return bytes;
    };
    const std::string text = "ANNA7X and bernd599x met Carla12x, carla12 and anna7xx did not; bernd0X.";
    const auto found = [&](const EngineGroups& groups) {
      auto r = run_prepared_search(groups, text, false);
      EXPECT_TRUE(r.has_value());
      return r ? r->matches : SearchMatches{};
    };
    const EngineGroups unbounded = dictionaries();
    const SearchMatches want = found(unbounded);  // builds what a search builds
    ASSERT_EQ(want.size(), whole_words ? 4u : 5u);  // "anna7xx" holds "anna7x"
    const std::vector<std::size_t> full = table_bytes(unbounded);
    ASSERT_EQ(full.size(), 3u);
    for (const std::size_t b : full) ASSERT_GT(b, 0u);
    struct Case {
      const char* name;
      std::size_t bytes;
      std::vector<bool> kept;
    };
    const Case cases[] = {
        {"room for all", full[0] + full[1] + full[2], {true, true, true}},
        {"room for the first two", full[0] + full[1] + full[2] - 1, {true, true, false}},
        {"room for the first alone", full[0], {true, false, false}},
        {"none", 0, {false, false, false}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EngineGroups groups = dictionaries();
      const std::size_t granted = limit_dictionary_dense_tables(groups, c.bytes);
      for (const bool searched : {false, true}) {
        SCOPED_TRACE(searched ? "after a search" : "before any search");
        if (searched) EXPECT_EQ(found(groups), want);
        const std::vector<std::size_t> left = table_bytes(groups);
        std::size_t sum = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_EQ(left[k], c.kept[k] ? full[k] : 0u) << "dictionary " << k;
          sum += left[k];
        }
        EXPECT_EQ(granted, sum);
        EXPECT_LE(granted, c.bytes);
      }
    }
  }
}

TEST(EngineSlots, MissingSlotInLoadMode) {
  auto lists = partition_patterns_by_engine({P::Regex{"a"}, P::Fuzzy{"fuzzy", 1}});
  std::vector<EngineArtifactRecord> slots(1);
  slots[0].regex_artifacts = {""};  // an omitted set: built from its pattern
  ArtifactSlotCursor cursor;
  cursor.supplied = slots;
  auto built = build_slot_engines(std::move(*lists), CoreSearchOptions{}, &cursor, false);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), "text-search search failed: Missing prepared text-search artifact at slot 1");
}

TEST(EngineSlots, FactoryErrorsBecomeTextSearchFailures) {
  auto groups = build_engine_groups({P::Fuzzy{std::string(70, 'q'), 1}}, CoreSearchOptions{});
  ASSERT_FALSE(groups.has_value());
  EXPECT_EQ(groups.error().message(),
            "text-search search failed: Failed to build fuzzy engine: Pattern too long (max 64 chars)");
}

}  // namespace
}  // namespace vk::prepared

namespace vk::prepared {
namespace {

std::vector<std::vector<std::uint32_t>> engine_values(const std::vector<vs::SearchEngine>& engines) {
  std::vector<std::vector<std::uint32_t>> out;
  for (const auto& e : engines) out.push_back(std::get<vs::RegexEngine>(e).values);
  return out;
}

TEST(EngineFactory, ArtifactPolicySplitsCheapRegexesOnlyWhenArtifactsAreInPlay) {
  const auto list = [] {
    std::vector<ListPattern> l;
    l.push_back(P::RegexWithOptions{.pattern = "aa", .prepared_artifact_policy = ArtifactPolicy::Omit});
    l.push_back(P::RegexWithOptions{.pattern = "bb"});
    l.push_back(P::RegexWithOptions{.pattern = "cc", .prepared_artifact_policy = ArtifactPolicy::Omit});
    return l;
  };
  auto built = build(list(), EngineBuildOptions{});
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(engine_values(built->engines), (std::vector<std::vector<std::uint32_t>>{{0, 1, 2}}));

  // Load mode: the include sub-list first, then the omit sub-list, one
  // supplied regex entry each (empty: build that set from its patterns).
  const std::vector<std::string> supplied = {"", ""};
  LiteralArtifactCursor lc;
  lc.mode = ArtifactMode::Load;
  vk::search::RegexArtifactCursor rc{ArtifactMode::Load, nullptr, supplied, 0};
  auto loaded = build_list_engines(list(), EngineBuildOptions{}, lc, rc, true);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(engine_values(loaded->engines), (std::vector<std::vector<std::uint32_t>>{{1}, {0, 2}}));
  EXPECT_EQ(rc.next, 2u);
  ASSERT_EQ(loaded->measurements.size(), 2u);
  EXPECT_EQ(loaded->measurements[0].regex_artifact_count, 1u);
}

TEST(FamilyEngines, EverySuppliedSlotMustBeTaken) {
  std::vector<EngineArtifactRecord> slots(3);
  slots[0].regex_artifacts = {""};
  auto built = build_family_engines({P::Regex{"a+b"}, P::Regex{"c+d"}, P::Fuzzy{"fuzzy", 1}}, CoreSearchOptions{},
                                    &slots, true);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), "text-search search failed: Expected 2 prepared text-search artifacts, got 3");
  slots.pop_back();
  auto exact = build_family_engines({P::Regex{"a+b"}, P::Regex{"c+d"}, P::Fuzzy{"fuzzy", 1}}, CoreSearchOptions{},
                                    &slots, true);
  ASSERT_TRUE(exact.has_value()) << exact.error().message();
  EXPECT_EQ(exact->groups.size(), 2u);
}

TEST(EngineSlots, UnusedRegexEntriesOfASlotAreCounted) {
  std::vector<EngineArtifactRecord> slots(1);
  slots[0].regex_artifacts = {"", ""};
  auto built = build_family_engines({P::Regex{"a+b"}, P::Regex{"c+d"}}, CoreSearchOptions{}, &slots, false);
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().message(), "text-search search failed: Expected 1 prepared regex artifacts, got 2");
}

}  // namespace
}  // namespace vk::prepared
