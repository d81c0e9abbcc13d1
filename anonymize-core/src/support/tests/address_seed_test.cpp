// Address-seed data and its boundary phrase index: how boundary entries are
// split, the literal engines, the sets, the state pattern and the fixed
// postcode and house-number patterns.
#include <gtest/gtest.h>

#include <vk/core/support/address_seed.hpp>
#include <vk/core/support/boundary_phrases.hpp>
#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

using Words = std::vector<std::string>;

// Cuts each match out of the searched text by its byte offsets, so the words come back in the
// text's own case and not in that of the configured entry.
Words found_words(const LiteralWordEngine& engine, std::string_view text) {
  auto matches = find_words(engine, text);
  EXPECT_TRUE(matches.has_value());
  Words out;
  for (const auto& m : *matches) out.emplace_back(text.substr(m.start, m.end - m.start));
  return out;
}

// Mixes the awkward entries: empty, blank, padded, repeated in other cases, and a single phrase of
// several words. The tests that use it rely on these exact numbers of entries: 5, 2, 3 and 2.
config::BindingAddressSeedData seed_section() {
  config::BindingAddressSeedData s;
  s.boundary_words = {"Suite", "in the presence of", "", " ", " Apt "};
  s.br_cep_cue_words = {"", "CEP"};
  s.unit_abbreviations = {"Apt", "APT", "apt"};
  s.directional_abbreviations = {"N", "n"};
  return s;
}

TEST(AddressSeedData, AbsentSectionGivesAbsentData) {
  // The state word does not bring the data into being: without a section the pointer stays null.
  auto part = build_address_seed_data(std::nullopt, {"NY"});
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(AddressSeedData, SplitsBoundaryEntriesAndCountsEveryEntry) {
  auto part = build_address_seed_data(seed_section(), {});
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const AddressSeedData& a = *part->data;
  // Entries that are dropped or merged later still count, so the sum is 12 even though the empty
  // strings reach no engine and the three "Apt" forms become one.
  EXPECT_EQ(part->item_count, 5u + 2 + 3 + 2);
  ASSERT_TRUE(a.boundary_word_engine.has_value());
  // Of the five entries the empty one is dropped and "in the presence of" goes to the phrase
  // index, which leaves three. The blanks around " Apt " do not make it a phrase, since it holds
  // only one word.
  EXPECT_EQ(a.boundary_word_engine->pattern_count, 3u);  // Suite, the blank, " Apt " as written
  EXPECT_TRUE(a.boundary_word_engine->whole_words);
  EXPECT_EQ(found_words(*a.boundary_word_engine, "go to SUITE 5"), (Words{"SUITE"}));
  // A whole-word engine must not find "Suite" inside a longer word.
  EXPECT_EQ(found_words(*a.boundary_word_engine, "suites"), Words{});
  ASSERT_TRUE(a.boundary_phrases.has_value());
  // One phrase means one first word, "in", and so one bucket.
  ASSERT_EQ(a.boundary_phrases->buckets.size(), 1u);
  ASSERT_TRUE(a.br_cep_cue_engine.has_value());
  EXPECT_EQ(a.br_cep_cue_engine->pattern_count, 1u);
  EXPECT_EQ(a.unit_abbreviations, (OrderedWordSet{"apt"}));
  // Unlike the unit abbreviations above, these keep their case, so "N" and "n" remain two members.
  EXPECT_EQ(a.directional_abbreviations, (OrderedWordSet{"N", "n"}));
  EXPECT_FALSE(a.state_pattern.has_value());
  EXPECT_FALSE(a.standalone_street.has_value());
}

// Each engine is absent, rather than present and empty, when no entry falls to it, so code that
// uses one has to check for it first.
TEST(AddressSeedData, OnlySingleWordsOrOnlyPhrases) {
  config::BindingAddressSeedData s;
  s.boundary_words = {"Suite"};
  auto part = build_address_seed_data(s, {});
  ASSERT_TRUE(part.has_value());
  EXPECT_TRUE(part->data->boundary_word_engine.has_value());
  EXPECT_FALSE(part->data->boundary_phrases.has_value());
  EXPECT_FALSE(part->data->br_cep_cue_engine.has_value());
  s.boundary_words = {"in witness of"};
  part = build_address_seed_data(s, {});
  ASSERT_TRUE(part.has_value());
  EXPECT_FALSE(part->data->boundary_word_engine.has_value());
  EXPECT_TRUE(part->data->boundary_phrases.has_value());
}

// The set and the engine are filled by different rules: all six words reach the set in lower case,
// but only words of five or more characters, all of them letters, reach the engine. "Rua" is too
// short, "5th" has a digit and "A-Straße" a hyphen.
TEST(AddressSeedData, StandaloneStreetIndexesLongLetterWords) {
  config::BindingAddressSeedData s;
  s.standalone_street = config::BindingStandaloneStreetData{{"Rua", "Avenida", "Strasse", "A-Straße", "5th", "Calle"}};
  auto part = build_address_seed_data(s, {});
  ASSERT_TRUE(part.has_value());
  const auto& street = *part->data->standalone_street;
  ASSERT_TRUE(street.street_type_engine.has_value());
  EXPECT_EQ(street.street_type_engine->pattern_count, 3u);  // Avenida, Strasse, Calle
  // Matching inside words is needed for compounds: "strasse" has to be found at the end of
  // "Hauptstrasse".
  EXPECT_FALSE(street.street_type_engine->whole_words);
  EXPECT_EQ(found_words(*street.street_type_engine, "Hauptstrasse 5"), (Words{"strasse"}));
  EXPECT_EQ(street.street_type_words, (OrderedWordSet{"5th", "a-straße", "avenida", "calle", "rua", "strasse"}));
  // With the list emptied the standalone part is still present, because its section is; only its
  // engine is missing.
  s.standalone_street->street_type_words.clear();
  part = build_address_seed_data(s, {});
  ASSERT_TRUE(part.has_value());
  ASSERT_TRUE(part->data->standalone_street.has_value());
  EXPECT_FALSE(part->data->standalone_street->street_type_engine.has_value());
  EXPECT_TRUE(part->data->standalone_street->street_type_words.empty());
  EXPECT_EQ(part->item_count, 0u);  // street type words are not counted
}

// Five characters is the least that passes. "ÅÄÖÜ" takes eight bytes but is four characters and
// falls out, while "ÅÄÖÜÉ" stays. "abcd1" is long enough but fails on its digit.
TEST(FilterLongAlphabeticWords, CountsCharactersNotBytes) {
  EXPECT_EQ(filter_long_alphabetic_words({"Ulica", "Ruä", "Straße", "ÅÄÖÜ", "ÅÄÖÜÉ", "abcd1", ""}),
            (Words{"Ulica", "Straße", "ÅÄÖÜÉ"}));
}

struct StateCase {
  Words states;
  const char* text;
  std::optional<std::string> state;
};

class StatePattern : public ::testing::TestWithParam<StateCase> {};

TEST_P(StatePattern, CapturesTheStateAtTheEnd) {
  config::BindingAddressSeedData s;
  auto part = build_address_seed_data(s, GetParam().states);
  ASSERT_TRUE(part.has_value()) << part.error().message();
  ASSERT_TRUE(part->data->state_pattern.has_value());
  EXPECT_EQ(test::group(*part->data->state_pattern, GetParam().text, "state"), GetParam().state) << GetParam().text;
}

// A comma and blanks may follow the state, but no further letter, hence nothing in "Albany NYC".
// The "DxC." case shows that the dots of a state word are escaped and do not stand for any
// character.
INSTANTIATE_TEST_SUITE_P(Table, StatePattern,
                         ::testing::Values(StateCase{{"NY", "CA"}, "Albany, NY", "NY"},
                                           StateCase{{"NY", "CA"}, "Fresno CA ,", "CA"},
                                           StateCase{{"NY", "CA"}, "Albany NYC", std::nullopt},
                                           StateCase{{"D.C."}, "Washington, D.C.", "D.C."},
                                           StateCase{{"D.C."}, "Washington, DxC.", std::nullopt},
                                           // An empty state word is dropped: it must not turn the
                                           // pattern into one that matches at the end of any text.
                                           StateCase{{"", "NY"}, "Albany, NY", "NY"},
                                           StateCase{{"", "NY"}, "Springfield, ", std::nullopt}));

TEST(StatePattern, IsAbsentWithoutNonEmptyWords) {
  EXPECT_EQ(state_pattern_source({}), std::nullopt);
  EXPECT_EQ(state_pattern_source({""}), std::nullopt);
  // The character before the state is part of the match, so the state has to be read from the
  // group and not from the whole match. That character may be anything but an ASCII letter or
  // digit, or the text may start there.
  EXPECT_EQ(state_pattern_source({"CA", "NY"}), "(?u)(?:^|[^A-Za-z0-9])(?P<state>CA|NY)\\s*,?\\s*$");
  config::BindingAddressSeedData s;
  auto part = build_address_seed_data(s, {""});
  ASSERT_TRUE(part.has_value());
  EXPECT_FALSE(part->data->state_pattern.has_value());
}

struct FixedCase {
  int pattern;  // 0 postcode, 1 CEP, 2 ZIP+4, 3 tail, 4 particle
  const char* text;
  std::optional<std::string> match;
};

class FixedAddressPatterns : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedAddressPatterns, MatchTheirShapes) {
  auto part = build_address_seed_data(config::BindingAddressSeedData{}, {});
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const AddressSeedData& a = *part->data;
  // The order here must follow the numbers in FixedCase, which index this array directly. The
  // pointers lead into the data that part owns, so part has to outlive them.
  const CompiledRegex* patterns[] = {&a.postcode_pattern, &a.br_cep_pattern, &a.zip_plus_four_pattern,
                                     &a.house_number_tail_pattern, &a.particle_house_number_pattern};
  EXPECT_EQ(test::found(*patterns[GetParam().pattern], GetParam().text), GetParam().match) << GetParam().text;
}

// Dashes other than the ASCII hyphen count in the postcode and CEP cases. A fourth digit after the
// dash spoils a CEP, and a leading blank spoils a ZIP+4. The tail match runs on to the end of the
// text with its trailing blanks or line break, and needs something before the number: "12 Berlin"
// alone gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedAddressPatterns,
    ::testing::Values(FixedCase{0, "NY 10001-1234", "10001-1234"}, FixedCase{0, "01310\u2013100 SP", "01310\u2013100"},
                      FixedCase{0, "110 00 Praha", "110 00"}, FixedCase{0, "00-950 Warszawa", "00-950"},
                      FixedCase{0, "D-80331", "80331"}, FixedCase{0, "10001\u20111234", "10001\u20111234"},
                      FixedCase{1, "01310-100", "01310-100"}, FixedCase{1, "01310\u2015100", "01310\u2015100"},
                      FixedCase{1, "01310-1000", std::nullopt}, FixedCase{2, "10001-1234", "10001-1234"},
                      FixedCase{2, " 10001-1234", std::nullopt},
                      FixedCase{3, "Hauptstraße 12a Berlin ", "12a Berlin "},
                      FixedCase{3, "Rua 12/3\n", "12/3\n"}, FixedCase{3, "12 Berlin", std::nullopt},
                      FixedCase{4, " de la Rua 12", " de la Rua 12"}, FixedCase{4, " VON 5-7", " VON 5-7"},
                      FixedCase{4, "\t12", std::nullopt}, FixedCase{4, " 1234567", std::nullopt}));

// ---------------------------------------------------------------- phrases

TEST(CollectSplitWords, DropsEveryWhiteSpaceRun) {
  // The no-break space splits words just as ASCII blanks do, and the ideographic space below does
  // too. Runs at either end leave no empty words behind.
  EXPECT_EQ(collect_split_words("  a\u00a0b\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_TRUE(collect_split_words(" \u3000\t").empty());
  EXPECT_EQ(collect_split_words("one"), (std::vector<std::string_view>{"one"}));
}

// Words are escaped one by one and joined with \s+, so any run of white space in the text fits. A
// phrase that ends in a word character is closed by \b. After "5." a \b would demand a word
// character next, so such a phrase needs the end of the text or a non-word character instead, and
// that character becomes part of the match.
TEST(PhraseBoundaryRegex, EscapesWordsAndChoosesTheEnd) {
  EXPECT_EQ(build_phrase_boundary_regex("in the  presence of"), "(?:in\\s+the\\s+presence\\s+of)\\b");
  EXPECT_EQ(build_phrase_boundary_regex("Art. 5."), "(?:Art\\.\\s+5\\.)(?:$|[^\\w])");
  EXPECT_EQ(build_phrase_boundary_regex("a+b (c)"), "(?:a\\+b\\s+\\(c\\))(?:$|[^\\w])");
  EXPECT_EQ(build_phrase_boundary_regex(" \n "), std::nullopt);
}

TEST(BoundaryPhraseIndex, BucketsByLowercasedFirstWord) {
  // Six phrases make four buckets, as three of them share "in" once lowercased. "ín" is a
  // different key, because accents are not folded, and it sorts last: its first byte is 0xC3,
  // after the 0xC2 of "§" and the 0x7A of "zur".
  auto index = build_boundary_phrase_index({"in witness of", "§ 5 Abs", "In Witness Whereof", "IN the presence of",
                                            "Zur Kenntnis genommen", "ín accent"});
  ASSERT_TRUE(index.has_value()) << index.error().message();
  // Keys in byte order: "in", "zur", "§", "ín".
  ASSERT_EQ(index->buckets.size(), 4u);
  EXPECT_TRUE(index->buckets[0].starts_with_word_char);
  EXPECT_TRUE(index->buckets[1].starts_with_word_char);
  EXPECT_FALSE(index->buckets[2].starts_with_word_char);
  EXPECT_EQ(index->key_engine.pattern_count, 4u);
  const CompiledRegex& in = index->buckets[0].pattern;
  EXPECT_EQ(test::found(in, "IN WITNESS WHEREOF the parties"), "IN WITNESS WHEREOF");
  EXPECT_EQ(test::found(in, "in\twitness\nof."), "in\twitness\nof");
  EXPECT_EQ(test::found(in, "in the presence of x"), "in the presence of");
  // The closing \b fails between "of" and "s", so a phrase is not found as the start of a longer
  // word.
  EXPECT_EQ(test::found(in, "in witness ofs"), std::nullopt);
  EXPECT_EQ(test::found(in, "so in witness of"), std::nullopt);  // anchored at the start
  // The last word is "Abs", without a dot, so the match ends at the \b before the dot and leaves
  // it out.
  EXPECT_EQ(test::found(index->buckets[2].pattern, "§ 5 Abs. 2"), "§ 5 Abs");
  auto keys = find_words(index->key_engine, "ZUR Kenntnis");
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 1u);
  // The pattern number of a key match is the index of its bucket: "zur" is key 1 and buckets[1].
  // The engine's keys and the buckets must therefore stay in the same order.
  EXPECT_EQ((*keys)[0].pattern, 1u);
  EXPECT_TRUE(test::matches(index->word_char_pattern, "é"));
  // The pattern has to cover a single character from end to end; two word characters together do
  // not match.
  EXPECT_FALSE(test::matches(index->word_char_pattern, "ab"));
  EXPECT_FALSE(test::matches(index->word_char_pattern, "-"));
}

// The address seeds test the character before a phrase key as a word
// character directly, as vk::text::char_before reads it (an ill-formed byte
// as U+FFFD of one byte): that answer must be the pattern's on those bytes,
// for every code point and for bytes that are no whole character.
TEST(BoundaryPhraseIndex, WordCharPatternIsTheDirectWordTest) {
  auto index = build_boundary_phrase_index({"in witness of"});
  ASSERT_TRUE(index.has_value()) << index.error().message();
  // Decodes the last character of the string and gives the pattern exactly the d.len bytes that
  // were decoded, so both tests judge the same piece.
  const auto agree = [&](const std::string& before) {
    const auto d = vk::text::char_before(before, before.size());
    return vk::unicode::is_word_char(d.cp) ==
           test::matches(index->word_char_pattern, std::string_view(before).substr(before.size() - d.len));
  };
  std::size_t disagree = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are no characters that UTF-8 can encode, so they are left out here; one is tried
    // as raw bytes further down.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // The leading "x" makes the backward read stop at the right byte, and not merely at the start
    // of the string.
    std::string piece = "x";
    vk::unicode::append_utf8(piece, cp);
    // Only the first five disagreements are printed, but every one is counted, so a broad failure
    // does not flood the output and the check after the loop still sees the total.
    if (!agree(piece) && ++disagree <= 5) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
  }
  EXPECT_EQ(disagree, 0u);
  // Stray continuation bytes, a cut sequence, a surrogate, an overlong form,
  // a code point past U+10FFFF, and a letter whose last byte is repeated.
  for (const std::string piece : {"\x80", "a\xA9", "\xC3", "a\xE2\x82", "\xED\xA0\x80", "\xC1\x81", "\xE0\x80\x81",
                                  "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "\xC3\xA9\xA9", "\xFF", "_",
                                  "\u203F", "\u200D", "\u0301", "\u0663", "\U0001D7CE"}) {
    // Many of these strings are not valid UTF-8, so they are printed in escaped form.
    EXPECT_TRUE(agree(piece)) << testing::PrintToString(piece);
  }
}

}  // namespace
}  // namespace vk::core
