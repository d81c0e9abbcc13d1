#include "vk/payloads/caller_detections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vk::payloads {
namespace {

BindingCallerDetection good() { return {0, 4, "person", 0.5, "prov", "d1"}; }

BindingCallerDetectionRequest request_of(std::vector<BindingCallerDetection> ds) {
  return {2, std::move(ds)};
}

TEST(ValidateCallerDetections, EmptyVersion2IsValidAndVersion1IsRefused) {
  auto ok = validate_caller_detections(request_of({}));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->empty());

  auto bad = validate_caller_detections({1, {}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::UnsupportedCallerDetectionVersion);
  EXPECT_EQ(bad.error().message, "Unsupported caller detection contract version: 1");
}

TEST(ValidateCallerDetections, KeepsValuesAndOrder) {
  auto second = good();
  second.start = 5;
  second.end = 9;
  second.label = " name ";
  second.detection_id = "d2";
  auto ok = validate_caller_detections(request_of({good(), second}));
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0], (CallerDetection{"person", "prov", "d1", 0.5, 0, 4}));
  EXPECT_EQ((*ok)[1], (CallerDetection{" name ", "prov", "d2", 0.5, 5, 9}));
}

struct FieldCase {
  const char* name;
  void (*mutate)(BindingCallerDetection&);
  const char* message;  // empty when the detection passes
};

class FieldCheckTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldCheckTest, Check) {
  auto d = good();
  GetParam().mutate(d);
  auto r = validate_caller_detections(request_of({good(), d}));
  if (std::string_view(GetParam().message).empty()) {
    EXPECT_TRUE(r) << r.error().message;
    return;
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::CallerDetectionInvalid);
  EXPECT_EQ(r.error().message, std::string("Caller detection 1 is invalid: ") + GetParam().message);
}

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

TEST(ValidateCallerDetections, FirstFailingDetectionIsReported) {
  auto reversed = good();
  reversed.start = 5;
  reversed.end = 1;
  auto bad_score = good();
  bad_score.score = 1.5;
  auto r = validate_caller_detections(request_of({reversed, bad_score}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "Caller detection 0 is invalid: Caller detection field 'span' is invalid: start 5 must be "
            "less than end 1");

  auto third = validate_caller_detections(request_of({good(), good(), bad_score}));
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message,
            "Caller detection 2 is invalid: Caller detection field 'score' is invalid: must be finite "
            "and between 0 and 1");
}

TEST(ValidateCallerDetections, DuplicatePairsAreLeftToTheExecutor) {
  EXPECT_TRUE(validate_caller_detections(request_of({good(), good()})));
}

}  // namespace
}  // namespace vk::payloads
