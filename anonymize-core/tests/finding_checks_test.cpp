// The checks debug builds make of finding lists: spans that fit the text
// with the text they name, and spans that overlap only when they are equal.
#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <vk/core/finding.hpp>

namespace vk::core {
namespace {

Finding span(std::uint32_t start, std::uint32_t end, std::string text = {}, std::string label = "PERSON") {
  Finding f;
  f.label = std::move(label);
  f.start = start;
  f.end = end;
  f.text = std::move(text);
  return f;
}

// "Zoë Ng": the "ë" takes bytes 2 and 3.
constexpr std::string_view kText = "Zo\xC3\xAB Ng";

struct FitCase {
  const char* name;
  Findings findings;
  bool fit;
};

class FindingsFitText : public ::testing::TestWithParam<FitCase> {};

TEST_P(FindingsFitText, SpanAndTextAgree) {
  EXPECT_EQ(findings_fit_text(GetParam().findings, kText), GetParam().fit) << GetParam().name;
}

TEST(FindingsFitText, TrimmedListsNeedOnlyValidSpans) {
  // "Zo\n Ng" collapsed to "Zo Ng": a text shorter than its span.
  const std::string text = "Zo\n Ng";
  const Findings collapsed{span(0, 6, "Zo Ng")};
  EXPECT_FALSE(findings_fit_text(collapsed, text));
  EXPECT_TRUE(findings_fit_text(collapsed, text, /*collapsed_text_allowed=*/true));
  EXPECT_FALSE(findings_fit_text(Findings{span(0, 7, "Zo Ng")}, text, /*collapsed_text_allowed=*/true));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FindingsFitText,
    ::testing::Values(FitCase{"none", {}, true},
                      FitCase{"whole text and an empty span", {span(0, 7, std::string(kText)), span(4, 4)}, true},
                      FitCase{"name after the first", {span(0, 4, "Zo\xC3\xAB"), span(5, 7, "Ng")}, true},
                      FitCase{"text of another span", {span(5, 7, "Zo")}, false},
                      FitCase{"end inside a character", {span(0, 3, "Zo\xC3")}, false},
                      FitCase{"end past the text", {span(5, 8, "Ng")}, false},
                      FitCase{"start after end", {span(5, 4)}, false},
                      FitCase{"one bad among good", {span(0, 2, "Zo"), span(5, 7, "NG")}, false}));

struct OverlapCase {
  const char* name;
  Findings findings;
  bool disjoint;
};

class FindingsDisjoint : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(FindingsDisjoint, OverlapOnlyOnTheSameSpan) {
  EXPECT_EQ(findings_disjoint_or_same_span(GetParam().findings), GetParam().disjoint) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FindingsDisjoint,
    ::testing::Values(OverlapCase{"none", {}, true},
                      OverlapCase{"touching, out of order", {span(5, 9), span(0, 5)}, true},
                      OverlapCase{"same span, two labels", {span(2, 6), span(2, 6, {}, "ORG"), span(6, 8)}, true},
                      OverlapCase{"empty spans at an edge", {span(2, 2), span(2, 6), span(6, 6)}, true},
                      OverlapCase{"crossing", {span(0, 5), span(4, 9)}, false},
                      OverlapCase{"one inside another", {span(0, 9), span(3, 4)}, false},
                      OverlapCase{"same start, longer", {span(3, 4), span(3, 8)}, false},
                      OverlapCase{"empty span inside", {span(0, 9), span(4, 4)}, false},
                      OverlapCase{"inside a same-span pair", {span(0, 9), span(3, 4), span(0, 9, {}, "ORG")}, false}));

// The stable sort that moves each record once orders as std::stable_sort
// does: lists in order, reversed, with runs of equal keys and with cycles
// of every length in the permutation.
TEST(StableSortMovingOnce, AgreesWithStableSort) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = rng() % 40;
    Findings findings;
    for (std::size_t i = 0; i < n; ++i) {
      const auto start = static_cast<std::uint32_t>(round % 3 == 0 ? n - i : rng() % 8);
      findings.push_back(span(start, start + 1, std::to_string(i)));
    }
    Findings expected = findings;
    const auto by_start = [](const Finding& a, const Finding& b) { return a.start < b.start; };
    std::ranges::stable_sort(expected, by_start);
    stable_sort_moving_once(findings, by_start);
    ASSERT_EQ(findings, expected) << "round " << round;
  }
}

// The merge as a new list, walking forward: each of `second`'s findings
// goes before the first of `first`'s that starts after it.
Findings merged_forward(const Findings& first, const Findings& second) {
  Findings merged;
  std::size_t next = 0;
  for (const Finding& f : first) {
    while (next < second.size() && second[next].start < f.start) merged.push_back(second[next++]);
    merged.push_back(f);
  }
  while (next < second.size()) merged.push_back(second[next++]);
  return merged;
}

// The merge made inside one of its lists places every finding where the
// forward walk does, whichever list lends its block (one with spare room
// for the other, or the longer one grown), with `first` in start order or
// not, with equal starts across the lists, and with either list empty; no
// finding loses its strings on the way (labels and texts are compared).
TEST(MergeByStart, AgreesWithTheForwardWalk) {
  const struct {
    const char* name;
    std::size_t first_room;   // spare capacity given to `first`
    std::size_t second_room;  // and to `second`
    bool first_in_order;
  } cases[] = {
      {"no spare room, first in order", 0, 0, true},
      {"no spare room, first out of order", 0, 0, false},
      {"room in first", 64, 0, true},
      {"room in first, first out of order", 64, 0, false},
      {"room in second", 0, 64, true},
      {"room in second, first out of order", 0, 64, false},
      {"room in both", 64, 64, false},
  };
  std::mt19937 rng(29);
  for (const auto& c : cases) {
    for (int round = 0; round < 150; ++round) {
      const std::size_t n = rng() % 24;
      const std::size_t m = rng() % 24;
      Findings first;
      Findings second;
      first.reserve(n + c.first_room);
      second.reserve(m + c.second_room);
      for (std::size_t i = 0; i < n; ++i) {
        const auto start = static_cast<std::uint32_t>(rng() % 12);
        first.push_back(span(start, start + 1, "f" + std::to_string(i), "first label " + std::to_string(i)));
      }
      for (std::size_t j = 0; j < m; ++j) {
        const auto start = static_cast<std::uint32_t>(rng() % 12);
        second.push_back(span(start, start + 2, "s" + std::to_string(j), "second label " + std::to_string(j)));
      }
      if (c.first_in_order) std::ranges::stable_sort(first, {}, &Finding::start);
      std::ranges::stable_sort(second, {}, &Finding::start);
      const Findings expected = merged_forward(first, second);
      ASSERT_EQ(merge_by_start(std::move(first), std::move(second)), expected) << c.name << ", round " << round;
    }
  }
}

TEST(HasLabel, ComparesTheWholeLabel) {
  EXPECT_TRUE(has_label(span(0, 1, "x", "date"), "date"));
  EXPECT_FALSE(has_label(span(0, 1, "x", "date of birth"), "date"));
  EXPECT_FALSE(has_label(span(0, 1, "x", "date"), "date of birth"));
  EXPECT_FALSE(has_label(span(0, 1, "x", "Date"), "date"));
  EXPECT_TRUE(has_label(span(0, 1, "x", ""), ""));
}

}  // namespace
}  // namespace vk::core
