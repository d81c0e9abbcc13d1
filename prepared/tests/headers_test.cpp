/*
 * Assigns a fuzzy and then a regex-with-options pattern to one CoreSearchPattern and expects
 * text() to return each string.
 */
#include <vk/prepared/prepared_search.hpp>

#include <gtest/gtest.h>

namespace vk::prepared {
namespace {

TEST(PreparedHeaders, PatternTextOfEveryVariant) {
  CoreSearchPattern p = CoreSearchPattern::Fuzzy{"abc", 2};
  EXPECT_EQ(p.text(), "abc");
  p = CoreSearchPattern::RegexWithOptions{.pattern = "a+"};
  EXPECT_EQ(p.text(), "a+");
}

}  // namespace
}  // namespace vk::prepared
