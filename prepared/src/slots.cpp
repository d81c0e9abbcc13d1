// Engine groups of a family, one artifact slot per non-empty engine list.
#include <vk/prepared/engine_factory.hpp>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vk/core/diagnostics.hpp>
#include <vk/search/parallel.hpp>
#include <vk/text/saturating.hpp>

#include "first_equal.hpp"

namespace vk::prepared {

namespace {

using Clock = vk::core::MonotonicClock;

// One past the largest 32-bit value. Literal parts store their first pattern index in 32 bits, so
// load_literal_artifacts refuses a start at or above this, while 4294967295 still passes.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;

// Engine errors of every list kind are reported under TextSearch, so a caller can't tell from the
// search kind which list failed; only the message carries that detail.
CoreError engine_failure(const SearchEngineError& e) {
  return CoreError::search_failed(SearchKind::TextSearch, e.message());
}

// Picks the compact form when position i holds i throughout: {0, 1, 2} becomes Identity of 3,
// while {0, 2} stops at position 1 and is kept as Explicit. An empty list counts as identity of
// size 0.
PatternMap pattern_map_of(std::vector<std::uint32_t> indexes) {
  bool identity = true;
  for (std::size_t i = 0; i < indexes.size() && identity; ++i) identity = indexes[i] == i;
  if (identity) return PatternMap{PatternMap::Identity{indexes.size()}};
  return PatternMap{PatternMap::Explicit{std::move(indexes)}};
}

// Per list pattern, the first pattern of the list equal to it, options and
// all (itself when none). Only regex rows are compared.
std::vector<std::uint32_t> first_equal_rows(const std::vector<ListPattern>& patterns) {
  std::vector<std::uint32_t> first(patterns.size());
  detail::FirstEqualPatterns seen;
  for (std::size_t at = 0; at < patterns.size(); ++at) {
    // Lists longer than pattern numbers go are refused by the build.
    first[at] = static_cast<std::uint32_t>(at);
    const auto* row = std::get_if<CoreSearchPattern::RegexWithOptions>(&patterns[at]);
    if (row == nullptr) continue;
    // The lookup is keyed by the pattern text, and the callback then compares the whole row, so
    // equal text with different options stays distinct. Only regex rows are added to seen, which
    // is why std::get on an earlier row holds. For regex rows a, b, a the result is {0, 1, 0}.
    first[at] = static_cast<std::uint32_t>(seen.find_or_add(row->pattern, at, [&](std::size_t earlier) {
      return std::get<CoreSearchPattern::RegexWithOptions>(patterns[earlier]) == *row;
    }));
  }
  return first;
}

// EngineGroup::same_engine of engines built from a list whose patterns
// repeat as `first_equal` says: a regex engine of one pattern repeats the
// engine of the pattern's first equal when that is one of one pattern too
// (built alike, it finds the same spans). Empty when none repeats.
std::vector<std::uint32_t> same_engines(const std::vector<vk::search::SearchEngine>& engines,
                                        const std::vector<std::uint32_t>& first_equal) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // The row an engine compiles when it is a regex engine of exactly one pattern, otherwise
  // nothing. The bound check protects the indexing of first_equal and engine_of below.
  const auto single = [&](std::size_t e) -> std::optional<std::uint32_t> {
    const auto row = vk::search::single_regex_pattern(engines[e]);
    if (!row || *row >= first_equal.size()) return std::nullopt;
    return row;
  };
  // Inverse lookup from row to its single-pattern engine. Rows compiled together with others, or
  // by another engine type, keep kNone.
  std::vector<std::uint32_t> engine_of(first_equal.size(), kNone);
  for (std::size_t e = 0; e < engines.size(); ++e)
    if (const auto row = single(e)) engine_of[*row] = static_cast<std::uint32_t>(e);
  std::vector<std::uint32_t> same(engines.size());
  bool any = false;
  for (std::size_t e = 0; e < engines.size(); ++e) {
    same[e] = static_cast<std::uint32_t>(e);
    const auto row = single(e);
    if (!row || first_equal[*row] == *row) continue;
    // Traced for rows a, b, a with one engine each: first_equal is {0, 1, 0} and engine_of is {0,
    // 1, 2}, so engine 2 has row 2, whose first equal row 0 belongs to engine 0, giving {0, 1, 0}.
    const std::uint32_t first = engine_of[first_equal[*row]];
    // kNone is the largest value, so this one test rejects a missing engine as well as a later
    // one. Links therefore point backwards, and their target maps to itself, so following one link
    // is enough.
    if (first < e) {
      same[e] = first;
      any = true;
    }
  }
  if (!any) same.clear();
  return same;
}

// Where one list's artifacts come from or go to.
struct SlotAccess {
  // The mode decides which pointer is read: Load dereferences supplied and Collect dereferences
  // collected, both without a null check, so whoever fills this in must set the matching one.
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

  // Literal and regex artifacts are kept in separate sequences, so each has its own cursor. Both
  // run in the same mode, and build_list_engines works through them in the order it builds
  // engines.
  LiteralArtifactCursor literal_cursor;
  vk::search::RegexArtifactCursor regex_cursor;
  literal_cursor.mode = regex_cursor.mode = slot.mode;
  if (slot.mode == ArtifactMode::Load) {
    literal_cursor.supplied = slot.supplied->literal_artifacts;
    regex_cursor.supplied = slot.supplied->regex_artifacts;
  } else if (slot.mode == ArtifactMode::Collect) {
    literal_cursor.collected = &slot.collected->literal_artifacts;
    regex_cursor.collected = &slot.collected->regex_artifacts;
  }

  // The length and the equal-row table must be taken here, because the next call moves the
  // patterns away. list.indexes stays behind and is used until the end of this function.
  const std::uint64_t list_length = list.patterns.size();
  const std::vector<std::uint32_t> first_equal = first_equal_rows(list.patterns);
  auto built = build_list_engines(std::move(list.patterns), options, literal_cursor, regex_cursor, records != nullptr);
  if (!built) return std::unexpected(engine_failure(built.error()));
  // A load must use up the slot exactly. If the build consumed 2 literal entries and the slot
  // holds 3, the artifacts belong to a different pattern list and the load fails with those two
  // counts.
  if (slot.mode == ArtifactMode::Load) {
    if (literal_cursor.next != slot.supplied->literal_artifacts.size())
      return std::unexpected(engine_failure(
          SearchEngineError::aho_artifact_count(literal_cursor.next, slot.supplied->literal_artifacts.size())));
    if (regex_cursor.next != slot.supplied->regex_artifacts.size())
      return std::unexpected(engine_failure(
          SearchEngineError::regex_artifact_count(regex_cursor.next, slot.supplied->regex_artifacts.size())));
  }

  // The position the new group will get, valid because nothing is appended to groups before the
  // push_back at the end.
  const std::uint64_t group_index = groups.size();
  if (records != nullptr) {
    for (const EngineMeasurement& m : built->measurements) {
      EngineBuildRecord r;
      r.engine_index = m.engine_index;
      // Measurements number patterns within the list, while records use the numbers held in
      // list.indexes: with indexes {4, 7}, first pattern 1 is recorded as 7. This has to run
      // before the indexes are moved into the pattern map.
      if (m.first_pattern && *m.first_pattern < list.indexes.size()) r.pattern = list.indexes[*m.first_pattern];
      r.group_index = group_index;
      r.pattern_count = m.pattern_count;
      r.artifact_count = vk::text::saturating_add(m.literal_artifact_count, m.regex_artifact_count);
      r.artifact_bytes = vk::text::saturating_add(m.literal_artifact_bytes, m.regex_artifact_bytes);
      r.elapsed_us = m.elapsed_us;
      r.engine_kind = m.kind;
      records->push_back(r);
    }
    // With no per-engine measurements, one record stands for the entire list. Its time runs from
    // the start of this function, and artifact totals are filled in only for Load, from the
    // supplied slot.
    if (built->measurements.empty()) {
      EngineBuildRecord r;
      r.group_index = group_index;
      r.pattern_count = list_length;
      if (slot.mode == ArtifactMode::Load) {
        r.artifact_count = slot.supplied->literal_artifacts.size() + slot.supplied->regex_artifacts.size();
        for (const auto& e : slot.supplied->literal_artifacts) r.artifact_bytes = vk::text::saturating_add(r.artifact_bytes, e.bytes.size());
        for (const auto& e : slot.supplied->regex_artifacts) r.artifact_bytes = vk::text::saturating_add(r.artifact_bytes, e.size());
      }
      r.elapsed_us = vk::core::elapsed_us_since(started);
      r.engine_kind = kind;
      records->push_back(r);
    }
  }

  EngineGroup group;
  // Both same_engines and SharedPrefilters::of read the finished engines, so they must run before
  // the engines are moved into the group.
  group.same_engine = same_engines(built->engines, first_equal);
  auto shared = vk::search::SharedPrefilters::of(built->engines);
  if (!shared) return std::unexpected(engine_failure(shared.error()));
  group.shared_prefilters = std::move(*shared);
  group.engines = std::move(built->engines);
  group.pattern_count = built->pattern_count;
  group.lazy_ready = std::move(built->lazy_ready);
  group.order_by_start = built->order_by_start;
  group.pattern_map = pattern_map_of(std::move(list.indexes));
  group.kind = kind;
  // Appended only once every fallible step has passed, so a failure leaves no half-filled group
  // behind.
  groups.push_back(std::move(group));
  return {};
}

}  // namespace

// Walks the lists in a fixed order and gives each non-empty one the next artifact slot. Collecting
// and loading both go through here, which keeps their slot numbers aligned: without regex
// patterns, literal takes slot 0 and fuzzy slot 1. A null cursor means a plain build. The first
// failure ends the walk and drops the groups and records gathered so far.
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
    // Skipped before the cursor is touched, so an empty list neither consumes a supplied slot nor
    // leaves an empty collected one.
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
        // The pointer into the vector is good only until the next emplace_back. That suffices,
        // since the list is fully built before the loop reaches another slot.
        slot.collected = &cursor->collected->emplace_back();
      } else {
        // Collect mode without a destination falls back to a plain build, so build_engine_group
        // never sees Collect with a null pointer.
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

// Runs a full build just for its artifacts: the engines are dropped and one record per non-empty
// list is returned, in the slot order that build_slot_engines expects when loading.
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

// Rebuilds literal engines from artifacts alone, without the patterns, so pattern counts and part
// offsets come from the entries. Several entries are accepted only when whole words and unicode
// words are both on; otherwise one entry is read and the caller must compare cursor.next with the
// supplied size.
std::expected<RestoredLiteralEngines, SearchEngineError> load_literal_artifacts(LiteralArtifactCursor& cursor,
                                                                                 const EngineBuildOptions& options) {
  if (cursor.mode != ArtifactMode::Load)
    return std::unexpected(SearchEngineError::literal_build("Prepared Aho count requested outside load mode"));
  RestoredLiteralEngines out;
  out.order_by_start = options.overlap_all;
  if (cursor.supplied.empty()) return out;
  const LiteralOptions wanted{options.case_insensitive, options.whole_words, options.unicode_words};
  const bool split_words = options.whole_words && options.unicode_words;

  // An entry fits when both its recorded options and the restored matcher's
  // own flags are the requested ones, and it was built as an identity list.
  const auto take = [&](const LiteralOptions& expected,
                        LiteralArtifactCursor& at) -> std::expected<RestoredLiteralArtifact, SearchEngineError> {
    auto r = read_literal_artifact(at);
    if (!r) return r;
    const LiteralArtifactEntry& e = *r->entry;
    if (LiteralOptions{e.normalize, e.whole_word, e.unicode_word_chars} != expected ||
        !vk::search::literal_artifact_has_options(r->matcher, expected))
      return std::unexpected(SearchEngineError::aho_artifact_options(r->index));
    // The lowest bit marks an identity list. It is required because no index table is available
    // here to translate match numbers.
    if ((e.identity & 1u) != 1u) return std::unexpected(SearchEngineError::aho_artifact_not_identity(r->index));
    return r;
  };

  if (cursor.supplied.size() > 1 && split_words) {
    vk::search::SplitLiteralEngine split;
    split.overlap_all = options.overlap_all;
    const std::size_t count = cursor.supplied.size() - cursor.next;
    // Each callback fills only the element of its own index, and a failed entry leaves its element
    // empty, which is how the walk below finds where to stop.
    std::vector<std::optional<RestoredLiteralArtifact>> restored(count);
    auto all = restore_literal_parts(cursor, count, [&](std::size_t i, LiteralArtifactCursor& at) -> std::expected<void, SearchEngineError> {
      auto r = take({options.case_insensitive, true, true}, at);
      if (!r) return std::unexpected(std::move(r.error()));
      restored[i].emplace(std::move(*r));
      return {};
    });
    // The parts are restored at once, but checked as a reading in entry
    // order would: a part's first index is refused before any defect of a
    // later entry, and the first failed entry ends the walk.
    std::uint64_t first = 0;
    for (auto& r : restored) {
      if (!r) break;
      if (first >= kU32Limit) return std::unexpected(SearchEngineError::pattern_index_out_of_range(first));
      // Each part starts where the previous one ended: entries of 5000 and 3000 patterns get first
      // indexes 0 and 5000, and the total becomes 8000.
      split.parts.push_back({std::move(r->matcher), static_cast<std::uint32_t>(first)});
      first += r->pattern_count;
    }
    // Reported after the walk, so an out-of-range first index in an earlier part takes precedence
    // over this error.
    if (!all) return std::unexpected(std::move(all.error()));
    out.pattern_count = first;
    out.engines.emplace_back(std::move(split));
    return out;
  }
  auto r = take(wanted, cursor);
  if (!r) return std::unexpected(std::move(r.error()));
  out.pattern_count = r->pattern_count;
  // A single entry with at least kLiteralPartPatterns patterns still becomes a split engine, with
  // one part starting at 0; smaller ones, or other word options, become a plain literal engine.
  if (r->pattern_count >= kLiteralPartPatterns && split_words) {
    vk::search::SplitLiteralEngine split;
    split.overlap_all = options.overlap_all;
    split.parts.push_back({std::move(r->matcher), 0});
    out.engines.emplace_back(std::move(split));
  } else {
    vk::search::LiteralEngine engine;
    engine.matcher = std::move(r->matcher);
    engine.identity = true;
    engine.overlap_all = options.overlap_all;
    out.engines.emplace_back(std::move(engine));
  }
  return out;
}

// Restores a literal-only family from its single slot without going through the pattern lists. The
// checks run from the slot's contents outwards, so a bad entry is reported before a leftover
// entry, then regex artifacts, then a wrong slot count.
std::expected<SlotBuild, CoreError> restore_literal_group(const CoreSearchOptions& options,
                                                          const EngineArtifactRecord& slot, std::uint64_t slot_count,
                                                          bool records) {
  const Clock::time_point started = Clock::now();
  LiteralArtifactCursor cursor;
  cursor.mode = ArtifactMode::Load;
  cursor.supplied = slot.literal_artifacts;
  auto restored = load_literal_artifacts(cursor, list_build_options(options, ListKind::Literal));
  if (!restored) return std::unexpected(engine_failure(restored.error()));
  if (cursor.next != slot.literal_artifacts.size())
    return std::unexpected(
        engine_failure(SearchEngineError::aho_artifact_count(cursor.next, slot.literal_artifacts.size())));
  if (!slot.regex_artifacts.empty())
    return std::unexpected(engine_failure(SearchEngineError::regex_artifact_count(0, slot.regex_artifacts.size())));
  if (slot_count != 1)
    return std::unexpected(CoreError::search_failed(
        SearchKind::TextSearch, "Expected 1 prepared text-search artifacts, got " + std::to_string(slot_count)));

  SlotBuild out;
  // Must be read before the engines are moved out on the way into the group. A slot without
  // literal entries still yields a group, but no record.
  const bool has_engine = !restored->engines.empty();
  EngineGroup group;
  group.engines = std::move(restored->engines);
  group.pattern_count = restored->pattern_count;
  group.lazy_ready.set();  // a literal group compiles nothing lazily
  group.order_by_start = restored->order_by_start;
  group.pattern_map = PatternMap{PatternMap::Identity{restored->pattern_count}};
  group.kind = SearchKind::Literal;
  out.groups.push_back(std::move(group));
  if (records && has_engine) {
    EngineBuildRecord r;
    r.engine_index = 0;
    if (restored->pattern_count > 0) r.pattern = 0;
    r.group_index = 0;
    r.pattern_count = restored->pattern_count;
    r.artifact_count = cursor.next;
    // cursor.next equals the number of literal entries by now, so this sums the bytes of the
    // complete slot.
    for (std::uint64_t i = 0; i < cursor.next; ++i)
      r.artifact_bytes = vk::text::saturating_add(r.artifact_bytes, slot.literal_artifacts[i].bytes.size());
    r.elapsed_us = vk::core::elapsed_us_since(started);
    r.engine_kind = SearchKind::Literal;
    out.records.push_back(r);
  }
  return out;
}

// Plain build with no artifact cursor and no records; only the groups of the result are kept.
std::expected<EngineGroups, CoreError> build_engine_groups(CoreSearchPatterns patterns,
                                                           const CoreSearchOptions& options) {
  auto lists = partition_patterns_by_engine(std::move(patterns));
  if (!lists) return std::unexpected(std::move(lists.error()));
  auto built = build_slot_engines(std::move(*lists), options, nullptr, false);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->groups);
}

}  // namespace vk::prepared
