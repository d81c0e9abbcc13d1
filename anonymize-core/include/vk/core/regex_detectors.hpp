// Regex and custom-regex detectors: the per-pattern metadata bound to its
// validator while a prepared search is built, and the turning of a family's
// matches into findings during a run.
//
//   auto table = bind_regex_validators(std::move(config.regex_meta), slices.regex.start,
//                                      slices.regex.end, "regex_meta");
//   if (!table) return std::unexpected(table.error());
//   auto findings = detect_regex_matches(matches.regex, text, *table);
//   bool ok = validate_nanp_phone("(212) 555-0100");
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/finding.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

using vk::prepared::CoreRegexMatchMeta;

// How a candidate is prepared before the identifier check; one byte.
enum class ValidatorInputKind : std::uint8_t {
  DigitsOnly = 0,             // "digits-only": keep only ASCII digits
  CryptoWalletCandidate = 1,  // "crypto-wallet-candidate": the wallet-shaped part
  None = 2,                   // the covered text as it is
};

// One pattern's metadata after binding. `validator_id`, when present, is
// either one of the two phone validators or an id of the identifier registry.
struct BoundRegexMeta {
  std::string label;
  std::optional<std::string> validator_id;
  ValidatorInputKind input_kind = ValidatorInputKind::None;  // read only with a validator
  std::optional<std::uint32_t> min_byte_length;
  double score = 0.0;
  std::optional<SourceDetail> source_detail;
  friend bool operator==(const BoundRegexMeta&, const BoundRegexMeta&) = default;
};

// The bound metadata of one family. Entry k describes global pattern
// slice_start + k; entries.size() == slice_end - slice_start (0 when the
// bounds are reversed). Immutable once built, shared by every run.
struct RegexMetaTable {
  std::vector<BoundRegexMeta> entries;
  std::uint32_t slice_start = 0;
  std::uint32_t slice_end = 0;
  friend bool operator==(const RegexMetaTable&, const RegexMetaTable&) = default;
};

inline constexpr std::string_view kNanpPhoneValidator = "phone.nanp";
inline constexpr std::string_view kInternationalPhoneValidator = "phone.international";

// Checks the list against the family's slice and the validator registry.
// `field` ("regex_meta" or "custom_regex_meta") names the family in errors:
// StaticDataFieldCount(field, metas, expected); StaticDataFieldInvalid(field,
// "metadata index exceeds u32 range" | "pattern index exceeds u32 range" |
// "unsupported validator_id '{}'" | "unsupported validator_input '{}'");
// RegexValidationUnavailable(index) for validation asked without a validator.
std::expected<RegexMetaTable, CoreError> bind_regex_validators(std::vector<CoreRegexMatchMeta> metas,
                                                               std::uint32_t slice_start, std::uint32_t slice_end,
                                                               FixedText field);

// One finding per match of the table's slice whose covered text passes the
// pattern's validator and minimum length, in match order. A match outside the
// slice is ignored; a span that does not fit the text fails with the span
// errors of slice_checked_span.
std::expected<Findings, CoreError> detect_regex_matches(std::span<const SearchMatch> matches, std::string_view text,
                                                        const RegexMetaTable& table);

// North American numbers: a separator (tab, space, "(", ")", "-", ".") and ten
// digits (eleven with a leading 1) whose area and exchange codes start with 2
// to 9 and do not end in 11. Never fails.
bool validate_nanp_phone(std::string_view candidate) noexcept;
// "+" or "00", flat balanced parentheses, 8 to 15 digits not starting with 0,
// not shaped like a date; a leading 1 must be a NANP number. Never fails.
bool validate_international_phone(std::string_view candidate) noexcept;

// Detector table operations of rows 0 (Regex) and 1 (CustomRegex).
std::expected<bool, CoreError> gate_regex_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_regex_detector(const DetectorContext& ctx, const DependencyView& deps,
                                                            DiagnosticsCollector* collector);
std::expected<bool, CoreError> gate_custom_regex_detector(const DetectorContext& ctx);
std::expected<DetectorOutput, CoreError> run_custom_regex_detector(const DetectorContext& ctx,
                                                                   const DependencyView& deps,
                                                                   DiagnosticsCollector* collector);

}  // namespace vk::core
