// Errors of detection, resolution, redaction, sessions, encrypted archives
// and static configuration data (CoreError), and of reading the compiled-in
// rule files (EmbeddedDataError).
//
//   CoreError e = CoreError::static_data_field_count("deny_list.labels", 2, 5);
//   e.kind();     // CoreErrorKind::StaticDataFieldCount
//   e.message();  // "Static data field 'deny_list.labels' has 2 item(s), expected 5"
//   std::get<CoreError::FieldCount>(e.values()).expected;  // 5
//
// Every error is a value with one fixed display template per kind; the display
// text is exactly what the Python caller reads in its ValueError. Each kind
// carries its values in one small struct with named fields (the comment on the
// kind names it); message() fills the kind's template from them. Fixed-text
// fields (field paths, slice names) refer to constants of the program and are
// never freed; owned texts live and die with the error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

// One byte, in display-template order; each comment names the values struct.
enum class CoreErrorKind : std::uint8_t {
  CallerDetectionField = 0,          // FieldText
  InvalidEntitySpan = 1,             // Span
  InvalidMaskOperatorConfig = 2,     // Text (message)
  InvalidSessionId = 3,              // Text (message)
  InvalidSessionState = 4,           // Text (message)
  UnsupportedSessionVersion = 5,     // Version
  ReservedPlaceholderInInput = 6,    // Text (placeholder)
  PlaceholderCounterExhausted = 7,   // Text (label)
  SessionSerialize = 8,              // Text (message)
  SessionRestoreText = 9,            // Text (message)
  InvalidArchive = 10,               // Text (message)
  UnsupportedArchiveVersion = 11,    // Version
  UnsupportedArchiveAlgorithm = 12,  // Algorithm
  ArchiveRandomness = 13,            // none
  ArchiveEncrypt = 14,               // none
  ArchiveAuthentication = 15,        // none
  ObservationTimeRequired = 16,      // none
  SessionNotYetActive = 17,          // none
  SessionExpired = 18,               // none
  SessionDeleted = 19,               // none
  ByteOffsetOutOfBounds = 20,        // Offset
  ByteOffsetNotCharBoundary = 21,    // Offset
  SearchFailed = 22,                 // SearchText
  MalformedPackedMatches = 23,       // SearchLength
  PatternIndexExceedsU32 = 24,       // PatternIndex
  PatternIndexNotAddressable = 25,   // PatternIndex
  RegexValidationUnavailable = 26,   // PatternIndex
  StaticSliceUnsupported = 27,       // Field (slice name)
  DenyListSourceUnsupported = 28,    // Text (source)
  StaticDataFieldRequired = 29,      // Field
  StaticDataFieldInvalid = 30,       // FieldText
  StaticDataFieldCount = 31,         // FieldCount
  TextTooLong = 32,                  // TextLength
};
inline constexpr std::size_t kCoreErrorKindCount = 33;

// Display template of a kind, with "{}" for each value in the order its
// values struct lists them.
std::string_view core_error_template(CoreErrorKind kind) noexcept;

class CoreError {
 public:
  // The values structs, fields in template order.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  struct Text {  // a message, placeholder, label or source
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Version {
    std::uint32_t version = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  struct Algorithm {  // the archive's algorithm byte
    std::uint8_t algorithm = 0;
    friend bool operator==(const Algorithm&, const Algorithm&) = default;
  };
  struct Offset {  // a UTF-8 byte offset
    std::uint32_t offset = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
  };
  struct PatternIndex {
    std::uint64_t pattern_index = 0;
    friend bool operator==(const PatternIndex&, const PatternIndex&) = default;
  };
  struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct SearchText {
    SearchKind search = SearchKind::Literal;
    std::string text;
    friend bool operator==(const SearchText&, const SearchText&) = default;
  };
  struct SearchLength {
    SearchKind search = SearchKind::Literal;
    std::uint64_t length = 0;
    friend bool operator==(const SearchLength&, const SearchLength&) = default;
  };
  struct Field {  // a field path or slice name
    std::string_view field;
    friend bool operator==(const Field&, const Field&) = default;
  };
  struct FieldText {
    std::string_view field;
    std::string text;
    friend bool operator==(const FieldText&, const FieldText&) = default;
  };
  struct FieldCount {
    std::string_view field;
    std::uint64_t actual = 0;
    std::uint64_t expected = 0;
    friend bool operator==(const FieldCount&, const FieldCount&) = default;
  };
  struct TextLength {
    std::uint64_t length = 0;
    std::uint64_t maximum = 0;
    friend bool operator==(const TextLength&, const TextLength&) = default;
  };
  using Values = std::variant<None, Text, Version, Algorithm, Offset, PatternIndex, Span, SearchText,
                              SearchLength, Field, FieldText, FieldCount, TextLength>;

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
  // The kind's values; the alternative held is the one its kind names.
  const Values& values() const noexcept { return values_; }
  // The fixed text (field, field path or slice name), empty when the kind
  // has none.
  std::string_view field() const noexcept;
  // The owned text (message, placeholder, label, source), empty when the
  // kind has none.
  const std::string& text() const noexcept;
  // The display text.
  std::string message() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  // Builds the values in place (no variant-to-variant move for GCC 12 to
  // misread as uninitialized); defined beside the factories, its only callers.
  template <class V>
  CoreError(CoreErrorKind kind, V values);

  CoreErrorKind kind_;
  Values values_;
};

enum class EmbeddedDataErrorKind : std::uint8_t {
  MissingFile = 0,                // File
  ParseFailure = 1,               // FileText
  UnsupportedRegexValidator = 2,  // Validator
  InvalidDictionary = 3,          // Dictionary
};

class EmbeddedDataError {
 public:
  // The values structs, fields in template order.
  struct File {
    std::string file;
    friend bool operator==(const File&, const File&) = default;
  };
  struct FileText {  // the file and its reader's message
    std::string file;
    std::string text;
    friend bool operator==(const FileText&, const FileText&) = default;
  };
  struct Validator {
    std::string validator_id;
    friend bool operator==(const Validator&, const Validator&) = default;
  };
  struct Dictionary {
    std::string_view dictionary;
    std::string text;
    friend bool operator==(const Dictionary&, const Dictionary&) = default;
  };
  using Values = std::variant<File, FileText, Validator, Dictionary>;

  static EmbeddedDataError missing_file(std::string file);
  static EmbeddedDataError parse_failure(std::string file, std::string message);
  static EmbeddedDataError unsupported_regex_validator(std::string validator_id);
  static EmbeddedDataError invalid_dictionary(FixedText dictionary, std::string message);

  // The values struct names the kind: one alternative per kind, in kind order.
  EmbeddedDataErrorKind kind() const noexcept {
    return static_cast<EmbeddedDataErrorKind>(values_.index());
  }
  const Values& values() const noexcept { return values_; }
  std::string message() const;

  friend bool operator==(const EmbeddedDataError&, const EmbeddedDataError&) = default;

 private:
  template <class V>
  explicit EmbeddedDataError(V values) : values_(std::in_place_type<V>, std::move(values)) {}

  Values values_;
};

}  // namespace vk::core
