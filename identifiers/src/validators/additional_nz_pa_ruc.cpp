// The Panamanian RUC: three number groups, "DV" and a two-digit check value
// computed over a twenty-digit working string.
#include <algorithm>
#include <array>
#include <vector>

#include "../text.hpp"
#include "additional_nz.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

constexpr IdentifierError kMissingDv{K::InvalidFormat, "Panama RUC must include DV (dígito verificador)"};
constexpr IdentifierError kSegments{K::InvalidFormat, "Panama RUC must have 3–4 hyphen-separated segments"};
constexpr IdentifierError kUnrecognized{K::InvalidFormat, "Unrecognized Panama RUC format"};

// Old legal-entity codes (index = old code 10 to 49) and their replacement
// digits; codes outside the table stay as they are.
constexpr std::array<std::string_view, 40> kCrossReference = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "01",  // 10-19
    "02", "03", "04", "07", "08", "09", "02", "03", "04", "05",  // 20-29
    "06", "07", "08", "09", "01", "02", "03", "04", "05", "06",  // 30-39
    "07", "08", "09", "01", "02", "03", "04", "05", "06", "07",  // 40-49
};

// Adds leading zeros up to n characters; a longer group keeps its full length and is not cut.
std::string left_pad(std::string_view g, std::size_t n) {
  std::string out(g);
  if (out.size() < n) out.insert(0, n - out.size(), '0');
  return out;
}

}  // namespace

std::uint32_t panama_ruc_check_digit(std::string_view digits, bool skip_twelve) {
  // The sum is kept mod 11 as it grows, so a group of any length cannot
  // overflow it.
  std::uint32_t r = 0;
  std::size_t weight = 2;
  for (std::size_t i = digits.size(); i-- > 0;) {
    // Jumping from 11 to 13 also shifts the weights after it: the eleventh digit from the right
    // gets 13 and the next one 14.
    if (skip_twelve && weight == 12) weight = 13;
    r = (r + digit_at(digits, i) * static_cast<std::uint32_t>(weight % 11)) % 11;
    ++weight;
  }
  // Remainders 2 to 10 give 9 down to 1, while 0 and 1 both give 0, so the result is one decimal
  // digit.
  return r <= 1 ? 0 : 11 - r;
}

ValidationResult check_pa_ruc(std::string_view value) {
  // "DV:" may come from a caller that did not compact first.
  const std::string text = replace_all(value, "DV:", "DV");
  // base, check and the groups are views into text, which therefore has to outlive them; the
  // result is built as a separate string.
  std::size_t dv = text.rfind("DV");
  if (dv == std::string::npos) return std::unexpected(kMissingDv);
  std::string_view base = trim_white_space(std::string_view(text).substr(0, dv));
  while (base.ends_with('-')) base.remove_suffix(1);
  std::string_view check = trim_white_space(std::string_view(text).substr(dv + 2));
  if (check.size() != 2 || !all_ascii_digits(check)) return std::unexpected(kMissingDv);

  std::vector<std::string_view> groups;
  for (std::size_t pos = 0;;) {
    std::size_t hyphen = base.find('-', pos);
    groups.push_back(base.substr(pos, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - pos));
    if (hyphen == std::string_view::npos) break;
    pos = hyphen + 1;
    // Ends the loop early, so a value with many hyphens cannot grow the list without limit.
    if (groups.size() > 4) return std::unexpected(kSegments);
  }
  if (groups.size() < 3 || groups.size() > 4 || groups[0].empty() || groups[1].empty() || groups[2].empty())
    return std::unexpected(kSegments);
  if (groups.size() == 4) return std::unexpected(groups[3].empty() ? kSegments : kUnrecognized);
  const std::string_view g1 = groups[0], g2 = groups[1], g3 = groups[2];
  // From here on the groups are used as numbers, both for the check sums and for the table index,
  // so other characters must be gone.
  if (!all_ascii_digits(g1) || !all_ascii_digits(g2) || !all_ascii_digits(g3)) return std::unexpected(kUnrecognized);

  std::string work;
  bool cross_referenced = false;
  // The length of the first group chooses the layout. "1-184-921" has a one-digit group and gives
  // "00000005010018400921", whose check digits come out as 4 and 9.
  if (g1.size() < 3) {  // natural person
    if (g2.size() <= 3) work.append(4 - g2.size(), '0');
    work += "0000005" + left_pad(g1, 2) + "00" + left_pad(g2, 3) + left_pad(g3, 5);
  } else {  // legal entity
    work = left_pad(g1, 10) + left_pad(g2, 4) + left_pad(g3, 6);
    // Tests digits four and five of the padded first group, then reads digits six and seven as the
    // old code. Codes below 53 switch to the weights without 12 even when the table leaves them
    // unchanged.
    if (work.substr(3, 2) == "00" && number_at(work, 5, 2) < 53) {
      std::uint32_t code = number_at(work, 5, 2);
      if (code >= 10 && code <= 49) work.replace(5, 2, kCrossReference[code - 10]);
      cross_referenced = true;
    }
  }
  std::uint32_t d1 = panama_ruc_check_digit(work, cross_referenced);
  // The second digit is computed with the first one appended, so the order matters.
  // 2588017-1-831938 gives 2 from a remainder of 9, then 0 from a remainder of 0, which matches
  // DV20.
  std::uint32_t d2 = panama_ruc_check_digit(work + static_cast<char>('0' + d1), cross_referenced);
  if (check[0] != static_cast<char>('0' + d1) || check[1] != static_cast<char>('0' + d2))
    return std::unexpected(IdentifierError{K::InvalidChecksum, "Panama RUC dígito verificador does not match"});
  std::string out;
  // Keeps the groups as given, without the padding, and writes the marker in one fixed form, as in
  // "1-184-921 DV49".
  out.append(g1).append("-").append(g2).append("-").append(g3).append(" DV").append(check);
  return out;
}

}  // namespace vk::identifiers
