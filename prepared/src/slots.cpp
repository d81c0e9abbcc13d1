// Engine groups of a family, one artifact slot per non-empty engine list.
#include <vk/prepared/engine_factory.hpp>

#include <limits>
#include <string>
#include <utility>

#include <vk/core/diagnostics.hpp>

namespace vk::prepared {

namespace rs = vk::regex_set;

namespace {

using Clock = vk::core::MonotonicClock;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

CoreError engine_failure(const SearchEngineError& e) {
  return CoreError::search_failed(SearchKind::TextSearch, e.message());
}

PatternMap pattern_map_of(std::vector<std::uint32_t> indexes) {
  bool identity = true;
  for (std::size_t i = 0; i < indexes.size() && identity; ++i) identity = indexes[i] == i;
  if (identity) return PatternMap{PatternMap::Identity{indexes.size()}};
  return PatternMap{PatternMap::Explicit{std::move(indexes)}};
}

// Where one list's artifacts come from or go to.
struct SlotAccess {
  ArtifactMode mode = ArtifactMode::Build;
  const EngineArtifactRecord* supplied = nullptr;  // Load
  EngineArtifactRecord* collected = nullptr;       // Collect
};

// Wraps one list's engines as a group appended to `groups`.
std::expected<void, CoreError> build_engine_group(EngineGroups& groups, SearchKind kind, EngineList list,
                                                  const EngineBuildOptions& options, SlotAccess slot,
                                                  std::vector<EngineBuildRecord>* records) {
  if (list.empty()) return {};
  const Clock::time_point started = Clock::now();

  LiteralArtifactCursor literal_cursor;
  rs::RegexArtifactCursor regex_cursor;
  literal_cursor.mode = regex_cursor.mode = slot.mode;
  if (slot.mode == ArtifactMode::Load) {
    literal_cursor.supplied = slot.supplied->literal_artifacts;
    regex_cursor.supplied = slot.supplied->regex_artifacts;
  } else if (slot.mode == ArtifactMode::Collect) {
    literal_cursor.collected = &slot.collected->literal_artifacts;
    regex_cursor.collected = &slot.collected->regex_artifacts;
  }

  const std::uint64_t list_length = list.patterns.size();
  auto built = build_list_engines(std::move(list.patterns), options, literal_cursor, regex_cursor, records != nullptr);
  if (!built) return std::unexpected(engine_failure(built.error()));
  if (slot.mode == ArtifactMode::Load) {
    if (literal_cursor.next != slot.supplied->literal_artifacts.size())
      return std::unexpected(engine_failure(
          SearchEngineError::aho_artifact_count(literal_cursor.next, slot.supplied->literal_artifacts.size())));
    if (regex_cursor.next != slot.supplied->regex_artifacts.size())
      return std::unexpected(engine_failure(
          SearchEngineError::regex_artifact_count(regex_cursor.next, slot.supplied->regex_artifacts.size())));
  }

  const std::uint64_t group_index = groups.size();
  if (records != nullptr) {
    for (const EngineMeasurement& m : built->measurements) {
      EngineBuildRecord r;
      r.engine_index = m.engine_index;
      if (m.first_pattern && *m.first_pattern < list.indexes.size()) r.pattern = list.indexes[*m.first_pattern];
      r.group_index = group_index;
      r.pattern_count = m.pattern_count;
      r.artifact_count = saturating_add(m.literal_artifact_count, m.regex_artifact_count);
      r.artifact_bytes = saturating_add(m.literal_artifact_bytes, m.regex_artifact_bytes);
      r.elapsed_us = m.elapsed_us;
      r.engine_kind = m.kind;
      records->push_back(r);
    }
    if (built->measurements.empty()) {
      EngineBuildRecord r;
      r.group_index = group_index;
      r.pattern_count = list_length;
      if (slot.mode == ArtifactMode::Load) {
        r.artifact_count = slot.supplied->literal_artifacts.size() + slot.supplied->regex_artifacts.size();
        for (const auto& e : slot.supplied->literal_artifacts) r.artifact_bytes = saturating_add(r.artifact_bytes, e.bytes.size());
        for (const auto& e : slot.supplied->regex_artifacts) r.artifact_bytes = saturating_add(r.artifact_bytes, e.size());
      }
      r.elapsed_us = vk::core::elapsed_us_since(started);
      r.engine_kind = kind;
      records->push_back(r);
    }
  }

  EngineGroup group;
  group.engines = std::move(built->engines);
  group.pattern_count = built->pattern_count;
  group.lazy_ready = std::move(built->lazy_ready);
  group.order_by_start = built->order_by_start;
  group.pattern_map = pattern_map_of(std::move(list.indexes));
  group.kind = kind;
  groups.push_back(std::move(group));
  return {};
}

}  // namespace

std::expected<SlotBuild, CoreError> build_slot_engines(EngineLists lists, const CoreSearchOptions& options,
                                                       ArtifactSlotCursor* cursor, bool records) {
  SlotBuild out;
  struct Step {
    EngineList* list;
    SearchKind kind;
    ListKind list_kind;
  };
  const Step steps[] = {{&lists.literal, SearchKind::Literal, ListKind::Literal},
                        {&lists.regex, SearchKind::Regex, ListKind::Regex},
                        {&lists.fuzzy, SearchKind::Fuzzy, ListKind::Fuzzy}};
  for (const Step& step : steps) {
    if (step.list->empty()) continue;
    SlotAccess slot;
    if (cursor != nullptr) {
      slot.mode = cursor->mode;
      if (cursor->mode == ArtifactMode::Load) {
        if (cursor->next >= cursor->supplied.size())
          return std::unexpected(CoreError::search_failed(
              SearchKind::TextSearch, "Missing prepared text-search artifact at slot " + std::to_string(cursor->next)));
        slot.supplied = &cursor->supplied[cursor->next++];
      } else if (cursor->mode == ArtifactMode::Collect && cursor->collected != nullptr) {
        slot.collected = &cursor->collected->emplace_back();
      } else {
        slot.mode = ArtifactMode::Build;
      }
    }
    auto built = build_engine_group(out.groups, step.kind, std::move(*step.list),
                                    list_build_options(options, step.list_kind), slot,
                                    records ? &out.records : nullptr);
    if (!built) return std::unexpected(std::move(built.error()));
  }
  return out;
}

std::expected<std::vector<EngineArtifactRecord>, CoreError> collect_family_artifacts(CoreSearchPatterns patterns,
                                                                                    const CoreSearchOptions& options) {
  auto lists = partition_patterns_by_engine(std::move(patterns));
  if (!lists) return std::unexpected(std::move(lists.error()));
  std::vector<EngineArtifactRecord> collected;
  ArtifactSlotCursor cursor;
  cursor.mode = ArtifactMode::Collect;
  cursor.collected = &collected;
  auto built = build_slot_engines(std::move(*lists), options, &cursor, false);
  if (!built) return std::unexpected(std::move(built.error()));
  return collected;
}

std::expected<EngineGroups, CoreError> build_engine_groups(CoreSearchPatterns patterns,
                                                           const CoreSearchOptions& options) {
  auto lists = partition_patterns_by_engine(std::move(patterns));
  if (!lists) return std::unexpected(std::move(lists.error()));
  auto built = build_slot_engines(std::move(*lists), options, nullptr, false);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->groups);
}

}  // namespace vk::prepared
