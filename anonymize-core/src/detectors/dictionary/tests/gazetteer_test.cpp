/*
 * Checks how search matches turn into gazetteer and country findings, and how the detector table's
 * rows guard their inputs. Each match carries a pattern number; a detector takes a half-open slice
 * of those numbers, and the pattern minus the start of the slice picks the list item. Exact
 * entries are taken first and may grow to the right, then fuzzy entries fill the places that exact
 * spans leave free. Offsets count bytes, and a bad one comes back as an error instead of a
 * finding. The last test calls the gates and runs directly to see which input they ask for first.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <vk/core/deny_list.hpp>
#include <vk/core/gazetteer.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace vk::core {
namespace {

using vk::prepared::GazetteerEntry;
using vk::prepared::kFuzzyMatch;
using vk::prepared::kLiteralMatch;

// Uses the first occurrence of the word, which must be present: the result of the search is cast
// to an offset without a check.
SearchMatch at(std::string_view text, std::string_view word, std::uint32_t pattern, std::uint32_t kind = kLiteralMatch,
               std::uint32_t distance = 0) {
  const auto start = static_cast<std::uint32_t>(text.find(word));
  return {.kind = kind, .pattern = pattern, .start = start, .end = start + static_cast<std::uint32_t>(word.size()),
          .distance = distance};
}

using Brief = std::vector<std::tuple<std::string, std::string, double, bool>>;
// Keeps label, text and score, and reduces the source detail to whether there is one, so that
// expected values stay short.
Brief brief(const Findings& findings) {
  Brief out;
  for (const Finding& f : findings) out.emplace_back(f.label, f.text, f.score, f.source_detail.has_value());
  return out;
}

// Item 0 is an exact entry and item 1 a fuzzy one, so in a slice that starts at 10 they answer to
// patterns 10 and 11.
const std::vector<GazetteerEntry> kEntries = {{"org", false}, {"org", true}};

TEST(Gazetteer, FuzzyMatchesYieldToExactOnes) {
  const std::string text = "AcmeGlobex and Globax";
  // Pattern 10 is the exact entry, 11 the fuzzy one (slice [10, 12)).
  const std::vector<SearchMatch> matches = {
      {.pattern = 10, .start = 0, .end = 4},                                  // Acme
      {.kind = kFuzzyMatch, .pattern = 11, .start = 3, .end = 10, .distance = 1},  // overlaps by one byte
      {.kind = kFuzzyMatch, .pattern = 11, .start = 4, .end = 10, .distance = 1},  // touches
      {.kind = kFuzzyMatch, .pattern = 11, .start = 15, .end = 21, .distance = 0},  // an exact hit of a fuzzy entry
      {.pattern = 11, .start = 15, .end = 21},                                // a literal hit of a fuzzy entry
      {.pattern = 12, .start = 0, .end = 4},                                  // outside the slice
      {.pattern = 9, .start = 0, .end = 4},
  };
  const auto found = detect_gazetteer(matches, 10, 12, kEntries, text);
  ASSERT_TRUE(found);
  // "Acme" covers bytes 0 to 4, so the fuzzy span from 3 overlaps it and is dropped, while the one
  // from 4 is kept because the end is exclusive. The two hits on "Globax" share a span and give
  // one finding. The entry decides the score, 0.9 for exact and 0.85 for fuzzy.
  EXPECT_EQ(brief(*found), (Brief{{"org", "Acme", 0.9, false}, {"org", "Globex", 0.85, false},
                                  {"org", "Globax", 0.85, false}}));
  // Items past the end of the list are ignored.
  const auto short_list = detect_gazetteer(matches, 10, 12, std::span(kEntries).first(1), text);
  ASSERT_TRUE(short_list);
  // Pattern 11 would need item 1, which the shortened list lacks, so "Acme" alone remains and the
  // call still succeeds.
  EXPECT_EQ(short_list->size(), 1u);
}

// The overlap test against the plain scan of every exact span, on generated spans.
TEST(Gazetteer, FuzzyOverlapAgreesWithThePlainScan) {
  const std::string text(64, 'x');  // no spaces: exact spans are never extended
  // A fixed seed gives the same spans on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<SearchMatch> matches;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t start = rng() % 60;
      // Lengths run from 0 to 4, so empty spans are covered too; the largest end is 59 + 4 = 63,
      // inside the 64 bytes of text.
      const std::uint32_t end = start + rng() % 5;
      const bool fuzzy = rng() % 2 == 0;
      matches.push_back({.kind = fuzzy ? kFuzzyMatch : kLiteralMatch, .pattern = fuzzy ? 1u : 0u, .start = start,
                         .end = end, .distance = 1});
    }
    const auto found = detect_gazetteer(matches, 0, 2, kEntries, text);
    ASSERT_TRUE(found);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
    for (const auto& m : matches)
      if (m.pattern == 0) expected.emplace_back(m.start, m.end);
    // The count is taken before fuzzy spans are appended, so they are tested against exact spans
    // alone and may overlap one another.
    const std::size_t exact = expected.size();
    for (const auto& m : matches) {
      if (m.pattern != 1) continue;
      // Both comparisons are strict. With an exact span [4, 8), a fuzzy [8, 10) merely touches and
      // stays, while an empty [5, 5) lies inside and is dropped.
      bool overlaps = false;
      for (std::size_t i = 0; i < exact; ++i)
        overlaps = overlaps || (m.start < expected[i].second && m.end > expected[i].first);
      if (!overlaps) expected.emplace_back(m.start, m.end);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const Finding& f : *found) got.emplace_back(f.start, f.end);
    // The vectors are compared in order, which also fixes that exact findings come first and that
    // each group keeps the order of its matches.
    EXPECT_EQ(got, expected) << round;
  }
}

// After one space the span may take in at most six more units, where a character outside the basic
// plane counts as two. "Limited" is therefore cut to "Limite", and three emoji use up the six, so
// a fourth stays outside. A second space, a hyphen or the end of the text right after the name
// leaves the span as it was.
TEST(Gazetteer, ExtensionWindow) {
  struct Case {
    std::string text;
    std::string covered;
  };
  const Case cases[] = {
      {"Acme Ltd.", "Acme Ltd."}, {"Acme Limited", "Acme Limite"}, {"Acme  Ltd", "Acme"},
      {"Acme ", "Acme"},          {"Acme", "Acme"},                {"Acme-Ltd", "Acme"},
      {"Acme é", "Acme é"},       {"Acme \U0001F600\U0001F600\U0001F600", "Acme \U0001F600\U0001F600\U0001F600"},
      {"Acme \U0001F600\U0001F600\U0001F600\U0001F600", "Acme \U0001F600\U0001F600\U0001F600"},
  };
  for (const Case& c : cases) {
    const auto found = detect_gazetteer(std::vector{at(c.text, "Acme", 0)}, 0, 1, kEntries, c.text);
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(found->front().text, c.covered) << c.text;
    // A source detail is present exactly when the span has grown, which lets a reader tell an
    // extended match from a plain one.
    EXPECT_EQ(found->front().source_detail.has_value(), c.covered != "Acme") << c.text;
  }
  // The end lies past the four bytes of the text, and the error names that offset; the span is not
  // shortened to fit.
  const std::vector<SearchMatch> bad = {{.pattern = 0, .start = 0, .end = 9}};
  EXPECT_EQ(detect_gazetteer(bad, 0, 1, kEntries, "Acme").error(), CoreError::byte_offset_out_of_bounds(9));
}

// A lowercase first letter rejects the match whatever follows. Characters without case, such as a
// digit or a Chinese character, pass. The titlecase letter U+01C5 is refused although it is not
// lowercase, so replacing the rule with a plain lowercase test would change the result.
TEST(Countries, FirstCharacterDecides) {
  const std::vector<std::string> labels = {"country"};
  struct Case {
    std::string text;
    std::size_t found;
  };
  const Case cases[] = {{"France", 1}, {"france", 0}, {"FRANCE", 1}, {"1France", 1}, {"中国", 1},
                        {"ǅx", 0},     {"Élan", 1}};
  for (const Case& c : cases) {
    const std::vector<SearchMatch> matches = {{.pattern = 5, .start = 0, .end = static_cast<std::uint32_t>(c.text.size())}};
    const auto found = detect_countries(matches, 5, 6, labels, c.text);
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(found->size(), c.found) << c.text;
    if (!found->empty()) {
      EXPECT_EQ(found->front().score, 0.95);
      EXPECT_EQ(found->front().source, FindingSource::Country);
    }
  }
  const std::vector<SearchMatch> past = {{.pattern = 5, .start = 9, .end = 9}};
  EXPECT_EQ(detect_countries(past, 5, 6, labels, "France").error(), CoreError::byte_offset_out_of_bounds(9));
  // Offset 1 falls between the two bytes of the first letter, which is reported separately from an
  // offset past the end.
  const std::vector<SearchMatch> inside = {{.pattern = 5, .start = 1, .end = 2}};
  EXPECT_EQ(detect_countries(inside, 5, 6, labels, "éa").error(), CoreError::byte_offset_not_char_boundary(1));
  // An offset equal to the text's size is valid but has no character to judge, so the match is
  // skipped without an error.
  const std::vector<SearchMatch> at_end = {{.pattern = 5, .start = 6, .end = 6}};
  EXPECT_TRUE(detect_countries(at_end, 5, 6, labels, "France")->empty());
}

// The rows read only what they declare.
TEST(DictionaryRows, UndeclaredInputsFail) {
  DetectionData data;
  SearchMatchLists matches;
  // One literal match is needed to bring the gates as far as reading their data; with none they
  // would stop earlier.
  matches.literal.push_back({.pattern = 0, .start = 0, .end = 1});
  const TextView text("x");
  constexpr InputId kOnlyText[] = {InputId::FullText};
  constexpr InputId kLiteralOnly[] = {InputId::LiteralMatches};
  // Pairs a detector's two functions with the data input that the error must name.
  struct Row {
    DetectorGate gate;
    DetectorRun run;
    DetectorId id;
    std::string data_input;
  };
  const Row rows[] = {{gate_deny_list_detector, run_deny_list_detector, DetectorId::DenyList, "DenyListData"},
                      {gate_gazetteer_detector, run_gazetteer_detector, DetectorId::Gazetteer, "GazetteerData"},
                      {gate_country_detector, run_country_detector, DetectorId::Country, "CountryData"}};
  for (const Row& r : rows) {
    const std::string name(detector_id_name(r.id));
    // Just the full text is declared, so the gate fails at its first read, that of the literal
    // matches.
    const DetectorSpec no_literals{r.gate, r.run, kOnlyText, {}, {}, kOnlyText, EventCode::EntityDenyList, r.id};
    const DetectorContext ctx(data, matches, text, no_literals);
    EXPECT_EQ(r.gate(ctx).error().message(), "Static data field 'detector rule inputs' is invalid: detector " + name +
                                                 " accessed undeclared input LiteralMatches");
    // Now the literal matches are declared and the gate gets one step further, to the data. The
    // error is a value of its own, so an undeclared input cannot pass for a gate that says no.
    const DetectorSpec no_data{r.gate, r.run, kLiteralOnly, {}, {}, kLiteralOnly, EventCode::EntityDenyList, r.id};
    const DetectorContext ctx2(data, matches, text, no_data);
    EXPECT_EQ(r.gate(ctx2).error().message(), "Static data field 'detector rule inputs' is invalid: detector " + name +
                                                  " accessed undeclared input " + r.data_input);
    // The run function makes the same check itself and does not count on the gate having been
    // called before it.
    const DependencyView none(no_data, {});
    EXPECT_EQ(r.run(ctx2, none, nullptr).error().message(),
              "Static data field 'detector rule inputs' is invalid: detector " + name + " accessed undeclared input " +
                  r.data_input);
  }
  // With every input declared and no prepared search, gates say no and runs find nothing.
  for (std::size_t row = 2; row <= 4; ++row) {
    // Rows are picked by position, so a row inserted ahead of them in the table would move this
    // loop to other detectors.
    const DetectorSpec& spec = kDetectorTable[row];
    const DetectorContext ctx(data, matches, text, spec);
    EXPECT_EQ(spec.gate(ctx), false);
    auto out = spec.run(ctx, DependencyView(spec, {}), nullptr);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->findings.empty());
  }
  // An empty literal list closes the gates before the data is read.
  const SearchMatchLists empty;
  const DetectorSpec no_data{gate_deny_list_detector, run_deny_list_detector, kLiteralOnly, {}, {}, kLiteralOnly,
                             EventCode::EntityDenyList, DetectorId::DenyList};
  // The data input is undeclared here as well, yet the answer is a plain no: had the gate read the
  // data first, this would be an error.
  EXPECT_EQ(gate_deny_list_detector(DetectorContext(data, empty, text, no_data)), false);
}

}  // namespace
}  // namespace vk::core
