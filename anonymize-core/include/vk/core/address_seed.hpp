// The address-seed detector: postal addresses assembled from small pieces of
// evidence (street-type words, a street name with its house number, postal
// codes, US states before a ZIP+4 code, address findings of earlier
// detectors), grouped into clusters, scored and widened to the whole address.
//
//   const DetectorContext ctx(data, matches, view, kDetectorTable[10]);
//   if (gate_address_seed_detector(ctx).value_or(false)) {
//     auto out = run_address_seed_detector(ctx, DependencyView(ctx.spec(), earlier), &diagnostics);
//     for (const Finding& f : out->findings) use(f.text, f.score);  // label "address", 0.5 to 0.95
//   }
//
// Positions are UTF-8 byte offsets, end exclusive; distances that decide
// proximity are counted in UTF-16 code units.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vk/errors/core_error.hpp>
#include <vk/core/detectors.hpp>
#include <vk/core/diagnostics.hpp>
#include <vk/core/finding.hpp>
#include <vk/core/support/address_seed.hpp>
#include <vk/prepared/core_config.hpp>

namespace vk::core {

// The kind of one piece of evidence; a cluster's evidence flags hold bit
// 1 << kind for every kind among its seeds.
enum class SeedKind : std::uint8_t {
  Street = 0,          // street-type word, compound street name, name + house number
  PostalCode = 1,      // postal code, Italian CAP, code inside a deny-list address
  Place = 2,           // address finding of the deny-list detector
  State = 3,           // US state name in front of a ZIP+4 code
  TriggerAddress = 4,  // trigger address finding not beginning with a digit
};

// One piece of evidence: [start, end) of the full text. The text is the
// covered text, except for street-number seeds ("{word} {number}").
struct Seed {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  SeedKind kind = SeedKind::Street;
  friend bool operator==(const Seed&, const Seed&) = default;
};

// The span of an earlier finding of another kind that an address never runs
// through.
struct BlockingSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool is_date = false;             // "date" or "date of birth"
  bool case_prefix_listed = false;  // "case number" after a number abbreviation
};

// Blocking spans sorted by start, with the end-sorted order and a maximum
// tree over the ends: leaf i holds the end of span i, every inner node the
// larger of its children, so each question below costs a binary search plus
// a logarithmic tree walk. A deferred index gathers and sorts its spans on
// the first question, the end order and the tree on the first question that
// reads them: most texts of digits and findings open no seed and ask none.
// The span ending last before a place is mostly found by a short walk back
// over the start order; the end order is sorted only when a walk runs long.
// An index is used by one thread at a time (a question may build a part).
class BlockingIndex {
 public:
  BlockingIndex() = default;
  explicit BlockingIndex(std::vector<BlockingSpan> spans);
  // The index of the spans `gather` gives, called once, on the first question.
  explicit BlockingIndex(std::function<std::vector<BlockingSpan>()> gather);

  std::span<const BlockingSpan> spans() const {
    ready();
    return spans_;
  }
  // The largest end among spans whose start lies in [a, b); none when empty.
  std::optional<std::uint64_t> max_end_starting_in(std::uint64_t a, std::uint64_t b) const;
  // Some span starts before b and ends after a.
  bool overlaps(std::uint64_t a, std::uint64_t b) const;
  // Positions (start order) of the spans whose end >= x and start <= y.
  std::vector<std::size_t> spans_reaching(std::uint64_t x, std::uint64_t y) const;
  // The span that ends last at or before `pos` (position in start order).
  std::optional<std::size_t> last_ending_at_or_before(std::uint64_t pos) const;

 private:
  // Gathers and sorts the spans of a deferred index, once.
  void ready() const {
    if (gather_) build();
  }
  void build() const;
  void sort_spans() const;
  void ready_tree() const;
  void ready_by_end() const;
  std::uint64_t tree_max(std::size_t lo, std::size_t hi) const;
  void collect(std::size_t node, std::size_t node_lo, std::size_t node_hi, std::uint64_t x, std::size_t hi,
               std::vector<std::size_t>& out) const;
  mutable std::function<std::vector<BlockingSpan>()> gather_;          // set while the spans are pending
  mutable std::vector<BlockingSpan> spans_;
  mutable std::vector<std::pair<std::uint64_t, std::size_t>> by_end_;  // (end, position), end ascending
  mutable std::vector<std::uint64_t> tree_;                             // 2 * leaves, root at 1
  mutable std::vector<std::uint64_t> running_max_end_;                  // max end of spans_[0..i]
  mutable std::size_t leaves_ = 1;
  mutable bool by_end_ready_ = false;
  mutable bool tree_ready_ = false;
  mutable bool any_inverted_ = false;  // some span starts after its end
};

// Nine (count, elapsed microseconds) pairs in event order 60 to 68.
enum class SeedStage : std::uint8_t {
  Collect = 0,
  StreetTypes = 1,
  Existing = 2,
  StreetNumbers = 3,
  PostalCodes = 4,
  ItalianCap = 5,
  Cluster = 6,
  Boundary = 7,
  Expand = 8,
};
struct SeedStagePair {
  std::uint64_t count = 0;
  std::uint64_t elapsed_us = 0;
};
using SeedStageStats = std::array<SeedStagePair, 9>;

// The context entities: the findings of the dependency rows in row order,
// viewed where they are (a large text's rows are never copied for the pass).
class ContextEntities {
 public:
  ContextEntities() = default;
  ContextEntities(const Findings& row) : single_(row) {}  // NOLINT: a single row converts implicitly
  ContextEntities(std::span<const Finding> row) : single_(row) {}  // NOLINT
  explicit ContextEntities(std::span<const std::span<const Finding>> rows) : rows_(rows) {}

  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Finding& f : single_) visit(f);
    for (std::span<const Finding> row : rows_)
      for (const Finding& f : row) visit(f);
  }
  std::uint64_t size() const {
    std::uint64_t n = single_.size();
    for (std::span<const Finding> row : rows_) n += row.size();
    return n;
  }

 private:
  std::span<const Finding> single_;
  std::span<const std::span<const Finding>> rows_;
};

// What the main pass reads besides the address-seed data.
struct AddressSeedInput {
  std::span<const SearchMatch> literal_matches;
  std::string_view text;
  ContextEntities context_entities;
  vk::prepared::CorePatternSlice street_types;
  const vk::prepared::CoreDenyListFilterData* filters = nullptr;
  // Find every boundary position of the text for the boundary stage count;
  // false searches only the stretches open clusters are widened over (the
  // same spans result, the count stays 0).
  bool count_boundaries = true;
  // Whether `text` is well-formed UTF-8, when the caller knows it already
  // (the search stage's text facts); checked here when not given.
  std::optional<bool> text_is_utf8;
};

struct AddressSeedResult {
  Findings findings;
  SeedStageStats stats{};
};

// Declared AddressSeedData (or its support id); false without built data or
// when `allowed_labels` is non-empty and lacks "address".
std::expected<bool, CoreError> gate_address_seed_detector(const DetectorContext& ctx);
// With a sink attached, appends events 59 to 68 (context and the nine stage
// pairs) before handing the findings to emit_rule_findings.
std::expected<DetectorOutput, CoreError> run_address_seed_detector(const DetectorContext& ctx,
                                                                   const DependencyView& dependencies,
                                                                   DiagnosticsCollector* collector);

// The main pass. Fails only with an error of the standalone-street or
// boundary engines, or an invalid boundary-phrase match.
std::expected<AddressSeedResult, CoreError> detect_address_seeds(const AddressSeedData& data,
                                                                 const AddressSeedInput& input);

// The context entities that block an address, indexed.
BlockingIndex collect_blocking_spans(const ContextEntities& entities, std::string_view text,
                                     const vk::prepared::CoreDenyListFilterData* filters);
// The same index, deferred: gathered on its first question, while
// `entities`, the text and `filters` must still be alive.
BlockingIndex defer_blocking_spans(const ContextEntities& entities, std::string_view text,
                                   const vk::prepared::CoreDenyListFilterData* filters);

// Seed collection: the five collectors, seeds sorted by (start, end, kind).
std::expected<std::vector<Seed>, CoreError> collect_address_seeds(const AddressSeedData& data,
                                                                  const AddressSeedInput& input,
                                                                  const BlockingIndex& blocking,
                                                                  SeedStageStats& stats);

// One candidate address: seeds in the order added; clusters of one group
// were separated only by blocking spans.
struct AddressCluster {
  std::vector<Seed> seeds;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t group = 0;
  bool opened_by_hard_split = false;
};

// How widening treats the right end of a kept cluster.
enum class EndKind : std::uint8_t {
  Closed = 0,            // no widening to the right
  StandaloneStreet = 1,  // a house number after the street, up to six tokens
  TrailingUnit = 2,      // the end moves to the unit designator's end
  Open = 3,              // up to a sentence end, boundary, blocking span or blank line
};

struct ClusterScore {
  double score = 0.0;
  EndKind end_kind = EndKind::Closed;
  std::uint64_t unit_end = 0;
};

// The seeds (sorted as collected) move into their clusters. `text_is_utf8`:
// the text is known to be well-formed UTF-8, whose distances are then
// counted by lead bytes, many at a time.
std::vector<AddressCluster> form_address_clusters(std::vector<Seed> seeds, std::string_view text,
                                                  const BlockingIndex& blocking,
                                                  const OrderedWordSet& directional, bool text_is_utf8 = false);
// One byte per group id: the OR of its clusters' evidence flags.
std::vector<std::uint8_t> address_group_flags(std::span<const AddressCluster> clusters);
std::optional<ClusterScore> score_address_cluster(const AddressCluster& cluster,
                                                  std::span<const std::uint8_t> group_flags,
                                                  const AddressSeedData& data, std::string_view text);

// The small text predicates shared by the stages; pure, never fail.
namespace address_text {

struct GapWords {
  std::uint64_t letters = 0;  // UTF-16 code units, saturating
  std::uint64_t words = 0;
  bool sentence_end = false;
};

bool is_left_word_boundary(std::string_view text, std::size_t pos);
// (found, end of the white-space run)
std::pair<bool, std::size_t> skip_whitespace_run(std::string_view text, std::size_t pos);
// (at least `min` digits, end after at most five digits)
std::pair<bool, std::size_t> scan_up_to_five_digits(std::string_view text, std::size_t pos, std::size_t min);
// At most `limit` UTF-16 units between a and b, both character boundaries.
// With `text_is_utf8` (the whole text is well-formed) the units are counted
// by lead bytes, eight at a time.
bool within_utf16_distance(std::string_view text, std::size_t a, std::size_t b, std::size_t limit,
                           bool text_is_utf8 = false);
bool contains_blank_line(std::string_view slice);
bool has_sentence_end(std::string_view slice, const OrderedWordSet& directional);
GapWords measure_gap_words(std::string_view slice, const OrderedWordSet& directional);
bool is_comma_or_space_only(std::string_view slice);
bool is_unit_number_token(std::string_view token);
std::size_t trim_end_address_openers(std::string_view text, std::size_t floor, std::size_t end);
bool check_street_type_context(std::string_view text, const Seed& seed, const AddressSeedData& data);
std::optional<std::size_t> match_unit_designator(const AddressSeedData& data, std::string_view text,
                                                 std::size_t pos);
std::optional<std::size_t> trailing_unit_end(const AddressSeedData& data, std::string_view text,
                                             std::size_t cluster_end);
// The run of non-white-space before `end` (after spaces and commas), not
// below `floor`.
std::optional<std::pair<std::size_t, std::size_t>> last_token_before(std::string_view text, std::size_t end,
                                                                     std::size_t floor);

}  // namespace address_text

}  // namespace vk::core
