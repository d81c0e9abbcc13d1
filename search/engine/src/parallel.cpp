/*
 * Runs a list of engines over one text and joins their matches in engine order.
 * `search_engines_parallel` chooses the route: worker threads for many engines on a large text, a
 * pass that delays compiling when the engines are not warm, or a plain loop. On the worker and
 * delayed routes results wait in slots numbered by engine, so thread timing affects neither the
 * order of matches nor which engine's failure is reported. Work is split by weight into bins of
 * positions, which callers translate to engine indexes where they weighed only some engines. Text
 * facts and prefilter answers are computed once and passed by pointer through all routes.
 */
#include <algorithm>
#include <numeric>

#include <vk/search/parallel.hpp>
#include <vk/text/saturating.hpp>

#include "workers.hpp"

namespace vk::search {
namespace {

// Merges several lambdas into one visitor, so that std::visit picks the arm by engine type and an
// engine type without an arm fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The first non-empty list is taken over whole instead of moved match by match.
void append(EngineMatches& into, EngineMatches&& from) {
  // Order is kept either way: `from` ends up behind what `into` already holds.
  if (into.empty())
    into = std::move(from);
  else
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Engine i's prefilter answered ahead, or nullptr (it runs its own).
const PrefilterAnswer* answer_of(const PrefilterAnswers* answers, std::size_t i) {
  if (answers == nullptr || i >= answers->size() || !(*answers)[i]) return nullptr;
  // Points into the caller's list, which has to outlive the search.
  return &*(*answers)[i];
}

// Whether engine i repeats an earlier one (see search_engines_parallel).
bool repeats(std::span<const std::uint32_t> same, std::size_t i) { return !same.empty() && same[i] != i; }

// Whether `same` has an entry per engine, each the engine itself or an
// earlier regex engine of one pattern repeated by one of one pattern; a
// list that does not fit repeats nothing.
bool repeats_fit(std::span<const SearchEngine> engines, std::span<const std::uint32_t> same) {
  // An empty list fails here too unless there are no engines; the caller then replaces it by an
  // empty one, which changes nothing.
  if (same.size() != engines.size()) return false;
  const auto single = [&](std::size_t i) { return single_regex_pattern(engines[i]).has_value(); };
  // The test `same[i] > i` comes first because it also keeps the later lookups in range. The
  // source must not be a repeat itself, so copying takes one step: {0, 0, 0} fits, while {0, 0, 1}
  // does not, as engine 1 already repeats engine 0.
  for (std::size_t i = 0; i < same.size(); ++i)
    if (same[i] != i && (same[i] > i || !single(i) || !single(same[i]) || repeats(same, same[i]))) return false;
  return true;
}

// The matches of an engine that repeats the one that found `found`: the
// same spans, with its own pattern number and label.
EngineMatches renumbered(std::span<const EngineMatch> found, const SearchEngine& engine, MatchFields fields) {
  // Both this access and `values[0]` below rely on `repeats_fit` having accepted the list: the
  // engine is a regex engine with exactly one pattern.
  const auto& regex = std::get<RegexEngine>(engine);
  // The label is a pointer into the engine, so the matches must not outlive it. It stays null when
  // only some fields are wanted or the pattern has no label.
  const std::string* label =
      fields == MatchFields::All && regex.labels.size() == 1 && regex.labels[0] ? &*regex.labels[0] : nullptr;
  EngineMatches out(found.begin(), found.end());
  for (EngineMatch& m : out) {
    m.pattern = regex.values[0];
    m.label = label;
  }
  return out;
}

// Runs the engines one after another on the calling thread and stops at the first failure,
// dropping the matches gathered so far.
std::expected<EngineMatches, SearchEngineError> search_sequential(std::span<const SearchEngine> engines,
                                                                  std::string_view text, MatchFields fields,
                                                                  std::span<const std::uint32_t> same,
                                                                  const vk::regex_set::TextFacts* facts,
                                                                  const PrefilterAnswers* answers) {
  EngineMatches all;
  // Where each engine's matches went in `all`, for the engines repeating it.
  std::vector<std::pair<std::size_t, std::size_t>> placed(same.empty() ? 0 : engines.size());
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const std::size_t from = all.size();
    if (repeats(same, i)) {
      // The source comes earlier, so its range is already filled in. With same = {0, 1, 0} and 3
      // and 2 matches from the first two engines, the ranges are 0..3 and 3..5; engine 2 copies
      // 0..3 and lands in 5..8.
      const auto [first, last] = placed[same[i]];
      // A separate copy is needed because appending may reallocate `all`, the very storage the
      // span looks into.
      EngineMatches copy = renumbered(std::span(all).subspan(first, last - first), engines[i], fields);
      append(all, std::move(copy));
    } else {
      auto r = search_engine(engines[i], text, fields, facts, answer_of(answers, i));
      if (!r) return r;
      append(all, std::move(*r));
    }
    if (!placed.empty()) placed[i] = {from, all.size()};
  }
  return all;
}

using BinResults = std::vector<std::pair<std::size_t, EngineResult>>;

// Spreads the searching engines over worker threads. Workers return their results with engine
// indexes, and only the calling thread writes the slots and merges them.
std::expected<EngineMatches, SearchEngineError> search_on_workers(std::span<const SearchEngine> engines,
                                                                  std::string_view text, std::size_t workers,
                                                                  MatchFields fields,
                                                                  std::span<const std::uint32_t> same,
                                                                  const vk::regex_set::TextFacts* facts,
                                                                  const PrefilterAnswers* answers) {
  // The bins hold the engines that search; the others copy after the join.
  std::vector<std::size_t> searched;
  std::vector<std::uint64_t> weights;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (repeats(same, i)) continue;
    searched.push_back(i);
    weights.push_back(engine_weight(engines[i]));
  }
  // The bins hold positions in `searched`, which the loop below turns into engine indexes. With
  // same = {0, 0, 2}, `searched` is {0, 2}, so position 1 becomes engine 2.
  WorkBins bins = partition_weighted_work(weights, workers);
  for (auto& bin : bins)
    for (std::size_t& item : bin) item = searched[item];
  auto holders = detail::run_scoped_workers<BinResults>(
      bins.size(), [&](std::size_t b) { return search_engine_bin(engines, bins[b], text, fields, facts, answers); });
  std::vector<std::optional<EngineResult>> slots(engines.size());
  for (auto& h : holders) {
    // A worker that yielded no result fails the whole search, ahead of errors from single engines,
    // since the results of its bin are gone.
    if (!h) return std::unexpected(SearchEngineError::regex_build(std::string(kParallelSearchPanicked)));
    for (auto& [index, result] : *h) slots[index].emplace(std::move(result));
  }
  // An engine repeats one before it, whose failure is reported first.
  for (std::size_t i = 0; i < engines.size(); ++i)
    if (repeats(same, i) && slots[same[i]] && *slots[same[i]])
      slots[i].emplace(renumbered(**slots[same[i]], engines[i], fields));
  EngineMatches all;
  // Walking the slots by index makes the failure of the lowest-numbered engine win, whichever
  // worker finished first.
  for (auto& slot : slots) {
    if (!slot) continue;
    if (!*slot) return std::unexpected(std::move(slot->error()));
    append(all, std::move(**slot));
  }
  return all;
}

// Whether the engine's prefilter and prefilter regex let the text through;
// false means the engine has no matches in it.
std::expected<bool, SearchEngineError> prefilters_admit(const RegexEngine& engine, std::string_view text,
                                                        const vk::regex_set::TextFacts* facts,
                                                        const PrefilterAnswer* answer) {
  // An answer given ahead replaces running the prefilter. It counts only if the engine has a
  // prefilter; otherwise it is ignored.
  if (engine.prefilter && answer != nullptr) {
    if (!answer->admits) return false;
  } else if (engine.prefilter) {
    auto pass = prefilter_is_match(*engine.prefilter, text, facts ? facts->fold() : nullptr);
    if (!pass) return std::unexpected(std::move(pass.error()));
    if (!*pass) return false;
  }
  // Reached only when the first prefilter admits the text or there is none, so a rejected text
  // never costs this second test.
  if (engine.prefilter_regex && !vk::regex_set::regex_set_is_match(*engine.prefilter_regex, text, facts))
    return false;
  return true;
}

// The regex search past the prefilters, compiling the set when needed.
EngineResult find_admitted(const RegexEngine& engine, std::string_view text, MatchFields fields,
                           const vk::regex_set::TextFacts* facts, const PrefilterAnswer* answer) {
  auto packed = regex_engine_find(engine, text, facts, answer);
  if (!packed) return std::unexpected(std::move(packed.error()));
  return to_engine_matches(EngineKind::Regex, text, *packed, TableNumbering{engine.values, &engine.labels}, fields);
}

using CompileBinResults = std::vector<std::pair<std::size_t, CompileResult>>;

// On the calling thread: engines whose lazy set is uncompiled are first
// tested with their prefilters, and only those the text passes are compiled,
// in parallel when enough of them are. Results keep engine order.
std::expected<EngineMatches, SearchEngineError> search_lazy_aware(std::span<const SearchEngine> engines,
                                                                  std::string_view text, MatchFields fields,
                                                                  const vk::regex_set::TextFacts* facts,
                                                                  const PrefilterAnswers* answers) {
  // Until an engine is deferred, results go straight here and a failure returns at once. From then
  // on they wait in slots, because the deferred engine's matches or failure must come first. If
  // engine 1 of three is deferred, engine 0 goes to `direct`, engine 2 waits in slot 2, and slots
  // 1 and 2 are appended at the end.
  EngineMatches direct;                            // results before the first deferral
  std::vector<std::optional<EngineResult>> slots;  // one per engine from the first deferral on
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    EngineResult result;
    if (engine_pending(engines[i])) {
      auto admitted = prefilters_admit(std::get<RegexEngine>(engines[i]), text, facts, answer_of(answers, i));
      if (admitted && *admitted) {
        // Sized once, at the first deferral, for all engines, so that slots are addressed by
        // engine index. Those before the deferral stay empty and are skipped when merging.
        if (pending.empty()) slots.resize(engines.size());
        pending.push_back(i);
        continue;
      }
      // A text the prefilters reject is a success with no matches, reached without compiling the
      // set.
      if (admitted) result.emplace();
      else result = std::unexpected(std::move(admitted.error()));
    } else {
      result = search_engine(engines[i], text, fields, facts, answer_of(answers, i));
    }
    if (pending.empty()) {
      if (!result) return std::unexpected(std::move(result.error()));
      append(direct, std::move(*result));
    } else {
      // A failure is stored rather than returned here, as a deferred engine before this one may
      // still fail and has to be reported first.
      slots[i].emplace(std::move(result));
    }
  }
  if (pending.empty()) return direct;

  // Without a worker count nothing is compiled ahead; the sets are then built one by one as
  // `find_admitted` needs them.
  if (const auto workers = lazy_compile_worker_count(pending.size(), online_processors())) {
    std::vector<std::uint64_t> weights;
    weights.reserve(pending.size());
    for (std::size_t i : pending) weights.push_back(engine_weight(engines[i]));
    WorkBins bins = partition_weighted_work(weights, *workers);
    // Turns positions in `pending` into engine indexes: with pending = {2, 5, 7, 9}, position 1
    // becomes engine 5.
    for (auto& bin : bins)
      for (std::size_t& item : bin) item = pending[item];
    auto holders = detail::run_scoped_workers<CompileBinResults>(
        bins.size(), [&](std::size_t b) { return compile_engine_bin(engines, bins[b]); });
    for (auto& h : holders) {
      if (!h) return std::unexpected(SearchEngineError::regex_build(std::string(kParallelSearchPanicked)));
      // Only failures fill a slot. An empty slot marks an engine that compiled and still has to be
      // searched below.
      for (auto& [index, compiled] : *h)
        if (!compiled) slots[index].emplace(std::unexpected(std::move(compiled.error())));
    }
  }
  // Searches the deferred engines on the calling thread, leaving out those whose compile failed.
  // Their prefilters have already admitted the text and are not run again.
  for (std::size_t i : pending)
    if (!slots[i]) slots[i].emplace(find_admitted(std::get<RegexEngine>(engines[i]), text, fields, facts, answer_of(answers, i)));

  for (auto& slot : slots) {
    if (!slot) continue;
    if (!*slot) return std::unexpected(std::move(slot->error()));
    append(direct, std::move(**slot));
  }
  return direct;
}

}  // namespace

// Only a regex engine can be pending, so a true result lets the caller take the RegexEngine out of
// the variant without a further check.
bool engine_pending(const SearchEngine& engine) noexcept {
  const auto* regex = std::get_if<RegexEngine>(&engine);
  return regex != nullptr && regex->pending();
}

std::optional<std::size_t> lazy_compile_worker_count(std::size_t pending_count,
                                                     std::optional<unsigned> processors) noexcept {
  // An unknown or zero processor count is taken as one, which leads to no workers below.
  const std::size_t usable =
      processors && *processors > 0 ? std::min<std::size_t>(*processors, kMaxSearchWorkers) : 1;
  // At least four sets and two usable processors are required. The returned count may exceed the
  // number of sets, for example 4 sets on 8 processors; `partition_weighted_work` then makes no
  // more bins than there are sets.
  if (pending_count < 4 || std::min(pending_count, usable) < 2) return std::nullopt;
  return usable;
}

std::optional<std::size_t> parallel_worker_count(std::size_t engine_count, std::size_t text_bytes,
                                                 std::optional<unsigned> processors) noexcept {
  // Small texts and short lists stay on the calling thread. The result is capped by processors and
  // kMaxSearchWorkers but not by the engine count, which the partition takes care of.
  if (text_bytes < kParallelTextBytes || engine_count < 4) return std::nullopt;
  if (!processors || *processors < 2) return std::nullopt;
  return std::min<std::size_t>(*processors, kMaxSearchWorkers);
}

std::size_t facts_reader_count(std::span<const SearchEngine> engines) noexcept {
  // A literal engine reads the fold where it searches the text piece by
  // piece: overlapping or whole-word (see search_engine).
  const auto folds = [](const LiteralMatcher& m, bool overlap_all) {
    return m.normalize() && (overlap_all || m.whole_word());
  };
  // Counts readers, not engines: a regex engine is one, a split engine adds one for each part that
  // normalizes, and a fuzzy engine none. A regex engine with a split engine of two such parts
  // gives 3.
  std::size_t count = 0;
  for (const SearchEngine& engine : engines) {
    count += std::visit(
        Overloaded{[](const RegexEngine&) -> std::size_t { return 1; },
                   [&](const LiteralEngine& e) -> std::size_t { return folds(e.matcher, e.overlap_all); },
                   [&](const SplitLiteralEngine& e) -> std::size_t {
                     return static_cast<std::size_t>(std::count_if(
                         e.parts.begin(), e.parts.end(), [&](const LiteralPart& p) { return folds(p.matcher, true); }));
                   },
                   [](const FuzzyEngine&) -> std::size_t { return 0; }},
        engine);
  }
  return count;
}

std::optional<std::uint32_t> single_regex_pattern(const SearchEngine& engine) noexcept {
  const auto* regex = std::get_if<RegexEngine>(&engine);
  if (regex == nullptr || regex->values.size() != 1) return std::nullopt;
  return regex->values[0];
}

const vk::regex_set::TextFacts* shared_text_facts(std::string_view text, std::size_t readers,
                                                  const vk::regex_set::TextFacts* given,
                                                  std::optional<vk::regex_set::TextFacts>& own) {
  // One reader gains nothing from sharing, so facts are built only from two readers on; with fewer
  // the result is `given`, which may be null.
  if (given != nullptr || readers < 2) return given;
  // The pointer leads into the caller's `own`, which must therefore stay alive and unchanged
  // during the search.
  return &own.emplace(vk::regex_set::TextFacts::of(text));
}

std::expected<EngineMatches, SearchEngineError> search_engines_parallel(std::span<const SearchEngine> engines,
                                                                         std::string_view text, bool warm,
                                                                         MatchFields fields,
                                                                         std::span<const std::uint32_t> same,
                                                                         const vk::regex_set::TextFacts* facts,
                                                                         const PrefilterAnswers* answers) {
  // A list of another length cannot be matched to the engines, so it is dropped and they run their
  // own prefilters.
  if (answers != nullptr && answers->size() != engines.size()) answers = nullptr;
  if (!repeats_fit(engines, same)) same = {};
  // Declared at this level so that the facts outlive whichever route is taken, worker threads
  // included.
  std::optional<vk::regex_set::TextFacts> own;
  if (facts == nullptr) facts = shared_text_facts(text, facts_reader_count(engines), nullptr, own);
  // At this size `warm` is not consulted: with too few processors the engines run in sequence, and
  // uncompiled ones are not deferred.
  if (engines.size() >= 4 && text.size() >= kParallelTextBytes) {
    if (const auto workers = parallel_worker_count(engines.size(), text.size(), online_processors()))
      return search_on_workers(engines, text, *workers, fields, same, facts, answers);
    return search_sequential(engines, text, fields, same, facts, answers);
  }
  // This route does not receive `same`, so repeating engines search for themselves here.
  if (!warm) return search_lazy_aware(engines, text, fields, facts, answers);
  return search_sequential(engines, text, fields, same, facts, answers);
}

std::uint64_t engine_weight(const SearchEngine& engine) noexcept {
  const std::uint64_t w =
      std::visit(Overloaded{[](const SplitLiteralEngine& e) { return static_cast<std::uint64_t>(e.parts.size()); },
                            [](const RegexEngine& e) { return e.weight; },
                            [](const LiteralEngine&) { return std::uint64_t{1}; },
                            [](const FuzzyEngine&) { return std::uint64_t{1}; }},
                 engine);
  // Zero, as for a split engine without parts, is raised to one. Items of no weight would never
  // raise a bin's load and would all pile up in the same bin.
  return w == 0 ? 1 : w;
}

// Weighs the engines in list order without leaving out any, so the positions in the bins are
// engine indexes already.
WorkBins weigh_engines(std::span<const SearchEngine> engines, std::size_t workers) {
  std::vector<std::uint64_t> weights;
  weights.reserve(engines.size());
  for (const SearchEngine& e : engines) weights.push_back(engine_weight(e));
  return partition_weighted_work(weights, workers);
}

// Gives the heaviest items out first, each to the bin with the least load so far. Weights {5, 3,
// 3, 2} in two bins: item 0 goes to bin 0, items 1 and 2 to bin 1, then item 3 to bin 0, since 5
// is less than 6. The bins are {0, 3} and {1, 2} with loads 7 and 6.
WorkBins partition_weighted_work(std::span<const std::uint64_t> weights, std::size_t bins) {
  // Zero requested bins count as one, and there are never more bins than items. Without items
  // there are no bins, and the loop that looks for the least load does not run.
  const std::size_t count = std::min(weights.size(), std::max<std::size_t>(bins, 1));
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps items of equal weight in index order, so the same weights always give the
  // same bins.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  WorkBins out(count);
  std::vector<std::uint64_t> load(count, 0);
  for (std::size_t item : order) {
    const std::size_t b = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    out[b].push_back(item);
    const std::uint64_t w = weights[item];
    // A sum that wrapped around would make the fullest bin look empty and attract more work;
    // saturating keeps it at the maximum.
    load[b] = vk::text::saturating_add(load[b], w);
  }
  return out;
}

// Searches the engines of one bin. A failure is stored beside its index and the rest of the bin
// still runs, which lets the caller choose the failure to report by engine order.
std::vector<std::pair<std::size_t, EngineResult>> search_engine_bin(std::span<const SearchEngine> engines,
                                                                    std::span<const std::size_t> bin,
                                                                    std::string_view text, MatchFields fields,
                                                                    const vk::regex_set::TextFacts* facts,
                                                                    const PrefilterAnswers* answers) {
  std::vector<std::pair<std::size_t, EngineResult>> out;
  out.reserve(bin.size());
  for (std::size_t index : bin)
    out.emplace_back(index, search_engine(engines[index], text, fields, facts, answer_of(answers, index)));
  return out;
}

}  // namespace vk::search

namespace vk::search {

std::vector<std::pair<std::size_t, CompileResult>> compile_engine_bin(std::span<const SearchEngine> engines,
                                                                      std::span<const std::size_t> bin) {
  std::vector<std::pair<std::size_t, CompileResult>> out;
  out.reserve(bin.size());
  for (std::size_t index : bin) {
    // Starts out as success, which is also the outcome for engines that are not regex engines and
    // have nothing to compile.
    CompileResult result;
    if (const auto* regex = std::get_if<RegexEngine>(&engines[index])) {
      auto set = get_or_build_regex_set(*regex);
      if (!set) result = std::unexpected(std::move(set.error()));
    }
    out.emplace_back(index, std::move(result));
  }
  return out;
}

// Builds the regex sets of one bin but, unlike `compile_engine_bin`, stops at the first failure:
// later engines of the bin are not built, and the error does not say which engine it came from.
CompileResult warm_engine_bin(std::span<const SearchEngine> engines, std::span<const std::size_t> bin) {
  for (std::size_t index : bin) {
    const auto* regex = std::get_if<RegexEngine>(&engines[index]);
    if (regex == nullptr) continue;
    auto set = get_or_build_regex_set(*regex);
    if (!set) return std::unexpected(std::move(set.error()));
  }
  return {};
}

}  // namespace vk::search
