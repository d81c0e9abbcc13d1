/*
 * Checks word and grapheme segmentation against the UCD break tests and against small examples
 * with byte offsets worked out by hand. read_break_test turns each test line into UTF-8 text plus
 * expected offsets, and the tests compare these with the whole-text functions. The same offsets
 * then check the one-position functions, is_word_boundary and next_grapheme_boundary, so the two
 * kinds of API can't drift apart. Offsets count bytes, not characters, and include 0 and the
 * text's length.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ucd_files.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {
namespace {

// One line of a UCD break test: "÷ 0020 × 0308 ÷" as text plus the byte
// offsets of its boundaries.
struct BreakCase {
  // Counted from 1 over all lines of the file, comments included, so it can be looked up directly.
  int line;
  std::string text;
  std::vector<std::size_t> boundaries;  // expected, ascending
  std::vector<std::size_t> positions;   // every char boundary, ascending
};

// Each mark is recorded at the current length of the text, before the next code point is appended.
// The line "÷ 0020 × 0308 ÷" gives three bytes of text, boundaries 0 and 3, and positions 0, 1 and
// 3.
std::vector<BreakCase> read_break_test(const std::string& name) {
  std::vector<BreakCase> out;
  int line_no = 0;
  std::ifstream in(std::string(testing::kUcdDir) + name);
  if (!in) {
    ADD_FAILURE() << "cannot open " << testing::kUcdDir << name << " (package unicode-data)";
    return out;
  }
  std::string line;
  while (std::getline(in, line)) {
    ++line_no;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream tokens(line);
    std::string tok;
    BreakCase c{line_no, {}, {}, {}};
    while (tokens >> tok) {
      if (tok == "\xC3\xB7") {  // ÷
        c.boundaries.push_back(c.text.size());
        c.positions.push_back(c.text.size());
      } else if (tok == "\xC3\x97") {  // ×
        c.positions.push_back(c.text.size());
      } else {
        append_utf8(c.text, static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
      }
    }
    // Blank and comment-only lines hold no marks and are dropped here.
    if (!c.positions.empty()) out.push_back(std::move(c));
  }
  return out;
}

// Needs well-formed UTF-8, because the decoded result is dereferenced without a check. It is used
// on text that append_utf8 built.
std::string hex_of(const std::string& s) {
  std::ostringstream o;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = *decode_utf8(s, i);
    o << std::hex << static_cast<std::uint32_t>(d.cp) << ' ';
    i += d.len;
  }
  return o.str();
}

TEST(WordBreakTest, UcdTestFile) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("auxiliary/WordBreakTest.txt");
  const auto cases = read_break_test("auxiliary/WordBreakTest.txt");
  // Without a minimum, a file that failed to open or parse would give no cases and the loop would
  // pass without testing anything.
  EXPECT_GT(cases.size(), 1000u);
  for (const auto& c : cases) {
    SCOPED_TRACE("WordBreakTest.txt line " + std::to_string(c.line) + ": " + hex_of(c.text));
    EXPECT_EQ(word_boundaries(c.text), c.boundaries);
    // The one-position test must agree at every char boundary.
    for (std::size_t pos : c.positions) {
      const bool want = std::find(c.boundaries.begin(), c.boundaries.end(), pos) !=
                        c.boundaries.end();
      EXPECT_EQ(is_word_boundary(c.text, pos), want) << "at byte " << pos;
    }
  }
}

TEST(GraphemeBreakTest, UcdTestFile) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("auxiliary/GraphemeBreakTest.txt");
  const auto cases = read_break_test("auxiliary/GraphemeBreakTest.txt");
  EXPECT_GT(cases.size(), 500u);
  for (const auto& c : cases) {
    SCOPED_TRACE("GraphemeBreakTest.txt line " + std::to_string(c.line) + ": " + hex_of(c.text));
    EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries);
    // Walking cluster by cluster gives the same boundaries.
    std::vector<std::size_t> walked = {0};
    for (std::size_t pos = 0; pos < c.text.size();) {
      const std::size_t next = next_grapheme_boundary(c.text, pos);
      // Stops the test if the walk doesn't advance, which would otherwise loop forever.
      ASSERT_GT(next, pos);
      walked.push_back(next);
      pos = next;
    }
    if (c.text.empty()) walked = {0};
    EXPECT_EQ(walked, c.boundaries);
  }
}

TEST(WordBreak, EdgePositions) {
  EXPECT_EQ(word_boundaries(""), std::vector<std::size_t>{0});
  EXPECT_TRUE(is_word_boundary("", 0));
  // The é takes bytes 3 and 4, so the word ends at 5, the space at 6 and the text at 8.
  const std::string s = "caf\xC3\xA9 ok";
  EXPECT_EQ(word_boundaries(s), (std::vector<std::size_t>{0, 5, 6, 8}));
  EXPECT_TRUE(is_word_boundary(s, 0));
  EXPECT_FALSE(is_word_boundary(s, 2));
  EXPECT_FALSE(is_word_boundary(s, 4));  // inside é
  EXPECT_TRUE(is_word_boundary(s, 5));
  EXPECT_TRUE(is_word_boundary(s, 8));
  EXPECT_FALSE(is_word_boundary(s, 9));  // past the end
}

struct WordCase {
  const char* name;
  const char* text;
  std::vector<std::size_t> boundaries;
};

class WordBoundaryExamples : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordBoundaryExamples, BothApisAgree) {
  const auto& c = GetParam();
  EXPECT_EQ(word_boundaries(c.text), c.boundaries);
  const std::string_view t = c.text;
  for (std::size_t p = 0; p <= t.size(); ++p) {
    // Offsets inside a multi-byte character are left out here; EdgePositions covers one.
    if (!is_char_boundary(t, p)) continue;
    const bool want = std::find(c.boundaries.begin(), c.boundaries.end(), p) != c.boundaries.end();
    EXPECT_EQ(is_word_boundary(t, p), want) << "at byte " << p;
  }
}

// Literals such as "\xCC\x81" "b" are split because a hex escape takes in every hex digit that
// follows, and b is one. In flags_pair_up each indicator takes four bytes: the first two join into
// 0 to 8 and the third stands alone.
INSTANTIATE_TEST_SUITE_P(
    Table, WordBoundaryExamples,
    ::testing::Values(
        WordCase{"apostrophe_inside_word", "can't stop", {0, 5, 6, 10}},
        WordCase{"decimal_number", "3.14,5 x", {0, 6, 7, 8}},
        WordCase{"trailing_period", "end.", {0, 3, 4}},
        WordCase{"extend_after_letter", "a\xCC\x81" "b", {0, 4}},
        WordCase{"extend_after_newline", "\n\xCC\x81" "a", {0, 1, 3, 4}},
        WordCase{"format_between_mid_and_letter", "a.\xC2\xAD" "b", {0, 5}},
        WordCase{"flags_pair_up",
                 "\xF0\x9F\x87\xA6\xF0\x9F\x87\xA7\xF0\x9F\x87\xA8",  // RI x3
                 {0, 8, 12}},
        WordCase{"katakana_run", "\xE3\x82\xAB\xE3\x82\xBF", {0, 6}},
        WordCase{"ideographs_split", "\xE4\xB8\x80\xE4\xB8\x80", {0, 3, 6}},
        WordCase{"spaces_join", "a   b", {0, 1, 4, 5}},
        WordCase{"crlf", "a\r\nb", {0, 1, 3, 4}},
        WordCase{"underscore_joins", "foo_bar", {0, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long run of regional indicators: is_word_boundary counts the run, and
// both APIs agree on the pairing at every position.
TEST(WordBreak, LongRegionalIndicatorRun) {
  // The leading x shifts the run to offset 1, so pairing must count from the start of the run and
  // not of the text. With 101 indicators, fifty pairs end at 401 and the last one is left alone up
  // to 405.
  std::string s = "x";
  for (int i = 0; i < 101; ++i) s += "\xF0\x9F\x87\xA6";
  const auto b = word_boundaries(s);
  std::vector<std::size_t> want = {0, 1};
  for (std::size_t p = 1 + 8; p < s.size(); p += 8) want.push_back(p);
  want.push_back(s.size());
  EXPECT_EQ(b, want);
  // Steps by one indicator, so every second position falls inside a pair and must be refused.
  for (std::size_t p = 1; p < s.size(); p += 4)
    EXPECT_EQ(is_word_boundary(s, p), std::binary_search(want.begin(), want.end(), p)) << p;
}

TEST(GraphemeBreak, Examples) {
  EXPECT_EQ(grapheme_boundaries(""), std::vector<std::size_t>{0});
  EXPECT_EQ(next_grapheme_boundary("", 0), 0u);
  // e + combining acute is one cluster; CRLF is one cluster.
  EXPECT_EQ(grapheme_boundaries("e\xCC\x81x\r\n"), (std::vector<std::size_t>{0, 3, 4, 6}));
  // Family emoji: man ZWJ woman ZWJ girl is one cluster.
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  EXPECT_EQ(next_grapheme_boundary(family, 0), family.size());
  // Hangul jamo L V T form one cluster.
  EXPECT_EQ(grapheme_boundaries("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"),
            (std::vector<std::size_t>{0, 9}));
  // A start beyond the end gives the text's length, not the position passed in.
  EXPECT_EQ(next_grapheme_boundary("ab", 5), 2u);
}

}  // namespace
}  // namespace vk::unicode
