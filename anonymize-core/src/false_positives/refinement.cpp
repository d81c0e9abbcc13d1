#include <algorithm>
#include <limits>
#include <optional>

#include <vk/core/false_positives.hpp>
#include <vk/core/span_text.hpp>
#include <vk/errors/debug_check.hpp>
#include <vk/text/letters.hpp>

#include "char_classes.hpp"
#include "rules.hpp"

namespace vk::core {
namespace {

using fp::char_at;
using fp::char_before;

constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

std::size_t leading_space_bytes(std::string_view text) noexcept {
  return text.size() - fp::trim_start_space(text).size();
}

bool starts_with_digit_or_upper(std::string_view text) noexcept {
  if (text.empty()) return false;
  const char32_t cp = char_at(text, 0).cp;
  return fp::is_ascii_digit(cp) || fp::is_upper_letter(cp);
}

bool starts_with_upper(std::string_view text) noexcept {
  return !text.empty() && fp::is_upper_letter(char_at(text, 0).cp);
}

// Moves `a` past a leading generic role word of an address ("Landlord 12
// Main Street"), when what follows looks like the address itself.
std::size_t skip_leading_role(std::string_view t, std::size_t a, const FilterWordLookup& lists) {
  const FilterSets& sets = lists.sets();
  const std::string_view from_a = t.substr(a);
  const auto word = leading_letter_run(from_a);
  if (!word || !lists.contains_lowercase(FilterWords::kGenericRole, *word)) return a;
  const std::size_t space = leading_space_bytes(from_a.substr(word->size()));
  if (space == 0) return a;
  const std::string_view rest = from_a.substr(word->size() + space);
  if (rest.empty()) return a;
  if (starts_with_digit_or_upper(rest) || contains_street_phrase(rest, sets)) return a + word->size() + space;
  return a;
}

// The end of an address at a sentence-ending full stop, or `b` unchanged.
std::size_t cut_at_sentence_end(std::string_view t, std::size_t a, std::size_t b, const FilterSets& sets,
                                const OrderedWordSet* place_words) {
  const std::string_view from_a = t.substr(a);
  // Each test below looks at the text around one full stop only, so that a
  // long address list merged into one finding costs its length, not its
  // length times its full stops.
  // A byte loop: find_first_of searches its set once per byte.
  const std::size_t first_digit = static_cast<std::size_t>(
      std::ranges::find_if(from_a, [](char c) { return fp::is_ascii_digit(static_cast<unsigned char>(c)); }) -
      from_a.begin());
  std::optional<StreetPhraseSuffixes> streets;  // built for the first rest that needs it
  auto continues = [&](std::string_view rest) {
    if (rest.size() < 5) return true;
    if (!streets) streets.emplace(from_a, sets);
    const bool street = streets->contains_from(static_cast<std::size_t>(rest.data() - from_a.data()));
    return is_address_continuation(rest, sets, place_words, street);
  };
  for (std::size_t p = from_a.find('.'); p != std::string_view::npos; p = from_a.find('.', p + 1)) {
    if (first_digit >= p) continue;
    const std::string_view head = from_a.substr(0, p);
    const std::string_view rest = fp::trim_start_space(from_a.substr(p + 1));
    // Only a rest that opens with a capital can end the address; whether it
    // continues the address matters for no other rest.
    if (!starts_with_upper(rest) || continues(rest)) continue;
    if (ends_with_street_type(from_a.substr(0, p + 1), sets)) return a + p + 1;
    const std::string_view trimmed_head = fp::trim_end_space(head);
    if (ends_with_street_type(trimmed_head, sets)) continue;
    return a + trimmed_head.size();
  }
  return b;
}

bool is_trailing_debris(char32_t cp) noexcept { return fp::is_space(cp) || cp == ',' || cp == 0x2022; }

}  // namespace

bool set_contains_lowercase(std::optional<std::string_view> word, const SortedWords* set) {
  if (!word || set == nullptr) return false;
  return sorted_contains_lowercase(*set, *word);
}

bool is_apostrophe_name(std::string_view word) noexcept {
  std::size_t pos = 0;
  std::size_t before_chars = 0;
  bool before_lower = true;
  while (pos < word.size()) {
    const auto d = char_at(word, pos);
    if (d.cp == '\'' || d.cp == 0x2019) {
      if (pos == 0 || before_chars > 4 || !before_lower) return false;
      const std::size_t next = pos + d.len;
      return next < word.size() && fp::is_upper_letter(char_at(word, next).cp);
    }
    // A lowercase letter: a to z or a letter with the Lowercase property.
    if (!(vk::text::is_alphabetic_letter(d.cp) && fp::is_lower_letter(d.cp))) before_lower = false;
    ++before_chars;
    pos += d.len;
  }
  return false;
}

bool is_sentence_boundary(std::optional<std::string_view> previous, std::string_view word,
                          const SortedWords* sentence_starters, const SortedWords* in_name_connectors) {
  if (!previous) return false;
  std::string_view rest = *previous;
  std::size_t dots = 0;
  while (!rest.empty() && rest.back() == '.') {
    rest.remove_suffix(1);
    ++dots;
  }
  if (dots == 0 || rest.empty() || count_chars(rest) == 1) return false;
  if (!fp::any_char(rest, fp::is_lower_letter)) return false;
  return set_contains_lowercase(word, sentence_starters) || set_contains_lowercase(word, in_name_connectors);
}

NameEnd find_organization_name_end(std::string_view text, const SortedWords* sentence_starters,
                                   const SortedWords* in_name_connectors) {
  const std::size_t n = fp::trim_end_space(text).size();
  std::optional<std::string_view> previous;
  bool seen_plain = false;
  bool found = false;
  std::size_t cut = 0;
  auto is_word_char = [](char32_t cp) {
    return vk::text::is_alphanumeric_char(cp) || cp == '\'' || cp == '-' || cp == '.' || cp == 0x2019;
  };
  fp::for_each_run(text, is_word_char, [&](std::string_view word) {
    const char32_t first = char_at(word, 0).cp;
    const bool name_like = fp::is_upper_letter(first) || is_apostrophe_name(word);
    if (name_like) {
      if (is_sentence_boundary(previous, word, sentence_starters, in_name_connectors)) return false;
      found = true;
      cut = static_cast<std::size_t>(word.data() - text.data()) + word.size();
    } else {
      if (seen_plain && set_contains_lowercase(word, sentence_starters)) return false;
      if (!set_contains_lowercase(word, in_name_connectors) && !set_contains_lowercase(word, sentence_starters)) {
        seen_plain = true;
      }
    }
    previous = word;
    return true;
  });
  return NameEnd{found && cut < n, static_cast<std::uint32_t>(std::min<std::size_t>(cut, kMaxOffset))};
}

std::expected<std::optional<Finding>, CoreError> refine_finding_span(Finding finding, std::string_view text,
                                                                     const FilterSets* sets,
                                                                     const OrderedWordSet* place_words) {
  auto kept = refine_finding_span_in_place(finding, text, sets, place_words);
  if (!kept) return std::unexpected(kept.error());
  if (!*kept) return std::optional<Finding>{};
  return std::optional<Finding>{std::move(finding)};
}

std::expected<bool, CoreError> refine_finding_span_in_place(Finding& finding, std::string_view text,
                                                            const FilterSets* sets,
                                                            const OrderedWordSet* place_words,
                                                            const FilterWords* words,
                                                            const UntrimmedSpans* untrimmed) {
  auto refined = fp::refine_span(finding, text, sets, place_words, words, untrimmed, false);
  if (!refined) return std::unexpected(refined.error());
  return *refined != fp::Refinement::Drop;
}

std::expected<fp::Refinement, CoreError> fp::refine_span(Finding& finding, std::string_view text,
                                                         const FilterSets* sets, const OrderedWordSet* place_words,
                                                         const FilterWords* words, const UntrimmedSpans* untrimmed,
                                                         bool text_is_span,
                                                         bool (*collapsed_span_text)(const Finding&)) {
  if (!text_is_span && !is_valid_span(text, finding.start, finding.end)) {
    return std::unexpected(slice_checked_span(text, finding.start, finding.end).error());
  }
  const std::string_view t = text.substr(finding.start, finding.end - finding.start);
  std::size_t a = 0;
  std::size_t b = t.size();

  // Leading full stops each followed by white space (". . John"), then white space.
  while (a < t.size() && t[a] == '.') {
    const std::size_t space = leading_space_bytes(t.substr(a + 1));
    if (space == 0) break;
    a += 1 + space;
  }
  a += leading_space_bytes(t.substr(a));

  if (has_label(finding, "address") && sets != nullptr) {
    a = skip_leading_role(t, a, FilterWordLookup(*sets, words));
    b = cut_at_sentence_end(t, a, b, *sets, place_words);
  }
  if (has_label(finding, "organization") &&
      (finding.source == FindingSource::Coreference || finding.source == FindingSource::Trigger)) {
    const std::string_view name = t.substr(a, b - a);
    if (count_words(name) >= 9) {
      const auto end = find_organization_name_end(name, sets ? &sets->sentence_starters : nullptr,
                                                  sets ? &sets->in_name_connectors : nullptr);
      if (end.found) b = a + end.offset;
    }
  }
  while (b > a && is_trailing_debris(char_before(t, b).cp)) b -= char_before(t, b).len;

  if (a == b) return fp::Refinement::Drop;
  const std::string_view kept = t.substr(a, b - a);
  const bool whole = a == 0 && b == t.size();
  // A whole span known to begin with a letter or digit and to need no
  // collapse is kept as it stands.
  const bool plain = whole && untrimmed != nullptr && untrimmed->holds(finding.start, finding.end);
  if (!plain && !fp::any_char(kept, vk::text::is_alphanumeric_char)) return fp::Refinement::Drop;

  const std::uint64_t start = static_cast<std::uint64_t>(finding.start) + a;
  finding.start = static_cast<std::uint32_t>(std::min<std::uint64_t>(start, kMaxOffset));
  finding.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{finding.start} + (b - a), kMaxOffset));
  // A text that is already the whole span's bytes collapsed is what the
  // collapse below would write (the bytes themselves when there is nothing
  // to collapse).
  if (whole && !plain && collapsed_span_text != nullptr && collapsed_span_text(finding)) {
    VK_DEBUG_CHECK(finding.text == collapse_white_space(kept));
    return fp::Refinement::Unchanged;
  }
  if (!plain && needs_white_space_collapse(kept)) {
    collapse_white_space_into(kept, finding.text);
    return fp::Refinement::Changed;
  }
  // The text keeps its buffer when the kept part fits it (a caller may hand
  // the finding's own text as the text). A text known to be the whole
  // span's bytes is the kept part itself; known to be the span's bytes, it
  // is longer than a part cut from them.
  if (text_is_span ? !whole : kept != finding.text) {
    finding.text.assign(kept);
    return fp::Refinement::Changed;
  }
  return whole ? fp::Refinement::Unchanged : fp::Refinement::Changed;
}

}  // namespace vk::core
