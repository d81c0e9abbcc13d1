// A one-pattern engine searched only in the windows around its possible
// starts finds exactly what the set finds over the whole text.
#include <bitset>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/regex_engine.hpp>

namespace vk::search {
namespace {

RegexEngine one_pattern_engine(const std::string& pattern, bool whole_words) {
  RegexArtifactCursor cursor;
  RegexOptions options;
  options.whole_words = whole_words;
  auto engine = build_regex_engine({{pattern, 0}}, options, std::nullopt, ArtifactPolicy::Include,
                                   direct_literal_prefilter_builder(), cursor);
  EXPECT_TRUE(engine.has_value()) << pattern;
  return std::move(*engine);
}

PackedSearchResult whole_text(const std::string& pattern, bool whole_words, std::string_view text) {
  const std::vector<std::string> texts = {pattern};
  auto set = vk::regex_set::compile_regex_set(texts, whole_words, true);
  EXPECT_TRUE(set.has_value()) << pattern;
  auto found = vk::regex_set::regex_set_find(*set, text);
  EXPECT_TRUE(found.has_value());
  return *found;
}

// Lower-case filler between the pieces, so that digits and capitals are
// rare and the windows stay apart (or join, with the short gaps).
std::string spaced(const std::vector<std::string>& pieces, std::size_t gap) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    for (std::size_t k = 0; k < gap; ++k) text += k % 7 == 6 ? ' ' : static_cast<char>('a' + k % 26);
    text += pieces[i];
  }
  for (std::size_t k = 0; k < gap; ++k) text += 'z';
  return text;
}

// Next to the digits: letters, word characters beyond ASCII, another digit
// run, the line end; runs longer than any match; matches that touch.
const std::vector<std::string> kPieces = {
    "123",        "A123",       "123B",        "1234",        "123 456",    "123456",     "éa123",
    "123é",       "٣٤٥",        "\u00b2123",   "12 345 678",  "€123 ",      "123\n456",   "AB12",
    "ab12cd",     "XY99 ZZ00",  "123-456-7890", "12.34.56",   "_123_",      "1 2 3 4 5",  "1234567890123",
    "  12  ",     "ÉÉ12",       "x1",          "99999999999", "12345678901", "Ab1 aB2",   "’123’",
};

struct Case {
  const char* pattern;
  bool whole_words;
};

class CandidateWindowsSameAsWholeText : public ::testing::TestWithParam<Case> {};

TEST_P(CandidateWindowsSameAsWholeText, OnEveryLayoutOfThePieces) {
  const Case& c = GetParam();
  const RegexEngine engine = one_pattern_engine(c.pattern, c.whole_words);
  // Gaps shorter than the margin, about the join gap, and far apart; a text
  // too short for windows; the pieces at the text's very ends.
  for (std::size_t gap : {0u, 3u, 8u, 9u, 17u, 250u, 256u, 262u, 300u, 1000u}) {
    const std::string text = spaced(kPieces, gap);
    auto got = regex_engine_find(engine, text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, whole_text(c.pattern, c.whole_words, text)) << c.pattern << " gap " << gap;
    std::string bare;
    for (const std::string& p : kPieces) bare += p;
    const std::string edged = bare + spaced({"x"}, gap) + bare;
    got = regex_engine_find(engine, edged);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, whole_text(c.pattern, c.whole_words, edged)) << c.pattern << " edged gap " << gap;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CandidateWindowsSameAsWholeText,
    ::testing::Values(Case{"\\b\\d{3}\\b", false}, Case{"\\d{3}", false}, Case{"\\d{3}", true},
                      Case{"\\b\\d{3}[^\\S\\n]?\\d{3}\\b", false}, Case{"\\b(?:\\d{3}|\\d{5})\\b", false},
                      Case{"\\b\\d{1,3}(?:[ .]\\d{2,3}){1,2}\\b", false}, Case{"\\B\\d{2}", false},
                      Case{"\\d{2,4}?", false}, Case{"\\b[A-Z]{2}\\d{2}\\b", false},
                      Case{"(?i)\\bab\\d\\b", false}, Case{"[é€’]\\d+?", false}, Case{"\\p{N}{2}", false},
                      Case{"\\b\\w\\d\\b", false},
                      // Not local or not bounded: searched whole, the same answer.
                      Case{"\\d+", false}, Case{"\\d{2}(?=\\d)", false}, Case{"(?<![A-Z])\\d{3}", false},
                      Case{"^\\d|\\d$", false}, Case{"x?", false}));

TEST(CandidateWindows, JoinedAndOnCharacterBoundaries) {
  std::bitset<256> digits;
  for (char c = '0'; c <= '9'; ++c) digits.set(static_cast<unsigned char>(c));
  const std::string filler(600, 'a');
  // Two digits 100 bytes apart share a window; one 400 bytes on stands alone.
  const std::string text = filler + "1" + std::string(100, 'b') + "2" + std::string(400, 'c') + "3" + filler;
  const CandidateWindows cw = candidate_windows(text, digits, 4);
  ASSERT_TRUE(cw.any);
  EXPECT_EQ(cw.windows, (std::vector<SearchWindow>{{592, 713}, {1094, 1114}}));
  // A window edge inside a two-byte character moves outwards.
  const std::string wide = std::string(300, 'a') + "éééé7" + std::string(300, 'a');
  const CandidateWindows w = candidate_windows(wide, digits, 1);
  ASSERT_EQ(w.windows.size(), 1u);
  EXPECT_EQ(w.windows[0], (SearchWindow{300, 317}));
  // No candidate at all; candidates that would cover most of the text.
  EXPECT_FALSE(candidate_windows(filler, digits, 3).any);
  std::string numbers;
  for (int k = 0; k < 200; ++k) numbers += "1 ";
  const CandidateWindows dense = candidate_windows(numbers + std::string(200, 'a'), digits, 3);
  EXPECT_TRUE(dense.any);
  EXPECT_TRUE(dense.windows.empty());
}

TEST(CandidateWindows, LocallyBoundedText) {
  EXPECT_TRUE(locally_bounded_text(""));
  EXPECT_TRUE(locally_bounded_text("plain ASCII text, 12 and 34"));
  EXPECT_TRUE(locally_bounded_text("Köln, Łódź, Αθήνα, Москва, 5 € ’quoted’"));
  EXPECT_FALSE(locally_bounded_text("Tokyo 東京 12"));  // segmented script
  EXPECT_FALSE(locally_bounded_text("ภาษาไทย 12"));
  EXPECT_FALSE(locally_bounded_text(std::string("ill \xC3 formed")));
  EXPECT_FALSE(locally_bounded_text(std::string("cut at the end \xE2\x82")));
}

TEST(CandidateWindows, SegmentedScriptsAndIllFormedTextSearchedWhole) {
  for (const std::string extra : {"東京 A123 12", "\xC3 12 \xff 345"}) {
    const std::string text = spaced(kPieces, 300) + extra;
    const RegexEngine engine = one_pattern_engine("\\b\\d{3}\\b", false);
    auto got = regex_engine_find(engine, text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, whole_text("\\b\\d{3}\\b", false, text));
  }
}

}  // namespace
}  // namespace vk::search
