#include "vk/payloads/error.hpp"

#include <cstddef>
#include <initializer_list>

namespace vk::payloads {

namespace {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto p : parts) out.append(p);
  return out;
}

Error make(ErrorKind kind, std::string message, std::string_view detail) {
  return Error{kind, std::move(message), std::string(detail)};
}

}  // namespace

Error json_error(std::string message_with_position) {
  std::string detail = message_with_position;
  return Error{ErrorKind::Json, std::move(message_with_position), std::move(detail)};
}

Error byte_limit_exceeded(std::string_view label, std::uint64_t length, std::uint64_t maximum) {
  return make(ErrorKind::ByteLimitExceeded,
              concat({label, " contains ", std::to_string(length), " bytes; the maximum is ",
                      std::to_string(maximum)}),
              label);
}

Error item_limit_exceeded(std::string_view label, std::uint64_t count, std::uint64_t maximum) {
  return make(ErrorKind::ItemLimitExceeded,
              concat({label, " contains ", std::to_string(count), " items; the maximum is ",
                      std::to_string(maximum)}),
              label);
}

Error caller_detection_invalid(std::size_t position, std::string_view message) {
  return make(ErrorKind::CallerDetectionInvalid,
              concat({"Caller detection ", std::to_string(position), " is invalid: ", message}),
              message);
}

Error external_batch_invalid(std::string_view message) {
  return make(ErrorKind::ExternalDetectionBatchInvalid,
              concat({"External detection batch is invalid: ", message}), message);
}

Error offset_not_on_char_boundary(std::uint64_t offset) {
  std::string value = std::to_string(offset);
  return make(ErrorKind::OffsetNotOnCharBoundary,
              concat({"Binding offset is not on a character boundary: ", value}), value);
}

Error prepared_package_invalid(std::string_view message) {
  return make(ErrorKind::PreparedPackageInvalid,
              concat({"Prepared search package is invalid: ", message}), message);
}

Error unsupported_operator(std::string_view name) {
  return make(ErrorKind::UnsupportedOperator,
              concat({"Unsupported anonymization operator: ", name}), name);
}

Error invalid_operator_config(std::string_view label, std::string_view message) {
  return make(ErrorKind::InvalidOperatorConfig,
              concat({"Invalid operator config for '", label, "': ", message}), message);
}

Error unsupported_caller_detection_version(std::uint32_t version) {
  std::string value = std::to_string(version);
  return make(ErrorKind::UnsupportedCallerDetectionVersion,
              concat({"Unsupported caller detection contract version: ", value}), value);
}

}  // namespace vk::payloads
