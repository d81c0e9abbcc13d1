/*
 * Tests the stages of the fuzzy search one by one and then the whole chain, from preparation
 * through window choice to mapped and filtered results. Tables of named cases cover windows,
 * prepared text and word edges, while the scan is compared with a slow reference on random
 * strings. Expected positions are half-open char ranges, not byte offsets: in prepared chars for
 * FuzzyMatch, in the decoded text for FuzzyResult.
 */
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/fuzzy.hpp>
#include <vk/unicode.hpp>

namespace vk::search {
namespace {

std::vector<char32_t> chars(std::u32string_view s) { return {s.begin(), s.end()}; }

// Runs both stages with the same k and no preparation, so expected ranges index the text literal
// directly.
std::vector<FuzzyMatch> fuzzy_find(std::u32string_view pattern, std::u32string_view text, std::uint8_t k) {
  const auto p = chars(pattern), t = chars(text);
  const auto cands = scan_fuzzy_candidates(p, t, k);
  return fuzzy_find_around_candidates(p, t, cands, k);
}

struct VerifyCase {
  const char* name;
  std::u32string pattern;
  std::u32string text;
  std::uint8_t k;
  std::vector<FuzzyMatch> expect;
};

class FuzzyVerification : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(FuzzyVerification, FindsTheBestWindowPerRun) {
  const VerifyCase& c = GetParam();
  EXPECT_EQ(fuzzy_find(c.pattern, c.text, c.k), c.expect);
}

// In deletion_k1 the window xabd costs 2, over k, so other widths are tried and abd wins with cost
// 1. With k at 2, xabd is accepted at once and abd is not measured; ab, ending at 3, also costs 2
// but its length is further from four.
INSTANTIATE_TEST_SUITE_P(
    Table, FuzzyVerification,
    ::testing::Values(
        // Distance 0: matches never overlap; [1, 3) starts inside [0, 2).
        VerifyCase{"exact_repeats", U"aa", U"aaaa", 0, {{0, 2, 0}, {2, 4, 0}}},
        // Distance 1: candidates ending at 4, 5 and 6 form one run; 5 wins.
        VerifyCase{"one_run", U"abcd", U"xabcdx", 1, {{1, 5, 0}}},
        VerifyCase{"deletion_k1", U"abcd", U"xabd", 1, {{1, 4, 1}}},
        // Distance 2: an m-char window within k is accepted at once and wins by length.
        VerifyCase{"exact_length_wins_k2", U"abcd", U"xabd", 2, {{0, 4, 2}}},
        VerifyCase{"substitution", U"kitten", U"a sitten b", 1, {{2, 8, 1}}},
        VerifyCase{"insertion", U"kitten", U"a kitxten b", 1, {{2, 9, 1}}},
        VerifyCase{"too_far", U"kitten", U"a sittin b", 1, {}},
        VerifyCase{"two_edits", U"kitten", U"a sittin b", 2, {{2, 8, 2}}},
        VerifyCase{"empty_text", U"abc", U"", 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FuzzyEditDistance, ClassicDistances) {
  EXPECT_EQ(fuzzy_edit_distance(chars(U"ab"), chars(U"ba")), 2u);  // a transposition is two edits
  EXPECT_EQ(fuzzy_edit_distance(chars(U"kitten"), chars(U"sitting")), 3u);
  EXPECT_EQ(fuzzy_edit_distance(chars(U""), chars(U"abc")), 3u);
  EXPECT_EQ(fuzzy_edit_distance(chars(U"abc"), chars(U"")), 3u);
}

// Reference: the smallest distance of the pattern and any substring ending at j.
std::size_t best_ending_at(const std::vector<char32_t>& p, const std::vector<char32_t>& t, std::size_t j) {
  std::size_t best = p.size();
  for (std::size_t s = 0; s <= j; ++s)
    best = std::min(best, fuzzy_edit_distance(p, std::span<const char32_t>(t).subspan(s, j - s)));
  return best;
}

// The fixed seed repeats the same 300 rounds. Every fifth round draws a pattern of 1 to 64 chars,
// the others 1 to 8, against texts of 0 to 39. Three letters make partial matches common, and
// comparing whole lists checks scores and order as well as ends.
TEST(FuzzyScan, CandidatesEqualTheDynamicProgramme) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::vector<char32_t> p(1 + rng() % (round % 5 == 0 ? 64 : 8)), t(rng() % 40);
    for (auto& c : p) c = U'a' + rng() % 3;
    for (auto& c : t) c = U'a' + rng() % 3;
    const std::uint8_t k = static_cast<std::uint8_t>(rng() % 4);
    std::vector<FuzzyCandidate> want;
    for (std::size_t j = 1; j <= t.size(); ++j) {
      const std::size_t d = best_ending_at(p, t, j);
      if (d <= k) want.push_back({j, static_cast<std::uint8_t>(d)});
    }
    ASSERT_EQ(scan_fuzzy_candidates(p, t, k), want) << "round " << round;
  }
}

// A run of 65 a's occurs exactly within 100 of them, so the empty result comes from the length
// limit alone.
TEST(FuzzyScan, PatternsOutsideOneToSixtyFourCharsGiveNothing) {
  EXPECT_TRUE(scan_fuzzy_candidates({}, chars(U"abc"), 1).empty());
  const std::vector<char32_t> long_pattern(65, U'a'), text(100, U'a');
  EXPECT_TRUE(scan_fuzzy_candidates(long_pattern, text, 1).empty());
}

struct PrepareCase {
  const char* name;
  std::string text;
  bool diacritics;
  bool lower;
  std::u32string chars;
  std::vector<std::uint64_t> map;
};

class FuzzyPrepare : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(FuzzyPrepare, PreparesCharsAndMap) {
  const PrepareCase& c = GetParam();
  const FuzzyText t = prepare_fuzzy_text(c.text, c.diacritics, c.lower);
  EXPECT_EQ(std::u32string(t.chars.begin(), t.chars.end()), c.chars);
  EXPECT_EQ(t.char_map, c.map);
}

// combining_mark_dropped ends its map with 2, the decoded length, though one char is left. In
// hangul all three parts map to 0, as they come from one syllable. In diacritics_keep_case, É
// decomposes to E and a mark, and E stays upper case.
INSTANTIATE_TEST_SUITE_P(
    Table, FuzzyPrepare,
    ::testing::Values(PrepareCase{"plain", "Ab", false, false, U"Ab", {0, 1, 2}},
                      PrepareCase{"lower", "AÉ", false, true, U"aé", {0, 1, 2}},
                      PrepareCase{"dotted_i_lowers_to_i", "İ", false, true, U"i", {0, 1}},
                      PrepareCase{"precomposed", "É", true, true, U"e", {0, 1}},
                      PrepareCase{"combining_mark_dropped", "e\u0301", true, true, U"e", {0, 2}},
                      PrepareCase{"diacritics_keep_case", "Éa", true, false, U"Ea", {0, 1, 2}},
                      PrepareCase{"hangul", "한", true, false, U"\u1112\u1161\u11AB", {0, 0, 0, 1}},
                      PrepareCase{"hangul_no_final", "가", true, false, U"\u1100\u1161", {0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FuzzyEndMapping, TakesDroppedMarksIntoTheMatch) {
  const FuzzyText t = prepare_fuzzy_text("e\u0301x", true, true);  // chars e x, map 0 2 3
  EXPECT_EQ(t.char_map, (std::vector<std::uint64_t>{0, 2, 3}));
  EXPECT_EQ(map_fuzzy_match_end(t.char_map, 1), 2u);
  EXPECT_EQ(map_fuzzy_match_end(t.char_map, 0), 0u);
  EXPECT_EQ(map_fuzzy_match_end(t.char_map, 2), 3u);
}

// The failures come from different checks: 9 - 1 lies past the three entries, an empty map is
// refused before end 0 could read its first entry, and end 3 reads the last entry, 2, and finds
// none greater.
TEST(FuzzyEndMapping, OutOfBoundsIsAnError) {
  const std::vector<std::uint64_t> map{0, 1, 2};
  EXPECT_EQ(map_fuzzy_match_end(map, 9).error(), (FuzzyOffsetError{9, 3}));
  EXPECT_EQ(map_fuzzy_match_end({}, 0).error(), (FuzzyOffsetError{0, 0}));
  EXPECT_EQ(map_fuzzy_match_end(map, 3).error(), (FuzzyOffsetError{3, 3}));
  EXPECT_EQ(map_fuzzy_match_end(map, 3).error().message(), "Computed match offset is out of bounds");
}

struct WordCase {
  const char* name;
  std::string text;
  std::uint64_t start, end;
  bool whole;
};

class FuzzyWholeWord : public ::testing::TestWithParam<WordCase> {};

// Segmentation is enabled, yet these texts yield no boundaries, so the fallback rule decides.
TEST_P(FuzzyWholeWord, AlphanumericAndCjkRule) {
  const WordCase& c = GetParam();
  const auto input = decode_fuzzy_chars(c.text);
  const auto bounds = fuzzy_word_boundaries(c.text, true);
  EXPECT_FALSE(bounds.has_value());
  EXPECT_EQ(fuzzy_match_is_whole_word(bounds, input, c.start, c.end), c.whole);
}

// In café the é at 3 is alphanumeric, so caf does not end at a word edge. 東 is CJK, which makes
// position 1 an edge whatever its alphanumeric class. The last two spans are refused by the range
// check.
INSTANTIATE_TEST_SUITE_P(
    Table, FuzzyWholeWord,
    ::testing::Values(WordCase{"accented_neighbour", "café", 0, 3, false}, WordCase{"whole", "café au", 0, 4, true},
                      WordCase{"underscore_neighbour", "_cat_", 1, 4, true},
                      WordCase{"hiragana_after_kanji", "東ひらがな", 1, 5, true},
                      WordCase{"digit_neighbour", "cat9", 0, 3, false}, WordCase{"empty_span", "cat", 1, 1, false},
                      WordCase{"beyond_text", "cat", 0, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three ways to nullopt: ASCII text, no char in the complex ranges, and the switch turned off.
TEST(FuzzyWordBoundaries, OnlyForComplexScripts) {
  EXPECT_FALSE(fuzzy_word_boundaries("plain ascii", true).has_value());
  EXPECT_FALSE(fuzzy_word_boundaries("日本語", true).has_value());
  EXPECT_FALSE(fuzzy_word_boundaries("ภาษาไทย", false).has_value());
}

// Expected bits are rebuilt from the segmentation itself, so the test does not depend on where the
// Thai words are split. Comparing input[s] with a space can stand in for the alphanumeric test
// because the text holds just Thai and spaces.
TEST(FuzzyWordBoundaries, ThaiUsesWordSegments) {
  const std::string text = "ผม ชอบ กิน";
  const auto set = fuzzy_word_boundaries(text, true);
  ASSERT_TRUE(set.has_value());
  const auto input = decode_fuzzy_chars(text);
  ASSERT_EQ(set->positions(), input.size() + 1);
  // Bits lie exactly on the segment edges of segments holding a letter.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  std::vector<bool> expect(input.size() + 1, false);
  expect.front() = expect.back() = true;
  const auto bounds = unicode::word_boundaries(text);
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const auto s = std::lower_bound(starts.begin(), starts.end(), bounds[b]) - starts.begin();
    const auto e = std::lower_bound(starts.begin(), starts.end(), bounds[b + 1]) - starts.begin();
    if (input[s] != U' ') expect[s] = expect[e] = true;
  }
  for (std::size_t i = 0; i <= input.size(); ++i) EXPECT_EQ(set->test(i), expect[i]) << i;
  // Space-separated words are whole words whatever the segmentation inside them.
  EXPECT_TRUE(fuzzy_match_is_whole_word(set, input, 3, 6));
  EXPECT_FALSE(fuzzy_match_is_whole_word(set, input, 3, 3));
}

// The input has 1 + 6 + 5 = 12 bytes and the re-encoded text 4 * 3 = 12. Chars start at 0, 3, 6, 9
// there but at 0, 1, 4, 7 in the input, so looking up byte 3 in the input's starts would give
// position 2 in place of 1.
TEST(FuzzyWordBoundaries, IllFormedTextKeepsCharPositions) {
  // 0xFF grows to three bytes as U+FFFD and the five-byte unit shrinks to
  // three: the re-encoded text has the input's length but another layout.
  const std::string text = std::string("\xFF") + "กน" + std::string("\xF0\x80\x80\x80\x80");
  const auto set = fuzzy_word_boundaries(text, true);
  ASSERT_TRUE(set.has_value());
  const auto input = decode_fuzzy_chars(text);
  ASSERT_EQ(input.size(), 4u);
  // Both Thai letters are segments of their own: every position is a boundary.
  for (std::size_t i = 0; i <= input.size(); ++i) EXPECT_TRUE(set->test(i)) << i;
  EXPECT_TRUE(fuzzy_match_is_whole_word(set, input, 1, 2));
  EXPECT_TRUE(fuzzy_match_is_whole_word(set, input, 2, 3));
}

// Prepared, the 13 decoded chars become 12. The match [0, 3) ends on map entry 2 and the next
// entry is 4, hence the end 4. The second, [8, 11), maps to [9, 12), where the y at 12 spoils the
// word edge; zoey, one edit away, is not offered instead because its window overlaps the chosen
// one.
TEST(FuzzySearchPattern, MapsBackAndFiltersWholeWords) {
  const FuzzyFlags flags{true, true, true, true};
  const FuzzySearchText text = prepare_fuzzy_search_text("Zoe\u0308 met Zoey", flags);
  const FuzzyText pattern = prepare_fuzzy_text("zoe", true, true);
  const auto r = fuzzy_search_pattern(text, {pattern.chars, 1}, flags);
  ASSERT_TRUE(r.has_value());
  // The combining diaeresis falls inside the first match. In "Zoey" the
  // 3-char window "Zoe" (distance 0) wins and is dropped: it is not a whole word.
  EXPECT_EQ(*r, (std::vector<FuzzyResult>{{0, 4, 0}}));
  // Preparation does not read whole_words, so the same prepared text serves a search with that
  // flag off.
  const FuzzyFlags anywhere{true, true, false, true};
  EXPECT_EQ(*fuzzy_search_pattern(text, {pattern.chars, 1}, anywhere),
            (std::vector<FuzzyResult>{{0, 4, 0}, {9, 12, 0}}));
}

}  // namespace
}  // namespace vk::search
