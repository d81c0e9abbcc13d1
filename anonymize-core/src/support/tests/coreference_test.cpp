// Coreference data: definition patterns with their flags, the suffix order,
// the normalized sets and the determiner pattern, and their errors.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include <vk/core/support/coreference.hpp>

#include "test_util.hpp"

namespace vk::core {
namespace {

TEST(CoreferenceData, AbsentSectionGivesAbsentData) {
  auto part = build_coreference_data(std::nullopt);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data, nullptr);
  EXPECT_EQ(part->item_count, 0u);
}

TEST(CoreferenceData, BuildsEveryField) {
  config::BindingCoreferenceData section;
  section.definition_patterns = {{"hereinafter\\s+\"(\\w+)\"", "gi"}, {"^x", "mu"}};
  section.role_stop_terms = {"Buyer", "BUYER", "Seller"};
  section.legal_form_aliases = {"a.s.", "s. r. o.", "GmbH", " \u00a0 "};
  section.organization_determiners = {"the", "die"};
  auto part = build_coreference_data(std::move(section));
  ASSERT_TRUE(part.has_value()) << part.error().message();
  const CoreferenceData& co = *part->data;
  ASSERT_EQ(co.definition_patterns.size(), 2u);
  EXPECT_TRUE(test::matches(co.definition_patterns[0], "HEREINAFTER \"Bank\""));
  EXPECT_EQ(co.role_stop_terms, (OrderedWordSet{"buyer", "seller"}));
  EXPECT_EQ(co.legal_form_aliases, (OrderedWordSet{"a.s.", "gmbh", "s.r.o."}));
  EXPECT_EQ(co.legal_form_alias_max_chars, 6u);  // "s.r.o.", its blanks gone
  // Without organization_suffixes the aliases are the suffixes, longest first.
  EXPECT_EQ(co.organization_suffixes, (std::vector<std::string>{"s. r. o.", "a.s.", "GmbH", " \u00a0 "}));
  ASSERT_TRUE(co.org_determiner.has_value());
  EXPECT_TRUE(test::matches(*co.org_determiner, "signed by THE "));
  EXPECT_FALSE(test::matches(*co.org_determiner, "the company"));
  EXPECT_EQ(part->item_count, 11u);
}

TEST(CoreferenceData, SuffixesOfEqualLengthKeepTheirOrder) {
  config::BindingCoreferenceData section;
  section.legal_form_aliases = {"a.s.", "s.r.o.", "GmbH"};
  auto part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->organization_suffixes, (std::vector<std::string>{"s.r.o.", "a.s.", "GmbH"}));
  EXPECT_FALSE(part->data->org_determiner.has_value());
  section.organization_suffixes = {"Ltd", "Inc."};
  part = build_coreference_data(section);
  EXPECT_EQ(part->data->organization_suffixes, (std::vector<std::string>{"Inc.", "Ltd"}));
}

// The longest legal form is counted in characters, not bytes; without
// legal forms it is zero.
TEST(CoreferenceData, LongestLegalFormInCharacters) {
  config::BindingCoreferenceData section;
  section.legal_form_aliases = {"\u00c4\u00d6\u00dc", "abcd", " "};
  auto part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->legal_form_alias_max_chars, 4u);
  section.legal_form_aliases = {" "};
  part = build_coreference_data(section);
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ(part->data->legal_form_alias_max_chars, 0u);
}

// The strings one of which every match of a definition pattern holds, its
// ASCII letters lower-cased: literals joined across groups and optional
// pieces, every branch of an alternation, the case variants that folding
// adds beyond ASCII (the Kelvin sign for k, the long s for s), and nothing
// where a piece is too short or too open to tell.
struct LiteralCase {
  const char* pattern;
  const char* flags;
  std::vector<std::string> literals;
};

class DefinitionLiterals : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(DefinitionLiterals, OneOfThemInEveryMatch) {
  vk::regex::Options options;
  options.case_insensitive = std::string_view(GetParam().flags).find('i') != std::string_view::npos;
  EXPECT_EQ(required_literals(GetParam().pattern, options), GetParam().literals) << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefinitionLiterals,
    ::testing::Values(
        LiteralCase{"Hereinafter\\s+\"(\\w+)\"", "", {"hereinafter"}},
        LiteralCase{"hereinafter", "i", {"hereinafter"}},
        LiteralCase{"(?:nachfolgend|im\\s+Folgenden)\\s+\"", "i", {"folgenden", "nachfolgend"}},
        LiteralCase{"\\(d\u00e1le\\s+jen", "i", {"(d\u00c1le", "(d\u00e1le"}},
        LiteralCase{"zwan(?:ego|emu|ym)?\\s+dalej", "i", {"dalej"}},
        LiteralCase{"den(?:omina)?d[ao]s?",
                    "",
                    {"denda", "dendas", "dendo", "dendos", "denominada", "denominadas", "denominado", "denominados"}},
        LiteralCase{"ask", "i", {"ask", "as\u212a", "a\u017fk", "a\u017f\u212a"}},
        LiteralCase{"(?:the|a)\\s+x", "", {}},
        LiteralCase{"ab\\s+cd", "", {}},
        LiteralCase{"\\w+", "", {}},
        LiteralCase{"(?:abc|\\w+)", "", {}},
        LiteralCase{"(?:abc)+x*", "", {"abc"}},
        LiteralCase{"(?:abc)*xyz", "", {"xyz"}},
        LiteralCase{"a[bc]d", "", {"abd", "acd"}},
        LiteralCase{"^hereinafter$", "", {"hereinafter"}},
        LiteralCase{"(", "", {}}));

// The literals are a screen: a text the pattern matches always holds one of
// them, its ASCII letters lower-cased. Checked on texts built at random from
// pieces that make and break matches, in every case the folding allows.
TEST(DefinitionLiterals, EveryMatchedTextHoldsOne) {
  struct Case {
    std::string pattern;
    bool case_insensitive;
    // A text takes one choice of each slot in turn; some choices break the match.
    std::vector<std::vector<std::string>> slots;
  };
  const std::vector<Case> cases = {
      {"(?:nachfolgend|im\\s+Folgenden)\\s+\"([^\"]+)\"", true,
       {{"", "x "}, {"nachfolgend", "NACHFOLGEND", "im Folgenden", "IM FOLGENDEN", "im", "Folgenden"},
        {" ", "\n", ""}, {"\""}, {"x", "ab"}, {"\"", ""}}},
      {"\\(d\u00e1le\\s+jen\\s+\"([^\"]+)\"\\)", true,
       {{"(", ""}, {"d\u00e1le", "D\u00c1LE", "dale"}, {" ", ""}, {"jen", "JEN"}, {" \"x\""}, {")", ""}}},
      {"ass?k(?:ed)?\\s+\u00e8", true,
       {{"a", "A"}, {"s", "S", "\u017f"}, {"", "s", "\u017f"}, {"k", "K", "\u212a"}, {"", "ED"}, {" "}, {"\u00e8", "\u00c8"}}},
      {"(?:Ci|la)-apr\u00e8s|zwan[ey]?", false,
       {{"Ci", "ci", "la", "zwan", "ZWAN"}, {"-apr", "y"}, {"\u00e8", "\u00c8"}, {"s", ""}}},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    vk::regex::Options options;
    options.case_insensitive = c.case_insensitive;
    const auto literals = required_literals(c.pattern, options);
    ASSERT_FALSE(literals.empty()) << c.pattern;
    auto re = vk::regex::Regex::compile(c.pattern, options);
    ASSERT_TRUE(re.has_value()) << c.pattern;
    std::size_t matched = 0;
    for (int round = 0; round < 2000; ++round) {
      std::string text;
      for (const auto& slot : c.slots) text += slot[rng() % slot.size()];
      if (!re->find(text)) continue;
      ++matched;
      std::string lower = text;
      for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      EXPECT_TRUE(std::ranges::any_of(literals, [&](const std::string& l) { return lower.find(l) != std::string::npos; }))
          << c.pattern << " on " << text;
    }
    EXPECT_GT(matched, 100u) << c.pattern;
  }
}

// The strings every match of a definition pattern begins with, its ASCII
// letters lower-cased: leading literals joined up to the first open piece,
// optional pieces both ways, every branch of an alternation, and nothing
// where a branch or the start is too open or too short to tell.
TEST(DefinitionLiterals, OpeningStrings) {
  struct Case {
    const char* pattern;
    bool case_insensitive;
    bool unicode;
    std::vector<std::string> openings;
  };
  const std::vector<std::string> ascii_blanks = {"\t", "\n", "\v", "\f", "\r", " "};
  std::vector<std::string> blanks = ascii_blanks;
  blanks.insert(blanks.end(), {"\xC2", "\xE1", "\xE2", "\xE3"});
  const auto after = [](std::vector<std::string> heads, const std::vector<std::string>& tails,
                        std::vector<std::string> more = {}) {
    std::vector<std::string> out = std::move(more);
    for (const std::string& head : heads) {
      for (const std::string& tail : tails) out.push_back(head + tail);
    }
    std::ranges::sort(out);
    return out;
  };
  const Case cases[] = {
      {"in\\s+seguito", true, true, after({"in"}, blanks)},
      {"in\\s+seguito", true, false, after({"in"}, ascii_blanks)},
      {"(?:nachfolgend|im\\s+Folgenden)\\s+\"", true, true, after({"im"}, blanks, {"nachfolgend"})},
      {"\\(the\\s+\"", true, true, after({"(the"}, blanks)},
      // The class may be left out: "in" then white space, or "inseguito"
      // (its "s" also the long s).
      {"in\\s*seguito", true, true, after({"in"}, blanks, {"inseguito", "in\u017feguito"})},
      {"ab[c-l]x", false, true, after({"ab"}, {"c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})},
      {"ab[c-m]x", false, true, {}},
      {"ab[c-l]x", true, true, {}},  // the upper case and the Kelvin sign: 21 bytes
      {"xy[\u00e0-\u00ff\u0100-\u017e]", false, true, {"xy\xC3", "xy\xC4", "xy\xC5"}},
      // Shorter than three bytes, but each begins with an opening bracket.
      {"\\(\\s*\"", true, true, after({"("}, blanks, {"(\""})},
      {"\\(\\s*(?:la|el)\\s+\"", true, true, after({"(el", "(la"}, blanks, after({"("}, blanks))},
      {"\\[(?:\\s+)?x", false, true, after({"["}, blanks, {"[x"})},
      // The class after the white space has too many first bytes: "(" alone.
      {"\\(\\s*[^)]+\\)", false, true, after({"("}, blanks, {"("})},
      // A group taken no times or once, then a choice of words.
      {"\\((?:(?:together\\s+with\\s+its,\\s+)?the|hereinafter)\\s+\"", true, true,
       after({"(together"}, blanks, {"(hereinafter", "(the"})},
      // Skips in a row: each one's beginnings, then what follows them all.
      {"ab[xy]*[pq]?c*d", false, true, {"abc", "abd", "abpc", "abpd", "abqc", "abqd", "abx", "aby"}},
      // More strings than are kept: cut to the longest length at which they
      // fit, after a skip and in a choice.
      {"abc\\s*[0-9]*[a-j]*[k-t]*[!-*]*[:-@]*[\\[-`]*[{-~]*x", false, true, {"abc"}},
      {"(?:en\\s+adelante|denominad[oa]s?\\s+en)", true, true,
       after({"denominada", "denominadas", "denominado", "denominados"}, blanks,
             after({"en"}, blanks, {"denominada\u017f", "denominado\u017f"}))},
      {"ab\\s*x", false, true, after({"ab"}, blanks, {"abx"})},
      {"\\s*\\(", false, true, {}},  // white space of one byte, not a bracket
      {"x.", true, true, {}},
      {"\\d\\d\\d", true, true, {}},
      {"Hereinafter\\s+\"(\\w+)\"", false, true, after({"hereinafter"}, blanks)},
      {"\\(d\u00e1le\\s+jen", true, true, after({"(d\u00c1le", "(d\u00e1le"}, blanks)},
      {"zwan(?:ego|emu|ym)?\\s+dalej", true, true, after({"zwan", "zwanego", "zwanemu", "zwanym"}, blanks)},
      {"(?:nachfolgend|zwischen)+\\s", false, true, {"nachfolgend", "zwischen"}},
      {"\\bthe\\s+\"", false, true, after({"the"}, blanks)},
      {"(?:the|\\w+) x", false, true, {}},
      {"\\s*\\(the", false, true, {}},
      {"x?abc", false, true, {"abc", "xabc"}},
      {"x?ab", false, true, {}},  // "ab" or "xab": the shorter one has two bytes
      {"(?:abc)*xyz", false, true, {"abc", "xyz"}},
  };
  for (const Case& c : cases) {
    vk::regex::Options options;
    options.case_insensitive = c.case_insensitive;
    options.unicode = c.unicode;
    EXPECT_EQ(opening_literals(c.pattern, options), c.openings) << c.pattern << " unicode " << c.unicode;
  }
}

// Every match begins with one of the opening strings: the screen tells
// where they occur, and every match starts at one of those places, in
// texts built at random from pieces that make and break matches.
TEST(DefinitionLiterals, EveryMatchBeginsAtAnOpeningPlace) {
  // A text takes one choice of each slot in turn, twice; some choices break the match.
  const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> cases = {
      {"\\(d\u00e1le\\s+jen\\s+\"([^\"]+)\"\\)",
       {{"x", "(", ""}, {"d\u00e1le", "D\u00c1LE", "dale"}, {" ", ""}, {"jen"}, {" \"x\""}, {")", ""}}},
      {"zwan(?:ego|ymi|ym|[ayei])?\\s+dalej\\s+\"([^\"]+)\"",
       {{"", "x "}, {"zwan", "ZWANymi", "zwany", "zw"}, {" ", ""}, {"dalej"}, {" \"x\""}}},
      {"d\u00e9sign\u00e9e?s?(?:\\(e\\)s?)?\\s+ci",
       {{"", "a "}, {"d\u00e9sign", "D\u00c9SIGN"}, {"\u00e9", "\u00c9", ""}, {"e", ""}, {"s", ""}, {"(e)", ""},
        {" "}, {"ci"}}},
      // Openings that end with the first byte of white space.
      {"(?:in|di)\\s+seguito\\s+\"([^\"]+)\"",
       {{"", "x", "ma"}, {"in", "IN", "Di", "d"}, {" ", "\t", "\r\n", "  ", ""}, {"seguito", "SEGUITO"}, {" \"x\""}}},
      // An opening bracket, then white space that may be left out.
      {"\\(\\s*(?:la|el|los)\\s+\"([^\"]+)\"",
       {{"", "x", "(", "\u00e9"}, {"(", "((", ""}, {"", " ", "\u00a0", "\t\n", "\u3000 "}, {"la", "LOS", "el", "le"},
        {" ", ""}, {"\"x\""}}},
      {"\\(\\s*[\"\u201e]([^\"]+)\"",
       {{"", "x", "\u201e"}, {"(", "(("}, {"", " ", "\u2003", "\xC2"}, {"\"", "\u201e", "\u201c"}, {"x\""}}},
      // Letters whose case variants are longer than a byte: the long s and
      // the Kelvin sign match "s" and "k" without case.
      {"(?:skip|kurz)\\s+\"([^\"]+)\"",
       {{"", "x", "\u017f"},
        {"skip", "\u017fkip", "SKIP", "\u017f\u212aIP", "kurz", "\u212aurz", "KURZ", "\u212a"},
        {" ", ""},
        {"\"x\""}}},
  };
  std::mt19937 rng(23);
  for (const auto& [pattern, slots] : cases) {
    vk::regex::Options options;
    options.case_insensitive = true;
    const auto openings = opening_literals(pattern, options);
    ASSERT_FALSE(openings.empty()) << pattern;
    const LiteralScreen screen({{}}, {openings});
    auto re = vk::regex::Regex::compile(pattern, options);
    ASSERT_TRUE(re.has_value()) << pattern;
    std::size_t matched = 0;
    for (int round = 0; round < 2000; ++round) {
      std::string text;
      for (int twice = 0; twice < 2; ++twice) {
        for (const auto& slot : slots) text += slot[rng() % slot.size()];
      }
      const auto answer = screen.answer(text, 1);
      ASSERT_TRUE(answer.searched[0] && answer.openings[0]) << text;
      const std::vector<std::size_t>& places = *answer.openings[0];
      ASSERT_TRUE(std::ranges::is_sorted(places) && std::ranges::adjacent_find(places) == places.end()) << text;
      for (const auto& m : re->find_all(vk::regex::Input(text))) {
        ++matched;
        EXPECT_TRUE(std::ranges::binary_search(places, m.start)) << pattern << " on " << text << " at " << m.start;
      }
    }
    EXPECT_GT(matched, 100u) << pattern;
  }
}

// Past one place per 16 bytes of text (and the allowance) the places of
// the string with the most are let go, and the patterns that have it get
// none, until the rest fit: a pattern of rarer strings keeps its places,
// one that shares the frequent string loses them, and the screen still
// answers which patterns may match.
TEST(LiteralScreenPlaces, GivenUpWhenTooMany) {
  const LiteralScreen screen({{"zwan"}, {"never"}, {}, {}}, {{"zwan"}, {}, {"dalej"}, {"dalej", "zwan"}});
  for (const std::size_t count : {std::size_t{100}, 2 * kOpeningPlaceAllowance}) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i % 50 == 7 ? "dalej " : "zwan ";
    const std::size_t rare = (count + 42) / 50;
    const auto answer = screen.answer(text, 5);
    EXPECT_EQ(answer.searched, (std::vector<bool>{true, false, true, true, true}));
    EXPECT_EQ(answer.openings[0].has_value(), count == 100) << count;
    if (answer.openings[0]) EXPECT_EQ(answer.openings[0]->size(), count - rare);
    ASSERT_TRUE(answer.openings[2].has_value()) << count;
    EXPECT_EQ(answer.openings[2]->size(), rare);
    EXPECT_EQ(answer.openings[3].has_value(), count == 100) << count;
    EXPECT_FALSE(answer.openings[1] || answer.openings[4]);
  }
}

// The screen's answer against a plain search of the lowered text: a pattern
// is searched when it lists no strings or the text holds one of them, and a
// searched pattern with opening strings gets every start of one of them,
// overlapping ones too, ascending and once each. Patterns share strings,
// repeat them, open with strings that are also other patterns' required
// ones or with none, and some lie past the count asked or past the lists
// given; texts run from empty past the short texts' buffer and across
// blocks of the walk, with strings cut by a block's end, capitals and
// bytes beyond ASCII. The places stay few, so none are let go.
TEST(LiteralScreenPlaces, AnswerAgreesWithPlainSearch) {
  const std::vector<std::vector<std::string>> required = {
      {"hereinafter"}, {"dale"}, {}, {"zwan", "(the"}, {"\xc3\xa9t\xc3\xa9"}, {"never"}, {}};
  const std::vector<std::vector<std::string>> openings = {
      {"(", "(the"}, {"dale", "(dale"}, {"(", "(", "zw"}, {}, {"\xc3\xa9t", "the"}, {"never"}};
  const LiteralScreen screen(required, openings);
  const std::vector<std::string> pieces = {"(",  "(the", "(THE", "Dale", "(dale", "zwan", "Zw", "the",
                                           " ",  "x",    "\xc3\xa9t\xc3\xa9", "\xc3\x89T", "hereinafter",
                                           "tHe", "\n",  "(("};
  const auto lowered = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const auto starts_of = [](std::string_view text, const std::vector<std::string>& strings) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (std::ranges::any_of(strings, [&](const std::string& s) { return text.substr(at).starts_with(s); }))
        starts.push_back(at);
    }
    return starts;
  };
  std::mt19937 rng(61);
  const std::size_t filler = kLiteralScanBlock + 700;
  for (const std::size_t length : {std::size_t{0}, std::size_t{5}, std::size_t{1000}, std::size_t{1023},
                                   std::size_t{1024}, std::size_t{1025}, std::size_t{3000}, filler}) {
    for (int round = 0; round < (length > 5000 ? 6 : 60); ++round) {
      std::string text;
      // Long texts are mostly filler, with pieces near the start and around
      // each block's end, where a string may be cut in two.
      while (text.size() < length) {
        const bool near_edge = text.size() < 200 || (text.size() + 40 > kLiteralScanBlock &&
                                                     text.size() < kLiteralScanBlock + 40);
        text += near_edge || length < 5000 ? pieces[rng() % pieces.size()] : std::string(1, "abc .,"[rng() % 6]);
      }
      for (const std::size_t count : {std::size_t{5}, std::size_t{8}}) {
        const auto answer = screen.answer(text, count);
        ASSERT_EQ(answer.searched.size(), count);
        ASSERT_EQ(answer.openings.size(), count);
        const std::string low = lowered(text);
        for (std::size_t p = 0; p < count; ++p) {
          const bool searched = p >= required.size() || required[p].empty() || !starts_of(low, required[p]).empty();
          ASSERT_EQ(answer.searched[p], searched) << "pattern " << p << " length " << text.size();
          if (!searched || p >= openings.size() || openings[p].empty()) {
            EXPECT_FALSE(answer.openings[p].has_value()) << "pattern " << p;
            continue;
          }
          ASSERT_TRUE(answer.openings[p].has_value()) << "pattern " << p << " length " << text.size();
          EXPECT_EQ(*answer.openings[p], starts_of(low, openings[p])) << "pattern " << p << " length " << text.size();
        }
      }
    }
  }
}

struct CorefErrorCase {
  std::vector<config::BindingCoreferencePatternData> definitions;
  std::vector<std::string> determiners;
  const char* message;
};

class CoreferenceErrors : public ::testing::TestWithParam<CorefErrorCase> {};

TEST_P(CoreferenceErrors, NameTheirField) {
  config::BindingCoreferenceData section;
  section.definition_patterns = GetParam().definitions;
  section.organization_determiners = GetParam().determiners;
  auto part = build_coreference_data(std::move(section));
  ASSERT_FALSE(part.has_value());
  EXPECT_TRUE(part.error().message().starts_with(GetParam().message)) << part.error().message();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoreferenceErrors,
    ::testing::Values(
        CorefErrorCase{{{"a", "gix"}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: unsupported regex flag 'x'"},
        CorefErrorCase{{{"(", "x"}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: unsupported regex flag 'x'"},
        CorefErrorCase{{{"ok", ""}, {"(", ""}}, {}, "Static data field 'coreference_data.definition_patterns' is invalid: regex parse"},
        CorefErrorCase{{}, {"the", "(die"}, "Static data field 'coreference_data.org_determiner' is invalid: regex parse"}));

struct StripCase {
  const char* text;
  std::optional<std::string> expected;
};

class StripWhitespaceLowercase : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripWhitespaceLowercase, RemovesEveryWhiteSpaceCharacter) {
  EXPECT_EQ(strip_whitespace_lowercase(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, StripWhitespaceLowercase,
                         ::testing::Values(StripCase{"S. R. O.", "s.r.o."}, StripCase{"Bank\u00a0Austria", "bankaustria"},
                                           StripCase{"a\u3000b\u2028c\td", "abcd"}, StripCase{" \u00a0\n", std::nullopt},
                                           StripCase{"", std::nullopt}, StripCase{"ΣΑΣ", "σας"}));

}  // namespace
}  // namespace vk::core
