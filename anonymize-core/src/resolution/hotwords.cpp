// Hotword adjustment: a hotword near a finding raises or lowers its score,
// weighted by distance in UTF-16 units, and may relabel it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include <vk/prepared/engine_group.hpp>
#include <vk/unicode.hpp>
#include <vk/prepared/prepared_search.hpp>

#include "text_chars.hpp"

#include "passes.hpp"
#include "score_passes.hpp"

namespace vk::core::score_passes {
namespace {

using vk::prepared::SearchMatch;

using resolution_text::on_boundary;

// The error of a byte offset outside the text or inside a character.
[[gnu::noinline, gnu::cold]] CoreError offset_error(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return CoreError::byte_offset_out_of_bounds(offset);
  return CoreError::byte_offset_not_char_boundary(offset);
}

// The error of a byte offset outside the text or inside a character, or none.
inline std::expected<void, CoreError> check_offset(std::string_view text, std::uint32_t offset) {
  if (on_boundary(text, offset)) return {};
  return std::unexpected(offset_error(text, offset));
}

// UTF-16 positions of the text's character boundaries, from the units before
// every block of its bytes.
class Utf16Positions {
 public:
  static std::expected<Utf16Positions, CoreError> build(std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(CoreError::byte_offset_out_of_bounds(std::numeric_limits<std::uint32_t>::max()));
    }
    Utf16Positions index;
    index.text_ = text;
    index.units_ = vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>(text);
    return index;
  }

  // Units before the boundary at byte `offset`.
  std::expected<std::uint32_t, CoreError> position(std::uint32_t offset) const {
    if (auto ok = check_offset(text_, offset); !ok) return std::unexpected(ok.error());
    return units_.units_before(offset);
  }

  // Byte offset of the first boundary with at least `units` before it, or
  // none when every boundary has fewer.
  std::optional<std::uint32_t> first_at_least(std::uint32_t units) const {
    if (units > units_.unit_length()) return std::nullopt;
    return static_cast<std::uint32_t>(units_.first_boundary_at_least(units));
  }

  // Byte offset of the last boundary with at most `units` before it (the
  // first boundary has none, so there always is one).
  std::uint32_t last_at_most(std::uint32_t units) const {
    return static_cast<std::uint32_t>(units_.last_boundary_at_most(units));
  }

 private:
  std::string_view text_;
  vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16> units_;
};


// Units between byte offsets `from` <= `to`: the difference of their
// positions, counted over the bytes between them alone (units are counted
// by lead bytes, so this holds for any bytes).
std::uint32_t units_between(std::string_view text, std::uint32_t from, std::uint32_t to) {
  return static_cast<std::uint32_t>(vk::unicode::utf16_length(text.substr(from, to - from)));
}

// In UTF-8 a UTF-16 unit takes at most three bytes (a four-byte character
// is two units), so a match within n units of a finding lies within 3n
// bytes of it: that byte window holds every match the unit window does,
// and each match's own distance decides. Other bytes need the exact window
// (a run of continuation bytes counts no unit).
constexpr std::uint64_t kMaxBytesPerUnit = 3;

// One rule's matches sorted by start, with a max-end tree over them: leaves
// at L + i, node k the larger of 2k and 2k + 1, L a power of two. `longest`
// is the greatest match length: a match that ends at or after w starts at or
// after w - longest.
struct HotwordRuleIndex {
  std::vector<SearchMatch> matches;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> tree;
  std::size_t leaves = 1;
  std::uint32_t longest = 0;
};

// Matches of at most this many bytes, as hotwords are, are found from the
// starts alone: the few that start in the bytes before a window are read one
// by one. Longer ones could make every finding read the many matches they
// reach over, so the tree answers for a rule that has any.
constexpr std::uint32_t kShortMatchBytes = 64;

HotwordRuleIndex index_rule(std::vector<SearchMatch> matches) {
  HotwordRuleIndex index;
  // A rule without matches answers every window from its empty start list.
  if (matches.empty()) return index;
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
  index.leaves = std::bit_ceil(std::max<std::size_t>(matches.size(), 1));
  index.tree.assign(2 * index.leaves, 0);
  for (std::size_t i = 0; i < matches.size(); ++i) index.tree[index.leaves + i] = matches[i].end;
  for (std::size_t k = index.leaves - 1; k >= 1; --k) index.tree[k] = std::max(index.tree[2 * k], index.tree[2 * k + 1]);
  for (const SearchMatch& m : matches) {
    index.starts.push_back(m.start);
    if (m.end > m.start) index.longest = std::max(index.longest, m.end - m.start);
  }
  index.matches = std::move(matches);
  return index;
}

// Visits, left to right, the positions below `limit` whose end is at least
// `window_start`, pruning subtrees by their largest end. The visitor is a
// template parameter: a std::function around the caller's lambda would
// allocate once per finding and rule.
template <class Visit>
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

// The first position of `starts` (ascending) whose value is at least
// `value`, as std::lower_bound finds it, searched from `hint` (the answer of
// the search before): findings come in about start order, so the answer is
// mostly at or a few places past the hint. Forward, the steps double until
// they pass the answer, and a binary search ends within the last step, so a
// far answer costs the logarithm of its distance; an answer before the hint
// is searched in the part before it.
std::size_t lower_bound_from(const std::vector<std::uint32_t>& starts, std::size_t hint, std::uint32_t value) {
  const std::size_t n = starts.size();
  hint = std::min(hint, n);
  const auto at = [&](std::size_t i) { return starts.begin() + static_cast<std::ptrdiff_t>(i); };
  if (hint < n && starts[hint] < value) {
    // starts[low] < value throughout; the answer lies in (low, min(high, n)].
    std::size_t low = hint;
    std::size_t step = 1;
    std::size_t high = low + 1;
    while (high < n && starts[high] < value) {
      low = high;
      step *= 2;
      high = low + step;
    }
    return static_cast<std::size_t>(std::lower_bound(at(low + 1), at(std::min(high, n)), value) - starts.begin());
  }
  // starts[hint] >= value (or the hint is the end): the answer is at most the hint.
  if (hint == 0 || starts[hint - 1] < value) return hint;
  return static_cast<std::size_t>(std::lower_bound(starts.begin(), at(hint - 1), value) - starts.begin());
}

// Visits, left to right, the matches that start at or before `window_end`
// and end at or after `window_start`: those of a rule of short matches by
// their starts (one search for the first that can reach the window, from
// the rule's `cursor`, which it then holds, then a walk up to the window's
// end), others through the tree. Both visit the same matches in the same
// order.
template <class Visit>
std::expected<void, CoreError> visit_window(const HotwordRuleIndex& index, std::uint32_t window_start,
                                            std::uint32_t window_end, std::size_t& cursor, const Visit& visit) {
  if (index.longest > kShortMatchBytes) {
    const std::size_t limit = static_cast<std::size_t>(
        std::upper_bound(index.starts.begin(), index.starts.end(), window_end) - index.starts.begin());
    return visit_window_matches(index, 1, 0, index.leaves, limit, window_start, visit);
  }
  const std::uint32_t earliest = window_start - std::min(window_start, index.longest);
  cursor = lower_bound_from(index.starts, cursor, earliest);
  for (std::size_t i = cursor; i < index.starts.size() && index.starts[i] <= window_end; ++i) {
    if (index.matches[i].end < window_start) continue;
    if (auto visited = visit(index.matches[i]); !visited) return visited;
  }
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
                                                            std::span<const std::string> allowed_labels,
                                                            std::optional<bool> text_is_utf8) {
  if (!data.compiled) return findings;
  const vk::prepared::HotwordMatcher& hot = *data.compiled;

  // "address" without "person": person names may still become addresses.
  const bool person_allowed = std::ranges::find(allowed_labels, "address") != allowed_labels.end() &&
                              std::ranges::find(allowed_labels, "person") == allowed_labels.end();
  const auto allowed = [&](std::string_view label) {
    return allowed_labels.empty() || std::ranges::find(allowed_labels, label) != allowed_labels.end() ||
           (person_allowed && label == "person");
  };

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
  // Per rule, where the search for the last finding's window began.
  std::vector<std::size_t> cursors(indexes.size(), 0);

  // Findings of one label come in runs: the last label asked for (a copy:
  // findings move and change labels) and its rules (null for none) answer
  // the next finding of it. The target labels are a handful, read in turn
  // from a flat list with their lengths compared first, which costs a call
  // less than hashing them into a table, and a walk over the map's nodes
  // more at every change of label.
  struct Target {
    std::string_view label;
    const std::vector<std::uint32_t>* rules;
  };
  std::vector<Target> targets;
  targets.reserve(hot.label_rules.size());
  for (const auto& [target, rules] : hot.label_rules) targets.push_back({target, &rules});
  std::optional<std::string> last_label;
  const std::vector<std::uint32_t>* last_rules = nullptr;
  const auto label_rules = [&](const std::string& label) {
    if (last_label != label) {
      last_rules = nullptr;
      for (const Target& target : targets) {
        if (target.label.size() == label.size() && target.label == label) {
          last_rules = target.rules;
          break;
        }
      }
      last_label = label;
    }
    return last_rules;
  };

  // Checked once a finding has rules to try; the positions index only
  // where the byte window must be exact.
  std::optional<bool> valid;
  std::optional<Utf16Positions> positions;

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
    if (const std::vector<std::uint32_t>* rules = label_rules(finding.label)) {
      // The finding's own offsets, checked at its first rule; its positions
      // only where the exact window needs them.
      bool checked = false;
      std::optional<std::uint32_t> s16;
      std::optional<std::uint32_t> e16;
      for (const std::uint32_t r : *rules) {
        if (r >= hot.rules.size()) continue;
        const auto& rule = hot.rules[r];
        if (!valid) {
          if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(CoreError::byte_offset_out_of_bounds(std::numeric_limits<std::uint32_t>::max()));
          }
          valid = text_is_utf8 ? *text_is_utf8 : vk::unicode::is_valid_utf8(text);
        }
        // A reversed finding's window is not the span's bytes widened.
        const bool exact = !*valid || finding.start > finding.end;
        if (exact && !positions) {
          auto built = Utf16Positions::build(text);
          if (!built) return std::unexpected(built.error());
          positions = std::move(*built);
        }
        if (!checked) {
          if (auto ok = check_offset(text, finding.start); !ok) return std::unexpected(ok.error());
          if (auto ok = check_offset(text, finding.end); !ok) return std::unexpected(ok.error());
          checked = true;
        }
        std::uint64_t ws = 0;
        std::uint64_t we = 0;
        if (exact) {
          const Utf16Positions& pos = *positions;
          if (!s16) {
            s16 = *pos.position(finding.start);
            e16 = *pos.position(finding.end);
          }
          const std::uint32_t lo16 = *s16 >= rule.proximity_before ? *s16 - rule.proximity_before : 0;
          const std::uint64_t hi_sum = std::uint64_t{*e16} + rule.proximity_after;
          const std::uint32_t hi16 = static_cast<std::uint32_t>(
              std::min<std::uint64_t>(hi_sum, std::numeric_limits<std::uint32_t>::max()));
          const std::optional<std::uint32_t> window_start = pos.first_at_least(lo16);
          if (!window_start) continue;
          ws = *window_start;
          we = pos.last_at_most(hi16);
        } else {
          ws = finding.start - std::min<std::uint64_t>(finding.start, kMaxBytesPerUnit * rule.proximity_before);
          we = std::min<std::uint64_t>(text.size(), finding.end + kMaxBytesPerUnit * rule.proximity_after);
        }
        if (ws > we) continue;
        const HotwordRuleIndex& index = indexes[r];
        const auto visit = [&](const SearchMatch& m) -> std::expected<void, CoreError> {
          std::uint32_t distance = 0;
          std::uint32_t limit = 0;
          if (m.end <= finding.start) {
            if (auto ok = check_offset(text, m.end); !ok) return std::unexpected(ok.error());
            distance = units_between(text, m.end, finding.start);
            limit = rule.proximity_before;
          } else if (m.start >= finding.end) {
            if (auto ok = check_offset(text, m.start); !ok) return std::unexpected(ok.error());
            distance = units_between(text, finding.end, m.start);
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
        if (auto walked =
                visit_window(index, static_cast<std::uint32_t>(ws), static_cast<std::uint32_t>(we), cursors[r], visit);
            !walked) {
          return std::unexpected(walked.error());
        }
      }
    }
    if (held) {
      finding.score = std::min(std::max(finding.score + held->adjustment, 0.0), 1.0);
      if (held->reclassify_to) finding.label = *held->reclassify_to;
    }
    if (allowed(finding.label)) {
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
                                                         run.options.allowed_labels, run.text_is_utf8());
  if (!adjusted) return std::unexpected(adjusted.error());
  findings = std::move(*adjusted);
  return true;
}

}  // namespace vk::core::resolution_passes
