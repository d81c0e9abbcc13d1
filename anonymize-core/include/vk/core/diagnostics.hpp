// Diagnostics events: every timed step of preparation, warm-up, search,
// detection, resolution and redaction may append one event to the caller's
// collector. An event's code fixes its phase and dotted stage name.
//
//   DiagnosticsCollector diagnostics{.detailed = true};
//   push_diagnostics_event(diagnostics, EventCode::EntityRegex, findings, text, elapsed);
//   for (const auto& e : diagnostics.events) std::puts(event_stage_name(e.code).data());
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/finding.hpp>

namespace vk::core {

enum class EventPhase : std::uint8_t { Prepare, Warm, Search, Detect, Resolve, Redact };
std::string_view event_phase_name(EventPhase phase) noexcept;

// What an event describes; one byte, public names in this order.
enum class EventDetailKind : std::uint8_t {
  StageSummary = 0,  // "stage-summary"
  SearchMatch = 1,   // "search-match"
  Entity = 2,        // "entity"
  Rejection = 3,     // "rejection"
};
std::string_view event_detail_kind_name(EventDetailKind kind) noexcept;

// The 86 steps, one byte each, in code order. kEventCodeTable below gives
// each its phase and stage name; five are totals (11, 32, 33, 34, 38).
enum class EventCode : std::uint8_t {
  PrepareCacheKey = 0,
  PrepareCacheBypass = 1,
  PrepareCacheHit = 2,
  PrepareCacheMiss = 3,
  PrepareBindingParse = 4,
  PreparePackageDecode = 5,
  PreparePackageVerify = 6,
  PreparePackageDecompress = 7,
  PreparePackageConfigDecode = 8,
  PrepareBindingConvert = 9,
  PrepareArtifactsDecode = 10,
  PrepareTotal = 11,
  PrepareRegex = 12,
  PrepareCustomRegex = 13,
  PrepareAnchored = 14,
  PrepareLegalFormSearch = 15,
  PrepareTriggerSearch = 16,
  PrepareLiteral = 17,
  PrepareHotwordData = 18,  // 18 + SupportDataId, through PrepareSignatureData
  PrepareTriggerData = 19,
  PrepareLegalFormData = 20,
  PrepareAddressSeedData = 21,
  PrepareZoneData = 22,
  PrepareAddressContextData = 23,
  PrepareCoreferenceData = 24,
  PrepareNameCorpusData = 25,
  PrepareSignatureData = 26,
  WarmRegex = 27,
  WarmCustomRegex = 28,
  WarmLegalFormSearch = 29,
  WarmTriggerSearch = 30,
  WarmLiteral = 31,
  WarmTotal = 32,
  DetectTotal = 33,
  RedactTotal = 34,
  EntityCallerInput = 35,
  EntityCallerRetained = 36,
  Normalize = 37,
  FindMatches = 38,
  FindRegex = 39,
  FindCustomRegex = 40,
  FindLegalForm = 41,
  FindTrigger = 42,
  FindLiteral = 43,
  SearchRegex = 44,
  SearchCustomRegex = 45,
  SearchLegalForm = 46,
  SearchTrigger = 47,
  SearchLiteral = 48,
  EntityRegex = 49,
  EntityCustomRegex = 50,
  EntityAnchored = 51,
  EntityDenyList = 52,
  EntityGazetteer = 53,
  EntityCountry = 54,
  EntityTrigger = 55,
  EntitySignature = 56,
  EntityLegalForm = 57,
  EntityAddressSeed = 58,
  EntityAddressSeedContext = 59,
  EntityAddressSeedCollect = 60,
  EntityAddressSeedCollectStreetTypes = 61,
  EntityAddressSeedCollectExisting = 62,
  EntityAddressSeedCollectStreetNumbers = 63,
  EntityAddressSeedCollectPostalCodes = 64,
  EntityAddressSeedCollectItalianCap = 65,
  EntityAddressSeedCluster = 66,
  EntityAddressSeedBoundary = 67,
  EntityAddressSeedExpand = 68,
  EntityStructuredDocumentData = 69,
  EntityNameCorpus = 70,
  EntityNameCorpusCjk = 71,
  EntityNameCorpusSegment = 72,
  EntityNameCorpusSeed = 73,
  EntityNameCorpusClassify = 74,
  EntityNameCorpusChains = 75,
  EntityNameCorpusDedupe = 76,
  EntityNameCorpusFilter = 77,
  EntityZoneAdjustment = 78,
  EntityHotword = 79,
  EntityAddressContext = 80,
  EntityCoreference = 81,
  ResolutionMerge = 82,
  ResolutionBoundary = 83,
  ResolutionSanitize = 84,
  Redaction = 85,
};
inline constexpr std::size_t kEventCodeCount = 86;

struct EventCodeInfo {
  EventCode code;
  EventPhase phase;
  std::string_view stage;  // dotted stage name
  bool total;              // a phase total rather than a step
};

// Phase and stage name of every code, indexed by the code's byte value.
inline constexpr std::array<EventCodeInfo, kEventCodeCount> kEventCodeTable = [] {
  using enum EventPhase;
  using C = EventCode;
  return std::array<EventCodeInfo, kEventCodeCount>{{
      {C::PrepareCacheKey, Prepare, "prepare.cache-key", false},
      {C::PrepareCacheBypass, Prepare, "prepare.cache.bypass", false},
      {C::PrepareCacheHit, Prepare, "prepare.cache.hit", false},
      {C::PrepareCacheMiss, Prepare, "prepare.cache.miss", false},
      {C::PrepareBindingParse, Prepare, "prepare.binding.parse", false},
      {C::PreparePackageDecode, Prepare, "prepare.package.decode", false},
      {C::PreparePackageVerify, Prepare, "prepare.package.verify", false},
      {C::PreparePackageDecompress, Prepare, "prepare.package.decompress", false},
      {C::PreparePackageConfigDecode, Prepare, "prepare.package.config-decode", false},
      {C::PrepareBindingConvert, Prepare, "prepare.binding.convert", false},
      {C::PrepareArtifactsDecode, Prepare, "prepare.artifacts.decode", false},
      {C::PrepareTotal, Prepare, "prepare.total", true},
      {C::PrepareRegex, Prepare, "prepare.regex", false},
      {C::PrepareCustomRegex, Prepare, "prepare.custom-regex", false},
      {C::PrepareAnchored, Prepare, "prepare.anchored", false},
      {C::PrepareLegalFormSearch, Prepare, "prepare.legal-form-search", false},
      {C::PrepareTriggerSearch, Prepare, "prepare.trigger-search", false},
      {C::PrepareLiteral, Prepare, "prepare.literal", false},
      {C::PrepareHotwordData, Prepare, "prepare.hotword-data", false},
      {C::PrepareTriggerData, Prepare, "prepare.trigger-data", false},
      {C::PrepareLegalFormData, Prepare, "prepare.legal-form-data", false},
      {C::PrepareAddressSeedData, Prepare, "prepare.address-seed-data", false},
      {C::PrepareZoneData, Prepare, "prepare.zone-data", false},
      {C::PrepareAddressContextData, Prepare, "prepare.address-context-data", false},
      {C::PrepareCoreferenceData, Prepare, "prepare.coreference-data", false},
      {C::PrepareNameCorpusData, Prepare, "prepare.name-corpus-data", false},
      {C::PrepareSignatureData, Prepare, "prepare.signature-data", false},
      {C::WarmRegex, Warm, "warm.regex", false},
      {C::WarmCustomRegex, Warm, "warm.custom-regex", false},
      {C::WarmLegalFormSearch, Warm, "warm.legal-form-search", false},
      {C::WarmTriggerSearch, Warm, "warm.trigger-search", false},
      {C::WarmLiteral, Warm, "warm.literal", false},
      {C::WarmTotal, Warm, "warm.total", true},
      {C::DetectTotal, Detect, "detect.total", true},
      {C::RedactTotal, Redact, "redact.total", true},
      {C::EntityCallerInput, Detect, "entity.caller.input", false},
      {C::EntityCallerRetained, Resolve, "entity.caller.retained", false},
      {C::Normalize, Search, "normalize", false},
      {C::FindMatches, Search, "find-matches", true},
      {C::FindRegex, Search, "find.regex", false},
      {C::FindCustomRegex, Search, "find.custom-regex", false},
      {C::FindLegalForm, Search, "find.legal-form", false},
      {C::FindTrigger, Search, "find.trigger", false},
      {C::FindLiteral, Search, "find.literal", false},
      {C::SearchRegex, Search, "search.regex", false},
      {C::SearchCustomRegex, Search, "search.custom-regex", false},
      {C::SearchLegalForm, Search, "search.legal-form", false},
      {C::SearchTrigger, Search, "search.trigger", false},
      {C::SearchLiteral, Search, "search.literal", false},
      {C::EntityRegex, Detect, "entity.regex", false},
      {C::EntityCustomRegex, Detect, "entity.custom-regex", false},
      {C::EntityAnchored, Detect, "entity.anchored", false},
      {C::EntityDenyList, Detect, "entity.deny-list", false},
      {C::EntityGazetteer, Detect, "entity.gazetteer", false},
      {C::EntityCountry, Detect, "entity.country", false},
      {C::EntityTrigger, Detect, "entity.trigger", false},
      {C::EntitySignature, Detect, "entity.signature", false},
      {C::EntityLegalForm, Detect, "entity.legal-form", false},
      {C::EntityAddressSeed, Detect, "entity.address-seed", false},
      {C::EntityAddressSeedContext, Detect, "entity.address-seed.context", false},
      {C::EntityAddressSeedCollect, Detect, "entity.address-seed.collect", false},
      {C::EntityAddressSeedCollectStreetTypes, Detect, "entity.address-seed.collect.street-types", false},
      {C::EntityAddressSeedCollectExisting, Detect, "entity.address-seed.collect.existing", false},
      {C::EntityAddressSeedCollectStreetNumbers, Detect, "entity.address-seed.collect.street-numbers", false},
      {C::EntityAddressSeedCollectPostalCodes, Detect, "entity.address-seed.collect.postal-codes", false},
      {C::EntityAddressSeedCollectItalianCap, Detect, "entity.address-seed.collect.italian-cap", false},
      {C::EntityAddressSeedCluster, Detect, "entity.address-seed.cluster", false},
      {C::EntityAddressSeedBoundary, Detect, "entity.address-seed.boundary", false},
      {C::EntityAddressSeedExpand, Detect, "entity.address-seed.expand", false},
      {C::EntityStructuredDocumentData, Detect, "entity.structured-document-data", false},
      {C::EntityNameCorpus, Detect, "entity.name-corpus", false},
      {C::EntityNameCorpusCjk, Detect, "entity.name-corpus.cjk", false},
      {C::EntityNameCorpusSegment, Detect, "entity.name-corpus.segment", false},
      {C::EntityNameCorpusSeed, Detect, "entity.name-corpus.seed", false},
      {C::EntityNameCorpusClassify, Detect, "entity.name-corpus.classify", false},
      {C::EntityNameCorpusChains, Detect, "entity.name-corpus.chains", false},
      {C::EntityNameCorpusDedupe, Detect, "entity.name-corpus.dedupe", false},
      {C::EntityNameCorpusFilter, Detect, "entity.name-corpus.filter", false},
      {C::EntityZoneAdjustment, Resolve, "entity.zone-adjustment", false},
      {C::EntityHotword, Resolve, "entity.hotword", false},
      {C::EntityAddressContext, Resolve, "entity.address-context", false},
      {C::EntityCoreference, Resolve, "entity.coreference", false},
      {C::ResolutionMerge, Resolve, "resolution.merge", false},
      {C::ResolutionBoundary, Resolve, "resolution.boundary", false},
      {C::ResolutionSanitize, Resolve, "resolution.sanitize", false},
      {C::Redaction, Redact, "redaction", false},
  }};
}();

constexpr const EventCodeInfo& event_code_info(EventCode code) noexcept {
  return kEventCodeTable[static_cast<std::size_t>(code)];
}
constexpr std::string_view event_stage_name(EventCode code) noexcept { return event_code_info(code).stage; }
constexpr EventPhase event_phase(EventCode code) noexcept { return event_code_info(code).phase; }

// One recorded step. Every field but `kind` and `code` is optional; absent
// fields are omitted from the public JSON form.
struct DiagnosticsEvent {
  std::optional<std::uint64_t> count;           // items the step produced
  std::optional<std::uint64_t> slot;            // sub-unit index; makes the step a slot event
  std::optional<std::uint64_t> subslot;         // index inside a slot
  std::optional<std::uint64_t> pattern_count;   // patterns involved
  std::optional<double> score;                  // entity events
  std::optional<std::uint64_t> elapsed_us;      // whole microseconds, saturating
  std::optional<std::uint64_t> input_bytes;     // input size; the text length for detection steps
  std::optional<std::uint64_t> artifact_count;  // preparation
  std::optional<std::uint64_t> artifact_bytes;  // preparation
  std::optional<std::string> provider_id;       // entity events of caller findings
  std::optional<std::string> detection_id;      // entity events of caller findings
  std::optional<std::string> label;             // entity events
  std::optional<std::string> text;              // never filled by the executor
  std::optional<std::string> reason;            // rejection events
  std::optional<std::uint32_t> pattern;         // search-match events
  std::optional<std::uint32_t> start;           // UTF-8 byte offset
  std::optional<std::uint32_t> end;             // exclusive
  std::optional<bool> span_valid;               // entity events
  std::optional<SearchKind> engine;             // search-match events
  std::optional<SourceDetail> source_detail;    // entity events
  std::optional<FindingSource> source;          // entity events
  EventDetailKind kind = EventDetailKind::StageSummary;
  EventCode code = EventCode::PrepareTotal;
  friend bool operator==(const DiagnosticsEvent&, const DiagnosticsEvent&) = default;
};
using DiagnosticsEvents = std::vector<DiagnosticsEvent>;

// The caller's sink of one run; it outlives the run. `detailed` asks for one
// entity event per finding after each detector's summary.
struct DiagnosticsCollector {
  DiagnosticsEvents events;
  bool detailed = false;
};

// Called with the events appended since the last hand-over. A failure (for
// example an exception raised by a Python callback, already turned into a
// CoreError) stops the run.
using DiagnosticsBatchCallback =
    std::function<std::expected<void, CoreError>(std::span<const DiagnosticsEvent>)>;

struct DiagnosticsBatchObserver {
  DiagnosticsBatchCallback callback;
  std::uint64_t cursor = 0;  // events already handed over
};

// Monotonic clock of every elapsed time.
using MonotonicClock = std::chrono::steady_clock;

// (now - start) in whole microseconds, saturating at the u64 maximum, 0 when
// the clock reads earlier than the start.
std::uint64_t elapsed_us_since(MonotonicClock::time_point start) noexcept;

// Appends the summary event {stage-summary, code, count = findings, input_bytes
// = text length, elapsed_us}, then, when detailed, one entity event per finding.
void push_diagnostics_event(DiagnosticsCollector& collector, EventCode code, std::span<const Finding> findings,
                            std::string_view text, std::optional<std::uint64_t> elapsed_us);

// Appends {stage-summary, code, elapsed_us} with no count.
void push_timed_event(DiagnosticsCollector& collector, EventCode code, std::uint64_t elapsed_us);

// With a collector, appends {stage-summary, code, count, input_bytes,
// elapsed_us since `start`}; without one does nothing.
void push_timed_event(DiagnosticsCollector* collector, EventCode code, std::uint64_t count, std::uint64_t input_bytes,
                      MonotonicClock::time_point start);

// Appends {stage-summary, 36 "entity.caller.retained", count, input_bytes}.
void push_caller_retained_count(DiagnosticsCollector& collector, std::uint64_t count, std::uint64_t text_length);

// Appends 85 "redaction" (elapsed from redaction_start) then 34 "redact.total"
// (elapsed from run_start), both with count = entity_count and input_bytes;
// does nothing without a collector.
void push_redaction_events(DiagnosticsCollector* collector, std::uint64_t entity_count, std::uint64_t text_length,
                           MonotonicClock::time_point redaction_start, MonotonicClock::time_point run_start);

// Hands the events after the observer's cursor to its callback and advances
// the cursor on success. Does nothing when either is absent or nothing is new.
// A cursor past the end fails with StaticDataFieldInvalid("diagnostics.events",
// "observed event cursor is out of bounds").
std::expected<void, CoreError> forward_new_events(DiagnosticsCollector* collector,
                                                  DiagnosticsBatchObserver* observer);

}  // namespace vk::core
