// The five engine families built on five scoped threads, and the hotword matcher.
#include <vk/prepared/family_build.hpp>
#include <vk/text/saturating.hpp>

#include <algorithm>
#include <string>
#include <utility>

#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace {

using Clock = vk::core::MonotonicClock;
using vk::core::DiagnosticsEvent;
using vk::core::EventDetailKind;

// The first index that no longer fits in 32 bits, used as an exclusive bound: 4294967295 still
// passes the checks below and 4294967296 is refused.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;

// Counts entries of the pattern maps instead of the incoming list, because a family restored from
// artifacts starts from an empty list. The saturating sum sticks at the largest value instead of
// wrapping to a small one.
std::uint64_t map_size_sum(const EngineGroups& groups) noexcept {
  std::uint64_t total = 0;
  for (const EngineGroup& g : groups) total = vk::text::saturating_add(total, g.pattern_map.size());
  return total;
}

}  // namespace

// One budget is passed through all groups in order, so what an earlier matcher uses up is no
// longer there for a later one. Only literal and split literal engines take part, a split engine
// once for each of its parts. The result is the share of `bytes` that was used.
std::size_t limit_dictionary_dense_tables(EngineGroups& groups, std::size_t bytes) {
  vk::search::DenseTableBudget budget(bytes);
  const auto limit = [&](vk::search::LiteralMatcher& m) { m.limit_dense_tables(budget); };
  for (EngineGroup& g : groups) {
    for (vk::search::SearchEngine& e : g.engines) {
      if (auto* literal = std::get_if<vk::search::LiteralEngine>(&e)) limit(literal->matcher);
      if (auto* split = std::get_if<vk::search::SplitLiteralEngine>(&e))
        for (vk::search::LiteralPart& part : split->parts) limit(part.matcher);
    }
  }
  return bytes - budget.left();
}

CoreSearchOptions legal_forms_family_options() noexcept { return CoreSearchOptions{}; }

// The family-wide flag is what lets rewrite_trigger_patterns turn case-insensitive literals into
// plain ones, which carry no flag of their own.
CoreSearchOptions triggers_family_options() noexcept {
  CoreSearchOptions o;
  o.literal_case_insensitive = true;
  return o;
}

const EngineGroups& FamilyEngines::groups(EngineFamily family) const noexcept {
  switch (family) {
    case EngineFamily::Regex: return regex;
    case EngineFamily::CustomRegex: return custom_regex;
    case EngineFamily::LegalForms: return legal_forms;
    case EngineFamily::Triggers: return triggers;
    case EngineFamily::Literals: break;
  }
  // Reached through the break for Literals, and also by a value outside the enum, so the function
  // has a result on every path.
  return literals;
}

std::uint64_t FamilyEngines::pattern_count(EngineFamily family) const noexcept {
  switch (family) {
    case EngineFamily::Regex: return regex_pattern_count;
    case EngineFamily::CustomRegex: return custom_regex_pattern_count;
    case EngineFamily::LegalForms: return legal_forms_pattern_count;
    case EngineFamily::Triggers: return triggers_pattern_count;
    case EngineFamily::Literals: break;
  }
  return literals_pattern_count;
}

// Splits the combined list by position, keeping the order inside each part. With legal forms at
// [2,4) and triggers at [4,5), patterns 0 and 1 go to regex, 2 and 3 to legal forms and 4 to
// triggers. The search later adds the slice start back, so the second legal form, local index 1,
// is reported as 3. That only works while the order here is kept.
std::expected<FamilyPatternLists, CoreError> partition_family_patterns(CoreSearchPatterns regex_patterns,
                                                                      const CoreSearchSlices& slices) {
  FamilyPatternLists out;
  // Half-open, so an empty slice holds nothing. Legal forms are tested first and would win an
  // index that lies in both slices, and whatever lies in neither goes to regex.
  const auto inside = [](const CorePatternSlice& s, std::uint64_t i) { return s.start <= i && i < s.end; };
  std::uint64_t i = 0;
  for (CoreSearchPattern& p : regex_patterns) {
    if (i >= kU32Limit) return std::unexpected(CoreError::pattern_index_exceeds_u32(kU32Limit));
    if (inside(slices.legal_forms, i))
      out.legal_forms.push_back(std::move(p));
    else if (inside(slices.triggers, i))
      out.triggers.push_back(std::move(p));
    else
      out.regex.push_back(std::move(p));
    ++i;
  }
  return out;
}

// Plain literals follow the family options, so a case-insensitive literal without whole words
// loses nothing by the change. Patterns that ask for whole words, or do not ask for
// case-insensitivity, keep their own options.
void rewrite_trigger_patterns(CoreSearchPatterns& triggers) {
  for (CoreSearchPattern& p : triggers) {
    auto* w = std::get_if<CoreSearchPattern::LiteralWithOptions>(&p.value);
    // The new Literal takes the string out of `w` before the assignment replaces the alternative
    // that `w` points into.
    if (w != nullptr && w->case_insensitive == true && w->whole_words != true)
      p.value = CoreSearchPattern::Literal{std::move(w->pattern)};
  }
}

// Three routes lead to the groups: restoring from artifacts alone, building from patterns with
// artifacts loaded in slot order, and building from patterns only. A null `artifacts` means none
// were supplied, while an empty vector still takes the loading route and its count check. The
// first error ends the build.
std::expected<FamilyBuild, CoreError> build_family_engines(CoreSearchPatterns patterns,
                                                           const CoreSearchOptions& options,
                                                           const std::vector<EngineArtifactRecord>* artifacts,
                                                           bool records) {
  const Clock::time_point started = Clock::now();
  SlotBuild built;
  // The test for a non-empty vector guards front(). With neither patterns nor records, the
  // ordinary route below runs on empty lists.
  if (artifacts != nullptr && patterns.empty() && !artifacts->empty()) {
    auto restored = restore_literal_group(options, artifacts->front(), artifacts->size(), records);
    if (!restored) return std::unexpected(std::move(restored.error()));
    built = std::move(*restored);
  } else {
    auto lists = partition_patterns_by_engine(std::move(patterns));
    if (!lists) return std::unexpected(std::move(lists.error()));
    if (artifacts != nullptr) {
      ArtifactSlotCursor cursor;
      cursor.mode = ArtifactMode::Load;
      cursor.supplied = *artifacts;
      auto r = build_slot_engines(std::move(*lists), options, &cursor, records);
      if (!r) return std::unexpected(std::move(r.error()));
      // The supplied records must be used up exactly. If the slots took 2 of 3 records, the build
      // fails with "Expected 2 prepared text-search artifacts, got 3" instead of ignoring the
      // extra one.
      if (cursor.next != artifacts->size())
        return std::unexpected(CoreError::search_failed(
            SearchKind::TextSearch, "Expected " + std::to_string(cursor.next) + " prepared text-search artifacts, got " +
                                        std::to_string(artifacts->size())));
      built = std::move(*r);
    } else {
      auto r = build_slot_engines(std::move(*lists), options, nullptr, records);
      if (!r) return std::unexpected(std::move(r.error()));
      built = std::move(*r);
    }
  }
  FamilyBuild out;
  out.groups = std::move(built.groups);
  out.slot_records = std::move(built.records);
  out.elapsed_us = vk::core::elapsed_us_since(started);
  return out;
}

std::expected<FamilyEngines, CoreError> build_engines_parallel(FamilyBuildRequest request) {
  auto split = partition_family_patterns(std::move(request.regex_patterns), request.slices);
  if (!split) return std::unexpected(std::move(split.error()));
  rewrite_trigger_patterns(split->triggers);

  struct Job {
    CoreSearchPatterns patterns;
    CoreSearchOptions options;
  };
  // The position in this array is the family's identity from here on: it picks the artifacts, the
  // name and event in kEngineFamilyTable, and the EngineFamily value in the events. Reordering the
  // entries means changing all of those and the numbered reads of `built`.
  std::array<Job, kEngineFamilyCount> jobs{{
      {std::move(split->regex), request.regex_options},
      {std::move(request.custom_regex_patterns), request.custom_regex_options},
      {std::move(split->legal_forms), legal_forms_family_options()},
      {std::move(split->triggers), triggers_family_options()},
      {std::move(request.literal_patterns), request.literal_options},
  }};
  // Taken before the workers run, since each of them moves its pattern list away.
  std::array<std::uint64_t, kEngineFamilyCount> list_lengths{};
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f) list_lengths[f] = jobs[f].patterns.size();

  const FamilyArtifacts* artifacts = request.artifacts;
  const bool records = request.record_build_events;
  // Each worker moves from its own job only and otherwise reads shared data, so no lock is needed.
  // The captured locals outlive the workers because those are scoped to this call.
  auto joined = vk::search::detail::run_scoped_workers<std::expected<FamilyBuild, CoreError>>(kEngineFamilyCount, [&](std::size_t f) {
    return build_family_engines(std::move(jobs[f].patterns), jobs[f].options,
                                artifacts != nullptr ? &(*artifacts)[f] : nullptr, records);
  });

  std::array<FamilyBuild, kEngineFamilyCount> built;
  // Results are read in family order, so when several families fail the reported error does not
  // depend on which thread finished first. An empty holder stands for a panic and is named after
  // its family.
  for (std::size_t f = 0; f < kEngineFamilyCount; ++f) {
    if (!joined[f])
      return std::unexpected(CoreError::static_data_field_invalid(kEngineFamilyTable[f].name, "search index builder panicked"));
    if (!*joined[f]) return std::unexpected(std::move(joined[f]->error()));
    built[f] = std::move(**joined[f]);
  }

  FamilyEngines out;
  out.regex = std::move(built[0].groups);
  out.custom_regex = std::move(built[1].groups);
  out.legal_forms = std::move(built[2].groups);
  out.triggers = std::move(built[3].groups);
  out.literals = std::move(built[4].groups);
  // Runs after the join, on one thread, because all literal groups draw on the same budget.
  limit_dictionary_dense_tables(out.literals, kDictionaryDenseTableBytes);
  out.regex_pattern_count = list_lengths[0];
  out.custom_regex_pattern_count = list_lengths[1];
  out.legal_forms_pattern_count = list_lengths[2];
  out.triggers_pattern_count = list_lengths[3];
  // The other counts are input list lengths. This one comes from the built groups, so it also
  // holds when the literals were restored and the list was empty.
  out.literals_pattern_count = map_size_sum(out.literals);
  out.vocabulary_total = request.vocabulary_total;

  if (records) {
    vk::core::DiagnosticsEvents events;
    // Each family's summary is followed directly by its slot events under the same code. Only the
    // summary sets `count`, while slots report `pattern_count`.
    for (std::size_t f = 0; f < kEngineFamilyCount; ++f) {
      const vk::core::EventCode code = kEngineFamilyTable[f].prepare_event;
      DiagnosticsEvent family;
      family.code = code;
      family.kind = EventDetailKind::StageSummary;
      family.count = out.pattern_count(static_cast<EngineFamily>(f));
      family.elapsed_us = built[f].elapsed_us;
      events.push_back(std::move(family));
      for (const EngineBuildRecord& r : built[f].slot_records) {
        DiagnosticsEvent slot;
        slot.code = code;
        slot.kind = EventDetailKind::StageSummary;
        slot.slot = r.group_index;
        slot.subslot = r.engine_index;
        slot.pattern_count = r.pattern_count;
        slot.pattern = r.pattern;
        slot.elapsed_us = r.elapsed_us;
        slot.artifact_count = r.artifact_count;
        slot.artifact_bytes = r.artifact_bytes;
        slot.engine = r.engine_kind;
        events.push_back(std::move(slot));
      }
    }
    out.build_events = std::move(events);
  }
  return out;
}

// ---------------------------------------------------------------- hotwords

std::expected<HotwordData, CoreError> compile_hotword_matcher(std::optional<CoreHotwordData> section) {
  const Clock::time_point started = Clock::now();
  HotwordData out;
  // A missing section is a success with `compiled` left unset. A section without rules is
  // different: it still goes through the build below.
  if (!section) {
    out.elapsed_us = vk::core::elapsed_us_since(started);
    return out;
  }
  HotwordMatcher compiled;
  CoreSearchPatterns patterns;
  std::uint64_t j = 0;
  for (const vk::config::BindingHotwordRule& rule : section->rules) {
    if (j >= kU32Limit)
      return std::unexpected(CoreError::static_data_field_invalid("hotword_data.rules", "rule index exceeds u32 range"));
    const auto index = static_cast<std::uint32_t>(j);
    for (const std::string& label : rule.target_labels) {
      auto& list = compiled.label_rules[label];
      // Rules are visited in rising order, so a repeat can only sit at the back. Rule 3 with
      // labels a, b, a adds a single 3 to the list of a.
      if (list.empty() || list.back() != index) list.push_back(index);
    }
    for (const std::string& hotword : rule.hotwords) {
      if (hotword.empty())
        return std::unexpected(
            CoreError::static_data_field_invalid("hotword_data.rules.hotwords", "hotword must not be empty"));
      patterns.push_back(CoreSearchPattern::LiteralWithOptions{hotword, true, true});
      // Kept in step with `patterns`, so a pattern index leads to its rule: two hotwords in rule 0
      // and one in rule 1 give 0, 0, 1.
      compiled.pattern_rule_indices.push_back(index);
    }
    ++j;
  }
  CoreSearchOptions options;
  options.literal_case_insensitive = true;
  options.literal_whole_words = true;
  auto groups = build_engine_groups(std::move(patterns), options);
  if (!groups) return std::unexpected(std::move(groups.error()));
  compiled.matcher = std::move(*groups);
  // Read before the next line moves the rules away. The hotwords were copied into the patterns
  // earlier, so the moved rules stay complete.
  out.rule_count = section->rules.size();
  compiled.rules = std::move(section->rules);
  out.compiled = std::move(compiled);
  out.elapsed_us = vk::core::elapsed_us_since(started);
  return out;
}

}  // namespace vk::prepared
