/*
 * Checks checksum helpers for national and tax numbers against fixed values, mixing valid numbers
 * with near misses in one digit, the length or a stray character. Some helpers judge a whole
 * number and return a verdict; others compute the check digit or letter, and several of those
 * return an empty optional for input they cannot map. The tests share no state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include "validators/legacy.hpp"

using namespace vk::identifiers;

namespace {

TEST(CheckChars, PolishNip) {
  EXPECT_TRUE(pl_nip_checksum_ok("2234567895"));
  EXPECT_FALSE(pl_nip_checksum_ok("2234567896"));
  EXPECT_FALSE(pl_nip_checksum_ok("223456789"));
  // Ten bytes long, so a length check alone would accept it; the dashes must cause the rejection.
  EXPECT_FALSE(pl_nip_checksum_ok("223-456-78"));
  // A weighted remainder of 10 fails whatever the last digit: d4 = 7 gives 3 * 7 = 21.
  for (char last = '0'; last <= '9'; ++last) EXPECT_FALSE(pl_nip_checksum_ok(std::string("000070000") + last));
}

TEST(CheckChars, YtunnusAndPersonalCode) {
  EXPECT_TRUE(ytunnus_checksum_ok("20774740"));
  EXPECT_FALSE(ytunnus_checksum_ok("20774741"));
  EXPECT_FALSE(ytunnus_checksum_ok("2077474"));
  const std::uint32_t ee[10] = {3, 6, 8, 0, 5, 2, 8, 0, 1, 0};
  EXPECT_EQ(personal_code_check_digit(ee), 9u);  // 36805280109
  // First sum 10 and second sum 10 give 0: 1*d0 + ... with d = 0000000 0 1 0? search one.
  bool found = false;
  // Puts the five decimal digits of n in d[5] to d[9], leaving the rest zero. The first hit is n =
  // 35: s1 = 9*3 + 5 = 32 and s2 = 2*3 + 3*5 = 21, both 10 modulo 11.
  for (std::uint32_t n = 0; n < 100000 && !found; ++n) {
    std::uint32_t d[10] = {};
    std::uint32_t v = n;
    for (int i = 9; i >= 5; --i, v /= 10) d[i] = v % 10;
    std::uint32_t s1 = 0, s2 = 0;
    const std::uint32_t w1[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, w2[10] = {3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
    for (int i = 0; i < 10; ++i) s1 += w1[i] * d[i], s2 += w2[i] * d[i];
    if (s1 % 11 == 10 && s2 % 11 == 10) {
      EXPECT_EQ(personal_code_check_digit(d), 0u);
      found = true;
    }
  }
  // Without this, a search that hit nothing would pass with the fallback to 0 untested.
  EXPECT_TRUE(found);
}

TEST(CheckChars, ChineseRicAndSpanishLetters) {
  EXPECT_EQ(ric_check_char("11010519491231002X"), 'X');
  EXPECT_EQ(ric_check_char("440524188001010014"), '4');
  EXPECT_FALSE(ric_check_char("1101051949123100AX").has_value());
  EXPECT_EQ(dni_check_letter(54362315), 'K');
  EXPECT_EQ(dni_check_letter(0), 'T');
  EXPECT_EQ(dni_check_letter(22), 'E');
  EXPECT_EQ(hetu_check_char(0), '0');
  EXPECT_EQ(hetu_check_char(16), 'H');  // G and I are skipped
  EXPECT_EQ(hetu_check_char(30), 'Y');
  // 31 is not wrapped round to '0', so callers must reduce modulo 31 first.
  EXPECT_FALSE(hetu_check_char(31).has_value());
}

TEST(CheckChars, GermanSocialInsuranceLetterValues) {
  EXPECT_EQ(svnr_check_digit("12010188M011"), 1u);
  // "A" counts 01 and "Z" 26: the two letter digits enter with weights 2 and 1.
  auto a = svnr_check_digit("00000000A000");
  auto z = svnr_check_digit("00000000Z000");
  // Stops the test here if either is empty, since the lines below dereference both.
  ASSERT_TRUE(a && z);
  EXPECT_EQ(*a, 1u);              // 0*2 + 1*1
  EXPECT_EQ(*z, (4 + 6) % 10u);   // 2*2 + 6*1
  EXPECT_FALSE(svnr_check_digit("0000000XA000").has_value());
}

TEST(CheckChars, IrishOldStyleAndTemplates) {
  EXPECT_TRUE(ie_old_style_check_ok("8D79739I"));
  EXPECT_FALSE(ie_old_style_check_ok("8D79739J"));
  EXPECT_TRUE(matches_digit_template("2893012345678", "28FF0BBBUUUUP"));
  // A digit in the template must match exactly: index 4 needs 0 but holds 1.
  EXPECT_FALSE(matches_digit_template("2893112345678", "28FF0BBBUUUUP"));
  EXPECT_FALSE(matches_digit_template("289301234567", "28FF0BBBUUUUP"));
  EXPECT_FALSE(matches_digit_template("28930123456X8", "28FF0BBBUUUUP"));
}

TEST(CheckChars, Mod11_10) {
  const std::uint32_t hr[10] = {3, 3, 3, 9, 2, 0, 0, 5, 9, 6};
  EXPECT_EQ(mod11_10_check_digit(hr), 1u);  // 33392005961
  const std::uint32_t de[8] = {1, 3, 6, 6, 9, 5, 9, 7};
  // The running product starts at 10 and ends at 5 after the last digit, giving 11 - 5 = 6.
  EXPECT_EQ(mod11_10_check_digit(de), 6u);  // 136695976
}

}  // namespace
