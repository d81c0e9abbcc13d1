/*
 * Pins down the word and line tests that recognise parts of an address: connectors, name
 * particles, numbers with a letter, name words, and a listed word followed by a comma and a place.
 * The single-word checks come first, and the last suite runs whole lines that combine such words.
 * The listed words are handed in by each test, so no outside data is needed.
 */
#include <vk/core/address_line.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vk::core {
namespace {

// Shared by the two parameterised word suites; the word is also printed when a case fails.
struct WordCase {
  std::string word;
  bool expected;
};

TEST(AddressLineWords, ConnectorsAndParticles) {
  EXPECT_TRUE(is_connector_word("The"));
  EXPECT_TRUE(is_connector_word("AND"));
  EXPECT_FALSE(is_connector_word("theory"));
  EXPECT_FALSE(is_connector_word(""));
  EXPECT_TRUE(is_name_particle("VON"));
  EXPECT_TRUE(is_name_particle("zur"));
  EXPECT_TRUE(is_name_particle("della"));
  EXPECT_FALSE(is_name_particle(""));
  EXPECT_FALSE(is_name_particle("vonn"));
  EXPECT_FALSE(is_name_particle("d\u00e9"));
  // Each list's first and last entries in any case, and words a letter off
  // or of another length.
  for (std::string_view word : {"of", "OF", "and", "And", "the"}) EXPECT_TRUE(is_connector_word(word)) << word;
  for (std::string_view word : {"o", "an", "andd", "th", "the "}) EXPECT_FALSE(is_connector_word(word)) << word;
  for (std::string_view word : {"de", "DE", "zur", "Zum", "degli", "delle", "am", "an"}) {
    EXPECT_TRUE(is_name_particle(word)) << word;
  }
  // "of" and "and" are connectors but must not pass as particles, so the two lists cannot be
  // merged. "de " shows that the word is compared whole, without trimming.
  for (std::string_view word : {"d", "zu", "zurr", "degl", "deglis", "de ", "of", "and"}) {
    EXPECT_FALSE(is_name_particle(word)) << word;
  }
}

class HouseNumberTest : public ::testing::TestWithParam<WordCase> {};
TEST_P(HouseNumberTest, DigitsAndAtMostOneLetter) {
  EXPECT_EQ(scan_word_tail(GetParam().word), GetParam().expected) << GetParam().word;
}
// "7a" passes with one letter after the digits, "7ab" has one too many, and "1b2" fails because a
// digit follows the letter. At least one digit is required, so "b" and the empty word fail.
INSTANTIATE_TEST_SUITE_P(Words, HouseNumberTest,
                         ::testing::Values(WordCase{"0", true}, WordCase{"7a", true}, WordCase{"12", true},
                                           WordCase{"221B", true}, WordCase{"\u0661\u0662", true},  // Arabic-Indic
                                           WordCase{"7ab", false}, WordCase{"abc", false}, WordCase{"", false},
                                           WordCase{"b", false}, WordCase{"1-2", false}, WordCase{"12.", false},
                                           WordCase{"1b2", false}));

class NameWordTest : public ::testing::TestWithParam<WordCase> {};
TEST_P(NameWordTest, CapitalisedOrParticle) {
  EXPECT_EQ(scan_word_tail_tokens(GetParam().word), GetParam().expected) << GetParam().word;
}
// "de" and "VAN" pass although they are not written as a capital followed by small letters. A
// single capital is not enough, and an apostrophe, full stop or digit inside the word refuses it.
INSTANTIATE_TEST_SUITE_P(Words, NameWordTest,
                         ::testing::Values(WordCase{"Main", true}, WordCase{"\u00c9mile", true}, WordCase{"de", true},
                                           WordCase{"VAN", true}, WordCase{"main", false}, WordCase{"A", false},
                                           WordCase{"O'Hara", false}, WordCase{"St.", false},
                                           WordCase{"d\u00e9", false}, WordCase{"Ab1", false}));

// The result is the number of bytes up to and including the comma: "Street ," is 6 + 1 + 1 = 8 and
// "Street," is 7. Unlike the connectors, listed words are matched with their case, and a missing
// comma or a null list gives no value.
TEST(ListedWordPrefix, CommaAfterListedWord) {
  const OrderedWordSet listed = {"Street"};
  EXPECT_EQ(match_listed_word_prefix("Street , Springfield", &listed), 8u);
  EXPECT_EQ(match_listed_word_prefix("Street, x", &listed), 7u);
  EXPECT_EQ(match_listed_word_prefix("street, x", &listed), std::nullopt);
  EXPECT_EQ(match_listed_word_prefix("Street x, y", &listed), std::nullopt);
  EXPECT_EQ(match_listed_word_prefix("Street   ", &listed), std::nullopt);
  EXPECT_EQ(match_listed_word_prefix("Street, x", nullptr), std::nullopt);
  const OrderedWordSet empty_word = {""};
  EXPECT_EQ(match_listed_word_prefix(", x", &empty_word), 1u);
}

struct PlaceCase {
  std::string text;
  bool expected;
};
class PlaceLineTest : public ::testing::TestWithParam<PlaceCase> {};
TEST_P(PlaceLineTest, ListedWordCommaAndShortPlaceLine) {
  const OrderedWordSet listed = {"Street"};
  EXPECT_EQ(match_place_line(GetParam().text, &listed), GetParam().expected) << GetParam().text;
}
// Sentence punctuation may end the place when more text follows, even on the next line, but
// "Springfield. " with only a space after it fails. "12 Old Road of Town" passes with five words,
// while six times "Main" is too long. A second comma, a small first letter or an unlisted first
// word also refuses the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlaceLineTest,
    ::testing::Values(PlaceCase{"Street, Isle of Man", true}, PlaceCase{"Street, 12 Old Road of Town", true},
                      PlaceCase{"Street, Springfield.\nmore text here", true},
                      PlaceCase{"Street, Springfield!?; rest", true}, PlaceCase{"Street, springfield", false},
                      PlaceCase{"Street, Main Main Main Main Main Main", false}, PlaceCase{"Street, ", false},
                      PlaceCase{"Street,, Springfield", false}, PlaceCase{"Street, Springfield. ", false},
                      PlaceCase{"Road, Springfield", false}));

}  // namespace
}  // namespace vk::core
