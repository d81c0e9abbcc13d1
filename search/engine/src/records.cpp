/*
 * Runs search engines over a text and returns the matches together with records of what ran:
 * engine index and kind, pattern range, match count and time taken. A split literal engine yields
 * a record for each of its parts, searched either in one go or in chunks handed to workers; any
 * other engine yields a single record. Matches and records travel as a pair whose halves are
 * appended in step as results merge upwards. An error replaces the whole pair, so partial matches
 * from an engine that failed are not returned.
 */
#include <chrono>
#include <limits>

#include <vk/search/records.hpp>
#include <vk/text/saturating.hpp>

#include "workers.hpp"

namespace vk::search {
namespace {

// Merges several lambdas into one callable, so std::visit picks the branch by the variant's held
// type. A variant type that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

constexpr std::string_view kSplitPanicked = "Parallel split literal search panicked";

using Clock = std::chrono::steady_clock;

std::uint64_t elapsed_us(Clock::time_point from, Clock::time_point to) noexcept {
  // Subtracting first would give a negative count, which the unsigned result would turn into a
  // huge one.
  if (to < from) return 0;
  // The cast truncates: 1999 ns is recorded as 1 us, and anything under 1 us as 0.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

// Pattern fields of an engine numbered through a values list.
void describe_values(EngineSearchRecord& r, const std::vector<std::uint32_t>& values) {
  r.pattern_count = values.size();
  if (!values.empty()) {
    // First and last follow list order, not numeric order: values {7, 3, 9} give 7 and 9, and {7,
    // 9, 3} give 7 and 3.
    r.first_pattern = values.front();
    r.last_pattern = values.back();
  }
}

void append(RecordedMatches& into, RecordedMatches&& from) {
  into.first.insert(into.first.end(), std::make_move_iterator(from.first.begin()),
                    std::make_move_iterator(from.first.end()));
  into.second.insert(into.second.end(), from.second.begin(), from.second.end());
}

}  // namespace

EngineSearchRecord describe_part(const LiteralPart& part, std::uint64_t engine_index, std::uint64_t part_index) {
  EngineSearchRecord r;
  r.part_index = part_index;
  r.engine_index = engine_index;
  r.engine_kind = RecordEngineKind::SplitLiteralPart;
  const std::uint32_t count = part.matcher.pattern_count();
  r.pattern_count = count;
  r.first_pattern = part.first_index;
  // Widened to 64 bits so the sum cannot wrap at 32: first_index 10 with 3 patterns gives 12. With
  // no patterns the value is meaningless, hence the count test below; a last index beyond 32 bits
  // leaves last_pattern at its default.
  const std::uint64_t last = std::uint64_t{part.first_index} + count - 1;
  if (count != 0 && last <= std::numeric_limits<std::uint32_t>::max()) r.last_pattern = static_cast<std::uint32_t>(last);
  return r;
}

EngineSearchRecord describe_engine(const SearchEngine& engine, std::uint64_t engine_index) {
  EngineSearchRecord r;
  r.engine_index = engine_index;
  std::visit(Overloaded{[&](const LiteralEngine& e) {
                          r.engine_kind = RecordEngineKind::Literal;
                          // Without identity, the reported numbers come from the values list; with
                          // it, patterns are numbered by position, so 4 patterns span 0 to 3.
                          if (!e.identity) return describe_values(r, e.values);
                          const std::uint32_t count = e.matcher.pattern_count();
                          r.pattern_count = count;
                          // For zero patterns, count - 1 would wrap to the largest 32-bit number.
                          if (count != 0) {
                            r.first_pattern = 0;
                            r.last_pattern = count - 1;
                          }
                        },
                        [&](const SplitLiteralEngine&) { r.engine_kind = RecordEngineKind::SplitLiteralPart; },
                        [&](const RegexEngine& e) {
                          r.engine_kind = RecordEngineKind::Regex;
                          describe_values(r, e.values);
                        },
                        [&](const FuzzyEngine& e) {
                          r.engine_kind = RecordEngineKind::Fuzzy;
                          describe_values(r, e.values);
                        }},
             engine);
  return r;
}

std::expected<RecordedMatches, SearchEngineError> search_literal_parts_with_records(
    std::span<const LiteralPart> parts, std::string_view text, std::uint64_t engine_index,
    std::uint64_t first_part_index, const TextFold* fold) {
  RecordedMatches out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto t0 = Clock::now();
    auto r = search_literal_part(parts[i], text, MatchFields::All, fold);
    const auto t1 = Clock::now();
    if (!r) return std::unexpected(std::move(r.error()));
    // The offset keeps part numbers relative to the whole engine: in a chunk starting at part 4,
    // the second part (i = 1) is recorded as 5.
    EngineSearchRecord rec = describe_part(parts[i], engine_index, vk::text::saturating_add(first_part_index, i));
    rec.match_count = r->size();
    rec.elapsed_us = elapsed_us(t0, t1);
    out.first.insert(out.first.end(), std::make_move_iterator(r->begin()), std::make_move_iterator(r->end()));
    out.second.push_back(rec);
  }
  return out;
}

std::expected<RecordedMatches, SearchEngineError> search_engine_with_records(const SearchEngine& engine,
                                                                              std::string_view text,
                                                                              std::uint64_t engine_index,
                                                                              const vk::regex_set::TextFacts* facts) {
  if (const auto* split = std::get_if<SplitLiteralEngine>(&engine)) {
    const std::span<const LiteralPart> parts(split->parts);
    const std::vector<PartChunk> chunks = plan_part_chunks(parts.size(), text.size(), online_processors());
    const TextFold* fold = facts ? facts->fold() : nullptr;
    RecordedMatches out;
    // An empty plan means no split into chunks, so the calling thread searches every part itself,
    // numbered from 0.
    if (chunks.empty()) {
      auto r = search_literal_parts_with_records(parts, text, engine_index, 0, fold);
      if (!r) return r;
      out = std::move(*r);
    } else {
      auto holders = detail::run_scoped_workers<std::expected<RecordedMatches, SearchEngineError>>(
          chunks.size(), [&](std::size_t k) {
            // Chunks are half-open: first 4 and last 7 cover parts 4, 5 and 6, and first is also
            // passed on as the number of the first part.
            return search_literal_parts_with_records(parts.subspan(chunks[k].first, chunks[k].last - chunks[k].first),
                                                     text, engine_index, chunks[k].first, fold);
          });
      for (auto& h : holders) {
        // Two layers can fail: an empty holder means the worker delivered no result, while an
        // error inside it comes from the search itself.
        if (!h) return std::unexpected(SearchEngineError::literal_build(std::string(kSplitPanicked)));
        if (!*h) return std::unexpected(std::move(h->error()));
        append(out, std::move(**h));
      }
    }
    // Selection has to wait until the parts are merged, since matches from different parts can
    // overlap. The records keep their counts from before it, so their sum may differ from the
    // number of matches returned.
    if (!split->overlap_all) out.first = select_longest_matches(out.first);
    return out;
  }
  const auto t0 = Clock::now();
  auto r = search_engine(engine, text, MatchFields::All, facts);
  const auto t1 = Clock::now();
  if (!r) return std::unexpected(std::move(r.error()));
  EngineSearchRecord rec = describe_engine(engine, engine_index);
  // Read before the matches are moved into the result below.
  rec.match_count = r->size();
  rec.elapsed_us = elapsed_us(t0, t1);
  return RecordedMatches{std::move(*r), {rec}};
}

// Engines run one after another, each recorded under its position in the span; the first error
// ends the run and drops what earlier engines found.
std::expected<RecordedMatches, SearchEngineError> search_engines_with_records(std::span<const SearchEngine> engines,
                                                                               std::string_view text,
                                                                               const vk::regex_set::TextFacts* facts) {
  RecordedMatches out;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    auto r = search_engine_with_records(engines[i], text, i, facts);
    if (!r) return r;
    append(out, std::move(*r));
  }
  return out;
}

// Unlike the sequential run, a failing engine does not stop the others: each outcome is stored
// beside its engine index, in bin order, so bin {2, 0} gives entries for 2, then 0. Every index
// must be below engines.size().
std::vector<std::pair<std::size_t, std::expected<RecordedMatches, SearchEngineError>>> search_engine_bin_with_records(
    std::span<const SearchEngine> engines, std::span<const std::size_t> bin, std::string_view text,
    const vk::regex_set::TextFacts* facts) {
  std::vector<std::pair<std::size_t, std::expected<RecordedMatches, SearchEngineError>>> out;
  out.reserve(bin.size());
  for (std::size_t index : bin)
    out.emplace_back(index, search_engine_with_records(engines[index], text, index, facts));
  return out;
}

}  // namespace vk::search
