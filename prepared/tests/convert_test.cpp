// Conversion of parsed configurations into the core form.
#include <vk/config.hpp>
#include <vk/prepared/core_config.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vk::prepared {
namespace {

using P = CoreSearchPattern;

// Takes the JSON text to a binding configuration that the tests convert, or first alter by hand.
// Text the parser refuses marks the test as failed and yields a default configuration, so a broken
// fixture shows up here with its JSON printed.
vk::config::BindingPreparedSearchConfig parse(std::string_view json) {
  auto parsed = vk::config::parse_prepared_search_config_json(json);
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this function
  // has to return one.
  EXPECT_TRUE(parsed.has_value()) << json;
  // The empty result must not be dereferenced, hence the default configuration; the test is
  // already marked failed by then.
  return parsed ? std::move(*parsed) : vk::config::BindingPreparedSearchConfig{};
}

// The display text of the conversion's error, or "" on success.
std::string conversion_error(std::string_view json) {
  // Success maps to an empty string, so a table case that unexpectedly converts fails by comparing
  // "" with its expected message.
  auto core = convert_binding_search_config(parse(json));
  return core ? std::string() : core.error().message();
}

// One row of the error table. The pointers refer to string literals, which live for the whole run,
// so copies of a row stay valid. The name becomes part of the test's name, so it must be unique in
// the table and hold only letters, digits and underscores.
struct ErrorCase {
  const char* name;
  const char* json;
  const char* message;
};

// Empty on purpose: it only gives TEST_P access to the row through GetParam.
class ConversionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ConversionErrors, ReportsTheSystemText) {
  // The whole text is compared, so a message that trimmed the blank in "literal " or changed the
  // case of "Regex" would fail.
  EXPECT_EQ(conversion_error(GetParam().json), GetParam().message);
}

// The first rows hold one failure each, several just past a limit: distance 256 where 255 still
// fits, or index 2 into a table of two strings. The later rows hold two failures with different
// values, so the message reveals which step ran first. Together they pin the order regex patterns,
// literal patterns, deny-list requirement, custom regex patterns, metadata, deny-list labels,
// deny-list sources. Moving a step in the conversion changes which error a caller sees.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionErrors,
    ::testing::Values(
        ErrorCase{"KindCaseMatters", R"({"regex_patterns":[{"kind":"Regex","pattern":"a"}]})",
                  "Unsupported search pattern kind: Regex"},
        ErrorCase{"KindBlankKept", R"({"literal_patterns":[{"kind":"literal ","pattern":"a"}]})",
                  "Unsupported search pattern kind: literal "},
        ErrorCase{"CustomRegexKind", R"({"custom_regex_patterns":[{"kind":"glob","pattern":"a"}]})",
                  "Unsupported search pattern kind: glob"},
        ErrorCase{"FuzzyDistance256", R"({"literal_patterns":[{"kind":"fuzzy","pattern":"abcdef","distance":256}]})",
                  "Fuzzy distance exceeds u8 range: 256"},
        ErrorCase{"DerivedLiteralsNeedDenyList", R"({"literal_patterns_from_deny_list_data":true})",
                  "Deny-list data is required when literal patterns are derived from it"},
        ErrorCase{"SourceDetailNone", R"({"regex_meta":[{"label":"x","score":1,"source_detail":"none"}]})",
                  "Unsupported source detail: none"},
        ErrorCase{"CustomMetaSourceDetail",
                  R"({"custom_regex_meta":[{"label":"x","score":1,"source_detail":"Custom-Regex"}]})",
                  "Unsupported source detail: Custom-Regex"},
        ErrorCase{"LabelIndexOutOfRange",
                  R"({"deny_list_data":{"originals":["a"],"label_table":["p","q"],"label_indices":[[0,2]]}})",
                  "Compact string index out of range in deny_list.label_indices: 2"},
        ErrorCase{"CustomLabelsUseTheLabelTable",
                  R"({"deny_list_data":{"originals":["a"],"label_table":["p"],"custom_label_indices":[[1]]}})",
                  "Compact string index out of range in deny_list.custom_label_indices: 1"},
        ErrorCase{"SourceIndexOutOfRange",
                  R"({"deny_list_data":{"originals":["a"],"source_table":[],"source_indices":[[0]]}})",
                  "Compact string index out of range in deny_list.source_indices: 0"},
        // The first failure in step order wins.
        ErrorCase{"RegexBeforeLiteral",
                  R"({"regex_patterns":[{"kind":"x","pattern":"a"}],"literal_patterns":[{"kind":"y","pattern":"a"}]})",
                  "Unsupported search pattern kind: x"},
        ErrorCase{"LiteralBeforeDenyListRequirement",
                  R"({"literal_patterns_from_deny_list_data":true,"literal_patterns":[{"kind":"y","pattern":"a"}]})",
                  "Unsupported search pattern kind: y"},
        ErrorCase{"DenyListRequirementBeforeCustomRegex",
                  R"({"literal_patterns_from_deny_list_data":true,"custom_regex_patterns":[{"kind":"z","pattern":"a"}]})",
                  "Deny-list data is required when literal patterns are derived from it"},
        ErrorCase{"CustomRegexBeforeMeta",
                  R"({"custom_regex_patterns":[{"kind":"z","pattern":"a"}],"regex_meta":[{"label":"x","score":1,"source_detail":"bad"}]})",
                  "Unsupported search pattern kind: z"},
        ErrorCase{"MetaBeforeDenyList",
                  R"({"regex_meta":[{"label":"x","score":1,"source_detail":"bad"}],"deny_list_data":{"originals":[],"label_indices":[[7]]}})",
                  "Unsupported source detail: bad"},
        ErrorCase{"LabelsBeforeSources",
                  R"({"deny_list_data":{"originals":[],"source_indices":[[3]],"label_indices":[[4]]}})",
                  "Compact string index out of range in deny_list.label_indices: 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each kind decides which optional fields count. A field that does not belong to the kind is
// dropped without an error, and a plain regex turns into the form with options only when a field
// that matters to it is given.
TEST(ConvertPatterns, EveryKindAndItsIgnoredFields) {
  auto core = convert_binding_search_config(parse(R"({
    "regex_patterns":[
      {"kind":"regex","pattern":"r1","case_insensitive":true,"distance":4},
      {"kind":"regex","pattern":"r2","lazy":false},
      {"kind":"regex","pattern":"r3","prefilter_any":["x"],"prepared_artifact_policy":"omit","prefilter_window_bytes":9}],
    "literal_patterns":[
      {"kind":"literal","pattern":"l1","whole_words":true},
      {"kind":"literal-with-options","pattern":"l2","case_insensitive":false},
      {"kind":"fuzzy","pattern":"f1","distance":255},
      {"kind":"fuzzy","pattern":"f2"}]})"));
  // Stops the test before core is dereferenced; the error text is evaluated only when the
  // assertion fails.
  ASSERT_TRUE(core.has_value()) << core.error().message();
  // Neither case_insensitive nor distance applies to a regex, so r1 stays in the plain form
  // despite carrying both.
  EXPECT_EQ(core->regex_patterns[0], P(P::Regex{"r1"}));
  // Giving lazy is enough to select the form with options, even with the value false.
  EXPECT_EQ(core->regex_patterns[1], P(P::RegexWithOptions{.pattern = "r2", .lazy = false}));
  P::RegexWithOptions r3{.pattern = "r3", .prefilter_any = {"x"}};
  r3.prefilter_window_bytes = 9;
  r3.prepared_artifact_policy = ArtifactPolicy::Omit;
  EXPECT_EQ(core->regex_patterns[2], P(r3));
  // The kind "literal" ignores whole_words; options for a literal need the kind
  // "literal-with-options".
  EXPECT_EQ(core->literal_patterns[0], P(P::Literal{"l1"}));
  // An explicit false stays apart from an absent value: case_insensitive is false here, while the
  // missing whole_words is nullopt.
  EXPECT_EQ(core->literal_patterns[1], P(P::LiteralWithOptions{"l2", false, std::nullopt}));
  // 255 is the largest distance accepted; the error table holds 256 as the first refused one.
  EXPECT_EQ(core->literal_patterns[2], P(P::Fuzzy{"f1", 255}));
  // A missing distance is passed on as missing and not filled in by the conversion.
  EXPECT_EQ(core->literal_patterns[3], P(P::Fuzzy{"f2", std::nullopt}));
}

// Only the literal options are given, so the other two option sets must come out as defaults,
// untouched by their neighbour.
TEST(ConvertOptions, DefaultsAndGivenValues) {
  auto core = convert_binding_search_config(parse(R"({"literal_options":{"fuzzy_whole_words":false,
      "literal_case_insensitive":true,"regex_artifact_policy":"omit"}})"));
  ASSERT_TRUE(core.has_value());
  const CoreSearchOptions defaults;
  EXPECT_EQ(core->regex_options, defaults);
  EXPECT_EQ(core->custom_regex_options, defaults);
  // The default values themselves are pinned too, since comparing with a default object would pass
  // whatever its defaults were.
  EXPECT_TRUE(defaults.fuzzy_whole_words);
  EXPECT_EQ(defaults.regex_artifact_policy, ArtifactPolicy::Include);
  // Starts from the defaults and changes just the three given fields, so the comparison also
  // proves that the fields left out of the JSON keep their defaults.
  CoreSearchOptions expected;
  expected.fuzzy_whole_words = false;
  expected.literal_case_insensitive = true;
  expected.regex_artifact_policy = ArtifactPolicy::Omit;
  EXPECT_EQ(core->literal_options, expected);
}

// The originals go in front of the configured literals, so a, b, c take positions 0 to 2 and x, y
// move to 3 and 4. The deny-list slice in the input already counts them.
TEST(ConvertLiterals, DenyListOriginalsComeFirst) {
  auto core = convert_binding_search_config(parse(R"({"literal_patterns_from_deny_list_data":true,
      "literal_patterns":[{"kind":"literal","pattern":"x"},{"kind":"literal","pattern":"y"}],
      "deny_list_data":{"originals":["a","b","c"]},"slices":{"deny_list":{"start":0,"end":3}}})"));
  ASSERT_TRUE(core.has_value());
  std::vector<std::string> texts;
  for (const auto& p : core->literal_patterns) texts.push_back(p.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "x", "y"}));
  // The end is exclusive: {0, 3} covers exactly the three originals, and the conversion leaves it
  // as given.
  EXPECT_EQ(core->slices.deny_list, (CorePatternSlice{0, 3}));
}

TEST(ConvertMeta, SourceDetailsAndDefaults) {
  auto core = convert_binding_search_config(parse(R"({"regex_meta":[
      {"label":"a","score":0.5},
      {"label":"b","score":1,"source_detail":"address-context","requires_validation":true,"validator_id":"iban",
       "validator_input":"digits-only","min_byte_length":4}]})"));
  ASSERT_TRUE(core.has_value());
  // An absent source detail is valid and stays empty, whereas the string "none" is refused, as the
  // error table shows.
  EXPECT_EQ(core->regex_meta[0].source_detail, std::nullopt);
  EXPECT_FALSE(core->regex_meta[0].requires_validation);
  EXPECT_EQ(core->regex_meta[1].source_detail, vk::core::SourceDetail::AddressContext);
  EXPECT_TRUE(core->regex_meta[1].requires_validation);
  EXPECT_EQ(core->regex_meta[1].validator_id, "iban");
  EXPECT_EQ(core->regex_meta[1].min_byte_length, 4u);
}

// Builds legal-form data with just these two lists set; the tests put it into an already parsed
// configuration.
vk::config::BindingLegalFormData legal_forms(std::vector<std::string> suffixes, std::vector<std::string> heads) {
  vk::config::BindingLegalFormData d;
  d.suffixes = std::move(suffixes);
  d.institutional_heads = std::move(heads);
  return d;
}

// Heads are upper-cased and added once each, at the end of the legal-form slice. "GmbH" becomes
// GMBH, which is already present, and the three spellings of university collapse into one, so six
// patterns become seven.
TEST(ConvertLegalForms, UpperCaseInstitutionalHeadsJoinTheSlice) {
  auto config = parse(R"({"regex_patterns":[{"kind":"regex","pattern":"a"},{"kind":"regex","pattern":"b"},
      {"kind":"literal","pattern":"GMBH"},{"kind":"literal","pattern":"Ltd"},
      {"kind":"regex","pattern":"t1"},{"kind":"regex","pattern":"t2"}],
      "slices":{"regex":{"start":0,"end":2},"legal_forms":{"start":2,"end":4},"triggers":{"start":4,"end":6}}})");
  config.legal_form_data = legal_forms({"GMBH", "Ltd"}, {"GmbH", "University", "UNIVERSITY", "university"});
  auto core = convert_binding_search_config(std::move(config));
  ASSERT_TRUE(core.has_value());
  // Fatal, because the next checks index up to position 5.
  ASSERT_EQ(core->regex_patterns.size(), 7u);
  // Position 4 was the exclusive end of the slice {2, 4}; the new literal lands there and pushes
  // t1 to position 5.
  EXPECT_EQ(core->regex_patterns[4], P(P::Literal{"UNIVERSITY"}));
  EXPECT_EQ(core->regex_patterns[5].text(), "t1");
  // The slice grows by the one added pattern, from {2, 4} to {2, 5}.
  EXPECT_EQ(core->slices.legal_forms, (CorePatternSlice{2, 5}));
  // A slice starting at the insertion point shifts whole, from {4, 6} to {5, 7}; otherwise
  // UNIVERSITY would count as a trigger. The regex slice ends before that point and keeps its
  // bounds.
  EXPECT_EQ(core->slices.triggers, (CorePatternSlice{5, 7}));
  EXPECT_EQ(core->slices.regex, (CorePatternSlice{0, 2}));
  // The suffix list grows in step with the slice, so suffix i still belongs to pattern 2 + i.
  EXPECT_EQ(core->legal_form_data->suffixes, (std::vector<std::string>{"GMBH", "Ltd", "UNIVERSITY"}));
}

// The slice claims two patterns where one exists. Patterns, slice and suffixes must then all stay
// as they were, since adding to just some of them would break their pairing.
TEST(ConvertLegalForms, NothingAddedWhenTheSliceDoesNotFit) {
  auto config = parse(R"({"regex_patterns":[{"kind":"literal","pattern":"AG"}],
      "slices":{"legal_forms":{"start":0,"end":2}}})");
  config.legal_form_data = legal_forms({"AG"}, {"University"});
  auto core = convert_binding_search_config(std::move(config));
  ASSERT_TRUE(core.has_value());
  EXPECT_EQ(core->regex_patterns.size(), 1u);
  // The oversized slice is passed through, neither clamped nor reported as an error.
  EXPECT_EQ(core->slices.legal_forms, (CorePatternSlice{0, 2}));
  EXPECT_EQ(core->legal_form_data->suffixes, (std::vector<std::string>{"AG"}));
}

// A detection-only suffix is missing from the list handed to the triggers but remains in the
// legal-form data. The repeated "AG" shows that neither list drops duplicates.
TEST(ConvertLegalForms, DetectionOnlySuffixesLeaveTheTriggerList) {
  // The rules may be empty, but trigger_data has to be present for there to be a converted trigger
  // section to inspect.
  auto config = parse(R"({"trigger_data":{"rules":[]}})");
  config.legal_form_data = legal_forms({"AG", "Inc.", "AG"}, {});
  config.legal_form_data->detection_only_suffixes = {"Inc."};
  config.legal_form_data->lowercase_bridge = {vk::config::BindingLowercaseBridgePolicy::Closed, {"of", "and"}};
  auto core = convert_binding_search_config(std::move(config));
  ASSERT_TRUE(core.has_value());
  EXPECT_EQ(core->trigger_data->legal_form_suffixes, (std::vector<std::string>{"AG", "AG"}));
  EXPECT_EQ(core->legal_form_data->suffixes, (std::vector<std::string>{"AG", "Inc.", "AG"}));
  // The words keep their given order; "of" before "and" would expose a sort.
  EXPECT_EQ(core->legal_form_data->lowercase_bridge_words, (std::vector<std::string>{"of", "and"}));
}

// A rule is relabelled when its label is organization and its trigger has the same key as a
// generic role. Both "  Managing   Director: " and the role reduce to "managing director". The
// second rule fails the label condition, the third the role condition.
TEST(ConvertTriggers, GenericRoleOrganizationsBecomePersonOrOrganization) {
  auto config = parse(R"({"trigger_data":{"rules":[
      {"trigger":"  Managing   Director: ","label":"organization","strategy":{"type":"to-end-of-line"},"validations":[],"include_trigger":false},
      {"trigger":"Managing Director","label":"person","strategy":{"type":"to-end-of-line"},"validations":[],"include_trigger":false},
      {"trigger":"Acme","label":"organization","strategy":{"type":"to-end-of-line"},"validations":[],"include_trigger":true}]}})");
  // The parsed JSON has no filters section, so it is created before its roles are set.
  config.false_positive_filters.emplace();
  config.false_positive_filters->generic_roles = {"Managing Director"};
  auto core = convert_binding_search_config(std::move(config));
  ASSERT_TRUE(core.has_value());
  const auto& rules = core->trigger_data->rules;
  EXPECT_EQ(rules[0].label, "person-or-organization");
  // The key serves for comparison only; the stored trigger keeps its blanks and colon.
  EXPECT_EQ(rules[0].trigger, "  Managing   Director: ");
  EXPECT_EQ(rules[1].label, "person");
  EXPECT_EQ(rules[2].label, "organization");
}

TEST(ConvertTriggers, RuleKey) {
  EXPECT_EQ(trigger_rule_key("  Managing   Director: "), "managing director");
  // A no-break space counts as a blank, and a run of several colons at the end goes as a whole.
  EXPECT_EQ(trigger_rule_key("A\u00A0B::"), "a b");
  // Only the colons after the last blank are removed, then that blank; the trimming does not start
  // over, so "a::" keeps its own colons.
  EXPECT_EQ(trigger_rule_key("a:: :"), "a::");
  EXPECT_EQ(trigger_rule_key(""), "");
}

// The arguments are nested string groups, index groups, a string table, the number of entries and
// the field name. The result takes one of three forms: Shared when the groups repeat, PerEntry
// when they differ, Empty when there are none.
TEST(ConvertDenyList, CompactForms) {
  auto shared = check_compact_string_indices({{"person"}, {"person"}, {"person"}}, {}, {"ignored"}, 3,
                                             "deny_list.label_indices");
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->form(), CompactStringGroups::Form::Shared);
  // The table is built from the nested groups, and the one passed in is not used.
  EXPECT_EQ(shared->table, (std::vector<std::string>{"person"}));
  // Three equal groups are stored once, as index 0 into the table, and each entry refers to that
  // group by id 0.
  EXPECT_EQ(shared->distinct_groups, (std::vector<std::vector<std::uint32_t>>{{0}}));
  EXPECT_EQ(shared->entry_group_ids, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(shared->entries(), 3u);

  auto per_entry = check_compact_string_indices({{"a"}, {"b"}}, {}, {}, 2, "deny_list.label_indices");
  ASSERT_TRUE(per_entry.has_value());
  EXPECT_EQ(per_entry->form(), CompactStringGroups::Form::PerEntry);
  EXPECT_EQ(per_entry->table, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(per_entry->groups, (std::vector<std::vector<std::uint32_t>>{{0}, {1}}));

  auto empty = check_compact_string_indices({}, {}, {"t"}, 4, "deny_list.label_indices");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->form(), CompactStringGroups::Form::Empty);
  // Without groups the count comes from the argument, so four entries exist although nothing is
  // stored for them.
  EXPECT_EQ(empty->entries(), 4u);
  EXPECT_TRUE(empty->table.empty());

  // Indices win over nested groups; the given table is kept.
  auto indexed = check_compact_string_indices({{"zzz"}}, {{1, 0}, {1, 0}}, {"p", "q"}, 2, "deny_list.label_indices");
  ASSERT_TRUE(indexed.has_value());
  EXPECT_EQ(indexed->form(), CompactStringGroups::Form::Shared);
  // "zzz" from the nested groups does not enter the table once indices are given.
  EXPECT_EQ(indexed->table, (std::vector<std::string>{"p", "q"}));
  // The order inside a group is kept as {1, 0} and not sorted.
  EXPECT_EQ(indexed->distinct_groups, (std::vector<std::vector<std::uint32_t>>{{1, 0}}));
}

// Lower-casing comes before the set removes duplicates: "The", "the", "A" end as "a" and "the".
// The phrases inside each signing-place guard are treated the same way.
TEST(ConvertFilters, WordListsBecomeLowerCasedSets) {
  auto core = convert_binding_search_config(parse(R"({"false_positive_filters":{
      "stopwords":["The","the","A"],"allow_list":[],"person_stopwords":[],"address_stopwords":[],
      "street_types":["STRASSE"],"first_names":[],"generic_roles":[],"sentence_starters":[],
      "trailing_address_word_exclusions":[],"defined_term_cues":[],"us_state_abbreviations":["NY","CA","NY"],
      "signing_place_guards":[{"prefix_phrases":["In","in"],"suffix_phrases":["ON"]}]}})"));
  ASSERT_TRUE(core.has_value()) << core.error().message();
  const auto& f = *core->false_positive_filters;
  EXPECT_EQ(f.stopwords, (OrderedStringSet{"a", "the"}));
  EXPECT_EQ(f.street_types, (OrderedStringSet{"strasse"}));
  // State abbreviations are the exception: sorted and freed of duplicates, but kept in upper case.
  EXPECT_EQ(f.us_state_abbreviations, (OrderedStringSet{"CA", "NY"}));
  ASSERT_EQ(f.signing_place_guards.size(), 1u);
  EXPECT_EQ(f.signing_place_guards[0].prefix_phrases, (OrderedStringSet{"in"}));
  EXPECT_EQ(f.signing_place_guards[0].suffix_phrases, (OrderedStringSet{"on"}));
}

// The mode sits beside the corpus data in the JSON and is carried into the converted corpus, so
// users of the corpus find both in one place.
TEST(ConvertSections, NameCorpusTakesItsMode) {
  auto core = convert_binding_search_config(
      parse(R"({"name_corpus_data":{"first_names":["Ann"]},"name_corpus_mode":"full","threshold":0.4})"));
  ASSERT_TRUE(core.has_value());
  ASSERT_TRUE(core->name_corpus_data.has_value());
  EXPECT_EQ(core->name_corpus_data->mode, vk::config::NameCorpusMode::Full);
  EXPECT_EQ(core->name_corpus_data->first_names, (std::vector<std::string>{"Ann"}));
  EXPECT_DOUBLE_EQ(core->threshold, 0.4);
}

}  // namespace
}  // namespace vk::prepared
