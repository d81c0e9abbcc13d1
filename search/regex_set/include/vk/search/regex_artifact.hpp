// Prepared regex artifacts ("vk-rx01" containers): the dense forward and
// reverse DFAs of a compiled regex set's multi-pattern matchers, written
// once so that a later load skips building those matchers.
//
//   auto bytes = build_regex_set_with_artifact(patterns, whole_words, unicode);
//   auto set = load_regex_set(patterns, whole_words, unicode, *bytes);
//   // *set finds exactly what compile_regex_set(patterns, ...) finds
//
// Container layout (little-endian):
//   0  8  magic "vk-rx01" NUL
//   8  1  version, 1
//   9  4  entry count, at most 2 (plain set first, then conditioned set)
//  13  ..  entries: fingerprint u64, kind u8 (0 no DFAs, 1 DFAs), forward
//          length F u32, reverse length R u32 (both 0 for kind 0, each at
//          most kMaxPreparedDfaBytes), F forward bytes, R reverse bytes
// Nothing follows the last entry. Errors are RegexSetError values.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vk/search/regex_set.hpp"

namespace vk::regex_set {

inline constexpr std::string_view kRegexArtifactMagic{"vk-rx01\0", 8};
inline constexpr std::uint8_t kRegexArtifactVersion = 1;
inline constexpr std::uint32_t kMaxRegexArtifactEntries = 2;
// Largest serialized DFA a container holds; a DFA whose bytes exceed it is
// stored as an entry without DFAs, so every written container reads back.
inline constexpr std::size_t kMaxPreparedDfaBytes = 1048576;
// Limits of the dense DFA builds made for a container.
inline constexpr std::size_t kPreparedDfaSizeLimit = 1048576;
inline constexpr std::size_t kPreparedDeterminizeSizeLimit = 8388608;

// One set's entry: the fingerprint of its final texts and, when both could
// be built within the limits, its serialized forward and reverse dense DFAs.
struct PreparedRegexEntry {
  std::uint64_t fingerprint = 0;
  struct Dfas {
    std::string forward;
    std::string reverse;
    friend bool operator==(const Dfas&, const Dfas&) = default;
  };
  std::optional<Dfas> dfas;  // absent: build the set from its texts
  friend bool operator==(const PreparedRegexEntry&, const PreparedRegexEntry&) = default;
};

// The artifact slot of one compile_regex_set call.
struct RegexArtifactSlot {
  enum class Mode : std::uint8_t {
    None,     // no artifacts
    Collect,  // each built set appends one entry
    Load,     // each set takes entries[next]
  };
  Mode mode = Mode::None;
  std::vector<PreparedRegexEntry> entries;
  std::uint64_t next = 0;  // Load: index of the next entry; only grows
  bool strict = false;     // Load: false on the first attempt, true on the retry
};

// FNV-1a 64 over: the byte 1; the text count as u64; per text its byte
// length as u64 and its bytes.
std::uint64_t regex_set_fingerprint(std::span<const std::string> texts);

// An entry for the given DFA bytes, without DFAs when either exceeds
// kMaxPreparedDfaBytes (the reader would refuse it).
PreparedRegexEntry prepared_regex_entry(std::uint64_t fingerprint, std::string forward, std::string reverse);

// compile_regex_set through an artifact slot: Collect records an entry per
// non-empty set; Load takes the sets' matchers from the slot's entries
// (ArtifactMissing, ArtifactMismatch, InvalidPreparedRegex). A non-strict
// load only parses plain-eligible patterns instead of compiling them one by
// one.
std::expected<CompiledRegexSet, RegexSetError> compile_regex_set(std::span<const std::string> patterns,
                                                                 bool whole_words, bool unicode_word_boundaries,
                                                                 RegexArtifactSlot* slot);

// After a successful compilation: None gives empty bytes, Collect the
// container of its entries, Load empty bytes or ArtifactUnused when an entry
// was left over.
std::expected<std::string, RegexSetError> finish_regex_artifacts(const RegexArtifactSlot& slot);

// The container bytes of `entries`; fails only with U32Range.
std::expected<std::string, RegexSetError> write_regex_artifacts(std::span<const PreparedRegexEntry> entries);

// The entries of a container, every field checked (the format errors, from
// ArtifactTruncated to ArtifactTrailing); DFA bytes are not deserialized
// here.
std::expected<std::vector<PreparedRegexEntry>, RegexSetError> parse_regex_artifacts(std::string_view bytes);

// Parses the container and compiles `patterns` against it.
std::expected<CompiledRegexSet, RegexSetError> read_regex_artifacts(std::span<const std::string> patterns,
                                                                    bool whole_words, bool unicode_word_boundaries,
                                                                    std::string_view bytes, bool strict);

// The entry point for loading: read_regex_artifacts non-strict, retried once
// strictly after ArtifactMismatch, ArtifactMissing or ArtifactUnused.
std::expected<CompiledRegexSet, RegexSetError> load_regex_set(std::span<const std::string> patterns, bool whole_words,
                                                              bool unicode_word_boundaries, std::string_view bytes);

// Compiles `patterns` while collecting and returns the container; the
// compiled set is dropped. A compile error is returned unchanged.
std::expected<std::string, RegexSetError> build_regex_set_with_artifact(std::span<const std::string> patterns,
                                                                        bool whole_words,
                                                                        bool unicode_word_boundaries);

}  // namespace vk::regex_set
