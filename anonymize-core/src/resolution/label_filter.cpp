// The label and score filter and its confidence-boost variant.
#include <algorithm>
#include <cmath>
#include <limits>

#include <vk/core/resolution.hpp>
#include <vk/unicode.hpp>

#include "score_order.hpp"

namespace vk::core {
namespace {

using resolution_text::score_at_least;
using resolution_text::score_less;

bool label_allowed(const Finding& f, std::span<const std::string> allowed) {
  return allowed.empty() || std::find(allowed.begin(), allowed.end(), f.label) != allowed.end();
}

// Confidence boost constants: a finding this confident is an anchor; a
// finding up to kMargin below the threshold may be boosted by kStep per
// anchor within kRadius UTF-16 code units of its midpoint.
constexpr double kAnchorScore = 0.9;
constexpr double kMargin = 0.15;
constexpr double kRadius = 150.0;
constexpr double kStep = 0.05;

// UTF-16 positions of byte offsets of one text.
class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text) : text_(text), units_(text) {}

  // Position of `offset`, or the span error naming it.
  std::expected<double, CoreError> at(std::uint32_t offset) const {
    if (offset > text_.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(offset));
    if (!is_char_boundary(text_, offset)) return std::unexpected(CoreError::byte_offset_not_char_boundary(offset));
    return static_cast<double>(units_.units_before(offset));
  }

 private:
  std::string_view text_;
  vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16> units_;
};

std::expected<double, CoreError> utf16_midpoint(const Finding& f, const Utf16Positions& positions) {
  auto start = positions.at(f.start);
  if (!start) return std::unexpected(start.error());
  auto end = positions.at(f.end);
  if (!end) return std::unexpected(end.error());
  return (*start + *end) * 0.5;
}

}  // namespace

Findings filter_by_labels_and_score(Findings findings, std::span<const std::string> allowed_labels,
                                    double threshold) {
  std::erase_if(findings, [&](const Finding& f) {
    if (!label_allowed(f, allowed_labels)) return true;
    return !score_at_least(f.score, threshold) && f.source_detail != SourceDetail::AddressContext;
  });
  return findings;
}

std::expected<Findings, CoreError> apply_confidence_boost(Findings findings, std::string_view text,
                                                          std::span<const std::string> allowed_labels,
                                                          double threshold) {
  const Utf16Positions positions(text);
  std::vector<double> anchors;
  for (const Finding& f : findings) {
    if (!score_at_least(f.score, kAnchorScore) || !label_allowed(f, allowed_labels)) continue;
    auto mid = utf16_midpoint(f, positions);
    if (!mid) return std::unexpected(mid.error());
    anchors.push_back(*mid);
  }
  // Sorted, the anchors within the radius are one range: |m - a| <= r exactly
  // when m - r <= a <= m + r, since midpoints are halves of integers below
  // 2^33 and every such sum and difference is exact in a double. Findings
  // come in start order, so the midpoints mostly are sorted already.
  if (!std::is_sorted(anchors.begin(), anchors.end())) std::sort(anchors.begin(), anchors.end());
  const double low = std::max(threshold - kMargin, 0.0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Finding& f = findings[i];
    if (score_less(f.score, threshold)) {
      if (score_less(f.score, low)) continue;
      auto mid = utf16_midpoint(f, positions);
      if (!mid) return std::unexpected(mid.error());
      const auto first = std::lower_bound(anchors.begin(), anchors.end(), *mid - kRadius);
      const auto last = std::upper_bound(first, anchors.end(), *mid + kRadius);
      const double boosted = std::fma(static_cast<double>(last - first), kStep, f.score);
      if (score_less(boosted, threshold)) continue;
      f.score = score_less(1.0, boosted) ? 1.0 : boosted;
    }
    if (kept != i) findings[kept] = std::move(f);
    ++kept;
  }
  findings.resize(kept);
  return findings;
}

}  // namespace vk::core
