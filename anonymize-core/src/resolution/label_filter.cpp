// The label and score filter and its confidence-boost variant.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <vk/core/resolution.hpp>
#include <vk/unicode.hpp>

#include "score_order.hpp"
#include "text_chars.hpp"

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

using resolution_text::on_boundary;

// The span error of `offset` in `text`, if any. Asked only once the inline
// test below has not vouched for the offset.
[[gnu::noinline]] std::optional<CoreError> offset_error_slowly(std::string_view text, std::uint32_t offset) {
  if (offset > text.size()) return CoreError::byte_offset_out_of_bounds(offset);
  if (!is_char_boundary(text, offset)) return CoreError::byte_offset_not_char_boundary(offset);
  return std::nullopt;
}

// The span error of `offset` in `text`, if any. Every anchor and candidate
// asks, and nearly every offset is a character boundary inside the text,
// which one byte tells without a call (offset 0 before a continuation byte
// is left to the full test, which counts it a boundary).
inline std::optional<CoreError> offset_error(std::string_view text, std::uint32_t offset) {
  if (on_boundary(text, offset)) [[likely]] return std::nullopt;
  return offset_error_slowly(text, offset);
}

// The span error of the finding's start, else of its end, if any.
inline std::optional<CoreError> span_offsets_error(std::string_view text, const Finding& f) {
  if (on_boundary(text, f.start) && on_boundary(text, f.end)) [[likely]] return std::nullopt;
  if (auto error = offset_error_slowly(text, f.start)) return error;
  return offset_error_slowly(text, f.end);
}

// UTF-16 positions of byte offsets of one text, counted on first use.
class Utf16Positions {
 public:
  explicit Utf16Positions(std::string_view text) : text_(text) {}

  // Position of `offset`, or the span error naming it.
  std::expected<double, CoreError> at(std::uint32_t offset) {
    if (auto error = offset_error(text_, offset)) return std::unexpected(*error);
    if (!units_) units_.emplace(text_);
    return static_cast<double>(units_->units_before(offset));
  }

 private:
  std::string_view text_;
  std::optional<vk::unicode::BlockUnitCounts<vk::unicode::TextUnit::Utf16>> units_;
};

std::expected<double, CoreError> utf16_midpoint(const Finding& f, Utf16Positions& positions) {
  auto start = positions.at(f.start);
  if (!start) return std::unexpected(start.error());
  auto end = positions.at(f.end);
  if (!end) return std::unexpected(end.error());
  return (*start + *end) * 0.5;
}

// In well-formed UTF-8 a UTF-16 unit takes at most three bytes (a
// four-byte character is two units), so an anchor whose span ends more than
// kNearBytes before a candidate's starts, or starts more than kNearBytes
// after it ends, has its midpoint more than kRadius units from the
// candidate's: only anchors near a candidate need their midpoints. The bytes
// are marked in blocks of kNearBlockBytes.
constexpr std::uint64_t kNearBytes = 3 * static_cast<std::uint64_t>(kRadius) + 3;
constexpr unsigned kNearBlockShift = 8;

// Which blocks of the text lie within kNearBytes of a candidate's span (its
// offsets in either order), as running counts: blocks [a, b] hold one
// exactly when count[b + 1] > count[a]. Offsets past the text count as its end.
std::vector<std::uint32_t> blocks_near(std::span<const std::pair<std::uint32_t, std::uint32_t>> candidates,
                                       std::size_t text_size) {
  const std::size_t blocks = (text_size >> kNearBlockShift) + 1;
  std::vector<std::int64_t> edges(blocks + 1, 0);
  for (const auto& [start, end] : candidates) {
    const std::uint64_t low_end = std::min<std::uint64_t>(std::min(start, end), text_size);
    const std::uint64_t from = low_end > kNearBytes ? low_end - kNearBytes : 0;
    const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{std::max(start, end)} + kNearBytes, text_size);
    ++edges[from >> kNearBlockShift];
    --edges[(to >> kNearBlockShift) + 1];
  }
  std::vector<std::uint32_t> count(blocks + 1, 0);
  std::int64_t open = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    open += edges[b];
    count[b + 1] = count[b] + (open > 0 ? 1 : 0);
  }
  return count;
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
  Utf16Positions positions(text);
  const double low = std::max(threshold - kMargin, 0.0);
  const auto is_candidate = [&](const Finding& f) { return score_less(f.score, threshold) && !score_less(f.score, low); };
  const auto is_anchor = [&](const Finding& f) {
    return score_at_least(f.score, kAnchorScore) && label_allowed(f, allowed_labels);
  };
  // The anchors' offsets are checked first, in order, as their midpoints
  // would be; then the candidates' spans, which tell which anchors matter.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
  for (const Finding& f : findings) {
    if (!is_anchor(f)) continue;
    if (auto error = span_offsets_error(text, f)) return std::unexpected(*error);
  }
  for (const Finding& f : findings) {
    if (is_candidate(f)) candidates.emplace_back(f.start, f.end);
  }
  std::vector<double> anchors;
  if (!candidates.empty()) {
    // Every offset asked below is a character boundary of the text.
    const bool nearness = text.size() <= std::numeric_limits<std::uint32_t>::max() && vk::unicode::is_valid_utf8(text);
    const std::vector<std::uint32_t> near = nearness ? blocks_near(candidates, text.size()) : std::vector<std::uint32_t>{};
    for (const Finding& f : findings) {
      if (!is_anchor(f)) continue;
      if (nearness) {
        const std::uint32_t first = std::min(f.start, f.end) >> kNearBlockShift;
        const std::uint32_t last = std::max(f.start, f.end) >> kNearBlockShift;
        if (near[last + 1] == near[first]) continue;
      }
      auto mid = utf16_midpoint(f, positions);
      if (!mid) return std::unexpected(mid.error());
      anchors.push_back(*mid);
    }
  }
  // Sorted, the anchors within the radius are one range: |m - a| <= r exactly
  // when m - r <= a <= m + r, since midpoints are halves of integers below
  // 2^33 and every such sum and difference is exact in a double. Findings
  // come in start order, so the midpoints mostly are sorted already.
  if (!std::is_sorted(anchors.begin(), anchors.end())) std::sort(anchors.begin(), anchors.end());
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
