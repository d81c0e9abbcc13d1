// Name token classification and the line shape of the all-caps rule.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vk/core/name_corpus.hpp>
#include <vk/text/letters.hpp>

#include "corpus_fixture.hpp"

namespace vk::core {
namespace {

// "text:K" per token: K is G given, S surname, T title, I initial, X
// suffix, C connector, U capitalized, O other; "*" marks non-Western and
// "." an abbreviated title.
std::vector<std::string> kinds(std::string_view text, const NameCorpusData* data = nullptr) {
  static const auto corpus = test_corpus(NameCorpusMode::Full);
  if (data == nullptr) data = corpus.get();
  const std::vector<NameWord> words = split_name_words(text);
  LineShapeCache cache;
  std::vector<std::string> out;
  for (const NameToken& t : classify_name_tokens(*data, text, words, cache)) {
    EXPECT_EQ(t.text, text.substr(t.start, t.end - t.start));
    std::string s(t.text);
    s += ':';
    s += "GSTIXCUO"[static_cast<int>(t.kind)];
    if (t.non_western) s += '*';
    if (t.abbreviation) s += '.';
    out.push_back(std::move(s));
  }
  return out;
}

using K = std::vector<std::string>;

TEST(ClassifyNameTokens, WordRules) {
  const std::vector<std::pair<std::string, K>> cases = {
      {"Dr dr DR Herr", {"Dr:T.", "dr:T.", "DR:T.", "Herr:T"}},  // titles in any case
      {"Tanaka san", {"Tanaka:G*", "san:X"}},
      {"Ahmed bin Hassan", {"Ahmed:G*", "bin:C", "Hassan:G*"}},
      {"A b \u00c9 \u00df", {"A:I", "b:O", "\u00c9:I", "\u00df:O"}},  // one uppercase letter is an initial
      {"The und", {"The:O", "und:O"}},                            // excluded words
      {"Ab AB Li LI", {"Ab:O", "AB:U", "Li:G*", "LI:G*"}},       // two letters: listed or all caps go on
      {"Anna Schmidt Rajesh", {"Anna:G", "Schmidt:S", "Rajesh:G*"}},
      {"Zebra zebra 42", {"Zebra:U", "zebra:O", "42:O"}},
      {"D'Souza o'neil O'neil", {"D'Souza:S", "o'neil:O", "O'neil:G*"}},
      // letters outside ASCII: a listed name, one in another case, and one
      // beside an ill-formed byte
      {"Nguy\u1ec5n M\u00fcller Nguy\u1ec4n", {"Nguy\u1ec5n:G*", "M\u00fcller:S", "Nguy\u1ec4n:G*"}},
      {"Nguy\u1ec5n\xff" "Kumar", {"Nguy\u1ec5n:G*", "Kumar:G*"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kinds(text), expected) << text;
}

// A word in several lists takes the kind of the first rule that lists it:
// relation connector, title, suffix, connector, initial, excluded word.
TEST(ClassifyNameTokens, AWordInSeveralListsTakesTheFirstRule) {
  CoreNameCorpusData s;
  s.relation_connectors = {"s/o"};
  s.title_tokens = {"s", "Sama", "Ibn"};
  s.title_abbreviations = {"ibn"};
  s.ja_suffixes = {"sama", "bin", "ibn"};
  s.arabic_connectors = {"sama", "bin", "al", "ibn"};
  s.excluded_words = {"sama", "bin", "al", "u", "ibn"};
  s.mode = NameCorpusMode::Full;
  const auto data = build_name_corpus_data(std::move(s))->data;
  const std::vector<std::pair<std::string, K>> cases = {
      {"x s/o y", {"x:O", "s/o:C", "y:O"}},
      {"x s y", {"x:O", "s:T", "y:O"}},
      {"x SAMA bin al U ibn", {"x:O", "SAMA:T", "bin:X", "al:C", "U:I", "ibn:T."}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kinds(text, data.get()), expected) << text;
}

TEST(ClassifyNameTokens, RelationConnector) {
  const std::vector<std::pair<std::string, K>> cases = {
      {"Rajesh s/o Kumar", {"Rajesh:G*", "s/o:C", "Kumar:G*"}},
      {"Rajesh S/O Kumar", {"Rajesh:G*", "S/O:C", "Kumar:G*"}},
      {"Rajesh s / o Kumar", {"Rajesh:G*", "s:O", "o:O", "Kumar:G*"}},  // spaces around the slash
      {"Rajesh s/x Kumar", {"Rajesh:G*", "s:O", "x:O", "Kumar:G*"}},
      {"Rajesh w/o Kumar", {"Rajesh:G*", "w:O", "o:O", "Kumar:G*"}},    // head not listed
      {"Rajesh s/", {"Rajesh:G*", "s:O"}},                               // no next word
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kinds(text), expected) << text;
}

TEST(ClassifyNameTokens, AllCapsRule) {
  const std::vector<std::pair<std::string, K>> cases = {
      {"ANNA SCHMIDT", {"ANNA:G", "SCHMIDT:S"}},                      // short upper line
      {"Mr ANNA said", {"Mr:T.", "ANNA:O", "said:O"}},               // line not mostly upper
      {"ANNA SCHMIDT 12", {"ANNA:O", "SCHMIDT:O", "12:O"}},          // digit on the line
      {"A B C D E F ANNA", {"A:I", "B:I", "C:I", "D:I", "E:I", "F:I", "ANNA:O"}},  // seven words
      {"TANAKA in a long lower line", {"TANAKA:G*", "in:O", "a:O", "long:O", "lower:O", "line:O"}},
      {"USA CEO", {"USA:O", "CEO:O"}},                                // excluded all-caps words
      {"ZEBRA", {"ZEBRA:O"}},
      {"RAJESH", {"RAJESH:G*"}},  // a first name that is also non-Western needs the line shape
      {"x\nRAJESH KUMAR\ny", {"x:O", "RAJESH:G*", "KUMAR:G*", "y:O"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kinds(text), expected) << text;
}

TEST(LineShape, CachesTheLastLine) {
  const std::string text = "abc def\nABC DEF GHI\nABC 1";
  LineShapeCache cache;
  LineShape s = line_shape(cache, text, 0);
  EXPECT_FALSE(s.mostly_upper);
  EXPECT_TRUE(s.short_line);
  EXPECT_EQ(cache.start, 0u);
  EXPECT_EQ(cache.end, 7u);
  s = line_shape(cache, text, 12);
  EXPECT_TRUE(s.mostly_upper);
  EXPECT_TRUE(s.short_line);
  EXPECT_EQ(cache.start, 8u);
  EXPECT_EQ(cache.end, 19u);
  s = line_shape(cache, text, 20);
  EXPECT_TRUE(s.mostly_upper);
  EXPECT_FALSE(s.short_line);  // a digit
  // The cache answers for its line without looking at the text again.
  cache = LineShapeCache{0, 5, true, true};
  s = line_shape(cache, "zzzzz", 2);
  EXPECT_TRUE(s.mostly_upper && s.short_line);
  // Fewer than three letters are never mostly upper; nine of ten are.
  EXPECT_FALSE(line_shape(cache = {}, "AB", 0).mostly_upper);
  EXPECT_TRUE(line_shape(cache = {}, "ABCDEFGHIj", 0).mostly_upper);
  EXPECT_FALSE(line_shape(cache = {}, "ABCDEFGHij", 0).mostly_upper);
}

// A line and what line_shape answers for it.
struct LineCase {
  std::string line;
  bool mostly_upper;
  bool short_line;
};

void expect_line_shapes(const std::vector<LineCase>& cases, const std::string& note = "") {
  for (const LineCase& c : cases) {
    LineShapeCache cache;
    const LineShape s = line_shape(cache, c.line, 0);
    EXPECT_EQ(s.mostly_upper, c.mostly_upper) << note << c.line;
    EXPECT_EQ(s.short_line, c.short_line) << note << c.line;
  }
}

// Characters outside ASCII beside the ASCII ones: capitals and small letters
// of other scripts count as letters, digits of other scripts are no ASCII
// digit, and an ill-formed byte is no letter and ends a word.
TEST(LineShape, CharactersOutsideAscii) {
  const std::vector<LineCase> cases = {
      {"\u00c4RGER \u015eAH\u0130N", true, true},                // capitals outside ASCII
      {"\u00c4rger \u015fahin", false, true},                     // small letters outside ASCII
      {"ABC\u00e9", false, true},                                // three of four upper
      {"ABC \u0663", true, true},                                // an Arabic-Indic digit is no ASCII digit
      {"ABC 3", true, false},                                     // an ASCII digit is
      {"A\xff" "B\xff" "C\xff" "D\xff" "E\xff" "F\xff" "G", true, false},  // ill-formed bytes split seven words
      {"A\xff" "B\xff" "C\xff" "D\xff" "E\xff" "F", true, true},          // six words
      {"\u738b\u5c0f\u660e ABC", false, true},                    // ideographs are letters, not upper
      {"AB\u00a0CD\u2003EF\u3000GH", true, true},                  // white space outside ASCII
  };
  expect_line_shapes(cases);
}

// ASCII bytes are classed by their values: the bytes just outside the
// letters and digits ("@", "[", "`", "{", "/", ":") are none of them and
// split words; the apostrophe joins them.
TEST(LineShape, AsciiBytesBesideLettersAndDigits) {
  const std::vector<LineCase> cases = {
      {"@AB[CD`EF{GH/:", true, true},          // four words of capitals, no digit
      {"@ab[cd`ef{gh", false, true},
      {"/0:", false, false},                   // a digit, no letter
      {"A/B:C@D[E`F{G", true, false},          // seven words
      {"A'B'C'D'E'F'G", true, true},           // one word
      {"O'NEIL-SMITH_JR", true, true},
      {"ABCDEFGHI9j", true, false},            // nine of ten letters upper; a digit
      {"ABCDEFGHIj~", true, true},
      {"ABCDEFGHij", false, true},
  };
  expect_line_shapes(cases);
}

// Every ASCII byte but the line feed is classed as the character tests
// class it: a letter, an uppercase one, an ASCII digit, a word character.
// Each line below turns one of these into an answer: "AB" and "ABCDEFGH"
// before the byte are mostly upper together only for a capital, apart
// only for a byte that is no letter; a digit makes "A" and the byte no
// short line; the byte between seven capitals joins them into one word
// only when it is a word character.
TEST(LineShape, EveryAsciiByteAsTheCharacterTestsClassIt) {
  for (char32_t b = 0; b < 0x80; ++b) {
    if (b == '\n') continue;
    const bool letter = vk::text::is_alphabetic_letter(b);
    const bool upper = letter && vk::text::is_upper_letter(b);
    const bool digit = b >= '0' && b <= '9';
    const bool word_char = is_name_word_char(b);
    const std::string c(1, static_cast<char>(b));
    std::string joined = "A";
    for (char l = 'B'; l <= 'G'; ++l) joined += c + l;
    expect_line_shapes({{"AB" + c, upper, !digit},
                        {"ABCDEFGH" + c, !letter || upper, !digit},
                        {"A" + c, false, !digit},
                        {joined, !letter || upper, word_char && !digit}},
                       "byte " + std::to_string(static_cast<unsigned>(b)) + " in ");
  }
}

// The organisation test of a run of tokens answers what the test of the
// text they span answers: for every run of neighbouring tokens, with
// organisation words in any case, inside relation connectors ("s/o" with
// "s" or "o" listed), as connectors of their own, next to punctuation,
// digits, letters outside ASCII and ill-formed bytes in the gaps.
TEST(ClassifyNameTokens, OrganizationWordsOfTokenRunsAgreeWithTheirText) {
  CoreNameCorpusData s;
  s.first_names = {"Anna", "John"};
  s.surnames = {"Berg"};
  s.title_tokens = {"Dr"};
  s.arabic_connectors = {"bin", "al"};
  s.relation_connectors = {"s/o", "d/o"};
  s.non_western_names = {"Rajesh", "Wei"};
  s.organization_terms = {"Bank", "gmbh", "o", "al", "\u94f6\u884c", "soci\u00e9t\u00e9"};
  const auto data = build_name_corpus_data(std::move(s))->data;
  const std::vector<std::string> pieces = {
      "Anna", "John", "Berg", "Dr", "bin", "AL", "s", "/", "o", "d", "s/o", "D/O", "s/O", "BANK", "Bank", "GmbH", "Rajesh", "Wei",
      "\u94f6\u884c", "Soci\u00e9t\u00e9", "SOCI\u00c9T\u00c9", " ", " ", ", ", ".", "-", "7", "\xFF", "\u00e9", "\n"};
  std::mt19937 rng(23);
  std::size_t found = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = joined_pieces(rng, pieces, 10);
    const std::vector<NameWord> words = split_name_words(text);
    LineShapeCache cache;
    const std::vector<NameToken> tokens = classify_name_tokens(*data, text, words, cache);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      for (std::size_t j = i; j < tokens.size(); ++j) {
        const std::string_view spanned = std::string_view(text).substr(tokens[i].start, tokens[j].end - tokens[i].start);
        const bool expected = has_word_in_set(*data, spanned);
        ASSERT_EQ(tokens_have_word_in_set(*data, std::span(tokens).subspan(i, j - i + 1)), expected)
            << text << " [" << spanned << "]";
        found += expected;
      }
    }
  }
  EXPECT_GT(found, 1000u);
  EXPECT_FALSE(tokens_have_word_in_set(NameCorpusData{}, {}));
}

}  // namespace
}  // namespace vk::core
