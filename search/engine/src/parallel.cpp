#include <algorithm>
#include <limits>
#include <numeric>

#include <vk/search/parallel.hpp>

#include "workers.hpp"

namespace vk::search {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::expected<EngineMatches, SearchEngineError> search_sequential(std::span<const SearchEngine> engines,
                                                                  std::string_view text) {
  EngineMatches all;
  for (const SearchEngine& e : engines) {
    auto r = search_engine(e, text);
    if (!r) return r;
    all.insert(all.end(), std::make_move_iterator(r->begin()), std::make_move_iterator(r->end()));
  }
  return all;
}

using BinResults = std::vector<std::pair<std::size_t, EngineResult>>;

std::expected<EngineMatches, SearchEngineError> search_on_workers(std::span<const SearchEngine> engines,
                                                                  std::string_view text, std::size_t workers) {
  const WorkBins bins = weigh_engines(engines, workers);
  auto holders = detail::run_scoped_workers<BinResults>(
      bins.size(), [&](std::size_t b) { return search_engine_bin(engines, bins[b], text); });
  std::vector<std::optional<EngineResult>> slots(engines.size());
  for (auto& h : holders) {
    if (!h) return std::unexpected(SearchEngineError::regex_build(std::string(kParallelSearchPanicked)));
    for (auto& [index, result] : *h) slots[index].emplace(std::move(result));
  }
  EngineMatches all;
  for (auto& slot : slots) {
    if (!slot) continue;
    if (!*slot) return std::unexpected(std::move(slot->error()));
    all.insert(all.end(), std::make_move_iterator((*slot)->begin()), std::make_move_iterator((*slot)->end()));
  }
  return all;
}

}  // namespace

std::optional<std::size_t> parallel_worker_count(std::size_t engine_count, std::size_t text_bytes,
                                                 std::optional<unsigned> processors) noexcept {
  if (text_bytes < kParallelTextBytes || engine_count < 4) return std::nullopt;
  if (!processors || *processors < 2) return std::nullopt;
  return std::min<std::size_t>(*processors, kMaxSearchWorkers);
}

std::expected<EngineMatches, SearchEngineError> search_engines_parallel(std::span<const SearchEngine> engines,
                                                                         std::string_view text, bool warm) {
  if (engines.size() >= 4 && text.size() >= kParallelTextBytes) {
    if (const auto workers = parallel_worker_count(engines.size(), text.size(), online_processors()))
      return search_on_workers(engines, text, *workers);
    return search_sequential(engines, text);
  }
  // The lazy-aware path defers engines whose lazily compiled set is still to
  // build; no engine kind here has one, so it searches like the sequential path.
  (void)warm;
  return search_sequential(engines, text);
}

std::uint64_t engine_weight(const SearchEngine& engine) noexcept {
  const std::uint64_t w =
      std::visit(Overloaded{[](const SplitLiteralEngine& e) { return static_cast<std::uint64_t>(e.parts.size()); },
                            [](const LiteralEngine&) { return std::uint64_t{1}; },
                            [](const FuzzyEngine&) { return std::uint64_t{1}; }},
                 engine);
  return w == 0 ? 1 : w;
}

WorkBins weigh_engines(std::span<const SearchEngine> engines, std::size_t workers) {
  std::vector<std::uint64_t> weights;
  weights.reserve(engines.size());
  for (const SearchEngine& e : engines) weights.push_back(engine_weight(e));
  return partition_weighted_work(weights, workers);
}

WorkBins partition_weighted_work(std::span<const std::uint64_t> weights, std::size_t bins) {
  const std::size_t count = std::min(weights.size(), std::max<std::size_t>(bins, 1));
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  WorkBins out(count);
  std::vector<std::uint64_t> load(count, 0);
  for (std::size_t item : order) {
    const std::size_t b = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    out[b].push_back(item);
    const std::uint64_t w = weights[item];
    load[b] = load[b] > std::numeric_limits<std::uint64_t>::max() - w ? std::numeric_limits<std::uint64_t>::max()
                                                                        : load[b] + w;
  }
  return out;
}

std::vector<std::pair<std::size_t, EngineResult>> search_engine_bin(std::span<const SearchEngine> engines,
                                                                    std::span<const std::size_t> bin,
                                                                    std::string_view text) {
  std::vector<std::pair<std::size_t, EngineResult>> out;
  out.reserve(bin.size());
  for (std::size_t index : bin) out.emplace_back(index, search_engine(engines[index], text));
  return out;
}

}  // namespace vk::search
