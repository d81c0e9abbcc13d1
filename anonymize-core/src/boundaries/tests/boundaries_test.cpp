#include <vk/core/boundaries.hpp>

#include "reference_boundaries.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vk::core {
namespace {

Finding make(std::string_view text, std::string label, std::uint32_t start, std::uint32_t end,
             FindingSource source = FindingSource::Regex, double score = 0.5,
             std::optional<SourceDetail> detail = std::nullopt) {
  Finding f;
  f.label = std::move(label);
  f.start = start;
  f.end = end;
  if (start <= end && end <= text.size()) f.text = std::string(text.substr(start, end - start));
  f.source = source;
  f.score = score;
  f.source_detail = detail;
  return f;
}

struct Span {
  std::string label;
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const Span&, const Span&) = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << s.label << "[" << s.start << "," << s.end << ")";
}

std::vector<Span> spans_of(const Findings& findings) {
  std::vector<Span> out;
  for (const auto& f : findings) out.push_back({f.label, f.start, f.end});
  return out;
}

Findings resolve(std::string_view text, Findings findings, std::vector<std::string> stubs = {},
                 std::vector<std::string> fields = {}) {
  WordBoundaryIndexSlot slot;
  auto result = resolve_entity_boundaries(std::move(findings), text, slot, stubs, fields);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  if (!result) return {};
  return *result;
}

// ---------------------------------------------------------------- phase 1

struct ExtendCase {
  const char* name;
  std::string text;
  Findings findings;
  std::vector<Span> expected;
};

class WordExtensionTest : public ::testing::TestWithParam<ExtendCase> {};

TEST_P(WordExtensionTest, GrowsToWholeWords) {
  const auto& c = GetParam();
  EXPECT_EQ(spans_of(resolve(c.text, c.findings)), c.expected);
}

const std::string kJohn = "Dear John Smith, hi";
const std::string kParen = "x (John) y.";
const std::string kSpaces = "Jo   Smith";
const std::string kTwo = "Ann Lee 2024-01-01";
const std::string kDotted = "Sam Lee.";
const std::string kBracket = "[Jo]hn";

INSTANTIATE_TEST_SUITE_P(
    Phase1, WordExtensionTest,
    ::testing::Values(
        ExtendCase{"partial_word_grows", kJohn, {make(kJohn, "person", 6, 13, FindingSource::DenyList)},
                   {{"person", 5, 15}}},
        ExtendCase{"end_in_white_space_reaches_next_word", kSpaces, {make(kSpaces, "person", 0, 3)},
                   {{"person", 0, 5}}},
        ExtendCase{"stops_before_dot", kDotted, {make(kDotted, "person", 0, 7)}, {{"person", 0, 7}}},
        ExtendCase{"start_after_paren_stays", kParen, {make(kParen, "person", 3, 5)}, {{"person", 3, 7}}},
        ExtendCase{"start_after_bracket_stays", kBracket, {make(kBracket, "person", 1, 2)}, {{"person", 1, 3}}},
        ExtendCase{"caller_keeps_span", kJohn, {make(kJohn, "person", 6, 13, FindingSource::Caller)},
                   {{"person", 6, 13}}},
        ExtendCase{"custom_keeps_span", kJohn,
                   {make(kJohn, "person", 6, 13, FindingSource::DenyList, 0.5, SourceDetail::CustomDenyList)},
                   {{"person", 6, 13}}},
        ExtendCase{"trigger_phone_keeps_span", kJohn, {make(kJohn, "phone number", 6, 13, FindingSource::Trigger)},
                   {{"phone number", 6, 13}}},
        ExtendCase{"grows_to_word_end", kTwo, {make(kTwo, "person", 0, 5), make(kTwo, "date", 8, 18)},
                   {{"person", 0, 7}, {"date", 8, 18}}},
        ExtendCase{"stops_at_other_label_start", "AnnLee",
                   {make("AnnLee", "person", 0, 2), make("AnnLee", "date", 3, 6, FindingSource::Caller)},
                   {{"person", 0, 3}, {"date", 3, 6}}},
        ExtendCase{"stops_at_other_label_end", "AnnLee",
                   {make("AnnLee", "org", 0, 3, FindingSource::Caller), make("AnnLee", "person", 4, 6)},
                   {{"org", 0, 3}, {"person", 3, 6}}},
        ExtendCase{"same_label_does_not_stop", "AnnLee",
                   {make("AnnLee", "person", 0, 3, FindingSource::Caller), make("AnnLee", "person", 4, 6)},
                   {{"person", 0, 6}}},
        ExtendCase{"collapsed_text_is_not_extended", kJohn,
                   [] {
                     auto f = make(kJohn, "person", 6, 13);
                     f.text = "other";
                     return Findings{f};
                   }(),
                   {{"person", 6, 13}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WordExtension, SpanErrorsEndThePass) {
  const std::string text = "h\u00e9llo";
  struct Bad {
    std::uint32_t start, end;
    CoreErrorKind kind;
  };
  for (const Bad& bad : {Bad{4, 2, CoreErrorKind::InvalidEntitySpan}, Bad{0, 99, CoreErrorKind::ByteOffsetOutOfBounds},
                         Bad{2, 4, CoreErrorKind::ByteOffsetNotCharBoundary}}) {
    Finding f = make(text, "person", 0, 1);
    f.start = bad.start;
    f.end = bad.end;
    WordBoundaryIndexSlot slot;
    auto result = resolve_entity_boundaries({f}, text, slot, {}, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), bad.kind);
  }
  // Protected findings are not checked by the word extension.
  Finding caller = make(text, "person", 0, 1, FindingSource::Caller);
  WordBoundaryIndexSlot slot;
  EXPECT_TRUE(resolve_entity_boundaries({caller}, text, slot, {}, {}).has_value());
}

TEST(WordExtension, EmptyListBuildsTheIndex) {
  WordBoundaryIndexSlot slot;
  auto result = resolve_entity_boundaries({}, "a b", slot, {}, {});
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(slot.built());
}

// ---------------------------------------------------------------- phase 2

struct LabelCase {
  const char* name;
  std::string text;
  std::uint32_t start, end;
  std::vector<Span> expected;
  std::string expected_text;
};

class PersonLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(PersonLabelTest, StripsFieldLabelsAndStubs) {
  const auto& c = GetParam();
  const auto out = resolve(c.text, {make(c.text, "person", c.start, c.end, FindingSource::Caller)},
                           {"[image"}, {"tel", "digitally signed by"});
  EXPECT_EQ(spans_of(out), c.expected);
  if (!out.empty()) {
    EXPECT_EQ(out[0].text, c.expected_text);
  }
}

// Caller findings are not touched by phase 2, so the cases use deny-list ones.
class PersonLabelUnprotectedTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(PersonLabelUnprotectedTest, StripsFieldLabelsAndStubs) {
  const auto& c = GetParam();
  const auto out = resolve(c.text, {make(c.text, "person", c.start, c.end, FindingSource::DenyList)},
                           {"[image"}, {"tel", "digitally signed by"});
  EXPECT_EQ(spans_of(out), c.expected);
  if (!out.empty()) {
    EXPECT_EQ(out[0].text, c.expected_text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Phase2, PersonLabelUnprotectedTest,
    ::testing::Values(
        LabelCase{"leading_field_label", "Tel: John Smith", 0, 15, {{"person", 5, 15}}, "John Smith"},
        LabelCase{"inner_field_label", "John Smith Tel: 555", 0, 19, {{"person", 0, 10}}, "John Smith"},
        LabelCase{"label_alone_dropped", "Tel:", 0, 4, {}, ""},
        LabelCase{"long_label", "Digitally signed by: Ann Lee", 0, 28, {{"person", 21, 28}}, "Ann Lee"},
        LabelCase{"label_then_dash", "Tel: - Ann Lee", 0, 14, {{"person", 7, 14}}, "Ann Lee"},
        LabelCase{"label_needs_colon", "Digitally signed by - Ann", 0, 25, {{"person", 0, 25}},
                  "Digitally signed by - Ann"},
        LabelCase{"stub_prefix", "[image: Ann Lee", 0, 15, {{"person", 8, 15}}, "Ann Lee"},
        LabelCase{"no_label_unchanged", "Ann Telford", 0, 11, {{"person", 0, 11}}, "Ann Telford"},
        LabelCase{"inner_label_needs_non_alnum_before", "AnnTel: x", 0, 9, {{"person", 0, 9}}, "AnnTel: x"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Phase2Protected, PersonLabelTest,
    ::testing::Values(LabelCase{"caller_unchanged", "Tel: John Smith", 0, 15, {{"person", 0, 15}},
                                "Tel: John Smith"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two person findings in each text, one over all of it and one from "Ann"
// on: what the person-label phase makes of them agrees with the slow twin,
// which tries every word at every position.
void expect_labels_agree_with_slow_twin(const std::vector<std::string>& stubs, const std::vector<std::string>& fields,
                                        const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const auto at = static_cast<std::uint32_t>(text.find("Ann"));
    const Findings findings = {make(text, "person", 0, static_cast<std::uint32_t>(text.size())),
                               make(text, "person", at, static_cast<std::uint32_t>(text.size()))};
    WordBoundaryIndexSlot slot;
    auto fast = resolve_entity_boundaries(findings, text, slot, stubs, fields);
    auto slow = reference::resolve_boundaries_slowly(findings, text, stubs, fields);
    ASSERT_TRUE(fast.has_value() && slow.has_value()) << text;
    EXPECT_EQ(*fast, *slow) << text;
  }
}

// Label words longer than eight bytes, with capitals, with non-ASCII
// characters inside or right after their first eight bytes, and texts that
// differ from a word only past its eighth byte: the stripped spans agree
// with the slow twin, which tries every word at every position.
TEST(PersonLabels, LongAndMixedLabelWordsAgreeWithTheSlowTwin) {
  const std::vector<std::string> stubs = {"[image:", "telephone", "telephonist"};
  const std::vector<std::string> fields = {"telephone number", "telephone", "telefonnummer", "stra\u00dfe nr",
                                           "strasse", "tel", "abcdefgh\u00e9", "abcdefgh"};
  const std::vector<std::string> texts = {
      "Telephone number: Ann Lee",  "TELEPHONE NUMBER : Ann Lee", "Telephone numbex: Ann Lee",
      "Telephonist Ann Lee",        "Telephone Ann Lee",          "Telefonnummer\uff1a Ann Lee",
      "Stra\u00dfe Nr: Ann Lee",   "STRASSE: Ann Lee",           "Strasse Nr: Ann Lee",
      "Ann Lee (Telephone: 12)",    "Ann Lee, Telefonnumme: 12",  "ABCDEFGH\u00c9: Ann Lee",
      "abcdefgh\u00e9x: Ann Lee",  "Abcdefghi: Ann Lee",         "Ann Lee Abcdefgh: 1",
      "Ann [image: Lee",            "tel: Ann",                   "Teleph: Ann",
  };
  expect_labels_agree_with_slow_twin(stubs, fields, texts);
}

// Word starts are turned away by their first two bytes when both are ASCII:
// one-byte words, words whose second byte is not ASCII, capitals, a last
// byte of the text, and characters outside ASCII whose lower case is ASCII
// (the Kelvin sign) must still find every word the slow twin finds.
TEST(PersonLabels, FirstTwoBytesScreenAgreesWithTheSlowTwin) {
  const std::vector<std::string> stubs = {"(", "[img"};
  const std::vector<std::string> fields = {"t\u00e9l", "k", "ort", "by", "\u00fcber"};
  const std::vector<std::string> texts = {
      "T\u00c9L: Ann Lee",   "Ann Lee T\u00e9l: 1", "Ann (Lee",          "Ann Lee (",
      "K: Ann Lee",           "\u212a: Ann Lee",     "Ann Lee \u212a : 1", "Ann Lee K",
      "ORT: Ann Lee",         "Ann Lee Ortsteil: 1", "By: Ann Lee",        "Ann Lee BY : 1",
      "\u00dcber: Ann Lee",  "Ann Lee \u00dcBER: 1", "[IMG Ann Lee",      "Ann [im Lee",
      "Ann Lee, b",           "Ann Lee K :",         "Ann Lee by\uff1a",
  };
  expect_labels_agree_with_slow_twin(stubs, fields, texts);
}

// Word starts are turned away by their first three bytes when all three are
// ASCII, unless a word of one or two bytes may match there: words of two
// bytes beside longer words of the same pair, words whose third byte is not
// ASCII, capitals in words (which never match), a text's third byte that is
// not ASCII, or a character whose lowercase is ASCII (the Kelvin sign), and
// texts that end after two bytes, must still find every word the slow twin
// finds.
TEST(PersonLabels, FirstThreeBytesScreenAgreesWithTheSlowTwin) {
  struct Case {
    std::vector<std::string> stubs;
    std::vector<std::string> fields;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {{"mr", "mrs"}, {"tel", "te"},
       {"Mrs Ann Lee", "MR Ann Lee", "Ann Mrx Lee", "Ann Lee mr", "Te: Ann Lee", "Ann Lee TEL: 1", "Ann Lee tex: 1",
        "Ann Lee Te", "Ann Lee tE : 1"}},
      {{"abé"}, {"Tel", "oré", "ok"},
       {"ABÉ Ann Lee", "Abéx Ann Lee", "Ann Lee abe", "Tel: Ann Lee", "Ann Lee tel: 1", "ORÉ: Ann Lee",
        "Ann Lee oré : 1", "OK: Ann Lee", "Ann Lee oK: 1", "Ann Lee ok:"}},
      {{"dr."}, {"kto", "k", "tek"},
       {"TE\u212a: Ann Lee", "Ann Lee te\u212a : 1", "Dr. Ann Lee", "DR.Ann Lee", "Ann Dr Lee", "KTO: Ann Lee", "Ann Lee KKO: 1", "Ann Lee KTO: 1",
        "Ann Lee kt: 1", "Ann Lee Kx: 1"}},
  };
  for (const Case& c : cases) expect_labels_agree_with_slow_twin(c.stubs, c.fields, c.texts);

  // Generated words and texts over a few characters, ASCII and not, so that
  // pairs and triples of words and texts meet in every combination.
  const std::vector<std::string> pieces = {"a", "b", "A", "B", "k", "K", "é", "É", ":", " ", "-"};
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t lo, std::size_t hi, std::size_t max_pieces) {
    std::string out;
    const std::size_t n = lo + random() % (hi - lo + 1);
    for (std::size_t i = 0; i < n; ++i) out += pieces[random() % max_pieces];
    return out;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> stubs, fields, texts;
    for (int i = 0; i < 3; ++i) stubs.push_back(pick(1, 3, 7));
    for (int i = 0; i < 3; ++i) fields.push_back(pick(1, 4, 7));
    for (int i = 0; i < 6; ++i) texts.push_back(pick(0, 4, pieces.size()) + "Ann " + pick(0, 5, pieces.size()));
    expect_labels_agree_with_slow_twin(stubs, fields, texts);
  }
}

// Words are grouped by their first character when a text first asks for it:
// a word that begins with an ill-formed byte reads as U+FFFD there and
// matches a U+FFFD written in the text, like the word that begins with
// U+FFFD itself; words of one first byte but other first characters stay
// apart.
TEST(PersonLabels, WordsGroupedOnDemandAgreeWithTheSlowTwin) {
  const std::vector<std::string> stubs = {"\xff" "ab", "\u00e9x"};
  const std::vector<std::string> fields = {"\ufffdcd", "\u00e8te", "\u00e9t\u00e9"};
  // Characters that share a word's first byte but begin no word, asked
  // again and again before and after the words that do: the groups that
  // hold no word are not kept, and must be found empty at every ask.
  const std::vector<std::string> texts = {"\ufffdab Ann Lee", "Ann Lee \ufffdcd: 1", "\u00c9x Ann Lee",
                                          "Ann Lee \u00c8te: 1", "Ann \u00e9t\u00e9: Lee", "\ufffd Ann Lee",
                                          "\u00e4 Ann \u00e4 \u00f6 Lee \u00e4 \u00e8te: \u00f6 \u00e8te: 1",
                                          "\u00e4 Ann \xff \u00e4 \xff" "ab Lee \u00e4 \ufffdcd \xff"};
  expect_labels_agree_with_slow_twin(stubs, fields, texts);
}

// Only the words whose second character is that of the text's lowercase
// mapping are tried, beside the words of one character, in list order: a
// first character that lowers to two (U+0130), a second one that lowers to
// ASCII (the Kelvin sign) or is not ASCII, words of one character of one or
// two bytes, a text that ends after its first character, and two words that
// (of one character and of two) both match with different ends, in either
// order.
TEST(PersonLabels, SecondCharacterScreenAgreesWithTheSlowTwin) {
  struct Case {
    std::vector<std::string> stubs;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {{"t", "te", "-", "--"},
       {"tel : x", "t", "tel", "tax", "t\u00e9", "\u00e9", "i\u0307d", "ok", "s\u00fc", "x", "x: y"}},
      {{"--", "-", "te", "t"},
       {"x: y", "x", "tel", "s\u00fc", "ok", "i\u0307d", "\u00e9", "t\u00e9", "tax", "t", "tel : x"}},
  };
  const std::vector<std::string> texts = {
      "Tel : x: Ann Lee", "TEL: Ann Lee",      "Tax: Ann Lee",         "T: Ann Lee",           "T Ann Lee",
      "Te Ann Lee",       "T\u00c9: Ann Lee",  "\u00c9: Ann Lee",      "\u0130D: Ann Lee",     "id: Ann Lee",
      "O\u212a: Ann Lee", "OK: Ann Lee",       "S\u00dc: Ann Lee",     "Su: Ann Lee",          "Ann Lee T",
      "Ann Lee, \u00c9",  "Ann Lee (Tax: 1)",  "Ann Lee \u0130d : 1",  "Ann Lee t\u00e9\uff1a", "-- Ann Lee",
      "X: y: Ann Lee",    "Ann Lee -- 1",
  };
  for (const Case& c : cases) expect_labels_agree_with_slow_twin(c.stubs, c.fields, texts);
}

// One grouping of the label words, made before any text is seen (as a
// prepared search makes it), answers several threads at once: every group is
// made up front and none is changed by an ask, so each thread's spans, by
// the whole pass and by the lone-finding test, are those of the slow twin.
TEST(PersonLabels, OneGroupingServesThreadsAtOnce) {
  const std::vector<std::string> stubs = {"[image", "(", "\xff" "ab"};
  const std::vector<std::string> fields = {"tel", "telefon", "t\u00e9l\u00e9phone", "\u00fcber", "k", "\ufffdcd",
                                           "stra\u00dfe"};
  const PersonLabelWords labels(stubs, fields);
  const std::vector<std::string> texts = {
      "Tel: Ann Lee",          "Ann Lee (Telefon: 1)",     "T\u00c9L\u00c9PHONE : Ann Lee", "\u00dcber: Ann Lee",
      "Ann Lee \u212a: 1",     "[Image Ann Lee",           "\ufffdab Ann Lee",               "Ann \ufffdcd: Lee",
      "Stra\u00dfe: Ann Lee", "Ann Lee, STRASSE: 1",      "\u00e4 Ann \u00f6 Lee",         "Ann Lee",
  };
  struct Expected {
    Findings resolved;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> lone;
  };
  std::vector<Expected> expected;
  for (const std::string& text : texts) {
    const Findings findings = {make(text, "person", 0, static_cast<std::uint32_t>(text.size()))};
    auto slow = reference::resolve_boundaries_slowly(findings, text, stubs, fields);
    ASSERT_TRUE(slow.has_value()) << text;
    // The finding covers the whole text, so no walk moves it: the lone-finding
    // test keeps it exactly when the pass leaves it whole.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> lone;
    if (spans_of(*slow) == spans_of(findings)) lone = std::pair{findings[0].start, findings[0].end};
    expected.push_back({std::move(*slow), lone});
  }
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        // Each thread takes the texts in its own order, so that the first
        // asks for each group come from different threads.
        for (std::size_t k = 0; k < texts.size(); ++k) {
          const std::size_t i = (k * (t + 1) + round) % texts.size();
          const std::string& text = texts[i];
          const Findings findings = {make(text, "person", 0, static_cast<std::uint32_t>(text.size()))};
          WordBoundaryIndexSlot slot;
          const WordBoundaryIndex& index = slot.get(text);
          auto resolved = resolve_entity_boundaries(findings, text, index, labels);
          if (!resolved || *resolved != expected[i].resolved) failures[t] = "pass differs on " + text;
          const LoneFindingTest lone(text, labels);
          const auto walks = std::pair{index.walk_start(0), static_cast<std::uint32_t>(text.size())};
          if (lone.span_after(findings[0], walks) != expected[i].lone) failures[t] = "lone test differs on " + text;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

TEST(PersonLabels, OtherLabelsUntouched) {
  const std::string text = "Tel: 555 1234";
  const auto out = resolve(text, {make(text, "phone", 0, 13)}, {}, {"tel"});
  EXPECT_EQ(spans_of(out), (std::vector<Span>{{"phone", 0, 13}}));
}

// ---------------------------------------------------------------- phase 3

struct ConflictCase {
  const char* name;
  std::string text;
  Findings findings;
  std::vector<Span> expected;
};

class LabelConflictTest : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(LabelConflictTest, SplitsPartialOverlaps) {
  const auto& c = GetParam();
  EXPECT_EQ(spans_of(resolve(c.text, c.findings)), c.expected);
}

const std::string kLine = "aaaa bbbb cccc dddd";  // words at 0, 5, 10, 15

INSTANTIATE_TEST_SUITE_P(
    Phase3, LabelConflictTest,
    ::testing::Values(
        ConflictCase{"caller_wins", kLine,
                     {make(kLine, "date", 0, 9), make(kLine, "person", 5, 14, FindingSource::Caller)},
                     {{"date", 0, 5}, {"person", 5, 14}}},
        ConflictCase{"higher_score_wins", kLine,
                     {make(kLine, "date", 0, 9, FindingSource::Regex, 0.9), make(kLine, "person", 5, 14)},
                     {{"date", 0, 9}, {"person", 9, 14}}},
        ConflictCase{"longer_wins_at_equal_score", kLine,
                     {make(kLine, "date", 0, 9), make(kLine, "person", 5, 19)},
                     {{"date", 0, 5}, {"person", 5, 19}}},
        ConflictCase{"earlier_wins_at_equal_length", kLine,
                     {make(kLine, "date", 0, 9), make(kLine, "person", 5, 14)},
                     {{"date", 0, 9}, {"person", 9, 14}}},
        ConflictCase{"same_label_not_split", kLine,
                     {make(kLine, "person", 0, 9), make(kLine, "person", 5, 14)},
                     {{"person", 0, 14}}},
        ConflictCase{"identical_spans_keep_higher_score", kLine,
                     {make(kLine, "person", 5, 9, FindingSource::Caller, 0.4),
                      make(kLine, "person", 5, 9, FindingSource::Caller, 0.8)},
                     {{"person", 5, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LabelConflicts, IdenticalSpansKeepTheHigherScore) {
  const auto out = resolve(kLine, {make(kLine, "person", 5, 9, FindingSource::Caller, 0.4),
                                   make(kLine, "person", 5, 9, FindingSource::Caller, 0.8)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].score, 0.8);
}

// A finding whose start an earlier conflict moved forward can meet a later
// finding that starts before its new start. Neither trim separates them, so
// that finding is skipped and the pass does not fail.
TEST(LabelConflicts, FindingBeforeAMovedStartIsSkipped) {
  // Every offset is a word boundary, so word extension changes nothing.
  const std::string text = "a a a a a a a a a a a a a a a a";
  for (FindingSource inner_source : {FindingSource::Caller, FindingSource::Regex}) {
    // A [0,10) caller wins against B [5,20): B starts at 10. C [6,9) lies
    // inside A, after B in start order and before B's moved start.
    Findings findings = {
        make(text, "a", 0, 10, FindingSource::Caller),
        make(text, "b", 5, 20, FindingSource::Regex, 0.5),
        make(text, "c", 6, 9, inner_source, 0.1),
    };
    const auto out = resolve(text, findings);
    EXPECT_EQ(spans_of(out), (std::vector<Span>{{"a", 0, 10}, {"c", 6, 9}, {"b", 10, 20}}));
  }
}

// ---------------------------------------------------------------- phase 4

struct MergeCase {
  const char* name;
  std::string text;
  Findings findings;
  std::vector<Span> expected;
};

class SameLabelMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SameLabelMergeTest, MergesNeighbours) {
  const auto& c = GetParam();
  EXPECT_EQ(spans_of(resolve(c.text, c.findings)), c.expected);
}

const std::string kOne = "John Smith";
const std::string kComma = "John, Smith";
const std::string kFour = "John    Smith";
const std::string kOrgs = "Acme Ltd, Beta Inc";
const std::string kCountries = "Peru Chile";

INSTANTIATE_TEST_SUITE_P(
    Phase4, SameLabelMergeTest,
    ::testing::Values(
        MergeCase{"one_space", kOne,
                  {make(kOne, "person", 0, 4, FindingSource::Caller), make(kOne, "person", 5, 10)},
                  {{"person", 0, 4}, {"person", 5, 10}}},
        MergeCase{"one_space_unprotected", kOne, {make(kOne, "person", 0, 4), make(kOne, "person", 5, 10)},
                  {{"person", 0, 10}}},
        MergeCase{"comma_space", kComma, {make(kComma, "person", 0, 4), make(kComma, "person", 6, 11)},
                  {{"person", 0, 11}}},
        MergeCase{"four_spaces_stay_apart", kFour, {make(kFour, "person", 0, 4), make(kFour, "person", 8, 13)},
                  {{"person", 0, 4}, {"person", 8, 13}}},
        MergeCase{"legal_form_comma_apart", kOrgs,
                  {make(kOrgs, "organization", 0, 8, FindingSource::LegalForm),
                   make(kOrgs, "organization", 10, 18, FindingSource::LegalForm)},
                  {{"organization", 0, 8}, {"organization", 10, 18}}},
        MergeCase{"countries_apart", kCountries,
                  {make(kCountries, "country", 0, 4), make(kCountries, "country", 5, 10)},
                  {{"country", 0, 4}, {"country", 5, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SameLabelMerge, TakesTheGreaterScoreAndRebuildsText) {
  const auto out = resolve(kOne, {make(kOne, "person", 0, 4, FindingSource::Regex, 0.3),
                                  make(kOne, "person", 5, 10, FindingSource::Regex, 0.7)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].score, 0.7);
  EXPECT_EQ(out[0].text, "John Smith");
}

TEST(SameLabelMerge, AnotherLabelReachingIntoTheGapPreventsTheMerge) {
  // The caller "org" keeps its span; it starts before the second person and
  // ends after the first person's end.
  const auto apart = resolve(kOne, {make(kOne, "person", 0, 4), make(kOne, "org", 4, 5, FindingSource::Caller),
                                    make(kOne, "person", 5, 10)});
  EXPECT_EQ(spans_of(apart), (std::vector<Span>{{"person", 0, 4}, {"org", 4, 5}, {"person", 5, 10}}));
  // One that ends at or before the first person's end does not prevent it.
  const auto merged = resolve(kOne, {make(kOne, "org", 0, 1, FindingSource::Caller), make(kOne, "person", 0, 4),
                                     make(kOne, "person", 5, 10)});
  EXPECT_EQ(spans_of(merged), (std::vector<Span>{{"person", 0, 10}, {"org", 0, 1}}));
}

// A long comma-separated list of names becomes one finding; its text is
// taken from its final span, not copied again at every merge.
TEST(SameLabelMerge, LongListBecomesOneFinding) {
  std::string text;
  Findings findings;
  for (int i = 0; i < 300000; ++i) {
    if (i > 0) text += ", ";
    const auto start = static_cast<std::uint32_t>(text.size());
    text += "Ann";
    findings.push_back(make(text, "person", start, start + 3));
  }
  const auto out = resolve(text, std::move(findings));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 0u);
  EXPECT_EQ(out[0].end, text.size());
  EXPECT_EQ(out[0].text, text);
}

// ---------------------------------------------------------------- phase 5

TEST(FinalOrder, SortsByStartLongestFirstAndDropsCoveredSameLabel) {
  const std::string text = "Ann Marie Lee and Bob";
  Findings findings = {
      make(text, "person", 18, 21, FindingSource::Caller),
      make(text, "person", 4, 9, FindingSource::Caller),  // inside the longer one
      make(text, "person", 0, 13),
      make(text, "org", 4, 9, FindingSource::Caller),
  };
  const auto out = resolve(text, findings);
  EXPECT_EQ(spans_of(out), (std::vector<Span>{{"person", 0, 13}, {"org", 4, 9}, {"person", 18, 21}}));
}

// ---------------------------------------------------------------- property

// Random findings over random texts: the pass never fails on valid spans,
// never yields a reversed, out-of-bounds or misaligned span, and agrees with
// its slow twin, which scans all findings instead of searching trees.
void check_random_findings(std::uint32_t seed, int rounds, const std::vector<std::string>& labels,
                           int max_count) {
  std::mt19937 rng(seed);
  const std::vector<std::string> pieces = {"John", " ", "Smith", ",", ".", "(", ")", "\n", "&", "é", "’", "'",
                                           "Tel:", "  ", "[", "]", "12", "-", ";", "\u00a0", "Ünal", "x"};
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    const int parts = rng() % 30;
    for (int i = 0; i < parts; ++i) text += pieces[rng() % pieces.size()];
    std::vector<std::uint32_t> cuts;
    for (std::uint32_t i = 0; i <= text.size(); ++i)
      if (is_char_boundary(text, i)) cuts.push_back(i);
    Findings findings;
    const int count = static_cast<int>(rng() % static_cast<std::uint32_t>(max_count));
    for (int i = 0; i < count; ++i) {
      std::uint32_t a = cuts[rng() % cuts.size()];
      std::uint32_t b = cuts[rng() % cuts.size()];
      if (a > b) std::swap(a, b);
      const auto source = static_cast<FindingSource>(rng() % kFindingSourceCount);
      std::optional<SourceDetail> detail;
      if (rng() % 6 == 0) detail = static_cast<SourceDetail>(rng() % 4);
      Finding f = make(text, labels[rng() % labels.size()], a, b, source, (rng() % 5) / 4.0, detail);
      if (rng() % 10 == 0) f.text += "x";  // a text that no longer mirrors its span
      findings.push_back(std::move(f));
    }
    // The second lists put several words behind one first character, one
    // behind a character whose lower case is not ASCII, and a stub that is
    // also a field label.
    const std::vector<std::string> stub_lists[] = {{"[image"}, {"[image", "(", "tel", "ü"}};
    const std::vector<std::string> field_lists[] = {{"tel"}, {"smith", "tel", "telx", "ünal", "12", "é"}};
    const std::size_t lists = round % 2;
    const auto& stubs = stub_lists[lists];
    const auto& fields = field_lists[lists];
    WordBoundaryIndexSlot slot;
    auto result = resolve_entity_boundaries(findings, text, slot, stubs, fields);
    ASSERT_TRUE(result.has_value()) << result.error().message() << " in round " << round;
    auto slow = reference::resolve_boundaries_slowly(findings, text, stubs, fields);
    ASSERT_TRUE(slow.has_value());
    ASSERT_EQ(*result, *slow) << "round " << round << " text '" << text << "'";
    for (std::size_t i = 0; i < result->size(); ++i) {
      const Finding& f = (*result)[i];
      ASSERT_TRUE(is_valid_span(text, f.start, f.end)) << round;
      if (i > 0) {
        ASSERT_LE((*result)[i - 1].start, f.start);
      }
    }
  }
}

TEST(BoundaryProperty, RandomFindingsStayValid) {
  check_random_findings(2024, 4000, {"person", "organization", "address", "country", "phone number", "date"}, 12);
}

// Crowded lists: findings that reach over dozens of later starts, after
// conflicts earlier in the list have already moved starts, answer the
// conflict searches from the search tree instead of a walk over neighbours.
TEST(BoundaryProperty, CrowdedListsAgreeWithTheSlowTwin) {
  check_random_findings(99, 600, {"person", "organization", "address", "date"}, 140);
}

// Labels past the first few dozen are told apart another way than the first
// ones; with forty labels on one list both ways must keep them apart.
TEST(BoundaryProperty, ManyDistinctLabelsStayApart) {
  std::vector<std::string> labels;
  for (int i = 0; i < 40; ++i) labels.push_back("label " + std::to_string(i));
  check_random_findings(7, 400, labels, 90);
}

// Each label's id is given once, when the pass begins, and follows its
// finding through every phase that moves, drops or reorders findings. In
// each case below a finding's id would land on a neighbour of another label
// if it stayed behind: a person whose label the person-label phase strips
// away, an empty span the conflict phase drops, a later start the word
// extension carries in front of an earlier one, findings merged away, and a
// finding covered by another of its label. Each result is also the slow
// twin's, which compares the label strings themselves.
struct IdCase {
  const char* name;
  std::string text;
  Findings findings;
  std::vector<Span> expected;
};

class LabelIdsTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(LabelIdsTest, FollowTheirFindings) {
  const IdCase& c = GetParam();
  const std::vector<std::string> stubs;
  const std::vector<std::string> fields = {"tel"};
  const Findings out = resolve(c.text, c.findings, stubs, fields);
  EXPECT_EQ(spans_of(out), c.expected);
  auto slow = reference::resolve_boundaries_slowly(c.findings, c.text, stubs, fields);
  ASSERT_TRUE(slow.has_value());
  EXPECT_EQ(out, *slow);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, LabelIdsTest,
    ::testing::Values(
        // The person over "Tel:" goes in the person-label phase; the two
        // dates after it must still merge, and the organisation stays apart.
        IdCase{"person_label_dropped",
               "Tel: 1 2 Acme",
               {make("Tel: 1 2 Acme", "person", 0, 4), make("Tel: 1 2 Acme", "date", 5, 6),
                make("Tel: 1 2 Acme", "date", 7, 8), make("Tel: 1 2 Acme", "organization", 9, 13)},
               {{"date", 5, 8}, {"organization", 9, 13}}},
        // The caller's empty date is dropped in the conflict phase; the
        // person after it must not inherit the date's id, so that it still
        // merges with the person before it, and the last date stays apart.
        IdCase{"empty_span_dropped",
               "ab cd ef",
               {make("ab cd ef", "person", 0, 2), make("ab cd ef", "date", 3, 3, FindingSource::Caller),
                make("ab cd ef", "person", 3, 5), make("ab cd ef", "date", 6, 8)},
               {{"person", 0, 5}, {"date", 6, 8}}},
        // The word extension carries the person to the start of its word,
        // in front of the caller date that overlaps its start; sorted again,
        // each keeps its own id: with the ids swapped, the person would
        // take the later date into one finding.
        IdCase{"extension_reorders",
               "Johnny Bo x",
               {make("Johnny Bo x", "date", 2, 4, FindingSource::Caller), make("Johnny Bo x", "person", 3, 4),
                make("Johnny Bo x", "date", 7, 9), make("Johnny Bo x", "country", 10, 11)},
               {{"person", 0, 6}, {"date", 2, 4}, {"date", 7, 9}, {"country", 10, 11}}},
        // Neighbours of one label merge; the ids after the merged ones
        // shift down the list with their findings.
        IdCase{"merge_shifts_later_ids",
               "aa bb cc dd ee",
               {make("aa bb cc dd ee", "person", 0, 2), make("aa bb cc dd ee", "person", 3, 5),
                make("aa bb cc dd ee", "date", 6, 8), make("aa bb cc dd ee", "person", 9, 11),
                make("aa bb cc dd ee", "date", 12, 14)},
               {{"person", 0, 5}, {"date", 6, 8}, {"person", 9, 11}, {"date", 12, 14}}},
        // A caller person inside a longer person is dropped in the final
        // order; the caller date on the same span stays.
        IdCase{"covered_same_label_dropped",
               "aaaa bbbb cc",
               {make("aaaa bbbb cc", "person", 0, 9), make("aaaa bbbb cc", "date", 5, 9, FindingSource::Caller),
                make("aaaa bbbb cc", "person", 5, 9, FindingSource::Caller)},
               {{"person", 0, 9}, {"date", 5, 9}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random findings handed over in start order, as overlap resolution leaves
// them, with many person labels to strip, caller findings that keep their
// spans while others walk in front of them, and several labels on one
// span: the phases reorder and drop findings between the ones that read
// the ids, and the result is the slow twin's.
TEST(BoundaryProperty, StartOrderedListsWithDropsAgreeWithTheSlowTwin) {
  std::mt19937 rng(4242);
  const std::vector<std::string> pieces = {"Tel:", " ", "Ann", "Bo", ",", "\n", "é", "  ", "-", "(", "12"};
  const std::vector<std::string> labels = {"person", "person", "date", "organization", "address"};
  const std::vector<std::string> stubs = {"("};
  const std::vector<std::string> fields = {"tel"};
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const int parts = 1 + static_cast<int>(rng() % 24);
    for (int i = 0; i < parts; ++i) text += pieces[rng() % pieces.size()];
    std::vector<std::uint32_t> cuts;
    for (std::uint32_t i = 0; i <= text.size(); ++i)
      if (is_char_boundary(text, i)) cuts.push_back(i);
    Findings findings;
    const int count = static_cast<int>(rng() % 20);
    for (int i = 0; i < count; ++i) {
      std::uint32_t a = cuts[rng() % cuts.size()];
      std::uint32_t b = cuts[rng() % cuts.size()];
      if (a > b) std::swap(a, b);
      const FindingSource source = rng() % 4 == 0 ? FindingSource::Caller : FindingSource::DenyList;
      findings.push_back(make(text, labels[rng() % labels.size()], a, b, source, (rng() % 3) / 2.0));
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& x, const Finding& y) { return x.start < y.start; });
    WordBoundaryIndexSlot slot;
    auto fast = resolve_entity_boundaries(findings, text, slot, stubs, fields);
    ASSERT_TRUE(fast.has_value()) << fast.error().message() << " in round " << round;
    auto slow = reference::resolve_boundaries_slowly(findings, text, stubs, fields);
    ASSERT_TRUE(slow.has_value());
    ASSERT_EQ(*fast, *slow) << "round " << round << " text '" << text << "'";
  }
}

}  // namespace
}  // namespace vk::core
