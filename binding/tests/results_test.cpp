// The static JSON result written from its parts, one entity at a time, is the
// JSON of the whole list of output records.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "vk/binding/results.hpp"
#include "vk/payloads/results.hpp"

namespace vk::binding {
namespace {

using core::Finding;
using core::FindingSource;
using core::SourceDetail;

// A non-ASCII text (UTF-16 offsets differ from bytes, one character needs
// two units) with a run result whose entities alternate the optional
// fields, so that a record reused from one entity to the next shows any
// field it kept.
const std::string kText = "Ana \xC3\x81vila \xF0\x9F\x98\x80 met Bo at Kiel on 3 May.";

core::ExecutorResult sample_run() {
  core::ExecutorResult run;
  run.resolved_entities = {
      Finding{.label = "person", .text = "Ana \xC3\x81vila", .caller = core::CallerIdentity{"p", "d1"},
              .score = 0.9, .start = 0, .end = 10, .source = FindingSource::Caller},
      Finding{.label = "person", .text = "Bo", .score = 0.5, .start = 20, .end = 22,
              .source_detail = SourceDetail::CustomRegex, .source = FindingSource::Regex},
      Finding{.label = "address", .text = "Kiel", .score = 0.7, .start = 26, .end = 30,
              .source = FindingSource::Trigger},
      Finding{.label = "date", .text = "3 May", .caller = core::CallerIdentity{"q", "d2"}, .score = 1.0,
              .start = 34, .end = 39, .source_detail = SourceDetail::AddressContext,
              .source = FindingSource::Caller},
  };
  run.redaction.redacted_text = "[PERSON_1] \xF0\x9F\x98\x80 met [PERSON_2]";
  run.redaction.redaction_map = {{"[PERSON_1]", "Ana \xC3\x81vila"}, {"[PERSON_2]", "Bo"}};
  run.redaction.operator_map = {{"[PERSON_1]", core::OperatorKind::Replace}};
  run.redaction.entity_count = 4;
  return run;
}

TEST(StaticResultParts, WrittenOneAtATimeAsTheWholeList) {
  auto whole = build_static_redaction_output(sample_run(), kText);
  ASSERT_TRUE(whole);
  auto parts = build_static_result_parts(sample_run(), kText);
  ASSERT_TRUE(parts);
  std::string streamed;
  write_static_result_parts_json(*parts, streamed);
  EXPECT_EQ(streamed, payloads::static_result_json(*whole));
  EXPECT_NE(streamed.find("\"start\":17,\"end\":19"), std::string::npos) << streamed;
}

// An offset inside a character fails both forms with the same error.
TEST(StaticResultParts, OffsetInsideACharacterFailsAsTheWholeList) {
  auto run = [] {
    core::ExecutorResult r = sample_run();
    r.resolved_entities[2].start = 5;  // inside "\xC3\x81"
    r.resolved_entities[2].end = 6;
    return r;
  };
  auto whole = build_static_redaction_output(run(), kText);
  auto parts = build_static_result_parts(run(), kText);
  ASSERT_FALSE(whole);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().message(), whole.error().message());
}

}  // namespace
}  // namespace vk::binding
