// Address extension: a deny-list address (a city, a district) grows over the
// district number or Roman numeral after it, a dash and a district name, a
// following capitalised word, and the postal code before it.
#include <array>

#include <vk/core/deny_list.hpp>
#include <vk/text/saturating.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

// XXX down to II without V, longer numerals before their prefixes.
constexpr std::array<std::string_view, 28> kRomanNumerals = {
    "XXX", "XXIX", "XXVIII", "XXVII", "XXVI", "XXV", "XXIV", "XXIII", "XXII", "XXI", "XX", "XIX", "XVIII", "XVII",
    "XVI", "XV",   "XIV",    "XIII",  "XII",  "XI",  "X",    "IX",    "VIII", "VII", "VI", "IV",  "III",   "II"};

constexpr std::uint32_t kFirstNameLookBack = 64;
constexpr std::uint32_t kPostalLookBack = 10;

std::expected<void, CoreError> check_offset(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
  if (!vk::unicode::is_char_boundary(text, offset))
    return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
  return {};
}

// The word before the finding names a first name ("Jan Praha IV"): then a
// Roman numeral after it is more likely part of a name than a district.
bool first_name_before(std::string_view text, std::uint32_t start, const CoreDenyListFilterData& f) {
  const std::size_t a = vk::text::char_start(text, start > kFirstNameLookBack ? start - kFirstNameLookBack : 0);
  std::string_view w = trim_end_space(text.substr(a, start - a));
  while (w.size() >= 2 && w.back() == '.') {
    const auto letter = char_before(w, w.size() - 1);
    if (!is_upper_letter(letter.cp)) break;
    w.remove_suffix(1 + letter.len);
    w = trim_end_space(w);
  }
  std::size_t from = w.size();
  while (from > 0) {
    const auto d = char_before(w, from);
    if (is_space(d.cp)) break;
    from -= d.len;
  }
  const std::string_view word = w.substr(from);
  return !word.empty() && ordered_contains(f.first_names, lower(word));
}

bool is_postal_trailer(char32_t c) noexcept {
  return is_space(c) || c == '-' || c == 0x2011 || c == 0x2013 || c == 0x2014;
}

bool ascii_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Step C: the offset of a postal code that ends the ten bytes before `start`.
std::optional<std::uint32_t> postal_code_start(std::string_view text, std::uint32_t start) {
  const std::size_t a = vk::text::char_start(text, start > kPostalLookBack ? start - kPostalLookBack : 0);
  std::string_view w = trim_end_space(text.substr(a, start - a));
  while (!w.empty()) {
    const auto d = char_before(w, w.size());
    if (!is_postal_trailer(d.cp)) break;
    w.remove_suffix(d.len);
  }
  if (w.size() >= 5 && ascii_digits(w.substr(w.size() - 5)))
    return static_cast<std::uint32_t>(a + w.size() - 5);
  if (char_count(w) > 5 && w.size() >= 6) {
    const std::string_view tail = w.substr(w.size() - 6);
    if (ascii_digits(tail.substr(0, 3)) && tail[3] == ' ' && ascii_digits(tail.substr(4)))
      return static_cast<std::uint32_t>(a + w.size() - 6);
  }
  return std::nullopt;
}

// "Vinohrady": an upper-case letter, a lower-case letter and the lower-case
// letters after them; its byte length.
std::optional<std::size_t> capitalised_word_length(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  const auto upper = char_at(rest, 0);
  if (!is_upper_letter(upper.cp) || upper.len >= rest.size()) return std::nullopt;
  const auto second = char_at(rest, upper.len);
  if (!is_lower_letter(second.cp)) return std::nullopt;
  const std::size_t p = upper.len + second.len;
  return p + lowercase_run_length(rest.substr(p));
}

// Step B: " - Vinohrady" after the end; its byte length.
std::optional<std::uint32_t> district_suffix_length(std::string_view rest) {
  std::size_t p = 0;
  while (p < rest.size() && p < 4 && (rest[p] == ' ' || rest[p] == '\t')) ++p;
  if (p == 0 || p >= rest.size()) return std::nullopt;
  const auto dash = char_at(rest, p);
  if (dash.cp != '-' && dash.cp != 0x2013) return std::nullopt;
  p += dash.len;
  while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
  const auto word = capitalised_word_length(rest.substr(p));
  if (!word) return std::nullopt;
  return static_cast<std::uint32_t>(p + *word);
}

// Step D: one to four inline white-space characters and a capitalised word.
std::optional<std::pair<std::size_t, std::string_view>> trailing_word(std::string_view rest) {
  std::size_t p = 0;
  int spaces = 0;
  while (p < rest.size() && spaces < 4) {
    const auto d = char_at(rest, p);
    if (!is_space(d.cp)) break;
    if (is_line_break(d.cp)) return std::nullopt;
    p += d.len;
    ++spaces;
  }
  if (spaces == 0 || p >= rest.size()) return std::nullopt;
  const auto word = capitalised_word_length(rest.substr(p));
  if (!word) return std::nullopt;
  return std::pair{p + *word, rest.substr(p, *word)};
}

}  // namespace

std::optional<std::uint32_t> numeral_suffix_length(std::string_view rest, bool allow_roman) {
  if (rest.empty() || rest[0] != ' ') return std::nullopt;
  std::size_t k = 0;
  while (1 + k < rest.size() && rest[1 + k] >= '0' && rest[1 + k] <= '9') ++k;
  if (k < 1 || k > 2) {
    if (!allow_roman) return std::nullopt;
    k = 0;
    for (std::string_view numeral : kRomanNumerals) {
      if (rest.substr(1).starts_with(numeral)) {
        k = numeral.size();
        break;
      }
    }
    if (k == 0) return std::nullopt;
  }
  const std::size_t after = 1 + k;
  if (after < rest.size()) {
    const auto d = char_at(rest, after);
    const bool accepted = is_space(d.cp) || d.cp == '"' || d.cp == ')' || d.cp == ',' || d.cp == '.' || d.cp == ';';
    if (!accepted) return std::nullopt;
  }
  return static_cast<std::uint32_t>(after);
}

std::uint32_t lowercase_run_length(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const auto d = char_at(text, p);
    if (!is_lower_letter(d.cp)) break;
    p += d.len;
  }
  return static_cast<std::uint32_t>(p);
}

std::expected<void, CoreError> extend_deny_list_addresses(Findings& findings, std::string_view text,
                                                          const CoreDenyListData& data) {
  const CoreDenyListFilterData* filters = data.filters ? &*data.filters : nullptr;
  for (Finding& f : findings) {
    if (f.label != "address" || f.source_detail == SourceDetail::CustomDenyList) continue;
    const std::uint32_t old_start = f.start;
    const std::uint32_t old_end = f.end;
    // A: number or Roman numeral.
    if (auto ok = check_offset(text, f.end); !ok) return ok;
    if (auto n = numeral_suffix_length(text.substr(f.end), false)) {
      f.end = vk::text::saturating_add(f.end, *n);
    } else if (auto roman = numeral_suffix_length(text.substr(f.end), true)) {
      if (filters == nullptr || !first_name_before(text, f.start, *filters)) f.end = vk::text::saturating_add(f.end, *roman);
    }
    // B: dash and district name.
    if (auto ok = check_offset(text, f.end); !ok) return ok;
    if (auto n = district_suffix_length(text.substr(f.end))) {
      const std::uint32_t end = vk::text::saturating_add(f.end, *n);
      if (vk::unicode::is_char_boundary(text, end)) f.end = end;
    }
    // C: postal code before.
    if (auto postal = postal_code_start(text, f.start)) f.start = *postal;
    // D: capitalised word after.
    if (filters != nullptr) {
      if (auto ok = check_offset(text, f.end); !ok) return ok;
      if (auto word = trailing_word(text.substr(f.end))) {
        const bool excluded = !filters->trailing_address_word_exclusions.empty() &&
                              ordered_contains(filters->trailing_address_word_exclusions, lower(word->second));
        if (!excluded) f.end = vk::text::saturating_add(f.end, word->first);
      }
    }
    if (f.start != old_start || f.end != old_end) {
      auto sliced = slice_checked_span(text, f.start, f.end);
      if (!sliced) return std::unexpected(sliced.error());
      f.text = std::move(*sliced);
    }
  }
  return {};
}

}  // namespace vk::core
