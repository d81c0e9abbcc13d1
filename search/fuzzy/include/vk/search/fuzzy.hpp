// Fuzzy matching: places where a short pattern occurs with at most k edits.
//
// All positions here are char positions (indexes of Unicode scalar values),
// never bytes. A text has two char sequences: its input chars (the decoded
// text) and its prepared chars (after `prepare_fuzzy_text`). Patterns are
// always prepared chars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk::search {

// Patterns are scanned in one 64-bit word.
inline constexpr std::size_t kMaxFuzzyPatternChars = 64;
inline constexpr std::string_view kFuzzyOffsetOutOfBounds = "Computed match offset is out of bounds";

// A match offset of the prepared text that does not map back to an input
// char (a char map that breaks its invariant).
struct FuzzyOffsetError {
  std::uint64_t offset = 0;    // the prepared-char offset
  std::uint64_t map_size = 0;  // entries of the char map
  // The display text.
  std::string_view message() const noexcept { return kFuzzyOffsetOutOfBounds; }
  friend bool operator==(const FuzzyOffsetError&, const FuzzyOffsetError&) = default;
};

// Invariant: `char_map` has one entry per prepared char (the input char it came
// from), then the number of input chars; it is non-decreasing.
struct FuzzyText {
  std::vector<char32_t> chars;
  std::vector<std::uint64_t> char_map;
};

// `end` is exclusive in the prepared chars; `score` is the smallest edit
// distance of the pattern and any substring ending there.
struct FuzzyCandidate {
  std::uint64_t end = 0;
  std::uint8_t score = 0;
  friend bool operator==(const FuzzyCandidate&, const FuzzyCandidate&) = default;
};

// Positions in the prepared chars, end exclusive.
struct FuzzyMatch {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t distance = 0;
  friend bool operator==(const FuzzyMatch&, const FuzzyMatch&) = default;
};

// One bit per input char position 0..=n.
class FuzzyWordBoundaries {
 public:
  explicit FuzzyWordBoundaries(std::size_t positions) : words_((positions + 63) / 64, 0), positions_(positions) {}
  void set(std::uint64_t i) {
    if (i < positions_) words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  // A position beyond the set counts as not set.
  bool test(std::uint64_t i) const noexcept { return i < positions_ && ((words_[i / 64] >> (i % 64)) & 1) != 0; }
  std::size_t positions() const noexcept { return positions_; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t positions_;
};

// A prepared pattern: 1 to 64 prepared chars and its maximum distance k,
// smaller than the number of chars (the engine build enforces both).
struct FuzzyPattern {
  std::vector<char32_t> chars;
  std::uint8_t max_distance = 0;
};

struct FuzzyFlags {
  bool normalize_diacritics = false;  // decompose, drop marks
  bool case_insensitive = false;      // simple lowercase
  bool whole_words = false;           // keep only whole-word matches
  bool complex_script_word_boundaries = false;  // word segments for Thai, Lao, Myanmar, Khmer
};

// Decodes a text into its input chars; ill-formed bytes become U+FFFD, one
// char per byte that is not a UTF-8 continuation byte.
std::vector<char32_t> decode_fuzzy_chars(std::string_view text);

FuzzyText prepare_fuzzy_text(std::string_view text, bool normalize_diacritics, bool case_insensitive);
std::optional<FuzzyWordBoundaries> fuzzy_word_boundaries(std::string_view text, bool enabled);
std::vector<FuzzyCandidate> scan_fuzzy_candidates(std::span<const char32_t> pattern, std::span<const char32_t> text,
                                                  std::uint8_t threshold);
std::vector<FuzzyMatch> fuzzy_find_around_candidates(std::span<const char32_t> pattern,
                                                     std::span<const char32_t> text,
                                                     std::span<const FuzzyCandidate> candidates, std::uint8_t k);
std::size_t fuzzy_edit_distance(std::span<const char32_t> pattern, std::span<const char32_t> window);
// The input char position after the input char holding the last matched char.
std::expected<std::uint64_t, FuzzyOffsetError> map_fuzzy_match_end(std::span<const std::uint64_t> char_map,
                                                                   std::uint64_t end);
// Whole-word test of input chars [start, end).
bool fuzzy_match_is_whole_word(const std::optional<FuzzyWordBoundaries>& boundaries, std::span<const char32_t> input,
                               std::uint64_t start, std::uint64_t end);

// What a fuzzy search computes once per text, for all patterns.
struct FuzzySearchText {
  std::vector<char32_t> input;
  std::optional<FuzzyWordBoundaries> boundaries;
  FuzzyText prepared;
};
FuzzySearchText prepare_fuzzy_search_text(std::string_view text, const FuzzyFlags& flags);

// One result in input char positions, end exclusive.
struct FuzzyResult {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t distance = 0;
  friend bool operator==(const FuzzyResult&, const FuzzyResult&) = default;
};
// The fuzzy search of one pattern: scan, verify, map back, whole-word filter.
std::expected<std::vector<FuzzyResult>, FuzzyOffsetError> fuzzy_search_pattern(const FuzzySearchText& text,
                                                                               const FuzzyPattern& pattern,
                                                                               const FuzzyFlags& flags);

}  // namespace vk::search
