/*
 * Checks the per-literal flags, their packed bitsets and the validation of string groups, all
 * through free functions with literal inputs. A parameterized table covers the two flags computed
 * together, and plain tests cover the rest. The validators return an optional message, so nullopt
 * means the data passed, and the exact wording is compared.
 */
#include <array>
#include <vector>

#include <gtest/gtest.h>
#include <vk/search/literal_flags.hpp>

namespace vk::search {
namespace {

struct FlagCase {
  const char* text;
  bool has_alphanumeric;
  bool short_upper_acronym;
};

class LiteralFlagsTable : public ::testing::TestWithParam<FlagCase> {};

TEST_P(LiteralFlagsTable, ComputesBothFlags) {
  const FlagCase& c = GetParam();
  EXPECT_EQ(compute_literal_flags(c.text), (LiteralFlags{c.has_alphanumeric, c.short_upper_acronym})) << c.text;
}

// ÄÖÜ is three letters but six UTF-8 bytes; it gets false where four-byte ACME gets true, so the
// length limit counts bytes, not letters.
INSTANTIATE_TEST_SUITE_P(Table, LiteralFlagsTable,
                         ::testing::Values(FlagCase{"ACME", true, true}, FlagCase{"NASA1", true, false},
                                           FlagCase{"acme", true, false}, FlagCase{"", false, false},
                                           FlagCase{"---", false, false}, FlagCase{"ÉU", true, true},
                                           FlagCase{"ÄÖÜ", true, false}, FlagCase{"١٢", true, false},
                                           FlagCase{"A B", true, false}));

TEST(LiteralFlags, AcronymTestHasNoLengthLimitOfItsOwn) {
  // The same text is false in the table above: the limit belongs to compute_literal_flags, not to
  // this test.
  EXPECT_TRUE(is_short_upper_acronym("ÄÖÜ"));
  EXPECT_TRUE(is_short_upper_acronym("ABCDEFGHIJ"));
  EXPECT_FALSE(is_short_upper_acronym(""));
  EXPECT_FALSE(is_short_upper_acronym("ÄöÜ"));
}

TEST(FlagBitsets, PackAndCheck) {
  std::array<bool, 10> flags{};
  flags[9] = true;
  const auto bits = pack_flag_bits(flags);
  // Flag i sits in byte i / 8 at bit i % 8, lowest bit first: flag 9 is bit 1 of byte 1, hence
  // 0x02.
  EXPECT_EQ(bits, (std::vector<std::uint8_t>{0x00, 0x02}));
  EXPECT_EQ(check_pattern_metadata_bitsets(10, bits, bits), std::nullopt);
  // 0x04 in byte 1 is bit 10, one past the last of ten flags.
  const std::vector<std::uint8_t> unused{0x00, 0x04};
  EXPECT_EQ(check_pattern_metadata_bitsets(10, bits, unused), "pattern metadata bitset has unused bits set");
  const std::vector<std::uint8_t> three{0, 0, 0};
  // Both lengths are wrong here, and the first bitset is the one reported.
  EXPECT_EQ(check_pattern_metadata_bitsets(10, three, three),
            "has_alphanumeric bitset length mismatch: expected 2, got 3");
  EXPECT_EQ(check_pattern_metadata_bitsets(10, bits, three),
            "short_upper_acronym bitset length mismatch: expected 2, got 3");
  const std::vector<std::uint8_t> full{0xFF};
  EXPECT_EQ(check_pattern_metadata_bitsets(8, full, full), std::nullopt);
  EXPECT_EQ(check_pattern_metadata_bitsets(0, {}, {}), std::nullopt);
  EXPECT_EQ(check_pattern_metadata_bitsets(0, full, {}), "has_alphanumeric bitset length mismatch: expected 0, got 1");
}

using Groups = std::vector<std::vector<std::uint32_t>>;
using Ids = std::vector<std::uint32_t>;

TEST(StringGroups, ReportsTheFirstDefect) {
  EXPECT_EQ(string_groups_defect(4, 1, Groups{}, Groups{}, Ids{}), "empty string groups carry data");
  EXPECT_EQ(string_groups_defect(4, 0, Groups{}, Groups{}, Ids{}), std::nullopt);
  EXPECT_EQ(string_groups_defect(0, 2, Groups{}, Groups{{0}, {1}}, Ids{0, 2}), "group reference out of range");
  // Both defects are present: index 2 is reported before reference 2.
  EXPECT_EQ(string_groups_defect(0, 2, Groups{}, Groups{{0}, {2}}, Ids{0, 2}), "string table index out of range");
  // With ids given, the first groups go unchecked, so 9 passes.
  EXPECT_EQ(string_groups_defect(0, 2, Groups{{9}}, Groups{{0}, {1}}, Ids{1, 0}), std::nullopt);
  EXPECT_EQ(string_groups_defect(0, 2, Groups{{0, 1}, {2}}, Groups{}, Ids{}), "string table index out of range");
  // Without ids the roles swap: 7 is ignored, and an empty group is allowed.
  EXPECT_EQ(string_groups_defect(0, 2, Groups{{0, 1}, {}}, Groups{{7}}, Ids{}), std::nullopt);
}

}  // namespace
}  // namespace vk::search
