// Bytes every match must hold. A search in the unanchored start state, with
// no thread of a match under way, needs no step before the latest place a
// match could start from: the next required byte, less the run of bytes
// before it that a match may hold ahead of its first required byte.
//
//   RequiredBytes req = required_bytes(nfa);
//   if (req.found) {
//     // every match holds a byte b with req.required[b], and the bytes of a
//     // match before the first of them all have req.before[b]
//   }
#pragma once

#include <array>

#include "nfa.hpp"

namespace vk::regex::detail {

// Invariant, when `found`: every match of the NFA's patterns (any pattern,
// any context) holds at least one byte of `required`, and every byte of a
// match ahead of its first byte of `required` is in `before`. Assertions are
// taken to hold wherever they stand, so both sets are supersets of the
// tightest ones. No byte is in both sets.
struct RequiredBytes {
  bool found = false;
  std::array<bool, 256> required{};
  std::array<bool, 256> before{};
  // When `paired` (only where found): every match also holds a byte of
  // `required` followed, inside the match, by a byte of `after`, and every
  // byte of a match ahead of the first such pair is in `pair_before` (which
  // may hold required bytes: those not followed by one of `after`). A
  // search then passes the required bytes that no byte of `after` follows
  // (a period that ends a sentence, for a row whose period stands between
  // hex digits). Not paired when some match holds no such pair, or when
  // every byte may follow (the pair would pass nothing).
  bool paired = false;
  std::array<bool, 256> after{};
  std::array<bool, 256> pair_before{};
};

// Bytes are dropped from the required set by byte classes, the classes of
// the commonest bytes of text first, while every match still needs one of
// the rest; what is left is small and rare where the patterns allow it. Not
// found when a match may be empty or take none of the bytes tried. Costs a
// few walks of the NFA per class kept. Leaves the set unpaired.
RequiredBytes required_bytes(const Nfa& nfa);

// Pairs a found set (see RequiredBytes::paired), or leaves it unpaired: the
// bytes that must follow a required one are narrowed the same way, from all
// bytes, on walks of the NFA's states taken with whether the last byte was
// required (each twice the cost of a walk of required_bytes), within a
// bounded number of walks: sets that need more, and those of large NFAs,
// are left unpaired. Asked only of the sets whose skips stayed too short.
void required_pairs(const Nfa& nfa, RequiredBytes& req);

// Whether some match of `nfa` holds no byte of `required` (assertions taken
// to hold): the test required_bytes runs, kept for the tests as its twin's
// oracle. `before`, when given, receives the bytes such a path may take
// ahead of a required byte.
bool match_avoids(const Nfa& nfa, const std::array<bool, 256>& required, std::array<bool, 256>* before = nullptr);

// Whether some match of `nfa` holds no byte of `required` directly followed
// by a byte of `after` (assertions taken to hold). `before`, when given,
// receives the bytes such a path may take ahead of its first pair.
bool match_avoids_pair(const Nfa& nfa, const std::array<bool, 256>& required, const std::array<bool, 256>& after,
                       std::array<bool, 256>* before = nullptr);

}  // namespace vk::regex::detail
