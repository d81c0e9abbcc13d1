// Thompson NFA over bytes. Character classes become UTF-8 byte automata, so
// the NFA only ever matches valid UTF-8 sequences of the class members.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "hir.hpp"

namespace vk::regex::detail {

using StateId = std::uint32_t;

struct Transition {
  std::uint8_t lo;
  std::uint8_t hi;
  StateId next;
};

// One NFA state. Only the fields of its kind are meaningful.
struct NfaState {
  enum class Kind : std::uint8_t {
    Range,    // one byte in [lo, hi], then `next`
    Sparse,   // transitions[first .. first+count): disjoint byte ranges, ascending
    Union,    // epsilon to alts[first .. first+count), in priority order
    Assert,   // epsilon to `next` when `look` holds
    Capture,  // records the position in slot `slot`, then `next`
    Match,    // pattern `pattern` matched
    Fail,     // never matches
    Empty,    // epsilon to `next` (compiler only; resolved away before use)
  };
  // A Union's `slot` when its alternatives are Range states sorted by `lo`.
  static constexpr std::uint32_t kRangeLeaves = 1;
  Kind kind = Kind::Fail;
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  Look look = Look::Start;
  StateId next = 0;
  // Capture: slot within the pattern (2 * group, +1 for the end). Assert of
  // Look::CallerSet: the set's index. Match: pattern id. Union: kRangeLeaves
  // when every alternative is a Range state and they are sorted by `lo`
  // (a character class's byte dispatch), else 0.
  std::uint32_t slot = 0;
  std::uint32_t pattern = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// The compiled NFA of one or more patterns. Invariant: no reachable state is
// Empty; every `next`, alternative and transition names a state in `states`.
struct Nfa {
  std::vector<NfaState> states;
  std::vector<Transition> transitions;
  std::vector<StateId> alts;
  // Anchored start of each pattern.
  std::vector<StateId> pattern_starts;
  // Anchored start of all patterns, in pattern order.
  StateId start_anchored = 0;
  // start_anchored preceded by a lazy loop over any byte.
  StateId start_unanchored = 0;
  // Bit set of look_bit() of every assertion used.
  LookSet looks = 0;
  bool reverse = false;
  // Slots per pattern (2 per group), the maximum over patterns.
  std::uint32_t max_slots = 2;
  // Bytes held to the size limit.
  std::size_t memory = 0;

  bool has_unicode_word() const {
    return looks & (look_bit(Look::WordUnicode) | look_bit(Look::NotWordUnicode) | look_bit(Look::WordUnicodeChars));
  }
  // Whether a caller's word edges leave some Unicode word edge to the
  // characters (\b{chars}).
  bool has_char_word() const { return looks & look_bit(Look::WordUnicodeChars); }
  bool has_word() const {
    return looks & (look_bit(Look::WordUnicode) | look_bit(Look::NotWordUnicode) | look_bit(Look::WordAscii) |
                    look_bit(Look::NotWordAscii) | look_bit(Look::WordUnicodeChars));
  }
  std::string dump() const;
};

// Compiles the patterns' HIRs into one NFA, forward or reversed (a reverse NFA
// matches the reversed byte strings, has no capture states and mirrors its
// assertions). Fails with ErrorKind::SizeLimit when the NFA would exceed
// `size_limit` bytes.
std::expected<Nfa, Error> compile_nfa(const std::vector<const Hir*>& patterns, bool reverse, std::size_t size_limit);

// One UTF-8 encoding range sequence: bytes i of a match lie in r[i].
struct Utf8Sequence {
  std::uint8_t len = 0;
  std::uint8_t lo[4] = {};
  std::uint8_t hi[4] = {};
};
// Splits [lo, hi] (surrogates removed) into byte range sequences, ascending.
void utf8_sequences(char32_t lo, char32_t hi, std::vector<Utf8Sequence>& out);

constexpr bool is_word_byte(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

}  // namespace vk::regex::detail
