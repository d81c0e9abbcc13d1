// Warm-up: every lazily compiled regex set of a prepared search compiled
// ahead of the first text, one scoped thread per engine family.
#include <vk/prepared/artifacts.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <vk/search/parallel.hpp>
#include <vk/text/saturating.hpp>

#include "workers.hpp"  // search/engine: scoped workers whose panics come back as empty holders

namespace vk::prepared {

namespace {

namespace vs = vk::search;
using vk::core::EventCode;

// Indexed by the numeric value of EngineFamily, so the order here has to follow that enumeration.
// A reordered entry would file a family's timing under another code.
constexpr std::array<EventCode, kEngineFamilyCount> kWarmCodes{
    EventCode::WarmRegex, EventCode::WarmCustomRegex, EventCode::WarmLegalFormSearch, EventCode::WarmTriggerSearch,
    EventCode::WarmLiteral};

// Fewer pending engines than this compile on the job thread.
constexpr std::size_t kMinParallelPending = 4;

CoreError engine_failure(const SearchEngineError& e) { return CoreError::search_failed(SearchKind::TextSearch, e.message()); }

// Fills the lazy sets of `pending` (engine indexes of one group).
std::expected<void, SearchEngineError> fill_pending(const EngineGroup& group, const std::vector<std::size_t>& pending) {
  // Stays 0 when few engines are pending or the processor count is unknown, and anything below 2
  // compiles on the calling thread. With 6 pending engines and 4 processors it becomes 4.
  std::size_t workers = 0;
  if (pending.size() >= kMinParallelPending)
    if (const auto processors = vs::online_processors()) workers = std::min<std::size_t>(pending.size(), *processors);
  if (workers < 2) return vs::warm_engine_bin(group.engines, pending);

  std::vector<std::uint64_t> weights;
  weights.reserve(pending.size());
  // The floor of 1 keeps an engine of weight 0 from counting as free work when the bins are
  // balanced.
  for (std::size_t i : pending) weights.push_back(std::max<std::uint64_t>(vs::engine_weight(group.engines[i]), 1));
  vs::WorkBins bins = vs::partition_weighted_work(weights, workers);
  // The partition yields positions in weights, which are translated to engine indexes: with
  // pending {2, 5, 9}, item 1 becomes engine 5.
  for (auto& bin : bins)
    for (std::size_t& item : bin) item = pending[item];
  auto holders = vs::detail::run_scoped_workers<vs::CompileResult>(
      bins.size(), [&](std::size_t b) { return vs::warm_engine_bin(group.engines, bins[b]); });
  // Results are inspected in bin order after the workers have finished, so the lowest failing bin
  // decides the error, whichever failed first in time.
  for (auto& h : holders) {
    if (!h) return std::unexpected(SearchEngineError::regex_build("Lazy regex warm-up panicked"));
    if (!*h) return std::unexpected(std::move(h->error()));
  }
  return {};
}

}  // namespace

std::expected<WarmUpStats, CoreError> warm_up_lazy_regexes(const EngineGroups& groups, EventCode code) {
  const auto started = vk::core::MonotonicClock::now();
  WarmUpStats stats;
  stats.code = code;
  for (const EngineGroup& group : groups) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < group.engines.size(); ++i)
      if (vs::engine_pending(group.engines[i])) pending.push_back(i);
    if (!pending.empty())
      if (auto filled = fill_pending(group, pending); !filled) return std::unexpected(engine_failure(filled.error()));
    // Set only after every pending engine of the group has compiled, and also when none was
    // pending. An error returns earlier and leaves this group's flag as it was.
    group.lazy_ready.set();
    stats.pattern_count = vk::text::saturating_add(stats.pattern_count, group.pattern_map.size());
  }
  stats.elapsed_us = vk::core::elapsed_us_since(started);
  return stats;
}

// Runs the families side by side and reports only if all succeed, so a failure adds no events.
// Events follow family order, not finishing order, with the total last.
std::expected<void, CoreError> warm_up_search_indexes(const PreparedSearchCore& core,
                                                      vk::core::DiagnosticsCollector* collector) {
  const auto started = vk::core::MonotonicClock::now();
  auto jobs = vs::detail::run_scoped_workers<std::expected<WarmUpStats, CoreError>>(
      kEngineFamilyCount, [&](std::size_t f) {
        return warm_up_lazy_regexes(core.search_indexes.groups(static_cast<EngineFamily>(f)), kWarmCodes[f]);
      });
  for (auto& job : jobs) {
    if (!job)
      return std::unexpected(
          CoreError::static_data_field_invalid("search_index_warmup", "search index warm-up panicked"));
    if (!*job) return std::unexpected(std::move(job->error()));
  }
  // Checked after the job errors, so a caller without a collector still learns of a failed
  // warm-up.
  if (collector == nullptr) return {};
  std::uint64_t total = 0;
  for (auto& job : jobs) {
    const WarmUpStats& s = **job;
    vk::core::DiagnosticsEvent e;
    e.code = s.code;
    e.kind = vk::core::EventDetailKind::StageSummary;
    e.count = s.pattern_count;
    e.elapsed_us = s.elapsed_us;
    collector->events.push_back(std::move(e));
    total = vk::text::saturating_add(total, s.pattern_count);
  }
  vk::core::DiagnosticsEvent summary;
  summary.code = EventCode::WarmTotal;
  summary.kind = vk::core::EventDetailKind::StageSummary;
  summary.count = total;
  // Wall time of the complete run. As families overlap, it can be smaller than the sum of their
  // own times.
  summary.elapsed_us = vk::core::elapsed_us_since(started);
  collector->events.push_back(std::move(summary));
  return {};
}

}  // namespace vk::prepared
