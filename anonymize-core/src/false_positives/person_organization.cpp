/*
 * Decides whether a person or organization finding is dropped as a role word, heading, document
 * reference or page footer. Control enters at person_organization_rules, which asks the word lists
 * first and reads the surrounding line only for findings that are not persons. Each helper answers
 * with a verdict, and the first one other than Pass ends the run; an error from the line lookup is
 * handed up unchanged. The letter counts of a line are kept in the context, so several names on
 * one line share a single count.
 */
#include <algorithm>
#include <limits>

#include <vk/core/support/legal_form.hpp>
#include <vk/text/letters.hpp>

#include "char_classes.hpp"
#include "rules.hpp"

namespace vk::core::fp {
namespace {

using LetterCounts = FilterContext::LineLetters;
// Adds to the counts without clearing them, so callers hand in a zeroed struct. The step is the
// decoded length, which keeps multibyte letters whole.
void count_letters(std::string_view text, LetterCounts& counts) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = char_at(text, pos);
    if (vk::text::is_alphabetic_letter(d.cp)) {
      ++counts.letters;
      if (is_upper_letter(d.cp)) ++counts.upper;
    }
    pos += d.len;
  }
}

bool is_short_code_char(char32_t cp) noexcept {
  return (cp >= 'A' && cp <= 'Z') || is_ascii_digit(cp) || is_upper_letter(cp) || is_numeric_char(cp);
}

// Whether the line around an all-capital legal-form name is a heading that
// introduces the parties ("BY AND BETWEEN ACME LIMITED ...").
bool heading_context(const LineContext& line, const LegalFormData& legal) {
  // The lowercase form as the legal-form detector takes it (the text itself
  // when it holds no upper-case letter), of the end of the text only: the
  // part before a name on a long line may be long.
  const std::string_view before_trimmed = trim_end_space(line.before);
  std::size_t longest = 0;
  for (const std::string& phrase : legal.leading_clause_phrases) longest = std::max(longest, phrase.size());
  const std::string_view tail = suffix_test_tail(before_trimmed, longest);
  const std::string before_lower =
      any_char(before_trimmed, is_upper_letter) ? lowercase_text(tail) : std::string(tail);
  for (const std::string& phrase : legal.leading_clause_phrases) {
    if (!before_lower.ends_with(phrase)) continue;
    const std::size_t at = before_lower.size() - phrase.size();
    // The phrase must start at a word boundary: with a phrase "between", the text "inbetween" has
    // 'n' before the match and is refused, while "and between" has a space and is taken.
    if (at == 0 || !vk::text::is_alphanumeric_char(char_before(before_lower, at).cp)) return true;
  }

  // A heading word and the four words after it.
  std::vector<std::string_view> after_words;
  for_each_run(line.after, vk::text::is_alphabetic_letter, [&](std::string_view word) {
    after_words.push_back(word);
    return after_words.size() < 5;
  });
  if (after_words.empty() || !legal.boundary_heading_words.contains(lowercase_text(after_words[0]))) return false;
  std::vector<std::string> next;
  for (std::size_t i = 1; i < after_words.size() && next.size() < 4; ++i) next.push_back(lowercase_text(after_words[i]));
  bool role_follows = false;
  // The role may start at any of the four words, so an article may stand before it: in "AS THE
  // DISCLOSING PARTY HEREIN" the search also starts at "disclosing".
  for (std::size_t i = 0; i < next.size() && !role_follows; ++i) {
    role_follows = match_phrase_trie(legal.role_head_trie, std::span<const std::string>(next).subspan(i)).matched;
  }
  if (!role_follows) return false;

  std::string_view before = trim_space(line.before);
  if (before.empty()) return true;
  // Text before the name is accepted only as a label closed by a colon. The full-width colon takes
  // three bytes in UTF-8, hence the longer cut.
  if (before.ends_with(":")) {
    before.remove_suffix(1);
  } else if (before.ends_with("\uff1a")) {
    before.remove_suffix(3);
  } else {
    return false;
  }
  // The words are kept in their original case beside the lowercase copies, because the code test
  // below refuses lowercase letters.
  const auto original = runs_of(trim_end_space(before), vk::text::is_alphanumeric_char);
  std::vector<std::string> words;
  for (std::string_view w : original) words.push_back(lowercase_text(w));
  const auto match = match_phrase_trie(legal.role_head_trie, words);
  if (match.matched && match.length == words.size()) return true;
  // One word more than the role is allowed if it is a code of one or two characters: "SELLER AB:"
  // gives two words, the role matches one, and "AB" passes as the code.
  if (match.matched && !words.empty() && match.length == words.size() - 1) {
    const std::string_view last = original.back();
    return count_chars(last) < 3 && all_chars(last, is_short_code_char);
  }
  return false;
}

bool opens_with_separator(std::string_view after) noexcept {
  const std::string_view rest = trim_start_space(after);
  if (rest.empty()) return false;
  const char32_t cp = char_at(rest, 0).cp;
  return cp == '(' || cp == ',' || cp == '-' || cp == ':' || cp == ';' || cp == 0x2013 || cp == 0x2014;
}

// O1: an all-capital organization on an all-capital line is a heading unless
// it is a legal-form name introduced as a party.
std::expected<Verdict, CoreError> all_capital_heading(const Finding& finding, std::string_view trimmed,
                                                      FilterContext& context) {
  // Digits and punctuation do not count against capitals; one lowercase letter is enough to leave
  // the finding alone.
  if (!any_char(trimmed, is_upper_letter) || any_char(trimmed, is_lower_letter)) return Verdict::Pass;
  auto line = context.line_of(finding.start, finding.end);
  if (!line) return std::unexpected(line.error());
  if (!*line) return Verdict::Pass;
  const LetterCounts& whole = context.letters_of_line((*line)->line);
  // The letters outside the finding are the line's less the finding's own;
  // before, span and after split the line on character boundaries.
  const std::string_view span = (*line)->line.substr(
      (*line)->before.size(), (*line)->line.size() - (*line)->before.size() - (*line)->after.size());
  LetterCounts inside;
  count_letters(span, inside);
  LetterCounts outside;
  outside.letters = whole.letters - inside.letters;
  // Lines of fewer than six letters are too short to judge. This also keeps the division below
  // from dividing by zero.
  if (whole.letters < 6) return Verdict::Pass;
  constexpr std::uint64_t kRatioExact = std::uint64_t{1} << 32;
  // One lowercase letter in 20 gives exactly 0.95 and still counts as an all-capital line; one in
  // 19 gives about 0.947 and passes the finding.
  if (whole.letters < kRatioExact && whole.upper < kRatioExact &&
      static_cast<double>(whole.upper) / static_cast<double>(whole.letters) < 0.95) {
    return Verdict::Pass;
  }
  // Stands before the legal-form exceptions, so "4.2 ACME LIMITED" is dropped even when the
  // legal-form detector found it.
  if (starts_with_section_number((*line)->line)) return Verdict::Drop;

  const bool legal = finding.source == FindingSource::LegalForm;
  const bool long_prose = count_words(finding.text) >= 6 && !contains_comma(finding.text);
  // In "LEASE AGREEMENT BETWEEN ACME CORPORATION AND THE TENANT" the name has 15 of the 48
  // letters, which leaves 33 outside and makes the line crowded.
  const bool crowded = outside.letters >= 20 || long_prose;
  if (!legal) return crowded ? Verdict::Drop : Verdict::Pass;
  // For legal-form names the cheap look at the next character comes before the phrase and role
  // search. Without legal-form data that search is skipped and crowding alone decides.
  if (opens_with_separator((*line)->after)) return Verdict::Pass;
  if (context.legal_form != nullptr && heading_context(**line, *context.legal_form)) return Verdict::Pass;
  return crowded ? Verdict::Drop : Verdict::Pass;
}

// O2: "Exhibit No. 4" and the like.
Verdict heading_with_ordinal(std::string_view trimmed, const FilterWordLookup& lists) {
  const FilterSets& sets = lists.sets();
  const auto word = leading_letter_run(trimmed);
  if (!word || !lists.contains_lowercase(FilterWords::kDocumentHeadingWord, *word)) return Verdict::Pass;
  const std::string rest = lowercase_text(trim_start_space(trimmed.substr(word->size())));
  for (const std::string& marker : sets.document_heading_ordinal_markers) {
    // An empty marker would match every text and turn "Exhibit 4" into a hit without any marker.
    // The loop goes on after a failed match because markers can share a beginning: for "no. 4" a
    // marker "no" leaves ". 4", which has no leading digit, while "no." leaves "4" and drops.
    if (marker.empty() || !std::string_view(rest).starts_with(marker)) continue;
    const std::string_view remainder = trim_start_space(std::string_view(rest).substr(marker.size()));
    if (!remainder.empty() && is_ascii_digit(static_cast<unsigned char>(remainder[0]))) return Verdict::Drop;
  }
  return Verdict::Pass;
}

// O3: a trigger organization that is a page footer opening its line ("Page 3 of 10").
std::expected<Verdict, CoreError> page_footer(const Finding& finding, const FilterSets& sets, FilterContext& context) {
  const auto parsed = parse_words_and_number(finding.text);
  if (!parsed) return Verdict::Pass;
  const std::string key = lowercase_text(parsed->words);
  auto line = context.line_of(finding.start, finding.end);
  if (!line) return std::unexpected(line.error());
  if (!*line) return Verdict::Pass;
  // A footer has to open its line, so "See Page 3" is kept.
  if (!trim_space((*line)->before).empty()) return Verdict::Pass;
  std::string_view after = trim_space((*line)->after);
  if (after.empty()) {
    return sorted_contains(sets.page_footer_markers, key) && parsed->number <= 1000 ? Verdict::Drop : Verdict::Pass;
  }
  if (auto inner = strip_enclosing_pair(after, '(', ')')) after = *inner;
  const auto total = parse_words_and_number(after);
  if (!total) return Verdict::Pass;
  // The words on both sides of the page number form one key: "Page 3 of 10" asks for "page of",
  // then needs 3 <= 10 <= 1000. "Page 30 of 10" fails the first comparison and stays.
  const std::string marker = key + " " + lowercase_text(total->words);
  if (sorted_contains(sets.page_footer_markers, marker) && parsed->number <= total->number && total->number <= 1000) {
    return Verdict::Drop;
  }
  return Verdict::Pass;
}

}  // namespace

// The key is the address of the line's first byte, not its content, so the text must stay in place
// while the context lives. The returned reference survives later insertions, as unordered_map does
// not move its elements.
const FilterContext::LineLetters& FilterContext::letters_of_line(std::string_view line) {
  auto [it, inserted] = line_letters_.try_emplace(line.data());
  if (inserted) count_letters(line, it->second);
  return it->second;
}

// Any label other than "person" is judged as an organization, so the caller must choose which
// findings come here. Without filter sets a person always passes and an organization meets only
// the heading rule.
std::expected<Verdict, CoreError> person_organization_rules(const Finding& finding, std::string_view trimmed,
                                                            FilterContext& context) {
  const FilterSets* sets = context.sets;
  const bool person = has_label(finding, "person");
  if (sets == nullptr) {
    if (person) return Verdict::Pass;
    return all_capital_heading(finding, trimmed, context);  // O1
  }
  const FilterWordLookup lists(*sets, context.words);
  if (person) {
    // P1 and P2 drop alike: one lookup answers both.
    if (const auto word = single_word(trimmed);
        word && lists.lists_of_lowercase(*word, FilterWords::kPersonStopword | FilterWords::kAllowList) != 0) {
      return Verdict::Drop;  // P1, P2
    }
    // Needs more than one word: "Jane Doe, Trustee" is dropped, but a lone "Trustee" is not caught
    // here.
    if (const auto last = last_of_several_words(finding);
        last && lists.contains_lowercase(FilterWords::kPersonTrailingNoun, *last)) {
      return Verdict::Drop;  // P3
    }
  }
  if (lists.contains_lowercase(FilterWords::kGenericRole, trimmed)) return Verdict::Drop;  // P4
  if (person) return Verdict::Pass;

  auto heading = all_capital_heading(finding, trimmed, context);  // O1
  // Returns both an error and a Drop; only a Pass goes on to the rules below.
  if (!heading || *heading != Verdict::Pass) return heading;
  if (heading_with_ordinal(trimmed, lists) == Verdict::Drop) return Verdict::Drop;  // O2
  if (finding.source == FindingSource::Trigger) return page_footer(finding, *sets, context);  // O3
  return Verdict::Pass;
}

}  // namespace vk::core::fp
