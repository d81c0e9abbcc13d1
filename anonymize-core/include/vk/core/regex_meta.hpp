// The per-pattern metadata of the regex and custom-regex families, bound to
// its validator while a prepared search is built. It sits below preparation,
// which binds it, and the regex detectors, which read it during a run.
//
//   auto table = bind_regex_validators(std::move(config.regex_meta), slices.regex.start,
//                                      slices.regex.end, "regex_meta");
//   if (!table) return std::unexpected(table.error());
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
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

}  // namespace vk::core
