// The error type of the search engine layer. Errors of lower libraries are
// not nested: their display text is rendered once and stored here.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace vk::search {

// The engine kind named in messages; a split literal engine reports Literal.
enum class EngineKind : std::uint8_t {
  Literal = 0,  // "literal"
  Regex = 1,    // "regex"
  Fuzzy = 2,    // "fuzzy"
};
std::string_view engine_kind_name(EngineKind kind) noexcept;

// Each kind carries its values in one small struct with named fields (the
// comment on the kind names it); message() fills the kind's display template
// from them.
//
//   auto e = SearchEngineError::aho_artifact_pattern_count(2, 10, 12);
//   e.message();  // "Prepared Aho artifact 2 has 10 patterns, expected 12"
//   std::get<SearchEngineError::ArtifactPatternCount>(e.values()).requested_count;  // 12
class SearchEngineError {
 public:
  // In display-template order; each comment names the values struct.
  enum class Kind : std::uint8_t {
    LiteralBuild,               // Text
    RegexBuild,                 // Text
    FuzzyBuild,                 // Text
    InvalidPackedResult,        // PackedResult
    PatternIndexOutOfRange,     // PatternIndex
    UnaddressablePatternIndex,  // PatternIndex
    InvalidUtf8Span,            // Span
    AhoArtifactCount,           // ArtifactCount
    MissingAhoArtifact,         // ArtifactIndex
    AhoArtifactPatternCount,    // ArtifactPatternCount
    AhoArtifactMismatch,        // ArtifactIndex
    AhoArtifactOptions,         // ArtifactIndex
    AhoArtifactNotIdentity,     // ArtifactIndex
    RegexArtifactCount,         // ArtifactCount
    MissingRegexArtifact,       // ArtifactIndex
    InvalidArtifact,            // Text
    ArtifactFieldTooLong,       // FieldLength
  };

  // The values structs, fields in template order.
  struct Text {  // the display text of a lower library's error
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct PackedResult {
    EngineKind engine = EngineKind::Literal;
    std::uint64_t length = 0;
    friend bool operator==(const PackedResult&, const PackedResult&) = default;
  };
  struct PatternIndex {
    std::uint64_t pattern_index = 0;
    friend bool operator==(const PatternIndex&, const PatternIndex&) = default;
  };
  struct Span {  // UTF-8 byte offsets, end exclusive
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Span&, const Span&) = default;
  };
  struct ArtifactCount {  // artifacts the engines consumed against those supplied
    std::uint64_t consumed = 0;
    std::uint64_t supplied = 0;
    friend bool operator==(const ArtifactCount&, const ArtifactCount&) = default;
  };
  struct ArtifactIndex {
    std::uint64_t index = 0;
    friend bool operator==(const ArtifactIndex&, const ArtifactIndex&) = default;
  };
  struct ArtifactPatternCount {
    std::uint64_t index = 0;
    std::uint32_t artifact_count = 0;
    std::uint32_t requested_count = 0;
    friend bool operator==(const ArtifactPatternCount&, const ArtifactPatternCount&) = default;
  };
  struct FieldLength {  // `field` is a static dotted name such as "literal.patterns"
    std::string_view field;
    std::uint64_t length = 0;
    friend bool operator==(const FieldLength&, const FieldLength&) = default;
  };
  using Values = std::variant<Text, PackedResult, PatternIndex, Span, ArtifactCount, ArtifactIndex,
                              ArtifactPatternCount, FieldLength>;

  static SearchEngineError literal_build(std::string text);
  static SearchEngineError regex_build(std::string text);
  static SearchEngineError fuzzy_build(std::string text);
  static SearchEngineError invalid_packed_result(EngineKind engine, std::uint64_t length);
  static SearchEngineError pattern_index_out_of_range(std::uint64_t index);
  static SearchEngineError unaddressable_pattern_index(std::uint32_t index);
  static SearchEngineError invalid_utf8_span(std::uint64_t start, std::uint64_t end);
  static SearchEngineError aho_artifact_count(std::uint64_t consumed, std::uint64_t supplied);
  static SearchEngineError missing_aho_artifact(std::uint64_t index);
  static SearchEngineError aho_artifact_pattern_count(std::uint64_t index, std::uint32_t artifact_count,
                                                      std::uint32_t requested_count);
  static SearchEngineError aho_artifact_mismatch(std::uint64_t index);
  static SearchEngineError aho_artifact_options(std::uint64_t index);
  static SearchEngineError aho_artifact_not_identity(std::uint64_t index);
  static SearchEngineError regex_artifact_count(std::uint64_t consumed, std::uint64_t supplied);
  static SearchEngineError missing_regex_artifact(std::uint64_t index);
  static SearchEngineError invalid_artifact(std::string text);
  // `field` is a static dotted name such as "literal.patterns".
  static SearchEngineError artifact_field_too_long(std::string_view field, std::uint64_t length);

  Kind kind() const noexcept { return kind_; }
  // The kind's values; the alternative held is the one its kind names.
  const Values& values() const noexcept { return values_; }
  // The lower library's text of the text-carrying kinds, empty for the others.
  const std::string& text() const noexcept;
  // The display text.
  std::string message() const;
  // Appends the display text to `sink`.
  void format_to(std::string& sink) const;

  friend bool operator==(const SearchEngineError&, const SearchEngineError&) = default;

 private:
  // Builds the values in place; defined beside the factories, its only callers.
  template <class V>
  SearchEngineError(Kind kind, V values);

  Kind kind_;
  Values values_;
};

inline std::ostream& operator<<(std::ostream& os, const SearchEngineError& e) { return os << e.message(); }

}  // namespace vk::search
