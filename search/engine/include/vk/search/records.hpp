// Engine search with timed records, for runs that collect diagnostics.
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

namespace vk::search {

enum class RecordEngineKind : std::uint8_t {
  Literal = 0,
  SplitLiteralPart = 1,
  Regex = 2,
  Fuzzy = 3,
};

// One searched engine, or one part of a split literal engine.
struct EngineSearchRecord {
  std::optional<std::uint64_t> part_index;     // split literal parts only
  std::optional<std::uint32_t> first_pattern;  // pattern number of the first pattern
  std::optional<std::uint32_t> last_pattern;   // pattern number of the last pattern
  std::uint64_t engine_index = 0;
  std::uint64_t pattern_count = 0;
  std::uint64_t match_count = 0;
  std::uint64_t elapsed_us = 0;  // monotonic, saturating; 0 when the clock ran backwards
  RecordEngineKind engine_kind = RecordEngineKind::Literal;
  friend bool operator==(const EngineSearchRecord&, const EngineSearchRecord&) = default;
};
using EngineSearchRecords = std::vector<EngineSearchRecord>;
using RecordedMatches = std::pair<EngineMatches, EngineSearchRecords>;

// `facts`: the text's, for the regex engines' set searches (see search_engine).
std::expected<RecordedMatches, SearchEngineError> search_engines_with_records(std::span<const SearchEngine> engines,
                                                                               std::string_view text,
                                                                               const vk::regex_set::TextFacts* facts = nullptr);
std::expected<RecordedMatches, SearchEngineError> search_engine_with_records(const SearchEngine& engine,
                                                                              std::string_view text,
                                                                              std::uint64_t engine_index,
                                                                              const vk::regex_set::TextFacts* facts = nullptr);
std::expected<RecordedMatches, SearchEngineError> search_literal_parts_with_records(
    std::span<const LiteralPart> parts, std::string_view text, std::uint64_t engine_index,
    std::uint64_t first_part_index, const TextFold* fold = nullptr);

// Records bin worker: every engine of the bin with its index.
std::vector<std::pair<std::size_t, std::expected<RecordedMatches, SearchEngineError>>> search_engine_bin_with_records(
    std::span<const SearchEngine> engines, std::span<const std::size_t> bin, std::string_view text,
    const vk::regex_set::TextFacts* facts = nullptr);

// The record's pattern fields of a non-split engine or of one part.
EngineSearchRecord describe_engine(const SearchEngine& engine, std::uint64_t engine_index);
EngineSearchRecord describe_part(const LiteralPart& part, std::uint64_t engine_index, std::uint64_t part_index);

}  // namespace vk::search
