// Coreference data: compiled definition-clause patterns, organisation
// suffixes longest first, normalized role stop terms and legal-form aliases,
// and the pattern that finds an organisation determiner at the end of a text.
//
//   auto part = build_coreference_data(std::move(config.coreference_data));
//   const CoreferenceData& co = *part->data;
//   if (auto key = strip_whitespace_lowercase("s. r. o.")) co.legal_form_aliases.contains(*key);
//   if (co.org_determiner && co.org_determiner->is_match("signed by THE ")) ...;
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/config/address.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>
#include <vk/search/literal_automaton.hpp>

namespace vk::core {

// Which of a list of patterns a text may match, from the strings one of
// which every match of a pattern holds once its ASCII letters are
// lower-cased: a text that holds none of a pattern's strings, its ASCII
// lower-cased too, has no match of it. All the strings of all patterns are
// looked for in one walk of one automaton over the text, however many there
// are. A screen without strings (the default) rules nothing out. A pattern
// may also have opening strings, one of which every match begins with (its
// ASCII letters lower-cased): the same walk then tells where they occur, so
// that the pattern need be tried only there.
//
//   LiteralScreen screen({{"hereinafter"}, {}, {"dále", "(dále"}});
//   screen.may_match("HEREINAFTER", 3);  // {true, true, false}
class LiteralScreen {
 public:
  LiteralScreen() = default;
  // Per pattern, its strings, each non-empty with its ASCII letters
  // lower-case; an empty list says nothing of its pattern. `openings`: per
  // pattern, its opening strings, alike (none for the ones past its end).
  explicit LiteralScreen(std::vector<std::vector<std::string>> per_pattern,
                         std::vector<std::vector<std::string>> openings = {});

  // The strings of all patterns, sorted, without repeats.
  std::span<const std::string> literals() const noexcept { return literals_; }
  // The strings given for pattern p (none past the end).
  std::span<const std::string> of_pattern(std::size_t p) const noexcept {
    return p < per_pattern_.size() ? std::span<const std::string>(per_pattern_[p]) : std::span<const std::string>{};
  }
  // Per string of literals(): whether the text holds it once its ASCII
  // letters are lower-cased. The text is lowered one block at a time, so
  // the walk holds a block, never a copy of the text, and it stops at the
  // end of the block where the last missing string was found.
  std::vector<bool> occurring(std::string_view text) const;
  // Per pattern of `count`: false when the screen knows its strings and the
  // text holds none of them.
  std::vector<bool> may_match(std::string_view text, std::size_t count) const;

  struct Answer {
    std::vector<bool> searched;  // may_match's
    // Per pattern searched that has opening strings: the places where one
    // begins in the text (ASCII lower-cased), ascending, without repeats.
    // None for the others. The places kept are at most one per
    // kBytesPerOpeningPlace bytes of text (plus kOpeningPlaceAllowance):
    // past that the string with the most places is let go, again until
    // the rest fit, and the patterns that have it get none.
    std::vector<std::optional<std::vector<std::size_t>>> openings;
  };
  // may_match and the places of the opening strings, from one walk over the
  // whole text.
  Answer answer(std::string_view text, std::size_t count) const;

 private:
  struct Place {
    std::size_t start;
    std::uint32_t literal;  // position in literals_
  };
  // occurring(), and with `places` (and `dropped`) every place of an
  // opening string but those of the strings marked in `dropped` (per
  // string of literals_, or empty when no string is), whose places were
  // too many to keep; the walk then goes over the whole text.
  std::vector<bool> walk(std::string_view text, std::vector<Place>* places, std::vector<bool>* dropped) const;

  std::vector<std::vector<std::string>> per_pattern_;
  std::vector<std::vector<std::string>> openings_;
  std::vector<std::string> literals_;
  // Per pattern, the positions of its strings in literals_.
  std::vector<std::vector<std::uint32_t>> positions_;
  // Per pattern, the positions of its opening strings in literals_.
  std::vector<std::vector<std::uint32_t>> opening_positions_;
  // Per string of literals_: whether it is some pattern's opening string.
  std::vector<bool> opens_;
  // Per string of literals_: the patterns it opens, ascending (a pattern
  // listed again when its openings repeat the string).
  std::vector<std::vector<std::uint32_t>> opened_by_;
  std::size_t nonempty_literals_ = 0;  // strings of literals_ that are not empty
  bool any_openings_ = false;          // some string of literals_ opens a pattern
  // Over literals_, each found with its position as value; absent when
  // there are no strings (or too many for one automaton: then every
  // string counts as occurring).
  std::optional<vk::search::LiteralAutomaton> automaton_;
};
// Bytes of text that LiteralScreen::occurring lowers and walks at a time:
// the copy it holds is one block, whatever the text's length.
inline constexpr std::size_t kLiteralScanBlock = std::size_t{64} << 10;
// Bound of LiteralScreen::Answer::openings.
inline constexpr std::size_t kBytesPerOpeningPlace = 16;
inline constexpr std::size_t kOpeningPlaceAllowance = 4096;

struct CoreferenceData {
  std::vector<CompiledRegex> definition_patterns;  // configuration order
  // The strings of required_literals for each definition pattern, same
  // order: a pattern the text cannot match need not be searched; and those
  // of opening_literals, so that one need be tried only where they occur.
  LiteralScreen definition_screen;
  // `organization_suffixes`, or `legal_form_aliases` when that is empty;
  // longest in bytes first, equal lengths in configured order.
  std::vector<std::string> organization_suffixes;
  OrderedWordSet role_stop_terms;     // lowercased
  OrderedWordSet legal_form_aliases;  // strip_whitespace_lowercase, absent results left out
  // The most characters of any of `legal_form_aliases` (an ill-formed byte
  // counts as one): a text with more characters than this is none of them.
  // The default, the largest value, rules nothing out.
  std::size_t legal_form_alias_max_chars = std::numeric_limits<std::size_t>::max();
  // "(" determiners joined by "|" ")\s+$", case-insensitive; absent without determiners.
  std::optional<CompiledRegex> org_determiner;
};

// Item count: the five list lengths as configured.
PartOutcome<CoreferenceData> build_coreference_data(std::optional<config::BindingCoreferenceData> section);

// The strings of CoreferenceData::definition_screen for one pattern as
// the engine reads it with `options` (its flags applied); empty when no
// useful ones are known (the shortest would have fewer than three bytes).
std::vector<std::string> required_literals(std::string_view pattern, const vk::regex::Options& options);

// Strings one of which every match of `pattern` (read with `options`)
// begins with, their ASCII letters lower-case, for the opening strings of
// CoreferenceData::definition_screen; empty when no useful ones are known
// (one would have fewer than three bytes without beginning with an opening
// bracket). A string may end with the first byte of a character: after a
// short word, the first bytes of the white space that must follow it
// ("in\t", "in ", "in\xC2", ...). A part that may be taken no times
// leads both ways: "\(\s*la" begins with "(la", "(\t", "( ", "(\xC2", ...
std::vector<std::string> opening_literals(std::string_view pattern, const vk::regex::Options& options);

// The text without its White_Space characters, lowercased; none when nothing
// remains.
std::optional<std::string> strip_whitespace_lowercase(std::string_view text);

}  // namespace vk::core
