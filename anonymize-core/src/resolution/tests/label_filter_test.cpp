#include <vk/core/resolution.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "test_findings.hpp"

namespace vk::core {
namespace {

using testing::with_text;

Finding scored(double score, std::string label = "person", std::uint32_t start = 0,
               std::optional<SourceDetail> detail = std::nullopt) {
  return with_text("x", start, std::move(label), FindingSource::Regex, score, detail);
}

std::vector<double> scores(const Findings& findings) {
  std::vector<double> out;
  for (const Finding& f : findings) out.push_back(f.score);
  return out;
}

// Character boundaries of `text` from its start, 1 to `most_apart` bytes apart.
std::vector<std::uint32_t> boundary_starts(std::string_view text, std::mt19937& rng, unsigned most_apart) {
  std::vector<std::uint32_t> starts;
  for (std::size_t at = 0; at < text.size(); at += 1 + rng() % most_apart) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    if (at < text.size()) starts.push_back(static_cast<std::uint32_t>(at));
  }
  return starts;
}

TEST(FilterByLabelsAndScore, Table) {
  const std::vector<std::string> person_only = {"person"};
  struct Case {
    const char* name;
    Findings in;
    std::vector<std::string> allowed;
    double threshold;
    std::vector<std::string> kept_labels;
  } cases[] = {
      {"empty_list_keeps_every_label", {scored(0.5, "a"), scored(0.5, "b")}, {}, 0.5, {"a", "b"}},
      {"score_equal_to_threshold_kept", {scored(0.5, "a"), scored(0.49, "b")}, {}, 0.5, {"a"}},
      {"label_must_match_exactly", {scored(0.9, "Person"), scored(0.9, "person"), scored(0.9, "person ")},
       person_only, 0.0, {"person"}},
      {"address_context_kept_below_threshold",
       {scored(0.1, "address", 0, SourceDetail::AddressContext), scored(0.1, "address")}, {}, 0.5, {"address"}},
      {"address_context_still_needs_its_label",
       {scored(0.1, "address", 0, SourceDetail::AddressContext)}, person_only, 0.5, {}},
      {"order_kept", {scored(0.9, "c"), scored(0.1, "x"), scored(0.9, "a"), scored(0.9, "b")}, {}, 0.5, {"c", "a", "b"}},
      {"negative_zero_below_zero_threshold", {scored(-0.0, "a"), scored(0.0, "b")}, {}, 0.0, {"b"}},
      {"nan_score_ranks_above", {scored(std::numeric_limits<double>::quiet_NaN(), "a")}, {}, 1.0, {"a"}},
  };
  for (const Case& c : cases) {
    Findings out = filter_by_labels_and_score(c.in, c.allowed, c.threshold);
    std::vector<std::string> labels;
    for (const Finding& f : out) labels.push_back(f.label);
    EXPECT_EQ(labels, c.kept_labels) << c.name;
  }
}

// Anchors and candidates on one line of plain ASCII: UTF-16 positions equal
// byte offsets, so a finding [s, s + 1) has midpoint s + 0.5.
const std::string kLine(1000, 'a');

TEST(ConfidenceBoost, Table) {
  struct Case {
    const char* name;
    Findings in;
    double threshold;
    std::vector<double> kept_scores;
  } cases[] = {
      {"two_anchors_reach_threshold", {scored(0.9, "p", 0), scored(0.95, "p", 100), scored(0.4, "p", 50)}, 0.5,
       {0.9, 0.95, 0.5}},
      {"below_low_dropped_without_anchors", {scored(0.9, "p", 0), scored(0.9, "p", 2), scored(0.34, "p", 1)}, 0.5,
       {0.9, 0.9}},
      {"low_stops_at_zero", {scored(0.9, "p", 0), scored(0.05, "p", 10)}, 0.1, {0.9, std::fma(1.0, 0.05, 0.05)}},
      {"no_anchor_plain_threshold", {scored(0.6, "p", 0), scored(0.45, "p", 10)}, 0.5, {0.6}},
      {"own_anchor_counts_once", {scored(0.92, "p", 0)}, 0.95, {std::fma(1.0, 0.05, 0.92)}},
      {"boost_capped_at_one", {scored(0.9, "p", 0), scored(0.9, "p", 1), scored(0.9, "p", 2), scored(0.98, "p", 3)},
       0.99, {1.0, 1.0, 1.0, 1.0}},
      {"anchor_at_exactly_150_counts", {scored(0.9, "p", 150), scored(0.45, "p", 0)}, 0.5, {0.9, 0.5}},
      {"anchor_at_151_does_not", {scored(0.9, "p", 151), scored(0.45, "p", 0)}, 0.5, {0.9}},
      {"address_context_gets_no_exception",
       {scored(0.1, "address", 0, SourceDetail::AddressContext)}, 0.5, {}},
  };
  for (const Case& c : cases) {
    auto out = apply_confidence_boost(c.in, kLine, {}, c.threshold);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(scores(*out), c.kept_scores) << c.name;
  }
}

TEST(ConfidenceBoost, AnchorsNeedAnAllowedLabel) {
  const std::vector<std::string> allowed = {"person"};
  Findings in = {scored(0.95, "date", 0), scored(0.45, "person", 2)};
  auto out = apply_confidence_boost(in, kLine, allowed, 0.5);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(scores(*out), std::vector<double>{0.95});
}

TEST(ConfidenceBoost, DistancesCountUtf16Units) {
  // The anchor sits 150 code units from the candidate's midpoint when the
  // emoji between them counts two units, 149 when it would count one.
  std::string text = "x" + std::string(147, 'a') + "\U0001F600" + "y";
  const auto anchor_at = static_cast<std::uint32_t>(text.size() - 1);
  Findings in = {scored(0.45, "p", 0), scored(0.9, "p", anchor_at)};
  auto out = apply_confidence_boost(in, text, {}, 0.5);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(scores(*out), (std::vector<double>{0.5, 0.9}));
  text.insert(1, "b");  // one unit more: 151
  in[1].start += 1;
  in[1].end += 1;
  out = apply_confidence_boost(in, text, {}, 0.5);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(scores(*out), std::vector<double>{0.9});
}

// Offsets are turned into UTF-16 positions eight bytes at a time: each kind
// of character must count its own units there (a two- or three-byte one
// unit, a four-byte one two), whatever its place in the eight bytes.
TEST(ConfidenceBoost, RadiusCountsUnitsOfEveryCharacterWidth) {
  struct Case {
    const char* filler;
    std::uint32_t units;
  } cases[] = {{"a", 1}, {"\u00E9", 1}, {"\u20AC", 1}, {"\U0001F600", 2}, {"a\u00E9\u20AC", 3}};
  for (const Case& c : cases) {
    for (std::uint32_t copies = 140 / c.units; copies <= 152 / c.units; ++copies) {
      std::string text = "x";
      for (std::uint32_t i = 0; i < copies; ++i) text += c.filler;
      const auto anchor_at = static_cast<std::uint32_t>(text.size());
      text += "y";
      // Midpoints 0.5 and 1 + copies * units + 0.5.
      const bool within = 1 + copies * c.units <= 150;
      auto out = apply_confidence_boost(Findings{scored(0.45, "p", 0), scored(0.9, "p", anchor_at)}, text, {}, 0.5);
      ASSERT_TRUE(out.has_value());
      EXPECT_EQ(out->size(), within ? 2u : 1u) << c.filler << " x" << copies;
    }
  }
}

// An anchor at the radius over three-byte characters (the most bytes one
// unit takes), before and after the candidate, both empty or one character
// long, wherever the text's blocks fall: counted; one character further: not.
TEST(ConfidenceBoost, AnchorAtTheRadiusOverWideCharactersAtEveryAlignment) {
  const std::string wide = "\u20AC";
  for (std::uint32_t lead = 0; lead < 512; ++lead) {
    std::string text(lead, 'a');
    for (std::uint32_t i = 0; i < 400; ++i) text += wide;
    for (const std::uint32_t gap : {150u, 151u}) {
      const std::uint32_t first = lead;
      const std::uint32_t second = lead + 3 * gap;  // midpoints `gap` units apart
      for (const std::uint32_t length : {0u, 3u}) {
        for (const bool anchor_first : {true, false}) {
          Finding anchor = scored(0.9, "p", anchor_first ? first : second);
          Finding candidate = scored(0.45, "p", anchor_first ? second : first);
          anchor.end = anchor.start + length;
          candidate.end = candidate.start + length;
          const Findings in = anchor_first ? Findings{anchor, candidate} : Findings{candidate, anchor};
          auto out = apply_confidence_boost(in, text, {}, 0.5);
          ASSERT_TRUE(out.has_value());
          EXPECT_EQ(out->size(), gap <= 150 ? 2u : 1u)
              << "lead " << lead << " gap " << gap << " length " << length << " anchor first " << anchor_first;
        }
      }
    }
  }
}

// The anchors' midpoints are sorted only when they come out of order:
// findings in start order skip the sort, the same findings shuffled need it,
// and both give the same boosts (dense findings over mixed characters of
// every width, candidates at the radius's edge among them).
TEST(ConfidenceBoost, FindingsInAnyOrderGetTheSameBoosts) {
  const std::vector<std::string> fillers = {"a", " ", "\u00E9", "\u20AC", "\U0001F600", "bc"};
  std::mt19937 rng(150);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    while (text.size() < 2000) text += fillers[rng() % fillers.size()];
    const std::vector<std::uint32_t> starts = boundary_starts(text, rng, 40);
    Findings in;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      static constexpr double kScores[] = {0.9, 0.95, 0.36, 0.4, 0.45, 0.49, 0.3};
      Finding f = scored(kScores[rng() % 7], "p", starts[k]);
      f.end = starts[k + 1 + rng() % std::min<std::size_t>(2, starts.size() - k - 1)];
      in.push_back(f);
    }
    auto ordered = apply_confidence_boost(in, text, {}, 0.5);
    ASSERT_TRUE(ordered.has_value());
    Findings shuffled = in;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto out = apply_confidence_boost(shuffled, text, {}, 0.5);
    ASSERT_TRUE(out.has_value());
    auto by_span = [](const Finding& a, const Finding& b) {
      return std::tie(a.start, a.end, a.score) < std::tie(b.start, b.end, b.score);
    };
    std::sort(ordered->begin(), ordered->end(), by_span);
    std::sort(out->begin(), out->end(), by_span);
    ASSERT_EQ(*out, *ordered) << "round " << round;
  }
}

// The boosts against a count of every anchor, on long texts where the
// candidates are few and far apart: anchors just inside and just outside
// the radius behind runs of characters of every width (three-byte ones put
// the most bytes in a unit), spans written end first, labels that may not
// anchor, and texts with stray continuation bytes between the findings
// (not well-formed, so their units are counted by lead bytes alone).
TEST(ConfidenceBoost, AgreesWithACountOfEveryAnchor) {
  const std::vector<std::string> mixed = {"a", " ", "\u00E9", "\u20AC\u20AC\u20AC\u20AC", "\U0001F600", "bc",
                                          std::string(60, 'z'), std::string(40, 'q') + "\u20AC"};
  const std::vector<std::string> wide = {"\u20AC", "\u4e2d\u6587", "\u3000", "\u20AC\u00E9"};
  const auto units_before = [](std::string_view text, std::uint32_t offset) {
    double units = 0;
    for (std::uint32_t i = 0; i < offset; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      units += (b & 0xC0) != 0x80 ? 1 : 0;
      units += b >= 0xF0 ? 1 : 0;
    }
    return units;
  };
  const std::vector<std::string> allowed = {"p", "q"};
  std::mt19937 rng(4848);
  for (int round = 0; round < 200; ++round) {
    const bool stray = round % 4 == 3;
    const std::vector<std::string>& fillers = round % 2 == 0 ? wide : mixed;
    std::string text;
    while (text.size() < 6000) {
      text += fillers[rng() % fillers.size()];
      if (stray && rng() % 16 == 0) text += "\x80\x80";
    }
    const std::vector<std::uint32_t> starts = boundary_starts(text, rng, 30);
    Findings in;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      // Mostly anchors and passing findings, a candidate now and then.
      static constexpr double kScores[] = {0.9, 0.95, 0.9, 0.6, 0.3, 0.9, 0.7, 0.9};
      const bool candidate = rng() % 25 == 0;
      Finding f = scored(candidate ? 0.36 + 0.01 * (rng() % 14) : kScores[rng() % 8], rng() % 9 == 0 ? "r" : "p",
                         starts[k]);
      f.end = starts[k + 1];
      if (rng() % 10 == 0) std::swap(f.start, f.end);
      in.push_back(f);
    }
    std::vector<double> anchors;
    for (const Finding& f : in) {
      if (f.score >= 0.9 && f.label != "r") anchors.push_back((units_before(text, f.start) + units_before(text, f.end)) / 2);
    }
    Findings expected;
    for (Finding f : in) {
      if (f.score < 0.5) {
        if (f.score < 0.35) continue;
        const double mid = (units_before(text, f.start) + units_before(text, f.end)) / 2;
        const auto near = std::ranges::count_if(anchors, [&](double a) { return std::fabs(mid - a) <= 150.0; });
        const double boosted = std::fma(static_cast<double>(near), 0.05, f.score);
        if (boosted < 0.5) continue;
        f.score = std::min(boosted, 1.0);
      }
      expected.push_back(f);
    }
    auto out = apply_confidence_boost(in, text, allowed, 0.5);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(*out, expected) << "round " << round;
  }
}

TEST(ConfidenceBoost, MidpointOffsetErrors) {
  const std::string text = "caf\u00E9";
  struct Case {
    std::uint32_t start, end;
    double score;
    CoreError error;
  } cases[] = {
      {9, 9, 0.95, CoreError::byte_offset_out_of_bounds(9)},        // anchor
      {4, 5, 0.45, CoreError::byte_offset_not_char_boundary(4)},    // candidate
      {0, 7, 0.45, CoreError::byte_offset_out_of_bounds(7)},
      {0, 4, 0.95, CoreError::byte_offset_not_char_boundary(4)},
  };
  for (const Case& c : cases) {
    Finding f = scored(c.score);
    f.start = c.start;
    f.end = c.end;
    auto out = apply_confidence_boost(Findings{f}, text, {}, 0.5);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), c.error) << out.error().message();
  }
  // A finding that passes the threshold never has its offsets looked up
  // unless it is an anchor.
  Finding passing = scored(0.6);
  passing.start = passing.end = 99;
  EXPECT_TRUE(apply_confidence_boost(Findings{passing}, text, {}, 0.5).has_value());
}

// Offsets are vouched for by one byte where they can be: an offset inside
// the text before a lead or ASCII byte, or the text's end. Offset 0 before a
// continuation byte (a text that opens inside a character) is no such offset
// but still a boundary, and is kept; an anchor's start or end that is not a
// boundary is reported with the start first.
TEST(ConfidenceBoost, OffsetsTheByteTestCannotVouchFor) {
  const std::string text = "\x80\xA9 caf\u00E9";  // opens with two continuation bytes
  struct Case {
    std::uint32_t start, end;
    double score;
    std::optional<CoreError> error;
  } cases[] = {
      {0, 2, 0.95, std::nullopt},                                  // anchor from offset 0
      {0, 2, 0.45, std::nullopt},                                  // candidate from offset 0
      {0, 0, 0.95, std::nullopt},
      {3, 8, 0.95, std::nullopt},                                  // anchor to the end
      {8, 8, 0.45, std::nullopt},                                  // candidate at the end
      {1, 2, 0.95, CoreError::byte_offset_not_char_boundary(1)},   // start inside, end fine
      {3, 7, 0.95, CoreError::byte_offset_not_char_boundary(7)},   // start fine, end inside
      {1, 9, 0.95, CoreError::byte_offset_not_char_boundary(1)},   // both wrong: the start's
      {9, 1, 0.45, CoreError::byte_offset_out_of_bounds(9)},
  };
  for (const Case& c : cases) {
    Finding f = scored(c.score);
    f.start = c.start;
    f.end = c.end;
    // A candidate's midpoint is taken only next to an anchor.
    Finding anchor = scored(0.95);
    anchor.start = 3;
    anchor.end = 4;
    auto out = apply_confidence_boost(Findings{f, anchor}, text, {}, 0.5);
    if (c.error) {
      ASSERT_FALSE(out.has_value()) << c.start << ".." << c.end;
      EXPECT_EQ(out.error(), *c.error) << out.error().message();
    } else {
      EXPECT_TRUE(out.has_value()) << c.start << ".." << c.end << ": " << out.error().message();
    }
  }
}

}  // namespace
}  // namespace vk::core
