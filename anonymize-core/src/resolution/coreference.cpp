// Coreference resolution: later mentions of defined organisations and
// aliases become findings, and the resolution passes run again over the
// union so that they compete with everything else.
#include <algorithm>
#include <limits>
#include <optional>

#include <vk/core/boundaries.hpp>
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
  // Both scans look for the names' rarest bytes: the text's bytes are
  // counted once for the two.
  const TextByteCounts counts(text);
  if (!(threshold > kOrganizationMentionScore) && !data.organization_suffixes.empty()) {
    auto orgs = find_organization_mentions(data, text, findings, counts);
    if (!orgs) return std::unexpected(orgs.error());
    created = std::move(*orgs);
  }
  if (data.definition_patterns.empty()) return created;

  auto aliases = find_alias_definitions(data, text, findings, created);
  if (!aliases) return std::unexpected(aliases.error());
  if (aliases->empty()) return created;
  std::vector<std::string_view> names;
  names.reserve(aliases->size());
  for (const MentionEntry& entry : *aliases) names.push_back(entry.name);
  const auto mentions = scan_all_mentions(text, names, counts);
  std::size_t total = created.size();
  for (const auto& of_name : mentions) total += of_name.size();
  created.reserve(total);
  for (std::size_t i = 0; i < aliases->size(); ++i) {
    const MentionEntry& entry = (*aliases)[i];
    for (const auto& [s, e] : mentions[i]) {
      if (s > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(
            CoreError::static_data_field_invalid("coreference.alias_start", "offset exceeds u32 range"));
      }
      if (e > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(CoreError::static_data_field_invalid("coreference.alias_end", "offset exceeds u32 range"));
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
    }
  }
  return created;
}

}  // namespace vk::core::coreference

namespace vk::core::resolution_passes {
namespace {

// Which findings of the first resolution the second one would give back
// exactly as they are, so that it need not see them.
//
// A finding's reach is the stretch from the start walk of its start to the
// end walk of its end: no pass moves an edge past it (trimming, the
// false-positive filter, the person labels and the label conflicts only
// narrow a span; the word extension stops at the walks), except same-label
// merging, which joins spans at most 3 bytes apart. The passes weigh two
// findings against each other only when their spans overlap (overlap
// resolution, same-span groups, the label conflicts, the final order's cover
// test), when one's edge lies inside the other's reach (the extension's stop
// at another label), when they share a label and lie at most 3 bytes apart
// (merging), or when one reaches into such a gap between two others of one
// label (merging's intrusion test). So a finding whose reach shares no byte
// with any other finding's reach, old or new, lies more than 3 bytes from
// those of its own label, and more than 3 bytes from all others on at least
// one side goes through the passes as if it were alone. It then comes back
// exactly as it was when survivor trimming keeps it, boundary resolution
// alone gives a span that sanitize trimming takes back to its own (the
// extension may grow it over white space that trimming removes again), and
// the false-positive filter kept it as it came (custom findings, and the
// ones its memo holds); the label filter let it through already. Nothing is
// left out when a span does not fit the text, so that the passes report it.
std::vector<bool> settled_findings(PassContext& run, Findings& old, const Findings& created) {
  std::vector<bool> settled(old.size(), false);
  const WordBoundaryIndex& index = run.words.get(run.text, run.text_is_utf8());
  // Offsets are 32-bit as the findings' are: 16 bytes a reach.
  struct Reach {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t item;   // position in old, then in created
    LabelId label;
  };
  LabelTable labels;
  std::vector<Reach> reaches;
  reaches.reserve(old.size() + created.size());
  for (const Findings* list : {static_cast<const Findings*>(&old), &created}) {
    for (const Finding& f : *list) {
      if (!is_valid_span(run.text, f.start, f.end)) return settled;
      const std::uint32_t to = f.end < index.text_length ? index.walk_end(f.end) : f.end;
      reaches.push_back({index.walk_start(f.start), std::max(to, f.end), static_cast<std::uint32_t>(reaches.size()),
                         labels.id_of(f.label)});
    }
  }
  // The resolved findings come in nearly sorted and the new mentions are
  // few: each part is sorted on its own and the two are merged. Reaches
  // that start together are never alone, so their order among themselves
  // does not matter.
  const auto by_reach = [](const Reach& r) { return std::pair{r.from, r.to}; };
  const auto middle = reaches.begin() + static_cast<std::ptrdiff_t>(old.size());
  for (const auto& [from, to] : {std::pair{reaches.begin(), middle}, std::pair{middle, reaches.end()}}) {
    if (!std::ranges::is_sorted(from, to, {}, by_reach)) std::ranges::sort(from, to, {}, by_reach);
  }
  std::ranges::inplace_merge(reaches, middle, {}, by_reach);

  // The nearest reach of the same label after each one (its start). No
  // reach starts at kNone: texts stay far below 4 GiB.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> next_same(reaches.size(), kNone);
  std::vector<std::uint32_t> label_from(labels.size(), kNone);
  for (std::size_t k = reaches.size(); k-- > 0;) {
    next_same[k] = label_from[reaches[k].label];
    label_from[reaches[k].label] = reaches[k].from;
  }
  std::vector<std::optional<std::uint64_t>> label_to(labels.size());  // furthest end per label so far

  const LoneFindingTest boundaries(run.text, run.person_labels());
  // When `old` is the list the first filter run returned, that run noted per
  // place whether it kept the finding there exactly as it came, and the form
  // of its text: the note is the memo's answer, without working out the
  // finding's entry, and tells trimming what the text is without reading it.
  using Noted = FalsePositiveMemo::Noted;
  const std::vector<Noted>* noted = run.false_positives.noted_places(old);
  run.false_positives.begin_run();
  std::optional<std::uint64_t> furthest;  // largest `to` of the reaches before the current one
  for (std::size_t k = 0; k < reaches.size(); ++k) {
    const Reach& r = reaches[k];
    const std::optional<std::uint64_t> next =
        k + 1 < reaches.size() ? std::optional<std::uint64_t>{reaches[k + 1].from} : std::nullopt;
    const std::optional<std::uint64_t> before_same = label_to[r.label];
    const bool alone = (!furthest || *furthest < r.from) && (!next || r.to < *next) &&
                       (!before_same || *before_same + kMergeGapBytes < r.from) &&
                       (next_same[k] == kNone || std::uint64_t{r.to} + kMergeGapBytes < next_same[k]) &&
                       (!furthest || *furthest + kMergeGapBytes < r.from || !next || r.to + kMergeGapBytes < *next);
    furthest = std::max<std::uint64_t>(furthest.value_or(0), r.to);
    label_to[r.label] = std::max<std::uint64_t>(before_same.value_or(0), r.to);
    if (!alone || r.item >= old.size()) continue;
    Finding& f = old[r.item];
    const Noted note = noted != nullptr ? (*noted)[r.item] : Noted::Other;
    // Noted as judged again, only a custom finding may be settled.
    if (noted != nullptr && note == Noted::Other && !is_custom_finding(f)) continue;
    // A span noted as needing no trimming whatever the finding, whose text is
    // still its bytes, is one trimming keeps: its edges need not be read.
    if (note == Noted::KeptSpanBytes) {
      if (!run.untrimmed.holds(f.start, f.end) && !trimming_keeps_finding_of_form(f, run.text, true)) continue;
    } else if (note == Noted::KeptCollapsed) {
      if (!trimming_keeps_finding_of_form(f, run.text, false)) continue;
    } else {
      const bool untrimmed =
          run.untrimmed.holds(f.start, f.end) && f.text == run.text.substr(f.start, f.end - f.start);
      if (!untrimmed && !trimming_keeps_finding(f, run.text)) continue;
    }
    const auto span = boundaries.span_after(f, {r.from, r.to});
    if (!span) continue;
    if (span->first != f.start || span->second != f.end) {
      // Grown over what sanitize trimming must take away again: the finding
      // is tried on the grown span in place, then given back its own, which
      // trimming leaves as it is (its span and text are all trimming sets).
      const std::uint32_t start = f.start;
      const std::uint32_t end = f.end;
      std::string own = std::move(f.text);
      f.start = span->first;
      f.end = span->second;
      const std::string_view slice = run.text.substr(f.start, f.end - f.start);
      f.text.assign(slice);
      const bool trimmed_back = !is_exempt_from_trimming(f) && trim_finding_span_in_place(f, slice) &&
                                f.start == start && f.end == end && f.text == own;
      f.start = start;
      f.end = end;
      f.text = std::move(own);
      if (!trimmed_back) continue;
    }
    settled[r.item] = is_custom_finding(f) || (noted != nullptr ? note != Noted::Other
                                                                  : run.false_positives.kept_unchanged(f, run.text));
  }
  if (noted != nullptr) {
    // The findings the passes see again are judged by the filter again: those
    // its first run kept as they came are remembered for it now.
    run.false_positives.remember_noted(old, run.text, &settled);
    run.false_positives.begin_run();
  }
  return settled;
}

// `resolved` (in the order of the passes) with the settled findings put
// where the passes' final order would have placed them: every settled
// finding lies apart from the others, so its start alone decides.
Findings place_settled(Findings resolved, Findings settled) {
  if (!std::ranges::is_sorted(settled, {}, &Finding::start)) std::ranges::sort(settled, {}, &Finding::start);
  return merge_by_start(std::move(resolved), std::move(settled));
}

}  // namespace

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
  return resolve_again(run, std::move(findings), std::move(*created));
}

std::expected<Findings, CoreError> resolve_again(PassContext& run, Findings findings, Findings created) {
  const std::vector<bool> settled = settled_findings(run, findings, created);
  // The findings the passes see again are moved out, with the new ones
  // after them; the settled ones close up in their own list, which then
  // takes the passes' result beside them (its block, sized for every
  // finding of the first resolution, holds both unless the passes made more
  // findings than they were given). Set aside into a list of their own, the
  // settled findings of a long text would be moved twice more, into that
  // list and into the one the merge must grow, and each of those large
  // blocks would fault its pages in again when the allocator reuses them.
  Findings again;
  again.reserve(static_cast<std::size_t>(std::ranges::count(settled, false)) + created.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (!settled[i]) {
      again.push_back(std::move(findings[i]));
      continue;
    }
    if (kept != i) findings[kept] = std::move(findings[i]);
    ++kept;
  }
  findings.resize(kept);
  again.insert(again.end(), std::make_move_iterator(created.begin()), std::make_move_iterator(created.end()));
  // The untrimmed spans that the first resolution noted serve the second
  // one's trimming as they served the first's: findings on them are passed
  // over, with the same result as without. Overlap resolution notes no more
  // of them here: each span added would have the whole list sorted again
  // at the next question, for the few findings the passes see again.
  again = resolve_overlapping_findings(std::move(again), run.text);
  auto bounded = resolve_boundaries(run, std::move(again));
  if (!bounded) return std::unexpected(bounded.error());
  auto trimmed = trim_finding_boundaries(std::move(*bounded), run.text, run.untrimmed);
  if (!trimmed) return std::unexpected(trimmed.error());
  auto filtered = drop_false_positives(run, std::move(*trimmed));
  if (!filtered) return std::unexpected(filtered.error());
  // The minimum score is not applied again: alias mentions (0.95) stay.
  const auto& allowed = run.options.allowed_labels;
  if (!allowed.empty()) {
    std::erase_if(*filtered, [&](const Finding& f) { return std::ranges::find(allowed, f.label) == allowed.end(); });
  }
  return place_settled(std::move(*filtered), std::move(findings));
}

}  // namespace vk::core::resolution_passes
