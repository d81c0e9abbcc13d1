/*
 * Checks the character properties in two ways: single lookups such as general_category and
 * is_word_char, and the range lists that describe the same sets. Literal tables pin chosen code
 * points, while the sweeps marked as skippable compare every code point with the UCD files. The
 * range tests need no files, because they hold the lists against the predicates, so a wrong
 * predicate shows up only in the other tests. The name arrays tie enum values to the spellings
 * used in the files and depend on the order of the enumerators.
 */
#include <gtest/gtest.h>

#include <array>

#include "ucd_files.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {
namespace {

using GC = GeneralCategory;
// Indexed by the numeric value of GeneralCategory, so the order must match the enumerators. A new
// or moved category has to change here and in the loop bound of the partition test.
constexpr std::array<const char*, 30> kGcNames = {
    "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
    "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};

// One row of expected answers. The flags are written out rather than derived from gc, since they
// can differ from it: U+00AA is Lo yet lowercase, and U+2160 is Nl yet uppercase and alphabetic.
struct PropertyCase {
  char32_t cp;
  GC gc;
  bool white_space, alphabetic, upper, lower, word, pict;
};

class PropertySpotCheck : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(PropertySpotCheck, MatchesUnicodeData) {
  const PropertyCase& c = GetParam();
  EXPECT_EQ(general_category(c.cp), c.gc);
  EXPECT_EQ(is_white_space(c.cp), c.white_space);
  EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
  EXPECT_EQ(is_uppercase(c.cp), c.upper);
  EXPECT_EQ(is_lowercase(c.cp), c.lower);
  EXPECT_EQ(is_word_char(c.cp), c.word);
  EXPECT_EQ(is_extended_pictographic(c.cp), c.pict);
}

// The last rows go past U+10FFFF, up to the largest 32-bit value: lookups there must answer Cn and
// false instead of reading beyond their tables.
INSTANTIATE_TEST_SUITE_P(
    Table, PropertySpotCheck,
    ::testing::Values(
        //            cp       gc      ws     alpha  upper  lower  word   pict
        PropertyCase{U'A', GC::Lu, false, true, true, false, true, false},
        PropertyCase{U'z', GC::Ll, false, true, false, true, true, false},
        PropertyCase{U'7', GC::Nd, false, false, false, false, true, false},
        PropertyCase{U'_', GC::Pc, false, false, false, false, true, false},
        PropertyCase{U' ', GC::Zs, true, false, false, false, false, false},
        PropertyCase{U'\t', GC::Cc, true, false, false, false, false, false},
        PropertyCase{0x0085, GC::Cc, true, false, false, false, false, false},
        PropertyCase{0x00A0, GC::Zs, true, false, false, false, false, false},
        PropertyCase{0x200B, GC::Cf, false, false, false, false, false, false},  // ZWSP: not White_Space
        PropertyCase{0x200D, GC::Cf, false, false, false, false, true, false},   // Join_Control
        PropertyCase{0x0130, GC::Lu, false, true, true, false, true, false},     // İ
        PropertyCase{0x1E9E, GC::Lu, false, true, true, false, true, false},     // ẞ
        PropertyCase{0x00DF, GC::Ll, false, true, false, true, true, false},     // ß
        PropertyCase{0x01C5, GC::Lt, false, true, false, false, true, false},    // ǅ titlecase
        PropertyCase{0x00AA, GC::Lo, false, true, false, true, true, false},     // ª Other_Lowercase
        PropertyCase{0x2160, GC::Nl, false, true, true, false, true, false},     // Ⅰ Other_Uppercase
        PropertyCase{0x0301, GC::Mn, false, false, false, false, true, false},
        PropertyCase{0x0345, GC::Mn, false, true, false, true, true, false},     // ypogegrammeni
        PropertyCase{0x00B2, GC::No, false, false, false, false, false, false},  // ² (N* but not \w)
        PropertyCase{0x3000, GC::Zs, true, false, false, false, false, false},
        PropertyCase{0x4E00, GC::Lo, false, true, false, false, true, false},
        PropertyCase{0xAC00, GC::Lo, false, true, false, false, true, false},
        PropertyCase{0x1F600, GC::So, false, false, false, false, false, true},  // 😀
        PropertyCase{0x00A9, GC::So, false, false, false, false, false, true},   // ©
        PropertyCase{0x1FC00, GC::Cn, false, false, false, false, false, true},  // reserved pictographic
        PropertyCase{0xD800, GC::Cs, false, false, false, false, false, false},
        PropertyCase{0xE000, GC::Co, false, false, false, false, false, false},
        PropertyCase{0x0378, GC::Cn, false, false, false, false, false, false},
        PropertyCase{0x10FFFF, GC::Cn, false, false, false, false, false, false},
        PropertyCase{0x110000, GC::Cn, false, false, false, false, false, false},
        PropertyCase{0xFFFFFFFF, GC::Cn, false, false, false, false, false, false}));

// Pins where related predicates part: U+00B2 is numeric but no decimal digit, U+00BD counts as
// alphanumeric though it is only a number, and the underscore does not, although it is a word
// character.
TEST(Properties, NamedPredicates) {
  EXPECT_TRUE(is_letter(U'é'));
  EXPECT_FALSE(is_letter(U'1'));
  EXPECT_TRUE(is_mark(0x0903));  // Mc
  EXPECT_TRUE(is_decimal_digit(0x0663));
  EXPECT_FALSE(is_decimal_digit(0x00B2));
  EXPECT_TRUE(is_numeric(0x00B2));
  EXPECT_TRUE(is_numeric(0x2160));
  EXPECT_TRUE(is_punctuation(U'«'));
  EXPECT_TRUE(is_symbol(U'€'));
  EXPECT_TRUE(is_alphanumeric(0x00BD));  // ½ No
  EXPECT_TRUE(is_alphanumeric(U'ж'));
  EXPECT_FALSE(is_alphanumeric(U'_'));
  EXPECT_TRUE(is_control(0x7F));
  EXPECT_FALSE(is_control(0x200B));
}

// Every code point against UnicodeData.txt, PropList.txt and
// DerivedCoreProperties.txt read at test time.
TEST(Properties, AgreeWithUcdFilesForEveryCodePoint) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("UnicodeData.txt", "PropList.txt", "DerivedCoreProperties.txt",
                                    "emoji/emoji-data.txt");
  const auto ud = testing::unicode_data();
  const auto plist = testing::ucd_property_sets("PropList.txt");
  const auto dcp = testing::ucd_property_sets("DerivedCoreProperties.txt");
  const auto emoji = testing::ucd_property_sets("emoji/emoji-data.txt");
  // Checked first because at() below throws on a missing key; this way a renamed or absent
  // property is reported as a plain test failure.
  ASSERT_TRUE(plist.count("White_Space") && plist.count("Join_Control"));
  ASSERT_TRUE(dcp.count("Alphabetic") && dcp.count("Uppercase") && dcp.count("Lowercase"));
  ASSERT_TRUE(emoji.count("Extended_Pictographic"));
  const auto& ws = plist.at("White_Space");
  const auto& jc = plist.at("Join_Control");
  const auto& alpha = dcp.at("Alphabetic");
  const auto& up = dcp.at("Uppercase");
  const auto& low = dcp.at("Lowercase");
  const auto& pict = emoji.at("Extended_Pictographic");
  // ADD_FAILURE doesn't stop the test, so the loop counts mismatches and ends after ten. One
  // shifted table could otherwise print a message for a large part of the code space.
  int failures = 0;
  for (char32_t c = 0; c < 0x110000 && failures < 10; ++c) {
    const std::string gc = kGcNames[static_cast<int>(general_category(c))];
    const std::string& want = ud[c].gc;
    // Word membership is rebuilt from its parts: Alphabetic, Join_Control, any mark, decimal
    // digits and connector punctuation. U+0301 is Mn and passes by its first letter; U+00B2 is No
    // and fails them all, though the numeric check below accepts it for its N.
    const bool word = alpha[c] || jc[c] || want[0] == 'M' || want == "Nd" || want == "Pc";
    const bool ok = gc == want && is_white_space(c) == ws[c] && is_alphabetic(c) == alpha[c] &&
                    is_uppercase(c) == up[c] && is_lowercase(c) == low[c] &&
                    is_extended_pictographic(c) == pict[c] && is_word_char(c) == word &&
                    is_numeric(c) == (want[0] == 'N') &&
                    canonical_combining_class(c) == ud[c].ccc;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << " gc " << gc
                    << " want " << want;
    }
  }
}

// A plain linear scan with both ends inclusive, enough for the single lookup made with it.
bool in_ranges(std::span<const CodePointRange> rs, char32_t c) {
  for (const auto& r : rs)
    if (c >= r.lo && c <= r.hi) return true;
  return false;
}

// Requires a non-empty list of ascending, inclusive ranges within the code space. The ASSERT
// leaves only this helper, so a caller carries on after an empty list.
void expect_well_formed(std::span<const CodePointRange> rs) {
  ASSERT_FALSE(rs.empty());
  for (std::size_t i = 0; i < rs.size(); ++i) {
    EXPECT_LE(rs[i].lo, rs[i].hi);
    EXPECT_LE(rs[i].hi, char32_t{0x10FFFF});
    if (i > 0) {
      // Adding 1 also rejects neighbours that could be merged: after a range ending at 5, the next
      // must start at 7 or later. The list is thus the shortest one for its set.
      EXPECT_GT(rs[i].lo, rs[i - 1].hi + 1) << "ranges overlap or touch at " << i;
    }
  }
}

struct PropertyPredicate {
  Property p;
  // A plain function pointer, which the JoinControl lambda can convert to because it captures
  // nothing.
  bool (*pred)(char32_t);
};

TEST(Properties, RangesMatchPredicates) {
  const PropertyPredicate table[] = {
      {Property::WhiteSpace, is_white_space},
      {Property::Alphabetic, is_alphabetic},
      {Property::Uppercase, is_uppercase},
      {Property::Lowercase, is_lowercase},
      {Property::Numeric, is_numeric},
      {Property::WordChar, is_word_char},
      {Property::ExtendedPictographic, is_extended_pictographic},
      {Property::JoinControl, [](char32_t c) { return c == 0x200C || c == 0x200D; }},
  };
  for (const auto& [p, pred] : table) {
    const auto rs = property_ranges(p);
    // Adds the property's number to failures below, which otherwise name only a code point or an
    // index.
    SCOPED_TRACE(static_cast<int>(p));
    expect_well_formed(rs);
    // Walk the ranges and the code space together.
    std::size_t ri = 0;
    // Since c and the ranges both ascend, ri never moves back and the walk stays linear. Once
    // ranges ending before c are passed, the current one is known to end at or after c, so
    // comparing lo alone settles membership.
    for (char32_t c = 0; c < 0x110000; ++c) {
      while (ri < rs.size() && rs[ri].hi < c) ++ri;
      const bool member = ri < rs.size() && rs[ri].lo <= c;
      if (member != pred(c)) {
        ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
        // Leaves only the walk over the code space: each property reports its first mismatch and
        // the next property is still tested.
        break;
      }
    }
  }
}

TEST(Properties, CategoryRangesPartitionTheCodeSpace) {
  // Records which category claimed each code point; -1 means none has yet.
  std::vector<int> owner(0x110000, -1);
  for (int g = 0; g < 30; ++g) {
    const auto rs = category_ranges(static_cast<GC>(g));
    SCOPED_TRACE(kGcNames[g]);
    expect_well_formed(rs);
    for (const auto& r : rs)
      for (char32_t c = r.lo; c <= r.hi; ++c) {
        // Fails when two categories claim the same code point.
        ASSERT_EQ(owner[c], -1);
        owner[c] = g;
      }
  }
  // Completes the partition: a code point no category claimed still holds -1, which equals no
  // category value, so gaps fail here as well as wrong owners.
  for (char32_t c = 0; c < 0x110000; ++c)
    ASSERT_EQ(owner[c], static_cast<int>(general_category(c))) << std::hex << static_cast<std::uint32_t>(c);
  EXPECT_TRUE(in_ranges(category_ranges(GC::Cs), 0xDABC));
}

// Needs no data files, so it still covers the break lookups when the sweep below is skipped.
TEST(Properties, BreakPropertySpotChecks) {
  EXPECT_EQ(word_break(U'a'), WordBreak::ALetter);
  EXPECT_EQ(word_break(0x05D0), WordBreak::Hebrew_Letter);
  EXPECT_EQ(word_break(U'\''), WordBreak::Single_Quote);
  EXPECT_EQ(word_break(U'.'), WordBreak::MidNumLet);
  EXPECT_EQ(word_break(0x30A2), WordBreak::Katakana);
  EXPECT_EQ(word_break(0x1F1E6), WordBreak::Regional_Indicator);
  EXPECT_EQ(word_break(U' '), WordBreak::WSegSpace);
  EXPECT_EQ(word_break(0x4E00), WordBreak::Other);
  EXPECT_EQ(grapheme_break(0x1100), GraphemeBreak::L);
  EXPECT_EQ(grapheme_break(0xAC00), GraphemeBreak::LV);
  EXPECT_EQ(grapheme_break(0xAC01), GraphemeBreak::LVT);
  EXPECT_EQ(grapheme_break(0x200D), GraphemeBreak::ZWJ);
  EXPECT_EQ(grapheme_break(0x0903), GraphemeBreak::SpacingMark);
  EXPECT_EQ(grapheme_break(0x0600), GraphemeBreak::Prepend);
  EXPECT_EQ(grapheme_break(U'\r'), GraphemeBreak::CR);
  EXPECT_EQ(grapheme_break(0x110000), GraphemeBreak::Other);
}

TEST(Properties, WordAndGraphemeBreakAgreeWithUcdFiles) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("auxiliary/WordBreakProperty.txt",
                                    "auxiliary/GraphemeBreakProperty.txt");
  // Both arrays are indexed by enum value and spelled as in the data files, so they must follow
  // the order of the enumerators.
  const char* wb_names[] = {"Other", "CR", "LF", "Newline", "Extend", "ZWJ", "Regional_Indicator",
                            "Format", "Katakana", "Hebrew_Letter", "ALetter", "Single_Quote",
                            "Double_Quote", "MidNumLet", "MidLetter", "MidNum", "Numeric",
                            "ExtendNumLet", "WSegSpace"};
  const char* gb_names[] = {"Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
                            "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"};
  const auto wb = testing::ucd_property_sets("auxiliary/WordBreakProperty.txt");
  const auto gb = testing::ucd_property_sets("auxiliary/GraphemeBreakProperty.txt");
  for (char32_t c = 0; c < 0x110000; ++c) {
    const std::string w = wb_names[static_cast<int>(word_break(c))];
    const std::string g = gb_names[static_cast<int>(grapheme_break(c))];
    // Testing count first keeps at() from throwing for a name the file doesn't list; the answer is
    // then false.
    const bool w_listed = wb.count(w) && wb.at(w)[c];
    const bool g_listed = gb.count(g) && gb.at(g)[c];
    // Other is let through here and checked from the opposite side below, where it must be missing
    // from every listed set.
    ASSERT_TRUE(w == "Other" ? true : w_listed) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_TRUE(g == "Other" ? true : g_listed) << std::hex << static_cast<std::uint32_t>(c);
    if (w == "Other") {
      // The unary plus in the message turns the char32_t into a plain integer, which a stream can
      // print.
      for (const auto& [name, set] : wb) ASSERT_FALSE(set[c]) << std::hex << +c << " " << name;
    }
    if (g == "Other") {
      for (const auto& [name, set] : gb) ASSERT_FALSE(set[c]) << std::hex << +c << " " << name;
    }
  }
}

}  // namespace
}  // namespace vk::unicode
