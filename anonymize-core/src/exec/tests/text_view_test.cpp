#include <vk/core/text_view.hpp>
#include <vk/search/regex_set.hpp>
#include <vk/unicode.hpp>

#include <gtest/gtest.h>

#include <memory>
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

// The view hands on the facts the search stage found for its text, and finds
// its own for a text they are not of (or without any); either way they
// describe the view's text.
TEST(TextViewFacts, GivenOrFoundOnce) {
  using vk::regex_set::TextFacts;
  const std::vector<std::string> texts = {"", "plain ASCII", "Stra\u00dfe \u212A", "bad \xFF byte", "\u0e01\u0e32"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto own = std::make_shared<const TextFacts>(TextFacts::of(text));
    const TextView given(text, own);
    EXPECT_EQ(&given.text_facts(), own.get());

    const auto other = std::make_shared<const TextFacts>(TextFacts::of(text + "x"));
    const auto found = [&](const TextView& view) {
      const TextFacts& facts = view.text_facts();
      EXPECT_NE(&facts, other.get());
      EXPECT_EQ(&view.text_facts(), &facts);  // found once
      EXPECT_EQ(facts.size(), text.size());
      EXPECT_EQ(facts.ascii(), own->ascii());
      EXPECT_EQ(facts.valid_utf8(), own->valid_utf8());
      EXPECT_EQ(facts.complex_script(), own->complex_script());
    };
    found(TextView(text, other));
    found(TextView(text, nullptr));
    found(TextView(text));
  }
}

// Facts dropped once their readers are done are found again, for the same
// text, by a reader that asks after all.
TEST(TextViewFacts, DroppedAndFoundAgain) {
  using vk::regex_set::TextFacts;
  const std::string text = "Stra\u00dfe 12, 4051 Basel";
  const auto given = std::make_shared<const TextFacts>(TextFacts::of(text));
  const std::weak_ptr<const TextFacts> watch = given;
  TextView view(text, given);
  EXPECT_EQ(&view.text_facts(), given.get());
  view.drop_text_facts();
  view.drop_text_facts();  // twice is once
  EXPECT_EQ(watch.use_count(), 1);  // the view holds them no more
  const TextFacts& again = view.text_facts();
  EXPECT_EQ(again.size(), text.size());
  EXPECT_EQ(again.ascii(), given->ascii());
  ASSERT_NE(again.digit_runs(text), nullptr);
  EXPECT_EQ(again.digit_runs(text)->runs, given->digit_runs(text)->runs);
  EXPECT_EQ(&view.text_facts(), &again);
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

namespace vk::core {
namespace {

// Slow twins over decoded code points, compared on generated texts.
LineStarts line_starts_by_code_points(const std::u32string& cps) {
  LineStarts starts{0};
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    offset += static_cast<std::uint32_t>(vk::unicode::utf8_length(c));
    if (c == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') continue;  // the LF ends the break
    if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) starts.push_back(offset);
  }
  return starts;
}

std::uint32_t advance_by_code_points(const std::u32string& cps, std::uint32_t pos_index, std::uint32_t n) {
  std::uint32_t bytes = 0;
  for (std::uint32_t i = 0; i < pos_index; ++i) bytes += static_cast<std::uint32_t>(vk::unicode::utf8_length(cps[i]));
  std::uint32_t units = 0;
  for (std::uint32_t i = pos_index; i < cps.size(); ++i) {
    const std::uint32_t width = cps[i] > 0xFFFF ? 2 : 1;
    if (units + width > n) break;
    units += width;
    bytes += static_cast<std::uint32_t>(vk::unicode::utf8_length(cps[i]));
  }
  return bytes;
}

TEST(TextOffsets, AgreeWithCodePointTwins) {
  const char32_t alphabet[] = {'a', ' ', '\n', '\r', 0xE9, 0x2028, 0x2029, 0x2020, 0x4E2D, 0x1F600, 0x10348};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // The second half draws long, mostly ASCII texts, whose runs of eight
  // ASCII bytes are counted at once.
  for (int round = 0; round < 1000; ++round) {
    const bool ascii_runs = round >= 500;
    std::u32string cps;
    const std::size_t length = next() % (ascii_runs ? 64 : 24);
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t pick = next() % std::size(alphabet);
      cps.push_back(ascii_runs && next() % 8 != 0 ? alphabet[pick % 2] : alphabet[pick]);
    }
    const std::string text = vk::unicode::to_utf8(cps);
    ASSERT_EQ(build_line_starts(text), line_starts_by_code_points(cps)) << round;
    const std::uint32_t pos_index = cps.empty() ? 0 : next() % (cps.size() + 1);
    const std::uint32_t n = next() % (ascii_runs ? 48 : 10);
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < pos_index; ++i) pos += static_cast<std::uint32_t>(vk::unicode::utf8_length(cps[i]));
    ASSERT_EQ(advance_utf16_units(text, pos, n).value(), advance_by_code_points(cps, pos_index, n)) << round;
  }
}

// The lines at `offset` as the view's whole-text index gives them.
LineLookBack::Lines lines_by_index(const TextView& view, std::uint32_t offset) {
  const LineStarts& starts = view.line_starts();
  const std::size_t line = view.line_of(offset);
  LineLookBack::Lines lines{.start = starts[line]};
  if (line > 0) lines.previous = starts[line - 1];
  return lines;
}

TEST(LineLookBack, Cases) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> offsets;  // asked in this order
    std::vector<LineLookBack::Lines> expected;
  };
  const std::vector<Case> cases = {
      // between the CR and the LF of a CR LF is still the first line
      {"a\r\nb", {2, 3}, {{0, std::nullopt}, {3, 0}}},
      {"\r\r\n", {1, 2, 3}, {{1, 0}, {1, 0}, {3, 1}}},
      // the CR asked first, the line after its LF next: the CR alone made no line
      {"a\r\nb", {1, 4}, {{0, std::nullopt}, {3, 0}}},
      // asked inside U+2029, then past it: its bytes straddle the offset asked before
      {"a\xE2\x80\xA9z", {2, 4}, {{0, std::nullopt}, {4, 0}}},
      // an empty text has one line, wherever it is asked
      {"", {0, 0, 7}, {{0, std::nullopt}, {0, std::nullopt}, {0, std::nullopt}}},
      // U+2029 breaks; U+00E9 (its last byte that of U+2029) and U+2020 (its first two) do not
      {"x\xC3\xA9\xE2\x80\xA0y\xE2\x80\xA9z", {9, 10}, {{0, std::nullopt}, {10, 0}}},
      // two breaks between the offsets asked: the later two are taken
      {"ab\ncd\nef\ngh", {1, 10}, {{0, std::nullopt}, {9, 6}}},
      // long lines passed eight bytes at a time, and an offset asked again
      {"0123456789abcdef\n0123456789abcdef\n0123456789", {5, 40, 40, 44}, {{0, std::nullopt}, {34, 17}, {34, 17}, {34, 17}}},
      // past the text: the last line
      {"a\nb", {9}, {{2, 0}}},
      // an offset before the one asked before comes from the index
      {"a\nb\nc", {5, 1, 3}, {{4, 2}, {0, std::nullopt}, {2, 0}}},
  };
  for (const Case& c : cases) {
    TextView view(c.text);
    LineLookBack lines(view);
    for (std::size_t k = 0; k < c.offsets.size(); ++k) {
      const LineLookBack::Lines got = lines.at(c.offsets[k]);
      EXPECT_EQ(got.start, c.expected[k].start) << c.text << " at " << c.offsets[k];
      EXPECT_EQ(got.previous, c.expected[k].previous) << c.text << " at " << c.offsets[k];
    }
  }
}

// Byte texts drawn from the bytes of every break (ill-formed sequences
// included, since the index reads bytes) and ASCII runs, asked at ascending
// offsets with now and then a step back: every answer is the index's.
TEST(LineLookBack, AgreesWithTheIndex) {
  const unsigned char bytes[] = {'a', ' ', '\n', '\r', 0xE2, 0x80, 0xA8, 0xA9, 0xC3};
  std::uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const std::size_t length = next() % 80;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly plain letters, so that runs of eight bytes without a break occur.
      const bool plain = round % 2 == 1 && next() % 6 != 0;
      text.push_back(static_cast<char>(plain ? 'a' : bytes[next() % std::size(bytes)]));
    }
    TextView view(text);
    LineLookBack lines(view);
    std::uint32_t offset = 0;
    while (offset <= text.size() + 2) {
      const std::uint32_t asked = next() % 8 == 0 && offset > 3 ? offset - 3 : offset;
      const LineLookBack::Lines got = lines.at(asked);
      const LineLookBack::Lines want = lines_by_index(view, asked);
      ASSERT_EQ(got.start, want.start) << "round " << round << " at " << asked;
      ASSERT_EQ(got.previous, want.previous) << "round " << round << " at " << asked;
      offset += next() % 12;
    }
  }
}

}  // namespace
}  // namespace vk::core
