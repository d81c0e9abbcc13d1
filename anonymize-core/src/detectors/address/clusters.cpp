// Clustering of address seeds and the score of each cluster: neighbouring
// seeds form one candidate address unless a long distance, a blank line, a
// sentence end, ordinary words or an earlier finding of another kind lies
// between them.
#include <algorithm>
#include <limits>

#include <vk/core/address_line.hpp>
#include <vk/core/address_seed.hpp>
#include <vk/core/filter_text.hpp>
#include <vk/prepared/engine_group.hpp>
#include <vk/text/letters.hpp>
#include <vk/text/saturating.hpp>

#include "address_chars.hpp"

namespace vk::core {

using namespace address_chars;
using namespace address_text;

namespace {

// Counted in UTF-16 units and inclusive: seeds 150 units apart may still join, at 151 they part.
constexpr std::size_t kMergeDistanceUnits = 150;
// plain_gap_splits writes the same bound as `words >= 2`, so a change here needs one there.
constexpr std::uint64_t kMaxGapWords = 1;
constexpr std::uint64_t kMaxGapLetters = 8;
constexpr std::size_t kMaxPlaceLineRuns = 4;
constexpr std::size_t kCaseLabelMaxUnits = 16;

// Gives each kind its own bit in one byte, which holds only while the SeedKind values stay below
// 8; a higher one would become 0 and vanish from the evidence.
constexpr std::uint8_t flag(SeedKind kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

std::uint8_t evidence_flags(const AddressCluster& c) {
  std::uint8_t flags = 0;
  for (const Seed& s : c.seeds) flags |= flag(s.kind);
  return flags;
}

// Counts different kinds, not seeds: three Place seeds still give 1.
int kind_count(std::uint8_t flags) { return __builtin_popcount(flags); }

void add_words(GapWords& total, const GapWords& more) {
  total.letters = vk::text::saturating_add(total.letters, more.letters);
  total.words = vk::text::saturating_add(total.words, more.words);
  total.sentence_end = total.sentence_end || more.sentence_end;
}

// One ordinary word of up to eight units is tolerated. A second word, a ninth unit or a sentence
// end is too much.
bool too_wordy(const GapWords& g) { return g.letters > kMaxGapLetters || g.words > kMaxGapWords || g.sentence_end; }

std::string_view trim_space(std::string_view s) {
  s.remove_prefix(skip_space_forward(s, 0, s.size()));
  return s.substr(0, skip_space_back(s, s.size()));
}

// Leaves out a short label ("Az.", "Sp. zn.") that closes the piece in front
// of a case number written after a listed abbreviation.
std::string_view without_case_label(std::string_view piece) {
  const std::string_view trimmed = piece.substr(0, skip_space_back(piece, piece.size()));
  // Only the part after the last line break, comma or semicolon can be the label. In "Praha 1, Sp.
  // zn." that is "Sp. zn.", two words ending in a full stop, so "Praha 1, " is left to be
  // measured.
  const std::size_t cut = trimmed.find_last_of("\n\r,;");
  const std::string_view tail = trim_space(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
  if (tail.empty() || count_utf16(tail, kCaseLabelMaxUnits) > kCaseLabelMaxUnits || tail.back() != '.') return piece;
  std::size_t words = 0;
  bool word_has_letter = false, all_have_letter = true, in_word = false;
  for (std::size_t i = 0; i <= tail.size();) {
    // A made-up space after the last byte closes the final word, which would otherwise not be
    // counted.
    Char c = i < tail.size() ? char_at(tail, i) : Char{' ', 1};
    if (is_space(c.cp)) {
      if (in_word) {
        ++words;
        all_have_letter = all_have_letter && word_has_letter;
      }
      in_word = false;
      word_has_letter = false;
    } else {
      in_word = true;
      word_has_letter = word_has_letter || vk::text::is_alphabetic_letter(c.cp);
    }
    i += c.len;
  }
  // Each word needs a letter, so a tail such as "Sp. 12." is kept and measured like other text.
  if (words < 1 || words > 3 || !all_have_letter) return piece;
  // `tail` is a view into `piece`, so the pointer difference is its offset there.
  return piece.substr(0, static_cast<std::size_t>(tail.data() - piece.data()));
}

// `cursor` marks how far the gap has been measured or covered by spans. `visited` tells a gap
// without any span, which is never blocked, from one whose words were measured.
struct GapWalk {
  bool blocked = false;
  std::uint64_t cursor = 0;
  bool visited = false;
  GapWords words;
};

// Measures only the text that the blocking spans leave uncovered: for a gap 100 to 140 with a span
// 110 to 120, that is 100 to 110 and 120 to 140. The counts add up over the pieces, so one
// ordinary word on each side of the span blocks the gap.
GapWalk walk_blocking_gap(const BlockingIndex& blocking, std::uint64_t from, std::uint64_t to, std::string_view text,
                          const OrderedWordSet& directional) {
  GapWalk walk;
  walk.cursor = from;
  auto measure = [&](std::uint64_t a, std::uint64_t b, bool case_label) {
    // A piece that is empty, runs past the text or cuts a character adds nothing to the counts.
    if (a >= b || b > text.size() || !is_boundary(text, a) || !is_boundary(text, b)) return;
    std::string_view piece = text.substr(a, b - a);
    if (case_label) piece = without_case_label(piece);
    add_words(walk.words, measure_gap_words(piece, directional));
  };
  const auto spans = blocking.spans();
  for (std::size_t i : blocking.spans_reaching(from, to)) {
    const BlockingSpan& span = spans[i];
    walk.visited = true;
    const std::uint64_t s = std::min(span.start, to);
    if (walk.cursor < s) {
      // The case label is looked for only in a piece directly before a span whose
      // `case_prefix_listed` is set.
      measure(walk.cursor, s, span.case_prefix_listed);
      if (too_wordy(walk.words)) {
        walk.blocked = true;
        return walk;
      }
    }
    // The cursor never moves back, so a span inside an earlier one does not expose covered text
    // again.
    walk.cursor = std::max(walk.cursor, std::min(span.end, to));
  }
  if (walk.visited) {
    measure(walk.cursor, to, false);
    walk.blocked = too_wordy(walk.words);
  }
  return walk;
}

bool all_place_or_state(const AddressCluster& c) {
  return std::all_of(c.seeds.begin(), c.seeds.end(),
                     [](const Seed& s) { return s.kind == SeedKind::Place || s.kind == SeedKind::State; });
}

bool has_kind(const AddressCluster& c, SeedKind kind) {
  return std::any_of(c.seeds.begin(), c.seeds.end(), [&](const Seed& s) { return s.kind == kind; });
}

// Counts unbroken stretches of letters; any other character ends one, so "nad Labem" has two and
// so does "a1b".
std::size_t letter_runs(std::string_view gap) {
  std::size_t runs = 0;
  bool in_run = false;
  for (std::size_t i = 0; i < gap.size();) {
    Char c = char_at(gap, i);
    const bool letter = vk::text::is_alphabetic_letter(c.cp);
    if (letter && !in_run) ++runs;
    in_run = letter;
    i += c.len;
  }
  return runs;
}

bool has_line_break(std::string_view gap) {
  for (std::size_t i = 0; i < gap.size();) {
    Char c = char_at(gap, i);
    if (is_line_break(c.cp)) return true;
    i += c.len;
  }
  return false;
}

// The plain gap test: words that are not capitalised, not numbers, not
// particles and not connectors count.
bool plain_gap_splits(std::string_view gap, const OrderedWordSet& directional) {
  if (has_sentence_end(gap, directional)) return true;
  auto in_word = [](char32_t c) {
    return vk::text::is_alphabetic_letter(c) || is_numeric(c) || c == '\'' || c == 0x2019 || c == '-';
  };
  std::uint64_t words = 0, units = 0;
  for (std::size_t i = 0; i < gap.size();) {
    Char c = char_at(gap, i);
    if (!in_word(c.cp)) {
      i += c.len;
      continue;
    }
    const std::size_t start = i;
    std::size_t n = 0;
    while (i < gap.size()) {
      Char d = char_at(gap, i);
      if (!in_word(d.cp)) break;
      n += utf16_units(d.cp);
      i += d.len;
    }
    const std::string_view word = gap.substr(start, i - start);
    // Capitalised words are exempt here, by their first character, whereas measure_gap_words
    // counts them.
    if (is_upper_letter(c.cp) || is_ascii_digit(c.cp) || is_name_particle(word) || is_connector_word(word)) continue;
    ++words;
    units += n;
    // The counts only grow: the gap splits as soon as they are enough.
    if (words >= 2 || units > kMaxGapLetters) return true;
  }
  return false;
}

// Each kind adds once, however many seeds have it. Street with Place gives 0.5 + 0.15 + 0.15 =
// 0.8; postal code, Place, State and Street would give 1.1 and are capped at 0.95.
double score_from_flags(std::uint8_t flags) {
  double score = (flags & flag(SeedKind::PostalCode)) ? 0.65 : 0.5;
  if (flags & flag(SeedKind::Place)) score += 0.15;
  if (flags & flag(SeedKind::State)) score += 0.15;
  if (flags & flag(SeedKind::Street)) score += 0.15;
  if (flags & flag(SeedKind::TriggerAddress)) score += 0.1;
  return score >= 0.95 ? 0.95 : score;
}

}  // namespace

// Walks the seeds once, comparing each with the current cluster only. They must come ordered by
// start, since a merge moves the cluster's end but not its start. A hard split opens a new group;
// a soft split opens a new cluster in the same group, which lets the two share evidence when
// scored.
std::vector<AddressCluster> form_address_clusters(std::vector<Seed> seeds, std::string_view text,
                                                  const BlockingIndex& blocking,
                                                  const OrderedWordSet& directional, bool text_is_utf8) {
  std::vector<AddressCluster> clusters;
  if (seeds.empty()) return clusters;
  // The kinds of the current cluster's seeds, kept as seeds join, so that a
  // cluster grown over a long text is not walked again for every new seed.
  std::uint8_t kinds = flag(seeds[0].kind);
  AddressCluster current{{}, seeds[0].start, seeds[0].end, 0, false};
  current.seeds.push_back(std::move(seeds[0]));
  constexpr std::uint8_t place_or_state = flag(SeedKind::Place) | flag(SeedKind::State);
  std::uint64_t group = 0;
  enum class Step { Merge, Hard, Soft };
  for (std::size_t i = 1; i < seeds.size(); ++i) {
    Seed& s = seeds[i];
    auto decide = [&]() {
      // This comes first because it also bounds the gap, so the scans below stay short. Offsets
      // past the text or inside a character fail here too and split hard.
      if (!within_utf16_distance(text, current.end, s.start, kMergeDistanceUnits, text_is_utf8)) return Step::Hard;
      if (s.start < current.end) return Step::Merge;
      const bool boundaries = current.end <= text.size() && s.start <= text.size() &&
                              is_boundary(text, current.end) && is_boundary(text, s.start);
      if (boundaries) {
        const std::string_view gap = text.substr(current.end, s.start - current.end);
        if (contains_blank_line(gap)) return Step::Hard;
        bool tested = false;
        // `kinds` does not include the new seed yet: the limit holds when the cluster so far has
        // only places and states, whatever comes next.
        if ((kinds & ~place_or_state) == 0 && has_line_break(gap)) {
          if (letter_runs(gap) > kMaxPlaceLineRuns) return Step::Hard;
        }
        // After a street, the gap before a seed of another kind is judged around the blocking
        // spans, and `tested` keeps the plain test from judging it again. If no span reaches the
        // gap, its words do not split the cluster.
        if ((kinds & flag(SeedKind::Street)) != 0 && s.kind != SeedKind::Street && s.kind != SeedKind::TriggerAddress) {
          if (walk_blocking_gap(blocking, current.end, s.start, text, directional).blocked) return Step::Hard;
          tested = true;
        }
        if (!tested && plain_gap_splits(gap, directional)) return Step::Hard;
      }
      constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
      if (current.end <= u32_max && s.start <= u32_max && s.start > current.end) {
        // A finding that starts in the gap and ends past the cluster separates the two seeds but
        // does not end the address: both clusters keep the same group.
        if (auto end = blocking.max_end_starting_in(current.end, s.start); end && *end > current.end) {
          return Step::Soft;
        }
      }
      return Step::Merge;
    };
    switch (decide()) {
      case Step::Merge:
        current.end = std::max(current.end, s.end);
        kinds |= flag(s.kind);
        current.seeds.push_back(std::move(s));
        break;
      case Step::Hard:
        clusters.push_back(std::move(current));
        if (group < std::numeric_limits<std::uint64_t>::max()) ++group;
        // The last field is true only for a cluster opened by a hard split; the first cluster and
        // those after a soft split get false.
        current = AddressCluster{{}, s.start, s.end, group, true};
        kinds = flag(s.kind);
        current.seeds.push_back(std::move(s));
        break;
      case Step::Soft:
        clusters.push_back(std::move(current));
        current = AddressCluster{{}, s.start, s.end, group, false};
        kinds = flag(s.kind);
        current.seeds.push_back(std::move(s));
        break;
    }
  }
  // The loop stores a cluster only when the next one opens, so the last is still pending here.
  clusters.push_back(std::move(current));
  return clusters;
}

// Joins the kinds of all clusters in a group, indexed by group number, so clusters parted by a
// soft split can support each other in score_address_cluster.
std::vector<std::uint8_t> address_group_flags(std::span<const AddressCluster> clusters) {
  std::vector<std::uint8_t> flags;
  for (const AddressCluster& c : clusters) {
    const auto g = static_cast<std::size_t>(c.group);
    if (flags.size() <= g) flags.resize(g + 1, 0);
    flags[g] |= evidence_flags(c);
  }
  return flags;
}

// Tries three grounds in turn: two kinds in the cluster itself, two kinds in its group, then a
// street standing alone. With none of them the cluster gets no score.
std::optional<ClusterScore> score_address_cluster(const AddressCluster& cluster,
                                                  std::span<const std::uint8_t> group_flags,
                                                  const AddressSeedData& data, std::string_view text) {
  const std::uint8_t flags = evidence_flags(cluster);
  if (kind_count(flags) >= 2) {
    ClusterScore out{score_from_flags(flags), EndKind::Closed, 0};
    if (all_place_or_state(cluster)) return out;
    bool all_places = true;
    for (const Seed& s : cluster.seeds) {
      // Several seeds can end at the cluster's end. One that is not a Place leaves the end open,
      // and only a pure Place end is searched for a unit after it.
      if (s.end == cluster.end && s.kind != SeedKind::Place) all_places = false;
    }
    if (!all_places) {
      out.end_kind = EndKind::Open;
    } else if (auto unit = trailing_unit_end(data, text, cluster.end)) {
      out.end_kind = EndKind::TrailingUnit;
      out.unit_end = *unit;
    }
    return out;
  }
  const auto g = static_cast<std::size_t>(cluster.group);
  const std::uint8_t group = g < group_flags.size() ? group_flags[g] : flags;
  // A lone Street whose group also holds a Place is scored as both, 0.8, and ends as a standalone
  // street; a lone Place in that group gets the same score with a closed end.
  if (kind_count(group) >= 2) {
    return ClusterScore{score_from_flags(group),
                        has_kind(cluster, SeedKind::Street) ? EndKind::StandaloneStreet : EndKind::Closed, 0};
  }
  if (!data.standalone_street) return std::nullopt;
  for (const Seed& s : cluster.seeds) {
    if (s.kind != SeedKind::Street) continue;
    bool listed = data.standalone_street->street_type_words.contains(lowercase_text(s.text));
    if (!listed && data.standalone_street->street_type_engine) {
      auto found = vk::prepared::run_prepared_search(data.standalone_street->street_type_engine->groups, s.text, false);
      // An engine error only skips this seed.
      if (found) {
        // A street type counts only when its match closes the seed; one at the front or in the
        // middle does not.
        listed = std::any_of(found->matches.begin(), found->matches.end(),
                             [&](const SearchMatch& m) { return m.end == s.text.size(); });
      }
    }
    // The street type alone is not enough: a house number must also be found in or near the seed.
    if (listed && check_street_type_context(text, s, data)) return ClusterScore{0.65, EndKind::StandaloneStreet, 0};
  }
  return std::nullopt;
}

}  // namespace vk::core
