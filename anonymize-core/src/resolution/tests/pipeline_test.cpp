/*
 * Drives run_post_detection from raw findings to final ones and checks both what comes out and
 * what the diagnostics report. Many tests lay findings over one shared sentence, run them with
 * options from options_with and compare label, text and start as one string. A run records an
 * address-context event, then one event each for merge, boundary and sanitize, in the collector;
 * the observer is handed the events past its cursor in batches, so it depends on the collector's
 * list. The last test checks how the options borrow their data from a prepared search, which
 * therefore has to outlive them.
 */
#include <vk/core/resolution.hpp>

#include <vk/core/support_data.hpp>
#include <vk/prepared/prepared_search.hpp>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "test_findings.hpp"

namespace vk::core {
namespace {

using S = FindingSource;
using testing::over;

// Turns events into names that can be compared as plain strings. Entity events get the suffix
// "/entity", so a detailed event can't be mistaken for the summary event that carries the same
// code.
std::vector<std::string> stage_names(std::span<const DiagnosticsEvent> events) {
  std::vector<std::string> out;
  for (const DiagnosticsEvent& e : events) {
    out.push_back(std::string(event_stage_name(e.code)) + (e.kind == EventDetailKind::Entity ? "/entity" : ""));
  }
  return out;
}

// Records every batch the observer is handed.
struct BatchLog {
  std::vector<std::vector<std::string>> batches;
  // The callback captures this, so the log must stay alive and in place for as long as the
  // observer is used. Copying the log would leave the observer writing to the first one.
  DiagnosticsBatchObserver observer() {
    DiagnosticsBatchObserver observer;
    observer.callback = [this](std::span<const DiagnosticsEvent> events) -> std::expected<void, CoreError> {
      batches.push_back(stage_names(events));
      return {};
    };
    return observer;
  }
};

// Byte offsets used below: "Anna" starts at 8, the IBAN covers 24 to 46 with its dot at 46, "12
// Main St." covers 51 to 62, "Springfield" starts at 66, and the whole text is 78 bytes.
const std::string kText = "Contact Anna Berg, IBAN DE89370400440532013000. at 12 Main St. in Springfield.";

// Gives the first occurrence, so a part has to be unique enough: " in" is found at 62, while "in"
// without its space would match inside "Main" at 56. A part that does not occur turns npos into
// 4294967295 instead of failing here.
std::uint32_t pos(std::string_view part) { return static_cast<std::uint32_t>(kText.find(part)); }

// Six findings for four places in kText. Tests change scores by index (0 is the deny-list name, 4
// the address), so the order must stay as it is.
Findings detector_findings() {
  Findings f;
  // The deny list found the name with its comma; a trigger found it shorter.
  f.push_back(over(kText, pos("Anna"), pos(" IBAN"), "person", S::DenyList, 0.7));
  // This covers "Anna" alone, bytes 8 to 12, inside the deny-list span 8 to 18. The deny list's
  // longer finding is expected to win in spite of the trigger's higher score.
  f.push_back(over(kText, pos("Anna"), pos(" Berg"), "person", S::Trigger, 0.9));
  // A trigger IBAN with its final dot, confirmed by the validated regex IBAN.
  f.push_back(over(kText, pos("DE89"), pos(" at"), "iban", S::Trigger, 0.9));
  // The regex span ends at 46, one byte before the trigger's, so only the final dot separates the
  // two.
  f.push_back(over(kText, pos("DE89"), pos(". at"), "iban", S::Regex, 0.85));
  // A street address keeps its abbreviation dot.
  f.push_back(over(kText, pos("12 Main"), pos(" in"), "address", S::Regex, 0.6));
  // Below the threshold.
  f.push_back(over(kText, pos("Springfield"), pos("Springfield") + 11, "location", S::Gazetteer, 0.2));
  return f;
}

// The allowed labels are held as a span, not copied: the vector passed in has to outlive the
// options. An empty list lets every label through. Fields not set here keep their defaults.
PostDetectionOptions options_with(double threshold, std::span<const std::string> allowed = {}, bool boost = false) {
  PostDetectionOptions options;
  options.threshold = threshold;
  options.allowed_labels = allowed;
  options.confidence_boost = boost;
  return options;
}

// Writes label=text@start and a space for each finding, in result order. The expected strings
// therefore end in a space too, and a change of order alone makes a comparison fail.
std::string summary(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings) out += f.label + "=" + f.text + "@" + std::to_string(f.start) + " ";
  return out;
}

TEST(PostDetection, ResolvesAndTrimsEndToEnd) {
  const PostDetectionOptions options = options_with(0.5);
  auto resolved = run_post_detection(options, detector_findings(), {}, kText, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
  // Three of the six findings are left: the name without its comma, the IBAN without its dot, and
  // the address, which keeps the dot of "St.". Springfield at 0.2 is under the threshold of 0.5.
  EXPECT_EQ(summary(*resolved), "person=Anna Berg@8 iban=DE89370400440532013000@24 address=12 Main St.@51 ");
}

TEST(PostDetection, BoundaryPhaseGrowsFindingsToWholeWords) {
  const PostDetectionOptions options = options_with(0.5);
  // Bytes 8 to 11 cover only "Ann". The result has to end at 12 and carry the text "Anna", so the
  // text must follow the span when the boundary moves.
  Findings detected = {over(kText, pos("Anna"), pos("Anna") + 3, "person", S::Regex, 0.9)};
  auto resolved = run_post_detection(options, detected, {}, kText, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(summary(*resolved), "person=Anna@8 ");
}

TEST(PostDetection, FalsePositiveFilterDropsAYear) {
  const std::string text = "Signed in 2020 by Anna Berg.";
  // The year scores 0.9 and clears the threshold, and options_with supplies no filter data. Its
  // removal therefore comes from a check that needs neither a low score nor configured filters.
  Findings detected = {over(text, 10, 14, "date", S::Regex, 0.9), over(text, 18, 27, "person", S::DenyList, 0.9)};
  auto resolved = run_post_detection(options_with(0.5), detected, {}, text, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value());
  ASSERT_EQ(resolved->size(), 1u);
  EXPECT_EQ((*resolved)[0].text, "Anna Berg");
}

TEST(PostDetection, CallerFindingsFollowDetectorFindings) {
  const PostDetectionOptions options = options_with(0.0);
  Findings detected = {over(kText, pos("Anna"), pos(" Berg"), "person", S::DenyList, 0.7)};
  Finding city = over(kText, pos("Springfield"), pos("Springfield") + 11, "city", S::Caller, 0.1);
  city.caller = CallerIdentity{"p", "d1"};
  Finding word = over(kText, pos("Main"), pos(" St."), "word", S::Caller, 0.1);
  word.caller = CallerIdentity{"p", "d2"};
  // Handed over against text order: city starts at 66 and word at 54. The result is expected by
  // start, so word comes before city.
  const Findings callers = {city, word};
  auto resolved = run_post_detection(options, detected, callers, kText, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value());
  ASSERT_EQ(resolved->size(), 3u);
  EXPECT_EQ((*resolved)[0].label, "person");
  // Whole findings are compared here, so the caller identity, score and text must come through the
  // run unchanged, not just the label and span.
  EXPECT_EQ((*resolved)[1], word);
  EXPECT_EQ((*resolved)[2], city);
}

// A finding span trimming leaves as it is (a caller's) still has the white
// space of its text collapsed by the false-positive filter after it: only
// the findings trimming rebuilt come to the filter with their text already
// collapsed.
TEST(PostDetection, TrimmingExemptFindingsStillHaveTheirWhiteSpaceCollapsed) {
  const std::string text = "Call Anna\nBerg now, or Eva\n Lind.";
  const auto at = [&](std::string_view part) { return static_cast<std::uint32_t>(text.find(part)); };
  Finding caller = over(text, at("Anna"), at(" now"), "person", S::Caller, 0.9);
  caller.caller = CallerIdentity{"p", "d1"};
  // "Eva\n Lind" has two white-space bytes in a row, which must become one space. Only the text
  // shrinks; the start stays 23 in the original input.
  const Findings detected = {over(text, at("Eva"), at("."), "person", S::DenyList, 0.9)};
  auto resolved = run_post_detection(options_with(0.5), detected, Findings{caller}, text, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
  EXPECT_EQ(summary(*resolved), "person=Anna Berg@5 person=Eva Lind@23 ");
}

TEST(PostDetection, LabelAndScoreFilters) {
  // Location is allowed but scores 0.2, and person and address score enough but are not allowed.
  // Only the IBAN passes both filters.
  const std::vector<std::string> allowed = {"iban", "location"};
  const PostDetectionOptions options = options_with(0.5, allowed);
  auto resolved = run_post_detection(options, detector_findings(), {}, kText, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(summary(*resolved), "iban=DE89370400440532013000@24 ");
}

TEST(PostDetection, ConfidenceBoostKeepsNearThresholdFindings) {
  // Springfield (0.2) sits within reach of four confident findings at 0.9
  // or more: 0.2 + 4 x 0.05 = 0.4 clears the threshold 0.35.
  Findings detected = detector_findings();
  // With this score and the next, the findings at 0.9 or more are both name findings, the trigger
  // IBAN and the address; the regex IBAN at 0.85 does not count. Reaching four means the boost
  // counts findings before overlaps are merged, since merging would leave only the name and the
  // address that high.
  detected[0].score = 0.95;
  detected[4].score = 0.9;
  const PostDetectionOptions plain = options_with(0.35);
  const PostDetectionOptions boosted = options_with(0.35, {}, true);
  auto without = run_post_detection(plain, detected, {}, kText, nullptr, nullptr);
  auto with = run_post_detection(boosted, detected, {}, kText, nullptr, nullptr);
  ASSERT_TRUE(without.has_value());
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(without->size(), 3u);
  ASSERT_EQ(with->size(), 4u);
  EXPECT_EQ(with->back().label, "location");
  // The boosted score itself is returned, not the original 0.2, and it is compared exactly.
  EXPECT_EQ(with->back().score, std::fma(4.0, 0.05, 0.2));
}

TEST(PostDetection, AddressContextDetailShieldsThenClears) {
  // A score of 0.1 would normally fall to the threshold of 0.5. The AddressContext detail keeps
  // the finding, then is cleared from the result, while the score stays as it was.
  Findings detected = {over(kText, pos("12 Main"), pos(" in"), "address", S::Regex, 0.1, SourceDetail::AddressContext)};
  const PostDetectionOptions options = options_with(0.5);
  auto resolved = run_post_detection(options, detected, {}, kText, nullptr, nullptr);
  ASSERT_TRUE(resolved.has_value());
  ASSERT_EQ(resolved->size(), 1u);
  EXPECT_EQ((*resolved)[0].source_detail, std::nullopt);
  EXPECT_EQ((*resolved)[0].score, 0.1);
}

TEST(PostDetection, EventsAndBatches) {
  DiagnosticsCollector collector;
  DiagnosticsEvent handed_over;
  handed_over.code = EventCode::DetectTotal;
  collector.events.push_back(handed_over);
  BatchLog log;
  DiagnosticsBatchObserver observer = log.observer();
  // The cursor is the index of the first event not yet forwarded. Starting at 1 skips the
  // detect.total event already in the collector, which must not show up in a batch.
  observer.cursor = 1;
  const PostDetectionOptions options = options_with(0.5);
  auto resolved = run_post_detection(options, detector_findings(), {}, kText, &collector, &observer);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(stage_names(collector.events),
            (std::vector<std::string>{"detect.total", "entity.address-context", "resolution.merge",
                                      "resolution.boundary", "resolution.sanitize"}));
  EXPECT_EQ(collector.events[1].count, 0u);
  EXPECT_EQ(collector.events[2].count, 3u);
  EXPECT_EQ(collector.events[4].count, 3u);
  EXPECT_EQ(collector.events[4].input_bytes, kText.size());
  EXPECT_TRUE(collector.events[4].elapsed_us.has_value());
  // The address-context event travels with the merge batch: three batches.
  EXPECT_EQ(log.batches, (std::vector<std::vector<std::string>>{
                             {"entity.address-context", "resolution.merge"},
                             {"resolution.boundary"},
                             {"resolution.sanitize"}}));
  EXPECT_EQ(observer.cursor, collector.events.size());
}

TEST(PostDetection, DetailedEventsListTheFindings) {
  DiagnosticsCollector collector;
  collector.detailed = true;
  const PostDetectionOptions options = options_with(0.5);
  ASSERT_TRUE(run_post_detection(options, detector_findings(), {}, kText, &collector, nullptr).has_value());
  std::size_t sanitize_entities = 0;
  for (const auto& e : collector.events) {
    // The summary event has the same code, so the kind must be checked as well. The comparison
    // adds 0 or 1, giving one entity event for each of the three final findings.
    sanitize_entities += e.code == EventCode::ResolutionSanitize && e.kind == EventDetailKind::Entity;
  }
  EXPECT_EQ(sanitize_entities, 3u);
}

TEST(PostDetection, AddressContextEventWithoutAddressLabel) {
  DiagnosticsCollector collector;
  // Even when address is not an allowed label, the address-context event is still recorded first,
  // with a count of zero, so the event sequence does not depend on the labels.
  const std::vector<std::string> allowed = {"person"};
  const PostDetectionOptions options = options_with(0.5, allowed);
  ASSERT_TRUE(run_post_detection(options, detector_findings(), {}, kText, &collector, nullptr).has_value());
  ASSERT_FALSE(collector.events.empty());
  EXPECT_EQ(collector.events[0].code, EventCode::EntityAddressContext);
  EXPECT_EQ(collector.events[0].count, 0u);
}

TEST(PostDetection, ObserverWithoutCollectorIsNeverCalled) {
  BatchLog log;
  DiagnosticsBatchObserver observer = log.observer();
  observer.cursor = 99;  // would fail any forwarding
  const PostDetectionOptions options = options_with(0.5);
  ASSERT_TRUE(run_post_detection(options, detector_findings(), {}, kText, nullptr, &observer).has_value());
  EXPECT_TRUE(log.batches.empty());
}

TEST(PostDetection, ForwardingErrorsFailTheRun) {
  const PostDetectionOptions options = options_with(0.5);
  {
    DiagnosticsCollector collector;
    BatchLog log;
    DiagnosticsBatchObserver observer = log.observer();
    // The first batch is sent when the collector holds two events, so a cursor of 5 points past
    // the end and the run fails instead of slicing out of range.
    observer.cursor = 5;
    auto resolved = run_post_detection(options, detector_findings(), {}, kText, &collector, &observer);
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error(), CoreError::static_data_field_invalid("diagnostics.events",
                                                                     "observed event cursor is out of bounds"));
  }
  {
    DiagnosticsCollector collector;
    int calls = 0;
    DiagnosticsBatchObserver observer;
    observer.callback = [&](std::span<const DiagnosticsEvent>) -> std::expected<void, CoreError> {
      // The first call receives address-context and merge, the second the boundary event. Failing
      // the second shows that an observer's own error is what the run returns.
      if (++calls == 2) return std::unexpected(CoreError::static_data_field_invalid("diagnostics.observer", "boom"));
      return {};
    };
    auto resolved = run_post_detection(options, detector_findings(), {}, kText, &collector, &observer);
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error().text(), "boom");
    EXPECT_EQ(calls, 2);
    // The boundary event stays in the collector; sanitize never ran.
    EXPECT_EQ(collector.events.back().code, EventCode::ResolutionBoundary);
    // The cursor moves only after a batch is accepted: it stands at 2 after the first batch and is
    // not advanced over the rejected boundary event.
    EXPECT_EQ(observer.cursor, 2u);
  }
}

TEST(PostDetection, SpanErrorsFailTheRun) {
  Findings detected = {over(kText, 0, 7, "person", S::Regex, 0.9)};
  // The finding is built over a valid span first and its end moved afterwards, to 83 in a text of
  // 78 bytes. The error has to name that offset.
  detected[0].end = static_cast<std::uint32_t>(kText.size() + 5);
  const PostDetectionOptions options = options_with(0.5);
  auto resolved = run_post_detection(options, detected, {}, kText, nullptr, nullptr);
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error(), CoreError::byte_offset_out_of_bounds(kText.size() + 5));
}

TEST(PostDetection, EmptyInput) {
  DiagnosticsCollector collector;
  auto resolved = run_post_detection({}, {}, {}, "", &collector, nullptr);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_TRUE(resolved->empty());
  // Address-context, merge, boundary and sanitize are recorded even when there is nothing to
  // resolve.
  EXPECT_EQ(collector.events.size(), 4u);
}

TEST(RecordPhaseEvent, CodesFollowThePhase) {
  DiagnosticsCollector collector;
  for (PipelinePhase phase : {PipelinePhase::Coreference, PipelinePhase::Merge, PipelinePhase::Boundary,
                              PipelinePhase::Sanitize}) {
    // Coreference is the one phase here whose code belongs to the entity stages; the other three
    // map to resolution stages. A null observer is accepted.
    ASSERT_TRUE(record_phase_event(&collector, nullptr, phase, {}, "abc", MonotonicClock::now()).has_value());
  }
  EXPECT_EQ(stage_names(collector.events),
            (std::vector<std::string>{"entity.coreference", "resolution.merge", "resolution.boundary",
                                      "resolution.sanitize"}));
  EXPECT_EQ(collector.events[0].input_bytes, 3u);
  // Without a collector there is nowhere to record, and the call still succeeds.
  EXPECT_TRUE(record_phase_event(nullptr, nullptr, PipelinePhase::Merge, {}, "", MonotonicClock::now()).has_value());
}

}  // namespace
}  // namespace vk::core

namespace vk::core {
namespace {

TEST(PostDetectionOptions, TakenFromThePreparedSearch) {
  vk::prepared::PreparedSearchCore core;
  core.allowed_labels = {"person", "address"};
  core.threshold = 0.4;
  core.confidence_boost = true;
  PostDetectionOptions options = post_detection_options(core);
  EXPECT_EQ(options.allowed_labels.size(), 2u);
  // Equal data pointers show that the options view the core's vector and do not copy it. Changing
  // or destroying that vector would leave them dangling.
  EXPECT_EQ(options.allowed_labels.data(), core.allowed_labels.data());
  EXPECT_EQ(options.threshold, 0.4);
  EXPECT_TRUE(options.confidence_boost);
  EXPECT_EQ(options.core, &core);
  EXPECT_EQ(options.filters, nullptr);
  // The deny list's filters serve when the configuration has no separate ones.
  core.deny_list_data.emplace();
  // Deny-list data without filters of its own still gives null. Once both kinds of filters exist,
  // the separate ones take precedence over the deny list's.
  EXPECT_EQ(post_detection_options(core).filters, nullptr);
  core.deny_list_data->filters.emplace();
  EXPECT_EQ(post_detection_options(core).filters, &*core.deny_list_data->filters);
  core.false_positive_filters.emplace();
  EXPECT_EQ(post_detection_options(core).filters, &*core.false_positive_filters);
  // Support data: signature lists, the directional abbreviations as place
  // words, the legal-form data.
  EXPECT_TRUE(options.stub_prefixes.empty());
  EXPECT_EQ(options.place_words, nullptr);
  EXPECT_EQ(options.legal_form, nullptr);
  auto signature = std::make_shared<SignatureData>();
  signature->image_stub_prefixes = {"image"};
  signature->label_stop_phrases = {"tel", "fax"};
  core.support_data.signature_data.data = signature;
  auto seed = std::make_shared<AddressSeedData>();
  core.support_data.address_seed_data.data = seed;
  auto legal_form = std::make_shared<LegalFormData>();
  core.support_data.legal_form_data.data = legal_form;
  EXPECT_EQ(options.person_labels, nullptr);
  core.person_label_words = make_person_label_words(signature->image_stub_prefixes, signature->label_stop_phrases);
  // The options are a snapshot of pointers and spans: the earlier ones still show no support data,
  // so they have to be taken again after the core is filled.
  options = post_detection_options(core);
  EXPECT_EQ(options.stub_prefixes.data(), signature->image_stub_prefixes.data());
  EXPECT_EQ(options.field_labels.size(), 2u);
  EXPECT_EQ(options.person_labels, core.person_label_words.get());
  EXPECT_EQ(options.place_words, &seed->directional_abbreviations);
  EXPECT_EQ(options.legal_form, legal_form.get());
}

}  // namespace
}  // namespace vk::core
