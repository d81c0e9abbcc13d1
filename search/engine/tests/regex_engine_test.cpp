// Regex engines as search engines: the search through SearchEngine, the
// engine's errors, the lazy-aware parallel driver, the compile and warm-up
// workers, and records.
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/parallel.hpp>
#include <vk/search/records.hpp>

#include "test_engines.hpp"

namespace vk::search {

// Defined with the engine tests of the same binary.
void PrintTo(const EngineMatch& m, std::ostream* os);

namespace {

struct Pattern {
  std::string text;
  std::uint32_t value = 0;
  std::optional<std::string> label = std::nullopt;
};

std::vector<RegexEnginePattern> patterns_of(std::vector<Pattern> list) {
  std::vector<RegexEnginePattern> out;
  for (Pattern& p : list) {
    RegexEnginePattern r;
    r.text = std::move(p.text);
    r.value = p.value;
    r.label = std::move(p.label);
    r.cost = 1;
    out.push_back(std::move(r));
  }
  return out;
}

// A regex engine compiled with the build.
SearchEngine compiled(std::vector<Pattern> list) {
  RegexArtifactCursor cursor;
  auto e = build_regex_engine(patterns_of(std::move(list)), {}, std::nullopt, ArtifactPolicy::Include,
                                  direct_literal_prefilter_builder(), cursor);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message());
  return std::move(*e);
}

// A regex engine whose set is compiled on first need.
SearchEngine lazy(Pattern p, std::vector<std::string> prefilter_any = {},
                  std::optional<std::uint32_t> window = std::nullopt,
                  std::optional<std::string> prefilter_regex = std::nullopt) {
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_literals = std::move(prefilter_any);
  po.prefilter_window_bytes = window;
  po.prefilter_regex = std::move(prefilter_regex);
  RegexArtifactCursor cursor;
  std::vector<Pattern> list;
  list.push_back(std::move(p));
  auto e = build_regex_engine(patterns_of(std::move(list)), {}, std::move(po), ArtifactPolicy::Include,
                                  direct_literal_prefilter_builder(), cursor);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message());
  return std::move(*e);
}

bool pending(const SearchEngine& e) { return engine_pending(e); }

using testing::fuzzy;
using testing::literal;
using testing::split;

EngineMatch match(std::uint32_t pattern, std::uint32_t start, std::uint32_t end,
                  std::optional<std::string> label = std::nullopt) {
  return EngineMatch{testing::expected_label(label), std::nullopt, pattern, start, end};
}

EngineMatches search(const SearchEngine& e, std::string_view text) {
  auto r = search_engine(e, text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : EngineMatches{};
}

std::string text_of(std::size_t bytes) {
  const std::string unit = "Anna Berg met Otto in Köln, Tel 030 1234; Berlin smiled. ";
  std::string t;
  while (t.size() < bytes) t += unit;
  // Cut on a character boundary so that every engine sees valid UTF-8.
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
  t.resize(cut);
  return t;
}

std::string compile_error_of(const std::string& pattern) {
  auto set = vk::regex_set::compile_regex_set(std::vector<std::string>{pattern}, false, true);
  EXPECT_FALSE(set.has_value());
  return set ? std::string() : set.error().message();
}

// ---------------------------------------------------------------- search

TEST(RegexSearchEngine, TableNumberingWithLabels) {
  const SearchEngine e = compiled({{"\\d{3} \\d{4}", 10, "PHONE"}, {"[A-Z][a-z]+ Berg", 11}});
  EXPECT_EQ(engine_kind(e), EngineKind::Regex);
  EXPECT_EQ(search(e, "Anna Berg, 030 1234"),
            (EngineMatches{match(11, 0, 9), match(10, 11, 19, "PHONE")}));
  EXPECT_EQ(search(e, ""), EngineMatches{});
}

TEST(RegexSearchEngine, SameAsTheLibrarySearchConverted) {
  // Byte offsets written out by hand: "ö" and "Ü" take two bytes, "ß" and the
  // capitals are outside the class, so words split around them.
  const SearchEngine e = compiled({{"[a-zäöü]+", 4, "WORD"}, {"\\d+", 9}});
  const std::string text = "Köln 12 straße 7 Ünal";
  EXPECT_EQ(search(e, text), (EngineMatches{match(4, 1, 5, "WORD"), match(9, 6, 8),
                                            match(4, 9, 13, "WORD"), match(4, 15, 16, "WORD"),
                                            match(9, 17, 18), match(4, 21, 24, "WORD")}));
}

TEST(RegexSearchEngine, RejectingPrefilterLeavesTheLazySetAlone) {
  const SearchEngine single = lazy({"Otto [a-z]+", 3}, {"Otto"});
  EXPECT_EQ(search(single, "Anna met nobody"), EngineMatches{});
  EXPECT_TRUE(pending(single));
  EXPECT_EQ(search(single, "Otto in"), (EngineMatches{match(3, 0, 7)}));
  EXPECT_FALSE(pending(single));

  const SearchEngine by_regex = lazy({"Berlin", 5}, {}, std::nullopt, "Ber(lin|g)");
  EXPECT_EQ(search(by_regex, "Bern"), EngineMatches{});
  EXPECT_TRUE(pending(by_regex));
  EXPECT_EQ(search(by_regex, "to Berlin"), (EngineMatches{match(5, 3, 9)}));

  // A windowed engine's hits are its test: none, and the set stays alone.
  const SearchEngine windowed = lazy({"in [A-Z][a-z]+", 2}, {"Bonn", "Koeln"}, 5);
  EXPECT_EQ(search(windowed, "in Berlin"), EngineMatches{});
  EXPECT_TRUE(pending(windowed));
  EXPECT_EQ(search(windowed, "in Bonn"), (EngineMatches{match(2, 0, 7)}));
  EXPECT_FALSE(pending(windowed));
}

TEST(RegexSearchEngine, WindowedSearchAroundPrefilterHits) {
  // Needs positions: the prefilter is a literal matcher over the needles.
  const SearchEngine e = lazy({"in [A-Z][a-zö]+", 2, "CITY"}, {"Köln", "Bonn"}, 5);
  const std::string text = "in Bonn, then to Berlin, then in Köln";
  EXPECT_EQ(search(e, text), (EngineMatches{match(2, 0, 7, "CITY"), match(2, 30, 38, "CITY")}));
}

TEST(RegexSearchEngine, FailingLazyCompileFailsEverySearch) {
  const SearchEngine e = lazy({"(", 0});
  const std::string want = "Failed to build regex engine: " + compile_error_of("(");
  for (int i = 0; i < 2; ++i) {
    auto r = search_engine(e, "text");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), SearchEngineError::Kind::RegexBuild);
    EXPECT_EQ(r.error().message(), want);
    EXPECT_TRUE(pending(e));
  }
}

TEST(RegexSearchEngine, PatternWithoutValueIsUnaddressable) {
  SearchEngine e = compiled({{"a", 0}, {"b", 1}});
  std::get<RegexEngine>(e).values.pop_back();
  auto r = search_engine(e, "ab");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Pattern index is not addressable: 1");
}

TEST(RegexSearchEngine, EngineWithoutSetFailsInsteadOfCrashing) {
  const SearchEngine e = RegexEngine{};
  auto r = search_engine(e, "abc");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), SearchEngineError::Kind::RegexBuild);
}

// Ill-formed UTF-8 never crashes a regex engine search, windowed or not: it
// returns matches that hold the engine invariants, or an error.
TEST(RegexSearchEngine, IllFormedTextNeverBreaksTheInvariants) {
  std::mt19937 rng(23);
  const std::vector<std::string> alphabet{"a", "B", "\xc3", "\xa9", "\xff", "\xe6\x9d\xb1", " ", "\xcc\x81", "\x80"};
  std::vector<SearchEngine> engines;
  engines.push_back(compiled({{".", 0}, {"\\w+", 1}, {"a\\b", 2}}));
  engines.push_back(lazy({"[aB\\s]+", 0}, {"a", "B"}, 1));
  engines.push_back(lazy({"B.", 0}, {"B"}, 2));
  engines.push_back(lazy({"(?<=a)B", 0}, {"B"}, 1));
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (std::size_t i = 0, n = rng() % 40; i < n; ++i) text += alphabet[rng() % alphabet.size()];
    for (const SearchEngine& e : engines) {
      const auto r = search_engine(e, text);
      if (!r) continue;
      testing::expect_match_invariants(*r, text);
    }
  }
}

// ---------------------------------------------------------------- errors

// The engine's failures are this layer's own errors: each kind keeps its
// values and display text.
struct RegexErrorCase {
  const char* name;
  SearchEngineError error;
  SearchEngineError::Kind kind;
  const char* message;
};

class RegexErrorKinds : public ::testing::TestWithParam<RegexErrorCase> {};

TEST_P(RegexErrorKinds, KindAndDisplayText) {
  const RegexErrorCase& c = GetParam();
  EXPECT_EQ(c.error.kind(), c.kind);
  EXPECT_EQ(c.error.message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegexErrorKinds,
    ::testing::Values(
        RegexErrorCase{"LiteralBuild", SearchEngineError::literal_build("Failed to build automaton: too many"),
                       SearchEngineError::Kind::LiteralBuild,
                       "Failed to build literal engine: Failed to build automaton: too many"},
        RegexErrorCase{"RegexBuild", SearchEngineError::regex_build("Match start offset exceeds u32 range: 5"),
                       SearchEngineError::Kind::RegexBuild,
                       "Failed to build regex engine: Match start offset exceeds u32 range: 5"},
        RegexErrorCase{"PackedLiteral", SearchEngineError::invalid_packed_result(EngineKind::Literal, 7),
                       SearchEngineError::Kind::InvalidPackedResult,
                       "literal returned an invalid packed search result with length 7"},
        RegexErrorCase{"PackedRegex", SearchEngineError::invalid_packed_result(EngineKind::Regex, 4),
                       SearchEngineError::Kind::InvalidPackedResult,
                       "regex returned an invalid packed search result with length 4"},
        RegexErrorCase{"Utf8Span", SearchEngineError::invalid_utf8_span(4294967296, 3),
                       SearchEngineError::Kind::InvalidUtf8Span, "Invalid UTF-8 span: 4294967296..3"},
        RegexErrorCase{"MissingArtifact", SearchEngineError::missing_regex_artifact(2),
                       SearchEngineError::Kind::MissingRegexArtifact, "Missing prepared regex artifact at index 2"},
        RegexErrorCase{"PrefilterCursor", SearchEngineError::aho_artifact_pattern_count(2, 10, 12),
                       SearchEngineError::Kind::AhoArtifactPatternCount,
                       "Prepared Aho artifact 2 has 10 patterns, expected 12"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing prefilter builder's error comes back from the engine build as it was raised.
std::expected<RegexEngine, SearchEngineError> build_with_failing_prefilter(SearchEngineError raised) {
  const LiteralPrefilterBuilder failing = [raised](std::vector<std::string>, bool)
      -> std::expected<LiteralMatcher, SearchEngineError> { return std::unexpected(raised); };
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_literals = {"abc"};
  po.prefilter_window_bytes = 4;  // positions needed: a literal matcher
  RegexArtifactCursor cursor;
  return build_regex_engine(patterns_of({{"abc", 0}}), {}, po, ArtifactPolicy::Include, failing, cursor);
}

TEST(RegexEngineErrors, PrefilterBuilderErrorComesBackUnchanged) {
  auto built = build_with_failing_prefilter(SearchEngineError::missing_aho_artifact(3));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), SearchEngineError::Kind::MissingAhoArtifact);
  EXPECT_EQ(built.error().message(), "Missing prepared Aho artifact at index 3");
}

TEST(RegexEngineErrors, PrefilterBuilderLiteralErrorKeepsItsText) {
  auto built = build_with_failing_prefilter(SearchEngineError::literal_build("cursor refused"));
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error().kind(), SearchEngineError::Kind::LiteralBuild);
  EXPECT_EQ(built.error().text(), "cursor refused");
}

// ---------------------------------------------------------------- parallel

TEST(RegexEngineWeight, BuildWeightAndNeverZero) {
  const SearchEngine e = compiled({{"a", 0}, {"b", 1}});
  EXPECT_EQ(engine_weight(e), std::get<RegexEngine>(e).weight);
  EXPECT_EQ(engine_weight(e), 2u * (4u + 1u));
  EXPECT_EQ(engine_weight(SearchEngine{RegexEngine{}}), 1u);
}

TEST(EnginePending, OnlyUncompiledLazyRegexSets) {
  EXPECT_FALSE(engine_pending(literal({"a"}, {})));
  EXPECT_FALSE(engine_pending(compiled({{"a", 0}})));
  EXPECT_FALSE(engine_pending(SearchEngine{RegexEngine{}}));
  const SearchEngine e = lazy({"a", 0});
  EXPECT_TRUE(engine_pending(e));
  ASSERT_TRUE(get_or_build_regex_set(std::get<RegexEngine>(e)).has_value());
  EXPECT_FALSE(engine_pending(e));
}

TEST(LazyCompileWorkerCount, OnlyForFourPendingAndTwoProcessors) {
  EXPECT_EQ(lazy_compile_worker_count(3, 64), std::nullopt);
  EXPECT_EQ(lazy_compile_worker_count(4, 8), 4u);
  EXPECT_EQ(lazy_compile_worker_count(9, 3), 3u);
  EXPECT_EQ(lazy_compile_worker_count(4, 1), std::nullopt);
  EXPECT_EQ(lazy_compile_worker_count(4, 0), std::nullopt);
  EXPECT_EQ(lazy_compile_worker_count(4, std::nullopt), std::nullopt);
}

// Literal, split literal, fuzzy, compiled regex and lazy regex engines; the
// last lazy one never passes its prefilter.
std::vector<SearchEngine> mixed_engines() {
  std::vector<SearchEngine> v;
  v.push_back(literal({"anna", "otto"}, {}));
  v.push_back(compiled({{"\\d{3} \\d{4}", 10, "PHONE"}, {"[A-Z][a-z]+ Berg", 11}}));
  v.push_back(lazy({"Otto [a-z]+", 20, "PERSON"}, {"Otto"}));
  v.push_back(split({{"köln"}, {"berlin", "berg"}}));
  v.push_back(lazy({"in [A-Z][a-zö]+", 21}, {"Köln"}, 6));
  v.push_back(fuzzy("Koeln", 1, {77}));
  v.push_back(lazy({"[A-Z][a-z]+ smiled", 22}, {}, std::nullopt, "smile"));
  v.push_back(lazy({"Tel \\d+", 23}));
  v.push_back(lazy({"zzz\\d", 24}, {"zzzq"}));
  return v;
}

EngineMatches sequential(const std::vector<SearchEngine>& es, std::string_view text) {
  EngineMatches all;
  for (const auto& e : es) {
    auto r = search_engine(e, text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (r) all.insert(all.end(), r->begin(), r->end());
  }
  return all;
}

TEST(SearchEnginesParallel, MixedEnginesEqualSequentialSearchOnEveryPath) {
  for (std::size_t bytes : {std::size_t{200}, std::size_t{32767}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    // The matches point into the reference engines' labels: they live as long.
    const std::vector<SearchEngine> reference = mixed_engines();
    const EngineMatches want = sequential(reference, text);
    ASSERT_FALSE(want.empty());
    for (bool warm : {false, true}) {
      const std::vector<SearchEngine> es = mixed_engines();  // fresh lazy cells
      auto got = search_engines_parallel(es, text, warm);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, want) << bytes << (warm ? " warm" : " cold");
      EXPECT_TRUE(pending(es[8])) << "a rejecting prefilter must leave the set uncompiled";
      EXPECT_FALSE(pending(es[2]));
    }
  }
}

// Regex engines of one pattern, some written alike: engine 2 repeats 0 and
// engine 4 repeats 3 (another number, a label); engine 5 holds two patterns.
std::vector<SearchEngine> engines_with_repeats() {
  std::vector<SearchEngine> v;
  v.push_back(compiled({{"\\d{3} \\d{4}", 10}}));
  v.push_back(literal({"anna", "otto"}, {}));
  v.push_back(compiled({{"\\d{3} \\d{4}", 11, "PHONE"}}));
  v.push_back(lazy({"Otto [a-z]+", 20}, {"Otto"}));
  v.push_back(lazy({"Otto [a-z]+", 21, "PERSON"}, {"Otto"}));
  v.push_back(compiled({{"\\d{3} \\d{4}", 12}, {"[A-Z][a-z]+ Berg", 13}}));
  return v;
}

// An engine that repeats an earlier one reports that one's matches under
// its own number and label, in its own place, on every path; a list of
// repeats that does not fit the engines is not used at all.
TEST(SearchEnginesParallel, RepeatedEnginesGiveWhatTheirOwnSearchGives) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> same;
  };
  const Case cases[] = {
      {"repeats", {0, 1, 0, 3, 3, 5}},
      {"none", {}},
      {"too short", {0, 1, 0}},
      {"an engine repeating a later one", {2, 1, 2, 3, 4, 5}},
      {"a literal engine as a repeat", {0, 0, 2, 3, 4, 5}},
      {"an engine of two patterns as a repeat", {0, 1, 2, 3, 4, 0}},
      {"a repeat of a repeat", {0, 1, 0, 3, 2, 5}},
  };
  for (std::size_t bytes : {std::size_t{200}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    const std::vector<SearchEngine> reference = engines_with_repeats();
    const EngineMatches want = sequential(reference, text);
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const EngineMatch& m) { return m.pattern == 11; }));
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const EngineMatch& m) { return m.pattern == 21; }));
    for (const Case& c : cases) {
      for (bool warm : {false, true}) {
        const std::vector<SearchEngine> es = engines_with_repeats();
        auto got = search_engines_parallel(es, text, warm, MatchFields::All, c.same);
        ASSERT_TRUE(got.has_value()) << got.error().message();
        EXPECT_EQ(*got, want) << c.name << ' ' << bytes << (warm ? " warm" : " cold");
      }
    }
  }
}

// Only a regex engine of one pattern may repeat another: its pattern
// number is what the repeats are found by.
TEST(SingleRegexPattern, OnlyRegexEnginesOfOnePattern) {
  const std::vector<SearchEngine> es = engines_with_repeats();
  const std::optional<std::uint32_t> want[] = {10, std::nullopt, 11, 20, 21, std::nullopt};
  for (std::size_t i = 0; i < es.size(); ++i) EXPECT_EQ(single_regex_pattern(es[i]), want[i]) << i;
}

// The facts handed to set searches: the caller's when given, found once
// for two searches or more, none for one (it finds its own).
TEST(SharedTextFacts, GivenFoundForSeveralOrLeftToOne) {
  const std::string text = "Dvořák 123";
  const auto given = vk::regex_set::TextFacts::of(text);
  for (std::size_t sets : {0u, 1u, 2u, 5u}) {
    std::optional<vk::regex_set::TextFacts> own;
    EXPECT_EQ(shared_text_facts(text, sets, &given, own), &given) << sets;
    EXPECT_FALSE(own.has_value()) << sets;
    const vk::regex_set::TextFacts* found = shared_text_facts(text, sets, nullptr, own);
    if (sets < 2) {
      EXPECT_EQ(found, nullptr) << sets;
      continue;
    }
    ASSERT_TRUE(own.has_value()) << sets;
    EXPECT_EQ(found, &*own) << sets;
    EXPECT_EQ(found->size(), text.size());
    EXPECT_FALSE(found->ascii());
    EXPECT_TRUE(found->valid_utf8());
  }
}

// A warm search takes a repeat on trust: the repeating engine is not
// searched (here it would find other spans), its place holds the first
// engine's matches.
TEST(SearchEnginesParallel, WarmSearchDoesNotRunARepeatingEngine) {
  for (std::size_t bytes : {std::size_t{200}, std::size_t{40000}}) {
    const std::string text = text_of(bytes);
    std::vector<SearchEngine> es;
    es.push_back(compiled({{"Otto [a-z]+", 20}}));
    es.push_back(compiled({{"Tel \\d+", 21}}));
    es.push_back(compiled({{"Berg", 22}}));
    es.push_back(compiled({{"Anna", 23}}));
    std::vector<SearchEngine> alike;
    alike.push_back(compiled({{"Otto [a-z]+", 20}}));
    alike.push_back(compiled({{"Otto [a-z]+", 21}}));
    alike.push_back(compiled({{"Berg", 22}}));
    alike.push_back(compiled({{"Anna", 23}}));
    const std::vector<std::uint32_t> same = {0, 0, 2, 3};
    auto got = search_engines_parallel(es, text, true, MatchFields::Numbers, same);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, sequential(alike, text)) << bytes;
  }
}

TEST(SearchEnginesParallel, ColdGroupWithARejectingPrefilterKeepsTheOtherMatches) {
  std::vector<SearchEngine> es;
  es.push_back(literal({"anna"}, {}));
  es.push_back(lazy({"zzz", 1}, {"zzz"}));
  es.push_back(compiled({{"Otto", 5}}));
  auto got = search_engines_parallel(es, "Anna and Otto", false);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (EngineMatches{match(0, 0, 4), match(5, 9, 13)}));
  EXPECT_TRUE(pending(es[1]));
}

// Enough admitted lazy engines to compile them on workers (where the machine
// has the processors), with compile failures among them.
std::vector<SearchEngine> many_lazy(bool with_failures) {
  std::vector<SearchEngine> v;
  v.push_back(literal({"berlin"}, {}));
  v.push_back(lazy({"Anna \\w+", 1}));
  v.push_back(lazy({with_failures ? "(" : "Otto", 2}));
  v.push_back(literal({"köln"}, {}));
  v.push_back(lazy({"\\d{4}", 3}, {"Tel"}));
  v.push_back(lazy({with_failures ? "[" : "smiled", 4}));
  v.push_back(lazy({"Berlin \\w+", 5}));
  return v;
}

TEST(SearchEnginesParallel, ManyPendingEnginesCompiledTogetherKeepEngineOrder) {
  const std::string text = text_of(3000);
  // The matches point into the reference engines' labels: they live as long.
  const std::vector<SearchEngine> reference = many_lazy(false);
  const EngineMatches want = sequential(reference, text);
  const std::vector<SearchEngine> es = many_lazy(false);
  auto got = search_engines_parallel(es, text, false);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, want);
  for (std::size_t i : {1, 2, 4, 5, 6}) EXPECT_FALSE(pending(es[i])) << i;
}

TEST(SearchEnginesParallel, EarliestCompileFailureWinsOnEveryPath) {
  const std::string want = "Failed to build regex engine: " + compile_error_of("(");
  for (std::size_t bytes : {std::size_t{3000}, std::size_t{40000}}) {
    for (bool warm : {false, true}) {
      const std::vector<SearchEngine> es = many_lazy(true);
      auto got = search_engines_parallel(es, text_of(bytes), warm);
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), want) << bytes << warm;
    }
  }
}

// Random engine lists (literal, compiled and lazy regex engines with
// prefilters that may or may not occur) give the sequential result on every
// path, and the same numbers when asked for them alone; lazy sets whose
// prefilters reject the text stay uncompiled.
TEST(SearchEnginesParallel, RandomListsAgreeWithSequentialSearch) {
  std::mt19937 rng(5);
  const std::vector<std::string> words{"Anna", "Otto", "Köln", "Tel", "zzz", "smiled", "Berg"};
  const std::vector<std::string> regexes{"[A-Z][a-z]+", "\\d+", "Otto \\w+", "K\\w+", "zzz", "(?<=Tel )\\d+",
                                         "[a-z]+ed\\b"};
  const auto build = [&](std::uint32_t seed) {
    std::mt19937 r(seed);
    std::vector<SearchEngine> es;
    for (std::size_t i = 0, n = 1 + r() % 8; i < n; ++i) {
      const std::string& word = words[r() % words.size()];
      const std::string& regex = regexes[r() % regexes.size()];
      const std::uint32_t value = static_cast<std::uint32_t>(i);
      switch (r() % 5) {
        case 0: es.push_back(literal({word}, {})); break;
        case 1: es.push_back(compiled({{regex, value, "ROW"}})); break;
        case 2: es.push_back(lazy({regex, value, "LAZY"})); break;
        case 3: es.push_back(lazy({regex, value}, {word})); break;
        default: es.push_back(lazy({regex, value}, {word}, 1 + r() % 12)); break;
      }
    }
    return es;
  };
  for (int round = 0; round < 60; ++round) {
    const std::uint32_t seed = rng();
    const std::string text = text_of(round % 10 == 0 ? 33000 : 1 + rng() % 400);
    // The matches point into the reference engines' labels: they live as long.
    const std::vector<SearchEngine> reference = build(seed);
    const EngineMatches want = sequential(reference, text);
    for (bool warm : {false, true}) {
      const std::vector<SearchEngine> es = build(seed);
      auto got = search_engines_parallel(es, text, warm);
      ASSERT_TRUE(got.has_value()) << got.error().message();
      ASSERT_EQ(*got, want) << "round " << round << (warm ? " warm" : " cold");
      for (const SearchEngine& e : es) {
        const auto* regex = std::get_if<RegexEngine>(&e);
        if (regex == nullptr || !regex->lazy() || !regex->prefilter) continue;
        // A text the prefilter turns away leaves the set uncompiled; one it
        // admits compiles the set, unless the window screen cleared it.
        const bool admitted = *prefilter_is_match(*regex->prefilter, text);
        if (!admitted || !regex->has_window_screen()) EXPECT_EQ(regex->pending(), !admitted) << "round " << round;
      }
      // Asked for the numbers alone: the same matches without label.
      EngineMatches numbers = want;
      for (EngineMatch& m : numbers) m.label = nullptr;
      const std::vector<SearchEngine> fresh = build(seed);
      auto bare = search_engines_parallel(fresh, text, warm, MatchFields::Numbers);
      ASSERT_TRUE(bare.has_value()) << bare.error().message();
      ASSERT_EQ(*bare, numbers) << "round " << round << (warm ? " warm" : " cold");
    }
  }
}

TEST(SearchEnginesParallel, ErrorBeforeTheFirstDeferralIsReturnedAtOnce) {
  std::vector<SearchEngine> es;
  es.push_back(fuzzy("anna", 0, {}));  // fails: pattern 0 has no value
  es.push_back(lazy({"(", 0}));        // would fail too, but is never compiled
  auto got = search_engines_parallel(es, "anna", false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "Pattern index is not addressable: 0");
  EXPECT_TRUE(pending(es[1]));
}

TEST(SearchEnginesParallel, ErrorAfterADeferralWaitsForEngineOrder) {
  std::vector<SearchEngine> es;
  es.push_back(lazy({"anna", 0}));     // deferred, compiles fine
  es.push_back(fuzzy("anna", 0, {}));  // fails
  es.push_back(lazy({"(", 0}));        // fails later in engine order
  auto got = search_engines_parallel(es, "anna", false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "Pattern index is not addressable: 0");
}

TEST(EngineWorkers, CompileBinReportsEveryEngine) {
  const std::vector<SearchEngine> es = many_lazy(true);
  const std::vector<std::size_t> bin{5, 0, 1, 2};
  auto results = compile_engine_bin(es, bin);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].first, 5u);
  ASSERT_FALSE(results[0].second.has_value());
  EXPECT_EQ(results[0].second.error().message(), "Failed to build regex engine: " + compile_error_of("["));
  EXPECT_TRUE(results[1].second.has_value());
  EXPECT_TRUE(results[2].second.has_value());
  EXPECT_FALSE(pending(es[1]));
  EXPECT_FALSE(results[3].second.has_value());
}

TEST(EngineWorkers, WarmUpCompilesUntilTheFirstFailure) {
  const std::vector<SearchEngine> es = many_lazy(true);
  const std::vector<std::size_t> bin{0, 1, 2, 4};
  auto r = warm_engine_bin(es, bin);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Failed to build regex engine: " + compile_error_of("("));
  EXPECT_FALSE(pending(es[1]));
  EXPECT_TRUE(pending(es[4]));  // after the failure: untouched

  const std::vector<SearchEngine> good = many_lazy(false);
  const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(warm_engine_bin(good, all).has_value());
  for (std::size_t i : {1, 2, 4, 5, 6}) EXPECT_FALSE(pending(good[i])) << i;
}

// ---------------------------------------------------------------- records

TEST(RegexEngineRecords, PatternFieldsAndKind) {
  const auto r = describe_engine(compiled({{"a", 7}, {"b", 3}, {"c", 9}}), 4);
  EXPECT_EQ(r.engine_kind, RecordEngineKind::Regex);
  EXPECT_EQ(r.pattern_count, 3u);
  EXPECT_EQ(r.first_pattern, 7u);
  EXPECT_EQ(r.last_pattern, 9u);
  EXPECT_EQ(r.engine_index, 4u);
  EXPECT_EQ(r.part_index, std::nullopt);
  const auto empty = describe_engine(SearchEngine{RegexEngine{}}, 0);
  EXPECT_EQ(empty.pattern_count, 0u);
  EXPECT_EQ(empty.first_pattern, std::nullopt);
  EXPECT_EQ(empty.last_pattern, std::nullopt);
}

TEST(RegexEngineRecords, MixedListGivesTheSearchMatchesAndOneRecordPerEngine) {
  const std::string text = text_of(2000);
  // The matches point into the reference engines' labels: they live as long.
  const std::vector<SearchEngine> reference = mixed_engines();
  const EngineMatches want = sequential(reference, text);
  const std::vector<SearchEngine> es = mixed_engines();
  auto r = search_engines_with_records(es, text);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->first, want);
  // One record per engine, two for the split literal engine's parts.
  ASSERT_EQ(r->second.size(), es.size() + 1);
  const std::vector<RecordEngineKind> kinds{
      RecordEngineKind::Literal,          RecordEngineKind::Regex, RecordEngineKind::Regex,
      RecordEngineKind::SplitLiteralPart, RecordEngineKind::SplitLiteralPart, RecordEngineKind::Regex,
      RecordEngineKind::Fuzzy,            RecordEngineKind::Regex, RecordEngineKind::Regex,
      RecordEngineKind::Regex};
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(r->second[i].engine_kind, kinds[i]) << i;
  const EngineSearchRecord& lazy_otto = r->second[2];
  EXPECT_EQ(lazy_otto.engine_index, 2u);
  EXPECT_EQ(lazy_otto.first_pattern, 20u);
  EXPECT_EQ(lazy_otto.match_count, search(es[2], text).size());
  EXPECT_GT(lazy_otto.match_count, 0u);
  EXPECT_EQ(r->second.back().match_count, 0u);  // the rejecting prefilter
}

TEST(RegexEngineRecords, RegexErrorIsReturned) {
  std::vector<SearchEngine> es;
  es.push_back(literal({"anna"}, {}));
  es.push_back(lazy({"(", 0}));
  auto r = search_engines_with_records(es, "anna");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Failed to build regex engine: " + compile_error_of("("));
}

}  // namespace
}  // namespace vk::search
