#include <vk/core/resolution.hpp>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "test_findings.hpp"

namespace vk::core {
namespace {

using S = FindingSource;
using testing::over;

// Letters only, so that survivor trimming leaves every span as it is.
const std::string kLetters = [] {
  std::string t;
  for (int i = 0; i < 400; ++i) t.push_back(static_cast<char>('a' + i % 26));
  return t;
}();

Finding at(std::uint32_t start, std::uint32_t end, std::string label, S source = S::Regex, double score = 0.8,
           std::optional<SourceDetail> detail = std::nullopt) {
  return over(kLetters, start, end, std::move(label), source, score, detail);
}

std::string spans(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings) {
    out += std::to_string(f.start) + "-" + std::to_string(f.end) + ":" + f.label + ":" +
           std::string(finding_source_name(f.source)) + " ";
  }
  return out;
}

struct OverlapCase {
  const char* name;
  Findings in;
  std::string expected;  // spans() of the output
};

class ResolveOverlaps : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(ResolveOverlaps, KeepsTheOutranking) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(spans(resolve_overlapping_findings(c.in, kLetters)), c.expected);
}

const OverlapCase kOverlapCases[] = {
    {"empty", {}, ""},
    {"touching_spans_do_not_overlap", {at(0, 5, "a"), at(5, 9, "b")}, "0-5:a:regex 5-9:b:regex "},
    {"input_order_does_not_matter", {at(5, 9, "b"), at(0, 5, "a")}, "0-5:a:regex 5-9:b:regex "},
    {"same_span_same_label_later_must_outrank",
     {at(0, 5, "a", S::Regex, 0.9), at(0, 5, "a", S::Regex, 0.5)},
     "0-5:a:regex "},
    {"same_span_same_label_outranking_newcomer_replaces",
     {at(0, 5, "a", S::Regex, 0.5), at(0, 5, "a", S::Gazetteer, 0.1)},
     "0-5:a:gazetteer "},
    {"same_span_same_label_tie_keeps_first",
     {at(0, 5, "a", S::Regex, 0.5), at(0, 5, "a", S::Country, 0.5)},
     "0-5:a:regex "},
    {"same_span_different_labels_both_kept",
     {at(0, 5, "a"), at(0, 5, "b", S::Country)},
     "0-5:a:regex 0-5:b:country "},
    {"same_span_lower_priority_label_dropped",
     {at(0, 5, "a"), at(0, 5, "b", S::Trigger)},
     "0-5:b:trigger "},
    {"longer_lower_priority_is_discarded", {at(0, 5, "a", S::Gazetteer), at(2, 9, "b", S::Regex)}, "0-5:a:gazetteer "},
    {"outranking_newcomer_displaces", {at(0, 5, "a", S::Regex), at(2, 9, "b", S::Gazetteer)}, "2-9:b:gazetteer "},
    {"displaces_two_only_when_outranking_both",
     {at(0, 6, "a", S::Regex, 0.8), at(0, 6, "b", S::Regex, 0.95), at(2, 9, "c", S::Regex, 0.9)},
     "0-6:a:regex 0-6:b:regex "},
    {"displaces_two_and_takes_lower_slot",
     {at(0, 6, "a"), at(0, 6, "b"), at(2, 9, "c", S::Gazetteer), at(20, 22, "d")},
     "2-9:c:gazetteer 20-22:d:regex "},
    {"shorter_equal_start_cannot_displace",
     {at(0, 9, "c", S::Gazetteer), at(0, 6, "a", S::Regex)},
     "0-9:c:gazetteer "},
    // Same-span groups.
    {"group_org_beats_registration_number",
     {at(0, 8, "organization", S::Gazetteer), at(0, 8, "registration number", S::Regex)},
     "0-8:organization:gazetteer "},
    {"group_protected_caller_address_stays",
     {at(0, 8, "address", S::Caller), at(0, 8, "person", S::Trigger)},
     "0-8:address:caller 0-8:person:trigger "},
    {"group_address_dropped_next_to_credit_card",
     {at(0, 8, "address", S::Regex), at(0, 8, "credit card number", S::Regex)},
     "0-8:credit card number:regex "},
    {"group_places_dropped_next_to_person_before_priority",
     {at(0, 8, "country", S::Gazetteer), at(0, 8, "person", S::DenyList), at(0, 8, "land parcel", S::Trigger)},
     "0-8:person:deny-list "},
    {"group_custom_address_survives_specific_label",
     {at(0, 8, "address", S::Regex, 0.8, SourceDetail::CustomRegex), at(0, 8, "iban", S::Gazetteer)},
     "0-8:address:regex 0-8:iban:gazetteer "},
    {"group_protected_label_counts_for_person_rule",
     {at(0, 8, "person", S::Caller), at(0, 8, "country", S::Gazetteer)},
     "0-8:person:caller "},
    {"group_equal_priorities_all_stay",
     {at(0, 8, "x", S::Regex), at(0, 8, "y", S::Country), at(0, 8, "z", S::LegalForm)},
     "0-8:x:regex 0-8:y:country 0-8:z:legal-form "},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResolveOverlaps, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveOverlaps, SurvivorsAreTrimmedAfterTheSweep) {
  const std::string text = "Call \"Anna\", or  . then";
  Findings in = {over(text, 5, 11, "person", S::DenyList), over(text, 16, 18, "person", S::Regex)};
  Findings out = resolve_overlapping_findings(in, text);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "Anna");
  EXPECT_EQ(out[0].start, 6u);
  EXPECT_EQ(out[0].end, 10u);
}

TEST(ResolveOverlaps, SpanOutsideTheTextIsKeptUntrimmed) {
  const std::string text = "short";
  Finding f = testing::with_text(" x ", 10, "person");
  Findings out = resolve_overlapping_findings(Findings{f}, text);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], f);
}

TEST(ResolveOverlaps, InputIsNotChanged) {
  Findings in = {at(0, 5, "a"), at(2, 9, "b", S::Gazetteer)};
  const Findings copy = in;
  (void)resolve_overlapping_findings(in, kLetters);
  EXPECT_EQ(in, copy);
}

// The sweep as plainly as it can be written: every slot is scanned for every
// finding and the slots are renumbered whenever the in-order flag asks for it.
Findings reference_resolve(const Findings& input) {
  Findings sorted = input;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& x, const Finding& y) { return x.start < y.start; });
  std::vector<std::optional<Finding>> slots;
  bool in_order = true;
  for (const Finding& f : sorted) {
    std::vector<std::size_t> overlaps;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (slots[i] && slots[i]->end > f.start && slots[i]->start < f.end) overlaps.push_back(i);
    }
    if (overlaps.empty()) {
      slots.push_back(f);
      continue;
    }
    const bool same_span = std::all_of(overlaps.begin(), overlaps.end(), [&](std::size_t i) {
      return slots[i]->start == f.start && slots[i]->end == f.end;
    });
    if (!same_span) {
      if (!std::all_of(overlaps.begin(), overlaps.end(), [&](std::size_t i) { return finding_outranks(f, *slots[i]); }))
        continue;
      if (slots[overlaps[0]]->start != f.start) in_order = false;
      for (std::size_t i : overlaps) slots[i].reset();
      slots[overlaps[0]] = f;
      continue;
    }
    auto same_label = std::find_if(overlaps.begin(), overlaps.end(), [&](std::size_t i) { return slots[i]->label == f.label; });
    if (same_label != overlaps.end()) {
      if (finding_outranks(f, *slots[*same_label])) slots[*same_label] = f;
      continue;
    }
    slots.push_back(f);
    if (!in_order) {
      std::erase_if(slots, [](const std::optional<Finding>& s) { return !s.has_value(); });
      std::stable_sort(slots.begin(), slots.end(), [](const auto& x, const auto& y) { return x->start < y->start; });
      in_order = true;
    }
  }
  Findings survivors;
  for (auto& s : slots) {
    // Survivor trimming leaves letters alone but drops what is empty.
    if (s && (s->start != s->end || is_protected_finding(*s))) survivors.push_back(*s);
  }
  // Same-span groups, pairwise.
  std::vector<bool> dropped(survivors.size());
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    std::vector<std::size_t> group;
    for (std::size_t j = 0; j < survivors.size(); ++j) {
      if (survivors[j].start == survivors[i].start && survivors[j].end == survivors[i].end) group.push_back(j);
    }
    if (group.front() != i || group.size() < 2) continue;
    bool labels = false, person = false, specific = false;
    for (std::size_t j : group) {
      labels |= survivors[j].label != survivors[i].label;
      person |= survivors[j].label == "person";
      specific |= survivors[j].label == "iban" || survivors[j].label == "person" || survivors[j].label == "date";
    }
    if (!labels) continue;
    auto open = [&](std::size_t j) { return !is_protected_finding(survivors[j]) && !dropped[j]; };
    for (std::size_t j : group) {
      const auto& l = survivors[j].label;
      if (person && open(j) && (l == "address" || l == "country" || l == "land parcel")) dropped[j] = true;
    }
    int best = -1;
    for (std::size_t j : group) {
      if (open(j)) best = std::max<int>(best, source_priority(survivors[j].source));
    }
    for (std::size_t j : group) {
      if (open(j) && source_priority(survivors[j].source) < best) dropped[j] = true;
    }
    for (std::size_t j : group) {
      if (specific && open(j) && survivors[j].label == "address") dropped[j] = true;
    }
  }
  Findings out;
  for (std::size_t i = 0; i < survivors.size(); ++i) {
    if (!dropped[i]) out.push_back(survivors[i]);
  }
  return out;
}

TEST(ResolveOverlaps, AgreesWithThePlainSweepOnGeneratedFindings) {
  // Labels limited to those the reference's specific-label test knows.
  const char* labels[] = {"person", "address", "country", "iban", "date", "organization", "x"};
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    Findings in;
    const int count = 1 + static_cast<int>(rng() % 40);
    const std::uint32_t width = 8 + rng() % 120;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t start = rng() % width;
      const std::uint32_t length = rng() % 6 == 0 ? 0 : 1 + rng() % 12;  // some zero-length spans
      Finding f = at(start, std::min<std::uint32_t>(start + length, kLetters.size()), labels[rng() % 7],
                     static_cast<S>(rng() % kFindingSourceCount), 0.1 * (rng() % 4));
      if (rng() % 8 == 0) f.source_detail = SourceDetail::CustomRegex;
      in.push_back(std::move(f));
    }
    ASSERT_EQ(spans(resolve_overlapping_findings(in, kLetters)), spans(reference_resolve(in))) << "round " << round;
  }
}

}  // namespace
}  // namespace vk::core
