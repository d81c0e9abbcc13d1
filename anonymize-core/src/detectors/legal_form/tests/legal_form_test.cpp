#include <vk/core/legal_form.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <set>
#include <string>

#include <vk/core/support_data.hpp>
#include <vk/core/text_view.hpp>

#include <gtest/gtest.h>

#include "legal_form_fixture.hpp"

namespace vk::core {
namespace {

using testing::build_sample;
using testing::sample_legal_form_section;
using testing::suffix_matches;

std::vector<std::string> organisations(std::string_view text, const LegalFormData& data) {
  auto found = detect_legal_forms(suffix_matches(text, data), 0, static_cast<std::uint32_t>(data.suffixes.size()),
                                  text, data);
  EXPECT_TRUE(found.has_value());
  std::vector<std::string> out;
  if (!found) return out;
  for (const Finding& f : *found) {
    EXPECT_EQ(f.label, "organization");
    EXPECT_EQ(f.score, 0.95);
    EXPECT_EQ(f.source, FindingSource::LegalForm);
    EXPECT_FALSE(f.source_detail.has_value());
    EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
    out.push_back(f.text);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(LegalFormDetector, NamesFoundAroundTheirSuffix) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  struct Case {
    std::string_view text;
    Names expected;
  };
  const Case cases[] = {
      {"We acquired Acme Holdings Ltd yesterday.", {"Acme Holdings Ltd"}},
      {"We hired Acme Holdings Ltd.", {"We hired Acme Holdings Ltd."}},  // open bridge, no listed verb
      {"the Ltd was closed", {}},
      {"XLtd and Ltdx", {}},
      {"A.Ltd", {}},
      {"Alpha Ltd and Beta Ltd", {"Alpha Ltd", "Beta Ltd"}},
      {"Müller & Söhne GmbH", {"Müller & Söhne GmbH"}},
      {"Acme Corp. Widgets Ltd", {"Acme Corp.", "Widgets Ltd"}},
      {"J. Smith Ltd", {"J. Smith Ltd"}},
      {"Bank of the West Ltd", {"Bank of the West Ltd"}},
      {"Schedule A Ltd", {}},
      {"The University of Leeds is old.", {"University of Leeds"}},
      {"Acme&apos;s Widgets Ltd", {"Acme&apos;s Widgets Ltd"}},
      {"Acme Widgets II", {}},
      {"he appointed Director Acme Ltd", {"Acme Ltd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(organisations(c.text, data), c.expected) << c.text;
  }
}

// A full stop ends a sentence before any White_Space character, not only
// the space; the first word that can start the name after it is read as
// whole characters, so a capital that is not ASCII opens it.
TEST(LegalFormDetector, SentenceBreaksBeforeEveryBlankAndNameStartsOnWholeCharacters) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  const std::pair<std::string_view, Names> cases[] = {
      {"Acme Corp. Widgets Ltd", {"Acme Corp.", "Widgets Ltd"}},
      {"Acme Corp.\tWidgets Ltd", {"Acme Corp.", "Widgets Ltd"}},
      {"Acme Corp.\u00a0Widgets Ltd", {"Acme Corp.", "Widgets Ltd"}},
      {"Acme Corp.\u202fWidgets Ltd", {"Acme Corp.", "Widgets Ltd"}},
      {"Acme Corp. \u00c9mile Widgets Ltd", {"Acme Corp.", "\u00c9mile Widgets Ltd"}},
      {"Acme Corp. \u00e9mile \u00c9mile Widgets Ltd", {"Acme Corp.", "\u00c9mile Widgets Ltd"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text, data), expected) << text;
}

// A name that ends in an institutional head is cut at the longest head it
// ends with, among many suffixes that end in the same bytes as the name.
TEST(LegalFormDetector, LongestInstitutionalHeadAmongSuffixesWithTheSameEnding) {
  CoreLegalFormData section = sample_legal_form_section();
  for (const char* suffix : {"City University", "Open City University", "ty", "y", "Faculty", "sity", "Universit\u00e9"})
    section.suffixes.push_back(suffix);
  section.institutional_heads = {"university", "city university", "faculty", "universit\u00e9"};
  section.institutional_complement_heads = {"university", "city university"};
  const LegalFormData data = build_sample(std::move(section));
  const std::pair<std::string_view, Names> cases[] = {
      {"We acquired Leeds City University Ltd yesterday.", {"Leeds City University Ltd"}},
      {"The Leeds City University is old.", {"The Leeds City University"}},
      {"The Open City University is old.", {"The Open City University"}},
      {"The Leeds Faculty is old.", {"The Leeds Faculty"}},
      {"The Leeds University is old.", {"The Leeds University"}},
      {"The Leeds Universit\u00e9 is old.", {"The Leeds Universit\u00e9"}},
      {"Acme y Ltd and Acme ty", {"Acme y Ltd", "Acme ty"}},
      {"We met State City University yesterday.", {"City University"}},
      {"State City University", {"State City University"}},
      {"The State Open City University is old.", {"The State Open City University"}},
      {"He joined State City University, Leeds.", {"City University"}},
      {"Leeds City University, Ltd", {"Leeds City University, Ltd"}},
      {"We acquired Leeds City University, Acme Ltd yesterday.", {"Leeds City University", "Acme Ltd"}},
      {"Leeds University; Acme Ltd", {"Leeds University", "Acme Ltd"}},
      {"State City University; Acme Ltd", {"State City University", "Acme Ltd"}},
      {"The Leeds Faculty, Acme Ltd.", {"The Leeds Faculty", "Acme Ltd."}},
      {"Open City University, Acme GmbH", {"Acme GmbH"}},
      {"Acme City University, State Ltd", {"Acme City University", "State Ltd"}},
      {"We met Leeds City University and Acme Ltd yesterday.", {"We met Leeds City University and Acme Ltd"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text, data), expected) << text;
}

// Leading clause text is cut in the lowercase form and the cut brought back
// to the text: ASCII text and text whose lowercase form is longer (U+0130
// lowers to three bytes) before, inside and after the clause phrase.
TEST(LegalFormDetector, LeadingClauseCutLandsOnTheName) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  const std::pair<std::string_view, Names> cases[] = {
      {"Made By And Between Acme Holdings Ltd", {"Acme Holdings Ltd"}},
      {"Made \u0130\u0130 By And Between Acme Holdings Ltd", {"Acme Holdings Ltd"}},
      {"Made By And Between \u0130nci Holdings Ltd", {"\u0130nci Holdings Ltd"}},
      {"Made By \u0130 Between Acme Holdings Ltd", {"Made By \u0130 Between Acme Holdings Ltd"}},
      {"Sold For 12, \u0130nci Acme Holdings Beta Ltd", {"\u0130nci Acme Holdings Beta Ltd"}},
      {"Made \u0130 For 12, Acme Holdings Beta Ltd", {"Acme Holdings Beta Ltd"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text, data), expected) << text;
}

// The index of the clause lists is usable only when no entry overlaps
// itself; empty entries are left out, each entry is filed under its first
// byte, and a direct prefix keeps whether it is comma-gated.
TEST(LegalFormLeadingClauses, IndexIsUsableWhenNoEntryOverlapsItself) {
  const struct {
    std::vector<std::string> phrases;
    std::vector<std::string> prefixes;
    bool usable;
  } cases[] = {
      {{}, {}, true},
      {{"by and between", "je s", "ist mit", "is with"}, {"s", "mit", "between", "among", "amongst"}, true},
      {{"", "by"}, {""}, true},
      {{"na na"}, {"between"}, false},
      {{"by"}, {"abab"}, false},
      {{"aa"}, {}, false},
      {{"abcab"}, {}, false},
      {{"abcba"}, {}, false},
  };
  for (const auto& c : cases) {
    CoreLegalFormData section = sample_legal_form_section();
    section.leading_clause_phrases = c.phrases;
    section.leading_clause_direct_prefixes = c.prefixes;
    section.comma_gated_direct_prefixes = {"mit"};
    const LegalFormData data = build_sample(std::move(section));
    const LeadingClauseIndex& index = data.leading_clause_index;
    EXPECT_EQ(index.usable, c.usable) << ::testing::PrintToString(c.phrases) << ::testing::PrintToString(c.prefixes);
    std::size_t non_empty = 0;
    for (const auto* list : {&c.phrases, &c.prefixes})
      for (const std::string& entry : *list) non_empty += entry.empty() ? 0 : 1;
    ASSERT_EQ(index.entries.size(), non_empty);
    EXPECT_EQ(index.from[0], 0u);
    EXPECT_EQ(index.from[256], non_empty);
    for (std::size_t b = 0; b < 256; ++b) {
      for (std::uint32_t i = index.from[b]; i < index.from[b + 1]; ++i) {
        const LeadingClauseIndex::Entry& entry = index.entries[i];
        EXPECT_EQ(static_cast<unsigned char>(entry.text[0]), b) << entry.text;
        EXPECT_EQ(entry.comma_gated, entry.direct_prefix && entry.text == "mit") << entry.text;
      }
    }
  }
}

// The one-pass search of the clause lists gives the cut of the search entry
// by entry (its slow twin) on generated pieces: words of the phrases and
// prefixes in either case, glued or apart, with capitals, digits, commas,
// blanks past ASCII, a character whose lowercase form is longer and
// ill-formed bytes, in pieces shorter and longer than the inline buffer of
// the lowercase form. With a self-overlapping entry the index is not used,
// and the cut is the twin's.
TEST(LegalFormLeadingClauses, OnePassCutAgreesWithSearchingEachEntry) {
  CoreLegalFormData section = sample_legal_form_section();
  section.leading_clause_phrases = {"je s", "ist mit", "by and among", "by and between", "is between", "is with"};
  section.leading_clause_direct_prefixes = {"mezi", "s", "mit", "zwischen", "by", "among", "amongst", "between"};
  section.comma_gated_direct_prefixes = {"mit", "s"};
  section.sentence_verb_indicators = {"is", "signed", "made"};
  const LegalFormData data = build_sample(section);
  ASSERT_TRUE(data.leading_clause_index.usable);
  section.leading_clause_phrases.push_back("na na");
  const LegalFormData overlapping = build_sample(std::move(section));
  ASSERT_FALSE(overlapping.leading_clause_index.usable);
  const std::vector<std::string> words = {
      "by", "By", "BY", "and", "And", "between", "Between", "among", "amongst", "is", "Is", "with", "ist",
      "Mit", "mit", "je", "s", "S", "mezi", "zwischen", "na", "Na", "Acme", "Holdings", "made", "signed",
      "12", "1,234", ",", "\u0130nci", "\u00c9tude", "x", "\xC3", "\x80", "Standby", "betweenish"};
  const std::vector<std::string> gaps = {" ", " ", " ", "  ", "\t", ", ", "", "\u00a0", "\n"};
  std::mt19937 random(48);
  const auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::size_t cut = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string piece;
    for (std::size_t n = 1 + random() % 16; n > 0; --n) piece += pick(words) + pick(gaps);
    piece += pick(words);
    const std::size_t twin = leading_clause_cut_by_entry(piece, data);
    EXPECT_EQ(leading_clause_cut(piece, data), twin) << piece;
    EXPECT_EQ(leading_clause_cut(piece, overlapping), leading_clause_cut_by_entry(piece, overlapping)) << piece;
    cut += twin > 0 ? 1 : 0;
  }
  EXPECT_GT(cut, 300u);  // the pieces exercise the cuts, not only their absence
}

// A piece whose first word is in capitals (more than two letters, ASCII or
// not) and runs on for more than three words stands for the whole name; one
// small letter anywhere in that word, or too few letters, keeps the pieces.
TEST(LegalFormDetector, PieceOpeningInCapitalsTakesTheWholeName) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  const std::pair<std::string_view, Names> cases[] = {
      {"Alpha Beta Ltd, ACME ONE TWO THREE Ltd", {"Alpha Beta Ltd, ACME ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, ACME one two three Ltd", {"Alpha Beta Ltd, ACME one two three Ltd"}},
      {"Alpha Beta Ltd, ACM-1 ONE TWO THREE Ltd", {"Alpha Beta Ltd, ACM-1 ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, \u00c4CME ONE TWO THREE Ltd", {"Alpha Beta Ltd, \u00c4CME ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, AcME ONE TWO THREE Ltd", {"Alpha Beta Ltd", "AcME ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, ACMe ONE TWO THREE Ltd", {"Alpha Beta Ltd", "ACMe ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, \u00c4cME ONE TWO THREE Ltd", {"Alpha Beta Ltd", "\u00c4cME ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, AC-1 ONE TWO THREE Ltd", {"Alpha Beta Ltd", "AC-1 ONE TWO THREE Ltd"}},
      {"Alpha Beta Ltd, ACME ONE TWO Ltd", {"Alpha Beta Ltd", "ACME ONE TWO Ltd"}},
      // Words counted between White_Space that is not ASCII.
      {"Alpha Beta Ltd, ACME ONE\u00a0TWO THREE Ltd", {"Alpha Beta Ltd, ACME ONE\u00a0TWO THREE Ltd"}},
      {"Alpha Beta Ltd, ACME ONE\u00a0TWO Ltd", {"Alpha Beta Ltd", "ACME ONE\u00a0TWO Ltd"}},
      // A word whose ASCII letters are split by a letter that is not ASCII
      // is still one word.
      {"Alpha Beta Ltd, ACME ONE\u00c4TWO THREE Ltd", {"Alpha Beta Ltd", "ACME ONE\u00c4TWO THREE Ltd"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text, data), expected) << text;
}

// The last word of a name, read back to a blank, "," or U+00A0 that is a
// character of its own. A Roman numeral there, "," and "." aside, makes the
// name a list item: the longest numeral and one letter more, and the numeral
// spelt with full stops, which is more bytes than any numeral. A blank right
// before a stray continuation byte is no character of its own, so the word
// runs on over it to the blank before: here that keeps a name whose last
// word would otherwise be two bytes after letters that are not ASCII.
TEST(LegalFormDetector, LastWordOfTheNameCanDropIt) {
  CoreLegalFormData section = sample_legal_form_section();
  for (const char* suffix : {"MMMDCCCLXXXVIII", "MMMDCCCLXXXVIIII", "M.M.M.D.C.C.C.L.X.X.X.V.I.I.I"})
    section.suffixes.push_back(suffix);
  const LegalFormData data = build_sample(std::move(section));
  const std::pair<std::string_view, Names> cases[] = {
      {"Acme Widgets MMMDCCCLXXXVIII", {}},
      {"Acme Widgets MMMDCCCLXXXVIIII", {"Acme Widgets MMMDCCCLXXXVIIII"}},
      {"Acme Widgets M.M.M.D.C.C.C.L.X.X.X.V.I.I.I", {}},
      {"University of F\u00f6o \x80X", {"University of F\u00f6o \x80X"}},
      {"University of F\u00f6o \x80X and more", {"University of F\u00f6o \x80X"}},
      {"University of Foo \x80X", {"University of Foo \x80X"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(organisations(text, data), expected) << text;
}

TEST(LegalFormDetector, ClosedBridgeStopsAtUnlistedLowercaseWords) {
  CoreLegalFormData section = sample_legal_form_section();
  section.lowercase_bridge_words = std::vector<std::string>{};
  section.connector_words = {"&", "and", "of"};
  const LegalFormData data = build_sample(std::move(section));
  EXPECT_EQ(organisations("Bank of the West Ltd", data), Names{"West Ltd"});
}

TEST(LegalFormDetector, EmptySuffixesAndOtherPatternsFindNothing) {
  CoreLegalFormData section = sample_legal_form_section();
  const LegalFormData data = build_sample(section);
  const std::string_view text = "Acme Holdings Ltd";
  auto other = detect_legal_forms(suffix_matches(text, data), 100, 200, text, data);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->empty());
  section.suffixes.clear();
  const LegalFormData empty = build_sample(section);
  auto none = detect_legal_forms(suffix_matches(text, data), 0, 100, text, empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(LegalFormDetector, MatchOffsetsOffTheTextFail) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  const std::string_view text = "Acme Ltd";
  auto beyond = detect_legal_forms(SearchMatches{{.pattern = 0, .start = 5, .end = 99}}, 0, 10, text, data);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(), "Byte offset is out of bounds: 99");
  const std::string_view umlaut = "M\xC3\xBCller Ltd";
  auto inside = detect_legal_forms(SearchMatches{{.pattern = 0, .start = 2, .end = 5}}, 0, 10, umlaut, data);
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error().message(), "Byte offset is not a UTF-8 boundary: 2");
}

TEST(LegalFormDetector, MatchAloneOnALineAnchorsAtTheSentenceBefore) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  auto after_sentence = scan_legal_form_match("Alpha Beta. \n  Ltd", 15, 18, data);
  ASSERT_TRUE(after_sentence);
  EXPECT_EQ(after_sentence->anchor, 11u);
  EXPECT_EQ(after_sentence->name_start, 0u);
  auto no_sentence = scan_legal_form_match("Alpha Beta\nLtd", 11, 14, data);
  EXPECT_FALSE(no_sentence);  // the first line never continues a name
  auto inline_match = scan_legal_form_match("Alpha.\nBeta Ltd", 12, 15, data);
  ASSERT_TRUE(inline_match);
  EXPECT_EQ(inline_match->anchor, 12u);
  EXPECT_EQ(inline_match->name_start, 7u);
}

// A line the walk crosses that lists two pieces opening with a role head
// ("Director, Secretary") ends the walk there; one such piece does not. A
// head counts as the whole piece or before a character that is not a
// letter or digit: "Managing Director (Ops)" and "Secretary &" open with
// one, "Managing Directorate" and "Secretaryship" do not; a piece past
// ASCII or with ill-formed bytes after the head is read the same way.
TEST(LegalFormDetector, LineOfTwoRoleHeadsEndsTheWalk) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  struct Case {
    std::string text;
    std::optional<std::string_view> name;  // the candidate's name start
  };
  const Case cases[] = {
      {"Director, Secretary, Partner,\nAcme Ltd", "Acme Ltd"},
      {"Director, Engineer, Partner,\nAcme Ltd", "Engineer, Partner,\nAcme Ltd"},
      {"Managing Director (Ops), Secretary &,\nLtd", std::nullopt},
      {"Managing Directorate (Ops), Secretary &,\nLtd", "Secretary &,\nLtd"},
      {"Managing Director (Ops), Secretaryship &,\nLtd", "Secretaryship &,\nLtd"},
      {"SECRETARY\xE2\x80\x93" "Ops, Director &,\nLtd", std::nullopt},
      {"Secretary\xC3\xA9, Director &,\nLtd", "Secretary\xC3\xA9, Director &,\nLtd"},
      {"Secretary\xFF, Director &,\nLtd", "Director &,\nLtd"},
  };
  for (const Case& c : cases) {
    const std::size_t at = c.text.rfind("Ltd");
    const auto found = scan_legal_form_match(c.text, at, at + 3, data);
    ASSERT_EQ(found.has_value(), c.name.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(std::string_view(c.text).substr(found->name_start), *c.name) << c.text;
    }
  }
}

// The walk asks each word set for its own words: role heads and clause
// nouns are passed over after a sentence verb, "&" is walked over, "of" is
// a connector but no "and" word, a clause noun or a prose head before an
// "and" word ends the walk, and a closed bridge (which holds the connectors)
// stops at a lowercase word it lacks. Each case tells one set from the
// others.
TEST(LegalFormDetector, EachWalkSetAnswersForItsOwnWords) {
  CoreLegalFormData section = sample_legal_form_section();
  const LegalFormData open = build_sample(section);
  section.lowercase_bridge_words = std::vector<std::string>{"of"};
  const LegalFormData closed = build_sample(section);
  struct Case {
    const LegalFormData* data;
    std::string text;
    std::optional<std::string_view> name;  // the candidate's name start
  };
  const Case cases[] = {
      {&open, "Xyz appointed Director Acme Ltd", "Acme Ltd"},
      {&open, "Xyz appointed Quill Acme Ltd", "Quill Acme Ltd"},
      {&open, "Xyz signed Agreement Acme Ltd", "Acme Ltd"},
      {&open, "Xyz acquired Acme Ltd", "Acme Ltd"},
      {&open, "Xyz quilled Acme Ltd", "Xyz quilled Acme Ltd"},
      {&open, "Smith & Jones Ltd", "Smith & Jones Ltd"},
      {&open, "Alpha Ltd of Beta Ltd", "Beta Ltd"},
      {&open, "Schedule of Acme Ltd", "Schedule of Acme Ltd"},
      {&open, "Agreement and Acme Ltd", "Acme Ltd"},
      {&open, "Between and Acme Ltd", "Acme Ltd"},
      {&open, "Bank of the West Ltd", "Bank of the West Ltd"},
      {&closed, "Bank of the West Ltd", "Bank of the West Ltd"},
      {&open, "Bank of old West Ltd", "Bank of old West Ltd"},
      {&closed, "Bank of old West Ltd", "West Ltd"},
      {&closed, "Bank of West Ltd", "Bank of West Ltd"},
  };
  for (const Case& c : cases) {
    const std::size_t at = c.text.rfind("Ltd");
    const auto found = scan_legal_form_match(c.text, at, at + 3, *c.data);
    ASSERT_EQ(found.has_value(), c.name.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(std::string_view(c.text).substr(found->name_start), *c.name) << c.text;
    }
  }
}

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Matches inside one long word share what the walks before them read; each
// candidate is still the one its match gives scanned alone, in match order
// (suffix_matches lists them suffix by suffix, not in text order).
TEST(LegalFormDetector, SharedScanOfManyMatchesInOneWordAgreesWithScanningEachAlone) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  struct Case {
    std::string text;
    bool found;  // some match gives a candidate
  };
  const Case cases[] = {
      {repeated("AG-12-", 40), true},
      {"Acme " + repeated("AG-12-", 30) + "AG", true},
      {repeated("ab-12-AG-12-", 20), false},  // no capital word
      {"Acme " + repeated("ab-12-AG-12-", 20), true},
      {"Acme -" + repeated("AG-", 40), false},  // a word that opens with "-" ends the walk
      {"Acme " + repeated("1.", 40) + repeated("AG-", 40), true},
      {"Acme " + repeated("Ltd.", 40), true},  // only the first: "." after a letter
      {repeated("AG&", 40), true},
      {"We signed with Acme " + repeated("Ltd-", 30) + " today.", true},
      {"Xy. Zw. " + repeated("AG-Ltd-", 20), true},
      {"Acme Holdings. " + repeated("Ltd-", 25), true},
      {"He is appointed-" + repeated("Ltd-", 25) + "\nBeta and " + repeated("GmbH-", 20), true},
      {"Alpha " + repeated("AG-12-", 15) + " Beta " + repeated("AG-12-", 15) + ", Gamma " + repeated("Ltd-", 15), true},
      {"Acme\n" + repeated("AG-", 30), true},
      {"Acme \xFF" + repeated("-AG", 30), false},  // an ill-formed byte ends the word
      {"M\xC3\xBCller & S\xC3\xB6hne " + repeated("GmbH-", 20), true},
      // Matches whose later steps start at the same word, one with a line
      // crossed before it and one without: they must not share those steps.
      {"\n\nALPHA\nBETA & Gamma-AG,\nAG", true},
      {"x\n\nALPHA\nBETA & Gamma-AG,\nAG Ltd", true},
      // After a sentence end or a verb, the token that can start a name.
      {"Acme Holdings. " + repeated("AB-12-", 20) + "AG", true},
      {"Acme Holdings. Director " + repeated("AB-12-", 20) + "AG", true},
      {"Acme&signed&" + repeated("AB-12-", 20) + "AG", true},
      {"ACME HOLDINGS. " + repeated("AB-12-", 20) + "AG", true},
      {"Acme. Holdings. " + repeated("12-AB-", 20) + "AG", true},
      // A token that grows past every role head and clause noun, the answer
      // for its start then kept: opening with a digit, a small letter, a
      // role head, after a sentence end and after a verb.
      {"Acme Holdings. " + repeated("12-AG-", 40) + "AG", true},
      {"Acme Holdings. " + repeated("ab-12-AG-", 30) + "AG", false},
      {"Acme Holdings. Director-" + repeated("AG-12-", 40) + "AG", true},
      {"Acme appointed " + repeated("12-AG-", 40) + "AG", false},
      {"Acme appointed Director-" + repeated("AG-12-", 40) + "AG", true},
      {"Acme Holdings. Director" + repeated("-AG", 30), true},
      {"Acme Holdings. director " + repeated("ab-12-AG-", 10) + " Beta AG", true},
      // Names that go on after an institutional head, up to its complement's
      // longest reach.
      {"The University of Leeds and the University of York", true},
      {"The University of " + repeated("Xxxxxxxxxxxxxx ", 12) + "Leeds", true},
      {"The University of " + repeated("Xxxxxxxxxxxxxxxxxxxxxxxxxxxx ", 7) + "Leeds", true},
  };
  const auto check = [](const std::string& text, const LegalFormData& data, bool found) {
    const SearchMatches by_suffix = suffix_matches(text, data);
    SearchMatches by_start = by_suffix;
    std::stable_sort(by_start.begin(), by_start.end(),
                     [](const SearchMatch& a, const SearchMatch& b) { return a.start < b.start; });
    // The matches listed suffix by suffix, the same in text order (walked
    // where they lie), and in text order between matches the scan skips: a
    // reversed one and ones of patterns outside the slice.
    const auto slice_end = static_cast<std::uint32_t>(data.suffixes.size());
    SearchMatches with_skipped;
    for (const SearchMatch& m : by_start) {
      with_skipped.push_back(SearchMatch{.pattern = slice_end, .start = m.start, .end = m.end});
      with_skipped.push_back(m);
    }
    if (!with_skipped.empty()) with_skipped.push_back(SearchMatch{.pattern = 0, .start = 1, .end = 0});
    for (const SearchMatches* matches : std::initializer_list<const SearchMatches*>{&by_suffix, &by_start, &with_skipped}) {
      std::vector<LegalFormCandidate> alone;
      for (const SearchMatch& m : *matches) {
        if (m.pattern >= slice_end || m.start > m.end) continue;
        if (auto c = scan_legal_form_match(text, m.start, m.end, data)) alone.push_back(*c);
      }
      EXPECT_EQ(!alone.empty(), found) << text;
      auto shared = scan_legal_form_matches(*matches, 0, slice_end, text, data);
      ASSERT_TRUE(shared) << text;
      EXPECT_EQ(*shared, alone) << text;
    }
  };
  for (const auto& [text, found] : cases) check(text, data, found);
  // A sentence verb that runs over a legal form: the token before a later
  // match begins where the one before an earlier match began.
  CoreLegalFormData section = sample_legal_form_section();
  section.suffixes.push_back("Co");
  section.sentence_verb_indicators.push_back("to-co-");
  const LegalFormData verbs = build_sample(std::move(section));
  check("Acme to-Co-Co-Co", verbs, true);
  // A token that is a role head before the first match and none once it
  // reaches the next: its answer is kept only once no head is as long.
  CoreLegalFormData heads = sample_legal_form_section();
  heads.role_heads.push_back("director-");
  const LegalFormData with_heads = build_sample(std::move(heads));
  check("Acme Holdings. Director-" + repeated("AG-", 40), with_heads, true);
}

TEST(LegalFormDetector, DuplicateSpansAreReduced) {
  Findings findings;
  const auto add = [&](std::uint32_t s, std::uint32_t e) { findings.push_back(Finding{.start = s, .end = e}); };
  add(0, 5);
  add(0, 5);
  add(0, 9);
  add(10, 12);
  remove_duplicate_legal_form_findings(findings);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].end, 9u);
  EXPECT_EQ(findings[1].start, 10u);
}

// What the reduction must keep, worked out with a set of the spans seen and
// the longest end of each start.
Findings duplicate_spans_reduced_naive(Findings findings) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  Findings unique;
  for (Finding& f : findings)
    if (seen.insert({f.start, f.end}).second) unique.push_back(std::move(f));
  std::map<std::uint32_t, std::uint32_t> longest;
  for (const Finding& f : unique) longest[f.start] = std::max(longest[f.start], f.end);
  Findings out;
  for (Finding& f : unique)
    if (f.end >= longest[f.start]) out.push_back(std::move(f));
  return out;
}

// Generated lists of spans over few starts and ends (repeats, nested and
// equal spans, starts out of order), each finding told apart by its text:
// the reduction keeps the same findings, the first of each repeat, in the
// same order.
TEST(LegalFormDetector, DuplicateSpanReductionAgreesWithItsSetTwin) {
  std::mt19937 rng(23);
  for (int round = 0; round < 500; ++round) {
    Findings findings;
    const std::size_t count = rng() % 14;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t start = rng() % 6;
      const std::uint32_t end = start + static_cast<std::uint32_t>(rng() % 4);
      findings.push_back(Finding{.text = std::to_string(i), .start = start, .end = end});
    }
    Findings fast = findings;
    remove_duplicate_legal_form_findings(fast);
    EXPECT_EQ(fast, duplicate_spans_reduced_naive(findings)) << "round " << round;
  }
}

// The tree-based overlap filter keeps exactly what comparing every pair keeps.
TEST(LegalFormDetector, CandidateFilterAgreesWithPairwiseTwin) {
  const LegalFormData data = build_sample(sample_legal_form_section());
  std::mt19937 rng(7);
  std::string text;
  // Both separators, in runs and far apart, so that the next one after a
  // match end is sometimes shared by several ends and sometimes missing.
  for (int i = 0; i < 400; ++i) {
    const unsigned r = rng() % 45;
    text += i >= 330 ? 'a' : r < 4 ? ',' : r < 6 ? ';' : r < 14 ? ' ' : 'a';
  }
  text.replace(50, 10, "University");
  text.replace(200, 10, "University");
  for (int round = 0; round < 400; ++round) {
    std::vector<LegalFormCandidate> candidates;
    // Half the rounds draw many candidates from a few name spans, so that
    // ties of start and end, kept in their order, are the rule.
    const bool crowded = round % 2 == 1;
    const int n = 1 + static_cast<int>(rng() % (crowded ? 120 : 30));
    for (int i = 0; i < n; ++i) {
      LegalFormCandidate c;
      if (crowded) {
        c.match_start = rng() % 2 ? 50 : 60 + rng() % 4;
        c.match_end = c.match_start + (c.match_start == 50 ? 10 : 2);
        c.name_end = c.match_end + rng() % 3;
        c.name_start = c.match_start - rng() % 3;
        c.anchor = c.match_start;
        candidates.push_back(c);
        continue;
      }
      if (rng() % 4 == 0) {
        c.match_start = (rng() % 2) ? 50 : 200;
        c.match_end = c.match_start + 10;
      } else {
        c.match_start = rng() % 380;
        c.match_end = c.match_start + 1 + rng() % 10;
      }
      c.name_end = c.match_end + rng() % 20;
      c.name_start = c.match_start > 0 ? c.match_start - rng() % (c.match_start + 1) : 0;
      c.anchor = c.match_start;
      candidates.push_back(c);
    }
    EXPECT_EQ(filter_legal_form_candidates(candidates, text, data),
              filter_legal_form_candidates_naive(candidates, text, data));
  }
  // Candidates of one name start with their ends ascending, as the matches
  // of one long word give them, in stretches turned around before the sort:
  // some stretches touch, some hold equal neighbours, and the starts go up
  // and down between them.
  for (int round = 0; round < 300; ++round) {
    std::vector<LegalFormCandidate> candidates;
    const int stretches = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < stretches; ++k) {
      const std::uint64_t start = rng() % 40;
      std::uint64_t end = start + 1 + rng() % 5;
      const int n = 1 + static_cast<int>(rng() % 40);
      for (int i = 0; i < n; ++i) {
        LegalFormCandidate c;
        c.name_start = start;
        c.match_start = start + rng() % 3;
        c.match_end = end;
        c.name_end = end + (rng() % 8 == 0 ? 1 : 0);
        c.anchor = c.match_start;
        candidates.push_back(c);
        end += rng() % 6 == 0 ? 0 : 1 + rng() % 3;
      }
    }
    EXPECT_EQ(filter_legal_form_candidates(candidates, text, data),
              filter_legal_form_candidates_naive(candidates, text, data))
        << "round " << round;
  }
}

}  // namespace
}  // namespace vk::core

// ---------------------------------------------------------------- table row

namespace vk::core {
namespace {

struct Row {
  std::vector<InputId> inputs;
  std::vector<SupportDataId> support;
  DetectorSpec spec() const {
    return DetectorSpec{gate_legal_form_detector, run_legal_form_detector, inputs, {}, support, {},
                        EventCode::EntityLegalForm, DetectorId::LegalForm};
  }
};

std::string undeclared(std::string_view input) {
  return "Static data field 'detector rule inputs' is invalid: detector LegalForm accessed undeclared input " +
         std::string(input);
}

TEST(LegalFormRow, GateAndRunCheckTheirDeclarations) {
  SupportData support;
  support.legal_form_data.data =
      std::make_shared<const LegalFormData>(testing::build_sample(testing::sample_legal_form_section()));
  const DetectionData data{.support = &support};
  const TextView text("Acme Ltd");
  SearchMatchLists matches;
  matches.regex.push_back(SearchMatch{.pattern = 0, .start = 5, .end = 8});
  SearchMatchLists no_matches;

  const Row none{};
  auto gate = gate_legal_form_detector(DetectorContext(data, matches, text, none.spec()));
  ASSERT_FALSE(gate);
  EXPECT_EQ(gate.error().message(), undeclared("RegexMatches"));

  const Row matches_only{{InputId::RegexMatches}, {}};
  auto skip = gate_legal_form_detector(DetectorContext(data, no_matches, text, matches_only.spec()));
  ASSERT_TRUE(skip);
  EXPECT_FALSE(*skip);
  auto missing = gate_legal_form_detector(DetectorContext(data, matches, text, matches_only.spec()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), undeclared("LegalFormData"));

  // Declared as a support part only: the data still counts as undeclared.
  const Row part_only{{InputId::RegexMatches, InputId::FullText}, {SupportDataId::LegalForm}};
  auto part = gate_legal_form_detector(DetectorContext(data, matches, text, part_only.spec()));
  ASSERT_FALSE(part);
  EXPECT_EQ(part.error().message(), undeclared("LegalFormData"));

  const Row no_text{{InputId::RegexMatches, InputId::LegalFormData}, {SupportDataId::LegalForm}};
  const DetectorSpec no_text_spec = no_text.spec();
  auto run = run_legal_form_detector(DetectorContext(data, matches, text, no_text_spec),
                                     DependencyView(no_text_spec, {}), nullptr);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), undeclared("FullText"));

  const Row full{{InputId::RegexMatches, InputId::FullText, InputId::LegalFormData}, {SupportDataId::LegalForm}};
  const DetectorSpec full_spec = full.spec();
  auto open = gate_legal_form_detector(DetectorContext(data, matches, text, full_spec));
  ASSERT_TRUE(open);
  EXPECT_TRUE(*open);
  const DetectionData without{};
  auto closed = gate_legal_form_detector(DetectorContext(without, matches, text, full_spec));
  ASSERT_TRUE(closed);
  EXPECT_FALSE(*closed);
  auto empty = run_legal_form_detector(DetectorContext(without, matches, text, full_spec),
                                       DependencyView(full_spec, {}), nullptr);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->findings.empty());
}

TEST(LegalFormRow, ReversedSpansAreRefused) {
  Findings findings{Finding{.label = "organization", .start = 5, .end = 3}};
  auto out = emit_rule_findings(std::move(findings), 0);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Static data field 'rule findings' is invalid: rule emitted a reversed span: 5..3");
}

}  // namespace
}  // namespace vk::core
