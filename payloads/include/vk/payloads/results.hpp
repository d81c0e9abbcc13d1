// Writers of the redaction results: the static result, the result events,
// the diagnostics events and the envelope of both. The records are already in
// output form (offsets in the unit of the call, enumerations as names); the
// writers convert nothing and cannot fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/json/schema.hpp"

namespace vk::payloads {

// One detected or resolved entity; fields in the order written.
struct OutputEntity {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive
  std::string label;
  std::string text;
  double score = 0.0;  // written as null when not finite
  std::string source;  // "caller", "trigger", "regex", ...
  std::optional<std::string> source_detail;  // written as null when absent
  std::optional<std::string> provider_id;    // key left out when absent
  std::optional<std::string> detection_id;   // key left out when absent
};

// The same fields as views of strings held elsewhere, for writing an entity
// without first copying its strings into a record.
struct OutputEntityView {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive
  std::string_view label;
  std::string_view text;
  double score = 0.0;
  std::string_view source;
  std::optional<std::string_view> source_detail;
  std::optional<std::string_view> provider_id;
  std::optional<std::string_view> detection_id;
};
OutputEntityView entity_view(const OutputEntity& entity);

// The two parts of an entity's record around its text that a result
// repeats, each the same bytes for every entity with the same values: the
// label's (`,"label":"person","text":`) and the tail of score, source and
// source detail (`,"score":0.85,"source":"regex","source_detail":null`, the
// score null when not finite), appended to `out`. A writer that knows which
// entities share these values makes each once.
void append_entity_label_part(std::string& out, std::string_view label);
void append_entity_tail_part(std::string& out, double score, std::string_view source,
                             std::optional<std::string_view> source_detail);

// An entity as its record is written: offsets, its text, and the two
// repeated parts already made (as the functions above make them).
struct EntityRecordView {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive
  std::string_view label_part;
  std::string_view text;
  std::string_view tail_part;
  std::optional<std::string_view> provider_id;   // key left out when absent
  std::optional<std::string_view> detection_id;  // key left out when absent
};

struct PlaceholderOriginal {
  std::string placeholder;
  std::string original;
};

struct PlaceholderOperator {
  std::string placeholder;
  std::string operator_name;  // "replace", "redact", "keep" or "mask"
};

struct OutputRedaction {
  std::string redacted_text;
  std::vector<PlaceholderOriginal> redaction_map;
  std::vector<PlaceholderOperator> operator_map;
  std::uint64_t entity_count = 0;
};

struct StaticRedactionOutput {
  std::vector<OutputEntity> resolved_entities;
  OutputRedaction redaction;
};

// One diagnostics event; the four strings are always written, every other
// member only when present, in this order.
struct PublicDiagnosticsEvent {
  std::string phase;
  std::string scope;  // "detail", "slot", "total" or "step"
  std::string stage;  // dotted stage name
  std::string kind;   // "stage-summary", "search-match", "entity" or "rejection"
  std::optional<std::uint64_t> count;
  std::optional<std::uint64_t> slot;
  std::optional<std::uint64_t> subslot;
  std::optional<std::uint64_t> pattern_count;
  std::optional<std::string> engine;
  std::optional<std::uint32_t> pattern;
  std::optional<std::string> source;
  std::optional<std::string> source_detail;
  std::optional<std::string> provider_id;
  std::optional<std::string> detection_id;
  std::optional<std::string> label;
  std::optional<std::uint32_t> start;
  std::optional<std::uint32_t> end;
  std::optional<std::string> text;
  std::optional<double> score;  // null when present but not finite
  std::optional<bool> span_valid;
  std::optional<std::uint64_t> elapsed_us;
  std::optional<std::uint64_t> input_bytes;
  std::optional<std::uint64_t> artifact_count;
  std::optional<std::uint64_t> artifact_bytes;
  std::optional<std::string> reason;
};

// Member writers for objects under construction: `key` is "resolved_entities"
// in the static result and "entities" in result events.
void write_entities_field(json::ObjectWriter& object, std::string_view key,
                          std::span<const OutputEntity> entities);
void write_redaction_field(json::ObjectWriter& object, const OutputRedaction& redaction);

// {"resolved_entities":[...],"redaction":{...}}
void write_static_result_json(const StaticRedactionOutput& output, std::string& out);
std::string static_result_json(const StaticRedactionOutput& output);
// Takes a large JSON away piece by piece while it is written, so that its
// reader (a str being built) never holds it beside a whole copy: whenever the
// buffer holds `bytes` or more at a point where it ends in a whole character
// (after a value, or inside a long string at a character boundary), `take`
// gets the buffer's bytes and the buffer is emptied; the rest goes at the
// end. `take` returning false stops the writing.
// `released`, when set, is called after the entities, after the redacted
// text and after each of the two maps were freed, so that their memory can be
// handed back to the system before the reader grows further.
// `passed`, when set, is called with the redacted text and how many of its
// first bytes are written, after each piece of it, so that the pages of the
// part already written can be handed back before the whole is freed.
struct JsonDrain {
  std::size_t bytes = 0;
  std::function<bool(std::string_view)> take;
  std::function<void()> released;
  std::function<void(std::string_view, std::size_t)> passed;
};

// The same JSON with the entities made one at a time: `entity_at(i, entity)`
// fills the record view of entity i of `entity_count` just before it is
// written (its strings must stay until the next call), so that a large
// result never holds a list of records beside its JSON. The
// redaction's text and maps are released as they are written. `entity_bytes`
// is about the bytes of the entities' strings (without a drain, the buffer is
// reserved from it). With a drain every byte goes through it and `out` ends
// empty; false when its `take` stopped the writing.
using EntityAt = std::function<void(std::size_t, EntityRecordView&)>;
bool write_static_result_json(std::size_t entity_count, std::size_t entity_bytes,
                              const EntityAt& entity_at, OutputRedaction& redaction,
                              std::string& out, const JsonDrain* drain = nullptr);

// An entry of a redaction map as its record gives it: the placeholder and,
// beside it, the original (the redaction map) or the operator's name (the
// operator map).
struct MapEntryView {
  std::string_view placeholder;
  std::string_view second;
};
// One map of a redaction, read entry by entry as the result is written, so
// that records of another form are written without being copied into an
// OutputRedaction first. Entry i stays valid until release(i), which the
// writer calls once the entry is written; clear() once the whole map is.
class MapEntries {
 public:
  virtual std::size_t size() const = 0;
  virtual MapEntryView at(std::size_t i) const = 0;
  virtual void release(std::size_t i) = 0;
  virtual void clear() = 0;

 protected:
  ~MapEntries() = default;
};
struct RedactionEntries {
  std::string& redacted_text;  // released once written
  MapEntries& redaction_map;
  MapEntries& operator_map;
  std::uint64_t entity_count = 0;
};
// The same JSON from a redaction in that form.
bool write_static_result_json(std::size_t entity_count, std::size_t entity_bytes,
                              const EntityAt& entity_at, const RedactionEntries& redaction,
                              std::string& out, const JsonDrain* drain = nullptr);

// {"type":"detected_entities","entities":[...]}, {"type":"resolved_entities",
// "entities":[...]} and {"type":"redacted","redaction":{...}}.
std::string detected_entities_event_json(std::span<const OutputEntity> entities);
std::string resolved_entities_event_json(std::span<const OutputEntity> entities);
std::string redacted_event_json(const OutputRedaction& redaction);

// {"events":[...]}
void write_diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events, std::string& out);
std::string diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events);

// {"result":<static result>,"diagnostics":<diagnostics>}
std::string write_result_with_diagnostics_json(const StaticRedactionOutput& output,
                                               std::span<const PublicDiagnosticsEvent> events);

}  // namespace vk::payloads
