// Zone adjustment: zones made from heading, signing and table lines, and the
// score raises by the zone holding a finding's midpoint.
#include <gtest/gtest.h>

#include <vk/core/support/regex.hpp>

#include "../score_passes.hpp"
#include "test_findings.hpp"

namespace vk::core::score_passes {
namespace {

using testing::over;

// The heading pattern is anchored to the line start and ignores case, while the signing pattern
// may match anywhere in a line. "Article 2 Signed in X" therefore matches both, which the case
// with heading and signing on one line needs.
ZoneData zone_data() {
  ZoneData data;
  data.section_heading_patterns.push_back(*compile_regex_with_flags("h", "^Article \\d+", "i"));
  data.signing_clause_patterns.push_back(*compile_regex_with_flags("s", "Signed in", ""));
  return data;
}

using Z = ZoneKind;

struct ZoneCase {
  const char* name;
  std::string text;
  // Compared with ==, so count, order, offsets and kinds must agree exactly. Offsets are bytes
  // with an exclusive end, in ascending order of start.
  std::vector<DocumentZone> zones;
};

TEST(DocumentZones, Table) {
  // An LF belongs to the zone of the line it ends. In "Title\nArticle 1\nbody" the title and its
  // LF take 6 bytes, so the header is [0,6), and the body runs on to 6 + 10 + 4 = 20.
  const std::vector<ZoneCase> cases = {
      {"plain text is one body", "one\ntwo", {{0, 7, Z::Body}}},
      {"heading below the first line makes a header", "Title\nArticle 1\nbody",
       {{0, 6, Z::Header}, {6, 20, Z::Body}}},
      {"heading on line 0 makes no header", "Article 1\nbody", {{0, 14, Z::Body}}},
      {"signing line starts the signature", "body\nSigned in Prague\nname",
       {{0, 5, Z::Body}, {5, 26, Z::Signature}}},
      {"heading and signing on one line", "Top\nArticle 2 Signed in X",
       {{0, 4, Z::Header}, {4, 25, Z::Signature}}},
      {"signing above heading ignores the heading", "a\nSigned in X\nArticle 3",
       {{0, 2, Z::Body}, {2, 23, Z::Signature}}},
      {"last signing line wins", "Signed in A\nx\nSigned in B",
       {{0, 14, Z::Body}, {14, 25, Z::Signature}}},
      {"table run ends at the next plain line", "x\na\tb\tc\nd\te\ny",
       {{0, 2, Z::Body}, {2, 8, Z::Table}, {8, 13, Z::Body}}},
      {"table run reaching the end ends at the body end", "x\na\tb\tc", {{0, 2, Z::Body}, {2, 7, Z::Table}}},
      {"final LF gives an empty last line", "x\na\tb\tc\n", {{0, 2, Z::Body}, {2, 8, Z::Table}}},
      {"one TAB is not a table line", "a\tb\tc\nd\te", {{0, 6, Z::Table}, {6, 9, Z::Body}}},
      {"table before the signing line", "a\tb\tc\nSigned in X",
       {{0, 6, Z::Table}, {6, 17, Z::Signature}}},
      {"CR stays in its line", "x\r\na\tb\tc\r\ny", {{0, 3, Z::Body}, {3, 10, Z::Table}, {10, 11, Z::Body}}},
  };
  const ZoneData data = zone_data();
  for (const ZoneCase& c : cases) {
    auto zones = build_document_zones(c.text, data);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(zones) << c.name;
    EXPECT_EQ(*zones, c.zones) << c.name;
  }
}

TEST(ZoneScores, RaisesByKindOfMidpointZone) {
  const std::vector<DocumentZone> zones = {
      {0, 10, Z::Header}, {10, 20, Z::Body}, {20, 30, Z::Table}, {30, 40, Z::Signature}};
  // Forty bytes, so that each span below, even the empty one at 40, lies within the text.
  const std::string text(40, 'x');
  struct Case {
    const char* name;
    std::uint32_t start, end;
    double score, expected;
    bool counted;
  };
  // Span 8 to 12 has midpoint 10, which the header [0,10) excludes and the body [10,20) includes.
  // The 11.5 row also lands in the body here; the [0,11) zone of its name is tried after the loop.
  const std::vector<Case> cases = {
      {"header +0.1", 2, 4, 0.5, 0.6, true},
      {"body unchanged", 12, 14, 0.5, 0.5, false},
      {"table +0.05", 22, 24, 0.5, 0.55, true},
      {"signature +0.15", 32, 34, 0.5, 0.65, true},
      {"capped at 1.0", 2, 4, 0.95, 1.0, true},
      {"already 1.0 does not count", 2, 4, 1.0, 1.0, false},
      {"midpoint on a zone end belongs to the next zone", 8, 12, 0.5, 0.5, false},
      {"midpoint 11.5 lies outside [0,11)", 10, 13, 0.5, 0.5, false},
      {"midpoint past every zone", 40, 40, 0.5, 0.5, false},
  };
  for (const Case& c : cases) {
    Findings findings = {over(text, c.start, c.end, "person", FindingSource::Regex, c.score)};
    const std::uint64_t raised = apply_zone_scores(findings, zones);
    // Sums such as 0.5 + 0.05 are not exact in binary, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(findings[0].score, c.expected) << c.name;
    EXPECT_EQ(raised, c.counted ? 1u : 0u) << c.name;
  }
  // [10,13) against a zone [0,11): midpoint 11.5 is outside it.
  Findings edge = {over(text, 10, 13, "person", FindingSource::Regex, 0.5)};
  EXPECT_EQ(apply_zone_scores(edge, {{0, 11, Z::Header}}), 0u);
}

}  // namespace
}  // namespace vk::core::score_passes
