// Search of compiled regex sets: boundary and context checks, the sources and
// their final order, and a differential check against single-pattern search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "search_work.hpp"
#include "vk/search/regex.hpp"
#include "vk/search/regex_set.hpp"
#include "hits.hpp"
#include "vk/unicode.hpp"

namespace vk::regex_set {
namespace {

using test_hits::Hit;
using test_hits::unpack;

struct SearchCase {
  const char* name;
  std::vector<std::string> patterns;
  bool whole_words;
  bool unicode;
  std::string text;
  std::vector<Hit> expected;
};

class SetSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SetSearch, ReportsTheAcceptedMatches) {
  const SearchCase& tc = GetParam();
  auto set = compile_regex_set(tc.patterns, tc.whole_words, tc.unicode);
  ASSERT_TRUE(set) << set.error().message();
  auto found = regex_set_find(*set, tc.text);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(unpack(*found), tc.expected) << set->dump();
  EXPECT_EQ(regex_set_is_match(*set, tc.text), !tc.expected.empty());
  // The same with the text's facts found by the caller.
  const TextFacts facts = TextFacts::of(tc.text);
  auto given = regex_set_find(*set, tc.text, &facts);
  ASSERT_TRUE(given) << given.error().message();
  EXPECT_EQ(unpack(*given), tc.expected) << set->dump();
  EXPECT_EQ(regex_set_is_match(*set, tc.text, &facts), !tc.expected.empty());
  // The same asked at the text's digit runs, where the set is digit-led.
  auto by_runs = detail::regex_set_find_by_digit_runs(*set, tc.text, facts);
  ASSERT_TRUE(by_runs) << by_runs.error().message();
  EXPECT_EQ(unpack(*by_runs), tc.expected) << set->dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetSearch,
    ::testing::Values(
        // A dropped plain candidate is not searched again one byte later.
        SearchCase{"WholeWordsDropsInnerCandidate", {"ab"}, true, true, "xab ab", {{0, 4, 6}}},
        // Without a bitmap the text edges count as non-word characters.
        SearchCase{"EdgesWithoutBitmap", {"\\bx", "y\\b"}, false, true, "x y xy", {{0, 0, 1}, {1, 2, 3}, {0, 4, 5}, {1, 5, 6}}},
        SearchCase{"UnicodeRuleSeesLetters", {"\\bx"}, false, true, "\xC3\xA9x x", {{0, 4, 5}}},
        SearchCase{"AsciiRuleIgnoresLetters", {"\\bx"}, false, false, "\xC3\xA9x x", {{0, 2, 3}, {0, 4, 5}}},
        // Han ideographs are word segments of their own; a Thai word is one
        // segment only where segmentation says so.
        SearchCase{"CjkSegments", {"\xE6\x97\xA5"}, true, true, "\xE6\x97\xA5\xE6\x9C\xAC", {{0, 0, 3}}},
        SearchCase{"CjkNeighbourRuleWithoutComplexScript", {"ab"}, true, true, "ab\xC3\xA9 ab", {{0, 5, 7}}},
        // One-class look-behind and its negation at the text start.
        SearchCase{"LookBehindDigit", {"(?<=\\d)x"}, false, true, "x7x", {{0, 2, 3}}},
        SearchCase{"NegatedLookBehindAtStart", {"(?<!\\d)x"}, false, true, "x7x", {{0, 0, 1}}},
        SearchCase{"LookAheadAtTextEnd", {"a(?!b)"}, false, true, "aba", {{0, 2, 3}}},
        // The longest end fails the look-ahead class; a shorter one holds.
        SearchCase{"ShortenedToTheContext", {"[a-z]+(?=[a-c])"}, false, true, "xyzab!", {{0, 0, 4}}},
        // The core's end before a look-ahead of alternatives: the first end
        // in its own order where the look-ahead holds.
        SearchCase{"ShortCoreEndsWhereTheLookAheadHolds", {"(?<![\\w+-])[12]{2,3}(?![a-c]|-1)"}, false, true,
                   "121a 12-1 112", {{0, 0, 2}, {0, 10, 13}}},
        // The verifier's ASCII boundary fails before "Ã©": the end is
        // shortened character by character with the anchored regex instead.
        SearchCase{"ShortenedWithoutVerifier", {"\\b\xC3\xA9\\w+(?=[a-c])"}, false, true, "\xC3\xA9xyab!", {{0, 0, 5}}},
        // Two sources overlap: the final order keeps the leftmost-longest.
        SearchCase{"TwoSourcesOrdered", {"abcd", "cd(?=e)ef"}, false, true, "abcdef", {{0, 0, 4}}},
        SearchCase{"OneSourceInTextOrder", {"ab(?=c)c"}, false, true, "abc abc", {{0, 0, 3}, {0, 4, 7}}},
        SearchCase{"EmptyText", {"", "a"}, false, true, "", {{0, 0, 0}}},
        SearchCase{"EmptyTextNoEmptyPattern", {"a"}, false, true, "", {}},
        // Edges of alternated patterns belong to one branch.
        SearchCase{"LeadingBoundaryOfFirstBranch", {"\\bfoo|bar"}, false, true, "xbar xfoo foo", {{0, 1, 4}, {0, 10, 13}}},
        SearchCase{"TrailingBoundaryOfLastBranch", {"Mr|Dr\\b"}, false, true, "Mrs Drs Dr", {{0, 0, 2}, {0, 8, 10}}},
        SearchCase{"LookBehindOfFirstBranch", {"(?<=x)a|b"}, false, true, "ab xa", {{0, 1, 2}, {0, 4, 5}}},
        // A trailing look-ahead removed from the candidate: the span is the
        // pattern's own match, not the candidate's.
        SearchCase{"RecheckSpanIsThePatterns", {"(?<=a(?=b))b+(?=b)"}, false, true, "abbb", {{0, 1, 3}}},
        // Non-word boundary and anchored confirmation.
        SearchCase{"NonwordStart", {"\\Boo"}, false, true, "oo foo", {{0, 4, 6}}},
        SearchCase{"AsciiWholeWordsConfirmed", {"cat"}, true, false, "cat concat cat_", {{0, 0, 3}}},
        // A rejected conditioned candidate gives way to an earlier pattern.
        SearchCase{"AlternativeOfEarlierPattern", {"(?<=x)ab", "\\Bab"}, false, true, "xab", {{0, 1, 3}}},
        // A look-around body longer or shorter than one character is no
        // class of the neighbouring character: it stays look-around.
        SearchCase{"NegatedLookAheadOfTwoCharacters", {"\\d+(?!px)"}, false, true, "12px 34pa", {{0, 0, 1}, {0, 5, 7}}},
        SearchCase{"NegatedLookBehindOfTwoCharacters", {"(?<!ab)foo"}, false, true, "abfoo xfoo", {{0, 7, 10}}},
        SearchCase{"ZeroWidthLookAheadBody", {"foo(?=$)"}, false, true, "foo bar foo", {{0, 8, 11}}},
        // Class set operations in a look-around body are no member lists.
        SearchCase{"LookBehindClassDifference", {"(?<=[a-c--b])x"}, false, true, "ax bx cx -x", {{0, 1, 2}, {0, 7, 8}}},
        // The verifier's edge assertions follow the Unicode rule: no
        // boundary lies between "2" and "e-acute".
        SearchCase{"VerifierEdgesFollowTheUnicodeRule", {"\\B\\w+?(?!x)"}, false, true, "2\xC3\xA9" "xb", {{0, 1, 4}, {0, 4, 5}}},
        // A shortened end is no text end for the pattern's own assertions.
        SearchCase{"ShortenedEndSeesTheTextAfterIt", {"\\B\\w{1,2}\\b(?!-)"}, false, true, "Ab__-abab", {{0, 7, 9}}},
        SearchCase{"ShortenedEndIsNoTextEnd", {"[a-c]+$(?=[a-c])"}, false, true, "abc", {}},
        // An empty match ahead of the search position (here: past a
        // multi-byte character) is reported once.
        SearchCase{"EmptyFallbackMatchOnce", {"(?<=x)(?=a)+"}, false, true, "-xab", {{0, 2, 2}}},
        SearchCase{"EmptyRecheckMatchOnce", {"(?<!ab)(?!b)(?=[a-c])"}, false, true, "1 \xC3\xA9" "abAB", {{0, 4, 4}}},
        // A quantified leading assertion keeps its quantifier's operand.
        SearchCase{"QuantifiedLeadingLookBehind", {"(?<=x)?ab"}, false, true, "ab xab", {{0, 0, 2}, {0, 4, 6}}},
        SearchCase{"QuantifiedLeadingBoundary", {"\\b+foo", "\\B?bar"}, false, true, "xfoo foo bar", {{0, 5, 8}, {1, 9, 12}}},
        // An optional atom beside a stripped word edge would move the edge.
        SearchCase{"OptionalAtomBeforeLookAhead", {"\\$\\d*(?!\\w)"}, false, true, "$x $5 $", {{0, 3, 5}, {0, 6, 7}}},
        SearchCase{"OptionalAtomAfterLookBehind", {"(?<!\\w)a?-"}, false, true, "b- -", {{0, 3, 4}}},
        // Ill-formed UTF-8 elsewhere in the text does not stop the
        // backtracking engine.
        SearchCase{"FallbackOnIllFormedText", {"(a)\\1(?=x)"}, false, true, "aax\xFF", {{0, 0, 2}}},
        SearchCase{"RecheckOnIllFormedText", {"(?<=x)ab(?=[a-z]*q)"}, false, true, "xabq \xFF", {{0, 1, 3}}},
        // A trailing look-ahead class the candidates take as a character:
        // an ill-formed byte after the core is no character of the class.
        SearchCase{"NegativeLookAheadBeforeIllFormedByte", {"a(?!b)"}, false, true, "a\xFF a", {{0, 0, 1}, {0, 3, 4}}},
        SearchCase{"LookAheadBeforeIllFormedByte", {"a(?=b)", "\\d+(?!1)"}, false, true, "a\xFF" "ab 12\xFF",
                   {{0, 2, 3}, {1, 5, 7}}},
        // A leading look-behind class of a backtracking pattern tests what
        // was written: "\d" is no superscript two, though a number.
        SearchCase{"FallbackLeadingClassAsWritten", {"(?<!\\d)(?<!x\\d)(?=\\d)\\d+"}, false, true,
                   "\xC2\xB2" "5 x5 5", {{0, 2, 3}, {0, 5, 6}, {0, 7, 8}}},
        // Back-references run on the backtracking engine.
        SearchCase{"BackReference", {"(\\w)\\1"}, false, true, "abba xyy", {{0, 1, 3}, {0, 6, 8}}},
        // A stripped edge that fails at the end of the core's match: the
        // pattern still matches with a shorter end, or from a start inside
        // the rejected span; in the plain set, the conditioned set (with and
        // without look-around) and on the backtracking engine alike.
        SearchCase{"TrailingBoundaryShortensTheEnd", {"a[a.]+\\b"}, false, true, "aaa.", {{0, 0, 3}}},
        SearchCase{"TrailingBoundaryBeforeSpace", {"a[a.]+\\b"}, false, true, "aaa. x", {{0, 0, 3}}},
        SearchCase{"TrailingBoundaryBeforeLetter", {"a[a.]+\\b"}, false, true, "aa.\xC3\xA9", {{0, 0, 3}}},
        SearchCase{"CaseLawIdAtSentenceEnd", {"\\bECLI:[A-Z]{2}:[A-Za-z0-9.]+:\\d{4}:[A-Za-z0-9._]+\\b"}, false, true,
                   "See ECLI:EU:C:2014:317.", {{0, 4, 22}}},
        SearchCase{"TrailingBoundaryStartsInsideTheSpan", {"a{2}\\b"}, false, true, "aaa", {{0, 1, 3}}},
        // A later pattern without the failing start edge matches there.
        SearchCase{"LaterPatternAtARejectedStart", {"\\bab", "a"}, false, true, "xab", {{1, 1, 2}}},
        SearchCase{"LeadingBoundaryStartsInsideTheSpan", {"\\ba[a.]+"}, false, true, "ba.aa", {{0, 3, 5}}},
        SearchCase{"WholeWordsShortenTheEnd", {"a[a.]+"}, true, true, "aaa.", {{0, 0, 3}}},
        SearchCase{"TrailingNonBoundaryShortensTheEnd", {"a[a.]+\\B"}, false, true, "aaa.a", {{0, 0, 2}}},
        SearchCase{"TrailingBoundaryWithLookBehind", {"(?<!x)a[a.]+\\b"}, false, true, "aaa.", {{0, 0, 3}}},
        SearchCase{"TrailingBoundaryOnBacktrackingEngine", {"(?=)a[a.]+\\b"}, false, true, "aaa.", {{0, 0, 3}}},
        // Digit-led rows, which a search given the text's facts asks only
        // at the digit runs that follow no word character.
        SearchCase{"DigitRunsAtTheTextEnds", {"\\b\\d{3}\\b"}, false, true, "123 x 456", {{0, 0, 3}, {0, 6, 9}}},
        SearchCase{"DigitRunsAfterLetters", {"\\b\\d{3}\\b"}, false, true, "AB123 _123 x456 789", {{0, 16, 19}}},
        SearchCase{"DigitRunsAfterAccentedLetter", {"\\b\\d{3}\\b"}, false, true, "\xC3\xA9" "123 456", {{0, 6, 9}}},
        SearchCase{"DigitRunsOfArabicIndicDigits", {"\\b\\d{3}\\b"}, false, true,
                   "\xD9\xA1\xD9\xA2\xD9\xA3 1\xD9\xA2\xD9\xA3 x\xD9\xA1\xD9\xA2\xD9\xA3", {{0, 0, 6}, {0, 7, 12}}},
        SearchCase{"DigitRunsOfFullwidthDigits", {"\\b\\d{2}\\b"}, false, true, "\xEF\xBC\x91\xEF\xBC\x92 12\xEF\xBC\x93",
                   {{0, 0, 6}}},
        SearchCase{"DigitRunsNextToIllFormedBytes", {"\\b\\d{3}\\b"}, false, true, "\xFF" "123\xC3" "456\xFF",
                   {{0, 1, 4}, {0, 5, 8}}},
        SearchCase{"DigitRunsBackToBack", {"\\b\\d{3}[^\\S\\n]\\d{2}\\b"}, false, true, "12 345 67 890 12-345 678 90",
                   {{0, 3, 9}, {0, 10, 16}, {0, 21, 27}}},
        SearchCase{"DigitRunsTooLongOrShort", {"\\b\\d{3}\\b"}, false, true, "1234 12 123", {{0, 8, 11}}},
        SearchCase{"DigitRunsWhoseCoreEndFails", {"\\b\\d+(?:x\\d)?\\b"}, false, true, "12x3y 5", {{0, 6, 7}}},
        SearchCase{"DigitRunsOfTwoPatterns", {"\\b\\d{2}\\b", "\\b\\d{4}\\b"}, false, true, "12 3456 78",
                   {{0, 0, 2}, {1, 3, 7}, {0, 8, 10}}},
        SearchCase{"DigitRunsCaseInsensitiveTail", {"\\b\\d{2}(?i:x)\\b"}, false, true, "12X 12x 123x", {{0, 0, 3}, {0, 4, 7}}},
        SearchCase{"OnlyLooksDigitLed", {"\\b\\d?x"}, false, true, "1x x 12x", {{0, 0, 2}, {0, 3, 4}}},
        // A \b inside a plain pattern over segmented text: the plain set's
        // iteration reads the edges of the segments, not of the characters
        // (a Han ideograph is a segment of its own, though a word character
        // as "a" is), on the set's own search and at its digit runs.
        SearchCase{"InnerBoundaryBeforeHanSegment", {"a\\b\xE6\x97\xA5"}, false, true,
                   "a\xE6\x97\xA5 xa\xE6\x97\xA5", {{0, 0, 4}, {0, 6, 10}}},
        SearchCase{"InnerBoundaryOfDigitRunBeforeHanSegment", {"\\b\\d{2}\\b\xE6\x97\xA5"}, false, true,
                   "12\xE6\x97\xA5 x34\xE6\x97\xA5 56\xE6\x97\xA5", {{0, 0, 5}, {0, 13, 18}}},
        SearchCase{"InnerNonBoundaryBeforeHanSegment", {"a\\B\xE6\x97\xA5", "b\\b\xE6\x97\xA5"}, false, true,
                   "a\xE6\x97\xA5 b\xE6\x97\xA5", {{1, 5, 9}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The matches of a set's sources put in order as a stable sort by start,
// the longest first, puts them: runs already in order merged, equal
// elements in their first order, and lists of many runs sorted, against
// std::stable_sort on generated lists.
TEST(SetSearch, SourceRunsMergeAsAStableSortOrdersThem) {
  struct Rec {
    std::size_t start, end, id;
  };
  const auto less = [](const Rec& a, const Rec& b) {
    if (a.start != b.start) return a.start < b.start;
    return (a.end - a.start) > (b.end - b.start);
  };
  std::mt19937 rng(4104);
  for (int round = 0; round < 2000; ++round) {
    // Up to twelve sources (past the runs merged), each its matches in
    // order, some sharing starts and lengths with the others'.
    std::vector<Rec> recs;
    const std::size_t sources = 1 + rng() % 12;
    for (std::size_t k = 0; k < sources; ++k) {
      std::size_t at = rng() % 4;
      for (std::size_t n = rng() % 6; n > 0; --n) {
        const std::size_t len = rng() % 3;
        recs.push_back({at, at + len, recs.size()});
        at += len + rng() % 3;
      }
    }
    // Now and then a list in no order at all.
    if (round % 10 == 0) std::shuffle(recs.begin(), recs.end(), rng);
    std::vector<Rec> expected = recs;
    std::stable_sort(expected.begin(), expected.end(), less);
    detail::stable_sort_runs(recs, less);
    ASSERT_EQ(recs.size(), expected.size());
    for (std::size_t i = 0; i < recs.size(); ++i) ASSERT_EQ(recs[i].id, expected[i].id) << "round " << round << " at " << i;
  }
}

TEST(SetSearch, ThaiBoundariesFollowWordSegments) {
  // With a bitmap, boundaries are exactly the edges of segments holding an
  // alphanumeric character.
  const std::string text = "\xE0\xB8\x81\xE0\xB8\x82 x";  // two Thai letters, space, x
  auto set = compile_regex_set(std::vector<std::string>{"x", "\xE0\xB8\x82"}, true, true);
  ASSERT_TRUE(set);
  auto found = regex_set_find(*set, text);
  ASSERT_TRUE(found);
  std::vector<std::size_t> bounds = vk::unicode::word_boundaries(text);
  bool thai_split = std::find(bounds.begin(), bounds.end(), 3u) != bounds.end();
  std::vector<Hit> expected;
  if (thai_split) expected.push_back({1, 3, 6});
  expected.push_back({0, 7, 8});
  EXPECT_EQ(unpack(*found), expected);
}

// In a text with complex-script characters the word segments decide the
// boundaries. The search finds the segments around each candidate when it
// asks, and segments the whole text instead after a long segment or a
// regional indicator; either way the boundaries are those of the whole
// text's segmentation (the edges of every segment that holds an
// alphanumeric character, and both text ends), which the twin below builds.
TEST(SetSearch, SegmentBoundariesFoundOnDemandEqualWholeTextSegmentation) {
  namespace u = vk::unicode;
  auto segment_bits = [](std::string_view text) {
    std::vector<bool> bits(text.size() + 1, false);
    bits[0] = bits[text.size()] = true;
    const std::vector<std::size_t> bounds = u::word_boundaries(text);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      bool alnum = false;
      for (std::size_t i = bounds[k]; i < bounds[k + 1];) {
        const u::Decoded d = u::decode_utf8_unchecked(text.data() + i);
        alnum = alnum || (d.cp < 0x80 ? std::isalnum(static_cast<int>(d.cp)) != 0
                                      : u::is_alphabetic(d.cp) || u::is_numeric(d.cp));
        i += d.len;
      }
      if (alnum) bits[bounds[k]] = bits[bounds[k + 1]] = true;
    }
    return bits;
  };
  // Literals that never overlap one another: a rejected candidate leaves
  // nothing for the whole pattern to find inside it.
  const std::vector<std::string> patterns = {"ab", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE0\xB9\x84\xE0\xB8\x97", "7"};
  auto set = compile_regex_set(patterns, true, true);
  ASSERT_TRUE(set) << set.error().message();
  auto plain = vk::regex::Regex::compile_many(std::span<const std::string>(patterns));
  ASSERT_TRUE(plain);
  const std::string long_word(200, 'a');
  std::string long_thai;
  for (int i = 0; i < 40; ++i) long_thai += "\xE0\xB8\x81";
  const std::string pieces[] = {"ab", " ", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE0\xB9\x84\xE0\xB8\x97", "7", "x", "-",
                                ".", "\xC3\xA9", "\xCC\x81", "\xE2\x80\x94", "'", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xBF",
                                long_word, long_thai};
  std::mt19937 rng(31);
  for (int round = 0; round < 400; ++round) {
    std::string text = "\xE6\x97\xA5 ";  // a Han character: the text is segmented
    // Rounds without the last three pieces (a regional indicator pair and
    // the long segments) stay on the segments found on demand.
    const std::size_t kinds = round % 2 ? std::size(pieces) : std::size(pieces) - 3;
    for (int n = static_cast<int>(rng() % 30); n > 0; --n) text += pieces[rng() % kinds];
    const std::vector<bool> bits = segment_bits(text);
    std::vector<Hit> expected;
    for (const vk::regex::Match& m : plain->find_all(vk::regex::Input(text)))
      if (bits[m.start] && bits[m.end])
        expected.push_back({m.pattern, static_cast<std::uint32_t>(m.start), static_cast<std::uint32_t>(m.end)});
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), expected) << text;
    EXPECT_EQ(regex_set_is_match(*set, text), !expected.empty()) << text;
  }
}

// A search handed the facts of its text, or of the window it searches
// (taken from the whole text's), finds what a search that reads them from
// the text finds: every source (plain patterns with edge flags, look-around
// conditions, backtracking fallbacks, inner boundaries) over texts of
// simple and complex scripts, characters the two word rules read
// otherwise, and ill-formed bytes, in every window that starts and ends on
// a piece's edge or inside a character.
TEST(SetSearch, GivenTextFactsFindWhatTheTextsOwnFind) {
  struct SetCase {
    std::vector<std::string> patterns;
    bool whole_words;
    bool unicode;
  };
  const SetCase sets[] = {
      {{"\\w+", "\\d+"}, true, true},
      {{"(?<=\\s)\\w+\\b", "\\bx\\w*"}, false, true},
      {{"(?<!\\w)[a-z\xC3\xA9]+(?!\\w)", "(\\w)\\1"}, false, true},
      {{"\\b\\w\\B\\w*", "(?=\\d)\\w+"}, false, false},
  };
  const std::string pieces[] = {"ab",         " ",        "7",    "x1",   "\xC3\xA9", "\xC2\xB2", "\xCC\x81",
                                "\xE2\x80\x94", "\xE6\x97\xA5", "\xE0\xB8\x81\xE0\xB8\x82", "aa", "\xFF", "."};
  std::mt19937 rng(20251);
  for (const SetCase& sc : sets) {
    auto set = compile_regex_set(sc.patterns, sc.whole_words, sc.unicode);
    ASSERT_TRUE(set) << set.error().message();
    for (int round = 0; round < 60; ++round) {
      std::string text;
      // A third of the texts keep to pieces whose facts every window shares.
      const std::size_t kinds = round % 3 == 0 ? 5 : std::size(pieces);
      for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) text += pieces[rng() % kinds];
      const TextFacts whole = TextFacts::of(text);
      for (std::size_t start = 0; start <= text.size(); ++start) {
        for (std::size_t end = start; end <= text.size(); end += 1 + rng() % 3) {
          const std::string_view window = std::string_view(text).substr(start, end - start);
          const TextFacts facts = whole.window(text, start, end);
          auto own = regex_set_find(*set, window);
          auto given = regex_set_find(*set, window, &facts);
          ASSERT_TRUE(own && given);
          ASSERT_EQ(unpack(*given), unpack(*own)) << ::testing::PrintToString(std::string(window));
          ASSERT_EQ(regex_set_is_match(*set, window, &facts), !own->empty());
        }
      }
    }
  }
}

// Facts of another text are never trusted: a search handed facts whose size
// is not its text's finds what it finds reading the text itself, even where
// the facts would claim ASCII or valid UTF-8 for ill-formed complex-script
// text (which the segmenting word rule would otherwise decode unchecked).
TEST(SetSearch, FactsOfAnotherTextAreIgnored) {
  struct Case {
    const char* name;
    std::string facts_of;
    std::string text;
  };
  const Case cases[] = {
      // ASCII facts would have the neighbour rule join Han ideographs that
      // segmentation parts.
      {"AsciiFactsForHan", "ab", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"AsciiFactsForCutThai", "ab", "\xE0\xB8\x81\xE0\xB8 \xE0\xB8"},
      // Valid-UTF-8 facts would have segmentation decode the cut ideograph.
      {"ValidHanFactsForCutHan", "\xE6\x97\xA5", "\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97"},
      {"ValidThaiFactsForCutThai", "\xE0\xB8\x81\xE0\xB8\x82", "\xE0\xB8\x81\xE0\xB8\x82\xE0\xB8"},
      {"EmptyFactsForHanAndStrayBytes", "", "\xE6\x97\xA5\xFF x\x80\xE6\x97"},
      {"LongerFactsForLatin", "plain ascii words", "caf\xC3\xA9 m\xC2\xB2"},
  };
  auto set = compile_regex_set(std::vector<std::string>{"\xE6\x97\xA5", "\\w+", "x"}, true, true);
  ASSERT_TRUE(set) << set.error().message();
  for (const Case& c : cases) {
    const TextFacts wrong = TextFacts::of(c.facts_of);
    auto own = regex_set_find(*set, c.text);
    auto given = regex_set_find(*set, c.text, &wrong);
    ASSERT_TRUE(own && given) << c.name;
    EXPECT_EQ(unpack(*given), unpack(*own)) << c.name;
    EXPECT_EQ(regex_set_is_match(*set, c.text, &wrong), !own->empty()) << c.name;
  }
}

TEST(SetSearch, FallbackEngineErrorSkipsOneCharacter) {
  // Catastrophic backtracking hits the engine's limit: the search goes on.
  auto set = compile_regex_set(std::vector<std::string>{"(a+)+\\1$", "z"}, false, true);
  ASSERT_TRUE(set);
  std::string text(30, 'a');
  text += "!z";
  auto found = regex_set_find(*set, text);
  ASSERT_TRUE(found);
  EXPECT_EQ(unpack(*found), (std::vector<Hit>{{1, 31, 32}}));
}

// A candidate whose window reaches the text's end is verified by the run the
// windows take where that run decides before the end; one that reads to the
// end (a greedy core, a look-ahead there) is decided by the run on the whole
// text, and one that gives up at the step limit gives up as on the whole
// text, its steps counted once (here enough to switch the search to the
// look-around sets, which find no match either).
TEST(SetSearch, FallbackCandidatesNearTheTextsEndAnswerAsOnTheWholeText) {
  const struct {
    std::string pattern;
    std::string text;
    std::vector<Hit> hits;
    std::uint64_t given_up;  // in multiples of kBacktrackLimit
  } cases[] = {
      {"b(?=a)\\w+?(?=a)", "x baaa", {{0, 2, 4}}, 0},
      {"b(?=a)\\w+\\b", "x baaa", {{0, 2, 6}}, 0},
      {"b(?=a)\\w+(?=c)", "x baaa", {}, 0},
      {"b(?=a)\\w+(?=c)", "x baaac", {{0, 2, 6}}, 0},
      {"a(?=a)(?:a+)+(?=b)", std::string(24, 'a'), {}, 1},
      // Runs that give up before they read to the text's end (a letter
      // after the run stops every branch): given up once, not once per run.
      {"a(?=a)(?:a+)+(?=b)", std::string(24, 'a') + "c", {}, 1},
      {"a(?=a)(?:a+)+(?=b)", "x " + std::string(24, 'a') + "c d", {}, 1},
      {"a(?=a)(?:a+)+(?=b)", std::string(24, 'a') + "cb", {}, 1},
      // The same nesting found before the limit, its look-ahead at the end.
      {"a(?=a)(?:a+)+(?=b)", std::string(10, 'a') + "b", {{0, 0, 10}}, 0},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(std::vector<std::string>{c.pattern}, false, true);
    ASSERT_TRUE(set) << c.pattern << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 1u) << c.pattern << "\n" << set->dump();
    ASSERT_TRUE(set->fallbacks[0].candidate) << c.pattern;
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), c.hits) << c.pattern << " over " << c.text;
    EXPECT_EQ(detail::steps_given_up(*set, c.text), c.given_up * kBacktrackLimit) << c.pattern;
  }
}

// A fallback row long enough to ask its linear twin first is answered by the
// linear-time engine, which needs no step limit: a match the backtracking
// program abandons at its limit (a first branch that fails on every way of
// splitting a run of "a", tried before the branch that matches) is still
// reported, where skipping it would leave it readable. A short row of the
// same pattern has no twin to ask, and its program gives up as before.
TEST(SetSearch, LongFallbackRowsFindTheMatchWhereTheBacktrackerWouldGiveUp) {
  // Words that cannot match the text, long enough to take the row past
  // 1 KiB in one group of fewer alternatives than a split takes.
  std::string padding;
  for (int i = 0; padding.size() < 1100; ++i) padding += "|quartzfieldword" + std::to_string(i);
  const std::string core = "(?:(?:a|aa)+c|a+b";
  const std::string look = "(?!(?:19|20)\\d\\d)";
  const std::string long_pattern = look + core + padding + ")";
  const std::string short_pattern = look + core + ")";
  const std::string text = "id " + std::string(50, 'a') + "b.";
  const std::vector<Hit> true_match = {{0, 3, 54}};

  // The same pattern without its look-around, on the linear-time engine.
  auto linear = vk::regex::Regex::compile(core + padding + ")");
  ASSERT_TRUE(linear);
  std::vector<Hit> linear_hits;
  for (const auto& m : linear->find_all(vk::regex::Input(text)))
    linear_hits.push_back({m.pattern, static_cast<std::uint32_t>(m.start), static_cast<std::uint32_t>(m.end)});
  ASSERT_EQ(linear_hits, true_match);

  for (const std::string* pattern : {&long_pattern, &short_pattern}) {
    const bool is_long = pattern == &long_pattern;
    // The program alone gives up at the match's start.
    auto program = BacktrackProgram::compile(*pattern);
    ASSERT_TRUE(program) << *pattern;
    EXPECT_EQ(program->match_at(text, 3, true).kind, BacktrackResult::Kind::Error) << *pattern;
    EXPECT_EQ(program->match_at(text, 3, true, {}, BacktrackEngine::Interpreter).kind, BacktrackResult::Kind::Error)
        << *pattern;

    auto set = compile_regex_set(std::vector<std::string>{*pattern}, false, true);
    ASSERT_TRUE(set) << *pattern << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 1u) << *pattern << "\n" << set->dump();
    EXPECT_EQ(set->fallbacks[0].text.size() >= 1024, is_long) << *pattern;
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    if (is_long) {
      EXPECT_EQ(unpack(*found), true_match);
      EXPECT_EQ(detail::steps_given_up(*set, text), 0u);
    } else {
      // The start the program gave up at reports nothing.
      for (const Hit& h : unpack(*found)) EXPECT_NE(h.start, 3u) << h;
      EXPECT_EQ(detail::steps_given_up(*set, text), kBacktrackLimit);
    }
  }
}

// ---------------------------------------------------------------- differential

// The set search of a one-pattern set against the linear-time engine's own
// iteration, and a many-pattern set of plain patterns against the engine's
// multi-pattern iteration.
std::string random_text(std::mt19937& rng, std::size_t len) {
  static const std::vector<std::string> alphabet = {"a", "b", "c", "1", "2", " ", "-", "_", "x",
                                                    "\xC3\xA9", "\n", "A", "B"};
  std::string s;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (std::size_t i = 0; i < len; ++i) s += alphabet[pick(rng)];
  return s;
}

std::vector<Hit> engine_hits(const vk::regex::Regex& re, std::string_view text) {
  std::vector<Hit> out;
  for (const auto& m : re.find_all(vk::regex::Input(text)))
    out.push_back({m.pattern, static_cast<std::uint32_t>(m.start), static_cast<std::uint32_t>(m.end)});
  return out;
}

const std::vector<std::string> kDifferentialPatterns = {
    "a+",        "\\bab\\b", "[a-c]{2,}", "\\d+",      "(?i)ab",    "x|b1",      "\\w+",
    "\\Ba",      "a\\B",     "\\b\\w",    "\\s+\\d",   "(a|ab)(c|bcd)", "[^ab\\n]+", "^a",
    "c$",        "(?m)^b",   "\xC3\xA9+", "_\\b",      "\\bA\\w*\\b", "",         "1(?:2|-)",
    // Word edges beside parts that can match non-word characters or end at
    // several places: the pattern's own match can be shorter than the
    // core's, or start inside it.
    "a[a-]+\\b", "[a-]+\\b", "\\b[a-]+", "\\b[ab-]+\\b", "a[a\xC3\xA9 ]*\\b", "1\\b", "a{2}\\b",
    "(?:a|ab)\\b", "a\\w*?\\b", "[a-]+\\B", "\\B[a-]+", "\\B[a-]+\\B",
};

TEST(Differential, OnePatternSetEqualsSinglePatternSearch) {
  std::mt19937 rng(1234);
  for (const std::string& p : kDifferentialPatterns) {
    auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
    ASSERT_TRUE(set) << p << ": " << set.error().message();
    auto single = vk::regex::Regex::compile(p);
    ASSERT_TRUE(single) << p;
    for (int round = 0; round < 200; ++round) {
      std::string text = random_text(rng, 1 + round % 24);
      auto found = regex_set_find(*set, text);
      ASSERT_TRUE(found);
      ASSERT_EQ(unpack(*found), engine_hits(*single, text)) << "pattern " << p << " text '" << text << "'\n"
                                                             << set->dump();
    }
  }
}

// Rejected candidates longer than the span whose starts are tried one by one
// go through one forward search of the whole pattern, remembered across the
// pattern's candidates: long runs of word and joining characters make such
// candidates, and the answers stay the engine's.
TEST(Differential, OnePatternSetEqualsSinglePatternSearchOnLongCandidates) {
  std::mt19937 rng(4321);
  const std::vector<std::string> runs = {"a", "aaaaaaaaaaaaaaaaaaaaaaaa", "-", "a-a-a-a-a-a-a-a-a-a-", " ", "b",
                                         "\xC3\xA9", "1"};
  for (const std::string& p : kDifferentialPatterns) {
    auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
    ASSERT_TRUE(set) << p << ": " << set.error().message();
    auto single = vk::regex::Regex::compile(p);
    ASSERT_TRUE(single) << p;
    for (int round = 0; round < 40; ++round) {
      std::string text;
      for (std::size_t n = 1 + rng() % 16; n > 0; --n) text += runs[rng() % runs.size()];
      auto found = regex_set_find(*set, text);
      ASSERT_TRUE(found);
      ASSERT_EQ(unpack(*found), engine_hits(*single, text)) << "pattern " << p << " text '" << text << "'";
    }
  }
}

// Sets whose plain patterns begin with digit runs (CompiledRegexSet::
// digit_lead) and sets that only look so: the search given the text's
// facts, which asks the digit-led ones only at the text's digit runs, finds
// what the search reading the text itself finds, and on valid text whose
// word characters the two rules read alike what the PikeVM finds.
TEST(Differential, DigitRunSearchEqualsTheSearchOfTheWholeText) {
  struct SetCase {
    std::vector<std::string> patterns;
    bool digit_led;
  };
  const SetCase sets[] = {
      {{"\\b\\d{3}\\b"}, true},
      {{"\\b\\d{3}[^\\S\\n]\\d{2}\\b"}, true},
      {{"\\b\\d{3}[^\\S\\n]?\\d{3}\\b"}, true},
      {{"\\b[1-9]\\d(?:[^\\S\\n]?\\d{3}){1,2}\\b"}, true},
      {{"\\b\\d{2}-\\d{3}\\b"}, true},
      {{"\\b\\d{1,12}(?:[.,]\\d{1,6})?"}, true},
      {{"\\b\\d{1,8}(?:x\\d)?\\b"}, true},
      // Matches without a bound on their length: no digit lead.
      {{"\\b\\d+(?:[.,]\\d+)?"}, false},
      {{"\\b\\d+(?:x\\d)?\\b"}, false},
      {{"\\b(?:(?:19|20)\\d{2}|\\d{2})(?:0[1-9]|1[0-2])\\b"}, true},
      {{"\\b\\d{2}(?i:x)\\b"}, true},
      {{"\\b\\d{2}\\b", "\\b\\d{3,9}", "\\b1\\d"}, true},
      {{"\\b\\d{2}\\b", "\\b\\d{3,}", "\\b1\\d"}, false},
      {{"\\b\\d?x"}, false},
      {{"\\b(?:\\d{2}|x)\\b"}, false},
      {{"(?<!\\w)\\d{3}\\b"}, true},
      {{"(?<![\\w.])\\d{3}\\b"}, false},
      {{"(?i)\\b\\d{2}x\\b"}, false},
      {{"\\d{2}\\b"}, false},
      // What follows the leading run narrows the runs asked.
      {{"\\b\\d{2,3}/\\d{3,4}/\\d{1,2}\\b"}, true},
      {{"\\b\\d{2}\\.?\\d{2}[\\-.\\s]?\\d{3}\\b"}, true},
      {{"\\b(?:\\d{1,2}-)?\\d{3,4}/[0-8]\\d\\b"}, true},
      {{"\\b\\d{2}[^\\S\\n]\\d{2}\\b", "\\b\\d{3}(?:/|x)", "\\b\\d(?:-\\d){1,3}\\b"}, true},
      {{"\\b\\d{2}(?i:k)\\d?"}, true},
      {{"\\b\\d{2}[^x/]\\d\\b"}, true},
      {{"\\b\\d{2}(?:\\.\\d|-)?\\b"}, true},
      {{"\\b\\d{2}(?=/)/\\d"}, false},
      // Runs a match may end inside, look past, or read on from after a
      // character that may be absent.
      {{"\\b\\d{2}[ ]?\\d{3}\\b"}, true},
      {{"\\b\\d{2}(?:x)?\\d{2}"}, true},
      {{"\\b\\d{3}(?=x)"}, false},
      {{"\\b\\d{2}(?!/)"}, false},
      {{"\\b\\d{2}\\B"}, false},
      {{"\\b\\d{2}(?:$|x)"}, true},
      {{"(?m)\\b\\d{2}$"}, false},
      {{"\\b\\d{2}\\D"}, true},
      {{"\\b\\d{2}\\p{M}"}, true},
      {{"\\b\\d{2}(?i:s)\\b"}, true},
      {{"\\b\\d{2}\\x{A0}\\d\\b"}, true},
      {{"\\b\\d{2}[\\x{A0}x]"}, true},
      {{"\\b[0-9]{2}[^0-9]"}, true},
      {{"\\b\\d{2}x", "\\b\\d{2}"}, true},
  };
  const std::vector<std::string> pieces = {
      "1", "23", "456", "7890", "0", "x", "X", " ", " ", "\n", "-", ".", ",", "A", "_", "/", "k",
      "\xC3\xA9",                      // e-acute, a letter
      "\xD9\xA1", "\xD9\xA2\xD9\xA3",  // Arabic-Indic digits
      "\xEF\xBC\x91",                 // fullwidth digit one
      "\xE2\x84\xAA",                 // the Kelvin sign, a letter that folds to k
      "\xC2\xA0",                      // a no-break space
      "s", "\xC5\xBF",                // s, the long s that folds to it
      "\xFF", "\xC3",                  // ill-formed bytes
      "\xC2\xB2",                      // superscript two: a number but no \d, the rules differ
      "\xCC\x81",                      // a combining mark
  };
  // The first pieces: valid UTF-8 whose word characters the PikeVM's \b
  // reads as the set's rule does.
  constexpr std::size_t kPlainPieces = 25;
  std::mt19937 rng(4747);
  for (const SetCase& sc : sets) {
    auto set = compile_regex_set(sc.patterns, false, true);
    ASSERT_TRUE(set) << sc.patterns[0] << ": " << set.error().message();
    ASSERT_EQ(set->digit_lead.has_value(), sc.digit_led) << sc.patterns[0];
    vk::regex::Options pike;
    pike.engine = vk::regex::Engine::PikeVm;
    auto whole = vk::regex::Regex::compile_many(sc.patterns, pike);
    for (int round = 0; round < 400; ++round) {
      const bool plain = round % 2 == 0;
      std::string text;
      for (std::size_t n = 1 + rng() % 20; n > 0; --n) text += pieces[rng() % (plain ? kPlainPieces : pieces.size())];
      const TextFacts facts = TextFacts::of(text);
      auto own = regex_set_find(*set, text);
      auto given = regex_set_find(*set, text, &facts);
      auto by_runs = detail::regex_set_find_by_digit_runs(*set, text, facts);
      ASSERT_TRUE(own && given && by_runs);
      ASSERT_EQ(unpack(*given), unpack(*own)) << sc.patterns[0] << " over " << ::testing::PrintToString(text);
      ASSERT_EQ(unpack(*by_runs), unpack(*own)) << sc.patterns[0] << " over " << ::testing::PrintToString(text);
      ASSERT_EQ(regex_set_is_match(*set, text, &facts), !own->empty());
      if (plain && whole) {
        ASSERT_EQ(unpack(*by_runs), engine_hits(*whole, text))
            << sc.patterns[0] << " over " << ::testing::PrintToString(text);
      }
    }
  }
}

// A run too long for its length field is kept as the longest length, not
// wrapped: a set asking for runs of five digits or more still finds it.
TEST(DigitLead, RunLongerThanItsLengthFieldStillCountsAsLong) {
  const std::string text(std::size_t{TextFacts::kMaxRunChars} + 3, '7');
  const TextFacts facts = TextFacts::of(text);
  const TextFacts::DigitRuns* runs = facts.digit_runs(text);
  ASSERT_NE(runs, nullptr);
  ASSERT_EQ(runs->runs.size(), 1U);
  EXPECT_EQ(runs->runs[0].chars, TextFacts::kMaxRunChars);
  EXPECT_EQ(runs->runs[0].after, TextFacts::kAfterEnd);
  auto set = compile_regex_set(std::vector<std::string>{"\\b\\d{5,20}"}, false, true);
  ASSERT_TRUE(set && set->digit_lead);
  auto by_runs = detail::regex_set_find_by_digit_runs(*set, text, facts);
  ASSERT_TRUE(by_runs);
  EXPECT_EQ(unpack(*by_runs), (std::vector<Hit>{{0, 0, 20}}));
}

// What a digit-led set lets follow each length of leading run: the first
// bytes of the character a match goes on with, folded forms included;
// anything where a match may end at the run or read on in digits.
TEST(DigitLead, FollowingBytesOfEachRunLength) {
  constexpr std::uint8_t kHigh = TextFacts::kAfterNonAscii;
  struct Case {
    std::vector<std::string> patterns;
    std::uint32_t chars;
    std::string_view admitted;  // ASCII bytes
    bool high;                  // bytes from 0x80 up
    bool end;                   // the text's end, and then anything
  };
  const Case cases[] = {
      {{"\\b\\d{2,3}/\\d{3}\\b"}, 2, "/", false, false},
      {{"\\b\\d{2,3}/\\d{3}\\b"}, 3, "/", false, false},
      {{"\\b\\d{2,3}/\\d{3}\\b"}, 4, "", false, false},
      {{"\\b\\d{2}(?i:k)"}, 2, "Kk", true, false},
      {{"\\b\\d{2}[^\\S\\n]\\d"}, 2, "\t\v\f\r ", true, false},
      {{"\\b\\d{2}\\.?\\d{2}-"}, 2, ".", false, false},
      {{"\\b\\d{2}\\.?\\d{2}-"}, 4, "-", false, false},
      {{"\\b\\d{2}x", "\\b\\d{2}/"}, 2, "x/", false, false},
      {{"\\b\\d{2}(?:x|\\d)"}, 2, "x", false, false},
      {{"\\b\\d{2}(?:x|\\d)"}, 3, "", true, true},
      {{"\\b\\d{2}\\b"}, 2, "", true, true},   // a match may end at the run
      {{"\\b\\d{2}\\w?"}, 2, "", true, true},  // or read on
  };
  for (const Case& c : cases) {
    auto set = compile_regex_set(c.patterns, false, true);
    ASSERT_TRUE(set && set->digit_lead) << c.patterns[0];
    for (unsigned code = 0; code < TextFacts::kAfterCodes; ++code) {
      const bool want = c.end || (code < 0x80 ? c.admitted.find(static_cast<char>(code)) != std::string_view::npos
                                            : code == kHigh && c.high);
      EXPECT_EQ(set->digit_lead->admits(c.chars, static_cast<std::uint8_t>(code)), want)
          << c.patterns[0] << " run of " << c.chars << " then code " << code;
    }
  }
}

// A candidate rejected for its word edges does not hide a match of another
// pattern that starts inside it: the set's matches are those of one
// leftmost-first search of all the whole patterns (edges as assertions), in
// list order, as other engines report them.
TEST(Differential, RejectedCandidateKeepsMatchesStartingInsideIt) {
  for (bool unicode : {false, true}) {
    auto set = compile_regex_set(
        std::vector<std::string>{"\\b[0-9]{3} [0-9]{2}\\b", "\\b[0-9]{1,3}(?:\\.[0-9]{3})* ?EUR\\b"}, false, unicode);
    ASSERT_TRUE(set) << set.error().message();
    auto found = regex_set_find(*set, "2351 07.834 EUR");
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), (std::vector<Hit>{{1, 5, 15}})) << "unicode " << unicode;
  }
  // Each pattern begins with its own character, so no two match at one
  // start: a later pattern matching at a rejected candidate's very start is
  // not looked for (see the plain-set loop).
  const std::vector<std::string> edged = {"\\bab\\b", "a[a-]+\\b", "a\\w*?\\b", "(?:a|ab)\\b", "\\b1 ?2\\b",
                                          "1\\b",       "-[a-]+\\b", "\\bb\\w*\\b", "b[ab-]*\\b", "_\\b"};
  std::mt19937 rng(99);
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<std::string> patterns;
    // At most one pattern per first character.
    for (std::size_t n = 2 + rng() % 3; n > 0; --n) {
      const std::string& p = edged[rng() % edged.size()];
      const char first = p[0] == '\\' ? p[2] : p[0] == '(' ? p[3] : p[0];
      bool taken = false;
      for (const std::string& q : patterns) taken |= (q[0] == '\\' ? q[2] : q[0] == '(' ? q[3] : q[0]) == first;
      if (!taken) patterns.push_back(p);
    }
    auto set = compile_regex_set(patterns, false, true);
    ASSERT_TRUE(set) << set.error().message();
    auto all = vk::regex::Regex::compile_many(std::span<const std::string>(patterns));
    ASSERT_TRUE(all);
    for (int round = 0; round < 40; ++round) {
      std::string text = random_text(rng, 1 + round % 24);
      auto found = regex_set_find(*set, text);
      ASSERT_TRUE(found);
      std::string list;
      for (const auto& p : patterns) list += p + "  ";
      ASSERT_EQ(unpack(*found), engine_hits(*all, text)) << list << "text '" << text << "'";
    }
  }
}

TEST(Differential, PlainSetEqualsMultiPatternSearch) {
  // Patterns without edge conditions: the set is the engine's own multi-
  // pattern regex, leftmost-first across patterns.
  const std::vector<std::string> patterns = {"a+", "[a-c]{2,}", "\\d+", "(?i)ab", "x|b1", "[^ab\\n]+", "\xC3\xA9+"};
  auto set = compile_regex_set(patterns, false, true);
  ASSERT_TRUE(set);
  auto many = vk::regex::Regex::compile_many(std::span<const std::string>(patterns));
  ASSERT_TRUE(many);
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    std::string text = random_text(rng, 1 + round % 30);
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    ASSERT_EQ(unpack(*found), engine_hits(*many, text)) << "text '" << text << "'";
  }
}

// Every match of the one-pattern set of `p` over the `fixed` texts and 300
// random ones equals the backtracking engine's own iteration over the whole
// text.
void expect_set_equals_backtracking(const std::string& p, std::mt19937& rng,
                                    const std::vector<std::string>& fixed = {}) {
  auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
  ASSERT_TRUE(set) << p << ": " << set.error().message();
  auto program = BacktrackProgram::compile(p);
  ASSERT_TRUE(program) << p;
  for (std::size_t round = 0; round < fixed.size() + 300; ++round) {
    std::string text = round < fixed.size() ? fixed[round] : random_text(rng, 1 + round % 24);
    std::vector<Hit> expected;
    std::size_t pos = 0;
    while (pos <= text.size()) {
      BacktrackResult r = program->find(text, pos);
      if (r.kind != BacktrackResult::Kind::Match) break;
      expected.push_back({0, static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.end)});
      pos = std::max(r.end, r.start + 1);
      while (pos < text.size() && !vk::unicode::is_char_boundary(text, pos)) ++pos;
    }
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    ASSERT_EQ(unpack(*found), expected) << "pattern " << p << " text '" << text << "'\n" << set->dump();
  }
}

TEST(Differential, LookAroundPatternsEqualBacktrackingSearch) {
  // Patterns the linear-time engine cannot run alone, against the
  // backtracking engine's own iteration over the whole text.
  const std::vector<std::string> patterns = {
      "(?<=\\d)[a-c]+", "(?<!b)a", "[a-c]+(?=1)", "(?<![A-Z])\\d{2}", "a(?=b)\\w", "(\\w)\\1", "(?<=a(?=b))b+(?=b)",
      "\\d(?!\\d)",     "(?<=-)\\w+(?=_)", "[a-c]+(?!1a)", "(?<!ab)c", "a(?=$)", "b(?!$)", "(?<=[a-c--b])x",
      "(?<=^)a",        "x(?=[^a]|a)", "\\B\\w+?(?!x)", "\\B[a-c\xC3\xA9]+(?!b)",
      // A leading one-class look-behind before more look-around, plain and
      // negated, whose candidates inside a run of digits fail it.
      "(?<=[-\\s])(?<=\\ba[ -]|\\bb-|\\s)(?=[\\d-])(?:-|\\b)\\d[\\d -]*", "(?<![\\d_])(?<!x\\d)(?=\\d)\\d[\\d-]*",
      "(?<=[\\s\xC3\xA9])(?<=\\w.)(?=[1-2])\\d+", "(?<=[-\\s])(?<=\\ba[ -]|\\bb-|\\s)\\d[\\d -]*",
      // A short core before a look-ahead of alternatives, with a leading
      // class test: the core is tried at each rejected start.
      "(?<![\\w+-])[12]{2,3}(?![a-c]|-1)", "(?<![\\w+])(?:1-?)?\\d{2}(?![\\w-]|-\\d)",
      // Look-arounds after the core tested at its end one offset at a time:
      // look-around inside a look-ahead, two or more in a row, a
      // look-behind, a \Z that more of the body follows.
      "(?<=a)[1-2a]+(?=-(?!x)|__)", "(?<=b)[1-2a]+(?=-)(?!-x)", "\\w+(?=\\s)(?<!a)", "[a-c]+(?<=b)",
      "(?<=x)\\d[a1]*(?=(?:-\\Z)\\n)", "[ab]+?(?=c(?<=bc))", "\\w+(?=[ab])(?!a1)(?=.\\d)", "\\b\\w+(?=-(?!x))\\b",
      "[a-c]+(?=-)(?!.*x)"};
  std::mt19937 rng(7);
  for (const std::string& p : patterns) {
    expect_set_equals_backtracking(p, rng);
    if (HasFatalFailure()) return;
  }
}

// Backtracking patterns whose leading look-behinds of keywords the
// candidates are screened with before the program runs: the screen drops
// no match. Each case says how many look-behinds screen it, and gives texts
// that hold what it is about (the random texts seldom spell a keyword).
TEST(Differential, LeadBodyScreensKeepEveryBacktrackingMatch) {
  const std::string far(300, '_');  // puts a match beyond the program's window
  const struct {
    std::string pattern;
    std::size_t screens;
    std::vector<std::string> texts;
  } cases[] = {
      // A one-class lead, then keywords, case-folded, with word edges
      // before them (a keyword inside a word is none).
      {"(?<=[\\s-])(?<=\\b(?i:ab)-|\\b(?i:ab)[ -]|\\bc\\s)(?=[\\d-])(?:-|\\b)\\d[\\d -]*",
       1,
       {"aB-12 Ab 3 xab 4 c\t5", far + " AB 12 ab-3"}},
      // No class lead; a keyword of two-byte characters whose reach is
      // counted in bytes, and one followed by a line break.
      {"(?<=\\bx\\s|\xC3\xA9\xC3\xA9-|b\\n)(?=\\d)\\b\\d+(?:-\\d+)?",
       1,
       {"\xC3\xA9\xC3\xA9-12 x 3-4 ab\n5", far + "\xC3\xA9\xC3\xA9-7 x\n8"}},
      // A folded keyword whose other case is longer in bytes (the Kelvin
      // sign folds to "k").
      {"(?<=\\b(?i:k)[ -])(?=\\d)\\b\\d+(?:-\\d+)?", 1, {"\xE2\x84\xAA 12 K-3 k 4 ak 5"}},
      // Two keyword look-behinds in a row after a negated class: both must
      // have a match before the start.
      {"(?<!_)(?<=a[ -]|\\Bb )(?<=\\w.)(?=\\d)\\b\\d[\\d-]*", 2, {"a 1 ab 2 b 3 _a-4", far + "ca-5"}},
      // Keywords at the text's start or a line's, and a \\B at the
      // keyword's end, which reads the character after the screened span.
      {"(?<=\\Aa|(?m:^)B|c\\B)(?=[\\d ])(?:\\B|\\s)\\d[\\d ]*", 1, {"a1 c2\nB 3 c 4", "a 1"}},
      // A body that matches nothing at the text's start: a match may start
      // where the body's leftmost match does.
      {"(?<=\\A|x[ -])(?=[\\d ])(?:\\b|\\s)\\d[\\d ]*", 1, {"1 x 2", " 3"}},
      // A body whose leftmost match from before a start ends after it: the
      // start is still tried ("a  1" may start after "a ").
      {"(?<=a  |a )(?=\\s?\\d)(?:\\b|\\s)\\d+", 1, {"a  1", "a   2 xa 3", far + "a  4"}},
  };
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    auto set = compile_regex_set(std::vector<std::string>{c.pattern}, false, true);
    ASSERT_TRUE(set) << c.pattern << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 1u) << c.pattern << "\n" << set->dump();
    EXPECT_EQ(set->fallbacks[0].lead_bodies.size(), c.screens) << c.pattern;
    expect_set_equals_backtracking(c.pattern, rng, c.texts);
    if (HasFatalFailure()) return;
  }
}

// Address-like patterns that only the backtracking engine runs, most of
// whose candidates the program's linear twin settles (look-arounds at the
// match's start and after its end): the set finds what the program's own
// iteration finds, on texts of addresses back to back, overlapping, at the
// text's start and end, with letters outside ASCII, with a city or code
// that a word character follows, on invalid UTF-8, and with a city far
// longer than the pattern.
TEST(Differential, AddressPatternsSettledByTheTwinEqualBacktrackingSearch) {
  // Street names enough for a chunk whose candidates ask the twin first.
  const std::string streets =
      "Street|Road|Way|Avenue|Lane|Drive|Court|Place|Terrace|Close|Crescent|Square|Highway|Parkway|Alley|"
      "Arcade|Bend|Bluffs?|Bottom|Branch|Bridge|Brooks?|Burgs?|Bypass|Camp|Canyon|Cape|Causeway|"
      "Cent(?:er|re)s?|Circles?|Circus|Cliffs?|Club|Commons?|Corners?|Course|Courts|Coves?|Creek|Crest|"
      "Crossing|Curve|Dale|Dam|Divide|Estates?|Expressway|Falls?|Ferry|Fields?|Flats|Fords?|Forest|Forges?|"
      "Forks?|Fort|Freeway|Gardens?|Gate|Gateway|Glens?|Greens?|Groves?|Harbou?rs?|Haven|Heights|Hills?|"
      "Hollow|Inlet|Islands?|Isle|Junctions?|Keys?|Knolls?|Lakes?|Landing|Lights?|Locks?|Lodge|Loop|Mall|"
      "Manors?|Meadows?|Mews|Mills?|Mission|Motorway|Mount|Mountains?";
  const std::string patterns[] = {
      "(?:\\b(?!(?:19|20)\\d\\d\\s)\\d{1,4}[^\\S\\n]+(?:\\p{Lu}\\p{Ll}+[^\\S\\n]+){1,3}(?:" + streets + ")\\b"
      "(?:,?[^\\S\\n]+\\p{Lu}[\\p{L}'\\-]*(?:[^\\S\\n]+\\p{Lu}[\\p{L}'\\-]*){0,2}(?!\\w)"
      "(?:[^\\S\\n]+[A-Z]{1,2}\\d[A-Z\\d]?(?![\\w-]))?)?"
      "|\\b\\p{Lu}[\\p{L}\\-]*(?i:stra\xC3\x9F" "e|weg)[^\\S\\n]*\\d{1,4},?[^\\S\\n]*\\d{5}[^\\S\\n]+"
      "\\p{Lu}[\\p{L}\\-]*(?!\\w)(?:[^\\S\\n]*\\([A-Z]{2}\\))?"
      "|\\b\\d{1,4},?[^\\S\\n]+(?i:rue|avenue|boulevard|chemin)[^\\S\\n]+\\p{Lu}[\\p{L}'\\-]*"
      "(?:[^\\S\\n]+\\d{5}[^\\S\\n]+\\p{Lu}[\\p{L}'\\-]*(?!\\w))?)",
      "(?<![\\w.])\\d{2,4}(?!\\d)(?:-\\d{2})?(?![\\w/-])",
  };
  const std::string pieces[] = {
      "12 Baker Street", "12 Baker Street, London", "12 Baker Street, London2", "12 Old Baker Lane Lon-don AB1",
      "1999 Old Road", "2024 Old Road, Bath AB9-", "7 \xC3\x96rn Ash Way, \xC3\x89ly_", "Hauptstra\xC3\x9F" "e 5, 10115 Berlin",
      "Hauptstra\xC3\x9F" "e 5 10115 Berlin (BE)", "\xC3\x96lWEG 3 12345 K\xC3\xB6ln-", "4, rue \xC3\x89mile 75001 Paris",
      "4 RUE Zola 75001 Paris9", "123-45", "1234/5", "a.123", " ", ", ", "\n", "x", "\xC3\xA9", "_", "", "\xFF",
  };
  std::mt19937 rng(2048);
  std::vector<std::string> texts = {
      "12 Baker Street, London", "x12 Baker Street", "12 Baker Street, Lon\xFF" "don", "1 A Way, B 2 C Way, D",
      "9 Ab Way, " + std::string(600, 'A') + " x",
  };
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t n = 1 + rng() % 6; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    texts.push_back(std::move(text));
  }
  for (const std::string& p : patterns) {
    auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
    ASSERT_TRUE(set) << p << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 1u) << p << "\n" << set->dump();
    // The first is long enough to ask its twin, the second short: run.
    EXPECT_EQ(set->fallbacks[0].text.size() >= 1024, &p == &patterns[0]) << p;
    expect_set_equals_backtracking(p, rng, texts);
    if (HasFatalFailure()) return;
  }
}

// Patterns whose alternation of more than 128 words is split into chunks,
// each chunk's candidates found through the pattern's whole candidate:
// every chunk finds what a search of its own candidate alone finds.
// The words are such that one start is a match of several chunks with other
// ends (a word of a later chunk that extends one of an earlier chunk), of a
// later chunk alone, and of the part outside the split group, which every
// chunk holds (a number before a capitalised name), and where a later
// chunk's match starts inside an earlier chunk's candidate that its program
// refuses (the search goes on from the next offset, not from the
// candidate's end); texts with words back to
// back, inside one another, at the text's ends, with letters outside ASCII
// and ill-formed bytes, from several threads at once.
// Where the pattern is one group of alternatives, the later chunks take the
// first chunk's answers at starts that the split alternative cannot begin
// with; the alternatives every chunk holds match there, refuse their
// candidate there ("qx1") and lie before and after the split one.
TEST(Differential, ChunksFoundThroughTheWholeCandidateEqualEachChunkAlone) {
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string w(1, static_cast<char>('A' + i % 26));
    w += static_cast<char>('a' + i / 26);
    words.push_back(w + "x");
  }
  // Later chunks hold longer forms of earlier words, and a word the
  // earlier ones' matches start inside.
  words[200] = "Aaxx";
  words[250] = "Ba";
  words[280] = "axy";
  words[130] = "ax";
  std::string group;
  for (const std::string& w : words) group += (group.empty() ? "" : "|") + w;
  const std::string patterns[] = {
      // The split group beside an alternative every chunk holds.
      "(?:\\b(?!19)\\d{1,3} (?:" + group + ")\\b|\\p{Lu}\\p{Ll}+ \\d{2}(?!\\w))",
      // Only the group, after a look-behind class: the chunks' candidates
      // alone differ.
      "(?<![\\w-])(?:" + group + ")(?=[ ,])(?:[ ,]+\\d+)?",
      // A lazy tail whose end the program, not the candidate, decides.
      "\\d{1,2}(?!0)\\s?(?:" + group + ")[a-z]*?(?!x)",
      // A later chunk's match that starts inside an earlier chunk's
      // candidate, which its program refuses ("qAax" holds "ax").
      "[a-z]{0,2}(?<!q)(?:" + group + ")x?",
      // The split group in the second of four alternatives, the others
      // beginning with a capital, a small letter and a digit.
      "(?:\\p{Lu}\\p{Ll}+ \\d{2}(?!\\w)|\\b(?!19)\\d{1,3} (?:" + group +
          ")\\b|[a-z]{0,2}(?<!q)x\\d|\\d+(?!\\w))",
  };
  // The patterns whose chunks share answers: the split alternative's first
  // bytes are digits (ASCII ones, and lead bytes of others).
  const bool shared[] = {true, false, false, false, true};
  const std::string pieces[] = {
      "12 Aax", "12 Aaxx", "3 Bax", "3 Ba", "7 Zkx", "1999 Aax", "19 Cbx", "Main 45", "Main 4", "Main 456",
      "Aax, 12", "Aaxx 7", "axy", "Aaxy", "-Bax", "12Aax", "5 \xC3\x89" "ax", "\xC3\x89", " ", ", ", "\n", "x",
      "_", "", "\xFF", "\x80", "9", "qAax", "qAa", "ax", "qax", "qx1", "ax12", "xx3", "Mainx1",
  };
  std::mt19937 rng(4811);
  std::vector<std::string> texts = {"", "12 Aax", "12 Aaxx 3 Ba, Main 45", "x12 Aaxx Aaxx, 12Aax 3 Ba", "qAax"};
  for (int round = 0; round < 600; ++round) {
    std::string text;
    for (std::size_t n = 1 + rng() % (round % 50 == 0 ? 400 : 8); n > 0; --n) text += pieces[rng() % std::size(pieces)];
    texts.push_back(std::move(text));
  }
  for (const std::string& p : patterns) {
    auto set = compile_regex_set(std::vector<std::string>{p}, false, true);
    ASSERT_TRUE(set) << p.substr(0, 60) << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 3u) << set->dump();
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(set->fallbacks[i].chunk_union) << i;
      EXPECT_EQ(set->fallbacks[i].chunk_union, set->fallbacks[0].chunk_union);
      EXPECT_EQ(set->fallbacks[i].first_chunk, i == 0);
    }
    const auto& split_first = set->fallbacks[0].chunk_union->split_first;
    ASSERT_EQ(split_first.has_value(), shared[&p - patterns]) << p.substr(0, 40);
    if (split_first) {
      for (int b = 0; b < 128; ++b) EXPECT_EQ(split_first->test(b), b >= '0' && b <= '9') << b;
    }
    auto check = [&](std::size_t first, std::size_t step) {
      for (std::size_t t = first; t < texts.size(); t += step) {
        const std::string& text = texts[t];
        auto alone = detail::regex_set_find_chunks_alone(*set, text);
        auto found = regex_set_find(*set, text);
        ASSERT_TRUE(alone && found);
        ASSERT_EQ(unpack(*found), unpack(*alone)) << "pattern " << p.substr(0, 40) << " text '" << text << "'";
        ASSERT_EQ(regex_set_is_match(*set, text), !alone->empty()) << text;
      }
    };
    check(0, 1);
    if (HasFatalFailure()) return;
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < 4; ++k) threads.emplace_back([&, k] { check(k, 4); });
    for (std::thread& t : threads) t.join();
    if (HasFatalFailure()) return;
  }
}

// An alternation of 300 words, each a capital, a small letter and `tail`:
// long enough that a row holding it is split into chunks.
static std::string split_group(std::string_view tail) {
  std::string group;
  for (int i = 0; i < 300; ++i) {
    group += group.empty() ? "" : "|";
    group += static_cast<char>('A' + i % 26);
    group += static_cast<char>('a' + i / 26);
    group += tail;
  }
  return group;
}

// Flags set in an alternative hold on through the alternatives after it:
// the split one then reads its first byte under them ("K" under (?i), a
// space skipped under (?x), a line break under (?s)), and a start the split
// alternative as written cannot begin with may be a match of a later chunk
// only.
TEST(Differential, FlagsSetBeforeTheSplitAlternativeReachIt) {
  const std::string group = split_group("x");
  const struct {
    std::string pattern;
    std::string text;
  } cases[] = {
      {"(?:#(?i)x(?!y)|k (?:" + group + ")(?!\\w))", "K Zkx"},
      {"(?:#(?x)x(?!y)| k(?:" + group + ")(?!\\w))", "kZkx"},
      {"(?:#(?s)x(?!y)|.k(?:" + group + ")(?!\\w))", "\nkZkx"},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(std::vector<std::string>{c.pattern}, false, true);
    ASSERT_TRUE(set) << c.pattern.substr(0, 40) << ": " << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), 3u) << set->dump();
    auto alone = detail::regex_set_find_chunks_alone(*set, c.text);
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(alone && found);
    EXPECT_EQ(unpack(*alone).size(), 1u) << c.pattern.substr(0, 40);
    EXPECT_EQ(unpack(*found), unpack(*alone)) << c.pattern.substr(0, 40);
  }
}

// Where a chunk checks its candidates otherwise than the first chunk (its
// last chunk, short, runs its program where the others ask their twin),
// its run may give up at the engine's step limit where the first chunk's
// twin answers: it finds what it finds alone, not the first chunk's
// answer. The run of "(?:a|aa)+z" over thirty "a"s gives up.
TEST(Differential, ChunksCheckingOtherwiseThanTheFirstKeepTheirOwnAnswers) {
  const std::string group = split_group("xxxxxxxx");
  const std::string pattern = "(?:(?:a|aa)+z(?!y)|a+(?!y)|\\d (?:" + group + ")(?!\\w))";
  auto set = compile_regex_set(std::vector<std::string>{pattern}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->fallbacks.size(), 3u) << set->dump();
  ASSERT_TRUE(set->fallbacks[0].chunk_union && set->fallbacks[0].chunk_union->split_first);
  EXPECT_GE(set->fallbacks[0].text.size(), 1024u);
  EXPECT_LT(set->fallbacks[2].text.size(), 1024u);
  const std::string as(30, 'a');
  for (const std::string middle : {"!", " 1 Aaxxxxxxxx", "a a a a a a a"}) {
    const std::string text = as + middle + as + "b " + as;
    auto alone = detail::regex_set_find_chunks_alone(*set, text);
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(alone && found);
    EXPECT_EQ(unpack(*found), unpack(*alone)) << middle;
  }
}

// A pattern split into chunks keeps each chunk's own candidate search where
// the union would not stand for it: a chunk whose candidate may match the
// empty string.
// Several split patterns in one set, one after the other and around a
// pattern of one chunk: each pattern's later chunks read only the whole
// candidate's answers kept for that pattern's first chunk, never those of
// the pattern before it (whose matches lie elsewhere in the text).
TEST(Differential, SplitPatternsInOneSetKeepTheirOwnWholeCandidate) {
  auto group = [](char first) {
    std::string g;
    for (int i = 0; i < 300; ++i) {
      std::string w(1, first == 'A' ? static_cast<char>('A' + i % 26) : first);
      if (first != 'A') w += static_cast<char>('a' + i % 26);
      w += static_cast<char>('a' + i / 26);
      g += (g.empty() ? "" : "|") + w + (first == 'A' ? "x" : "");
    }
    return g;
  };
  const std::string letters = "[a-z]{0,2}(?<!q)(?:" + group('A') + ")x?";
  const std::string digits = "#{0,2}(?<!q)(?:" + group('7') + ")";
  const std::string single = "[a-z]{0,2}(?<!q)(?:Aax|Qqx)";
  const struct {
    std::vector<std::string> patterns;
    std::size_t fallbacks;
  } cases[] = {
      {{letters, digits}, 6},
      {{digits, letters}, 6},
      {{digits, single, letters}, 7},
  };
  // Words of each chunk of both patterns ("Aax", "Shx", "Ukx"; "7aa",
  // "7sh", "7uk").
  const std::string pieces[] = {"Aax", "Shx", "Ukx", "7aa", "7sh", "7uk", "#7sh", "q7uk", "qShx",
                                " ",   "x",   "q",   "#",   "\xC3\x89", "Qqx"};
  std::mt19937 rng(4812);
  std::vector<std::string> texts = {"7sh Aax", "7uk Ukx 7sh", "Shx 7uk Aax 7aa"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (std::size_t n = 1 + rng() % 12; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    texts.push_back(std::move(text));
  }
  for (const auto& c : cases) {
    auto set = compile_regex_set(c.patterns, false, true);
    ASSERT_TRUE(set) << set.error().message();
    ASSERT_EQ(set->fallbacks.size(), c.fallbacks) << set->dump();
    for (const FallbackMatcher& f : set->fallbacks) EXPECT_EQ(f.chunk_union != nullptr, f.text.size() > 100);
    for (const std::string& text : texts) {
      auto alone = detail::regex_set_find_chunks_alone(*set, text);
      auto found = regex_set_find(*set, text);
      ASSERT_TRUE(alone && found);
      ASSERT_EQ(unpack(*found), unpack(*alone)) << "text '" << text << "'";
    }
  }
}

TEST(Differential, ChunksWithAnEmptyCandidateSearchAlone) {
  std::string group;
  for (int i = 0; i < 200; ++i) group += (group.empty() ? "" : "|") + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
  auto set = compile_regex_set(std::vector<std::string>{"(?:(?=q)|" + group + ")?"}, false, true);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->fallbacks.size(), 2u) << set->dump();
  EXPECT_FALSE(set->fallbacks[0].chunk_union);
  EXPECT_FALSE(set->fallbacks[1].chunk_union);
}

// A long run whose every start fails a look-around of the pattern is read a
// bounded number of times, not once from each start to the run's end: the
// look-arounds after the core are tested at each offset once, and the next
// start a leading look-behind allows is found by one search. The bytes the
// searches read stay within a small multiple of the text's length (reading
// the run from each start would take about a quarter of its square).
// Short candidates whose backtracking check runs to the engine's step limit
// each (a look-ahead that backtracks on every way of splitting the run)
// count those steps toward the same switch to the look-around sets, for the
// conditioned patterns and for a pattern only the backtracking engine runs
// (here for its \Z): the checks give up a bounded number of times, not once
// per candidate, and the matches are those of the search by the sets.
TEST(SetSearchWork, ShortCandidatesWhoseChecksGiveUpSwitchToTheSets) {
  std::string text;
  for (int line = 0; line < 160; ++line) {
    for (int i = 0; i < 28; ++i) text += "a1";
    text += ' ';
  }
  text += "a1.";
  const struct {
    std::string pattern;
    char source;
    std::vector<Hit> hits;
  } cases[] = {
      {"(?<=a)\\d[a1]*(?=(?:[a1]|1)*(?!x)\\.)", 'c', {{0, 9121, 9122}}},
      {"(?<=a)\\d[a1]*(?=(?:[a1]|1)*(?!x)\\.)\\Z", 'f', {}},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(std::vector<std::string>{c.pattern}, false, true);
    ASSERT_TRUE(set) << c.pattern << ": " << set.error().message();
    EXPECT_EQ(set->conditioned_conditions.size(), c.source == 'c' ? 1u : 0u) << c.pattern;
    EXPECT_EQ(set->fallbacks.size(), c.source == 'f' ? 1u : 0u) << c.pattern;
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), c.hits) << c.pattern;
    EXPECT_EQ(detail::regex_set_find_by_sets(*set, text), found) << c.pattern;
    EXPECT_LE(detail::steps_given_up(*set, text), 2 * kBacktrackLimit) << c.pattern;
  }
}

// Where the look-arounds leave a long rejected candidate to be read again
// from each start (a look-ahead without a bound whose body holds
// look-around, a look-behind before a core with its own \\B), the re-reads
// are counted, and past eight per byte of the text plus an allowance the
// rest is searched by the look-arounds as sets of offsets, in one pass
// (`allowance`: what is read before). Every search finds what the search
// by the sets from the start finds.
TEST(SetSearchWork, LookAroundsFailingAlongALongRunReadItABoundedNumberOfTimes) {
  std::string run;
  for (int i = 0; i < 4000; ++i) run += "1a";
  std::string long_run;
  for (int i = 0; i < 20000; ++i) long_run += "1a";
  // Matches of 2001 bytes, each found past the window of its candidate.
  std::string long_matches;
  std::vector<Hit> long_match_hits;
  for (std::uint32_t i = 0; i < 40; ++i) {
    long_matches += "b" + std::string(2000, 'a') + " ";
    long_match_hits.push_back({0, 2002 * i, 2002 * i + 2001});
  }
  // Every word and every digit a match, each accepted only after the
  // whole-text confirmation, as its check's look-ahead reads past the
  // window around it.
  std::string words;
  std::vector<Hit> word_hits;
  std::vector<Hit> digit_hits;
  for (std::uint32_t i = 0; i < 4000; ++i) {
    words += "word ";
    word_hits.push_back({0, 5 * i, 5 * i + 4});
    digit_hits.push_back({0, 2 * i, 2 * i + 1});
  }
  const struct {
    std::string pattern;
    std::string text;
    std::vector<Hit> hits;
    std::size_t allowance = 0;
  } cases[] = {
      {"(?<=a)\\d[a1]*(?=\\.(?!x)|!!)", "a" + run, {}},
      {"(?<=a)\\d[a1]*(?=\\.(?!x)|!!)", "a" + run + " a1.", {{0, 8003, 8004}}},
      {"(?<=a)\\d[a1]*(?=!)(?!x)", "a" + run, {}},
      {"(?<=a)\\d[a1]*(?=!)(?!!x)", "a" + run + "!x a1!", {{0, 8005, 8006}}},
      {"(?<=a)\\d[a1]*(?=(?:\\.\\Z)\\n)", "a" + run, {}},
      {"\\d[a1]*(?<=!)", run, {}},
      {"(?<=a)\\d[a1]*(?=!)(?=.*\\d)", "a" + run, {}},
      {"(?<=a)\\d[a1]*(?=!)(?=.*\\d)", "a" + run + " a1!2", {{0, 8003, 8004}}},
      {"(?<=x)\\d[a1]*\\b", run, {}},
      {"(?<=x)\\d[a1]*\\b", run + " x1a", {{0, 8002, 8004}}},
      {"(?<=x)\\d[a1]*(?=\\.)", run + ".", {}},
      {"(?<=x)\\d[a1]*(?=\\.)", run + ". x1.", {{0, 8003, 8004}}},
      {"(?<!a)\\d[a1]*\\b", "a" + run, {}},
      {"(?<=ab)\\d[a1]*\\b", run, {}},
      {"(?<=ab)\\d[a1]*\\b", run + " ab1a", {{0, 8003, 8005}}},
      {"(?<=: )\\d[a1]*(?=!)", run + "!", {}},
      {"(?<=: )\\d[a1]*(?=!)", run + "! : 1!", {{0, 8004, 8005}}},
      {"(?<=a)\\d[a1]*(?=[a1]*(?!x)\\.)", "a" + long_run + " a1.", {{0, 40003, 40004}}, 4 * 65536},
      {"(?<=a)\\d[a1]*(?=[a1]*(?!x)\\.)", "a" + long_run + ".", {{0, 1, 40001}}, 4 * 65536},
      {"(?<=ab)\\d\\B[a1]*\\b", long_run + " ab1a ab1", {{0, 40003, 40005}}, 4 * 65536},
      // A lazy core the backtracking engine checks, whose look-ahead holds
      // only past the window read around the candidate: each start's check
      // runs again on larger windows up to the run's end, and those runs
      // count toward the switch.
      {"(?i)(?<!x)\\d[^ ]+?(?=!)", run + " 1a", {}},
      {"(?i)(?<!x)\\d[^ ]+?(?=!)", run + " 1a!", {{0, 8001, 8003}}},
      {"(?i)(?<!x)\\d[^ ]+?(?=!)", run + "!", {{0, 0, 8000}}},
      {"(?i)(?<!a)b\\w+?\\b", long_matches, long_match_hits},
      // Checks whose look-ahead reads past their window but holds with an
      // empty branch: the short candidates' confirmations, which read on
      // to the text's end, count toward the switch, matched or not.
      {"(?<!xy)\\w+(?=[^.]*\\.|)", words, word_hits},
      {"(?<!Mr\\. )\\w+\\b(?=[^\\n]*:|)", words, word_hits},
      {"(?<!xy)\\d(?=[a1]*!|)", run, digit_hits},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(std::vector<std::string>{c.pattern}, false, true);
    ASSERT_TRUE(set) << c.pattern << ": " << set.error().message();
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), c.hits) << c.pattern;
    EXPECT_EQ(detail::regex_set_find_by_sets(*set, c.text), found) << c.pattern;
    EXPECT_LE(detail::conditioned_search_work(*set, c.text), 32 * c.text.size() + c.allowance)
        << c.pattern << "\n" << set->dump();
  }
}

// Conditioned patterns whose edge flags differ, over a run whose end the
// engine's \\b and the set's boundary rule read differently ("\u00b2" is a
// number but no \\w): every candidate of the run fails its end flag, and
// once the re-reads switch the source to its look-around sets, each
// pattern reads its own flags as sets at its edges, so no match the sets
// find fails them and the run is read a bounded number of times.
TEST(SetSearchWork, PatternsWithOtherEdgeFlagsReadARunTheirFlagsRefuseABoundedNumberOfTimes) {
  std::string run;
  for (int i = 0; i < 20000; ++i) run += "1a";
  const std::string two = "\u00b2";
  const struct {
    std::vector<std::string> patterns;
    std::string text;
    std::vector<Hit> hits;
  } cases[] = {
      {{"(?<!b)\\d\\B[a1]*\\b", "(?<!b)x"}, run + two, {}},
      {{"(?<!b)\\d\\B[a1]*\\b", "(?<!b)x"}, run + two + " 1a x", {{0, 40003, 40005}, {1, 40006, 40007}}},
      {{"(?<!b)x", "(?<!b)\\d\\B[a1]*\\b"}, run + two + " 1a", {{1, 40003, 40005}}},
      {{"(?<!b)\\d\\B[a1]*\\b", "(?<=x)\\d[a1]*\\B"}, run + two + " x1a" + two, {{1, 40004, 40006}}},
      {{"(?<!b)\\d\\B[a1]*\\b", "(?<=: )\\B\\w"}, run + two + ": 1a", {{0, 40004, 40006}}},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(c.patterns, false, true);
    ASSERT_TRUE(set) << c.patterns[0] << ": " << set.error().message();
    ASSERT_TRUE(set->conditioned_edged) << set->dump();
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), c.hits) << c.patterns[0] << ", " << c.patterns[1];
    EXPECT_EQ(detail::regex_set_find_by_sets(*set, c.text), found) << c.patterns[0] << ", " << c.patterns[1];
    EXPECT_LE(detail::conditioned_search_work(*set, c.text), 32 * c.text.size() + 4 * 65536)
        << c.patterns[0] << ", " << c.patterns[1] << "\n" << set->dump();
  }
}

// Plain patterns over runs where the engine's \\b lets through candidates
// that the set's boundary rule refuses at their start ("\u00bd" is a
// number but no \\w), and over segmented text where the segments refuse
// them: the later patterns are asked at each such start. Where each ask
// reads little, every later match is found however long the text; where
// one reads on to the run's end ("\\d[a1\u00bd]*!" finds no "!" there),
// the asks go on so only until the bytes they read pass the text read so
// far plus an allowance; past it each pattern's starts are marked once and
// it is asked only where it matches, so every match is still found and the
// run is read a bounded number of times (the bytes the engine reads, as it
// asks the word edges about each, plus one pass per pattern marked).
TEST(SetSearchWork, PlainPatternsAskedAtRefusedStartsReadABoundedNumberOfTimes) {
  const std::string half = "\u00bd";
  std::string short_asks;
  std::vector<Hit> every_letter;
  for (std::uint32_t i = 0; i < 30000; ++i) {
    short_asks += half + "A ";
    every_letter.push_back({1, 4 * i + 2, 4 * i + 3});
  }
  std::string long_asks;
  std::vector<Hit> every_digit;
  for (std::uint32_t i = 0; i < 40000; ++i) {
    long_asks += half + "1";
    every_digit.push_back({2, 3 * i + 2, 3 * i + 3});
  }
  std::string segmented = "\u0e01 ";
  std::vector<Hit> every_segmented_digit;
  for (std::uint32_t i = 0; i < 40000; ++i) {
    segmented += "a1";
    every_segmented_digit.push_back({2, 2 * i + 5, 2 * i + 6});
  }
  // On text whose edges follow the characters the first 16 rejected
  // candidates are answered by an unanchored search of the whole patterns
  // each, which asks no edges and is not counted; the later ones as on
  // segmented text, by the whole patterns anchored at their start with the
  // offsets the engine asks the set's rule about counted, so the starts get
  // marked. (Under the ASCII rule no search asks the edges, nothing is
  // counted and such a run is read again from each start.)
  std::string ascii_run;
  std::vector<Hit> every_ascii_digit;
  std::vector<Hit> every_digit_after_a;
  for (std::uint32_t i = 0; i < 40000; ++i) {
    ascii_run += "1a";
    every_ascii_digit.push_back({2, 2 * i, 2 * i + 1});
    every_digit_after_a.push_back({2, 2 * i + 1, 2 * i + 2});
  }
  const std::string after_a = "a" + ascii_run.substr(0, ascii_run.size() - 1);
  const struct {
    std::vector<std::string> patterns;
    std::string text;
    std::vector<Hit> hits;
    bool marked;  // the asks pass the allowance and the starts are marked
  } cases[] = {
      {{"\\b[A-Z]", "\\w"}, short_asks, every_letter, false},
      {{"\\b[A-Z]+", "\\w+"}, short_asks, every_letter, false},
      {{"\\b\\d", "\\d[a1\u00bd]*!"}, long_asks + " a1!", {{1, 120002, 120004}}, false},
      {{"\\b\\d", "\\d[a1\u00bd]*!", "\\d"}, long_asks, every_digit, true},
      {{"\\b\\d", "\\d[a1]*!", "\\d"}, segmented, every_segmented_digit, true},
      {{"\\b\\d", "\\d[a1]*!", "\\d"}, segmented + "!", {{1, 5, 80005}}, true},
      {{"\\d\\b", "\\d[a1]*!", "\\d"}, ascii_run, every_ascii_digit, true},
      {{"\\b\\d", "\\d[a1]*!", "\\d"}, after_a, every_digit_after_a, true},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(c.patterns, false, true);
    ASSERT_TRUE(set) << c.patterns[0] << ": " << set.error().message();
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), c.hits) << c.patterns[0] << ", " << c.patterns[1];
    // The runs whose starts are marked read the text once more per pattern.
    const std::size_t passes = c.marked ? c.patterns.size() + 4 : 4;
    EXPECT_LE(detail::plain_retry_work(*set, c.text), passes * c.text.size() + 65536)
        << c.patterns[0] << ", " << c.patterns[1];
  }
}

// Ordinary text with a refused candidate every few dozen bytes (a number
// one digit too long for its edge) is read about once: the asks at the
// refused candidates, counted by the edges the engine asks, stay far below
// the allowance, under either word rule and whether the edges are written
// \b or as look-arounds (where the engine asks none, nothing is counted:
// charging such an ask the rest of the text would have the starts marked,
// one more pass per pattern and an ask at each start).
TEST(SetSearchWork, RefusedCandidatesInOrdinaryTextKeepTheSearchAtOneRead) {
  const std::string unit = "ref 123-45-67890 and 123-45-6789 in the file ";
  std::string text;
  std::vector<Hit> every_ssn;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    text += unit;
    const auto at = static_cast<std::uint32_t>(i * unit.size() + 21);
    every_ssn.push_back({0, at, at + 11});
  }
  const std::string email = "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}";
  const struct {
    std::vector<std::string> patterns;
    bool unicode;  // the set's word rule
  } cases[] = {
      {{"\\b[0-9]{3}-[0-9]{2}-[0-9]{4}\\b", "\\b" + email + "\\b"}, false},
      {{"\\b[0-9]{3}-[0-9]{2}-[0-9]{4}\\b", "\\b" + email + "\\b"}, true},
      {{"(?<!\\w)[0-9]{3}-[0-9]{2}-[0-9]{4}(?!\\w)", "(?<!\\w)" + email + "(?!\\w)"}, true},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(c.patterns, false, c.unicode);
    ASSERT_TRUE(set) << c.patterns[0] << ": " << set.error().message();
    auto found = regex_set_find(*set, text);
    ASSERT_TRUE(found);
    EXPECT_EQ(unpack(*found), every_ssn) << c.patterns[0] << ", unicode " << c.unicode;
    EXPECT_LE(detail::plain_retry_work(*set, text), 2 * text.size() + 65536)
        << c.patterns[0] << ", unicode " << c.unicode;
  }
}

// Text holding a character the engine's \\w and the set's word rule read
// differently ("\u00b2", "\u00bd", a combining mark): every search asks the
// set's rule about each offset it reads where its patterns hold a \\b or
// \\B, so the asks count the bytes really read. Long runs whose candidates
// are rejected one after another (a look-behind failing, an edge the rule
// refuses, a core that runs on to the run's end from each start) are read
// a bounded number of times by the candidates' checks and retries. Past the
// asks' allowance a pattern without a \\b of its own is asked at its marked
// starts with no question of the rule: "\\d(?:[a1\u00bd]*!)?" reads on to
// the run's end from each, as it does searched alone.
// The look-around sets, when they take the search from its start, read
// such runs a bounded number of times too (where a pattern's core runs on
// from every start another pattern's match leaves).
// There conditioned_search_work counts each pattern's own search up to its
// match's end (or the text's end), which catches a pattern read again to a
// far end from each match; a whole-set search is counted only up to each
// match's end, so a whole-set search that reads on past the match before
// settling is caught by word_edges_asked alone, and only on rows whose
// patterns still hold a \\b or \\B.
TEST(SetSearchWork, RunsWhoseEdgesTheSetsRuleDecidesAreReadABoundedNumberOfTimes) {
  const std::string two = "\u00b2";
  const std::string half = "\u00bd";
  const std::string acute = "\u0301";
  auto repeat = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  const struct {
    std::vector<std::string> patterns;
    std::string text;
    std::size_t hits;
  } cases[] = {
      {{"(?<=a)\\d\\b", "(?<=a)\\d[a1 ]*!"}, two + " " + repeat("a1a1 ", 8000), 8000},
      {{"(?<=a)\\d\\b", "(?<=a)\\d[a1 ]*\\b!"}, two + " " + repeat("a1a1 ", 8000), 8000},
      {{"(?<=a)\\d\\b", "(?<=a)\\d[a1 ]*\\b!", "(?<=a)\\d"}, two + " " + repeat("a1a1 ", 8000), 16000},
      {{"(?<=1)a1", "(?<=a)1[a1]*!"}, "1" + repeat("a1", 8000) + "!", 8000},
      {{"(?<=a)\\d[a1]*\\b(?!x)"}, two + " " + repeat("a1", 20000) + "x", 0},
      {{"(?<=x)\\w+\\b(?=\\.)"}, two + " x" + repeat("a" + acute, 20000), 0},
      {{"\\S+?\\b(?=!)"}, two + " " + repeat("a" + acute, 20000), 0},
      {{"\\b\\d", "\\d[a1" + half + "]*!"}, repeat(half + "1", 20000) + " a1!", 1},
      {{"\\d\\b", "\\d[a1]*!"}, two + " " + repeat("1a", 20000), 0},
      {{"\\b(?>\\d+)[a1]*\\b"}, two + " " + repeat("1a", 20000) + "1" + two, 0},
      {{"(?:(?<=x)\\d|y)[a1]*\\b"}, two + repeat("1a", 20000) + " x1a", 1},
      {{"\\b\\d", "\\d(?:[a1" + half + "]*!)?"}, repeat(half + "1", 4000), 4000},
  };
  for (const auto& c : cases) {
    auto set = compile_regex_set(c.patterns, false, true);
    ASSERT_TRUE(set) << c.patterns[0] << ": " << set.error().message();
    auto found = regex_set_find(*set, c.text);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 3 * c.hits) << c.patterns[0];
    // The rule is asked once per byte by the candidates' search, by the
    // anchored asks within their allowance (the text read so far plus 64
    // KiB, and the ask that passes it), once per byte per pattern whose
    // starts are marked, and by the checks and sets a few times per byte.
    // The checks read rejected candidates again until those reads pass 8
    // per byte plus 64 KiB, then the sets read the text a few times.
    const std::size_t n = c.text.size();
    EXPECT_LE(detail::word_edges_asked(*set, c.text), (c.patterns.size() + 4) * n + 65536)
        << c.patterns[0] << "\n" << set->dump();
    EXPECT_LE(detail::conditioned_search_work(*set, c.text), (8 + 4) * n + 65536)
        << c.patterns[0] << "\n" << set->dump();
    EXPECT_EQ(detail::regex_set_find_by_sets(*set, c.text), found) << c.patterns[0];
    EXPECT_LE(detail::word_edges_asked(*set, c.text, /*by_sets=*/true), 32 * c.text.size() + 4 * 65536)
        << c.patterns[0] << " by sets\n" << set->dump();
    EXPECT_LE(detail::conditioned_search_work(*set, c.text, /*by_sets=*/true), 32 * c.text.size() + 4 * 65536)
        << c.patterns[0] << " by sets\n" << set->dump();
  }
}

// The backtracking engine behind its translator and the linear-time engine
// read the same dialect: on patterns both can run they find the same
// leftmost-first matches.
TEST(Differential, BacktrackingEngineAgreesWithLinearEngine) {
  const std::vector<std::string> patterns = {
      "\\w+", "\\W+", "\\d+", "\\s+", "\\bA\\w*", "\\Bb", "[^a\\n]+", "(?i)ab+", "(?i)[^a-c]+",
      "\\p{L}+", "\\P{L}+", "\\p{N}\\p{Ll}", "[\\w&&[^_]]+", "[[:alpha:]]+", ".+", "(?s).+", "a$",
      "(?m)^\\w", "(?m)\\w$", "(?U)a.+", "a{2,3}?", "(?:ab|a)(?:c|bcd)", "(?x) a  b # c\n", "\\x41|\\u00E9",
      "(?-u:\\w)+", "(?-u:\\b)x", "\\b\\w", "(?i)\\x{E9}+", "[a-c--b]+", "(?i-u)a+"};
  std::mt19937 rng(4242);
  for (const std::string& p : patterns) {
    auto linear = vk::regex::Regex::compile(p);
    ASSERT_TRUE(linear) << p << ": " << linear.error().to_string();
    auto program = BacktrackProgram::compile(p);
    ASSERT_TRUE(program) << p << ": " << program.error().message();
    for (int round = 0; round < 300; ++round) {
      std::string text = random_text(rng, 1 + round % 20);
      std::vector<Hit> expected = engine_hits(*linear, text);
      std::vector<Hit> got;
      std::size_t pos = 0;
      while (pos <= text.size()) {
        BacktrackResult r = program->find(text, pos);
        ASSERT_NE(r.kind, BacktrackResult::Kind::Error);
        if (r.kind == BacktrackResult::Kind::NoMatch) break;
        ASSERT_LT(r.start, r.end) << "patterns here never match empty";
        got.push_back({0, static_cast<std::uint32_t>(r.start), static_cast<std::uint32_t>(r.end)});
        pos = r.end;
      }
      ASSERT_EQ(got, expected) << "pattern " << p << " text '" << text << "'";
    }
  }
}

TEST(Differential, TranslatedClassesAgreeWithLinearEngineOnEveryCodePointSample) {
  const std::vector<std::string> classes = {"\\w", "\\d", "\\s", "\\p{Letter}", "\\p{Numeric}", "\\p{Lu}",
                                            "(?i)\\p{Lu}", "(?i)[^a-z]", "(?i)k", ".", "[\\p{L}--\\p{Lu}]",
                                            "\\p{Alphabetic}", "\\p{Uppercase}", "(?i)\\W", "[[:punct:]]"};
  for (const std::string& cls : classes) {
    std::string whole = "\\A(?:" + cls + ")\\z";
    auto linear = vk::regex::Regex::compile(whole);
    ASSERT_TRUE(linear) << cls;
    auto program = BacktrackProgram::compile(whole);
    ASSERT_TRUE(program) << cls;
    std::size_t mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 61)) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string s;
      vk::unicode::append_utf8(s, c);
      bool a = linear->is_match(vk::regex::Input(s));
      bool b = program->find(s, 0, true).kind == BacktrackResult::Kind::Match;
      if (a != b && ++mismatches <= 3)
        ADD_FAILURE() << cls << " U+" << std::hex << static_cast<unsigned>(c) << " linear " << a << " pcre2 " << b;
    }
    EXPECT_EQ(mismatches, 0u) << cls;
  }
}
}  // namespace
}  // namespace vk::regex_set
