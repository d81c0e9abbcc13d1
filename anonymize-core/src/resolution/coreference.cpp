// Coreference resolution: later mentions of defined organisations and
// aliases become findings, and the resolution passes run again over the
// union so that they compete with everything else.
#include <algorithm>
#include <limits>

#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>
#include <vk/prepared/prepared_search.hpp>

#include "coreference.hpp"
#include "passes.hpp"

namespace vk::core::coreference {
namespace {

constexpr double kAliasMentionScore = 0.95;
// Organisation mentions score this much; a higher minimum score skips them.
constexpr double kOrganizationMentionScore = 0.9;

}  // namespace

// The new findings of one run: organisation mentions, then alias mentions.
std::expected<Findings, CoreError> find_coreference_mentions(const CoreferenceData& data, std::string_view text,
                                                             const Findings& findings, double threshold) {
  Findings created;
  if (!(threshold > kOrganizationMentionScore) && !data.organization_suffixes.empty()) {
    auto orgs = find_organization_mentions(data, text, findings);
    if (!orgs) return std::unexpected(orgs.error());
    created = std::move(*orgs);
  }
  if (data.definition_patterns.empty()) return created;

  auto aliases = find_alias_definitions(data, text, findings, created);
  if (!aliases) return std::unexpected(aliases.error());
  if (aliases->empty()) return created;
  const TextByteCounts counts(text);
  std::optional<CoreError> failure;
  for (const MentionEntry& entry : *aliases) {
    scan_mentions(text, entry.name, counts, [&](std::size_t s, std::size_t e) {
      if (failure) return;
      if (s > std::numeric_limits<std::uint32_t>::max()) {
        failure = CoreError::static_data_field_invalid("coreference.alias_start", "offset exceeds u32 range");
        return;
      }
      if (e > std::numeric_limits<std::uint32_t>::max()) {
        failure = CoreError::static_data_field_invalid("coreference.alias_end", "offset exceeds u32 range");
        return;
      }
      Finding f;
      f.label = entry.label;
      f.text = std::string(text.substr(s, e - s));
      f.referent = entry.referent;
      f.score = kAliasMentionScore;
      f.start = static_cast<std::uint32_t>(s);
      f.end = static_cast<std::uint32_t>(e);
      f.source = FindingSource::Coreference;
      created.push_back(std::move(f));
    });
    if (failure) return std::unexpected(*failure);
  }
  return created;
}

}  // namespace vk::core::coreference

namespace vk::core::resolution_passes {

std::expected<Findings, CoreError> resolve_coreference(PassContext& run, Findings findings) {
  if (run.options.core == nullptr) return findings;
  const auto& part = run.options.core->support_data.coreference_data;
  if (!part.data) return findings;
  const auto clock = MonotonicClock::now();
  auto created = coreference::find_coreference_mentions(*part.data, run.text, findings, run.options.threshold);
  if (!created) return std::unexpected(created.error());
  // Event 81 travels with the sanitize batch, so no observer here.
  if (auto recorded =
          record_phase_event(run.collector, nullptr, PipelinePhase::Coreference, *created, run.text, clock);
      !recorded) {
    return std::unexpected(recorded.error());
  }
  if (created->empty()) return findings;

  findings.insert(findings.end(), std::make_move_iterator(created->begin()), std::make_move_iterator(created->end()));
  findings = resolve_overlapping_findings(std::move(findings), run.text);
  auto bounded = resolve_boundaries(run, std::move(findings));
  if (!bounded) return std::unexpected(bounded.error());
  auto trimmed = trim_finding_boundaries(std::move(*bounded), run.text);
  if (!trimmed) return std::unexpected(trimmed.error());
  auto filtered = drop_false_positives(run, std::move(*trimmed));
  if (!filtered) return std::unexpected(filtered.error());
  // The minimum score is not applied again: alias mentions (0.95) stay.
  const auto& allowed = run.options.allowed_labels;
  if (!allowed.empty()) {
    std::erase_if(*filtered, [&](const Finding& f) { return std::ranges::find(allowed, f.label) == allowed.end(); });
  }
  return std::move(*filtered);
}

}  // namespace vk::core::resolution_passes
