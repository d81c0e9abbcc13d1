#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ucd_files.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {
namespace {

struct FoldCase {
  const char* name;
  char32_t cp;
  char32_t simple_fold;
  std::u32string full_fold;
  char32_t simple_lower, simple_upper;
  std::u32string full_lower, full_upper;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class CaseSpotCheck : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CaseSpotCheck, Mappings) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(simple_fold(c.cp), c.simple_fold);
  EXPECT_EQ(simple_lower(c.cp), c.simple_lower);
  EXPECT_EQ(simple_upper(c.cp), c.simple_upper);
  std::u32string out = U"x";  // appended to, never replaced
  full_fold(c.cp, out);
  EXPECT_EQ(out, U"x" + c.full_fold);
  out.clear();
  full_lower(c.cp, out);
  EXPECT_EQ(out, c.full_lower);
  out.clear();
  full_upper(c.cp, out);
  EXPECT_EQ(out, c.full_upper);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaseSpotCheck,
    ::testing::Values(
        FoldCase{"ascii_upper", U'A', U'a', U"a", U'a', U'A', U"a", U"A"},
        FoldCase{"ascii_digit", U'5', U'5', U"5", U'5', U'5', U"5", U"5"},
        // İ: no C/S folding (only T and F), full lower i + combining dot.
        FoldCase{"capital_i_dot", 0x0130, 0x0130, U"i\u0307", U'i', 0x0130, U"i\u0307",
                 U"\u0130"},
        FoldCase{"dotless_i", 0x0131, 0x0131, U"\u0131", 0x0131, U'I', U"\u0131", U"I"},
        // ẞ: simple fold to ß, full fold "ss".
        FoldCase{"capital_sharp_s", 0x1E9E, 0x00DF, U"ss", 0x00DF, 0x1E9E, U"\u00DF",
                 U"\u1E9E"},
        FoldCase{"sharp_s", 0x00DF, 0x00DF, U"ss", 0x00DF, 0x00DF, U"\u00DF", U"SS"},
        FoldCase{"kelvin", 0x212A, U'k', U"k", U'k', 0x212A, U"k", U"\u212A"},
        FoldCase{"micro", 0x00B5, 0x03BC, U"\u03BC", 0x00B5, 0x039C, U"\u00B5", U"\u039C"},
        FoldCase{"capital_mu", 0x039C, 0x03BC, U"\u03BC", 0x03BC, 0x039C, U"\u03BC",
                 U"\u039C"},
        FoldCase{"final_sigma", 0x03C2, 0x03C3, U"\u03C3", 0x03C2, 0x03A3, U"\u03C2",
                 U"\u03A3"},
        FoldCase{"ligature_fi", 0xFB01, 0xFB01, U"fi", 0xFB01, 0xFB01, U"\uFB01", U"FI"},
        FoldCase{"long_s", 0x017F, U's', U"s", 0x017F, U'S', U"\u017F", U"S"},
        FoldCase{"a_stroke_grows", 0x023A, 0x2C65, U"\u2C65", 0x2C65, 0x023A, U"\u2C65",
                 U"\u023A"},
        FoldCase{"titlecase_dz", 0x01C5, 0x01C6, U"\u01C6", 0x01C6, 0x01C4, U"\u01C6",
                 U"\u01C4"},
        FoldCase{"cherokee_small", 0xAB70, 0x13A0, U"\u13A0", 0xAB70, 0x13A0, U"\uAB70",
                 U"\u13A0"},
        FoldCase{"deseret", 0x10400, 0x10428, U"\U00010428", 0x10428, 0x10400,
                 U"\U00010428", U"\U00010400"},
        FoldCase{"iota_subscript", 0x1FB3, 0x1FB3, U"\u03B1\u03B9", 0x1FB3, 0x1FBC,
                 U"\u1FB3", U"\u0391\u0399"},
        FoldCase{"beyond_unicode", 0x110000, 0x110000, std::u32string(1, 0x110000), 0x110000,
                 0x110000, std::u32string(1, 0x110000), std::u32string(1, 0x110000)}),
    [](const auto& info) { return std::string(info.param.name); });

struct StringCase {
  const char* in;
  const char* lower;
  const char* upper;
};

class StringCaseMapping : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringCaseMapping, LowerAndUpper) {
  EXPECT_EQ(to_lowercase(GetParam().in), GetParam().lower);
  EXPECT_EQ(to_uppercase(GetParam().in), GetParam().upper);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringCaseMapping,
    ::testing::Values(
        StringCase{"", "", ""},
        StringCase{"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
        // Final_Sigma: a capital sigma ending a word lowercases to ς.
        StringCase{"ΣΑΣ ΟΔΟΣ", "σας οδος", "ΣΑΣ ΟΔΟΣ"},
        StringCase{"Σ", "σ", "Σ"},                // no cased letter before
        StringCase{"ΑΣ", "ας", "ΑΣ"},
        StringCase{"ΑΣΑ", "ασα", "ΑΣΑ"},          // followed by a cased letter
        StringCase{"Α'Σ'", "α'ς'", "Α'Σ'"},       // case-ignorable on both sides
        StringCase{"ΑΣ'Α", "ασ'α", "ΑΣ'Α"},
        StringCase{"1Σ", "1σ", "1Σ"},              // a digit is not cased
        StringCase{"ΑΣ.", "ας.", "ΑΣ."},
        StringCase{"straße", "straße", "STRASSE"},
        StringCase{"İstanbul", "i\u0307stanbul", "İSTANBUL"},
        StringCase{"ﬁx ǆ", "ﬁx ǆ", "FIX Ǆ"},
        StringCase{"\u0390", "\u0390", "\u0399\u0308\u0301"},
        StringCase{"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"}));

// The slow twin of the string mappings: every character decoded and mapped
// alone (the texts hold no capital sigma, whose mapping depends on its
// neighbours; the table above covers it).
std::string mapped_by_character(std::string_view text, bool lower) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = decode_utf8(text, i);
    std::u32string mapped;
    if (!d) mapped.push_back(kReplacement);
    else if (lower) full_lower(d->cp, mapped);
    else full_upper(d->cp, mapped);
    for (char32_t c : mapped) append_utf8(out, c);
    i += d ? d->len : 1;
  }
  return out;
}

// Runs of ASCII of every length around a word of eight, every byte below
// 0x80 among them, broken by characters of two to four bytes and by
// ill-formed bytes.
TEST(Case, StringMappingsAgreeWithCharacterByCharacterTwin) {
  std::vector<std::string> pieces = {"\xC3\x84", "\xC3\x9F", "\xC4\xB0", "\xEF\xAC\x81", "\xF0\x90\x90\x80",
                                     "\xE2\x82\xAC", "\x80", "\xE2\x82", "\xFF",
                                     "\xC3\xA9\xD0\x96\xD0\xB6"};
  for (int c = 0; c < 0x80; ++c) pieces.emplace_back(1, static_cast<char>(c));
  for (const char* run : {"@AZ[`az{", "Hello World", "MIXED case Text 0123456789", "abcdefghijklmnopqrstuvwxyz"})
    pieces.emplace_back(run);
  std::minstd_rand random(7);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (std::size_t n = random() % 16; n > 0; --n) text += pieces[random() % pieces.size()];
    ASSERT_EQ(to_lowercase(text), mapped_by_character(text, true)) << text;
    ASSERT_EQ(to_uppercase(text), mapped_by_character(text, false)) << text;
  }
}

// Every scalar value but the capital sigma, each between ASCII letters and
// all of them run together: mapped as the slow twin maps them, whether the
// character changes, keeps its form or changes its length.
TEST(Case, StringMappingsAgreeWithTwinForEveryCodePoint) {
  std::string between;
  std::string together;
  for (char32_t c = 0x80; c < 0x110000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x03A3) continue;
    between += "aB";
    append_utf8(between, c);
    append_utf8(together, c);
  }
  between += "Cd";
  // Only where they first differ is shown: the texts are megabytes long.
  const auto first_difference = [](const std::string& a, const std::string& b) {
    const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    return at == a.size() && a.size() == b.size() ? std::string() : a.substr(at, 16) + " | " + b.substr(at, 16);
  };
  for (const std::string& text : {between, together}) {
    for (const bool lower : {true, false}) {
      const std::string got = lower ? to_lowercase(text) : to_uppercase(text);
      ASSERT_EQ(first_difference(got, mapped_by_character(text, lower)), "") << (lower ? "lower" : "upper");
    }
  }
}

// simple_fold against CaseFolding.txt (statuses C and S) for every code
// point, and simple lower/upper against UnicodeData.txt.
TEST(Case, AgreesWithUcdFilesForEveryCodePoint) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("CaseFolding.txt", "UnicodeData.txt");
  std::vector<char32_t> fold(0x110000);
  for (char32_t c = 0; c < 0x110000; ++c) fold[c] = c;
  std::vector<std::u32string> full(0x110000);
  for (const auto& line : testing::ucd_lines("CaseFolding.txt")) {
    auto f = testing::split(line, ';');
    ASSERT_GE(f.size(), 3u);
    const auto cp = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const std::string status = testing::trim(f[1]);
    const auto map = testing::hex_list(f[2]);
    if (status == "C" || status == "S") fold[cp] = map.at(0);
    if (status == "C" || status == "F") full[cp].assign(map.begin(), map.end());
  }
  const auto ud = testing::unicode_data();
  for (char32_t c = 0; c < 0x110000; ++c) {
    ASSERT_EQ(simple_fold(c), fold[c]) << std::hex << static_cast<std::uint32_t>(c);
    std::u32string out;
    full_fold(c, out);
    ASSERT_EQ(out, full[c].empty() ? std::u32string(1, fold[c]) : full[c]) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(simple_lower(c), ud[c].lower ? ud[c].lower : c) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(simple_upper(c), ud[c].upper ? ud[c].upper : c) << std::hex << static_cast<std::uint32_t>(c);
  }
}

std::vector<char32_t> orbit(char32_t c) {
  auto s = simple_fold_orbit(c);
  return {s.begin(), s.end()};
}

TEST(Case, OrbitKelvin) {
  const std::vector<char32_t> k = {U'K', U'k', 0x212A};
  EXPECT_EQ(orbit(U'k'), k);
  EXPECT_EQ(orbit(U'K'), k);
  EXPECT_EQ(orbit(0x212A), k);
  EXPECT_EQ(orbit(0x03B8), (std::vector<char32_t>{0x0398, 0x03B8, 0x03D1, 0x03F4}));
  EXPECT_EQ(orbit(0x00DF), (std::vector<char32_t>{0x00DF, 0x1E9E}));
  EXPECT_EQ(orbit(0x00B5), (std::vector<char32_t>{0x00B5, 0x039C, 0x03BC}));
  EXPECT_EQ(orbit(0x0130), (std::vector<char32_t>{0x0130}));
}

TEST(Case, SingletonOrbitsStayValid) {
  const auto a = simple_fold_orbit(U'1');
  const auto b = simple_fold_orbit(U'2');
  const auto c = simple_fold_orbit(0x10FFFF);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(a[0], U'1');
  EXPECT_EQ(b[0], U'2');
  EXPECT_EQ(c[0], char32_t{0x10FFFF});
  EXPECT_EQ(simple_fold_orbit(U'1').data(), a.data());
  EXPECT_TRUE(simple_fold_orbit(0x110000).empty());
}

TEST(Case, FoldOrbitCodePointsListExactlyTheNonTrivialOrbits) {
  const auto cps = fold_orbit_code_points();
  ASSERT_TRUE(std::is_sorted(cps.begin(), cps.end()));
  std::size_t n = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const bool listed = std::binary_search(cps.begin(), cps.end(), c);
    ASSERT_EQ(listed, simple_fold_orbit(c).size() > 1) << std::hex << +c;
    n += listed;
  }
  EXPECT_EQ(n, cps.size());
  EXPECT_TRUE(std::binary_search(cps.begin(), cps.end(), char32_t{0x212A}));
}

// Every orbit is ascending, holds its code point, and is exactly the set of
// code points with the same simple fold.
TEST(Case, OrbitsArePreciseForEveryCodePoint) {
  std::vector<std::vector<char32_t>> by_fold(0x110000);
  for (char32_t c = 0; c < 0x110000; ++c) by_fold[simple_fold(c)].push_back(c);
  for (char32_t c = 0; c < 0x110000; ++c) {
    const auto o = simple_fold_orbit(c);
    ASSERT_TRUE(std::is_sorted(o.begin(), o.end()));
    ASSERT_TRUE(std::binary_search(o.begin(), o.end(), c));
    const auto& want = by_fold[simple_fold(c)];
    ASSERT_TRUE(std::equal(o.begin(), o.end(), want.begin(), want.end())) << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace vk::unicode
