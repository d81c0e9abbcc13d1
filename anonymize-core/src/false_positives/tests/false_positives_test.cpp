#include <vk/core/false_positives.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../rules.hpp"
#include "test_sets.hpp"

namespace vk::core {
namespace {

using testing::test_filter_sets;
using testing::test_legal_form;

// The data a case runs with.
enum class Data : std::uint8_t {
  None,        // no filter sets, no legal-form data
  Sets,        // filter sets only
  SetsLegal,   // filter sets and legal-form data
};

struct RuleCase {
  const char* name;
  std::string text;     // the full text
  std::string target;   // the finding covers the first occurrence of this
  std::string label;
  FindingSource source;
  Data data;
  bool kept;
};

std::ostream& operator<<(std::ostream& os, const RuleCase& c) { return os << c.name; }

std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

Finding finding_over(const std::string& text, const std::string& target, std::string label, FindingSource source) {
  const auto at = text.find(target);
  EXPECT_NE(at, std::string::npos) << target;
  Finding f;
  f.label = std::move(label);
  f.text = target;
  f.start = static_cast<std::uint32_t>(at);
  f.end = static_cast<std::uint32_t>(at + target.size());
  f.source = source;
  f.score = 0.8;
  return f;
}

// With `words`, the word lists are answered by the word map of the sets.
std::expected<Findings, CoreError> run_filter(Findings findings, const std::string& text, Data data,
                                              bool words = false) {
  static const FilterSets sets = test_filter_sets();
  static const LegalFormData legal = test_legal_form();
  static const auto map = make_filter_words(sets);
  FilterTextInput input{.text = text, .line_starts = {}};
  return filter_false_positives(std::move(findings), input, data == Data::None ? nullptr : &sets, nullptr,
                                data == Data::SetsLegal ? &legal : nullptr, words ? map.get() : nullptr);
}

class FilterRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(FilterRuleTest, KeepsOrDrops) {
  const auto& c = GetParam();
  for (const bool words : {false, true}) {
    auto out = run_filter({finding_over(c.text, c.target, c.label, c.source)}, c.text, c.data, words);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(out->size(), c.kept ? 1u : 0u) << (words ? "with the word map" : "with the sorted lists");
  }
}

constexpr auto kRegex = FindingSource::Regex;
constexpr auto kTrigger = FindingSource::Trigger;
constexpr auto kLegal = FindingSource::LegalForm;
constexpr auto kDeny = FindingSource::DenyList;
constexpr auto kCoref = FindingSource::Coreference;

// ---------------------------------------------------------------- general rules

INSTANTIATE_TEST_SUITE_P(
    General, FilterRuleTest,
    ::testing::Values(
        RuleCase{"g1_underscores", "Name: ___", "___", "person", kRegex, Data::None, false},
        RuleCase{"g1_dots", "x ... y", "...", "date", kRegex, Data::None, false},
        // Shapes without any letter or digit never reach the rules: the span
        // refinement drops them first.
        RuleCase{"g1_two_bytes_refined_away", "x __ y", "__", "id", kRegex, Data::None, false},
        RuleCase{"g2_bracketed_name", "Dear [Client Name],", "[Client Name]", "person", kRegex, Data::None, false},
        RuleCase{"g2_braced", "Hi {first_name}", "{first_name}", "organization", kRegex, Data::None, false},
        RuleCase{"g2_digits", "No [ 123 ] here", "[ 123 ]", "id", kRegex, Data::None, false},
        RuleCase{"g2_empty_refined_away", "x [] y", "[]", "id", kRegex, Data::None, false},
        RuleCase{"g2_punctuation_inside_kept", "x [a.b] y", "[a.b]", "id", kRegex, Data::None, true},
        RuleCase{"g2_hyphen_kept", "x {a-b} y", "{a-b}", "id", kRegex, Data::None, true},
        RuleCase{"g3_person_61", std::string(61, 'a'), std::string(61, 'a'), "person", kRegex, Data::None, false},
        RuleCase{"g3_person_60", std::string(60, 'a'), std::string(60, 'a'), "person", kRegex, Data::None, true},
        RuleCase{"g3_person_61_legal_form", std::string(61, 'a'), std::string(61, 'a'), "person", kLegal, Data::None,
                 true},
        RuleCase{"g3_organization_81", std::string(81, 'b'), std::string(81, 'b'), "organization", kRegex,
                 Data::None, false},
        // The limits count characters, not bytes: "\u00e9" is two bytes.
        RuleCase{"g3_person_60_chars_120_bytes", repeated("\u00e9", 60), repeated("\u00e9", 60), "person", kRegex,
                 Data::None, true},
        RuleCase{"g3_person_61_chars", repeated("\u00e9", 61), repeated("\u00e9", 61), "person", kRegex, Data::None,
                 false},
        RuleCase{"g3_organization_80_chars_160_bytes", repeated("\u00e9", 80), repeated("\u00e9", 80),
                 "organization", kRegex, Data::None, true},
        RuleCase{"g3_organization_81_chars", repeated("\u00e9", 81), repeated("\u00e9", 81), "organization",
                 kRegex, Data::None, false},
        RuleCase{"g3_trigger_nine_words", "a b c d e f g h i", "a b c d e f g h i", "organization", kTrigger,
                 Data::None, false},
        RuleCase{"g3_coreference_nine_words", "a b c d e f g h i", "a b c d e f g h i", "organization", kCoref,
                 Data::None, false},
        RuleCase{"g3_trigger_eight_words", "a b c d e f g h", "a b c d e f g h", "organization", kTrigger,
                 Data::None, true},
        RuleCase{"g5_section_number", "see \u00a7 3.2 here", "\u00a7 3.2", "organization", kRegex, Data::None,
                 false},
        RuleCase{"g5_trigger_kept", "see \u00a7 3.2 here", "\u00a7 3.2", "organization", kTrigger, Data::None, true},
        RuleCase{"g5_ip_address_kept", "ip 10.0.0.1", "10.0.0.1", "ip address", kRegex, Data::None, true},
        RuleCase{"g5_plain_number", "ref 12", "12", "id", kRegex, Data::None, false},
        RuleCase{"g6_year", "in 1999 we", "1999", "date", kRegex, Data::None, false},
        RuleCase{"g6_year_2024", "in 2024 we", "2024", "id", kDeny, Data::None, false},
        RuleCase{"g6_trigger_year_kept", "in 2024 we", "2024", "id", kTrigger, Data::None, true},
        RuleCase{"g6_not_a_year", "in 1899 we", "1899", "id", kRegex, Data::None, true},
        RuleCase{"g6_five_digits", "in 19999 we", "19999", "id", kRegex, Data::None, true},
        RuleCase{"g7_after_no", "Invoice No. 12345", "12345", "id", kRegex, Data::Sets, false},
        RuleCase{"g7_case_number_kept", "Invoice No. 12345", "12345", "case number", kRegex, Data::Sets, true},
        RuleCase{"g7_trigger_kept", "Invoice No. 12345", "12345", "id", kTrigger, Data::Sets, true},
        RuleCase{"g7_without_sets_kept", "Invoice No. 12345", "12345", "id", kRegex, Data::None, true},
        RuleCase{"g7_casino_kept", "Casino. 12345", "12345", "id", kRegex, Data::Sets, true},
        RuleCase{"g7_card_number_kept", "card no. 4111 1111 1111 1111", "4111 1111 1111 1111", "credit card number",
                 kRegex, Data::Sets, true},
        RuleCase{"g7_birth_number_kept", "Invoice No. 850101/1234", "850101/1234", "birth number", kRegex,
                 Data::Sets, true},
        RuleCase{"g8_person_with_digit", "by John 2nd", "John 2nd", "person", kRegex, Data::None, false},
        RuleCase{"g8_birth_number_without_digit", "rc abc/def", "abc/def", "birth number", kRegex, Data::None,
                 false},
        RuleCase{"g8_birth_number_with_digit", "rc 850101/1234", "850101/1234", "birth number", kRegex, Data::None,
                 true},
        RuleCase{"g8_registration_two_letters", "reg AB", "AB", "registration number", kRegex, Data::None, false},
        RuleCase{"g8_registration_letter_digit", "reg A1", "A1", "registration number", kRegex, Data::None, true},
        RuleCase{"g8_case_number_kept_after_year_rule", "case ABC", "ABC", "case number", kRegex, Data::None, true},
        RuleCase{"other_label_kept", "mail a@b.c", "a@b.c", "email", kRegex, Data::Sets, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- person and organization

INSTANTIATE_TEST_SUITE_P(
    PersonOrganization, FilterRuleTest,
    ::testing::Values(
        RuleCase{"p1_stop_word", "The Tenant pays", "Tenant", "person", kRegex, Data::Sets, false},
        RuleCase{"p1_stop_word_comma", "The Tenant, pays", "Tenant,", "person", kRegex, Data::Sets, false},
        RuleCase{"p1_two_words_kept", "Tenant Smith pays", "Tenant Smith", "person", kRegex, Data::Sets, true},
        RuleCase{"p1_without_sets_kept", "The Tenant pays", "Tenant", "person", kRegex, Data::None, true},
        RuleCase{"p2_allow_list", "by Acme", "Acme", "person", kRegex, Data::Sets, false},
        RuleCase{"p3_trailing_noun", "Jane Doe, Trustee", "Jane Doe, Trustee", "person", kRegex, Data::Sets, false},
        RuleCase{"p3_one_word_kept", "the Trustee", "Trustee", "person", kRegex, Data::Sets, true},
        RuleCase{"p4_generic_role_person", "the Landlord", "Landlord", "person", kRegex, Data::Sets, false},
        RuleCase{"p4_generic_role_organization", "the Buyer", "Buyer", "organization", kRegex, Data::Sets, false},
        RuleCase{"o1_crowded_line", "LEASE AGREEMENT BETWEEN ACME CORPORATION AND THE TENANT", "ACME CORPORATION",
                 "organization", kRegex, Data::None, false},
        RuleCase{"o1_alone_on_line", "Intro\nACME CORPORATION\nmore", "ACME CORPORATION", "organization", kRegex,
                 Data::None, true},
        RuleCase{"o1_mixed_case_line", "Contract with ACME CORPORATION and many other words in lower case",
                 "ACME CORPORATION", "organization", kRegex, Data::None, true},
        RuleCase{"o1_lead_phrase_legal", "BY AND BETWEEN ACME HOLDINGS LIMITED AND BETA TRADING LIMITED",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::SetsLegal, true},
        RuleCase{"o1_lead_phrase_regex", "BY AND BETWEEN ACME HOLDINGS LIMITED AND BETA TRADING LIMITED",
                 "ACME HOLDINGS LIMITED", "organization", kRegex, Data::SetsLegal, false},
        RuleCase{"o1_legal_without_legal_data", "BY AND BETWEEN ACME HOLDINGS LIMITED AND BETA TRADING LIMITED",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::Sets, false},
        RuleCase{"o1_legal_followed_by_paren", "ACME HOLDINGS LIMITED (THE SELLER) AND BETA TRADING LIMITED",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::None, true},
        RuleCase{"o1_legal_followed_by_dash", "ACME HOLDINGS LIMITED - A COMPANY REGISTERED IN ENGLAND",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::None, true},
        RuleCase{"o1_heading_word_and_role", "SELLER: ACME HOLDINGS LIMITED AS THE DISCLOSING PARTY HEREIN",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::SetsLegal, true},
        RuleCase{"o1_role_label_with_code", "SELLER AB: ACME HOLDINGS LIMITED AS SELLER TO THE BUYER HEREIN",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::SetsLegal, true},
        RuleCase{"o1_unknown_label_before", "LESSOR: ACME HOLDINGS LIMITED AS SELLER TO THE BUYER HEREIN",
                 "ACME HOLDINGS LIMITED", "organization", kLegal, Data::SetsLegal, false},
        RuleCase{"o1_section_number_line", "4.2 ACME LIMITED", "ACME LIMITED", "organization", kLegal, Data::None,
                 false},
        RuleCase{"o1_six_words_no_comma", "ALPHA BETA GAMMA DELTA EPSILON ZETA", "ALPHA BETA GAMMA DELTA EPSILON ZETA",
                 "organization", kRegex, Data::None, false},
        RuleCase{"o1_six_words_with_comma", "ALPHA BETA GAMMA, DELTA EPSILON ZETA",
                 "ALPHA BETA GAMMA, DELTA EPSILON ZETA", "organization", kRegex, Data::None, true},
        RuleCase{"o2_exhibit_number", "see Exhibit No. 4 below", "Exhibit No. 4", "organization", kRegex, Data::Sets,
                 false},
        RuleCase{"o2_exhibit_letter_kept", "see Exhibit A below", "Exhibit A", "organization", kRegex, Data::Sets,
                 true},
        RuleCase{"o3_page_alone", "text\nPage 3\nmore", "Page 3", "organization", kTrigger, Data::Sets, false},
        RuleCase{"o3_page_of_total", "text\nPage 3 of 10\nmore", "Page 3", "organization", kTrigger, Data::Sets,
                 false},
        RuleCase{"o3_page_of_total_parenthesized", "Page 3 (of 10)", "Page 3", "organization", kTrigger, Data::Sets,
                 false},
        RuleCase{"o3_page_beyond_total", "Page 30 of 10", "Page 30", "organization", kTrigger, Data::Sets, true},
        RuleCase{"o3_total_too_large", "Page 3 of 2000", "Page 3", "organization", kTrigger, Data::Sets, true},
        RuleCase{"o3_text_before", "See Page 3", "Page 3", "organization", kTrigger, Data::Sets, true},
        RuleCase{"o3_regex_source_kept", "Page 3", "Page 3", "organization", kRegex, Data::Sets, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- address

const std::string k41 = "Abcdefgh Ijklmnop Qrstuvw Xyzabcd Efghijk";   // 41 characters
const std::string k40 = k41.substr(0, 40);

INSTANTIATE_TEST_SUITE_P(
    Address, FilterRuleTest,
    ::testing::Values(
        RuleCase{"a1_paragraph", "see \u00a7 5.1 here", "\u00a7 5.1", "address", kRegex, Data::None, false},
        RuleCase{"a1_paragraph_letter_kept", "see \u00a7 5a here", "\u00a7 5a", "address", kRegex, Data::None, true},
        RuleCase{"a1_inner_stop", "see 4.2.1 here", "4.2.1", "address", kRegex, Data::None, false},
        RuleCase{"a1_inner_and_final_stop", "see 4.2. here", "4.2.", "address", kRegex, Data::None, false},
        RuleCase{"a1_number_kept", "at 12 here", "12", "address", kRegex, Data::None, true},
        RuleCase{"a1_heading_number", "x\n4. Premises\n", "4.", "address", kRegex, Data::None, false},
        RuleCase{"a1_lowercase_after_kept", "x\n4. premises\n", "4.", "address", kRegex, Data::None, true},
        RuleCase{"a2_signing_place", "Signed at London on 1 May", "Signed at London on", "address", kRegex,
                 Data::Sets, false},
        RuleCase{"a2_signing_place_capitals", "SIGNED AT LONDON ON 1 May", "SIGNED AT LONDON ON", "address",
                 kRegex, Data::Sets, false},
        RuleCase{"a2_signing_place_non_ascii", "Signed at Z\u00fcrich on 1 May", "Signed at Z\u00fcrich on",
                 "address", kRegex, Data::Sets, false},
        RuleCase{"a2_other_suffix_kept", "Signed at London today", "Signed at London today", "address", kRegex,
                 Data::Sets, true},
        RuleCase{"a3_trailing_noun", "at Main Street Tenant", "Main Street Tenant", "address", kDeny, Data::Sets,
                 false},
        RuleCase{"a3_only_deny_list", "at Main Street Tenant", "Main Street Tenant", "address", kRegex, Data::Sets,
                 true},
        RuleCase{"a4_law_name", "the Wall Street Reform and Consumer Protection Act", 
                 "Wall Street Reform and Consumer Protection Act", "address", kRegex, Data::None, false},
        RuleCase{"a4_law_name_capitals", "the WALL STREET ACT OF ERIN", "WALL STREET ACT OF ERIN", "address",
                 kRegex, Data::None, false},
        RuleCase{"a4_law_name_non_ascii", "the Stra\u00dfe Street Reform", "Stra\u00dfe Street Reform", "address",
                 kRegex, Data::None, false},
        RuleCase{"a4_digit_kept", "the Wall Street 5 Act", "Wall Street 5 Act", "address", kRegex, Data::None, true},
        RuleCase{"a5_jurisdiction", "in State of New York", "State of New York", "address", kTrigger, Data::Sets,
                 true},
        RuleCase{"a5_jurisdiction_capitals", "in STATE OF NEW YORK", "STATE OF NEW YORK", "address", kTrigger,
                 Data::Sets, true},
        RuleCase{"a5_jurisdiction_non_ascii", "in State of S\u00e3o Paulo", "State of S\u00e3o Paulo", "address",
                 kTrigger, Data::Sets, true},
        RuleCase{"a5_prefix_alone_dropped", "in State of", "State of", "address", kTrigger, Data::Sets, false},
        RuleCase{"a6_ambiguous_alone", "to Court", "Court", "address", kTrigger, Data::Sets, false},
        RuleCase{"a6_court_street", "to Court Street", "Court Street", "address", kTrigger, Data::Sets, true},
        RuleCase{"a6_lowercase_court_street", "to court street", "court street", "address", kTrigger, Data::Sets,
                 true},
        RuleCase{"a7_no_street_phrase", "to Court Springfield", "Court Springfield", "address", kTrigger, Data::Sets,
                 false},
        RuleCase{"a6_digit_kept", "to Court 5", "Court 5", "address", kTrigger, Data::Sets, true},
        RuleCase{"no_sets_trigger_without_digit", "at Elm Road", "Elm Road", "address", kTrigger, Data::None, false},
        RuleCase{"no_sets_trigger_with_digit", "at 5 Elm Road", "5 Elm Road", "address", kTrigger, Data::None, true},
        RuleCase{"a8_long_without_street", k41, k41, "address", kRegex, Data::Sets, false},
        RuleCase{"a8_forty_kept", k40, k40, "address", kRegex, Data::Sets, true},
        RuleCase{"a9_long_with_street", k41 + " Road", k41 + " Road", "address", kRegex, Data::Sets, true},
        RuleCase{"no_sets_long_dropped", k41, k41, "address", kRegex, Data::None, false},
        RuleCase{"a9_postal_code_in_other_digits", k41 + " \u0661\u0662\u0663\u0664\u0665",
                 k41 + " \u0661\u0662\u0663\u0664\u0665", "address", kRegex, Data::Sets, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- frame

TEST(FalsePositiveFilter, CustomFindingsPassUnchanged) {
  const std::string text = "Dear [NAME] ,";
  Finding f = finding_over(text, "[NAME] ,", "person", FindingSource::Regex);
  f.source_detail = SourceDetail::CustomRegex;
  auto out = run_filter({f}, text, Data::Sets);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0], f);
}

TEST(FalsePositiveFilter, KeptFindingsAreRefinedAndKeepTheirOrder) {
  const std::string text = "John\nSmith and   Ann  Lee, 1999";
  Findings in = {finding_over(text, "Ann  Lee, ", "person", kRegex), finding_over(text, "John\nSmith", "person", kRegex),
                 finding_over(text, "1999", "date", kRegex)};
  auto out = run_filter(in, text, Data::Sets);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].text, "Ann Lee");
  EXPECT_EQ((*out)[0].end - (*out)[0].start, 8u);
  EXPECT_EQ((*out)[1].text, "John Smith");  // the span keeps its line feed
  EXPECT_EQ((*out)[1].start, 0u);
  EXPECT_EQ((*out)[1].end, 10u);
}

TEST(FalsePositiveFilter, SpanErrorStopsTheWholeFilter) {
  const std::string text = "John Smith";
  Finding good = finding_over(text, "John", "person", kRegex);
  Finding bad = good;
  bad.start = 5;
  bad.end = 3;
  auto out = run_filter({good, bad}, text, Data::None);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::InvalidEntitySpan);
}

TEST(FalsePositiveFilter, UsesTheRunsLineIndex) {
  const std::string text = "x\nPage 3\n";
  int calls = 0;
  const std::vector<std::uint32_t> lines = {0, 2, 9};
  FilterTextInput input{.text = text, .line_starts = [&] {
                          ++calls;
                          return std::span<const std::uint32_t>(lines);
                        }};
  const FilterSets sets = test_filter_sets();
  Findings in = {finding_over(text, "Page 3", "organization", kTrigger), finding_over(text, "Page 3", "organization", kTrigger)};
  auto out = filter_false_positives(in, input, &sets, nullptr, nullptr);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->empty());
  EXPECT_EQ(calls, 1);
}

// Many numbers in a long text: each is judged by the few characters before
// it, so "no. 12345" goes and "see 67890" stays however far into the text.
TEST(FalsePositiveFilter, NumbersAfterAbbreviationsThroughALongText) {
  const std::string unit = "Invoice No. 12345, see 67890; ";
  std::string text;
  Findings in;
  for (int i = 0; i < 100000; ++i) {
    const auto base = static_cast<std::uint32_t>(text.size());
    text += unit;
    for (const std::string number : {"12345", "67890"}) {
      Finding f;
      f.label = "reference";
      f.text = number;
      f.start = base + static_cast<std::uint32_t>(unit.find(number));
      f.end = f.start + 5;
      f.source = kRegex;
      in.push_back(std::move(f));
    }
  }
  auto out = run_filter(std::move(in), text, Data::Sets);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 100000u);
  for (const Finding& f : *out) ASSERT_EQ(f.text, "67890");
}

// Capitalised names on one very long line: the line's letters are counted
// once, not once per name. Mixed case, so no name is taken for a heading.
TEST(FalsePositiveFilter, CapitalisedNamesOnOneLongLine) {
  const std::string unit = "the supplier ACME sells to IBM; ";
  std::string text;
  Findings in;
  for (int i = 0; i < 50000; ++i) {
    const auto base = static_cast<std::uint32_t>(text.size());
    text += unit;
    for (const std::string name : {"ACME", "IBM"}) {
      Finding f;
      f.label = "organization";
      f.text = name;
      f.start = base + static_cast<std::uint32_t>(unit.find(name));
      f.end = f.start + static_cast<std::uint32_t>(name.size());
      f.source = FindingSource::Gazetteer;
      in.push_back(std::move(f));
    }
  }
  text += "\nACME\nTHE SUPPLIER IBM SELLS TO ACME AND TO THE OTHER BUYERS";
  const auto alone = static_cast<std::uint32_t>(text.find("\nACME\n") + 1);
  const auto heading = static_cast<std::uint32_t>(text.rfind("IBM"));
  for (auto [start, name] : {std::pair{alone, "ACME"}, std::pair{heading, "IBM"}}) {
    Finding f;
    f.label = "organization";
    f.text = name;
    f.start = start;
    f.end = start + static_cast<std::uint32_t>(f.text.size());
    f.source = FindingSource::Gazetteer;
    in.push_back(std::move(f));
  }
  auto out = run_filter(std::move(in), text, Data::None);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 100001u);  // the name inside the all-capital line is dropped
  EXPECT_EQ(out->back().start, alone);
}

// Legal-form names on one long all-capital line: each is judged by the few
// words around it, not by lowercasing and splitting the whole line.
TEST(FalsePositiveFilter, LegalFormNamesOnOneLongCapitalLine) {
  const std::string unit = "SUPPLIER ACME LTD SELLS; BETWEEN BETA LTD AND ";
  std::string text;
  Findings in;
  for (int i = 0; i < 20000; ++i) {
    const auto base = static_cast<std::uint32_t>(text.size());
    text += unit;
    for (const std::string name : {"ACME LTD", "BETA LTD"}) {
      Finding f;
      f.label = "organization";
      f.text = name;
      f.start = base + static_cast<std::uint32_t>(unit.find(name));
      f.end = f.start + static_cast<std::uint32_t>(name.size());
      f.source = FindingSource::LegalForm;
      in.push_back(std::move(f));
    }
  }
  auto out = run_filter(std::move(in), text, Data::SetsLegal);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 20000u);  // the names introduced by "between" stay
  for (const Finding& f : *out) ASSERT_EQ(f.text, "BETA LTD");
}

// A text of `min_pieces` and up to 24 more random pieces, and up to seven
// findings over random character boundaries of it, with their span's text.
std::pair<std::string, Findings> random_findings(std::mt19937& rng, const std::vector<std::string>& pieces,
                                                 const std::vector<std::string>& labels, int min_pieces) {
  std::string text;
  for (int i = min_pieces + static_cast<int>(rng() % 25); i > 0; --i) text += pieces[rng() % pieces.size()];
  std::vector<std::uint32_t> cuts;
  for (std::uint32_t i = 0; i <= text.size(); ++i)
    if (is_char_boundary(text, i)) cuts.push_back(i);
  Findings in;
  for (int i = rng() % 8; i > 0; --i) {
    std::uint32_t a = cuts[rng() % cuts.size()];
    std::uint32_t b = cuts[rng() % cuts.size()];
    if (a > b) std::swap(a, b);
    Finding f;
    f.label = labels[rng() % labels.size()];
    f.start = a;
    f.end = b;
    f.text = text.substr(a, b - a);
    f.source = static_cast<FindingSource>(rng() % kFindingSourceCount);
    in.push_back(f);
  }
  return {std::move(text), std::move(in)};
}

// Random findings over random texts: the filter never fails on valid spans,
// keeps spans inside the text and never grows a span; with the word map it
// keeps exactly what it keeps without (listed words in several cases among
// the pieces).
TEST(FalsePositiveFilter, RandomFindingsStayValid) {
  std::mt19937 rng(99);
  const std::vector<std::string> pieces = {"John", " ", "Smith", ",", ".", "\n", "12", "Street", "ACME", "LIMITED",
                                           "Page", "\u00a7", "[", "]", "No.", "  ", "\u2022", "the", "St.", "1999",
                                           "Tenant", "TRUSTEE", "Exhibit", "landlord", "Apt"};
  const std::vector<std::string> labels = {"person", "organization", "address", "date", "case number"};
  const FilterSets sets = test_filter_sets();
  const LegalFormData legal = test_legal_form();
  const auto words = make_filter_words(sets);
  for (int round = 0; round < 1500; ++round) {
    auto [text, in] = random_findings(rng, pieces, labels, 0);
    FilterTextInput input{.text = text, .line_starts = {}};
    const FilterSets* with_sets = rng() % 2 ? &sets : nullptr;
    const LegalFormData* with_legal = rng() % 2 ? &legal : nullptr;
    auto out = filter_false_positives(in, input, with_sets, nullptr, with_legal);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    for (const Finding& f : *out) {
      ASSERT_TRUE(is_valid_span(text, f.start, f.end));
      ASSERT_LT(f.start, f.end);
    }
    // The word map of the sets changes how the lists are asked, not the result.
    auto mapped = filter_false_positives(in, input, with_sets, nullptr, with_legal, words.get());
    ASSERT_TRUE(mapped.has_value());
    ASSERT_EQ(*mapped, *out) << text;
  }
}

// A memo filled by one run answers a later run over the same text exactly as
// the filter would: only for findings that equal, field for field, one the
// first run kept as it came.
TEST(FalsePositiveFilter, MemoRemembersOnlyFindingsKeptAsTheyCame) {
  const std::string text = "Dear John Smith, see  Mary Jones.\nPage 3\n";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const Finding john = finding_over(text, "John Smith", "person", kRegex);
  const Finding padded = finding_over(text, " Mary Jones", "person", kRegex);  // refined to "Mary Jones"
  const Finding footer = finding_over(text, "Page 3", "organization", kTrigger);  // dropped
  FalsePositiveMemo memo;
  auto out = filter_false_positives(Findings{john, padded, footer}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[1].text, "Mary Jones");
  EXPECT_FALSE(memo.kept_unchanged(john, text));  // answerable from the next run on
  memo.begin_run();

  const Finding mary = finding_over(text, "Mary Jones", "person", kRegex);
  auto with = [](Finding f, auto change) {
    change(f);
    return f;
  };
  const struct {
    const char* name;
    Finding finding;
    bool remembered;
  } cases[] = {
      {"kept as it came", john, true},
      {"refined on the way", padded, false},
      {"dropped", footer, false},
      {"the refined result itself was not an input", mary, false},
      {"another score", with(john, [](Finding& f) { f.score = 0.7; }), false},
      {"another label", with(john, [](Finding& f) { f.label = "organization"; }), false},
      {"another source", with(john, [](Finding& f) { f.source = kTrigger; }), false},
      {"a source detail", with(john, [](Finding& f) { f.source_detail = SourceDetail::AddressContext; }), false},
      {"a referent", with(john, [](Finding& f) { f.referent = "John"; }), false},
      {"a caller identity", with(john, [](Finding& f) { f.caller = CallerIdentity{"p", "d"}; }), false},
      {"a text other than the span's bytes", with(john, [](Finding& f) { f.text = "John  Smith"; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(memo.kept_unchanged(c.finding, text), c.remembered) << c.name;
}

// A finding whose span the refinement keeps but whose text it collapses
// ("Anna  Berg" becomes "Anna Berg") was not kept as it came: the memo must
// not answer for it, nor for the collapsed result.
TEST(FalsePositiveFilter, MemoForgetsATextCollapsedInItsOwnSpan) {
  const std::string text = "Dear Anna  Berg, hello.\n";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const Finding anna = finding_over(text, "Anna  Berg", "person", kRegex);
  FalsePositiveMemo memo;
  auto out = filter_false_positives(Findings{anna}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].start, anna.start);
  EXPECT_EQ((*out)[0].end, anna.end);
  EXPECT_EQ((*out)[0].text, "Anna Berg");
  memo.begin_run();
  EXPECT_FALSE(memo.kept_unchanged(anna, text));
  EXPECT_FALSE(memo.kept_unchanged((*out)[0], text));
}

// The same for every kind of collapse inside a span kept whole, also one
// that keeps the text's length (a lone line feed or carriage return becomes
// a space), and for a second run that asks about the collapsed finding's
// input again: neither is remembered, while a finding beside them that came
// as its span's bytes is.
TEST(FalsePositiveFilter, MemoForgetsEveryCollapseInsideAWholeSpan) {
  const std::string spaces[] = {"  ", "\n", "\r", "\r\n", "\t\t", " \u00a0", "\u3000\u3000"};
  const FilterSets sets = test_filter_sets();
  for (const std::string& space : spaces) {
    const std::string text = "Dear Anna" + space + "Berg and John Smith, hello.\n";
    const FilterTextInput input{.text = text, .line_starts = {}};
    const Finding anna = finding_over(text, "Anna" + space + "Berg", "person", kRegex);
    const Finding john = finding_over(text, "John Smith", "person", kRegex);
    FalsePositiveMemo memo;
    for (int run = 0; run < 2; ++run) {
      auto out = filter_false_positives(Findings{anna, john}, input, &sets, nullptr, nullptr, memo);
      ASSERT_TRUE(out.has_value());
      ASSERT_EQ(out->size(), 2u) << space.size();
      EXPECT_EQ((*out)[0].text, "Anna Berg");
      memo.begin_run();
      EXPECT_FALSE(memo.kept_unchanged(anna, text)) << space.size() << " run " << run;
      EXPECT_FALSE(memo.kept_unchanged((*out)[0], text)) << space.size() << " run " << run;
      EXPECT_TRUE(memo.kept_unchanged(john, text)) << space.size() << " run " << run;
    }
  }
}

// Told that trimming left each finding's text as its span's bytes collapsed,
// the filter keeps such a text as it came, and the memo remembers it: a later
// run asking about the same finding is answered from the memo, while the
// finding with its span's bytes as they stand, or with another text, another
// score or a referent, is not; either way a run with the memo gives the
// filter's result.
TEST(FalsePositiveFilter, MemoRemembersATextTrimmingCollapsed) {
  const std::string text = "Dear Anna\n Berg and John Smith, hello.\n";
  const FilterSets sets = test_filter_sets();
  // No finding here is exempt from trimming: the promise holds for each.
  const FilterTextInput input{
      .text = text, .line_starts = {}, .collapsed_span_text = [](const Finding&) { return true; }};
  const FilterTextInput plain_input{.text = text, .line_starts = {}};
  Finding anna = finding_over(text, "Anna\n Berg", "person", kRegex);
  const Finding raw_anna = anna;
  anna.text = "Anna Berg";
  const Finding john = finding_over(text, "John Smith", "person", kRegex);
  FalsePositiveMemo memo;
  auto out = filter_false_positives(Findings{anna, john}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(*out, (Findings{anna, john}));
  memo.begin_run();
  auto with = [](Finding f, auto change) {
    change(f);
    return f;
  };
  const struct {
    const char* name;
    Finding finding;
    bool remembered;
  } cases[] = {
      {"collapsed as trimming leaves it", anna, true},
      {"its span's bytes as they stand", raw_anna, false},
      {"collapsed to no space", with(anna, [](Finding& f) { f.text = "AnnaBerg"; }), false},
      {"one space too many", with(anna, [](Finding& f) { f.text = "Anna  Berg"; }), false},
      {"another score", with(anna, [](Finding& f) { f.score = 0.7; }), false},
      {"a referent", with(anna, [](Finding& f) { f.referent = "Anna"; }), false},
      {"a span one byte shorter", with(anna, [](Finding& f) { --f.end; }), false},
      {"kept as its bytes beside it", john, true},
  };
  for (const auto& c : cases) EXPECT_EQ(memo.kept_unchanged(c.finding, text), c.remembered) << c.name;
  // Runs over the raw and the collapsed finding alike give the filter's result.
  for (const Findings& later : {Findings{raw_anna, john}, Findings{anna, raw_anna}, Findings{raw_anna}}) {
    auto plain = filter_false_positives(later, plain_input, &sets, nullptr, nullptr);
    auto memoised = filter_false_positives(later, plain_input, &sets, nullptr, nullptr, memo);
    ASSERT_TRUE(plain.has_value() && memoised.has_value());
    EXPECT_EQ(*memoised, *plain);
  }
}

// A finding the memo may not remember (a referent, a caller identity, a text
// other than its span's bytes) that the filter keeps as it came must leave
// the memo as it was: the entry of the finding asked before it, here one the
// filter dropped, must not be remembered in its place, nor must it.
TEST(FalsePositiveFilter, MemoRemembersNothingForAFindingItMayNotRemember) {
  const std::string text = "Dear John Smith, see Mary Jones.\nPage 3\n";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const Finding footer = finding_over(text, "Page 3", "organization", kTrigger);  // dropped
  const Finding mary = finding_over(text, "Mary Jones", "person", kRegex);
  auto with = [](Finding f, auto change) {
    change(f);
    return f;
  };
  const struct {
    const char* name;
    Finding finding;
  } cases[] = {
      {"a referent", with(mary, [](Finding& f) { f.referent = "Mary"; })},
      {"a caller identity", with(mary, [](Finding& f) { f.caller = CallerIdentity{"p", "d"}; })},
      {"a text other than the span's bytes", with(mary, [](Finding& f) { f.text = "Mary  Jones"; })},
  };
  for (const auto& c : cases) {
    FalsePositiveMemo memo;
    const Findings in{footer, c.finding};
    auto out = filter_false_positives(in, input, &sets, nullptr, nullptr, memo);
    ASSERT_TRUE(out.has_value()) << c.name;
    ASSERT_EQ(out->size(), 1u) << c.name;
    memo.begin_run();
    EXPECT_FALSE(memo.kept_unchanged(footer, text)) << c.name;
    EXPECT_FALSE(memo.kept_unchanged(c.finding, text)) << c.name;
    // A later run over the same findings gives the filter's result.
    auto plain = filter_false_positives(in, input, &sets, nullptr, nullptr);
    auto memoised = filter_false_positives(in, input, &sets, nullptr, nullptr, memo);
    ASSERT_TRUE(plain.has_value() && memoised.has_value()) << c.name;
    EXPECT_EQ(*memoised, *plain) << c.name;
  }
}

// What the memo may remember of a finding asked, against the plain rule: no
// caller identity nor referent, and a text that is its span's bytes, or that
// the caller's promise (asked per finding) calls their collapse, or that is
// their collapse where the bytes need one. The promise is honoured per
// finding, its answer false for some: a text neither the bytes nor their
// collapse is then not remembered; texts run over multibyte and ill-formed
// bytes and white space that needs a collapse.
TEST(FalsePositiveFilter, MemoRemembersByThePromiseOfEachFinding) {
  std::mt19937 rng(17);
  const std::vector<std::string> pieces = {"John", " ", "  ", "\u00a0", "\t", "\n", "\u00c9va", "\xff", "12", "\u3000"};
  const std::vector<std::string> labels = {"person", "organization", "id"};
  using Promise = bool (*)(const Finding&);
  const Promise promises[] = {nullptr, +[](const Finding&) { return true; },
                              +[](const Finding& f) { return f.label == "person"; }};
  std::size_t promised_remembered = 0;
  std::size_t refused = 0;
  for (int round = 0; round < 400; ++round) {
    auto [text, in] = random_findings(rng, pieces, labels, 1);
    for (Finding& f : in) {
      const std::string_view bytes = std::string_view(text).substr(f.start, f.end - f.start);
      switch (rng() % 6) {
        case 0: f.text = collapse_white_space(bytes); break;
        case 1: f.text += "x"; break;  // neither the bytes nor their collapse
        case 2: f.text = collapse_white_space(bytes) + " "; break;
        case 3: f.referent = "x"; break;
        case 4: f.caller = CallerIdentity{"p", "d"}; break;
        default: break;
      }
      for (const Promise promise : promises) {
        const bool promised = promise != nullptr && promise(f);
        const bool collapse = needs_white_space_collapse(bytes) && f.text == collapse_white_space(bytes);
        const bool may = !f.caller && !f.referent && (f.text == bytes || promised || collapse);
        FalsePositiveMemo memo;
        memo.ask(f, text, promise);
        ASSERT_EQ(memo.asked_rememberable(), may) << "round " << round << ": " << f.text;
        ASSERT_EQ(memo.asked_text_is_span(), may && f.text == bytes) << "round " << round << ": " << f.text;
        promised_remembered += may && promised && f.text != bytes && !collapse ? 1 : 0;
        refused += !may && !f.caller && !f.referent ? 1 : 0;
      }
    }
  }
  // Both sides of the promise came up often.
  EXPECT_GT(promised_remembered, 50u);
  EXPECT_GT(refused, 50u);
}

// A run asks in about start order; a question about a finding before the
// last one asked is still answered, also for the one just before it; and
// questions whose labels change from one to the next, with labels the memo
// never saw between them and labels of one length and the same first and
// last letters, are each answered for their own label.
TEST(FalsePositiveFilter, MemoAnswersAfterAStepBack) {
  const std::string text = "Dear John Smith and Mary Jones and Ann Lee of Acme.";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const auto relabelled = [](Finding f, std::string label) {
    f.label = std::move(label);
    return f;
  };
  const Finding john = finding_over(text, "John Smith", "person", kRegex);
  const Finding mary = finding_over(text, "Mary Jones", "person", kRegex);
  const Finding ann = finding_over(text, "Ann Lee", "person", kRegex);
  const Finding acme = finding_over(text, "Acme", "organization", kRegex);
  const Finding ann_alike = relabelled(ann, "pxrson");
  FalsePositiveMemo memo;
  auto out =
      filter_false_positives(Findings{john, mary, ann, ann_alike, acme}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 5u);
  memo.begin_run();
  const Finding* asked[] = {&mary, &john, &ann, &mary, &ann, &ann, &john, &mary};
  for (const Finding* f : asked) EXPECT_TRUE(memo.kept_unchanged(*f, text)) << f->text;
  const struct {
    Finding finding;
    bool remembered;
  } alternating[] = {{john, true},  {acme, true},  {relabelled(john, "organization"), false},
                     {mary, true},  {relabelled(acme, "date"), false}, {relabelled(mary, "date"), false},
                     {acme, true},  {relabelled(acme, "person"), false}, {john, true},
                     {ann_alike, true}, {ann, true}, {relabelled(mary, "pxrson"), false},
                     {relabelled(ann, "pyrson"), false}, {ann_alike, true}, {relabelled(ann, "pxrsoN"), false}};
  for (const auto& a : alternating) {
    EXPECT_EQ(memo.kept_unchanged(a.finding, text), a.remembered) << a.finding.text << " as " << a.finding.label;
  }
}

// The memo sorts what a run remembered, whatever order the run kept the
// findings in: in order, reversed, one out of place at either end, and a
// finding kept twice.
TEST(FalsePositiveFilter, MemoAnswersWhateverOrderTheRunKeptThemIn) {
  const std::string text = "Dear John Smith and Mary Jones and Ann Lee and Tom Hart.";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const Finding john = finding_over(text, "John Smith", "person", kRegex);
  const Finding mary = finding_over(text, "Mary Jones", "person", kRegex);
  const Finding ann = finding_over(text, "Ann Lee", "person", kRegex);
  const Finding tom = finding_over(text, "Tom Hart", "person", kRegex);
  const Finding john_org = finding_over(text, "John Smith", "organization", kRegex);
  const Findings orders[] = {
      {john, mary, ann, tom},       {tom, ann, mary, john},  {tom, john, mary, ann},
      {john, mary, ann, tom, john}, {mary, ann, tom, john},  {john_org, tom, john, mary, ann},
  };
  for (const Findings& order : orders) {
    FalsePositiveMemo memo;
    auto out = filter_false_positives(order, input, &sets, nullptr, nullptr, memo);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), order.size());
    memo.begin_run();
    for (const Finding& f : order) EXPECT_TRUE(memo.kept_unchanged(f, text)) << f.text << " of " << order.size();
    const Finding absent = finding_over(text, "Jones", "person", kRegex);
    EXPECT_FALSE(memo.kept_unchanged(absent, text));
  }
}

TEST(FalsePositiveFilter, MemoGivesTheFiltersResultOnALaterRun) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"John", " ", "Smith", ",", ".", "\n", "12", "Street", "ACME", "LIMITED",
                                           "Page", "\u00a7", "No.", "  ", "\u2022", "the", "St.", "1999", "Mary"};
  const std::vector<std::string> labels = {"person", "organization", "address", "date"};
  const FilterSets sets = test_filter_sets();
  const LegalFormData legal = test_legal_form();
  std::size_t hits = 0;
  for (int round = 0; round < 800; ++round) {
    auto [text, first] = random_findings(rng, pieces, labels, 1);
    for (Finding& f : first) f.score = 0.5 + 0.1 * (rng() % 3);
    const FilterTextInput input{.text = text, .line_starts = {}};
    FalsePositiveMemo memo;
    auto kept = filter_false_positives(first, input, &sets, nullptr, &legal, memo);
    ASSERT_TRUE(kept.has_value());
    // The later run sees the first run's input and output again, some of
    // them with one field changed.
    Findings later = first;
    later.insert(later.end(), kept->begin(), kept->end());
    for (Finding& f : later) {
      switch (rng() % 6) {
        case 0: f.score += 0.05; break;
        case 1: f.label = labels[rng() % labels.size()]; break;
        case 2: f.referent = "x"; break;
        default: break;
      }
    }
    memo.begin_run();
    for (const Finding& f : later) hits += memo.kept_unchanged(f, text) ? 1 : 0;
    auto plain = filter_false_positives(later, input, &sets, nullptr, &legal);
    auto memoised = filter_false_positives(later, input, &sets, nullptr, &legal, memo);
    ASSERT_TRUE(plain.has_value() && memoised.has_value());
    ASSERT_EQ(*memoised, *plain) << "round " << round << ": " << text;
  }
  EXPECT_GT(hits, 100u);  // the memo did answer for many findings
}

// A run with a memo reads a finding that came as its span's bytes without
// reading them again: on generated findings (multibyte letters, white-space
// runs and line ends to collapse, leading full stops, trailing commas and
// bullets to trim, findings at the text's edges, some whose text is not
// their span's bytes) its result is the run's without a memo, and the memo
// then holds exactly the findings the filter alone keeps as they came (a
// finding filtered on its own comes back equal to itself).
TEST(FalsePositiveFilter, MemoRunKeepsThePlainResultAndRemembersExactlyTheUntouched) {
  std::mt19937 rng(23);
  const std::vector<std::string> pieces = {"John", " ", "\u00dast\u00ed", ",", ". ", "\n", "\r\n", "12", "Street",
                                           "ACME", "  ", "\u00a0", "\u2022", "Mary", "\t", "\u3000", "\u00c9va"};
  const std::vector<std::string> labels = {"person", "organization", "address", "date", "location"};
  const FilterSets sets = test_filter_sets();
  const LegalFormData legal = test_legal_form();
  std::size_t remembered = 0;
  std::size_t refined = 0;
  for (int round = 0; round < 1500; ++round) {
    auto [text, in] = random_findings(rng, pieces, labels, 1);
    for (Finding& f : in) {
      if (rng() % 7 == 0) f.text += " ";  // not its span's bytes
      if (rng() % 9 == 0) f.referent = "x";
    }
    const FilterTextInput input{.text = text, .line_starts = {}};
    FalsePositiveMemo memo;
    auto memoised = filter_false_positives(in, input, &sets, nullptr, &legal, memo);
    auto plain = filter_false_positives(in, input, &sets, nullptr, &legal);
    ASSERT_TRUE(memoised.has_value() && plain.has_value());
    ASSERT_EQ(*memoised, *plain) << "round " << round << ": " << text;
    memo.begin_run();
    for (const Finding& f : in) {
      const bool as_span = !f.referent && !f.caller && f.text == text.substr(f.start, f.end - f.start);
      auto alone = filter_false_positives(Findings{f}, input, &sets, nullptr, &legal);
      ASSERT_TRUE(alone.has_value());
      const bool untouched = alone->size() == 1 && (*alone)[0] == f;
      EXPECT_EQ(memo.kept_unchanged(f, text), as_span && untouched) << "round " << round << ": " << f.text;
      remembered += as_span && untouched ? 1 : 0;
      refined += as_span && alone->size() == 1 && !untouched ? 1 : 0;
    }
  }
  // Both kinds came up often.
  EXPECT_GT(remembered, 200u);
  EXPECT_GT(refined, 200u);
}

// A run asked to note places instead of remembering entries keeps the plain
// run's result, and flags at each place of it exactly the findings the filter
// alone keeps as they came and that a memo may remember (no referent nor
// caller identity; its text its span's bytes, or their collapse where that
// changes them): each input finding filtered on its own, in order, gives the
// next place or none. The flags are handed out only for that very list; once
// remembered, the memo answers for the flagged findings not skipped and for
// no other.
TEST(FalsePositiveFilter, NotedPlacesAreExactlyTheFindingsKeptAsTheyCame) {
  std::mt19937 rng(41);
  const std::vector<std::string> pieces = {"John", " ", "\u00dast\u00ed", ",", ". ", "\n", "\r\n", "12", "Street",
                                           "ACME", "  ", "\u00a0", "\u2022", "Mary", "\t", "\u3000", "\u00c9va", "\xff"};
  const std::vector<std::string> labels = {"person", "organization", "address", "date", "location"};
  const FilterSets sets = test_filter_sets();
  const LegalFormData legal = test_legal_form();
  std::size_t flagged = 0;
  std::size_t collapsed_flagged = 0;
  std::size_t unflagged = 0;
  for (int round = 0; round < 1500; ++round) {
    auto [text, in] = random_findings(rng, pieces, labels, 1);
    // Every other round every text is its span's bytes collapsed, as span
    // trimming leaves them, and the filter is told so (a collapsed text is
    // then kept as it came); else some texts are not their span's bytes.
    const bool promised = round % 2 == 1;
    for (Finding& f : in) {
      const std::string_view bytes = std::string_view(text).substr(f.start, f.end - f.start);
      if (promised) f.text = collapse_white_space(bytes);
      switch (rng() % 8) {
        case 0:
          if (!promised) f.text += " ";  // not its span's bytes
          break;
        case 1: f.referent = "x"; break;
        case 4: f.source_detail = SourceDetail::CustomDenyList; break;
        default: break;
      }
      f.score = 0.5 + 0.1 * (rng() % 3);
    }
    const FilterTextInput input{.text = text,
                                .line_starts = {},
                                .untrimmed = nullptr,
                                .collapsed_span_text = promised ? +[](const Finding&) { return true; } : nullptr};
    FalsePositiveMemo memo;
    memo.note_places_next_run();
    auto noted = filter_false_positives(in, input, &sets, nullptr, &legal, memo);
    auto plain = filter_false_positives(in, input, &sets, nullptr, &legal);
    ASSERT_TRUE(noted.has_value() && plain.has_value());
    ASSERT_EQ(*noted, *plain) << "round " << round << ": " << text;
    using Noted = FalsePositiveMemo::Noted;
    const std::vector<Noted>* places = memo.noted_places(*noted);
    ASSERT_NE(places, nullptr);
    ASSERT_EQ(places->size(), noted->size());
    // Noting, the run remembered nothing.
    memo.begin_run();
    for (const Finding& f : in) EXPECT_FALSE(memo.kept_unchanged(f, text));
    std::vector<Noted> expected;
    for (const Finding& f : in) {
      auto alone = filter_false_positives(Findings{f}, input, &sets, nullptr, &legal);
      ASSERT_TRUE(alone.has_value());
      if (alone->empty()) continue;
      const std::string_view bytes = std::string_view(text).substr(f.start, f.end - f.start);
      const bool custom = f.source_detail == SourceDetail::CustomDenyList;
      const bool form =
          f.text == bytes || (promised && needs_white_space_collapse(bytes) && f.text == collapse_white_space(bytes));
      const bool kept = !custom && !f.referent && !f.caller && form && (*alone)[0] == f;
      expected.push_back(!kept ? Noted::Other : f.text == bytes ? Noted::KeptSpanBytes : Noted::KeptCollapsed);
      collapsed_flagged += expected.back() == Noted::KeptCollapsed ? 1 : 0;
    }
    ASSERT_EQ(*places, expected) << "round " << round << ": " << text;
    for (const Noted note : expected) (note != Noted::Other ? flagged : unflagged) += 1;

    // Another list, or the same one changed in a field the flags rest on, gets none.
    if (!noted->empty()) {
      Findings shorter(noted->begin(), noted->end() - 1);
      EXPECT_EQ(memo.noted_places(shorter), nullptr);
      Findings changed = *noted;
      Finding& one = changed[rng() % changed.size()];
      switch (rng() % 4) {
        case 0: one.score += 0.05; break;
        case 1: one.start += 1; break;
        case 2: one.label += "x"; break;
        default: one.text += "x"; break;
      }
      EXPECT_EQ(memo.noted_places(changed), nullptr);
    }
    // Remembered with some places skipped: the memo answers for the others.
    std::vector<bool> skip(noted->size());
    for (std::size_t i = 0; i < skip.size(); ++i) skip[i] = rng() % 3 == 0;
    memo.remember_noted(*noted, text, &skip);
    EXPECT_EQ(memo.noted_places(*noted), nullptr);  // forgotten once remembered
    memo.begin_run();
    for (std::size_t i = 0; i < noted->size(); ++i) {
      // A finding equal to a remembered one is answered for too.
      bool twin = false;
      for (std::size_t j = 0; j < noted->size(); ++j) {
        twin |= expected[j] != Noted::Other && !skip[j] && (*noted)[j] == (*noted)[i];
      }
      EXPECT_EQ(memo.kept_unchanged((*noted)[i], text), twin) << "round " << round << " place " << i;
    }
  }
  // Every kind came up often.
  EXPECT_GT(flagged, 300u);
  EXPECT_GT(collapsed_flagged, 30u);
  EXPECT_GT(unflagged, 300u);
}

// A run that is asked to note places but finds something remembered already
// remembers entries as usual, and notes nothing.
TEST(FalsePositiveFilter, NotingWaitsForAMemoWithNothingRemembered) {
  const std::string text = "Dear John Smith, see Mary Jones.\n";
  const FilterSets sets = test_filter_sets();
  const FilterTextInput input{.text = text, .line_starts = {}};
  const Finding john = finding_over(text, "John Smith", "person", kRegex);
  const Finding mary = finding_over(text, "Mary Jones", "person", kRegex);
  FalsePositiveMemo memo;
  auto first = filter_false_positives(Findings{john}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(first.has_value());
  memo.note_places_next_run();
  auto second = filter_false_positives(Findings{john, mary}, input, &sets, nullptr, nullptr, memo);
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(second->size(), 2u);
  EXPECT_EQ(memo.noted_places(*second), nullptr);
  memo.begin_run();
  EXPECT_TRUE(memo.kept_unchanged(john, text));
  EXPECT_TRUE(memo.kept_unchanged(mary, text));
  // Asked once, noting is not kept for a later run.
  FalsePositiveMemo fresh;
  fresh.note_places_next_run();
  ASSERT_TRUE(filter_false_positives(Findings{john}, input, &sets, nullptr, nullptr, fresh).has_value());
  auto later = filter_false_positives(Findings{mary}, input, &sets, nullptr, nullptr, fresh);
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(fresh.noted_places(*later), nullptr);
  fresh.begin_run();
  EXPECT_TRUE(fresh.kept_unchanged(mary, text));
}

// The section-number test skips the pattern for an ASCII first byte other
// than a digit, for a text holding an ASCII letter and for a leading digit
// followed by an ASCII byte other than a digit or a full stop; on every other text it
// must answer as the pattern does, Unicode digits and the section sign
// included.
TEST(SectionNumber, AgreesWithThePattern) {
  const std::vector<std::string> texts = {
      "", "3", "3.2", "12.4.1.", "1234", "\u00a7 3.2", "\u00a7", "\u00a73", " 3", "a3", "x", ".3", "-3",
      "\u0663", "\u0661.\u0662", "\uff13", "\u00b2", "\u0967.\u0968", "\u00c93", "3\n", "3.2 a",
      "\u00a7\u00a0 4", "\xff" "3", "\xc2",
      // A letter anywhere: at the end, in the middle, after the section sign.
      "12 Main Street", "3.2a", "3.Z", "\u00a7 3b", "1.2.3.4 x", "3\u0661a", "4.2.1.",
      // After a leading digit: spaces, slashes, commas, dashes, a line feed
      // within or at the end, and a section sign later.
      "12 500", "3/4/2020", "3,5", "12-05", "3.2\n", "3\n\n", "3\n.2", "3 \u00a7", "3.\u00a7", "1.2.3.4.5.6",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(fp::is_section_number(text), fp::pattern_matches(fp::section_number_pattern(), text)) << text;
  }
  EXPECT_TRUE(fp::is_section_number("\u00a7 3.2"));
  EXPECT_TRUE(fp::is_section_number("4.2.1"));
  EXPECT_FALSE(fp::is_section_number("Art. 3"));
}

// The same on generated texts: every first byte before a number, and every
// text of up to four pieces of digits (ASCII and not), full stops, white
// space, letters, slashes, the section sign and bytes beyond ASCII, well
// formed or not, so that every way the quick answers turn a text away meets
// a text the pattern takes.
TEST(SectionNumber, AgreesWithThePatternOnGeneratedTexts) {
  std::size_t matched = 0;
  for (int first = 0; first < 256; ++first) {
    for (const std::string tail : {"", "3", "3.2", ".2", " 3", "\u00a7 1"}) {
      const std::string text = std::string(1, static_cast<char>(first)) + tail;
      EXPECT_EQ(fp::is_section_number(text), fp::pattern_matches(fp::section_number_pattern(), text)) << first;
    }
  }
  const std::vector<std::string> pieces = {"1", "42", ".", " ", "\n", "a", "Z", "/", "\u00a7", "\u0663", "\xff", "\xc2", "\u00a0"};
  std::vector<std::string> texts = {""};
  std::vector<std::string> level = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& text : level) {
      for (const std::string& piece : pieces) longer.push_back(text + piece);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
    level = std::move(longer);
  }
  for (const std::string& text : texts) {
    const bool expected = fp::pattern_matches(fp::section_number_pattern(), text);
    ASSERT_EQ(fp::is_section_number(text), expected) << text;
    matched += expected ? 1 : 0;
  }
  EXPECT_GT(matched, 20u);
}

}  // namespace
}  // namespace vk::core
