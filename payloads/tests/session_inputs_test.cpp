#include "vk/payloads/session_inputs.hpp"

#include <gtest/gtest.h>

namespace vk::payloads {
namespace {

BindingCallerDetection det(std::uint32_t start, std::uint32_t end, std::string id = "d1") {
  return {start, end, "person", 0.9, "prov", std::move(id)};
}

// U+1F600, a space and a four-letter name: the name is UTF-16 3..7.
const std::string kEmojiText = "\xF0\x9F\x98\x80 Anna";

TEST(ConvertSessionCallerDetections, Utf16OffsetsBecomeByteOffsets) {
  auto r = convert_session_caller_detections({2, {det(3, 7)}}, kEmojiText);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->text, kEmojiText);
  ASSERT_EQ(r->detections.size(), 1u);
  EXPECT_EQ(r->detections[0].start, 5u);
  EXPECT_EQ(r->detections[0].end, 9u);
}

TEST(ConvertSessionCallerDetections, OffsetInsideSurrogatePairNamesTheValue) {
  auto r = convert_session_caller_detections({2, {det(3, 7), det(1, 7, "d2")}}, kEmojiText);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::CallerDetectionInvalid);
  EXPECT_EQ(r.error().message,
            "Caller detection 1 is invalid: Binding offset is not on a character boundary: 1");
}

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

TEST(ConvertSessionCallerDetections, VersionIsCheckedBeforeOffsets) {
  auto r = convert_session_caller_detections({1, {det(0, 99)}}, "Anna");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Unsupported caller detection contract version: 1");
}

TEST(ConvertSessionCallerDetections, SpanCheckSeesByteOffsets) {
  auto r = convert_session_caller_detections({2, {det(3, 3)}}, kEmojiText);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 0 is invalid: Caller detection field 'span' is invalid: start 5 must be "
            "less than end 5");
}

TEST(CompactJsonStringLength, CountsEscapes) {
  EXPECT_EQ(compact_json_string_length(""), 2u);
  EXPECT_EQ(compact_json_string_length("abc"), 5u);
  EXPECT_EQ(compact_json_string_length("\"\\"), 6u);
  EXPECT_EQ(compact_json_string_length("\b\t\n\f\r"), 12u);
  EXPECT_EQ(compact_json_string_length(std::string("\0\x1F", 2)), 14u);
  EXPECT_EQ(compact_json_string_length("\x7F\xC3\xA9"), 5u);
}

TEST(ConvertPlanReplacements, BytesToUtf16) {
  auto index = Utf16OffsetIndex::build(kEmojiText);
  ASSERT_TRUE(index);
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

}  // namespace
}  // namespace vk::payloads
