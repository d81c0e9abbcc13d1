/*
 * Checks the search of one text by a list of engines, with and without workers, and the pieces
 * beside it: sharing weighted work into bins, engine weights, the count of searches that read a
 * text's facts, worker thresholds and per-search records. Several tests share the mixed list from
 * engines() and a text from text_of(), and take the plain loop in sequential() as the expected
 * answer. Text sizes are picked on both sides of 32768 bytes, where parallel_worker_count begins
 * to give workers.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/parallel.hpp>
#include <vk/search/records.hpp>

#include "test_engines.hpp"

namespace vk::search {
namespace {

using testing::fuzzy;
using testing::literal;
using testing::split;

LiteralMatcher matcher(std::vector<std::string> patterns) {
  return testing::folding_matcher(std::move(patterns));
}

// The unit is 53 bytes long, with the two bytes of "ö" at offsets 23 and 24. A size that leaves a
// remainder of 24 would therefore cut that character in half; the sizes used here do not (1000
// leaves 46, 40000 leaves 38).
std::string text_of(std::size_t bytes) {
  const std::string unit = "Anna Berg met Otto in Köln and Berlin; ANNA smiled. ";
  std::string t;
  while (t.size() < bytes) t += unit;
  t.resize(bytes);
  return t;
}

// Tests rely on the order and kinds in this list: weights, record positions and the facts count
// are written out for it by hand, so a change here means working those numbers out again.
std::vector<SearchEngine> engines() {
  std::vector<SearchEngine> v;
  v.push_back(literal({"anna", "otto"}, {}));
  v.push_back(split({{"köln"}, {"berlin", "berg"}}));
  v.push_back(fuzzy("Koeln", 1, {77}));
  v.push_back(literal({"smiled", "met"}, {5, 6}));
  v.push_back(split({{"in", "and"}, {"anna berg"}, {"otto"}}, true));
  return v;
}

// Appends each engine's matches in list order, with no sorting or merging across engines, so a
// comparison with the result checks the order as well as the matches.
EngineMatches sequential(const std::vector<SearchEngine>& es, std::string_view text) {
  EngineMatches all;
  for (const auto& e : es) {
    auto r = search_engine(e, text);
    EXPECT_TRUE(r.has_value());
    all.insert(all.end(), r->begin(), r->end());
  }
  return all;
}

TEST(PartitionWeightedWork, LongestFirstGreedy) {
  const std::vector<std::uint64_t> heavy{5, 1, 1, 1, 1};
  // The item of weight 5 goes first and fills one bin; the other bin's load stays below 5 while it
  // takes all four small items.
  EXPECT_EQ(partition_weighted_work(heavy, 2), (WorkBins{{0}, {1, 2, 3, 4}}));
  const std::vector<std::uint64_t> equal{1, 1, 1, 1};
  // Equal weights are taken by index and equal loads go to the earlier bin, so the items
  // alternate: 0 and 2, then 1 and 3.
  EXPECT_EQ(partition_weighted_work(equal, 2), (WorkBins{{0, 2}, {1, 3}}));
  // Asking for no bins gives one, and asking for more bins than items gives one per item, none of
  // them empty.
  EXPECT_EQ(partition_weighted_work(equal, 0), (WorkBins{{0, 1, 2, 3}}));
  EXPECT_EQ(partition_weighted_work(equal, 9).size(), 4u);
  EXPECT_TRUE(partition_weighted_work({}, 4).empty());
  // The sum of these weights does not fit in 64 bits; every item must still be placed.
  const std::vector<std::uint64_t> huge{UINT64_MAX, UINT64_MAX, 1};
  EXPECT_EQ(partition_weighted_work(huge, 1), (WorkBins{{0, 1, 2}}));
}

TEST(WeighEngines, SplitLiteralWeighsItsParts) {
  const auto es = engines();
  EXPECT_EQ(engine_weight(es[0]), 1u);
  EXPECT_EQ(engine_weight(es[1]), 2u);
  EXPECT_EQ(engine_weight(es[2]), 1u);
  // A split engine without parts still weighs 1, not 0.
  EXPECT_EQ(engine_weight(split({})), 1u);
}

// The searches that read a text's facts: a regex engine's set, a literal
// engine that folds the text piece by piece (whole-word or overlapping), and
// each folding part of a split engine; a literal engine that matches the
// bytes as they are, or folds the text whole for its leftmost matches, and
// a fuzzy engine read none.
TEST(FactsReaderCount, CountsTheSetsAndTheFoldingLiteralSearches) {
  const auto plain_literal = [](bool normalize, bool whole_word, bool overlap_all) {
    LiteralEngine e;
    e.identity = true;
    e.matcher = *build_literal_matcher({"anna"}, normalize, whole_word, true);
    e.overlap_all = overlap_all;
    return SearchEngine(std::move(e));
  };
  // Two folding parts come from split(); the third is built without folding and must not be
  // counted. Its first index is 2, after the patterns "a" and "b".
  SplitLiteralEngine mixed = std::get<SplitLiteralEngine>(split({{"a"}, {"b"}}));
  mixed.parts.push_back({*build_literal_matcher({"c"}, false, true, true), 2});
  std::vector<SearchEngine> regex;
  regex.push_back(RegexEngine{});
  struct Case {
    const char* name;
    std::vector<SearchEngine> engines;
    std::size_t readers;
  };
  // Engines are moved into the case just pushed, because a braced list of engines would have to
  // copy them.
  std::vector<Case> cases;
  cases.push_back({"folding whole-word literal", {}, 1});
  cases.back().engines.push_back(literal({"anna"}, {}));
  cases.push_back({"folding overlapping literal", {}, 1});
  cases.back().engines.push_back(plain_literal(true, false, true));
  cases.push_back({"folding leftmost literal", {}, 0});
  cases.back().engines.push_back(plain_literal(true, false, false));
  cases.push_back({"literal without folding", {}, 0});
  cases.back().engines.push_back(plain_literal(false, true, false));
  cases.push_back({"split with two folding parts of three", {}, 2});
  cases.back().engines.push_back(std::move(mixed));
  cases.push_back({"fuzzy", {}, 0});
  cases.back().engines.push_back(fuzzy("Koeln", 1, {77}));
  cases.push_back({"regex", std::move(regex), 1});
  // By engine: 1 for the literal, 2 for the split parts, 0 for fuzzy, 1 for the second literal and
  // 3 for the last split, 7 in all.
  cases.push_back({"the mixed list", engines(), 7});
  for (const Case& c : cases) EXPECT_EQ(facts_reader_count(c.engines), c.readers) << c.name;
}

// No count is given for 32767 bytes, for 3 engines, or for one processor or an unknown number of
// them. Otherwise the results fit the smaller of engines and processors: 4 engines on 8 processors
// give 4, 9 engines on 2 give 2.
TEST(ParallelWorkerCount, ThresholdsOnTextEnginesAndProcessors) {
  EXPECT_EQ(parallel_worker_count(10, 32767, 8), std::nullopt);
  EXPECT_EQ(parallel_worker_count(4, 32768, 8), 4u);
  EXPECT_EQ(parallel_worker_count(3, 1 << 20, 8), std::nullopt);
  EXPECT_EQ(parallel_worker_count(4, 1 << 20, 1), std::nullopt);
  EXPECT_EQ(parallel_worker_count(4, 1 << 20, std::nullopt), std::nullopt);
  EXPECT_EQ(parallel_worker_count(9, 1 << 20, 2), 2u);
}

TEST(SearchEnginesParallel, MatchesAreConcatenatedInEngineOrderOnEveryPath) {
  const auto es = engines();
  for (std::size_t bytes : {std::size_t{1000}, std::size_t{32767}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    const EngineMatches want = sequential(es, text);
    for (bool warm : {false, true}) {
      auto got = search_engines_parallel(es, text, warm);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, want) << bytes;
    }
  }
}

// A search asked for the numbers alone gives the same matches in the same
// order on every path, without the label.
TEST(SearchEnginesParallel, NumbersAloneAreTheMatchesWithoutLabel) {
  std::vector<SearchEngine> es = engines();
  LiteralEngine labelled;
  labelled.values = {9};
  labelled.labels = {std::string("CITY")};
  labelled.matcher = matcher({"berlin"});
  es.push_back(std::move(labelled));
  for (std::size_t bytes : {std::size_t{1000}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    EngineMatches want = sequential(es, text);
    // Without a label and a distance among the expected matches, the comparison below could not
    // show that the first is dropped and the second kept.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const EngineMatch& m) { return m.label != nullptr; }));
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const EngineMatch& m) { return m.distance.has_value(); }));
    for (EngineMatch& m : want) m.label = nullptr;
    for (bool warm : {false, true}) {
      auto got = search_engines_parallel(es, text, warm, MatchFields::Numbers);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, want) << bytes;
    }
  }
}

TEST(SearchEnginesParallel, EarliestEngineErrorWinsOnEveryPath) {
  std::vector<SearchEngine> es = engines();
  es[1] = literal({"berlin"}, {});        // fine
  es[2] = literal({"anna"}, {});          // fine
  es[3] = fuzzy("Koeln", 1, {});          // fails: pattern 0 has no value
  es.push_back(literal({"otto", "in"}, {1}));  // fails later: pattern 1 has no value
  for (std::size_t bytes : {std::size_t{100}, std::size_t{40000}}) {
    auto r = search_engines_parallel(es, text_of(bytes), true);
    ASSERT_FALSE(r.has_value());
    // The message tells which engine won: the fuzzy engine names index 0, while the literal engine
    // appended last would name index 1.
    EXPECT_EQ(r.error().message(), "Pattern index is not addressable: 0") << bytes;
  }
}

// ---------------------------------------------------------------- records

TEST(EngineRecords, SplitPartsAreRecordedInPartOrder) {
  std::vector<std::vector<std::string>> parts;
  for (int i = 0; i < 10; ++i) parts.push_back({"w" + std::to_string(i)});
  // The text contains none of "w0" to "w9", so "anna" makes part 3 the one part with matches, and
  // the one with two patterns.
  parts[3].push_back("anna");
  const SearchEngine e = split(parts);
  for (std::size_t bytes : {std::size_t{32767}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    // The 4 is the engine index to write into the records; it is read back from each of them
    // below.
    auto r = search_engine_with_records(e, text, 4);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->second.size(), 10u);
    for (std::uint64_t i = 0; i < 10; ++i) {
      const EngineSearchRecord& rec = r->second[i];
      EXPECT_EQ(rec.part_index, i);
      EXPECT_EQ(rec.engine_index, 4u);
      EXPECT_EQ(rec.engine_kind, RecordEngineKind::SplitLiteralPart);
      EXPECT_EQ(rec.first_pattern, std::get<SplitLiteralEngine>(e).parts[i].first_index);
    }
    EXPECT_GT(r->second[3].match_count, 0u);
    EXPECT_EQ(r->second[3].pattern_count, 2u);
    // Keeping records must not change the matches themselves.
    EXPECT_EQ(r->first, *search_engine(e, text));
  }
}

TEST(EngineRecords, PatternFieldsByEngine) {
  // With an empty value list the patterns stand for their own indexes, here 0 to 2; with a table,
  // the first and last table values are reported instead.
  const auto identity = describe_engine(literal({"a", "b", "c"}, {}), 0);
  EXPECT_EQ(identity.first_pattern, 0u);
  EXPECT_EQ(identity.last_pattern, 2u);
  EXPECT_EQ(identity.pattern_count, 3u);
  EXPECT_EQ(identity.engine_kind, RecordEngineKind::Literal);
  const auto table = describe_engine(literal({"a", "b"}, {7, 9}), 1);
  EXPECT_EQ(table.first_pattern, 7u);
  EXPECT_EQ(table.last_pattern, 9u);
  // The count follows the values, not the pattern text: "abc" is there, yet without a value the
  // count is 0 and both ends are unset.
  const auto none = describe_engine(fuzzy("abc", 0, {}), 2);
  EXPECT_EQ(none.first_pattern, std::nullopt);
  EXPECT_EQ(none.last_pattern, std::nullopt);
  EXPECT_EQ(none.pattern_count, 0u);
  EXPECT_EQ(none.engine_kind, RecordEngineKind::Fuzzy);
  // A part without patterns keeps its first index but has no last one.
  const LiteralPart empty{matcher({}), 200000};
  const auto part = describe_part(empty, 3, 1);
  EXPECT_EQ(part.first_pattern, 200000u);
  EXPECT_EQ(part.last_pattern, std::nullopt);
  // The second pattern would have index 4294967296, one more than 32 bits hold, so the last index
  // is left unset instead of wrapping to 0.
  const LiteralPart top{matcher({"a", "b"}), 4294967295u};
  EXPECT_EQ(describe_part(top, 0, 0).last_pattern, std::nullopt);
}

TEST(EngineRecords, WholeListGivesTheSameMatchesAsTheSearch) {
  const auto es = engines();
  const std::string text = text_of(5000);
  auto r = search_engines_with_records(es, text);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->first, sequential(es, text));
  // One record per engine, but one per part for split engines. Record 0 is the literal and records
  // 1 and 2 are the split parts, so record 3 belongs to engine 2, the fuzzy one.
  ASSERT_EQ(r->second.size(), 1u + 2u + 1u + 1u + 3u);
  EXPECT_EQ(r->second[3].engine_kind, RecordEngineKind::Fuzzy);
  EXPECT_EQ(r->second[3].engine_index, 2u);
  std::uint64_t counted = 0;
  for (const auto& rec : r->second) counted += rec.match_count;
  EXPECT_GE(counted, r->first.size());  // split reductions drop some part matches
}

TEST(EngineRecords, FirstErrorIsReturned) {
  std::vector<SearchEngine> es;
  es.push_back(literal({"anna"}, {}));
  es.push_back(fuzzy("anna", 0, {}));
  auto r = search_engines_with_records(es, "anna");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Pattern index is not addressable: 0");
  // The bin is searched in its own order, and each result carries its engine's index. Engine 1
  // fails first, and engine 0 must still be searched after it.
  const std::vector<std::size_t> bin{1, 0};
  auto pairs = search_engine_bin_with_records(es, bin, "anna");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, 1u);
  EXPECT_FALSE(pairs[0].second.has_value());
  EXPECT_TRUE(pairs[1].second.has_value());
}

}  // namespace
}  // namespace vk::search
