// Address-context data: lowercased sets counted as configured, and the three
// fixed house-number patterns.
#include <gtest/gtest.h>

#include <vk/core/support/address_context.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

// A missing section is a success with a null data pointer, not an error, so has_value() alone does
// not mean that there is data to read.
TEST(AddressContextData, AbsentSectionGivesAbsentData) {
  auto part = build_address_context_data(std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

// The count is taken over the entries as configured, not over the finished sets: 4 + 1 + 1 + 2
// gives 8, although "In", "in" and "IN" end as one member.
TEST(AddressContextData, SetsAreLowercasedButEveryEntryCounts) {
  config::BindingAddressContextData section{{"In", "in", "IN", "Straße"}, {"Dne"}, {"Str."}, {"", "Nr"}};
  auto part = build_address_context_data(std::move(section));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const AddressContextData& ac = *part->data;
  EXPECT_EQ(ac.address_prepositions, (OrderedWordSet{"in", "straße"}));
  EXPECT_EQ(ac.temporal_prepositions, (OrderedWordSet{"dne"}));
  EXPECT_EQ(ac.street_abbreviations, (OrderedWordSet{"str."}));
  // The empty entry is kept as a member here; it is neither dropped nor refused.
  EXPECT_EQ(ac.bare_house_stopwords, (OrderedWordSet{"", "nr"}));
  EXPECT_EQ(part->item_count, 8u);
}

struct PatternCase {
  int pattern;  // 0 slash, 1 bare, 2 orphan
  const char* text;
  std::optional<std::string> value;  // found text (slash) or the "value" group
};

class AddressContextPatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(AddressContextPatterns, FindTheirShapes) {
  // An empty section is not the same as an absent one: data is built, and the three patterns are
  // there without any configured word.
  auto part = build_address_context_data(config::BindingAddressContextData{});
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const AddressContextData& ac = *part->data;
  const PatternCase& c = GetParam();
  // This stays empty for a number outside 0 to 2, so a new pattern needs its own line below, or
  // its no-match cases would pass untested.
  std::optional<std::string> got;
  if (c.pattern == 0) got = test::found(ac.slash_house_number, c.text);
  if (c.pattern == 1) got = test::group(ac.bare_house_number, c.text, "value");
  if (c.pattern == 2) got = test::group(ac.orphan_street_line, c.text, "value");
  EXPECT_EQ(got, c.value) << c.text;
}

// Near misses stand beside the matches. 13/2024 is found but 12/2024 is not, 12 being a possible
// month. The bare pattern takes "Lindenweg 7", while the orphan pattern refuses "Lindenweg 1" and
// any text after the number on its line.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressContextPatterns,
    ::testing::Values(PatternCase{0, "12/3a", "12/3a"}, PatternCase{0, "no 1234/56", "1234/56"},
                      PatternCase{0, "13/2024", "13/2024"}, PatternCase{0, "12/2024", std::nullopt},
                      PatternCase{0, "1/2", std::nullopt}, PatternCase{1, "Hauptstraße 12", "Hauptstraße 12"},
                      PatternCase{1, "at Hauptstraße 12b", std::nullopt},
                      PatternCase{1, "see Lindenweg 7", "Lindenweg 7"}, PatternCase{1, "A 12", std::nullopt},
                      PatternCase{2, "Firma\n  Lindenweg 12a \nBerlin", "Lindenweg 12a"},
                      PatternCase{2, "\tAm Markt 104", "Am Markt 104"},
                      PatternCase{2, "Lindenweg 12 Berlin", std::nullopt},
                      PatternCase{2, "Lindenweg 1", std::nullopt}));

}  // namespace
}  // namespace vk::core
