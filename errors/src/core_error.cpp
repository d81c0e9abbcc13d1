#include "vk/errors/core_error.hpp"

#include <array>
#include <utility>

#include "vk/errors/message.hpp"

namespace vk::core {
namespace {

// Which payload fills each hole of a template, left to right:
// f fixed text, t owned text, s search kind, n first number, m second number.
struct KindRow {
  std::string_view display;
  std::string_view holes;
};

constexpr std::array<KindRow, kCoreErrorKindCount> kCoreErrorRows{{
    {"Caller detection field '{}' is invalid: {}", "ft"},
    {"Invalid entity span: {}..{}", "nm"},
    {"Invalid mask operator configuration: {}", "t"},
    {"Invalid redaction session id: {}", "t"},
    {"Invalid redaction session state: {}", "t"},
    {"Unsupported redaction session version: {}", "n"},
    {"Input contains a placeholder reserved by this redaction session: {}", "t"},
    {"Redaction session placeholder counter is exhausted for label: {}", "t"},
    {"Could not serialize redaction session: {}", "t"},
    {"Could not restore redaction session text: {}", "t"},
    {"Invalid encrypted session archive: {}", "t"},
    {"Unsupported encrypted session archive version: {}", "n"},
    {"Unsupported encrypted session archive algorithm: {}", "n"},
    {"Could not obtain secure randomness for the encrypted session archive", ""},
    {"Could not encrypt the redaction session archive", ""},
    {"Encrypted session archive authentication failed", ""},
    {"A caller-supplied observation time is required for this redaction session", ""},
    {"Redaction session is not yet active", ""},
    {"Redaction session has expired", ""},
    {"Redaction session has been deleted", ""},
    {"Byte offset is out of bounds: {}", "n"},
    {"Byte offset is not a UTF-8 boundary: {}", "n"},
    {"{} search failed: {}", "st"},
    {"{} search returned malformed packed matches of length {}", "sn"},
    {"Search pattern index exceeds u32 range: {}", "n"},
    {"Search pattern index is not addressable: {}", "n"},
    {"Regex pattern {} requires validation that is not available in core", "n"},
    {"Static slice '{}' is configured but not supported by native core", "f"},
    {"Deny-list source '{}' is not supported by native core", "t"},
    {"Static data field '{}' is required", "f"},
    {"Static data field '{}' is invalid: {}", "ft"},
    {"Static data field '{}' has {} item(s), expected {}", "fnm"},
    {"Text contains {} bytes; the maximum is {}", "nm"},
}};

constexpr std::array<std::string_view, 4> kSearchKindNames{"literal", "regex", "fuzzy",
                                                           "text-search"};

constexpr std::array<std::string_view, 4> kEmbeddedDataTemplates{
    "missing embedded data file: {}",
    "failed to parse data file {}: {}",
    "native static config does not support regex validator {}",
    "invalid dictionary data for {}: {}",
};

}  // namespace

std::string_view search_kind_name(SearchKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kSearchKindNames.size() ? kSearchKindNames[index] : std::string_view("unknown");
}

std::string_view core_error_template(CoreErrorKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kCoreErrorRows.size() ? kCoreErrorRows[index].display : std::string_view();
}

std::string CoreError::message() const {
  auto index = static_cast<std::size_t>(kind_);
  if (index >= kCoreErrorRows.size()) return {};
  const KindRow& row = kCoreErrorRows[index];
  std::string first = decimal(first_);
  std::string second = decimal(second_);
  std::array<std::string_view, 3> values{};
  std::size_t count = 0;
  for (char hole : row.holes) {
    switch (hole) {
      case 'f': values[count++] = fixed_; break;
      case 't': values[count++] = text_; break;
      case 's': values[count++] = search_kind_name(search_); break;
      case 'n': values[count++] = first; break;
      case 'm': values[count++] = second; break;
    }
  }
  return fill_template(row.display, {values[0], values[1], values[2]});
}

// Each factory fills exactly the payload its template names.
#define VK_CORE_ERROR_TEXT(factory, kind_name)          \
  CoreError CoreError::factory(std::string message) {  \
    CoreError e(CoreErrorKind::kind_name);              \
    e.text_ = std::move(message);                       \
    return e;                                           \
  }
VK_CORE_ERROR_TEXT(invalid_mask_operator_config, InvalidMaskOperatorConfig)
VK_CORE_ERROR_TEXT(invalid_session_id, InvalidSessionId)
VK_CORE_ERROR_TEXT(invalid_session_state, InvalidSessionState)
VK_CORE_ERROR_TEXT(reserved_placeholder_in_input, ReservedPlaceholderInInput)
VK_CORE_ERROR_TEXT(placeholder_counter_exhausted, PlaceholderCounterExhausted)
VK_CORE_ERROR_TEXT(session_serialize, SessionSerialize)
VK_CORE_ERROR_TEXT(session_restore_text, SessionRestoreText)
VK_CORE_ERROR_TEXT(invalid_archive, InvalidArchive)
VK_CORE_ERROR_TEXT(deny_list_source_unsupported, DenyListSourceUnsupported)
#undef VK_CORE_ERROR_TEXT

#define VK_CORE_ERROR_PLAIN(factory, kind_name) \
  CoreError CoreError::factory() { return CoreError(CoreErrorKind::kind_name); }
VK_CORE_ERROR_PLAIN(archive_randomness, ArchiveRandomness)
VK_CORE_ERROR_PLAIN(archive_encrypt, ArchiveEncrypt)
VK_CORE_ERROR_PLAIN(archive_authentication, ArchiveAuthentication)
VK_CORE_ERROR_PLAIN(observation_time_required, ObservationTimeRequired)
VK_CORE_ERROR_PLAIN(session_not_yet_active, SessionNotYetActive)
VK_CORE_ERROR_PLAIN(session_expired, SessionExpired)
VK_CORE_ERROR_PLAIN(session_deleted, SessionDeleted)
#undef VK_CORE_ERROR_PLAIN

#define VK_CORE_ERROR_NUMBER(factory, kind_name, type) \
  CoreError CoreError::factory(type value) {          \
    CoreError e(CoreErrorKind::kind_name);             \
    e.first_ = value;                                  \
    return e;                                          \
  }
VK_CORE_ERROR_NUMBER(unsupported_session_version, UnsupportedSessionVersion, std::uint32_t)
VK_CORE_ERROR_NUMBER(unsupported_archive_version, UnsupportedArchiveVersion, std::uint32_t)
VK_CORE_ERROR_NUMBER(unsupported_archive_algorithm, UnsupportedArchiveAlgorithm, std::uint8_t)
VK_CORE_ERROR_NUMBER(byte_offset_out_of_bounds, ByteOffsetOutOfBounds, std::uint32_t)
VK_CORE_ERROR_NUMBER(byte_offset_not_char_boundary, ByteOffsetNotCharBoundary, std::uint32_t)
VK_CORE_ERROR_NUMBER(pattern_index_exceeds_u32, PatternIndexExceedsU32, std::uint64_t)
VK_CORE_ERROR_NUMBER(pattern_index_not_addressable, PatternIndexNotAddressable, std::uint32_t)
VK_CORE_ERROR_NUMBER(regex_validation_unavailable, RegexValidationUnavailable, std::uint32_t)
#undef VK_CORE_ERROR_NUMBER

CoreError CoreError::caller_detection_field(FixedText field, std::string message) {
  CoreError e(CoreErrorKind::CallerDetectionField);
  e.fixed_ = field.view();
  e.text_ = std::move(message);
  return e;
}

CoreError CoreError::invalid_entity_span(std::uint32_t start, std::uint32_t end) {
  CoreError e(CoreErrorKind::InvalidEntitySpan);
  e.first_ = start;
  e.second_ = end;
  return e;
}

CoreError CoreError::search_failed(SearchKind kind, std::string message) {
  CoreError e(CoreErrorKind::SearchFailed);
  e.search_ = kind;
  e.text_ = std::move(message);
  return e;
}

CoreError CoreError::malformed_packed_matches(SearchKind kind, std::uint64_t length) {
  CoreError e(CoreErrorKind::MalformedPackedMatches);
  e.search_ = kind;
  e.first_ = length;
  return e;
}

CoreError CoreError::static_slice_unsupported(FixedText slice) {
  CoreError e(CoreErrorKind::StaticSliceUnsupported);
  e.fixed_ = slice.view();
  return e;
}

CoreError CoreError::static_data_field_required(FixedText field) {
  CoreError e(CoreErrorKind::StaticDataFieldRequired);
  e.fixed_ = field.view();
  return e;
}

CoreError CoreError::static_data_field_invalid(FixedText field, std::string message) {
  CoreError e(CoreErrorKind::StaticDataFieldInvalid);
  e.fixed_ = field.view();
  e.text_ = std::move(message);
  return e;
}

CoreError CoreError::static_data_field_count(FixedText field, std::uint64_t actual,
                                             std::uint64_t expected) {
  CoreError e(CoreErrorKind::StaticDataFieldCount);
  e.fixed_ = field.view();
  e.first_ = actual;
  e.second_ = expected;
  return e;
}

CoreError CoreError::text_too_long(std::uint64_t length, std::uint64_t maximum) {
  CoreError e(CoreErrorKind::TextTooLong);
  e.first_ = length;
  e.second_ = maximum;
  return e;
}

EmbeddedDataError EmbeddedDataError::missing_file(std::string file) {
  EmbeddedDataError e(EmbeddedDataErrorKind::MissingFile);
  e.name_ = std::move(file);
  return e;
}

EmbeddedDataError EmbeddedDataError::parse_failure(std::string file, std::string message) {
  EmbeddedDataError e(EmbeddedDataErrorKind::ParseFailure);
  e.name_ = std::move(file);
  e.detail_ = std::move(message);
  return e;
}

EmbeddedDataError EmbeddedDataError::unsupported_regex_validator(std::string validator_id) {
  EmbeddedDataError e(EmbeddedDataErrorKind::UnsupportedRegexValidator);
  e.name_ = std::move(validator_id);
  return e;
}

EmbeddedDataError EmbeddedDataError::invalid_dictionary(FixedText dictionary, std::string message) {
  EmbeddedDataError e(EmbeddedDataErrorKind::InvalidDictionary);
  e.name_ = std::string(dictionary.view());
  e.detail_ = std::move(message);
  return e;
}

std::string EmbeddedDataError::message() const {
  auto index = static_cast<std::size_t>(kind_);
  if (index >= kEmbeddedDataTemplates.size()) return {};
  return fill_template(kEmbeddedDataTemplates[index], {name_, detail_});
}

}  // namespace vk::core
