#include <vk/core/signature.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

#include <vk/core/support/name_corpus.hpp>
#include <vk/core/support_data.hpp>
#include <vk/core/text_view.hpp>

#include "../signature_text.hpp"

namespace vk::core {
namespace {

config::BindingSignatureData sample_section() {
  config::BindingSignatureData s;
  s.labels = {"By"};
  s.person_value_labels = {"Name", "Signed"};
  s.person_list_labels = {"Attention"};
  s.party_role_name_evidence = "";
  s.witness_phrases = {"in witness whereof"};
  s.name_particles = {"van", "de", "d'"};
  s.post_nominal_suffixes = {"Jr.", "Ph.D."};
  s.organization_suffixes = {"inc", "ltd"};
  s.form_field_labels = {"title", "date"};
  s.contact_field_labels = {"Company Name", "Email", "Username"};
  s.signature_stamp_phrases = {"Digitally signed by"};
  s.image_stub_prefixes = {"[image"};
  return s;
}

SignatureData build(config::BindingSignatureData section, std::vector<std::string> role_heads = {"Buyer"}) {
  for (const std::string& head : role_heads) section.labels.push_back(head);
  auto part = build_signature_data(std::move(section), std::move(role_heads));
  return *part->data;
}

struct Seen {
  std::string text;
  double score;
  friend bool operator==(const Seen&, const Seen&) = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) { return os << "{" << s.text << ", " << s.score << "}"; }

std::vector<Seen> run(std::string_view text, const SignatureData& data, const std::vector<std::string>* first_names = nullptr,
                      const NameCorpusData* corpus = nullptr, SortedWords titles = {}) {
  std::vector<Seen> out;
  for (const Finding& f : detect_signatures(text, data, titles, first_names, corpus)) {
    EXPECT_EQ(f.label, "person");
    EXPECT_EQ(f.source, FindingSource::Trigger);
    EXPECT_EQ(text.substr(f.start, f.end - f.start), f.text);
    out.push_back({f.text, f.score});
  }
  return out;
}

using V = std::vector<Seen>;

// The White_Space-separated words: the six ASCII White_Space bytes and
// White_Space outside ASCII separate, the ASCII bytes beside them (the
// information separators 0x1C to 0x1F, DEL) and ill-formed bytes do not.
TEST(SignatureText, WhiteSpaceWords) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {" \t\n\v\f\r", {}},
      {"Jane By", {"Jane", "By"}},
      {"\tJane\vBy\f", {"Jane", "By"}},
      {"Jane\rBy\nRoe", {"Jane", "By", "Roe"}},
      {"Jane\x1c" "By\x1f" "Roe\x7f", {"Jane\x1c" "By\x1f" "Roe\x7f"}},
      {"Jane\x08" "By", {"Jane\x08" "By"}},
      {"Jane\u00a0By\u3000Roe", {"Jane", "By", "Roe"}},
      {"\u2028Jane\u0085\u200aBy\u202f", {"Jane", "By"}},
      {"Jane\u200bBy", {"Jane\u200bBy"}},  // a zero-width space is no White_Space
      {"\xff \xe2\x80 B\xc3", {"\xff", "\xe2\x80", "B\xc3"}},
      {"\u00e9t\u00e9 \u00c9T\u00c9", {"\u00e9t\u00e9", "\u00c9T\u00c9"}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::string> words;
    signature_text::for_each_white_space_word(text, [&](std::string_view w) { words.emplace_back(w); });
    EXPECT_EQ(words, expected) << text;
  }
}

// Every ASCII byte separates words exactly when it is White_Space, between
// words, before and after them, and beside a character outside ASCII.
TEST(SignatureText, EveryAsciiByteSeparatesWhenWhiteSpace) {
  for (char32_t b = 0; b < 0x80; ++b) {
    const bool space = vk::text::is_white_space_char(b);
    const std::string c(1, static_cast<char>(b));
    using W = std::vector<std::string>;
    const std::vector<std::pair<std::string, W>> cases = {
        {"Jane" + c + "Roe", space ? W{"Jane", "Roe"} : W{"Jane" + c + "Roe"}},
        {c + "By" + c, space ? W{"By"} : W{c + "By" + c}},
        {"\u00e9" + c + "\u00c9", space ? W{"\u00e9", "\u00c9"} : W{"\u00e9" + c + "\u00c9"}},
        {"\u00a0" + c + "\u00a0", space ? W{} : W{c}},
        {c, space ? W{} : W{c}},
    };
    for (const auto& [text, expected] : cases) {
      W words;
      signature_text::for_each_white_space_word(text, [&](std::string_view w) { words.emplace_back(w); });
      EXPECT_EQ(words, expected) << "byte " << static_cast<int>(b);
    }
  }
}

TEST(SignatureDetector, PassesFindNamesWithTheirScores) {
  const SignatureData data = build(sample_section());
  struct Case {
    std::string_view text;
    V expected;
  };
  const Case cases[] = {
      {"/s/ Jane Roe", {{"Jane Roe", 0.95}}},
      {"/s/ Jane Roe   /s/ John Doe", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      {"/s/   \n\nTitle: CEO\nJane Roe", {{"Jane Roe", 0.9}}},
      {"Jane Roe\n\nDate: 2020\n/s/", {{"Jane Roe", 0.85}}},
      {"Name: Jane Roe", {{"Jane Roe", 0.95}}},
      {"Name\xEF\xBC\x9A Jane Roe", {{"Jane Roe", 0.95}}},
      {"Name:\nJane Roe", {{"Jane Roe", 0.9}}},
      {"Company Name: Acme Widgets", {}},
      {"Name Jane Roe", {}},
      {"Namex: Jane Roe", {}},
      // The mark pass and the label pass each find it; resolution merges them.
      {"Name: /s/ Jane Roe", {{"Jane Roe", 0.95}, {"Jane Roe", 0.95}}},
      {"Name: Jane Roe Email: jane@example.com", {{"Jane Roe", 0.95}}},
      {"By: John Doe", {{"John Doe", 0.95}}},
      {"By: John Doe, Jr.", {{"John Doe", 0.95}}},
      {"By: John Doe, Director", {}},
      {"By: Acme Inc Holdings", {}},
      {"Name: Jane By", {}},  // a label word in a labelled value
      {"/s/ Jane By", {{"Jane By", 0.95}}},
      {"Attention: Jane Roe; John Doe", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      {"Attention: Jane Roe", {}},
      {"Attention: Jane Roe\nDigitally signed by: Jane Roe", {{"Jane Roe", 0.95}}},
      {"IN WITNESS WHEREOF the parties sign.\n\nJohn Doe", {{"John Doe", 0.85}}},
      {"in witness whereofs\nJohn Doe", {}},
      {"in witness whereof John Doe", {}},
      {"Name: Ludwig van Beethoven", {{"Ludwig van Beethoven", 0.95}}},
      {"Name: Madonna", {{"Madonna", 0.95}}},
      {"By: Madonna", {}},
      {"Name: d'Artagnan", {{"d'Artagnan", 0.95}}},
      {"By: d'Artagnan", {}},
      {"Name: A B C D E F", {}},
      {"Name: 山田太郎", {{"山田太郎", 0.95}}},
      // The value runs on ("Signed:" is no stop phrase) and fails the shape;
      // the scan goes on inside it and finds the second label.
      {"Name: Jane Roe Signed: John Doe", {{"John Doe", 0.95}}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.text, data), c.expected) << c.text;
}

// Labels are found in any letter case, whatever their first two characters:
// one character, a non-ASCII first or second one. A value ends at any stop
// phrase followed by a colon, in any letter case, among phrases that open
// with the same letter (plain or accented).
TEST(SignatureDetector, LabelsAndStopPhrasesOfAnyShapeAndCase) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name", "X", "N\u00f6m", "\u00c9lu"};
  section.contact_field_labels = {"Tel", "Telefon", "T\u00e9l", "E-mail", "Email"};
  const SignatureData data = build(std::move(section));
  const std::pair<std::string_view, V> cases[] = {
      {"NAME: Jane Roe", {{"Jane Roe", 0.95}}},
      {"nAmE: Jane Roe", {{"Jane Roe", 0.95}}},
      {"X: Jane Roe", {{"Jane Roe", 0.95}}},
      {"see x: Jane Roe", {{"Jane Roe", 0.95}}},
      {"N\u00d6M: Jane Roe", {{"Jane Roe", 0.95}}},
      {"\u00e9lu: Jane Roe", {{"Jane Roe", 0.95}}},
      {"\u00c9LU: Jane Roe", {{"Jane Roe", 0.95}}},
      {"n\u00f6M: Jane Roe", {{"Jane Roe", 0.95}}},
      {"N\xc3" "M: Jane Roe", {}},  // an ill-formed byte ends the walk
      {"Nom: Jane Roe", {}},
      {"Xy: Jane Roe", {}},
      {"Jane Roe, x", {}},
      {"Name: Jane Roe TEL: 555 0100", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Telefon: 555 0100", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe t\u00c9l: 555 0100", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe E-mail: jane@example.com", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe eMail: jane@example.com", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Telex: 555 0100", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// The lowered line maps stop phrases back to the line: characters whose
// lowercase form has another byte length (U+0130, the Kelvin sign) before a
// stop keep it in place, and stop phrases of one and two characters end a
// value as longer ones do.
TEST(SignatureDetector, StopPhrasesOfAnyLengthAfterCharactersThatLowerToOtherLengths) {
  config::BindingSignatureData section = sample_section();
  section.contact_field_labels = {"T", "Te", "Tel", "E-mail"};
  const SignatureData data = build(std::move(section));
  const std::pair<std::string_view, V> cases[] = {
      {"Name: Jane Roe T: 555 0100", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe te: 555 0100", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe TEL: 555 0100", {{"Jane Roe", 0.95}}},
      {"\u0130\u212A\u0130 Name: Jane Roe Tel: 555 0100", {{"Jane Roe", 0.95}}},
      {"\u0130\u0130 \u212A Name: Jane Roe E-MAIL: jane@example.com", {{"Jane Roe", 0.95}}},
      {"\u00c9\u212A Name: Jane Roe t: 555 0100 Tel: 555 0101", {{"Jane Roe", 0.95}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// A label is found wherever its colon is: after long prose on its line,
// behind many blanks, past other colons of either kind, and written in
// characters of more bytes than the label has (the Kelvin sign lowers to
// "k").
TEST(SignatureDetector, LabelsAreFoundWhereverTheirColonIs) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name", "kkkkkkkkkk"};
  const SignatureData data = build(std::move(section));
  std::string prose;
  for (int i = 0; i < 40; ++i) prose += "and so on ";
  const std::string wide = "\xEF\xBC\x9A";
  std::string kelvins;
  for (int i = 0; i < 10; ++i) kelvins += "\u212A";
  const V jane = {{"Jane Roe", 0.95}};
  const std::pair<std::string, V> cases[] = {
      {prose + "Name: Jane Roe", jane},
      {"Name" + std::string(300, ' ') + ": Jane Roe", jane},
      {"Name" + std::string(300, '\t') + wide + " Jane Roe", jane},
      {prose + "a: b: c" + wide + " d: " + prose + "Name" + wide + " Jane Roe", jane},
      {"x" + wide + " " + prose + "y: " + prose + "Name: Jane Roe", jane},
      {prose + kelvins + ": Jane Roe", jane},
      {prose + "a: " + prose + "Name Jane Roe", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// A label's reach is counted in characters: the longest label written out
// in full right before its colon opens there whatever bytes the characters
// before it take, and a label one character longer than any listed opens
// nothing.
TEST(SignatureDetector, LabelsReachBackTheirLengthInCharacters) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name", "Signatory"};
  const SignatureData data = build(std::move(section));
  const V jane = {{"Jane Roe", 0.95}};
  const std::pair<std::string, V> cases[] = {
      {"Signatory: Jane Roe", jane},
      {"\u00e9\u00e9 Signatory: Jane Roe", jane},
      {"\u4e00\u4e00 SIGNATORY : Jane Roe", jane},
      {"\U0001F600 Signatory\t: Jane Roe", jane},
      {"\u3000Signatory: Jane Roe", jane},
      {"\u4e00Signatory: Jane Roe", {}},
      {"xSignatory: Jane Roe", {}},
      {"7Signatory: Jane Roe", {}},
      {"-Signatory: Jane Roe", jane},
      {"a.Signatory: Jane Roe", jane},
      {"Signatorys: Jane Roe", {}},
      {"\xFF" "Signatory: Jane Roe", jane},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// The longest label's reach counts its characters, not its bytes: a label
// whose letters take two bytes each is found written out in full at the
// start of a line, after other text, and in capitals.
TEST(SignatureDetector, LabelsOfMultiByteLettersReachBackTheirLength) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name", "\u00daf\u010dastn\u00edk\u0161\u010d\u00ed"};
  const SignatureData data = build(std::move(section));
  const V jane = {{"Jane Roe", 0.95}};
  const std::pair<std::string, V> cases[] = {
      {"\u00daf\u010dastn\u00edk\u0161\u010d\u00ed: Jane Roe", jane},
      {"x \u00daf\u010dastn\u00edk\u0161\u010d\u00ed : Jane Roe", jane},
      {"\u4e00 \u00daF\u010cASTN\u00cdK\u0160\u010c\u00cd: Jane Roe", jane},
      {"x\u00daf\u010dastn\u00edk\u0161\u010d\u00ed: Jane Roe", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// The witness phrase is found in any case of its letters, past false
// starts of either case, up to the last place it fits; a phrase opening
// with a byte that is no letter is found as written.
TEST(SignatureDetector, WitnessPhrasesInAnyCaseAfterFalseStarts) {
  config::BindingSignatureData section = sample_section();
  section.witness_phrases = {"in witness whereof", "(witnessed)"};
  const SignatureData data = build(std::move(section));
  const V john = {{"John Doe", 0.85}};
  const std::string starts = "i I in IN in wit In Witness Where ";
  const std::pair<std::string, V> cases[] = {
      {"In Witness Whereof, signed.\nJohn Doe", john},
      {"iN wItNeSs WhErEoF:\nJohn Doe", john},
      {starts + starts + "in witness whereof.\nJohn Doe", john},
      {starts + "IN WITNESS WHEREOF.\nJohn Doe", john},
      {"(Witnessed):\nJohn Doe", john},
      {"(witnessed).\nJohn Doe", john},
      {"[witnessed].\nJohn Doe", {}},
      {"in witness whereo\nJohn Doe", {}},
      {"John Doe\nin witness whereof", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// Only the lines that hold a colon of either kind are walked for labels:
// whatever lines come before, between and after them, and wherever the
// first colon of the text is, each label line is found once.
TEST(SignatureDetector, EveryLineWithAColonIsWalked) {
  const SignatureData data = build(sample_section());
  const std::string wide = "\xEF\xBC\x9A";
  std::string plain_lines;
  for (int i = 0; i < 50; ++i) plain_lines += "no label here\n";
  const V jane = {{"Jane Roe", 0.95}};
  const std::pair<std::string, V> cases[] = {
      {"intro line\nName: Jane Roe", jane},
      {"\nName: Jane Roe\n", jane},
      {"x\n\n\nName: Jane Roe\n\n", jane},
      {"Name: Jane Roe\nno colon\nName: John Doe", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      {"a: b\nplain\n\nName" + wide + " Jane Roe\nlast", jane},
      {"plain\nName" + wide + " Jane Roe", jane},
      {"colon at the end:\nName: Jane Roe", jane},
      {"a:\n" + plain_lines + "Name: Jane Roe\n" + plain_lines + "b" + wide, jane},
      {"x" + wide + "\n" + plain_lines + "Name: Jane Roe", jane},
      {"a: b: c\r\nName: Jane Roe\r\n", jane},
      {plain_lines, {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// Long values: only their first characters decide, with the same answers.
TEST(SignatureDetector, LongValuesAreDecidedByTheirStart) {
  const SignatureData data = build(sample_section());
  const std::string tail(200, 'x');
  EXPECT_EQ(run("By: John Doe " + tail, data), V{});
  EXPECT_EQ(run("By: John Doe, " + tail, data), V{});
  EXPECT_EQ(run("/s/ John Doe, Jr.   " + tail, data), (V{{"John Doe", 0.95}}));
  EXPECT_EQ(run("/s/ John Doe, Jr.  " + tail, data), V{});  // two blanks are no column gap
  EXPECT_EQ(run("/s/ John Doe\t" + tail, data), (V{{"John Doe", 0.95}}));
  EXPECT_EQ(run("/s/ John Doe, " + tail + "\tx", data), V{});
  const std::string fits = "A" + std::string(28, 'a') + " B" + std::string(29, 'b');  // 60 units
  EXPECT_EQ(run("Name: " + fits, data), (V{{fits, 0.95}}));
  EXPECT_EQ(run("Name: " + fits + "b", data), V{});
}

TEST(SignatureDetector, PartyRolesNeedNameEvidence) {
  config::BindingSignatureData section = sample_section();
  section.party_role_name_evidence = "0,4:jane";
  const SignatureData data = build(std::move(section));
  EXPECT_EQ(run("Buyer: Jane Roe", data), (V{{"Jane Roe", 0.95}}));
  EXPECT_EQ(run("Buyer: Mark Roe", data), V{});
  const std::vector<std::string> first_names = {"mark"};
  EXPECT_EQ(run("Buyer: Mark Roe", data, &first_names), (V{{"Mark Roe", 0.95}}));
  const std::vector<std::string> titles = {"dr"};
  EXPECT_EQ(run("Buyer: Dr. Mark Roe", data, &first_names, nullptr, titles), (V{{"Dr. Mark Roe", 0.95}}));
  NameCorpusData corpus;
  corpus.first_names = {"Mark"};
  corpus.organization_terms = {"bank"};
  EXPECT_EQ(run("Buyer: MARK Roe", data, nullptr, &corpus), (V{{"MARK Roe", 0.95}}));  // capitalized form
  EXPECT_EQ(run("Buyer: mark Roe", data, nullptr, &corpus), V{});
  EXPECT_EQ(run("Buyer: Mark Roe", data, nullptr, &corpus), (V{{"Mark Roe", 0.95}}));
  EXPECT_EQ(run("Buyer: Mark Bank", data, nullptr, &corpus), V{});
}

TEST(SignatureDetector, ColumnGapsAndBoundaries) {
  EXPECT_EQ(find_column_gap("Jane Roe\tJohn"), 8u);
  EXPECT_EQ(find_column_gap("Jane Roe   John"), 8u);
  EXPECT_EQ(find_column_gap("Jane  Roe"), std::nullopt);
  EXPECT_TRUE(is_left_alnum_boundary("a b", 2));
  EXPECT_FALSE(is_left_alnum_boundary("ab", 1));
  EXPECT_FALSE(is_left_alnum_boundary("\xC3\xA9" "b", 2));
  EXPECT_TRUE(is_left_alnum_boundary("x", 0));
}

// The per-line index gives what a scan from each position gives.
TEST(SignatureDetector, ColumnGapIndexAgreesWithTheScan) {
  std::mt19937 rng(11);
  const std::string_view pieces[] = {" ", "\t", "a", "\xC2\xA0", "\r", "\xFF", "\xE3\x80\x80"};
  for (int round = 0; round < 300; ++round) {
    std::string line;
    for (int i = 0; i < 30; ++i) line += pieces[rng() % std::size(pieces)];
    const ColumnGapIndex index(line);
    for (std::size_t v = 0; v <= line.size(); ++v) {
      if (v < line.size() && (static_cast<unsigned char>(line[v]) & 0xC0) == 0x80) continue;
      auto scanned = find_column_gap(std::string_view(line).substr(v));
      auto indexed = index.gap_at_or_after(v);
      ASSERT_EQ(scanned ? std::optional<std::size_t>(v + *scanned) : std::nullopt, indexed) << line << " @" << v;
    }
  }
}

// The gap scans class ASCII from its byte and decode the rest: they agree
// with a scan that decodes every character and asks White_Space of it,
// over every ASCII control byte and the blank, the White_Space characters
// outside ASCII (and U+200B, which is none), ill-formed and cut-off bytes.
TEST(SignatureDetector, ColumnGapsAgreeWithTheDecodingScan) {
  const auto twin = [](std::string_view s) -> std::optional<std::size_t> {
    std::size_t run = 0, run_start = 0;
    for (std::size_t i = 0; i < s.size();) {
      const auto d = vk::text::well_formed_char_at(s, i);
      if (d && d->cp == '\t') return i;
      if (d && vk::text::is_white_space_char(d->cp)) {
        if (run++ == 0) run_start = i;
        if (run == 3) return run_start;
      } else {
        run = 0;
      }
      i += d ? d->len : 1;
    }
    return std::nullopt;
  };
  std::vector<std::string> pieces = {"a", "\x7f", "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x83",
                                     "\xe2\x80\xa8", "\xe3\x80\x80", "\xe2\x80\x8b", "\xff", "\xe3\x80", "\xc2"};
  for (char b = 0; b <= ' '; ++b) pieces.emplace_back(1, b);
  std::mt19937 rng(4242);
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    for (int i = static_cast<int>(rng() % 24); i > 0; --i) line += pieces[rng() % pieces.size()];
    ASSERT_EQ(find_column_gap(line), twin(line)) << round;
    const ColumnGapIndex index(line);
    for (std::size_t v = 0; v <= line.size(); ++v) {
      const auto expected = twin(std::string_view(line).substr(v));
      ASSERT_EQ(index.gap_at_or_after(v), expected ? std::optional<std::size_t>(v + *expected) : std::nullopt)
          << round << " @" << v;
    }
  }
}

// From `least` to `most` pieces drawn from `pieces`, joined.
std::string joined_pieces(std::mt19937& rng, std::span<const std::string_view> pieces, unsigned least, unsigned most) {
  std::string out;
  const unsigned n = least + static_cast<unsigned>(rng() % (most - least + 1));
  for (unsigned i = 0; i < n; ++i) out += pieces[rng() % pieces.size()];
  return out;
}

// The suffix walk by first byte answers what a search for each suffix in
// turn answers: suffixes that open or end with a character other than a
// letter, share first bytes, sit at the candidate's ends, touch letters of
// two bytes, or follow a blank, a quotation mark, a dash or a combining
// mark of several bytes (none of them a letter or digit).
TEST(SignatureDetector, OrganizationSuffixWalkAgreesWithTheSearch) {
  config::BindingSignatureData section = sample_section();
  section.organization_suffixes = {"Inc", "Ltd", "L", "& Co", "s.a.", "\u00e9ts", "co", "Corp", "inc"};
  const SignatureData data = build(std::move(section));
  ASSERT_FALSE(data.organization_suffixes_sorted.empty());
  const std::string_view pieces[] = {"inc", "ltd", "l", "&", " co", "s.a.", "\u00e9ts", "corp", " ", ",",
                                     "x", "\u00e9", "7", "\xFF", "."};
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    const std::string lower = joined_pieces(rng, pieces, 1, 8);
    ASSERT_EQ(names_organization(lower, data), names_organization_naive(lower, data)) << lower;
  }
  const std::pair<std::string_view, bool> cases[] = {
      {"acme inc", true},  {"inc", true},       {"incx", false},    {"xinc", false},     {"l", true},
      {"al", false},       {"\u00e9l", false}, {"a & co", true},   {"a &cox", false},    {"\u00e9ts", true},
      {"x\u00e9ts", false}, {"s.a.b", false},  {"corp.", true},    {"\u00e9inc", false}, {"", false},
      {"acme\u00a0inc", true}, {"\u00abinc\u00bb", true}, {"\u2014ltd", true}, {"x\u0301inc", true},
  };
  for (const auto& [lower, expected] : cases) {
    EXPECT_EQ(names_organization(lower, data), expected) << lower;
    EXPECT_EQ(names_organization_naive(lower, data), expected) << lower;
  }
}

// The phrase search, sixteen starts at a time, finds what a comparison at
// every start finds: phrases of one byte and of many, in any letter case,
// beside bytes that differ from theirs only in the 0x20 bit ("@" and "`",
// "[" and "{", "\x80" and "\xA0"), at every start from every offset, near
// the end of texts of every length across a block of sixteen.
TEST(SignatureDetector, CaseBlindPhraseSearchAgreesWithEveryStart) {
  const std::string_view phrases[] = {"in witness whereof", "(witnessed)", "i", "@", "a`", "[x{", "\xC3\xA0 x", "ii"};
  const std::string_view pieces[] = {"in ",  "IN",  "i",  "I",   "witness", "WITNESS", " whereof", " WhereoF",
                                     "(",    "[",   "{",  "@",   "`",       "a",       "x",        "X",
                                     "\xC3\xA0", "\xC3\x80", " ", "ed)", "iI", "\n"};
  std::mt19937 rng(17);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = joined_pieces(rng, pieces, 0, 40);
    const std::string_view phrase = phrases[rng() % std::size(phrases)];
    for (std::size_t from = 0; from <= text.size() + 1; from += 1 + rng() % 7) {
      ASSERT_EQ(find_case_blind_phrase(text, phrase, from), find_case_blind_phrase_naive(text, phrase, from))
          << "[" << text << "] [" << phrase << "] from " << from;
    }
  }
  const std::string_view none = "";
  const std::tuple<std::string_view, std::string_view, std::size_t, std::size_t> cases[] = {
      {"In Witness Whereof", "in witness whereof", 0, 0},
      {"xx in witness whereo", "in witness whereof", 0, std::string_view::npos},
      {"0123456789abcdef0123456789abcdefIn Witness Whereof", "in witness whereof", 3, 32},
      {"0123456789abcdef0123456789abcdef@", "`", 0, std::string_view::npos},
      {"`", "@", 0, std::string_view::npos},
      {"ab", "ab", 1, std::string_view::npos},
      {"ab", "abc", 0, std::string_view::npos},
      {"abc", none, 0, std::string_view::npos},
  };
  for (const auto& [text, phrase, from, expected] : cases) {
    EXPECT_EQ(find_case_blind_phrase(text, phrase, from), expected) << text;
    EXPECT_EQ(find_case_blind_phrase_naive(text, phrase, from), expected) << text;
  }
}

// Both data find the same names in `rounds` texts of two to `most` pieces.
void expect_same_names(const SignatureData& a, const SignatureData& b, std::span<const std::string_view> pieces,
                       unsigned seed, int rounds, unsigned most) {
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = joined_pieces(rng, pieces, 2, most);
    ASSERT_EQ(run(text, a), run(text, b)) << text;
  }
}

// Labels are tried only where one, read back from the blanks before a
// colon, starts; data without the reversed labels tries every position
// before each colon. The two find the same names: labels that are the
// start of longer ones, in any case, behind blanks, tabs and full-width
// colons, after characters that lower to one of another length (the
// Kelvin sign) or to two ("\u0130"), after ill-formed bytes and inside words.
TEST(SignatureDetector, LabelStartsReadBackFromTheColonAgreeWithEveryPosition) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name", "Signatory", "Nom", "\u0130d", "\u212Aey"};
  section.person_list_labels = {"Zu H\u00e4nden", "Zu H\u00e4nden von", "Attention"};
  const SignatureData back = build(section, {"Buyer", "Managing Director", "Director"});
  ASSERT_FALSE(back.label_ends.root.children.empty());
  SignatureData every = back;
  every.label_ends = LabelTailTrie{};
  const std::string_view pieces[] = {
      "Name",   "NAME",    "nAme",      "Signatory", "Nom",  "\u0130D", "i\u0307d", "\u212AEY", "key",
      "Zu ",    "H\u00e4nden", "H\u00c4NDEN", " von", "Attention", "Buyer", "Managing ", "Director", "By",
      ":",      ":",       "\xEF\xBC\x9A", " ",  "\t", " : ", "Jane ", "Roe", "John Doe", "; ", "x", "7",
      "-",      "\xFF",    "\xC3",      "\u4e00",   "\n",  "Company Name", "Email: ", "\u00e9", "/s/ "};
  expect_same_names(back, every, pieces, 48, 6000, 14);
  const V jane = {{"Jane Roe", 0.95}};
  const std::pair<std::string_view, V> cases[] = {
      {"Name: Jane Roe", jane},
      {"x NAME \t : Jane Roe", jane},
      {"Signatory\xEF\xBC\x9A Jane Roe", jane},
      {"\u212AEY: Jane Roe", jane},
      {"\u0130D: Jane Roe", jane},
      {"i\u0307d: Jane Roe", jane},
      {"xName: Jane Roe", {}},
      {"\xFFName: Jane Roe", jane},
      {"a: b: Name: Jane Roe", jane},
      {"Attention: Jane Roe; John Doe", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      // The label listed first that a blank follows settles the start: the
      // longer one is no label there.
      {"Zu H\u00e4nden von: Jane Roe; John Doe", {}},
      {"Zu H\u00e4nden: Jane Roe; John Doe", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      {"Managing Director: Jane Roe", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(run(text, back), expected) << text;
    EXPECT_EQ(run(text, every), expected) << text;
  }
}

// A value ends at a stop phrase that blanks and a colon follow: one right
// at the value, one closing the line, a full-width colon, a stamp phrase
// (which makes a list label's value a name, where another stop does not),
// and none where no colon follows the value.
TEST(SignatureDetector, StopsAfterTheValueNeedAColonAfterIt) {
  const SignatureData data = build(sample_section());
  const std::pair<std::string_view, V> cases[] = {
      {"Name: Email: jane@example.com\nJane Roe", {{"Jane Roe", 0.9}}},
      {"Name:Email:\nJane Roe", {{"Jane Roe", 0.9}}},
      {"Name: Jane Roe Email:", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Email \t\xEF\xBC\x9A x", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Email", {{"Jane Roe Email", 0.95}}},
      {"Attention: Jane Roe Digitally signed by: John Doe", {{"Jane Roe", 0.95}}},
      {"Attention: Jane Roe Digitally signed by John Doe", {}},
      // A stop that is no stamp phrase ends a list label's value but leaves
      // the label inactive.
      {"Attention: Jane Roe Email: x", {}},
      {"Attention: Jane Roe Email\xEF\xBC\x9A Digitally signed by: x", {}},
      {"Attention: Jane Roe; John Doe Email: x", {{"Jane Roe", 0.95}, {"John Doe", 0.95}}},
      {"Name: Jane Roe username : jroe", {{"Jane Roe", 0.95}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, data), expected) << text;
}

// A label that holds a colon ends past the first colon after its start:
// such data has no reversed labels, and the label is found.
TEST(SignatureDetector, LabelsWithAColonAreFound) {
  for (const std::string colon : {":", "\xEF\xBC\x9A"}) {
    config::BindingSignatureData section = sample_section();
    section.person_value_labels = {"Name", "Ab" + colon + "Cd"};
    const SignatureData data = build(std::move(section));
    EXPECT_TRUE(data.label_ends.root.children.empty());
    const V jane = {{"Jane Roe", 0.95}};
    EXPECT_EQ(run("Ab" + colon + "Cd: Jane Roe", data), jane) << colon;
    EXPECT_EQ(run("x AB" + colon + "CD : Jane Roe", data), jane) << colon;
    EXPECT_EQ(run("Name: Jane Roe", data), jane) << colon;
  }
}

// Stop phrases tried by their first two bytes find the stops that trying
// every phrase of the first byte finds: the same lists out of order (which
// the walk reads one by one) give the same findings.
TEST(SignatureDetector, StopPhrasesByTwoBytesAgreeWithTheWholeRun) {
  config::BindingSignatureData section = sample_section();
  section.person_value_labels = {"Name"};
  section.contact_field_labels = {"T", "Ta", "Tel", "Telefon", "T\u00e9l", "Tz", "E", "E-mail", "Email", "\u00c9t"};
  const SignatureData sorted = build(std::move(section));
  SignatureData unsorted = sorted;
  std::reverse(unsorted.label_stop_phrases.begin(), unsorted.label_stop_phrases.end());
  const std::string_view pieces[] = {"Name: ", "Jane ", "Roe ", "T: ", "TZ: ", "tA: ", "Tel: ", "t\u00c9l: ",
                                     "telefon:", "E-MAIL: ", "e: ", "\u00e9t: ", "t", ": ", "x", "\n"};
  expect_same_names(sorted, unsorted, pieces, 7, 2000, 10);
  const std::pair<std::string_view, V> cases[] = {
      {"Name: Jane Roe TZ: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe ta: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe t: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe \u00c9T: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Tx: 1", {}},
      {"Name: Jane Roe T", {{"Jane Roe T", 0.95}}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(run(text, sorted), expected) << text;
}

// Stops are tried only in the reach of a colon: at most as many characters
// before the blanks ahead of it as the longest phrase has bytes. A list that
// also holds a phrase with a colon (never in these texts) tries every offset:
// the two find the same names, also where a three-byte character lowers to
// one byte (the Kelvin sign to "k"), a character grows ("İ"), the colon is a
// full-width one or after tabs, and bytes are ill-formed.
TEST(SignatureDetector, StopsNearColonsAgreeWithEveryOffset) {
  config::BindingSignatureData section = sample_section();
  // "kontakt nummer" is the longest phrase: its start is the farthest a stop
  // can open before a colon.
  section.signature_stamp_phrases = {"Signed by"};
  section.contact_field_labels = {"K", "Tel", "Email", "\u0130d", "Kontakt Nummer", "Zip"};
  const SignatureData near = build(section);
  section.contact_field_labels.push_back("q:q");
  const SignatureData every = build(std::move(section));
  const std::string_view pieces[] = {"Name: ", "Jane ", "Roe ", "\u212a: ", "\u212aontakt ", "Kontakt ", "Nummer",
                                     "TEL:", "Tel \t: ", "\u0130D: ", "i\u0307d: ", "email\xEF\xBC\x9A ", "Zip",
                                     ":", " ", "\t", "\xFF", "\x80", "x", "\n", "By: ", "Ann "};
  expect_same_names(near, every, pieces, 11, 4000, 12);
  const std::pair<std::string_view, V> cases[] = {
      {"Name: Jane Roe \u212a: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Kontakt Nummer: 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe \u212aontakt Nummer \t : 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe \u0130D\xEF\xBC\x9A 1", {{"Jane Roe", 0.95}}},
      {"Name: Jane Roe Zip", {{"Jane Roe Zip", 0.95}}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(run(text, near), expected) << text;
    EXPECT_EQ(run(text, every), expected) << text;
  }
}

TEST(SignatureNameEvidence, Tests) {
  NameCorpusData corpus;
  corpus.first_names = {"Anna"};
  corpus.non_western_names = {"O'Neil"};
  EXPECT_TRUE(is_known_name_word(corpus, "ANNA"));
  EXPECT_TRUE(is_known_name_word(corpus, "anna"));
  EXPECT_TRUE(is_known_name_word(corpus, "o'neil"));
  EXPECT_FALSE(is_known_name_word(corpus, "Bob"));

  const std::vector<std::string> tokens = {"anna", "anna:"};
  EXPECT_TRUE(starts_with_evidence_token("  Anna: x", tokens));
  EXPECT_TRUE(starts_with_evidence_token("Anna-Lena Roe", std::vector<std::string>{"anna"}));
  EXPECT_FALSE(starts_with_evidence_token("   ", tokens));
  EXPECT_FALSE(starts_with_evidence_token("Anna", {}));

  EXPECT_TRUE(is_capitalized_name_token("O'Neil"));
  EXPECT_TRUE(is_capitalized_name_token("Anna-Lena"));
  EXPECT_TRUE(is_capitalized_name_token("Jr."));
  EXPECT_FALSE(is_capitalized_name_token("anna"));
  EXPECT_FALSE(is_capitalized_name_token("Anna2"));
  EXPECT_FALSE(is_capitalized_name_token(std::string(32, 'A')));
  EXPECT_TRUE(is_capitalized_name_token(std::string(31, 'A')));
  EXPECT_FALSE(is_capitalized_name_token("Anna Roe"));

  EXPECT_TRUE(is_name_shaped_token("山田"));
  EXPECT_TRUE(is_name_shaped_token("山"));
  EXPECT_FALSE(is_name_shaped_token("A"));
  EXPECT_FALSE(is_name_shaped_token("山A"));
  EXPECT_FALSE(is_name_shaped_token("山 田"));
  EXPECT_TRUE(is_name_shaped_token("Madonna"));
}

}  // namespace
}  // namespace vk::core

// ---------------------------------------------------------------- table row

namespace vk::core {
namespace {

DetectorSpec signature_row(std::span<const InputId> inputs, std::span<const SupportDataId> support) {
  return DetectorSpec{gate_signature_detector, run_signature_detector, inputs, {}, support, {},
                      EventCode::EntitySignature, DetectorId::Signature};
}

std::string undeclared(std::string_view input) {
  return "Static data field 'detector rule inputs' is invalid: detector Signature accessed undeclared input " +
         std::string(input);
}

TEST(SignatureRow, GateAndRunCheckTheirDeclarations) {
  SupportData support;
  support.signature_data.data = std::make_shared<const SignatureData>(build(sample_section()));
  const DetectionData data{.support = &support};
  const TextView text("Name: Jane Roe");
  const SearchMatchLists matches;

  const DetectorSpec bare = signature_row({}, {});
  auto gate = gate_signature_detector(DetectorContext(data, matches, text, bare));
  ASSERT_FALSE(gate);
  EXPECT_EQ(gate.error().message(), undeclared("SignatureData"));

  constexpr InputId kNoTitles[] = {InputId::FullText, InputId::FirstNames};
  constexpr SupportDataId kSupport[] = {SupportDataId::Signature, SupportDataId::NameCorpus};
  const DetectorSpec no_titles = signature_row(kNoTitles, kSupport);
  auto run = run_signature_detector(DetectorContext(data, matches, text, no_titles), DependencyView(no_titles, {}),
                                    nullptr);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), undeclared("TitleTokens"));

  constexpr InputId kNoCorpus[] = {InputId::FullText, InputId::FirstNames, InputId::TitleTokens};
  constexpr SupportDataId kSignatureOnly[] = {SupportDataId::Signature};
  const DetectorSpec no_corpus = signature_row(kNoCorpus, kSignatureOnly);
  auto corpus = run_signature_detector(DetectorContext(data, matches, text, no_corpus), DependencyView(no_corpus, {}),
                                       nullptr);
  ASSERT_FALSE(corpus);
  EXPECT_EQ(corpus.error().message(), undeclared("NameCorpusData"));

  const DetectorSpec full = signature_row(kNoCorpus, kSupport);
  auto open = gate_signature_detector(DetectorContext(data, matches, text, full));
  ASSERT_TRUE(open);
  EXPECT_TRUE(*open);
  auto found = run_signature_detector(DetectorContext(data, matches, text, full), DependencyView(full, {}), nullptr);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->findings.size(), 1u);
  EXPECT_EQ(found->findings[0].text, "Jane Roe");
  EXPECT_EQ(found->findings[0].start, 6u);

  const DetectionData without{};
  auto closed = gate_signature_detector(DetectorContext(without, matches, text, full));
  ASSERT_TRUE(closed);
  EXPECT_FALSE(*closed);
  auto nothing = run_signature_detector(DetectorContext(without, matches, text, full), DependencyView(full, {}),
                                        nullptr);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->findings.empty());
}

}  // namespace
}  // namespace vk::core
