// Bytes every match must hold. A search in the unanchored start state, with
// no thread of a match under way, needs no step before the latest place a
// match could start from: the next required byte, less the run of bytes
// before it that a match may hold ahead of its first required byte.
//
//   const RequiredBytes req = required_bytes(nfa);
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
};

// Bytes are dropped from the required set by byte classes, the classes of
// the commonest bytes of text first, while every match still needs one of
// the rest; what is left is small and rare where the patterns allow it. Not
// found when a match may be empty or take none of the bytes tried. Costs a
// few walks of the NFA per class kept.
RequiredBytes required_bytes(const Nfa& nfa);

// Whether some match of `nfa` holds no byte of `required` (assertions taken
// to hold): the test required_bytes runs, kept for the tests as its twin's
// oracle. `before`, when given, receives the bytes such a path may take
// ahead of a required byte.
bool match_avoids(const Nfa& nfa, const std::array<bool, 256>& required, std::array<bool, 256>* before = nullptr);

}  // namespace vk::regex::detail
