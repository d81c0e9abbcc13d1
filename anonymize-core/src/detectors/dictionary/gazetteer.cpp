// The gazetteer and country detectors over the literal matches of their slices.
#include <vk/core/gazetteer.hpp>

#include <algorithm>
#include <vk/unicode.hpp>

#include "chars.hpp"

namespace vk::core {

using namespace dictionary;

namespace {

// The window after a gazetteer match in which one following word may be taken in.
constexpr std::uint32_t kExtensionUnits = 7;

// The byte range of an exact finding, with the word it took in, if any.
struct Span {
  std::uint32_t start;
  std::uint32_t end;
};

}  // namespace

// Works in two passes: exact entries first, then fuzzy ones, which are kept only where no exact
// finding overlaps them. The findings are therefore not in text order overall. An error in either
// pass discards what was found so far.
std::expected<Findings, CoreError> detect_gazetteer(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end,
                                                    std::span<const vk::prepared::GazetteerEntry> entries,
                                                    std::string_view text) {
  // Pattern numbers are shared with other slices, so the entry is the offset into this one: with a
  // slice of 10 to 14, pattern 12 is entry 2 and pattern 14 gives null.
  auto entry_of = [&](const SearchMatch& m) -> const vk::prepared::GazetteerEntry* {
    if (m.pattern < slice_start || m.pattern >= slice_end) return nullptr;
    const std::uint64_t i = m.pattern - slice_start;
    return i < entries.size() ? &entries[i] : nullptr;
  };
  Findings findings;
  std::vector<Span> accepted;
  for (const SearchMatch& m : matches) {
    const auto* entry = entry_of(m);
    if (entry == nullptr || entry->is_fuzzy) continue;
    auto window = advance_utf16_units(text, m.end, kExtensionUnits);
    if (!window) return std::unexpected(window.error());
    std::uint32_t end = m.end;
    std::optional<SourceDetail> detail;
    // One byte cannot hold both the space and the start of a word. The sum is taken in 64 bits so
    // that it cannot wrap.
    if (*window > std::uint64_t{m.end} + 1) {
      auto after = slice_checked_span(text, m.end, *window);
      if (!after) return std::unexpected(after.error());
      if (after->starts_with(' ')) {
        // The search starts at 1 to pass over the leading space, and `n` counts that space. For
        // "Acme Corp is" with a match ending at 4, the window is " Corp i", the next space is at
        // 5, and the end becomes 4 + 5 = 9.
        const std::size_t next_space = after->find(' ', 1);
        const std::size_t n = next_space == std::string::npos ? after->size() : next_space;
        // With two spaces in a row `n` is 1, and the match keeps its own end.
        if (n >= 2) {
          end = vk::text::saturating_cast<std::uint32_t>(std::uint64_t{m.end} + n);
          detail = SourceDetail::GazetteerExtension;
        }
      }
    }
    auto covered = slice_checked_span(text, m.start, end);
    if (!covered) return std::unexpected(covered.error());
    findings.push_back(Finding{.label = entry->label, .text = std::move(*covered), .score = 0.9, .start = m.start,
                               .end = end, .source_detail = detail, .source = FindingSource::Gazetteer});
    // The extended end is stored, so a fuzzy match on the word taken in counts as overlapping too.
    accepted.push_back({m.start, end});
  }
  // Exact spans by start with the running maximum of their ends: a fuzzy
  // match overlaps one exactly when some span starting before its end
  // reaches past its start.
  std::sort(accepted.begin(), accepted.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  // The running maximum is needed because a long span may hide behind a shorter, later one. With
  // [0, 20) and [5, 8) it is 20, 20, so a fuzzy match at [10, 12) is found to overlap although the
  // nearest span ends at 8.
  std::vector<std::uint32_t> max_end(accepted.size());
  for (std::size_t i = 0; i < accepted.size(); ++i)
    max_end[i] = std::max(accepted[i].end, i > 0 ? max_end[i - 1] : 0u);
  auto overlaps_exact = [&](const SearchMatch& m) {
    // Both comparisons are strict, so spans that only touch do not overlap: after an exact [0, 8),
    // a fuzzy match starting at 8 is kept.
    const auto before_end = std::lower_bound(accepted.begin(), accepted.end(), m.end,
                                             [](const Span& s, std::uint32_t end) { return s.start < end; });
    const std::size_t count = static_cast<std::size_t>(before_end - accepted.begin());
    return count > 0 && max_end[count - 1] > m.start;
  };
  for (const SearchMatch& m : matches) {
    const auto* entry = entry_of(m);
    if (entry == nullptr || !entry->is_fuzzy) continue;
    // A fuzzy hit at distance 0 is dropped. The distance is not looked at for other kinds of
    // match.
    if (m.kind == vk::prepared::kFuzzyMatch && m.distance == 0) continue;
    if (overlaps_exact(m)) continue;
    auto covered = slice_checked_span(text, m.start, m.end);
    if (!covered) return std::unexpected(covered.error());
    findings.push_back(Finding{.label = entry->label, .text = std::move(*covered), .score = 0.85, .start = m.start,
                               .end = m.end, .source = FindingSource::Gazetteer});
  }
  return findings;
}

// Keeps a match only if its first character is a capital or has no case, so "France" passes and
// "france" does not. Matches are handled in the order given, and overlapping ones are all
// reported.
std::expected<Findings, CoreError> detect_countries(std::span<const SearchMatch> matches, std::uint32_t slice_start,
                                                    std::uint32_t slice_end, std::span<const std::string> labels,
                                                    std::string_view text) {
  Findings findings;
  std::u32string upper;
  std::u32string lower_map;
  for (const SearchMatch& m : matches) {
    if (m.pattern < slice_start || m.pattern >= slice_end) continue;
    const std::uint64_t i = m.pattern - slice_start;
    if (i >= labels.size()) continue;
    // The start is checked here because char_at decodes at it before slice_checked_span gets to
    // check the span.
    if (m.start > text.size()) return std::unexpected(CoreError::byte_offset_out_of_bounds(m.start));
    if (!vk::unicode::is_char_boundary(text, m.start))
      return std::unexpected(CoreError::byte_offset_not_char_boundary(m.start));
    if (m.start == text.size()) continue;
    const char32_t c = char_at(text, m.start).cp;
    upper.clear();
    lower_map.clear();
    vk::unicode::full_upper(c, upper);
    vk::unicode::full_lower(c, lower_map);
    // Equal upper and lower mappings mean a character without case, such as a digit or a Chinese
    // character. A capital must map to itself alone: "ß" becomes the two letters "SS" and counts
    // as neither.
    const bool caseless = upper == lower_map;
    const bool capital = upper.size() == 1 && upper[0] == c;
    if (!caseless && !capital) continue;
    auto covered = slice_checked_span(text, m.start, m.end);
    if (!covered) return std::unexpected(covered.error());
    findings.push_back(Finding{.label = labels[i], .text = std::move(*covered), .score = 0.95, .start = m.start,
                               .end = m.end, .source = FindingSource::Country});
  }
  return findings;
}

// ---------------------------------------------------------------- table rows

namespace {

using Detect = std::expected<Findings, CoreError> (*)(const DetectorContext&, const vk::prepared::PreparedSearchCore&,
                                                      std::span<const SearchMatch>, std::string_view);

// Looks at the matches before requiring the data, so a text without literal matches is turned down
// without an error even when the data input is absent.
std::expected<bool, CoreError> gate_literal_row(const DetectorContext& ctx, InputId data_input, bool configured) {
  auto matches = ctx.literal_matches();
  if (!matches) return std::unexpected(matches.error());
  if (matches->empty()) return false;
  if (auto ok = ctx.require(data_input); !ok) return std::unexpected(ok.error());
  return configured;
}

// Requires the data even when nothing is configured, in which case it emits an empty list of
// findings. The elapsed time covers the requirement check and fetching the inputs as well as the
// detection.
std::expected<DetectorOutput, CoreError> run_literal_row(const DetectorContext& ctx, InputId data_input,
                                                         bool configured, Detect detect) {
  const auto started = MonotonicClock::now();
  if (auto ok = ctx.require(data_input); !ok) return std::unexpected(ok.error());
  Findings findings;
  if (configured) {
    auto matches = ctx.literal_matches();
    if (!matches) return std::unexpected(matches.error());
    auto text = ctx.full_text();
    if (!text) return std::unexpected(text.error());
    // Dereferencing prepared() relies on `configured`, which both callers compute with a null
    // check.
    auto found = detect(ctx, *ctx.prepared(), *matches, *text);
    if (!found) return std::unexpected(found.error());
    findings = std::move(*found);
  }
  return emit_rule_findings(std::move(findings), elapsed_us_since(started));
}

bool gazetteer_configured(const DetectorContext& ctx) {
  return ctx.prepared() != nullptr && !ctx.prepared()->gazetteer_entries.empty();
}
bool countries_configured(const DetectorContext& ctx) {
  return ctx.prepared() != nullptr && !ctx.prepared()->country_labels.empty();
}

}  // namespace

std::expected<bool, CoreError> gate_gazetteer_detector(const DetectorContext& ctx) {
  return gate_literal_row(ctx, InputId::GazetteerData, gazetteer_configured(ctx));
}

std::expected<DetectorOutput, CoreError> run_gazetteer_detector(const DetectorContext& ctx, const DependencyView&,
                                                                DiagnosticsCollector*) {
  // The lambda captures nothing, since Detect is a plain function pointer, and so takes the
  // prepared core as an argument. Slice bounds and entries must come from the same core for
  // pattern numbers to meet their entries.
  return run_literal_row(ctx, InputId::GazetteerData, gazetteer_configured(ctx),
                         [](const DetectorContext&, const vk::prepared::PreparedSearchCore& core,
                            std::span<const SearchMatch> matches, std::string_view text) {
                           return detect_gazetteer(matches, core.slices.gazetteer.start, core.slices.gazetteer.end,
                                                   core.gazetteer_entries, text);
                         });
}

std::expected<bool, CoreError> gate_country_detector(const DetectorContext& ctx) {
  return gate_literal_row(ctx, InputId::CountryData, countries_configured(ctx));
}

std::expected<DetectorOutput, CoreError> run_country_detector(const DetectorContext& ctx, const DependencyView&,
                                                              DiagnosticsCollector*) {
  // Country labels play the part of the entries here: the offset of a pattern in the countries
  // slice picks its label.
  return run_literal_row(ctx, InputId::CountryData, countries_configured(ctx),
                         [](const DetectorContext&, const vk::prepared::PreparedSearchCore& core,
                            std::span<const SearchMatch> matches, std::string_view text) {
                           return detect_countries(matches, core.slices.countries.start, core.slices.countries.end,
                                                   core.country_labels, text);
                         });
}

}  // namespace vk::core
