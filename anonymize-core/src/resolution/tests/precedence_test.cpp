/*
 * Checks the pairwise rules that decide which of two overlapping findings is kept. Table rows are
 * written as compact specs, turned into findings by make and passed to finding_outranks, whose
 * first argument is the newcomer and whose second is the finding already held. Separate tests
 * cover the identifier labels, the cutting of names around an identifier, the source priorities
 * and the protection that some findings have from the usual ranking. All of them work on hand-made
 * offsets, with no document text behind them.
 */
#include <vk/core/resolution.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vk::core {
namespace {

using S = FindingSource;
using D = SourceDetail;

// Rows fill this struct by position, so the order of the fields is part of the table's format: a
// field added in the middle would shift the values of existing rows. Spans are half-open, so {0,
// 5} covers five bytes.
struct Spec {
  std::uint32_t start, end;
  const char* label;
  S source;
  // Both sides score 0.8 unless a row says otherwise. Scores then tie, and the outcome rests on
  // the rule, the priority or the length being tested.
  double score = 0.8;
  std::optional<D> detail = std::nullopt;
  // Needed where a rule reads the text itself: "12345-6789" counts as a postal code and "1234"
  // does not, and "Tel:" may lead a phone number while "Te1:" may not. The length need not match
  // the span, as in the row with the en dash.
  const char* text = nullptr;  // default: end - start letters
};

// Builds a finding without any source text. The caller identity is left unset even for the Caller
// source, so rules about caller findings are exercised through the source alone.
Finding make(const Spec& s) {
  Finding f;
  f.start = s.start;
  f.end = s.end;
  f.label = s.label;
  f.source = s.source;
  f.score = s.score;
  f.source_detail = s.detail;
  // A span of ten bytes gets ten letters, which contain no digit, dot or white space and so cannot
  // set off a rule that looks for them. The comparison guards against a reversed span, where the
  // unsigned subtraction would wrap around and ask for a huge string.
  f.text = s.text != nullptr ? std::string(s.text) : std::string(s.end >= s.start ? s.end - s.start : 0, 'w');
  return f;
}

// One decision: a is the newcomer, b the finding it would replace. The name becomes part of the
// test's name, so it has to be unique in the table and made of letters, digits and underscores.
struct OutrankCase {
  const char* name;
  Spec a, b;
  bool a_wins;
};

// The table's tests are registered as Cases/FindingOutranks, so the plain tests further down can
// use the same suite name without a clash.
class FindingOutranks : public ::testing::TestWithParam<OutrankCase> {};

TEST_P(FindingOutranks, Decides) {
  const OutrankCase& c = GetParam();
  // The order of the arguments matters, as a complete tie returns false and keeps b. That is why
  // several rules appear twice in the table, with the sides exchanged.
  EXPECT_EQ(finding_outranks(make(c.a), make(c.b)), c.a_wins);
}

const OutrankCase kOutrankCases[] = {
    // Final tie-break: b stays unless a is strictly longer.
    {"identical_b_stays", {0, 5, "person", S::Regex}, {0, 5, "person", S::Regex}, false},
    {"equal_everything_longer_newcomer", {0, 6, "person", S::Regex}, {0, 5, "person", S::Regex}, true},
    // Protection.
    {"caller_vs_longer_regex_a_regex", {0, 10, "person", S::Regex}, {2, 8, "person", S::Caller}, true},
    {"caller_vs_longer_regex_a_caller", {2, 8, "person", S::Caller}, {0, 10, "person", S::Regex}, false},
    {"longer_caller_wins", {0, 10, "person", S::Caller}, {2, 8, "person", S::Gazetteer}, true},
    {"custom_regex_equal_length_vs_gazetteer", {0, 5, "person", S::Regex, 0.1, D::CustomRegex},
     {0, 5, "person", S::Gazetteer, 0.9}, true},
    {"gazetteer_vs_custom_equal_length", {0, 5, "person", S::Gazetteer, 0.9},
     {0, 5, "person", S::DenyList, 0.1, D::CustomDenyList}, false},
    {"caller_equal_length_falls_to_priority", {0, 5, "email address", S::Caller, 1.0},
     {0, 5, "person", S::DenyList, 0.1}, false},
    {"both_protected_priority_decides", {0, 5, "person", S::Regex, 0.5, D::CustomRegex},
     {0, 9, "person", S::Caller, 0.5}, true},
    // Containment by list sources, same label.
    {"deny_list_covers_shorter_same_label", {0, 10, "person", S::DenyList}, {0, 5, "person", S::Trigger}, true},
    {"gazetteer_b_covers_shorter_a", {2, 4, "organization", S::Trigger}, {0, 10, "organization", S::Gazetteer}, false},
    // org_covers_place.
    {"org_covers_listed_address", {0, 20, "organization", S::Gazetteer}, {5, 10, "address", S::DenyList}, true},
    {"org_covers_address_reverse", {5, 10, "address", S::Trigger}, {0, 20, "organization", S::DenyList}, false},
    {"org_vs_custom_address_longer_org", {0, 20, "organization", S::Gazetteer},
     {5, 10, "address", S::DenyList, 0.8, D::CustomDenyList}, true},
    {"org_vs_custom_address_equal_length", {0, 10, "organization", S::Gazetteer},
     {0, 10, "address", S::DenyList, 0.8, D::CustomDenyList}, false},
    // address_covers_postal_code.
    {"address_covers_zip_plus_four", {0, 30, "address", S::Regex}, {20, 30, "address", S::Gazetteer, 0.8,
                                                                     std::nullopt, "12345-6789"},
     true},
    {"address_four_digit_code_is_no_postal_code", {0, 30, "address", S::Regex},
     {20, 24, "address", S::Gazetteer, 0.8, std::nullopt, "1234"}, false},
    {"postal_code_with_en_dash_and_space", {0, 30, "address", S::Regex},
     {20, 30, "address", S::Gazetteer, 0.8, std::nullopt, "1234\u2013 5678"}, true},
    // Legal-form containment and equal starts.
    {"legal_form_covers_same_label", {0, 12, "organization", S::LegalForm, 0.1},
     {0, 8, "organization", S::Gazetteer, 0.9}, true},
    {"equal_start_date_longer_trigger", {10, 18, "date", S::Regex}, {10, 20, "date", S::Trigger}, false},
    {"equal_start_date_longer_newcomer", {10, 20, "date", S::Trigger}, {10, 18, "date", S::Regex}, true},
    {"equal_start_rule_only_for_listed_labels", {10, 18, "person", S::Regex, 0.9}, {10, 20, "person", S::Regex, 0.5},
     true},
    // regex_confirms_trigger.
    {"regex_iban_confirms_trigger_with_dot", {10, 32, "iban", S::Regex},
     {10, 33, "iban", S::Trigger, 0.8, std::nullopt, "DE89370400440532013000."}, true},
    {"regex_iban_confirms_trigger_b_side", {10, 33, "iban", S::Trigger, 0.8, std::nullopt, "DE89370400440532013000."},
     {10, 32, "iban", S::Regex}, false},
    {"regex_phone_confirms_trigger_with_word_lead", {10, 22, "phone number", S::Regex},
     {5, 20, "phone number", S::Trigger, 0.8, std::nullopt, "Tel: 0123456789"}, true},
    {"trigger_lead_with_digit_not_confirmed", {10, 22, "phone number", S::Regex},
     {5, 20, "phone number", S::Trigger, 0.8, std::nullopt, "Te1: 0123456789"}, false},
    {"regex_short_of_trigger_end", {10, 20, "iban", S::Regex},
     {10, 25, "iban", S::Trigger, 0.8, std::nullopt, "DE8937040044053"}, false},
    // regex_person_covers_person.
    {"regex_person_covers_trigger_person", {0, 12, "person", S::Regex}, {0, 6, "person", S::Trigger}, true},
    // country_inside_name.
    {"country_inside_org", {5, 10, "country", S::Country, 0.9}, {0, 20, "organization", S::Regex}, false},
    {"org_holding_country_newcomer", {0, 20, "organization", S::Trigger, 0.1}, {5, 10, "country", S::Gazetteer, 0.9},
     true},
    // person_covers_listed_address.
    {"person_covers_listed_address", {0, 20, "person", S::DenyList, 0.5}, {5, 10, "address", S::DenyList, 0.9},
     true},
    {"person_vs_regex_address_priority", {0, 20, "person", S::DenyList}, {5, 10, "address", S::Regex}, false},
    // address_covers_country, no length condition.
    {"address_covers_country_equal_length", {0, 10, "address", S::DenyList}, {0, 10, "country", S::Gazetteer}, true},
    {"country_b_inside_address_a", {0, 10, "country", S::Gazetteer}, {0, 10, "address", S::DenyList}, false},
    // A checked regex identifier against a finding of another label.
    {"iban_holds_against_partial_trigger_account", {0, 4, "bank account number", S::Trigger},
     {0, 27, "iban", S::Regex}, false},
    {"trigger_address_does_not_swallow_national_id", {0, 46, "address", S::Trigger},
     {18, 29, "national identification number", S::Regex}, false},
    {"national_id_holds_as_newcomer", {18, 29, "national identification number", S::Regex},
     {0, 46, "address", S::Trigger}, true},
    {"person_around_tax_number_gives_way", {0, 24, "person", S::Trigger},
     {13, 24, "tax identification number", S::Regex}, false},
    {"iban_displaces_gazetteer_organization_around_it", {12, 39, "iban", S::Regex},
     {0, 45, "organization", S::Gazetteer}, true},
    {"containing_trigger_identifier_keeps_priority", {0, 30, "registration number", S::Trigger},
     {5, 15, "tax identification number", S::Regex}, true},
    // A rule reads a label only when it is the named one byte for byte: labels
    // of a named label's length that differ in a byte, or in case, and labels
    // longer than any named one fall through to priority, score and length.
    {"regex_rule_needs_exact_person", {0, 12, "Person", S::Regex}, {0, 6, "Person", S::Trigger}, false},
    {"regex_rule_needs_person_on_both", {0, 12, "person", S::Regex}, {0, 6, "persom", S::Trigger}, false},
    {"address_beside_address_is_no_country", {0, 10, "address", S::DenyList}, {0, 10, "address", S::Gazetteer}, false},
    {"address_beside_near_country", {0, 10, "address", S::DenyList}, {0, 10, "countrx", S::Gazetteer}, false},
    {"country_rule_needs_org_or_person", {5, 10, "country", S::Country, 0.9}, {0, 20, "organizatiom", S::Regex},
     true},
    {"equal_start_needs_listed_label", {10, 20, "dats", S::Regex, 0.1}, {10, 18, "dats", S::Trigger, 0.9}, false},
    {"equal_start_listed_label_of_shared_length", {10, 20, "iban", S::Regex, 0.1},
     {10, 18, "iban", S::Gazetteer, 0.9}, false},
    {"list_org_over_place_needs_exact_org", {0, 20, "Organization", S::DenyList, 0.1},
     {5, 10, "address", S::Trigger, 0.9}, false},
    // Rules of one label decide only for a pair of one label, rules between
    // labels only for a pair of two: each pair below differs from a decided
    // one in a byte of one label, and falls through to priority, score and
    // length.
    {"list_containment_needs_one_label", {0, 10, "person", S::DenyList}, {0, 5, "persom", S::Trigger}, false},
    {"legal_form_containment_needs_one_label", {0, 12, "organization", S::LegalForm, 0.1},
     {0, 8, "organizatiom", S::Gazetteer, 0.9}, false},
    {"equal_start_date_over_listed_date", {10, 20, "date", S::Regex, 0.1}, {10, 18, "date", S::Gazetteer, 0.9}, true},
    {"equal_start_needs_one_label", {10, 20, "date", S::Regex, 0.1}, {10, 18, "datf", S::Gazetteer, 0.9}, false},
    {"regex_confirms_trigger_needs_one_label", {10, 32, "iban", S::Regex},
     {10, 33, "ibam", S::Trigger, 0.8, std::nullopt, "DE89370400440532013000."}, false},
    {"postal_code_needs_address_on_both", {0, 30, "address", S::Regex},
     {20, 30, "addresz", S::Gazetteer, 0.8, std::nullopt, "12345-6789"}, false},
    {"checked_identifier_of_own_label_keeps_priority", {0, 12, "iban", S::Gazetteer}, {5, 20, "iban", S::Regex},
     true},
    {"checked_identifier_against_other_label", {0, 12, "ibam", S::Gazetteer}, {5, 20, "iban", S::Regex}, false},
    {"listed_address_needs_other_label", {0, 20, "person", S::Ner}, {5, 10, "person", S::DenyList}, false},
    {"person_over_listed_address_newcomer", {0, 20, "person", S::Ner}, {5, 10, "address", S::DenyList}, true},
    {"long_labels_fall_to_priority", {0, 20, "national identification number, former", S::Regex},
     {5, 10, "national identification number, former", S::Trigger}, false},
    // Priority, score and length.
    {"gazetteer_beats_trigger", {0, 5, "person", S::Gazetteer, 0.1}, {0, 9, "person", S::Trigger, 0.9}, true},
    {"regex_loses_to_trigger", {0, 9, "x", S::Regex, 1.0}, {0, 5, "y", S::Trigger, 0.1}, false},
    {"country_equals_regex_then_score", {0, 5, "x", S::Country, 0.7}, {0, 5, "y", S::Regex, 0.6}, true},
    {"coreference_beats_ner", {0, 5, "x", S::Coreference}, {0, 5, "x", S::Ner}, true},
    {"higher_score_wins", {0, 5, "x", S::Regex, 0.61}, {0, 9, "y", S::LegalForm, 0.6}, true},
    {"negative_zero_below_zero", {0, 5, "x", S::Regex, -0.0}, {0, 5, "y", S::Regex, 0.0}, false},
    {"zero_above_negative_zero", {0, 5, "x", S::Regex, 0.0}, {0, 5, "y", S::Regex, -0.0}, true},
    {"nan_ranks_above_numbers", {0, 5, "x", S::Regex, std::numeric_limits<double>::quiet_NaN()},
     {0, 5, "y", S::Regex, 1.0}, true},
    {"negative_nan_ranks_below", {0, 5, "x", S::Regex, -std::numeric_limits<double>::quiet_NaN()},
     {0, 5, "y", S::Regex, -1.0}, false},
};

// Without this function the tests would be numbered, and inserting a row would rename those after
// it. With it, a failure shows the row's own name.
INSTANTIATE_TEST_SUITE_P(Cases, FindingOutranks, ::testing::ValuesIn(kOutrankCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FindingOutranks, RegexConfirmsTriggerOnlyForIdentifierLabels) {
  // These labels are matched byte for byte, which is why "Iban" is among the labels expected to
  // fail below.
  const char* identifiers[] = {"date",
                               "iban",
                               "case number",
                               "phone number",
                               "birth number",
                               "date of birth",
                               "passport number",
                               "credit card number",
                               "registration number",
                               "bank account number",
                               "identity card number",
                               "social security number",
                               "tax identification number",
                               "national identification number"};
  // A shorter regex finding inside a trigger finding that only adds a
  // trailing full stop: confirmed for identifiers, else the trigger's
  // higher priority wins.
  auto regex_wins = [](const char* label) {
    // The regex covers 10 to 20 and the trigger 12 to 21, so the trigger reaches one byte further,
    // and its text shows that this byte is the full stop. Without the confirming rule, priority
    // decides, and the trigger's 4 beats the regex's 3.
    return finding_outranks(make({10, 20, label, S::Regex}),
                            make({12, 21, label, S::Trigger, 0.8, std::nullopt, "12345678."}));
  };
  for (const char* label : identifiers) EXPECT_TRUE(regex_wins(label)) << label;
  // None of these may be confirmed. "person" is worth having here because a regex person can win
  // by covering another person, but this one stops at 20 and does not contain the trigger's span.
  for (const char* label : {"url", "email address", "monetary amount", "person", "Iban"}) {
    EXPECT_FALSE(regex_wins(label)) << label;
  }
}

// The first argument is the identifier, the second the name that may be cut back around it. Unlike
// ranking, the answer does not depend on priority: a trigger address is cut although its source
// ranks above the regex.
TEST(FindingOutranks, IdentifierCutsOnlyAnOverlappingUnprotectedName) {
  const Finding iban = make({10, 20, "iban", S::Regex});
  // Three ways to overlap 10 to 20: the name surrounds the identifier, starts inside it at 15, or
  // ends inside it at 12. Each of them is enough, and the three labels are the ones that can be
  // cut.
  EXPECT_TRUE(identifier_cuts_finding(iban, make({0, 30, "address", S::Trigger})));
  EXPECT_TRUE(identifier_cuts_finding(iban, make({15, 30, "person", S::DenyList})));
  EXPECT_TRUE(identifier_cuts_finding(iban, make({0, 12, "organization", S::Gazetteer})));
  EXPECT_TRUE(identifier_cuts_finding(make({10, 20, "tax identification number", S::Regex}),
                                      make({0, 30, "person", S::Trigger})));
  // Touching, of another label, protected, or an identifier that is no regex finding.
  EXPECT_FALSE(identifier_cuts_finding(iban, make({20, 30, "address", S::Trigger})));
  // An overlap is not enough by itself: a phone number is not a name that can be cut, so the pair
  // is left to the ordinary ranking.
  EXPECT_FALSE(identifier_cuts_finding(iban, make({0, 30, "phone number", S::Trigger})));
  // A caller's finding is protected and keeps its full span, even with an identifier in the middle
  // of it.
  EXPECT_FALSE(identifier_cuts_finding(iban, make({0, 30, "address", S::Caller})));
  // The label alone does not make an identifier. The same span and label that cut an address as a
  // regex finding do nothing when they come from a trigger.
  EXPECT_FALSE(identifier_cuts_finding(make({10, 20, "iban", S::Trigger}), make({0, 30, "address", S::Trigger})));
  // Phone numbers are identifiers for confirming a trigger, but not for cutting a name. The two
  // rules use different sets of labels, so extending one does not extend the other.
  EXPECT_FALSE(identifier_cuts_finding(make({10, 20, "phone number", S::Regex}), make({0, 30, "address", S::Trigger})));
  // Labels of a named label's length that differ from it in a byte.
  EXPECT_FALSE(identifier_cuts_finding(make({10, 20, "ibam", S::Regex}), make({0, 30, "address", S::Trigger})));
  // "date" has four bytes like "iban", so a check by length alone would wrongly accept it. In the
  // same way, "country" is as long as "address" in the next check.
  EXPECT_FALSE(identifier_cuts_finding(make({10, 20, "date", S::Regex}), make({0, 30, "address", S::Trigger})));
  EXPECT_FALSE(identifier_cuts_finding(iban, make({0, 30, "country", S::Trigger})));
  EXPECT_FALSE(identifier_cuts_finding(iban, make({0, 30, "persom", S::Trigger})));
}

// A larger number wins. Caller has the lowest value, shared with Ner, because its findings are
// preferred through protection and not through priority: at equal length, a caller finding scored
// 1.0 loses to a deny-list finding scored 0.1. Regex, LegalForm and Country share 3, so pairs
// among them go on to the score.
TEST(SourcePriority, Table) {
  const std::pair<S, int> expected[] = {{S::Caller, 1}, {S::Trigger, 4},   {S::Regex, 3},
                                        {S::DenyList, 2}, {S::LegalForm, 3}, {S::Gazetteer, 5},
                                        {S::Country, 3}, {S::Ner, 1},       {S::Coreference, 2}};
  // Changing a value here can alter the outcome of table rows that look unrelated, since rows
  // without a matching rule fall through to these numbers. The source name is printed to show
  // which entry failed.
  for (auto [source, priority] : expected) EXPECT_EQ(source_priority(source), priority) << finding_source_name(source);
}

// Protection comes from the Caller source or from a custom detail on another source. The score and
// the label play no part in these checks.
TEST(ProtectedFinding, CallerOrCustom) {
  EXPECT_TRUE(is_protected_finding(make({0, 1, "x", S::Caller})));
  // The source is an ordinary regex; the CustomRegex detail alone makes it protected. Dropping the
  // detail while copying a finding would therefore also drop its protection.
  EXPECT_TRUE(is_protected_finding(make({0, 1, "x", S::Regex, 0.8, D::CustomRegex})));
  EXPECT_TRUE(is_protected_finding(make({0, 1, "x", S::DenyList, 0.8, D::CustomDenyList})));
  // Having a detail is not enough. GazetteerExtension and AddressContext describe where a finding
  // came from or how it is handled, and leave it open to the normal ranking.
  EXPECT_FALSE(is_protected_finding(make({0, 1, "x", S::Gazetteer, 0.8, D::GazetteerExtension})));
  EXPECT_FALSE(is_protected_finding(make({0, 1, "x", S::Regex, 0.8, D::AddressContext})));
}

}  // namespace
}  // namespace vk::core
