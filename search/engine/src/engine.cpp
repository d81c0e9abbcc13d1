/*
 * Runs one engine over a text and turns its hits into EngineMatch records with reported pattern
 * numbers, labels and u32 byte offsets. search_engine dispatches on the engine variant. Literal
 * and regex hits pass through convert_triples, which numbers them and checks their spans, while
 * fuzzy hits are mapped from character to byte offsets and reduced in their own path. Split
 * literal engines search their parts, on worker threads when plan_part_chunks says so, and
 * overlaps between parts are resolved only after joining. Labels are stored as pointers into the
 * engine, so it must outlive the matches.
 */
#include <algorithm>
#include <functional>
#include <limits>
#include <unistd.h>

#include <vk/search/engine.hpp>

#include "workers.hpp"

namespace vk::search {
namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kSplitPanicked = "Parallel split literal search panicked";
constexpr std::string_view kOffsetExceedsU32 = "Result offset exceeds u32 range";

// Merges one lambda per variant alternative into a single visitor. An alternative that no lambda
// accepts fails to compile, so a new engine or numbering type has to be handled at each visit.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Values past the u32 range all become 4294967295 instead of wrapping to a small number that would
// look valid.
std::uint32_t saturate(std::size_t v) noexcept { return v > kU32Max ? kU32Max : static_cast<std::uint32_t>(v); }

// UTF-8 continuation bytes have the form 10xxxxxx. In "é" (C3 A9), C3 masks to C0 and starts the
// character, while A9 masks to 80 and continues it.
bool is_continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A character boundary of `text`; the text length is one, an offset beyond it is not.
bool on_boundary(std::string_view text, std::uint64_t pos) noexcept {
  // The order of the tests matters: an offset beyond the text or equal to its length is settled
  // before text[pos] is read.
  return pos <= text.size() && (pos == 0 || pos == text.size() || !is_continuation(text[pos]));
}

SearchEngineError literal_error(const LiteralMatcherError& e) { return SearchEngineError::literal_build(e.message()); }

// The identity form carries no labels, so matches numbered that way have none. The table form
// points at the engine's own label list and must not outlive the engine.
PatternNumbering literal_numbering(const LiteralEngine& e) {
  if (e.identity) return IdentityNumbering{};
  return TableNumbering{e.values, &e.labels};
}

// One (index, start, end) triple of a search, its offsets as packing them
// would make them (saturated to u32).
struct Triple {
  // The library's own pattern index, not yet the number that is reported.
  std::uint32_t index;
  std::uint32_t start;
  std::uint32_t end;
};

// The engine matches of `count` triples, the k-th given by triple(k), each
// numbered and checked as to_engine_matches does a packed one: written in
// place into a list of their number, with no packed list in between.
template <typename TripleAt>
std::expected<EngineMatches, SearchEngineError> convert_triples(std::string_view text, std::size_t count,
                                                                TripleAt triple, const PatternNumbering& numbering,
                                                                MatchFields fields) {
  // Entries start default-constructed, so the label and distance keep their defaults unless set
  // later. If any triple fails, the whole list is dropped with the error.
  EngineMatches out(count);
  // One loop per numbering, so that the numbering is not told apart at
  // every match. number(m, index) fills the pattern (and label) of m, or
  // fails for an index the numbering cannot address.
  const auto convert = [&](auto&& number) -> std::expected<void, SearchEngineError> {
    EngineMatch* m = out.data();
    for (std::size_t k = 0; k < count; ++k, ++m) {
      const Triple t = triple(k);
      // The index is checked before the span, so a triple wrong in both ways is reported as an
      // unaddressable index. Only the table numbering can return false here.
      if (!number(*m, t.index)) return std::unexpected(SearchEngineError::unaddressable_pattern_index(t.index));
      // An empty match (end equal to start) passes. A span that runs backwards, leaves the text or
      // cuts a character is an error, so callers can slice the text by these offsets.
      if (t.end < t.start || !on_boundary(text, t.start) || !on_boundary(text, t.end))
        return std::unexpected(SearchEngineError::invalid_utf8_span(t.start, t.end));
      m->start = t.start;
      m->end = t.end;
    }
    return {};
  };
  const auto converted = std::visit(
      Overloaded{[&](const OffsetNumbering& off) {
                   return convert([&](EngineMatch& m, std::uint32_t i) {
                     // Widened to 64 bits before the addition, so the sum saturates rather than
                     // wraps. Index 4 with offset 1000 gives pattern 1004.
                     m.pattern = saturate(std::uint64_t{i} + off.offset);
                     return true;
                   });
                 },
                 [&](const IdentityNumbering&) {
                   return convert([](EngineMatch& m, std::uint32_t i) {
                     m.pattern = i;
                     return true;
                   });
                 },
                 [&](const TableNumbering& table) {
                   // Decided once before the loop; without labels the matches keep only numbers
                   // and offsets.
                   const bool labels = fields == MatchFields::All && table.labels != nullptr;
                   return convert([&](EngineMatch& m, std::uint32_t i) {
                     // The values table must cover each index the search reports. The label list
                     // may be shorter, in which case the match simply has no label.
                     if (i >= table.values.size()) return false;
                     m.pattern = table.values[i];
                     if (labels && i < table.labels->size() && (*table.labels)[i]) m.label = &*(*table.labels)[i];
                     return true;
                   });
                 }},
      numbering);
  if (!converted) return std::unexpected(converted.error());
  return out;
}

// The engine matches of a literal search's matches, as packing them and
// converting the packed list would give, `offset` mapping their offsets.
template <typename Offset>
std::expected<EngineMatches, SearchEngineError> literal_matches(std::string_view text,
                                                                const std::vector<LiteralMatch>& found,
                                                                Offset offset, const PatternNumbering& numbering,
                                                                MatchFields fields) {
  // The offset mapping runs before saturation and before the boundary checks, so those checks see
  // positions in `text` itself, even when the search ran over a folded copy.
  return convert_triples(
      text, found.size(),
      [&](std::size_t k) {
        const LiteralMatch& x = found[k];
        return Triple{x.value, saturate(offset(x.start)), saturate(offset(x.end))};
      },
      numbering, fields);
}

// `fold`: the text's, shared with the other searches of it, or nullptr.
std::expected<EngineMatches, SearchEngineError> search_literal(const LiteralEngine& e, std::string_view text,
                                                               MatchFields fields, const TextFold* fold) {
  // Three paths: overlap_all reports the hits of literal_find unreduced, whole-word matchers
  // filter and select while scanning, and the rest run a non-overlapping search. overlap_all is
  // tested first, so it takes precedence for a whole-word matcher too.
  const LiteralMatcher& m = e.matcher;
  if (e.overlap_all) {
    auto packed = literal_find(m, text, fold);
    if (!packed) return std::unexpected(literal_error(packed.error()));
    return to_engine_matches(EngineKind::Literal, text, *packed, literal_numbering(e), fields);
  }
  if (m.whole_word()) {
    // Filtered and selected as the automaton finds them: the overlapping
    // matches of a large dictionary are never stored.
    auto kept = find_whole_words(m, text, fold);
    if (!kept) return std::unexpected(literal_error(kept.error()));
    return literal_matches(text, *kept, std::identity{}, literal_numbering(e), fields);
  }
  FoldedText folded;
  std::string_view searched = text;
  // Hits in folded text have folded offsets, which map_offset brings back to the original text.
  // Without normalize the map stays default-constructed and is still consulted, so it must then
  // return offsets unchanged. `searched` views folded.text, so it is set after the assignment and
  // `folded` must stay alive through the search.
  if (m.normalize()) {
    folded = fold_case_with_map(text);
    searched = folded.text;
  }
  const std::vector<LiteralMatch> found = find_non_overlapping(m, searched);
  return literal_matches(
      text, found, [&](std::size_t o) { return folded.map_offset(o); }, literal_numbering(e), fields);
}

std::expected<EngineMatches, SearchEngineError> search_split_literal(const SplitLiteralEngine& e,
                                                                     std::string_view text, MatchFields fields,
                                                                     const TextFold* fold) {
  // No chunks means the parts are searched one after another on the calling thread.
  const std::vector<PartChunk> chunks = plan_part_chunks(e.parts.size(), text.size(), online_processors());
  EngineMatches all;
  if (chunks.empty()) {
    auto r = search_literal_parts(e.parts, text, fields, fold);
    if (!r) return r;
    all = std::move(*r);
  } else {
    const std::span<const LiteralPart> parts(e.parts);
    auto results = detail::run_scoped_workers<std::expected<EngineMatches, SearchEngineError>>(
        chunks.size(), [&](std::size_t i) {
          return search_literal_parts(parts.subspan(chunks[i].first, chunks[i].last - chunks[i].first), text, fields,
                                      fold);
        });
    for (auto& r : results) {
      // There are two layers of failure: a worker that left no result gets the fixed panic text,
      // while an error from the search itself is passed on unchanged. The first failure in the
      // list decides the outcome.
      if (!r) return std::unexpected(SearchEngineError::literal_build(std::string(kSplitPanicked)));
      if (!*r) return std::unexpected(std::move(r->error()));
      all.insert(all.end(), std::make_move_iterator((*r)->begin()), std::make_move_iterator((*r)->end()));
    }
  }
  // Each part knows only its own patterns, so overlaps across parts survive until here. If one
  // part finds [0,2) and another [0,3), only [0,3) is kept. With overlap_all the list is returned
  // as joined, part by part, not ordered by position.
  if (e.overlap_all) return all;
  return select_longest_matches(all);
}

// One fuzzy result in byte offsets, before ordering and reduction.
struct FuzzyRecord {
  // Index into the engine's pattern list; it becomes the reported number only for records that
  // survive the reduction.
  std::size_t pattern;
  std::uint32_t start;
  std::uint32_t end;
  std::uint8_t distance;
};

std::expected<EngineMatches, SearchEngineError> search_fuzzy(const FuzzyEngine& e, std::string_view text,
                                                             MatchFields fields) {
  const auto fail = [](std::string_view why) {
    return std::unexpected(SearchEngineError::fuzzy_build(std::string(why)));
  };
  // Byte offset of input char c, then the text length.
  if (text.size() > kU32Max) return fail(kOffsetExceedsU32);
  // Fuzzy results count characters, so this table turns them into bytes. For "aé" it holds 0, 1,
  // 3, and a result over characters 1 to 2 becomes bytes 1 to 3. The size check above keeps the
  // u32 casts lossless.
  std::vector<std::uint32_t> char_starts;
  char_starts.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!is_continuation(text[i])) char_starts.push_back(static_cast<std::uint32_t>(i));
  // This last entry lets a match end at the end of the text; without it such an end would be
  // rejected as out of bounds.
  char_starts.push_back(static_cast<std::uint32_t>(text.size()));

  // Prepared once, since all patterns search the same text with the same flags.
  const FuzzySearchText prepared = prepare_fuzzy_search_text(text, e.flags);
  std::vector<FuzzyRecord> records;
  for (std::size_t n = 0; n < e.patterns.size(); ++n) {
    if (n > kU32Max) return fail(kOffsetExceedsU32);
    auto found = fuzzy_search_pattern(prepared, e.patterns[n], e.flags);
    if (!found) return fail(found.error().message());
    for (const FuzzyResult& r : *found) {
      if (r.start >= char_starts.size() || r.end >= char_starts.size()) return fail(kFuzzyOffsetOutOfBounds);
      records.push_back({n, char_starts[r.start], char_starts[r.end], r.distance});
    }
  }
  // At equal starts fewer edits win over length: [0,4) at distance 0 sorts before [0,5) at
  // distance 1, and the sweep below then drops the longer one.
  if (records.size() >= 2)
    std::sort(records.begin(), records.end(), [](const FuzzyRecord& a, const FuzzyRecord& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.distance != b.distance) return a.distance < b.distance;
      return a.end > b.end;
    });
  EngineMatches out;
  std::uint32_t last_end = 0;
  for (const FuzzyRecord& r : records) {
    // The greedy sweep needs the order set above. After [3,8) is kept, a record starting at 5 is
    // dropped, while one starting at 8 only touches it and stays. Dropped records skip the index
    // and span checks below.
    if (r.start < last_end) continue;
    last_end = r.end;
    if (r.pattern >= e.values.size())
      return std::unexpected(SearchEngineError::unaddressable_pattern_index(saturate(r.pattern)));
    if (r.start > r.end || !on_boundary(text, r.start) || !on_boundary(text, r.end))
      return std::unexpected(SearchEngineError::invalid_utf8_span(r.start, r.end));
    EngineMatch m;
    m.pattern = e.values[r.pattern];
    m.start = r.start;
    m.end = r.end;
    if (fields == MatchFields::All && r.pattern < e.labels.size() && e.labels[r.pattern])
      m.label = &*e.labels[r.pattern];
    m.distance = r.distance;
    out.push_back(std::move(m));
  }
  return out;
}

// A text rejected by a prefilter gives an empty packed list, which converts to an empty result,
// not an error. Set pattern indexes are translated through the engine's values and labels.
std::expected<EngineMatches, SearchEngineError> search_regex(const RegexEngine& e, std::string_view text,
                                                             MatchFields fields, const vk::regex_set::TextFacts* facts,
                                                             const PrefilterAnswer* answer) {
  auto packed = regex_engine_search(e, text, facts, answer);
  if (!packed) return std::unexpected(std::move(packed.error()));
  return to_engine_matches(EngineKind::Regex, text, *packed, TableNumbering{e.values, &e.labels}, fields);
}

// Orders by start, then longer, then lower pattern number, so the preferred match leads its start
// group. The lengths are unsigned differences and rely on end not being before start.
bool longer_first(const EngineMatch& a, const EngineMatch& b) {
  if (a.start != b.start) return a.start < b.start;
  const std::uint32_t la = a.end - a.start, lb = b.end - b.start;
  if (la != lb) return la > lb;
  return a.pattern < b.pattern;
}

}  // namespace

EngineKind engine_kind(const SearchEngine& engine) noexcept {
  return std::visit(Overloaded{[](const LiteralEngine&) { return EngineKind::Literal; },
                               [](const SplitLiteralEngine&) { return EngineKind::Literal; },
                               [](const RegexEngine&) { return EngineKind::Regex; },
                               [](const FuzzyEngine&) { return EngineKind::Fuzzy; }},
                    engine);
}

std::expected<EngineMatches, SearchEngineError> search_engine(const SearchEngine& engine, std::string_view text,
                                                              MatchFields fields,
                                                              const vk::regex_set::TextFacts* facts,
                                                              const PrefilterAnswer* answer) {
  // The fold is read from the facts when the caller has them; otherwise it is null. The prefilter
  // answer matters only to regex engines, and the others ignore it.
  const TextFold* fold = facts ? facts->fold() : nullptr;
  return std::visit(Overloaded{[&](const LiteralEngine& e) { return search_literal(e, text, fields, fold); },
                               [&](const SplitLiteralEngine& e) { return search_split_literal(e, text, fields, fold); },
                               [&](const RegexEngine& e) { return search_regex(e, text, fields, facts, answer); },
                               [&](const FuzzyEngine& e) { return search_fuzzy(e, text, fields); }},
                    engine);
}

std::expected<EngineMatches, SearchEngineError> to_engine_matches(EngineKind kind, std::string_view text,
                                                                  std::span<const std::uint32_t> packed,
                                                                  const PatternNumbering& numbering,
                                                                  MatchFields fields) {
  // A packed list is flat, three numbers per match: 6 entries are two matches, while 7 are an
  // error. `kind` serves only to name the engine in that error.
  if (packed.size() % 3 != 0) return std::unexpected(SearchEngineError::invalid_packed_result(kind, packed.size()));
  const std::uint32_t* p = packed.data();
  return convert_triples(
      text, packed.size() / 3, [p](std::size_t k) { return Triple{p[3 * k], p[3 * k + 1], p[3 * k + 2]}; },
      numbering, fields);
}

// Sorts, then keeps the leftmost-longest matches that do not overlap. From [0,3), [0,5) and [4,6)
// only [0,5) remains. Unlike select_longest_matches, it can keep several empty matches at one
// position, since their start is not below last_end.
void sort_engine_matches(EngineMatches& matches) {
  if (matches.size() < 2) return;
  std::sort(matches.begin(), matches.end(), longer_first);
  EngineMatches kept;
  kept.reserve(matches.size());
  std::uint32_t last_end = 0;
  for (EngineMatch& m : matches) {
    if (m.start < last_end) continue;
    last_end = m.end;
    kept.push_back(std::move(m));
  }
  matches = std::move(kept);
}

// Leaves the input untouched: it sorts pointers into the list and copies only the winners.
EngineMatches select_longest_matches(const EngineMatches& matches) {
  if (matches.size() < 2) return matches;
  std::vector<const EngineMatch*> order;
  order.reserve(matches.size());
  for (const EngineMatch& m : matches) order.push_back(&m);
  std::sort(order.begin(), order.end(), [](const EngineMatch* a, const EngineMatch* b) { return longer_first(*a, *b); });
  EngineMatches out;
  std::uint32_t last_end = 0;
  for (std::size_t i = 0; i < order.size();) {
    if (order[i]->start < last_end) {
      ++i;
      continue;
    }
    // The first of its start group is the longest, with the lowest pattern.
    out.push_back(*order[i]);
    last_end = order[i]->end;
    // Skipping the rest of the start group matters for empty matches. After [2,2) last_end is 2,
    // so another match at 2 would pass the overlap test and be reported too.
    const std::uint32_t start = order[i]->start;
    while (i < order.size() && order[i]->start == start) ++i;
  }
  return out;
}

// Nothing is dropped, and matches with equal starts keep their incoming order, which std::sort
// would not guarantee.
void stable_sort_by_start(EngineMatches& matches) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const EngineMatch& a, const EngineMatch& b) { return a.start < b.start; });
}

// The matcher numbers its patterns from the start of the part, so first_index shifts them to their
// place in the whole engine. This numbering sets no labels.
std::expected<EngineMatches, SearchEngineError> search_literal_part(const LiteralPart& part, std::string_view text,
                                                                   MatchFields fields, const TextFold* fold) {
  auto packed = literal_find(part.matcher, text, fold);
  if (!packed) return std::unexpected(literal_error(packed.error()));
  return to_engine_matches(EngineKind::Literal, text, *packed, OffsetNumbering{part.first_index}, fields);
}

std::expected<EngineMatches, SearchEngineError> search_literal_parts(std::span<const LiteralPart> parts,
                                                                     std::string_view text, MatchFields fields,
                                                                     const TextFold* fold) {
  EngineMatches all;
  // Results stay in part order, and the first failing part ends the search, discarding what
  // earlier parts found.
  for (const LiteralPart& part : parts) {
    auto r = search_literal_part(part, text, fields, fold);
    if (!r) return r;
    if (all.empty())
      all = std::move(*r);
    else
      all.insert(all.end(), std::make_move_iterator(r->begin()), std::make_move_iterator(r->end()));
  }
  return all;
}

std::optional<unsigned> online_processors() noexcept {
  // sysconf returns -1 when it cannot tell the count. The nullopt given then makes
  // plan_part_chunks stay on the calling thread.
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 0) return std::nullopt;
  return static_cast<unsigned>(std::min<long>(n, std::numeric_limits<unsigned>::max()));
}

std::vector<PartChunk> plan_part_chunks(std::size_t part_count, std::size_t text_bytes,
                                        std::optional<unsigned> processors) {
  // An empty plan means no threads: the text is too short, there are fewer than two parts to
  // divide, or no second processor is known.
  if (text_bytes < kParallelTextBytes || part_count < 2 || !processors || *processors < 2) return {};
  const std::size_t workers = std::min({static_cast<std::size_t>(*processors), part_count, kMaxSearchWorkers});
  // Rounded up so that no part is left over. Ten parts for four workers give chunks of 3: [0,3),
  // [3,6), [6,9), [9,10). Five parts for four workers give chunks of 2 and so only three chunks,
  // which is why callers start chunks.size() workers.
  const std::size_t chunk = (part_count + workers - 1) / workers;
  std::vector<PartChunk> chunks;
  for (std::size_t first = 0; first < part_count; first += chunk)
    chunks.push_back({first, std::min(first + chunk, part_count)});
  return chunks;
}

}  // namespace vk::search
