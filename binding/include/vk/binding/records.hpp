// Output records of a redaction run, as the Python result objects hold them
// and the result JSON writers read them. Offsets are in the caller's unit once
// converted (UTF-16 code units for JSON, code point indexes for objects).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vk::binding {

// One resolved entity. `provider_id` and `detection_id` are present together.
struct PipelineEntityRecord {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // exclusive
  std::string label;
  std::string text;
  double score = 0.0;
  std::string source;                        // "caller", "trigger", "regex", ...
  std::optional<std::string> source_detail;  // "custom-deny-list", ... or absent
  std::optional<std::string> provider_id;
  std::optional<std::string> detection_id;
};

// The redaction of one run. Map entries keep the run's order.
struct RedactionResultRecord {
  std::string redacted_text;
  std::vector<std::pair<std::string, std::string>> redaction_map;  // (placeholder, original)
  std::vector<std::pair<std::string, std::string>> operator_map;   // (placeholder, operator)
  std::uint64_t entity_count = 0;
};

struct StaticRedactionResultRecord {
  std::vector<PipelineEntityRecord> resolved_entities;
  RedactionResultRecord redaction;
};

}  // namespace vk::binding
