// The name-corpus detector: person names found from word lists (first names,
// surnames, titles, particles, non-Western names, CJK surname starters)
// instead of patterns, and the small name-word tests it shares with the
// signature detector.
//
//   auto found = detect_name_corpus(names, text, names.mode, deny_list_findings);
//   if (!found) return std::unexpected(found.error());
//   for (const Finding& f : found->findings) use(f.text, f.score);  // label "person"
//   auto words = split_name_words("Dr. Anna-Lena O'Brien");  // Dr, Anna, Lena, O'Brien
//   bool caps = is_all_caps("MÜLLER");                       // true
//
// Every offset is a UTF-8 byte offset into the text the caller passed, end
// exclusive, on character boundaries. A text that is not valid UTF-8 is read
// with each ill-formed byte as a character that is no word character, so no
// word or name ever contains one; a name that would end at a stray
// continuation byte fails the pass with the span boundary error instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/name_corpus.hpp>

namespace vk::core {

using NameCorpusMode = vk::config::NameCorpusMode;

// ---------------------------------------------------------------- detector

// Declared NameCorpusData; true when the prepared search has name-corpus data.
std::expected<bool, CoreError> gate_name_corpus_detector(const DetectorContext& ctx);
// Reads the full text and the deny-list detector's findings, runs
// detect_name_corpus and records its seven stage events (codes 71 to 77, in
// stage order, input bytes the text length) when a collector is given.
std::expected<DetectorOutput, CoreError> run_name_corpus_detector(const DetectorContext& ctx,
                                                                  const DependencyView& dependencies,
                                                                  DiagnosticsCollector* collector);

// The seven timed stages of one pass, in the order they run.
enum class NameCorpusStage : std::uint8_t {
  Cjk = 0,       // names written in CJK ideographs; count: CJK findings
  Segment = 1,   // split into name words; count: words
  Seed = 2,      // non-Western seed words (supplemental mode); count: seeds
  Classify = 3,  // words into name tokens; count: tokens over all segments
  Chains = 4,    // tokens into scored chains; count: chain findings
  Dedupe = 5,    // overlapping findings removed; count: findings kept
  Filter = 6,    // findings the deny list covers removed; count: findings kept
};
inline constexpr std::size_t kNameCorpusStageCount = 7;

// The diagnostics event of each stage, indexed by NameCorpusStage.
inline constexpr std::array<EventCode, kNameCorpusStageCount> kNameCorpusStageEvents = {
    EventCode::EntityNameCorpusCjk,      EventCode::EntityNameCorpusSegment, EventCode::EntityNameCorpusSeed,
    EventCode::EntityNameCorpusClassify, EventCode::EntityNameCorpusChains,  EventCode::EntityNameCorpusDedupe,
    EventCode::EntityNameCorpusFilter,
};

// A stage's count and its time in whole microseconds of the monotonic clock;
// both 0 for a stage that was skipped.
struct NameCorpusStageStat {
  std::uint64_t count = 0;
  std::uint64_t elapsed_us = 0;
  friend bool operator==(const NameCorpusStageStat&, const NameCorpusStageStat&) = default;
};
using NameCorpusStats = std::array<NameCorpusStageStat, kNameCorpusStageCount>;

struct NameCorpusResult {
  Findings findings;  // label "person", source regex, no detail; ascending start
  NameCorpusStats stats;
};

// Scores of the findings.
inline constexpr double kNameScoreTitled = 0.95;  // a title with a name; CJK names
inline constexpr double kNameScoreStrong = 0.9;   // several name words, or strong non-Western evidence
inline constexpr double kNameScoreMixed = 0.7;    // a name word with a capitalized word or an initial
inline constexpr double kNameScoreWeak = 0.5;     // a lone name word

// The whole pass. `deny_list_findings` are the deny-list detector's findings;
// a "person" finding among them that covers a name drops the name. Fails only
// on a name span off a character boundary or beyond 32 bits, which a text of
// at most 64 MiB never gives.
std::expected<NameCorpusResult, CoreError> detect_name_corpus(const NameCorpusData& data, std::string_view text,
                                                              NameCorpusMode mode,
                                                              std::span<const Finding> deny_list_findings);

// True for the CJK unified ideographs (the BMP blocks, the compatibility
// block and the supplementary-plane extensions B to H).
bool is_cjk_ideograph(char32_t cp) noexcept;

// ---------------------------------------------------------------- name words

// A maximal run of word characters: ASCII letters and digits, Alphabetic or
// Numeric characters, and the apostrophe U+0027 (not U+2019). `text` is the
// input slice [start, end).
struct NameWord {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
};

bool is_name_word_char(char32_t cp) noexcept;
// The words of `text` in text order.
std::vector<NameWord> split_name_words(std::string_view text);
// Some word of `text`, lowercased, is in `organization_terms`.
bool has_word_in_set(const NameCorpusData& data, std::string_view text);
// `pos` is 0, or only White_Space lies between it and the text start or a
// ".", "!" or "?" before it. False off a character boundary or past the text.
bool is_sentence_start(std::string_view text, std::size_t pos) noexcept;
// At least one uppercase letter and no letter that is not uppercase (a
// caseless letter counts as not uppercase); non-letters are ignored.
bool is_all_caps(std::string_view word) noexcept;
// First character uppercased (full mapping), the rest lowercased.
std::string capitalize_word(std::string_view word);
// `non_western_names` holds the word as written or in apostrophe title case
// ("o'neil" probes "O'Neil").
bool corpus_contains_name(const NameCorpusData& data, std::string_view word);
// The same with the word's ascii_name_hash already found.
bool corpus_contains_name(const NameCorpusData& data, std::string_view word, const AsciiNameHash& hash);
// corpus_contains_name(word), or an all-caps word of 3 or more characters,
// not in `excluded_all_caps`, whose capitalized form is a non-Western name.
bool is_non_western_seed(const NameCorpusData& data, std::string_view word);
// The indexes of the words that are non-Western seeds, ascending.
std::vector<std::size_t> find_non_western_seeds(const NameCorpusData& data, std::span<const NameWord> words);

// A seed word opens the window of words [seed - 7, seed + 8), clipped to the
// text's words; overlapping or touching windows are one segment.
inline constexpr std::size_t kSeedWordsBefore = 7;
inline constexpr std::size_t kSeedWordsAfter = 8;

// The segments of the words around the non-Western seeds, with the counts
// of words and seeds: what split_name_words, find_non_western_seeds and the
// windows give, found in one pass over the text that keeps only the last
// seven words besides the segments' own.
struct SeedSegments {
  std::uint64_t word_count = 0;
  std::uint64_t seed_count = 0;
  std::vector<std::vector<NameWord>> segments;  // in text order, each a contiguous run of words
};
SeedSegments find_seed_segments(const NameCorpusData& data, std::string_view text);

// ---------------------------------------------------------------- tokens

// One byte, in this numeric order.
enum class NameTokenKind : std::uint8_t {
  Given = 0,        // a given name
  Surname = 1,      // a family name
  Title = 2,        // a title before a name
  Initial = 3,      // one uppercase letter
  Suffix = 4,       // an honorific written after a name
  Connector = 5,    // a particle or relation connector inside a name
  Capitalized = 6,  // a capitalized word in no list
  Other = 7,        // anything that cannot be part of a name
};

// One classified word, or two for a relation connector ("s/o"): `text` is
// the input slice [start, end).
struct NameToken {
  std::string_view text;
  std::size_t start = 0;
  std::size_t end = 0;
  NameTokenKind kind = NameTokenKind::Other;
  bool non_western = false;   // is, or carries evidence of, a non-Western name
  bool abbreviation = false;  // titles only: listed in `title_abbreviations`
};

// The shape of the last line examined, so that the all-caps rule looks at
// each line once. One cache serves one pass over one text; empty at the start.
struct LineShapeCache {
  std::size_t start = 0;
  std::size_t end = 0;  // start == end: empty
  bool mostly_upper = false;
  bool short_line = false;
};

struct LineShape {
  bool mostly_upper = false;  // 3 or more letters, at least 90 % uppercase
  bool short_line = false;    // 1 to 6 words and no ASCII digit
};

// The shape of the line (between "\n" characters) that holds `pos`.
LineShape line_shape(LineShapeCache& cache, std::string_view text, std::size_t pos);

// One token per word of `words` (a contiguous run of split_name_words(text)),
// except that a relation connector takes two.
std::vector<NameToken> classify_name_tokens(const NameCorpusData& data, std::string_view text,
                                            std::span<const NameWord> words, LineShapeCache& cache);

// has_word_in_set of the text from the first token's start to the last
// one's end, for neighbouring tokens of one classify_name_tokens run: the
// words of that text are the tokens' own (the gaps between them hold none),
// so each token is looked up by itself and no gap is read.
bool tokens_have_word_in_set(const NameCorpusData& data, std::span<const NameToken> tokens);

// ---------------------------------------------------------------- chains

// Joins neighbouring tokens of one segment into chains of at most five,
// scores them and returns the accepted ones as "person" findings, in the
// order of their first tokens.
std::expected<Findings, CoreError> find_name_chains(const NameCorpusData& data, std::string_view text,
                                                    std::span<const NameToken> tokens, NameCorpusMode mode);

}  // namespace vk::core
