// Hotword adjustment: a hotword near a finding raises or lowers its score,
// weighted by distance in UTF-16 units, and may relabel it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <vk/prepared/engine_group.hpp>
#include <vk/prepared/prepared_search.hpp>

#include "passes.hpp"
#include "score_passes.hpp"

namespace vk::core::score_passes {
namespace {

using vk::prepared::SearchMatch;

// Every character boundary in ascending order, the text length included,
// with the UTF-16 units before it.
struct Utf16PositionIndex {
  std::vector<std::uint64_t> bytes;
  std::vector<std::uint32_t> units;
};

std::expected<Utf16PositionIndex, CoreError> build_utf16_index(std::string_view text) {
  Utf16PositionIndex index;
  std::uint64_t units = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (units > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(CoreError::byte_offset_out_of_bounds(static_cast<std::uint32_t>(
          std::min<std::size_t>(i, std::numeric_limits<std::uint32_t>::max()))));
    }
    index.bytes.push_back(i);
    index.units.push_back(static_cast<std::uint32_t>(units));
    if (i < text.size()) units += static_cast<unsigned char>(text[i]) >= 0xF0 ? 2 : 1;
  }
  return index;
}

std::expected<std::uint32_t, CoreError> utf16_position(const Utf16PositionIndex& index, std::uint32_t offset) {
  if (offset > index.bytes.back()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
  const auto at = std::lower_bound(index.bytes.begin(), index.bytes.end(), std::uint64_t{offset});
  if (at == index.bytes.end() || *at != offset) return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
  return index.units[static_cast<std::size_t>(at - index.bytes.begin())];
}

std::expected<std::uint32_t, CoreError> utf16_distance(const Utf16PositionIndex& index, std::uint32_t from,
                                                       std::uint32_t to) {
  if (to < from) return std::unexpected(CoreError::invalid_entity_span(from, to));
  auto a = utf16_position(index, from);
  if (!a) return std::unexpected(a.error());
  auto b = utf16_position(index, to);
  if (!b) return std::unexpected(b.error());
  return *b >= *a ? *b - *a : 0;
}

// One rule's matches sorted by start, with a max-end tree over them: leaves
// at L + i, node k the larger of 2k and 2k + 1, L a power of two.
struct HotwordRuleIndex {
  std::vector<SearchMatch> matches;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> tree;
  std::size_t leaves = 1;
};

HotwordRuleIndex index_rule(std::vector<SearchMatch> matches) {
  HotwordRuleIndex index;
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  index.leaves = std::bit_ceil(std::max<std::size_t>(matches.size(), 1));
  index.tree.assign(2 * index.leaves, 0);
  for (std::size_t i = 0; i < matches.size(); ++i) index.tree[index.leaves + i] = matches[i].end;
  for (std::size_t k = index.leaves - 1; k >= 1; --k) index.tree[k] = std::max(index.tree[2 * k], index.tree[2 * k + 1]);
  for (const SearchMatch& m : matches) index.starts.push_back(m.start);
  index.matches = std::move(matches);
  return index;
}

using Visit = std::function<std::expected<void, CoreError>(const SearchMatch&)>;

// Visits, left to right, the positions below `limit` whose end is at least
// `window_start`, pruning subtrees by their largest end.
std::expected<void, CoreError> visit_window_matches(const HotwordRuleIndex& index, std::size_t node, std::size_t lo,
                                                    std::size_t hi, std::size_t limit, std::uint32_t window_start,
                                                    const Visit& visit) {
  if (lo >= limit || index.tree[node] < window_start) return {};
  if (hi - lo == 1) {
    if (lo < index.matches.size()) return visit(index.matches[lo]);
    return {};
  }
  const std::size_t mid = (lo + hi) / 2;
  if (auto left = visit_window_matches(index, 2 * node, lo, mid, limit, window_start, visit); !left) return left;
  if (mid < limit) return visit_window_matches(index, 2 * node + 1, mid, hi, limit, window_start, visit);
  return {};
}

struct HotwordAdjustment {
  double adjustment = 0.0;
  std::optional<std::string> reclassify_to;
};

bool is_custom(const Finding& f) {
  return f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
}

}  // namespace

std::expected<Findings, CoreError> apply_hotword_adjustment(std::string_view text, Findings findings,
                                                            const HotwordData& data,
                                                            std::span<const std::string> allowed_labels) {
  if (!data.compiled) return findings;
  const vk::prepared::HotwordMatcher& hot = *data.compiled;

  // "address" without "person": person names may still become addresses.
  std::vector<std::string> labels(allowed_labels.begin(), allowed_labels.end());
  if (std::ranges::find(labels, "address") != labels.end() && std::ranges::find(labels, "person") == labels.end()) {
    labels.emplace_back("person");
  }

  auto searched = vk::prepared::run_prepared_search(hot.matcher, text, false);
  if (!searched) return std::unexpected(searched.error());
  std::vector<std::vector<SearchMatch>> per_rule(hot.rules.size());
  for (const SearchMatch& m : searched->matches) {
    if (m.pattern >= hot.pattern_rule_indices.size()) continue;
    const std::uint32_t rule = hot.pattern_rule_indices[m.pattern];
    if (rule >= hot.rules.size()) {
      return std::unexpected(
          CoreError::static_data_field_invalid("hotword_data.pattern_rule_indices", "rule index out of range"));
    }
    per_rule[rule].push_back(m);
  }
  std::vector<HotwordRuleIndex> indexes;
  indexes.reserve(per_rule.size());
  for (auto& matches : per_rule) indexes.push_back(index_rule(std::move(matches)));

  // Twelve bytes per character: built only once a finding has rules to try.
  std::optional<Utf16PositionIndex> positions;

  // The kept findings are compacted in place, in order: a second vector
  // would hold a copy of every finding at the pass's peak.
  std::size_t kept = 0;
  for (Finding& finding : findings) {
    if (is_custom(finding)) {
      if (&findings[kept] != &finding) findings[kept] = std::move(finding);
      ++kept;
      continue;
    }
    std::optional<HotwordAdjustment> held;
    if (auto rules = hot.label_rules.find(finding.label); rules != hot.label_rules.end()) {
      for (const std::uint32_t r : rules->second) {
        if (r >= hot.rules.size()) continue;
        const auto& rule = hot.rules[r];
        if (!positions) {
          auto built = build_utf16_index(text);
          if (!built) return std::unexpected(built.error());
          positions = std::move(*built);
        }
        const Utf16PositionIndex& pos = *positions;
        auto s16 = utf16_position(pos, finding.start);
        if (!s16) return std::unexpected(s16.error());
        auto e16 = utf16_position(pos, finding.end);
        if (!e16) return std::unexpected(e16.error());
        const std::uint32_t lo16 = *s16 >= rule.proximity_before ? *s16 - rule.proximity_before : 0;
        const std::uint64_t hi_sum = std::uint64_t{*e16} + rule.proximity_after;
        const std::uint32_t hi16 = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(hi_sum, std::numeric_limits<std::uint32_t>::max()));
        const auto ws_at = std::lower_bound(pos.units.begin(), pos.units.end(), lo16);
        const auto we_at = std::upper_bound(pos.units.begin(), pos.units.end(), hi16);
        if (ws_at == pos.units.end() || we_at == pos.units.begin()) continue;
        // Positions repeat for no boundary, so the index of a unit count is unique.
        const std::uint64_t ws = pos.bytes[static_cast<std::size_t>(ws_at - pos.units.begin())];
        const std::uint64_t we = pos.bytes[static_cast<std::size_t>(we_at - pos.units.begin()) - 1];
        if (ws > we) continue;
        const HotwordRuleIndex& index = indexes[r];
        const std::size_t n = static_cast<std::size_t>(
            std::upper_bound(index.starts.begin(), index.starts.end(), static_cast<std::uint32_t>(we)) -
            index.starts.begin());
        const Visit visit = [&](const SearchMatch& m) -> std::expected<void, CoreError> {
          std::uint32_t distance = 0;
          std::uint32_t limit = 0;
          if (m.end <= finding.start) {
            auto d = utf16_distance(pos, m.end, finding.start);
            if (!d) return std::unexpected(d.error());
            distance = *d;
            limit = rule.proximity_before;
          } else if (m.start >= finding.end) {
            auto d = utf16_distance(pos, finding.end, m.start);
            if (!d) return std::unexpected(d.error());
            distance = *d;
            limit = rule.proximity_after;
          } else {
            limit = std::max(rule.proximity_before, rule.proximity_after);
          }
          if (distance > limit) return {};
          const double factor = limit == 0 ? 1.0 : 1.0 - static_cast<double>(distance) / static_cast<double>(limit);
          const double adj = factor * rule.score_adjustment;
          if (std::fabs(adj) <= std::numeric_limits<double>::epsilon()) return {};
          if (held && std::fabs(held->adjustment) >= std::fabs(adj)) return {};
          HotwordAdjustment next{adj, std::nullopt};
          if (!std::signbit(adj) && rule.reclassify_to) next.reclassify_to = rule.reclassify_to;
          held = std::move(next);
          return {};
        };
        if (auto walked = visit_window_matches(index, 1, 0, index.leaves, n, static_cast<std::uint32_t>(ws), visit);
            !walked) {
          return std::unexpected(walked.error());
        }
      }
    }
    if (held) {
      finding.score = std::min(std::max(finding.score + held->adjustment, 0.0), 1.0);
      if (held->reclassify_to) finding.label = *held->reclassify_to;
    }
    if (labels.empty() || std::ranges::find(labels, finding.label) != labels.end()) {
      if (&findings[kept] != &finding) findings[kept] = std::move(finding);
      ++kept;
    }
  }
  findings.erase(findings.begin() + static_cast<std::ptrdiff_t>(kept), findings.end());
  return findings;
}

}  // namespace vk::core::score_passes

namespace vk::core::resolution_passes {

std::expected<bool, CoreError> adjust_by_hotwords(PassContext& run, Findings& findings) {
  if (run.options.core == nullptr) return false;
  const auto& part = run.options.core->support_data.hotword_data;
  if (!part.data || !part.data->compiled) return false;
  auto adjusted = score_passes::apply_hotword_adjustment(run.text, std::move(findings), *part.data,
                                                         run.options.allowed_labels);
  if (!adjusted) return std::unexpected(adjusted.error());
  findings = std::move(*adjusted);
  return true;
}

}  // namespace vk::core::resolution_passes
