/*
 * Pins the search normalization byte for byte: seven typographic characters each become one ASCII
 * character, while the other input tried here, broken UTF-8 included, comes back unchanged. A
 * table covers the mappings and their near neighbours; separate tests cover length and truncated
 * input.
 */
#include <gtest/gtest.h>

#include <string>

#include "vk/core/search_normalization.hpp"

namespace vk::core {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(SearchNormalization, MapsTheSevenCharactersOnly) {
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "Plain ASCII - \"text\"", "Plain ASCII - \"text\""},
      {"no-break space", "a\u00A0b", "a b"},
      {"figure space", "1\u2007000", "1 000"},
      {"narrow no-break space", "10\u202F%", "10 %"},
      {"en dash", "1\u20132", "1-2"},
      {"em dash", "a\u2014b", "a-b"},
      {"curly double quotes", "\u201Cq\u201D", "\"q\""},
      {"single quotes kept", "\u2018q\u2019", "\u2018q\u2019"},
      {"figure dash kept", "1\u20122", "1\u20122"},
      {"horizontal bar kept", "\u2015", "\u2015"},
      {"thin space kept", "a\u2009b", "a\u2009b"},
      {"neighbours of the mapped code points kept", "\u00A1\u2006\u2008\u202E\u2012\u2015\u201B\u201E",
       "\u00A1\u2006\u2008\u202E\u2012\u2015\u201B\u201E"},
      {"mixed with other scripts", "Zürich\u00A0\u2013\u00A0Genève", "Zürich - Genève"},
      {"at both ends", "\u2014x\u2014", "-x-"},
      {"only mapped", "\u00A0\u2007\u202F\u2013\u2014\u201C\u201D", "   --\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalize_text_for_search(c.in), c.out);
  }
}

TEST(SearchNormalization, ShrinksBytesButNotCharacters) {
  std::string in = "a\u2014b";
  // The em dash takes three bytes in UTF-8, so 1 + 3 + 1 = 5 bytes shrink to 3 while the character
  // count stays 3.
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(normalize_text_for_search(in), "a-b");
}

TEST(SearchNormalization, TruncatedSequencesAtTheEndAreCopied) {
  // Not valid UTF-8, but must be handled without reading past the end.
  EXPECT_EQ(normalize_text_for_search("x\xE2\x80"), "x\xE2\x80");
  // C2 is the lead byte of the no-break space (C2 A0), here without its second byte.
  EXPECT_EQ(normalize_text_for_search("\xC2"), "\xC2");
  // A complete em dash (E2 80 94) is still mapped when a lone lead byte follows it.
  EXPECT_EQ(normalize_text_for_search("\xE2\x80\x94\xE2"), "-\xE2");
}

}  // namespace
}  // namespace vk::core
