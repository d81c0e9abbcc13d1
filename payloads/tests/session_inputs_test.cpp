/*
 * Checks the boundary where callers' detections, counted in UTF-16 code units, become byte spans
 * over UTF-8 text, and the way back for plan replacements. The early tests pass one request built
 * by hand together with its text; the later ones pass a JSON batch whose inputs each carry a text
 * and a request that is itself JSON inside a string. Many cases break two rules at once or sit one
 * past a limit, so the exact message pins which check runs first as well as its wording. The tests
 * share nothing but constant text and small builders, so they can run in any order.
 */
#include "vk/payloads/session_inputs.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vk::payloads {
namespace {

// Offsets are UTF-16 code units, as a caller sends them. In the calls below, the braces around the
// result hold the contract version first, then the detections.
BindingCallerDetection det(std::uint32_t start, std::uint32_t end, std::string id = "d1") {
  return {start, end, "person", 0.9, "prov", std::move(id)};
}

// U+1F600, a space and a four-letter name: the name is UTF-16 3..7.
const std::string kEmojiText = "\xF0\x9F\x98\x80 Anna";

// The emoji takes two UTF-16 units but four UTF-8 bytes, so with the space the name starts at unit
// 3 and byte 5; its four ASCII letters then end at unit 7 and byte 9.
TEST(ConvertSessionCallerDetections, Utf16OffsetsBecomeByteOffsets) {
  auto r = convert_session_caller_detections({2, {det(3, 7)}}, kEmojiText);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->text, kEmojiText);
  ASSERT_EQ(r->detections.size(), 1u);
  EXPECT_EQ(r->detections[0].start, 5u);
  EXPECT_EQ(r->detections[0].end, 9u);
}

// Unit 1 falls between the two halves of the emoji's surrogate pair, so no byte offset matches it.
// The message counts detections from zero and quotes the UTF-16 offset as given.
TEST(ConvertSessionCallerDetections, OffsetInsideSurrogatePairNamesTheValue) {
  auto r = convert_session_caller_detections({2, {det(3, 7), det(1, 7, "d2")}}, kEmojiText);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::CallerDetectionInvalid);
  EXPECT_EQ(r.error().message,
            "Caller detection 1 is invalid: Binding offset is not on a character boundary: 1");
}

// An end equal to the text's length is a boundary; one past it gets the same error as an offset
// inside a character.
TEST(ConvertSessionCallerDetections, AsciiEndBoundary) {
  EXPECT_TRUE(convert_session_caller_detections({2, {det(0, 4)}}, "Anna"));
  auto r = convert_session_caller_detections({2, {det(0, 5)}}, "Anna");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 0 is invalid: Binding offset is not on a character boundary: 5");
}

TEST(ConvertSessionCallerDetections, AllOffsetsConvertBeforeAnyCheck) {
  // The first detection fails the span check, the second the conversion:
  // the conversion error wins.
  auto r = convert_session_caller_detections({2, {det(2, 1), det(0, 99, "d2")}}, "Anna");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 1 is invalid: Binding offset is not on a character boundary: 99");
}

// Offset 99 would fail conversion too, so this message shows that the version is rejected first.
TEST(ConvertSessionCallerDetections, VersionIsCheckedBeforeOffsets) {
  auto r = convert_session_caller_detections({1, {det(0, 99)}}, "Anna");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Unsupported caller detection contract version: 1");
}

// Units 3..3 convert without error, and the empty span is refused afterwards, which is why the
// message quotes byte 5 and not 3.
TEST(ConvertSessionCallerDetections, SpanCheckSeesByteOffsets) {
  auto r = convert_session_caller_detections({2, {det(3, 3)}}, kEmojiText);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 0 is invalid: Caller detection field 'span' is invalid: start 5 must be "
            "less than end 5");
}

// The expected length includes the two enclosing quotes. Quote, backslash and the five short
// escapes count two bytes each, other control characters six (2 + 6 + 6 = 14), while 0x7F and
// non-ASCII UTF-8 bytes count as they are.
TEST(CompactJsonStringLength, CountsEscapes) {
  EXPECT_EQ(compact_json_string_length(""), 2u);
  EXPECT_EQ(compact_json_string_length("abc"), 5u);
  EXPECT_EQ(compact_json_string_length("\"\\"), 6u);
  EXPECT_EQ(compact_json_string_length("\b\t\n\f\r"), 12u);
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  EXPECT_EQ(compact_json_string_length(std::string("\0\x1F", 2)), 14u);
  EXPECT_EQ(compact_json_string_length("\x7F\xC3\xA9"), 5u);
}

TEST(ConvertPlanReplacements, BytesToUtf16) {
  auto index = Utf16OffsetIndex::build(kEmojiText);
  ASSERT_TRUE(index);
  // The second span lies before the first, and the result must keep the given order rather than
  // sort by position.
  std::vector<ByteSpanReplacement> reps = {{"<PERSON_1>", 5, 9}, {"[X]", 0, 4}};
  auto r = convert_plan_replacements(*index, reps);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::vector<SessionPlanReplacement>{{3, 7, "<PERSON_1>"}, {0, 2, "[X]"}}));

  std::vector<ByteSpanReplacement> bad = {{"x", 2, 9}};
  auto e = convert_plan_replacements(*index, bad);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, ErrorKind::OffsetNotOnCharBoundary);
  EXPECT_EQ(e.error().message, "Binding offset is not on a character boundary: 2");
}

// A session input in object form whose request holds `detections`.
std::string input_json(std::string_view text, std::string_view detections) {
  // Nothing is escaped here: `text` must already be valid inside a JSON string, and quotes in
  // `detections` must be written as \" because the request is nested in one.
  return std::string(R"({"full_text":")") + std::string(text) + R"(","request_json":"{\"version\":2,\"detections\":[)" +
         std::string(detections) + R"(]}"})";
}

TEST(ReadSessionInputs, EmptyBatch) {
  auto r = read_session_caller_inputs("[]");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST(ReadSessionInputs, ObjectAndArrayFormsConvert) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of a literal
  // prepended to a temporary string with operator+.
  std::string text = "[";
  text += input_json("\\ud83d\\ude00 Anna", R"([3,7,\"person\",1,\"p\",\"d\"])");
  // Here both the input and its request use the array form, with values in field order instead of
  // keys.
  text += R"(,["Bob", "[2,[[0,3,\"person\",0.5,\"p\",\"d\"]]]"]])";
  auto r = read_session_caller_inputs(text);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].text, "\xF0\x9F\x98\x80 Anna");
  EXPECT_EQ((*r)[0].detections, (std::vector<CallerDetection>{{"person", "p", "d", 1.0, 5, 9}}));
  EXPECT_EQ((*r)[1].detections, (std::vector<CallerDetection>{{"person", "p", "d", 0.5, 0, 3}}));
}

TEST(ReadSessionInputs, ReadingErrors) {
  using test_support::outcome;
  // Columns count the bytes consumed when the error arises: 39 is the closing quote of "x",
  // whereas the wrong-type cases stop before the offending brace, giving 33 and 0.
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([{"full_text":"a","request_json":"","x":1}])")),
            "unknown field `x`, expected `full_text` or `request_json` at line 1 column 39");
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([{"full_text":"a","request_json":{}}])")),
            "invalid type: map, expected a string at line 1 column 33");
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([["a"]])")),
            "invalid length 1, expected struct PySessionCallerInput with 2 elements at line 1 column 6");
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([{"full_text":"a"}])")),
            "missing field `request_json` at line 1 column 18");
  EXPECT_EQ(outcome(read_session_caller_inputs(R"({})")), "invalid type: map, expected a sequence at line 1 column 0");
  // The request's own reading error carries its position within the request.
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([["a","{\"version\":2}"]])")),
            "missing field `detections` at line 1 column 13");
  EXPECT_EQ(outcome(read_session_caller_inputs(R"([["a","{\"version\":3,\"detections\":[]}"]])")),
            "Unsupported caller detection contract version: 3");
}

TEST(ReadSessionInputs, ItemCountLimit) {
  std::string text = "[";
  // The inclusive bound writes one item more than the maximum.
  for (std::size_t i = 0; i <= kMaxSessionInputs; ++i) text += i ? R"(,["",""])" : R"(["",""])";
  text += "]";
  auto r = read_session_caller_inputs(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::ItemLimitExceeded);
  EXPECT_EQ(r.error().message, "Session caller inputs contains 100001 items; the maximum is 100000");
}

// Spaces alone are not a JSON value, so getting the size error shows that the length is tested
// before parsing.
TEST(ReadSessionInputs, ByteLimitBeforeReading) {
  std::string text(kMaxSessionInputsJsonBytes + 1, ' ');
  auto r = read_session_caller_inputs(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Session caller inputs JSON contains 67108865 bytes; the maximum is 67108864");
}

TEST(ReadSessionInputs, CompactLengthOfArrayFormsIsLimited) {
  // The array form is shorter than the object form that the limit counts.
  std::string text = R"([[")" + std::string(67'108'850, 'a') + R"(",""]])";
  ASSERT_LE(text.size(), kMaxSessionInputsJsonBytes);
  auto r = read_session_caller_inputs(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::ByteLimitExceeded);
  EXPECT_EQ(r.error().message, "Session caller inputs JSON contains 67108886 bytes; the maximum is 67108864");
}

// The whole batch stays well below its own byte limit, so it is the single request, one byte too
// long, that is refused.
TEST(ReadSessionInputs, RequestSizeIsCheckedPerInput) {
  std::string text = R"([["a",")" + std::string(kMaxCallerDetectionRequestBytes + 1, ' ') + R"("]])";
  auto r = read_session_caller_inputs(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Caller detection request JSON contains 16777217 bytes; the maximum is 16777216");
}

// Each input holds 600,000 detections, under the maximum alone; only the sum exceeds it. An
// escaped detection takes at most 26 bytes, which keeps each request and the batch within their
// byte limits so that the count is what fails.
TEST(ReadSessionInputs, DetectionsAreCountedAcrossInputs) {
  std::string detections;
  detections.reserve(600'000 * 28);
  for (int i = 0; i < 600'000; ++i) detections += i ? R"(,[0,1,\"x\",1,\"p\",\"d\"])" : R"([0,1,\"x\",1,\"p\",\"d\"])";
  std::string text = "[";
  text += input_json("abc", detections) + "," + input_json("abc", detections) + "]";
  auto r = read_session_caller_inputs(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::ItemLimitExceeded);
  EXPECT_EQ(r.error().message, "Session caller detections contains 1200000 items; the maximum is 1000000");
}

}  // namespace
}  // namespace vk::payloads
