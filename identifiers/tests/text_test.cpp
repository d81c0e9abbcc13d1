#include <gtest/gtest.h>

#include <vector>

#include "sample_random.hpp"
#include "text.hpp"

using namespace vk::identifiers;

namespace {

TEST(CleanIdentifier, FoldsLookAlikesThenRemovesSeparators) {
  // Ideographic space, "AT", a Unicode hyphen, "U-12.345/678", a trailing space.
  EXPECT_EQ(clean_identifier("\u3000AT\u2010U-12.345/678 ", U" -./"), "ATU12345678");
  EXPECT_EQ(clean_identifier("12\u00e934", U" -"), "12\u00e934");            // é has no rule
  EXPECT_EQ(clean_identifier("12\uff0c34", U" -"), "12\uff0c34");            // fullwidth comma kept
  EXPECT_EQ(clean_identifier("12\ufeff34\u200b5", U""), "12345");            // BOM and ZWSP dropped
  EXPECT_EQ(clean_identifier("\uff11\uff12\uff13", U""), "123");             // fullwidth digits
  EXPECT_EQ(clean_identifier("1\u00a02\u20123\u22124", U""), "1 2-3-4");     // no-break space, dashes
  EXPECT_EQ(clean_identifier("1\u20242\ufe523\uff0e4", U"."), "1234");       // dot look-alikes
  EXPECT_EQ(clean_identifier("1\u20442\uff0f3", U"/"), "123");               // slash look-alikes
  EXPECT_EQ(clean_identifier("AbC", U""), "AbC");                            // case kept
  EXPECT_EQ(clean_identifier(" \t\n ", U" "), "");
  EXPECT_EQ(clean_identifier("1\xff" "2", U""), "1\xff" "2");                // ill-formed byte kept
}

TEST(CleanIdentifier, KeepsNulCharacters) {
  // NUL has no folding rule: it stays, so a number with one inside is not
  // taken for the number without it.
  using namespace std::string_view_literals;
  EXPECT_EQ(clean_identifier("12\0" "34"sv, U" -"), "12\0" "34"sv);
  EXPECT_EQ(clean_identifier("\0"sv, U""), "\0"sv);
}

TEST(IdentifierDigits, AllOrNothing) {
  EXPECT_TRUE(identifier_digits("12a4").empty());
  EXPECT_TRUE(identifier_digits("").empty());
  EXPECT_EQ(identifier_digits("0042"), (std::vector<std::uint32_t>{0, 0, 4, 2}));
}

TEST(StripCountryPrefix, IgnoresAsciiCase) {
  EXPECT_EQ(strip_country_prefix("be 0776.091.951", U" -/.", "BE"), "0776091951");
  EXPECT_EQ(strip_country_prefix("B", U" -/.", "BE"), "B");
  EXPECT_EQ(strip_country_prefix("Be1", U" ", "BE"), "1");
  EXPECT_EQ(strip_country_prefix("B\u00e9", U" ", "BE"), "B\u00e9");  // third byte inside a character
}

TEST(CivilDates, LeapRulesAndMonthLengths) {
  EXPECT_TRUE(is_civil_date(2000, 2, 29));
  EXPECT_FALSE(is_civil_date(1900, 2, 29));
  EXPECT_TRUE(is_civil_date(2024, 2, 29));
  EXPECT_FALSE(is_civil_date(2023, 2, 29));
  EXPECT_FALSE(is_civil_date(2024, 4, 31));
  EXPECT_TRUE(is_civil_date(2024, 12, 31));
  EXPECT_FALSE(is_civil_date(2024, 0, 1));
  EXPECT_FALSE(is_civil_date(2024, 13, 1));
  EXPECT_FALSE(is_civil_date(2024, 1, 0));
}

TEST(CivilDates, DaysToCivil) {
  auto same = [](CivilDate d, std::uint32_t y, std::uint32_t m, std::uint32_t dd) {
    return d.year == y && d.month == m && d.day == dd;
  };
  EXPECT_TRUE(same(civil_from_days(0), 1970, 1, 1));
  EXPECT_TRUE(same(civil_from_days(11016), 2000, 2, 29));
  EXPECT_TRUE(same(civil_from_days(19723), 2024, 1, 1));
  EXPECT_TRUE(same(civil_from_days(-1), 1969, 12, 31));
  CivilDate today = current_civil_date();
  EXPECT_GE(today.year, 2024u);
  EXPECT_TRUE(is_civil_date(today.year, today.month, today.day));
}

TEST(TextHelpers, SlicesAndPositions) {
  EXPECT_EQ(slice_or_empty("12345", 3, 99), "45");
  EXPECT_EQ(slice_or_empty("12345", 4, 2), "");
  EXPECT_EQ(slice_or_empty("a\u00e9b", 2, 4), "");  // starts inside é
  EXPECT_TRUE(starts_with_two_digits("12a"));
  EXPECT_FALSE(starts_with_two_digits("1a2"));
  EXPECT_EQ(alphabet_position("ABCDEHLMPRST", U'H'), 5u);
  EXPECT_FALSE(alphabet_position("ABC", U'\u00c4').has_value());
  CharCursor cur("ab\u00e9cd");
  EXPECT_EQ(cur.take_chars(3), "ab\u00e9");
  EXPECT_EQ(cur.take_chars(4), "cd");
  EXPECT_EQ(cur.take_chars(1), "");
  EXPECT_EQ(trim_white_space("\u3000 x y\u2029"), "x y");
  EXPECT_EQ(trim_white_space("  "), "");
}

TEST(SampleRandom, CounterAdvancesByTheGoldenRatioStep) {
  std::uint64_t before = sample_counter_value();
  draw_sample_random(10);
  EXPECT_EQ(sample_counter_value(), before + kSampleCounterStep);
  // The counter starts at the step itself, so it always holds a multiple of it.
  std::uint64_t k = 0, v = kSampleCounterStep;
  while (v != sample_counter_value() && k < 1000000) v += kSampleCounterStep, ++k;
  EXPECT_EQ(v, sample_counter_value());
}

TEST(SampleRandom, XorshiftMix) {
  // x = t ^ c; x ^= x << 13; x ^= x >> 7; x ^= x << 17.
  std::uint64_t x = 1 ^ 0;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  EXPECT_EQ(mix_sample_bits(1, 0), x);
  EXPECT_EQ(mix_sample_bits(0, 0), 0u);
  EXPECT_EQ(mix_sample_bits(5, 5), 0u);  // the same clock and counter cancel
  for (int i = 0; i < 100; ++i) EXPECT_LT(draw_sample_random(7), 7u);
  EXPECT_EQ(draw_sample_random(1), 0u);
  std::string d = random_digit_string(12);
  EXPECT_EQ(d.size(), 12u);
  EXPECT_TRUE(all_ascii_digits(d));
}

TEST(SampleRandom, SeedRepeatsTheDraws) {
  const auto draws = [](std::uint64_t seed) {
    seed_sample_draws(seed);
    std::vector<std::uint64_t> out;
    for (int i = 0; i < 16; ++i) out.push_back(draw_sample_bits());
    return out;
  };
  const auto first = draws(1), again = draws(1), other = draws(2);
  // Seeding starts the counter again; clearing leaves it where it is.
  EXPECT_EQ(sample_counter_value(), kSampleCounterStep * 17);
  clear_sample_seed();
  draw_sample_bits();
  EXPECT_EQ(sample_counter_value(), kSampleCounterStep * 18);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(first[0], mix_sample_bits(1, kSampleCounterStep));
}

}  // namespace
