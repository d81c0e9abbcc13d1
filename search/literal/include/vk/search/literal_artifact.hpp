// The byte form of a literal matcher ("VLKRHO" artifact): the automata a
// build produced, written once and restored later instead of rebuilding them.
//
//   LiteralOptions o{.normalize = true, .whole_word = false, .unicode_word_chars = true};
//   const std::uint64_t fp = literal_fingerprint(patterns, o);
//   auto m = build_literal_matcher(patterns, o.normalize, o.whole_word, o.unicode_word_chars);
//   auto bytes = write_literal_artifact(*m);            // fills the lazy overlap automaton
//   auto back = read_literal_artifact_bytes(*bytes);    // every field checked
//   bool same = back && literal_artifact_has_options(*back, o);
//
// Artifact layout (little-endian, nothing after the last field):
//   0  8  magic "VLKRHO" NUL NUL
//   8  4  version, 1
//  12  4  pattern count (the matcher's pattern_count)
//  16  1  match kind: 0 standard, 1 leftmost-longest, 2 leftmost-first
//  17  1  flags below 8: bit 0 normalize, bit 1 whole_word, bit 2 ascii_word_chars
//  18  2  reserved, zero
//  20  4  main length M
//  24  4  overlap length V
//  28  M  main automaton bytes
//  28+M V  overlap automaton bytes (standard kind); present exactly when the
//          match kind is not standard and there is a main automaton
//
// Automaton bytes (empty for an absent automaton): N u32, N states of three
// u32 (base, fail, check | output_pos << 8), K u32, K outputs of three u32
// (value, length, parent), the match kind u8, num_states u32.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vk/search/literal.hpp>

namespace vk::search {

// The options of one literal build; `ascii_word_chars` of the matcher is the
// negation of `unicode_word_chars`.
struct LiteralOptions {
  bool normalize = false;  // case-insensitive: patterns and text are case-folded
  bool whole_word = false;
  bool unicode_word_chars = true;
  friend bool operator==(const LiteralOptions&, const LiteralOptions&) = default;
};

inline constexpr std::string_view kLiteralArtifactMagic{"VLKRHO\0\0", 8};
inline constexpr std::uint32_t kLiteralArtifactVersion = 1;
// Fixed header bytes before the main automaton.
inline constexpr std::size_t kLiteralArtifactHeaderBytes = 28;

// FNV-1a 64 over: the byte 1; the three options as one byte each; the pattern
// count as u64; per pattern its byte length as u64 and its bytes. Patterns as
// given to the build (before folding and deduplication); order matters.
std::uint64_t literal_fingerprint(std::span<const std::string> patterns, const LiteralOptions& options);

// The automaton bytes of `automaton`; empty for nullptr.
std::string serialize_literal_automaton(const LiteralAutomaton* automaton);
// Empty bytes give no automaton. Anything malformed, out of range or followed
// by bytes of its own is refused with InvalidPreparedAutomaton.
std::expected<std::optional<LiteralAutomaton>, LiteralMatcherError> deserialize_literal_automaton(
    std::string_view bytes);

// The artifact of a built matcher. Builds the lazy overlap automaton first if
// the matcher has one (its failure is OverlapAutomatonBuild); an automaton of
// 2^32 bytes or more is InvalidPreparedAutomaton "main automaton too large" /
// "overlap automaton too large". Thread: any; the lazy cell is filled once.
std::expected<std::string, LiteralMatcherError> write_literal_artifact(const LiteralMatcher& matcher);

// Restores the matcher of an artifact. Every failure is InvalidPreparedAutomaton
// with the first defect found ("missing magic", "magic mismatch", ...,
// "trailing bytes", the automaton checks). The matcher keeps the artifact's
// pattern count, match kind and flags; its overlap automaton is never lazy.
// An artifact without patterns (M = 0) may omit the overlap automaton
// whatever its match kind. Beyond the header checks the reader refuses
// automata whose own match kind differs from the header's (or an overlap
// automaton not of the standard kind), an overlap automaton without a main
// one, and outputs whose value is not below the pattern count.
std::expected<LiteralMatcher, LiteralMatcherError> read_literal_artifact_bytes(std::string_view bytes);

// The match kind a build with these options produces: standard for whole
// words, leftmost-first otherwise.
LiteralMatchKind literal_match_kind_for(const LiteralOptions& options) noexcept;

// True when a restored matcher behaves as a build with `requested` would:
// its flags (normalize, whole_word, ascii_word_chars) and its match kind
// agree with the options. A loader refuses a restored matcher that fails
// this, so that an artifact never silently changes case folding or
// whole-word behaviour.
bool literal_artifact_has_options(const LiteralMatcher& restored, const LiteralOptions& requested) noexcept;

}  // namespace vk::search
