// European company and tax numbers of the n-z family: Dutch KvK, Polish
// REGON, Serbian PIB, Russian INN, Swedish organisation and VAT numbers,
// Slovak IČO, Turkish VKN and Ukrainian EDRPOU.
#include "../text.hpp"
#include "additional_common.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

// A weighted sum mod 11 with 10 read as 0.
std::uint32_t mod11_ten_as_zero(std::uint32_t sum) {
  // A remainder of 10 does not fit into one check digit, so it is written as 0.
  std::uint32_t r = sum % 11;
  return r == 10 ? 0 : r;
}

}  // namespace

// Length and digits are the whole test, so any eight digits pass.
std::optional<IdentifierError> check_nl_kvk(std::string_view v) {
  return check_length_and_digits(v, {8}, "Dutch KvK number must be 8 digits",
                                 "Dutch KvK number must contain only digits");
}

std::optional<IdentifierError> check_pl_regon(std::string_view v) {
  if (auto e = check_length_and_digits(v, {9, 14}, "REGON must be 9 or 14 digits", "REGON must contain only digits"))
    return e;
  // A fourteen-digit local unit number starts with its company's nine digits.
  if (mod11_ten_as_zero(weighted_digit_sum(v, {8, 9, 2, 3, 4, 5, 6, 7})) != digit_at(v, 8))
    return IdentifierError{K::InvalidChecksum, "REGON check digit does not match"};
  // The second check runs over the first thirteen digits, the company's own check digit included.
  // Its weight 0 ignores the fifth digit, which only the first check covers. Both must match in a
  // fourteen-digit number.
  if (v.size() == 14 &&
      mod11_ten_as_zero(weighted_digit_sum(v, {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8})) != digit_at(v, 13))
    return IdentifierError{K::InvalidChecksum, "REGON local unit check digit mismatch"};
  return std::nullopt;
}

std::optional<IdentifierError> check_rs_pib(std::string_view v) {
  if (auto e = check_length_and_digits(v, {9}, "PIB must be exactly 9 digits", "PIB must contain only digits"))
    return e;
  // ISO 7064 MOD 11,10.
  std::uint32_t p = 10;
  // Reading 0 as 10 keeps p between 1 and 10; with s at 0, p would drop to 0. For 10000000, p runs
  // through 2, 4, 8, 5, 10, 9, 7 and 3.
  for (std::size_t i = 0; i < 8; ++i) {
    std::uint32_t s = (p + digit_at(v, i)) % 10;
    if (s == 0) s = 10;
    p = (2 * s) % 11;
  }
  // The final p of 3 from 10000000 gives the check digit 8, so 100000008 is valid. A p of 1 gives
  // 10, which is written as 0.
  if ((11 - p) % 10 != digit_at(v, 8)) return IdentifierError{K::InvalidChecksum, "PIB check digit mismatch"};
  return std::nullopt;
}

std::optional<IdentifierError> check_ru_inn(std::string_view v) {
  if (auto e = check_length_and_digits(v, {10, 12}, "INN must be 10 or 12 digits", "INN must contain only digits"))
    return e;
  // A remainder of 10 becomes 0. For the ten-digit form, 123456789 sums to 279, remainder 4, so
  // 1234567894 is valid.
  auto digit = [](std::uint32_t sum) { return sum % 11 % 10; };
  bool ok;
  if (v.size() == 10) {
    ok = digit(weighted_digit_sum(v, {2, 4, 10, 3, 5, 9, 4, 6, 8})) == digit_at(v, 9);
  } else {
    // The twelve-digit form ends in two check digits. The second sum covers eleven digits, the
    // first check digit among them, and both must match.
    ok = digit(weighted_digit_sum(v, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8})) == digit_at(v, 10) &&
         digit(weighted_digit_sum(v, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8})) == digit_at(v, 11);
  }
  if (!ok) return IdentifierError{K::InvalidChecksum, "INN check digit mismatch"};
  return std::nullopt;
}

std::optional<IdentifierError> check_se_orgnr(std::string_view v) {
  if (auto e = check_length_and_digits(v, {10}, "Swedish Organisationsnummer must be 10 digits",
                                       "Swedish Organisationsnummer must contain only digits"))
    return e;
  // The tenth digit is the Luhn check digit, so the test takes the whole text.
  if (!luhn_valid(v))
    return IdentifierError{K::InvalidChecksum, "Swedish Organisationsnummer Luhn check failed"};
  return std::nullopt;
}

std::optional<IdentifierError> check_se_vat(std::string_view v) {
  if (auto e = check_length_and_digits(v, {12}, "Swedish VAT number must be 12 digits",
                                       "Swedish VAT number must contain only digits"))
    return e;
  // The compaction has already dropped a leading "SE", so twelve digits are left, the last two of
  // them fixed.
  if (!v.ends_with("01")) return IdentifierError{K::InvalidComponent, "Swedish VAT number must end with 01"};
  // Only the first ten digits belong to the Luhn sum, the same test as in check_se_orgnr; the
  // closing 01 stays out of it.
  if (!luhn_valid(v.substr(0, 10)))
    return IdentifierError{K::InvalidChecksum, "Swedish VAT number Luhn check failed"};
  return std::nullopt;
}

std::optional<IdentifierError> check_sk_ico(std::string_view v) {
  if (auto e = check_length_and_digits(v, {8}, "IČO must be exactly 8 digits", "IČO must contain only digits"))
    return e;
  std::uint32_t r = weighted_digit_sum(v, {8, 7, 6, 5, 4, 3, 2}) % 11;
  // The plain 11 - r would give 11 for a remainder of 0 and 10 for 1; these are written as 1 and
  // 0. 1234567 sums to 112, remainder 2, so the check digit is 9.
  std::uint32_t check = r == 0 ? 1 : r == 1 ? 0 : 11 - r;
  if (check != digit_at(v, 7)) return IdentifierError{K::InvalidChecksum, "IČO check digit does not match"};
  return std::nullopt;
}

std::optional<IdentifierError> check_tr_vkn(std::string_view v) {
  if (auto e = check_length_and_digits(v, {10}, "VKN must be 10 digits", "VKN must contain only digits")) return e;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < 9; ++i) {
    // Each digit is raised by its distance from the check digit, 9 for the first down to 1 for the
    // ninth, and only the last decimal digit is kept.
    std::uint32_t t = (digit_at(v, i) + 9 - i) % 10;
    // A zero adds nothing. Without this skip it would count as 9 below, where a remainder of 0
    // stands for a t of 9.
    if (t == 0) continue;
    // The shift multiplies t by a power of two, from 512 for the first digit down to 2. A first
    // digit 3 gives t = 2, then 1024, and 1024 mod 9 adds 7.
    std::uint32_t value = (t << (9 - i)) % 9;
    sum += value == 0 ? 9 : value;
  }
  // The outer mod 10 turns the 10 of a sum ending in 0 into the digit 0.
  if ((10 - sum % 10) % 10 != digit_at(v, 9)) return IdentifierError{K::InvalidChecksum, "VKN check digit mismatch"};
  return std::nullopt;
}

std::optional<IdentifierError> check_ua_edrpou(std::string_view v) {
  if (auto e = check_length_and_digits(v, {8}, "EDRPOU must be exactly 8 digits", "EDRPOU must contain only digits"))
    return e;
  // Numbers from 30000000 to 59999999 use their own order of weights, in both rounds.
  const bool middle_range = digit_at(v, 0) >= 3 && digit_at(v, 0) <= 5;
  std::uint32_t c = (middle_range ? weighted_digit_sum(v, {7, 1, 2, 3, 4, 5, 6})
                                  : weighted_digit_sum(v, {1, 2, 3, 4, 5, 6, 7})) %
                    11;
  // A remainder of 10 is no digit, so a second round runs with every weight raised by 2, and a
  // second 10 counts as 0. 3000000 gives 21, remainder 10, then 27, remainder 5, so 30000005 is
  // valid.
  if (c == 10) {
    c = (middle_range ? weighted_digit_sum(v, {9, 3, 4, 5, 6, 7, 8}) : weighted_digit_sum(v, {3, 4, 5, 6, 7, 8, 9})) % 11;
    if (c == 10) c = 0;
  }
  if (c != digit_at(v, 7)) return IdentifierError{K::InvalidChecksum, "EDRPOU check digit mismatch"};
  return std::nullopt;
}

}  // namespace vk::identifiers
