// The error type of the search engine layer. Errors of lower libraries are
// not nested: their display text is rendered once and stored here.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vk::search {

// The engine kind named in messages; a split literal engine reports Literal.
enum class EngineKind : std::uint8_t {
  Literal = 0,  // "literal"
  Regex = 1,    // "regex"
  Fuzzy = 2,    // "fuzzy"
};
std::string_view engine_kind_name(EngineKind kind) noexcept;

class SearchEngineError {
 public:
  // In the fixed order of the variants; each comment is the display template.
  enum class Kind : std::uint8_t {
    LiteralBuild,               // "Failed to build literal engine: {}"
    RegexBuild,                 // "Failed to build regex engine: {}"
    FuzzyBuild,                 // "Failed to build fuzzy engine: {}"
    InvalidPackedResult,        // "{} returned an invalid packed search result with length {}"
    PatternIndexOutOfRange,     // "Pattern index exceeds u32 range: {}"
    UnaddressablePatternIndex,  // "Pattern index is not addressable: {}"
    InvalidUtf8Span,            // "Invalid UTF-8 span: {}..{}"
    AhoArtifactCount,           // "Expected {} prepared Aho artifacts, got {}"
    MissingAhoArtifact,         // "Missing prepared Aho artifact at index {}"
    AhoArtifactPatternCount,    // "Prepared Aho artifact {} has {} patterns, expected {}"
    AhoArtifactMismatch,        // "Prepared Aho artifact {} does not match the requested literal patterns and options"
    AhoArtifactOptions,         // "Prepared Aho artifact {} was built with different literal options"
    AhoArtifactNotIdentity,     // "Prepared Aho artifact {} was not built as an identity literal artifact"
    RegexArtifactCount,         // "Expected {} prepared regex artifacts, got {}"
    MissingRegexArtifact,       // "Missing prepared regex artifact at index {}"
    InvalidArtifact,            // "Prepared artifact is invalid: {}"
    ArtifactFieldTooLong,       // "Prepared artifact field '{}' exceeds u32 length: {}"
  };

  static SearchEngineError literal_build(std::string text) { return {Kind::LiteralBuild, std::move(text)}; }
  static SearchEngineError regex_build(std::string text) { return {Kind::RegexBuild, std::move(text)}; }
  static SearchEngineError fuzzy_build(std::string text) { return {Kind::FuzzyBuild, std::move(text)}; }
  static SearchEngineError invalid_packed_result(EngineKind engine, std::uint64_t length) {
    SearchEngineError e(Kind::InvalidPackedResult, {}, length);
    e.engine_ = engine;
    return e;
  }
  static SearchEngineError pattern_index_out_of_range(std::uint64_t index) {
    return {Kind::PatternIndexOutOfRange, {}, index};
  }
  static SearchEngineError unaddressable_pattern_index(std::uint32_t index) {
    return {Kind::UnaddressablePatternIndex, {}, index};
  }
  static SearchEngineError invalid_utf8_span(std::uint64_t start, std::uint64_t end) {
    return {Kind::InvalidUtf8Span, {}, start, end};
  }
  static SearchEngineError aho_artifact_count(std::uint64_t consumed, std::uint64_t supplied) {
    return {Kind::AhoArtifactCount, {}, consumed, supplied};
  }
  static SearchEngineError missing_aho_artifact(std::uint64_t index) { return {Kind::MissingAhoArtifact, {}, index}; }
  static SearchEngineError aho_artifact_pattern_count(std::uint64_t index, std::uint32_t artifact_count,
                                                      std::uint32_t requested_count) {
    return {Kind::AhoArtifactPatternCount, {}, index, artifact_count, requested_count};
  }
  static SearchEngineError aho_artifact_mismatch(std::uint64_t index) { return {Kind::AhoArtifactMismatch, {}, index}; }
  static SearchEngineError aho_artifact_options(std::uint64_t index) { return {Kind::AhoArtifactOptions, {}, index}; }
  static SearchEngineError aho_artifact_not_identity(std::uint64_t index) {
    return {Kind::AhoArtifactNotIdentity, {}, index};
  }
  static SearchEngineError regex_artifact_count(std::uint64_t consumed, std::uint64_t supplied) {
    return {Kind::RegexArtifactCount, {}, consumed, supplied};
  }
  static SearchEngineError missing_regex_artifact(std::uint64_t index) {
    return {Kind::MissingRegexArtifact, {}, index};
  }
  static SearchEngineError invalid_artifact(std::string text) { return {Kind::InvalidArtifact, std::move(text)}; }
  // `field` is a static dotted name such as "literal.patterns".
  static SearchEngineError artifact_field_too_long(std::string_view field, std::uint64_t length) {
    SearchEngineError e(Kind::ArtifactFieldTooLong, {}, length);
    e.field_ = field;
    return e;
  }

  Kind kind() const noexcept { return kind_; }
  // The lower library's text of the text-carrying variants.
  const std::string& text() const noexcept { return text_; }
  // The display text.
  std::string message() const;
  // Appends the display text to `sink`.
  void format_to(std::string& sink) const;

 private:
  SearchEngineError(Kind kind, std::string text, std::uint64_t a = 0, std::uint64_t b = 0, std::uint64_t c = 0)
      : kind_(kind), text_(std::move(text)), a_(a), b_(b), c_(c) {}

  Kind kind_;
  std::string text_;
  std::uint64_t a_ = 0, b_ = 0, c_ = 0;  // the numeric fields, in template order
  EngineKind engine_ = EngineKind::Literal;
  std::string_view field_;
};

inline std::ostream& operator<<(std::ostream& os, const SearchEngineError& e) { return os << e.message(); }

}  // namespace vk::search
