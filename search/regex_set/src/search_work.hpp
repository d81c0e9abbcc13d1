// The work of one regex-set search, for tests that bound it by the bytes
// read rather than by time.
#pragma once

#include <cstdint>
#include <string_view>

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

// regex_set_find given the text's facts, where a set with a digit lead
// (CompiledRegexSet::digit_lead) asks at the text's digit runs however many
// of them it admits: for tests that hold that search to the others.
std::expected<PackedSearchResult, RegexSetError> regex_set_find_by_digit_runs(const CompiledRegexSet& set,
                                                                              std::string_view text,
                                                                              const TextFacts& facts);

}  // namespace vk::regex_set::detail
