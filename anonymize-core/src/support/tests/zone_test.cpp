// Zone data: heading patterns with flags, signing clauses assembled around a
// place name, and the errors of both lists.
#include <gtest/gtest.h>

#include <vk/core/support/zone.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

using config::BindingZoneData;
using config::BindingZoneSigningClauseData;

// The fields are the prefix pattern, the suffix pattern and the prepositions that may join the
// words of a place name.
const BindingZoneSigningClauseData kCzechClause{"(?:V|Ve)\\s+", "\\s*,?\\s*dne", {"nad", "pod", "u", "ve", "na"}};

TEST(ZoneData, AbsentSectionGivesAbsentDataAndNoItems) {
  auto part = build_zone_data(nullptr);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

// A section that is present but empty still yields a data object; null data is kept for an absent
// section.
TEST(ZoneData, EmptyListsGiveEmptyData) {
  BindingZoneData section;
  auto part = build_zone_data(&section);
  ASSERT_TRUE(part.has_value());
  ASSERT_NE(part->data, nullptr);
  EXPECT_TRUE(part->data->section_heading_patterns.empty());
  EXPECT_TRUE(part->data->signing_clause_patterns.empty());
  EXPECT_EQ(part->item_count, 0u);
}

TEST(ZoneData, HeadingsKeepOrderAndFlags) {
  BindingZoneData section{{{"^article\\s+\\d+", "im"}, {"^SCHEDULE", ""}}, {kCzechClause}};
  auto part = build_zone_data(&section);
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const ZoneData& zone = *part->data;
  ASSERT_EQ(zone.section_heading_patterns.size(), 2u);
  // Matching needs both flags: i lets "article" match "ARTICLE", and m lets ^ match after the line
  // feed.
  EXPECT_TRUE(test::matches(zone.section_heading_patterns[0], "intro\nARTICLE 5"));
  EXPECT_FALSE(test::matches(zone.section_heading_patterns[1], "schedule"));
  // Both lists count as items: two headings and one signing clause.
  EXPECT_EQ(part->item_count, 3u);
}

struct ClauseCase {
  bool with_prepositions;
  const char* text;
  bool matches;
};

class SigningClauses : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(SigningClauses, MatchAPlaceAtTheStart) {
  BindingZoneSigningClauseData clause = kCzechClause;
  // Without prepositions the builder uses its other pattern form, where capitalised words are
  // joined by a single hyphen or space.
  if (!GetParam().with_prepositions) clause.prepositions.clear();
  BindingZoneData section{{}, {clause}};
  auto part = build_zone_data(&section);
  ASSERT_TRUE(part.has_value()) << part.error().message();
  EXPECT_EQ(test::matches(part->data->signing_clause_patterns[0], GetParam().text), GetParam().matches)
      << GetParam().text;
}

// In the second case the leading blanks fall to ^\s* and the comma is optional in the suffix. In
// the third, "text" stands before the clause, and ^ matches only at the start. "Ústí nad Labem"
// needs the preposition list, because lower-case "nad" cannot be a \p{Lu}\p{Ll}+ word, while
// "Frýdek-Místek" matches through the hyphen of the form without prepositions.
INSTANTIATE_TEST_SUITE_P(Table, SigningClauses,
                         ::testing::Values(ClauseCase{true, "V Ústí nad Labem, dne 5. 3.", true},
                                           ClauseCase{true, "  Ve Frýdku dne", true},
                                           ClauseCase{true, "text V Praze, dne", false},
                                           // Signing clauses are compiled without flags: case-sensitive.
                                           ClauseCase{true, "v Praze, dne", false},
                                           ClauseCase{false, "V Ústí nad Labem, dne", false},
                                           ClauseCase{false, "V Frýdek-Místek, dne", true},
                                           ClauseCase{false, "V Nové Město, dne", true}));

TEST(SigningClauses, PatternIsAssembledAroundThePlaceName) {
  // Groups of preposition and name come first, then plain capitalised words; both may repeat or be
  // missing.
  EXPECT_EQ(signing_clause_pattern({"P", "S", {"a", "b"}}),
            "^\\s*(?:P\\p{Lu}\\p{Ll}+(?:\\s+(?:a|b)\\s+\\p{Lu}\\p{Ll}+)*(?:\\s+\\p{Lu}\\p{Ll}+)*S)");
  EXPECT_EQ(signing_clause_pattern({"P", "S", {}}), "^\\s*(?:P\\p{Lu}\\p{Ll}+(?:[- ]\\p{Lu}\\p{Ll}+)*S)");
  // Prepositions are taken as pattern syntax, not escaped.
  EXPECT_NE(signing_clause_pattern({"", "", {"a.b"}}).find("(?:a.b)"), std::string::npos);
}

// The message is only the expected beginning, since the regex parser's own details follow it.
struct ZoneErrorCase {
  BindingZoneData section;
  const char* message;
};

class ZoneErrors : public ::testing::TestWithParam<ZoneErrorCase> {};

TEST_P(ZoneErrors, NameTheirList) {
  auto part = build_zone_data(&GetParam().section);
  ASSERT_FALSE(part.has_value());
  EXPECT_TRUE(part.error().message().starts_with(GetParam().message)) << part.error().message();
}

// Valid entries precede the bad one in the first and third cases, so the error must come from a
// later entry or from the second list. In "(?:V" the group stays open: the parenthesis that ends
// the assembled pattern closes this inner group and leaves the outer one unclosed.
INSTANTIATE_TEST_SUITE_P(
    Table, ZoneErrors,
    ::testing::Values(
        ZoneErrorCase{{{{"a", "i"}, {"b", "x"}}, {}},
                      "Static data field 'zone_data.section_heading_patterns' is invalid: unsupported regex flag 'x'"},
        ZoneErrorCase{{{{"(", ""}}, {}}, "Static data field 'zone_data.section_heading_patterns' is invalid: regex parse"},
        ZoneErrorCase{{{{"ok", ""}}, {{"(?:V", "", {}}}},
                      "Static data field 'zone_data.signing_clauses' is invalid: regex parse"}));

}  // namespace
}  // namespace vk::core
