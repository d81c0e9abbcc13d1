/*
 * Checks the conversion of offsets between UTF-8 bytes, UTF-16 units and code points, and the
 * public records built with them. The two offset indexes are compared with a plain
 * character-by-character walk, on chosen and on generated texts. The later tests use those indexes
 * to rewrite entity, event and caller detection offsets, then check the names and optional fields
 * of public events and entities.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vk/binding/offsets.hpp"
#include "vk/binding/results.hpp"
#include "vk/unicode.hpp"

namespace vk::binding {
namespace {

// The slow twin: one (byte, UTF-16, code point) row per character boundary.
struct Boundary {
  std::uint32_t byte;
  std::uint32_t utf16;
  std::uint32_t code_point;
};

std::vector<Boundary> boundaries(std::string_view text) {
  std::vector<Boundary> rows{{0, 0, 0}};
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The decoded character is used without a check, so the text must be well-formed UTF-8.
    auto d = unicode::decode_utf8(text, pos);
    pos += d->len;
    const Boundary& last = rows.back();
    // Code points above 0xFFFF take a surrogate pair in UTF-16, hence two units; a code point
    // counts as one whatever its length.
    rows.push_back({static_cast<std::uint32_t>(pos), last.utf16 + (d->cp > 0xFFFF ? 2u : 1u),
                    last.code_point + 1});
  }
  return rows;
}

// Every byte offset up to length + 2 converts exactly when it is a boundary,
// to that boundary's UTF-16 and code point values, and back.
void expect_indexes_agree(std::string_view text) {
  auto utf16 = build_binding_offset_index(text);
  auto points = CodePointOffsetIndex::build(text);
  ASSERT_TRUE(utf16 && points);
  auto rows = boundaries(text);
  // Moves on only when a boundary has been matched. This works because the rows are in rising byte
  // order, and once they run out every further byte must fail to convert.
  std::size_t row = 0;
  for (std::uint32_t byte = 0; byte <= text.size() + 2; ++byte) {
    bool on_boundary = row < rows.size() && rows[row].byte == byte;
    auto u = utf16->to_unit(byte);
    auto c = points->to_unit(byte);
    if (!on_boundary) {
      EXPECT_FALSE(u) << byte;
      EXPECT_FALSE(c) << byte;
      continue;
    }
    // The results are optionals, so a missing value fails these comparisons as a wrong one would.
    EXPECT_EQ(u, rows[row].utf16) << byte;
    EXPECT_EQ(c, rows[row].code_point) << byte;
    EXPECT_EQ(points->to_byte(rows[row].code_point), byte);
    EXPECT_EQ(utf16->to_byte(rows[row].utf16), byte);
    ++row;
  }
  // The end of the text is itself a boundary; one unit past it must not convert.
  EXPECT_FALSE(points->to_byte(rows.back().code_point + 1));
  EXPECT_FALSE(utf16->to_byte(rows.back().utf16 + 1));
  EXPECT_EQ(points->unit_length(), rows.back().code_point);
  EXPECT_EQ(utf16->unit_length(), rows.back().utf16);
  // A UTF-16 offset between the two units of a surrogate pair is no boundary.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].utf16 - rows[i - 1].utf16 == 2) EXPECT_FALSE(utf16->to_byte(rows[i - 1].utf16 + 1));
}

TEST(OffsetIndex, AgreesWithTheCharacterLoop) {
  // The 63 and 64 byte texts sit on either side of a 64-byte length, and the next one puts a
  // two-byte character across byte 64.
  const std::string texts[] = {
      "",
      "plain ascii",
      std::string(63, 'a'),
      std::string(64, 'a'),
      std::string(63, 'a') + "\xC3\xA9",
      "a\xE2\x82\xAC"
      "b",
      "\xF0\x9F\x98\x80",
      "Jos\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 end",
  };
  for (const auto& text : texts) expect_indexes_agree(text);
}

TEST(OffsetIndex, AgreesOnGeneratedMultilingualTexts) {
  // Long enough to cross many checkpoints, with characters of every length.
  const char* pieces[] = {"a", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xE6\x9D\xB1", "\xF0\x9F\x98\x80",
                          "\xF0\x90\x8D\x88"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    // Counts pieces, not bytes: up to 599 of them, or 2396 bytes if each were four bytes long.
    // Zero gives the empty text.
    std::size_t length = rng() % 600;
    for (std::size_t i = 0; i < length; ++i) text += pieces[rng() % std::size(pieces)];
    expect_indexes_agree(text);
  }
}

TEST(OffsetIndex, PureAsciiKeepsNoTable) {
  EXPECT_TRUE(CodePointOffsetIndex::build(std::string(64, 'x'))->is_ascii());
  // A single non-ASCII character at the very end is enough to clear the flag.
  EXPECT_FALSE(CodePointOffsetIndex::build(std::string(63, 'x') + "\xC3\xA9")->is_ascii());
  EXPECT_TRUE(build_binding_offset_index("")->is_ascii());
}

payloads::OutputEntity entity(std::uint32_t start, std::uint32_t end) {
  payloads::OutputEntity e;
  e.start = start;
  e.end = end;
  return e;
}

TEST(ConvertOffsets, EntitiesAndEventSpansInEachUnit) {
  // "😀 Anna": the name is bytes 5..9, UTF-16 3..7, code points 2..6.
  std::string text = "\xF0\x9F\x98\x80 Anna";
  // Conversion rewrites the offsets in place, so each unit needs its own copy of the entity.
  std::vector<payloads::OutputEntity> as_utf16{entity(5, 9)};
  std::vector<payloads::OutputEntity> as_points{entity(5, 9)};
  ASSERT_TRUE(convert_output_offsets(as_utf16, *build_binding_offset_index(text)));
  ASSERT_TRUE(convert_output_offsets(as_points, *CodePointOffsetIndex::build(text)));
  EXPECT_EQ(std::pair(as_utf16[0].start, as_utf16[0].end), std::pair(3u, 7u));
  EXPECT_EQ(std::pair(as_points[0].start, as_points[0].end), std::pair(2u, 6u));

  // The second event gets no offsets, to show that conversion leaves unset ones unset instead of
  // failing or filling in zero.
  std::vector<payloads::PublicDiagnosticsEvent> events(2);
  events[0].start = 5;
  events[0].end = 9;
  ASSERT_TRUE(convert_event_offsets(events, *build_binding_offset_index(text)));
  EXPECT_EQ(events[0].start, 3u);
  EXPECT_EQ(events[0].end, 7u);
  EXPECT_FALSE(events[1].start);
  EXPECT_FALSE(events[1].end);
}

TEST(ConvertOffsets, FirstMissNamesTheByteOffset) {
  // The literal is split so that the b is not read as one more hex digit of the escape before it.
  std::string text = "a\xE2\x82\xAC"
                     "b";
  auto index = build_binding_offset_index(text);
  // Bytes 0 and 1 are boundaries, byte 2 lies inside the three-byte character, and 9 is past the
  // end. Two entities would fail, so the message naming 2 shows that the first miss is reported.
  std::vector<payloads::OutputEntity> entities{entity(0, 1), entity(1, 2), entity(9, 9)};
  auto failed = convert_output_offsets(entities, *index);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Binding offset is not on a character boundary: 2");
  std::vector<payloads::OutputEntity> none;
  EXPECT_TRUE(convert_output_offsets(none, *index));
}

// The detection id is built from the start offset, so a start of 2 gives "d2".
payloads::BindingCallerDetection detection(std::uint32_t start, std::uint32_t end,
                                           std::string label = "person") {
  return {start, end, std::move(label), 0.9, "model", "d" + std::to_string(start)};
}

// The text has 6 code points in 9 bytes. Offsets of all detections are converted before any span
// is validated, which is why a miss in detection 1 is reported ahead of the empty span in
// detection 0. That empty span at code point 3 is then reported as byte 6: four for the first
// character, one for the space, one for the A.
TEST(CallerRequest, CodePointsBecomeBytesBeforeValidation) {
  std::string text = "\xF0\x9F\x98\x80 Anna";
  struct Case {
    const char* name;
    payloads::BindingCallerDetectionRequest request;
    std::string error;  // empty: converts
  };
  const Case cases[] = {
      {"name after an astral character", {2, {detection(2, 6)}}, ""},
      {"end at the last code point", {2, {detection(0, 6)}}, ""},
      {"version 1 even without detections", {1, {}}, "Unsupported caller detection contract version: 1"},
      {"end past the text", {2, {detection(2, 7)}},
       "Caller detection 0 is invalid: Binding offset is not on a character boundary: 7"},
      {"start past the text fails on the start", {2, {detection(8, 9)}},
       "Caller detection 0 is invalid: Binding offset is not on a character boundary: 8"},
      {"a later miss wins over an earlier invalid detection",
       {2, {detection(3, 3), detection(1, 9)}},
       "Caller detection 1 is invalid: Binding offset is not on a character boundary: 9"},
      {"empty span reports the byte offsets", {2, {detection(3, 3)}},
       "Caller detection 0 is invalid: Caller detection field 'span' is invalid: start 6 must "
       "be less than end 6"},
  };
  for (const Case& c : cases) {
    auto converted = convert_caller_detection_request(c.request, text);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(converted) << c.name << ": " << converted.error().message;
    } else {
      ASSERT_FALSE(converted) << c.name;
      EXPECT_EQ(converted.error().message, c.error) << c.name;
    }
  }
  // The table checks only that good requests convert; this checks the values, code points 2 and 6
  // becoming bytes 5 and 9.
  auto name = convert_caller_detection_request({2, {detection(2, 6)}}, text);
  EXPECT_EQ(std::pair((*name)[0].start, (*name)[0].end), std::pair(5u, 9u));
}

// The same code and kind give scope "total" without a slot and "slot" with one, while an entity
// event stays "detail" even with a slot.
TEST(PublicEvents, ScopeAndNames) {
  using core::EventCode;
  using core::EventDetailKind;
  struct Case {
    EventCode code;
    EventDetailKind kind;
    bool slot;
    const char* phase;
    const char* scope;
  };
  const Case cases[] = {
      {EventCode::FindMatches, EventDetailKind::StageSummary, false, "search", "total"},
      {EventCode::FindMatches, EventDetailKind::StageSummary, true, "search", "slot"},
      {EventCode::EntityRegex, EventDetailKind::Entity, true, "detect", "detail"},
      {EventCode::PreparePackageDecode, EventDetailKind::StageSummary, false, "prepare", "step"},
      {EventCode::RedactTotal, EventDetailKind::StageSummary, false, "redact", "total"},
      {EventCode::EntityCallerRetained, EventDetailKind::StageSummary, false, "resolve", "step"},
  };
  for (const Case& c : cases) {
    core::DiagnosticsEvent event;
    event.code = c.code;
    event.kind = c.kind;
    // Left unset otherwise, since it is the presence of a slot that the cases vary.
    if (c.slot) event.slot = 1;
    auto out = build_public_diagnostics_event(event);
    EXPECT_EQ(out.phase, c.phase);
    EXPECT_EQ(out.scope, c.scope);
    EXPECT_EQ(out.stage, core::event_stage_name(c.code));
  }
  core::DiagnosticsEvent match;
  match.kind = EventDetailKind::SearchMatch;
  match.engine = core::SearchKind::TextSearch;
  match.source = core::FindingSource::DenyList;
  auto out = build_public_diagnostics_event(match);
  EXPECT_EQ(out.kind, "search-match");
  EXPECT_EQ(out.engine, "text-search");
  EXPECT_EQ(out.source, "deny-list");
  EXPECT_FALSE(out.source_detail);
}

// The caller's identity is split into provider and detection ids; a finding without one must leave
// both unset, not empty.
TEST(PipelineEntities, NamesAndCallerIdentity) {
  core::Findings findings(2);
  findings[0].source = core::FindingSource::Caller;
  findings[0].caller = core::CallerIdentity{"model", "d1"};
  findings[0].source_detail = core::SourceDetail::AddressContext;
  findings[0].referent = "dropped";
  findings[1].source = core::FindingSource::Regex;
  auto entities = build_pipeline_entities(findings);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0].source, "caller");
  EXPECT_EQ(entities[0].source_detail, "address-context");
  EXPECT_EQ(entities[0].provider_id, "model");
  EXPECT_EQ(entities[0].detection_id, "d1");
  EXPECT_EQ(entities[1].source, "regex");
  EXPECT_FALSE(entities[1].source_detail);
  EXPECT_FALSE(entities[1].provider_id);
  EXPECT_FALSE(entities[1].detection_id);
}

}  // namespace
}  // namespace vk::binding
