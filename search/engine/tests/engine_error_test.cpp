/*
 * Checks the text and the stored values of search engine errors by building them through their
 * factory functions. One parameterised suite compares the displayed message with a literal string,
 * both through message() and through format_to() into a string that already has content. A second
 * suite reads back the kind and the typed values, so callers can rely on these without parsing the
 * message. The remaining tests cover equality between errors and the engine names that appear
 * inside messages.
 */
#include <string>
#include <variant>

#include <gtest/gtest.h>
#include <vk/search/engine_error.hpp>

namespace vk::search {
namespace {

using E = SearchEngineError;

// Pairs an error with the exact text it must display. The text is a pointer to a string literal,
// which outlives the stored test parameters.
struct ErrorCase {
  E error;
  const char* text;
};

class SearchEngineErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SearchEngineErrorText, DisplaysItsTemplate) {
  EXPECT_EQ(GetParam().error.message(), GetParam().text);
  // The sink starts with content so that the check tells appending from overwriting: format_to
  // must leave "> " in front of the message.
  std::string sink = "> ";
  GetParam().error.format_to(sink);
  EXPECT_EQ(sink, std::string("> ") + GetParam().text);
}

// Numbers that differ within one message show up swapped arguments, as in "has 10 patterns,
// expected 12". The value 4294967296 is one more than the largest u32, so those factories must
// carry it in a wider type to print it unchanged. The span 5..3 is printed as given, with no
// reordering.
INSTANTIATE_TEST_SUITE_P(
    EveryVariant, SearchEngineErrorText,
    ::testing::Values(
        ErrorCase{E::literal_build("Invalid prepared automaton: magic mismatch"),
                  "Failed to build literal engine: Invalid prepared automaton: magic mismatch"},
        ErrorCase{E::regex_build("Parallel search panicked"), "Failed to build regex engine: Parallel search panicked"},
        ErrorCase{E::fuzzy_build("Computed match offset is out of bounds"),
                  "Failed to build fuzzy engine: Computed match offset is out of bounds"},
        ErrorCase{E::invalid_packed_result(EngineKind::Literal, 7),
                  "literal returned an invalid packed search result with length 7"},
        ErrorCase{E::invalid_packed_result(EngineKind::Regex, 4),
                  "regex returned an invalid packed search result with length 4"},
        ErrorCase{E::pattern_index_out_of_range(4294967296ULL), "Pattern index exceeds u32 range: 4294967296"},
        ErrorCase{E::unaddressable_pattern_index(3), "Pattern index is not addressable: 3"},
        ErrorCase{E::invalid_utf8_span(5, 3), "Invalid UTF-8 span: 5..3"},
        ErrorCase{E::aho_artifact_count(1, 2), "Expected 1 prepared Aho artifacts, got 2"},
        ErrorCase{E::missing_aho_artifact(4), "Missing prepared Aho artifact at index 4"},
        ErrorCase{E::aho_artifact_pattern_count(2, 10, 12), "Prepared Aho artifact 2 has 10 patterns, expected 12"},
        ErrorCase{E::aho_artifact_mismatch(0),
                  "Prepared Aho artifact 0 does not match the requested literal patterns and options"},
        ErrorCase{E::aho_artifact_options(1), "Prepared Aho artifact 1 was built with different literal options"},
        ErrorCase{E::aho_artifact_not_identity(2),
                  "Prepared Aho artifact 2 was not built as an identity literal artifact"},
        ErrorCase{E::regex_artifact_count(0, 3), "Expected 0 prepared regex artifacts, got 3"},
        ErrorCase{E::missing_regex_artifact(5), "Missing prepared regex artifact at index 5"},
        ErrorCase{E::invalid_artifact("truncated data"), "Prepared artifact is invalid: truncated data"},
        ErrorCase{E::artifact_field_too_long("literal.patterns", 4294967296ULL),
                  "Prepared artifact field 'literal.patterns' exceeds u32 length: 4294967296"},
        // A lower library's text is inserted unchanged, braces included.
        ErrorCase{E::literal_build("odd {} text"), "Failed to build literal engine: odd {} text"}));

// Each kind keeps its values in named fields, read back without parsing the text.
struct ValuesCase {
  // The expected kind is stored beside the values because several kinds share one values struct,
  // and the struct alone would not identify the error.
  E error;
  E::Kind kind;
  E::Values values;
};

class SearchEngineErrorValues : public ::testing::TestWithParam<ValuesCase> {};

TEST_P(SearchEngineErrorValues, HoldsItsNamedFields) {
  EXPECT_EQ(GetParam().error.kind(), GetParam().kind);
  EXPECT_EQ(GetParam().error.values(), GetParam().values) << GetParam().error;
  // The expected text is derived from the variant: a Text alternative must come back from text()
  // unchanged, and the other alternatives must give an empty string.
  const auto* text = std::get_if<E::Text>(&GetParam().values);
  EXPECT_EQ(GetParam().error.text(), text ? text->text : "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryValuesStruct, SearchEngineErrorValues,
    ::testing::Values(
        ValuesCase{E::regex_build("x"), E::Kind::RegexBuild, E::Text{"x"}},
        ValuesCase{E::invalid_packed_result(EngineKind::Fuzzy, 7), E::Kind::InvalidPackedResult,
                   E::PackedResult{EngineKind::Fuzzy, 7}},
        ValuesCase{E::unaddressable_pattern_index(3), E::Kind::UnaddressablePatternIndex, E::PatternIndex{3}},
        ValuesCase{E::invalid_utf8_span(5, 3), E::Kind::InvalidUtf8Span, E::Span{5, 3}},
        ValuesCase{E::regex_artifact_count(0, 3), E::Kind::RegexArtifactCount, E::ArtifactCount{0, 3}},
        ValuesCase{E::aho_artifact_options(1), E::Kind::AhoArtifactOptions, E::ArtifactIndex{1}},
        ValuesCase{E::aho_artifact_pattern_count(2, 10, 12), E::Kind::AhoArtifactPatternCount,
                   E::ArtifactPatternCount{2, 10, 12}},
        ValuesCase{E::artifact_field_too_long("regex.patterns", 9), E::Kind::ArtifactFieldTooLong,
                   E::FieldLength{"regex.patterns", 9}}));

// Both sides of the first two comparisons hold equal values, index 0 or the text "x", so they
// differ only if equality also looks at the kind. The last line guards against a comparison that
// finds everything unequal.
TEST(SearchEngineErrorValues, KindsWithTheSameFieldsStayApart) {
  EXPECT_NE(E::aho_artifact_mismatch(0), E::aho_artifact_options(0));
  EXPECT_NE(E::literal_build("x"), E::fuzzy_build("x"));
  EXPECT_EQ(E::missing_regex_artifact(4), E::missing_regex_artifact(4));
}

// These names also begin the invalid packed result message, so changing one changes that error
// text too.
TEST(EngineKindName, Names) {
  EXPECT_EQ(engine_kind_name(EngineKind::Literal), "literal");
  EXPECT_EQ(engine_kind_name(EngineKind::Regex), "regex");
  EXPECT_EQ(engine_kind_name(EngineKind::Fuzzy), "fuzzy");
}

}  // namespace
}  // namespace vk::search
