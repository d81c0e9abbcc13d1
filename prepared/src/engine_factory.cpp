// The engine factory: pattern lists split by engine kind, and the engines of
// one list.
#include <vk/prepared/engine_factory.hpp>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <utility>

#include <vk/core/diagnostics.hpp>
#include <vk/search/fuzzy.hpp>
#include <vk/search/regex_screen.hpp>
#include <vk/text/saturating.hpp>

namespace vk::prepared {

namespace vs = vk::search;
namespace rs = vk::regex_set;

namespace {

// Splits a mixed pattern list by engine kind, then turns one such list into search engines.
// partition_patterns_by_engine keeps the input position of the patterns it moves, and
// list_build_options picks the settings for one kind. build_list_engines sorts a list into buckets
// and hands them to the build helpers, which append their engines through one ListBuilder. The
// helpers share two artifact cursors that move on as engines are built, so the order of building
// decides which artifact belongs to which engine. Pattern texts are moved out of the list on the
// way, so a list can be built once.
constexpr std::uint64_t kU32Limit = std::uint64_t{1} << 32;
// Counted in code points after the text is prepared, not in bytes. It also bounds the distance,
// which must be smaller than the pattern length and is stored in one byte.
constexpr std::size_t kMaxFuzzyChars = 64;
constexpr std::uint32_t kHeavyCost = 7;          // a cost of this much gets an engine of its own
constexpr std::size_t kMaxChunkPatterns = 16;    // light patterns per shared engine

}  // namespace

// ---------------------------------------------------------------- partition

std::expected<EngineLists, CoreError> partition_patterns_by_engine(CoreSearchPatterns patterns) {
  // In each list, patterns[k] and indexes[k] belong together: the pattern stood at input position
  // indexes[k]. For the input regex, literal, regex the regex list gets indexes 0 and 2 and the
  // literal list gets 1.
  EngineLists lists;
  // Each list is sized once: a dictionary of hundreds of thousands of
  // patterns would otherwise be moved again at every growth of its list.
  std::size_t literals = 0;
  std::size_t regexes = 0;
  for (const CoreSearchPattern& p : patterns) {
    literals += std::holds_alternative<CoreSearchPattern::Literal>(p.value) ||
                std::holds_alternative<CoreSearchPattern::LiteralWithOptions>(p.value);
    regexes += std::holds_alternative<CoreSearchPattern::Regex>(p.value) ||
               std::holds_alternative<CoreSearchPattern::RegexWithOptions>(p.value);
  }
  // Whatever is neither literal nor regex counts as fuzzy, matching the final else branch of the
  // visit below.
  const std::size_t fuzzy = patterns.size() - literals - regexes;
  const std::pair<EngineList*, std::size_t> sizes[] = {
      {&lists.literal, literals}, {&lists.regex, regexes}, {&lists.fuzzy, fuzzy}};
  for (const auto& [list, n] : sizes) {
    list->patterns.reserve(n);
    list->indexes.reserve(n);
  }
  std::uint64_t i = 0;
  for (CoreSearchPattern& p : patterns) {
    // Positions are stored in 32 bits, so the check comes before the cast. Position 4294967295
    // still passes, and the next one ends the split with an error instead of wrapping to 0.
    if (i >= kU32Limit) return std::unexpected(CoreError::pattern_index_exceeds_u32(kU32Limit));
    const auto index = static_cast<std::uint32_t>(i++);
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          EngineList* list = nullptr;
          if constexpr (std::is_same_v<T, CoreSearchPattern::Literal> ||
                        std::is_same_v<T, CoreSearchPattern::LiteralWithOptions>) {
            list = &lists.literal;
            // The alternative is kept as it is, because build_list_engines takes its identity path
            // just when the whole list consists of plain Literal values.
            list->patterns.emplace_back(std::move(v));
          } else if constexpr (std::is_same_v<T, CoreSearchPattern::Regex>) {
            list = &lists.regex;
            // A plain regex is stored as one with options, the other fields left at their
            // defaults, so the build code has a single regex alternative to look for.
            list->patterns.emplace_back(CoreSearchPattern::RegexWithOptions{.pattern = std::move(v.pattern)});
          } else if constexpr (std::is_same_v<T, CoreSearchPattern::RegexWithOptions>) {
            list = &lists.regex;
            list->patterns.emplace_back(std::move(v));
          } else {
            list = &lists.fuzzy;
            list->patterns.emplace_back(std::move(v));
          }
          list->indexes.push_back(index);
        },
        p.value);
  }
  return lists;
}

// Fields a case does not set keep the defaults of EngineBuildOptions. So case_insensitive is set
// for literal and fuzzy lists, while regex lists leave it alone.
EngineBuildOptions list_build_options(const CoreSearchOptions& family, ListKind kind) {
  EngineBuildOptions o;
  // Compared with a pattern's measure in build_list_engines: 50 still counts as light, 51 gets an
  // engine of its own.
  o.regex_measure_limit = 50;
  o.unicode_words = true;
  switch (kind) {
    case ListKind::Literal:
      o.whole_words = family.literal_whole_words;
      o.case_insensitive = family.literal_case_insensitive;
      // Not a choice of the caller for literals, unlike for regexes. It ends up in order_by_start,
      // with which run_prepared_search keeps overlapping matches and merely sorts them by start.
      o.overlap_all = true;
      // Permits the path without a value table, where a pattern's place in the list is its value.
      // Option-carrying literals in the list still rule it out.
      o.identity_literals = true;
      break;
    case ListKind::Regex:
      o.whole_words = family.regex_whole_words;
      o.regex_omit_artifacts = family.regex_artifact_policy == ArtifactPolicy::Omit;
      o.overlap_all = family.regex_overlap_all;
      break;
    case ListKind::Fuzzy:
      o.whole_words = family.fuzzy_whole_words;
      o.normalize_diacritics = family.fuzzy_normalize_diacritics;
      o.case_insensitive = family.fuzzy_case_insensitive;
      break;
  }
  return o;
}

// ---------------------------------------------------------------- list build

namespace {

using Clock = vk::core::MonotonicClock;

// The artifact entries one engine build produced or took.
struct CursorMark {
  std::uint64_t literal = 0;
  std::uint64_t regex = 0;
};

// Gives a position that can be compared before and after a build: the number of artifacts gathered
// so far when collecting, otherwise the index of the next one to take. Collecting without a target
// vector reads as 0.
std::uint64_t cursor_position(const LiteralArtifactCursor& c) noexcept {
  if (c.mode == ArtifactMode::Collect) return c.collected ? c.collected->size() : 0;
  return c.next;
}
std::uint64_t cursor_position(const vs::RegexArtifactCursor& c) noexcept {
  if (c.mode == ArtifactMode::Collect) return c.collected ? c.collected->size() : 0;
  return c.next;
}

// Sums the sizes of the entries in the half-open range from..to, so equal positions give 0.
// Indexes beyond the vector are skipped, and a mode other than Collect or Load adds nothing.
std::uint64_t literal_bytes(const LiteralArtifactCursor& c, std::uint64_t from, std::uint64_t to) {
  std::uint64_t total = 0;
  for (std::uint64_t i = from; i < to; ++i) {
    if (c.mode == ArtifactMode::Collect && c.collected && i < c.collected->size())
      total = vk::text::saturating_add(total, (*c.collected)[i].bytes.size());
    else if (c.mode == ArtifactMode::Load && i < c.supplied.size())
      total = vk::text::saturating_add(total, c.supplied[i].bytes.size());
  }
  return total;
}
// The same walk as literal_bytes, except that a regex entry is itself the byte sequence and has no
// bytes member.
std::uint64_t regex_bytes(const vs::RegexArtifactCursor& c, std::uint64_t from, std::uint64_t to) {
  std::uint64_t total = 0;
  for (std::uint64_t i = from; i < to; ++i) {
    if (c.mode == ArtifactMode::Collect && c.collected && i < c.collected->size())
      total = vk::text::saturating_add(total, (*c.collected)[i].size());
    else if (c.mode == ArtifactMode::Load && i < c.supplied.size())
      total = vk::text::saturating_add(total, c.supplied[i].size());
  }
  return total;
}

// Builds the engines of one list in order, appending each engine and, when
// asked, its measurement.
class ListBuilder {
 public:
  // Options and cursors are held by reference, so they must outlive the builder. The cursors are
  // the caller's own and stay advanced after the builder is gone.
  ListBuilder(const EngineBuildOptions& options, LiteralArtifactCursor& literal_cursor,
              vs::RegexArtifactCursor& regex_cursor, bool measure)
      : options_(options), literal_cursor_(literal_cursor), regex_cursor_(regex_cursor), measure_(measure) {}

  // Runs `build` (returning a SearchEngine or an error) and records it.
  template <class Build>
  std::expected<void, SearchEngineError> add(Build&& build, std::optional<std::uint32_t> first_pattern,
                                             std::uint64_t pattern_count, SearchKind kind) {
    const Clock::time_point started = Clock::now();
    // Must be read before build() runs, since the build moves the cursors. The difference to the
    // later reading is what this one engine used: positions 3 and then 5 mean two artifacts,
    // entries 3 and 4.
    const CursorMark before{cursor_position(literal_cursor_), cursor_position(regex_cursor_)};
    std::expected<vs::SearchEngine, SearchEngineError> engine = build();
    // A failed build leaves no engine and no measurement behind, but the cursors may already have
    // moved. The helpers pass the error up and the list build ends there.
    if (!engine) return std::unexpected(std::move(engine.error()));
    if (measure_) {
      const CursorMark after{cursor_position(literal_cursor_), cursor_position(regex_cursor_)};
      EngineMeasurement m;
      // Equals the index the new engine is about to get, which holds because the measurement is
      // taken before the engine is appended.
      m.engine_index = out_.engines.size();
      m.first_pattern = first_pattern;
      m.pattern_count = pattern_count;
      m.elapsed_us = vk::core::elapsed_us_since(started);
      m.literal_artifact_count = after.literal - before.literal;
      m.literal_artifact_bytes = literal_bytes(literal_cursor_, before.literal, after.literal);
      m.regex_artifact_count = after.regex - before.regex;
      m.regex_artifact_bytes = regex_bytes(regex_cursor_, before.regex, after.regex);
      m.kind = kind;
      out_.measurements.push_back(m);
    }
    out_.engines.push_back(std::move(*engine));
    return {};
  }

  LiteralOptions literal_options(bool case_insensitive, bool whole_words) const {
    return {case_insensitive, whole_words, options_.unicode_words};
  }

  vs::RegexOptions regex_options() const {
    vs::RegexOptions o;
    o.whole_words = options_.whole_words;
    o.unicode_word_boundaries = options_.unicode_words;
    o.artifact_policy = options_.regex_omit_artifacts ? vs::ArtifactPolicy::Omit : vs::ArtifactPolicy::Include;
    o.case_insensitive = options_.case_insensitive;
    return o;
  }

  // Regex prefilters take their literal matchers through the literal cursor.
  vs::LiteralPrefilterBuilder prefilter_builder() {
    // The returned function captures this builder and must not be called after it is gone. Because
    // it draws on the shared literal cursor, prefilter matchers show up in the literal counts of
    // the regex engine being measured.
    return [this](std::vector<std::string> needles,
                  bool case_insensitive) -> std::expected<vs::LiteralMatcher, SearchEngineError> {
      return build_literal_artifact(std::move(needles), {case_insensitive, false, true}, false, literal_cursor_);
    };
  }

  EngineListOutput& output() noexcept { return out_; }
  const EngineBuildOptions& options() const noexcept { return options_; }
  LiteralArtifactCursor& literal_cursor() noexcept { return literal_cursor_; }
  vs::RegexArtifactCursor& regex_cursor() noexcept { return regex_cursor_; }

 private:
  const EngineBuildOptions& options_;
  LiteralArtifactCursor& literal_cursor_;
  vs::RegexArtifactCursor& regex_cursor_;
  bool measure_;
  EngineListOutput out_;
};

// Moves the prefilter literals and prefilter regex out of the pattern but leaves its text, which
// engine_pattern takes. The two touch different fields and may run in either order, though each
// just once per pattern.
vs::RegexPatternOptions pattern_options_of(CoreSearchPattern::RegexWithOptions& p) {
  vs::RegexPatternOptions po;
  po.prefilter_window_bytes = p.prefilter_window_bytes;
  po.prefilter_literals = std::move(p.prefilter_any);
  po.prefilter_case_insensitive = p.prefilter_case_insensitive;
  po.prefilter_regex = std::move(p.prefilter_regex);
  po.lazy = p.lazy;
  // With no policy on the pattern, the field keeps its default instead of being forced to one of
  // the two values.
  if (p.prepared_artifact_policy)
    po.artifact_policy =
        *p.prepared_artifact_policy == ArtifactPolicy::Omit ? vs::ArtifactPolicy::Omit : vs::ArtifactPolicy::Include;
  return po;
}

// One pattern of the general path with its pattern value.
struct Numbered {
  // Points into the list owned by build_list_engines, so that vector must not grow or shrink while
  // buckets exist. The value is the pattern's index in that list; measure and cost stay 0 for
  // patterns that are not regexes.
  ListPattern* pattern;
  std::uint32_t value;
  std::uint32_t measure = 0;
  std::uint32_t cost = 0;
};

// Expects a list of nothing but plain literals; std::get throws on another alternative. An empty
// list is accepted and still yields one engine, with a pattern count of 0 and no first pattern.
std::expected<void, SearchEngineError> build_identity_literals(ListBuilder& b, std::vector<ListPattern>& list) {
  const EngineBuildOptions& o = b.options();
  std::vector<std::string> texts;
  texts.reserve(list.size());
  for (ListPattern& p : list) texts.push_back(std::move(std::get<CoreSearchPattern::Literal>(p).pattern));
  const LiteralOptions lo = b.literal_options(o.case_insensitive, o.whole_words);
  // Taken now because the build lambdas move the texts away.
  const std::uint64_t count = texts.size();
  const std::optional<std::uint32_t> first = count > 0 ? std::optional<std::uint32_t>(0) : std::nullopt;

  if (o.unicode_words && o.whole_words && texts.size() >= kLiteralPartPatterns) {
    return b.add(
        [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
          vs::SplitLiteralEngine split;
          split.overlap_all = o.overlap_all;
          std::vector<std::vector<std::string>> parts;
          // Cuts the texts into consecutive parts of kLiteralPartPatterns, the last one possibly
          // shorter. With P for that size, 2P + 1 texts give parts of P, P and 1 patterns.
          for (std::size_t from = 0; from < texts.size(); from += kLiteralPartPatterns) {
            const std::size_t to = std::min(texts.size(), from + kLiteralPartPatterns);
            parts.emplace_back(std::make_move_iterator(texts.begin() + from), std::make_move_iterator(texts.begin() + to));
          }
          std::vector<std::optional<vs::LiteralMatcher>> matchers(parts.size());
          // A call touches just parts[i] and matchers[i] and takes its cursor as an argument, so
          // the result for a part does not depend on the order in which parts are made.
          const auto make_part = [&](std::size_t i, LiteralArtifactCursor& cursor) -> std::expected<void, SearchEngineError> {
            auto matcher = build_literal_artifact(std::move(parts[i]), lo, true, cursor);
            if (!matcher) return std::unexpected(std::move(matcher.error()));
            matchers[i].emplace(std::move(*matcher));
            return {};
          };
          if (b.literal_cursor().mode == ArtifactMode::Load) {
            if (auto r = restore_literal_parts(b.literal_cursor(), parts.size(), make_part); !r) return std::unexpected(std::move(r.error()));
          } else {
            // Outside loading, parts are made in list order through the shared cursor, so
            // collected artifacts follow the order of the parts.
            for (std::size_t i = 0; i < parts.size(); ++i)
              if (auto r = make_part(i, b.literal_cursor()); !r) return std::unexpected(std::move(r.error()));
          }
          for (std::size_t i = 0; i < parts.size(); ++i) {
            // The list index of the part's first pattern, which turns a number local to the part
            // into a list value: local 4 in the part starting at P is pattern P + 4. The product
            // is formed in 64 bits so that the range check sees it before the cast.
            const std::uint64_t from = std::uint64_t{i} * kLiteralPartPatterns;
            if (from >= kU32Limit) return std::unexpected(SearchEngineError::pattern_index_out_of_range(from));
            split.parts.push_back({std::move(*matchers[i]), static_cast<std::uint32_t>(from)});
          }
          return split;
        },
        first, count, SearchKind::Literal);
  }
  return b.add(
      [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
        auto matcher = build_literal_artifact(std::move(texts), lo, true, b.literal_cursor());
        if (!matcher) return std::unexpected(std::move(matcher.error()));
        vs::LiteralEngine e;
        e.matcher = std::move(*matcher);
        // No value table is filled: the matcher received the texts in list order, so its own
        // pattern numbers are already the list indexes.
        e.identity = true;
        e.overlap_all = o.overlap_all;
        return e;
      },
      first, count, SearchKind::Literal);
}

// Puts the whole bucket into one engine, so a single unusable pattern fails the list. The bucket
// must not be empty, as its front supplies the first pattern.
std::expected<void, SearchEngineError> build_fuzzy_engine(ListBuilder& b, const std::vector<Numbered>& bucket) {
  const EngineBuildOptions& o = b.options();
  return b.add(
      [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
        vs::FuzzyEngine e;
        e.flags.normalize_diacritics = o.normalize_diacritics;
        e.flags.case_insensitive = o.case_insensitive;
        e.flags.whole_words = o.whole_words;
        e.flags.complex_script_word_boundaries = o.unicode_words;
        for (const Numbered& n : bucket) {
          const auto& p = std::get<CoreSearchPattern::Fuzzy>(*n.pattern);
          // An unset distance means 1. A pattern that prepares to a single character therefore
          // needs an explicit distance of 0, or the length check below rejects it.
          const std::uint32_t k = p.distance.value_or(1);
          // The checks that follow use the prepared text, since normalizing can change the length.
          std::vector<char32_t> chars =
              vs::prepare_fuzzy_text(p.pattern, o.normalize_diacritics, o.case_insensitive).chars;
          if (chars.empty()) return std::unexpected(SearchEngineError::fuzzy_build("Empty pattern"));
          if (chars.size() > kMaxFuzzyChars)
            return std::unexpected(SearchEngineError::fuzzy_build("Pattern too long (max 64 chars)"));
          if (k >= chars.size())
            return std::unexpected(SearchEngineError::fuzzy_build(
                "Distance " + std::to_string(k) + " >= pattern length " + std::to_string(chars.size()) +
                " (every substring would match)"));
          // The cast loses nothing: the distance is below the length and the length is at most 64.
          // Patterns and values grow together, so entry i of one belongs to entry i of the other.
          e.patterns.push_back({std::move(chars), static_cast<std::uint8_t>(k)});
          e.values.push_back(n.value);
        }
        return e;
      },
      bucket.front().value, bucket.size(), SearchKind::Fuzzy);
}

std::expected<void, SearchEngineError> build_literal_engines(ListBuilder& b, const std::vector<Numbered>& bucket) {
  const EngineBuildOptions& o = b.options();
  // Groups by (case, whole), false before true, list order kept inside.
  std::array<std::vector<const Numbered*>, 4> groups;
  for (const Numbered& n : bucket) {
    bool ci = o.case_insensitive;
    bool whole = o.whole_words;
    if (const auto* w = std::get_if<CoreSearchPattern::LiteralWithOptions>(n.pattern)) {
      // A pattern's own setting wins over the list's; an unset one falls back to it. Plain
      // literals use the list's settings for both.
      ci = w->case_insensitive.value_or(ci);
      whole = w->whole_words.value_or(whole);
    }
    // Case adds 2 and whole words adds 1, so a case-insensitive pattern without whole words lands
    // in group 2. The loop below decodes it the same way: g >= 2 is case, an odd g is whole words.
    groups[(ci ? 2 : 0) + (whole ? 1 : 0)].push_back(&n);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    const LiteralOptions lo = b.literal_options(g >= 2, g % 2 == 1);
    auto added = b.add(
        [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
          std::vector<std::string> texts;
          vs::LiteralEngine e;
          for (const Numbered* n : groups[g]) {
            // Moves the text out of the list, so a pattern can pass through here once. The bucket
            // holds literals of both alternatives, and the visit reads the pattern member they
            // share.
            texts.push_back(std::visit(
                [](auto& p) -> std::string {
                  if constexpr (requires { p.pattern; }) return std::move(p.pattern);
                  return {};
                },
                *n->pattern));
            // The matcher numbers patterns by their place in the group, and this table leads back
            // to the list. If the group holds list patterns 0 and 2, the matcher's pattern 1 has
            // value 2.
            e.values.push_back(n->value);
          }
          auto matcher = build_literal_artifact(std::move(texts), lo, false, b.literal_cursor());
          if (!matcher) return std::unexpected(std::move(matcher.error()));
          e.matcher = std::move(*matcher);
          e.identity = false;
          e.overlap_all = o.overlap_all;
          return e;
        },
        groups[g].front()->value, groups[g].size(), SearchKind::Literal);
    if (!added) return added;
  }
  return {};
}

// Takes the regex text out of the list, so it may run once per pattern. The measure and cost found
// during bucketing travel along.
vs::RegexEnginePattern engine_pattern(const Numbered& n) {
  auto& p = std::get<CoreSearchPattern::RegexWithOptions>(*n.pattern);
  return {std::move(p.pattern), n.value, std::nullopt, n.measure, n.cost};
}

// Used for heavy patterns and, with overlap_all, for light ones too. Unlike the shared engines,
// this one receives the pattern's own options, such as its prefilter and lazy flag.
std::expected<void, SearchEngineError> build_single_regex(ListBuilder& b, const Numbered& n) {
  return b.add(
      [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
        vs::RegexPatternOptions po = pattern_options_of(std::get<CoreSearchPattern::RegexWithOptions>(*n.pattern));
        std::vector<vs::RegexEnginePattern> one;
        one.push_back(engine_pattern(n));
        auto e = vs::build_regex_engine(std::move(one), b.regex_options(), std::move(po), vs::ArtifactPolicy::Include,
                                        b.prefilter_builder(), b.regex_cursor());
        if (!e) return std::unexpected(std::move(e.error()));
        return std::move(*e);
      },
      n.value, 1, SearchKind::Regex);
}

std::expected<void, SearchEngineError> build_light_regex(ListBuilder& b, const std::vector<Numbered>& bucket) {
  const EngineBuildOptions& o = b.options();
  // With overlap_all no engine is shared: the patterns are built one by one in bucket order and
  // the grouping below is skipped.
  if (o.overlap_all) {
    for (const Numbered& n : bucket)
      if (auto r = build_single_regex(b, n); !r) return r;
    return {};
  }
  // Sub-lists by artifact policy: one when building plainly, else include then omit.
  std::vector<std::pair<std::vector<const Numbered*>, vs::ArtifactPolicy>> sublists;
  // In this mode the patterns' artifact policies are not consulted, so one sub-list in bucket
  // order is enough and sharing is not cut short by policy.
  if (b.regex_cursor().mode == ArtifactMode::Build) {
    std::vector<const Numbered*> all;
    for (const Numbered& n : bucket) all.push_back(&n);
    sublists.emplace_back(std::move(all), vs::ArtifactPolicy::Omit);
  } else {
    std::vector<const Numbered*> include, omit;
    for (const Numbered& n : bucket) {
      const auto& p = std::get<CoreSearchPattern::RegexWithOptions>(*n.pattern);
      // The pattern's own policy decides, and the list option fills in when there is none.
      // Splitting can reorder engines: if pattern 0 is omitted and pattern 1 included, the engine
      // of pattern 1 is built first.
      const bool included = p.prepared_artifact_policy ? *p.prepared_artifact_policy == ArtifactPolicy::Include
                                                       : !o.regex_omit_artifacts;
      (included ? include : omit).push_back(&n);
    }
    if (!include.empty()) sublists.emplace_back(std::move(include), vs::ArtifactPolicy::Include);
    if (!omit.empty()) sublists.emplace_back(std::move(omit), vs::ArtifactPolicy::Omit);
  }
  for (auto& [patterns, policy] : sublists) {
    // Chunks by cost: a costly pattern alone; cheap ones share up to 16 per
    // engine while their cost sum stays below kHeavyCost.
    std::vector<std::vector<const Numbered*>> chunks;
    std::vector<const Numbered*> current;
    std::uint32_t sum = 0;
    // Does nothing on an empty chunk, so no empty one is stored and chunk.front() below has an
    // element. The clear() is needed after the move, which leaves the vector in an unspecified
    // state.
    const auto close = [&] {
      if (!current.empty()) chunks.push_back(std::move(current));
      current.clear();
      sum = 0;
    };
    for (const Numbered* n : patterns) {
      if (n->cost >= kHeavyCost) {
        // Closes the open chunk first, so that chunks stay in list order around the costly
        // pattern.
        close();
        chunks.push_back({n});
        continue;
      }
      const std::uint32_t next_sum = vk::text::saturating_add(sum, n->cost);
      // Costs 3, 3, 1, 2, 9, 1 give the chunks (3, 3), (1, 2), (9) and (1): adding 1 to a sum of 6
      // would reach 7, so a new chunk starts. With costs of at least 1 the sum stops a chunk at
      // six patterns, so the cap of 16 matters just where some cost 0.
      if (current.size() >= kMaxChunkPatterns || next_sum >= kHeavyCost) close();
      current.push_back(n);
      sum += n->cost;
    }
    // Stores the last chunk, which no later pattern would close.
    close();
    for (const auto& chunk : chunks) {
      auto added = b.add(
          [&]() -> std::expected<vs::SearchEngine, SearchEngineError> {
            std::vector<vs::RegexEnginePattern> list;
            for (const Numbered* n : chunk) list.push_back(engine_pattern(*n));
            // No pattern options are passed for a shared engine; the sub-list's policy applies to
            // the whole chunk.
            auto e = vs::build_regex_engine(std::move(list), b.regex_options(), std::nullopt, policy,
                                            b.prefilter_builder(), b.regex_cursor());
            if (!e) return std::unexpected(std::move(e.error()));
            return std::move(*e);
          },
          chunk.front()->value, chunk.size(), SearchKind::Regex);
      if (!added) return added;
    }
  }
  return {};
}

}  // namespace

std::expected<EngineListOutput, SearchEngineError> build_list_engines(std::vector<ListPattern> list,
                                                                      const EngineBuildOptions& options,
                                                                      LiteralArtifactCursor& literal_cursor,
                                                                      vs::RegexArtifactCursor& regex_cursor,
                                                                      bool measure) {
  // Holds references to the options and both cursors, and gathers the engines until they are moved
  // out at the end.
  ListBuilder b(options, literal_cursor, regex_cursor, measure);
  const std::uint64_t count = list.size();
  // True for an empty list as well when the option is set, which then gets one empty literal
  // engine. Without the option an empty list produces no engines.
  const bool identity =
      options.identity_literals && std::all_of(list.begin(), list.end(), [](const ListPattern& p) {
        return std::holds_alternative<CoreSearchPattern::Literal>(p);
      });
  if (identity) {
    if (auto r = build_identity_literals(b, list); !r) return std::unexpected(std::move(r.error()));
  } else {
    // Checked before the indexes are cast to 32 bits in the loop, so no two patterns can end up
    // with the same value.
    if (count >= kU32Limit) return std::unexpected(SearchEngineError::pattern_index_out_of_range(kU32Limit));
    std::vector<Numbered> fuzzy, literal, heavy, light;
    for (std::size_t i = 0; i < list.size(); ++i) {
      Numbered n{&list[i], static_cast<std::uint32_t>(i)};
      if (std::holds_alternative<CoreSearchPattern::Fuzzy>(list[i])) {
        fuzzy.push_back(n);
      } else if (auto* r = std::get_if<CoreSearchPattern::RegexWithOptions>(&list[i])) {
        // The measure comes first because the screening takes it as input.
        n.measure = rs::measure_regex_pattern(r->pattern);
        // Two different limits apply. A lazy pattern or one with a measure above the limit goes to
        // the heavy bucket and is built alone; a light pattern whose cost reaches kHeavyCost is
        // separated later, when chunks are formed.
        n.cost = rs::screen_regex_pattern(r->pattern, n.measure);
        (r->lazy || n.measure > options.regex_measure_limit ? heavy : light).push_back(n);
      } else {
        literal.push_back(n);
      }
    }
    // Engines are built in a fixed order: fuzzy, literal, light regex, heavy regex. Changing it
    // shifts engine indexes and the order in which artifacts are collected, so artifacts collected
    // under another order would no longer line up when loaded.
    if (!fuzzy.empty())
      if (auto r = build_fuzzy_engine(b, fuzzy); !r) return std::unexpected(std::move(r.error()));
    if (!literal.empty())
      if (auto r = build_literal_engines(b, literal); !r) return std::unexpected(std::move(r.error()));
    if (!light.empty())
      if (auto r = build_light_regex(b, light); !r) return std::unexpected(std::move(r.error()));
    for (const Numbered& n : heavy)
      if (auto r = build_single_regex(b, n); !r) return std::unexpected(std::move(r.error()));
  }
  EngineListOutput& out = b.output();
  // Collected after the last engine is appended, because these pointers lead into out.engines and
  // growth of that vector would invalidate them.
  std::vector<vs::RegexEngine*> regex_engines;
  for (vs::SearchEngine& e : out.engines)
    if (auto* r = std::get_if<vs::RegexEngine>(&e)) regex_engines.push_back(r);
  vs::share_regex_screens(regex_engines);
  out.pattern_count = count;
  // Tells run_prepared_search how to reduce matches: when set they are just sorted by start,
  // otherwise a match starting before the end of the last kept one is dropped.
  out.order_by_start = options.overlap_all;
  const bool lazy = std::any_of(out.engines.begin(), out.engines.end(), [](const vs::SearchEngine& e) {
    const auto* r = std::get_if<vs::RegexEngine>(&e);
    return r != nullptr && r->lazy();
  });
  // Without a lazy regex engine there is nothing to wait for, so the flag is set at once.
  // Otherwise it stays unset here, and run_prepared_search sets a group's flag after a search that
  // leaves no engine pending.
  if (!lazy) out.lazy_ready.set();
  // The name refers to a member of the builder, so the move must be written out; a plain return
  // would ask for a copy.
  return std::move(out);
}

}  // namespace vk::prepared
