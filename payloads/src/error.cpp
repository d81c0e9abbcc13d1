/*
 * Builds the Error values of the payload code, each with a kind, a full message and a shorter
 * detail. Apart from JSON errors, the message text comes from the binding error classes, while the
 * detail keeps one bare piece of the input, such as a label or an offset. The functions only build
 * the value; returning it is left to the caller.
 */
#include "vk/payloads/error.hpp"

#include <cstddef>

#include "vk/errors/binding_errors.hpp"

namespace vk::payloads {

namespace {

using binding::BindingError;
using binding::BindingSessionError;
using core::FixedText;

// The detail is copied into a string, so a view of a temporary, such as a std::to_string result,
// is enough here.
Error make(ErrorKind kind, std::string message, std::string_view detail) {
  return Error{kind, std::move(message), std::string(detail)};
}

}  // namespace

Error json_error(std::string message_with_position) {
  // The copy must be taken before the message is moved from on the next line. Message and detail
  // are the same text here.
  std::string detail = message_with_position;
  return Error{ErrorKind::Json, std::move(message_with_position), std::move(detail)};
}

// Limit labels are constants of the callers, so they may be held as fixed text.
Error byte_limit_exceeded(std::string_view label, std::uint64_t length, std::uint64_t maximum) {
  return make(ErrorKind::ByteLimitExceeded,
              BindingSessionError::byte_limit(FixedText::from_static(label), length, maximum).message(),
              label);
}

// The detail is the label alone; count and maximum go only into the message.
Error item_limit_exceeded(std::string_view label, std::uint64_t count, std::uint64_t maximum) {
  return make(ErrorKind::ItemLimitExceeded,
              BindingSessionError::item_limit(FixedText::from_static(label), count, maximum).message(),
              label);
}

// The detail is the message as passed in, without the position.
Error caller_detection_invalid(std::size_t position, std::string_view message) {
  return make(ErrorKind::CallerDetectionInvalid,
              BindingError::caller_detection_invalid(position, std::string(message)).message(), message);
}

Error external_batch_invalid(std::string_view message) {
  return make(ErrorKind::ExternalDetectionBatchInvalid,
              BindingError::external_detection_batch_invalid(std::string(message)).message(), message);
}

Error offset_not_on_char_boundary(std::uint32_t offset) {
  return make(ErrorKind::OffsetNotOnCharBoundary, BindingError::offset_not_on_char_boundary(offset).message(),
              std::to_string(offset));
}

Error prepared_package_invalid(std::string_view message) {
  return make(ErrorKind::PreparedPackageInvalid,
              BindingError::prepared_package_invalid(std::string(message)).message(), message);
}

Error unsupported_operator(std::string_view name) {
  return make(ErrorKind::UnsupportedOperator, BindingError::unsupported_operator(std::string(name)).message(),
              name);
}

// The detail holds the message, not the label, which goes only to the message builder.
Error invalid_operator_config(std::string_view label, std::string_view message) {
  return make(ErrorKind::InvalidOperatorConfig,
              BindingError::invalid_operator_config(std::string(label), std::string(message)).message(),
              message);
}

Error unsupported_caller_detection_version(std::uint32_t version) {
  return make(ErrorKind::UnsupportedCallerDetectionVersion,
              BindingError::unsupported_caller_detection_version(version).message(), std::to_string(version));
}

}  // namespace vk::payloads
