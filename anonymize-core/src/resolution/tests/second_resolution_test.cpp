// The resolution that coreference runs again leaves out the findings that lie
// apart from all others and that the passes would give back unchanged; its
// result must be that of the passes over the whole union.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <vk/core/boundaries.hpp>
#include <vk/core/resolution.hpp>
#include <vk/core/span_text.hpp>
#include <vk/text/chars.hpp>

#include <gtest/gtest.h>

#include "../passes.hpp"
#include "test_findings.hpp"

namespace vk::core {
namespace {

namespace passes = resolution_passes;
using testing::over;

// Overlap resolution, boundaries, trimming and the false-positive filter,
// which remembers its verdicts in `run`.
Findings run_passes(passes::PassContext& run, Findings findings) {
  findings = resolve_overlapping_findings(std::move(findings), run.text);
  auto bounded = passes::resolve_boundaries(run, std::move(findings));
  EXPECT_TRUE(bounded.has_value());
  auto trimmed = trim_finding_boundaries(std::move(*bounded), run.text);
  EXPECT_TRUE(trimmed.has_value());
  auto filtered = passes::drop_false_positives(run, std::move(*trimmed));
  EXPECT_TRUE(filtered.has_value());
  return std::move(*filtered);
}

// The first resolution as the pipeline's sanitize phase runs it.
Findings resolve_first(passes::PassContext& run, Findings findings) {
  return filter_by_labels_and_score(run_passes(run, std::move(findings)), run.options.allowed_labels,
                                    run.options.threshold);
}

// The same with the spans that need no trimming noted in `run` by overlap
// resolution and read by the trimming after it, as the pipeline does; the
// second resolution then starts with them.
Findings resolve_first_noting_untrimmed(passes::PassContext& run, Findings findings) {
  findings = resolve_overlapping_findings(std::move(findings), run.text, run.untrimmed);
  auto bounded = passes::resolve_boundaries(run, std::move(findings));
  EXPECT_TRUE(bounded.has_value());
  auto trimmed = trim_finding_boundaries(std::move(*bounded), run.text, run.untrimmed);
  EXPECT_TRUE(trimmed.has_value());
  auto filtered = passes::drop_false_positives(run, std::move(*trimmed));
  EXPECT_TRUE(filtered.has_value());
  return filter_by_labels_and_score(std::move(*filtered), run.options.allowed_labels, run.options.threshold);
}

// Every pass over the whole union, with nothing left out and nothing
// remembered: the passes run in a context of their own, so the false-positive
// filter judges every finding afresh instead of trusting the verdicts that
// `run`'s memo kept from its first resolution.
Findings resolve_whole(const passes::PassContext& run, Findings findings, Findings created) {
  for (Finding& f : created) findings.push_back(std::move(f));
  passes::PassContext fresh{.options = run.options, .text = run.text};
  Findings resolved = run_passes(fresh, std::move(findings));
  const auto& allowed = run.options.allowed_labels;
  if (!allowed.empty()) {
    std::erase_if(resolved, [&](const Finding& f) { return std::ranges::find(allowed, f.label) == allowed.end(); });
  }
  return resolved;
}

struct Generated {
  std::string text;
  std::vector<std::uint32_t> cuts;  // character boundaries
};

// Long texts of words, punctuation and white space, so that many findings
// lie far apart and some do not: dotted names, field labels, years, quotes.
// With `lead` bytes of plain sentences before them, the findings are placed
// after those bytes only.
Generated generate_text(std::mt19937& rng, std::size_t lead = 0) {
  static const std::vector<std::string> pieces = {
      "John",  " ",     "Smith", ",",    ".",      "(",  ")",     "\n",   "Acme Corp..", "Tel:", "  ",
      "1999",  "é",     "’",     "'",    "\u00a0", "12", "Ünal",  "Inc.", " the ",       "x",    "; ",
      "Berg ", "Main St.", " and ", "\"Q\"", "-",     "..", "May 3", "\t",  "Lane",        "GmbH", "   ", "$5", " #7"};
  Generated g;
  while (g.text.size() < lead) g.text += "Some words here. ";
  g.text.resize(lead);
  const int parts = 20 + static_cast<int>(rng() % 120);
  for (int i = 0; i < parts; ++i) g.text += pieces[rng() % pieces.size()];
  for (auto i = static_cast<std::uint32_t>(lead); i <= g.text.size(); ++i)
    if (is_char_boundary(g.text, i)) g.cuts.push_back(i);
  return g;
}

Finding random_finding(std::mt19937& rng, const Generated& g, const std::vector<std::string>& labels,
                       std::uint32_t max_length) {
  const std::uint32_t a = g.cuts[rng() % g.cuts.size()];
  std::uint32_t b = a;
  const std::uint32_t length = 1 + static_cast<std::uint32_t>(rng() % max_length);
  for (std::uint32_t cut : g.cuts) {
    if (cut > a + length) break;
    b = cut;
  }
  const auto source = static_cast<FindingSource>(rng() % kFindingSourceCount);
  std::optional<SourceDetail> detail;
  if (rng() % 8 == 0) detail = static_cast<SourceDetail>(rng() % 4);
  return over(g.text, a, b, labels[rng() % labels.size()], source, 0.5 + (rng() % 5) / 10.0, detail);
}

// `rounds` generated rounds; when `far`, their findings lie around the
// offset 2^16, some before it and some after: offsets kept in fewer bits
// than the findings' would put the ones after it first. With `drops`, the
// label and score filter after the first resolution drops findings (every
// other round wants three labels; scores fall below the threshold), so the
// false-positive filter's first run remembers its verdicts as entries; without,
// it keeps all and the second resolution reads the places the first run noted.
void leaving_out_changes_nothing(int rounds, bool far, std::uint32_t seed, std::size_t min_left_out,
                                 bool drops = true) {
  const std::vector<std::string> labels = {"person", "organization", "address", "date", "country", "location"};
  const std::vector<std::string> stubs = {"[image"};
  const std::vector<std::string> fields = {"tel", "smith"};
  const std::vector<std::string> allowed_lists[] = {{}, {"person", "organization", "date"}};
  std::mt19937 rng(seed);
  std::size_t left_out = 0;
  std::size_t answered = 0;  // findings of the first resolution with a verdict at hand
  for (int round = 0; round < rounds; ++round) {
    const Generated g = generate_text(rng, far ? (1u << 16) - rng() % 600 : 0);
    PostDetectionOptions options;
    options.allowed_labels = drops ? std::span<const std::string>(allowed_lists[round % 2]) : std::span<const std::string>{};
    options.threshold = drops ? 0.6 : 0.5;  // the scores run from 0.5 to 0.9
    if (round % 3 != 0) {
      options.stub_prefixes = stubs;
      options.field_labels = fields;
    }
    Findings detected;
    const int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) detected.push_back(random_finding(rng, g, labels, 12));
    Findings created;
    const int mentions = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < mentions; ++i) {
      Finding f = random_finding(rng, g, labels, 8);
      f.source = FindingSource::Coreference;
      f.source_detail.reset();
      f.referent = "Acme";
      created.push_back(std::move(f));
    }

    // Every other pair of rounds the first resolution notes the spans that
    // need no trimming, which the second then trusts for findings left out
    // and for its own trimming; the twin never reads them.
    const bool noting = round % 4 >= 2;
    passes::PassContext fast{.options = options, .text = g.text};
    Findings first = noting ? resolve_first_noting_untrimmed(fast, detected) : resolve_first(fast, detected);
    passes::PassContext whole{.options = options, .text = g.text};
    const Findings first_again = resolve_first(whole, detected);
    ASSERT_EQ(first, first_again);
    // The first run's verdicts are at hand for the second: as the places it
    // noted when the label filter kept its result whole, else remembered.
    const auto* noted = fast.false_positives.noted_places(first);
    if (!drops) {
      ASSERT_NE(noted, nullptr) << "round " << round;
    }
    fast.false_positives.begin_run();
    for (std::size_t i = 0; i < first.size(); ++i) {
      answered += noted != nullptr ? (*noted)[i] != FalsePositiveMemo::Noted::Other
                                   : fast.false_positives.kept_unchanged(first[i], g.text);
    }

    auto result = passes::resolve_again(fast, first, created);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    const Findings expected = resolve_whole(whole, first, created);
    ASSERT_EQ(*result, expected) << "round " << round << " text '" << g.text << "'";
    // Findings of the first resolution that come back as they were.
    for (const Finding& f : first) left_out += std::ranges::count(*result, f);
  }
  // The texts leave room for findings far from every other one.
  EXPECT_GT(left_out, min_left_out);
  // Most findings that came back as they were had their first verdict at
  // hand, whether the label filter shortened the list or not (a first run
  // that noted places for a list the label filter then shortened leaves
  // none, and every finding is judged again).
  EXPECT_GT(2 * answered, left_out);
}

TEST(SecondResolution, LeavingOutSettledFindingsChangesNothing) {
  leaving_out_changes_nothing(3000, false, 4817, 1000);
}

TEST(SecondResolution, LeavingOutSettledFindingsPastSixteenBitOffsets) {
  leaving_out_changes_nothing(240, true, 5309, 50);
}

// The same when the label and score filter keeps every finding: the
// false-positive verdicts of the first resolution are then read from the
// places its filter run noted, not from remembered entries.
TEST(SecondResolution, LeavingOutSettledFindingsByNotedPlaces) {
  leaving_out_changes_nothing(3000, false, 6151, 1000, false);
  leaving_out_changes_nothing(240, true, 7129, 50, false);
}

// The filter's refinement is not always done in one run: an address that
// begins with two role words loses one per run. The first run refines such a
// finding (it did not keep it as it came), so the second must judge it again
// even when it lies apart from every other finding and the list is the one
// the first run noted places for; settled as it stands, it would keep a role
// word that the passes over the whole list take away.
TEST(SecondResolution, AFindingTheFirstRunRefinedIsJudgedAgain) {
  FilterSets sets;
  sets.generic_roles = {"landlord", "tenant"};
  sets.street_types = {"street"};
  PostDetectionOptions options;
  options.filters = &sets;
  options.threshold = 0.5;
  std::string text = "Landlord Tenant 12 Main Street is let.";
  text += std::string(200, ' ');
  const auto mention_at = static_cast<std::uint32_t>(text.size());
  text += "Acme said so.";
  const Findings detected = {over(text, 0, 30, "address")};
  Finding mention = over(text, mention_at, mention_at + 4, "organization", FindingSource::Coreference, 0.95);
  mention.referent = "Acme";

  passes::PassContext fast{.options = options, .text = text};
  const Findings first = resolve_first(fast, detected);
  ASSERT_EQ(first.size(), 1u);
  // The first run took one role word away and left the other.
  ASSERT_EQ(first[0].text, "Tenant 12 Main Street");
  const auto* noted = fast.false_positives.noted_places(first);
  ASSERT_NE(noted, nullptr);
  EXPECT_EQ((*noted)[0], FalsePositiveMemo::Noted::Other);

  auto result = passes::resolve_again(fast, first, Findings{mention});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const Findings expected = resolve_whole(fast, first, Findings{mention});
  ASSERT_EQ(*result, expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected[0].text, "12 Main Street");
}

// A custom finding alone in a short gap of separators between two names
// keeps them apart: merging weighs every finding that reaches past the
// first name's end, so the one in the gap must not be left out even though
// its reach touches neither name's.
TEST(SecondResolution, FindingInAMergeGapStaysIn) {
  for (const std::string gap : {",-,", ", ,", ",\t,", ",,,"}) {
    const std::string text = "John" + gap + "Smith signed. Later Acme paid.";
    PostDetectionOptions options;
    options.threshold = 0.5;
    const auto smith = static_cast<std::uint32_t>(text.find("Smith"));
    const Findings detected = {over(text, 0, 4, "person"),
                               over(text, 5, 6, "mark", FindingSource::DenyList, 0.8, SourceDetail::CustomDenyList),
                               over(text, smith, smith + 5, "person")};
    const auto acme = static_cast<std::uint32_t>(text.find("Acme"));
    Finding mention = over(text, acme, acme + 4, "organization", FindingSource::Coreference, 0.9);
    mention.referent = "Acme Inc.";

    passes::PassContext fast{.options = options, .text = text};
    const Findings first = resolve_first(fast, detected);
    ASSERT_EQ(first.size(), 3u) << gap;
    passes::PassContext whole{.options = options, .text = text};
    resolve_first(whole, detected);
    auto result = passes::resolve_again(fast, first, {mention});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(*result, resolve_whole(whole, first, {mention})) << "gap '" << gap << "'";
    EXPECT_EQ(result->size(), 4u) << "gap '" << gap << "'";
  }
}

}  // namespace
}  // namespace vk::core
