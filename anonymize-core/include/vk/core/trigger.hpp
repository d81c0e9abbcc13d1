// The trigger detector: the value after each configured trigger phrase
// ("Geboren am", "Tel.:", "Handelsregister Nr."), cut out by the rule's
// strategy, cleaned, validated and labelled.
//
//   const DetectorContext ctx(data, matches, view, kDetectorTable[6]);
//   if (gate_trigger_detector(ctx).value_or(false)) {
//     auto out = run_trigger_detector(ctx, DependencyView(ctx.spec(), {}), &diagnostics);
//     for (const Finding& f : out->findings) use(f.label, f.text);  // score 0.95, source trigger
//   }
//
// The trigger phrases themselves are regex patterns of the "triggers" slice;
// rule i of the trigger data belongs to pattern slice.start + i. Positions
// are UTF-8 byte offsets; windows are counted in UTF-16 code units from the
// trigger match end. Every dropped candidate is reported as a rejection event
// with a fixed reason word when detailed diagnostics are on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/unicode.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/trigger.hpp>
#include <vk/core/utf16_windows.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// Declared RegexMatches, a non-empty match list and declared TriggerData;
// true when the prepared search has trigger data.
std::expected<bool, CoreError> gate_trigger_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_trigger_detector(const DetectorContext& ctx,
                                                              const DependencyView& dependencies,
                                                              DiagnosticsCollector* collector);

// The whole walk over the regex matches. `title_tokens` is a sorted set of
// lower-case tokens; `signature_labels` the person value labels of the
// signature data. Fails only on a match or window off the text, or on an
// error of a strategy pattern's engine.
std::expected<Findings, CoreError> detect_triggers(std::span<const SearchMatch> matches, std::string_view text,
                                                   const TriggerData& data,
                                                   std::span<const std::string> signature_labels,
                                                   std::span<const std::string> title_tokens,
                                                   vk::prepared::CorePatternSlice slice,
                                                   DiagnosticsCollector* collector);

// Rejection reasons, as recorded.
inline constexpr std::string_view kRejectLeftBoundary = "left-boundary";
inline constexpr std::string_view kRejectRightBoundary = "right-boundary";
inline constexpr std::string_view kRejectEmptyValue = "empty-value";
inline constexpr std::string_view kRejectEmptyQuotedValue = "empty-quoted-value";
inline constexpr std::string_view kRejectFieldLabelValue = "field-label-value";
inline constexpr std::string_view kRejectValidation = "validation";
inline constexpr std::string_view kRejectPhoneShape = "phone-shape";
inline constexpr std::string_view kRejectShorterSameStart = "shorter-same-start-trigger";

// With a detailed collector, appends one rejection event (code 55) with the
// match's pattern and span, the rule label and the reason; else nothing.
void record_trigger_rejection(DiagnosticsCollector* collector, const SearchMatch& match, std::string_view label,
                              std::string_view reason);

// The pieces of the detector, exposed for tests.
namespace trigger_rules {

// [start, end) in bytes of the text.
struct ValueSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ValueSpan&, const ValueSpan&) = default;
};

// What every strategy reads.
struct StrategyInput {
  std::string_view text;
  SearchMatch match;
  std::size_t value_start = 0;
  std::size_t window_end = 0;
  const TriggerRule* rule = nullptr;
  const TriggerData* data = nullptr;
  // The whole text is known to be well-formed UTF-8, so every value region
  // (on its characters) is: the strategies then skip their own checks.
  bool text_is_utf8 = false;
};

// The window of a strategy in UTF-16 code units, saturating at u32.
std::uint32_t strategy_window_units(const TriggerStrategy& strategy) noexcept;

struct CommaValue {
  ValueSpan span;
  bool overflow = false;  // the value ran past its window without a stop
};
std::optional<CommaValue> extract_to_next_comma(const StrategyInput& in);
std::optional<ValueSpan> extract_address(const StrategyInput& in);
// The text a match-pattern value is searched in: the window up to its first
// line feed. The value depends on nothing else but the pattern.
std::string_view match_pattern_region(const StrategyInput& in);
// Fails with SearchFailed (regex) when the backtracking engine gives up.
std::expected<std::optional<ValueSpan>, CoreError> extract_match_pattern(const StrategyInput& in);
std::optional<ValueSpan> extract_to_end_of_line(const StrategyInput& in);
std::optional<ValueSpan> extract_n_words(const StrategyInput& in);
std::optional<ValueSpan> extract_company_id_value(const StrategyInput& in);

// The byte offset after at most n characters of s, moved back to a word
// boundary; 0 when none.
std::size_t cut_at_word_boundary(std::string_view s, std::size_t n) noexcept;
bool is_word_char_at(std::string_view s, std::size_t p) noexcept;
bool is_sentence_end(std::string_view text, std::size_t p, std::span<const std::string> currency_terms);
bool starts_with_stop_keyword(std::string_view s, std::span<const std::string> keywords);
// starts_with_stop_keyword as an address value asks it at each space: the
// keywords (lower-cased) grouped by `openings`, made of them, and the text
// lowered only where the answer needs it.
bool opens_with_stop_keyword(std::string_view s, std::span<const std::string> keywords,
                             const KeywordOpenings& openings);

// Name and label tests.
struct FoundAt {
  bool found = false;
  std::size_t position = 0;
};
// Whether the value holds a colon (ASCII or full-width), which every field
// label found in it is followed by.
bool may_hold_field_label(std::string_view value) noexcept;
FoundAt find_field_label(std::string_view value, std::string_view label);
// The earliest place of any of the labels, as find_field_label finds each.
FoundAt find_first_field_label(std::string_view value, std::span<const std::string> labels);
// Whether find_field_label finds the label at the value's start.
bool field_label_at_start(std::string_view value, std::string_view label);
std::string_view trim_trailing_dashes(std::string_view s) noexcept;
struct NameRun {
  bool ok = false;
  std::size_t length = 0;
};
NameRun leading_name_run(std::string_view value);
bool is_trigger_name_particle(std::string_view word) noexcept;
bool is_elided_capitalized(std::string_view word) noexcept;
bool contains_organization_term(std::string_view text, std::span<const std::string> terms);

// contains_organization_term over one term list, asked of many texts: the
// terms are grouped by their first two bytes, so that each place of a text
// tries only the terms that begin with its bytes. The terms are borrowed,
// and so are borrowed buckets.
class OrganizationTerms {
 public:
  // Buckets the list itself.
  explicit OrganizationTerms(std::span<const std::string> terms);
  // Borrows `buckets`, made of this very list by bucket_organization_terms
  // (once, with the trigger data, so that each text only reads them).
  OrganizationTerms(std::span<const std::string> terms, const OrganizationTermBuckets& buckets) noexcept
      : terms_(terms), buckets_(&buckets) {}
  bool found_in(std::string_view text) const;

 private:
  // Whether the term found at `at` stands where it counts.
  bool stands_at(std::string_view text, std::size_t at, std::uint32_t term) const;

  std::span<const std::string> terms_;
  std::unique_ptr<const OrganizationTermBuckets> own_;  // set by the first constructor
  const OrganizationTermBuckets* buckets_;
};

// The window ends of advance_utf16_units for many positions of one text,
// and whether the text is well-formed UTF-8.
using WindowEnds = Utf16Windows;
NameRun looks_like_person_name(std::string_view value, std::span<const std::string> title_tokens);
bool is_title_token(std::string_view word, std::span<const std::string> title_tokens);
// Whether a "phone number" value has the shape of one.
bool has_phone_shape(std::string_view value);

}  // namespace trigger_rules

}  // namespace vk::core
