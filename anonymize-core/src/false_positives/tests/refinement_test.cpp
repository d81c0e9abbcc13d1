#include <vk/core/false_positives.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "../rules.hpp"
#include "test_sets.hpp"

namespace vk::core {
namespace {

using testing::test_filter_sets;

Finding whole(std::string_view text, std::string label, FindingSource source = FindingSource::Regex) {
  Finding f;
  f.label = std::move(label);
  f.text = std::string(text);
  f.start = 0;
  f.end = static_cast<std::uint32_t>(text.size());
  f.source = source;
  return f;
}

struct RefineCase {
  const char* name;
  std::string text;
  std::string label;
  FindingSource source;
  bool with_sets;
  std::optional<std::string> expected;  // the refined span's text; none: dropped
};

class RefinementTest : public ::testing::TestWithParam<RefineCase> {};

TEST_P(RefinementTest, TightensTheSpan) {
  const auto& c = GetParam();
  const auto sets = test_filter_sets();
  auto refined = refine_finding_span(whole(c.text, c.label, c.source), c.text, c.with_sets ? &sets : nullptr, nullptr);
  ASSERT_TRUE(refined.has_value()) << refined.error().message();
  // In place the same: the refined finding, or the finding as it came.
  Finding in_place = whole(c.text, c.label, c.source);
  auto kept = refine_finding_span_in_place(in_place, c.text, c.with_sets ? &sets : nullptr, nullptr);
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  EXPECT_EQ(*kept, refined->has_value());
  EXPECT_EQ(in_place, refined->has_value() ? **refined : whole(c.text, c.label, c.source));
  if (!c.expected) {
    EXPECT_FALSE(refined->has_value()) << (*refined)->text;
    return;
  }
  ASSERT_TRUE(refined->has_value());
  const Finding& f = **refined;
  EXPECT_EQ(std::string_view(c.text).substr(f.start, f.end - f.start), *c.expected);
}

const auto kRegex = FindingSource::Regex;
const auto kTrigger = FindingSource::Trigger;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefinementTest,
    ::testing::Values(
        RefineCase{"leading_full_stops", ". . John Smith", "person", kRegex, true, "John Smith"},
        RefineCase{"dot_without_space_stays", ".John", "person", kRegex, true, ".John"},
        RefineCase{"role_before_number", "Landlord 12 Main Street", "address", kRegex, true, "12 Main Street"},
        RefineCase{"role_before_capital", "Landlord Smith", "address", kRegex, true, "Smith"},
        RefineCase{"role_before_prose", "Landlord of record", "address", kRegex, true, "Landlord of record"},
        RefineCase{"role_kept_without_sets", "Landlord 12 Main Street", "address", kRegex, false,
                   "Landlord 12 Main Street"},
        RefineCase{"role_only_for_addresses", "Landlord Smith", "person", kRegex, true, "Landlord Smith"},
        RefineCase{"street_abbreviation_continues", "12 Main St. Springfield Road", "address", kRegex, true,
                   "12 Main St. Springfield Road"},
        RefineCase{"street_abbreviation_cut_after", "12 Main St. The tenant", "address", kRegex, true,
                   "12 Main St."},
        RefineCase{"street_word_then_stop", "12 Main Street. The tenant pays", "address", kRegex, true,
                   "12 Main Street. The tenant pays"},
        RefineCase{"cut_before_stop", "12 Oak Lane Springfield. The tenant", "address", kRegex, true,
                   "12 Oak Lane Springfield"},
        RefineCase{"stop_before_lowercase_stays", "12 Oak Lane Springfield. the tenant", "address", kRegex, true,
                   "12 Oak Lane Springfield. the tenant"},
        RefineCase{"stop_without_digit_before_stays", "Oak Lane. The tenant", "address", kRegex, true,
                   "Oak Lane. The tenant"},
        RefineCase{"unit_continues", "12 Oak Lane. Apt 4", "address", kRegex, true, "12 Oak Lane. Apt 4"},
        RefineCase{"long_trigger_organization", "Acme Holdings Limited is the tenant of the premises",
                   "organization", kTrigger, true, "Acme Holdings Limited"},
        RefineCase{"long_regex_organization_kept", "Acme Holdings Limited is the tenant of the premises",
                   "organization", kRegex, true, "Acme Holdings Limited is the tenant of the premises"},
        RefineCase{"trailing_debris", "John Smith ,\u2022 ", "person", kRegex, true, "John Smith"},
        RefineCase{"comma_spaces_dropped", ",  ", "person", kRegex, true, std::nullopt},
        RefineCase{"white_space_and_bullets_dropped", " \u2022 \u2022", "person", kRegex, true, std::nullopt},
        RefineCase{"dashes_dropped", "--", "person", kRegex, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refinement, TextIsCollapsedWhileTheSpanStays) {
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {Case{"John  Smith", "John Smith"}, Case{"John\nSmith", "John Smith"},
                        Case{"John\u00a0Smith", "John\u00a0Smith"}, Case{"John\r\n Smith", "John Smith"}}) {
    auto refined = refine_finding_span(whole(c.text, "person"), c.text, nullptr, nullptr);
    ASSERT_TRUE(refined.has_value() && refined->has_value());
    EXPECT_EQ((*refined)->text, c.expected);
    EXPECT_EQ((*refined)->start, 0u);
    EXPECT_EQ((*refined)->end, c.text.size());
  }
}

// Each white-space run becomes one space unless it is a single character
// other than CR and LF: the plain rule, written out for the generated texts.
std::string collapsed_by_the_rule(std::string_view text) {
  struct Piece {
    std::string_view bytes;
    bool space;
    bool line_break;
  };
  std::vector<Piece> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = vk::text::char_at(text, pos);
    chars.push_back({text.substr(pos, d.len), vk::unicode::is_white_space(d.cp), d.cp == '\r' || d.cp == '\n'});
    pos += d.len;
  }
  std::string out;
  std::size_t k = 0;
  while (k < chars.size()) {
    std::size_t run = k;
    while (run < chars.size() && chars[run].space) ++run;
    if (run == k) {
      out += chars[k++].bytes;
    } else {
      out += run - k == 1 && !chars[k].line_break ? chars[k].bytes : std::string_view(" ");
      k = run;
    }
  }
  return out;
}

TEST(Refinement, CollapsedTextFollowsTheRuleOnGeneratedTexts) {
  const std::vector<std::string_view> pieces = {"a", "~", "!", "\x7f", "\x1f", " ", "\t", "\n", "\r", "\x0b",
                                                "\u00a0", "\u2028", "\u0085", "\u00e9", "b c"};
  std::mt19937 rng(48);
  for (int round = 0; round < 20000; ++round) {
    std::string text = "A";
    // Short texts, and ones past two blocks of sixteen bytes.
    const auto length = round % 2 == 0 ? rng() % 7 : rng() % 40;
    for (unsigned k = 0; k < length; ++k) text += pieces[rng() % pieces.size()];
    text += "Z";
    auto refined = refine_finding_span(whole(text, "id"), text, nullptr, nullptr);
    ASSERT_TRUE(refined.has_value() && refined->has_value()) << text;
    ASSERT_EQ((*refined)->text, collapsed_by_the_rule(text)) << text;
  }
}

// The collapsed text is written into the finding's own buffer; a caller that
// hands the finding's own text as the text still gets the collapsed copy of
// the original bytes. Long texts: the printable runs are copied whole.
TEST(Refinement, CollapsesIntoTheFindingsOwnText) {
  const std::string run = "Wellington-Harbour-Road-Business-Park";
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : {Case{"John  Smith", "John Smith"}, Case{" John\n\nSmith, ", "John Smith"},
                        Case{run + "\r\n" + run + "  \u00e9" + run, run + " " + run + " \u00e9" + run},
                        Case{"John Smith", "John Smith"}, Case{"John\u2009Smith", "John\u2009Smith"},
                        Case{run + "\u2009\u00a0" + run, run + " " + run}, Case{run + " " + run, run + " " + run}}) {
    Finding own = whole(c.text, "id");
    auto kept = refine_finding_span_in_place(own, own.text, nullptr, nullptr);
    ASSERT_TRUE(kept.has_value() && *kept) << c.text;
    EXPECT_EQ(own.text, c.expected);
    Finding apart = whole(c.text, "id");
    apart.text = "a buffer that the collapsed text replaces";
    kept = refine_finding_span_in_place(apart, c.text, nullptr, nullptr);
    ASSERT_TRUE(kept.has_value() && *kept) << c.text;
    EXPECT_EQ(apart.text, c.expected);
  }
}

// The refinement that tells what it did (fp::refine_span) against the one
// that only keeps or drops: on generated findings over generated texts
// (multibyte letters, white-space runs and line ends, leading full stops,
// trailing commas and bullets, addresses to cut at a sentence end) both
// leave the same finding, Drop exactly when the finding is dropped, and
// Unchanged exactly when span and text come back as they were. Each finding
// is also tried with its text already the kept part of a wider span (the
// span still moves), with the promise that its text is its span's bytes
// when it is, and with the promise that its text is its span's bytes
// collapsed when it is.
TEST(Refinement, RefineSpanTellsWhetherItTouchedTheFinding) {
  const std::vector<std::string> pieces = {"John", " ", "\u00dast\u00ed", ",", ". ", "\n", "\r\n", "12", "Street",
                                           "  ", "\u00a0", "\u2022", "Mary", "\t", "\u3000", ".", "Main St.", "The"};
  const std::vector<std::string> labels = {"person", "organization", "address", "date"};
  const auto sets = test_filter_sets();
  std::mt19937 rng(77);
  std::size_t unchanged = 0;
  std::size_t changed = 0;
  std::size_t moved_with_kept_text = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int i = 1 + static_cast<int>(rng() % 12); i > 0; --i) text += pieces[rng() % pieces.size()];
    std::vector<std::uint32_t> cuts;
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
      if (vk::unicode::is_char_boundary(text, i)) cuts.push_back(i);
    }
    std::uint32_t a = cuts[rng() % cuts.size()];
    std::uint32_t b = cuts[rng() % cuts.size()];
    if (a > b) std::swap(a, b);
    Finding f;
    f.label = labels[rng() % labels.size()];
    f.source = rng() % 3 == 0 ? FindingSource::Trigger : FindingSource::Regex;
    f.start = a;
    f.end = b;
    const std::string span(std::string_view(text).substr(a, b - a));
    const FilterSets* with_sets = rng() % 2 ? &sets : nullptr;
    // The twin's result for the finding as given.
    auto twin = [&](const Finding& given) {
      Finding out = given;
      auto kept = refine_finding_span_in_place(out, text, with_sets, nullptr);
      EXPECT_TRUE(kept.has_value());
      return std::pair{kept.has_value() && *kept, out};
    };
    auto check = [&](const Finding& given, bool text_is_span, bool (*promise)(const Finding&), bool exact) {
      const auto [kept, expected] = twin(given);
      Finding out = given;
      auto told = fp::refine_span(out, text, with_sets, nullptr, nullptr, nullptr, text_is_span, promise);
      ASSERT_TRUE(told.has_value());
      ASSERT_EQ(*told == fp::Refinement::Drop, !kept) << text << " " << given.start << ".." << given.end;
      if (!kept) return;
      EXPECT_EQ(out, expected) << text << " " << given.start << ".." << given.end;
      // Unchanged never hides a change; a text written with what it held
      // (a collapse of a collapsed text, not known to be one) may say Changed.
      if (*told == fp::Refinement::Unchanged || exact) {
        EXPECT_EQ(*told == fp::Refinement::Unchanged, expected == given)
            << text << " " << given.start << ".." << given.end << " text " << given.text;
      }
      ++(*told == fp::Refinement::Unchanged ? unchanged : changed);
    };
    const auto always = [](const Finding&) { return true; };
    Finding as_span = f;
    as_span.text = span;
    check(as_span, false, nullptr, true);
    check(as_span, true, nullptr, true);
    if (!needs_white_space_collapse(span)) check(as_span, true, always, true);
    Finding collapsed = f;
    collapsed.text = collapse_white_space(span);
    check(collapsed, false, nullptr, false);
    check(collapsed, false, always, true);
    // The text already the part the refinement keeps, the span still wide.
    const auto [kept, refined] = twin(as_span);
    if (kept && (refined.start != f.start || refined.end != f.end)) {
      Finding wide = f;
      wide.text = std::string(std::string_view(text).substr(refined.start, refined.end - refined.start));
      check(wide, false, nullptr, true);
      ++moved_with_kept_text;
    }
  }
  // Each kind came up often.
  EXPECT_GT(unchanged, 1000u);
  EXPECT_GT(changed, 1000u);
  EXPECT_GT(moved_with_kept_text, 300u);
}

TEST(Refinement, SpanIsMovedInsideTheFullText) {
  const std::string text = "Dear . . John Smith, thanks";
  Finding f = whole("", "person");
  f.start = 5;
  f.end = 20;
  f.text = text.substr(5, 15);
  f.score = 0.7;
  auto refined = refine_finding_span(f, text, nullptr, nullptr);
  ASSERT_TRUE(refined.has_value() && refined->has_value());
  EXPECT_EQ((*refined)->start, 9u);
  EXPECT_EQ((*refined)->end, 19u);
  EXPECT_EQ((*refined)->text, "John Smith");
  EXPECT_EQ((*refined)->score, 0.7);
}

TEST(Refinement, SpanErrorsStop) {
  Finding f = whole("ab", "person");
  f.start = 2;
  f.end = 1;
  EXPECT_EQ(refine_finding_span(f, "ab", nullptr, nullptr).error().kind(), CoreErrorKind::InvalidEntitySpan);
  f.start = 0;
  f.end = 5;
  EXPECT_EQ(refine_finding_span(f, "ab", nullptr, nullptr).error().kind(), CoreErrorKind::ByteOffsetOutOfBounds);
}

// A long address list merged into one finding has a full stop after every
// street abbreviation; each is judged without rereading the whole finding.
TEST(Refinement, LongAddressListsWithManyFullStops) {
  const auto sets = test_filter_sets();
  std::string list;
  for (int i = 0; i < 40000; ++i) list += "12 Main St., ";
  list += "14 Oak St.";
  auto refined = refine_finding_span(whole(list, "address"), list, &sets, nullptr);
  ASSERT_TRUE(refined.has_value() && refined->has_value());
  EXPECT_EQ((*refined)->end, list.size());

  // Each "St." is followed by a capital and the rest holds more streets, so
  // every full stop asks whether the rest continues the address.
  std::string units;
  for (int i = 0; i < 40000; ++i) units += "12 Main St. Apt 4, ";
  units += "14 Oak St. The tenant";
  auto cut = refine_finding_span(whole(units, "address"), units, &sets, nullptr);
  ASSERT_TRUE(cut.has_value() && cut->has_value());
  EXPECT_EQ((*cut)->end, units.size() - std::string_view(" The tenant").size());

  std::string dotted = "Flat";
  for (int i = 0; i < 40000; ++i) dotted += " a.";
  auto kept = refine_finding_span(whole(dotted, "address"), dotted, &sets, nullptr);
  ASSERT_TRUE(kept.has_value() && kept->has_value());
  EXPECT_EQ((*kept)->end, dotted.size());
}

TEST(OrganizationNameEnd, CutsAfterTheLastNameLikeWord) {
  const auto sets = test_filter_sets();
  const SortedWords* starters = &sets.sentence_starters;
  const SortedWords* connectors = &sets.in_name_connectors;
  EXPECT_EQ(find_organization_name_end("Acme Holdings Limited is the tenant", starters, connectors),
            (NameEnd{true, 21}));
  EXPECT_EQ(find_organization_name_end("Bank of America pays. The Tenant Smith", starters, connectors),
            (NameEnd{true, 15}));
  EXPECT_EQ(find_organization_name_end("Acme and Sons Holdings", starters, connectors), (NameEnd{false, 22}));
  EXPECT_EQ(find_organization_name_end("the tenant", starters, connectors), (NameEnd{false, 0}));
  EXPECT_EQ(find_organization_name_end("Maison d'Artagnan sells wine", starters, connectors), (NameEnd{true, 17}));
}

TEST(OrganizationNameEnd, SentenceBoundaryAndApostropheNames) {
  const SortedWords starters = {"the"};
  EXPECT_TRUE(is_sentence_boundary("pays.", "The", &starters, nullptr));
  EXPECT_FALSE(is_sentence_boundary("J.", "The", &starters, nullptr));
  EXPECT_FALSE(is_sentence_boundary("INC.", "The", &starters, nullptr));
  EXPECT_FALSE(is_sentence_boundary("pays", "The", &starters, nullptr));
  EXPECT_FALSE(is_sentence_boundary(std::nullopt, "The", &starters, nullptr));
  EXPECT_FALSE(is_sentence_boundary("pays.", "Acme", &starters, nullptr));
  EXPECT_TRUE(is_apostrophe_name("d'Artagnan"));
  EXPECT_TRUE(is_apostrophe_name("dell\u2019Acqua"));
  EXPECT_FALSE(is_apostrophe_name("O'Hara"));
  EXPECT_FALSE(is_apostrophe_name("'Artagnan"));
  EXPECT_FALSE(is_apostrophe_name("delle'Acqua"));
  EXPECT_FALSE(is_apostrophe_name("d'artagnan"));
  EXPECT_FALSE(is_apostrophe_name("d'"));
  EXPECT_TRUE(set_contains_lowercase("THE", &starters));
  EXPECT_FALSE(set_contains_lowercase(std::nullopt, &starters));
  EXPECT_FALSE(set_contains_lowercase("the", nullptr));
}

}  // namespace
}  // namespace vk::core
