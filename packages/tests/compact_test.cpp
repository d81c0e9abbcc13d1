// The compact encoding: primitive forms and their failures, the described
// records, and the converted configuration's exact bytes and checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "compact.hpp"
#include "payloads.hpp"

namespace vk::packages {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vk::prepared::CoreSearchConfig;
using vk::prepared::CoreSearchPattern;

// Runs the callback on a fresh writer and returns the bytes by value, so the result does not
// depend on the writer's lifetime.
Bytes written(auto&& write) {
  CompactWriter w;
  write(w);
  return w.bytes();
}

// Each byte carries seven bits, lowest first, with the high bit set when another byte follows. 127
// fits in one byte; 128 needs 0x80 (low bits 0, more to come) and 0x01.
TEST(Compact, VarintsAreWrittenInTheShortestForm) {
  struct Case {
    std::uint64_t value;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written([&](CompactWriter& w) { w.u32(static_cast<std::uint32_t>(c.value)); }), c.bytes);
    CompactReader r(c.bytes);
    EXPECT_EQ(r.u32(), c.value);
    // The reader has to consume the exact encoding; leftover bytes would shift every field that
    // follows in a real payload.
    EXPECT_TRUE(r.at_end());
  }
  // Nine bytes of seven bits hold 63 bits, so the tenth byte carries just the top bit and can be
  // at most 1.
  Bytes max64(9, 0xFF);
  max64.push_back(0x01);
  EXPECT_EQ(written([](CompactWriter& w) { w.u64(~std::uint64_t{0}); }), max64);
  CompactReader r(max64);
  EXPECT_EQ(r.u64(), ~std::uint64_t{0});
}

TEST(Compact, VarintReadingFailures) {
  struct Case {
    Bytes bytes;
    bool wide;
    Decoded<std::uint64_t> expected;
  };
  // The tenth byte holds 2, which would be bit 64, one past what a u64 can hold. In the 32-bit
  // cases below the fifth byte has room for four bits: 0x10 would be bit 32, and 0x8F asks for a
  // sixth byte.
  Bytes too_wide(9, 0xFF);
  too_wide.push_back(0x02);
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x10}, false, compact_fail(CompactError::VarintOverflow)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x8F}, false, compact_fail(CompactError::VarintOverflow)},
      {too_wide, true, compact_fail(CompactError::VarintOverflow)},
      {{0x80, 0x00}, false, 0},  // longer than needed, accepted
      {{0x80}, false, compact_fail(CompactError::EndOfInput)},
      {{}, true, compact_fail(CompactError::EndOfInput)},
  };
  for (const Case& c : cases) {
    CompactReader r(c.bytes);
    // The narrow cases start from a placeholder and do not touch the reader here, so the u32 read
    // below still begins at the first byte. Its result is widened to let one table hold both
    // widths.
    Decoded<std::uint64_t> got = c.wide ? r.u64() : Decoded<std::uint64_t>(0);
    if (!c.wide) {
      auto narrow = r.u32();
      got = narrow ? Decoded<std::uint64_t>(*narrow) : compact_fail(narrow.error());
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Compact, ScalarFailuresCarryTheirKindsText) {
  const Bytes two{2};
  EXPECT_EQ(CompactReader(two).boolean(), compact_fail(CompactError::InvalidBool));
  EXPECT_EQ(CompactReader(two).option_tag(), compact_fail(CompactError::InvalidOptionTag));
  EXPECT_EQ(compact_error_text(CompactError::InvalidBool), "Found a bool that wasn't 0 or 1");
  EXPECT_EQ(compact_error_text(CompactError::EndOfInput), "Hit the end of buffer, expected more data");
  EXPECT_EQ(compact_error_text(CompactError::InvalidUtf8), "Tried to parse invalid utf-8");
  // The length says three bytes but only two follow.
  const Bytes short_string{3, 'a', 'b'};
  EXPECT_EQ(CompactReader(short_string).string(), compact_fail(CompactError::EndOfInput));
  // The length is right, but 0xC3 opens a two-byte sequence and 0x28 is not a continuation byte.
  const Bytes bad_utf8{2, 0xC3, 0x28};
  EXPECT_EQ(CompactReader(bad_utf8).string(), compact_fail(CompactError::InvalidUtf8));
  const Bytes f64_short{1, 2, 3};
  EXPECT_EQ(CompactReader(f64_short).f64(), compact_fail(CompactError::EndOfInput));
  // The argument is the number of variants, not the highest index: with 4, the indexes 0 to 3 pass
  // and 4 is refused.
  const Bytes one_past{4};
  EXPECT_EQ(CompactReader(one_past).enum_index(4), compact_fail(CompactError::InvalidValue));
}

// An empty string and an absent optional both encode as a single 0, so the bytes alone do not tell
// them apart; the reader must ask for the right type. A present empty string is the tag 1 followed
// by length 0.
TEST(Compact, EmptyValuesAndOptionals) {
  EXPECT_EQ(written([](CompactWriter& w) { w.string(""); }), Bytes{0});
  EXPECT_EQ(written([](CompactWriter& w) { write_compact(w, std::optional<std::string>{}); }), Bytes{0});
  EXPECT_EQ(written([](CompactWriter& w) { write_compact(w, std::optional<std::string>{""}); }), (Bytes{1, 0}));
}

TEST(Compact, AHugeListCountReservesNothingAndEndsTheInput) {
  CompactWriter w;
  // Claims 2^40 items while only four follow. A reader that reserved what the count asks for would
  // try a huge allocation; the capacity check below shows that the vector grew only with the items
  // really read.
  w.count(std::uint64_t{1} << 40);
  for (int i = 0; i < 4; ++i) w.string("x");
  std::vector<std::string> out;
  CompactReader r(w.bytes());
  EXPECT_EQ(read_compact(r, out), compact_fail(CompactError::EndOfInput));
  EXPECT_LE(out.capacity(), 4u);
}

TEST(Compact, MapsKeepTheLastValueAndWriteKeysInOrder) {
  // Inserted as b, a but written as a, b, because the map iterates in key order; equal maps
  // therefore give equal bytes.
  std::map<std::string, std::vector<std::string>> m{{"b", {"1"}}, {"a", {"2"}}};
  const Bytes b = written([&](CompactWriter& w) { write_compact(w, m); });
  EXPECT_EQ(b, (Bytes{2, 1, 'a', 1, 1, '2', 1, 'b', 1, 1, '1'}));
  // The key "de" appears twice, with "x" and then "y". Reading accepts this and the later value
  // replaces the earlier, so a count of 2 ends as one entry.
  const Bytes twice{2, 2, 'd', 'e', 1, 1, 'x', 2, 'd', 'e', 1, 1, 'y'};
  CompactReader r(twice);
  std::map<std::string, std::vector<std::string>> read;
  ASSERT_TRUE(read_compact(r, read));
  EXPECT_EQ(read, (std::map<std::string, std::vector<std::string>>{{"de", {"y"}}}));
}

TEST(Compact, TaggedUnionsAreAnIndexThenTheVariantsFields) {
  using namespace vk::config;
  BindingTriggerRule rule{"IBAN:", "iban", trigger_strategy::MatchPattern{"[A-Z]+", std::nullopt},
                          {trigger_validation::MinLength{5}, trigger_validation::ValidId{"iban"}}, true};
  const Bytes b = written([&](CompactWriter& w) { write_compact(w, rule); });
  // Two strings, then strategy index 5 with its pattern and a 0 for the absent optional, then two
  // validations (index 1 with value 5, index 6 with "iban") and the final bool.
  const Bytes expected{5, 'I', 'B', 'A', 'N', ':', 4, 'i', 'b', 'a', 'n', 5, 6, '[', 'A', '-', 'Z', ']', '+', 0,
                       2, 1, 5, 6, 4, 'i', 'b', 'a', 'n', 1};
  EXPECT_EQ(b, expected);
  CompactReader r(b);
  BindingTriggerRule back;
  ASSERT_TRUE(read_compact(r, back));
  EXPECT_EQ(back, rule);
  Bytes bad = b;
  // Offset 11 follows the two strings, 1 + 5 and 1 + 4 bytes long. The limit belongs to each
  // union: 6 is refused here although it is a valid validation index further on.
  bad[11] = 6;  // strategy index past the last variant
  CompactReader rb(bad);
  EXPECT_EQ(read_compact(rb, back), compact_fail(CompactError::InvalidValue));
}

// ---------------------------------------------------------------- core configuration

Bytes encoded(const CoreSearchConfig& c) {
  return written([&](CompactWriter& w) { write_core_search_config(w, c); });
}

// Decodes and, when whole is set, also checks that no bytes are left over. It uses EXPECT because
// the ASSERT macros return without a value and cannot be used in a function that returns one.
Decoded<CoreSearchConfig> decoded(const Bytes& b, bool whole = true) {
  CompactReader r(b);
  auto c = decode_core_search_config(r);
  if (c && whole) {
    EXPECT_TRUE(r.at_end());
  }
  return c;
}

TEST(CoreConfig, AnEmptyConfigurationTakes72Bytes) {
  CoreSearchConfig c;
  c.regex_options.fuzzy_whole_words = false;
  c.custom_regex_options.fuzzy_whole_words = false;
  c.literal_options.fuzzy_whole_words = false;
  const Bytes b = encoded(c);
  // Pins the size of the layout: a field that is added, dropped or widened changes this count, and
  // also the fixed offsets used by the tests below.
  EXPECT_EQ(b.size(), 72u);
  EXPECT_EQ(decoded(b), c);
}

TEST(CoreConfig, PlainLiteralListsAreLeftOut) {
  CoreSearchConfig c;
  // A list holding nothing but plain literals is not written, so it reads back empty. One literal
  // with options is enough to keep the entire list, plain entries included, as the second half
  // shows.
  c.literal_patterns = {CoreSearchPattern::Literal{"a"}, CoreSearchPattern::Literal{"b"}};
  CoreSearchConfig read = *decoded(encoded(c));
  EXPECT_TRUE(read.literal_patterns.empty());
  c.literal_patterns.push_back(CoreSearchPattern::LiteralWithOptions{"c", true, std::nullopt});
  read = *decoded(encoded(c));
  EXPECT_EQ(read.literal_patterns, c.literal_patterns);
}

TEST(CoreConfig, EveryPatternKindRoundTrips) {
  CoreSearchConfig c;
  c.regex_patterns = {
      CoreSearchPattern::Regex{"a+"},
      CoreSearchPattern::RegexWithOptions{"b", true, {"x", "y"}, false, "z", 4096, vk::prepared::ArtifactPolicy::Omit},
      CoreSearchPattern::RegexWithOptions{"c"},
  };
  c.custom_regex_patterns = {CoreSearchPattern::Fuzzy{"Muller", 2}, CoreSearchPattern::Fuzzy{"x"}};
  // NaN is not equal to itself, so comparing whole configurations would fail even after a perfect
  // round trip; the fields are compared one by one instead.
  c.threshold = std::nan("");
  c.slices.hotwords = {7, 900};  // slices are judged when the search is built
  const auto read = decoded(encoded(c));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->regex_patterns, c.regex_patterns);
  EXPECT_EQ(read->custom_regex_patterns, c.custom_regex_patterns);
  EXPECT_TRUE(std::isnan(read->threshold));
  EXPECT_EQ(read->slices.hotwords, c.slices.hotwords);
}

TEST(CoreConfig, VariantIndexesAreChecked) {
  CoreSearchConfig c;
  c.regex_patterns = {CoreSearchPattern::Regex{"a"}};
  Bytes b = encoded(c);
  // Byte 0 is the list count and byte 1 the pattern kind, 2 for Regex. The assertion makes sure
  // the byte changed next really is the kind.
  ASSERT_EQ(b[1], 2);
  b[1] = 5;  // pattern kind
  EXPECT_EQ(decoded(b), compact_fail(CompactError::InvalidValue));

  // Options start after the three pattern lists; the policy is their fifth value.
  Bytes opts = encoded(CoreSearchConfig{});
  // Three empty lists take one count byte each, and the four values before the policy one byte
  // each, which puts it at offset 7.
  opts[3 + 4] = 2;
  EXPECT_EQ(decoded(opts), compact_fail(CompactError::InvalidValue));
  Bytes longer = encoded(CoreSearchConfig{});
  // Spells the policy's 0 as the two bytes 0x80 0x00. The longer form is accepted for an index
  // too, so the result equals the default configuration.
  longer[3 + 4] = 0x80;
  longer.insert(longer.begin() + 3 + 5, 0x00);
  EXPECT_EQ(decoded(longer), CoreSearchConfig{});
}

TEST(CoreConfig, PrefilterWindowsWiderThan32BitsAreRefused) {
  // The window is written as a u64; the prepared search holds 32 bits, and
  // cutting a wider value would change what the prefilter admits.
  CoreSearchConfig c;
  // The window is the largest 32-bit value, which must still be accepted.
  c.regex_patterns = {CoreSearchPattern::RegexWithOptions{"b", false, {}, std::nullopt, std::nullopt, 0xFFFFFFFFu}};
  Bytes b = encoded(c);
  EXPECT_EQ(decoded(b)->regex_patterns, c.regex_patterns);
  // count 1, kind 3, "b", lazy, prefilter_any, two absent options, then the window.
  const Bytes window_at_max{1, 3, 1, 'b', 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  ASSERT_TRUE(std::equal(window_at_max.begin(), window_at_max.end(), b.begin()));
  // The window's varint fills bytes 9 to 13, and its last byte goes from 0x0F to 0x1F, which adds
  // bit 32. The number is still a valid u64, so the error is InvalidValue and not VarintOverflow.
  b[13] = 0x1F;  // 2^33 - 1
  EXPECT_EQ(decoded(b), compact_fail(CompactError::InvalidValue));
}

TEST(CoreConfig, DenyListTextsBecomeFlagBitsets) {
  CoreSearchConfig c;
  auto& d = c.deny_list_data.emplace();
  // Nine entries make the bitsets spill into a second byte. Only entries 0 and 8 contain letters
  // or digits, which sets the lowest bit of each byte.
  d.originals = {"Acme", "--", "--", "--", "--", "--", "--", "--", "x9"};
  d.labels.entry_count = 9;
  d.custom_labels.entry_count = 9;
  d.sources.entry_count = 9;
  const auto read = decoded(encoded(c));
  ASSERT_TRUE(read);
  const auto& rd = *read->deny_list_data;
  // The texts themselves are not kept: a loaded configuration has only the count and the two flag
  // sets.
  EXPECT_TRUE(rd.originals.empty());
  EXPECT_EQ(rd.pattern_meta.count, 9u);
  EXPECT_EQ(rd.pattern_meta.has_alphanumeric, (Bytes{0x01, 0x01}));
  EXPECT_EQ(rd.pattern_meta.short_upper_acronym, (Bytes{0x00, 0x00}));
  // Encoding a loaded configuration again keeps its flags.
  EXPECT_EQ(decoded(encoded(*read)), read);
}

// Deny-list data whose three tables hold no entries, then `tail` for the
// pattern_meta and the rest.
Bytes deny_list_config(const Bytes& labels, const Bytes& pattern_meta) {
  Bytes b = encoded(CoreSearchConfig{});
  // The deny-list tag follows 3 + 24 + 18 + 2 + 1 + 8 + 1 bytes.
  const std::size_t at = 57;
  // Guards the hard-coded offset: an absent deny list is a 0 here. If the layout before it moves,
  // this and the offsets 58 and 59 used further down must follow.
  EXPECT_EQ(b[at], 0);
  Bytes section{1};
  section.insert(section.end(), labels.begin(), labels.end());
  section.insert(section.end(), {1, 0, 0});  // custom labels: empty form 1
  section.push_back(0);                      // originals
  section.insert(section.end(), pattern_meta.begin(), pattern_meta.end());
  section.insert(section.end(), {1, 0, 0});  // sources
  section.push_back(0);                      // no filters
  // The old tag goes first because section brings its own, the leading 1; the rest of the default
  // configuration then follows the inserted data.
  b.erase(b.begin() + at);
  b.insert(b.begin() + at, section.begin(), section.end());
  return b;
}

TEST(CoreConfig, StringGroupTablesAreRegroupedAndChecked) {
  // A count of 0 and two empty bitsets, so these cases turn on the labels table alone.
  const Bytes no_meta{0, 0, 0};
  struct Case {
    const char* name;
    Bytes labels;
    bool ok;
  };
  // Form 0 is just an entry count. Form 1 lists the strings and then one group of string indexes
  // per entry. Form 2 lists strings, then groups, then one group reference per entry. Group
  // indexes in form 2 matter only once an entry refers to the group: index 9 with a single string
  // passes when there are no references, while index 1 fails when entry 0 uses it.
  const Case cases[] = {
      {"form 0 of no entries", {0, 0}, true},
      {"form 0 of five entries", {0, 5}, true},
      {"form 1 regrouped", {1, 2, 1, 'a', 1, 'b', 3, 1, 0, 1, 0, 1, 1}, true},
      {"form 1 index out of range", {1, 1, 1, 'a', 1, 1, 1}, false},
      {"form 2 reference out of range", {2, 1, 1, 'a', 2, 1, 0, 1, 0, 1, 2}, false},
      {"form 2 groups without references", {2, 1, 1, 'a', 1, 1, 9, 0}, true},
      {"form 2 index out of range", {2, 1, 1, 'a', 1, 1, 1, 1, 0}, false},
      {"form index 3", {3}, false},
  };
  for (const Case& c : cases) {
    auto read = decoded(deny_list_config(c.labels, no_meta));
    EXPECT_EQ(read.has_value(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(read.error(), CompactError::InvalidValue) << c.name;
    }
  }
  // Three entries with the groups {0}, {0}, {1} share two distinct ones, so the table is stored as
  // those two plus the ids 0, 0, 1.
  auto regrouped = decoded(deny_list_config({1, 2, 1, 'a', 1, 'b', 3, 1, 0, 1, 0, 1, 1}, no_meta));
  const auto& g = regrouped->deny_list_data->labels;
  EXPECT_EQ(g.distinct_groups, (std::vector<std::vector<std::uint32_t>>{{0}, {1}}));
  EXPECT_EQ(g.entry_group_ids, (std::vector<std::uint32_t>{0, 0, 1}));
  // Here no group repeats, and the table stays in the per-entry form.
  auto per_entry = decoded(deny_list_config({1, 2, 1, 'a', 1, 'b', 2, 1, 0, 1, 1}, no_meta));
  EXPECT_EQ(per_entry->deny_list_data->labels.groups, (std::vector<std::vector<std::uint32_t>>{{0}, {1}}));
}

TEST(CoreConfig, LiteralFlagBitsetsAreChecked) {
  // A valid table without entries, so a refusal can only come from the bitsets.
  const Bytes empty_table{0, 0};
  struct Case {
    Bytes meta;
    bool ok;
  };
  // Each case is a count and two length-prefixed bitsets. Nine entries need exactly two bytes, and
  // in the second only bit 0 belongs to an entry, so 0x02 is refused in either set. One byte is
  // too short for nine entries but exact for eight, where all bits may be set.
  const Case cases[] = {
      {{9, 2, 0xFF, 0x01, 2, 0x00, 0x01}, true},
      {{9, 2, 0xFF, 0x02, 2, 0x00, 0x01}, false},
      {{9, 2, 0xFF, 0x01, 2, 0x00, 0x02}, false},
      {{9, 1, 0xFF, 1, 0xFF}, false},
      {{8, 1, 0xFF, 1, 0xFF}, true},
      {{0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    auto read = decoded(deny_list_config(empty_table, c.meta));
    EXPECT_EQ(read.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(read.error(), CompactError::InvalidValue);
    }
  }
}

TEST(CoreConfig, SetsAreReadInOrderOnce) {
  CoreSearchConfig c;
  c.false_positive_filters.emplace();
  Bytes b = encoded(c);
  // The filters' tag follows the deny-list tag at 57; the stopwords set is first.
  ASSERT_EQ(b[58], 1);
  ASSERT_EQ(b[59], 0);
  // Replaces the empty set's count with three items out of order, B, A, B, which the writer side
  // is bypassed to produce. Reading sorts them and drops the repeat.
  b.erase(b.begin() + 59);
  const Bytes items{3, 1, 'B', 1, 'A', 1, 'B'};
  b.insert(b.begin() + 59, items.begin(), items.end());
  auto read = decoded(b);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->false_positive_filters->stopwords, (std::vector<std::string>{"A", "B"}));
}

TEST(CoreConfig, SectionsRoundTrip) {
  using namespace vk::config;
  // Fills the optional sections with at least one value each, so that the round trip and the cuts
  // below also run through their nested fields.
  CoreSearchConfig c;
  c.trigger_data.emplace().rules.push_back(
      BindingTriggerRule{"Name:", "person", trigger_strategy::ToNextComma{{"and"}, 40}, {}, false});
  c.trigger_data->legal_form_suffixes = {"GmbH"};
  auto& l = c.legal_form_data.emplace();
  l.suffixes = {"AG"};
  l.institutional_heads = {"Bank"};
  l.lowercase_bridge_words = std::vector<std::string>{"de"};
  auto& n = c.name_corpus_data.emplace();
  n.mode = NameCorpusMode::Full;
  n.surnames = {"Doe"};
  c.date_data.emplace().month_names_by_language = {{"de", {"Mai"}}, {"fr", {"mai"}}};
  c.monetary_data.emplace().currencies.codes = {"EUR"};
  c.country_data.emplace().variants = {BindingCountryVariantKind::Alpha2};
  c.gazetteer_data.emplace().is_fuzzy = {true, false};
  c.regex_meta = {{"iban", 0.9, vk::core::SourceDetail::AddressContext, true, "iban", std::nullopt, 4}};
  EXPECT_EQ(decoded(encoded(c)), c);

  Bytes b = encoded(c);
  // Cut anywhere, the configuration fails with EndOfInput.
  for (std::size_t cut = 0; cut < b.size(); ++cut) {
    // The cuts run from no bytes to all but the last. The strict error matters: a shortened input
    // must not be mistaken for a shorter valid configuration or reported as a bad value.
    Bytes part(b.begin(), b.begin() + cut);
    EXPECT_EQ(decoded(part), compact_fail(CompactError::EndOfInput)) << cut;
  }
}

}  // namespace
}  // namespace vk::packages
