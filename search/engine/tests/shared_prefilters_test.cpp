// Literal prefilters answered by one shared walk per case mode: every answer
// is what the engine's own matcher finds (its hits in its own order, which
// decides the windows), and a search given the answers finds what the
// engines find alone.
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/parallel.hpp>
#include <vk/search/shared_prefilters.hpp>

namespace vk::search {

// Defined with the engine tests of the same binary.
void PrintTo(const EngineMatch& m, std::ostream* os);

namespace {

// One engine of the list: a lazy regex row with literal prefilter options.
struct Row {
  std::string pattern;
  std::vector<std::string> needles;
  bool case_insensitive = false;
  std::optional<std::uint32_t> window;
};

SearchEngine engine_of(const Row& row, std::uint32_t value) {
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_literals = row.needles;
  po.prefilter_case_insensitive = row.case_insensitive;
  po.prefilter_window_bytes = row.window;
  RegexEnginePattern p;
  p.text = row.pattern;
  p.value = value;
  p.cost = 1;
  RegexArtifactCursor cursor;
  auto e = build_regex_engine({p}, {}, std::move(po), ArtifactPolicy::Include, direct_literal_prefilter_builder(),
                              cursor);
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().message());
  return std::move(*e);
}

std::vector<SearchEngine> engines_of(const std::vector<Row>& rows) {
  std::vector<SearchEngine> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(engine_of(rows[i], static_cast<std::uint32_t>(i)));
  return out;
}

// Rows whose needles overlap (keys that are suffixes and prefixes of one
// another or lie inside one another, so that a later hit may start
// earlier; keys shared by rows; keys that fold alike), windows that merge,
// non-ASCII case folds (ß, the Kelvin sign, dotted capital I, final sigma),
// and rows the shared walks leave alone.
const std::vector<Row> kRows = {
    // Case-insensitive, windowed.
    {"[\\p{L}]+", {"straße", "Ärzte", "İl", "σοφίας", "\u212Aelvin"}, true, 4},
    {"\\p{Lu}\\p{Ll}*", {"STRASSE", "ärzte", "ß", "kelvin"}, true, 2},
    {"\\d+|[a-z]+", {"tel", "telefon", "fon", "ele"}, true, 0},
    // Case-insensitive without windows: a matcher over more than four needles.
    {"[a-z]+ \\d", {"tel", "fax", "phone", "ON", "nummer"}, true, std::nullopt},
    // Case-sensitive, windowed.
    {"[A-Za-z]+ ", {"A ", "a ", "an ", "n ", "and ", "nd"}, false, 3},
    {"\\w+", {"en ", "den ", "n "}, false, 8},
    {"d\\w", {"dne"}, false, 1},
    // Case-sensitive without windows.
    {"https?:[^ ]*", {"http:", "https:", "ttp", "//", "www."}, false, std::nullopt},
    // Left to themselves: a single literal, a short needle list, no prefilter.
    {"Köln|K", {"K"}, false, std::nullopt},
    {"[a-z]+", {"am", "pm"}, true, std::nullopt},
    {"\\d{2}", {}, false, std::nullopt},
};

// The answer the engine's own prefilter gives.
std::optional<PrefilterAnswer> own_answer(const SearchEngine& engine, std::string_view text) {
  const auto& regex = std::get<RegexEngine>(engine);
  if (!regex.prefilter) return std::nullopt;
  const auto* m = std::get_if<MatcherPrefilter>(&*regex.prefilter);
  if (m == nullptr) return std::nullopt;
  PrefilterAnswer a;
  a.admits = *prefilter_is_match(*regex.prefilter, text);
  if (regex.prefilter_window_bytes) {
    auto packed = literal_find(m->matcher, text);
    EXPECT_TRUE(packed.has_value());
    for (std::size_t i = 0; i + 2 < packed->size(); i += 3) a.hits.emplace_back((*packed)[i + 1], (*packed)[i + 2]);
  }
  return a;
}

void expect_answers_agree(const std::vector<SearchEngine>& engines, const SharedPrefilters& shared,
                          std::string_view text) {
  const auto facts = vk::regex_set::TextFacts::of(text);
  for (const TextFold* fold : {static_cast<const TextFold*>(nullptr), facts.fold()}) {
    auto answers = shared.answer(text, fold);
    ASSERT_TRUE(answers.has_value()) << answers.error().message();
    ASSERT_EQ(answers->size(), engines.size());
    for (std::size_t e = 0; e < engines.size(); ++e) {
      if (!(*answers)[e]) continue;  // the engine runs its own prefilter
      const auto own = own_answer(engines[e], text);
      ASSERT_TRUE(own.has_value()) << "engine " << e;
      EXPECT_EQ((*answers)[e]->admits, own->admits) << "engine " << e << " text " << text;
      EXPECT_EQ((*answers)[e]->hits, own->hits) << "engine " << e << " text " << text;
    }
  }
}

void expect_searches_agree(const std::vector<SearchEngine>& engines, const SharedPrefilters& shared,
                           std::string_view text) {
  auto answers = shared.answer(text, nullptr);
  ASSERT_TRUE(answers.has_value());
  for (const bool warm : {false, true}) {
    auto alone = search_engines_parallel(engines, text, warm);
    auto given = search_engines_parallel(engines, text, warm, MatchFields::All, {}, nullptr, &*answers);
    ASSERT_TRUE(alone.has_value() && given.has_value());
    EXPECT_EQ(*given, *alone) << "warm " << warm << " text " << text;
  }
}

// Texts cut from the needles in other cases, with letters, spaces, line
// ends, characters whose folds change length, and an ill-formed byte.
std::string random_text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "straße", "STRASSE", "Strasse", "ÄRZTE", "ärzte", "İL", "il", "ΣΟΦΊΑΣ", "σοφίας", "\u212AELVIN", "Kelvin",
      "ẞ", "ss", "tel", "TEL", "telefon", "Fon", "on", "fax", "A ", "a ", "an ", "n ", "en ", "den ", "dne", "d",
      "http://x", "https:", "www.", "//", "K", "Köln", "am", "12", " ", "\n", "x", "é", "\xff", "ODDÍL", "oddil", "and ", "TELEFON",
      "vložka", "VLOŽKA"};
  std::string t;
  const std::size_t n = rng() % 24;
  for (std::size_t i = 0; i < n; ++i) t += pieces[rng() % pieces.size()];
  return t;
}

// Answers and searches agree on the fixed texts and on `rounds` random ones.
void expect_agree_on_texts(const std::vector<SearchEngine>& engines, const SharedPrefilters& shared,
                           const std::vector<std::string>& fixed, std::mt19937& rng, int rounds) {
  for (const std::string& text : fixed) {
    expect_answers_agree(engines, shared, text);
    expect_searches_agree(engines, shared, text);
  }
  for (int round = 0; round < rounds; ++round) {
    const std::string text = random_text(rng);
    expect_answers_agree(engines, shared, text);
    expect_searches_agree(engines, shared, text);
  }
}

TEST(SharedPrefilters, AnswersAndSearchesAgreeWithEachEngineAlone) {
  const std::vector<SearchEngine> engines = engines_of(kRows);
  auto shared = SharedPrefilters::of(engines);
  ASSERT_TRUE(shared.has_value() && *shared != nullptr);
  // Every matcher prefilter is answered, the others are not.
  auto answered = (*shared)->answer("", nullptr);
  ASSERT_TRUE(answered.has_value());
  for (std::size_t e = 0; e < engines.size(); ++e) EXPECT_EQ((*answered)[e].has_value(), e < 8) << "engine " << e;

  // Hits at the text's start and end, windows that merge or stay apart,
  // a text that is one needle, folds that change a character's length.
  const std::vector<std::string> fixed = {
      "",
      "tel",
      "STRASSE",
      "telefon at the start, and at the end telefon",
      "an an an a n den en dne",
      "A x                      a ",
      "\u212Aelvin ẞ straße İl σοφίας ärzte",
      "https://a www.b http:",
      "nothing to see",
  };
  std::mt19937 rng(48);
  expect_agree_on_texts(engines, **shared, fixed, rng, 400);
  // Texts long enough for the engines to be searched on worker threads,
  // each worker reading the answers of the engines in its bin.
  for (int round = 0; round < 3; ++round) {
    std::string text;
    while (text.size() <= kParallelTextBytes) text += random_text(rng);
    expect_answers_agree(engines, **shared, text);
    expect_searches_agree(engines, **shared, text);
  }
}

// A walk whose engines want no hits ends once all of them are let through:
// the answers stay each engine's own whether the needles that admit them
// come early, late, at the text's end or not at all, while the other case
// mode's windowed engines still get every hit.
TEST(SharedPrefilters, WalkWithoutWindowsEndsOnceEveryEngineIsAdmitted) {
  const std::vector<Row> rows = {
      {"[a-z]+ \\d", {"tel", "fax", "phone", "nummer", "ON"}, true, std::nullopt},
      {"\\d+", {"telefon", "straße", "ärzte", "no.", "il"}, true, std::nullopt},
      {"[A-Za-z]+ ", {"A ", "a ", "an ", "n ", "and "}, false, 3},
      {"\\w+", {"en ", "den ", "n ", "dne", "www."}, false, 8},
  };
  const std::vector<SearchEngine> engines = engines_of(rows);
  auto shared = SharedPrefilters::of(engines);
  ASSERT_TRUE(shared.has_value() && *shared != nullptr);
  const std::vector<std::string> fixed = {
      "", "tel", "TEL STRASSE and then much more an en den", "an en den n a A fax", "nothing here at all",
      "fax fax fax fax telefon", "an den TELEFON", "an den Fax", "ÄRZTE İL phone n ", "tel\xff"};
  std::mt19937 rng(49);
  expect_agree_on_texts(engines, **shared, fixed, rng, 300);
}

TEST(SharedPrefilters, OnlyCaseModesWithTwoEnginesShareAWalk) {
  // One matcher prefilter per case mode: nothing to share.
  const std::vector<SearchEngine> apart = engines_of({kRows[0], kRows[4], kRows[8]});
  auto none = SharedPrefilters::of(apart);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, nullptr);

  // Two case-sensitive ones share; the case-insensitive one keeps its own.
  const std::vector<SearchEngine> two = engines_of({kRows[0], kRows[4], kRows[5]});
  auto some = SharedPrefilters::of(two);
  ASSERT_TRUE(some.has_value() && *some != nullptr);
  auto answers = (*some)->answer("an den", nullptr);
  ASSERT_TRUE(answers.has_value());
  EXPECT_FALSE((*answers)[0].has_value());
  EXPECT_TRUE((*answers)[1].has_value() && (*answers)[2].has_value());
  expect_answers_agree(two, **some, "an den straße");
}

TEST(SharedPrefilters, RejectingAnswerLeavesTheLazySetAloneAndAWrongLengthIsNotRead) {
  const std::vector<SearchEngine> engines = engines_of({kRows[4], kRows[5]});
  auto shared = SharedPrefilters::of(engines);
  ASSERT_TRUE(shared.has_value() && *shared != nullptr);
  const std::string text = "xyz";
  auto answers = (*shared)->answer(text, nullptr);
  ASSERT_TRUE(answers.has_value());
  auto found = search_engines_parallel(engines, text, false, MatchFields::All, {}, nullptr, &*answers);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->empty());
  EXPECT_TRUE(engine_pending(engines[0]) && engine_pending(engines[1]));

  // Answers for another list (here: saying no to a text with hits) are
  // ignored, not read against the wrong engines.
  PrefilterAnswers wrong(3, PrefilterAnswer{});
  auto alone = search_engines_parallel(engines, "an den", true);
  auto given = search_engines_parallel(engines, "an den", true, MatchFields::All, {}, nullptr, &wrong);
  ASSERT_TRUE(alone.has_value() && given.has_value());
  EXPECT_FALSE(alone->empty());
  EXPECT_EQ(*given, *alone);
}

TEST(CaseInsensitiveNeedleList, OnePassForAllNeedlesAnswersAsEachNeedleAlone) {
  // Non-ASCII needles take the mapped search, whose shared pass steps over
  // the characters that start none of the needles; texts past 4 KiB use its
  // skip tables. Each needle alone is the reference.
  const std::vector<std::vector<std::string>> lists = {
      {"oddíl", "vložka"}, {"STRASSE", "straße", "ärzte"}, {"σοφίας", "ΣΟΦΊΑ", "İl", "tel"}, {"Kelvin", "x"}};
  std::mt19937 rng(12);
  for (int round = 0; round < 300; ++round) {
    std::string text = random_text(rng);
    if (round % 3 == 0) {
      std::string filler;
      while (filler.size() < 4200) filler += round % 2 ? "Zürich – Žďár, " : "plain ascii words ";
      text = round % 6 == 0 ? filler + text : text + filler;
    }
    for (const auto& needles : lists) {
      bool any = false;
      for (const std::string& n : needles) any = any || *prefilter_is_match(NeedleListPrefilter{{n}, true}, text);
      EXPECT_EQ(*prefilter_is_match(NeedleListPrefilter{needles, true}, text), any) << text;
    }
  }
}

}  // namespace
}  // namespace vk::search
