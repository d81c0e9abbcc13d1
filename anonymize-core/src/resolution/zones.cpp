// Zone adjustment: a document splits into header (above the first section
// heading), body, tables and signature (from the last signing clause on);
// findings in header, signature and table zones gain score.
#include <algorithm>
#include <limits>
#include <optional>

#include <vk/prepared/prepared_search.hpp>

#include "passes.hpp"
#include "score_passes.hpp"

namespace vk::core::score_passes {
namespace {

// The text is a view into the document without its LF, so the document must outlive the line. The
// start is the byte offset of the line's first byte.
struct TextLine {
  std::string_view text;
  std::uint64_t start = 0;
};

constexpr double kHeaderRaise = 0.1;
constexpr double kSignatureRaise = 0.15;
constexpr double kTableRaise = 0.05;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Every piece between LFs counts, including the empty piece after a final LF;
// a CR stays part of its line.
std::vector<TextLine> split_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::uint64_t start = 0;
  std::size_t from = 0;
  // The loop pushes a piece before it tests for the end, so even an empty text yields one line.
  // "a\n" gives "a" at 0 and an empty line at 2.
  while (true) {
    const std::size_t lf = text.find('\n', from);
    const std::string_view piece = lf == std::string_view::npos ? text.substr(from) : text.substr(from, lf - from);
    lines.push_back({piece, start});
    if (lf == std::string_view::npos) break;
    const std::uint64_t next = start + piece.size() + 1;
    // A wrapped offset would look small and valid. Saturating keeps it above the u32 range, where
    // to_u32 rejects it.
    start = next < start ? std::numeric_limits<std::uint64_t>::max() : next;
    from = lf + 1;
  }
  return lines;
}

// An empty pattern list matches nothing, so a document without such patterns simply has no heading
// or no signing line.
bool any_match(const std::vector<CompiledRegex>& patterns, std::string_view line) {
  for (const CompiledRegex& pattern : patterns) {
    if (pattern.find(line)) return true;
  }
  return false;
}

// Zone bounds are 32-bit while line offsets are 64-bit. The field name tells the caller which
// bound did not fit.
std::expected<std::uint32_t, CoreError> to_u32(std::uint64_t offset, FixedText field) {
  if (offset > kU32Max) return std::unexpected(CoreError::static_data_field_invalid(field, "offset exceeds u32 range"));
  return static_cast<std::uint32_t>(offset);
}

bool is_table_line(std::string_view line) { return std::count(line.begin(), line.end(), '\t') >= 2; }

// Compares starts alone; the stable sorts below keep insertion order for zones that start at the
// same offset.
bool by_start(const DocumentZone& a, const DocumentZone& b) { return a.start < b.start; }

}  // namespace

std::expected<std::vector<DocumentZone>, CoreError> build_document_zones(std::string_view text, const ZoneData& data) {
  const std::vector<TextLine> lines = split_lines(text);

  std::optional<std::size_t> heading;
  // Stops at the first match, since the header ends at the topmost heading.
  for (std::size_t i = 0; i < lines.size() && !heading; ++i) {
    if (any_match(data.section_heading_patterns, lines[i].text)) heading = i;
  }
  std::optional<std::size_t> signing;
  // Walks upwards so that the last signing line wins. The test comes before the decrement, so
  // index 0 is visited and the unsigned counter is not used after wrapping.
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (any_match(data.signing_clause_patterns, lines[i].text)) {
      signing = i;
      break;
    }
  }
  const std::uint64_t signing_offset = signing ? lines[*signing].start : text.size();
  // A heading below the signing line is ignored.
  const bool heading_counts = heading && (!signing || *heading == 0 || lines[*heading].start <= signing_offset);

  std::vector<DocumentZone> zones;
  std::uint32_t body_start = 0;
  // Table lines above a counted heading stay part of the header, so the table scan starts at the
  // heading itself.
  std::size_t scan_from = 0;
  if (heading_counts && *heading != 0) {
    auto end = to_u32(lines[*heading].start, "zone.header.end");
    if (!end) return std::unexpected(end.error());
    zones.push_back({0, *end, ZoneKind::Header});
    body_start = *end;
    scan_from = *heading;
  }
  const std::size_t scan_to = signing ? *signing : lines.size();
  // The result is kept unchecked for now, so that a table start out of range is reported before
  // the body end.
  const auto body_end = to_u32(signing_offset, "zone.body.end");

  // Tables: maximal runs of table lines in the scanned range.
  for (std::size_t i = scan_from; i < scan_to;) {
    if (!is_table_line(lines[i].text)) {
      ++i;
      continue;
    }
    auto start = to_u32(lines[i].start, "zone.table.start");
    if (!start) return std::unexpected(start.error());
    std::size_t j = i;
    while (j < scan_to && is_table_line(lines[j].text)) ++j;
    std::uint32_t end = 0;
    // A table ends where the next line starts and so takes in its own last LF. A run that reaches
    // the end of the range has no next plain line and takes the body end instead.
    if (j < scan_to) {
      auto next = to_u32(lines[j].start, "zone.table.end");
      if (!next) return std::unexpected(next.error());
      end = *next;
    } else {
      if (!body_end) return std::unexpected(body_end.error());
      end = *body_end;
    }
    zones.push_back({*start, end, ZoneKind::Table});
    i = j;
  }

  if (!body_end) return std::unexpected(body_end.error());
  // The loop below appends to zones, which could invalidate iterators into it, so it walks a
  // sorted copy.
  std::vector<DocumentZone> made = zones;
  std::stable_sort(made.begin(), made.end(), by_start);
  std::uint32_t cursor = body_start;
  // Fills the gaps between tables with body zones. With a table at [2,8) in a 13-byte text, the
  // cursor goes from 0 to 8, giving body [0,2) here and [8,13) after the loop.
  for (const DocumentZone& zone : made) {
    if (zone.kind == ZoneKind::Header) continue;
    if (zone.start > cursor) zones.push_back({cursor, zone.start, ZoneKind::Body});
    cursor = std::max(cursor, zone.end);
  }
  if (cursor < *body_end) zones.push_back({cursor, *body_end, ZoneKind::Body});

  if (signing) {
    auto end = to_u32(text.size(), "zone.signature.end");
    if (!end) return std::unexpected(end.error());
    // Starts exactly where the body ends and runs to the end of the text. Table lines in it were
    // not scanned and stay signature.
    zones.push_back({*body_end, *end, ZoneKind::Signature});
  }
  std::stable_sort(zones.begin(), zones.end(), by_start);
  return zones;
}

std::uint64_t apply_zone_scores(Findings& findings, const std::vector<DocumentZone>& zones) {
  std::uint64_t raised = 0;
  for (Finding& finding : findings) {
    // Computed in double so that a half is kept, as in (10 + 13) / 2 = 11.5, and the sum of two
    // offsets cannot overflow.
    const double mid = (static_cast<double>(finding.start) + static_cast<double>(finding.end)) / 2.0;
    const auto zone = std::find_if(zones.begin(), zones.end(), [&](const DocumentZone& z) {
      return static_cast<double>(z.start) <= mid && mid < static_cast<double>(z.end);
    });
    if (zone == zones.end()) continue;
    double raise = 0.0;
    switch (zone->kind) {
      case ZoneKind::Header: raise = kHeaderRaise; break;
      case ZoneKind::Signature: raise = kSignatureRaise; break;
      case ZoneKind::Table: raise = kTableRaise; break;
      // This continue goes on with the next finding, so a finding in the body is neither changed
      // nor counted.
      case ZoneKind::Body: continue;
    }
    const double candidate = std::min(finding.score + raise, 1.0);
    // Strictly greater, so a score already at 1.0 is not counted and one above 1.0 would not be
    // lowered by the cap.
    if (candidate > finding.score) {
      finding.score = candidate;
      if (raised != std::numeric_limits<std::uint64_t>::max()) ++raised;
    }
  }
  return raised;
}

}  // namespace vk::core::score_passes

namespace vk::core::resolution_passes {

// An empty optional means that there are no core options or no zone data, whereas zero means that
// the pass applied but raised nothing. Zones are built completely before scoring, so an error
// leaves the findings unchanged.
std::expected<std::optional<std::uint64_t>, CoreError> adjust_by_zones(PassContext& run, Findings& findings) {
  if (run.options.core == nullptr) return std::nullopt;
  const auto& part = run.options.core->support_data.zone_data;
  if (!part.data) return std::nullopt;
  if (findings.empty() || run.text.empty()) return std::uint64_t{0};
  auto zones = score_passes::build_document_zones(run.text, *part.data);
  if (!zones) return std::unexpected(zones.error());
  return score_passes::apply_zone_scores(findings, *zones);
}

}  // namespace vk::core::resolution_passes
