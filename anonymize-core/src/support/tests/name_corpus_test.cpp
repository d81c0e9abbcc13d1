// Name-corpus data: which sets keep case, the derived connector heads, the
// CJK starters and the item count.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <vk/core/support/name_corpus.hpp>
#include <vk/unicode.hpp>

namespace vk::core {
namespace {

TEST(NameCorpusData, AbsentSectionGivesAbsentData) {
  auto part = build_name_corpus_data(std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(NameCorpusData, KeepsOrLowersCaseByList) {
  CoreNameCorpusData section;
  section.first_names = {"Anna", "anna"};
  section.surnames = {"Novák"};
  section.title_tokens = {"Dr", "DR"};
  section.title_abbreviations = {"Ing."};
  section.excluded_words = {"The"};
  section.common_words = {"And"};
  section.non_western_names = {"Nguyen"};
  section.excluded_all_caps = {"USA"};
  section.ja_suffixes = {"SAN"};
  section.arabic_connectors = {"Bin"};
  section.relation_connectors = {"S/O", "d/o", "w/o", "r/o", "son of", "/x", ""};
  section.hyphenated_prefixes = {"Al"};
  section.cjk_non_person_terms = {"公司"};
  section.cjk_surname_starters = {"王", "欧阳", ""};
  section.organization_terms = {"Bank"};
  section.mode = config::NameCorpusMode::Full;
  auto part = build_name_corpus_data(std::move(section));
  ASSERT_TRUE(part.has_value());
  const NameCorpusData& n = *part->data;
  EXPECT_EQ(n.first_names, (WordSet{"Anna", "anna"}));
  EXPECT_TRUE(n.surnames.contains("Novák"));
  EXPECT_EQ(n.title_tokens, (WordSet{"dr"}));
  EXPECT_TRUE(n.title_abbreviations.contains("ing."));
  EXPECT_TRUE(n.excluded_words.contains("the"));
  EXPECT_TRUE(n.common_words.contains("and"));
  EXPECT_TRUE(n.non_western_names.contains("Nguyen"));
  EXPECT_TRUE(n.excluded_all_caps.contains("USA"));
  EXPECT_TRUE(n.ja_suffixes.contains("san"));
  EXPECT_TRUE(n.arabic_connectors.contains("bin"));
  EXPECT_TRUE(n.relation_connectors.contains("s/o"));
  EXPECT_TRUE(n.relation_connectors.contains(""));  // empty entries stay
  EXPECT_EQ(n.relation_connector_heads, (WordSet{"s", "d", "w", "r"}));
  EXPECT_TRUE(n.hyphenated_prefixes.contains("al"));
  EXPECT_TRUE(n.cjk_non_person_terms.contains("公司"));
  EXPECT_EQ(n.cjk_surname_starters, (std::unordered_set<char32_t>{U'王', U'欧'}));
  EXPECT_TRUE(n.organization_terms.contains("bank"));
  EXPECT_EQ(n.mode, config::NameCorpusMode::Full);
  EXPECT_EQ(part->item_count, 2u + 1 + 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 7 + 1 + 1 + 3 + 1);
}

// Words that differ only in letter case share a case-blind bit, and an entry
// that is a case form of a word has the word's bit; characters whose case
// forms change length have none.
TEST(CaseBlindNameBit, CaseFormsShareTheBit) {
  const std::vector<std::vector<std::string>> same = {
      {"Nguy\u1ec5n", "NGUY\u1ec4N", "nguy\u1ec5n"},
      {"\u0131rmak", "Irmak", "irmak", "IRMAK"},              // dotless i uppercases to ASCII
      {"\u017fara", "Sara", "sara"},                          // long s
      {"\u212aim", "Kim", "kim"},                             // Kelvin sign
      {"\u039f\u0394\u03a3", "\u03bf\u03b4\u03c3", "\u03bf\u03b4\u03c2", "\u039f\u03b4\u03c2"},  // sigmas
      {"\u01c5ani", "\u01c4ANI", "\u01c6ani"},                // a title-case digraph
      {"\U00010400x", "\U00010428X"},                         // above U+FFFF
  };
  for (const auto& forms : same) {
    const auto bit = case_blind_name_bit(forms.front());
    ASSERT_TRUE(bit.has_value()) << forms.front();
    for (const std::string& form : forms) {
      EXPECT_EQ(case_blind_entry_bit(form), *bit) << form;
      if (const auto own = case_blind_name_bit(form)) {
        EXPECT_EQ(*own, *bit) << form;
      }
    }
  }
  // "Nguyen" is another word than "Nguyễn".
  EXPECT_NE(case_blind_entry_bit("Nguyen"), *case_blind_name_bit("Nguy\u1ec5n"));
  for (const std::string word : {"Stra\u00dfe", "\u0130pek", "\u0149x", "\ufb00x", "\u1e9ea", "a\u0390"})
    EXPECT_FALSE(case_blind_name_bit(word).has_value()) << word;
  for (const std::string word : {"", "x", "\u738b\u5c0f", "\xff"}) EXPECT_TRUE(case_blind_name_bit(word).has_value());
}

// Every character with a key keeps it through its full upper- and
// lowercase, and through one more mapping of those: the forms a word takes
// when it is capitalized and then title-cased.
TEST(CaseBlindNameBit, EveryCharacterWithAKeyKeepsItThroughItsCaseForms) {
  std::u32string mapped;
  const auto forms_of = [&](char32_t cp) {
    std::vector<char32_t> out;
    for (const bool upper : {true, false}) {
      mapped.clear();
      upper ? vk::unicode::full_upper(cp, mapped) : vk::unicode::full_lower(cp, mapped);
      if (mapped.size() == 1) out.push_back(mapped[0]);
    }
    return out;
  };
  std::size_t keyed = 0;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string word;
    vk::unicode::append_utf8(word, cp);
    const auto bit = case_blind_name_bit(word);
    EXPECT_EQ(bit.has_value(), case_blind_name_key(cp) != kNoCaseBlindKey) << std::hex << std::uint32_t{cp};
    if (!bit) continue;
    ++keyed;
    for (const char32_t once : forms_of(cp)) {
      std::vector<char32_t> forms = forms_of(once);
      ASSERT_EQ(forms.size(), 2u) << std::hex << std::uint32_t{cp};  // else the character would have no key
      forms.push_back(once);
      for (const char32_t form : forms) {
        std::string entry;
        vk::unicode::append_utf8(entry, form);
        ASSERT_EQ(case_blind_entry_bit(entry), *bit) << std::hex << std::uint32_t{cp} << " " << std::uint32_t{form};
      }
    }
  }
  EXPECT_GT(keyed, 0x100000u);  // nearly every character has a key
}

// The bit read with two-byte characters decoded in place is the hash of
// the words' characters one by one, each as decode_utf8 reads it (an
// ill-formed byte as one U+FFFD) and counted as its case_blind_name_key:
// two-byte letters with and without a key, lead bytes cut off at the end
// or before a byte that continues nothing, overlong and stray bytes, and
// characters of three and four bytes, in random words of those pieces.
TEST(CaseBlindNameBit, AgreesWithTheKeysOfTheCharactersOneByOne) {
  const auto twin = [](std::string_view word) -> std::optional<std::size_t> {
    std::uint64_t h = kAsciiNameHashSeed;
    for (std::size_t i = 0; i < word.size();) {
      const auto d = vk::unicode::decode_utf8(word, i);
      const char32_t cp = d ? d->cp : U'\uFFFD';
      const char32_t key = cp < 0x80 ? (cp >= 'A' && cp <= 'Z' ? cp + 32 : cp) : case_blind_name_key(cp);
      if (key == kNoCaseBlindKey) return std::nullopt;
      h = (h ^ key) * 0x9E3779B97F4A7C15ull;
      i += d ? d->len : 1;
    }
    return ascii_name_bit_of_hash(h);
  };
  const std::vector<std::string> pieces = {
      "a", "Z", "'", "7", "\xc3\xa9", "\xc3\x89", "\xce\xa9", "\xd0\x94", "\xc3\x9f", "\xc4\xb0", "\xdf\xbf",
      "\xc2\x80", "\xc2", "\xdf", "\xc0\x80", "\xc1\xbf", "\x80", "\xbf", "\xc3" "A", "\xe1\xbb\x85", "\xef\xbc\xa1",
      "\xf0\x90\x90\x80", "\xed\xa0\x80", "\xe2\x80", "\xff", "\xf4\x90\x80\x80"};
  std::vector<std::string> words = {"", "Nguy\u1ec5n", "\xc3", "a\xc3", "\xc3\xc3\xa9", "\xd0\x94\xd0"};
  for (const std::string& piece : pieces) words.push_back(piece);
  std::mt19937 rng(1729);
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    for (std::size_t k = rng() % 9; k > 0; --k) word += pieces[rng() % pieces.size()];
    words.push_back(std::move(word));
  }
  for (const std::string& word : words) EXPECT_EQ(case_blind_name_bit(word), twin(word)) << word;
}

}  // namespace
}  // namespace vk::core
