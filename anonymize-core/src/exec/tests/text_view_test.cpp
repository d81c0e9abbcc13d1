#include <vk/core/text_view.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vk::core {
namespace {

TEST(LineStarts, BreakKinds) {
  const std::vector<std::pair<std::string, LineStarts>> cases = {
      {"a\r\nb\nc", {0, 3, 5}},
      {"a\rb", {0, 2}},
      {"x\xE2\x80\xA9y", {0, 4}},
      {"x\xE2\x80\xA8y", {0, 4}},
      {"", {0}},
      {"a\n", {0, 2}},
      {"\n\n", {0, 1, 2}},
      {"\r\r\n", {0, 1, 3}},
      {"\xE2\x80\xA0", {0}},  // a dagger shares the lead bytes, not a break
  };
  for (const auto& [text, starts] : cases) EXPECT_EQ(build_line_starts(text), starts) << text;
}

TEST(LineStarts, ViewBuildsOnceAndFindsLines) {
  const std::string text = "one\ntwo\r\nthree";
  TextView view(text);
  const LineStarts& first = view.line_starts();
  EXPECT_EQ(&first, &view.line_starts());
  EXPECT_EQ(first, (LineStarts{0, 4, 9}));
  EXPECT_EQ(view.line_of(0), 0u);
  EXPECT_EQ(view.line_of(3), 0u);
  EXPECT_EQ(view.line_of(4), 1u);
  EXPECT_EQ(view.line_of(13), 2u);
}

TEST(LineBreakStartBefore, Cases) {
  const std::vector<std::tuple<std::string, std::uint32_t, std::optional<std::uint32_t>>> cases = {
      {"a\r\nb", 3, 1},  {"a\nb", 2, 1},   {"ab", 1, std::nullopt}, {"\nb", 1, 0},
      {"a\rb", 2, 1},    {"a", 0, std::nullopt}, {"a\n", 5, std::nullopt},
      {"x\xE2\x80\xA8y", 4, 1}, {"x\xE2\x80\xA8y", 3, std::nullopt},  // inside the character
  };
  for (const auto& [text, pos, expected] : cases) {
    EXPECT_EQ(line_break_start_before(text, pos), expected) << text << " at " << pos;
  }
}

TEST(AdvanceUtf16Units, WholeCharactersWithinTheCount) {
  const std::string text = "a\xF0\x9F\x98\x80" "b";  // a, U+1F600, b
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> cases = {
      {0, 2, 1}, {0, 3, 5}, {0, 0, 0}, {0, 1, 1}, {0, 4, 6}, {0, 100, 6}, {6, 5, 6}, {1, 2, 5}, {5, 1, 6},
  };
  for (const auto& [pos, n, expected] : cases) {
    auto end = advance_utf16_units(text, pos, n);
    ASSERT_TRUE(end.has_value()) << pos << "+" << n;
    EXPECT_EQ(*end, expected) << pos << "+" << n;
  }
  EXPECT_EQ(advance_utf16_units("\xC3\xA9\xC3\xA9", 0, 1).value(), 2u);  // BMP characters count one
}

TEST(AdvanceUtf16Units, OffsetErrors) {
  const std::string text = "a\xF0\x9F\x98\x80" "b";
  EXPECT_EQ(advance_utf16_units(text, 2, 1).error().message(), "Byte offset is not a UTF-8 boundary: 2");
  EXPECT_EQ(advance_utf16_units(text, 7, 1).error().message(), "Byte offset is out of bounds: 7");
}

}  // namespace
}  // namespace vk::core
