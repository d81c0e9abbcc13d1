// Search engines: one prepared searcher over one pattern list, and the search
// that maps a library's results to the engine's pattern numbering.
//
// Offsets are UTF-8 byte offsets into the searched text, end exclusive. Every
// EngineMatch returned satisfies start <= end <= text length, both on
// character boundaries; the matched text is the searched text between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vk/search/engine_error.hpp>
#include <vk/search/fuzzy.hpp>
#include <vk/search/literal.hpp>
#include <vk/search/regex_engine.hpp>

namespace vk::search {

// Per-pattern label of an engine's own numbering; may be shorter than values.
using PatternLabels = std::vector<std::optional<std::string>>;

struct LiteralEngine {
  std::vector<std::uint32_t> values;  // entry i: the pattern number reported for library pattern i
  PatternLabels labels;
  LiteralMatcher matcher;
  bool identity = false;     // report the matcher's own value; values and labels unused
  bool overlap_all = false;  // keep every match, overlapping ones included
};

// One part of a split literal engine: value v of the part's matcher is
// reported as first_index + v.
struct LiteralPart {
  LiteralMatcher matcher;
  std::uint32_t first_index = 0;
};

struct SplitLiteralEngine {
  std::vector<LiteralPart> parts;
  bool overlap_all = false;
};

struct FuzzyEngine {
  std::vector<FuzzyPattern> patterns;  // library pattern i is entry i
  std::vector<std::uint32_t> values;
  PatternLabels labels;
  FuzzyFlags flags;
};

// RegexEngine (vk/search/regex_engine.hpp): a regex set, compiled with the
// engine or lazily on first need, with its prefilters.

// The engine kinds, in this order. Code dispatches with std::visit, never on
// the alternative's index. Move-only: matchers and regex sets are not copied.
using SearchEngine = std::variant<LiteralEngine, SplitLiteralEngine, RegexEngine, FuzzyEngine>;

EngineKind engine_kind(const SearchEngine& engine) noexcept;

// One match, 32 bytes (a large text gives hundreds of thousands). The
// matched text is not copied: the offsets into the searched text give it.
// The label points into the engine's own labels, so a match that carries one
// must not outlive its engine, nor its engine's labels change.
struct EngineMatch {
  const std::string* label = nullptr;    // the pattern's label, when it has one
  std::optional<std::uint32_t> distance; // fuzzy engines: the edit distance
  std::uint32_t pattern = 0;             // the pattern number
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // Labels compare by their text, not by where they are kept.
  friend bool operator==(const EngineMatch& a, const EngineMatch& b) noexcept {
    const bool same_label = a.label == nullptr || b.label == nullptr ? a.label == b.label : *a.label == *b.label;
    return same_label && a.distance == b.distance && a.pattern == b.pattern && a.start == b.start && a.end == b.end;
  }
};
static_assert(sizeof(EngineMatch) <= 32);
using EngineMatches = std::vector<EngineMatch>;

// The text of match `m`, which must be a match of a search over `text`.
inline std::string_view match_text(std::string_view text, const EngineMatch& m) noexcept {
  return {text.data() + m.start, std::size_t{m.end} - m.start};
}

// What a search fills in: every field, or the numbers alone (pattern, start,
// end, distance) with `label` left null, for callers that read nothing else.
// The two differ only by the label pointer now.
enum class MatchFields : std::uint8_t { All, Numbers };

// How a packed library index becomes a pattern number.
struct OffsetNumbering {  // index + offset, saturating; no labels
  std::uint32_t offset = 0;
};
struct IdentityNumbering {};  // the index itself; no labels
struct TableNumbering {       // entry of `values`, with its label
  std::span<const std::uint32_t> values;
  const PatternLabels* labels = nullptr;
};
using PatternNumbering = std::variant<OffsetNumbering, IdentityNumbering, TableNumbering>;

// Runs one engine over one text. The engine is only read, except that a
// regex engine's lazy set is compiled on first need (safe from many threads).
// `facts`: the text's, for a regex engine's set searches (see
// regex_engine_find); a case-folding literal engine reads the text's fold
// from them. `answer`: a regex engine's literal prefilter answered ahead
// for this text (see SharedPrefilters); not read for other engines.
std::expected<EngineMatches, SearchEngineError> search_engine(const SearchEngine& engine, std::string_view text,
                                                              MatchFields fields = MatchFields::All,
                                                              const vk::regex_set::TextFacts* facts = nullptr,
                                                              const PrefilterAnswer* answer = nullptr);

// Converts packed (index, start, end) triples into engine matches.
std::expected<EngineMatches, SearchEngineError> to_engine_matches(EngineKind kind, std::string_view text,
                                                                  std::span<const std::uint32_t> packed,
                                                                  const PatternNumbering& numbering,
                                                                  MatchFields fields = MatchFields::All);

// Leftmost-longest reduction in place: order by start, longer first, lower
// pattern first; drop matches starting before the last kept end. Several
// empty matches at one position all survive.
void sort_engine_matches(EngineMatches& matches);
// The same order and selection into a new list, keeping at most one match per start.
EngineMatches select_longest_matches(const EngineMatches& matches);
// Sorts by start, keeping equal starts in their order.
void stable_sort_by_start(EngineMatches& matches);

// Search of one part of a split literal engine (all matches, offset numbering).
// `fold`: the text's, shared by the parts (see literal_find).
std::expected<EngineMatches, SearchEngineError> search_literal_part(const LiteralPart& part, std::string_view text,
                                                                   MatchFields fields = MatchFields::All,
                                                                   const TextFold* fold = nullptr);
// The parts one after another, matches concatenated in part order.
std::expected<EngineMatches, SearchEngineError> search_literal_parts(std::span<const LiteralPart> parts,
                                                                     std::string_view text,
                                                                     MatchFields fields = MatchFields::All,
                                                                     const TextFold* fold = nullptr);

// Texts of this many bytes or more may be searched on worker threads.
inline constexpr std::size_t kParallelTextBytes = 32768;
inline constexpr std::size_t kMaxSearchWorkers = 4;

// Online processors, or nullopt when they cannot be read.
std::optional<unsigned> online_processors() noexcept;
// Runs of consecutive parts [first, last) for the chunk workers of a split
// literal search; empty when it runs sequentially.
struct PartChunk {
  std::size_t first = 0;
  std::size_t last = 0;
  friend bool operator==(const PartChunk&, const PartChunk&) = default;
};
std::vector<PartChunk> plan_part_chunks(std::size_t part_count, std::size_t text_bytes,
                                        std::optional<unsigned> processors);

}  // namespace vk::search
