/*
 * Judges findings labelled as addresses in two stages that judge calls in turn.
 * address_section_rule drops section numbers that look like addresses, and its Pass lets the later
 * checks go on to address_rules, which settles on Keep or Drop. There the first rule that applies
 * decides, so the order of the blocks is part of the result. Digits count strongly for an address;
 * without them the outcome rests on vocabulary, length and how the finding was made.
 */
#include <vk/text/letters.hpp>

#include "char_classes.hpp"
#include "rules.hpp"

namespace vk::core::fp {
namespace {

// True for an empty text too, so the caller tests for that first.
bool only_digits_and_dots(std::string_view text) noexcept {
  return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

char fold_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_folded(std::string_view text, std::size_t at, std::string_view term) noexcept {
  if (at + term.size() > text.size()) return false;
  for (std::size_t i = 0; i < term.size(); ++i)
    if (fold_ascii(text[at + i]) != fold_ascii(term[i])) return false;
  return true;
}

// First ASCII case-insensitive occurrence of `term` in `text` that stands as
// a phrase (the boundaries of contains_bounded_phrase).
std::optional<std::size_t> find_bounded_folded(std::string_view text, std::string_view term) noexcept {
  for (std::size_t at = 0; at + term.size() <= text.size(); ++at) {
    // Offsets inside a multi-byte character are skipped, so the boundary tests read whole
    // characters.
    if (!is_char_boundary(text, static_cast<std::uint32_t>(at)) || !equal_ascii_folded(text, at, term)) continue;
    const std::size_t after = at + term.size();
    // The two sides differ: a full stop or slash may follow the term but not precede it.
    const bool left = at == 0 || [&] {
      const char32_t cp = char_before(text, at).cp;
      return is_space(cp) || cp == '(' || cp == ',' || cp == '[';
    }();
    const bool right = after >= text.size() || [&] {
      const char32_t cp = char_at(text, after).cp;
      return is_space(cp) || cp == ')' || cp == ',' || cp == '.' || cp == '/' || cp == ']';
    }();
    if (left && right) return at;
  }
  return std::nullopt;
}

// A9: long digit-free addresses need street vocabulary or a postal code.
Verdict street_or_postal_code(std::string_view trimmed, bool street) {
  if (street || pattern_matches(postal_code_pattern(), trimmed)) return Verdict::Keep;
  return Verdict::Drop;
}

}  // namespace

std::expected<Verdict, CoreError> address_section_rule(const Finding& finding, std::string_view trimmed,
                                                       FilterContext& context) {
  constexpr std::string_view kSection = "\u00a7";
  // A text that opens with the section sign is settled here: "§ 12.3" is dropped, while "§ 12 Main
  // Street" and a bare sign pass.
  if (trimmed.starts_with(kSection)) {
    const std::string_view rest = trim_space(trimmed.substr(kSection.size()));
    return !rest.empty() && only_digits_and_dots(rest) ? Verdict::Drop : Verdict::Pass;
  }
  if (!is_section_number(trimmed)) return Verdict::Pass;
  // Closing full stops go first so that only an inner one marks a nested number: "4.2." becomes
  // "4.2" and is dropped, "12." becomes "12" and goes on.
  std::string_view without_dots = trimmed;
  while (!without_dots.empty() && without_dots.back() == '.') without_dots.remove_suffix(1);
  if (without_dots.find('.') != std::string_view::npos) return Verdict::Drop;
  if (!trimmed.ends_with('.')) return Verdict::Pass;
  // A number such as "12." is dropped only where it opens its line as a section number. The lookup
  // comes last because the first one may have to index the lines of the whole text.
  auto line = context.line_of(finding.start, finding.end);
  if (!line) return std::unexpected(line.error());
  if (!*line) return Verdict::Pass;
  if (trim_space((*line)->before).empty() && starts_with_section_number((*line)->line)) return Verdict::Drop;
  return Verdict::Pass;
}

Verdict address_rules(const Finding& finding, std::string_view trimmed, const FilterContext& context) {
  const FilterSets* sets = context.sets;
  const bool trigger = finding.source == FindingSource::Trigger;
  LowercaseForm lower(trimmed);

  if (sets != nullptr) {  // A2: "Signed at London on"
    for (const auto& guard : sets->signing_place_guards) {
      for (const std::string& prefix : guard.prefix_phrases) {
        // Empty phrases are skipped because they would match every text. A drop needs a prefix and
        // a suffix from the same guard.
        if (prefix.empty() || !lower.starts_with(prefix)) continue;
        for (const std::string& suffix : guard.suffix_phrases) {
          if (!suffix.empty() && lower.ends_with(suffix)) return Verdict::Drop;
        }
      }
    }
    if (finding.source == FindingSource::DenyList && last_word_in_set(finding, sets->address_trailing_nouns)) {
      return Verdict::Drop;  // A3
    }
  }
  const bool digits = has_ascii_digit(trimmed);
  if (!digits) {  // A4: names of laws
    if (lower.contains("street") &&
        (lower.contains(" reform") || lower.contains(" protection act") || lower.contains(" act "))) {
      return Verdict::Drop;
    }
  }
  // Without vocabulary, a trigger finding stands or falls by its digits, and other findings by
  // digits, length or postal code.
  if (sets == nullptr) {
    if (trigger) return digits ? Verdict::Keep : Verdict::Drop;
    if (digits || count_chars(trimmed) <= 40) return Verdict::Keep;
    return street_or_postal_code(trimmed, false);
  }

  // This stands before the trigger branch, which would drop a digit-free text that holds no street
  // phrase.
  for (const std::string& prefix : sets->address_jurisdiction_prefixes) {  // A5
    if (prefix.size() >= lower.bytes().size() || !lower.starts_with(prefix)) continue;
    // The rest is cut from the lowercase bytes, not from trimmed, because lowercasing can change
    // the length and shift the offsets. White space must come next, so a prefix that ends inside a
    // longer word does not count.
    const std::string_view after = lower.bytes().substr(prefix.size());
    if (is_space(char_at(after, 0).cp) && any_char(after, vk::text::is_alphabetic_letter)) return Verdict::Keep;
  }
  // The street vocabulary test reads every street type and address term:
  // taken only on the paths that ask for it.
  if (trigger) {
    if (digits) return Verdict::Keep;  // A6
    for (const std::string& term : sets->ambiguous_street_type_terms) {
      if (term.empty()) continue;
      const auto at = find_bounded_folded(trimmed, term);
      if (!at) continue;
      const std::string_view after = trimmed.substr(*at + term.size());
      const std::string_view next = trim_start_space(after);
      // White space and then a capital suggest the term is part of a name. If "court" were a term,
      // "Court Road" would move on to the next term, while "court ruled" would be tested further.
      if (next.size() < after.size() && !next.empty() && is_upper_letter(char_at(next, 0).cp)) continue;
      // The text is tested again with this occurrence taken out: if no street phrase is left, the
      // ambiguous term was the only support and the finding is dropped.
      std::string without(trimmed.substr(0, *at));
      without += ' ';
      without += after;
      if (!contains_street_phrase(without, *sets)) return Verdict::Drop;
    }
    return contains_street_phrase(trimmed, *sets) ? Verdict::Keep : Verdict::Drop;  // A7
  }
  // The limit counts characters, not bytes, so accented text gets the same allowance: 40
  // characters are kept, 41 need a street phrase or postal code.
  if (digits || count_chars(trimmed) <= 40) return Verdict::Keep;  // A8
  return street_or_postal_code(trimmed, contains_street_phrase(trimmed, *sets));
}

}  // namespace vk::core::fp
