// Patterns with atomic groups, searched with a backtracking engine's answers
// in time linear in the haystack.
//
// A backtracking search without back-references is a walk over (program
// state, offset) pairs whose outcome from a pair (the end of the first way on
// from there, or none) depends on the pair alone: the assertions read the
// haystack at the offset, a character moves to the next offset, a choice
// takes its first way that ends and else its second. An atomic group "(?>x)"
// runs its body as a search of its own and keeps the first end that search
// reaches; the pattern goes on from there and, failing, does not come back
// into the body. So the outcomes are computed once per offset, from the
// haystack's end backwards, each state after the states it leads to without
// reading (states it leads to by reading were computed at a later offset);
// the state after an atomic group is read at its body's end, which may lie
// anywhere after the group's start, so its outcomes are kept where a body
// begun further back may still end: for a body with a short bound on its
// length, the offsets it may reach (a ring); for any other, the offsets that
// the outcomes of the body's states at the last four offsets, and those the
// groups inside it keep, name (a way through the body that started further
// back and ends further on passes there), a number bounded by the pattern.
//
// Time: program states × haystack bytes, plus a bounded amount per group and
// offset. Memory: the states' outcomes at the last five offsets, the groups'
// kept outcomes (of the order of their bodies' states, whatever the
// haystack's length), and the answer per start of AtomicRegex::starts (8
// bytes per haystack byte).
//
// Repetition is the backtracking engine's: counted copies; an unbounded loop
// whose iteration reads nothing ends there and goes on with what follows it
// (x* tries x, and where x matched empty the loop is done), so inside a loop
// whose body may match empty ("(?:a|b?)*") each state is kept once per
// count of enclosing such loops whose current iteration has read something.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex.hpp"

namespace vk::regex {

namespace detail {
struct AtomicProgram;
struct AtomicTesting;
}

class AtomicRegex {
 public:
  // Leftmost-first in pattern order, as Regex::compile_many; the options
  // apply with atomic_groups set. Errors as Regex::compile's.
  static std::expected<AtomicRegex, Error> compile_many(std::span<const std::string> patterns, Options options);
  static std::expected<AtomicRegex, Error> compile(std::string_view pattern, Options options);

  // The match each start offset of a haystack gives: the first pattern that
  // matches from it and that match's end.
  struct Starts {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::vector<std::uint32_t> end;      // per offset, kNone: no match starts there
    std::vector<std::uint32_t> pattern;  // per offset with a match
    // The leftmost-first match that starts at `from` or later.
    std::optional<Match> first_from(std::size_t from) const;
  };
  // The answers for every offset of `haystack` (one pass, linear in it);
  // assertions read the whole haystack, the Unicode \b and \B `word_edges`
  // when given, "\b{setN}" `caller_sets` (as Input's fields). Nullopt for a
  // haystack of 4 GiB or more, or where the atomic groups' outcomes would
  // take more than the bound below.
  std::optional<Starts> starts(std::string_view haystack, const PositionSet* word_edges = nullptr,
                               std::span<const PositionSet* const> caller_sets = {}) const;
  // Every offset p at which the backtracking search anchored at p finds a
  // match (Regex::match_starts' form: haystack.size() + 1 elements);
  // nullopt as for starts.
  std::optional<std::vector<bool>> match_starts(std::string_view haystack, const PositionSet* word_edges = nullptr,
                                                std::span<const PositionSet* const> caller_sets = {}) const;

  // The atomic groups' outcomes may take at most kMaxGroupBytes plus
  // kGroupBytesPerOffset per offset: a search that would take more is
  // given up (nullopt), as is one whose offsets would not fit in 32 bits.
  // A group whose body reaches at most 255 bytes keeps a ring of its reach;
  // any other only the offsets where a body begun further back may still
  // end, which the pattern bounds (the outcomes of its body's states at four
  // offsets and those the groups inside it keep), whatever the text.
  // fits: the search is sure to be answered, whatever the text (any text
  // under 4 GiB, but for a pattern of tens of thousands of states or groups
  // nested tens deep).
  static constexpr std::uint64_t kMaxGroupBytes = std::uint64_t{64} << 20;
  static constexpr std::uint64_t kGroupBytesPerOffset = 8;
  static std::uint64_t group_budget(std::size_t haystack_size);
  bool fits(std::size_t haystack_size) const;

 private:
  friend struct detail::AtomicTesting;
  // starts and match_starts; `least`: every group keeps only the offsets
  // still wanted, dropping the others after every offset (the same answers
  // in the least memory); `peak`, where given, gets the most bytes the
  // groups' outcomes held.
  std::optional<Starts> starts_kept(std::string_view haystack, const PositionSet* word_edges,
                                    std::span<const PositionSet* const> caller_sets, bool least,
                                    std::uint64_t* peak = nullptr) const;
  std::optional<std::vector<bool>> match_starts_kept(std::string_view haystack, const PositionSet* word_edges,
                                                     std::span<const PositionSet* const> caller_sets,
                                                     bool least) const;
  explicit AtomicRegex(std::shared_ptr<const detail::AtomicProgram> p) : prog_(std::move(p)) {}
  std::shared_ptr<const detail::AtomicProgram> prog_;
};

}  // namespace vk::regex
