// The regex engine's artifact cursor: collect then load searches as a plain
// build does, a lazy engine keeps its container and loads it on first use,
// and concurrent first use loads one visible set.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vk/search/regex_artifact.hpp"
#include "vk/search/regex_engine.hpp"

namespace vk::search {
namespace {

using vk::regex_set::kRegexArtifactMagic;

// Digit runs of several lengths, words that contain "foo", characters beyond ASCII and an empty
// text, so that the patterns of plain_list() meet both matches and near misses.
const std::vector<std::string> kTexts = {
    "Call 0301 555 1234 or 2024-05-17; IBAN DE44 5001 0517 5407 3249 31.",
    "foobar foo bar_foo Foo 12ab ab12 abab aa", "straße STRASSE café über x1y2 1999 19999", "", "a"};

// Builds a container directly from patterns, without an engine. On failure the expectation has
// already reported the error, and an empty string is returned.
std::string container(const std::vector<std::string>& patterns) {
  auto bytes = vk::regex_set::build_regex_set_with_artifact(patterns, false, true);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : std::string();
}

RegexEnginePattern pattern(std::string text, std::uint32_t value) { return {std::move(text), value, {}, 0, 0}; }

// In "foobar foo bar_foo Foo" the second pattern matches the second word alone, since an
// underscore counts as a word character. The third takes the 12 of "12ab" but not that of "1234".
std::vector<RegexEnginePattern> plain_list() {
  return {pattern("\\d{4}", 0), pattern("\\bfoo\\b", 1), pattern("(?<!\\d)12(?!\\d)", 2)};
}

// Joins the triples of pattern, start and end for all texts. Offsets begin again at 0 with each
// text, so results compare only when made from the same texts in the same order.
PackedSearchResult search_all(const RegexEngine& e) {
  PackedSearchResult all;
  for (const std::string& t : kTexts) {
    auto r = regex_engine_search(e, t);
    EXPECT_TRUE(r.has_value());
    if (r) all.insert(all.end(), r->begin(), r->end());
  }
  return all;
}

TEST(RegexArtifactCursor, CollectThenLoadSearchesAlike) {
  for (ArtifactPolicy policy : {ArtifactPolicy::Include, ArtifactPolicy::Omit}) {
    std::vector<std::string> collected;
    RegexArtifactCursor collect{ArtifactMode::Collect, &collected, {}, 0};
    auto built = build_regex_engine(plain_list(), RegexOptions{}, std::nullopt, policy,
                                    direct_literal_prefilter_builder(), collect);
    ASSERT_TRUE(built) << built.error().message();
    ASSERT_EQ(collected.size(), 1u);
    // Omit still appends an entry, an empty one, so that a later load finds one entry per set and
    // its positions stay in step.
    EXPECT_EQ(collected[0].empty(), policy == ArtifactPolicy::Omit);
    if (policy == ArtifactPolicy::Include) EXPECT_TRUE(collected[0].starts_with(kRegexArtifactMagic));

    RegexArtifactCursor load{ArtifactMode::Load, nullptr, collected, 0};
    auto loaded = build_regex_engine(plain_list(), RegexOptions{}, std::nullopt, policy,
                                     direct_literal_prefilter_builder(), load);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // The load cursor moves past its entry under both policies, including the empty one, for which
    // the set is compiled from the patterns.
    EXPECT_EQ(load.next, 1u);
    RegexArtifactCursor none;
    auto plain = build_regex_engine(plain_list(), RegexOptions{}, std::nullopt, policy,
                                    direct_literal_prefilter_builder(), none);
    EXPECT_EQ(search_all(*loaded), search_all(*plain));
    EXPECT_EQ(search_all(*built), search_all(*plain));
  }
}

TEST(RegexArtifactCursor, LazyEngineKeepsItsContainerAndLoadsOnFirstUse) {
  RegexPatternOptions po;
  po.lazy = true;
  po.prefilter_regex = "\\d";
  std::vector<std::string> collected;
  RegexArtifactCursor collect{ArtifactMode::Collect, &collected, {}, 0};
  auto built = build_regex_engine({pattern("\\d{4}-\\d{2}", 0)}, RegexOptions{}, po, ArtifactPolicy::Include,
                                  direct_literal_prefilter_builder(), collect);
  ASSERT_TRUE(built) << built.error().message();
  ASSERT_EQ(collected.size(), 2u);  // the prefilter regex, then the lazy set
  ASSERT_TRUE(built->lazy_artifact().has_value());
  // The container the engine keeps is the same one that was collected for its slot.
  EXPECT_EQ(*built->lazy_artifact(), collected[1]);

  RegexArtifactCursor load{ArtifactMode::Load, nullptr, collected, 0};
  auto loaded = build_regex_engine({pattern("\\d{4}-\\d{2}", 0)}, RegexOptions{}, po, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), load);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_TRUE(loaded->pending());
  ASSERT_TRUE(get_or_build_regex_set(*loaded).has_value());
  EXPECT_FALSE(loaded->pending());
  // Pattern 0 matches "2024-05", bytes 3 to 10; the digits also let the text through the prefilter
  // regex.
  EXPECT_EQ(*regex_engine_search(*loaded, "on 2024-05-17"), (PackedSearchResult{0, 3, 10}));

  // A lazy container for other texts fails on use, every time, and is never repaired.
  const std::vector<std::string> wrong = {collected[0], container({"other"})};
  // The prefilter's entry is the right one, so the build succeeds and the mismatch in the lazy
  // entry shows only at the first search.
  RegexArtifactCursor load_wrong{ArtifactMode::Load, nullptr, wrong, 0};
  auto bad = build_regex_engine({pattern("\\d{4}-\\d{2}", 0)}, RegexOptions{}, po, ArtifactPolicy::Include,
                                direct_literal_prefilter_builder(), load_wrong);
  ASSERT_TRUE(bad);
  // The second round shows that a failed load is neither remembered as a usable set nor replaced
  // by compiling the patterns.
  for (int i = 0; i < 2; ++i) {
    auto r = regex_engine_search(*bad, "on 2024-05-17");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Failed to build regex engine: Prepared regex artifact mismatch");
  }
}

TEST(RegexArtifactCursor, ConcurrentFirstUseLoadsOneVisibleSet) {
  RegexPatternOptions po;
  po.lazy = true;
  // There is no prefilter regex here, so the lazy set takes the first and only slot.
  const std::vector<std::string> supplied = {container({"\\d{4}-\\d{2}"})};
  RegexArtifactCursor load{ArtifactMode::Load, nullptr, supplied, 0};
  auto engine = build_regex_engine({pattern("\\d{4}-\\d{2}", 0)}, RegexOptions{}, po, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), load);
  ASSERT_TRUE(engine) << engine.error().message();
  std::vector<const CompiledRegexSet*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = get_or_build_regex_set(*engine).value_or(nullptr); });
  for (auto& t : threads) t.join();
  // If all eight loads failed, the pointers would be equal too; this check rules that out before
  // they are compared.
  ASSERT_NE(seen[0], nullptr);
  for (const CompiledRegexSet* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(*regex_engine_search(*engine, "on 2024-05-17"), (PackedSearchResult{0, 3, 10}));
}

}  // namespace
}  // namespace vk::search
