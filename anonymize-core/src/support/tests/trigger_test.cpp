// Trigger data: strategy and validation compilation (engines, fallback,
// sharing), word-list filtering and the errors of the build.
#include <gtest/gtest.h>

#include <vk/core/support/trigger.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

namespace ts = config::trigger_strategy;
namespace tv = config::trigger_validation;

// Builds a rule with fixed trigger, label and include_trigger values, so that a test states only
// the strategy and validations it is about. The test of the unchanged kinds checks these fixed
// values.
config::BindingTriggerRule rule(config::BindingTriggerStrategy strategy,
                                std::vector<config::BindingTriggerValidation> validations = {}) {
  config::BindingTriggerRule r;
  r.trigger = "Name:";
  r.label = "person";
  r.strategy = std::move(strategy);
  r.validations = std::move(validations);
  r.include_trigger = true;
  return r;
}

// The word lists stay empty, so whatever the build returns or refuses comes from the rules alone.
CoreTriggerData section_of(std::vector<config::BindingTriggerRule> rules) {
  CoreTriggerData data;
  data.rules = std::move(rules);
  return data;
}

// std::get throws if the rule holds another strategy, which fails the test. The result is a
// reference into the built data, so the part must outlive it.
const PatternMatcher& matcher_of(const TriggerRule& r) { return *std::get<trigger::MatchPattern>(r.strategy).matcher; }
// The index i counts all validations of the rule, not just the patterns, and is not range-checked.
const CompiledRegex& validation_of(const TriggerRule& r, std::size_t i) {
  return *std::get<trigger::MatchesPattern>(r.validations[i]).regex;
}

// An absent section is a success with null data, not an error, so callers have to test the
// pointer.
TEST(TriggerData, AbsentSectionGivesAbsentData) {
  auto part = build_trigger_data(std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

// The rules cover strategies that carry no pattern, so there is nothing to compile and their
// parameters must come out as they went in, in the same order.
TEST(TriggerData, NonPatternKindsMoveOverUnchanged) {
  auto part = build_trigger_data(section_of(
      {rule(ts::ToNextComma{{"and"}, 40}, {tv::StartsUppercase{}, tv::MinLength{2}, tv::ValidId{"ico"}}),
       rule(ts::NWords{3}), rule(ts::Address{std::nullopt}), rule(ts::ToEndOfLine{}), rule(ts::CompanyIdValue{})}));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const TriggerData& t = *part->data;
  ASSERT_EQ(t.rules.size(), 5u);
  // One item is counted for each rule; the three validations of the first rule add nothing.
  EXPECT_EQ(part->item_count, 5u);
  EXPECT_EQ(t.rules[0].trigger, "Name:");
  EXPECT_EQ(t.rules[0].label, "person");
  EXPECT_TRUE(t.rules[0].include_trigger);
  EXPECT_EQ(std::get<ts::ToNextComma>(t.rules[0].strategy), (ts::ToNextComma{{"and"}, 40}));
  ASSERT_EQ(t.rules[0].validations.size(), 3u);
  EXPECT_EQ(std::get<tv::MinLength>(t.rules[0].validations[1]).min, 2u);
  EXPECT_EQ(std::get<tv::ValidId>(t.rules[0].validations[2]).validator, "ico");
  EXPECT_EQ(std::get<ts::NWords>(t.rules[1].strategy).count, 3u);
  EXPECT_TRUE(std::holds_alternative<ts::Address>(t.rules[2].strategy));
}

// One row of the strategy table. An end without a value means that the pattern must not match at
// the start of the text, even if it would match further on.
struct StrategyCase {
  const char* pattern;
  std::optional<std::string> flags;
  const char* text;
  std::optional<std::size_t> end;  // end of the anchored match
  bool backtracking;
};

class TriggerStrategies : public ::testing::TestWithParam<StrategyCase> {};

// One build checks two things: which engine the variant holds, and how far the match reaches from
// the start of the text.
TEST_P(TriggerStrategies, AreAnchoredAndFlaggedOnlyByI) {
  const StrategyCase& c = GetParam();
  auto part = build_trigger_data(section_of({rule(ts::MatchPattern{c.pattern, c.flags})}));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const PatternMatcher& m = matcher_of(part->data->rules[0]);
  EXPECT_EQ(std::holds_alternative<vk::regex_set::BacktrackProgram>(m.engine), c.backtracking);
  EXPECT_EQ(match_prefix(m, c.text), c.end) << c.pattern << " on " << c.text;
}

// Only the letter i has an effect: "mi" ignores case, while "xyz" is accepted and changes nothing,
// unlike compile_regex_with_flags, which refuses unknown letters. "x123" contains digits but not
// at the start, so it gives no match. "(?=A)\w+" on "Abc d" ends at 3, before the space. The
// back-reference row needs the backtracking engine too, and with i the "A" repeats the "a", so the
// match ends at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerStrategies,
    ::testing::Values(StrategyCase{"\\d+", std::nullopt, "123 abc", 3, false},
                      StrategyCase{"\\d+", std::nullopt, "x123", std::nullopt, false},
                      StrategyCase{"abc", std::nullopt, "ABC", std::nullopt, false},
                      StrategyCase{"abc", "i", "ABC", 3, false}, StrategyCase{"abc", "mi", "ABC", 3, false},
                      StrategyCase{"abc", "xyz", "ABC", std::nullopt, false},
                      // A branch of the pattern is anchored too: ^(?:a|b).
                      StrategyCase{"a|b", std::nullopt, "cb", std::nullopt, false},
                      // Look-around needs the backtracking engine.
                      StrategyCase{"(?=A)\\w+", std::nullopt, "Abc d", 3, true},
                      StrategyCase{"(?=A)\\w+", std::nullopt, "bc", std::nullopt, true},
                      StrategyCase{"(\\w)\\1", "i", "aA", 2, true}));

// The first two rules are identical and the third differs only in its flags, so sharing and
// separation are both seen in one build.
TEST(TriggerData, EqualPatternsShareOneCompiledExpression) {
  auto part = build_trigger_data(section_of({
      rule(ts::MatchPattern{"\\d+", std::nullopt}, {tv::MatchesPattern{"^[A-Z]", "i"}}),
      rule(ts::MatchPattern{"\\d+", std::nullopt}, {tv::MatchesPattern{"^[A-Z]", "i"}}),
      rule(ts::MatchPattern{"\\d+", ""}, {tv::MatchesPattern{"^[A-Z]", std::nullopt}}),
  }));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const auto& r = part->data->rules;
  // The pointers are compared, not the patterns, because only identity shows that one compiled
  // object serves both rules.
  const auto m0 = std::get<trigger::MatchPattern>(r[0].strategy).matcher;
  const auto m1 = std::get<trigger::MatchPattern>(r[1].strategy).matcher;
  const auto m2 = std::get<trigger::MatchPattern>(r[2].strategy).matcher;
  EXPECT_EQ(m0, m1);
  // Absent flags and empty flags are different keys (same behaviour).
  EXPECT_NE(m0, m2);
  // Both matchers take all of "42" and return 2, so the separate keys cost a second compilation
  // but do not change the result.
  EXPECT_EQ(match_prefix(*m2, "42"), match_prefix(*m0, "42"));
  EXPECT_EQ(std::get<trigger::MatchesPattern>(r[0].validations[0]).regex,
            std::get<trigger::MatchesPattern>(r[1].validations[0]).regex);
  // Here the flags do change the meaning, so sharing one expression would make one of the two
  // rules match wrongly.
  EXPECT_NE(std::get<trigger::MatchesPattern>(r[0].validations[0]).regex,
            std::get<trigger::MatchesPattern>(r[2].validations[0]).regex);
}

// Unlike strategies, validations search the whole text: "ab" is found at the end of "xxab". The
// letters x and m are accepted without effect, so the second pattern stays case-sensitive.
TEST(TriggerData, ValidationsCompileUnanchoredAndCaseInsensitiveOnlyByI) {
  auto part = build_trigger_data(section_of(
      {rule(ts::ToEndOfLine{}, {tv::MatchesPattern{"ab", "i"}, tv::MatchesPattern{"ab", "xm"}})}));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const TriggerRule& r = part->data->rules[0];
  EXPECT_TRUE(test::matches(validation_of(r, 0), "xxAB"));
  EXPECT_FALSE(test::matches(validation_of(r, 1), "xxAB"));
  EXPECT_TRUE(test::matches(validation_of(r, 1), "xxab"));
}

// Only the start of the message is given, which leaves the engine's own wording free to change.
struct TriggerErrorCase {
  std::vector<config::BindingTriggerRule> rules;
  const char* message_start;
};

class TriggerErrors : public ::testing::TestWithParam<TriggerErrorCase> {};

// A bad pattern in any of these rules fails the whole build; no partial data is returned. The kind
// is SearchFailed for strategies and validations alike.
TEST_P(TriggerErrors, AreRegexSearchFailures) {
  auto part = build_trigger_data(section_of(GetParam().rules));
  ASSERT_FALSE(part.has_value());
  EXPECT_EQ(part.error().kind(), CoreErrorKind::SearchFailed);
  EXPECT_TRUE(part.error().message().starts_with(GetParam().message_start)) << part.error().message();
}

// The first row uses "(?=A)\w+", which the strategy table accepts through the backtracking engine;
// as a validation it is an error. The last row shows that validations are held to the same size
// limit as other patterns.
INSTANTIATE_TEST_SUITE_P(
    Table, TriggerErrors,
    ::testing::Values(
        // A validation never falls back to the backtracking engine.
        TriggerErrorCase{{rule(ts::ToEndOfLine{}, {tv::MatchesPattern{"(?=A)\\w+", std::nullopt}})},
                         "regex search failed: regex parse error"},
        // A strategy pattern that neither engine compiles; the earlier rule built fine.
        TriggerErrorCase{{rule(ts::NWords{2}), rule(ts::MatchPattern{"(", std::nullopt})}, "regex search failed: "},
        // The strategy error comes before the rule's validation errors.
        TriggerErrorCase{{rule(ts::MatchPattern{"[", std::nullopt}, {tv::MatchesPattern{"(?=x)", std::nullopt}})},
                         "regex search failed: "},
        TriggerErrorCase{{rule(ts::ToEndOfLine{}, {tv::MatchesPattern{"\\w{1000}\\w{1000}\\w{1000}", std::nullopt}})},
                         "regex search failed: Compiled regex exceeds size limit of 10485760 bytes."}));

TEST(TriggerData, WordListsAreFilteredAndKept) {
  // Each list gets an empty entry, and some get blanks or duplicates, because the lists are not
  // filtered alike. A change to one list's filter should show up in its own line below.
  CoreTriggerData section;
  section.address_stop_keywords = {"", "Street"};
  section.party_position_terms = {"", "buyer"};
  section.legal_form_suffixes = {"", "GmbH", "GmbH"};
  section.post_nominals = {"", " ", "\u00a0", "Jr.", " Sr. "};
  section.sentence_terminal_currency_terms = {"", "EUR"};
  section.phone_extension_labels = {"", "ext"};
  section.number_markers = {"", "No"};
  section.number_labels = {"", " ", "No."};
  section.person_field_labels = {"", "Name"};
  auto part = build_trigger_data(std::move(section));
  ASSERT_TRUE(part.has_value());
  const TriggerData& t = *part->data;
  EXPECT_TRUE(t.rules.empty());
  // The word lists are not counted, so a section without rules has no items, although its lists
  // are filled.
  EXPECT_EQ(part->item_count, 0u);
  // Compared with lower-cased text by the detector: lower-cased, empties dropped.
  EXPECT_EQ(t.address_stop_keywords, (std::vector<std::string>{"street"}));
  EXPECT_EQ(t.party_position_terms, (std::vector<std::string>{"buyer"}));
  // This list keeps its empty term and its duplicate. The organization terms refer to entries by
  // position, so dropping one here would shift their indexes.
  EXPECT_EQ(t.legal_form_suffixes, (std::vector<std::string>{"", "GmbH", "GmbH"}));
  // Bucketed once, with the data: the empty term in no bucket, the others in one.
  ASSERT_TRUE(t.organization_terms.has_value());
  EXPECT_EQ(*t.organization_terms, bucket_organization_terms(t.legal_form_suffixes));
  // Positions 1 and 2 are the two "GmbH" entries; position 0 is the empty term. all_letters has
  // one entry for each term, so the empty one is present there as false.
  EXPECT_EQ(t.organization_terms->by_pair, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(t.organization_terms->all_letters, (std::vector<bool>{false, true, true}));
  // Grouped once, with the data, by their first byte.
  ASSERT_TRUE(t.address_stop_keyword_openings.has_value());
  // The groups are built from the filtered and lowercased list, not from the section's input, so
  // their indexes fit the list stored beside them.
  EXPECT_EQ(*t.address_stop_keyword_openings, group_keywords_by_opening(t.address_stop_keywords));
  ASSERT_TRUE(t.party_position_term_openings.has_value());
  EXPECT_EQ(*t.party_position_term_openings, group_keywords_by_opening(t.party_position_terms));
  // Entries that are empty or only blank, the no-break space included, are dropped, but the ones
  // that stay are not trimmed: " Sr. " keeps its spaces.
  EXPECT_EQ(t.post_nominals, (std::vector<std::string>{"Jr.", " Sr. "}));
  EXPECT_EQ(t.sentence_terminal_currency_terms, (std::vector<std::string>{"EUR"}));
  EXPECT_EQ(t.phone_extension_labels, (std::vector<std::string>{"ext"}));
  EXPECT_EQ(t.number_markers, (std::vector<std::string>{"No"}));
  // This filter is weaker than the one for post-nominals: only the empty entry goes, and a single
  // space stays.
  EXPECT_EQ(t.number_labels, (std::vector<std::string>{" ", "No."}));
  EXPECT_EQ(t.person_field_labels, (std::vector<std::string>{"Name"}));
}

// Each keyword sits in the group of its first byte, in list order; empty
// keywords in none; every other byte's group is empty.
TEST(TriggerData, KeywordsAreGroupedByTheirFirstByte) {
  // In UTF-8 é starts with the byte 0xC3, so "étage" and "été" share the group of 0xC3 and leave
  // that of 'e' empty. The empty keyword at position 1 still counts as a position, which is why
  // "tr" is 3.
  const std::vector<std::string> keywords = {"tel", "", "\u00e9tage", "tr", "fax", "\u00e9t\u00e9", "telefon"};
  const KeywordOpenings groups = group_keywords_by_opening(keywords);
  const struct {
    // The byte is unsigned so that 0xC3 and 0xFF stay above 127 and do not turn into negative
    // indexes.
    unsigned char byte;
    std::vector<std::uint32_t> keywords;
  } cases[] = {
      {'t', {0, 3, 6}},
      {0xC3, {2, 5}},
      {'f', {4}},
      {'e', {}},
      {0, {}},
      {0xFF, {}},
  };
  for (const auto& c : cases) {
    const auto got = groups.opening_with(c.byte);
    EXPECT_EQ(std::vector<std::uint32_t>(got.begin(), got.end()), c.keywords) << int{c.byte};
  }
  // Seven keywords less the empty one leave 6 grouped entries. The longest is "telefon" with 7
  // bytes; "étage" has 6, because its é counts as two.
  EXPECT_EQ(groups.by_opening.size(), 6u);
  EXPECT_EQ(groups.longest, 7u);
  // An empty list must work too and gives no entries.
  EXPECT_EQ(group_keywords_by_opening({}).by_opening.size(), 0u);
}

}  // namespace

}  // namespace vk::core
