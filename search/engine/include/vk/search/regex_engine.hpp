// The regex alternative of the engine layer's SearchEngine: one regex set
// (compiled with the engine, or compiled lazily on first need) over a pattern
// list, with the prefilters that let a search skip the set, the windowed
// search around prefilter hits, and the regex side of the artifact cursors.
// Every failure is the engine layer's SearchEngineError.
//
//   RegexArtifactCursor cursor;  // Build mode: no artifacts
//   auto engine = build_regex_engine({{"\\d{4}", 7}}, RegexOptions{}, std::nullopt, ArtifactPolicy::Include,
//                                    direct_literal_prefilter_builder(), cursor);
//   auto packed = regex_engine_search(*engine, "in 2024");  // {0, 3, 7}: set pattern, start, end
//   // engine->values[0] == 7 is the number the engine layer reports for set pattern 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vk/search/engine_error.hpp"
#include "vk/search/literal.hpp"
#include "vk/search/regex_set.hpp"

namespace vk::search {

using vk::regex_set::CompiledRegexSet;

// ---------------------------------------------------------------- prefilters

// A test that every text holding a match of the engine passes.
struct SingleLiteralPrefilter {  // the needle occurs as a byte substring
  std::string needle;
};
struct NeedleListPrefilter {  // one to four needles, together at most 128 bytes
  std::vector<std::string> needles;
  bool case_insensitive = false;
};
struct MatcherPrefilter {  // literal matcher over the needles; can report positions
  LiteralMatcher matcher;
  // The needles the matcher was built from (distinct, none empty) and its
  // case mode, so that a walk over several engines' needles can answer for
  // it (see SharedPrefilters).
  std::vector<std::string> needles;
  bool case_insensitive = false;
};
using RegexPrefilter = std::variant<SingleLiteralPrefilter, NeedleListPrefilter, MatcherPrefilter>;

// Needle lists hold at most this many needles of together this many bytes.
inline constexpr std::size_t kMaxListNeedles = 4;
inline constexpr std::size_t kMaxListNeedleBytes = 128;

// Builds the literal matcher of a prefilter (normalize = case_insensitive,
// whole words off, Unicode word characters). The engine layer passes its
// literal artifact path, which obeys its literal cursor.
using LiteralPrefilterBuilder = std::function<std::expected<LiteralMatcher, SearchEngineError>(
    std::vector<std::string> needles, bool case_insensitive)>;
// Builds the matcher directly (no artifacts).
LiteralPrefilterBuilder direct_literal_prefilter_builder();

// Drops empty and repeated needles and chooses the prefilter form.
std::expected<RegexPrefilter, SearchEngineError> build_prefilter(std::vector<std::string> needles,
                                                                 bool case_insensitive, bool needs_positions,
                                                                 const LiteralPrefilterBuilder& literal_builder);

// `fold`: the text's, shared by the searches of it (TextFacts::fold), read
// by a case-folding literal matcher instead of folding the text again.
std::expected<bool, SearchEngineError> prefilter_is_match(const RegexPrefilter& prefilter, std::string_view text,
                                                          const TextFold* fold = nullptr);

// A literal prefilter's answer for one text, found before the engine's
// search by a walk shared with other engines (see SharedPrefilters).
struct PrefilterAnswer {
  bool admits = false;  // some needle occurs
  // Windowed engines: every occurrence as (start, end), in the order the
  // engine's own matcher reports them (by end, then longer first). Empty for
  // an engine without windows, which needs only `admits`.
  std::vector<std::pair<std::size_t, std::size_t>> hits;
};

// ---------------------------------------------------------------- build

enum class ArtifactMode : std::uint8_t {
  Build = 0,    // build from the patterns; no artifacts
  Collect = 1,  // build and append each slot's artifact to the output list
  Load = 2,     // take each slot's artifact from the supplied list
};

enum class ArtifactPolicy : std::uint8_t { Include = 0, Omit = 1 };

// The regex side of an engine build's artifacts. Entries are prepared regex
// containers, or empty for an omitted slot (collect) / a slot to build from
// its patterns (load). In load mode `next` only grows.
struct RegexArtifactCursor {
  ArtifactMode mode = ArtifactMode::Build;
  std::vector<std::string>* collected = nullptr;  // Collect: the caller's output list
  std::span<const std::string> supplied;          // Load
  std::uint64_t next = 0;                         // Load: index of the next entry
};

// One pattern of an engine list.
struct RegexEnginePattern {
  std::string text;
  std::uint32_t value = 0;            // reported by every match of the pattern
  std::optional<std::string> label;   // reported with every match
  std::uint32_t measure = 0;          // measure_regex_pattern
  std::uint32_t cost = 0;             // screen_regex_pattern (0 when not screened)
};

struct RegexOptions {
  bool whole_words = false;
  bool unicode_word_boundaries = true;
  ArtifactPolicy artifact_policy = ArtifactPolicy::Include;  // the family's policy
  bool case_insensitive = false;  // default case-insensitivity of prefilters
};

// The options of a single pattern configured with options.
struct RegexPatternOptions {
  std::optional<std::uint32_t> prefilter_window_bytes;
  std::vector<std::string> prefilter_literals;
  std::optional<bool> prefilter_case_insensitive;
  std::optional<std::string> prefilter_regex;
  bool lazy = false;
  std::optional<ArtifactPolicy> artifact_policy;  // absent: the family's policy
};

// Compiles `texts` into a set through the cursor (the one place its mode is
// obeyed for a compiled set).
std::expected<std::shared_ptr<const CompiledRegexSet>, SearchEngineError> build_regex_set_with_cursor(
    std::vector<std::string> texts, bool whole_words, bool unicode_word_boundaries, RegexArtifactCursor& cursor,
    bool include);

// A regex engine. Immutable after the build except for the lazy set's
// one-time cell, which the first successful get_or_build_regex_set fills and
// nothing empties; concurrent first use is safe (the first store wins).
class RegexEngine {
 public:
  // Present: the set runs only in windows of this many bytes around prefilter hits.
  std::optional<std::uint32_t> prefilter_window_bytes;
  std::vector<std::uint32_t> values;
  std::vector<std::optional<std::string>> labels;
  bool whole_words = false;
  bool unicode_word_boundaries = true;
  std::optional<RegexPrefilter> prefilter;
  std::shared_ptr<const CompiledRegexSet> prefilter_regex;
  std::uint64_t weight = 0;
  // Windows are in use and some pattern has look-around.
  bool has_lookaround = false;
  // Whether the engine's screen is built (has_lookaround engines whose
  // patterns can be read without their look-arounds and word assertions).
  bool has_window_screen() const noexcept { return screen_ != nullptr; }
  // Whether the screen still runs: it gives up after a few consecutive calls
  // in which it did not clear.
  bool window_screen_active() const noexcept;

  // The lazy slot: pattern texts and optional prepared container bytes.
  bool lazy() const noexcept { return lazy_ != nullptr; }
  // Lazy and not compiled yet.
  bool pending() const noexcept;
  const std::vector<std::string>& lazy_texts() const;
  const std::optional<std::string>& lazy_artifact() const;

  // The set's seat at a shared screen (share_regex_screens), if any.
  const std::optional<vk::regex_set::ScreenSeat>& screen_seat() const noexcept { return screen_seat_; }

  RegexEngine() = default;
  RegexEngine(RegexEngine&&) noexcept = default;
  RegexEngine& operator=(RegexEngine&&) noexcept = default;

 private:
  friend std::expected<RegexEngine, SearchEngineError> build_regex_engine(
      std::vector<RegexEnginePattern>, const RegexOptions&, std::optional<RegexPatternOptions>, ArtifactPolicy,
      const LiteralPrefilterBuilder&, RegexArtifactCursor&);
  friend std::expected<const CompiledRegexSet*, SearchEngineError> get_or_build_regex_set(const RegexEngine&);

  friend std::expected<PackedSearchResult, SearchEngineError> regex_engine_find(const RegexEngine&,
                                                                              std::string_view,
                                                                              const vk::regex_set::TextFacts*,
                                                                              const PrefilterAnswer*);

  friend void share_regex_screens(std::span<RegexEngine* const> engines);

  struct LazySet;
  struct WindowScreen;
  std::shared_ptr<const CompiledRegexSet> compiled_;
  // The set's seat at a screen it shares with other engines' sets
  // (share_regex_screens); absent: the set searches the text on its own.
  std::optional<vk::regex_set::ScreenSeat> screen_seat_;
  std::shared_ptr<LazySet> lazy_;
  // The patterns with their look-arounds and every assertion but the text
  // edges and line ends (word boundaries, \Z) dropped,
  // compiled on first use and searched in each window in place: a window
  // where they find nothing holds no match of the set.
  std::shared_ptr<WindowScreen> screen_;
};

// Seats the compiled sets of engines that search every text whole (no
// prefilter, no lazy set) at shared screens (vk::regex_set::share_screens):
// for engines built together that search the same texts. Call before the
// engines are shared between threads.
void share_regex_screens(std::span<RegexEngine* const> engines);

// Builds the engine of one pattern list. A list with `pattern_options` holds
// exactly one pattern. Cursor use in order: literal prefilter (through
// `literal_builder`), prefilter regex, the pattern set.
std::expected<RegexEngine, SearchEngineError> build_regex_engine(std::vector<RegexEnginePattern> patterns,
                                                                 const RegexOptions& options,
                                                                 std::optional<RegexPatternOptions> pattern_options,
                                                                 ArtifactPolicy list_policy,
                                                                 const LiteralPrefilterBuilder& literal_builder,
                                                                 RegexArtifactCursor& regex_cursor);

// ---------------------------------------------------------------- search

// The engine's compiled set, compiling (or loading) a lazy one on first need.
// A failure leaves the cell empty, so a later call tries again.
std::expected<const CompiledRegexSet*, SearchEngineError> get_or_build_regex_set(const RegexEngine& engine);

// Every match of the engine as packed (library pattern index, start, end).
// `facts`: the text's (vk::regex_set::TextFacts::of), when the caller has
// them, so that the set searches need not find them again and a
// case-folding prefilter reads the text's fold from them. `answer`: the
// engine's literal prefilter answered ahead for this text, used instead of
// running the prefilter here.
std::expected<PackedSearchResult, SearchEngineError> regex_engine_find(const RegexEngine& engine,
                                                                       std::string_view text,
                                                                       const vk::regex_set::TextFacts* facts = nullptr,
                                                                       const PrefilterAnswer* answer = nullptr);

// The whole regex path of an engine search: the prefilter, the prefilter
// regex, then regex_engine_find. An empty result when a prefilter rejects
// the text (the lazy set is then left alone). `answer` as for
// regex_engine_find.
std::expected<PackedSearchResult, SearchEngineError> regex_engine_search(const RegexEngine& engine,
                                                                         std::string_view text,
                                                                         const vk::regex_set::TextFacts* facts = nullptr,
                                                                         const PrefilterAnswer* answer = nullptr);

// A window (start, end) of the windowed search, on character boundaries.
struct SearchWindow {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const SearchWindow&, const SearchWindow&) = default;
};
// Windows of `width` bytes around the hits, merged when they overlap or touch.
std::vector<SearchWindow> build_windows(std::span<const std::pair<std::size_t, std::size_t>> hits,
                                        std::string_view text, std::uint64_t width);
// The set over the whole text, keeping the matches inside a window.
std::expected<PackedSearchResult, SearchEngineError> find_regex_in_windows(const CompiledRegexSet& set,
                                                                           std::string_view text,
                                                                           std::span<const SearchWindow> windows,
                                                                           const vk::regex_set::TextFacts* facts = nullptr);
// Triples sorted by pattern, start, end, exact repeats removed.
PackedSearchResult sort_unique_triples(std::span<const std::uint32_t> triples);

}  // namespace vk::search
