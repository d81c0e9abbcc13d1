// Legal-form data: suffix indexes with the Roman-numeral exclusion, the role
// head trie, the lowercase bridge, the sets and the item count.
#include <gtest/gtest.h>

#include <random>

#include <vk/core/support/legal_form.hpp>
#include <vk/text/chars.hpp>
#include <vk/text/letters.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

using Indexes = std::vector<std::size_t>;

// Words passed in from other sections do not create the part by themselves. Without a section the
// data pointer is null, so it has to be checked before use.
TEST(LegalFormData, AbsentSectionDropsTheWords) {
  auto part = build_legal_form_data({"Suite"}, std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(LegalFormData, SuffixIndexesSkipEmptyEntriesAndRomanNumerals) {
  CoreLegalFormData s;
  s.suffixes = {"GmbH", "II", "S.A.", "", "I.I.", "I.V.A.", "ii", "X,", "Ltd."};
  auto part = build_legal_form_data({}, s);
  ASSERT_TRUE(part.has_value());
  const LegalFormData& lf = *part->data;
  // The suffix list is kept as configured, with its empty entry, because the indexes below hold
  // positions in it. Dropping entry 3 would shift every later position.
  EXPECT_EQ(lf.suffixes, s.suffixes);
  // Keys are the last character of a suffix, values its positions in ascending order. Roman
  // numerals are recognised once commas and periods are gone: "II", "I.I." and "X," (1, 4 and 7)
  // are left out, while "I.V.A." becomes "IVA", which is no numeral, and "ii" is lower case, so
  // both stay.
  EXPECT_EQ(lf.suffix_index, (SuffixIndex{{U'H', Indexes{0}}, {U'.', Indexes{2, 5, 8}}, {U'i', Indexes{6}}}));
  // This index keeps the numerals too and omits only the empty entry 3.
  EXPECT_EQ(lf.suffix_index_all, (SuffixIndex{{U'H', Indexes{0}},
                                               {U'I', Indexes{1}},
                                               {U'.', Indexes{2, 4, 5, 8}},
                                               {U'i', Indexes{6}},
                                               {U',', Indexes{7}}}));
}

// The suffixes whose normalized key (lowercased, without blanks, "," and
// ".") is an institutional head, in suffix order and by their last
// character; empty suffixes are none.
TEST(LegalFormData, InstitutionalSuffixesAreThoseWhoseKeyIsAHead) {
  CoreLegalFormData s;
  // "Uni. Versity" reduces to "university", and the no-break space in "City University" is dropped
  // like any blank. "Ä" needs Unicode lowering to match its head. "Universities" is close to a
  // head but not equal to one, so it is left out.
  s.suffixes = {"University", "Ltd", "", "Uni. Versity", "UNIVERSITÄT", "City\u00a0University", "Universities"};
  // The empty head is there on purpose: the empty suffix at position 2 must not match it.
  s.institutional_heads = {"university", "universit\u00e4t", "cityuniversity", ""};
  auto part = build_legal_form_data({}, s);
  ASSERT_TRUE(part.has_value());
  const LegalFormData& lf = *part->data;
  EXPECT_EQ(lf.institutional_suffixes, (Indexes{0, 3, 4, 5}));
  // The key is the last character of the suffix as configured, not of its normalized form, so
  // "UNIVERSITÄT" is filed under capital "T".
  EXPECT_EQ(lf.institutional_suffix_index, (SuffixIndex{{U'y', Indexes{0, 3, 5}}, {U'T', Indexes{4}}}));
}

struct RomanCase {
  const char* text;
  bool roman;
};

class RomanNumerals : public ::testing::TestWithParam<RomanCase> {};

TEST_P(RomanNumerals, AreUpperCaseAndWellFormed) { EXPECT_EQ(is_roman_numeral(GetParam().text), GetParam().roman); }

// The refused entries cover four equal signs in a row ("IIII", "MMMM"), pairs that may not
// subtract ("VX", "IC"), lower case, a foreign letter, a blank inside, and the empty text, which
// is no numeral although no single sign is mandatory in one.
INSTANTIATE_TEST_SUITE_P(Table, RomanNumerals,
                         ::testing::Values(RomanCase{"MCMXCIX", true}, RomanCase{"XL", true}, RomanCase{"D", true},
                                           RomanCase{"IV", true}, RomanCase{"MMMCDXLIV", true},
                                           RomanCase{"iv", false}, RomanCase{"IIII", false}, RomanCase{"MMMM", false},
                                           RomanCase{"VX", false}, RomanCase{"IVA", false}, RomanCase{"IC", false},
                                           RomanCase{"", false}, RomanCase{"I I", false}));

TEST(StripCommasAndPeriods, KeepsEverythingElse) {
  // Blanks stay where they are, so "S. A." becomes "S A" and not "SA".
  EXPECT_EQ(strip_commas_and_periods("S. A., Inc."), "S A Inc");
  EXPECT_EQ(strip_commas_and_periods(",.,"), "");
}

TEST(LegalFormData, RoleHeadTrieHoldsWordPaths) {
  CoreLegalFormData s;
  // Heads are lowercased and split into words, at hyphens as well as blanks. "--" holds no word
  // and adds no path. "Chief" comes after the longer heads that begin with it, so it must mark the
  // existing node as an end without losing its children.
  s.role_heads = {"Managing Director", "director", "--", "Chief Executive", "chief financial-officer", "Chief"};
  auto part = build_legal_form_data({}, s);
  ASSERT_TRUE(part.has_value());
  const auto& trie = part->data->role_head_trie;
  ASSERT_EQ(trie.size(), 3u);  // managing, director, chief
  // "managing" is only a step on the way to "managing director", so it must not count as a head by
  // itself.
  EXPECT_FALSE(trie.at("managing").terminal);
  EXPECT_TRUE(trie.at("managing").children.at("director").terminal);
  EXPECT_TRUE(trie.at("director").terminal);
  const RoleHeadNode& chief = trie.at("chief");
  EXPECT_TRUE(chief.terminal);
  EXPECT_TRUE(chief.children.at("executive").terminal);
  EXPECT_TRUE(chief.children.at("financial").children.at("officer").terminal);
  // The list keeps all six entries, even "--", which has no path in the trie.
  EXPECT_EQ(part->data->role_heads.size(), 6u);
}

TEST(LegalFormData, LowercaseBridgeFollowsThePolicy) {
  CoreLegalFormData s;
  s.connector_words = {"And", ""};
  s.in_name_prepositions = {"Of"};
  auto open = build_legal_form_data({}, s);
  ASSERT_TRUE(open.has_value());
  // Without a configured word list there is no bridge set at all, which differs from a set with
  // few words.
  EXPECT_FALSE(open->data->lowercase_bridge.has_value());
  // A list that is present but empty still creates the set, filled from the connector words and
  // the in-name prepositions.
  s.lowercase_bridge_words = std::vector<std::string>{};
  auto closed = build_legal_form_data({}, s);
  ASSERT_TRUE(closed.has_value());
  // The empty string comes from the connector words: unlike the sets in the next test, this one
  // keeps empty entries.
  EXPECT_EQ(closed->data->lowercase_bridge, (WordSet{"and", "of", ""}));
  s.lowercase_bridge_words = std::vector<std::string>{"Für", ""};
  closed = build_legal_form_data({}, s);
  EXPECT_EQ(closed->data->lowercase_bridge, (WordSet{"für", "and", "of", ""}));
}

TEST(LegalFormData, SetsAndListsAreLowercasedWithoutEmptyEntries) {
  CoreLegalFormData s;
  s.leading_clause_phrases = {"Pursuant To", "", "BY"};
  s.leading_clause_direct_prefixes = {"Between"};
  s.non_ascii_name_short_suffixes = {"AŞ"};
  // The two spellings become equal once lowercased and leave a single entry in the set.
  s.institutional_heads = {"Ministry", "MINISTRY", ""};
  s.company_suffix_words = {"Company"};
  auto part = build_legal_form_data({"Suite", "agreement", ""}, s);
  ASSERT_TRUE(part.has_value());
  const LegalFormData& lf = *part->data;
  // The phrases are a list and not a set, so they also keep their configured order.
  EXPECT_EQ(lf.leading_clause_phrases, (std::vector<std::string>{"pursuant to", "by"}));
  EXPECT_EQ(lf.leading_clause_direct_prefixes, (std::vector<std::string>{"between"}));
  EXPECT_EQ(lf.non_ascii_name_short_suffixes, (WordSet{"aş"}));
  EXPECT_EQ(lf.institutional_heads, (WordSet{"ministry"}));
  EXPECT_EQ(lf.company_suffix_words, (WordSet{"company"}));
  // The words given as the first argument are treated like the section's own: lowercased, with the
  // empty one dropped.
  EXPECT_EQ(lf.boundary_heading_words, (WordSet{"suite", "agreement"}));
}

TEST(LegalFormData, ItemCountCoversTwentyTwoListsAsConfigured) {
  CoreLegalFormData s;
  // The empty suffix counts here, as does the repeated role head below: the count is of configured
  // entries, before any filtering or merging.
  s.suffixes = {"GmbH", ""};
  s.normalized_boundary_suffixes = {"a"};
  s.normalized_in_name_words = {"b"};
  s.normalized_suffix_words = {"c"};
  s.role_heads = {"d", "d"};
  s.sentence_verb_indicators = {"e"};
  s.clause_noun_heads = {"f"};
  s.connector_prose_heads = {"g"};
  s.structural_single_cap_prefixes = {"h"};
  s.leading_clause_phrases = {"i"};
  s.leading_clause_direct_prefixes = {"j"};
  s.connector_words = {"k"};
  s.and_connector_words = {"l"};
  s.in_name_prepositions = {"m"};
  s.company_suffix_words = {"n"};
  s.comma_gated_direct_prefixes = {"o"};
  s.institutional_heads = {"p"};
  s.institutional_complement_heads = {"q"};
  s.institutional_complement_starters = {"r"};
  s.institutional_complement_connectors = {"s"};
  s.institutional_generic_words = {"t"};
  s.institutional_prefix_generic_words = {"u"};
  auto part = build_legal_form_data({"not counted"}, s);
  ASSERT_TRUE(part.has_value());
  // Two suffixes, one entry in each of the three normalized lists, two role heads and one entry in
  // each of the other seventeen lists make 24. The word passed as the first argument adds nothing.
  EXPECT_EQ(part->item_count, 2u + 1 + 1 + 1 + 2 + 17);
  s.non_ascii_name_short_suffixes = {"x", "y"};
  s.lowercase_bridge_words = std::vector<std::string>{"z"};
  // The short non-ASCII suffixes and the bridge words are outside the count, so three more entries
  // leave it at 24.
  EXPECT_EQ(build_legal_form_data({}, s)->item_count, 24u);
}

// lowercase_when_uppercase read a character at a time: ASCII lowered byte
// for byte, other text by its full mapping when it holds a capital, and an
// ill-formed word as it is.
std::string lowered_one_by_one(std::string_view word) {
  if (vk::unicode::is_ascii(word)) {
    std::string out(word);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  // The whole word is scanned before anything is lowered, because an ill-formed byte near the end
  // must bring back the original even when capitals came before it: "ABC\xff" stays as it is.
  bool upper = false;
  for (std::size_t i = 0; i < word.size();) {
    const auto c = vk::text::well_formed_char_at(word, i);
    if (!c) return std::string(word);
    upper = upper || vk::text::is_upper_letter(c->cp);
    i += c->len;
  }
  return upper ? vk::unicode::to_lowercase(word) : std::string(word);
}

struct LowerCase {
  const char* word;
  const char* lowered;
};

class LowercaseWhenUppercase : public ::testing::TestWithParam<LowerCase> {};

TEST_P(LowercaseWhenUppercase, LowersCapitalsOnly) {
  // The buffer is a named variable and not a temporary, so it outlives the result, which may refer
  // to it.
  std::string buffer;
  EXPECT_EQ(lowercase_when_uppercase(GetParam().word, buffer), GetParam().lowered);
}

// Capitals at every place of an eight-byte block and of the bytes after the
// last whole one; the bytes next to "A" and "Z" ("@", "[") and above "z" stay.
INSTANTIATE_TEST_SUITE_P(
    Table, LowercaseWhenUppercase,
    ::testing::Values(LowerCase{"", ""}, LowerCase{"A", "a"}, LowerCase{"Z", "z"}, LowerCase{"@[`{", "@[`{"},
                      LowerCase{"ABCDEFGH", "abcdefgh"}, LowerCase{"abcdefgH", "abcdefgh"},
                      LowerCase{"abcdefghI", "abcdefghi"}, LowerCase{"Holdings Ltd", "holdings ltd"},
                      LowerCase{"abcdefghijklmnoPQ", "abcdefghijklmnopq"}, LowerCase{"\x7f@Z[", "\x7f@z["},
                      LowerCase{"M\u00dcLLER", "m\u00fcller"}, LowerCase{"abcdefgh\u00c9", "abcdefgh\u00e9"},
                      LowerCase{"\u00e9tude", "\u00e9tude"}, LowerCase{"ABC\xff", "ABC\xff"},
                      LowerCase{"ABCDEFGHIJ\x80", "ABCDEFGHIJ\x80"}, LowerCase{"\u212a", "k"}));

TEST(LowercaseWhenUppercase, WordWithoutCapitalsIsReturnedWithoutCopy) {
  for (const std::string_view word : {"", "gmbh", "a long lowercase word, past two blocks", "\u00e9tude", "x\xff"}) {
    std::string buffer;
    // Comparing the data pointers, not the text, shows that the result is the caller's own bytes.
    // This holds for the ill-formed word too.
    EXPECT_EQ(lowercase_when_uppercase(word, buffer).data(), word.data()) << word;
  }
}

TEST(LowercaseWhenUppercase, AgreesWithCharacterByCharacterLowering) {
  // Words of 0 to 40 bytes over capitals, their neighbours, other ASCII,
  // two- and three-byte letters of both cases and ill-formed bytes.
  const std::vector<std::string> pieces = {"A", "Z", "M", "a", "z", "@", "[", "`", "{", " ", "-", "0", "\x7f",
                                           "\u00c9", "\u00e9", "\u212a", "\u1e9e", "\xff", "\x80"};
  // A fixed seed makes the engine produce the same numbers on every run, so a failing word comes
  // up again with the same standard library.
  std::mt19937 rng(48);
  for (int round = 0; round < 4000; ++round) {
    // Every other round draws ASCII pieces only. With the full list, a long word would hardly ever
    // be pure ASCII, and long ASCII words would go almost untested.
    const bool ascii_only = round % 2 == 0;
    // The ASCII pieces must come first in the list and number exactly this many; a new one has to
    // go before "É" and raise this value.
    const std::size_t ascii_pieces = 13;
    // Both bounds are inclusive, hence the - 1: picks run from 0 to 12 or from 0 to 18.
    std::uniform_int_distribution<std::size_t> pick(0, (ascii_only ? ascii_pieces : pieces.size()) - 1);
    std::string word;
    // This is the length to reach, not a hard limit: a three-byte piece added at 39 bytes gives
    // 42.
    const std::size_t length = static_cast<std::size_t>(rng() % 41);
    while (word.size() < length) word += pieces[pick(rng)];
    // The buffer starts out filled, so old content that leaked into a result would show. Reusing
    // one buffer for many words relies on this.
    std::string buffer = "left over from before";
    EXPECT_EQ(lowercase_when_uppercase(word, buffer), lowered_one_by_one(word)) << word;
  }
}

}  // namespace
}  // namespace vk::core
