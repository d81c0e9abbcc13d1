// Errors of the Python-facing layer.
//
// BindingError: conversions between Python inputs and the core (caller
// detections, external detection batches, offsets, configuration conversion,
// operators, prepared packages). BindingSessionError: session, plan and
// caller-input operations; it wraps EmbeddedDataError, BindingError, CoreError
// and JSON reader errors with their texts unchanged.
//
// Every display text is what the Python caller reads in its ValueError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "vk/errors/core_error.hpp"
#include "vk/json/error.hpp"

namespace vk::binding {

using vk::core::CoreError;
using vk::core::EmbeddedDataError;
using vk::core::FixedText;

// In declaration order; the comment names the values struct.
enum class BindingErrorKind : std::uint8_t {
  CallerDetectionInvalid = 0,             // CallerDetection
  ExternalDetectionBatchInvalid = 1,      // Text (message)
  CompactStringIndexOutOfRange = 2,       // FieldIndex
  FuzzyDistanceOutOfRange = 3,            // Distance
  CompactStringGroupsInvalid = 4,         // FieldText
  OffsetNotOnCharBoundary = 5,            // Offset
  PreparedPackageInvalid = 6,             // Text (message)
  DenyListDataRequired = 7,               // None
  UnsupportedOperator = 8,                // Text (operator name)
  InvalidOperatorConfig = 9,              // OperatorConfig
  UnsupportedPatternKind = 10,            // Text (kind)
  UnsupportedSourceDetail = 11,           // Text (source detail)
  UnsupportedCallerDetectionVersion = 12, // Version
};
inline constexpr std::size_t kBindingErrorKindCount = 13;

class BindingError {
 public:
  // The values structs, fields in template order.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Text {  // a message, operator name, pattern kind or source detail
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct CallerDetection {  // the detection's index in its request, and why it is refused
    std::uint64_t index = 0;
    std::string text;
    friend bool operator==(const CallerDetection&, const CallerDetection&) = default;
  };
  struct FieldIndex {
    std::string_view field_path;
    std::uint32_t index = 0;
    friend bool operator==(const FieldIndex&, const FieldIndex&) = default;
  };
  struct FieldText {
    std::string_view field_path;
    std::string text;
    friend bool operator==(const FieldText&, const FieldText&) = default;
  };
  struct Distance {
    std::uint32_t distance = 0;
    friend bool operator==(const Distance&, const Distance&) = default;
  };
  struct Offset {
    std::uint32_t offset = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  struct OperatorConfig {  // the entity label and the operator's error text
    std::string label;
    std::string text;
    friend bool operator==(const OperatorConfig&, const OperatorConfig&) = default;
  };
  struct Version {
    std::uint32_t version = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  using Values = std::variant<None, Text, CallerDetection, FieldIndex, FieldText, Distance, Offset,
                              OperatorConfig, Version>;

  static BindingError caller_detection_invalid(std::uint64_t index, std::string message);
  static BindingError external_detection_batch_invalid(std::string message);
  static BindingError compact_string_index_out_of_range(FixedText field_path, std::uint32_t index);
  static BindingError fuzzy_distance_out_of_range(std::uint32_t distance);
  static BindingError compact_string_groups_invalid(std::string message, FixedText field_path);
  static BindingError offset_not_on_char_boundary(std::uint32_t offset);
  static BindingError prepared_package_invalid(std::string message);
  static BindingError deny_list_data_required();
  static BindingError unsupported_operator(std::string name);
  static BindingError invalid_operator_config(std::string label, std::string message);
  static BindingError unsupported_pattern_kind(std::string kind);
  static BindingError unsupported_source_detail(std::string source_detail);
  static BindingError unsupported_caller_detection_version(std::uint32_t version);

  BindingErrorKind kind() const noexcept { return kind_; }
  // The kind's values; the alternative held is the one its kind names.
  const Values& values() const noexcept { return values_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const BindingError&, const BindingError&) = default;

 private:
  // Builds the values in place; defined beside the factories, its only callers.
  template <class V>
  BindingError(BindingErrorKind kind, V values);

  BindingErrorKind kind_;
  Values values_;
};

// A JSON reader failure with its position (display: to_string()).
using JsonReadError = vk::json::Error;

enum class BindingSessionErrorKind : std::uint8_t {
  EmbeddedDataFailed = 0,    // wraps EmbeddedDataError
  BindingFailed = 1,         // wraps BindingError
  CoreFailed = 2,            // wraps CoreError
  ArchiveKeyLength = 3,      // KeyLength
  ArchiveByteLimit = 4,      // no payload
  PlanSessionChanged = 5,    // no payload
  PlanAlreadyCommitted = 6,  // no payload
  ItemLimit = 7,             // Limit: label (fixed), count, maximum
  ByteLimit = 8,             // Limit: label (fixed), count, maximum
  JsonFailed = 9,            // wraps JsonReadError
};

class BindingSessionError {
 public:
  // Plain conversions from the wrapped error types.
  BindingSessionError(EmbeddedDataError error);
  BindingSessionError(BindingError error);
  BindingSessionError(CoreError error);
  BindingSessionError(JsonReadError error);

  static BindingSessionError archive_key_length(std::uint64_t required);
  static BindingSessionError archive_byte_limit();
  static BindingSessionError plan_session_changed();
  static BindingSessionError plan_already_committed();
  static BindingSessionError item_limit(FixedText label, std::uint64_t count, std::uint64_t maximum);
  static BindingSessionError byte_limit(FixedText label, std::uint64_t count, std::uint64_t maximum);

  BindingSessionErrorKind kind() const noexcept { return kind_; }
  // The display text: a wrapped error's own text, unchanged.
  std::string message() const;

  // The wrapped error, or nullptr for another kind.
  const CoreError* core_error() const noexcept { return std::get_if<CoreError>(&payload_); }
  const BindingError* binding_error() const noexcept { return std::get_if<BindingError>(&payload_); }

 private:
  struct Limit {
    std::string_view label;
    std::uint64_t count;
    std::uint64_t maximum;
  };
  struct KeyLength {
    std::uint64_t required;
  };
  using Payload = std::variant<std::monostate, EmbeddedDataError, BindingError, CoreError,
                               JsonReadError, Limit, KeyLength>;
  BindingSessionError(BindingSessionErrorKind kind, Payload payload)
      : kind_(kind), payload_(std::move(payload)) {}

  BindingSessionErrorKind kind_;
  Payload payload_;
};

}  // namespace vk::binding
