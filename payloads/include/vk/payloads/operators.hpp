// Operator configuration: `operators_json` as the caller writes it, and the
// converted `OperatorConfig` that the redaction step applies.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vk/payloads/error.hpp"

namespace vk::payloads {

inline constexpr std::string_view kDefaultRedactString = "[REDACTED]";
// Largest masking character, in UTF-8 bytes.
inline constexpr std::size_t kMaxMaskingCharacterBytes = 64;

// The tagged form of one label's operator; the only way to give a mask.
struct BindingTaggedOperator {
  std::string type;
  std::string masking_character;
  std::uint32_t characters_to_mask = 0;
  std::string direction;
};

// One label's operator as written: a bare name ("redact") or the tagged form.
using BindingOperator = std::variant<std::string, BindingTaggedOperator>;

// `operators_json` as read. Labels are ordered by their UTF-8 bytes; a label
// given twice keeps its last value.
struct BindingOperatorConfig {
  std::optional<std::map<std::string, BindingOperator, std::less<>>> operators;
  std::optional<std::string> redact_string;
};

// The operator kinds; the value is the kind's number, which results report.
enum class OperatorKind : std::uint8_t {
  Replace = 0,  // entity text becomes a placeholder
  Redact = 1,   // entity text becomes the redact string
  Keep = 2,     // entity text is left unchanged
  Mask = 3,     // some grapheme clusters of the entity text are masked
};

// "replace", "redact", "keep" or "mask".
std::string_view operator_kind_name(OperatorKind kind) noexcept;

// A checked mask: `masking_character` is one extended grapheme cluster of at
// most 64 UTF-8 bytes and `characters_to_mask` is at least 1.
struct MaskOperator {
  std::string masking_character;
  std::uint32_t characters_to_mask = 1;
  bool from_end = false;  // mask the last clusters instead of the first

  bool operator==(const MaskOperator&) const = default;
};

struct RedactionOperator {
  OperatorKind kind = OperatorKind::Replace;
  MaskOperator mask;  // meaningful only when kind is Mask

  bool operator==(const RedactionOperator&) const = default;
};

// The converted configuration. A label without an entry is replaced.
struct OperatorConfig {
  std::string redact_string{kDefaultRedactString};
  std::map<std::string, RedactionOperator, std::less<>> operators;
};

// Reads `operators_json`; nullopt (the caller passed None) gives nullopt.
// Errors are ErrorKind::Json with the reader's position.
std::expected<std::optional<BindingOperatorConfig>, Error> parse_operator_config_json(
    std::optional<std::string_view> operators_json);

// Converts labels in byte order; the first failing label ends the conversion
// (UnsupportedOperator, InvalidOperatorConfig).
std::expected<OperatorConfig, Error> build_operator_config(
    std::optional<BindingOperatorConfig> config);

// Why a mask operator was refused. message() is the bare reason, which the
// operator-config error wraps.
//
//   MaskOperatorError::masking_character_too_long(64).message();
//   // "masking_character must not exceed 64 UTF-8 bytes"
class MaskOperatorError {
 public:
  enum class Kind : std::uint8_t {
    Direction,                 // None: neither "start" nor "end"
    MaskingCharacterTooLong,   // ByteLimit
    NotOneGraphemeCluster,     // None
    ZeroCharactersToMask,      // None
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct ByteLimit {
    std::uint64_t limit = 0;  // the most UTF-8 bytes a masking character may take
    friend bool operator==(const ByteLimit&, const ByteLimit&) = default;
  };
  using Values = std::variant<None, ByteLimit>;

  static MaskOperatorError of(Kind kind) { return {kind, None{}}; }
  static MaskOperatorError masking_character_too_long(std::uint64_t limit) {
    return {Kind::MaskingCharacterTooLong, ByteLimit{limit}};
  }

  Kind kind() const noexcept { return kind_; }
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const MaskOperatorError&, const MaskOperatorError&) = default;

 private:
  MaskOperatorError(Kind kind, Values values) : kind_(kind), values_(values) {}

  Kind kind_;
  Values values_;
};

// The mask checks in their fixed order.
std::expected<MaskOperator, MaskOperatorError> check_mask_operator(const BindingTaggedOperator& op);

}  // namespace vk::payloads
