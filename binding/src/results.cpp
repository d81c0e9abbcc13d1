#include "vk/binding/results.hpp"

#include <string>

namespace vk::binding {

std::vector<payloads::OutputEntity> build_pipeline_entities(core::Findings findings) {
  std::vector<payloads::OutputEntity> entities;
  entities.reserve(findings.size());
  for (core::Finding& finding : findings) {
    payloads::OutputEntity entity;
    entity.start = finding.start;
    entity.end = finding.end;
    entity.label = std::move(finding.label);
    entity.text = std::move(finding.text);
    entity.score = finding.score;
    entity.source = std::string(core::finding_source_name(finding.source));
    if (finding.source_detail)
      entity.source_detail = std::string(core::source_detail_name(*finding.source_detail));
    if (finding.caller) {
      entity.provider_id = std::move(finding.caller->provider_id);
      entity.detection_id = std::move(finding.caller->detection_id);
    }
    entities.push_back(std::move(entity));
  }
  return entities;
}

payloads::PublicDiagnosticsEvent build_public_diagnostics_event(core::DiagnosticsEvent event) {
  const core::EventCodeInfo& info = core::event_code_info(event.code);
  payloads::PublicDiagnosticsEvent out;
  out.phase = std::string(core::event_phase_name(info.phase));
  if (event.kind != core::EventDetailKind::StageSummary) {
    out.scope = "detail";
  } else if (event.slot) {
    out.scope = "slot";
  } else {
    out.scope = info.total ? "total" : "step";
  }
  out.stage = std::string(info.stage);
  out.kind = std::string(core::event_detail_kind_name(event.kind));
  out.count = event.count;
  out.slot = event.slot;
  out.subslot = event.subslot;
  out.pattern_count = event.pattern_count;
  if (event.engine) out.engine = std::string(core::search_kind_name(*event.engine));
  out.pattern = event.pattern;
  if (event.source) out.source = std::string(core::finding_source_name(*event.source));
  if (event.source_detail)
    out.source_detail = std::string(core::source_detail_name(*event.source_detail));
  out.provider_id = std::move(event.provider_id);
  out.detection_id = std::move(event.detection_id);
  out.label = std::move(event.label);
  out.start = event.start;
  out.end = event.end;
  out.text = std::move(event.text);
  out.score = event.score;
  out.span_valid = event.span_valid;
  out.elapsed_us = event.elapsed_us;
  out.input_bytes = event.input_bytes;
  out.artifact_count = event.artifact_count;
  out.artifact_bytes = event.artifact_bytes;
  out.reason = std::move(event.reason);
  return out;
}

std::vector<payloads::PublicDiagnosticsEvent> to_public_diagnostics_events(
    core::DiagnosticsEvents events) {
  std::vector<payloads::PublicDiagnosticsEvent> out;
  out.reserve(events.size());
  for (core::DiagnosticsEvent& event : events)
    out.push_back(build_public_diagnostics_event(std::move(event)));
  return out;
}

std::string diagnostics_events_json(core::DiagnosticsEvents events) {
  return payloads::diagnostics_events_json(to_public_diagnostics_events(std::move(events)));
}

}  // namespace vk::binding
