// The address-seed detector: gate, run with its stage events, the main pass,
// and the widening of each kept cluster to the whole address span.
#include <algorithm>
#include <array>
#include <limits>

#include <vk/core/address_line.hpp>
#include <vk/core/address_seed.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/core/resolution.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/text_view.hpp>
#include <vk/search/regex_set.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/text/letters.hpp>

#include "address_chars.hpp"
#include "byte_ranges.hpp"

namespace vk::core {

using namespace address_chars;
using namespace address_text;

namespace {

constexpr std::size_t kRightWindowUnits = 200;
constexpr int kStandaloneTokens = 6;
constexpr std::size_t kMinSpanUnits = 5;
constexpr std::size_t kMaxSpanUnits = 300;

constexpr std::array<EventCode, 9> kStageEvents = {
    EventCode::EntityAddressSeedCollect,           EventCode::EntityAddressSeedCollectStreetTypes,
    EventCode::EntityAddressSeedCollectExisting,   EventCode::EntityAddressSeedCollectStreetNumbers,
    EventCode::EntityAddressSeedCollectPostalCodes, EventCode::EntityAddressSeedCollectItalianCap,
    EventCode::EntityAddressSeedCluster,           EventCode::EntityAddressSeedBoundary,
    EventCode::EntityAddressSeedExpand,
};

SeedStagePair& pair(SeedStageStats& stats, SeedStage stage) { return stats[static_cast<std::size_t>(stage)]; }

// A stretch of the text, [start, end), searched for boundary positions.
struct Piece {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The boundary positions in the pieces of the text, sorted and each once.
// Phrase matches are checked against the whole text, which they may run
// past. Pieces (in text order, apart) are searched in one go, each after a
// space: no boundary match holds White_Space unless the whole text is
// searched (see BoundaryLookup), so a match never runs from one piece into
// the next, and a piece that begins just after White_Space (or at the text
// start) and ends just before it (or at the text end) has, with a space on
// either side, the positions the whole text has in it.
std::expected<std::vector<std::uint64_t>, CoreError> boundary_positions_in(const AddressSeedData& data,
                                                                           std::string_view text,
                                                                           std::span<const Piece> pieces) {
  // Where each piece begins in the searched text.
  std::vector<std::size_t> bases;
  bases.reserve(pieces.size());
  std::string joined;
  std::string_view searched;
  if (pieces.size() == 1) {
    bases.push_back(0);
    searched = text.substr(pieces[0].start, pieces[0].end - pieces[0].start);
  } else {
    for (const Piece& piece : pieces) {
      if (!joined.empty()) joined += ' ';
      bases.push_back(joined.size());
      joined += text.substr(piece.start, piece.end - piece.start);
    }
    searched = joined;
  }
  // The text offset of an offset of the searched text. The space put
  // after a piece reads as that piece's end, where the White_Space after it
  // stands in the text (no match starts on White_Space); none past the end.
  const auto in_text = [&](std::size_t at) -> std::optional<std::size_t> {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), at) - bases.begin()) - 1;
    const std::size_t into = at - bases[k];
    if (into > pieces[k].end - pieces[k].start) return std::nullopt;
    return pieces[k].start + into;
  };
  std::vector<std::uint64_t> words;
  if (data.boundary_word_engine) {
    auto found = vk::prepared::run_prepared_search(data.boundary_word_engine->groups, searched, false);
    if (!found) return std::unexpected(std::move(found.error()));
    for (const SearchMatch& m : found->matches) {
      if (m.start > searched.size()) continue;
      if (const auto at = in_text(m.start)) words.push_back(*at);
    }
  }
  std::vector<std::uint64_t> phrases;
  if (data.boundary_phrases) {
    const BoundaryPhraseIndex& index = *data.boundary_phrases;
    auto found = vk::prepared::run_prepared_search(index.key_engine.groups, searched, false);
    if (!found) return std::unexpected(std::move(found.error()));
    for (const SearchMatch& m : found->matches) {
      if (m.pattern >= index.buckets.size()) {
        return std::unexpected(CoreError::search_failed(SearchKind::Literal, "boundary phrase pattern index is invalid"));
      }
      const std::optional<std::size_t> found_at = m.start > searched.size() ? std::nullopt : in_text(m.start);
      if (!found_at || !is_boundary(text, *found_at)) {
        return std::unexpected(
            CoreError::search_failed(SearchKind::Literal, "boundary phrase offset is not a UTF-8 boundary"));
      }
      const std::size_t at = *found_at;
      const BoundaryPhraseBucket& bucket = index.buckets[m.pattern];
      // A key inside a word is no phrase start. The character before it is
      // tested against the regex \w class directly: it is one character, and
      // an invalid byte reads as U+FFFD, which is no word character.
      if (bucket.starts_with_word_char && at > 0 && vk::unicode::is_word_char(char_before(text, at).cp)) continue;
      // The bucket pattern opens with \A, so the text from the key on is its haystack.
      auto match = bucket.pattern.search(vk::regex::Input(text.substr(at), 0, text.size(), vk::regex::Anchored::Yes));
      if (match && match->start == 0) phrases.push_back(at);
    }
  }
  std::sort(phrases.begin(), phrases.end());
  phrases.erase(std::unique(phrases.begin(), phrases.end()), phrases.end());
  std::sort(words.begin(), words.end());
  std::vector<std::uint64_t> all;
  std::merge(words.begin(), words.end(), phrases.begin(), phrases.end(), std::back_inserter(all));
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

std::expected<std::vector<std::uint64_t>, CoreError> boundary_positions_in(const AddressSeedData& data,
                                                                           std::string_view text, std::size_t from,
                                                                           std::size_t to) {
  const Piece piece{from, to};
  return boundary_positions_in(data, text, std::span<const Piece>(&piece, 1));
}

// The boundary positions open clusters are widened up to. With their count
// wanted, the whole text is searched once. Otherwise only the stretch each
// widening can reach is: no boundary match holds White_Space (the phrase
// keys are single words, and single boundary words with White_Space turn
// this off), so a stretch that begins just after White_Space and ends just
// before it yields exactly the whole-text positions inside it. A stretch
// longer than kMaxStretchBytes falls back to the whole text, searched once.
class BoundaryLookup {
 public:
  static constexpr std::size_t kMaxStretchBytes = 4096;

  BoundaryLookup(const AddressSeedData& data, std::string_view text, bool whole_text)
      : data_(data), text_(text), whole_text_(whole_text || data.boundary_word_has_white_space) {}

  // The whole-text positions, when they were computed.
  const std::optional<std::vector<std::uint64_t>>& all() const { return all_; }

  std::expected<void, CoreError> prepare() {
    if (!whole_text_ || all_) return {};
    auto found = boundary_positions_in(data_, text_, 0, text_.size());
    if (!found) return std::unexpected(std::move(found.error()));
    all_ = std::move(*found);
    return {};
  }

  // Searches at once the stretches of all the ranges [from, before) that
  // first_in will be asked (in any order), which then answers each of them
  // without a search: a search costs far more than the few dozen bytes of
  // a range, and the stretches of a text's ranges, apart, are searched as
  // one (see boundary_positions_in). A range whose stretch is too long
  // turns to the whole text, as first_in would.
  std::expected<void, CoreError> plan(std::span<const Piece> ranges) {
    if (whole_text_ || all_) return {};
    std::vector<Piece> stretches;
    for (Piece range : ranges) {
      if (range.start >= range.end) continue;
      range.end = skip_space_back(text_, range.end, range.start);
      if (range.start >= range.end) continue;
      const Piece stretch{stretch_start(range.start), stretch_end(range.end)};
      if (stretch.end - stretch.start > kMaxStretchBytes) {
        whole_text_ = true;
        return prepare();
      }
      stretches.push_back(stretch);
    }
    // Stretches that overlap are searched as their union, which begins
    // after White_Space and ends before it as each of them does.
    std::vector<Piece> apart = merge_ranges(std::move(stretches));
    if (apart.empty()) return {};
    auto found = boundary_positions_in(data_, text_, apart);
    if (!found) return std::unexpected(std::move(found.error()));
    planned_ = std::move(apart);
    planned_positions_ = std::move(*found);
    return {};
  }

  // The first boundary position in [from, before), if any.
  std::expected<std::optional<std::size_t>, CoreError> first_in(std::size_t from, std::size_t before) {
    if (from >= before) return std::nullopt;
    if (!all_) {
      // Without White_Space in any match, none starts on White_Space: the
      // White_Space that ends the range is left out of the stretch.
      if (!whole_text_) before = skip_space_back(text_, before, from);
      if (from >= before) return std::nullopt;
      // A planned stretch that holds the range: its positions are those of
      // the whole text, and the stretches are apart, so the positions of
      // the others lie outside the range.
      auto planned = std::upper_bound(planned_.begin(), planned_.end(), from,
                                      [](std::size_t v, const Piece& p) { return v < p.start; });
      if (planned != planned_.begin() && before <= std::prev(planned)->end) {
        return first_of(planned_positions_, from, before);
      }
      // Clusters lie close together: the stretch searched last often holds
      // the next range too, and its positions are those of the whole text.
      if (from >= last_.start && before <= last_.end) return first_of(last_.positions, from, before);
      const std::size_t start = stretch_start(from);
      const std::size_t end = stretch_end(before);
      if (end - start <= kMaxStretchBytes) {
        auto found = boundary_positions_in(data_, text_, start, end);
        if (!found) return std::unexpected(std::move(found.error()));
        last_ = Stretch{start, end, std::move(*found)};
        return first_of(last_.positions, from, before);
      }
      whole_text_ = true;
      if (auto ok = prepare(); !ok) return std::unexpected(std::move(ok.error()));
    }
    return first_of(*all_, from, before);
  }

 private:
  static std::optional<std::size_t> first_of(std::span<const std::uint64_t> sorted, std::size_t from,
                                             std::size_t before) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    if (it == sorted.end() || *it >= before) return std::nullopt;
    return static_cast<std::size_t>(*it);
  }
  // Just after the last White_Space character ending at or before `at`
  // (the text start when there is none or the walk grows too long).
  std::size_t stretch_start(std::size_t at) const {
    const std::size_t floor = at > kMaxStretchBytes ? at - kMaxStretchBytes - 1 : 0;
    while (at > floor) {
      const Char c = char_before(text_, at);
      if (is_space(c.cp)) break;
      at -= c.len;
    }
    return at;
  }
  // The first White_Space character starting at or after `at` (the text end
  // when there is none or the walk grows too long).
  std::size_t stretch_end(std::size_t at) const {
    const std::size_t ceiling = std::min(text_.size(), at + kMaxStretchBytes + 1);
    while (at < ceiling) {
      const Char c = char_at(text_, at);
      if (is_space(c.cp)) break;
      at += c.len;
    }
    return at < ceiling ? at : text_.size();
  }

  // A stretch searched alone and its boundary positions; empty at first.
  struct Stretch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::uint64_t> positions;
  };

  const AddressSeedData& data_;
  std::string_view text_;
  bool whole_text_;
  std::optional<std::vector<std::uint64_t>> all_;
  Stretch last_;
  // The stretches plan() searched, by start and apart, and their positions.
  std::vector<Piece> planned_;
  std::vector<std::uint64_t> planned_positions_;
};

bool has_line_feed(std::string_view s) { return s.find('\n') != std::string_view::npos; }

bool is_house_number_token(std::string_view token) {
  if (token.empty() || !is_ascii_digit(static_cast<unsigned char>(token[0]))) return false;
  for (std::size_t i = 0; i < token.size();) {
    Char c = char_at(token, i);
    if (!vk::text::is_alphabetic_letter(c.cp) && !is_numeric(c.cp) && c.cp != '-' && c.cp != '/') return false;
    i += c.len;
  }
  return true;
}

// Where left widening must stop: the end of the blocking span that ends last
// at or before the cluster start. A date directly before a numbered street
// ("12.05.2024 Hauptstraße 5") does not bound it; the span ending last before
// the date does.
std::size_t left_bound(const AddressCluster& cluster, std::string_view text, const BlockingIndex& blocking) {
  const auto spans = blocking.spans();
  auto candidate = blocking.last_ending_at_or_before(cluster.start);
  const Seed& first = cluster.seeds.front();
  const bool numbered_street = first.kind == SeedKind::Street && first.start == cluster.start &&
                               std::any_of(first.text.begin(), first.text.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
  while (candidate && numbered_street) {
    const BlockingSpan& span = spans[*candidate];
    if (!span.is_date || span.end > cluster.start) break;
    const std::string_view gap = text.substr(span.end, cluster.start - span.end);
    bool only_space = true;
    for (std::size_t i = 0; i < gap.size();) {
      Char c = char_at(gap, i);
      if (c.cp == '\n' || !is_space(c.cp)) only_space = false;
      i += c.len;
    }
    if (!only_space) break;
    candidate = blocking.last_ending_at_or_before(span.start);
    if (candidate && spans[*candidate].end == span.end && *candidate == static_cast<std::size_t>(&span - spans.data())) {
      candidate.reset();
    }
  }
  return candidate ? static_cast<std::size_t>(spans[*candidate].end) : 0;
}

std::size_t widen_left(const AddressCluster& cluster, EndKind end_kind, std::string_view text, std::size_t bound) {
  std::size_t s = cluster.start;
  const bool has_street = std::any_of(cluster.seeds.begin(), cluster.seeds.end(),
                                      [](const Seed& seed) { return seed.kind == SeedKind::Street; });
  if (cluster.opened_by_hard_split && !has_street) return s;
  if (end_kind == EndKind::StandaloneStreet) {
    std::size_t current = s;
    for (int i = 0; i < kStandaloneTokens; ++i) {
      auto token = last_token_before(text, current, bound);
      if (!token) break;
      if (has_line_feed(text.substr(token->second, current - token->second))) break;
      const std::string_view word = text.substr(token->first, token->second - token->first);
      if (is_house_number_token(word)) return token->first;
      if (!scan_word_tail_tokens(word)) break;
      current = token->first;
    }
    return s;
  }
  while (s > bound) {
    auto token = last_token_before(text, s, bound);
    if (!token || token->second - token->first < 2) break;
    const char32_t first = char_at(text, token->first).cp;
    if (!is_upper_letter(first) && !is_ascii_digit(first)) break;
    if (text[token->second - 1] == ':') break;
    if (has_line_feed(text.substr(token->first, s - token->first))) break;
    s = token->first;
    if (token->first <= bound) break;
  }
  return s;
}

// The reach of an open cluster's right widening before its boundary is
// known: `limit`, 200 units on or the next blocking span; `blank`, the
// offset from the cluster end of the first blank line ("\n\n") before the
// limit, if any; `searched`, the end of the range searched for a boundary.
struct OpenReach {
  std::size_t limit = 0;
  std::size_t blank = std::string_view::npos;
  std::size_t searched = 0;
};

// `text_is_utf8`: whether the text is well-formed UTF-8, whose units are
// then counted by lead bytes, many at a time, from a character boundary.
OpenReach open_reach(std::string_view text, bool text_is_utf8, std::size_t cluster_end,
                     const BlockingIndex& blocking) {
  OpenReach reach;
  reach.limit = text_is_utf8 && is_boundary(text, cluster_end)
                    ? walk_well_formed_units_forward(text, cluster_end, kRightWindowUnits)
                    : walk_units_forward(text, cluster_end, kRightWindowUnits);
  const auto spans = blocking.spans();
  auto next_block = std::upper_bound(spans.begin(), spans.end(), cluster_end,
                                     [](std::uint64_t v, const BlockingSpan& b) { return v < b.start; });
  if (next_block != spans.end()) reach.limit = std::min<std::size_t>(reach.limit, next_block->start);
  // The window ends at the first boundary before the limit so far, or at
  // the first blank line before that boundary. A boundary past such a
  // blank line changes nothing, so boundaries are searched for only up to
  // its end: the search costs far more a byte than the find.
  reach.blank = text.substr(cluster_end, reach.limit - cluster_end).find("\n\n");
  reach.searched = reach.blank == std::string_view::npos ? reach.limit : cluster_end + reach.blank + 2;
  return reach;
}

std::expected<std::size_t, CoreError> widen_open(const AddressSeedData& data, std::string_view text,
                                                 std::size_t cluster_end, const OpenReach& reach,
                                                 BoundaryLookup& boundaries) {
  const auto [reach_limit, blank, searched] = reach;
  std::size_t limit = reach_limit;
  auto boundary = boundaries.first_in(cluster_end, searched);
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  // A boundary lies before the blank line's end, so no blank line lies
  // before the boundary.
  if (*boundary) {
    limit = std::max(**boundary, cluster_end);
  } else if (blank != std::string_view::npos) {
    limit = cluster_end + blank;
  }
  const std::string_view window = text.substr(cluster_end, limit - cluster_end);
  std::size_t terminator = window.size();
  // The terminators are ASCII bytes, and no character of more than one
  // byte (nor an ill-formed byte, read alone) holds one: the scan jumps
  // from one to the next.
  const auto next_terminator = [&](std::size_t from) {
    while (from < window.size() && window[from] != '.' && window[from] != '!' && window[from] != '?') ++from;
    return from;
  };
  for (std::size_t at = next_terminator(0); at < window.size(); at = next_terminator(at + 1)) {
    const Char c{static_cast<unsigned char>(window[at]), 1};
    const std::size_t i = at + 1;
    if (c.cp == '.') {
      std::size_t run = cluster_end + at;
      while (run > 0) {
        Char d = char_before(text, run);
        if (!vk::text::is_alphabetic_letter(d.cp) && !is_numeric(d.cp) && d.cp != '.') break;
        run -= d.len;
      }
      if (data.unit_abbreviations.contains(lowercase_text(text.substr(run, cluster_end + i - run)))) continue;
      auto [space, after] = skip_whitespace_run(window, i);
      if (space) {
        if (auto comma = match_listed_word_prefix(window.substr(after), &data.directional_abbreviations)) {
          terminator = after + *comma;
          break;
        }
      }
    }
    if (i >= window.size()) {
      terminator = at;
      break;
    }
    auto [space, after] = skip_whitespace_run(window, i);
    if (space && after < window.size()) {
      const char32_t next = char_at(window, after).cp;
      if (is_upper_letter(next) || is_ascii_digit(next)) {
        terminator = at;
        break;
      }
    }
  }
  const std::size_t candidate = cluster_end + std::min(window.size(), terminator);
  return std::max(cluster_end, trim_end_address_openers(text, cluster_end, candidate));
}

std::size_t widen_standalone_right(std::string_view text, std::size_t e) {
  for (int step = 0; step < kStandaloneTokens; ++step) {
    if (e >= text.size() || (text[e] != ' ' && text[e] != '\t')) break;
    std::size_t p = e;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    std::size_t q = p;
    while (q < text.size()) {
      Char c = char_at(text, q);
      if (!vk::text::is_alphabetic_letter(c.cp) && !is_numeric(c.cp) && c.cp != '\'' && c.cp != '-' && c.cp != '/' &&
          c.cp != 0x2019) {
        break;
      }
      q += c.len;
    }
    if (q == p) break;
    const std::string_view token = text.substr(p, q - p);
    if (is_unit_number_token(token)) return q;
    if (!scan_word_tail_tokens(token)) break;
    e = q;
  }
  return e;
}

struct RunShared {
  const AddressSeedData& data;
  std::string_view text;
  const BlockingIndex& blocking;
  BoundaryLookup& boundaries;
};

// `reach`: the cluster's open_reach, when its end is open.
std::expected<std::optional<Finding>, CoreError> widen_and_emit(const AddressCluster& cluster, const ClusterScore& kept,
                                                                const OpenReach& reach, const RunShared& run) {
  const std::string_view text = run.text;
  if (cluster.end > text.size() || cluster.start > cluster.end) return std::nullopt;
  const std::size_t bound = left_bound(cluster, text, run.blocking);
  const std::size_t s = widen_left(cluster, kept.end_kind, text, bound);
  std::size_t e = cluster.end;
  switch (kept.end_kind) {
    case EndKind::Closed: break;
    case EndKind::TrailingUnit: e = std::max<std::size_t>(cluster.end, kept.unit_end); break;
    case EndKind::StandaloneStreet: e = widen_standalone_right(text, e); break;
    case EndKind::Open: {
      auto open = widen_open(run.data, text, cluster.end, reach, run.boundaries);
      if (!open) return std::unexpected(std::move(open.error()));
      e = *open;
      break;
    }
  }
  std::size_t start = std::min<std::size_t>(cluster.start, s);
  if (e < start || e > text.size() || !is_boundary(text, start) || !is_boundary(text, e)) return std::nullopt;

  const std::string_view span = text.substr(start, e - start);
  const std::size_t first_lf = span.find('\n');
  if (first_lf != std::string_view::npos) {
    if (span.find('\n', first_lf + 1) != std::string_view::npos) return std::nullopt;
    const std::size_t f = start + first_lf;
    bool street_before = false, street_after = false, locality_before = false, locality_after = false;
    for (const Seed& seed : cluster.seeds) {
      const bool before = seed.end <= f;
      if (seed.kind == SeedKind::Street) (before ? street_before : street_after) = true;
      if (seed.kind == SeedKind::PostalCode || seed.kind == SeedKind::Place) {
        (before ? locality_before : locality_after) = true;
      }
    }
    if ((street_after && locality_before) || (locality_after && street_before)) {
      // the address runs over two lines
    } else if (street_before && locality_before) {
      e = f;
    } else {
      return std::nullopt;
    }
  }
  start = skip_space_forward(text, start, e);
  e = trim_end_address_openers(text, start, e);
  if (e < start || !is_boundary(text, e)) return std::nullopt;
  const std::size_t units = count_utf16(text.substr(start, e - start), kMaxSpanUnits);
  if (units < kMinSpanUnits || units > kMaxSpanUnits) return std::nullopt;

  constexpr std::size_t u32_max = std::numeric_limits<std::uint32_t>::max();
  Finding f;
  f.label = "address";
  f.text = std::string(text.substr(start, e - start));
  f.score = kept.score;
  f.start = static_cast<std::uint32_t>(std::min(start, u32_max));
  f.end = static_cast<std::uint32_t>(std::min(e, u32_max));
  f.source = FindingSource::Regex;
  return f;
}

void push_stage_event(DiagnosticsCollector& collector, EventCode code, std::uint64_t count, std::uint64_t elapsed,
                      std::uint64_t input_bytes) {
  DiagnosticsEvent event;
  event.kind = EventDetailKind::StageSummary;
  event.code = code;
  event.count = count;
  event.elapsed_us = elapsed;
  event.input_bytes = input_bytes;
  collector.events.push_back(std::move(event));
}

}  // namespace

std::expected<AddressSeedResult, CoreError> detect_address_seeds(const AddressSeedData& data,
                                                                 const AddressSeedInput& input) {
  AddressSeedResult result;
  SeedStageStats& stats = result.stats;
  const std::string_view text = input.text;
  // Gathered on its first question: a text none of whose digits or findings
  // opens a seed never asks one, and its spans are never sorted.
  const BlockingIndex blocking = defer_blocking_spans(input.context_entities, text, input.filters);

  auto clock = MonotonicClock::now();
  auto seeds = collect_address_seeds(data, input, blocking, stats);
  if (!seeds) return std::unexpected(std::move(seeds.error()));
  pair(stats, SeedStage::Collect) = {seeds->size(), elapsed_us_since(clock)};
  if (seeds->empty()) return result;

  clock = MonotonicClock::now();
  const bool text_is_utf8 = input.text_is_utf8 ? *input.text_is_utf8 : vk::unicode::is_valid_utf8(text);
  const auto clusters =
      form_address_clusters(std::move(*seeds), text, blocking, data.directional_abbreviations, text_is_utf8);
  const auto group_flags = address_group_flags(clusters);
  pair(stats, SeedStage::Cluster) = {clusters.size(), elapsed_us_since(clock)};

  BoundaryLookup boundaries(data, text, input.count_boundaries);
  const RunShared shared{data, text, blocking, boundaries};
  // Every cluster's score, and the ranges the open ones search for their
  // boundary, found first: the ranges are then searched in one go.
  std::vector<std::optional<ClusterScore>> scores;
  scores.reserve(clusters.size());
  std::vector<OpenReach> reaches(clusters.size());
  std::vector<Piece> open_ranges;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const AddressCluster& cluster = clusters[i];
    scores.push_back(score_address_cluster(cluster, group_flags, data, text));
    if (scores.back() && scores.back()->end_kind == EndKind::Open && cluster.end <= text.size() &&
        cluster.start <= cluster.end) {
      reaches[i] = open_reach(text, text_is_utf8, cluster.end, blocking);
      open_ranges.push_back({cluster.end, reaches[i].searched});
    }
  }
  if (!boundaries.all()) {
    if (auto ok = boundaries.plan(open_ranges); !ok) return std::unexpected(std::move(ok.error()));
  }
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const AddressCluster& cluster = clusters[i];
    const std::optional<ClusterScore>& kept = scores[i];
    if (!kept) continue;
    if (kept->end_kind == EndKind::Open && !boundaries.all()) {
      clock = MonotonicClock::now();
      if (auto ok = boundaries.prepare(); !ok) return std::unexpected(std::move(ok.error()));
      if (boundaries.all()) pair(stats, SeedStage::Boundary) = {boundaries.all()->size(), elapsed_us_since(clock)};
    }
    clock = MonotonicClock::now();
    auto finding = widen_and_emit(cluster, *kept, reaches[i], shared);
    if (!finding) return std::unexpected(std::move(finding.error()));
    SeedStagePair& expand = pair(stats, SeedStage::Expand);
    expand.elapsed_us += elapsed_us_since(clock);
    if (*finding) {
      ++expand.count;
      result.findings.push_back(std::move(**finding));
    }
  }
  return result;
}

std::expected<bool, CoreError> gate_address_seed_detector(const DetectorContext& ctx) {
  auto data = ctx.address_seed_data();
  if (!data) return std::unexpected(std::move(data.error()));
  if (*data == nullptr) return false;
  return ctx.label_wanted("address");
}

std::expected<DetectorOutput, CoreError> run_address_seed_detector(const DetectorContext& ctx,
                                                                   const DependencyView& dependencies,
                                                                   DiagnosticsCollector* collector) {
  const auto started = MonotonicClock::now();
  auto data = ctx.address_seed_data();
  if (!data) return std::unexpected(std::move(data.error()));

  Findings findings;
  SeedStageStats stats{};
  std::uint64_t context_count = 0;
  std::uint64_t text_length = 0;
  if (*data != nullptr) {
    if (auto ok = ctx.require(InputId::ContextEntities); !ok) return std::unexpected(std::move(ok.error()));
    // The rows are viewed in place: a copy of every dependency's findings
    // was the largest allocation of the detection stage on long texts. The
    // views of a row's few dependencies stand on the stack: a short text
    // should not pay for the list's allocations.
    const std::span<const DetectorId> ids = ctx.spec().dependencies;
    constexpr std::size_t kInlineRows = 16;
    std::array<std::span<const Finding>, kInlineRows> inline_rows;
    std::vector<std::span<const Finding>> more_rows;
    if (ids.size() > kInlineRows) more_rows.resize(ids.size());
    const std::span<std::span<const Finding>> parts =
        ids.size() > kInlineRows ? std::span<std::span<const Finding>>(more_rows)
                                 : std::span<std::span<const Finding>>(inline_rows).first(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto part = dependencies.findings_of(ids[i]);
      if (!part) return std::unexpected(std::move(part.error()));
      parts[i] = *part;
    }
    const ContextEntities context{std::span<const std::span<const Finding>>(parts)};
    context_count = context.size();

    auto literal = ctx.literal_matches();
    if (!literal) return std::unexpected(std::move(literal.error()));
    vk::prepared::CorePatternSlice street_types;
    const vk::prepared::CoreDenyListFilterData* filters = nullptr;
    auto text = ctx.full_text();
    if (!text) return std::unexpected(std::move(text.error()));
    text_length = text->size();
    if (auto ok = ctx.require(InputId::FalsePositiveFilters); !ok) return std::unexpected(std::move(ok.error()));
    if (const auto* prepared = ctx.prepared()) {
      street_types = prepared->slices.street_types;
      if (prepared->false_positive_filters) {
        filters = &*prepared->false_positive_filters;
      } else if (prepared->deny_list_data && prepared->deny_list_data->filters) {
        filters = &*prepared->deny_list_data->filters;
      }
    }
    // The search stage found whether the text is well-formed with its facts.
    auto view = ctx.text_view();
    if (!view) return std::unexpected(std::move(view.error()));
    // Without diagnostics the boundary count is not wanted, and only the
    // stretches open clusters widen over are searched.
    const AddressSeedInput input{*literal,  *text, context, street_types, filters, collector != nullptr,
                                 (*view)->text_facts().valid_utf8()};
    auto pass = detect_address_seeds(**data, input);
    if (!pass) return std::unexpected(std::move(pass.error()));
    findings = std::move(pass->findings);
    stats = pass->stats;
  } else if (auto text = ctx.full_text()) {
    text_length = text->size();
  }

  if (collector != nullptr) {
    push_stage_event(*collector, EventCode::EntityAddressSeedContext, context_count, elapsed_us_since(started),
                     text_length);
    for (std::size_t i = 0; i < kStageEvents.size(); ++i) {
      push_stage_event(*collector, kStageEvents[i], stats[i].count, stats[i].elapsed_us, text_length);
    }
  }
  return emit_rule_findings(std::move(findings), elapsed_us_since(started));
}

}  // namespace vk::core
