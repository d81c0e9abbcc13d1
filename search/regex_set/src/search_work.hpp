// The work of one regex-set search, for tests that bound it by the bytes
// read rather than by time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set::detail {

// Runs regex_set_find's search over `text` and returns the bytes the
// searches for the conditioned patterns may have read: a linear-time search
// counts from its start to its match's end (or its range's end), a
// backtracking run from its start to its subject's end; so do a fallback's
// checks that read to the end of the window around their candidate and ran
// again on a larger one. A search linear in the text gives a small multiple
// of its length. `by_sets`: the search of regex_set_find_by_sets, where each
// pattern searched alone by the sets counts from its start to its match's
// end (or the text's end).
std::uint64_t conditioned_search_work(const CompiledRegexSet& set, std::string_view text, bool by_sets = false);

// Runs regex_set_find's search over `text` and returns the bytes the plain
// patterns' anchored searches at rejected candidates read (the asks at the
// start of a match its flags refuse, and on segmented text the first
// anchored search too), as the engine's DFA reads them.
std::uint64_t plain_retry_work(const CompiledRegexSet& set, std::string_view text);

// Runs regex_set_find's search over `text` and returns the steps of the
// backtracking runs (of every source) that gave up at the engine's step
// limit, the limit counted for each.
std::uint64_t steps_given_up(const CompiledRegexSet& set, std::string_view text);

// Runs regex_set_find's search over `text` and returns how many offsets
// the engine's searches asked the set's word rule about. On text whose
// edges follow that rule (WordBoundaryInfo::edges_by_rule) a search whose
// patterns hold a \b or \B asks once per offset it reads (the linear-time
// engine, the backtracking programs and the look-around sets alike), so
// this counts the bytes those searches really read. `by_sets`: the search
// of regex_set_find_by_sets.
std::uint64_t word_edges_asked(const CompiledRegexSet& set, std::string_view text, bool by_sets = false);

// regex_set_find with the conditioned patterns and the backtracking ones
// searched by their look-around sets (LookaroundSets) from the start on,
// where the search would take them only after reading the text again too
// often: for tests that hold the two to the same matches. A pattern (or
// text) the sets do not take is searched as usual.
std::expected<PackedSearchResult, RegexSetError> regex_set_find_by_sets(const CompiledRegexSet& set,
                                                                        std::string_view text);

// regex_set_find with each chunk of a split alternation searched by its own
// candidate regex alone, not through its pattern's whole candidate
// (FallbackMatcher::chunk_union): for tests that hold the two to the same
// matches.
std::expected<PackedSearchResult, RegexSetError> regex_set_find_chunks_alone(const CompiledRegexSet& set,
                                                                            std::string_view text);

// regex_set_find given the text's facts, where a set with a digit lead
// (CompiledRegexSet::digit_lead) asks at the text's digit runs however many
// of them it admits: for tests that hold that search to the others.
std::expected<PackedSearchResult, RegexSetError> regex_set_find_by_digit_runs(const CompiledRegexSet& set,
                                                                              std::string_view text,
                                                                              const TextFacts& facts);

// Sorts `v` by `less` as std::stable_sort does (equal elements keep their
// order), in one pass when it is a few runs each already in order: the
// matches of a set's sources, each source's in the order of the text, come
// one source after the other. Each run after the first is merged into the
// runs before it (a stable merge puts the earlier run's equal elements
// first); a list whose order drops at more than kMaxMergedRuns places
// (more than kMaxMergedRuns + 1 runs) is sorted instead, so `runs` holds
// at most kMaxMergedRuns run starts.
inline constexpr std::size_t kMaxMergedRuns = 8;
template <typename T, typename Less>
void stable_sort_runs(std::vector<T>& v, Less less) {
  std::size_t runs[kMaxMergedRuns + 1];
  std::size_t count = 0;
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (!less(v[i], v[i - 1])) continue;
    if (count == kMaxMergedRuns) {
      std::stable_sort(v.begin(), v.end(), less);
      return;
    }
    runs[count++] = i;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t end = k + 1 < count ? runs[k + 1] : v.size();
    std::inplace_merge(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(runs[k]),
                       v.begin() + static_cast<std::ptrdiff_t>(end), less);
  }
}

}  // namespace vk::regex_set::detail
