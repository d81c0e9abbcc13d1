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
#include <variant>

#include "vk/errors/core_error.hpp"
#include "vk/json/error.hpp"

namespace vk::binding {

using vk::core::CoreError;
using vk::core::EmbeddedDataError;
using vk::core::FixedText;

// In declaration order; the comment names the payload in template order.
enum class BindingErrorKind : std::uint8_t {
  CallerDetectionInvalid = 0,             // index, message
  ExternalDetectionBatchInvalid = 1,      // message
  CompactStringIndexOutOfRange = 2,       // field path (fixed), index
  FuzzyDistanceOutOfRange = 3,            // distance
  CompactStringGroupsInvalid = 4,         // field path (fixed), message
  OffsetNotOnCharBoundary = 5,            // offset
  PreparedPackageInvalid = 6,             // message
  DenyListDataRequired = 7,               // no payload
  UnsupportedOperator = 8,                // operator name
  InvalidOperatorConfig = 9,              // label, message
  UnsupportedPatternKind = 10,            // kind text
  UnsupportedSourceDetail = 11,           // source detail text
  UnsupportedCallerDetectionVersion = 12, // version
};
inline constexpr std::size_t kBindingErrorKindCount = 13;

class BindingError {
 public:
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
  // The display text.
  std::string message() const;

  friend bool operator==(const BindingError&, const BindingError&) = default;

 private:
  explicit BindingError(BindingErrorKind kind) : kind_(kind) {}

  BindingErrorKind kind_;
  std::string_view fixed_;
  std::string first_text_;
  std::string second_text_;
  std::uint64_t number_ = 0;
};

// A JSON reader failure with its position (display: to_string()).
using JsonReadError = vk::json::Error;

enum class BindingSessionErrorKind : std::uint8_t {
  EmbeddedDataFailed = 0,    // wraps EmbeddedDataError
  BindingFailed = 1,         // wraps BindingError
  CoreFailed = 2,            // wraps CoreError
  ArchiveKeyLength = 3,      // required length
  ArchiveByteLimit = 4,      // no payload
  PlanSessionChanged = 5,    // no payload
  PlanAlreadyCommitted = 6,  // no payload
  ItemLimit = 7,             // label (fixed), count, maximum
  ByteLimit = 8,             // label (fixed), count, maximum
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
  BindingSessionError(BindingSessionErrorKind kind,
                      std::variant<std::monostate, EmbeddedDataError, BindingError, CoreError,
                                   JsonReadError, Limit, std::uint64_t>
                          payload)
      : kind_(kind), payload_(std::move(payload)) {}

  BindingSessionErrorKind kind_;
  std::variant<std::monostate, EmbeddedDataError, BindingError, CoreError, JsonReadError, Limit,
               std::uint64_t>
      payload_;
};

}  // namespace vk::binding
