/*
 * Pins down how caller detections are read from JSON and how they are then validated, as two
 * separate steps. The validation tests change one field of a known good detection and compare the
 * exact error text, including which detection and field is named first. The reading tests run a
 * table of JSON texts and compare either "ok" or the whole message with its column. Reading
 * accepts any version number that parses, while validation refuses version 1, so a request has to
 * pass both steps.
 */
#include "vk/payloads/caller_detections.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

#include <cmath>
#include <limits>

namespace vk::payloads {
namespace {

// The baseline passes every check, so a test that changes one field knows which field caused the
// failure. Several cases rely on its end being 4.
BindingCallerDetection good() { return {0, 4, "person", 0.5, "prov", "d1"}; }

// Fixes the version at 2, the accepted one. A test of another version has to build the request
// itself.
BindingCallerDetectionRequest request_of(std::vector<BindingCallerDetection> ds) {
  return {2, std::move(ds)};
}

// An empty list is a valid request and yields an empty result, not an error.
TEST(ValidateCallerDetections, EmptyVersion2IsValidAndVersion1IsRefused) {
  auto ok = validate_caller_detections(request_of({}));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->empty());

  // The list is empty here too, so the version is the sole reason for the refusal.
  auto bad = validate_caller_detections({1, {}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::UnsupportedCallerDetectionVersion);
  EXPECT_EQ(bad.error().message, "Unsupported caller detection contract version: 1");
}

TEST(ValidateCallerDetections, KeepsValuesAndOrder) {
  auto second = good();
  second.start = 5;
  second.end = 9;
  // The blanks around the label must come back unchanged: a label is tested for being blank but is
  // not trimmed.
  second.label = " name ";
  second.detection_id = "d2";
  auto ok = validate_caller_detections(request_of({good(), second}));
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  // The two structs order their members differently. The request form starts with start and end,
  // while CallerDetection has label, provider, detection id and score first and the span last.
  EXPECT_EQ((*ok)[0], (CallerDetection{"person", "prov", "d1", 0.5, 0, 4}));
  EXPECT_EQ((*ok)[1], (CallerDetection{" name ", "prov", "d2", 0.5, 5, 9}));
}

// One row of the field table. The lambdas in the table capture nothing, which is what lets them
// convert to the plain function pointer.
struct FieldCase {
  const char* name;
  void (*mutate)(BindingCallerDetection&);
  const char* message;  // empty when the detection passes
};

class FieldCheckTest : public testing::TestWithParam<FieldCase> {};

// Starts from a fresh good detection for every row, so no change carries over from one case to the
// next.
TEST_P(FieldCheckTest, Check) {
  auto d = good();
  GetParam().mutate(d);
  // The changed detection goes second, which is why the expected prefix names detection 1. Rows
  // that leave the ids alone make both detections share them, so this also relies on duplicates
  // being accepted.
  auto r = validate_caller_detections(request_of({good(), d}));
  // Wrapping the message in a string_view compares its content; comparing the pointers would not
  // tell an empty literal apart reliably.
  if (std::string_view(GetParam().message).empty()) {
    EXPECT_TRUE(r) << r.error().message;
    return;
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::CallerDetectionInvalid);
  EXPECT_EQ(r.error().message, std::string("Caller detection 1 is invalid: ") + GetParam().message);
}

// Rows sit on both sides of a limit where there is one: 128 and 129 id characters, scores 1.0 and
// 1.0000001. Negative zero passes because it compares equal to 0. Blank means Unicode white space,
// so U+00A0 and U+3000 count and U+200B does not. The last three rows break two fields at once to
// fix the order span, label or score, provider_id, detection_id. The closing lambda supplies the
// test name, which must be unique and free of spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldCheckTest,
    testing::Values(
        FieldCase{"empty_span", [](auto& d) { d.start = d.end = 3; },
                  "Caller detection field 'span' is invalid: start 3 must be less than end 3"},
        FieldCase{"reversed_span", [](auto& d) { d.start = 9; d.end = 2; },
                  "Caller detection field 'span' is invalid: start 9 must be less than end 2"},
        FieldCase{"blank_label", [](auto& d) { d.label = "   "; },
                  "Caller detection field 'label' is invalid: must not be blank"},
        FieldCase{"empty_label", [](auto& d) { d.label = ""; },
                  "Caller detection field 'label' is invalid: must not be blank"},
        FieldCase{"nbsp_label", [](auto& d) { d.label = "\u00A0"; },
                  "Caller detection field 'label' is invalid: must not be blank"},
        FieldCase{"ideographic_space_label", [](auto& d) { d.label = "\u3000\t\n"; },
                  "Caller detection field 'label' is invalid: must not be blank"},
        FieldCase{"padded_label", [](auto& d) { d.label = " x "; }, ""},
        FieldCase{"zero_width_space_is_not_white_space", [](auto& d) { d.label = "\u200B"; }, ""},
        FieldCase{"score_zero", [](auto& d) { d.score = 0.0; }, ""},
        FieldCase{"score_one", [](auto& d) { d.score = 1.0; }, ""},
        FieldCase{"score_negative_zero", [](auto& d) { d.score = -0.0; }, ""},
        FieldCase{"score_above_one", [](auto& d) { d.score = 1.0000001; },
                  "Caller detection field 'score' is invalid: must be finite and between 0 and 1"},
        FieldCase{"score_negative", [](auto& d) { d.score = -0.5; },
                  "Caller detection field 'score' is invalid: must be finite and between 0 and 1"},
        FieldCase{"score_nan", [](auto& d) { d.score = std::nan(""); },
                  "Caller detection field 'score' is invalid: must be finite and between 0 and 1"},
        FieldCase{"score_infinite", [](auto& d) { d.score = std::numeric_limits<double>::infinity(); },
                  "Caller detection field 'score' is invalid: must be finite and between 0 and 1"},
        FieldCase{"provider_128", [](auto& d) { d.provider_id = std::string(128, 'a'); }, ""},
        FieldCase{"provider_129", [](auto& d) { d.provider_id = std::string(129, 'a'); },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"provider_empty", [](auto& d) { d.provider_id = ""; },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"provider_leading_hyphen", [](auto& d) { d.provider_id = "-a"; },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"provider_leading_dot", [](auto& d) { d.provider_id = ".a"; },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"provider_punctuation", [](auto& d) { d.provider_id = "A9.b_c:d-e"; }, ""},
        FieldCase{"provider_non_ascii", [](auto& d) { d.provider_id = "ab\xC3\xA9"; },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"detection_id_blank_inside", [](auto& d) { d.detection_id = "a b"; },
                  "Caller detection field 'detection_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"},
        FieldCase{"span_checked_before_score", [](auto& d) { d.start = 4; d.score = 2; },
                  "Caller detection field 'span' is invalid: start 4 must be less than end 4"},
        FieldCase{"label_checked_before_ids", [](auto& d) { d.label = " "; d.provider_id = ""; },
                  "Caller detection field 'label' is invalid: must not be blank"},
        FieldCase{"provider_before_detection_id", [](auto& d) { d.provider_id = "_"; d.detection_id = ""; },
                  "Caller detection field 'provider_id' is invalid: must be 1-128 ASCII characters: "
                  "alphanumeric first, then alphanumeric, '.', '_', ':', or '-'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The index in the message is the zero-based position in the request.
TEST(ValidateCallerDetections, FirstFailingDetectionIsReported) {
  auto reversed = good();
  reversed.start = 5;
  reversed.end = 1;
  auto bad_score = good();
  bad_score.score = 1.5;
  // Both detections are bad, and the expected message speaks of detection 0 alone: validation
  // stops there and does not collect errors.
  auto r = validate_caller_detections(request_of({reversed, bad_score}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 0 is invalid: Caller detection field 'span' is invalid: start 5 must be "
            "less than end 1");

  // Two good detections come first, so the failure must be counted as number 2 and not as the
  // first failure.
  auto third = validate_caller_detections(request_of({good(), good(), bad_score}));
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message,
            "Caller detection 2 is invalid: Caller detection field 'score' is invalid: must be finite "
            "and between 0 and 1");
}

// The two detections are identical in every field, ids included, and validation still accepts
// them. A caller of validate_caller_detections cannot take the ids to be unique.
TEST(ValidateCallerDetections, DuplicatePairsAreLeftToTheExecutor) {
  EXPECT_TRUE(validate_caller_detections(request_of({good(), good()})));
}

// expected holds "ok" or the full message, position included, so a change in where an error is
// placed fails the test as much as a change in wording.
struct RequestCase {
  const char* name;
  std::string text;
  std::string expected;
};

class ReadRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(ReadRequestTest, Outcome) {
  EXPECT_EQ(test_support::outcome(parse_caller_detection_request(GetParam().text)), GetParam().expected);
}

// One detection in object form, with all six fields. It is joined into larger texts at run time
// because a raw string cannot embed another.
constexpr const char* kDet = R"({"start":0,"end":4,"label":"person","score":0.5,"provider_id":"p","detection_id":"d"})";

// Objects may list their keys in any order, while arrays go by position and need the exact length.
// A wrong scalar is placed at its last byte: null ends at column 86. A wrong container is placed
// just before its opening brace, so detections_not_list gives 26, the colon. A missing field is
// placed at the closing brace. 4294967295 is the largest u32, and one more is refused. Version 1
// reads as "ok" here because the version is judged in validation.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRequestTest,
    testing::Values(
        RequestCase{"empty", R"({"version":2,"detections":[]})", "ok"},
        RequestCase{"version_1_reads", R"({"version":1,"detections":[]})", "ok"},
        RequestCase{"keys_any_order", std::string(R"({"detections":[)") + kDet + R"(],"version":2})", "ok"},
        RequestCase{"array_forms", R"([2,[[0,4,"person",1,"p","d"]]])", "ok"},
        RequestCase{"mixed_forms", std::string(R"([2,[)") + kDet + "]]", "ok"},
        RequestCase{"extra_request_key", R"({"version":2,"detections":[],"comment":1})",
                    "unknown field `comment`, expected `version` or `detections` at line 1 column 38"},
        RequestCase{"extra_detection_key",
                    R"({"version":2,"detections":[{"start":0,"comment":"x"}]})",
                    "unknown field `comment`, expected one of `start`, `end`, `label`, `score`, `provider_id`, "
                    "`detection_id` at line 1 column 47"},
        RequestCase{"missing_version", R"({"detections":[]})", "missing field `version` at line 1 column 17"},
        RequestCase{"missing_label",
                    R"({"version":2,"detections":[{"start":0,"end":1,"score":1,"provider_id":"p","detection_id":"d"}]})",
                    "missing field `label` at line 1 column 93"},
        RequestCase{"duplicate_key", R"({"version":2,"version":2,"detections":[]})",
                    "duplicate field `version` at line 1 column 22"},
        RequestCase{"null_provider",
                    R"({"version":2,"detections":[{"start":0,"end":1,"label":"x","score":1,"provider_id":null,"detection_id":"d"}]})",
                    "invalid type: null, expected a string at line 1 column 86"},
        RequestCase{"short_detection_array", R"([2,[[0,4,"person",1,"p"]]])",
                    "invalid length 5, expected struct BindingCallerDetection with 6 elements at line 1 column 24"},
        RequestCase{"long_detection_array", R"([2,[[0,4,"person",1,"p","d",7]]])", "trailing characters at line 1 column 29"},
        RequestCase{"short_request_array", "[2]",
                    "invalid length 1, expected struct BindingCallerDetectionRequest with 2 elements at line 1 column 3"},
        RequestCase{"detections_not_list", R"({"version":2,"detections":{}})",
                    "invalid type: map, expected a sequence at line 1 column 26"},
        RequestCase{"negative_start", R"([2,[[-1,4,"x",1,"p","d"]]])",
                    "invalid value: integer `-1`, expected u32 at line 1 column 7"},
        RequestCase{"fraction_end", R"([2,[[0,4.0,"x",1,"p","d"]]])",
                    "invalid type: floating point `4.0`, expected u32 at line 1 column 10"},
        RequestCase{"end_too_large", R"([2,[[0,4294967296,"x",1,"p","d"]]])",
                    "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
        RequestCase{"end_max", R"([2,[[0,4294967295,"x",1,"p","d"]]])", "ok"},
        RequestCase{"score_out_of_range", R"([2,[[0,1,"x",1e400,"p","d"]]])", "number out of range at line 1 column 18"},
        RequestCase{"trailing", R"({"version":2,"detections":[]} x)", "trailing characters at line 1 column 31"},
        RequestCase{"not_json", "version=2", "expected value at line 1 column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The score is written as the integer 1 and must arrive as the double 1.0.
TEST(ReadRequest, ValuesAreKept) {
  auto r = parse_caller_detection_request(R"([2,[[3,9,"person",1,"p","d"]]])");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (BindingCallerDetectionRequest{2, {{3, 9, "person", 1.0, "p", "d"}}}));
}

TEST(ReadRequest, SizeLimitComesBeforeReading) {
  std::string text = R"({"version":2,"detections":[]})";
  // Pads the object with blanks to exactly the limit. Blanks after the document are allowed, so
  // this longest text still reads.
  text.resize(kMaxCallerDetectionRequestBytes, ' ');
  EXPECT_EQ(test_support::outcome(parse_caller_detection_request(text)), "ok");
  // The stray x would give a trailing characters error if the text were read, so getting the byte
  // limit error shows that the size is checked first.
  text.push_back('x');  // one byte more, and not even JSON after the object
  auto r = parse_caller_detection_request(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::ByteLimitExceeded);
  EXPECT_EQ(r.error().message,
            "Caller detection request JSON contains 16777217 bytes; the maximum is 16777216");
}

}  // namespace
}  // namespace vk::payloads
