// Case folding, whole-word rules and the literal matcher's searches.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal.hpp>
#include <vk/search/literal_artifact.hpp>

namespace vk::search {
namespace {

LiteralMatcher make(std::vector<std::string> patterns, bool normalize, bool whole_word, bool unicode = true) {
  auto m = build_literal_matcher(std::move(patterns), normalize, whole_word, unicode);
  EXPECT_TRUE(m.has_value());
  return std::move(*m);
}

PackedSearchResult find(const LiteralMatcher& m, std::string_view text) {
  auto r = literal_find(m, text);
  EXPECT_TRUE(r.has_value());
  return r ? *r : PackedSearchResult{};
}

// ---------------------------------------------------------------- folding

struct FoldCase {
  const char* name;
  std::string input;
  std::string folded;
  std::optional<std::vector<std::size_t>> map;
};

class CaseFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CaseFolding, FoldsAndMapsOffsets) {
  const FoldCase& c = GetParam();
  const FoldedText f = fold_case_with_map(c.input);
  EXPECT_EQ(f.text, c.folded);
  EXPECT_EQ(f.map, c.map);
  EXPECT_EQ(fold_case(c.input), c.folded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseFolding,
    ::testing::Values(
        FoldCase{"ascii", "HeLLo World", "hello world", std::nullopt},
        // U+0130 shrinks to one byte: the map points both bytes back.
        FoldCase{"dotted_capital_i", "İstanbul", "istanbul", std::vector<std::size_t>{0, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Sharp s stays; its capital folds to it, with the same length.
        FoldCase{"sharp_s", "Straße", "straße", std::nullopt},
        FoldCase{"capital_sharp_s", "STRAẞE", "straße", std::vector<std::size_t>{0, 1, 2, 3, 4, 4, 7, 8}},
        // Final sigma folds to sigma, both two bytes.
        FoldCase{"final_sigma", "ΟΔΟΣ οδος", "οδοσ οδοσ", std::nullopt},
        FoldCase{"kelvin", "\u212A", "k", std::vector<std::size_t>{0, 3}},
        FoldCase{"micro_sign", "\u00B5\u039C", "\u03BC\u03BC", std::nullopt},
        FoldCase{"ligature_stays", "\uFB01", "\uFB01", std::nullopt},
        // Equal total length, but one character shrinks and one grows.
        FoldCase{"shrink_and_grow", "ſȺ", "sⱥ", std::vector<std::size_t>{0, 2, 2, 2, 4}},
        // Ill-formed bytes pass through as they are.
        FoldCase{"ill_formed", std::string("A\xff\xc3", 3), std::string("a\xff\xc3", 3), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaseFolding, MapOffsetPastTheMapGivesTheInputLength) {
  const FoldedText f = fold_case_with_map("İx");
  EXPECT_EQ(f.map_offset(0), 0u);
  EXPECT_EQ(f.map_offset(1), 2u);
  EXPECT_EQ(f.map_offset(2), 3u);
  EXPECT_EQ(f.map_offset(99), 3u);
}

// ---------------------------------------------------------------- matcher

TEST(LiteralMatcher, CaseVariantsShareTheFirstValue) {
  const LiteralMatcher m = make({"Foo", "foo", "FOO"}, true, false);
  EXPECT_EQ(find(m, "xFOOx"), (PackedSearchResult{0, 1, 4}));
  EXPECT_EQ(m.pattern_count(), 3u);
}

TEST(LiteralMatcher, FoldedMatchesMapBackToTheInput) {
  const LiteralMatcher m = make({"istanbul", "STRASSE", "straße", "οδοσ", "k"}, true, false);
  EXPECT_EQ(find(m, "İstanbul"), (PackedSearchResult{0, 0, 9}));
  EXPECT_EQ(find(m, "Straße"), (PackedSearchResult{2, 0, 7}));  // not "strasse"
  EXPECT_EQ(find(m, "STRAẞE"), (PackedSearchResult{2, 0, 8}));
  EXPECT_EQ(find(m, "ΟΔΟΣ"), (PackedSearchResult{3, 0, 8}));
  EXPECT_EQ(find(m, "οδος"), (PackedSearchResult{3, 0, 8}));
  EXPECT_EQ(find(m, "a\u212Ab"), (PackedSearchResult{4, 1, 4}));
  const LiteralMatcher grow = make({"ⱥ"}, true, false);
  EXPECT_EQ(find(grow, "ſȺ"), (PackedSearchResult{0, 2, 4}));
}

TEST(LiteralMatcher, EmptyPatternListFindsNothing) {
  for (bool ww : {false, true}) {
    const LiteralMatcher m = make({}, true, ww);
    EXPECT_FALSE(m.main_automaton().has_value());
    EXPECT_TRUE(find(m, "anything").empty());
    EXPECT_EQ(literal_is_match(m, "anything"), false);
    EXPECT_TRUE(find_non_overlapping(m, "anything").empty());
  }
}

TEST(LiteralMatcher, MatchKindAndOverlapSourceFollowWholeWord) {
  const LiteralMatcher ww = make({"a"}, false, true);
  EXPECT_EQ(ww.match_kind(), LiteralMatchKind::Standard);
  EXPECT_TRUE(std::holds_alternative<LiteralMatcher::OverlapMain>(ww.overlap_source()));
  const LiteralMatcher lf = make({"a"}, false, false, false);
  EXPECT_EQ(lf.match_kind(), LiteralMatchKind::LeftmostFirst);
  EXPECT_TRUE(lf.ascii_word_chars());
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<LiteralMatcher::OverlapLazy>>(lf.overlap_source()));
}

TEST(LiteralMatcher, NonOverlappingIsLeftmostFirst) {
  const LiteralMatcher m = make({"ab", "abc", "bcd"}, false, false);
  const auto got = find_non_overlapping(m, "abcd abc");
  EXPECT_EQ(got, (std::vector<LiteralMatch>{{0, 2, 0}, {5, 7, 0}}));
  EXPECT_EQ(find(m, "abcd"), (PackedSearchResult{0, 0, 2, 1, 0, 3, 2, 1, 4}));
}

TEST(LiteralMatcher, IsMatchWithAndWithoutWholeWord) {
  EXPECT_EQ(literal_is_match(make({"CAT"}, true, false), "concatenate"), true);
  EXPECT_EQ(literal_is_match(make({"CAT"}, true, true), "concatenate"), false);
  EXPECT_EQ(literal_is_match(make({"CAT"}, true, true), "a cat."), true);
  EXPECT_EQ(literal_is_match(make({"cat"}, false, false), "CAT"), false);
}

TEST(LiteralMatcher, LazyOverlapAutomatonIsBuiltOnceAcrossThreads) {
  const LiteralMatcher m = make({"he", "she", "his", "hers"}, false, false);
  std::vector<PackedSearchResult> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&m, &r] { r = *literal_find(m, "ushers"); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, (PackedSearchResult{1, 1, 4, 0, 2, 4, 3, 2, 6}));
}

TEST(LiteralMatcher, RestoredMatcherSearchesLikeTheBuiltOne) {
  LiteralMatcher built = make({"ab", "b"}, true, false);
  auto overlap = built.overlap_automaton();
  ASSERT_TRUE(overlap.has_value());
  const LiteralAutomaton& o = **overlap;
  const LiteralAutomaton& main = *built.main_automaton();
  auto copy = [](const LiteralAutomaton& a) {
    return *LiteralAutomaton::from_parts({a.states().begin(), a.states().end()},
                                         {a.outputs().begin(), a.outputs().end()}, a.match_kind(), a.num_states());
  };
  const LiteralMatcher restored = LiteralMatcher::restore(LiteralMatchKind::LeftmostFirst, true, copy(main),
                                                          copy(o), built.pattern_count(), false, false);
  EXPECT_EQ(find(restored, "xAB"), find(built, "xAB"));
  EXPECT_EQ(find_non_overlapping(restored, "xab"), find_non_overlapping(built, "xab"));
}

// A matcher restored without the whole-word flag has no word-end filter: a
// whole-word search of it still finds its keys' first bytes.
TEST(LiteralMatcher, RestoredWithoutWholeWordsStillFindsWholeWords) {
  LiteralMatcher built = make({"ab", "cd"}, false, true);
  const LiteralAutomaton& main = *built.main_automaton();
  auto copy = *LiteralAutomaton::from_parts({main.states().begin(), main.states().end()},
                                            {main.outputs().begin(), main.outputs().end()}, main.match_kind(),
                                            main.num_states());
  const LiteralMatcher restored =
      LiteralMatcher::restore(LiteralMatchKind::Standard, false, std::move(copy), std::nullopt, 2, false, true);
  const auto got = find_whole_words(restored, "xx ab cd");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), 2u);
}

TEST(LiteralMatcherError, DisplayTexts) {
  using K = LiteralMatcherError::Kind;
  EXPECT_EQ(LiteralMatcherError(K::AutomatonBuild, "x").message(), "Failed to build automaton: x");
  EXPECT_EQ(LiteralMatcherError(K::OverlapAutomatonBuild, "y").message(), "Failed to build overlapping automaton: y");
  EXPECT_EQ(LiteralMatcherError(K::InvalidPreparedAutomaton, "magic mismatch").message(),
            "Invalid prepared automaton: magic mismatch");
}

// ---------------------------------------------------------------- whole words

struct WordCase {
  const char* name;
  std::string pattern;
  std::string text;
  bool ascii;
  bool matches;
};

class WholeWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(WholeWord, FollowsTheWordCharacterRule) {
  const WordCase& c = GetParam();
  const LiteralMatcher m = make({c.pattern}, false, true, !c.ascii);
  EXPECT_EQ(!find(m, c.text).empty(), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeWord,
    ::testing::Values(WordCase{"sentence", "cat", "a cat.", false, true},
                      WordCase{"underscore_not_word_in_unicode", "cat", "cat_1", false, true},
                      WordCase{"plural", "cat", "cats", false, false},
                      WordCase{"accented_letter_before", "cat", "écat", false, false},
                      WordCase{"cjk_span_stands_alone", "東京", "ab東京cd", false, true},
                      WordCase{"letter_before_latin_span", "ABC", "xABC東", false, false},
                      WordCase{"cjk_after_latin_span", "ABC", "ABC東", false, true},
                      WordCase{"cyrillic_inside_word", "мир", "мирный", false, false},
                      WordCase{"cyrillic_word", "мир", "весь мир!", false, true},
                      WordCase{"greek_word", "οδος", "η οδος.", false, true},
                      WordCase{"arabic_inside_word", "كتب", "مكتبة", false, false},
                      WordCase{"devanagari_word", "नमस्ते", "नमस्ते दुनिया", false, true},
                      WordCase{"digit_is_word_char", "cat", "cat9", false, false},
                      WordCase{"ascii_underscore_is_word", "cat", "cat_1", true, false},
                      WordCase{"ascii_high_bytes_are_not_word", "cat", "écat", true, true},
                      WordCase{"ascii_plain", "cat", "(cat)", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeWordSpan, OffsetsOffBoundariesOrBeyondTheTextHold) {
  const std::string t = "aé b";  // é occupies bytes 1..3
  EXPECT_TRUE(is_whole_word_match(t, 2, 3, false));  // inside é on both sides
  EXPECT_TRUE(is_whole_word_match(t, 9, 12, false));
  EXPECT_FALSE(is_whole_word_match(t, 1, 3, false));  // 'a' before é
  EXPECT_TRUE(is_whole_word_match(t, 0, 3, false));
}

TEST(WholeWordSelection, KeepsLeftmostLongestWithLowestValue) {
  const std::vector<LiteralMatch> in{{0, 3, 7}, {0, 5, 2}, {0, 5, 1}, {2, 6, 0}, {5, 8, 4}};
  EXPECT_EQ(select_whole_word_matches(in), (std::vector<LiteralMatch>{{0, 5, 1}, {5, 8, 4}}));
}

TEST(WholeWordMatcher, CaseFoldedWholeWordOnFoldedOffsets) {
  // The whole-word test runs on the caller's text at mapped offsets.
  const LiteralMatcher m = make({"istanbul"}, true, true);
  EXPECT_EQ(find(m, "in İstanbul."), (PackedSearchResult{0, 3, 12}));
  EXPECT_TRUE(find(m, "xİstanbul").empty());
}

// ---------------------------------------------------------------- differential

bool occurs_at(std::string_view text, std::size_t pos, std::string_view key) {
  return pos + key.size() <= text.size() && text.substr(pos, key.size()) == key;
}

// Reference: fold both sides, find every occurrence in the folded text,
// keep the first pattern of each key, map back, filter whole words; ordered
// by folded end, then folded start.
PackedSearchResult naive_find(const std::vector<std::string>& patterns, const std::string& text, bool normalize,
                              bool whole_word) {
  const FoldedText ft = normalize ? fold_case_with_map(text) : FoldedText{text, std::nullopt};
  std::vector<LiteralMatch> expect;
  for (std::size_t end = 1; end <= ft.text.size(); ++end) {
    std::vector<std::string> seen;
    std::vector<LiteralMatch> here;
    for (std::size_t k = 0; k < patterns.size(); ++k) {
      const std::string key = normalize ? fold_case(patterns[k]) : patterns[k];
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      if (key.size() > end || !occurs_at(ft.text, end - key.size(), key)) continue;
      const std::size_t s = ft.map_offset(end - key.size()), e = ft.map_offset(end);
      if (whole_word && !is_whole_word_match(text, s, e, false)) continue;
      here.push_back({end - key.size(), end, static_cast<std::uint32_t>(k)});
    }
    std::sort(here.begin(), here.end(), [](auto& a, auto& b) { return a.start < b.start; });
    for (auto& x : here) expect.push_back({ft.map_offset(x.start), ft.map_offset(x.end), x.value});
  }
  PackedSearchResult want;
  for (auto& x : expect)
    want.insert(want.end(), {x.value, static_cast<std::uint32_t>(x.start), static_cast<std::uint32_t>(x.end)});
  return want;
}

TEST(LiteralFindDifferential, FoldedWholeWordSearchEqualsNaiveReference) {
  std::mt19937 rng(99);
  const std::vector<std::string> atoms{"a", "B", "é", "É", " ", ".", "İ", "i", "Σ", "ς", "σ", "_", "1"};
  auto random_text = [&](std::size_t max_atoms) {
    std::string s;
    std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_atoms)(rng);
    for (std::size_t i = 0; i < n; ++i) s += atoms[rng() % atoms.size()];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> patterns;
    for (int i = 0, n = 1 + round % 12; i < n; ++i) {
      std::string p = random_text(4);
      if (!p.empty()) patterns.push_back(p);
    }
    const std::string text = random_text(60);
    const bool normalize = round % 2 == 0, whole_word = round % 3 == 0;
    const LiteralMatcher m = make(patterns, normalize, whole_word);
    ASSERT_EQ(find(m, text), naive_find(patterns, text, normalize, whole_word)) << "round " << round << " text " << text;
  }
}

// Keys of several words, over texts where they overlap and chain: the walks
// from word starts run side by side and report matches out of the result's
// order (by end, then start). A few places out are moved back one by one;
// far more (every key a run of one word repeated, up to forty words long)
// outgrow the moves allowed and the result is sorted whole. Both give the
// reference's order, with and without folding, a non-ASCII fold among the
// keys and keys at the text's two ends.
TEST(LiteralFindDifferential, KeysOfManyWordsComeInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> words;  // the words of keys and text
    std::size_t max_key_words;
    std::size_t text_words;
    bool normalize;
  };
  const Case cases[] = {
      {"few words out of place", {"ab", "cd", "Éf", "x"}, 3, 400, true},
      {"few words out of place, raw", {"ab", "cd", "ef", "x"}, 3, 400, false},
      {"one word repeated", {"Ωa"}, 40, 3000, true},
      {"two words alternating", {"a", "b"}, 24, 3000, false},
  };
  std::mt19937 rng(515);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> patterns;
    for (std::size_t n = 1; n <= c.max_key_words; ++n) {
      for (int variant = 0; variant < 3; ++variant) {
        std::string key;
        for (std::size_t w = 0; w < n; ++w) key += (w ? " " : "") + c.words[rng() % c.words.size()];
        patterns.push_back(key);
      }
    }
    std::string text;
    for (std::size_t w = 0; w < c.text_words; ++w) text += (w ? " " : "") + c.words[rng() % c.words.size()];
    const LiteralMatcher m = make(patterns, c.normalize, true);
    const PackedSearchResult want = naive_find(patterns, text, c.normalize, true);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(find(m, text), want);
    const TextFold fold(text);
    auto with_fold = literal_find(m, text, &fold);
    ASSERT_TRUE(with_fold.has_value());
    ASSERT_EQ(*with_fold, want);
  }
}

// literal_for_each passes on literal_find's matches, in its order, with and
// without whole words, folding and a shared fold; keys at both ends of the
// text and ones that fold across byte lengths among them; ended early, it
// passes on the first of them alone.
TEST(LiteralForEach, PassesOnWhatLiteralFindFinds) {
  const std::vector<std::string> patterns{"Ab", "b c", "İz", "ẞ", "c", "Σς", "z"};
  const std::vector<std::string> texts{"ab b c", "AB B C İZ ß ẞ", "ΣΣ σς c", "c", "", "İzİz z", "zab c"};
  for (const bool normalize : {false, true}) {
    for (const bool whole_word : {false, true}) {
      const LiteralMatcher m = make(patterns, normalize, whole_word);
      for (const std::string& text : texts) {
        SCOPED_TRACE(testing::Message() << "normalize " << normalize << " whole_word " << whole_word << " text " << text);
        const TextFold fold(text);
        for (const TextFold* f : {static_cast<const TextFold*>(nullptr), &fold}) {
          PackedSearchResult streamed;
          auto r = literal_for_each(m, text, f, [&](std::uint32_t v, std::size_t s, std::size_t e) {
            streamed.insert(streamed.end(), {v, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)});
          });
          ASSERT_TRUE(r.has_value());
          EXPECT_EQ(streamed, find(m, text));
          // Ended after each count of matches: those first ones, and no more.
          for (std::size_t stop_after = 1; stop_after <= streamed.size() / 3; ++stop_after) {
            PackedSearchResult head;
            auto ended = literal_for_each_until(m, text, f, [&](std::uint32_t v, std::size_t s, std::size_t e) {
              head.insert(head.end(), {v, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)});
              return head.size() == 3 * stop_after;
            });
            ASSERT_TRUE(ended.has_value());
            EXPECT_TRUE(*ended);
            EXPECT_EQ(head, PackedSearchResult(streamed.begin(), streamed.begin() + 3 * stop_after));
          }
        }
      }
    }
  }
}

// A matcher whose dense tables a budget refuses (the main automaton's, a
// restored overlapping one's, a lazy one's, or a lazy one a search built
// before the limit) finds what the matcher without a budget finds; a budget
// with room grants the tables when the limit is set, before any search, so
// that the grants do not depend on which search runs first.
TEST(LiteralMatcher, DenseTableBudgetKeepsTheMatches) {
  std::mt19937 rng(3);
  const std::vector<std::string> letters{"a", "b", "c", "d", "e", "É", "f", "g", "h"};
  std::vector<std::string> patterns;
  for (int i = 0; i < 400; ++i) {
    std::string p;
    for (int k = 0, n = 2 + static_cast<int>(rng() % 6); k < n; ++k) p += letters[rng() % letters.size()];
    patterns.push_back(p);
  }
  std::string text;
  for (int i = 0; i < 300; ++i) text += patterns[rng() % patterns.size()] + (rng() % 2 ? " " : "");
  enum class Overlap { AsBuilt, SearchedBefore, Restored };
  for (const bool whole_word : {false, true}) {
    const LiteralMatcher plain = make(patterns, true, whole_word);
    const PackedSearchResult want = find(plain, text);
    const std::size_t full = plain.dense_table_bytes();  // with the overlapping automaton built
    ASSERT_GT(full, 0u);
    for (const Overlap overlap_as : {Overlap::AsBuilt, Overlap::SearchedBefore, Overlap::Restored}) {
      for (const std::size_t bytes : {std::size_t{0}, full - 1, full, std::size_t{64} << 20}) {
        SCOPED_TRACE(testing::Message() << "whole_word " << whole_word << " overlap " << static_cast<int>(overlap_as)
                                        << " budget " << bytes);
        LiteralMatcher m = make(patterns, true, whole_word);
        if (overlap_as == Overlap::SearchedBefore) ASSERT_EQ(find(m, text), want);
        if (overlap_as == Overlap::Restored) {
          auto bytes_of = write_literal_artifact(m);
          ASSERT_TRUE(bytes_of.has_value());
          auto back = read_literal_artifact_bytes(*bytes_of);
          ASSERT_TRUE(back.has_value());
          m = std::move(*back);
        }
        DenseTableBudget budget(bytes);
        m.limit_dense_tables(budget);
        const bool granted = bytes >= full;
        EXPECT_EQ(m.dense_table_bytes(), granted ? full : 0u);
        EXPECT_EQ(budget.left(), granted ? bytes - full : bytes);
        EXPECT_EQ(find(m, text), want);
        auto overlap = m.overlap_automaton();
        ASSERT_TRUE(overlap.has_value() && *overlap != nullptr);
        EXPECT_EQ((*overlap)->dense_row_width() != 0, granted);
        EXPECT_EQ(budget.left(), granted ? bytes - full : bytes) << "after the search";
      }
    }
  }
}

}  // namespace
}  // namespace vk::search
