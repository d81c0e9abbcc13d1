// Samples of the legacy identifiers: change one digit of the record's first
// example at random, then search position by position for a symbol that makes
// the value valid again.
#include "../sample_random.hpp"
#include "../text.hpp"
#include "legacy.hpp"

namespace vk::identifiers {

namespace {

constexpr int kAttempts = 64;
constexpr std::string_view kSymbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

std::string generate_identifier_sample(std::string_view id, std::string_view example) {
  const std::string base = compact_legacy_identifier(id, example);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string w = base;
    std::vector<std::size_t> digits;
    for (std::size_t i = 0; i < w.size(); ++i)
      if (is_ascii_digit(w[i])) digits.push_back(i);
    if (digits.size() < 2) return base;
    // The last digit (usually the check digit) is never the one changed.
    std::size_t p = digits[draw_sample_bits() % (digits.size() - 1)];
    char r = static_cast<char>('0' + draw_sample_bits() % 10);
    if (w[p] == r) r = static_cast<char>('0' + (r - '0' + 1) % 10);
    w[p] = r;
    for (std::size_t q = 0; q < w.size(); ++q) {
      if (!is_ascii_alnum(w[q])) continue;
      char remembered = w[q];
      for (char s : kSymbols) {
        w[q] = s;
        if (is_valid_legacy_identifier(id, w)) return compact_legacy_identifier(id, w);
      }
      w[q] = remembered;
    }
  }
  return base;
}

}  // namespace vk::identifiers
