// IBAN (ISO 13616): national lengths, national BBAN layouts and the
// MOD 97-10 check.
#include <algorithm>
#include <array>
#include <map>

#include "core_ops.hpp"
#include "iban_tables.hpp"
#include "sample_random.hpp"
#include "text.hpp"
#include "vk/search/regex.hpp"

namespace vk::identifiers {

namespace {

using K = IdentifierErrorKind;

// Binary search, so it relies on the table being ascending by code. A null result means the
// country is not listed, which validate_iban takes as having no length rule, not as an error.
const IbanCountry* find_iban_country(std::string_view code) {
  auto table = iban_countries();
  auto it = std::lower_bound(table.begin(), table.end(), code,
                             [](const IbanCountry& c, std::string_view k) { return c.code < k; });
  if (it == table.end() || it->code != code) return nullptr;
  return &*it;
}

}  // namespace

const std::map<std::string_view, regex::Regex>& iban_bban_patterns() {
  static const std::map<std::string_view, regex::Regex> patterns = [] {
    std::map<std::string_view, regex::Regex> out;
    for (const IbanCountry& c : iban_countries()) {
      // A country skipped here has no map entry, and validate_iban then makes no layout check for
      // it.
      if (c.bban_pattern.empty()) continue;
      auto compiled = regex::Regex::compile(c.bban_pattern);
      if (compiled) out.emplace(c.code, std::move(*compiled));  // a pattern that fails to compile is left out
    }
    return out;
  }();
  return patterns;
}

std::string compact_iban(std::string_view value) { return to_upper(clean_identifier(value, kSepDash)); }

std::string format_iban(std::string_view value) {
  // CharCursor keeps only a view, so the compacted text needs a name that outlives it. A text of
  // 22 characters gives five groups of four and one of two.
  std::string v = compact_iban(value);
  CharCursor cur(v);
  std::string out;
  for (std::string group = cur.take_chars(4); !group.empty(); group = cur.take_chars(4)) {
    if (!out.empty()) out.push_back(' ');
    out += group;
  }
  return out;
}

ValidationResult validate_iban(std::string_view value) {
  std::string v = compact_iban(value);
  // Five is country code, check digits and at least one BBAN character; the indexing and substr
  // calls below rely on it.
  if (v.size() < 5) return std::unexpected(IdentifierError{K::InvalidLength, "IBAN is too short"});
  if (!std::all_of(v.begin(), v.end(), [](char c) { return is_ascii_alnum(c); }))
    return std::unexpected(IdentifierError{K::InvalidFormat, "IBAN must contain only letters and digits"});
  if (!is_ascii_upper(v[0]) || !is_ascii_upper(v[1]))
    return std::unexpected(IdentifierError{K::InvalidComponent, "IBAN must start with a 2-letter country code"});
  std::string_view country = std::string_view(v).substr(0, 2);
  std::string_view bban = std::string_view(v).substr(4);
  // An unlisted country passes here and is judged by its checksum alone.
  if (const IbanCountry* c = find_iban_country(country); c && v.size() != c->length)
    return std::unexpected(IdentifierError{K::InvalidLength, "IBAN has an invalid country-specific length"});
  const auto& patterns = iban_bban_patterns();
  if (auto it = patterns.find(country); it != patterns.end() && !it->second.is_match(regex::Input(bban)))
    return std::unexpected(IdentifierError{K::InvalidFormat, "IBAN BBAN format is invalid for its country"});
  // The check runs over BBAN, country code, then check digits, and a correct IBAN leaves remainder
  // 1.
  std::string rearranged = std::string(bban) + std::string(country) + v.substr(2, 2);
  if (mod97_remainder(rearranged) != 1u)
    return std::unexpected(IdentifierError{K::InvalidChecksum, "IBAN check digits are incorrect"});
  return v;
}

std::string generate_iban() {
  struct Choice {
    std::string_view country;
    std::size_t digits;
  };
  static constexpr std::array<Choice, 3> kChoices = {{{"CZ", 20}, {"DE", 18}, {"SK", 20}}};
  const Choice& c = kChoices[draw_sample_random(kChoices.size())];
  std::string b = random_digit_string(c.digits);
  // With 00 as the check digits the remainder is r; adding 98 - r brings it to 98, which is 1
  // modulo 97. As r lies in 0 to 96, the check is 2 to 98 and fits two digits: r = 90 gives 08.
  std::uint32_t r = *mod97_remainder(b + std::string(c.country) + "00");
  std::uint32_t check = 98 - r;
  std::string out(c.country);
  out.push_back(static_cast<char>('0' + check / 10));
  out.push_back(static_cast<char>('0' + check % 10));
  return out + b;
}

}  // namespace vk::identifiers
