#include <vk/core/legal_form_text.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <vk/unicode.hpp>

#include <gtest/gtest.h>

#include "../chars.hpp"
#include "../pair_screen.hpp"
#include "../role_heads.hpp"
#include "../screening.hpp"
#include "../word_screen.hpp"
#include "legal_form_fixture.hpp"

namespace vk::core {
namespace {

namespace lft = legal_form_text;

// The byte loops answer as find_first_of and find_last_of do, from every
// start, with the set's bytes at either end of the text or missing.
TEST(LegalFormChars, ByteSearchesAgreeWithTheStringSearches) {
  const std::string texts[] = {"", ",", "Acme, Beta; Gamma", "no separator", ";x,", "M\u00fcller:\nAG", "a,,;;b"};
  const std::string_view sets[] = {",;", ",:;", "\n,;:"};
  for (const std::string& text : texts) {
    const std::string_view t = text;
    for (const std::string_view set : sets) {
      for (std::size_t from = 0; from <= t.size() + 1; ++from) {
        EXPECT_EQ(lft::chars::find_first_byte_of(t, set, from), t.find_first_of(set, from)) << text << " " << from;
      }
      EXPECT_EQ(lft::chars::find_last_byte_of(t, set), t.find_last_of(set)) << text;
    }
  }
}

// The character reads (and the plain read of the byte loops) answer ASCII
// bytes before the decoder: at every position, inside and past the text, on and off character boundaries, they
// give what the well-formed decoder gives, on texts of ASCII, two-, three-
// and four-byte characters, lone continuation bytes, cut lead bytes and
// overlong forms.
TEST(LegalFormChars, CharacterReadsAgreeWithTheWellFormedDecoder) {
  const std::vector<std::string_view> pieces = {"a", "Z", " ", "\n", "-", "\x7F", std::string_view("\0", 1),
                                                "\xC3\xA9", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\x80", "\xBF",
                                                "\xC3", "\xE2\x80", "\xC0\xAF", "\xED\xA0\x80", "\xFF"};
  const auto same = [](const auto& fast, const auto& decoded) {
    if (fast.has_value() != decoded.has_value()) return false;
    return !fast || (fast->cp == decoded->cp && fast->len == decoded->len);
  };
  std::uint32_t seed = 5;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::size_t ascii_before_off_boundary = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t count = next() % 9;
    for (std::size_t i = 0; i < count; ++i) text += pieces[next() % pieces.size()];
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      EXPECT_TRUE(same(lft::chars::at(text, pos), vk::text::well_formed_char_at(text, pos)))
          << ::testing::PrintToString(text) << " at " << pos;
      EXPECT_TRUE(same(lft::chars::before(text, pos), vk::text::well_formed_char_before(text, pos)))
          << ::testing::PrintToString(text) << " before " << pos;
      const lft::chars::At plain = lft::chars::read_at(text, pos);
      const auto decoded = vk::text::well_formed_char_at(text, pos);
      EXPECT_EQ(plain.len != 0, decoded.has_value()) << ::testing::PrintToString(text) << " read at " << pos;
      if (decoded) {
        EXPECT_EQ(plain.cp, decoded->cp) << ::testing::PrintToString(text) << " read at " << pos;
        EXPECT_EQ(plain.len, decoded->len) << ::testing::PrintToString(text) << " read at " << pos;
      }
      if (pos > 0 && pos < text.size() && static_cast<unsigned char>(text[pos - 1]) < 0x80 &&
          !vk::unicode::is_char_boundary(text, pos))
        ++ascii_before_off_boundary;
    }
  }
  EXPECT_GT(ascii_before_off_boundary, 100u);
}

// The eight-byte search for "," and ";" answers as find_first_of from every
// start, with the separator at each place of a block and after it, next to
// bytes past ASCII whose low seven bits are those of "," and ";" ("\xAC",
// "\xBB", "\xC2\xAC"), in texts shorter and longer than a block.
TEST(LegalFormChars, CommaOrSemicolonSearchAgreesWithFindFirstOf) {
  std::vector<std::string> texts = {"", ",", ";", "abcdefg", "abcdefgh", "\xAC\xBB\xAC\xBB\xAC\xBB\xAC\xBB\xAC",
                                    "\xC2\xAC not \xC2\xBB; then, more", "Acme, Beta; Gamma GmbH and Delta Ltd"};
  for (std::size_t at = 0; at < 20; ++at) {
    for (const char sep : {',', ';'}) {
      std::string t(20, 'x');
      t[at] = sep;
      texts.push_back(t);
      std::string high(20, '\xAC');
      high[at] = sep;
      texts.push_back(high);
    }
  }
  for (const std::string& text : texts) {
    const std::string_view t = text;
    for (std::size_t from = 0; from <= t.size() + 1; ++from)
      EXPECT_EQ(lft::chars::find_comma_or_semicolon(t, from), t.find_first_of(",;", from)) << text << " " << from;
  }
}
using testing::build_sample;
using testing::sample_legal_form_section;

class LegalFormText : public ::testing::Test {
 protected:
  LegalFormData data = build_sample(sample_legal_form_section());
};

TEST_F(LegalFormText, LongestSuffixEndingAt) {
  EXPECT_FALSE(lft::longest_suffix_ending_at("Acme Ltd", 0, data.suffix_index, data.suffixes));
  EXPECT_FALSE(lft::longest_suffix_ending_at("Acme Ltx", 8, data.suffix_index, data.suffixes));  // no bucket
  EXPECT_EQ(lft::longest_suffix_ending_at("Acme Ltd", 8, data.suffix_index, data.suffixes), "Ltd");
  EXPECT_EQ(lft::longest_suffix_ending_at("Acme S.A.", 9, data.suffix_index, data.suffixes), "S.A.");
  // Roman numerals are left out of suffix_index but found through suffix_index_all.
  EXPECT_FALSE(lft::longest_suffix_ending_at("Acme II", 7, data.suffix_index, data.suffixes));
  EXPECT_EQ(lft::longest_suffix_ending_at("Acme II", 7, data.suffix_index_all, data.suffixes), "II");
}

// ASCII words take a byte-for-byte path; every word must come out as the
// full Unicode mapping lowercases it, and a word without an uppercase letter
// as itself, uncopied. Every ASCII byte is checked, in one word and alone.
TEST(LegalFormTextCase, LowercaseWhenUppercaseIsTheFullMapping) {
  std::vector<std::string> words = {"",           "acme",          "Acme",        "ACME & SONS-2",   "x'Y",
                                    "M\u00fcller", "M\u00dcLLER",   "\u0130stanbul", "\u212Aelvin", "\u03a3\u039f\u03a3",
                                    "ab\xFF" "CD"};
  std::string every_ascii_byte;
  for (char c = 0x01; c != 0x7F; ++c) every_ascii_byte.push_back(c);
  every_ascii_byte.push_back(0x7F);
  for (const char c : every_ascii_byte) words.emplace_back(1, c);
  words.push_back(std::move(every_ascii_byte));
  for (const std::string_view word : words) {
    std::string buffer;
    const std::string_view lower = lft::lowercase_when_uppercase(word, buffer);
    bool upper = false;
    bool well_formed = true;
    for (std::size_t i = 0; i < word.size();) {
      const auto c = vk::unicode::decode_utf8(word, i);
      if (!c) {
        well_formed = false;
        break;
      }
      upper |= lft::is_upper_letter(c->cp);
      i += c->len;
    }
    if (upper && well_formed) {
      EXPECT_EQ(lower, vk::unicode::to_lowercase(word)) << word;
    } else {
      EXPECT_EQ(lower.data(), word.data()) << word;
    }
  }
}

TEST_F(LegalFormText, EndsWithLegalFormSuffixNeedsANameBeforeIt) {
  EXPECT_TRUE(lft::ends_with_legal_form_suffix("Acme Ltd", data));
  EXPECT_FALSE(lft::ends_with_legal_form_suffix("Ltd", data));
  EXPECT_FALSE(lft::ends_with_legal_form_suffix(" , Ltd", data));
  EXPECT_FALSE(lft::ends_with_legal_form_suffix("Acme Ltd plc", data));
}

TEST_F(LegalFormText, ClassifyNameWords) {
  struct Case {
    std::string_view text;
    bool strict;
    int expected;
  };
  const Case cases[] = {
      {" of Leeds", true, 1},
      {" of the", true, 0},
      {" of leeds", true, 2},
      {"Leeds, UK", true, 2},
      {"Alpha\nBeta", false, 2},
      {"Acme&apos;s", false, 1},  // "apos" and "s" are ignored
      {"Acme&#8217;s", false, 1},  // "8217" is ignored
      {"1234", false, 1},
      {"St. Andrews", false, 1},  // abbreviation period of a listed short word
      {"st Andrews", true, 2},    // strict: prefix generic words count as words
      {"st Andrews", false, 1},
      {"U.S. Steel", false, 1},   // initialism periods
      {"Acme Corp. Ltd", false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lft::classify_name_words(c.text, data, c.strict), c.expected) << c.text;
  }
}

TEST_F(LegalFormText, AbbreviationPeriod) {
  EXPECT_TRUE(lft::is_abbreviation_period("St.", 2, data));
  EXPECT_TRUE(lft::is_abbreviation_period("St. of", 2, data));
  EXPECT_FALSE(lft::is_abbreviation_period("Inst. of", 4, data));  // four characters
  EXPECT_FALSE(lft::is_abbreviation_period("St.x", 2, data));
}

TEST_F(LegalFormText, InstitutionalHeads) {
  EXPECT_TRUE(lft::starts_with_institutional_head("University of Leeds", data));
  EXPECT_FALSE(lft::starts_with_institutional_head("University", data));
  EXPECT_FALSE(lft::starts_with_institutional_head("University of leeds", data));
  EXPECT_TRUE(lft::ends_with_institutional_head("Leeds University", "University", data));
  EXPECT_FALSE(lft::ends_with_institutional_head("Acme Ltd", "Ltd", data));
  EXPECT_TRUE(lft::is_institutional_head_span(0, 10, "University of Leeds", data));
  EXPECT_FALSE(lft::is_institutional_head_span(0, 13, "University of Leeds", data));
}

// One lookup asked a run of spans, each again and again, at other places
// and with other bytes in between: every answer is the one asked afresh.
TEST_F(LegalFormText, RememberedHeadLookupAnswersAsAfresh) {
  const std::string_view text = "University University. UNIVERSITY Universit Acme University";
  const std::pair<std::size_t, std::size_t> spans[] = {{0, 10},  {0, 10},  {11, 21}, {11, 22}, {11, 21}, {23, 33},
                                                       {34, 43}, {34, 43}, {44, 48}, {49, 59}, {49, 59}, {0, 61},
                                                       {0, 10},  {44, 54}, {10, 9},  {0, 10}};
  lft::KeyLookup heads(data.institutional_heads);
  for (const auto& [start, end] : spans) {
    EXPECT_EQ(lft::is_institutional_head_span(start, end, text, data, heads),
              lft::is_institutional_head_span(start, end, text, data))
        << start << ".." << end;
  }
  EXPECT_TRUE(lft::is_institutional_head_span(23, 33, text, data, heads));
  EXPECT_FALSE(lft::is_institutional_head_span(34, 43, text, data, heads));
}

TEST_F(LegalFormText, SegmentEndsWithLegalForm) {
  const std::string_view text = ", Beta Ltd, Gamma";
  EXPECT_TRUE(lft::segment_ends_with_legal_form(text, text.size(), 2, data));
  const std::string_view second = ", Beta, Gamma Ltd";
  EXPECT_TRUE(lft::segment_ends_with_legal_form(second, second.size(), 2, data));
  const std::string_view semi = "; Beta; Gamma Ltd";
  EXPECT_FALSE(lft::segment_ends_with_legal_form(semi, semi.size(), 2, data));
  const std::string_view blank = ", Beta, ";
  EXPECT_FALSE(lft::segment_ends_with_legal_form(blank, blank.size(), 2, data));
}

TEST_F(LegalFormText, SmallPredicates) {
  EXPECT_EQ(lft::normalize_legal_form_key("S.A. "), "sa");
  EXPECT_EQ(lft::normalize_legal_form_key("G m b H"), "gmbh");
  EXPECT_EQ(lft::normalize_legal_form_key("A,B\tC-d&E"), "abc-d&e");
  EXPECT_EQ(lft::normalize_legal_form_key("S.\u00a0\u00c0 R.L.\u202f"), "s\u00e0rl");
  EXPECT_TRUE(lft::is_initialism_period("U.S", 1));
  EXPECT_TRUE(lft::is_initialism_period("A.B.", 3));
  EXPECT_FALSE(lft::is_initialism_period("Ab.", 2));
  EXPECT_TRUE(lft::starts_with_capital("Acme"));
  EXPECT_TRUE(lft::starts_with_capital("\xE6\x9D\xB1\xE4\xBA\xAC"));  // caseless letters count
  EXPECT_FALSE(lft::starts_with_capital("acme"));
  EXPECT_FALSE(lft::starts_with_capital("1acme"));
  EXPECT_EQ(lft::letter_run_at("M&S Ltd", 0), "M&S");
  EXPECT_FALSE(lft::letter_run_at(" Ltd", 0));
  EXPECT_EQ(lft::trim_commas(",,Acme,"), "Acme");
  EXPECT_TRUE(lft::is_single_capital("\xC3\x84"));  // Ä
  EXPECT_FALSE(lft::is_single_capital("AB"));
  EXPECT_TRUE(lft::starts_with_lone_capital("A Ltd"));
  EXPECT_TRUE(lft::starts_with_lone_capital("A, Ltd"));
  EXPECT_FALSE(lft::starts_with_lone_capital("AB Ltd"));
  EXPECT_EQ(lft::leading_whitespace_bytes("\xC2\xA0 x"), 3u);
  EXPECT_TRUE(lft::follows_initial("J. Smith and", 9));
  EXPECT_FALSE(lft::follows_initial("Jo Smith and", 9));
  auto w = lft::word_before("Acme & Co", 6);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->text, "&");
  EXPECT_FALSE(lft::word_before("Acme\n Co", 6));
  auto l = lft::last_word_before("O'Neil, ", 8);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->text, "O'Neil");
}

TEST_F(LegalFormText, ClauseConnector) {
  const std::string_view text = "Alpha, and Beta Ltd";
  EXPECT_TRUE(lft::is_clause_connector(text, {"and", 7, 10}, data));
  const std::string_view plain = "Alpha and Beta Ltd";
  EXPECT_FALSE(lft::is_clause_connector(plain, {"and", 6, 9}, data));
  const std::string_view phrase = "made by and between Acme Ltd";
  EXPECT_TRUE(lft::is_clause_connector(phrase, {"and", 8, 11}, data));
}

// Only phrases of exactly three words join a clause, compared word by word
// without case; phrases of two or four words, however their first three
// words read, never do.
TEST(LegalFormTextPhrases, ClauseConnectorPhrasesOfThreeWordsOnly) {
  CoreLegalFormData section = sample_legal_form_section();
  section.leading_clause_phrases = {"and between", "for and on behalf", "  entered\tinto  with ", "BY AND AMONG",
                                    "by and between"};
  const LegalFormData data = build_sample(std::move(section));
  const struct {
    std::string_view text;
    lft::TextWord token;
    bool expected;
  } cases[] = {
      {"made by and between Acme Ltd", {"and", 8, 11}, true},
      {"made BY AND BETWEEN Acme Ltd", {"AND", 8, 11}, true},
      {"made by and among Acme Ltd", {"and", 8, 11}, true},
      {"made for and on Acme Ltd", {"and", 9, 12}, false},
      {"made x and between Acme Ltd", {"and", 7, 10}, false},
      {"was entered into with Acme Ltd", {"into", 12, 16}, true},
      {"was entered into by Acme Ltd", {"into", 12, 16}, false},
      // A token inside another word of a phrase, or that the phrase holds
      // only as a word other than its middle one.
      {"made by an between Acme Ltd", {"an", 8, 10}, false},
      {"made between and by Acme Ltd", {"between", 5, 12}, false},
      {"made By And Among Acme Ltd", {"And", 8, 11}, true},
      // The dotted capital lowercases to two characters, so never to "into".
      {"was entered \u0130NTO with Acme Ltd", {"\u0130NTO", 12, 17}, false},
      // The middle word of a phrase with no word before it or after it, or
      // with the words of a later phrase around it.
      {"and between Acme Ltd", {"and", 0, 3}, false},
      {"made by and", {"and", 8, 11}, false},
      {"made by and ,", {"and", 8, 11}, false},
      {"by and among", {"and", 3, 6}, true},
      {"x by and among", {"and", 5, 8}, true},
      {"made by & among Acme Ltd", {"&", 8, 9}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lft::is_clause_connector(c.text, c.token, data), c.expected) << c.text;
}

// The screened lookups answer as in_set on generated words: ASCII words of
// every length around the entries', words whose lowercase form is shorter or
// longer in bytes than they are (the Kelvin sign, the dotted capital I),
// ill-formed bytes and long words, from the first lookup on and after the
// lengths are learned.
TEST(LegalFormWordScreen, AnswersAsInSetOnGeneratedWords) {
  const WordSet sets[] = {
      lowercase_word_set({"&", "and", "of", "the", "Und", "y compa\xC3\xB1\xC3\xADa"}),
      lowercase_word_set({"k", "i\xCC\x87", "stra\xC3\x9F" "e", "director", std::string(70, 'x')}),
      lowercase_word_set({std::string(63, 'a'), std::string(64, 'b'), "\xE2\x84\xAA"}),
      // Entries of one length with several first bytes, and entries left
      // as given: capitals and a first byte past ASCII.
      lowercase_word_set({"ab", "nd", "zz", "~x", "0k"}),
      WordSet{"Und", "oF", "\xC3\xB1" "a", "\x7F", "N\xFF"},
      // Words past ASCII that open with an ASCII character, lowercased.
      lowercase_word_set({"nd\xC3\xB1", "&\xC3\xB1"}),
      WordSet{},
  };
  const std::vector<std::string> pieces = {"a", "N", "d", "&", "o", "F", "k", "\xE2\x84\xAA", "\xC4\xB0", "i",
                                           "\xCC\x87", "\xC3\x9F", "S", "\xFF", "x", " ", "b", "\xC3\xB1"};
  std::vector<std::string> words = {"", "and", "AND", "And", "&", "OF", "the", "und", "UND", "K", "\xE2\x84\xAA",
                                    "N\xFF", "n\xFF", "Nd\xC3\xB1", "ND\xC3\x91", "A\xC3\xB1", "&\xC3\xB1",
                                    "\xC4\xB0", "i\xCC\x87", "STRASSE", "stra\xC3\x9F" "e", "Director",
                                    std::string(63, 'A'), std::string(64, 'B'), std::string(65, 'x'),
                                    std::string(70, 'X'), std::string(210, 'x'), std::string(300, 'y'),
                                    "Y COMPA\xC3\x91\xC3\x8D" "A", "AB", "Nd", "bd", "ZZ", "~X", "0K", "1k",
                                    "@b", "[b", "`b", "{b", "\x7F", "\x7F\x7F", "oF", "OF"};
  std::uint32_t seed = 11;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    const std::size_t count = next() % 12;
    for (std::size_t k = 0; k < count; ++k) word += pieces[next() % pieces.size()];
    words.push_back(word);
  }
  for (const WordSet& set : sets) {
    for (const std::size_t screen_after : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20}) {
      lft::ScreenedWordSet screened(set, screen_after);
      std::size_t found = 0;
      for (int round = 0; round < 2; ++round) {
        for (const std::string& word : words) {
          const bool expected = lft::in_set(set, word);
          found += expected ? 1 : 0;
          EXPECT_EQ(screened.contains(word), expected) << word << " after " << screen_after;
        }
      }
      if (!set.empty()) EXPECT_GT(found, 0u);
    }
  }
}

// The pair screen never refuses a phrase that is in the string (the slow
// twin: the string's own search), on generated strings and phrases of
// bytes whose low five bits agree ("a", "A", "!", "\xC1"), multibyte and
// ill-formed UTF-8, and phrases at either end; and it refuses some that
// are not.
TEST(LegalFormChars, PairScreenRefusesOnlyPhrasesNotInTheString) {
  const std::vector<std::string> pieces = {"a", "A", "!", "\xC1", "b", "B", " ", "of", "by", "\xC3\xA9",
                                           "\xC3", "\xA9", "\x80", "\n", "ltd", "z", "Z", ":", "\x1A"};
  std::uint32_t seed = 48;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const auto random_string = [&](std::size_t most) {
    std::string s;
    for (std::size_t count = next() % (most + 1); count > 0; --count) s += pieces[next() % pieces.size()];
    return s;
  };
  std::size_t refused = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string piece = random_string(10);
    const lft::BytePairScreen pairs(piece);
    std::vector<std::string> phrases = {"", piece, piece.substr(0, 1), piece.substr(0, 2)};
    if (!piece.empty()) phrases.push_back(piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 2)));
    for (std::size_t at = 0; at + 1 < piece.size(); ++at) phrases.push_back(piece.substr(at, 3));
    for (int k = 0; k < 20; ++k) phrases.push_back(random_string(3));
    for (const std::string& phrase : phrases) {
      const bool found = piece.find(phrase) != std::string::npos;
      if (found) {
        EXPECT_TRUE(pairs.may_contain(phrase)) << piece << " / " << phrase;
      }
      if (!pairs.may_contain(phrase)) ++refused;
    }
  }
  EXPECT_GT(refused, 0u);
}

// Each screened set of the screening answers for its own set of the data.
TEST_F(LegalFormText, ScreeningSetsScreenTheirOwnSets) {
  ScreeningSets sets(data);
  const std::vector<std::pair<const lft::ScreenedWordSet*, const WordSet*>> table = {
      {&sets.structural_single_cap_prefixes, &data.structural_single_cap_prefixes},
      {&sets.role_heads, &data.role_heads},
      {&sets.clause_noun_heads, &data.clause_noun_heads},
      {&sets.in_name_prepositions, &data.in_name_prepositions},
      {&sets.company_suffix_words, &data.company_suffix_words},
      {&sets.connector_words, &data.connector_words},
      {&sets.and_connector_words, &data.and_connector_words},
      {&sets.connector_prose_heads, &data.connector_prose_heads},
      {&sets.sentence_verb_indicators, &data.sentence_verb_indicators},
  };
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].first->set(), table[i].second) << i;
}

TEST_F(LegalFormText, PrecedingNameWordStepsOverApostropheForms) {
  for (std::string_view apostrophe : {"&apos;", "&rsquo;", "&#39;", "&#8217;", "'", "\xE2\x80\x99"}) {
    const std::string text = "Acme" + std::string(apostrophe) + "s Ltd";
    const std::size_t s_pos = 4 + apostrophe.size();
    auto word = lft::find_preceding_name_word(text, s_pos, false, data);
    ASSERT_TRUE(word) << apostrophe;
    EXPECT_EQ(word->text, "Acme") << apostrophe;
  }
}

TEST_F(LegalFormText, PrecedingNameWordStopsAtQuoteReferences) {
  for (std::string_view quote : {"&quot;", "&#34;", "&#x22;", "&ldquo;", "&rdquo;", "&lsquo;"}) {
    const std::string text = "Acme " + std::string(quote) + "Ltd";
    EXPECT_FALSE(lft::find_preceding_name_word(text, text.size() - 3, true, data)) << quote;
  }
  // Further left a reference ends a word like any other character.
  const std::string text = "&quot;Acme Ltd";
  auto word = lft::find_preceding_name_word(text, 11, true, data);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->text, "Acme");
}

// Generated texts of words, quote references, their near misses and
// apostrophe forms: at every position where a quote reference ends and no
// possessive "s" stands, there is no preceding name word; a ";" that ends
// no reference is stepped over like a comma.
TEST_F(LegalFormText, PrecedingNameWordQuoteReferencesOnGeneratedTexts) {
  const std::vector<std::string_view> quotes = {"&quot;", "&#34;", "&#x22;", "&ldquo;", "&rdquo;", "&lsquo;"};
  const std::vector<std::string_view> apostrophes = {"&apos;", "&rsquo;", "&#39;", "&#8217;", "'", "\xE2\x80\x99"};
  const std::vector<std::string_view> pieces = {"Acme", " ",     ";",      "s ",    "S\t",  "&quot;", "&#34;",
                                                "&#x22;", "&ldquo;", "&rdquo;", "&lsquo;", "quot;", "&quot", "&amp;",
                                                "&apos;", "'",     "&#8217;", "\xE2\x80\x99", "Ltd", ",", "\xC3\xA9"};
  const auto possessive = [&](std::string_view text, std::size_t pos) {
    if (pos >= text.size() || (text[pos] != 's' && text[pos] != 'S')) return false;
    if (pos + 1 >= text.size() || (text[pos + 1] != ' ' && text[pos + 1] != '\t')) return false;
    const std::string_view head = text.substr(0, pos);
    return std::any_of(apostrophes.begin(), apostrophes.end(), [&](std::string_view a) { return head.ends_with(a); });
  };
  std::uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::size_t references = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t count = 1 + next() % 8;
    for (std::size_t i = 0; i < count; ++i) text += pieces[next() % pieces.size()];
    for (std::size_t pos = 1; pos <= text.size(); ++pos) {
      if (!vk::unicode::is_char_boundary(text, pos)) continue;
      const std::string_view head = std::string_view(text).substr(0, pos);
      const bool quoted = std::any_of(quotes.begin(), quotes.end(), [&](std::string_view q) { return head.ends_with(q); });
      if (!quoted || possessive(text, pos)) continue;
      ++references;
      EXPECT_FALSE(lft::find_preceding_name_word(text, pos, true, data)) << text << " at " << pos;
    }
  }
  EXPECT_GT(references, 100u);
  // A ";" that ends no reference is stepped over.
  for (std::string_view text : {"Acme;Ltd", "Acme quot;Ltd", "Acme &amp;Ltd", "Acme x;Ltd"}) {
    auto word = lft::find_preceding_name_word(text, text.size() - 3, true, data);
    ASSERT_TRUE(word) << text;
  }
}

// The run of name-word characters read back from the word's end, one
// decoded character at a time: what find_preceding_name_word must give as
// the word's start, with or without a memo of an earlier run.
std::size_t name_run_start(std::string_view text, std::size_t end) {
  std::size_t start = end;
  while (auto c = lft::chars::before(text, start)) {
    const char32_t cp = c->cp;
    const bool word = cp == '&' || cp == '\'' || cp == '-' || cp == '.' || cp == 0x2019 ||
                      (cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0 : vk::unicode::is_alphanumeric(cp));
    if (!word) break;
    start -= c->len;
  }
  return start;
}

// Generated texts of ASCII name characters and stops, multibyte letters,
// digits and marks, U+2019, and ill-formed bytes (lone continuation bytes, a
// lead byte cut short): at every boundary, the word found starts where the
// read back one character at a time stops, both from a fresh memo and from
// one carried left to right through the text as the left walks carry it.
TEST_F(LegalFormText, PrecedingNameWordStartsWhereTheRunOfWordCharactersStarts) {
  const std::vector<std::string_view> pieces = {
      "Acme", "AB-12-", "&", "'", ".", "-", "7", " ", "\t", ",", ";", "(", "!", "\n", "M\xC3\xBCller", "\xC3\xA9",
      "\xE2\x80\x99", "\xC2\xB2", "\xE2\x80\x94", "\xC2\xA0", "\x80", "\xC3", "\xBF\xBF", "\xF0\x9F\x98\x80", "s"};
  std::uint32_t seed = 11;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::size_t words = 0;
  std::size_t multibyte_edges = 0;
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const std::size_t count = 1 + next() % 10;
    for (std::size_t i = 0; i < count; ++i) text += pieces[next() % pieces.size()];
    lft::NameWordRunMemo carried;
    for (std::size_t pos = 1; pos <= text.size(); ++pos) {
      if (!vk::unicode::is_char_boundary(text, pos)) continue;
      for (const bool first_step : {true, false}) {
        lft::NameWordRunMemo fresh;
        const auto alone = lft::find_preceding_name_word(text, pos, first_step, data, fresh);
        const auto walked = lft::find_preceding_name_word(text, pos, first_step, data, carried);
        ASSERT_EQ(alone.has_value(), walked.has_value()) << text << " at " << pos;
        if (!alone) continue;
        ++words;
        EXPECT_EQ(alone->start, name_run_start(text, alone->end)) << text << " at " << pos;
        EXPECT_EQ(walked->start, alone->start) << text << " at " << pos;
        EXPECT_EQ(walked->end, alone->end) << text << " at " << pos;
        if (alone->start > 0 && static_cast<unsigned char>(text[alone->start - 1]) >= 0x80) ++multibyte_edges;
      }
    }
  }
  EXPECT_GT(words, 2000u);
  EXPECT_GT(multibyte_edges, 200u);
}

// Every ASCII byte between two name words, with the end of the second as
// the position: the word found starts where the read back one decoded
// character at a time stops (the bytes the reading back tests without
// decoding are tested one by one here, digits and marks among them).
TEST_F(LegalFormText, PrecedingNameWordReadsEveryAsciiByteAsItsCharacter) {
  for (int b = 0; b < 0x80; ++b) {
    for (const std::string_view before : {"Acme", "M\xC3\xBCller"}) {
      const std::string text = std::string(before) + static_cast<char>(b) + "Beta";
      lft::NameWordRunMemo memo;
      const auto word = lft::find_preceding_name_word(text, text.size(), true, data, memo);
      ASSERT_TRUE(word.has_value()) << ::testing::PrintToString(text);
      EXPECT_EQ(word->end, text.size()) << ::testing::PrintToString(text);
      EXPECT_EQ(word->start, name_run_start(text, word->end)) << ::testing::PrintToString(text);
    }
  }
}

TEST_F(LegalFormText, PrecedingNameWordParenthesisedAbbreviation) {
  const std::string_view text = "Acme Widgets (AW) Ltd";
  auto first = lft::find_preceding_name_word(text, 18, true, data);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Widgets");
  EXPECT_FALSE(lft::find_preceding_name_word(text, 18, false, data));
  EXPECT_FALSE(lft::find_preceding_name_word("Acme (A) Ltd", 9, true, data));
  EXPECT_FALSE(lft::find_preceding_name_word("Acme (ABCD) Ltd", 12, true, data));
  EXPECT_FALSE(lft::find_preceding_name_word("Acme () Ltd", 8, true, data));
  EXPECT_FALSE(lft::find_preceding_name_word("Acme ( AW) Ltd", 11, true, data));
  auto dotted = lft::find_preceding_name_word("Acme (A.W.) Ltd", 12, true, data);
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->text, "Acme");
}

TEST_F(LegalFormText, PrecedingNameWordLineRules) {
  // Rule A: a list of three lowercase single words continues.
  const std::string_view list = "apples, pears, plums,\nAcme Ltd";
  auto word = lft::find_preceding_name_word(list, 22, false, data);
  ASSERT_TRUE(word);
  EXPECT_EQ(word->text, "plums");
  // The first line of a text never continues under rules B and C.
  EXPECT_FALSE(lft::find_preceding_name_word("Alpha\nAcme Ltd", 6, false, data));
  // Rule B: after a blank line under a heading with a role head.
  const std::string_view headed = "Director\n\nAlpha\nAcme Ltd";
  auto continued = lft::find_preceding_name_word(headed, 16, false, data);
  ASSERT_TRUE(continued);
  EXPECT_EQ(continued->text, "Alpha");
  // The heading holds a role head or a company word as a whole word, in any
  // letter case and among other words; inside a longer word it holds none.
  const std::pair<std::string_view, bool> headings[] = {
      {"The Director", true},      {"MANAGING DIRECTOR:", true}, {"Group structure", true},
      {"Our holdings, in short", true}, {"Directorate", false},   {"Subdirector", false},
      {"Regrouped", false},        {"Secretar", false},
  };
  for (const auto& [heading, continues] : headings) {
    const std::string text = std::string(heading) + "\n\nAlpha\nAcme Ltd";
    auto found = lft::find_preceding_name_word(text, text.find("Acme"), false, data);
    EXPECT_EQ(found.has_value(), continues) << heading;
    if (found) EXPECT_EQ(found->text, "Alpha") << heading;
  }
}

// The role-head test of one piece, as every entry compared with the piece's
// start: the slow twin of starts_with_role_head.
bool starts_with_role_head_naive(std::string_view lower, const WordSet& heads) {
  for (const std::string& head : heads) {
    if (!lower.starts_with(head)) continue;
    const auto next = lft::chars::at(lower, head.size());
    if (head.size() == lower.size() || (next && !vk::text::is_alphanumeric_char(next->cp))) return true;
  }
  return false;
}

// The lookups at the places a head can end answer as comparing every head,
// on generated pieces: heads that are prefixes of each other and of longer
// words, heads ending before a letter, a digit, a blank, punctuation, a
// letter past ASCII ("é", "ß"), a mark past ASCII ("–"), ill-formed bytes
// and the piece's end; heads past ASCII, an empty head, the longest head
// given too short (nothing past it is found) and an empty set.
TEST(LegalFormRoleHeads, LookupsAtWordEndsAnswerAsEveryHeadCompared) {
  const WordSet sets[] = {
      WordSet{"director", "managing director", "dir", "secretary", "partner", "\xC3\xA9l\xC3\xA8ve", "co-founder"},
      WordSet{"a", "ab", "abc", "b", "\xC3\xA9", "1st"},
      WordSet{"", "x"},
      WordSet{},
  };
  const std::vector<std::string> pieces = {"director", "managing", " ", "dir", "ector", "a", "b", "c", "ab",
                                           "1", "st", ".", "-", "co", "founder", "(", "\xC3\xA9", "l",
                                           "\xC3\xA8", "ve", "\xC3\x9F", "\xE2\x80\x93", "\xFF", "\xC3", "x",
                                           "secretary", "/", "_", "'"};
  std::vector<std::string> words = {"director", "director.", "directorx", "director1", "dir", "dire", "managing director",
                                    "managing directors", "managing director \xE2\x80\x93 ops", "\xC3\xA9l\xC3\xA8ve",
                                    "\xC3\xA9l\xC3\xA8ve\xC3\xA9", "\xC3\xA9l\xC3\xA8ve-x", "co-founder", "co-", "a",
                                    "ab\xFF", "ab\xC3", "a\xC3\x9F", "1st", "1st2", "x", "", " "};
  std::uint32_t seed = 17;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 4000; ++i) {
    std::string word;
    const std::size_t count = 1 + next() % 6;
    for (std::size_t k = 0; k < count; ++k) word += pieces[next() % pieces.size()];
    words.push_back(word);
  }
  for (const WordSet& set : sets) {
    const std::size_t longest = lft::longest_word(set);
    std::size_t found = 0;
    for (const std::string& word : words) {
      const bool expected = starts_with_role_head_naive(word, set);
      found += expected ? 1 : 0;
      EXPECT_EQ(lft::starts_with_role_head(word, set, longest), expected) << word;
    }
    if (!set.empty()) {
      EXPECT_GT(found, 0u);
    }
  }
  // A bound shorter than the longest head leaves the longer heads out.
  const WordSet heads{"managing director"};
  EXPECT_TRUE(lft::starts_with_role_head("managing director", heads, 17));
  EXPECT_FALSE(lft::starts_with_role_head("managing director", heads, 16));
  EXPECT_EQ(lft::longest_word(WordSet{}), 0u);
}

// A one-byte company word is found wherever it stands, the heading's last
// byte too, and a two-byte one by its first two bytes.
TEST(LegalFormHeadingWords, ShortWordsAtEveryPlace) {
  CoreLegalFormData section = sample_legal_form_section();
  section.company_suffix_words.push_back("&");
  section.company_suffix_words.push_back("co");
  const LegalFormData data = build_sample(std::move(section));
  const std::pair<std::string_view, bool> headings[] = {
      {"&", true},         {"Smith &", true},   {"& Smith", true},   {"Smith.&", true},
      {"Smith&", false},   {"Smith &x", false}, {"Jones CO", true},  {"Jones co.", true},
      {"Jones cox", false}, {"Jones c", false}, {"coco", false},
  };
  for (const auto& [heading, continues] : headings) {
    const std::string text = std::string(heading) + "\n\nAlpha\nAcme Ltd";
    EXPECT_EQ(lft::find_preceding_name_word(text, text.find("Acme"), false, data).has_value(), continues) << heading;
  }
}

TEST_F(LegalFormText, LineContinuesName) {
  EXPECT_TRUE(lft::line_continues_name("Alpha\nBeta Ltd", 5, data));
  EXPECT_FALSE(lft::line_continues_name("Alpha\n\nBeta Ltd", 5, data));
  EXPECT_FALSE(lft::line_continues_name("Director\nBeta Ltd", 8, data));  // a role head
  EXPECT_FALSE(lft::line_continues_name("Alpha 2\nBeta Ltd", 7, data));
  EXPECT_FALSE(lft::line_continues_name("Alpha\nbeta Ltd", 5, data));
  auto no_headings = build_sample(sample_legal_form_section(), {});
  EXPECT_FALSE(lft::line_continues_name("Alpha\nBeta Ltd", 5, no_headings));
}

TEST_F(LegalFormText, BreakingLineFeed) {
  EXPECT_FALSE(lft::has_breaking_line_feed("Alpha,\nBeta Ltd", data));
  EXPECT_TRUE(lft::has_breaking_line_feed("Alpha,\nbeta Ltd", data));
  EXPECT_TRUE(lft::has_breaking_line_feed("two words\nBeta Ltd", data));
  EXPECT_FALSE(lft::has_breaking_line_feed("Acme Inc.\nU.S.A.", data));
}

TEST_F(LegalFormText, TextOperations) {
  EXPECT_TRUE(lft::is_capitalized_word("O'Neil-Smith"));
  EXPECT_FALSE(lft::is_capitalized_word("o'neil"));
  EXPECT_FALSE(lft::is_capitalized_word("Acme1"));
  EXPECT_TRUE(lft::contains_whole_word("the director.", "director"));
  EXPECT_TRUE(lft::contains_whole_word("director2", "director"));
  EXPECT_FALSE(lft::contains_whole_word("directors", "director"));
  EXPECT_EQ(lft::trim_start_blanks("\xC2\xA0\t x"), "x");
  EXPECT_EQ(lft::trim_end_chars("Acme.;,", ',', ';', '.'), "Acme");
}

}  // namespace
}  // namespace vk::core
