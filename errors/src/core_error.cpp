/*
 * Builds core and embedded-data errors and renders their texts. For CoreError, a factory pairs a
 * kind with a values struct, the constructor stores them, and message() joins the kind's table row
 * with the fill overload chosen by the struct; field() and text() expose single values without
 * formatting. EmbeddedDataError has no kind table: the position of its stored struct in the
 * variant selects the template directly. Both therefore depend on order, the first on that of the
 * kind enum and the second on that of the variant's alternatives. The tables are constants, so
 * rendering changes no shared state.
 */
#include "vk/errors/core_error.hpp"

#include <array>
#include <utility>

#include "vk/errors/debug_check.hpp"
#include "vk/errors/message.hpp"

namespace vk::core {
namespace {

// A kind's template and the values struct that fills its holes.
struct KindRow {
  std::string_view display;
  // Serves the debug check in the constructor; rendering goes by the stored struct.
  std::size_t values;  // index of the struct in CoreError::Values
};

template <class T>
constexpr std::size_t kValuesOf = variant_index<T, CoreError::Values>;

using E = CoreError;
// Indexed by the kind's numeric value, so inserting, removing or moving a kind means the same
// change here. A missing row leaves a value-initialized entry at the end, and every kind after the
// gap shows its neighbour's text. The debug check notices such a shift only where the neighbouring
// rows name different structs: two adjacent Text rows could be swapped without tripping it.
constexpr std::array<KindRow, kCoreErrorKindCount> kCoreErrorRows{{
    {"Caller detection field '{}' is invalid: {}", kValuesOf<E::FieldText>},
    {"Invalid entity span: {}..{}", kValuesOf<E::Span>},
    {"Invalid mask operator configuration: {}", kValuesOf<E::Text>},
    {"Invalid redaction session id: {}", kValuesOf<E::Text>},
    {"Invalid redaction session state: {}", kValuesOf<E::Text>},
    {"Unsupported redaction session version: {}", kValuesOf<E::Version>},
    {"Input contains a placeholder reserved by this redaction session: {}", kValuesOf<E::Text>},
    {"Redaction session placeholder counter is exhausted for label: {}", kValuesOf<E::Text>},
    {"Could not serialize redaction session: {}", kValuesOf<E::Text>},
    {"Could not restore redaction session text: {}", kValuesOf<E::Text>},
    {"Invalid encrypted session archive: {}", kValuesOf<E::Text>},
    {"Unsupported encrypted session archive version: {}", kValuesOf<E::Version>},
    {"Unsupported encrypted session archive algorithm: {}", kValuesOf<E::Algorithm>},
    {"Could not obtain secure randomness for the encrypted session archive", kValuesOf<E::None>},
    {"Could not encrypt the redaction session archive", kValuesOf<E::None>},
    {"Encrypted session archive authentication failed", kValuesOf<E::None>},
    {"A caller-supplied observation time is required for this redaction session", kValuesOf<E::None>},
    {"Redaction session is not yet active", kValuesOf<E::None>},
    {"Redaction session has expired", kValuesOf<E::None>},
    {"Redaction session has been deleted", kValuesOf<E::None>},
    {"Byte offset is out of bounds: {}", kValuesOf<E::Offset>},
    {"Byte offset is not a UTF-8 boundary: {}", kValuesOf<E::Offset>},
    {"{} search failed: {}", kValuesOf<E::SearchText>},
    {"{} search returned malformed packed matches of length {}", kValuesOf<E::SearchLength>},
    {"Search pattern index exceeds u32 range: {}", kValuesOf<E::PatternIndex>},
    {"Search pattern index is not addressable: {}", kValuesOf<E::PatternIndex>},
    {"Regex pattern {} requires validation that is not available in core", kValuesOf<E::PatternIndex>},
    {"Static slice '{}' is configured but not supported by native core", kValuesOf<E::Field>},
    {"Deny-list source '{}' is not supported by native core", kValuesOf<E::Text>},
    {"Static data field '{}' is required", kValuesOf<E::Field>},
    {"Static data field '{}' is invalid: {}", kValuesOf<E::FieldText>},
    {"Static data field '{}' has {} item(s), expected {}", kValuesOf<E::FieldCount>},
    {"Text contains {} bytes; the maximum is {}", kValuesOf<E::TextLength>},
}};

// Indexed by the numeric value of SearchKind, so the order must follow that enum.
constexpr std::array<std::string_view, 4> kSearchKindNames{"literal", "regex", "fuzzy",
                                                           "text-search"};

// One filler per values struct: its fields in template order.
std::string fill(std::string_view display, const E::None&) { return fill_template(display, {}); }
std::string fill(std::string_view display, const E::Text& v) { return fill_template(display, {v.text}); }
std::string fill(std::string_view display, const E::Version& v) {
  return fill_template(display, {decimal(v.version)});
}
// decimal() takes a 64-bit integer, so an 8-bit algorithm number prints as digits: 65 gives "65",
// not the character "A".
std::string fill(std::string_view display, const E::Algorithm& v) {
  return fill_template(display, {decimal(v.algorithm)});
}
// Both offset kinds, out of bounds and not on a boundary, come through here and differ only in
// their template.
std::string fill(std::string_view display, const E::Offset& v) {
  return fill_template(display, {decimal(v.offset)});
}
std::string fill(std::string_view display, const E::PatternIndex& v) {
  return fill_template(display, {decimal(v.pattern_index)});
}
// Prints the two ends as given, without ordering them: start 5 and end 3 read "Invalid entity
// span: 5..3".
std::string fill(std::string_view display, const E::Span& v) {
  return fill_template(display, {decimal(v.start), decimal(v.end)});
}
// The search name opens the sentence: value 1 of SearchKind maps to "regex", which gives "regex
// search failed: " followed by the text.
std::string fill(std::string_view display, const E::SearchText& v) {
  return fill_template(display, {search_kind_name(v.search), v.text});
}
std::string fill(std::string_view display, const E::SearchLength& v) {
  return fill_template(display, {search_kind_name(v.search), decimal(v.length)});
}
std::string fill(std::string_view display, const E::Field& v) { return fill_template(display, {v.field}); }
std::string fill(std::string_view display, const E::FieldText& v) {
  return fill_template(display, {v.field, v.text});
}
// Actual comes before expected, as in "has 2 item(s), expected 3"; both are plain numbers, so a
// swap would compile unnoticed.
std::string fill(std::string_view display, const E::FieldCount& v) {
  return fill_template(display, {v.field, decimal(v.actual), decimal(v.expected)});
}
std::string fill(std::string_view display, const E::TextLength& v) {
  return fill_template(display, {decimal(v.length), decimal(v.maximum)});
}

// Indexed by the position of the stored struct in EmbeddedDataError's variant, so reordering its
// alternatives requires reordering these lines. No debug check compares the two.
constexpr std::array<std::string_view, 4> kEmbeddedDataTemplates{
    "missing embedded data file: {}",
    "failed to parse data file {}: {}",
    "native static config does not support regex validator {}",
    "invalid dictionary data for {}: {}",
};

using D = EmbeddedDataError;
// These overloads share the name fill with those for CoreError; the distinct struct types keep the
// two sets apart.
std::string fill(std::string_view display, const D::File& v) { return fill_template(display, {v.file}); }
std::string fill(std::string_view display, const D::FileText& v) {
  return fill_template(display, {v.file, v.text});
}
std::string fill(std::string_view display, const D::Validator& v) {
  return fill_template(display, {v.validator_id});
}
std::string fill(std::string_view display, const D::Dictionary& v) {
  return fill_template(display, {v.dictionary, v.text});
}

}  // namespace

// Never fails: a value outside the table yields "unknown", so a message can still be built around
// it.
std::string_view search_kind_name(SearchKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kSearchKindNames.size() ? kSearchKindNames[index] : std::string_view("unknown");
}

// Returns the raw template with its "{}" holes unfilled, or an empty view for a kind outside the
// table. The view refers to a string literal and stays valid for the whole run.
std::string_view core_error_template(CoreErrorKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kCoreErrorRows.size() ? kCoreErrorRows[index].display : std::string_view();
}

// in_place_type names the alternative explicitly, so V must be exactly one of the structs in
// Values. The factories below supply the matching pairs.
template <class V>
CoreError::CoreError(CoreErrorKind kind, V values)
    : kind_(kind), values_(std::in_place_type<V>, std::move(values)) {
  VK_DEBUG_CHECK(static_cast<std::size_t>(kind_) < kCoreErrorRows.size());
  // Compares the struct the row expects with the one actually stored. Example: TextTooLong with an
  // Offset would stop here in a checked build, while in other builds its single number would fill
  // the first hole and leave the second empty.
  VK_DEBUG_CHECK(kCoreErrorRows[static_cast<std::size_t>(kind_)].values == values_.index());
}

// Gives the field name for the structs that have a member called field, and an empty view for the
// others. The choice is made at compile time per alternative, so a new struct with such a member
// is picked up without a change here.
std::string_view CoreError::field() const noexcept {
  return std::visit(
      [](const auto& v) -> std::string_view {
        if constexpr (requires { v.field; }) {
          return v.field;
        } else {
          return {};
        }
      },
      values_);
}

// Returns a reference into this error when its struct has a text member, so the reference must not
// outlive the error or survive an assignment to it.
const std::string& CoreError::text() const noexcept {
  // The function returns a reference, so the empty case needs a string that outlives the call; a
  // temporary would dangle.
  static const std::string kNone;
  return std::visit(
      [](const auto& v) -> const std::string& {
        // The lambda's explicit reference return type matters: with a deduced type it would return
        // a copy, and the caller's reference would dangle.
        if constexpr (requires { v.text; }) {
          return v.text;
        } else {
          return kNone;
        }
      },
      values_);
}

std::string CoreError::message() const {
  auto index = static_cast<std::size_t>(kind_);
  // An unknown kind gives an empty message and keeps the lookup inside the table.
  if (index >= kCoreErrorRows.size()) return {};
  const std::string_view display = kCoreErrorRows[index].display;
  // Every alternative of Values needs a fill overload, or this call does not compile.
  return std::visit([display](const auto& v) { return fill(display, v); }, values_);
}

CoreError CoreError::caller_detection_field(FixedText field, std::string message) {
  return {CoreErrorKind::CallerDetectionField, FieldText{field.view(), std::move(message)}};
}
CoreError CoreError::invalid_entity_span(std::uint32_t start, std::uint32_t end) {
  return {CoreErrorKind::InvalidEntitySpan, Span{start, end}};
}
CoreError CoreError::invalid_mask_operator_config(std::string message) {
  return {CoreErrorKind::InvalidMaskOperatorConfig, Text{std::move(message)}};
}
CoreError CoreError::invalid_session_id(std::string message) {
  return {CoreErrorKind::InvalidSessionId, Text{std::move(message)}};
}
CoreError CoreError::invalid_session_state(std::string message) {
  return {CoreErrorKind::InvalidSessionState, Text{std::move(message)}};
}
CoreError CoreError::unsupported_session_version(std::uint32_t version) {
  return {CoreErrorKind::UnsupportedSessionVersion, Version{version}};
}
// Stores the placeholder itself, not a reason, so text() returns the string that was found in the
// input.
CoreError CoreError::reserved_placeholder_in_input(std::string placeholder) {
  return {CoreErrorKind::ReservedPlaceholderInInput, Text{std::move(placeholder)}};
}
CoreError CoreError::placeholder_counter_exhausted(std::string label) {
  return {CoreErrorKind::PlaceholderCounterExhausted, Text{std::move(label)}};
}
CoreError CoreError::session_serialize(std::string message) {
  return {CoreErrorKind::SessionSerialize, Text{std::move(message)}};
}
CoreError CoreError::session_restore_text(std::string message) {
  return {CoreErrorKind::SessionRestoreText, Text{std::move(message)}};
}
CoreError CoreError::invalid_archive(std::string message) {
  return {CoreErrorKind::InvalidArchive, Text{std::move(message)}};
}
CoreError CoreError::unsupported_archive_version(std::uint32_t version) {
  return {CoreErrorKind::UnsupportedArchiveVersion, Version{version}};
}
CoreError CoreError::unsupported_archive_algorithm(std::uint8_t algorithm) {
  return {CoreErrorKind::UnsupportedArchiveAlgorithm, Algorithm{algorithm}};
}
// None has no members, so field() and text() are both empty for this kind and the others built
// from it.
CoreError CoreError::archive_randomness() { return {CoreErrorKind::ArchiveRandomness, None{}}; }
CoreError CoreError::archive_encrypt() { return {CoreErrorKind::ArchiveEncrypt, None{}}; }
CoreError CoreError::archive_authentication() { return {CoreErrorKind::ArchiveAuthentication, None{}}; }
CoreError CoreError::observation_time_required() {
  return {CoreErrorKind::ObservationTimeRequired, None{}};
}
CoreError CoreError::session_not_yet_active() { return {CoreErrorKind::SessionNotYetActive, None{}}; }
CoreError CoreError::session_expired() { return {CoreErrorKind::SessionExpired, None{}}; }
CoreError CoreError::session_deleted() { return {CoreErrorKind::SessionDeleted, None{}}; }
CoreError CoreError::byte_offset_out_of_bounds(std::uint32_t offset) {
  return {CoreErrorKind::ByteOffsetOutOfBounds, Offset{offset}};
}
CoreError CoreError::byte_offset_not_char_boundary(std::uint32_t offset) {
  return {CoreErrorKind::ByteOffsetNotCharBoundary, Offset{offset}};
}
CoreError CoreError::search_failed(SearchKind kind, std::string message) {
  return {CoreErrorKind::SearchFailed, SearchText{kind, std::move(message)}};
}
CoreError CoreError::malformed_packed_matches(SearchKind kind, std::uint64_t length) {
  return {CoreErrorKind::MalformedPackedMatches, SearchLength{kind, length}};
}
// Takes 64 bits because the reported index does not fit in 32; 4294967296 is the smallest such
// value. The two factories after it take 32-bit indexes and share the same struct.
CoreError CoreError::pattern_index_exceeds_u32(std::uint64_t index) {
  return {CoreErrorKind::PatternIndexExceedsU32, PatternIndex{index}};
}
CoreError CoreError::pattern_index_not_addressable(std::uint32_t index) {
  return {CoreErrorKind::PatternIndexNotAddressable, PatternIndex{index}};
}
CoreError CoreError::regex_validation_unavailable(std::uint32_t pattern_index) {
  return {CoreErrorKind::RegexValidationUnavailable, PatternIndex{pattern_index}};
}
// The slice name is stored as a field, so callers find it through field().
CoreError CoreError::static_slice_unsupported(FixedText slice) {
  return {CoreErrorKind::StaticSliceUnsupported, Field{slice.view()}};
}
// Unlike the slice name above, the source is stored as text: text() returns it and field() is
// empty.
CoreError CoreError::deny_list_source_unsupported(std::string source) {
  return {CoreErrorKind::DenyListSourceUnsupported, Text{std::move(source)}};
}
CoreError CoreError::static_data_field_required(FixedText field) {
  return {CoreErrorKind::StaticDataFieldRequired, Field{field.view()}};
}
CoreError CoreError::static_data_field_invalid(FixedText field, std::string message) {
  return {CoreErrorKind::StaticDataFieldInvalid, FieldText{field.view(), std::move(message)}};
}
CoreError CoreError::static_data_field_count(FixedText field, std::uint64_t actual,
                                             std::uint64_t expected) {
  return {CoreErrorKind::StaticDataFieldCount, FieldCount{field.view(), actual, expected}};
}
CoreError CoreError::text_too_long(std::uint64_t length, std::uint64_t maximum) {
  return {CoreErrorKind::TextTooLong, TextLength{length, maximum}};
}

// The constructor gets only a struct, and its type alone decides which message appears. Every
// factory of this class must therefore pass a different struct.
EmbeddedDataError EmbeddedDataError::missing_file(std::string file) {
  return EmbeddedDataError(File{std::move(file)});
}
EmbeddedDataError EmbeddedDataError::parse_failure(std::string file, std::string message) {
  return EmbeddedDataError(FileText{std::move(file), std::move(message)});
}
EmbeddedDataError EmbeddedDataError::unsupported_regex_validator(std::string validator_id) {
  return EmbeddedDataError(Validator{std::move(validator_id)});
}
EmbeddedDataError EmbeddedDataError::invalid_dictionary(FixedText dictionary, std::string message) {
  return EmbeddedDataError(Dictionary{dictionary.view(), std::move(message)});
}

std::string EmbeddedDataError::message() const {
  // The stored alternative's index doubles as the template index: a File at position 0 selects
  // "missing embedded data file: {}".
  const std::string_view display = kEmbeddedDataTemplates[values_.index()];
  return std::visit([display](const auto& v) { return fill(display, v); }, values_);
}

}  // namespace vk::core
