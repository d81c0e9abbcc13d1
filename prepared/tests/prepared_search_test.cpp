// Building a prepared search from a configuration, and searching a text with
// every engine family.
#include <vk/config.hpp>
#include <vk/core/boundaries.hpp>
#include <vk/prepared/prepared_search.hpp>
#include <vk/prepared/section_loading.hpp>
#include <vk/prepared/family_search.hpp>
#include <vk/unicode.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <random>
#include <cctype>
#include <string>
#include <vector>

#include "../src/family_search_internal.hpp"

namespace vk::prepared {
namespace {

using P = CoreSearchPattern;
using vk::core::EventCode;

// Both steps report failure through EXPECT, so a bad JSON text marks the test as failed but does
// not stop it: the caller goes on with a default CoreSearchConfig. A configuration that is meant
// to be rejected must therefore get through here and fail later, in validation or loading.
CoreSearchConfig convert(std::string_view json) {
  auto parsed = vk::config::parse_prepared_search_config_json(json);
  EXPECT_TRUE(parsed.has_value()) << json;
  if (!parsed) return {};
  auto core = convert_binding_search_config(std::move(*parsed));
  EXPECT_TRUE(core.has_value()) << json;
  return core ? std::move(*core) : CoreSearchConfig{};
}

// One member of a JSON object, key included but without surrounding braces, to be spliced into a
// larger configuration. The text around it has to supply the commas.
constexpr const char* kLegalFormData = R"("legal_form_data":{"suffixes":["GmbH","AG"],"detection_only_suffixes":[],
    "institutional_heads":[],"institutional_complement_heads":[],"institutional_complement_starters":[],
    "institutional_complement_connectors":[],"institutional_generic_words":[],"institutional_prefix_generic_words":[]})";
// One whole element for the rules array of trigger_data. The number of rules must equal the length
// of the triggers slice, so using this rule once calls for a slice of one pattern.
constexpr const char* kTriggerRule =
    R"({"trigger":"Director:","label":"person","strategy":{"type":"to-end-of-line"},"validations":[],"include_trigger":false})";

// A configuration that gives every family patterns.
std::string full_config() {
  // The slices are half-open ranges over the five regex_patterns: 0 and 1 are regex, 2 and 3 legal
  // forms, 4 the trigger. regex_meta needs one entry for each pattern of its slice. Tests below
  // rely on the positions, such as 4 for director: and literal pattern 2 for BETA, so an inserted
  // pattern shifts their expected numbers.
  return std::string(R"({
    "regex_patterns":[
      {"kind":"regex","pattern":"[0-9]{3}-[0-9]{4}"},
      {"kind":"regex","pattern":"fo+"},
      {"kind":"literal","pattern":"GmbH"},
      {"kind":"literal","pattern":"AG"},
      {"kind":"literal-with-options","pattern":"director:","case_insensitive":true}],
    "custom_regex_patterns":[{"kind":"regex","pattern":"x[a-z]y"}],
    "literal_patterns":[
      {"kind":"literal","pattern":"alpha"},{"kind":"literal","pattern":"a b"},
      {"kind":"literal-with-options","pattern":"BETA","case_insensitive":true},
      {"kind":"fuzzy","pattern":"gamma","distance":1}],
    "slices":{"regex":{"start":0,"end":2},"legal_forms":{"start":2,"end":4},"triggers":{"start":4,"end":5},
              "custom_regex":{"start":0,"end":1}},
    "regex_meta":[{"label":"phone","score":1},{"label":"monetary amount","score":1}],
    "custom_regex_meta":[{"label":"custom","score":1}],
    "trigger_data":{"rules":[)") +
         kTriggerRule + "]}," + kLegalFormData +
         R"(,"date_data":{"month_names_by_language":{"en":["May","Sept."]},"lowercase_month_ambiguities":{},
        "year_words_by_language":{}},
    "monetary_data":{"currencies":{"codes":["USD"],"symbols":["$"],"local_names":["May"]},
        "amount_words":{"written_amount_patterns":[],"number_words":[],"magnitude_suffixes":[],"share_quantity_terms":[]}}
  })";
}

// A text with matches of every family, no-break spaces and dashes included.
std::string sample_text() {
  // gamna is one letter away from gamma, which the fuzzy pattern allows. The dash and quotes take
  // three bytes each and the no-break space two, so offsets move once single ASCII characters
  // replace them. The closing space keeps copies apart when the text is repeated.
  return "Acme GmbH\u2014and Beta AG; DIRECTOR: Jane 555-1234 foo xay alpha\u00A0b gamna beta \u201Cq\u201D. ";
}

// After a failed build the EXPECT reports the message and the test goes on with an empty load.
// Tests that want the error call load_prepared_search_sections themselves.
PreparedSearchLoad load(std::string_view json) {
  auto loaded = load_prepared_search_sections(convert(json));
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
  return loaded ? std::move(*loaded) : PreparedSearchLoad{};
}

// Drops the events that carry a slot, which belong to a single engine, and keeps the order of the
// rest, so a test can compare sequences without knowing how many engines a family was split into.
std::vector<EventCode> summary_codes(const vk::core::DiagnosticsEvents& events) {
  std::vector<EventCode> codes;
  for (const auto& e : events)
    if (!e.slot) codes.push_back(e.code);
  return codes;
}

// ---------------------------------------------------------------- validation

struct ValidationCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters GoogleTest accepts there: letters, digits and underscores.
  const char* name;
  const char* json;
  const char* message;
};

class ValidationErrors : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationErrors, FailTheBuildBeforeAnyEngine) {
  auto loaded = load_prepared_search_sections(convert(GetParam().json));
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(), GetParam().message);
}

// Each configuration has to pass the checks that come before the one it is aimed at. The deny-list
// rows show this: they add data, then custom labels and sources, and the failure moves on to
// another check. GazetteerWithEmptySlice has data without a slice, where the expected count is 0.
// In EngineBuildError the message comes from building the fuzzy engine.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidationErrors,
    ::testing::Values(
        ValidationCase{"ReversedSlice",
                       R"({"regex_patterns":[{"kind":"regex","pattern":"a"}],"slices":{"regex":{"start":3,"end":2}}})",
                       "Static data field 'slices.regex' is invalid: slice start exceeds slice end"},
        ValidationCase{"SliceBeyondPatterns",
                       R"({"regex_patterns":[{"kind":"regex","pattern":"a"},{"kind":"regex","pattern":"b"},
                          {"kind":"regex","pattern":"c"},{"kind":"regex","pattern":"d"}],
                          "slices":{"regex":{"start":0,"end":5}}})",
                       "Static data field 'slices.regex' is invalid: slice end 5 exceeds pattern count 4"},
        ValidationCase{"LiteralSliceWithoutArtifacts", R"({"slices":{"deny_list":{"start":0,"end":10}}})",
                       "Static data field 'slices.deny_list' is invalid: slice end 10 exceeds pattern count 0"},
        ValidationCase{"CustomSlice", R"({"slices":{"custom_regex":{"start":0,"end":1}}})",
                       "Static data field 'slices.custom_regex' is invalid: slice end 1 exceeds pattern count 0"},
        ValidationCase{"MetaCount",
                       R"({"regex_patterns":[{"kind":"regex","pattern":"a"},{"kind":"regex","pattern":"b"},
                          {"kind":"regex","pattern":"c"}],"slices":{"regex":{"start":0,"end":3}},
                          "regex_meta":[{"label":"a","score":1},{"label":"b","score":1}]})",
                       "Static data field 'regex_meta' has 2 item(s), expected 3"},
        ValidationCase{"LegalFormDataRequired",
                       R"({"regex_patterns":[{"kind":"literal","pattern":"AG"}],"slices":{"legal_forms":{"start":0,"end":1}}})",
                       "Static data field 'legal_form_data' is required"},
        ValidationCase{"TriggerRuleCount",
                       R"({"regex_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"triggers":{"start":0,"end":1}},
                          "trigger_data":{"rules":[]}})",
                       "Static data field 'trigger_data.rules' has 0 item(s), expected 1"},
        ValidationCase{"DenyListUnsupportedWithoutData",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"deny_list":{"start":0,"end":1}}})",
                       "Static slice 'deny_list' is configured but not supported by native core"},
        ValidationCase{"DenyListLabelCount",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"},{"kind":"literal","pattern":"b"}],
                          "slices":{"deny_list":{"start":0,"end":2}},
                          "deny_list_data":{"originals":["a","b"],"labels":[["p"]]}})",
                       "Static data field 'deny_list.labels' has 1 item(s), expected 2"},
        ValidationCase{"DenyListSourcesCount",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"deny_list":{"start":0,"end":1}},
                          "deny_list_data":{"originals":["a"],"labels":[["p"]],"custom_labels":[[]],"sources":[["s"],["t"]]}})",
                       "Static data field 'deny_list.sources' has 2 item(s), expected 1"},
        ValidationCase{"DenyListNamesNeedFilters",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"deny_list":{"start":0,"end":1}},
                          "deny_list_data":{"originals":["a"],"labels":[["p"]],"custom_labels":[[]],"sources":[["surname"]]}})",
                       "Static data field 'deny_list.filters' is required"},
        ValidationCase{"DenyListSourceWord",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"deny_list":{"start":0,"end":1}},
                          "deny_list_data":{"originals":["a"],"labels":[["p"]],"custom_labels":[[]],"sources":[["bogus"]]}})",
                       "Deny-list source 'bogus' is not supported by native core"},
        ValidationCase{"HotwordSliceUnsupported",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"hotwords":{"start":0,"end":1}}})",
                       "Static slice 'hotwords' is configured but not supported by native core"},
        ValidationCase{"GazetteerRequired",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"gazetteer":{"start":0,"end":1}}})",
                       "Static data field 'gazetteer_data' is required"},
        ValidationCase{"GazetteerWithEmptySlice", R"({"gazetteer_data":{"labels":["a","b"],"is_fuzzy":[false,true]}})",
                       "Static data field 'gazetteer_data.labels' has 2 item(s), expected 0"},
        ValidationCase{"CountryCodes",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"a"}],"slices":{"countries":{"start":0,"end":1}},
                          "country_data":{"labels":["x"],"isoCodes":[],"variants":["name"]}})",
                       "Static data field 'country_data.isoCodes' has 0 item(s), expected 1"},
        ValidationCase{"HotwordRuleWithoutHotwords", R"({"hotword_data":{"rules":[{"hotwords":[],"target_labels":["p"],
                          "score_adjustment":0.1,"proximity_before":5,"proximity_after":5}]}})",
                       "Static data field 'hotword_data.rules.hotwords' is invalid: native hotword rules require hotword strings"},
        ValidationCase{"EmptyHotword", R"({"hotword_data":{"rules":[{"hotwords":["dr",""],"target_labels":["p"],
                          "score_adjustment":0.1,"proximity_before":5,"proximity_after":5}]}})",
                       "Static data field 'hotword_data.rules.hotwords' is invalid: hotword must not be empty"},
        ValidationCase{"StreetTypesNeedAddressSeeds",
                       R"({"literal_patterns":[{"kind":"literal","pattern":"st"}],"slices":{"street_types":{"start":0,"end":1}}})",
                       "Static data field 'address_seed_data' is required"},
        ValidationCase{"UnknownValidator",
                       R"({"regex_patterns":[{"kind":"regex","pattern":"[0-9]+"}],"slices":{"regex":{"start":0,"end":1}},
                          "regex_meta":[{"label":"id","score":1,"requires_validation":true,"validator_id":"nope"}]})",
                       "Static data field 'regex_meta' is invalid: unsupported validator_id 'nope'"},
        ValidationCase{"EngineBuildError",
                       R"({"literal_patterns":[{"kind":"fuzzy","pattern":"ab","distance":2}]})",
                       "text-search search failed: Failed to build fuzzy engine: Distance 2 >= pattern length 2 (every substring would match)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Validation, LiteralArtifactsExemptLiteralSlicesOfAnEmptyList) {
  // The slice asks for ten patterns while the literal list is empty, and there is no
  // deny_list_data either. Two checks could fail, and the flag decides which one is reached.
  CoreSearchConfig config = convert(R"({"slices":{"deny_list":{"start":0,"end":10}}})");
  // With literal artifacts the empty list is not held against the slice, so the end of 10 passes
  // and the missing deny-list data is reported. With false, below, the range check stops the same
  // configuration first.
  auto with_artifacts = validate_prepared_search_config(config, true);
  ASSERT_FALSE(with_artifacts.has_value());
  EXPECT_EQ(with_artifacts.error().message(), "Static slice 'deny_list' is configured but not supported by native core");
  auto without = validate_prepared_search_config(config, false);
  ASSERT_FALSE(without.has_value());
  EXPECT_EQ(without.error().message(),
            "Static data field 'slices.deny_list' is invalid: slice end 10 exceeds pattern count 0");
}

// ---------------------------------------------------------------- family build

TEST(FamilyBuild, SlicesCutTheRegexList) {
  CoreSearchPatterns regex;
  for (int i = 0; i < 7; ++i) regex.push_back(P::Regex{"p" + std::to_string(i)});
  CoreSearchSlices slices;
  // The two ranges overlap at index 3. Legal forms win: they get p2 and p3, and triggers are left
  // with p4 and p5.
  slices.legal_forms = {2, 4};
  slices.triggers = {3, 6};
  auto lists = partition_family_patterns(std::move(regex), slices);
  ASSERT_TRUE(lists.has_value());
  const auto texts = [](const CoreSearchPatterns& ps) {
    std::vector<std::string> t;
    for (const auto& p : ps) t.push_back(p.text());
    return t;
  };
  // slices.regex was left at its default, yet the regex family gets p0, p1 and p6: it takes what
  // neither of the other two ranges claims, in list order.
  EXPECT_EQ(texts(lists->regex), (std::vector<std::string>{"p0", "p1", "p6"}));
  EXPECT_EQ(texts(lists->legal_forms), (std::vector<std::string>{"p2", "p3"}));
  EXPECT_EQ(texts(lists->triggers), (std::vector<std::string>{"p4", "p5"}));
}

// A first option of true with a second one that is unset or false turns into a plain Literal, as
// in a and b. A true second option keeps c as it is, and an unset first option does not count as
// true, so e stays too. Positions in the list do not change.
TEST(FamilyBuild, TriggerRewrite) {
  CoreSearchPatterns t = {P::LiteralWithOptions{"a", true, std::nullopt}, P::LiteralWithOptions{"b", true, false},
                          P::LiteralWithOptions{"c", true, true}, P::LiteralWithOptions{"d", false, std::nullopt},
                          P::LiteralWithOptions{"e", std::nullopt, std::nullopt}};
  rewrite_trigger_patterns(t);
  EXPECT_EQ(t[0], P(P::Literal{"a"}));
  EXPECT_EQ(t[1], P(P::Literal{"b"}));
  EXPECT_EQ(t[2], P(P::LiteralWithOptions{"c", true, true}));
  EXPECT_EQ(t[3], P(P::LiteralWithOptions{"d", false, std::nullopt}));
  EXPECT_EQ(t[4], P(P::LiteralWithOptions{"e", std::nullopt, std::nullopt}));
}

TEST(FamilyBuild, EmptyFamiliesRecordFiveEventsInFamilyOrder) {
  FamilyBuildRequest request;
  request.record_build_events = true;
  auto built = build_engines_parallel(std::move(request));
  ASSERT_TRUE(built.has_value());
  ASSERT_TRUE(built->build_events.has_value());
  EXPECT_EQ(summary_codes(*built->build_events),
            (std::vector<EventCode>{EventCode::PrepareRegex, EventCode::PrepareCustomRegex,
                                    EventCode::PrepareLegalFormSearch, EventCode::PrepareTriggerSearch,
                                    EventCode::PrepareLiteral}));
  // summary_codes leaves out slot events, so the size of the whole list is what shows that empty
  // families add none.
  EXPECT_EQ(built->build_events->size(), 5u);
  for (const auto& e : *built->build_events) EXPECT_EQ(e.count, 0u);
}

TEST(FamilyBuild, PatternCountsAndSlotEvents) {
  FamilyBuildRequest request;
  // The slice below takes r1 and r2 for the legal forms, which leaves r0, r3 and r4 as the three
  // regex patterns.
  for (int i = 0; i < 5; ++i) request.regex_patterns.push_back(P::Regex{"r" + std::to_string(i)});
  request.slices.legal_forms = {1, 3};
  // The literal and the fuzzy pattern go to separate engines, hence two slot events for the one
  // literal family.
  request.literal_patterns = {P::Literal{"a"}, P::Fuzzy{"fuzzy", 1}};
  request.record_build_events = true;
  auto built = build_engines_parallel(std::move(request));
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(built->regex_pattern_count, 3u);
  EXPECT_EQ(built->legal_forms_pattern_count, 2u);
  EXPECT_EQ(built->literals_pattern_count, 2u);
  // Regex family event, then its one slot event; the literal family has two slots.
  const auto& events = *built->build_events;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].code, EventCode::PrepareRegex);
  EXPECT_EQ(events[0].count, 3u);
  EXPECT_EQ(events[1].code, EventCode::PrepareRegex);
  EXPECT_EQ(events[1].slot, 0u);
  EXPECT_EQ(events[1].engine, SearchKind::Regex);
  const auto literal_slots = std::count_if(events.begin(), events.end(), [](const auto& e) {
    return e.code == EventCode::PrepareLiteral && e.slot.has_value();
  });
  EXPECT_EQ(literal_slots, 2);
}

TEST(Hotwords, RulesLabelsAndPatternIndexes) {
  // Hotwords are numbered across the rules: dr is pattern 0, prof 1 and mr 2. The first rule names
  // the label person twice, which must not enter that rule twice under the label.
  CoreHotwordData section;
  section.rules.push_back({{"dr", "prof"}, {"person", "person"}, 0.1, std::nullopt, 3, 3});
  section.rules.push_back({{"mr"}, {"person", "org"}, 0.2, std::nullopt, 3, 3});
  auto data = compile_hotword_matcher(std::move(section));
  ASSERT_TRUE(data.has_value());
  ASSERT_TRUE(data->compiled.has_value());
  EXPECT_EQ(data->rule_count, 2u);
  EXPECT_EQ(data->compiled->pattern_rule_indices, (std::vector<std::uint32_t>{0, 0, 1}));
  EXPECT_EQ(data->compiled->label_rules.at("person"), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(data->compiled->label_rules.at("org"), (std::vector<std::uint32_t>{1}));
  // Prof and MR are found despite their capitals, and the dot after Prof does not get in the way.
  // dr does not occur, so patterns 1 and 2 are reported.
  auto found = run_prepared_search(data->compiled->matcher, "Ask Prof. X or MR Y", false);
  ASSERT_TRUE(found.has_value());
  std::vector<std::uint32_t> patterns;
  for (const auto& m : found->matches) patterns.push_back(m.pattern);
  EXPECT_EQ(patterns, (std::vector<std::uint32_t>{1, 2}));

  // A missing section is not an error: the result has no matcher and a rule count of zero, so code
  // that uses it has to test compiled first.
  auto absent = compile_hotword_matcher(std::nullopt);
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->compiled.has_value());
  EXPECT_EQ(absent->rule_count, 0u);
}

// ---------------------------------------------------------------- anchored

TEST(Anchored, DateWords) {
  // The expected words show the order of steps: outer blanks go first, then the final dot, then
  // the length is checked. ' Jan .' becomes 'Jan .' and then 'jan ' with its inner blank kept,
  // while 'Ma.' is down to two letters and falls below the minimum of 3. The languages end up in
  // one sorted, lower-case set.
  vk::config::LanguageMap months{{"de", {"Mai", "Ma."}}, {"en", {"Sept.", " Jan ."}}};
  EXPECT_EQ(collect_date_words(months, 3), (OrderedStringSet{"jan ", "mai", "sept"}));
  vk::config::LanguageMap years{{"en", {"AD", "A"}}};
  EXPECT_EQ(collect_date_words(years, 2), (OrderedStringSet{"ad"}));
}

TEST(Anchored, LocalNameFlagsAndSharedPatterns) {
  CoreDateData dates;
  dates.month_names_by_language = {{"en", {"may"}}};
  AnchoredBuildRequest request;
  // The request holds just a pointer to the date data, so dates must outlive the build call; the
  // monetary data lives in the request itself.
  request.date_data = &dates;
  request.monetary_data.emplace();
  request.monetary_data->currencies.codes = {"USD"};
  request.monetary_data->currencies.symbols = {"$"};
  // The result lists these by falling length in bytes and keeps the given order among equals: euro
  // has four, kr., zł and May three each, as ł takes two, and Fr two. euro and May ignore case,
  // the names with two letters do not, and kr. with its final dot is not bound to whole words.
  request.monetary_data->currencies.local_names = {"euro", "kr.", "zł", "Fr", "May"};
  request.include_money_words = true;
  request.record_build_events = true;
  // Handed on to the build event as it is: the lists here hold eight words, yet the event must
  // show 7.
  request.vocabulary_total = 7;
  auto data = build_anchored_data(std::move(request));
  ASSERT_TRUE(data.has_value());
  ASSERT_TRUE(data->money_words.has_value());
  std::vector<std::tuple<std::string, bool, bool>> names;
  for (const auto& n : data->money_words->local_names) names.emplace_back(n.text, n.case_insensitive, n.whole_word);
  EXPECT_EQ(names, (std::vector<std::tuple<std::string, bool, bool>>{
                       {"euro", true, true}, {"kr.", false, false}, {"zł", false, true}, {"May", true, true},
                       {"Fr", false, true}}));
  // 'may' (date) and 'May' (money) share the first pattern, the date variant first.
  ASSERT_FALSE(data->pattern_variants.empty());
  // Spellings that differ in case alone share one pattern, so a pattern index leads to a list of
  // variants, each with its own text, flags and kind. Date words are entered before money words,
  // and currency codes before symbols.
  ASSERT_EQ(data->pattern_variants[0].size(), 2u);
  EXPECT_EQ(data->pattern_variants[0][0], (AnchoredWordVariant{"may", true, true, kDateWord}));
  EXPECT_EQ(data->pattern_variants[0][1], (AnchoredWordVariant{"May", true, true, kMoneyWord}));
  EXPECT_EQ(data->pattern_variants[1][0], (AnchoredWordVariant{"USD", false, true, kMoneyWord}));
  EXPECT_EQ(data->pattern_variants[2][0], (AnchoredWordVariant{"$", false, false, kMoneyWord}));
  ASSERT_TRUE(data->build_events.has_value());
  EXPECT_EQ((*data->build_events)[0].count, 7u);
  ASSERT_TRUE(data->matcher.has_value());
  // usd is found although the USD variant is case-sensitive, so whoever uses a match still has to
  // check the flags of its variants. MAY counts once although two variants share its pattern,
  // which makes two matches in all.
  auto found = run_prepared_search(*data->matcher, "usd MAY", false);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->matches.size(), 2u);
}

TEST(Anchored, MoneyNeedsACurrencyWord) {
  AnchoredBuildRequest request;
  request.monetary_data.emplace();
  // Number words are present, but no code, symbol or local name. Amount words alone make no money
  // vocabulary, and with no date data either there is nothing to match, so no matcher is built.
  request.monetary_data->amount_words.number_words.push_back({{"one"}, {"and"}});
  auto data = build_anchored_data(std::move(request));
  ASSERT_TRUE(data.has_value());
  EXPECT_FALSE(data->money_words.has_value());
  EXPECT_FALSE(data->date_words.has_value());
  EXPECT_FALSE(data->matcher.has_value());
  EXPECT_TRUE(data->pattern_variants.empty());
}

// ---------------------------------------------------------------- preparation

TEST(Preparation, EventsInOrder) {
  PreparedSearchLoad loaded = load(full_config());
  const std::vector<EventCode> codes = summary_codes(loaded.events);
  const std::vector<EventCode> expected = {EventCode::PrepareAnchored, EventCode::PrepareRegex,
                                           EventCode::PrepareCustomRegex, EventCode::PrepareLegalFormSearch,
                                           EventCode::PrepareTriggerSearch, EventCode::PrepareLiteral};
  // Six build events, nine support-data parts and the total make 16. The size has to be asserted
  // before the fixed positions below are read. The loop also needs nine consecutive EventCode
  // values from PrepareHotwordData on, so a code inserted among them breaks it.
  ASSERT_EQ(codes.size(), expected.size() + 9 + 1);
  EXPECT_EQ(std::vector<EventCode>(codes.begin(), codes.begin() + expected.size()), expected);
  // The nine support-data parts, then the total.
  for (std::size_t part = 0; part < 9; ++part)
    EXPECT_EQ(static_cast<int>(codes[expected.size() + part]), static_cast<int>(EventCode::PrepareHotwordData) + part);
  EXPECT_EQ(codes.back(), EventCode::PrepareTotal);
  // The total counts the five families' patterns, the vocabulary (2 month
  // names + 3 currency words) and the support-data items.
  const auto& total = loaded.events.back();
  // The fixed part adds up to 15. May is counted both as a month and as a currency name, although
  // the matcher holds it as one pattern. The support-data number comes from the core itself, so
  // the next check makes sure that it is not zero.
  EXPECT_EQ(total.count, 2u + 1u + 2u + 1u + 4u + 2u + 3u + loaded.core.support_data.total_item_count);
  EXPECT_GT(loaded.core.support_data.total_item_count, 0u);
  // Slot events sit right after their family event.
  EventCode family = EventCode::PrepareTotal;
  // family starts as PrepareTotal, the code that comes last, so a slot event ahead of the first
  // family event fails the comparison as well.
  for (const auto& e : loaded.events) {
    if (!e.slot) family = e.code;
    else EXPECT_EQ(e.code, family);
  }
}

TEST(Preparation, CoreKeepsTheConfigurationParts) {
  PreparedSearchLoad loaded = load(full_config());
  const PreparedSearchCore& core = loaded.core;
  // The slices keep their positions in the configured list although the patterns have been split
  // up by family. A search needs the slice's start to turn a family's own pattern number into the
  // configured one.
  EXPECT_EQ(core.slices.legal_forms, (CorePatternSlice{2, 4}));
  EXPECT_EQ(core.regex_meta.entries.size(), 2u);
  EXPECT_EQ(core.search_indexes.regex_pattern_count, 2u);
  EXPECT_EQ(core.search_indexes.legal_forms_pattern_count, 2u);
  EXPECT_EQ(core.search_indexes.triggers_pattern_count, 1u);
  EXPECT_TRUE(core.anchored.date_words.has_value());
  EXPECT_TRUE(core.anchored.money_words.has_value());
  EXPECT_FALSE(core.anchored.build_events.has_value());
  // "monetary amount" among the regex labels puts the currency words in the matcher.
  const bool has_money = std::any_of(core.anchored.pattern_variants.begin(), core.anchored.pattern_variants.end(),
                                     [](const auto& v) { return v[0].kind == kMoneyWord; });
  EXPECT_TRUE(has_money);
}

// ---------------------------------------------------------------- family search

// The caller's offset of every normalized offset, the normalized length's
// included. Mapped again with a walking index, in text order and in an order
// that jumps back and forth, every offset must map alike.
std::vector<std::uint32_t> offset_map(const NormalizedSearchText& norm, std::string_view caller) {
  // Expects a result in which something was replaced. For unchanged text norm.text is empty, and
  // the map would have a single entry.
  std::vector<std::uint32_t> map;
  for (std::uint32_t at = 0; at <= norm.text.size(); ++at) map.push_back(norm.caller_offset(at, caller));
  std::size_t next = 0;
  for (std::uint32_t at = 0; at <= norm.text.size(); ++at)
    EXPECT_EQ(norm.caller_offset(at, caller, next), map[at]) << "in order, at " << at;
  const auto size = static_cast<std::uint32_t>(norm.text.size());
  // For a length of 3 this visits 0, 3, 1, 2, 2, 1, 3. Even steps climb from 0 to the length while
  // odd ones descend from it, so every offset is reached.
  for (std::uint32_t step = 0; step <= 2 * size; ++step) {
    const std::uint32_t at = step % 2 == 0 ? step / 2 : size - step / 2;  // 0, n, 1, n-1, ...
    EXPECT_EQ(norm.caller_offset(at, caller, next), map[at]) << "jumping, at " << at;
  }
  return map;
}

TEST(Normalization, OffsetMapOnlyWhenSomethingChanged) {
  auto plain = normalize_search_text("plain text");
  ASSERT_TRUE(plain.has_value());
  // Unchanged text is not copied: the caller's text stands for it.
  EXPECT_TRUE(plain->text.empty());
  // The missing replacement list is the sign that offsets are the caller's already and that the
  // caller's text must be read instead of the empty one.
  EXPECT_FALSE(plain->replacements.has_value());

  const std::string nbsp_text = "a\u00A0b";
  auto nbsp = normalize_search_text(nbsp_text);
  ASSERT_TRUE(nbsp.has_value());
  EXPECT_EQ(nbsp->text, "a b");
  // The two-byte no-break space becomes one byte, so b moves from 3 to 2. The last entry maps the
  // normalized end, 3, to the caller's end, 4, which a match at the end of the text needs.
  EXPECT_EQ(offset_map(*nbsp, nbsp_text), (std::vector<std::uint32_t>{0, 1, 3, 4}));

  const std::string dash_text = "x\u2014y\u201C";
  auto dash = normalize_search_text(dash_text);
  ASSERT_TRUE(dash.has_value());
  EXPECT_EQ(dash->text, "x-y\"");
  // Each three-byte character shrinks to one: the dash covers 1 to 4 and the quote 5 to 8, so the
  // offsets fall behind by two and then by four.
  EXPECT_EQ(offset_map(*dash, dash_text), (std::vector<std::uint32_t>{0, 1, 4, 5, 8}));

  const std::string kept_text = "\u00E9\u2013";
  auto kept = normalize_search_text(kept_text);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->text, "\u00E9-");
  // The accented letter keeps both bytes, so normalized offset 1 lies in the middle of it and maps
  // to the marker instead of a position. The dash begins at 2 on both sides but ends at 3 in one
  // and at 5 in the other.
  EXPECT_EQ(offset_map(*kept, kept_text), (std::vector<std::uint32_t>{0, kInsideCharacter, 2, 5}));
}

// The slow twin of the normalization: every character decoded, replaced
// or copied, with the map built one character at a time.
std::pair<std::string, std::vector<std::uint32_t>> naive_normalize(std::string_view text) {
  auto replacement = [](char32_t c) -> const char* {
    switch (c) {
      case 0x00A0: case 0x2007: case 0x202F: return " ";
      case 0x2013: case 0x2014: return "-";
      case 0x201C: case 0x201D: return "\"";
      default: return nullptr;
    }
  };
  std::string out;
  std::vector<std::uint32_t> map;
  for (std::size_t i = 0; i < text.size();) {
    auto d = vk::unicode::decode_utf8(text, i);
    // A byte that does not decode counts as a character of length 1 and is copied unchanged, so
    // broken UTF-8 passes through and the loop still moves on.
    const std::size_t len = d ? d->len : 1;
    while (map.size() < out.size()) map.push_back(kInsideCharacter);
    // The padding before this line runs one character late: it marks the remaining bytes of the
    // previous character, added to out after its start was recorded. The same padding after the
    // loop covers the last character.
    map.push_back(static_cast<std::uint32_t>(i));
    const char* r = d ? replacement(d->cp) : nullptr;
    out += r ? std::string(r) : std::string(text.substr(i, len));
    i += len;
  }
  while (map.size() < out.size()) map.push_back(kInsideCharacter);
  map.push_back(static_cast<std::uint32_t>(text.size()));
  return {out, map};
}

TEST(Normalization, AgreesWithCharacterByCharacterTwin) {
  // Some pieces are cut-off sequences or lone continuation bytes. Joined at random they stay
  // broken or form a new character: E2 80 followed by 80 makes a valid three-byte character that
  // is not among the replaced ones.
  const std::vector<std::string> pieces = {"a",          " ",          "\xC2\xA0",     "\xE2\x80\x94", "\xE2\x80\x9C",
                                           "\xE2\x80\xAF", "\xC3\xA9",   "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2",
                                           "\xE2\x80",   "\x80",       "\xE2",         "xyz"};
  std::uint64_t seed = 3;
  auto next = [&] {
    // A linear congruential step modulo 2 to the 64th from a fixed seed, so each run tests the
    // same texts. The low bits of such a generator repeat quickly; the shift leaves the upper 31.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = next() % 24; n > 0; --n) text += pieces[next() % pieces.size()];
    auto got = normalize_search_text(text);
    ASSERT_TRUE(got.has_value());
    auto [want_text, want_map] = naive_normalize(text);
    // Without a replacement list the result's text is empty and stands for the caller's, so
    // replacements makes the choice, not the emptiness of the text.
    EXPECT_EQ(got->replacements ? got->text : text, want_text);
    if (got->replacements) EXPECT_EQ(offset_map(*got, text), want_map) << text;
    else EXPECT_EQ(want_text, text) << "no map although the text changed";
  }
}

// The three lists merged against the stable sort of their concatenation (a
// list alone as it is): lists in order or not, empty ones, and matches equal
// in start, end and
// pattern in several lists (told apart by their other fields, so that the
// order among equals shows).
TEST(FamilySearch, MergedListsAsTheStableSortOfTheirConcatenation) {
  std::minstd_rand random(5);
  const auto by_position = [](const SearchMatch& a, const SearchMatch& b) {
    return std::tie(a.start, a.end, a.pattern) < std::tie(b.start, b.end, b.pattern);
  };
  for (int round = 0; round < 600; ++round) {
    std::array<SearchMatches, 3> lists;
    for (std::uint32_t k = 0; k < lists.size(); ++k) {
      const std::size_t size = random() % 4 == 0 ? 0 : random() % 20;
      for (std::uint32_t i = 0; i < size; ++i) {
        const auto start = static_cast<std::uint32_t>(random() % 8);
        // The first field holds the list's number and the last one the position in it. Eight
        // starts, three lengths and three patterns give 72 possible keys for up to 57 matches, so
        // ties are common.
        lists[k].push_back(SearchMatch{k, static_cast<std::uint32_t>(random() % 3), start,
                                       start + static_cast<std::uint32_t>(random() % 3), i});
      }
      // Every fifth round, from round 0 on, leaves the lists as generated, so the merge may not
      // rely on sorted input.
      if (round % 5 != 0) std::stable_sort(lists[k].begin(), lists[k].end(), by_position);
    }
    // A list alone is taken as it is.
    SearchMatches want;
    for (const SearchMatches& l : lists) want.insert(want.end(), l.begin(), l.end());
    const auto non_empty = std::count_if(lists.begin(), lists.end(), [](const SearchMatches& l) { return !l.empty(); });
    // A single non-empty list keeps its own order even if that is unsorted; sorting starts with a
    // second one.
    if (non_empty > 1) std::stable_sort(want.begin(), want.end(), by_position);
    // The order of the pointers decides ties: equal matches from lists[0] come before those from
    // lists[1].
    EXPECT_EQ(detail::merge_regex_like({&lists[0], &lists[1], &lists[2]}), want) << "round " << round;
  }
}

TEST(FamilySearch, MatchesMappedBackToTheCallersText) {
  PreparedSearchLoad loaded = load(full_config());
  const std::string text = "a\u00A0b x\u2014GmbH";
  auto found = search_engine_families(loaded.core, text, nullptr);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  ASSERT_EQ(found->literal_matches.size(), 1u);
  // Pattern 1 is written with a plain space. It matches the no-break space because the normalized
  // text is searched, and its end of 3 there is mapped back to 4.
  EXPECT_EQ(found->literal_matches[0], (SearchMatch{kLiteralMatch, 1, 0, 4, 0}));
  ASSERT_EQ(found->regex_matches.size(), 1u);
  EXPECT_EQ(found->regex_matches[0].pattern, 2u);  // legal_forms slice start + 0
  // GmbH lies at 6 to 10 in the normalized text and at 9 to 13 in the caller's, so cutting the
  // caller's text shows that both ends were mapped.
  EXPECT_EQ(text.substr(found->regex_matches[0].start, found->regex_matches[0].end - found->regex_matches[0].start),
            "GmbH");
}

std::vector<SearchMatch> all_matches(const FamilySearchResult& r) {
  std::vector<SearchMatch> all = r.regex_matches;
  all.insert(all.end(), r.custom_regex_matches.begin(), r.custom_regex_matches.end());
  all.insert(all.end(), r.literal_matches.begin(), r.literal_matches.end());
  return all;
}

TEST(FamilySearch, ThreadedAndSequentialRunsAgree) {
  PreparedSearchLoad loaded = load(full_config());
  std::string large;
  while (large.size() < vk::search::kParallelTextBytes + 100) large += sample_text();
  const std::string small = sample_text() + sample_text();
  for (const std::string* text : std::vector<const std::string*>{&small, &large}) {
    for (const bool diagnostics : {false, true}) {
      vk::core::DiagnosticsCollector a{{}, true}, b{{}, true};
      // The last argument picks the sequential or the threaded run directly, so both are tried on
      // the short and on the long text instead of leaving the choice to the length.
      auto sequential = detail::search_engine_families_with(loaded.core, *text, diagnostics ? &a : nullptr, false);
      auto threaded = detail::search_engine_families_with(loaded.core, *text, diagnostics ? &b : nullptr, true);
      ASSERT_TRUE(sequential.has_value()) << sequential.error().message();
      ASSERT_TRUE(threaded.has_value()) << threaded.error().message();
      EXPECT_EQ(sequential->regex_matches, threaded->regex_matches);
      EXPECT_EQ(sequential->custom_regex_matches, threaded->custom_regex_matches);
      EXPECT_EQ(sequential->literal_matches, threaded->literal_matches);
      // Two empty lists would be equal as well, so each family must have found something for the
      // comparisons to mean anything.
      EXPECT_FALSE(sequential->regex_matches.empty());
      EXPECT_FALSE(sequential->custom_regex_matches.empty());
      EXPECT_FALSE(sequential->literal_matches.empty());
      auto public_run = search_engine_families(loaded.core, *text, nullptr);
      ASSERT_TRUE(public_run.has_value());
      EXPECT_EQ(all_matches(*public_run), all_matches(*sequential));
    }
  }
}

// The families that search one text share its case fold: texts with and
// without replaced characters (two texts searched, or one), with capitals
// that fold to the same byte length and one that folds shorter (each search
// then folds the text itself), short and long enough for the threaded run;
// the case-insensitive literal of the literal family and the trigger's both
// land on every spelling of their words in the caller's text.
TEST(FamilySearch, CaseFoldingSearchesOfSharedFoldsFindEverySpelling) {
  PreparedSearchLoad loaded = load(full_config());
  // The capital sharp s in the last two texts takes three bytes and its lower-case form two, so
  // positions in a folded copy are off by one from there on. The second and third text contain
  // characters that get replaced, the first and last do not.
  const std::vector<std::string> texts = {
      "beta DIRECTOR: Beta director: BETA ",
      "\u00C9T\u00C9\u00A0BETA director:\u2014beta \u00C4 Director: ",
      "\u1E9E BETA\u2014DIRECTOR: \u00C9 beta ",
      "\u1E9E BETA DIRECTOR: beta ",
  };
  // The spans of `word` in `text`, ASCII letters of either case.
  const auto spans_of = [](const std::string& text, std::string_view word) {
    // A plain scan as the reference, without a word-boundary test. The word must be given in lower
    // case, because just the text's byte is folded.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
      bool same = true;
      for (std::size_t k = 0; k < word.size() && same; ++k)
        same = std::tolower(static_cast<unsigned char>(text[i + k])) == word[k];
      if (same) out.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + word.size()));
    }
    return out;
  };
  const auto spans_with = [](const SearchMatches& matches, std::uint32_t pattern) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const SearchMatch& m : matches)
      if (m.pattern == pattern && m.kind == kLiteralMatch) out.emplace_back(m.start, m.end);
    // spans_of lists its spans in text order and the two lists are compared whole, so the order of
    // the matches must not matter here.
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const std::string& unit : texts) {
    std::string large;
    while (large.size() < vk::search::kParallelTextBytes + 100) large += unit;
    for (const std::string* text : std::vector<const std::string*>{&unit, &large}) {
      for (const bool threads : {false, true}) {
        auto found = detail::search_engine_families_with(loaded.core, *text, nullptr, threads);
        ASSERT_TRUE(found.has_value()) << found.error().message();
        EXPECT_EQ(spans_with(found->literal_matches, 2), spans_of(*text, "beta")) << unit << " threads " << threads;
        // The trigger is number 0 within its family and is reported as 4, the start of the
        // triggers slice.
        EXPECT_EQ(spans_with(found->regex_matches, 4), spans_of(*text, "director:")) << unit << " threads " << threads;
        // The facts handed on for later searches are the caller's text's,
        // also where the normalized text was searched beside it.
        ASSERT_NE(found->text_facts, nullptr);
        EXPECT_EQ(found->text_facts->size(), text->size());
        EXPECT_EQ(found->text_facts->ascii(), vk::unicode::is_ascii(*text));
      }
    }
  }
}

TEST(FamilySearch, MatchesLieOnCharacterBoundariesOfTheCallersText) {
  PreparedSearchLoad loaded = load(full_config());
  const std::string text = sample_text();
  auto found = search_engine_families(loaded.core, text, nullptr);
  ASSERT_TRUE(found.has_value());
  for (const SearchMatch& m : all_matches(*found)) {
    ASSERT_LE(m.start, m.end);
    ASSERT_LE(m.end, text.size());
    // Continuation bytes have the form 10xxxxxx, so the upper two bits tell whether an offset
    // falls inside a character. A match starting at the very end would read the string's
    // terminating null, which passes.
    EXPECT_NE(static_cast<unsigned char>(text[m.start]) & 0xC0, 0x80);
    if (m.end < text.size()) {
      EXPECT_NE(static_cast<unsigned char>(text[m.end]) & 0xC0, 0x80);
    }
  }
}

TEST(FamilySearch, EventCodesFollowThePath) {
  PreparedSearchLoad loaded = load(full_config());
  // One byte below the limit and exactly on it: the limit itself already belongs to the threaded
  // path.
  const std::string small(vk::search::kParallelTextBytes - 1, 'a');
  const std::string large(vk::search::kParallelTextBytes, 'a');
  const auto codes_of = [&](const std::string& text) {
    vk::core::DiagnosticsCollector sink;
    auto found = search_engine_families(loaded.core, text, &sink);
    EXPECT_TRUE(found.has_value());
    std::vector<EventCode> codes;
    for (const auto& e : sink.events) codes.push_back(e.code);
    return codes;
  };
  const auto small_codes = codes_of(small);
  EXPECT_EQ(small_codes.front(), EventCode::Normalize);
  EXPECT_EQ(small_codes.back(), EventCode::FindMatches);
  // Per-engine events under find codes, then the family's search event.
  EXPECT_NE(std::find(small_codes.begin(), small_codes.end(), EventCode::FindRegex), small_codes.end());
  EXPECT_LT(std::find(small_codes.begin(), small_codes.end(), EventCode::FindRegex) - small_codes.begin(),
            std::find(small_codes.begin(), small_codes.end(), EventCode::SearchRegex) - small_codes.begin());
  // In the threaded run the engine events carry their family's search code, so the find code does
  // not occur at all.
  const auto large_codes = codes_of(large);
  EXPECT_EQ(std::find(large_codes.begin(), large_codes.end(), EventCode::FindRegex), large_codes.end());
  // Threaded: each family's search event, then its engine events under the same code.
  const std::vector<EventCode> families = {EventCode::SearchRegex, EventCode::SearchLegalForm,
                                           EventCode::SearchTrigger, EventCode::SearchCustomRegex,
                                           EventCode::SearchLiteral};
  // Runs of equal codes shrink to one entry. A family whose events were scattered would show up
  // twice and fail the comparison, so each family's events must stay together and follow the fixed
  // family order.
  std::vector<EventCode> order;
  for (EventCode c : large_codes)
    if (std::find(families.begin(), families.end(), c) != families.end() && (order.empty() || order.back() != c))
      order.push_back(c);
  EXPECT_EQ(order, families);
}

TEST(FamilySearch, FamiliesWithoutPatternsReportZero) {
  PreparedSearchLoad loaded = load(R"({"literal_patterns":[{"kind":"literal","pattern":"aa"}]})");
  // Just long enough for the threaded path, so the report of the families without patterns is
  // checked there.
  const std::string text(vk::search::kParallelTextBytes, 'a');
  vk::core::DiagnosticsCollector sink;
  auto found = search_engine_families(loaded.core, text, &sink);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->literal_matches.size(), text.size() - 1);  // literal groups keep overlapping matches
  for (const auto& e : sink.events)
    if (e.code == EventCode::SearchRegex) {
      // A family without patterns still reports an event, but with exact zeros, the running time
      // included.
      EXPECT_EQ(e.count, 0u);
      EXPECT_EQ(e.elapsed_us, 0u);
    }
}

TEST(FamilySearch, DetailedSinkMarksSpanValidity) {
  PreparedSearchLoad loaded = load(R"({"literal_patterns":[{"kind":"literal","pattern":"b"}]})");
  vk::core::DiagnosticsCollector sink{{}, true};
  auto found = search_engine_families(loaded.core, "ab", &sink);
  ASSERT_TRUE(found.has_value());
  const auto match_event = std::find_if(sink.events.begin(), sink.events.end(), [](const auto& e) {
    return e.kind == vk::core::EventDetailKind::SearchMatch;
  });
  ASSERT_NE(match_event, sink.events.end());
  EXPECT_EQ(match_event->code, EventCode::SearchLiteral);
  EXPECT_EQ(match_event->span_valid, true);
  EXPECT_EQ(match_event->pattern, 0u);
  EXPECT_EQ(match_event->start, 1u);
}

}  // namespace
}  // namespace vk::prepared

namespace vk::prepared {
namespace {

TEST(FamilySearch, ShiftedPatternIndexMustFitInU32) {
  // Built by hand, since a slice start as large as the one below would not pass the range check of
  // a configuration.
  PreparedSearchCore core;
  auto groups = build_engine_groups({P::Literal{"aa"}, P::Literal{"bb"}}, CoreSearchOptions{});
  ASSERT_TRUE(groups.has_value());
  core.search_indexes.regex = std::move(*groups);
  // The largest 32-bit value. The family's pattern 0 still fits, as 0xFFFFFFFF + 0, while pattern
  // 1 would need 2 to the 32nd.
  core.slices.regex.start = 0xFFFFFFFFu;
  auto first = search_engine_families(core, "aa", nullptr);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->regex_matches[0].pattern, 0xFFFFFFFFu);
  // The sum is refused instead of wrapping around to 0, and the message gives the family's own
  // number, 1. The error appears once such a pattern matches: the search for aa with the same core
  // succeeded.
  auto second = search_engine_families(core, "bb", nullptr);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), "Search pattern index is not addressable: 1");
}

TEST(FamilySearch, LazyGroupsBecomeReadyAfterTheirFirstSearch) {
  PreparedSearchLoad loaded = load(R"({"regex_patterns":[
      {"kind":"regex","pattern":"acme [0-9]+","lazy":true,"prefilter_any":["acme"]}],
      "slices":{"regex":{"start":0,"end":1}},"regex_meta":[{"label":"x","score":1}]})");
  ASSERT_EQ(loaded.core.search_indexes.regex.size(), 1u);
  const EngineGroup& group = loaded.core.search_indexes.regex[0];
  EXPECT_FALSE(group.lazy_ready.is_set());
  // A text the prefilter rejects leaves the set uncompiled.
  auto skipped = search_engine_families(loaded.core, "nothing here", nullptr);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_FALSE(group.lazy_ready.is_set());
  // acme passes the prefilter, so this search has to compile the set before it can look for the
  // digits. The group is a reference into loaded, so the flag read below is that of the group just
  // searched.
  auto found = search_engine_families(loaded.core, "see acme 42", nullptr);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->regex_matches.size(), 1u);
  EXPECT_EQ(found->regex_matches[0].start, 4u);
  EXPECT_TRUE(group.lazy_ready.is_set());
}

TEST(FamilySearch, RegexLikeFamiliesMergeByStartEndPattern) {
  // Equal matches of the regex and triggers families keep the regex one first.
  PreparedSearchLoad loaded = load(std::string(R"({"regex_patterns":[{"kind":"literal","pattern":"Director"},
      {"kind":"literal-with-options","pattern":"director","case_insensitive":true}],
      "slices":{"regex":{"start":0,"end":1},"triggers":{"start":1,"end":2}},
      "regex_meta":[{"label":"x","score":1}],"trigger_data":{"rules":[)") + kTriggerRule + "]}}");
  // Both patterns cover 0 to 8, so start and end are equal and the pattern number decides: 0 for
  // the regex slice, and 1 + 0, slice start plus own number, for the trigger.
  auto found = search_engine_families(loaded.core, "Director", nullptr);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->regex_matches.size(), 2u);
  EXPECT_EQ(found->regex_matches[0].pattern, 0u);
  EXPECT_EQ(found->regex_matches[1].pattern, 1u);
  // The kind follows the pattern, a literal, and not the regex family it was configured in.
  EXPECT_EQ(found->regex_matches[0].kind, kLiteralMatch);
}

}  // namespace
}  // namespace vk::prepared

namespace vk::prepared {
namespace {

TEST(Preparation, SupportDataHoldsTheCompiledHotwords) {
  PreparedSearchLoad loaded = load(R"({"hotword_data":{"rules":[
      {"hotwords":["dr"],"target_labels":["person"],"score_adjustment":0.1,"proximity_before":5,"proximity_after":5},
      {"hotwords":["inc"],"target_labels":["organization"],"score_adjustment":0.1,"proximity_before":5,"proximity_after":5}]}})");
  const auto& part = loaded.core.support_data.hotword_data;
  ASSERT_NE(part.data, nullptr);
  ASSERT_TRUE(part.data->compiled.has_value());
  EXPECT_EQ(part.item_count, 2u);
  EXPECT_EQ(part.data->compiled->pattern_rule_indices, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(loaded.events.back().count, 2u);  // prepare.total: no patterns, no vocabulary, two rules
}

TEST(Preparation, RoleHeadsJoinTheSignatureLabels) {
  auto config = convert(std::string("{") + kLegalFormData + R"(,"signature_data":{"labels":["Director"],
      "person_value_labels":[],"party_role_name_evidence":"","form_field_labels":[],"signature_stamp_phrases":[],
      "image_stub_prefixes":[]}})");
  // Set on the struct after the conversion, so the joining tested here has to take place in
  // load_prepared_search_sections.
  config.legal_form_data->role_heads = {"CEO", "Director"};
  auto loaded = load_prepared_search_sections(std::move(config));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  ASSERT_NE(loaded->core.support_data.signature_data.data, nullptr);
  // The signature labels come first and the role heads after them, in lower case. Director occurs
  // in both lists and is kept once, at its first place.
  EXPECT_EQ(loaded->core.support_data.signature_data.data->labels, (std::vector<std::string>{"director", "ceo"}));
}

// The boundary pass's person-label words are grouped from the signature
// data's image-stub prefixes and contact field labels, as normalized, when
// the search is prepared; without signature data there are none.
TEST(Preparation, PersonLabelWordsAreGroupedFromTheSignatureData) {
  auto config = convert(std::string("{") + kLegalFormData + R"(,"signature_data":{"labels":[],
      "person_value_labels":[],"party_role_name_evidence":"","form_field_labels":[],"signature_stamp_phrases":[],
      "contact_field_labels":[" Tel "],"image_stub_prefixes":["[Image"]}})");
  auto loaded = load_prepared_search_sections(std::move(config));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  const auto& words = loaded->core.person_label_words;
  ASSERT_NE(words, nullptr);
  // Trimmed and lower-cased, the label is tel. The result is an end offset: three letters, a blank
  // and the colon give 5, and the blank after the colon is not included.
  EXPECT_EQ(words->match_at("TEL : Ann"), 5u);
  // The stub prefix needs no colon, so the match ends right after its six characters.
  EXPECT_EQ(words->match_at("[image Ann"), 6u);
  EXPECT_EQ(words->match_at("Ann"), std::nullopt);
  // An empty configuration can be prepared as well; the pointer then stays null and has to be
  // tested before use.
  EXPECT_EQ(load(R"({})").core.person_label_words, nullptr);
}

}  // namespace
}  // namespace vk::prepared

namespace vk::prepared {
namespace {

TEST(Preparation, DenyListDataMovesIntoTheCore) {
  // No literal_patterns are listed: the flag lets the two originals serve as patterns, so a slice
  // end of 2 is in range. The source custom-deny-list gets by without deny_list.filters, which a
  // source such as surname requires.
  PreparedSearchLoad loaded = load(R"({"literal_patterns_from_deny_list_data":true,
      "slices":{"deny_list":{"start":0,"end":2}},
      "deny_list_data":{"originals":["Jane Doe","Acme"],"label_table":["person","organization"],
                        "label_indices":[[0],[1]],"custom_labels":[[],["vip"]],
                        "sources":[["custom-deny-list"],["custom-deny-list"]]}})");
  ASSERT_TRUE(loaded.core.deny_list_data.has_value());
  const CoreDenyListData& d = *loaded.core.deny_list_data;
  EXPECT_EQ(d.originals, (std::vector<std::string>{"Jane Doe", "Acme"}));
  EXPECT_EQ(d.labels.entries(), 2u);
  EXPECT_EQ(d.custom_labels.table, (std::vector<std::string>{"vip"}));
  auto found = search_engine_families(loaded.core, "ask Jane Doe at ACME or Acme", nullptr);
  ASSERT_TRUE(found.has_value());
  // ACME is not found, because this entry is matched with its case. Jane Doe and the last Acme
  // remain.
  ASSERT_EQ(found->literal_matches.size(), 2u);
  EXPECT_EQ(found->literal_matches[0].pattern, 0u);
  EXPECT_EQ(found->literal_matches[1].pattern, 1u);
}

}  // namespace
}  // namespace vk::prepared
