// Samples of the additional identifiers "ad.nrt" to "my.nric": an example in
// compact form with one to three digits changed until the value validates.
#include "../sample_random.hpp"
#include "additional_am_rules.hpp"

namespace vk::identifiers {

namespace {

constexpr int kAttempts = 2000;

}  // namespace

std::string generate_additional_identifier_sample(std::string_view id, std::span<const std::string_view> examples) {
  if (examples.empty()) return {};
  std::string_view example = examples[draw_sample_random(examples.size())];
  const std::string base = compact_additional_identifier(id, example);
  std::vector<std::size_t> digits;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (is_ascii_digit(base[i])) digits.push_back(i);
  if (digits.empty()) return base;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate = base;
    std::uint64_t changes = draw_sample_random(3) + 1;
    for (std::uint64_t k = 0; k < changes; ++k) {
      std::size_t p = digits[draw_sample_random(digits.size())];
      candidate[p] = static_cast<char>('0' + draw_sample_random(10));
    }
    if (candidate != base && validate_additional_identifier(id, candidate)) return candidate;
  }
  return base;
}

}  // namespace vk::identifiers
