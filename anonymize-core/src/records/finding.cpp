#include <vk/core/finding.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace vk::core {

std::string_view finding_source_name(FindingSource source) noexcept {
  static constexpr std::array<std::string_view, kFindingSourceCount> kNames = {
      "caller", "trigger", "regex", "deny-list", "legal-form", "gazetteer", "country", "ner", "coreference"};
  return kNames[static_cast<std::size_t>(source)];
}

std::string_view source_detail_name(SourceDetail detail) noexcept {
  static constexpr std::array<std::string_view, 4> kNames = {"custom-deny-list", "custom-regex",
                                                             "gazetteer-extension", "address-context"};
  return kNames[static_cast<std::size_t>(detail)];
}

bool is_char_boundary(std::string_view text, std::uint32_t offset) noexcept {
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[offset]);
  return byte < 0x80 || byte > 0xBF;
}

bool findings_fit_text(std::span<const Finding> findings, std::string_view text,
                       bool collapsed_text_allowed) noexcept {
  return std::all_of(findings.begin(), findings.end(), [&](const Finding& f) {
    return is_valid_span(text, f.start, f.end) &&
           (collapsed_text_allowed || f.text == text.substr(f.start, f.end - f.start));
  });
}

// Merged in the block of one of the two lists. A forward walk finds where
// each of `second`'s findings lands (`first` need not be in start order, so
// the places depend on that walk); the findings then move from the back, each
// to its place, so that none is overwritten before it is read. The host is a
// list whose spare capacity holds the other, else the longer one grown once
// to the total: the merge makes no third list, and a list reused this way
// touches no fresh pages.
Findings merge_by_start(Findings first, Findings second) {
  if (second.empty()) return first;
  if (first.empty()) return second;
  const std::size_t total = first.size() + second.size();
  // place[j]: where second[j] ends up in the merged list.
  std::vector<std::size_t> place(second.size());
  {
    std::size_t next = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
      while (next < second.size() && second[next].start < first[i].start) {
        place[next] = i + next;
        ++next;
      }
    }
    for (; next < second.size(); ++next) place[next] = first.size() + next;
  }
  const bool into_first = first.capacity() >= total ||
                          (second.capacity() < total && first.size() >= second.size());
  std::size_t left_first = first.size();
  std::size_t left_second = second.size();
  Findings& host = into_first ? first : second;
  if (host.capacity() < total) host.reserve(total);
  host.resize(total);
  // Every finding's place is at or after where it stands in its own list,
  // so a walk from the back reads each before its slot is written. Once the
  // other list is spent, the host's findings left are at their places: the
  // walk stops there, and so never moves a finding onto itself (which would
  // empty its strings).
  for (std::size_t at = total; at-- > 0;) {
    if (into_first ? left_second == 0 : left_first == 0) break;
    if (left_second > 0 && place[left_second - 1] == at) {
      host[at] = std::move(second[--left_second]);
    } else {
      host[at] = std::move(first[--left_first]);
    }
  }
  return std::move(host);
}

bool findings_disjoint_or_same_span(std::span<const Finding> findings) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(findings.size());
  for (const Finding& f : findings) spans.emplace_back(f.start, f.end);
  std::sort(spans.begin(), spans.end());
  // In start order, a span that starts before the furthest end seen so far
  // overlaps the span of that end, unless it is that very span again (two
  // findings overlap when each starts before the other ends).
  std::uint32_t furthest_end = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i] == spans[i - 1]) continue;
    if (spans[i].first < furthest_end) return false;
    furthest_end = std::max(furthest_end, spans[i].second);
  }
  return true;
}

std::expected<std::string, CoreError> slice_checked_span(std::string_view text, std::uint32_t start,
                                                         std::uint32_t end) {
  if (start > end) return std::unexpected(CoreError::invalid_entity_span(start, end));
  if (start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(start));
  if (!is_char_boundary(text, start)) return std::unexpected(CoreError::byte_offset_not_char_boundary(start));
  if (end > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(end));
  if (!is_char_boundary(text, end)) return std::unexpected(CoreError::byte_offset_not_char_boundary(end));
  return std::string(text.substr(start, end - start));
}

}  // namespace vk::core
