// Check-character computations shared by several legacy identifiers.
#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

// Computes check characters from weighted sums, remainders and fixed lookup strings. Input arrives
// as text or as digit values, and the result is either a yes or no or the expected character,
// which the caller compares itself. The routines share no state and need no order among them.
// Those returning an optional give no value when the input cannot yield a check character.
bool pl_nip_checksum_ok(std::string_view value) {
  if (value.size() != 10 || !all_ascii_digits(value)) return false;
  static constexpr std::uint32_t kWeights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 9; ++i) sum += kWeights[i] * static_cast<std::uint32_t>(value[i] - '0');
  std::uint32_t r = sum % 11;
  // Remainder 10 fits no single digit, so such numbers are invalid. For 1234563218 the sum is 118,
  // 118 % 11 is 8, and the last digit agrees.
  return r != 10 && static_cast<std::uint32_t>(value[9] - '0') == r;
}

bool ytunnus_checksum_ok(std::string_view value) {
  auto d = identifier_digits(value);
  if (d.size() != 8) return false;
  static constexpr std::uint32_t kWeights[8] = {7, 9, 10, 5, 8, 4, 2, 1};
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 8; ++i) sum += kWeights[i] * d[i];
  // The check digit has weight 1 and must lift the sum to a multiple of 11: 1234567 gives 153, so
  // it needs a 1.
  return sum % 11 == 0;
}

std::uint32_t personal_code_check_digit(std::span<const std::uint32_t, 10> d) {
  static constexpr std::uint32_t kFirst[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1};
  static constexpr std::uint32_t kSecond[10] = {3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < 10; ++i) s += kFirst[i] * d[i];
  // The second weights are used only when the first remainder is 10, which one digit cannot show.
  if (s % 11 != 10) return s % 11;
  s = 0;
  for (std::size_t i = 0; i < 10; ++i) s += kSecond[i] * d[i];
  return s % 11 == 10 ? 0 : s % 11;
}

std::optional<char> ric_check_char(std::string_view c) {
  static constexpr std::uint32_t kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  if (c.size() < 17) return std::nullopt;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 17; ++i) {
    if (!is_ascii_digit(c[i])) return std::nullopt;
    sum += kWeights[i] * static_cast<std::uint32_t>(c[i] - '0');
  }
  // The remainder is an index, not the digit itself: 0 gives '1', 1 gives '0' and 2 gives 'X'.
  return "10X98765432"[sum % 11];
}

char dni_check_letter(std::uint32_t n) { return "TRWAGMYFPDXBNJZSQVHLCKE"[n % 23]; }

std::optional<char> hetu_check_char(std::uint32_t r) {
  static constexpr std::string_view kChars = "0123456789ABCDEFHJKLMNPRSTUVWXY";
  if (r >= kChars.size()) return std::nullopt;
  return kChars[r];
}

std::optional<std::uint32_t> svnr_check_digit(std::string_view c) {
  if (c.size() < 12) return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10})
    if (!is_ascii_digit(c[i])) return std::nullopt;
  std::uint32_t letter = static_cast<unsigned char>(c[8]);
  // The letter's alphabet position fills two digit slots, so 'M' becomes 1 and 3.
  letter = letter < 65 ? 1 : letter - 64;
  std::uint32_t values[12] = {};
  for (std::size_t i = 0; i < 8; ++i) values[i] = static_cast<std::uint32_t>(c[i] - '0');
  values[8] = letter / 10 % 10;
  values[9] = letter % 10;
  values[10] = static_cast<std::uint32_t>(c[9] - '0');
  values[11] = static_cast<std::uint32_t>(c[10] - '0');
  static constexpr std::uint32_t kWeights[12] = {2, 1, 2, 5, 7, 1, 2, 1, 2, 1, 2, 1};
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    std::uint32_t p = values[i] * kWeights[i];
    // Adds the digits of each product: 9 * 7 = 63 counts 9.
    total += p / 10 + p % 10;
  }
  return total % 10;
}

bool ie_old_style_check_ok(std::string_view c) {
  if (c.size() < 8) return false;
  auto digit = [&](std::size_t i) -> std::uint32_t {
    return is_ascii_digit(c[i]) ? static_cast<std::uint32_t>(c[i] - '0') : 0;
  };
  // The first digit moves to the end with weight 2, and the second character takes no part.
  const std::uint32_t seven[7] = {0, digit(2), digit(3), digit(4), digit(5), digit(6), digit(0)};
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 7; ++i) sum += (8 - static_cast<std::uint32_t>(i)) * seven[i];
  return "WABCDEFGHIJKLMNOPQRSTUV"[sum % 23] == c[7];
}

bool matches_digit_template(std::string_view value, std::string_view tpl) {
  if (value.size() != tpl.size()) return false;
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    // A digit in the template must match exactly; any other character accepts any digit.
    if (is_ascii_digit(tpl[i]) ? value[i] != tpl[i] : !is_ascii_digit(value[i])) return false;
  }
  return true;
}

std::uint32_t mod11_10_check_digit(std::span<const std::uint32_t> digits) {
  std::uint32_t product = 10;
  for (std::uint32_t d : digits) {
    std::uint32_t sum = (d + product) % 10;
    // Using 10 for 0 keeps the product between 1 and 10, never 0.
    if (sum == 0) sum = 10;
    product = (2 * sum) % 11;
  }
  return (11 - product) % 10;
}

}  // namespace vk::identifiers
