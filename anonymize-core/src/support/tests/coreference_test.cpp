// Coreference data: definition patterns with their flags, the suffix order,
// the normalized sets and the determiner pattern, and their errors.
#include <gtest/gtest.h>

#include <vk/core/support/coreference.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

TEST(CoreferenceData, AbsentSectionGivesAbsentData) {
  auto part = build_coreference_data(std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(CoreferenceData, BuildsEveryField) {
  config::BindingCoreferenceData section;
  section.definition_patterns = {{"hereinafter\\s+\"(\\w+)\"", "gi"}, {"^x", "mu"}};
  section.role_stop_terms = {"Buyer", "BUYER", "Seller"};
  section.legal_form_aliases = {"a.s.", "s. r. o.", "GmbH", " \u00a0 "};
  section.organization_determiners = {"the", "die"};
  auto part = build_coreference_data(std::move(section));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const CoreferenceData& co = *part->data;
  ASSERT_EQ(co.definition_patterns.size(), 2u);
  EXPECT_TRUE(test::matches(co.definition_patterns[0], "HEREINAFTER \"Bank\""));
  EXPECT_EQ(co.role_stop_terms, (OrderedWordSet{"buyer", "seller"}));
  EXPECT_EQ(co.legal_form_aliases, (OrderedWordSet{"a.s.", "gmbh", "s.r.o."}));
  EXPECT_EQ(co.legal_form_alias_max_chars, 6u);  // "s.r.o.", its blanks gone
  // Without organization_suffixes the aliases are the suffixes, longest first.
  EXPECT_EQ(co.organization_suffixes, (std::vector<std::string>{"s. r. o.", "a.s.", "GmbH", " \u00a0 "}));
  ASSERT_TRUE(co.org_determiner.has_value());
  EXPECT_TRUE(test::matches(*co.org_determiner, "signed by THE "));
  EXPECT_FALSE(test::matches(*co.org_determiner, "the company"));
  EXPECT_EQ(part->item_count, 11u);
}

TEST(CoreferenceData, SuffixesOfEqualLengthKeepTheirOrder) {
  config::BindingCoreferenceData section;
  section.legal_form_aliases = {"a.s.", "s.r.o.", "GmbH"};
  auto part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->organization_suffixes, (std::vector<std::string>{"s.r.o.", "a.s.", "GmbH"}));
  EXPECT_FALSE(part->data->org_determiner.has_value());
  section.organization_suffixes = {"Ltd", "Inc."};
  part = build_coreference_data(section);
  EXPECT_EQ(part->data->organization_suffixes, (std::vector<std::string>{"Inc.", "Ltd"}));
}

// The longest legal form is counted in characters, not bytes; without
// legal forms it is zero.
TEST(CoreferenceData, LongestLegalFormInCharacters) {
  config::BindingCoreferenceData section;
  section.legal_form_aliases = {"\u00c4\u00d6\u00dc", "abcd", " "};
  auto part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->legal_form_alias_max_chars, 4u);
  section.legal_form_aliases = {" "};
  part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->legal_form_alias_max_chars, 0u);
}

struct CorefErrorCase {
  std::vector<config::BindingCoreferencePatternData> definitions;
  std::vector<std::string> determiners;
  const char* message;
};

class CoreferenceErrors : public ::testing::TestWithParam<CorefErrorCase> {};

TEST_P(CoreferenceErrors, NameTheirField) {
  config::BindingCoreferenceData section;
  section.definition_patterns = GetParam().definitions;
  section.organization_determiners = GetParam().determiners;
  auto part = build_coreference_data(std::move(section));
  ASSERT_FALSE(part.has_value());
  EXPECT_TRUE(part.error().message().starts_with(GetParam().message)) << part.error().message();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreferenceErrors,
    ::testing::Values(
        CorefErrorCase{{{"a", "gix"}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: unsupported regex flag 'x'"},
        CorefErrorCase{{{"(", "x"}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: unsupported regex flag 'x'"},
        CorefErrorCase{{{"ok", ""}, {"(", ""}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: regex parse"},
        CorefErrorCase{{}, {"the", "(die"}, "Static data field 'coreference_data.org_determiner' is invalid: regex parse"}));

struct StripCase {
  const char* text;
  std::optional<std::string> expected;
};

class StripWhitespaceLowercase : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripWhitespaceLowercase, RemovesEveryWhiteSpaceCharacter) {
  EXPECT_EQ(strip_whitespace_lowercase(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StripWhitespaceLowercase,
                         ::testing::Values(StripCase{"S. R. O.", "s.r.o."}, StripCase{"Bank\u00a0Austria", "bankaustria"},
                                           StripCase{"a\u3000b\u2028c\td", "abcd"}, StripCase{" \u00a0\n", std::nullopt},
                                           StripCase{"", std::nullopt}, StripCase{"ΣΑΣ", "σας"}));

}  // namespace
}  // namespace vk::core
