// Trigger data: one built rule per configured trigger rule (how the value
// after a trigger phrase is taken and checked, with its patterns compiled)
// and the word lists of the trigger detector. Rule i belongs to pattern i of
// the "triggers" engine family.
//
//   auto part = build_trigger_data(std::move(converted.trigger_data));
//   for (const TriggerRule& rule : part->data->rules)
//     if (auto* mp = std::get_if<trigger::MatchPattern>(&rule.strategy))
//       auto end = match_prefix(*mp->matcher, value_text);  // anchored at the value's start
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/config/detectors.hpp>
#include <vk/core/support/class_walk.hpp>
#include <vk/core/support/part.hpp>
#include <vk/core/support/regex.hpp>
#include <vk/prepared/core_config.hpp>
#include <vk/search/regex_set/backtrack.hpp>

namespace vk::core {

// The converted trigger section (rules with their labels possibly rewritten,
// the configured word lists, and the legal-form suffixes that are not
// detection-only); defined by the prepared search's conversion.
using vk::prepared::CoreTriggerData;

// ---------------------------------------------------------------- output

// A "match-pattern" strategy pattern: the linear-time regex when that engine
// compiled it, else the backtracking program (look-around, back-references).
// Immutable and shared by every rule with the same pattern and flags;
// searched from any thread.
struct PatternMatcher {
  std::variant<CompiledRegex, vk::regex_set::BacktrackProgram> engine;
  // For the backtracking program, the classes of characters its runs do
  // not tell apart (BacktrackProgram::subject_classes), when it has them.
  std::optional<vk::regex_set::SubjectClasses> classes = std::nullopt;
  // With classes, for each ASCII character: its class id when below 0x7F,
  // with kAsciiWalkUntested added when no tested set holds the class;
  // kAsciiWalkSlow for a higher id (the walk asks the classes then).
  // The class walk over a region reads it instead of the classes.
  static constexpr std::uint8_t kAsciiWalkSlow = 0xFF;
  static constexpr std::uint8_t kAsciiWalkUntested = 0x80;
  std::array<std::uint8_t, 128> ascii_walk{};
  // With classes, where it could be built: the classes told apart by where
  // a run stands (build_class_walk), which the walk reads instead.
  std::optional<ClassWalk> walk = std::nullopt;
};

// The ASCII walk table of `classes` (PatternMatcher::ascii_walk).
std::array<std::uint8_t, 128> ascii_walk_table(const vk::regex_set::SubjectClasses& classes);

// Backtracking limits of strategy patterns.
inline constexpr std::uint32_t kTriggerBacktrackLimit = 500'000;

// The end of the match of `matcher` that starts at the start of `text`, or
// none (also when the backtracking engine gives up).
std::optional<std::size_t> match_prefix(const PatternMatcher& matcher, std::string_view text);

namespace trigger {
struct MatchPattern {
  std::shared_ptr<const PatternMatcher> matcher;  // compiled from "^(?:{pattern})", "(?i:..)" with flag i
};
struct MatchesPattern {
  std::shared_ptr<const CompiledRegex> regex;  // the pattern as written, case-insensitive with flag i
};
}  // namespace trigger

// How the value after a trigger is taken; the other kinds as configured.
using TriggerStrategy =
    std::variant<config::trigger_strategy::ToNextComma, config::trigger_strategy::ToEndOfLine,
                 config::trigger_strategy::NWords, config::trigger_strategy::CompanyIdValue,
                 config::trigger_strategy::Address, trigger::MatchPattern>;

// A check of the value; the other kinds as configured.
using TriggerValidation =
    std::variant<config::trigger_validation::StartsUppercase, config::trigger_validation::MinLength,
                 config::trigger_validation::MaxLength, config::trigger_validation::NoDigits,
                 config::trigger_validation::HasDigits, trigger::MatchesPattern, config::trigger_validation::ValidId>;

struct TriggerRule {
  std::string trigger;
  std::string label;
  std::vector<TriggerValidation> validations;  // configuration order
  TriggerStrategy strategy;
  bool include_trigger = false;
};

// A list of organization terms grouped for the search of any of them in
// many texts: each place of a text tries only the terms that begin with its
// bytes. Term indexes are into the list the buckets were made of.
struct OrganizationTermBuckets {
  static constexpr std::size_t kBuckets = 4096;
  static std::size_t bucket_of(unsigned char a, unsigned char b) noexcept { return (a << 4 ^ b) & (kBuckets - 1); }
  std::vector<bool> all_letters;             // per term: it must stand as a word
  std::vector<std::uint32_t> one_byte;       // the terms of one byte
  std::vector<std::uint32_t> bucket_starts;  // kBuckets + 1 offsets into by_pair
  std::vector<std::uint32_t> by_pair;        // the longer terms, by the bucket of their first two bytes
  // Beside each by_pair entry: the term's first eight bytes (fewer for a
  // shorter term) as a little-endian word, and the mask of the bytes it
  // has. Where eight bytes of a text remain, one load, mask and compare
  // tells the entries of other terms apart without reading the term.
  std::vector<std::uint64_t> head_word;
  std::vector<std::uint64_t> head_mask;
  // One bit per byte pair, at pair_of: set when some longer term opens with
  // exactly those two bytes. Most places of a text open no term, and one
  // bit says so before their bucket, which pairs of other bytes share, is
  // read.
  std::vector<std::uint64_t> pair_openings;  // kPairBits / 64 words
  static constexpr std::size_t kPairBits = std::size_t{1} << 16;
  static std::size_t pair_of(unsigned char a, unsigned char b) noexcept { return std::size_t{a} << 8 | b; }
  friend bool operator==(const OrganizationTermBuckets&, const OrganizationTermBuckets&) = default;
};
// Linear in the list's length and bytes; empty terms are in no bucket.
OrganizationTermBuckets bucket_organization_terms(std::span<const std::string> terms);

// A keyword list grouped by the byte each keyword opens with, so that a
// place of a text tries only the few keywords that can match there, not the
// whole list. Keyword indexes are into the list the groups were made of;
// empty keywords are in no group.
struct KeywordOpenings {
  // Keywords opening with byte b: by_opening[opening_at[b], opening_at[b + 1]).
  std::array<std::uint32_t, 257> opening_at{};
  std::vector<std::uint32_t> by_opening;  // keyword indexes, in list order within a byte
  std::size_t longest = 0;                // bytes of the longest keyword
  std::span<const std::uint32_t> opening_with(unsigned char b) const {
    return std::span<const std::uint32_t>(by_opening).subspan(opening_at[b], opening_at[b + 1] - opening_at[b]);
  }
  friend bool operator==(const KeywordOpenings&, const KeywordOpenings&) = default;
};
// Linear in the list's length.
KeywordOpenings group_keywords_by_opening(std::span<const std::string> keywords);

// Lists keep order and duplicates. `post_nominals` drops entries that are
// empty or White_Space only; the five lists after it drop empty entries.
// `address_stop_keywords` and `party_position_terms` drop empty entries and
// are lower-cased: the detector compares them with lower-cased text.
struct TriggerData : config::TriggerWordLists {
  std::vector<TriggerRule> rules;
  // legal_form_suffixes bucketed once for every text; built with the data.
  std::optional<OrganizationTermBuckets> organization_terms;
  // address_stop_keywords grouped once for every address value; built with
  // the data.
  std::optional<KeywordOpenings> address_stop_keyword_openings;
  // party_position_terms grouped the same way, for the start of every
  // address value; built with the data.
  std::optional<KeywordOpenings> party_position_term_openings;
};

// Item count: the number of rules. Failure: SearchFailed (regex) with the
// engine's text, for the first rule in order whose strategy pattern neither
// engine compiles or whose validation pattern the linear-time engine refuses.
PartOutcome<TriggerData> build_trigger_data(std::optional<CoreTriggerData> section);

}  // namespace vk::core
