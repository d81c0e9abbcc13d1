// The search run over engine groups.
#include <vk/prepared/engine_group.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <utility>

#include <vk/core/diagnostics.hpp>
#include <vk/search/parallel.hpp>
#include <vk/search/records.hpp>
#include <vk/text/key_sort.hpp>

#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace vs = vk::search;

std::uint64_t PatternMap::size() const noexcept {
  if (const auto* id = std::get_if<Identity>(&map)) return id->count;
  return std::get<Explicit>(map).indexes.size();
}

std::optional<std::uint32_t> PatternMap::lookup(std::uint64_t local) const noexcept {
  if (const auto* id = std::get_if<Identity>(&map)) {
    if (local >= id->count || local > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(local);
  }
  const auto& indexes = std::get<Explicit>(map).indexes;
  if (local >= indexes.size()) return std::nullopt;
  return indexes[local];
}

namespace {

using Clock = vk::core::MonotonicClock;

CoreError engine_failure(const vs::SearchEngineError& e) {
  return CoreError::search_failed(SearchKind::TextSearch, e.message());
}

SearchKind record_kind(vs::RecordEngineKind kind) noexcept {
  switch (kind) {
    case vs::RecordEngineKind::Literal:
    case vs::RecordEngineKind::SplitLiteralPart: return SearchKind::Literal;
    case vs::RecordEngineKind::Regex: return SearchKind::Regex;
    case vs::RecordEngineKind::Fuzzy: return SearchKind::Fuzzy;
  }
  return SearchKind::Literal;
}

std::uint32_t match_kind_of(SearchKind group_kind) noexcept {
  switch (group_kind) {
    case SearchKind::Literal: return kLiteralMatch;
    case SearchKind::Fuzzy: return kFuzzyMatch;
    case SearchKind::Regex:
    case SearchKind::TextSearch: break;
  }
  return kRegexMatch;
}

// An engine match without its text and label, the pattern still the engine's.
struct MatchNumbers {
  std::uint32_t pattern;
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t distance;
};

// The order of vs::sort_engine_matches: by start, longer first, lower
// pattern first.
bool longer_first(const MatchNumbers& a, const MatchNumbers& b) noexcept {
  if (a.start != b.start) return a.start < b.start;
  const std::uint32_t la = a.end - a.start, lb = b.end - b.start;
  if (la != lb) return la > lb;
  return a.pattern < b.pattern;
}

// The selection of vs::sort_engine_matches: ordered by longer_first (the
// same comparisons, so the same order of equal matches), then every match
// starting before the last kept end dropped. Matches the order cannot tell
// apart have one pattern, start and end, and, outside fuzzy groups, the
// same distance (0): any sort puts them alike, so the list is merged from
// the runs already in order that it is made of (most engines hand their
// matches by start; the merge finds the runs itself and sorts whole past
// 64 of them, so an engine that hands them by end is only slower). A fuzzy
// group's ties may differ by distance, and keep the comparison sort's
// order.
void keep_leftmost_longest(std::vector<MatchNumbers>& matches, bool fuzzy) {
  if (fuzzy)
    std::sort(matches.begin(), matches.end(), longer_first);
  else
    vk::text::stable_sort_by_runs(matches, longer_first);
  std::size_t kept = 0;
  std::uint32_t last_end = 0;
  for (const MatchNumbers& m : matches) {
    if (m.start < last_end) continue;
    last_end = m.end;
    matches[kept++] = m;
  }
  matches.resize(kept);
}

bool group_has_pending_engine(const EngineGroup& group) noexcept {
  return std::any_of(group.engines.begin(), group.engines.end(),
                     [](const vs::SearchEngine& e) { return vs::engine_pending(e); });
}

// The engines of one group with their timing records, on workers when the
// text and the group are large enough.
std::expected<vs::RecordedMatches, CoreError> search_group_with_records(const EngineGroup& group,
                                                                       std::string_view text,
                                                                       const vk::regex_set::TextFacts* facts) {
  const std::span<const vs::SearchEngine> engines(group.engines);
  const auto processors = vs::online_processors();
  const bool workers = text.size() >= vs::kParallelTextBytes && engines.size() >= 4 && processors && *processors >= 2;
  if (!workers) {
    auto r = vs::search_engines_with_records(engines, text, facts);
    if (!r) return std::unexpected(engine_failure(r.error()));
    return std::move(*r);
  }
  const std::size_t parts = std::min<std::size_t>(*processors, vs::kMaxSearchWorkers);
  const vs::WorkBins bins = vs::weigh_engines(engines, parts);
  using BinResult = std::vector<std::pair<std::size_t, std::expected<vs::RecordedMatches, vs::SearchEngineError>>>;
  auto joined = vk::search::detail::run_scoped_workers<BinResult>(
      bins.size(), [&](std::size_t b) { return vs::search_engine_bin_with_records(engines, bins[b], text, facts); });

  std::vector<std::optional<std::expected<vs::RecordedMatches, vs::SearchEngineError>>> per_engine(engines.size());
  for (auto& bin : joined) {
    if (!bin)
      return std::unexpected(
          engine_failure(vs::SearchEngineError::regex_build(std::string(vs::kParallelSearchPanicked))));
    for (auto& [index, result] : *bin)
      if (index < per_engine.size()) per_engine[index].emplace(std::move(result));
  }
  vs::RecordedMatches all;
  for (auto& slot : per_engine) {
    if (!slot) continue;
    if (!*slot) return std::unexpected(engine_failure((*slot).error()));
    auto& [matches, records] = **slot;
    all.first.insert(all.first.end(), std::make_move_iterator(matches.begin()), std::make_move_iterator(matches.end()));
    all.second.insert(all.second.end(), std::make_move_iterator(records.begin()),
                      std::make_move_iterator(records.end()));
  }
  return all;
}

}  // namespace

std::expected<PreparedSearchOutput, CoreError> run_prepared_search(std::span<const EngineGroup> groups,
                                                                   std::string_view text,
                                                                   bool collect_engine_records,
                                                                   const vk::regex_set::TextFacts* facts) {
  // The text's facts found once for the set searches and the folding
  // literal searches of every group.
  std::optional<vk::regex_set::TextFacts> own;
  if (facts == nullptr) {
    std::size_t sets = 0;
    for (const EngineGroup& group : groups) sets += vs::facts_reader_count(group.engines);
    facts = vs::shared_text_facts(text, sets, nullptr, own);
  }
  PreparedSearchOutput out;
  for (std::size_t group_index = 0; group_index < groups.size(); ++group_index) {
    const EngineGroup& group = groups[group_index];
    const Clock::time_point started = Clock::now();

    vs::EngineMatches matches;
    vs::EngineSearchRecords records;
    if (!collect_engine_records) {
      std::optional<vs::PrefilterAnswers> answers;
      if (group.shared_prefilters && group.shared_prefilters->engine_count() == group.engines.size()) {
        auto found = group.shared_prefilters->answer(text, facts ? facts->fold() : nullptr);
        if (!found) return std::unexpected(engine_failure(found.error()));
        answers = std::move(*found);
      }
      auto found = vs::search_engines_parallel(group.engines, text, group.lazy_ready.is_set(), vs::MatchFields::Numbers,
                                               group.same_engine, facts, answers ? &*answers : nullptr);
      if (!found) return std::unexpected(engine_failure(found.error()));
      matches = std::move(*found);
      if (!group.lazy_ready.is_set() && !group_has_pending_engine(group)) group.lazy_ready.set();
    } else {
      auto found = search_group_with_records(group, text, facts);
      if (!found) return std::unexpected(std::move(found.error()));
      matches = std::move(found->first);
      records = std::move(found->second);
    }

    if (collect_engine_records) {
      for (const vs::EngineSearchRecord& r : records) {
        GroupSearchRecord g;
        g.engine_index = r.part_index ? *r.part_index : r.engine_index;
        if (r.first_pattern) g.pattern = group.pattern_map.lookup(*r.first_pattern);
        g.group_index = group_index;
        g.pattern_count = r.pattern_count;
        g.match_count = r.match_count;
        g.elapsed_us = r.elapsed_us;
        g.engine_kind = record_kind(r.engine_kind);
        out.engine_records.push_back(g);
      }
      if (records.empty()) {
        GroupSearchRecord g;
        g.group_index = group_index;
        g.pattern_count = group.pattern_map.size();
        g.match_count = matches.size();
        g.elapsed_us = vk::core::elapsed_us_since(started);
        g.engine_kind = group.kind;
        out.engine_records.push_back(g);
      }
    }

    const std::uint32_t kind = match_kind_of(group.kind);
    // Ordered and reduced as numbers: the engine matches are large records
    // and are let go before the group's matches are mapped.
    std::vector<MatchNumbers> numbers(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
      const vs::EngineMatch& m = matches[i];
      numbers[i] = {m.pattern, m.start, m.end, kind == kFuzzyMatch ? m.distance.value_or(0) : 0};
    }
    matches = {};
    if (numbers.size() >= 2) {
      if (group.order_by_start)
        vk::text::stable_sort_by_key(numbers, [](const MatchNumbers& m) { return m.start; });
      else
        keep_leftmost_longest(numbers, kind == kFuzzyMatch);
    }
    // Mapped as PatternMap::lookup maps them, one loop per kind of map, so
    // that the map is not told apart at every match.
    const auto missing = [&](std::uint32_t local) {
      return std::unexpected(
          CoreError::search_failed(group.kind, "Missing pattern map entry for " + std::to_string(local)));
    };
    const std::size_t from = out.matches.size();
    out.matches.resize(from + numbers.size());
    SearchMatch* into = out.matches.data() + from;
    if (const auto* identity = std::get_if<PatternMap::Identity>(&group.pattern_map.map)) {
      for (const MatchNumbers& m : numbers) {
        if (m.pattern >= identity->count) return missing(m.pattern);
        *into++ = SearchMatch{kind, m.pattern, m.start, m.end, m.distance};
      }
    } else {
      const std::vector<std::uint32_t>& indexes = std::get<PatternMap::Explicit>(group.pattern_map.map).indexes;
      for (const MatchNumbers& m : numbers) {
        if (m.pattern >= indexes.size()) return missing(m.pattern);
        *into++ = SearchMatch{kind, indexes[m.pattern], m.start, m.end, m.distance};
      }
    }
  }
  // Each group's matches come in order of start: a few runs, merged.
  if (groups.size() != 1 && out.matches.size() >= 2)
    vk::text::stable_sort_by_runs(out.matches, [](const SearchMatch& a, const SearchMatch& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.end != b.end) return a.end < b.end;
      return a.pattern < b.pattern;
    });
  return out;
}

}  // namespace vk::prepared
