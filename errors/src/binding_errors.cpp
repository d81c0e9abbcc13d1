/*
 * Builds the binding layer's error values and turns them into display text. A named factory pairs
 * a kind with its values struct and the template constructor stores both; message() then uses the
 * kind to select a row of a constant table, and the stored struct to select the fill overload that
 * supplies the holes. The kind's numeric value is the row index, so table order must follow enum
 * order. BindingSessionError is a second layer: it wraps an embedded-data, binding, core or JSON
 * error and forwards its text, or holds a session failure of its own.
 */
#include "vk/errors/binding_errors.hpp"

#include <array>
#include <utility>

#include "vk/errors/debug_check.hpp"
#include "vk/errors/message.hpp"

namespace vk::binding {
namespace {

using vk::core::decimal;
using vk::core::fill_template;

// A kind's template and the values struct that fills its holes.
struct KindRow {
  std::string_view display;
  // Read only by the constructor's debug check; message() picks the filler from the stored variant
  // instead.
  std::size_t values;  // index of the struct in BindingError::Values
};

// A T that is not an alternative of Values stops the build through the static_assert in
// variant_index, so a row cannot name a foreign struct.
template <class T>
constexpr std::size_t kValuesOf = vk::core::variant_index<T, BindingError::Values>;

using E = BindingError;
// Row i belongs to the kind whose numeric value is i, so a new kind needs its row at the same
// position. Surplus rows do not compile, but missing ones are value-initialized at the end and
// give empty messages. The number and order of holes must agree with the fill overload of the
// named struct; the compiler checks neither. Example: FuzzyDistanceOutOfRange has value 3, so
// Distance{256} fills row 3 to "Fuzzy distance exceeds u8 range: 256".
constexpr std::array<KindRow, kBindingErrorKindCount> kBindingErrorRows{{
    {"Caller detection {} is invalid: {}", kValuesOf<E::CallerDetection>},
    {"External detection batch is invalid: {}", kValuesOf<E::Text>},
    {"Compact string index out of range in {}: {}", kValuesOf<E::FieldIndex>},
    {"Fuzzy distance exceeds u8 range: {}", kValuesOf<E::Distance>},
    {"Compact string groups are invalid in {}: {}", kValuesOf<E::FieldText>},
    {"Binding offset is not on a character boundary: {}", kValuesOf<E::Offset>},
    {"Prepared search package is invalid: {}", kValuesOf<E::Text>},
    {"Deny-list data is required when literal patterns are derived from it", kValuesOf<E::None>},
    {"Unsupported anonymization operator: {}", kValuesOf<E::Text>},
    {"Invalid operator config for '{}': {}", kValuesOf<E::OperatorConfig>},
    {"Unsupported search pattern kind: {}", kValuesOf<E::Text>},
    {"Unsupported source detail: {}", kValuesOf<E::Text>},
    {"Unsupported caller detection contract version: {}", kValuesOf<E::Version>},
}};

// One filler per values struct: its fields in template order.
std::string fill(std::string_view display, const E::None&) { return fill_template(display, {}); }
// Several kinds share Text, so only the template tells whether the string is a reason, an operator
// name or a pattern kind.
std::string fill(std::string_view display, const E::Text& v) { return fill_template(display, {v.text}); }
// decimal() returns a temporary string that the list sees through a string_view. It lives until
// the end of the whole return expression, after fill_template has copied it; storing the views in
// a local list first would leave them dangling.
std::string fill(std::string_view display, const E::CallerDetection& v) {
  return fill_template(display, {decimal(v.index), v.text});
}
std::string fill(std::string_view display, const E::FieldIndex& v) {
  return fill_template(display, {v.field_path, decimal(v.index)});
}
std::string fill(std::string_view display, const E::FieldText& v) {
  return fill_template(display, {v.field_path, v.text});
}
std::string fill(std::string_view display, const E::Distance& v) {
  return fill_template(display, {decimal(v.distance)});
}
std::string fill(std::string_view display, const E::Offset& v) {
  return fill_template(display, {decimal(v.offset)});
}
// The label lands between the template's quotes without escaping, so quotes inside it appear
// unchanged.
std::string fill(std::string_view display, const E::OperatorConfig& v) {
  return fill_template(display, {v.label, v.text});
}
std::string fill(std::string_view display, const E::Version& v) {
  return fill_template(display, {decimal(v.version)});
}

}  // namespace

// V must occur exactly once in Values, because in_place_type selects the alternative by type and
// involves no conversion. The factories below instantiate this template with their values structs.
template <class V>
BindingError::BindingError(BindingErrorKind kind, V values)
    : kind_(kind), values_(std::in_place_type<V>, std::move(values)) {
  VK_DEBUG_CHECK(static_cast<std::size_t>(kind_) < kBindingErrorRows.size());
  // Catches a factory that pairs a kind with the wrong struct, which would otherwise put
  // unsuitable values into the template. It relies on the range check before it to index the
  // table.
  VK_DEBUG_CHECK(kBindingErrorRows[static_cast<std::size_t>(kind_)].values == values_.index());
}

std::string BindingError::message() const {
  auto index = static_cast<std::size_t>(kind_);
  // A kind outside the table gives an empty string instead of reading past the last row.
  if (index >= kBindingErrorRows.size()) return {};
  const std::string_view display = kBindingErrorRows[index].display;
  // visit needs a fill overload for every alternative, so a struct added to Values without one
  // fails to compile.
  return std::visit([display](const auto& v) { return fill(display, v); }, values_);
}

BindingError BindingError::caller_detection_invalid(std::uint64_t index, std::string message) {
  return {BindingErrorKind::CallerDetectionInvalid, CallerDetection{index, std::move(message)}};
}
BindingError BindingError::external_detection_batch_invalid(std::string message) {
  return {BindingErrorKind::ExternalDetectionBatchInvalid, Text{std::move(message)}};
}
BindingError BindingError::compact_string_index_out_of_range(FixedText field_path,
                                                              std::uint32_t index) {
  return {BindingErrorKind::CompactStringIndexOutOfRange, FieldIndex{field_path.view(), index}};
}
// The parameter is wider than u8 so that the offending value can be reported; 256 is the smallest
// that does not fit.
BindingError BindingError::fuzzy_distance_out_of_range(std::uint32_t distance) {
  return {BindingErrorKind::FuzzyDistanceOutOfRange, Distance{distance}};
}
// The message comes first here, but the struct and the template take the field path first: ("group
// 3 is empty", "deny_list.source_indices") reads "... invalid in deny_list.source_indices: group 3
// is empty".
BindingError BindingError::compact_string_groups_invalid(std::string message,
                                                         FixedText field_path) {
  return {BindingErrorKind::CompactStringGroupsInvalid,
          FieldText{field_path.view(), std::move(message)}};
}
BindingError BindingError::offset_not_on_char_boundary(std::uint32_t offset) {
  return {BindingErrorKind::OffsetNotOnCharBoundary, Offset{offset}};
}
BindingError BindingError::prepared_package_invalid(std::string message) {
  return {BindingErrorKind::PreparedPackageInvalid, Text{std::move(message)}};
}
BindingError BindingError::deny_list_data_required() {
  return {BindingErrorKind::DenyListDataRequired, None{}};
}
BindingError BindingError::unsupported_operator(std::string name) {
  return {BindingErrorKind::UnsupportedOperator, Text{std::move(name)}};
}
BindingError BindingError::invalid_operator_config(std::string label, std::string message) {
  return {BindingErrorKind::InvalidOperatorConfig,
          OperatorConfig{std::move(label), std::move(message)}};
}
BindingError BindingError::unsupported_pattern_kind(std::string kind) {
  return {BindingErrorKind::UnsupportedPatternKind, Text{std::move(kind)}};
}
BindingError BindingError::unsupported_source_detail(std::string source_detail) {
  return {BindingErrorKind::UnsupportedSourceDetail, Text{std::move(source_detail)}};
}
BindingError BindingError::unsupported_caller_detection_version(std::uint32_t version) {
  return {BindingErrorKind::UnsupportedCallerDetectionVersion, Version{version}};
}

// Each wrapping constructor fixes the kind from the type of its argument, which keeps kind and
// payload in step for message(). The error is taken by value, so a caller's named object is copied
// and a temporary is moved.
BindingSessionError::BindingSessionError(EmbeddedDataError error)
    : kind_(BindingSessionErrorKind::EmbeddedDataFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(BindingError error)
    : kind_(BindingSessionErrorKind::BindingFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(CoreError error)
    : kind_(BindingSessionErrorKind::CoreFailed), payload_(std::move(error)) {}
BindingSessionError::BindingSessionError(JsonReadError error)
    : kind_(BindingSessionErrorKind::JsonFailed), payload_(std::move(error)) {}

// The number is the length the key must have, not the length that was received.
BindingSessionError BindingSessionError::archive_key_length(std::uint64_t required) {
  return BindingSessionError(BindingSessionErrorKind::ArchiveKeyLength, KeyLength{required});
}
// Kinds with a fixed text carry std::monostate as their payload.
BindingSessionError BindingSessionError::archive_byte_limit() {
  return BindingSessionError(BindingSessionErrorKind::ArchiveByteLimit, std::monostate{});
}
BindingSessionError BindingSessionError::plan_session_changed() {
  return BindingSessionError(BindingSessionErrorKind::PlanSessionChanged, std::monostate{});
}
BindingSessionError BindingSessionError::plan_already_committed() {
  return BindingSessionError(BindingSessionErrorKind::PlanAlreadyCommitted, std::monostate{});
}
// Only records the two numbers; comparing count with maximum is left to the caller. byte_limit
// stores the same struct, so the kind alone decides between "items" and "bytes" in the text.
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

// Each std::get relies on the kind and payload pairing made by the constructors and factories; a
// mismatch would throw std::bad_variant_access. A new kind needs a case here as well as a matching
// payload.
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
                           {decimal(std::get<KeyLength>(payload_).required)});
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
  // Reached only when the kind matches none of the cases; the result is then an empty text.
  return {};
}

}  // namespace vk::binding
