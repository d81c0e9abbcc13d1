#include <vk/core/span_text.hpp>
#include <vk/core/false_positives.hpp>
#include <vk/core/resolution.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <string>
#include <vector>

#include <vk/text/chars.hpp>
#include <vk/unicode.hpp>

#include "test_findings.hpp"

namespace vk::core {
namespace {

using testing::with_text;

struct TrimCase {
  const char* name;
  std::string text;  // the finding's whole span, placed at offset 10
  std::string label;
  FindingSource source;
  std::optional<std::string> kept;  // nullopt: dropped
  std::uint32_t start_shift = 0;    // bytes trimmed at the front
};

class TrimFindingSpan : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimFindingSpan, TrimsEdgesByLabel) {
  const TrimCase& c = GetParam();
  Finding f = with_text(c.text, 10, c.label, c.source);
  const std::string slice = c.text;
  auto trimmed = trim_finding_span(f, slice);
  if (!c.kept) {
    EXPECT_FALSE(trimmed.has_value()) << trimmed->text;
    return;
  }
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->start, 10 + c.start_shift);
  EXPECT_EQ(trimmed->text, *c.kept);
  EXPECT_EQ(trimmed->label, c.label);
}

const TrimCase kTrimCases[] = {
    {"org_keeps_ltd_dot", "Acme Ltd.", "organization", FindingSource::DenyList, "Acme Ltd."},
    {"org_keeps_s_r_o_dot", "Foo spol. s r.o.", "organization", FindingSource::Regex, "Foo spol. s r.o."},
    {"org_other_word_loses_dot", "Acme Holding.", "organization", FindingSource::DenyList, "Acme Holding"},
    {"legal_form_keeps_dot", "Acme Holding.", "organization", FindingSource::LegalForm, "Acme Holding."},
    {"abbreviation_is_case_sensitive", "Acme LTD.", "organization", FindingSource::Regex, "Acme LTD"},
    {"location_dc_keeps_dot", "Washington, D.C.", "location", FindingSource::Gazetteer, "Washington, D.C."},
    {"location_dotted_word_keeps_dot", "in U.S.A.", "location", FindingSource::Gazetteer, "in U.S.A."},
    {"location_single_word_loses_dot", "Paris.", "location", FindingSource::Gazetteer, "Paris"},
    {"location_dc_alone_keeps_dot", "D.C.", "location", FindingSource::Gazetteer, "D.C."},
    {"address_keeps_st_dot", "12 Main St.", "address", FindingSource::Regex, "12 Main St."},
    {"address_other_street_loses_dot", "12 Main Street.", "address", FindingSource::Regex, "12 Main Street"},
    {"address_loses_one_dot_only", "12 Main Street. .", "address", FindingSource::Regex, "12 Main Street."},
    {"person_keeps_dot", "John Smith.", "person", FindingSource::DenyList, "John Smith."},
    {"ip_keeps_leading_colons", "::1", "ip address", FindingSource::Regex, "::1"},
    {"mac_keeps_trailing_colon", "00:1a:", "mac address", FindingSource::Regex, "00:1a:"},
    {"other_label_loses_colon_and_space", ": 12345", "case number", FindingSource::Regex, "12345", 2},
    {"date_two_leading_dots", "..12 May", "date", FindingSource::Regex, "12 May", 2},
    {"date_dot_and_space", ". 12 May", "date", FindingSource::Regex, "12 May", 2},
    {"date_glued_dot_stays", ".12 May", "date", FindingSource::Regex, ".12 May", 0},
    {"date_of_birth_three_dots", "...1990", "date of birth", FindingSource::Regex, "1990", 3},
    {"non_date_keeps_leading_dots", "..abc", "person", FindingSource::Regex, "..abc", 0},
    {"quotes_and_spaces", " \u201CAcme\u201D, ", "person", FindingSource::Regex, "Acme", 4},
    {"inverted_marks", "\u00BFHola?", "person", FindingSource::Regex, "Hola", 2},
    {"guillemets", "\u00ABname\u00BB", "person", FindingSource::Regex, "name", 2},
    {"only_punctuation_dropped", " \"', ", "person", FindingSource::Regex, std::nullopt},
    {"no_letter_or_digit_dropped", "- / -", "person", FindingSource::Regex, std::nullopt},
    {"only_dot_for_address_dropped", " . ", "address", FindingSource::Regex, std::nullopt},
    {"empty_address_dropped", " ", "address", FindingSource::Regex, std::nullopt},
    {"unicode_digit_counts", "\u0663", "case number", FindingSource::Regex, "\u0663"},
    {"line_break_collapsed", "Main\n  Street", "address", FindingSource::Regex, "Main Street"},
    {"single_tab_kept", "Main\tStreet", "address", FindingSource::Regex, "Main\tStreet"},
    {"no_break_space_trimmed", "\u00A0Anna\u3000", "person", FindingSource::Regex, "Anna", 2},
    // Letters or digits at both edges: kept whole, still collapsed inside.
    {"letter_and_digit_edges_kept", "12 May 2020", "date", FindingSource::Regex, "12 May 2020"},
    {"one_letter_kept", "A", "organization", FindingSource::Regex, "A"},
    {"letter_edges_still_collapse", "Main\n 5", "address", FindingSource::Regex, "Main 5"},
    // Letters and digits outside ASCII at the edges: kept whole as well.
    {"non_ascii_letter_edges_kept", "\u00D6lcer \u00DCnal", "person", FindingSource::Regex, "\u00D6lcer \u00DCnal"},
    {"non_ascii_digit_edges_kept", "\u0663 May \u0664", "date", FindingSource::Regex, "\u0663 May \u0664"},
    {"non_ascii_edges_still_collapse", "\u00C9tienne\u00A0\u00A0L\u00E9a", "person", FindingSource::Regex,
     "\u00C9tienne L\u00E9a"},
    {"non_ascii_letter_before_dot", "\u00DCnal Holding\u00E9.", "organization", FindingSource::Regex,
     "\u00DCnal Holding\u00E9"},
    {"non_ascii_symbol_edge_not_trimmed", "\u20AC5", "monetary amount", FindingSource::Regex, "\u20AC5"},
    {"ideographic_space_after_non_ascii", "\u00DCnal\u3000", "person", FindingSource::Regex, "\u00DCnal"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrimFindingSpan, ::testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrimFindingSpan, CollapsedTextKeepsTheSpan) {
  const std::string text = "Main\n  Street";
  auto trimmed = trim_finding_span(with_text(text, 5, "address"), text);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->start, 5u);
  EXPECT_EQ(trimmed->end, 5u + text.size());
  EXPECT_EQ(trimmed->text, "Main Street");
}

TEST(TrimFindingSpan, EndShrinksWithTrailingTrim) {
  const std::string text = "\"Acme\"";
  auto trimmed = trim_finding_span(with_text(text, 3, "person"), text);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->start, 4u);
  EXPECT_EQ(trimmed->end, 8u);
}

TEST(CollapseWhiteSpace, Runs) {
  EXPECT_EQ(collapse_white_space("a b"), "a b");
  EXPECT_EQ(collapse_white_space("a\tb"), "a\tb");
  EXPECT_EQ(collapse_white_space("a  b"), "a b");
  EXPECT_EQ(collapse_white_space("a\nb"), "a b");
  EXPECT_EQ(collapse_white_space("a\r\nb"), "a b");
  EXPECT_EQ(collapse_white_space("a\u00A0\u00A0b"), "a b");
  EXPECT_EQ(collapse_white_space("a\u00A0b"), "a\u00A0b");
  EXPECT_EQ(collapse_white_space("ab \n"), "ab ");
  EXPECT_EQ(collapse_white_space("ab\t"), "ab\t");
  EXPECT_EQ(collapse_white_space(""), "");
}

// The collapse one character at a time: a run of white space of more than
// one character, or holding a line break, becomes one space.
std::string collapse_slowly(std::string_view text) {
  // The characters first, each with its bytes; then each run of white
  // space is judged whole.
  std::vector<std::pair<char32_t, std::string_view>> chars;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = vk::text::char_at(text, i);
    chars.emplace_back(c.cp, text.substr(i, c.len));
    i += c.len;
  }
  const auto blank = [&](std::size_t k) { return k < chars.size() && vk::text::is_white_space_char(chars[k].first); };
  std::string out;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (!blank(k)) {
      out += chars[k].second;
    } else if (blank(k + 1) || chars[k].first == '\n' || chars[k].first == '\r') {
      out += ' ';
      while (blank(k + 1)) ++k;
    } else {
      out += chars[k].second;
    }
  }
  return out;
}

// Runs of printable ASCII copied whole, single spaces before and after them
// and at either end, against every other kind of white space, control
// characters, DEL, non-ASCII and stray bytes.
TEST(CollapseWhiteSpace, AgreesWithCodePointTwin) {
  const std::vector<std::string_view> pieces = {"a", "bc", "~", "\x7f", "\x01", " ", " ", "\t", "\n", "\r",
                                                "\u00A0", "\u2028", "\u0085", "\x85", "\u00e9", "ab c", "x y z"};
  std::mt19937 rng(4848);
  for (int round = 0; round < 20000; ++round) {
    std::string t;
    for (auto length = rng() % 12; length > 0; --length) t += pieces[rng() % pieces.size()];
    ASSERT_EQ(collapse_white_space(t), collapse_slowly(t)) << t;
  }
}

// Comparing a text's collapse with another text answers as writing the
// collapse and comparing: for the collapse itself and for texts one edit
// away from it (a byte changed, dropped or added at any place, a space for
// a run, the text's own bytes), over every kind of white space, line breaks,
// multibyte and ill-formed characters, and runs at either end.
TEST(IsWhiteSpaceCollapse, AgreesWithWritingTheCollapse) {
  const std::vector<std::string_view> pieces = {"a", "bc", "~", "\x7f", "\x01", " ", " ", "\t", "\n", "\r", "\r\n",
                                                "\u00A0", "\u2028", "\u0085", "\x85", "\u00e9", "ab c", "x y z",
                                                "\u3000", "\xE2\x80", "\xC2", "abcdefghij"};
  std::mt19937 rng(6151);
  std::size_t equal = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string t;
    for (auto length = rng() % 12; length > 0; --length) t += pieces[rng() % pieces.size()];
    const std::string collapsed = collapse_white_space(t);
    std::vector<std::string> others = {collapsed, t, collapsed + " ", " " + collapsed, ""};
    if (!collapsed.empty()) {
      const std::size_t at = rng() % collapsed.size();
      std::string changed = collapsed;
      changed[at] = static_cast<char>(changed[at] == ' ' ? '\t' : ' ');
      others.push_back(changed);
      others.push_back(collapsed.substr(0, at) + collapsed.substr(at + 1));
      others.push_back(collapsed.substr(0, at) + " " + collapsed.substr(at));
      others.push_back(collapsed.substr(0, at));
    }
    for (const std::string& other : others) {
      const bool same = collapsed == other;
      equal += same ? 1 : 0;
      ASSERT_EQ(is_white_space_collapse(t, other), same) << "'" << t << "' against '" << other << "'";
    }
  }
  EXPECT_GT(equal, 20000u);  // the collapse itself, and the text where it needs none
}

TEST(NeedsWhiteSpaceCollapse, AgreesWithCollapse) {
  for (std::string_view t : {"a b", "a\tb", "a  b", "a\nb", "a\rb", "x\u2028y", "\u00A0 ", "plain", "", " "}) {
    EXPECT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
  }
  // Generated texts: runs of printable ASCII between every kind of white
  // space, control characters, DEL, U+0085 and a stray continuation byte.
  const std::vector<std::string_view> pieces = {"a",      "~",      "!",      "\x7f",   "\x1f",   " ",      "\t",
                                                "\n",     "\r",     "\x0b",   "\u00A0", "\u2028", "\u0085", "\x85",
                                                "\u00e9", "ab c",   "\u3000", "\u20AC", "\xE2\x80", "\xC2"};
  std::mt19937 rng(48);
  for (int round = 0; round < 20000; ++round) {
    std::string t;
    const auto length = rng() % 7;
    for (unsigned k = 0; k < length; ++k) t += pieces[rng() % pieces.size()];
    ASSERT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
  }
  // Longer texts mostly of ASCII, read eight bytes at a time: white space at
  // either edge of a block, runs across two blocks, a line break or a
  // non-ASCII character anywhere.
  const std::vector<std::string_view> ascii = {"a", "b", "cd", "efg", "~", " ", " ", "\t", "\x0b", "\x0c",
                                               "\x1f", "\n", "\r", "\u00A0", "\u00e9"};
  for (int round = 0; round < 20000; ++round) {
    std::string t;
    const auto length = rng() % 24;
    for (unsigned k = 0; k < length; ++k) {
      // Rarer breaks and non-ASCII, so that most texts get past the first block.
      const auto pick = rng() % ascii.size();
      t += pick >= ascii.size() - 4 && rng() % 4 != 0 ? ascii[0] : ascii[pick];
    }
    ASSERT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
  }
  // Texts of several sixteen-byte blocks: a pair across two blocks, the last
  // block read again over bytes already passed, a non-ASCII character that
  // sends one block to the eight-byte reading.
  const std::vector<std::string_view> words = {"abcdefg", "hijklmnopqrstu", "v", " ", " ", "\t", "\x0c", "\x1f",
                                               "\n", "\r", "\u00A0", "\u2009", "\u00e9", "\x7f"};
  // Texts of up to `most` pieces, the `rare` ones mostly replaced by the
  // first piece, so that most texts reach their later blocks.
  const auto check_generated = [&rng](const std::vector<std::string_view>& pieces, unsigned most,
                                      std::initializer_list<std::string_view> rare) {
    for (int round = 0; round < 20000; ++round) {
      std::string t;
      const auto length = rng() % most;
      for (unsigned k = 0; k < length; ++k) {
        const auto pick = rng() % pieces.size();
        t += std::ranges::find(rare, pieces[pick]) != rare.end() && rng() % 4 != 0 ? pieces[0] : pieces[pick];
      }
      ASSERT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
    }
  };
  check_generated(words, 16, {"\n", "\r"});
  // Texts shorter than one block are read once, padded: a pair or a line
  // break in their last bytes, a space as their first or last byte.
  for (const std::string& t : {std::string(13, 'a') + "  ", std::string(14, 'a') + "\r", " " + std::string(14, 'a'),
                               std::string(14, 'a') + " ", "\t" + std::string(13, 'a') + "\t", std::string(15, ' ')}) {
    EXPECT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
  }
  // Characters outside ASCII that cannot be white space leave a block on the
  // sixteen-byte reading: spaces beside them, a pair on either side of one,
  // a break after one, in short and long texts; beside them characters whose
  // lead byte may begin white space (U+00A0, U+2019, U+2009, U+3000).
  const std::vector<std::string_view> mixed = {"\u00e9", "\u00fc\u00df", "\u0416", "\u4e2d", "\U0001F600", "a",
                                               "bc", " ", "  ", "\t", "\n", "\u00A0", "\u2019", "\u2009", "\u3000"};
  check_generated(mixed, 14, {"\n", "  "});
  for (const std::string& t : {std::string(15, 'a') + "  b", std::string(16, 'a') + " " + std::string(15, 'b') + " ",
                               std::string(16, 'a') + " " + std::string(15, 'b') + "  ", " " + std::string(30, 'c'),
                               std::string(31, 'c') + "\n", std::string(20, 'd') + "\u00A0 " + std::string(20, 'd')}) {
    EXPECT_EQ(needs_white_space_collapse(t), collapse_white_space(t) != t) << t;
  }
}

// Texts shorter than sixteen bytes, as most finding texts are, are read a
// byte at a time until a byte that may lead a white-space character outside
// ASCII sends them to the whole reading: pairs and breaks at either end,
// single tabs and spaces, letters outside ASCII and stray continuation bytes
// beside spaces, and white space outside ASCII beside ASCII white space.
TEST(NeedsWhiteSpaceCollapse, ShortTextsByteByByte) {
  struct Case {
    std::string_view text;
    bool needs;
  };
  const Case cases[] = {
      {"5 EUR", false},
      {"3 May 2020", false},
      {"a\tb", false},
      {" a ", false},
      {"a  b", true},
      {"a \tb", true},
      {"  ab", true},
      {"ab\t\x0b", true},
      {"ab\n", true},
      {"\rab", true},
      {"\n", true},
      {"\u00e9 \u00e9", false},
      {"\u00e9  x", true},
      {"\x85 \x85", false},
      {"\x85  ", true},
      {"a\u00A0b", false},
      {"a \u00A0b", true},
      {"\u00A0\n", true},
      {"\u3000\u3000", true},
      {"x\u2019 y", false},
      {"x\u2009 y", true},
      {"\xC2 ", false},
      {"\xE2 \xE2", false},
      {"aaaaaaaaaaaaa  ", true},
      {"aaaaaaaaaaaaaa ", false},
      {"aaaaaaaaaaaaaa\r", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(needs_white_space_collapse(c.text), c.needs) << c.text;
    EXPECT_EQ(collapse_white_space(c.text) != c.text, c.needs) << c.text;
  }
}

// Every white-space character, and characters that share a lead byte with
// one, at every offset of the first two sixteen-byte blocks and beside one
// another, between fillers of one, two and three bytes, cut short at the
// text's end, and with the last block starting inside a character: the test
// answers as the collapse does.
TEST(NeedsWhiteSpaceCollapse, EveryWhiteSpaceCharacterAtEveryOffset) {
  std::vector<std::string> chars;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if ((cp < 0xD800 || cp > 0xDFFF) && vk::text::is_white_space_char(cp)) {
      chars.push_back(vk::unicode::to_utf8(std::u32string(1, cp)));
    }
  }
  ASSERT_GE(chars.size(), 20u);
  // Not white space: lead bytes 0xC2, 0xE1, 0xE2 and 0xE3, and a letter.
  for (const char* other : {"\u0080", "\u00e9", "\u1681", "\u2019", "\u3001", "\u2e80", "a"}) {
    chars.emplace_back(other);
  }
  const auto agree = [](const std::string& t) {
    return needs_white_space_collapse(t) == (collapse_white_space(t) != t);
  };
  for (const std::string_view filler : {"a", "\u00e9", "\u4e2d"}) {
    const auto fill = [filler](std::size_t bytes) {
      std::string out;
      while (out.size() + filler.size() <= bytes) out += filler;
      return out + std::string(bytes - out.size(), 'a');
    };
    for (std::size_t before = 0; before <= 33; ++before) {
      for (const std::string& x : chars) {
        for (const std::size_t cut : {std::size_t{1}, std::size_t{2}}) {
          // A character cut short at the end, alone and after white space.
          if (cut < x.size()) {
            const std::string t = fill(before) + x.substr(0, cut);
            ASSERT_TRUE(agree(t)) << t;
            ASSERT_TRUE(agree(fill(before) + " " + x.substr(0, cut))) << t;
            ASSERT_TRUE(agree(fill(before) + x.substr(cut) + " ")) << t;
          }
        }
        for (const std::string& y : chars) {
          for (const std::size_t gap : {0, 1, 2}) {
            // 9 to 15 bytes after: the last block starts inside `x`.
            for (const std::size_t after : {0, 1, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
              const std::string t = fill(before) + x + fill(gap) + y + fill(after);
              ASSERT_TRUE(agree(t)) << t;
            }
          }
        }
      }
    }
  }
}

// The collapse into a string keeps that string's buffer, and a text that lies
// in the string itself is read before it is overwritten.
TEST(CollapseWhiteSpace, IntoAStringEvenItsOwnBytes) {
  const std::string long_text = std::string(40, 'a') + " \r\n " + std::string(40, 'b');
  const std::string long_collapsed = std::string(40, 'a') + " " + std::string(40, 'b');
  for (const auto& [text, expected] : {std::pair<std::string, std::string>{"a  b", "a b"},
                                       {"x\u2009\u2009y", "x y"}, {long_text, long_collapsed}}) {
    std::string out = "a buffer of some length, written over";
    collapse_white_space_into(text, out);
    EXPECT_EQ(out, expected);
    std::string own = text;
    collapse_white_space_into(own, own);
    EXPECT_EQ(own, expected);
    own = "[" + text + "]";
    collapse_white_space_into(std::string_view(own).substr(1, text.size()), own);
    EXPECT_EQ(own, expected);
  }
}

// Every white-space character outside ASCII, alone between letters and
// twice side by side, in a text shorter than one block and after one; and
// every other character the same way, which never asks for a collapse.
TEST(NeedsWhiteSpaceCollapse, EveryCodePointOutsideAscii) {
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = vk::unicode::to_utf8(std::u32string(1, cp));
    const bool white = vk::text::is_white_space_char(cp);
    for (const std::string lead : {"a", "abcdefghij"}) {
      ASSERT_FALSE(needs_white_space_collapse(lead + c + "b")) << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_EQ(needs_white_space_collapse(lead + c + c + "b"), white) << std::hex << static_cast<std::uint32_t>(cp);
      ASSERT_EQ(needs_white_space_collapse(lead + " " + c), white) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

TEST(HasQuotedEdge, ListSourcesOtherThanPersonsAndExtensions) {
  const std::string quoted = "\u201CAcme\u201D";
  EXPECT_TRUE(has_quoted_edge(with_text(quoted, 0, "organization", FindingSource::DenyList)));
  EXPECT_TRUE(has_quoted_edge(with_text("Acme!", 0, "organization", FindingSource::Gazetteer)));
  EXPECT_TRUE(has_quoted_edge(with_text(".Acme", 0, "organization", FindingSource::Gazetteer)));
  EXPECT_TRUE(has_quoted_edge(with_text("Acme\u201F", 0, "organization", FindingSource::Gazetteer)));
  EXPECT_FALSE(has_quoted_edge(with_text(quoted, 0, "person", FindingSource::DenyList)));
  EXPECT_FALSE(has_quoted_edge(with_text(quoted, 0, "organization", FindingSource::Regex)));
  EXPECT_FALSE(has_quoted_edge(
      with_text(quoted, 0, "organization", FindingSource::Gazetteer, 0.8, SourceDetail::GazetteerExtension)));
  EXPECT_FALSE(has_quoted_edge(with_text("", 0, "organization", FindingSource::DenyList)));
  EXPECT_FALSE(has_quoted_edge(with_text("Acme,", 0, "organization", FindingSource::DenyList)));
}

TEST(TrimFindingBoundaries, ExemptFindingsStayUntouched) {
  const std::string text = " \u201CAcme\u201D ;4111111111111111=2512? %B4111^X? , Bob , ";
  const auto at = [&](std::string_view part) { return static_cast<std::uint32_t>(text.find(part)); };
  Findings in;
  // A deny-list organization configured with its quotes keeps them.
  in.push_back(testing::over(text, at("\u201C"), at(" ;"), "organization", FindingSource::DenyList));
  // A deny-list person with the same quotes is trimmed.
  in.push_back(testing::over(text, at("\u201C"), at(" ;"), "person", FindingSource::DenyList));
  // Magnetic-stripe tracks of the regex source are kept.
  in.push_back(testing::over(text, at(";4"), at(" %B"), "credit card number"));
  in.push_back(testing::over(text, at("%B"), at(" , Bob"), "credit card number"));
  // With a leading space the track is trimmed like any other finding.
  in.push_back(testing::over(text, at(" ;4"), at(" %B"), "credit card number"));
  // Caller and custom findings keep their padding.
  in.push_back(testing::over(text, at(" , Bob"), text.size(), "person", FindingSource::Caller));
  in.push_back(testing::over(text, at(" , Bob"), text.size(), "person", FindingSource::DenyList, 0.8,
                             SourceDetail::CustomDenyList));
  in.push_back(testing::over(text, at(" , Bob"), text.size(), "person", FindingSource::Regex, 0.8,
                             SourceDetail::CustomRegex));
  in.push_back(testing::over(text, at(" , Bob"), text.size(), "person", FindingSource::Regex));
  auto out = trim_finding_boundaries(in, text);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), in.size());
  EXPECT_EQ((*out)[0], in[0]);
  EXPECT_EQ((*out)[1].text, "Acme");
  EXPECT_EQ((*out)[2], in[2]);
  EXPECT_EQ((*out)[3], in[3]);
  EXPECT_EQ((*out)[4].text, "4111111111111111=2512");
  EXPECT_EQ((*out)[4].start, in[4].start + 2);
  EXPECT_EQ((*out)[5], in[5]);
  EXPECT_EQ((*out)[6], in[6]);
  EXPECT_EQ((*out)[7], in[7]);
  EXPECT_EQ((*out)[8].text, "Bob");
}

TEST(TrimFindingBoundaries, DropsEmptyResultsAndKeepsOrder) {
  const std::string text = "a, \"\" b";
  Findings in = {testing::over(text, 0, 1, "person"), testing::over(text, 1, 5, "person"),
                 testing::over(text, 5, 7, "person")};
  auto out = trim_finding_boundaries(in, text);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 2u);
  EXPECT_EQ((*out)[0].text, "a");
  EXPECT_EQ((*out)[1].text, "b");
  EXPECT_EQ((*out)[1].start, 6u);
}

TEST(TrimFindingBoundaries, SpanErrorsFailTheCall) {
  const std::string text = "caf\u00E9 x";
  struct Case {
    std::uint32_t start, end;
    CoreError error;
  } cases[] = {
      {5, 3, CoreError::invalid_entity_span(5, 3)},
      {9, 12, CoreError::byte_offset_out_of_bounds(9)},
      {4, 5, CoreError::byte_offset_not_char_boundary(4)},
      {0, 40, CoreError::byte_offset_out_of_bounds(40)},
      {0, 4, CoreError::byte_offset_not_char_boundary(4)},
  };
  for (const Case& c : cases) {
    Finding f = testing::with_text("x", c.start, "person");
    f.end = c.end;
    auto out = trim_finding_boundaries(Findings{f}, text);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), c.error) << out.error().message();
  }
  // An exempt finding is not checked.
  Finding caller = testing::with_text("x", 9, "person", FindingSource::Caller);
  caller.end = 40;
  EXPECT_TRUE(trim_finding_boundaries(Findings{caller}, text).has_value());
}

// The sanitize trimming of `list` and the false-positive refinement of the
// trimmed findings and of `list` itself (with each of `filter_choices`) give
// with the spans overlap resolution noted what they give without them.
void expect_same_with_and_without(const Findings& list, std::string_view text, const UntrimmedSpans& untrimmed,
                                  std::span<const FilterSets* const> filter_choices) {
  const FilterTextInput plain_input{.text = text, .line_starts = {}};
  const FilterTextInput spans_input{.text = text, .line_starts = {}, .untrimmed = &untrimmed};
  auto with = trim_finding_boundaries(list, text, untrimmed);
  auto without = trim_finding_boundaries(list, text);
  ASSERT_EQ(with.has_value(), without.has_value());
  if (!with) return;
  ASSERT_EQ(*with, *without);
  for (const Findings& refined : {*with, list}) {
    for (const FilterSets* filter_sets : filter_choices) {
      auto kept = filter_false_positives(refined, spans_input, filter_sets, nullptr, nullptr);
      auto plain = filter_false_positives(refined, plain_input, filter_sets, nullptr, nullptr);
      ASSERT_EQ(kept.has_value(), plain.has_value());
      if (kept) {
        ASSERT_EQ(*kept, *plain);
      }
    }
  }
  // The trimmed findings, told to the filter as trimming leaves them (the
  // text of each one it does not exempt its span's bytes collapsed), also
  // with a memo: the same result, and the memo then holds exactly the
  // findings the filter alone gives back as they came whose text is their
  // span's bytes or those bytes collapsed.
  const FilterTextInput trimmed_input{.text = text,
                                      .line_starts = {},
                                      .untrimmed = &untrimmed,
                                      .collapsed_span_text = [](const Finding& f) { return !is_exempt_from_trimming(f); }};
  for (const FilterSets* filter_sets : filter_choices) {
    FalsePositiveMemo memo;
    auto known = filter_false_positives(*with, trimmed_input, filter_sets, nullptr, nullptr, memo);
    auto plain = filter_false_positives(*with, plain_input, filter_sets, nullptr, nullptr);
    ASSERT_EQ(known.has_value(), plain.has_value());
    if (!known) continue;
    ASSERT_EQ(*known, *plain);
    memo.begin_run();
    for (const Finding& f : *with) {
      if (f.caller || f.referent || !is_valid_span(text, f.start, f.end)) continue;
      const std::string_view bytes = text.substr(f.start, f.end - f.start);
      // A collapsed text is kept as it came only on the promise, which
      // exempt findings are not given.
      const bool as_span =
          f.text == bytes || (!is_exempt_from_trimming(f) && f.text == collapse_white_space(bytes));
      auto alone = filter_false_positives(Findings{f}, plain_input, filter_sets, nullptr, nullptr);
      ASSERT_TRUE(alone.has_value());
      const bool custom =
          f.source_detail == SourceDetail::CustomDenyList || f.source_detail == SourceDetail::CustomRegex;
      EXPECT_EQ(memo.kept_unchanged(f, text), as_span && !custom && alone->size() == 1 && (*alone)[0] == f)
          << f.label << " " << f.start << ".." << f.end;
    }
  }
}

// The spans overlap resolution notes as left untrimmed answer the sanitize
// trimming and the false-positive refinement as they would themselves, whatever the boundary pass did in
// between: spans kept, widened by a character on each side (as the word
// extension widens them), texts that no longer mirror their span, a second
// finding of another label on one span. Findings at the text's start and
// end, touching and nested, with edges outside ASCII or ill-formed, with
// white space of every kind inside and at their edges, and findings that a
// second trimming trims again ("Acme Holding.." loses one dot each time).
TEST(UntrimmedSpans, SanitizeTrimmingAnswersAsWithout) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> spans;  // start, end, label
  };
  const std::string ws_kinds[] = {" ", "\t", "\n", "\r\n", "\u00a0", "\u2028", "\u3000", "\x0b", "  "};
  std::vector<Case> cases = {
      {"whole_text", "Anna Berg", {{0, 9, "person"}}},
      {"start_and_end", "Anna paid Berg", {{0, 4, "person"}, {10, 14, "person"}}},
      {"touching", "AnnaBerg Carl", {{0, 4, "person"}, {4, 8, "organization"}, {8, 13, "person"}}},
      {"nested", "Acme Holding Ltd here", {{0, 16, "organization"}, {5, 12, "person"}, {0, 4, "location"}}},
      {"same_span_two_labels", "Paris 12", {{0, 5, "location"}, {0, 5, "person"}, {6, 8, "date"}}},
      {"non_ascii_edges", "\u00c9mile \u4e2d\u6587 \U0001F600x\u00e9", {{0, 6, "person"}, {7, 13, "person"}, {14, 21, "person"}}},
      {"ill_formed_edges", "\xff" "Anna\xfe Berg\x80", {{0, 5, "person"}, {1, 6, "person"}, {7, 12, "person"}, {0, 11, "person"}}},
      {"dots_trimmed_twice", "Acme Holding.. and 12 Main Street. . x", {{0, 14, "organization"}, {19, 36, "address"}}},
      {"quotes_and_colons", "\"Anna\": ::1 ,Berg,", {{0, 7, "person"}, {8, 11, "ip address"}, {12, 18, "person"}}},
      {"dates_after_dots", "..12 May 2020 . 3 June", {{0, 13, "date"}, {14, 22, "date"}}},
  };
  for (const std::string& ws : ws_kinds) {
    const std::string text = ws + "Anna" + ws + "Berg" + ws + "Carl" + ws;
    const auto n = static_cast<std::uint32_t>(ws.size());
    cases.push_back({"white_space", text,
                     {{0, 4 + n, "person"},
                      {n, 8 + 2 * n, "person"},
                      {n, 4 + n, "location"},
                      {8 + 2 * n, 12 + 3 * n, "person"},
                      {0, static_cast<std::uint32_t>(text.size()), "organization"}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.text);
    Findings findings;
    for (const auto& [start, end, label] : c.spans) findings.push_back(testing::over(c.text, start, end, label));
    UntrimmedSpans untrimmed;
    const Findings resolved = resolve_overlapping_findings(Findings(findings), c.text, untrimmed);
    ASSERT_EQ(resolved, resolve_overlapping_findings(Findings(findings), c.text));
    // What the boundary pass may hand on: the survivors as they are, widened
    // by a character on each side, with a text that is not their span's,
    // and the findings of the case untrimmed.
    std::vector<Findings> handed = {resolved, resolved, resolved, findings};
    for (Finding& f : handed[1]) {
      if (f.start > 0) f.start -= static_cast<std::uint32_t>(vk::text::char_before(c.text, f.start).len);
      if (f.end < c.text.size()) f.end += static_cast<std::uint32_t>(vk::text::char_at(c.text, f.end).len);
      f.text = c.text.substr(f.start, f.end - f.start);
    }
    for (Finding& f : handed[2]) f.text += "x";
    const FilterSets* const no_sets[] = {nullptr};
    for (const Findings& list : handed) expect_same_with_and_without(list, c.text, untrimmed, no_sets);
  }
}

// The list answers whether a span was added, as a plain set does, whatever
// order it is asked in: start order, one start's spans longest first (a
// short step back each time), reversed (a step back past everything), by
// turns far and near, shuffled, each twice, and with spans never added
// between them, at both ends of the list and between its keys.
TEST(UntrimmedSpans, AnswersAsASetInEveryOrderOfAsking) {
  std::mt19937 rng(1217);
  enum class Order { Start, LongestFirst, Reverse, FarAndNear, Shuffled, Twice };
  for (const Order order :
       {Order::Start, Order::LongestFirst, Order::Reverse, Order::FarAndNear, Order::Shuffled, Order::Twice}) {
    for (int round = 0; round < 200; ++round) {
      UntrimmedSpans untrimmed;
      std::set<std::pair<std::uint32_t, std::uint32_t>> added;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
      for (std::size_t n = rng() % 300; n > 0; --n) {
        const std::uint32_t start = 1 + rng() % 200;
        const std::uint32_t end = start + rng() % 6;
        if (rng() % 3 != 0) {
          untrimmed.add(start, end);
          added.insert({start, end});
        }
        asked.push_back({start, end});
      }
      asked.push_back({0, 0});
      asked.push_back({1000, 1000});
      std::ranges::sort(asked);
      switch (order) {
        case Order::Start: break;
        case Order::LongestFirst:
          std::ranges::sort(asked, [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
          });
          break;
        case Order::Reverse: std::ranges::reverse(asked); break;
        case Order::FarAndNear: {
          std::vector<std::pair<std::uint32_t, std::uint32_t>> turns;
          for (std::size_t lo = 0, hi = asked.size(); lo < hi;) {
            turns.push_back(asked[lo++]);
            if (lo < hi) turns.push_back(asked[--hi]);
          }
          asked = std::move(turns);
          break;
        }
        case Order::Shuffled: std::ranges::shuffle(asked, rng); break;
        case Order::Twice: {
          std::vector<std::pair<std::uint32_t, std::uint32_t>> twice;
          for (const auto& span : asked) {
            twice.push_back(span);
            twice.push_back(span);
          }
          asked = std::move(twice);
          break;
        }
      }
      for (const auto& [start, end] : asked) {
        ASSERT_EQ(untrimmed.holds(start, end), added.contains({start, end}))
            << static_cast<int>(order) << " round " << round << ": [" << start << ", " << end << ")";
      }
    }
  }
}

// Random texts of letters, digits, dots, colons, quotes, card-track marks,
// white space of every kind and ill-formed bytes, with findings of every
// label the trimming, the refinement and the filter rules tell apart, from
// every source and with every detail: with the spans overlap resolution
// notes, the sanitize trimming and the false-positive filter give what they
// give without them, for the survivors, for the findings as detected and
// for survivors whose spans a later pass moved by a character.
TEST(UntrimmedSpans, RandomFindingsOfEveryLabelAnswerAsWithout) {
  const std::vector<std::string> pieces = {
      "Anna", "b",  "7",  "12", "\u00c9", "\u4e2d", "\U0001F600", ".",  "..", ":",      "::",   "'",
      "\"",   "\u201c", "\u00bb", ",", ";", "?",  "!",  "%B", " ",  "\t",     "\n",   "\u00a0",
      "\u3000", "  ", "\xff", "\x80", "-", "Ltd.", "D.C.", "St.", "Street", "Landlord", "The", "\u2022"};
  const std::vector<std::string> labels = {
      "person",        "organization", "address",          "location",        "country",
      "date",          "date of birth", "ip address",      "mac address",     "credit card number",
      "phone number",  "monetary amount", "registration number", "land parcel", "case number",
      "birth number",  "email address"};
  const std::vector<std::optional<SourceDetail>> details = {std::nullopt, SourceDetail::CustomDenyList,
                                                            SourceDetail::CustomRegex, SourceDetail::GazetteerExtension,
                                                            SourceDetail::AddressContext};
  FilterSets sets;
  sets.generic_roles = {"landlord"};
  sets.street_types = {"st.", "street"};
  sets.sentence_starters = {"the"};
  sets.in_name_connectors = {"and", "of"};
  const FilterSets* const filter_choices[] = {nullptr, &sets};
  std::mt19937 rng(4711);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t k = 4 + rng() % 30; k-- > 0;) text += pieces[rng() % pieces.size()];
    std::vector<std::uint32_t> bounds;
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    }
    Findings findings;
    for (std::size_t k = 1 + rng() % 10; k-- > 0;) {
      std::uint32_t start = bounds[rng() % bounds.size()];
      std::uint32_t end = bounds[rng() % bounds.size()];
      if (start > end) std::swap(start, end);
      Finding f = testing::over(text, start, end, labels[rng() % labels.size()],
                                static_cast<FindingSource>(rng() % kFindingSourceCount), 0.5 + 0.05 * (rng() % 10),
                                rng() % 4 == 0 ? details[rng() % details.size()] : std::nullopt);
      if (rng() % 8 == 0) f.text += "x";
      findings.push_back(std::move(f));
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << text);
    UntrimmedSpans untrimmed;
    const Findings resolved = resolve_overlapping_findings(Findings(findings), text, untrimmed);
    ASSERT_EQ(resolved, resolve_overlapping_findings(Findings(findings), text));
    std::vector<Findings> handed = {resolved, findings, resolved};
    for (Finding& f : handed[2]) {
      const auto at = std::ranges::lower_bound(bounds, f.start);
      const auto to = std::ranges::lower_bound(bounds, f.end);
      if (at != bounds.end() && to != bounds.end()) {
        if (rng() % 2 == 0 && at != bounds.begin()) f.start = *(at - 1);
        if (rng() % 2 == 0 && to + 1 != bounds.end()) f.end = *(to + 1);
        if (rng() % 4 != 0) f.text = text.substr(f.start, f.end - f.start);
      }
    }
    for (const Findings& list : handed) expect_same_with_and_without(list, text, untrimmed, filter_choices);
  }
}

// Whether trimming gives a finding back exactly as it is, asked of the
// trimming itself: the slow twin of trimming_keeps_finding.
bool trimming_gives_back(const Finding& f, std::string_view text) {
  auto out = trim_finding_boundaries(Findings{f}, text);
  return out && out->size() == 1 && (*out)[0] == f;
}

// trimming_keeps_finding answers as the trimming itself on generated
// findings: texts of multibyte letters, ill-formed bytes, white space of
// every kind to collapse, punctuation to trim and abbreviation dots, at the
// text's edges too; each finding's text its span's bytes, those bytes
// collapsed, what trimming makes of it, or something else (the bytes
// collapsed but one space short or long, or of another span of equal
// length); spans that do not fit the text; exempt findings.
TEST(TrimmingKeepsFinding, AnswersAsTheTrimmingItself) {
  const std::vector<std::string> pieces = {
      "Anna", "b", "7", "\u00c9", "\U0001F600", ".", "..", ":", "'", "\"", "\u201c", ",", ";", "?", "%B",
      " ", "  ", "\t", "\n", "\r\n", "\u00a0", "\u3000", "\xff", "\x80", "Ltd.", "D.C.", "St.", "\u2022"};
  const std::vector<std::string> labels = {"person", "organization", "address", "location", "date",
                                           "ip address", "credit card number", "email address"};
  std::mt19937 rng(9157);
  std::size_t kept_collapsed = 0;
  std::size_t refused_collapsed = 0;
  std::size_t of_form_as_span = 0;
  std::size_t of_form_collapsed = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t k = 1 + rng() % 12; k-- > 0;) text += pieces[rng() % pieces.size()];
    std::vector<std::uint32_t> bounds;
    for (std::uint32_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
    }
    std::uint32_t start = bounds[rng() % bounds.size()];
    std::uint32_t end = bounds[rng() % bounds.size()];
    if (start > end) std::swap(start, end);
    Finding f = testing::over(text, start, end, labels[rng() % labels.size()],
                              static_cast<FindingSource>(rng() % kFindingSourceCount), 0.8,
                              rng() % 6 == 0 ? std::optional{SourceDetail::CustomRegex} : std::nullopt);
    const std::string bytes = f.text;
    switch (rng() % 7) {
      case 0: break;  // the span's bytes
      case 1:
      case 2: f.text = collapse_white_space(bytes); break;
      case 3:
        if (auto trimmed = trim_finding_boundaries(Findings{f}, text); trimmed && trimmed->size() == 1) {
          f = (*trimmed)[0];
        }
        break;
      case 4: f.text = collapse_white_space(bytes) + " "; break;
      case 5:
        f.text = collapse_white_space(bytes);
        if (const auto space = f.text.find(' '); space != std::string::npos) f.text.erase(space, 1);
        break;
      default:
        // A span that does not fit the text, or ends inside a character.
        f.end = rng() % 2 == 0 ? static_cast<std::uint32_t>(text.size()) + 1 + rng() % 3 : f.end;
        if (f.end > f.start && f.end <= text.size() && rng() % 2 == 0) --f.end;
        break;
    }
    const bool expected = trimming_gives_back(f, text);
    ASSERT_EQ(trimming_keeps_finding(f, text), expected)
        << "round " << round << " '" << text << "' " << f.label << " " << f.start << ".." << f.end << " '" << f.text
        << "'";
    // Told the form of a text that is the span's bytes, or their collapse
    // where that changes them, the answer is the same without reading it.
    if (f.start <= f.end && f.end <= text.size()) {
      const std::string_view span = std::string_view(text).substr(f.start, f.end - f.start);
      const bool as_span = f.text == span;
      if (as_span || (needs_white_space_collapse(span) && f.text == collapse_white_space(span))) {
        ASSERT_EQ(trimming_keeps_finding_of_form(f, text, as_span), expected)
            << "round " << round << " '" << text << "' " << f.label << " " << f.start << ".." << f.end << " '"
            << f.text << "'";
        (as_span ? of_form_as_span : of_form_collapsed) += 1;
      }
    }
    if (f.end <= text.size() && f.start <= f.end && f.text != text.substr(f.start, f.end - f.start) &&
        !is_exempt_from_trimming(f)) {
      (expected ? kept_collapsed : refused_collapsed) += 1;
    }
  }
  // Texts that are not their span's bytes came up kept and not kept.
  EXPECT_GT(kept_collapsed, 20u);
  EXPECT_GT(refused_collapsed, 20u) << kept_collapsed;
  // Both forms were asked with the form told.
  EXPECT_GT(of_form_as_span, 500u);
  EXPECT_GT(of_form_collapsed, 100u);
}

// A finding whose text is its span's bytes collapsed is kept by trimming
// exactly when the span stays whole; one that is the bytes themselves while
// they need a collapse, or a text collapsed otherwise, is not.
TEST(TrimmingKeepsFinding, CollapsedTextsOfWholeSpans) {
  const std::string text = "To Anna\nBerg,  Main\tSt.\r\n12  Ltd.. \u00a0x";
  struct Case {
    const char* name;
    std::string_view span;
    std::string label;
    std::string finding_text;
    bool kept;
  } cases[] = {
      {"collapsed line feed", "Anna\nBerg", "person", "Anna Berg", true},
      {"raw line feed", "Anna\nBerg", "person", "Anna\nBerg", false},
      {"collapsed run of two", "Berg,  Main", "person", "Berg, Main", true},
      {"run of two kept raw", "Berg,  Main", "person", "Berg,  Main", false},
      {"collapsed once too far", "Berg,  Main", "person", "Berg,Main", false},
      {"collapsed crlf", "St.\r\n12", "address", "St. 12", true},
      {"collapsed but trimmed at the end", "Main\tSt.\r\n", "address", "Main\tSt. ", false},
      {"a lone tab is no run", "Main\tSt", "address", "Main St", false},
      {"organization loses a dot", "12  Ltd..", "organization", "12 Ltd..", false},
      {"space and no-break space", "Ltd.. \u00a0x", "person", "Ltd.. x", true},
      {"space and no-break space as two spaces", "Ltd.. \u00a0x", "person", "Ltd..  x", false},
  };
  for (const Case& c : cases) {
    const auto at = static_cast<std::uint32_t>(text.find(c.span));
    ASSERT_NE(at, std::string::npos) << c.name;
    Finding f = testing::over(text, at, at + static_cast<std::uint32_t>(c.span.size()), c.label);
    f.text = c.finding_text;
    EXPECT_EQ(trimming_keeps_finding(f, text), c.kept) << c.name;
    EXPECT_EQ(trimming_gives_back(f, text), c.kept) << c.name;
    if (f.text == c.span || (needs_white_space_collapse(c.span) && f.text == collapse_white_space(c.span))) {
      EXPECT_EQ(trimming_keeps_finding_of_form(f, text, f.text == c.span), c.kept) << c.name;
    }
  }
}

// Spans asked in any order, repeated, before and after more are added: the
// answers of a set of the spans.
TEST(UntrimmedSpans, HoldsWhatWasAdded) {
  std::mt19937 rng(2048);
  for (int round = 0; round < 200; ++round) {
    UntrimmedSpans spans;
    std::set<std::pair<std::uint32_t, std::uint32_t>> added;
    for (int step = 0; step < 60; ++step) {
      const std::uint32_t start = rng() % 40;
      const std::uint32_t end = start + rng() % 6;
      if (rng() % 3 == 0) {
        spans.add(start, end);
        added.emplace(start, end);
        continue;
      }
      ASSERT_EQ(spans.holds(start, end), added.contains({start, end})) << start << " " << end;
    }
    // A walk in start order, the usual way of asking.
    for (std::uint32_t start = 0; start < 46; ++start) {
      for (std::uint32_t end = start + 6; end-- > start;) {
        ASSERT_EQ(spans.holds(start, end), added.contains({start, end})) << start << " " << end;
      }
    }
  }
}

}  // namespace
}  // namespace vk::core
