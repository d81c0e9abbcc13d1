#include <vk/core/resolution.hpp>

#include <algorithm>
#include <limits>
#include <random>
#include <ranges>

#include <gtest/gtest.h>

#include "reference_overlap.hpp"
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
    {"same_span_labels_keep_input_order",
     {at(0, 5, "b", S::Country), at(0, 5, "a", S::Regex)},
     "0-5:b:country 0-5:a:regex "},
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
    // A checked identifier cuts a name, organisation or address back around
    // itself instead of dropping it.
    {"identifier_cuts_surrounding_address",
     {at(0, 20, "address", S::Trigger), at(8, 12, "iban")},
     "0-8:address:trigger 8-12:iban:regex 12-20:address:trigger "},
    {"identifier_at_the_start_of_a_name_keeps_its_tail",
     {at(0, 20, "person", S::Trigger), at(0, 6, "national identification number")},
     "0-6:national identification number:regex 6-20:person:trigger "},
    {"name_losing_to_a_kept_identifier_keeps_its_tail",
     {at(0, 10, "tax identification number"), at(5, 15, "organization", S::Gazetteer)},
     "0-10:tax identification number:regex 10-15:organization:gazetteer "},
    {"two_identifiers_cut_one_address_three_ways",
     {at(0, 30, "address", S::Trigger), at(5, 9, "iban"), at(15, 20, "credit card number")},
     "0-5:address:trigger 5-9:iban:regex 9-15:address:trigger 15-20:credit card number:regex "
     "20-30:address:trigger "},
    // A name that overlaps several kept findings (one same-span group) is
    // cut only when each of them is an identifier that cuts it; a loss to
    // any other drops it whole.
    {"name_losing_to_two_identifiers_keeps_its_tail_after_both",
     {at(0, 10, "iban"), at(0, 10, "credit card number"), at(5, 20, "organization", S::Gazetteer)},
     "0-10:iban:regex 0-10:credit card number:regex 10-20:organization:gazetteer "},
    {"name_losing_to_an_identifier_and_a_name_is_dropped",
     {at(0, 10, "iban"), at(0, 10, "person", S::Gazetteer, 0.9), at(5, 20, "organization", S::Gazetteer)},
     "0-10:person:gazetteer "},
    {"identifier_does_not_cut_other_labels",
     {at(0, 10, "phone number", S::Trigger), at(5, 15, "iban")},
     "5-15:iban:regex "},
    {"identifier_does_not_cut_a_protected_address",
     {at(0, 20, "address", S::Caller), at(8, 12, "iban")},
     "0-20:address:caller "},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResolveOverlaps, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveOverlaps, AddressGivesWayToEverySpecificLabel) {
  const char* specific[] = {"date",
                            "iban",
                            "person",
                            "case number",
                            "phone number",
                            "date of birth",
                            "email address",
                            "monetary amount",
                            "passport number",
                            "credit card number",
                            "bank account number",
                            "registration number",
                            "identity card number",
                            "tax identification number",
                            "national identification number"};
  for (const char* label : specific) {
    Findings out = resolve_overlapping_findings(Findings{at(0, 8, "address"), at(0, 8, label)}, kLetters);
    EXPECT_EQ(spans(out), "0-8:" + std::string(label) + ":regex ") << label;
  }
  for (const char* label : {"url", "organization", "location", "ip address", "Date"}) {
    Findings out = resolve_overlapping_findings(Findings{at(0, 8, "address"), at(0, 8, label)}, kLetters);
    EXPECT_EQ(out.size(), 2u) << label;
  }
}

TEST(ResolveOverlaps, SurvivorsAreTrimmedAfterTheSweep) {
  const std::string text = "Call \"Anna\", or  . then";
  Findings in = {over(text, 5, 11, "person", S::DenyList), over(text, 16, 18, "person", S::Regex)};
  Findings out = resolve_overlapping_findings(in, text);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "Anna");
  EXPECT_EQ(out[0].start, 6u);
  EXPECT_EQ(out[0].end, 10u);
}

// The members of one same-span group are trimmed each by its own rules, so
// the group may come out nested; debug builds must not take that for an
// overlap the sweep left.
TEST(ResolveOverlaps, SameSpanGroupTrimmedApartMayNest) {
  struct Case {
    const char* name;
    std::string text;
    Finding narrowed, kept;
  };
  const std::string dotted = "See Foo. now";
  const std::string quoted = "Mail \"Anna\" today";
  const Case cases[] = {
      {"a location loses its closing dot, a person keeps it", dotted,
       over(dotted, 4, 8, "location"), over(dotted, 4, 8, "person")},
      {"a caller finding is never trimmed", quoted, over(quoted, 5, 11, "name", S::Regex),
       over(quoted, 5, 11, "person", S::Caller)},
  };
  for (const Case& c : cases) {
    const Findings out = resolve_overlapping_findings(Findings{c.narrowed, c.kept}, c.text);
    ASSERT_EQ(out.size(), 2u) << c.name << ": " << spans(out);
    const auto of = [&](const std::string& label) {
      return *std::find_if(out.begin(), out.end(), [&](const Finding& f) { return f.label == label; });
    };
    EXPECT_EQ(of(c.kept.label), c.kept) << c.name;
    const Finding narrowed = of(c.narrowed.label);
    EXPECT_TRUE(c.kept.start <= narrowed.start && narrowed.end < c.kept.end) << c.name << ": " << spans(out);
  }
}

TEST(ResolveOverlaps, NameCutAroundAnIdentifierIsTrimmedAtTheCut) {
  const std::string text = "Zamieszkały ul. Długa 5, 00-950 Warszawa, 44051401359 (PESEL) tamże.";
  const auto at_text = [&](std::string_view part) { return static_cast<std::uint32_t>(text.find(part)); };
  const std::uint32_t id = at_text("44051401359");
  Findings in = {over(text, at_text("ul."), at_text(") tamże"), "address", S::Trigger),
                 over(text, id, id + 11, "national identification number", S::Regex)};
  Findings out = resolve_overlapping_findings(in, text);
  ASSERT_EQ(out.size(), 3u) << spans(out);
  EXPECT_EQ(out[0].text, "ul. Długa 5, 00-950 Warszawa");
  EXPECT_EQ(out[0].end, at_text(", 44051401359"));
  EXPECT_EQ(out[1].text, "44051401359");
  EXPECT_EQ(out[2].text, "PESEL");
  EXPECT_EQ(out[2].label, "address");
  EXPECT_EQ(out[2].start, at_text("PESEL"));
}

TEST(ResolveOverlaps, SpanOutsideTheTextIsKeptUntrimmed) {
  const std::string text = "short";
  Finding f = testing::with_text(" x ", 10, "person");
  Findings out = resolve_overlapping_findings(Findings{f}, text);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], f);
}

// A span ending before its start overlaps nothing in the sweep and is kept as
// it is (the pipeline's trimming refuses it later); debug builds must not take
// the pair for an overlap the sweep left.
TEST(ResolveOverlaps, SpanEndingBeforeItsStartIsKept) {
  Finding inverted = at(2, 2, "address");
  inverted.end = 0;
  const Findings out = resolve_overlapping_findings(Findings{at(0, 7, "person"), inverted}, kLetters);
  EXPECT_EQ(spans(out), "0-7:person:regex 2-0:address:regex ");
}

TEST(ResolveOverlaps, InputIsNotChanged) {
  Findings in = {at(0, 5, "a"), at(2, 9, "b", S::Gazetteer)};
  const Findings copy = in;
  (void)resolve_overlapping_findings(in, kLetters);
  EXPECT_EQ(in, copy);
}

// The overload that consumes its list moves the survivors out of it; it must
// give the copying overload's findings field for field, also where a firm is
// cut after the grouped name it begins with and where a name is cut around an
// identifier (findings the sweep makes itself).
TEST(ResolveOverlaps, ConsumingAndCopyingCallsAgree) {
  const std::string firm_text = "Anna Berg, of Acme Holdings Inc. paid";
  const auto at_firm = [&](std::string_view part) { return static_cast<std::uint32_t>(firm_text.find(part)); };
  const std::string id_text = "Zamieszkały ul. Długa 5, 00-950 Warszawa, 44051401359 (PESEL) tamże.";
  const auto at_id = [&](std::string_view part) { return static_cast<std::uint32_t>(id_text.find(part)); };
  const struct {
    const char* name;
    std::string text;
    Findings in;
  } cases[] = {
      {"firm after a grouped name", firm_text,
       {over(firm_text, 0, at_firm(","), "person", S::DenyList, 0.95),
        over(firm_text, 0, at_firm(" paid"), "organization", S::LegalForm, 0.9),
        over(firm_text, at_firm("Acme"), at_firm(" Holdings"), "x", S::Regex, 0.5)}},
      {"name cut around an identifier", id_text,
       {over(id_text, at_id("ul."), at_id(") tamże"), "address", S::Trigger),
        over(id_text, at_id("44051401359"), at_id(" (PESEL"), "national identification number", S::Regex)}},
      {"letters only", kLetters, {at(0, 5, "a"), at(2, 9, "b", S::Gazetteer), at(2, 9, "c"), at(20, 30, "a")}},
  };
  for (const auto& c : cases) {
    const Findings copied = resolve_overlapping_findings(c.in, c.text);
    Findings consumed_input = c.in;
    const Findings consumed = resolve_overlapping_findings(std::move(consumed_input), c.text);
    EXPECT_EQ(consumed, copied) << c.name << ": " << spans(consumed) << " / " << spans(copied);
  }
  // The firm really is cut after the name, so the case above covers the cut.
  const Findings firm = resolve_overlapping_findings(Findings(cases[0].in), firm_text);
  EXPECT_TRUE(std::ranges::any_of(firm, [](const Finding& f) { return f.text == "Acme Holdings Inc."; })) << spans(firm);
}

// A firm whose name runs back over two grouped names joined by prepositions
// is cut after each in turn: once cut after the first name, it begins with
// the second. Both calls, the copying one and the consuming one, cut twice.
TEST(ResolveOverlaps, FirmIsCutAfterEachGroupedNameItBeginsWith) {
  const std::string text = "Anna Berg de Carla Rossi von Schmidt Bau GmbH paid";
  const auto pos = [&](std::string_view part) { return static_cast<std::uint32_t>(text.find(part)); };
  const Findings in = {over(text, 0, pos(" de"), "person", S::DenyList, 0.95),
                       over(text, pos("Carla"), pos(" von"), "person", S::DenyList, 0.95),
                       over(text, 0, pos(" paid"), "organization", S::LegalForm, 0.9)};
  const auto has_firm = [](const Findings& out) {
    return std::ranges::any_of(out, [](const Finding& f) {
      return f.label == "organization" && f.text == "Schmidt Bau GmbH";
    });
  };
  const Findings copied = resolve_overlapping_findings(in, text);
  EXPECT_TRUE(has_firm(copied)) << spans(copied);
  const Findings consumed = resolve_overlapping_findings(Findings(in), text);
  EXPECT_EQ(consumed, copied) << spans(consumed);
}

// Which firms are cut after a grouped name at their start: the longest such
// name at that start decides; names scored below 0.9, names elsewhere, firms
// not found by their legal form and names reaching the firm's end cut
// nothing; two firms at one start are both cut.
struct FirmCutCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> persons;  // the name's words from the firm's start, its source
  double person_score;
  std::vector<S> firms;                  // sources of firms over the whole firm text
  std::optional<std::string> firm_text;  // after the cut; none when no firm moves
};

TEST(ResolveOverlaps, FirmsCutAfterTheLongestGroupedNameAtTheirStart) {
  const std::string text = "Paid: Anna Berg de Rosado Bau GmbH paid";
  const auto firm_start = static_cast<std::uint32_t>(text.find("Anna"));
  const auto firm_end = static_cast<std::uint32_t>(text.find(" paid"));
  const FirmCutCase cases[] = {
      {"longest_name_decides", {{"Anna", "deny"}, {"Anna Berg", "deny"}}, 0.9, {S::LegalForm}, "Rosado Bau GmbH"},
      {"longest_name_first", {{"Anna Berg", "deny"}, {"Anna", "deny"}}, 0.95, {S::LegalForm}, "Rosado Bau GmbH"},
      {"shorter_name_alone_cuts_nothing", {{"Anna", "deny"}}, 0.9, {S::LegalForm}, std::nullopt},
      {"low_score_name", {{"Anna Berg", "deny"}}, 0.85, {S::LegalForm}, std::nullopt},
      {"name_from_another_source", {{"Anna Berg", "regex"}}, 0.9, {S::LegalForm}, std::nullopt},
      {"name_elsewhere", {{"Berg", "deny"}}, 0.9, {S::LegalForm}, std::nullopt},
      {"firm_not_by_legal_form", {{"Anna Berg", "deny"}}, 0.9, {S::Regex}, std::nullopt},
      {"name_over_the_whole_firm", {{"Anna Berg de Rosado Bau GmbH", "deny"}}, 0.9, {S::LegalForm}, std::nullopt},
      {"two_firms_at_one_start", {{"Anna Berg", "deny"}}, 0.9, {S::LegalForm, S::LegalForm}, "Rosado Bau GmbH"},
      {"no_name", {}, 0.9, {S::LegalForm}, std::nullopt},
  };
  for (const FirmCutCase& c : cases) {
    Findings in;
    for (const auto& [words, source] : c.persons) {
      const auto start = static_cast<std::uint32_t>(text.find(words));
      in.push_back(over(text, start, start + static_cast<std::uint32_t>(words.size()), "person",
                        source == "deny" ? S::DenyList : S::Regex, c.person_score));
    }
    for (S source : c.firms) in.push_back(over(text, firm_start, firm_end, "organization", source, 0.9));
    const Findings copied = resolve_overlapping_findings(in, text);
    const auto cut_firm = [&](const Finding& f) { return f.label == "organization" && f.start != firm_start; };
    if (c.firm_text) {
      EXPECT_TRUE(std::ranges::any_of(copied, [&](const Finding& f) { return cut_firm(f) && f.text == *c.firm_text; }))
          << c.name << ": " << spans(copied);
    } else {
      EXPECT_TRUE(std::ranges::none_of(copied, cut_firm)) << c.name << ": " << spans(copied);
    }
    EXPECT_EQ(resolve_overlapping_findings(Findings(in), text), copied) << c.name;
  }
}

// The firm cuts as first written: every round walks the whole list for the
// legal-form organisations and for the grouped persons at their starts, and
// the rounds go on until one cuts nothing.
Findings reference_cut_firms(Findings findings, std::string_view text, int rounds = 1 << 30) {
  const auto is_firm = [](const Finding& f) { return f.source == S::LegalForm && f.label == "organization"; };
  const auto is_grouped = [](const Finding& f) { return f.label == "person" && f.source == S::DenyList && f.score >= 0.9; };
  while (true) {
    std::vector<std::pair<std::size_t, std::uint32_t>> cuts;
    for (std::size_t i = 0; i < findings.size(); ++i) {
      const Finding& firm = findings[i];
      if (!is_firm(firm)) continue;
      std::optional<std::uint32_t> name_end;
      for (const Finding& p : findings) {
        if (is_grouped(p) && p.start == firm.start) name_end = std::max(name_end.value_or(0), p.end);
      }
      if (!name_end || *name_end >= firm.end || firm.end > text.size()) continue;
      // "<name>[,] <prep> [<prep>] <Capital>": one or two lowercase words of at most five letters.
      std::size_t p = *name_end;
      if (p < text.size() && text[p] == ',') ++p;
      std::size_t words = 0;
      bool fits = true;
      while (p < firm.end && text[p] == ' ') {
        ++p;
        std::size_t e = p;
        while (e < firm.end && text[e] >= 'a' && text[e] <= 'z') ++e;
        if (e == p) break;
        if (e - p > 5 || ++words > 2 || e >= firm.end || text[e] != ' ') {
          fits = false;
          break;
        }
        p = e;
      }
      if (!fits || words == 0 || p >= firm.end || !(text[p] >= 'A' && text[p] <= 'Z')) continue;
      cuts.emplace_back(i, static_cast<std::uint32_t>(p));
    }
    if (cuts.empty() || rounds-- == 0) return findings;
    for (const auto& [i, start] : cuts) {
      findings[i].text = std::string(text.substr(start, findings[i].end - start));
      findings[i].start = start;
    }
  }
}

// Lists of grouped names, prepositions and firm words, with legal-form firms
// over runs of them and grouped persons (some scored below the grouping
// score, some from other sources) at their starts: a firm may be cut once,
// several times (one name after another), or not at all. Resolving the list
// must give what resolving it after the plain cuts gives (the cuts are then
// all made, and the resolution finds none to add).
TEST(ResolveOverlaps, FirmCutsAgreeWithThePlainRoundsOnGeneratedNames) {
  const char* names[] = {"Anna", "Berg", "Carla", "Rossi", "Bau"};
  const char* joins[] = {" de ", " von der ", ", y ", " longer ", " ", ", of la ", " de la y "};
  std::mt19937 rng(4242);
  std::size_t cut_lists = 0;
  std::size_t cut_twice = 0;
  for (int round = 0; round < 3000; ++round) {
    // Groups of one or two names, joined by prepositions (some too long or
    // too many), and a legal form at the end.
    std::string text = "Paid: ";
    std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int g = 0; g < count; ++g) {
      const auto start = static_cast<std::uint32_t>(text.size());
      text += names[rng() % std::size(names)];
      if (rng() % 2 == 0) text += std::string(" ") + names[rng() % std::size(names)];
      groups.emplace_back(start, static_cast<std::uint32_t>(text.size()));
      text += joins[rng() % std::size(joins)];
    }
    text += "GmbH";
    const auto firm_end = static_cast<std::uint32_t>(text.size());
    text += " paid";
    Findings in;
    for (const auto& [start, end] : groups) {
      if (rng() % 6 == 0) continue;
      in.push_back(over(text, start, end, "person", rng() % 8 == 0 ? S::Trigger : S::DenyList,
                        rng() % 6 == 0 ? 0.85 : 0.9));
      // A shorter name at the same start.
      if (rng() % 4 == 0) in.push_back(over(text, start, start + 4, "person", S::DenyList, 0.95));
    }
    const int firms = 1 + static_cast<int>(rng() % 2);
    for (int i = 0; i < firms; ++i) {
      const std::uint32_t start = groups[rng() % groups.size()].first;
      in.push_back(over(text, start, firm_end, "organization", rng() % 6 == 0 ? S::Gazetteer : S::LegalForm, 0.9));
    }
    if (rng() % 3 == 0) {
      const auto& [start, end] = groups[rng() % groups.size()];
      in.push_back(over(text, start, end, rng() % 2 == 0 ? "organization" : "x", S::Regex, 0.5));
    }
    std::ranges::shuffle(in, rng);
    const Findings plain = reference_cut_firms(in, text);
    cut_lists += plain != in;
    // Lists whose firms a first round leaves to be cut again.
    cut_twice += reference_cut_firms(in, text, 1) != plain;
    const Findings expected = resolve_overlapping_findings(plain, text);
    ASSERT_EQ(resolve_overlapping_findings(in, text), expected) << "round " << round << ": " << text;
    ASSERT_EQ(resolve_overlapping_findings(Findings(in), text), expected) << "round " << round << ": " << text;
  }
  EXPECT_GT(cut_lists, 200u);
  EXPECT_GT(cut_twice, 10u);
}

TEST(ResolveOverlaps, AgreesWithThePlainSweepOnGeneratedFindings) {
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
    const Findings copied = resolve_overlapping_findings(in, kLetters);
    ASSERT_EQ(spans(copied), spans(testing::reference_resolve_overlaps(in))) << "round " << round;
    ASSERT_EQ(resolve_overlapping_findings(Findings(in), kLetters), copied) << "round " << round;
  }
}

// The consuming call gathers its survivors inside the list it is handed:
// moved back in order when that list is in start order, else along the
// permutation that puts them first. Either way it gives the copying call's
// findings field for field, for lists in start order (where most findings
// stay in place), in reverse, and shuffled.
TEST(ResolveOverlaps, SurvivorsGatheredInTheirOwnListAgreeWithTheCopies) {
  const char* labels[] = {"person", "address", "country", "iban", "date", "organization", "x"};
  enum class Order { Start, Reversed, Shuffled };
  const struct {
    const char* name;
    Order order;
  } cases[] = {{"in start order", Order::Start}, {"reversed", Order::Reversed}, {"shuffled", Order::Shuffled}};
  std::mt19937 rng(5150);
  for (const auto& c : cases) {
    for (int round = 0; round < 300; ++round) {
      Findings in;
      const int count = 1 + static_cast<int>(rng() % 40);
      const std::uint32_t width = 8 + rng() % 120;
      for (int i = 0; i < count; ++i) {
        const std::uint32_t start = rng() % width;
        const std::uint32_t length = rng() % 6 == 0 ? 0 : 1 + rng() % 12;
        in.push_back(at(start, std::min<std::uint32_t>(start + length, kLetters.size()), labels[rng() % 7],
                        static_cast<S>(rng() % kFindingSourceCount), 0.1 * (rng() % 4)));
      }
      std::ranges::stable_sort(in, {}, &Finding::start);
      if (c.order == Order::Reversed) std::ranges::reverse(in);
      if (c.order == Order::Shuffled) std::ranges::shuffle(in, rng);
      const Findings copied = resolve_overlapping_findings(in, kLetters);
      ASSERT_EQ(resolve_overlapping_findings(Findings(in), kLetters), copied) << c.name << ", round " << round;
    }
  }
}

// Starts from a few bytes to past two: findings clustered around spots far
// apart in a long text, so that starts differ in every byte, and equal
// starts recur within a cluster; the sweep must place them in start order,
// equal starts in input order, in short lists and in long ones.
TEST(ResolveOverlaps, StartsOfEveryMagnitudeAgreeWithThePlainSweep) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const char* labels[] = {"person", "address", "date", "organization"};
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    // Every tenth list is long enough for the radix passes.
    const bool long_list = round % 10 == 0;
    std::vector<std::uint32_t> spots;
    for (int k = 0; k < (long_list ? 64 : 4); ++k) spots.push_back(rng() % (text.size() - 64));
    Findings in;
    const int count = long_list ? 600 + static_cast<int>(rng() % 400) : 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t start = spots[rng() % spots.size()] + rng() % 24;
      const std::uint32_t length = rng() % 6 == 0 ? 0 : 1 + rng() % 12;
      in.push_back(over(text, start, start + length, labels[rng() % 4], static_cast<S>(rng() % kFindingSourceCount),
                        0.1 * (rng() % 4)));
    }
    const Findings copied = resolve_overlapping_findings(in, text);
    ASSERT_EQ(spans(copied), spans(testing::reference_resolve_overlaps(in))) << "round " << round;
    ASSERT_EQ(resolve_overlapping_findings(Findings(in), text), copied) << "round " << round;
  }
}

// Long lists made of a few runs each in start order, as the detectors' rows
// come joined or a resolved list with the findings added after it: one run
// (already in order), two to four runs whose starts interleave and repeat
// across runs, and more runs than are merged. The sweep must place them in
// start order, equal starts in input order.
TEST(ResolveOverlaps, LongListsOfAFewRunsAgreeWithThePlainSweep) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const char* labels[] = {"person", "address", "date", "organization"};
  std::mt19937 rng(1848);
  for (int round = 0; round < 120; ++round) {
    const std::size_t runs = 1 + round % 6;
    // Starts from few values (many equal starts across runs) or many.
    const std::uint32_t spread = round % 3 == 0 ? 400 : static_cast<std::uint32_t>(text.size() - 64);
    Findings in;
    for (std::size_t r = 0; r < runs; ++r) {
      std::vector<std::uint32_t> starts(100 + rng() % 600);  // one run alone may pass the plain sort's limit
      for (std::uint32_t& start : starts) start = rng() % spread;
      std::ranges::sort(starts);
      for (const std::uint32_t start : starts) {
        const std::uint32_t length = rng() % 6 == 0 ? 0 : 1 + rng() % 12;
        in.push_back(over(text, start, start + length, labels[rng() % 4],
                          static_cast<S>(rng() % kFindingSourceCount), 0.1 * (rng() % 4)));
      }
    }
    const Findings copied = resolve_overlapping_findings(in, text);
    ASSERT_EQ(spans(copied), spans(testing::reference_resolve_overlaps(in))) << "round " << round;
    ASSERT_EQ(resolve_overlapping_findings(Findings(in), text), copied) << "round " << round;
  }
}

// Long lists whose starts use every bit of the offset, up to the largest, as
// a text of some GiB gives them (spans past the short text here, which the
// sweep places as any other and trimming leaves as they are): findings
// clustered around spots spread over the whole range, in more runs than are
// merged, so that the start order comes from a digit sort whose top digits
// differ. The sweep must place them in start order, equal starts in input
// order.
TEST(ResolveOverlaps, LongListsWithStartsOfEveryBitAgreeWithThePlainSweep) {
  const std::string text = "short text";
  const char* labels[] = {"person", "address", "date", "organization"};
  std::mt19937 rng(4848);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint32_t> spots;
    // The top spot sits just below the largest start a finding can have.
    const std::uint32_t top = std::numeric_limits<std::uint32_t>::max() - 64;
    const unsigned bits = 20 + static_cast<unsigned>(round % 13);
    for (int k = 0; k < 64; ++k) {
      spots.push_back(k == 0 ? top : static_cast<std::uint32_t>(rng() % (std::uint64_t{1} << bits)));
    }
    Findings in;
    const int count = 600 + static_cast<int>(rng() % 400);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t start = spots[rng() % spots.size()] + rng() % 24;
      // Never empty: trimming drops an empty span only where it fits the text.
      const std::uint32_t length = 1 + rng() % 12;
      in.push_back(testing::with_text(std::string(length, 'x'), start, labels[rng() % 4],
                                      static_cast<S>(rng() % kFindingSourceCount), 0.1 * (rng() % 4)));
    }
    const Findings copied = resolve_overlapping_findings(in, text);
    ASSERT_EQ(spans(copied), spans(testing::reference_resolve_overlaps(in))) << "round " << round;
    ASSERT_EQ(resolve_overlapping_findings(Findings(in), text), copied) << "round " << round;
  }
}

}  // namespace
}  // namespace vk::core
