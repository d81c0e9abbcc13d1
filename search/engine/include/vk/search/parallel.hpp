// Drivers that run a list of engines over one text, on up to four scoped
// worker threads for large texts. Results are always merged in engine order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <vk/search/engine.hpp>
#include <vk/search/shared_prefilters.hpp>

namespace vk::search {

// The panic text of a failed engine worker.
inline constexpr std::string_view kParallelSearchPanicked = "Parallel search panicked";

// Searches every engine and concatenates their matches in engine order.
// `warm`: the caller knows no engine holds a lazily compiled set still to build.
// `same`: empty, or per engine the index of an earlier regex engine of one
// pattern that finds exactly what this one (also of one pattern) finds, but
// for the pattern number and label (the engine's own index when none): such
// an engine is not searched, the earlier one's matches are reported for both.
// This holds on the sequential warm path and on the large-text path (four
// engines or more over a long text, warm or not); a cold search of a short
// text runs every engine.
// `facts`: the text's (vk::regex_set::TextFacts::of); when not given and
// several engines search by regex sets, found here once for all of them.
// `answers`: per engine its literal prefilter answered ahead for this text
// (SharedPrefilters::answer over these engines), or nullptr; a list of
// another length is not read.
std::expected<EngineMatches, SearchEngineError> search_engines_parallel(std::span<const SearchEngine> engines,
                                                                         std::string_view text, bool warm,
                                                                         MatchFields fields = MatchFields::All,
                                                                         std::span<const std::uint32_t> same = {},
                                                                         const vk::regex_set::TextFacts* facts = nullptr,
                                                                         const PrefilterAnswers* answers = nullptr);

// How many searches of `engines` read a text's facts: the regex set
// searches, and the literal searches that fold the text (each part of a
// split engine on its own), which read the text's fold from them.
std::size_t facts_reader_count(std::span<const SearchEngine> engines) noexcept;
// The pattern number of a regex engine of one pattern; none for any other
// engine (the engines that may repeat one another, see `same` above).
std::optional<std::uint32_t> single_regex_pattern(const SearchEngine& engine) noexcept;

// The facts that `readers` searches of `text` read (see facts_reader_count):
// `given` when the caller has them; else, for two or more, found once into
// `own` and shared, which saves passes; else none, since one set search finds
// them itself, and only those its patterns read (TextFacts::of also validates
// and scans a text no set may read so).
const vk::regex_set::TextFacts* shared_text_facts(std::string_view text, std::size_t readers,
                                                  const vk::regex_set::TextFacts* given,
                                                  std::optional<vk::regex_set::TextFacts>& own);

// A regex engine whose lazily compiled set is still to build.
bool engine_pending(const SearchEngine& engine) noexcept;

// Worker count of the parallel path, or nullopt for the calling thread.
std::optional<std::size_t> parallel_worker_count(std::size_t engine_count, std::size_t text_bytes,
                                                 std::optional<unsigned> processors) noexcept;
// Worker count for compiling the lazy sets that a cold search needs, or
// nullopt to compile and search them one after another on the calling thread.
std::optional<std::size_t> lazy_compile_worker_count(std::size_t pending_count,
                                                     std::optional<unsigned> processors) noexcept;

using WorkBins = std::vector<std::vector<std::size_t>>;
// Engine weights (split literal: its parts; regex: its build weight; others
// 1; never 0) partitioned into bins.
WorkBins weigh_engines(std::span<const SearchEngine> engines, std::size_t workers);
std::uint64_t engine_weight(const SearchEngine& engine) noexcept;
// Longest-first greedy partition of item indexes into min(items, max(bins, 1)) bins.
WorkBins partition_weighted_work(std::span<const std::uint64_t> weights, std::size_t bins);

// Engine bin worker: every engine of the bin, each result kept with its index.
using EngineResult = std::expected<EngineMatches, SearchEngineError>;
std::vector<std::pair<std::size_t, EngineResult>> search_engine_bin(std::span<const SearchEngine> engines,
                                                                    std::span<const std::size_t> bin,
                                                                    std::string_view text,
                                                                    MatchFields fields = MatchFields::All,
                                                                    const vk::regex_set::TextFacts* facts = nullptr,
                                                                    const PrefilterAnswers* answers = nullptr);

// Lazy compile worker: fills the lazy set of every regex engine of the bin,
// each result kept with its index; other engines succeed untouched.
using CompileResult = std::expected<void, SearchEngineError>;
std::vector<std::pair<std::size_t, CompileResult>> compile_engine_bin(std::span<const SearchEngine> engines,
                                                                      std::span<const std::size_t> bin);
// Warm-up worker: fills the lazy set of every regex engine of the bin, in
// order, skipping other engines; the first failure ends it.
CompileResult warm_engine_bin(std::span<const SearchEngine> engines, std::span<const std::size_t> bin);

}  // namespace vk::search
