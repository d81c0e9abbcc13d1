/*
 * Checks canonical decomposition at three levels: whole strings through to_nfd, single code points
 * through canonical_decompose, and the combining classes that decide the order of marks. The
 * string table runs on literals held here, so it covers reordering and Hangul without data files.
 * The sweep over the code space reads UnicodeData.txt and is skipped when those files don't match
 * the built tables.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ucd_files.hpp"
#include "vk/unicode.hpp"

namespace vk::unicode {
namespace {

struct NfdCase {
  const char* name;
  const char* in;
  const char* nfd;
};

class NfdSpotCheck : public ::testing::TestWithParam<NfdCase> {};

TEST_P(NfdSpotCheck, ToNfd) { EXPECT_EQ(to_nfd(GetParam().in), GetParam().nfd); }

// U+1E0B followed by U+0323 shows why sorting comes after expansion: it becomes d, U+0307 (230),
// U+0323 (220), and the lower class then moves in front.
INSTANTIATE_TEST_SUITE_P(
    Table, NfdSpotCheck,
    ::testing::Values(
        NfdCase{"empty", "", ""},
        NfdCase{"ascii", "plain", "plain"},
        NfdCase{"e_acute", "caf\u00E9", "cafe\u0301"},
        NfdCase{"already_decomposed", "cafe\u0301", "cafe\u0301"},
        NfdCase{"angstrom_singleton", "\u212B", "A\u030A"},
        NfdCase{"ohm_singleton", "\u2126", "\u03A9"},
        NfdCase{"recursive", "\u1FB7", "\u03B1\u0342\u0345"},
        NfdCase{"hangul_lv", "\uAC00", "\u1100\u1161"},
        NfdCase{"hangul_lvt", "\uD55C", "\u1112\u1161\u11AB"},
        NfdCase{"hangul_last", "\uD7A3", "\u1112\u1175\u11C2"},
        // Canonical ordering: cedilla (202) before acute (230); equal
        // classes keep their order.
        NfdCase{"reorder", "a\u0301\u0327", "a\u0327\u0301"},
        NfdCase{"reorder_stable", "a\u0301\u0300\u0327", "a\u0327\u0301\u0300"},
        NfdCase{"reorder_across_decomposition", "\u1E0B\u0323", "d\u0323\u0307"},
        NfdCase{"mark_at_start", "\u0301\u0327x", "\u0327\u0301x"},
        NfdCase{"compatibility_untouched", "\uFB01\u00BD", "\uFB01\u00BD"},
        NfdCase{"supplementary", "\U0001D15E", "\U0001D157\U0001D165"}),
    [](const auto& info) { return std::string(info.param.name); });

// canonical_decompose against the recursive expansion of the canonical
// decompositions in UnicodeData.txt, for every code point.
TEST(Normalization, DecompositionAgreesWithUnicodeData) {
  VK_SKIP_UNLESS_UCD_MATCHES_TABLES("UnicodeData.txt");
  const auto ud = testing::unicode_data();
  // A std::function, since the lambda has to call itself by name. One mapping may lead to another:
  // U+1FB7 gives U+1FB6 U+0345, and U+1FB6 gives U+03B1 U+0342.
  std::function<void(char32_t, std::u32string&)> expand = [&](char32_t c, std::u32string& out) {
    if (ud[c].canonical.empty()) {
      out.push_back(c);
      return;
    }
    for (char32_t d : ud[c].canonical) expand(d, out);
  };
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xAC00 && c <= 0xD7A3) continue;  // Hangul: algorithmic, tested above
    // Declared inside the loop because expand appends; each code point must start from empty
    // strings.
    std::u32string got, want;
    canonical_decompose(c, got);
    expand(c, want);
    ASSERT_EQ(got, want) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(Normalization, CombiningClass) {
  EXPECT_EQ(canonical_combining_class(U'a'), 0);
  EXPECT_EQ(canonical_combining_class(0x0301), 230);
  EXPECT_EQ(canonical_combining_class(0x0327), 202);
  EXPECT_EQ(canonical_combining_class(0x0345), 240);
  EXPECT_EQ(canonical_combining_class(0x05B0), 10);
  // One past the last code point: the lookup must answer 0, as for a starter.
  EXPECT_EQ(canonical_combining_class(0x110000), 0);
}

}  // namespace
}  // namespace vk::unicode
