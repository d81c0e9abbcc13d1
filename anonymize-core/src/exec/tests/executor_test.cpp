#include <vk/core/executor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <vk/core/regex_detectors.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace vk::core {
namespace {

// Two 44-character lines of a passport's machine-readable zone with one newline between them and
// none at the end. The structured document row finds it without any configuration, so it gives a
// finding that does not come from the search.
const std::string kTd3 =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

// The span is in bytes with the end left out, so 0..8 covers "Jane Doe". The score is fixed at
// 0.9, which the admission test looks for in the finding.
CallerDetection caller(std::string provider, std::string id, std::uint32_t start, std::uint32_t end,
                       std::string label = "person") {
  return CallerDetection{.label = std::move(label),
                         .provider_id = std::move(provider),
                         .detection_id = std::move(id),
                         .score = 0.9,
                         .start = start,
                         .end = end};
}

// Stand-ins for the search, the pipeline and the redaction step that log what
// they are asked to do, so a test sees the whole order of a run.
struct Harness {
  // One entry per call, in call order. Both observers made by a Harness write here too.
  std::vector<std::string> log;
  SearchMatchLists search_result;
  RegexMetaTable regex_table;
  std::optional<CoreError> resolve_error;
  RunServices services;

  // The services end up holding the address of regex_table and lambdas that capture this, so a
  // Harness must stay where it was built: a copy or a move would leave them pointing at the old
  // object.
  Harness() {
    // One pattern, labelled "code", so a test's regex match has to use pattern 0. value() throws
    // if the binding fails, which would show as a failure of the test that builds the Harness.
    regex_table =
        bind_regex_validators({CoreRegexMatchMeta{.label = "code", .score = 0.6}}, 0, 1, "regex_meta").value();
    services.detection.regex_meta = &regex_table;
    services.rows = kDetectorTable;
    // Records the two events that belong to the search itself, so that the event sequence of a run
    // has them in their place between the caller events and the detection total.
    services.search = [this](std::string_view, DiagnosticsCollector* collector)
        -> std::expected<SearchMatchLists, CoreError> {
      log.push_back("search");
      if (collector != nullptr) {
        push_timed_event(*collector, EventCode::Normalize, 0);
        push_timed_event(*collector, EventCode::FindMatches, 0);
      }
      return search_result;
    };
    // Puts the caller findings after the detected ones without merging or dropping a finding, so
    // the counts simply add up: 2 detected and 1 from the caller resolve to 3.
    services.resolve = [this](Findings detected, std::span<const Finding> callers, const TextView& text,
                              DiagnosticsCollector* collector,
                              DiagnosticsBatchObserver* observer) -> std::expected<Findings, CoreError> {
      log.push_back("resolve " + std::to_string(detected.size()) + "+" + std::to_string(callers.size()));
      // Checked after the log entry, so the log shows that resolution was reached even when it
      // fails.
      if (resolve_error) return std::unexpected(*resolve_error);
      for (const Finding& f : callers) detected.push_back(f);
      if (collector != nullptr) push_diagnostics_event(*collector, EventCode::ResolutionMerge, detected, text.text(), 1);
      // This step forwards its own new events, which is why its batch stands in the log before the
      // observer hears of the resolved entities.
      if (auto ok = forward_new_events(collector, observer); !ok) return std::unexpected(ok.error());
      return detected;
    };
    // Returns the text unchanged and only counts the entities, which is enough to see that the
    // resolved findings arrived.
    services.redact = [this](std::string_view text, std::span<const RedactionEntity> entities,
                             const RunOptions&) -> std::expected<RedactionOutput, CoreError> {
      log.push_back("redact " + std::to_string(entities.size()));
      RedactionOutput out;
      out.redacted_text = std::string(text);
      out.entity_count = entities.size();
      return out;
    };
  }

  // Returns an observer that logs each event and fails on the kind given, if there is one. An
  // empty optional equals no kind, so the default does not fail. It captures the Harness by
  // address and must not outlive it.
  ResultObserver observer(std::optional<ResultEventKind> fail_on = std::nullopt) {
    return [this, fail_on](const ResultEvent& event) -> std::expected<void, CoreError> {
      switch (event.kind) {
        case ResultEventKind::DetectedEntities:
          log.push_back("observe detected " + std::to_string(collect_detector_findings(event.detection.detector_findings).size()));
          break;
        case ResultEventKind::ResolvedEntities:
          log.push_back("observe resolved " + std::to_string(event.resolved.size()));
          break;
        case ResultEventKind::Redaction:
          log.push_back("observe redaction " + std::to_string(event.redaction->entity_count));
          break;
      }
      // Comes after the switch, so the event it fails on is still in the log.
      if (fail_on == event.kind) {
        return std::unexpected(CoreError::static_data_field_invalid("result.observer", "boom"));
      }
      return {};
    };
  }

  // The returned object also carries the cursor, which marks how many events have been forwarded;
  // a test keeps the object to read or set it.
  DiagnosticsBatchObserver batches() {
    return DiagnosticsBatchObserver{.callback = [this](std::span<const DiagnosticsEvent> events)
                                        -> std::expected<void, CoreError> {
      log.push_back("batch " + std::to_string(events.size()));
      return {};
    }};
  }
};

// A code and a passport zone: the search finds the code, the structured row
// the passport.
const std::string kCodeText = "code ABC\n" + kTd3;
// Gives both harnesses the same match, bytes 5..8 of kCodeText, which is the "ABC" after the five
// bytes of "code ". Two runs can then be compared.
void find_code(Harness& first, Harness& second) {
  first.search_result.regex.push_back(SearchMatch{.kind = 1, .pattern = 0, .start = 5, .end = 8});
  second.search_result = first.search_result;
}

std::vector<EventCode> codes(const DiagnosticsCollector& collector) {
  std::vector<EventCode> out;
  for (const auto& e : collector.events) out.push_back(e.code);
  return out;
}

// One byte over the limit fails before the search and before the first event; a text of exactly
// the limit passes, so the bound is inclusive.
TEST(DetectionRun, TextLimit) {
  Harness h;
  // Without rows the run at the limit does not put 64 MiB of text through the detectors.
  h.services.rows = {};
  DiagnosticsCollector diagnostics{.detailed = true};
  const std::string too_long(kMaxTextBytes + 1, 'a');
  auto failed = run_with_services(h.services, too_long, {}, {.collector = &diagnostics}, nullptr, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Text contains 67108865 bytes; the maximum is 67108864");
  EXPECT_TRUE(diagnostics.events.empty());
  EXPECT_TRUE(h.log.empty());

  // A view of the same string without its last byte, which saves a second allocation of that size.
  const std::string_view exact(too_long.data(), kMaxTextBytes);
  EXPECT_TRUE(run_with_services(h.services, exact, {}, {}, nullptr, nullptr).has_value());
}

// Caller detections are checked as a whole before the search starts: first that their provider and
// detection ids are unique as pairs, then that their spans fit the text.
TEST(DetectionRun, CallerDetectionsAdmission) {
  Harness h;
  const std::string text = "Jane Doe lives here";
  // A repeated identity fails before any span is checked, even a bad one.
  const std::vector<CallerDetection> duplicates = {caller("p", "1", 90, 99), caller("p", "2", 0, 4),
                                                   caller("p", "1", 0, 4)};
  auto failed = run_with_services(h.services, text, duplicates, {}, nullptr, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "Caller detection field 'detection_id' is invalid: duplicate provider_id/detection_id pair");
  // Same detection id under another provider is a different identity.
  const std::vector<CallerDetection> bad_span = {caller("p", "1", 0, 4), caller("q", "1", 5, 25)};
  // The text has 19 bytes, so for 5..25 the end is out of bounds and is the offset the message
  // names.
  failed = run_with_services(h.services, text, bad_span, {}, nullptr, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Byte offset is out of bounds: 25");
  // Covers both failed runs above: neither got as far as the search.
  EXPECT_TRUE(h.log.empty());

  const std::vector<CallerDetection> good = {caller("p", "1", 0, 8)};
  auto result = run_with_services(h.services, text, good, {}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->resolved_entities.size(), 1u);
  const Finding& f = result->resolved_entities[0];
  // The caller gave only a span; the run took these bytes from the text itself.
  EXPECT_EQ(f.text, "Jane Doe");
  EXPECT_EQ(f.source, FindingSource::Caller);
  EXPECT_EQ(f.caller, (CallerIdentity{"p", "1"}));
  EXPECT_EQ(f.score, 0.9);
}

// Follows one run with a regex finding, a passport finding and a caller detection through its
// events, its log and its result. The indexes used below depend on the exact sequence, so a new
// event or a new table row shifts them.
TEST(DetectionRun, FullEventSequenceDetailed) {
  Harness h;
  const std::string text = "code ABC\n" + kTd3;
  h.search_result.regex.push_back(SearchMatch{.kind = 1, .pattern = 0, .start = 5, .end = 8});
  DiagnosticsCollector diagnostics{.detailed = true};
  DiagnosticsBatchObserver batches = h.batches();
  const ResultObserver observer = h.observer();
  const std::vector<CallerDetection> callers = {caller("p", "1", 0, 4, "word")};

  // The collector, both observers and the caller list are all given, so each point at which the
  // run reports something is used.
  auto result = run_with_services(h.services, text, callers, {.collector = &diagnostics}, &batches, &observer);
  ASSERT_TRUE(result.has_value());

  using C = EventCode;
  // With detail, a stage records a summary and then one event per finding, so resolution with 3
  // findings gives 4 events. The detection total stands before the rows' events although it counts
  // their findings.
  const std::vector<EventCode> expected = {
      C::EntityCallerInput, C::EntityCallerInput,  // summary + the caller's entity
      C::Normalize,         C::FindMatches,        // the search's own events
      C::DetectTotal,
      C::EntityRegex,       C::EntityRegex,        // summary + one finding
      C::EntityCustomRegex, C::EntityDenyList,     C::EntityGazetteer, C::EntityCountry, C::EntityAnchored,
      C::EntityTrigger,     C::EntitySignature,    C::EntityLegalForm, C::EntityNameCorpus, C::EntityAddressSeed,
      C::EntityStructuredDocumentData, C::EntityStructuredDocumentData,
      C::ResolutionMerge,   C::ResolutionMerge,    C::ResolutionMerge, C::ResolutionMerge,
      C::EntityCallerRetained, C::EntityCallerRetained,
      C::Redaction,         C::RedactTotal,
  };
  EXPECT_EQ(codes(diagnostics), expected);
  // The result observer hears of the detected entities before the batch of diagnostics for that
  // stage goes out. The batches add up as 19 + 4 + 4 = 27, the number of events expected above.
  EXPECT_EQ(h.log, (std::vector<std::string>{"search", "observe detected 2", "batch 19", "resolve 2+1", "batch 4",
                                             "observe resolved 3", "redact 3", "observe redaction 3", "batch 4"}));
  // The cursor has reached the end, so no event was left behind after the last batch.
  EXPECT_EQ(batches.cursor, diagnostics.events.size());

  const auto& events = diagnostics.events;
  EXPECT_EQ(events[0].kind, EventDetailKind::StageSummary);
  EXPECT_EQ(events[0].count, 1u);
  // Taking in the caller's detections is counted but not timed, unlike the detection total further
  // down.
  EXPECT_FALSE(events[0].elapsed_us.has_value());
  EXPECT_EQ(events[1].kind, EventDetailKind::Entity);
  EXPECT_EQ(events[1].provider_id, "p");
  EXPECT_EQ(events[1].detection_id, "1");
  EXPECT_EQ(events[1].span_valid, true);
  EXPECT_EQ(events[4].count, 2u);  // detect.total counts every row
  EXPECT_EQ(events[4].input_bytes, text.size());
  EXPECT_TRUE(events[4].elapsed_us.has_value());
  EXPECT_FALSE(events[4].source.has_value());
  // The match carries just a pattern number; this label comes from entry 0 of the Harness's regex
  // table.
  EXPECT_EQ(events[6].label, "code");
  EXPECT_FALSE(events[6].provider_id.has_value());
  EXPECT_EQ(events[7].count, 0u);  // closed gate: count 0, elapsed 0
  EXPECT_EQ(events[7].elapsed_us, 0u);
  // Index 18 is the last event of the first batch: the passport entity, straight after its row's
  // summary.
  EXPECT_EQ(events[18].label, "passport number");
  EXPECT_EQ(events[23].kind, EventDetailKind::StageSummary);
  EXPECT_EQ(events[23].count, 1u);
  EXPECT_EQ(events[24].detection_id, "1");
  EXPECT_EQ(events[25].count, 3u);
  EXPECT_EQ(events[26].count, 3u);
  EXPECT_TRUE(events[26].elapsed_us.has_value());

  // The result: matches, one output per row, resolution and redaction.
  EXPECT_EQ(result->regex_matches.size(), 1u);
  ASSERT_EQ(result->detector_findings.size(), kDetectorTable.size());
  EXPECT_EQ(result->detector_findings[11].id, DetectorId::StructuredDocumentData);
  // The zone starts at byte 9, after the 8 bytes of "code ABC" and the newline.
  EXPECT_EQ(result->detector_findings[11].findings[0].start, 9u);
  EXPECT_EQ(result->redaction.entity_count, 3u);
}

// Without detail the entity events are left out, but the counts in the summaries stay right.
TEST(DetectionRun, SummaryCollectorCountsRetainedCallers) {
  Harness h;
  const std::string text = "Jane";
  DiagnosticsCollector diagnostics{.detailed = false};
  auto result = run_with_services(h.services, text, std::vector{caller("p", "1", 0, 4)}, {.collector = &diagnostics},
                                  nullptr, nullptr);
  ASSERT_TRUE(result.has_value());
  const auto& events = diagnostics.events;
  ASSERT_EQ(events.front().code, EventCode::EntityCallerInput);
  EXPECT_EQ(events[1].code, EventCode::Normalize);  // no entity events without detail
  // Looked up by code, not by index, because the number of events before it depends on the
  // detector table.
  const auto retained = std::find_if(events.begin(), events.end(),
                                     [](const auto& e) { return e.code == EventCode::EntityCallerRetained; });
  ASSERT_NE(retained, events.end());
  EXPECT_EQ(retained->count, 1u);
  EXPECT_EQ(retained->input_bytes, 4u);
  EXPECT_FALSE(retained->elapsed_us.has_value());
}

// A run without caller detections records no caller summary at all, not even one with a count of
// 0. Detector rows differ: they leave a summary also when they find nothing.
TEST(DetectionRun, NoCallersNoCallerEvents) {
  Harness h;
  DiagnosticsCollector diagnostics{.detailed = true};
  ASSERT_TRUE(run_with_services(h.services, "text", {}, {.collector = &diagnostics}, nullptr, nullptr).has_value());
  for (const auto& e : diagnostics.events) {
    EXPECT_NE(e.code, EventCode::EntityCallerInput);
    EXPECT_NE(e.code, EventCode::EntityCallerRetained);
  }
}

// Diagnostics and observers must only watch. The same input with and without them has to give the
// same findings, resolution and redaction.
TEST(DetectionRun, WithoutCollectorOrObserversTheResultIsTheSame) {
  Harness with;
  Harness without;
  const std::string text = kCodeText;
  find_code(with, without);
  DiagnosticsCollector diagnostics{.detailed = true};
  DiagnosticsBatchObserver batches = with.batches();
  const ResultObserver observer = with.observer();
  auto a = run_with_services(with.services, text, {}, {.collector = &diagnostics}, &batches, &observer);
  // Reuses the batch observer whose cursor the first run has already moved. As this run has no
  // collector there is nothing to forward, and the old cursor does not make it fail.
  auto b = run_with_services(without.services, text, {}, {}, &batches, nullptr);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(a->detector_findings.size(), b->detector_findings.size());
  for (std::size_t row = 0; row < a->detector_findings.size(); ++row) {
    // Compares the findings and not the whole outputs, because the elapsed times may differ
    // between two runs.
    EXPECT_EQ(a->detector_findings[row].findings, b->detector_findings[row].findings) << row;
  }
  EXPECT_EQ(a->resolved_entities, b->resolved_entities);
  EXPECT_EQ(a->redaction, b->redaction);
  EXPECT_EQ(without.log, (std::vector<std::string>{"search", "resolve 2+0", "redact 2"}));
}

// An error from the result observer ends the run with that same error. The log stops at the
// resolved entities, so redaction was not started.
TEST(DetectionRun, ObserverFailureStopsTheRun) {
  Harness h;
  const ResultObserver observer = h.observer(ResultEventKind::ResolvedEntities);
  auto failed = run_with_services(h.services, "text", {}, {}, nullptr, &observer);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Static data field 'result.observer' is invalid: boom");
  EXPECT_EQ(h.log, (std::vector<std::string>{"search", "observe detected 0", "resolve 0+0", "observe resolved 0"}));
}

// A cursor past the recorded events cannot name a place to go on from, so the run reports it as an
// error instead of forwarding nothing. The cursor of 1000 is far more than a run on four bytes
// records.
TEST(DetectionRun, CursorBeyondTheEventsFails) {
  Harness h;
  DiagnosticsCollector diagnostics;
  DiagnosticsBatchObserver batches = h.batches();
  batches.cursor = 1000;
  auto failed = run_with_services(h.services, "text", {}, {.collector = &diagnostics}, &batches, nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "Static data field 'diagnostics.events' is invalid: observed event cursor is out of bounds");
}

// An error from a step becomes the error of the run with its message unchanged, and later steps
// are not called.
TEST(DetectionRun, ErrorsOfSearchResolutionAndDetectorsFailTheRun) {
  Harness h;
  h.resolve_error = CoreError::invalid_entity_span(3, 1);
  EXPECT_EQ(run_with_services(h.services, "text", {}, {}, nullptr, nullptr).error().message(),
            "Invalid entity span: 3..1");
  Harness bad_match;
  bad_match.search_result.regex.push_back(SearchMatch{.kind = 1, .pattern = 0, .start = 2, .end = 40});
  EXPECT_EQ(run_with_services(bad_match.services, "text", {}, {}, nullptr, nullptr).error().message(),
            "Byte offset is out of bounds: 40");
  EXPECT_EQ(bad_match.log, (std::vector<std::string>{"search"}));
}

TEST(DetectionRun, StructuredDataFoundWithEmptyConfiguration) {
  Harness h;
  // Also clears the pointer to the regex table. That is fine here because the search returns no
  // match that would need an entry of it.
  h.services.detection = {};  // no labels, no metadata, no support data
  // Puts the zone between CRLF line ends, with text before it and a card number after it, so the
  // row has to find both inside other content.
  const std::string text = "Passport:\r\n" + kTd3 + "\r\ncard ;4111111111111111=25121010000000000?";
  auto result = run_with_services(h.services, text, {}, {}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value());
  std::vector<std::string> labels;
  for (const Finding& f : result->resolved_entities) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"passport number", "credit card number"}));
}

// The text is the zone that the other tests do find, so the empty result at index 11, the
// structured document row, is due to the label filter. The row still has its output.
TEST(DetectionRun, LabelFilterClosesTheStructuredGate) {
  Harness h;
  const std::vector<std::string> only_person = {"person"};
  h.services.detection.allowed_labels = only_person;
  auto result = run_with_services(h.services, kTd3, {}, {}, nullptr, nullptr);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->detector_findings[11].findings.empty());
}

// A caller that reads only the resolved entities and the redaction gets the
// same ones without the search matches and the rows' findings in the result;
// the observer still sees every row's findings before resolution.
TEST(DetectionRun, WithoutKeptDetectionTheResolutionIsTheSame) {
  Harness kept;
  Harness dropped;
  const std::string text = kCodeText;
  find_code(kept, dropped);
  const std::vector<CallerDetection> callers = {caller("p", "1", 0, 4, "word")};
  // Attached to the run that drops its detection, to show that the two findings existed and were
  // reported before they were dropped.
  const ResultObserver observer = dropped.observer();
  auto a = run_with_services(kept.services, text, callers, {}, nullptr, nullptr);
  auto b = run_with_services(dropped.services, text, callers, {.keep_detection = false}, nullptr, &observer);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->resolved_entities, b->resolved_entities);
  EXPECT_EQ(a->redaction, b->redaction);
  EXPECT_EQ(a->regex_matches.size(), 1u);
  EXPECT_TRUE(b->regex_matches.empty());
  // Dropping the detection empties the findings but keeps one output per row with its id, so code
  // that indexes by row still works.
  ASSERT_EQ(b->detector_findings.size(), kDetectorTable.size());
  for (std::size_t row = 0; row < kDetectorTable.size(); ++row) {
    EXPECT_EQ(b->detector_findings[row].id, a->detector_findings[row].id) << row;
    EXPECT_TRUE(b->detector_findings[row].findings.empty()) << row;
  }
  EXPECT_EQ(dropped.log, (std::vector<std::string>{"search", "observe detected 2", "resolve 2+1",
                                                   "observe resolved 3", "redact 3", "observe redaction 3"}));
}

// Whether this build's malloc is glibc's own (a sanitizer puts its allocator
// in its place, whose heap malloc_trim does not reach).
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VK_TEST_GLIBC_MALLOC 0
#endif
#endif
#ifndef VK_TEST_GLIBC_MALLOC
// Reached when neither macro test nor feature test has found a sanitizer. The feature test is
// nested because a compiler without __has_feature could not parse it in the same condition as the
// defined check.
#define VK_TEST_GLIBC_MALLOC 1
#endif
#else
#define VK_TEST_GLIBC_MALLOC 0
#endif

// Reads the second number of /proc/self/statm, the resident size in pages; the first, the total
// size, is read just to get past it. If the file cannot be read the result is 0.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Memory freed inside the heap goes back to the system after a stage of a
// large text's run, and stays with the allocator after a short text's, whose
// whole run needs less than the trim costs.
TEST(ReleaseFreeMemory, OnlyAfterALargeText) {
  if (!VK_TEST_GLIBC_MALLOC) GTEST_SKIP() << "only glibc's allocator is trimmed";
  constexpr std::size_t kChunk = 64 * 1024;  // under the allocator's mmap threshold
  // One chunk more than is freed: 512 chunks of 64 KiB make 32 MiB, large enough to stand out from
  // other changes in the resident size.
  constexpr std::size_t kChunks = 513;
  constexpr std::size_t kFreed = (kChunks - 1) * kChunk;
  std::vector<char*> chunks;
  chunks.reserve(kChunks);
  for (std::size_t i = 0; i < kChunks; ++i) {
    auto* chunk = static_cast<char*>(std::malloc(kChunk));
    ASSERT_NE(chunk, nullptr);
    // Writes one byte every 4096 bytes, since a page that was not touched does not count as
    // resident. The volatile access keeps the compiler from removing writes that nobody reads.
    for (std::size_t at = 0; at < kChunk; at += 4096) static_cast<volatile char*>(chunk)[at] = 1;
    chunks.push_back(chunk);
  }
  // The highest chunk stays, so that the freed ones lie inside the heap
  // instead of joining its top, which free() itself gives back.
  std::sort(chunks.begin(), chunks.end());
  // Stops one short of the end and so spares the last chunk, which the sort has made the highest.
  for (std::size_t i = 0; i + 1 < kChunks; ++i) std::free(chunks[i]);
  // Measured after the chunks were freed, so a later drop comes from the release and not from
  // free().
  const std::size_t held = resident_bytes();
  // One byte below the threshold must do nothing, and the threshold itself, two lines on, must
  // trim: the bound is inclusive.
  release_free_memory(kReleaseFreeMemoryMinBytes - 1);
  const std::size_t after_short = resident_bytes();
  release_free_memory(kReleaseFreeMemoryMinBytes);
  const std::size_t after_large = resident_bytes();
  // Freed after the last measurement. Earlier, it would have joined the freed chunks to the top of
  // the heap, which free() can give back by itself.
  std::free(chunks.back());
  // The bounds leave slack for unrelated changes: the short text may lower the resident size by
  // less than 8 MiB, the large one must lower it by more than 16 MiB.
  EXPECT_GT(after_short + kFreed / 4, held);
  EXPECT_LT(after_large + kFreed / 2, after_short);
}

// Covers the small steps between the stages: joining the rows' findings by copy or by move,
// picking out the caller's own, and turning resolved findings into redaction input.
TEST(Collect, DetectorFindingsRetainedCallersAndRedactionInput) {
  Finding a;
  a.label = "a";
  a.text = "x";
  a.end = 1;
  Finding b = a;
  b.label = "b";
  b.caller = CallerIdentity{"p", "1"};
  b.referent = "Acme";
  const DetectorOutputs rows = {{.findings = {a}, .id = DetectorId::Regex},
                                {.findings = {}, .id = DetectorId::CustomRegex},
                                {.findings = {b, a}, .id = DetectorId::DenyList}};
  EXPECT_EQ(collect_detector_findings(rows), (Findings{a, b, a}));
  // Works on a copy, because taking moves the findings out, while rows is still needed to compare
  // the ids.
  DetectorOutputs taken = rows;
  EXPECT_EQ(take_detector_findings(taken), (Findings{a, b, a}));
  ASSERT_EQ(taken.size(), rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    EXPECT_EQ(taken[row].id, rows[row].id);
    EXPECT_TRUE(taken[row].findings.empty());
  }
  // Selects by the caller identity, which b has and a lacks.
  EXPECT_EQ(collect_retained_caller_findings(std::vector{a, b, a}), (Findings{b}));
  const Findings resolved{a, b};
  const auto entities = build_redaction_input(resolved);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[1].label, "b");
  EXPECT_EQ(entities[1].text, "x");
  // The canonical text comes from the finding's referent, while the text stays as it was found in
  // the document.
  EXPECT_EQ(entities[1].canonical_text, "Acme");
  EXPECT_EQ(entities[1].end, 1u);
}

// The detectors' lists joined inside one row's list (one with room for
// all) come out as the copying join gives them, in row order: the row that
// lends its block first, in the middle, last, alone with findings, or none
// with room; every row is left empty. Labels and texts differ per finding,
// so a finding moved onto itself or out of order shows. The rows are built
// in place (a copied list keeps no spare room), and the joined list must be
// the lending row's block, so that the cases reach the join they name.
TEST(Collect, TakenFindingsJoinInRowOrderWhicheverRowHoldsThem) {
  // Describes one detector row to build: how many findings it has and how much capacity to reserve
  // beyond them.
  struct Row {
    const char* name;
    std::size_t count;
    std::size_t room;  // spare capacity
  };
  // Marks the cases in which no row's block is expected to hold the result; it cannot clash with a
  // real row index.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  // Builds the rows afresh on each call, so the expected list and the list to be taken come from
  // equal but separate objects.
  const auto build = [](const std::vector<Row>& rows) {
    DetectorOutputs out;
    for (const Row& r : rows) {
      // The reference holds until the next emplace_back, which may move the rows, so a row is
      // filled completely before the next one is added.
      DetectorOutput& row = out.emplace_back(DetectorOutput{.id = DetectorId::Regex});
      row.findings.reserve(r.count + r.room);
      for (std::size_t i = 0; i < r.count; ++i) {
        Finding f;
        f.label = std::string("label ") + r.name + std::to_string(i);
        // Long enough not to fit inside the string object, so moving a finding hands over heap
        // memory and a finding moved twice or onto itself would lose its text.
        f.text = std::string("a text long enough to live on the heap ") + r.name + std::to_string(i);
        row.findings.push_back(std::move(f));
      }
    }
    return out;
  };
  // In "more before it than in it" the last row has 2 findings and a capacity of 10 for 8 in all,
  // so its own two must shift by six places to let the others in front. With two rows that have
  // room, the one with 5 findings lends and just 1 has to be moved in.
  const struct {
    const char* name;
    std::vector<Row> rows;
    std::size_t lender;  // the row whose block holds the join, or kNone
  } cases[] = {
      {"room in the first row", {{"a", 2, 8}, {"b", 3, 0}, {"c", 1, 0}}, 0},
      {"room in a middle row", {{"a", 2, 0}, {"b", 3, 8}, {"c", 1, 0}}, 1},
      {"room in the last row", {{"a", 2, 0}, {"b", 3, 0}, {"c", 1, 8}}, 2},
      {"room in the last row, more before it than in it", {{"a", 5, 0}, {"b", 1, 0}, {"c", 2, 8}}, 2},
      {"the only row with findings", {{"a", 0, 0}, {"b", 4, 0}, {"c", 0, 0}}, 1},
      {"only one row, with room", {{"a", 3, 5}}, 0},
      {"room in an empty row", {{"a", 2, 0}, {"b", 0, 8}, {"c", 2, 0}}, 1},
      {"two rows with room: the longer lends", {{"a", 1, 9}, {"b", 5, 9}}, 1},
      {"no row with room", {{"a", 2, 0}, {"b", 3, 0}}, kNone},
      {"no findings", {{"a", 0, 4}, {"b", 0, 0}}, kNone},
  };
  for (const auto& c : cases) {
    const Findings expected = collect_detector_findings(build(c.rows));
    DetectorOutputs taken = build(c.rows);
    for (std::size_t i = 0; i < taken.size(); ++i) {
      // Makes sure that the spare room survived the building of the rows; without it a case would
      // test another way of joining than its name says.
      ASSERT_GE(taken[i].findings.capacity(), c.rows[i].count + c.rows[i].room) << c.name;
    }
    // The address has to be noted before the join, since afterwards the row no longer owns the
    // block.
    const Finding* lent = c.lender != kNone ? taken[c.lender].findings.data() : nullptr;
    const Findings joined = take_detector_findings(taken);
    EXPECT_EQ(joined, expected) << c.name;
    if (lent != nullptr) {
      // The same address means that the findings were joined inside the lending row's block and no
      // new list was allocated for them.
      EXPECT_EQ(joined.data(), lent) << c.name;
    }
    for (const DetectorOutput& out : taken) EXPECT_TRUE(out.findings.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vk::core
