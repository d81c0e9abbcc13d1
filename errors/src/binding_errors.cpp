#include "vk/errors/binding_errors.hpp"

#include <array>
#include <utility>

#include "vk/errors/message.hpp"

namespace vk::binding {
namespace {

using vk::core::decimal;
using vk::core::fill_template;

// Holes, left to right: f fixed text, t first text, u second text, n number.
struct KindRow {
  std::string_view display;
  std::string_view holes;
};

constexpr std::array<KindRow, kBindingErrorKindCount> kBindingErrorRows{{
    {"Caller detection {} is invalid: {}", "nt"},
    {"External detection batch is invalid: {}", "t"},
    {"Compact string index out of range in {}: {}", "fn"},
    {"Fuzzy distance exceeds u8 range: {}", "n"},
    {"Compact string groups are invalid in {}: {}", "ft"},
    {"Binding offset is not on a character boundary: {}", "n"},
    {"Prepared search package is invalid: {}", "t"},
    {"Deny-list data is required when literal patterns are derived from it", ""},
    {"Unsupported anonymization operator: {}", "t"},
    {"Invalid operator config for '{}': {}", "tu"},
    {"Unsupported search pattern kind: {}", "t"},
    {"Unsupported source detail: {}", "t"},
    {"Unsupported caller detection contract version: {}", "n"},
}};

}  // namespace

std::string BindingError::message() const {
  auto index = static_cast<std::size_t>(kind_);
  if (index >= kBindingErrorRows.size()) return {};
  const KindRow& row = kBindingErrorRows[index];
  std::string number = decimal(number_);
  std::array<std::string_view, 2> values{};
  std::size_t count = 0;
  for (char hole : row.holes) {
    switch (hole) {
      case 'f': values[count++] = fixed_; break;
      case 't': values[count++] = first_text_; break;
      case 'u': values[count++] = second_text_; break;
      case 'n': values[count++] = number; break;
    }
  }
  return fill_template(row.display, {values[0], values[1]});
}

BindingError BindingError::caller_detection_invalid(std::uint64_t index, std::string message) {
  BindingError e(BindingErrorKind::CallerDetectionInvalid);
  e.number_ = index;
  e.first_text_ = std::move(message);
  return e;
}

BindingError BindingError::external_detection_batch_invalid(std::string message) {
  BindingError e(BindingErrorKind::ExternalDetectionBatchInvalid);
  e.first_text_ = std::move(message);
  return e;
}

BindingError BindingError::compact_string_index_out_of_range(FixedText field_path,
                                                              std::uint32_t index) {
  BindingError e(BindingErrorKind::CompactStringIndexOutOfRange);
  e.fixed_ = field_path.view();
  e.number_ = index;
  return e;
}

BindingError BindingError::fuzzy_distance_out_of_range(std::uint32_t distance) {
  BindingError e(BindingErrorKind::FuzzyDistanceOutOfRange);
  e.number_ = distance;
  return e;
}

BindingError BindingError::compact_string_groups_invalid(std::string message,
                                                         FixedText field_path) {
  BindingError e(BindingErrorKind::CompactStringGroupsInvalid);
  e.fixed_ = field_path.view();
  e.first_text_ = std::move(message);
  return e;
}

BindingError BindingError::offset_not_on_char_boundary(std::uint32_t offset) {
  BindingError e(BindingErrorKind::OffsetNotOnCharBoundary);
  e.number_ = offset;
  return e;
}

BindingError BindingError::prepared_package_invalid(std::string message) {
  BindingError e(BindingErrorKind::PreparedPackageInvalid);
  e.first_text_ = std::move(message);
  return e;
}

BindingError BindingError::deny_list_data_required() {
  return BindingError(BindingErrorKind::DenyListDataRequired);
}

BindingError BindingError::unsupported_operator(std::string name) {
  BindingError e(BindingErrorKind::UnsupportedOperator);
  e.first_text_ = std::move(name);
  return e;
}

BindingError BindingError::invalid_operator_config(std::string label, std::string message) {
  BindingError e(BindingErrorKind::InvalidOperatorConfig);
  e.first_text_ = std::move(label);
  e.second_text_ = std::move(message);
  return e;
}

BindingError BindingError::unsupported_pattern_kind(std::string kind) {
  BindingError e(BindingErrorKind::UnsupportedPatternKind);
  e.first_text_ = std::move(kind);
  return e;
}

BindingError BindingError::unsupported_source_detail(std::string source_detail) {
  BindingError e(BindingErrorKind::UnsupportedSourceDetail);
  e.first_text_ = std::move(source_detail);
  return e;
}

BindingError BindingError::unsupported_caller_detection_version(std::uint32_t version) {
  BindingError e(BindingErrorKind::UnsupportedCallerDetectionVersion);
  e.number_ = version;
  return e;
}

BindingSessionError::BindingSessionError(EmbeddedDataError error)
    : kind_(BindingSessionErrorKind::EmbeddedDataFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(BindingError error)
    : kind_(BindingSessionErrorKind::BindingFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(CoreError error)
    : kind_(BindingSessionErrorKind::CoreFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(JsonReadError error)
    : kind_(BindingSessionErrorKind::JsonFailed), payload_(std::move(error)) {}

BindingSessionError BindingSessionError::archive_key_length(std::uint64_t required) {
  return BindingSessionError(BindingSessionErrorKind::ArchiveKeyLength, required);
}
BindingSessionError BindingSessionError::archive_byte_limit() {
  return BindingSessionError(BindingSessionErrorKind::ArchiveByteLimit, std::monostate{});
}
BindingSessionError BindingSessionError::plan_session_changed() {
  return BindingSessionError(BindingSessionErrorKind::PlanSessionChanged, std::monostate{});
}
BindingSessionError BindingSessionError::plan_already_committed() {
  return BindingSessionError(BindingSessionErrorKind::PlanAlreadyCommitted, std::monostate{});
}
BindingSessionError BindingSessionError::item_limit(FixedText label, std::uint64_t count,
                                                    std::uint64_t maximum) {
  return BindingSessionError(BindingSessionErrorKind::ItemLimit,
                             Limit{label.view(), count, maximum});
}
BindingSessionError BindingSessionError::byte_limit(FixedText label, std::uint64_t count,
                                                    std::uint64_t maximum) {
  return BindingSessionError(BindingSessionErrorKind::ByteLimit,
                             Limit{label.view(), count, maximum});
}

std::string BindingSessionError::message() const {
  switch (kind_) {
    case BindingSessionErrorKind::EmbeddedDataFailed:
      return std::get<EmbeddedDataError>(payload_).message();
    case BindingSessionErrorKind::BindingFailed:
      return std::get<BindingError>(payload_).message();
    case BindingSessionErrorKind::CoreFailed:
      return std::get<CoreError>(payload_).message();
    case BindingSessionErrorKind::ArchiveKeyLength:
      return fill_template("Redaction session archive key must contain exactly {} bytes",
                           {decimal(std::get<std::uint64_t>(payload_))});
    case BindingSessionErrorKind::ArchiveByteLimit:
      return "Redaction session archive exceeds byte limit";
    case BindingSessionErrorKind::PlanSessionChanged:
      return "Redaction session changed after the plan was created";
    case BindingSessionErrorKind::PlanAlreadyCommitted:
      return "Redaction session plan has already been committed";
    case BindingSessionErrorKind::ItemLimit: {
      const Limit& limit = std::get<Limit>(payload_);
      return fill_template("{} contains {} items; the maximum is {}",
                           {limit.label, decimal(limit.count), decimal(limit.maximum)});
    }
    case BindingSessionErrorKind::ByteLimit: {
      const Limit& limit = std::get<Limit>(payload_);
      return fill_template("{} contains {} bytes; the maximum is {}",
                           {limit.label, decimal(limit.count), decimal(limit.maximum)});
    }
    case BindingSessionErrorKind::JsonFailed:
      return std::get<JsonReadError>(payload_).to_string();
  }
  return {};
}

}  // namespace vk::binding
