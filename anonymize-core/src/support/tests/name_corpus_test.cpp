// Name-corpus data: which sets keep case, the derived connector heads, the
// CJK starters and the item count.
#include <gtest/gtest.h>

#include <vk/core/support/name_corpus.hpp>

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

}  // namespace
}  // namespace vk::core
