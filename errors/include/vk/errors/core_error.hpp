// Errors of detection, resolution, redaction, sessions, encrypted archives
// and static configuration data (CoreError), and of reading the compiled-in
// rule files (EmbeddedDataError).
//
// Every error is a value with one fixed display template per kind; the display
// text is exactly what the Python caller reads in its ValueError. Fixed-text
// payloads (field paths, slice names) refer to constants of the program and are
// never freed; owned-text payloads live and die with the error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::core {

// The engine whose search failed.
enum class SearchKind : std::uint8_t {
  Literal = 0,     // "literal"
  Regex = 1,       // "regex"
  Fuzzy = 2,       // "fuzzy"
  TextSearch = 3,  // "text-search"
};
std::string_view search_kind_name(SearchKind kind) noexcept;

// A text with static storage duration: a field path, slice or dictionary name.
// Built from string literals and constexpr tables only, so it may be kept by
// reference for the life of the process.
class FixedText {
 public:
  template <std::size_t N>
  consteval FixedText(const char (&literal)[N]) : text_(literal, N - 1) {}
  // For names taken from a constant table of the program.
  static constexpr FixedText from_static(std::string_view text) { return FixedText(text); }
  constexpr std::string_view view() const { return text_; }

 private:
  constexpr explicit FixedText(std::string_view text) : text_(text) {}
  std::string_view text_;
};

// One byte, in display-template order.
enum class CoreErrorKind : std::uint8_t {
  CallerDetectionField = 0,          // field (fixed), message
  InvalidEntitySpan = 1,             // start, end
  InvalidMaskOperatorConfig = 2,     // message
  InvalidSessionId = 3,              // message
  InvalidSessionState = 4,           // message
  UnsupportedSessionVersion = 5,     // version
  ReservedPlaceholderInInput = 6,    // placeholder
  PlaceholderCounterExhausted = 7,   // label
  SessionSerialize = 8,              // message
  SessionRestoreText = 9,            // message
  InvalidArchive = 10,               // message
  UnsupportedArchiveVersion = 11,    // version
  UnsupportedArchiveAlgorithm = 12,  // algorithm byte
  ArchiveRandomness = 13,            // no payload
  ArchiveEncrypt = 14,               // no payload
  ArchiveAuthentication = 15,        // no payload
  ObservationTimeRequired = 16,      // no payload
  SessionNotYetActive = 17,          // no payload
  SessionExpired = 18,               // no payload
  SessionDeleted = 19,               // no payload
  ByteOffsetOutOfBounds = 20,        // offset
  ByteOffsetNotCharBoundary = 21,    // offset
  SearchFailed = 22,                 // search kind, message
  MalformedPackedMatches = 23,       // search kind, length
  PatternIndexExceedsU32 = 24,       // index (u64)
  PatternIndexNotAddressable = 25,   // index
  RegexValidationUnavailable = 26,   // pattern index
  StaticSliceUnsupported = 27,       // slice name (fixed)
  DenyListSourceUnsupported = 28,    // source
  StaticDataFieldRequired = 29,      // field path (fixed)
  StaticDataFieldInvalid = 30,       // field path (fixed), message
  StaticDataFieldCount = 31,         // field path (fixed), actual, expected
  TextTooLong = 32,                  // length, maximum
};
inline constexpr std::size_t kCoreErrorKindCount = 33;

// Display template of a kind, with "{}" for each payload value in order.
std::string_view core_error_template(CoreErrorKind kind) noexcept;

class CoreError {
 public:
  static CoreError caller_detection_field(FixedText field, std::string message);
  static CoreError invalid_entity_span(std::uint32_t start, std::uint32_t end);
  static CoreError invalid_mask_operator_config(std::string message);
  static CoreError invalid_session_id(std::string message);
  static CoreError invalid_session_state(std::string message);
  static CoreError unsupported_session_version(std::uint32_t version);
  static CoreError reserved_placeholder_in_input(std::string placeholder);
  static CoreError placeholder_counter_exhausted(std::string label);
  static CoreError session_serialize(std::string message);
  static CoreError session_restore_text(std::string message);
  static CoreError invalid_archive(std::string message);
  static CoreError unsupported_archive_version(std::uint32_t version);
  static CoreError unsupported_archive_algorithm(std::uint8_t algorithm);
  static CoreError archive_randomness();
  static CoreError archive_encrypt();
  static CoreError archive_authentication();
  static CoreError observation_time_required();
  static CoreError session_not_yet_active();
  static CoreError session_expired();
  static CoreError session_deleted();
  static CoreError byte_offset_out_of_bounds(std::uint32_t offset);
  static CoreError byte_offset_not_char_boundary(std::uint32_t offset);
  static CoreError search_failed(SearchKind kind, std::string message);
  static CoreError malformed_packed_matches(SearchKind kind, std::uint64_t length);
  static CoreError pattern_index_exceeds_u32(std::uint64_t index);
  static CoreError pattern_index_not_addressable(std::uint32_t index);
  static CoreError regex_validation_unavailable(std::uint32_t pattern_index);
  static CoreError static_slice_unsupported(FixedText slice);
  static CoreError deny_list_source_unsupported(std::string source);
  static CoreError static_data_field_required(FixedText field);
  static CoreError static_data_field_invalid(FixedText field, std::string message);
  static CoreError static_data_field_count(FixedText field, std::uint64_t actual,
                                           std::uint64_t expected);
  static CoreError text_too_long(std::uint64_t length, std::uint64_t maximum);

  CoreErrorKind kind() const noexcept { return kind_; }
  // The fixed-text payload (field, field path or slice name), empty when the
  // kind has none.
  std::string_view field() const noexcept { return fixed_; }
  // The owned-text payload (message, placeholder, label, source), empty when
  // the kind has none.
  const std::string& text() const noexcept { return text_; }
  // The display text.
  std::string message() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  explicit CoreError(CoreErrorKind kind) : kind_(kind) {}

  CoreErrorKind kind_;
  SearchKind search_ = SearchKind::Literal;
  std::string_view fixed_;
  std::string text_;
  std::uint64_t first_ = 0;
  std::uint64_t second_ = 0;
};

enum class EmbeddedDataErrorKind : std::uint8_t {
  MissingFile = 0,                // file name
  ParseFailure = 1,               // file name, reader message
  UnsupportedRegexValidator = 2,  // validator id
  InvalidDictionary = 3,          // dictionary name (fixed), message
};

class EmbeddedDataError {
 public:
  static EmbeddedDataError missing_file(std::string file);
  static EmbeddedDataError parse_failure(std::string file, std::string message);
  static EmbeddedDataError unsupported_regex_validator(std::string validator_id);
  static EmbeddedDataError invalid_dictionary(FixedText dictionary, std::string message);

  EmbeddedDataErrorKind kind() const noexcept { return kind_; }
  std::string message() const;

  friend bool operator==(const EmbeddedDataError&, const EmbeddedDataError&) = default;

 private:
  explicit EmbeddedDataError(EmbeddedDataErrorKind kind) : kind_(kind) {}

  EmbeddedDataErrorKind kind_;
  std::string name_;
  std::string detail_;
};

}  // namespace vk::core
