#include <vk/core/filter_text.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../char_classes.hpp"
#include "test_sets.hpp"

namespace vk::core {
namespace {

using testing::test_filter_sets;

TEST(HasUppercaseLetter, CopiesOnlyWhenNeeded) {
  const std::string lower = "acme ltd";
  auto same = has_uppercase_letter(lower);
  ASSERT_TRUE(std::holds_alternative<std::string_view>(same));
  EXPECT_EQ(std::get<std::string_view>(same).data(), lower.data());
  EXPECT_EQ(std::get<std::string>(has_uppercase_letter("ACME Ltd")), "acme ltd");
  EXPECT_EQ(std::get<std::string>(has_uppercase_letter("\u00d6lwerk")), "\u00f6lwerk");
}

TEST(IsListedWord, EndsWithNumberAbbreviation) {
  const auto sets = test_filter_sets();
  EXPECT_TRUE(is_listed_word("Ref No.", sets));
  EXPECT_TRUE(is_listed_word("no.", sets));
  EXPECT_TRUE(is_listed_word("(no.", sets));
  EXPECT_TRUE(is_listed_word("See Nr.  ", sets));
  EXPECT_FALSE(is_listed_word("Casino.", sets));
  EXPECT_FALSE(is_listed_word("", sets));
}

// The test reads only the end of the text; it must answer as if the whole
// text were lowercased, also where a capital sigma's form depends on letters
// far before it across case-ignorable characters, and where an entry ends in
// a letter that the text ends with in upper case.
TEST(IsListedWord, AgreesWithLowercasingTheWholeText) {
  FilterSets sets = test_filter_sets();
  sets.number_abbrev_prefixes =
      testing::sorted({"no.", "\u03b1\u03c1\u03b9\u03b8.", "\u03c3.", "\u03c2.", "x'\u03c2.", "xa", "no"});
  auto reference = [&](std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\n')) --end;
    const std::string lowered = lowercase_text(text.substr(0, end));
    for (const std::string& entry : sets.number_abbrev_prefixes) {
      if (!std::string_view(lowered).ends_with(entry)) continue;
      const std::size_t at = lowered.size() - entry.size();
      if (at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == '(' || lowered[at - 1] == '\n') return true;
    }
    return false;
  };
  const std::vector<std::string> pieces = {"A", "\u03a3", ".", "'", ":", "^", "`", " ", "(", "No", "\u0391\u03a1\u0399\u0398",
                                           "x", "\u0301", "\u00b7", "\n", "1"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 12); i > 0; --i) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(is_listed_word(text, sets), reference(text)) << text;
  }
  EXPECT_TRUE(is_listed_word("x'\u03a3.", sets));   // after a cased letter: final sigma
  EXPECT_TRUE(is_listed_word("(\u03a3.", sets));    // after "(": small sigma
  EXPECT_TRUE(is_listed_word("Invoice No.  ", sets));
  EXPECT_TRUE(is_listed_word("Ref NO", sets));
  EXPECT_TRUE(is_listed_word("(XA", sets));
  EXPECT_FALSE(is_listed_word("Ref NOX", sets));
}

// The suffix index answers as contains_street_phrase does on each suffix,
// including phrases whose occurrences overlap (the direct test walks only
// non-overlapping ones) and capital sigmas whose lowercase form depends on
// what precedes them.
TEST(StreetPhraseSuffixes, AgreesWithTheDirectTestOnEverySuffix) {
  FilterSets sets = test_filter_sets();
  sets.street_types = testing::sorted({"st.", "street", "rd rd", "\u03c3t", "\u03c2 rd", "aba"});
  sets.address_component_terms = testing::sorted({"suite", "ab"});
  const std::vector<std::string> pieces = {"St.", "Street", " ", ",", "(", "Rd", " rd", "\u03a3", "T", "x", ".", "'",
                                           "Suite", "ABA", "ba", "\u0130", "/", "]", "1"};
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 14); i > 0; --i) text += pieces[rng() % pieces.size()];
    StreetPhraseSuffixes index(text, sets);
    std::vector<std::uint32_t> starts;
    for (std::uint32_t from = 0; from <= text.size(); ++from) {
      if (is_char_boundary(text, from)) starts.push_back(from);
    }
    // In ascending order as the refinement asks, then in any order.
    std::vector<std::uint32_t> shuffled = starts;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    starts.insert(starts.end(), shuffled.begin(), shuffled.end());
    for (std::uint32_t from : starts) {
      ASSERT_EQ(index.contains_from(from), contains_street_phrase(std::string_view(text).substr(from), sets))
          << text << " from " << from;
    }
  }
}

// The phrase tests read an ASCII text in place, lowering each byte as they
// compare, and lowercase any other text: they must answer as the tests on a
// lowercased copy do, for phrases with capitals or non-ASCII bytes too, and
// for texts whose lowercase form has another length or an ASCII letter that
// came from a non-ASCII one (the Kelvin sign).
TEST(LowercaseForm, AgreesWithTestsOnALowercasedCopy) {
  const std::vector<std::string> pieces = {"A", "a", "St", "ST", " ", ".", "\u03a3", "\u0130", "\u212a",
                                           "\u00c9", "k", "i\u0307", "on", "ON"};
  const std::vector<std::string> phrases = {"", "a", "st", "St", "k", "on", " on", "\u03c3", "\u03c2", "i\u0307",
                                            "\u00e9", "a st."};
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 8); i > 0; --i) text += pieces[rng() % pieces.size()];
    const std::string lowered = lowercase_text(text);
    fp::LowercaseForm form(text);
    const std::string_view bytes = form.bytes();
    ASSERT_EQ(bytes.size(), lowered.size()) << text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      ASSERT_EQ(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c, lowered[i]) << text;
    }
    for (const std::string& phrase : phrases) {
      const std::string_view l = lowered;
      ASSERT_EQ(form.starts_with(phrase), l.starts_with(phrase)) << text << " / " << phrase;
      ASSERT_EQ(form.ends_with(phrase), l.ends_with(phrase)) << text << " / " << phrase;
      ASSERT_EQ(form.contains(phrase), l.find(phrase) != std::string_view::npos) << text << " / " << phrase;
    }
  }
}

// The street-type suffix test against lowercasing the whole text.
TEST(StreetPhrases, EndsWithStreetTypeAgreesWithLowercasingTheWholeText) {
  FilterSets sets = test_filter_sets();
  sets.street_types = testing::sorted({"st.", "road", "\u03c3t.", "\u03c2", "i\u0307x", "k rd"});
  auto reference = [&](std::string_view text) {
    const std::string lowered = lowercase_text(text);
    for (const std::string& entry : sets.street_types) {
      if (!std::string_view(lowered).ends_with(entry)) continue;
      const std::size_t at = lowered.size() - entry.size();
      if (at == 0) return true;
      const char before = lowered[at - 1];
      if (before == ' ' || before == '(' || before == ',' || before == '[') return true;
    }
    return false;
  };
  const std::vector<std::string> pieces = {"St.", "ST.", "Road", "ROAD", " ", ",", "(", "\u03a3", "T.", "x", "X",
                                           "\u0130", "\u212a", "K", " RD", "'", "Broad"};
  std::mt19937 rng(13);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int i = static_cast<int>(rng() % 8); i > 0; --i) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(ends_with_street_type(text, sets), reference(text)) << text;
  }
  EXPECT_TRUE(ends_with_street_type("12 MAIN ST.", sets));
  EXPECT_TRUE(ends_with_street_type("(\u03a3T.", sets));
}

TEST(LeadingLetterRun, LettersAtTheStart) {
  EXPECT_EQ(leading_letter_run("Landlord 12"), "Landlord");
  EXPECT_EQ(leading_letter_run("\u00c9mile-x"), "\u00c9mile");
  EXPECT_EQ(leading_letter_run("12 Main"), std::nullopt);
  EXPECT_EQ(leading_letter_run(""), std::nullopt);
}

struct PhraseCase {
  std::string text;
  std::string phrase;
  bool expected;
};
class BoundedPhraseTest : public ::testing::TestWithParam<PhraseCase> {};
TEST_P(BoundedPhraseTest, NeedsBoundariesOnBothSides) {
  EXPECT_EQ(contains_bounded_phrase(GetParam().text, GetParam().phrase), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Phrases, BoundedPhraseTest,
                         ::testing::Values(PhraseCase{"main street, x", "street", true},
                                           PhraseCase{"mainstreet", "street", false},
                                           PhraseCase{"street-car", "street", false},
                                           PhraseCase{"streets street", "street", true},
                                           PhraseCase{"(street)", "street", true},
                                           PhraseCase{"[street/", "street", true},
                                           PhraseCase{"street", "", false}));

TEST(StreetPhrases, StreetTypesAndComponents) {
  const auto sets = test_filter_sets();
  EXPECT_TRUE(contains_street_phrase("12 Main Street", sets));
  EXPECT_TRUE(contains_street_phrase("Suite 4", sets));
  EXPECT_FALSE(contains_street_phrase("Mainstreet 4", sets));
  EXPECT_TRUE(ends_with_street_type("12 Main St.", sets));
  EXPECT_TRUE(ends_with_street_type("Road", sets));
  EXPECT_FALSE(ends_with_street_type("Broad", sets));
  EXPECT_FALSE(ends_with_street_type("12 Main Street.", sets));
}

// Phrases are passed over when the lowered text lacks their first two
// bytes side by side; that must never hide one that a search would find.
TEST(StreetPhrases, AgreeWithASearchForEveryPhrase) {
  auto sets = test_filter_sets();
  sets.street_types = testing::sorted({"n\u00e1m\u011bst\u00ed", "ul.", "st", "x", "\u0161kolsk\u00e1"});
  sets.address_component_terms = testing::sorted({"apt", "\u00fa"});
  const std::vector<std::string> texts = {"N\u00c1M\u011aST\u00cd M\u00edru 1", "Dlouh\u00e1 ul. 5", "St",  "a st",
                                          "x",  "\u0160KOLSK\u00c1 3", "Apt", "\u00da", "Main 4", "", "stx ax"};
  for (const std::string& text : texts) {
    const std::string lowered = lowercase_text(text);
    bool searched = false;
    for (const auto* list : {&sets.street_types, &sets.address_component_terms}) {
      for (const std::string& entry : *list) searched = searched || contains_bounded_phrase(lowered, entry);
    }
    EXPECT_EQ(contains_street_phrase(text, sets), searched) << text;
  }
}

TEST(AddressContinuation, UnitsStreetsPlacesAndShortTexts) {
  const auto sets = test_filter_sets();
  EXPECT_TRUE(is_address_continuation("Apt 4", sets, nullptr));
  EXPECT_TRUE(is_address_continuation("Apt. B12, rest", sets, nullptr));
  EXPECT_FALSE(is_address_continuation("Apt B123", sets, nullptr));
  EXPECT_FALSE(is_address_continuation("Apt b1", sets, nullptr));
  EXPECT_TRUE(is_address_continuation("Rome", sets, nullptr));
  EXPECT_TRUE(is_address_continuation("Elm Road", sets, nullptr));
  EXPECT_FALSE(is_address_continuation("The tenant", sets, nullptr));
  EXPECT_FALSE(is_address_continuation("Apartment", sets, nullptr));
  const OrderedWordSet places = {"Town"};
  EXPECT_TRUE(is_address_continuation("Town, Springfield", sets, &places));
  EXPECT_FALSE(is_address_continuation("Town, Springfield", sets, nullptr));
}

TEST(Counts, WordsAndCharacters) {
  EXPECT_EQ(count_words("O'Neil & Sons, Inc."), 3u);
  EXPECT_EQ(count_words(""), 0u);
  EXPECT_EQ(count_words("a-b c\u2019d"), 2u);
  EXPECT_EQ(count_chars("\u00e9t\u00e9"), 3u);
}

TEST(StripEnclosingPair, NeedsBothEnds) {
  EXPECT_EQ(strip_enclosing_pair("[x]", '[', ']'), "x");
  EXPECT_EQ(strip_enclosing_pair("[]", '[', ']'), "");
  EXPECT_EQ(strip_enclosing_pair("[", '[', ']'), std::nullopt);
  EXPECT_EQ(strip_enclosing_pair("(x]", '(', ')'), std::nullopt);
}

struct SectionCase {
  std::string text;
  bool expected;
};
class SectionNumberTest : public ::testing::TestWithParam<SectionCase> {};
TEST_P(SectionNumberTest, NumberThenCapital) {
  EXPECT_EQ(starts_with_section_number(GetParam().text), GetParam().expected) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Texts, SectionNumberTest,
    ::testing::Values(SectionCase{"4.2 Premises", true}, SectionCase{"\u00a7 12 Scope", true},
                      SectionCase{"1.A", true}, SectionCase{"  4. Premises", true}, SectionCase{"\u00a712 X", true},
                      SectionCase{"1234 Main", false}, SectionCase{"4.2 premises", false}, SectionCase{"4.2", false},
                      SectionCase{"4-2 X", false}, SectionCase{"Premises", false}, SectionCase{"1.2.3.4 \u00c9", true}));

TEST(SingleListedWord, TrimsPunctuationAndNeedsOneWord) {
  const SortedWords set = {"tenant"};
  EXPECT_TRUE(is_single_listed_word("Tenant", set));
  EXPECT_TRUE(is_single_listed_word(" Tenant, ", set));
  EXPECT_TRUE(is_single_listed_word("?Tenant:", set));
  EXPECT_FALSE(is_single_listed_word("Tenant Smith", set));
  EXPECT_FALSE(is_single_listed_word("...", set));
}

TEST(LastWordInSet, NeedsTwoWords) {
  const SortedWords set = {"trustee"};
  Finding f;
  f.text = "Jane Doe Trustee";
  EXPECT_TRUE(last_word_in_set(f, set));
  f.text = "Jane Doe, Trustee.";
  EXPECT_TRUE(last_word_in_set(f, set));
  f.text = "Trustee";
  EXPECT_FALSE(last_word_in_set(f, set));
  f.text = "Jane Doe Trustee";
  f.source_detail = SourceDetail::CustomRegex;
  EXPECT_FALSE(last_word_in_set(f, set));
}

// The stack path for short ASCII words answers as the full lowercase form
// does; other words take the full form (the Kelvin sign lowercases to "k",
// a capital sigma at a word's end to the final sigma).
TEST(SortedContainsLowercase, AgreesWithTheFullLowercaseForm) {
  const std::string long_word(65, 'A');
  SortedWords set = {"", "ab c", "\u00e9cole", "kelvin", std::string(65, 'a'), "trustee", "\u03bf\u03c2", "\u1e9e"};
  std::ranges::sort(set);
  const std::vector<std::string> words = {"",           "Trustee", "TRUSTEE",      "trustee",  "Trustees", "AB C",
                                          "\u00c9COLE", "\u212aelvin", "\u1e9e",       "\u039f\u03a3", long_word,
                                          long_word + "A"};
  for (const std::string& word : words) {
    EXPECT_EQ(sorted_contains_lowercase(set, word), sorted_contains(set, lowercase_text(word))) << word;
  }
  EXPECT_TRUE(sorted_contains_lowercase(set, "TrUsTeE"));
  EXPECT_TRUE(sorted_contains_lowercase(set, "\u212aELVIN"));
  EXPECT_FALSE(sorted_contains_lowercase(set, "Trustees"));
  // 64 bytes is the longest word lowercased on the stack.
  const SortedWords edge = {std::string(63, 'a'), std::string(64, 'a')};
  EXPECT_TRUE(sorted_contains_lowercase(edge, std::string(64, 'A')));
  EXPECT_TRUE(sorted_contains_lowercase(edge, std::string(63, 'A')));
  EXPECT_FALSE(sorted_contains_lowercase(edge, std::string(64, 'A') + "B"));
}

// The last word is read from the end of the text; the forward reading of
// every run of letters is the slow twin, on texts with ill-formed bytes,
// truncated and stray sequences and letters of every length.
TEST(LastWordInSet, ReadFromTheEndAgreesWithAForwardReading) {
  const std::vector<std::string> pieces = {"a",   "Z",   " ",    ".",    "\u00e9", "\u4e2d", "\U00010400",
                                           "\x80", "\xc3", "\xe2\x82", "\xf0\x9f", "-",  "7",     "\u0345"};
  std::mt19937 rng(11);
  for (int round = 0; round < 20000; ++round) {
    Finding f;
    for (int i = static_cast<int>(rng() % 8); i > 0; --i) f.text += pieces[rng() % pieces.size()];
    const auto runs = fp::runs_of(f.text, vk::text::is_alphabetic_letter);
    const auto last = last_of_several_words(f);
    ASSERT_EQ(last.has_value(), runs.size() >= 2) << f.text;
    if (last) {
      ASSERT_EQ(last->data(), runs.back().data()) << f.text;
      ASSERT_EQ(last->size(), runs.back().size()) << f.text;
    }
  }
}

// The word map answers every list as the binary search of its sorted list
// does, for the forms whose lowercase is not a byte-for-byte ASCII fold
// (the Kelvin sign, a capital sigma, a capital sharp s, a dotted capital I),
// for words longer than the stack copy and than every entry, for entries of
// one byte, and for words of an entry's length that share its first, second
// and last bytes (which the map's screen does not tell apart) but not all.
TEST(FilterWords, AnswersAsTheSortedLists) {
  FilterSets sets = test_filter_sets();
  sets.person_stopwords = testing::sorted({"tenant", "kelvin", "\u03bf\u03c2", "\u00df", "i\u0307stanbul"});
  sets.generic_roles = testing::sorted({"landlord", "tenant", "\u00e9cole", std::string(64, 'a'), std::string(70, 'a')});
  sets.in_name_connectors = testing::sorted({"and", "of", "", "y", "e"});
  const auto words = make_filter_words(sets);
  ASSERT_NE(words, nullptr);
  const std::vector<std::string> asked = {"",           "Tenant",        "TENANT",  "tenants",        "\u212aelvin",
                                          "\u039f\u03a3", "\u039f\u03c3", "\u1e9e",  "\u0130stanbul",  "\u00c9COLE",
                                          "Landlord",   "The Landlord",  "and",     "AND ",           "Of",
                                          "Apt",        "Exhibit",       "trustee", "THE",            std::string(64, 'A'),
                                          std::string(70, 'A'), std::string(71, 'A'), "\u00c9" + std::string(70, 'A'),
                                          "Y",          "e",             "E ",      "x",              "TeXanT",
                                          "tenanT",     "Tenan",         "Ecole",   "\u00c9cole",     "Landlorx"};
  const FilterWordLookup mapped(sets, words.get());
  const FilterWordLookup searched(sets, nullptr);
  std::uint16_t all = 0;
  for (const FilterWords::List list : FilterWords::kLists) all |= list;
  for (const std::string& word : asked) {
    std::uint16_t expected = 0;
    for (const FilterWords::List list : FilterWords::kLists) {
      if (sorted_contains_lowercase(FilterWords::list_of(sets, list), word)) expected |= list;
    }
    EXPECT_EQ(mapped.lists_of_lowercase(word, all), expected) << word;
    EXPECT_EQ(searched.lists_of_lowercase(word, all), expected) << word;
  }
  EXPECT_TRUE(mapped.contains_lowercase(FilterWords::kPersonStopword, "\u212aELVIN"));
  EXPECT_TRUE(mapped.contains_lowercase(FilterWords::kGenericRole, std::string(70, 'A')));
  EXPECT_FALSE(mapped.contains_lowercase(FilterWords::kAllowList, "Tenant"));
}

// A list out of order could hide an entry from its binary search; the map
// would find it, so none is built and the filter searches the lists.
TEST(FilterWords, NoMapForAnUnsortedList) {
  FilterSets sets = test_filter_sets();
  sets.unit_designators = {"unit", "apt"};
  EXPECT_EQ(make_filter_words(sets), nullptr);
  sets.unit_designators = {"apt", "unit"};
  EXPECT_NE(make_filter_words(sets), nullptr);
}

TEST(PhraseTrie, LongestTerminalPhraseAtTheStart) {
  PhraseTrie trie;
  trie["disclosing"].children["party"].terminal = true;
  trie["party"].terminal = true;
  using W = std::vector<std::string>;
  EXPECT_EQ(match_phrase_trie(trie, W{"disclosing", "party", "of"}), (PhraseTrieMatch{true, 2}));
  EXPECT_EQ(match_phrase_trie(trie, W{"party"}), (PhraseTrieMatch{true, 1}));
  EXPECT_EQ(match_phrase_trie(trie, W{"disclosing"}), (PhraseTrieMatch{false, 1}));
  EXPECT_EQ(match_phrase_trie(trie, W{"other"}), (PhraseTrieMatch{false, 0}));
  EXPECT_EQ(match_phrase_trie(trie, W{}), (PhraseTrieMatch{false, 0}));
  EXPECT_EQ(match_phrase_trie(PhraseTrie{}, W{"party"}), (PhraseTrieMatch{false, 0}));
}

TEST(ParseWordsAndNumber, WordsThenANumber) {
  auto page = parse_words_and_number("Page: 3");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->words, "Page");
  EXPECT_EQ(page->number, 3u);
  auto comma = parse_words_and_number(", Page 12");
  ASSERT_TRUE(comma);
  EXPECT_EQ(comma->words, "Page");
  EXPECT_EQ(comma->number, 12u);
  auto slash = parse_words_and_number("/ 4");
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->words, "/");
  EXPECT_EQ(parse_words_and_number("Page 3a"), std::nullopt);
  EXPECT_EQ(parse_words_and_number("Page 99999999999"), std::nullopt);
  EXPECT_EQ(parse_words_and_number("Page3"), std::nullopt);
  EXPECT_EQ(parse_words_and_number("Page-1 3"), std::nullopt);
  EXPECT_TRUE(contains_comma("a,b"));
  EXPECT_FALSE(contains_comma("ab"));
}

TEST(SpanLineContext, LineBeforeAndAfter) {
  const std::string text = "first line\r\nsecond line here\nlast";
  const std::vector<std::uint32_t> lines = {0, 12, 29};
  auto second = span_line_context(text, lines, 19, 23);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(second->has_value());
  EXPECT_EQ((*second)->line, "second line here");
  EXPECT_EQ((*second)->before, "second ");
  EXPECT_EQ((*second)->after, " here");
  auto first = span_line_context(text, lines, 0, 5);
  EXPECT_EQ((*first)->line, "first line");  // CR LF is not part of the line
  auto last = span_line_context(text, lines, 29, 31);
  EXPECT_EQ((*last)->after, "st");
  auto crossing = span_line_context(text, lines, 6, 15);
  ASSERT_TRUE(crossing.has_value());
  EXPECT_FALSE(crossing->has_value());
  auto no_index = span_line_context(text, {}, 0, 1);
  ASSERT_TRUE(no_index.has_value());
  EXPECT_FALSE(no_index->has_value());
}

TEST(SpanLineContext, SpanErrorsInOrder) {
  const std::string text = "h\u00e9";
  const std::vector<std::uint32_t> lines = {0};
  EXPECT_EQ(span_line_context(text, lines, 9, 1).error().kind(), CoreErrorKind::ByteOffsetOutOfBounds);
  EXPECT_EQ(span_line_context(text, lines, 2, 3).error().kind(), CoreErrorKind::ByteOffsetNotCharBoundary);
  EXPECT_EQ(span_line_context(text, lines, 0, 9).error().kind(), CoreErrorKind::ByteOffsetOutOfBounds);
  EXPECT_EQ(span_line_context(text, lines, 3, 1).error().kind(), CoreErrorKind::InvalidEntitySpan);
}

}  // namespace
}  // namespace vk::core
