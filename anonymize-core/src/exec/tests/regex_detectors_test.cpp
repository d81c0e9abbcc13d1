/*
 * Follows regex detection from raw metadata to findings. Binding turns metadata rows into a table
 * for a half-open slice of pattern numbers, and detection then uses that table to turn search
 * matches into findings, so a table has to be bound first. A match belongs to the row at its
 * pattern number minus the slice start; its span is checked, and the row's validator and minimum
 * length decide whether it stays. The phone validators are also tested directly, and the last
 * tests reach the same detection through detector rows, which may read only the inputs they
 * declare.
 */
#include <vk/core/regex_detectors.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vk/identifiers/validators.hpp>
#include <vk/pipeline/detector_table.hpp>

namespace vk::core {
namespace {

// Leaves the validator, its input and the minimum length at their defaults, so a row built here
// keeps a match whatever its text, provided the span is good.
CoreRegexMatchMeta meta(std::string label, double score = 0.5) {
  CoreRegexMatchMeta m;
  m.label = std::move(label);
  m.score = score;
  return m;
}

// Leaving out the third argument keeps the validator input unset, which binds; an unsupported
// input name is an error instead.
CoreRegexMatchMeta with_validator(std::string label, std::string id, std::optional<std::string> input = {}) {
  CoreRegexMatchMeta m = meta(std::move(label));
  m.validator_id = std::move(id);
  m.validator_input = std::move(input);
  return m;
}

// Offsets are bytes and the end is exclusive: 5..17 covers the 12 bytes of "212 555 0100".
SearchMatch match(std::uint32_t pattern, std::uint32_t start, std::uint32_t end) {
  return SearchMatch{.kind = 1, .pattern = pattern, .start = start, .end = end};
}

TEST(BindRegexValidators, CountAndIndexChecks) {
  // The expected count is the slice width, 12 - 10 = 2, against the one entry given.
  auto short_list = bind_regex_validators({meta("a")}, 10, 12, "regex_meta");
  ASSERT_FALSE(short_list.has_value());
  EXPECT_EQ(short_list.error().message(), "Static data field 'regex_meta' has 1 item(s), expected 2");

  auto empty = bind_regex_validators({}, 5, 5, "custom_regex_meta");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->entries.empty());
  // Reversed bounds expect no entries.
  EXPECT_TRUE(bind_regex_validators({}, 9, 3, "regex_meta").has_value());

  // Equal bounds expect 0 entries and 2 are given. The second entry would stand for a pattern
  // number past the 32-bit range, but the wrong count must be reported before any such number is
  // worked out.
  auto overflow = bind_regex_validators({meta("a"), meta("b")}, 0xFFFFFFFFu, 0xFFFFFFFFu, "regex_meta");
  ASSERT_FALSE(overflow.has_value());  // count check first: the slice is empty
  EXPECT_EQ(overflow.error().kind(), CoreErrorKind::StaticDataFieldCount);
}

TEST(BindRegexValidators, ValidatorRules) {
  CoreRegexMatchMeta requires_validation = meta("x");
  requires_validation.requires_validation = true;
  CoreRegexMatchMeta input_without_id = meta("x");
  // "digits-only" is a supported input kind, so only the missing validator id can make this row
  // fail.
  input_without_id.validator_input = "digits-only";

  struct Case {
    const char* name;
    std::vector<CoreRegexMatchMeta> metas;
    std::string error;  // empty: binds
  };
  // Errors about missing validation name the pattern number, not the row index: with the slice
  // starting at 100, the bad row at index 1 is reported as 101 and the one at index 0 as 100.
  const std::vector<Case> cases = {
      {"requires validation, no id", {meta("a"), requires_validation},
       "Regex pattern 101 requires validation that is not available in core"},
      {"input without id", {input_without_id}, "Regex pattern 100 requires validation that is not available in core"},
      {"unknown id", {with_validator("x", "no.such.validator")},
       "Static data field 'regex_meta' is invalid: unsupported validator_id 'no.such.validator'"},
      {"bad input kind", {with_validator("x", "phone.nanp", "digits")},
       "Static data field 'regex_meta' is invalid: unsupported validator_input 'digits'"},
      {"nanp without registry", {with_validator("x", "phone.nanp")}, ""},
      {"international with input kind", {with_validator("x", "phone.international", "crypto-wallet-candidate")}, ""},
  };
  for (const Case& c : cases) {
    // The slice end is derived from the number of rows, so the count check passes and only the
    // validator rules decide the outcome.
    const auto count = static_cast<std::uint32_t>(c.metas.size());
    auto bound = bind_regex_validators(c.metas, 100, 100 + count, "regex_meta");
    if (c.error.empty()) {
      EXPECT_TRUE(bound.has_value()) << c.name;
    } else {
      ASSERT_FALSE(bound.has_value()) << c.name;
      EXPECT_EQ(bound.error().message(), c.error) << c.name;
    }
  }
}

TEST(BindRegexValidators, KeepsFieldsAndInputKinds) {
  CoreRegexMatchMeta m = with_validator("phone number", "phone.nanp", "digits-only");
  m.score = 0.75;
  m.min_byte_length = 4;
  m.source_detail = SourceDetail::CustomRegex;
  auto bound = bind_regex_validators({m, meta("plain")}, 3, 5, "custom_regex_meta");
  ASSERT_TRUE(bound.has_value());
  EXPECT_EQ(bound->slice_start, 3u);
  EXPECT_EQ(bound->slice_end, 5u);
  // The whole entry is compared, so a field dropped or changed while binding fails here, including
  // the input name turned into its enum value.
  EXPECT_EQ(bound->entries[0], (BoundRegexMeta{.label = "phone number",
                                               .validator_id = "phone.nanp",
                                               .input_kind = ValidatorInputKind::DigitsOnly,
                                               .min_byte_length = 4,
                                               .score = 0.75,
                                               .source_detail = SourceDetail::CustomRegex}));
  EXPECT_FALSE(bound->entries[1].validator_id.has_value());
}

TEST(BindRegexValidators, RegisteredIdentifierIdBinds) {
  const auto ids = vk::identifiers::sorted_validator_ids();
  // Which identifiers are registered depends on the build, so an empty list skips the test instead
  // of failing it.
  if (ids.empty()) GTEST_SKIP() << "no identifier specification registered";
  auto bound = bind_regex_validators({with_validator("id", std::string(ids.front()))}, 0, 1, "regex_meta");
  EXPECT_TRUE(bound.has_value());
}

TEST(DetectRegexMatches, ScoresSlicesValidatorsAndLengths) {
  CoreRegexMatchMeta phone = with_validator("phone number", "phone.nanp");
  phone.score = 0.8;
  CoreRegexMatchMeta code = meta("code", 0.4);
  // Five is chosen so that "ABCD" falls one byte short and "ABCDE" just reaches it; the minimum is
  // inclusive.
  code.min_byte_length = 5;
  code.source_detail = SourceDetail::CustomRegex;
  auto table = bind_regex_validators({phone, code}, 10, 12, "regex_meta");
  ASSERT_TRUE(table.has_value());

  // The match offsets below are byte positions in this string, so any edit to it means recounting
  // them.
  const std::string text = "call 212 555 0100 or 2125550100; codes ABCD ABCDE";
  const std::vector<SearchMatch> matches = {
      match(10, 5, 17),   // valid NANP with separators
      match(10, 21, 31),  // no separator: dropped by the validator
      match(11, 39, 43),  // 4 bytes: below the minimum
      match(11, 44, 49),  // exactly the minimum
      match(9, 0, 4),     // below the slice
      match(12, 0, 4),    // past the slice
  };
  // Matches for patterns 9 and 12 lie outside the slice 10..12 and are passed over without an
  // error, so one match list can hold matches that belong to other tables.
  auto found = detect_regex_matches(matches, text, *table);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 2u);
  // Label, score and source detail come from the bound row, the text from the matched span.
  EXPECT_EQ((*found)[0], (Finding{.label = "phone number", .text = "212 555 0100", .score = 0.8, .start = 5,
                                  .end = 17, .source_detail = std::nullopt, .source = FindingSource::Regex}));
  EXPECT_EQ((*found)[1].label, "code");
  EXPECT_EQ((*found)[1].text, "ABCDE");
  EXPECT_EQ((*found)[1].score, 0.4);
  EXPECT_EQ((*found)[1].source_detail, SourceDetail::CustomRegex);
}

// Candidates that repeat, under one row and under rows of different
// validators, and more distinct candidates than a run keeps answers for:
// each finds what it finds alone.
TEST(DetectRegexMatches, RepeatedCandidatesAnswerAsEachAlone) {
  // The two phone rows share a label but not a validator, so an answer remembered by text alone
  // would give one row the other's result. The third row has no validator and keeps every
  // candidate.
  auto table = bind_regex_validators({with_validator("phone number", "phone.nanp"),
                                      with_validator("phone number", "phone.international"), meta("any")},
                                     0, 3, "regex_meta");
  ASSERT_TRUE(table.has_value());
  std::string text;
  std::vector<SearchMatch> matches;
  // Appends the candidate at a fresh offset and matches it once under each of the three rows.
  // Equal texts therefore recur at different spans, and a reused answer must still yield a finding
  // with its own position.
  const auto add = [&](const std::string& candidate) {
    const auto start = static_cast<std::uint32_t>(text.size());
    text += candidate;
    const auto end = static_cast<std::uint32_t>(text.size());
    text += "; ";
    for (std::uint32_t row : {0u, 1u, 2u}) matches.push_back(match(row, start, end));
  };
  // The first number is listed again at the end, so it comes up twice in each of the three rounds.
  const std::vector<std::string> repeated = {"212 555 0100", "2125550100", "+1 212 555 0100", "+49 30 1234567",
                                             "+1 112 555 0100", "212 555 0100"};
  for (int round = 0; round < 3; ++round)
    for (const std::string& candidate : repeated) add(candidate);
  // Distinct numbers past the answers kept, valid and not in turn (an area
  // code from 2 up is valid, 1 is not), then the first ones again.
  for (int i = 0; i < 5000; ++i) add(std::to_string(1 + i % 2) + "12 555 " + std::to_string(1000 + i));
  // Repeats the first 50 numbers of the loop above once 5000 distinct ones have passed. For i = 0
  // that is "112 555 1000", for i = 1 "212 555 1001"; each therefore occurs twice in the text.
  for (int i = 0; i < 50; ++i) add(std::to_string(1 + i % 2) + "12 555 " + std::to_string(1000 + i));
  auto found = detect_regex_matches(matches, text, *table);
  ASSERT_TRUE(found.has_value());
  Findings alone;
  // The baseline: each match gets a call of its own, where no earlier match in the list can
  // influence the answer. Findings are appended in match order, so the comparison below checks the
  // order as well.
  for (const SearchMatch& m : matches) {
    auto one = detect_regex_matches(std::vector{m}, text, *table);
    ASSERT_TRUE(one.has_value());
    for (Finding& f : *one) alone.push_back(std::move(f));
  }
  EXPECT_EQ(*found, alone);
  // Counts by label and text, so for "phone number" the findings of both phone rows are added
  // together.
  const auto count = [&](std::string_view label, std::string_view text) {
    return std::count_if(found->begin(), found->end(), [&](const Finding& f) { return f.label == label && f.text == text; });
  };
  EXPECT_EQ(count("phone number", "212 555 0100"), 6);    // the NANP row, twice a round
  EXPECT_EQ(count("phone number", "2125550100"), 0);      // no separator, no plus sign
  EXPECT_EQ(count("phone number", "+49 30 1234567"), 3);  // the international row only
  EXPECT_EQ(count("phone number", "112 555 1000"), 0);
  EXPECT_EQ(count("phone number", "212 555 1001"), 2);    // the NANP row, the first time and again
  EXPECT_EQ(count("any", "112 555 1000"), 2);
}

TEST(DetectRegexMatches, BadSpanFailsTheDetection) {
  auto table = bind_regex_validators({meta("x")}, 0, 1, "regex_meta");
  ASSERT_TRUE(table.has_value());
  const std::string text = "\xC3\xA9t\xC3\xA9";
  // The text is 5 bytes, with boundaries at 0, 2, 3 and 5. The first match ends inside a character
  // and the second starts inside one, both at offset 1. The result is an error, not a list of the
  // good matches.
  auto inside = detect_regex_matches(std::vector{match(0, 0, 1), match(0, 1, 3)}, text, *table);
  ASSERT_FALSE(inside.has_value());
  EXPECT_EQ(inside.error().message(), "Byte offset is not a UTF-8 boundary: 1");
  auto past = detect_regex_matches(std::vector{match(0, 0, 9)}, text, *table);
  EXPECT_EQ(past.error().message(), "Byte offset is out of bounds: 9");
}

// The span is checked before the validator and the minimum length read the
// match: a bad span fails the detection even on a row that would drop it.
TEST(DetectRegexMatches, BadSpanFailsBeforeTheRowDropsTheMatch) {
  CoreRegexMatchMeta longer = meta("long");
  // Longer than the whole 15-byte text, so this row would drop any match with a good span.
  longer.min_byte_length = 50;
  auto table = bind_regex_validators({with_validator("phone number", "phone.nanp"), longer}, 0, 2, "regex_meta");
  ASSERT_TRUE(table.has_value());
  // The e-acute takes bytes 0 and 1 and the space byte 2, which puts the number at 3..15.
  const std::string text = "\xC3\xA9 212 555 0100";
  struct Case {
    SearchMatch bad;
    std::string message;
  };
  const std::vector<Case> cases = {
      {match(0, 1, 3), "Byte offset is not a UTF-8 boundary: 1"},
      {match(1, 0, 1), "Byte offset is not a UTF-8 boundary: 1"},
      {match(0, 3, 40), "Byte offset is out of bounds: 40"},
      {match(1, 40, 41), "Byte offset is out of bounds: 40"},
      {match(0, 5, 3), "Invalid entity span: 5..3"},
  };
  for (const Case& c : cases) {
    // A good match comes first, so the error must also discard a finding that was already
    // accepted.
    auto found = detect_regex_matches(std::vector{match(0, 3, 15), c.bad}, text, *table);
    ASSERT_FALSE(found.has_value()) << c.message;
    EXPECT_EQ(found.error().message(), c.message);
  }
  // The same rows on good spans: the validator and the length drop what they drop.
  auto found = detect_regex_matches(std::vector{match(0, 3, 15), match(0, 3, 13), match(1, 3, 15)}, text, *table);
  // Of the three matches only the first stays: 3..13 cuts the number to "212 555 01", too few
  // digits, and the last has 12 bytes where its row asks for 50.
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].text, "212 555 0100");
}

TEST(PhoneValidators, Nanp) {
  // The valid rows show ten digits, or eleven with a leading 1, and at least one separator.
  // Refused are a bare run of digits, an area code or exchange starting with 1, the exchange 911,
  // a missing digit, a slash as separator and a leading digit other than 1.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"212 555 0100", true},    {"1-800-555-0100", true},  {"+1 212 555 0100", true},
      {"2125550100", false},     {"(112) 555-0100", false}, {"(212) 911-0100", false},
      {"212 555 010", false},    {"212/555/0100", false},   {"212\t555.0100", true},
      {"2 212 555 0100", false}, {"(212) 155-0100", false},
  };
  for (const auto& [candidate, valid] : cases) EXPECT_EQ(validate_nanp_phone(candidate), valid) << candidate;
}

TEST(PhoneValidators, International) {
  // A number needs a plus sign or a leading 00, and its parentheses must be balanced and not
  // nested. After +1 an area code starting with 1 is refused, as in the NANP test. Digits that
  // read as a calendar date are refused too, but only if the date exists: 2024 02 29 is a leap day
  // and fails, while 2023 02 29 is no date and passes as a number.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"+44 20 7946 0958", true},
      {"0049 (30) 1234567", true},
      {"+1 (212) 555-0100", true},
      {"+1 (112) 555-0100", false},
      {"44 20 7946 0958", false},
      {"+44 (20 7946 0958", false},
      {"+44 ((20)) 7946 0958", false},
      {"+0 20 7946 0958", false},
      {"+2023-01-15", false},
      {"+49 1990 12 31", false},
      {"+44 2023 02 29", true},
      {"+44 2024 02 29", false},
      {"+1234567890123456", false},
      {"  +44 20 7946 0958\xE2\x80\x83", true},  // white space trimmed, U+2003 included
      {"", false},
      {"+", false},
  };
  for (const auto& [candidate, valid] : cases) {
    EXPECT_EQ(validate_international_phone(candidate), valid) << candidate;
  }
}

// The two detector rows, through their context.
struct RowFixture {
  std::string text = "id 212 555 0100";
  // Has to stay below `text`: members are initialised in declaration order, and the view is built
  // from the finished string.
  TextView view{text};
  SearchMatchLists matches;
  RegexMetaTable regex_table;
  // Left unbound and therefore empty, which the custom-regex gate test relies on.
  RegexMetaTable custom_table;
  DetectionData data;
  RowFixture() {
    regex_table = bind_regex_validators({with_validator("phone number", "phone.nanp")}, 0, 1, "regex_meta").value();
    // `data` points at tables inside this same object, so a copied fixture would still refer to
    // the tables of the first one.
    data.regex_meta = &regex_table;
    data.custom_regex_meta = &custom_table;
  }
};

TEST(RegexDetectorRows, GateAndRun) {
  RowFixture fx;
  // Rows are picked by position, so the test depends on the regex detector being first in the
  // table and the custom one second.
  const DetectorSpec& regex_row = kDetectorTable[0];
  const DetectorSpec& custom_row = kDetectorTable[1];
  {
    const DetectorContext ctx(fx.data, fx.matches, fx.view, regex_row);
    // value() also requires the gate to have succeeded: "no" is a normal answer, not an error.
    EXPECT_FALSE(gate_regex_detector(ctx).value());  // no matches
  }
  fx.matches.regex.push_back(match(0, 3, 15));
  // Both lists get the same match, so the custom row's refusal further down can only come from its
  // empty table.
  fx.matches.custom_regex.push_back(match(0, 3, 15));
  {
    const DetectorContext ctx(fx.data, fx.matches, fx.view, regex_row);
    EXPECT_TRUE(gate_regex_detector(ctx).value());
    const DependencyView deps(regex_row, {});
    auto out = run_regex_detector(ctx, deps, nullptr);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->findings.size(), 1u);
    EXPECT_EQ(out->findings[0].text, "212 555 0100");
  }
  {
    // The custom-regex table is empty: the gate answers no.
    const DetectorContext ctx(fx.data, fx.matches, fx.view, custom_row);
    EXPECT_FALSE(gate_custom_regex_detector(ctx).value());
  }
}

TEST(RegexDetectorRows, UndeclaredInputsNamedInOrder) {
  RowFixture fx;
  fx.matches.regex.push_back(match(0, 3, 15));
  constexpr InputId kMatchesOnly[] = {InputId::RegexMatches};
  constexpr InputId kMatchesAndText[] = {InputId::RegexMatches, InputId::FullText};
  // A copy of the row, so narrowing its inputs leaves the shared table as it is.
  DetectorSpec spec = kDetectorTable[0];
  spec.inputs = kMatchesOnly;
  const DependencyView deps(spec, {});
  {
    const DetectorContext ctx(fx.data, fx.matches, fx.view, spec);
    // With only the matches declared, the gate gets past them and stops at the metadata. The run
    // stops at the text instead, so it asks for the text before the metadata.
    EXPECT_EQ(gate_regex_detector(ctx).error().message(),
              "Static data field 'detector rule inputs' is invalid: detector Regex accessed undeclared input RegexMeta");
    EXPECT_EQ(run_regex_detector(ctx, deps, nullptr).error().text(),
              "detector Regex accessed undeclared input FullText");
  }
  // With the text declared as well, the run gets one step further and now names the metadata.
  spec.inputs = kMatchesAndText;
  {
    const DetectorContext ctx(fx.data, fx.matches, fx.view, spec);
    EXPECT_EQ(run_regex_detector(ctx, deps, nullptr).error().text(),
              "detector Regex accessed undeclared input RegexMeta");
  }
  // An empty match list answers no before the metadata is consulted.
  fx.matches.regex.clear();
  // The same declared inputs made the gate fail above while there was a match; with none it must
  // answer without an error.
  spec.inputs = kMatchesOnly;
  const DetectorContext ctx(fx.data, fx.matches, fx.view, spec);
  EXPECT_FALSE(gate_regex_detector(ctx).value());
}

}  // namespace
}  // namespace vk::core
