// The shared records as the run uses them: span checks of findings, entity
// events and the hand-over of new events to a batch observer.
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vk::core {
namespace {

// Each row states one outcome, and the rows fix the order of checks: a reversed span first, then
// the start, then the end. The text is 4 bytes long, so offsets 0, 1, 2 and 4 are boundaries and 3
// falls inside the e-acute. An offset equal to the length is in bounds, which is why 4..4 gives an
// empty slice and not an error.
TEST(SliceCheckedSpan, OrderOfChecks) {
  const std::string text = "ab\xC3\xA9";  // a, b, e-acute (two bytes)
  struct Case {
    std::uint32_t start;
    std::uint32_t end;
    std::string expected;  // the text, or the error message
  };
  const std::vector<Case> cases = {
      {4, 4, ""},
      {0, 2, "ab"},
      {2, 4, "\xC3\xA9"},
      {5, 3, "Invalid entity span: 5..3"},        // before any bounds check
      {9, 3, "Invalid entity span: 9..3"},
      {3, 4, "Byte offset is not a UTF-8 boundary: 3"},
      {0, 3, "Byte offset is not a UTF-8 boundary: 3"},
      {0, 7, "Byte offset is out of bounds: 7"},
      {3, 7, "Byte offset is not a UTF-8 boundary: 3"},  // both bad, in order: start named
      {6, 7, "Byte offset is out of bounds: 6"},
  };
  for (const Case& c : cases) {
    auto sliced = slice_checked_span(text, c.start, c.end);
    const std::string got = sliced ? *sliced : sliced.error().message();
    EXPECT_EQ(got, c.expected) << c.start << ".." << c.end;
    // The yes/no check must agree with the slicing on every row. This line also tells a slice from
    // an error, since the comparison above sees only strings.
    EXPECT_EQ(sliced.has_value(), is_valid_span(text, c.start, c.end));
  }
}

// The span is stored unchecked and the text stays unset, so a test can build a finding that
// reaches past its text. The caller identity is set only together with the Caller source.
Finding finding(std::uint32_t start, std::uint32_t end, bool from_caller = false) {
  Finding f;
  f.label = "person";
  f.score = 0.5;
  f.start = start;
  f.end = end;
  f.source = from_caller ? FindingSource::Caller : FindingSource::Regex;
  if (from_caller) f.caller = CallerIdentity{"prov", "det-1"};
  return f;
}

// The rarely set fields live on the heap; a copy of a finding must still own
// them, and equality must still look at them.
TEST(FindingOptionalFields, CopiesOwnTheirValuesAndEqualityComparesThem) {
  Finding original = finding(0, 2, /*from_caller=*/true);
  original.referent = "Acme";
  Finding copy = original;
  EXPECT_EQ(copy, original);
  // Writes go through the copy's heap fields; if the two findings shared storage, the original's
  // values checked below would change as well.
  copy.caller->detection_id = "det-2";
  *copy.referent = "Acme Inc.";
  EXPECT_EQ(original.caller, (CallerIdentity{"prov", "det-1"}));
  EXPECT_EQ(original.referent, "Acme");
  EXPECT_NE(copy, original);

  // Here the target already holds differing values, so assignment has to replace them, unlike the
  // copy construction above.
  copy = original;  // assignment copies too
  EXPECT_EQ(copy, original);
  copy.referent.reset();
  EXPECT_NE(copy, original);
  EXPECT_EQ(copy.referent.value_or("none"), "none");

  // The cleared referent must arrive empty while the caller identity comes along. The source of
  // the move is not read again.
  Finding moved = std::move(copy);
  EXPECT_FALSE(moved.referent.has_value());
  EXPECT_EQ(moved.caller->provider_id, "prov");
  // Also proves that the heap-held field converts to a plain std::optional with its value.
  const std::optional<std::string> referent = original.referent;
  EXPECT_EQ(referent, "Acme");

  struct Case {
    const char* name;
    HeapOptional<std::string> a;
    HeapOptional<std::string> b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"both empty", std::nullopt, std::nullopt, true},
      {"one empty", std::nullopt, std::string("x"), false},
      {"other empty", std::string("x"), std::nullopt, false},
      {"same value", std::string("x"), std::string("x"), true},
      {"different values", std::string("x"), std::string("y"), false},
      {"empty against an empty string", std::nullopt, std::string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(DiagnosticsEvents, SummaryThenOneEntityEventPerFinding) {
  const std::string text = "0123456789";
  DiagnosticsCollector detailed{.detailed = true};
  // The second span, 3..12, runs past the 10-byte text, and only the third finding has a caller
  // identity. With details on, that makes 1 summary and 3 entity events, in the order of the
  // findings.
  const Findings three = {finding(0, 2), finding(3, 12), finding(4, 5, true)};
  push_diagnostics_event(detailed, EventCode::EntityRegex, three, text, 42);
  ASSERT_EQ(detailed.events.size(), 4u);
  const DiagnosticsEvent& summary = detailed.events[0];
  EXPECT_EQ(summary.kind, EventDetailKind::StageSummary);
  EXPECT_EQ(summary.count, 3u);
  EXPECT_EQ(summary.elapsed_us, 42u);
  EXPECT_EQ(summary.input_bytes, 10u);
  for (std::size_t i = 1; i < 4; ++i) {
    const DiagnosticsEvent& entity = detailed.events[i];
    EXPECT_EQ(entity.kind, EventDetailKind::Entity);
    EXPECT_EQ(entity.code, EventCode::EntityRegex);
    // These optionals are tested for presence, so even a stored 0 would fail. Totals and timing
    // belong to the summary alone.
    EXPECT_FALSE(entity.count || entity.input_bytes || entity.elapsed_us || entity.text);
    EXPECT_EQ(entity.label, "person");
    EXPECT_EQ(entity.score, 0.5);
  }
  EXPECT_EQ(detailed.events[1].span_valid, true);
  EXPECT_EQ(detailed.events[2].span_valid, false);  // end past the text: reported, not an error
  EXPECT_FALSE(detailed.events[1].provider_id.has_value());
  EXPECT_EQ(detailed.events[3].provider_id, "prov");
  EXPECT_EQ(detailed.events[3].detection_id, "det-1");
  EXPECT_EQ(detailed.events[3].source, FindingSource::Caller);

  // A collector left at its defaults records the summary without entity events, and a missing time
  // stays absent instead of turning into 0.
  DiagnosticsCollector summary_only;
  push_diagnostics_event(summary_only, EventCode::EntityRegex, three, text, std::nullopt);
  ASSERT_EQ(summary_only.events.size(), 1u);
  EXPECT_FALSE(summary_only.events[0].elapsed_us.has_value());
}

TEST(DiagnosticsEvents, ForwardingHandsOverOnlyNewEvents) {
  DiagnosticsCollector collector;
  int calls = 0;
  std::vector<std::size_t> sizes;
  bool fail = false;
  // The callback captures by reference, so flipping `fail` later changes what the same observer
  // answers.
  DiagnosticsBatchObserver observer{
      .callback = [&](std::span<const DiagnosticsEvent> events) -> std::expected<void, CoreError> {
        ++calls;
        // Recorded before the failure check, so a refused batch counts too: sizes end as 2 (first
        // batch), 1 (refused) and 1 (the same event again).
        sizes.push_back(events.size());
        if (fail) return std::unexpected(CoreError::static_data_field_invalid("diagnostics.observer", "raised"));
        return {};
      }};
  push_caller_retained_count(collector, 1, 10);
  push_caller_retained_count(collector, 2, 10);
  ASSERT_TRUE(forward_new_events(&collector, &observer).has_value());
  ASSERT_TRUE(forward_new_events(&collector, &observer).has_value());  // nothing new: no call
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(observer.cursor, 2u);

  push_caller_retained_count(collector, 3, 10);
  fail = true;
  auto failed = forward_new_events(&collector, &observer);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Static data field 'diagnostics.observer' is invalid: raised");
  EXPECT_EQ(observer.cursor, 2u);  // a failed hand-over keeps the cursor
  fail = false;
  ASSERT_TRUE(forward_new_events(&collector, &observer).has_value());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 1, 1}));
  EXPECT_EQ(observer.cursor, 3u);

  // Three events exist, so cursor 3 means nothing new and 4 is an error. The null collector below
  // succeeds with the cursor still at 4, so a missing collector is accepted before the cursor
  // matters.
  observer.cursor = 4;
  EXPECT_EQ(forward_new_events(&collector, &observer).error().message(),
            "Static data field 'diagnostics.events' is invalid: observed event cursor is out of bounds");
  EXPECT_TRUE(forward_new_events(nullptr, &observer).has_value());
  EXPECT_TRUE(forward_new_events(&collector, nullptr).has_value());
}

TEST(DiagnosticsEvents, RedactionEventsNeedACollector) {
  // Nothing to assert: without a collector the call must simply return.
  push_redaction_events(nullptr, 3, 10, MonotonicClock::now(), MonotonicClock::now());
  DiagnosticsCollector collector;
  const auto start = MonotonicClock::now();
  // One call adds two events, the redaction and then its total, with equal counts and sizes. Start
  // and end are the same instant, and the elapsed time must still be present.
  push_redaction_events(&collector, 3, 10, start, start);
  ASSERT_EQ(collector.events.size(), 2u);
  EXPECT_EQ(collector.events[0].code, EventCode::Redaction);
  EXPECT_EQ(collector.events[1].code, EventCode::RedactTotal);
  for (const auto& e : collector.events) {
    EXPECT_EQ(e.count, 3u);
    EXPECT_EQ(e.input_bytes, 10u);
    EXPECT_TRUE(e.elapsed_us.has_value());
  }
  // A start five seconds ahead must clamp to 0, not wrap round to a huge count.
  EXPECT_EQ(elapsed_us_since(MonotonicClock::now() + std::chrono::seconds(5)), 0u);  // clock behind the start
}

TEST(EventCodes, PhasesAndStages) {
  EXPECT_EQ(event_stage_name(EventCode::EntityCallerInput), "entity.caller.input");
  // Codes with the same name prefix can belong to different phases, so the phase can't be read off
  // the stage name.
  EXPECT_EQ(event_phase(EventCode::EntityCallerInput), EventPhase::Detect);
  EXPECT_EQ(event_phase(EventCode::EntityCallerRetained), EventPhase::Resolve);
  EXPECT_EQ(event_stage_name(EventCode::EntityStructuredDocumentData), "entity.structured-document-data");
  // Row i must hold the code whose numeric value is i, so that a code can serve as an index into
  // the table. A code added to the enum needs its row at the same position.
  for (std::size_t i = 0; i < kEventCodeCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kEventCodeTable[i].code), i);
  }
  // Marking another row as a total, or unmarking one, means changing the expected count here.
  std::size_t totals = 0;
  for (const auto& row : kEventCodeTable) totals += row.total ? 1 : 0;
  EXPECT_EQ(totals, 5u);
}

}  // namespace
}  // namespace vk::core
