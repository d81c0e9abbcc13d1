// The label rules of the false-positive filter and what they share. Private
// to the filter: the frame (false_positives.cpp) runs them in order on each
// refined finding.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vk/core/false_positives.hpp>
#include <vk/search/regex.hpp>

namespace vk::core::fp {

// What a rule decides about a finding.
enum class Verdict : std::uint8_t {
  Pass,  // go on with the next rule
  Drop,  // the finding disappears
  Keep,  // the finding is kept; no further rule runs
};

// The number abbreviations of a filter's sets, read once for the many texts
// one run asks about: ends(text) answers as is_listed_word(text, sets).
class NumberAbbreviations {
 public:
  explicit NumberAbbreviations(const FilterSets& sets);
  bool ends(std::string_view text) const;

 private:
  const FilterSets& sets_;
  std::array<bool, 128> ends_with_ascii_{};  // an entry ends with this ASCII byte
  bool any_empty_ = false;                   // an empty entry stands after anything
  std::size_t longest_ = 0;                  // bytes of the longest entry
};

// One call's shared inputs. The line-start index is built at most once per
// call, on the first line lookup, unless the run hands its own.
class FilterContext {
 public:
  FilterContext(const FilterTextInput& input, const FilterSets* sets, const OrderedWordSet* place_words,
                const LegalFormData* legal_form, const FilterWords* words)
      : sets(sets), place_words(place_words), legal_form(legal_form), words(words), input_(input) {}

  std::string_view text() const noexcept { return input_.text; }
  std::expected<std::optional<LineContext>, CoreError> line_of(std::uint32_t start, std::uint32_t end);

  // Letters and upper-case letters of one line given by line_of, counted on
  // the first request for that line: names on one long line must not each
  // cost the length of the line.
  struct LineLetters {
    std::uint64_t letters = 0;
    std::uint64_t upper = 0;
  };
  const LineLetters& letters_of_line(std::string_view line);

  // Whether `text` ends with a number abbreviation of `sets` (not null), as
  // is_listed_word answers; the abbreviations are read on the first question.
  bool ends_with_number_abbreviation(std::string_view text) {
    if (!abbreviations_) abbreviations_.emplace(*sets);
    return abbreviations_->ends(text);
  }

  const FilterSets* const sets;
  const OrderedWordSet* const place_words;
  const LegalFormData* const legal_form;
  const FilterWords* const words;  // the word map of `sets`; null: the sorted lists are searched

 private:
  const FilterTextInput& input_;
  bool have_lines_ = false;
  std::span<const std::uint32_t> lines_;
  std::vector<std::uint32_t> own_lines_;
  std::unordered_map<const char*, LineLetters> line_letters_;  // by the line's first byte
  std::optional<NumberAbbreviations> abbreviations_;
};

// The two patterns of the filter, compiled once per process on first use;
// null when a pattern failed to compile (a rule then treats it as not matching).
const vk::regex::Regex* section_number_pattern();
const vk::regex::Regex* postal_code_pattern();
bool pattern_matches(const vk::regex::Regex* pattern, std::string_view text);
// Whether the whole of `trimmed` is a section number ("3.2", "\u00a7 12"):
// the section-number pattern, asked only of a text whose first byte is no
// ASCII character other than a digit.
bool is_section_number(std::string_view trimmed);

// Rules P1 to P4 and O1 to O3 for "person" and "organization" findings.
std::expected<Verdict, CoreError> person_organization_rules(const Finding& finding, std::string_view trimmed,
                                                            FilterContext& context);
// Rule A1, which stands in for the section-number rule of other labels.
std::expected<Verdict, CoreError> address_section_rule(const Finding& finding, std::string_view trimmed,
                                                       FilterContext& context);
// Rules A2 to A9, after the general rules.
Verdict address_rules(const Finding& finding, std::string_view trimmed, const FilterContext& context);

// What the span refinement did to a finding.
enum class Refinement : std::uint8_t {
  Drop,       // nothing is left of it (the finding is left as it came)
  Unchanged,  // neither its span nor its text was touched
  Changed,    // its span moved or its text was written
};
// refine_finding_span_in_place, telling apart a finding it left untouched.
// `text_is_span`: the finding's span is known to fit `text` and its text to
// be the span's bytes, which spares reading them again. `collapsed_span_text`
// as in FilterTextInput (may be null).
std::expected<Refinement, CoreError> refine_span(Finding& finding, std::string_view text, const FilterSets* sets,
                                                 const OrderedWordSet* place_words, const FilterWords* words,
                                                 const UntrimmedSpans* untrimmed, bool text_is_span,
                                                 bool (*collapsed_span_text)(const Finding&) = nullptr);

}  // namespace vk::core::fp
