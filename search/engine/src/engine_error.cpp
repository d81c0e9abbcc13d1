/*
 * Builds the error values of the search engines and turns them into readable messages. A factory
 * pairs a kind with the values struct that fits it, and the constructor checks that pair against
 * the table of templates. For a message the path runs the other way: the kind picks the template,
 * the struct held in the variant picks the `fill` overload, and the result is appended to the
 * caller's string. Kind order, row order and the field order in each filler therefore have to
 * change together.
 */
#include <array>
#include <utility>

#include <vk/errors/debug_check.hpp>
#include <vk/errors/message.hpp>
#include <vk/search/engine_error.hpp>

namespace vk::search {
namespace {

using E = SearchEngineError;
using vk::core::decimal;
using vk::core::fill_template;

// Naming the struct instead of writing a number keeps the rows right when the alternatives of
// `Values` are reordered.
template <class T>
constexpr std::size_t kValuesOf = vk::core::variant_index<T, E::Values>;

// A kind's display template and the values struct that fills its holes.
struct KindRow {
  std::string_view display;
  std::size_t values;  // index of the struct in SearchEngineError::Values
};

// In kind order.
constexpr std::array<KindRow, 17> kRows{{
    {"Failed to build literal engine: {}", kValuesOf<E::Text>},
    {"Failed to build regex engine: {}", kValuesOf<E::Text>},
    {"Failed to build fuzzy engine: {}", kValuesOf<E::Text>},
    {"{} returned an invalid packed search result with length {}", kValuesOf<E::PackedResult>},
    {"Pattern index exceeds u32 range: {}", kValuesOf<E::PatternIndex>},
    {"Pattern index is not addressable: {}", kValuesOf<E::PatternIndex>},
    {"Invalid UTF-8 span: {}..{}", kValuesOf<E::Span>},
    {"Expected {} prepared Aho artifacts, got {}", kValuesOf<E::ArtifactCount>},
    {"Missing prepared Aho artifact at index {}", kValuesOf<E::ArtifactIndex>},
    {"Prepared Aho artifact {} has {} patterns, expected {}", kValuesOf<E::ArtifactPatternCount>},
    {"Prepared Aho artifact {} does not match the requested literal patterns and options", kValuesOf<E::ArtifactIndex>},
    {"Prepared Aho artifact {} was built with different literal options", kValuesOf<E::ArtifactIndex>},
    {"Prepared Aho artifact {} was not built as an identity literal artifact", kValuesOf<E::ArtifactIndex>},
    {"Expected {} prepared regex artifacts, got {}", kValuesOf<E::ArtifactCount>},
    {"Missing prepared regex artifact at index {}", kValuesOf<E::ArtifactIndex>},
    {"Prepared artifact is invalid: {}", kValuesOf<E::Text>},
    {"Prepared artifact field '{}' exceeds u32 length: {}", kValuesOf<E::FieldLength>},
}};
// Compares counts only: a forgotten row fails to build, but two swapped rows pass. A kind added
// after ArtifactFieldTooLong has to take its place here.
static_assert(kRows.size() == static_cast<std::size_t>(E::Kind::ArtifactFieldTooLong) + 1);

// Indexed by the numeric value of EngineKind, so the order has to follow the enumerators.
constexpr std::array<std::string_view, 3> kEngineKindNames = {"literal", "regex", "fuzzy"};

// One filler per values struct: its fields in template order.
std::string fill(std::string_view display, const E::Text& v) { return fill_template(display, {v.text}); }
// The engine's name goes into the first hole: kind value 1 with length 7 reads "regex returned an
// invalid packed search result with length 7".
std::string fill(std::string_view display, const E::PackedResult& v) {
  return fill_template(display, {engine_kind_name(v.engine), decimal(v.length)});
}
std::string fill(std::string_view display, const E::PatternIndex& v) {
  return fill_template(display, {decimal(v.pattern_index)});
}
std::string fill(std::string_view display, const E::Span& v) {
  return fill_template(display, {decimal(v.start), decimal(v.end)});
}
// `consumed` is the expected count and `supplied` the one received: 3 and 2 read "Expected 3
// prepared Aho artifacts, got 2".
std::string fill(std::string_view display, const E::ArtifactCount& v) {
  return fill_template(display, {decimal(v.consumed), decimal(v.supplied)});
}
std::string fill(std::string_view display, const E::ArtifactIndex& v) {
  return fill_template(display, {decimal(v.index)});
}
// The artifact's own count comes before the requested one: index 2 with 5 and 6 reads "Prepared
// Aho artifact 2 has 5 patterns, expected 6".
std::string fill(std::string_view display, const E::ArtifactPatternCount& v) {
  return fill_template(display, {decimal(v.index), decimal(v.artifact_count), decimal(v.requested_count)});
}
std::string fill(std::string_view display, const E::FieldLength& v) {
  return fill_template(display, {v.field, decimal(v.length)});
}

}  // namespace

// A value outside the enumerators gives "unknown" instead of reading past the table.
std::string_view engine_kind_name(EngineKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < kEngineKindNames.size() ? kEngineKindNames[i] : "unknown";
}

// Defined here and not in a header, so the factories below can instantiate it. The alternative is
// picked by type, which requires V to occur exactly once in `Values`.
template <class V>
SearchEngineError::SearchEngineError(Kind kind, V values)
    : kind_(kind), values_(std::in_place_type<V>, std::move(values)) {
  VK_DEBUG_CHECK(static_cast<std::size_t>(kind_) < kRows.size());
  // A kind with the wrong struct would still compile and render, because the template follows the
  // kind and the filler follows the struct; this check is what catches the mismatch.
  VK_DEBUG_CHECK(kRows[static_cast<std::size_t>(kind_)].values == values_.index());
}

// Kinds that carry no Text share one static empty string, so the returned reference stays valid
// after the call. Otherwise it points into this error and lives no longer than it does.
const std::string& SearchEngineError::text() const noexcept {
  static const std::string kNone;
  const Text* t = std::get_if<Text>(&values_);
  return t ? t->text : kNone;
}

void SearchEngineError::format_to(std::string& sink) const {
  const auto index = static_cast<std::size_t>(kind_);
  // A kind beyond the table leaves `sink` untouched, and `message` then returns an empty string.
  if (index >= kRows.size()) return;
  const std::string_view display = kRows[index].display;
  sink += std::visit([display](const auto& v) { return fill(display, v); }, values_);
}

std::string SearchEngineError::message() const {
  std::string s;
  format_to(s);
  return s;
}

// In each factory the braces call the constructor with V deduced from the struct, so the struct
// written here must be the one named in the kind's row.
E E::literal_build(std::string text) { return {Kind::LiteralBuild, Text{std::move(text)}}; }
E E::regex_build(std::string text) { return {Kind::RegexBuild, Text{std::move(text)}}; }
E E::fuzzy_build(std::string text) { return {Kind::FuzzyBuild, Text{std::move(text)}}; }
E E::invalid_packed_result(EngineKind engine, std::uint64_t length) {
  return {Kind::InvalidPackedResult, PackedResult{engine, length}};
}
// Takes 64 bits because the reported index is itself too large for u32; the unaddressable index
// below does fit and is widened into the same struct.
E E::pattern_index_out_of_range(std::uint64_t index) {
  return {Kind::PatternIndexOutOfRange, PatternIndex{index}};
}
E E::unaddressable_pattern_index(std::uint32_t index) {
  return {Kind::UnaddressablePatternIndex, PatternIndex{index}};
}
E E::invalid_utf8_span(std::uint64_t start, std::uint64_t end) { return {Kind::InvalidUtf8Span, Span{start, end}}; }
E E::aho_artifact_count(std::uint64_t consumed, std::uint64_t supplied) {
  return {Kind::AhoArtifactCount, ArtifactCount{consumed, supplied}};
}
E E::missing_aho_artifact(std::uint64_t index) { return {Kind::MissingAhoArtifact, ArtifactIndex{index}}; }
E E::aho_artifact_pattern_count(std::uint64_t index, std::uint32_t artifact_count, std::uint32_t requested_count) {
  return {Kind::AhoArtifactPatternCount, ArtifactPatternCount{index, artifact_count, requested_count}};
}
E E::aho_artifact_mismatch(std::uint64_t index) { return {Kind::AhoArtifactMismatch, ArtifactIndex{index}}; }
E E::aho_artifact_options(std::uint64_t index) { return {Kind::AhoArtifactOptions, ArtifactIndex{index}}; }
E E::aho_artifact_not_identity(std::uint64_t index) { return {Kind::AhoArtifactNotIdentity, ArtifactIndex{index}}; }
E E::regex_artifact_count(std::uint64_t consumed, std::uint64_t supplied) {
  return {Kind::RegexArtifactCount, ArtifactCount{consumed, supplied}};
}
E E::missing_regex_artifact(std::uint64_t index) { return {Kind::MissingRegexArtifact, ArtifactIndex{index}}; }
E E::invalid_artifact(std::string text) { return {Kind::InvalidArtifact, Text{std::move(text)}}; }
E E::artifact_field_too_long(std::string_view field, std::uint64_t length) {
  return {Kind::ArtifactFieldTooLong, FieldLength{field, length}};
}

}  // namespace vk::search
