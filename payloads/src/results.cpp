// Writers of the static result, result events, diagnostics and envelope.
#include "vk/payloads/results.hpp"

#include "schema.hpp"

namespace vk::payloads {

namespace {

template <class T>
void write_list(json::Writer& w, std::span<const T> items) {
  w.raw('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) w.raw(',');
    json::write_value(w, items[i]);
  }
  w.raw(']');
}

// A size the static result's JSON stays under unless many of its characters
// need escapes: reserving it writes a large result into one buffer instead of
// a chain of doublings, each of which briefly holds the old buffer beside the
// new one. Reserved bytes that are never written are never touched.
constexpr std::size_t kEntityKeys = 128;  // keys, punctuation, offsets, score, null detail

std::size_t redaction_json_size(const OutputRedaction& redaction) {
  constexpr std::size_t kPairKeys = 32;
  std::size_t size = 256 + redaction.redacted_text.size();
  for (const PlaceholderOriginal& p : redaction.redaction_map) {
    size += kPairKeys + p.placeholder.size() + p.original.size();
  }
  for (const PlaceholderOperator& p : redaction.operator_map) {
    size += kPairKeys + p.placeholder.size() + p.operator_name.size();
  }
  return size;
}

std::size_t static_result_json_size_bound(const StaticRedactionOutput& output) {
  const auto size_of = [](const std::optional<std::string>& value) { return value ? value->size() : 0; };
  std::size_t size = redaction_json_size(output.redaction);
  for (const OutputEntity& e : output.resolved_entities) {
    size += kEntityKeys + e.label.size() + e.text.size() + e.source.size() + size_of(e.source_detail) +
            size_of(e.provider_id) + size_of(e.detection_id);
  }
  return size + size / 8;
}

}  // namespace

void write_entities_field(json::ObjectWriter& object, std::string_view key, std::span<const OutputEntity> entities) {
  write_list(object.key(key), entities);
}

void write_redaction_field(json::ObjectWriter& object, const OutputRedaction& redaction) {
  object.field("redaction", redaction);
}

void write_static_result_json(const StaticRedactionOutput& output, std::string& out) {
  out.reserve(out.size() + static_result_json_size_bound(output));
  json::Writer w(out);
  json::ObjectWriter object(w);
  write_entities_field(object, "resolved_entities", output.resolved_entities);
  write_redaction_field(object, output.redaction);
  object.close();
}

void write_static_result_json(std::size_t entity_count, std::size_t entity_bytes,
                              const EntityAt& entity_at, const OutputRedaction& redaction,
                              std::string& out) {
  const std::size_t size = redaction_json_size(redaction) + entity_count * kEntityKeys + entity_bytes;
  out.reserve(out.size() + size + size / 8);
  json::Writer w(out);
  json::ObjectWriter object(w);
  json::Writer& list = object.key("resolved_entities");
  list.raw('[');
  OutputEntity entity;
  for (std::size_t i = 0; i < entity_count; ++i) {
    if (i > 0) list.raw(',');
    entity_at(i, entity);
    json::write_value(list, entity);
  }
  list.raw(']');
  write_redaction_field(object, redaction);
  object.close();
}

std::string static_result_json(const StaticRedactionOutput& output) {
  std::string out;
  write_static_result_json(output, out);
  return out;
}

namespace {

std::string entities_event_json(std::string_view type, std::span<const OutputEntity> entities) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  object.field("type", type);
  write_entities_field(object, "entities", entities);
  object.close();
  return out;
}

}  // namespace

std::string detected_entities_event_json(std::span<const OutputEntity> entities) {
  return entities_event_json("detected_entities", entities);
}

std::string resolved_entities_event_json(std::span<const OutputEntity> entities) {
  return entities_event_json("resolved_entities", entities);
}

std::string redacted_event_json(const OutputRedaction& redaction) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  object.field("type", std::string_view("redacted"));
  write_redaction_field(object, redaction);
  object.close();
  return out;
}

void write_diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events, std::string& out) {
  json::Writer w(out);
  json::ObjectWriter object(w);
  write_list(object.key("events"), events);
  object.close();
}

std::string diagnostics_events_json(std::span<const PublicDiagnosticsEvent> events) {
  std::string out;
  write_diagnostics_events_json(events, out);
  return out;
}

std::string write_result_with_diagnostics_json(const StaticRedactionOutput& output,
                                               std::span<const PublicDiagnosticsEvent> events) {
  std::string out = "{\"result\":";
  write_static_result_json(output, out);
  out += ",\"diagnostics\":";
  write_diagnostics_events_json(events, out);
  out += '}';
  return out;
}

}  // namespace vk::payloads
