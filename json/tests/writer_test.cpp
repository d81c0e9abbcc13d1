// Compact output: number and string forms, records, unions, round trips.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "test_types.hpp"

namespace vk::json::testing {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

class FloatFormat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatFormat, ShortestRoundTripInPlainOrExponentNotation) {
  std::string out;
  Writer(out).f64(GetParam().value);
  EXPECT_EQ(out, GetParam().text);
  if (std::isfinite(GetParam().value)) {
    auto back = read<Bag>(std::string(R"({"ratio":)") + out + "}");
    ASSERT_TRUE(back) << out;
    EXPECT_EQ(back->ratio, GetParam().value);
    EXPECT_EQ(std::signbit(back->ratio), std::signbit(GetParam().value));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Doubles, FloatFormat,
    ::testing::Values(FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"}, FloatCase{1.0, "1.0"},
                      FloatCase{100.0, "100.0"}, FloatCase{0.5, "0.5"}, FloatCase{0.85, "0.85"},
                      FloatCase{12.34, "12.34"}, FloatCase{-12.34, "-12.34"}, FloatCase{0.00012, "0.00012"},
                      FloatCase{0.00001, "0.00001"}, FloatCase{1e-6, "1e-6"}, FloatCase{1.5e-7, "1.5e-7"},
                      FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e+16"},
                      FloatCase{1.2345e16, "1.2345e+16"}, FloatCase{-2.5e20, "-2.5e+20"},
                      FloatCase{0.1 + 0.2, "0.30000000000000004"}, FloatCase{5e-324, "5e-324"},
                      FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                      FloatCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                      FloatCase{std::numeric_limits<double>::infinity(), "null"},
                      FloatCase{-std::numeric_limits<double>::infinity(), "null"},
                      // Whole hundredths, and values just past them.
                      FloatCase{0.01, "0.01"}, FloatCase{0.07, "0.07"}, FloatCase{0.1, "0.1"},
                      FloatCase{0.95, "0.95"}, FloatCase{0.9, "0.9"}, FloatCase{2.0, "2.0"},
                      FloatCase{999999.99, "999999.99"}, FloatCase{999999.999, "999999.999"},
                      FloatCase{1e6, "1000000.0"}, FloatCase{0.015, "0.015"}, FloatCase{0.005, "0.005"},
                      FloatCase{-0.95, "-0.95"}, FloatCase{0.95 + 1e-16, "0.9500000000000001"},
                      FloatCase{0.1 + 0.7, "0.7999999999999999"}));

// Values near whole hundredths from zero to past a million, against the
// library's shortest fixed-point digits (with ".0" added to a whole number):
// each hundredths value, its neighbouring doubles, and a thousandth.
TEST(FloatFormat, HundredthsAndTheirNeighboursMatchTheShortestFixedDigits) {
  const auto expected = [](double value) {
    char buf[64];
    std::string text(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  };
  std::vector<std::uint32_t> hundredths;
  for (std::uint32_t k = 0; k <= 20000; ++k) hundredths.push_back(k);
  for (std::uint32_t k = 99999000; k <= 100001000; ++k) hundredths.push_back(k);
  for (std::uint32_t k = 20000; k < 99999000; k += 9973) hundredths.push_back(k);
  for (const std::uint32_t k : hundredths) {
    const double value = static_cast<double>(k) / 100.0;
    for (const double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e9), value + 0.001}) {
      if (v != 0.0 && v < 1e-5) continue;  // written with an exponent
      std::string out;
      append_f64(out, v);
      ASSERT_EQ(out, expected(v)) << k;
    }
  }
}

TEST(StringEscapes, MinimalEscaping) {
  EXPECT_EQ(write(std::string("a\nb\"c\\d")), R"("a\nb\"c\\d")");
  EXPECT_EQ(write(std::string("\b\f\t\r")), R"("\b\f\t\r")");
  EXPECT_EQ(write(std::string("\x1f\x01")), R"("\u001f\u0001")");
  EXPECT_EQ(write(std::string("a/b\x7f")), "\"a/b\x7f\"");
  // U+2028 and U+2029 are ordinary non-ASCII text here.
  EXPECT_EQ(write(std::string("\xE2\x80\xA8\xE2\x80\xA9")), "\"\xE2\x80\xA8\xE2\x80\xA9\"");
  EXPECT_EQ(write(std::string("\xD0\x9F\xD1\x80\xD0\xB8")), "\"\xD0\x9F\xD1\x80\xD0\xB8\"");
  EXPECT_EQ(write(std::string("\0x", 2)), R"("\u0000x")");
}

// Escapes at every position of strings of every length up to one long
// enough to be read in blocks of eight and a tail: every byte that needs one,
// among filler that holds bytes just beside the escaped ones (space, '!',
// '#', '[', ']', 0x7f, the bytes of multi-byte characters and invalid UTF-8:
// a lone 0xFF, a lone 0xC0 and a truncated lead byte, which the insertion
// below also puts right before an escaped byte). All pass through unchanged.
// What put_string writes into room of exactly string_size_bound bytes (a
// write past it is caught by the sanitizer builds).
std::string put(std::string_view text) {
  const std::size_t bound = string_size_bound(text);
  auto room = std::make_unique<char[]>(bound);
  char* const end = put_string(room.get(), text);
  EXPECT_LE(static_cast<std::size_t>(end - room.get()), bound);
  return std::string(room.get(), end);
}

TEST(StringEscapes, EveryEscapedByteAtEveryPositionOfEveryLength) {
  const std::string filler =
      "ab !#[]\x7f\xC3\xA9z\xE2\x82\xAC\xF0\x9F\x98\x80 q]#[!x"
      "\xFF" "c\xC0" "d\xE2\x82" "e";
  const auto escaped = [](unsigned char c) -> std::string {
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case 0x08: return "\\b";
      case 0x09: return "\\t";
      case 0x0a: return "\\n";
      case 0x0c: return "\\f";
      case 0x0d: return "\\r";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xf];
  };
  std::vector<unsigned char> special = {'"', '\\'};
  for (unsigned char c = 0; c < 0x20; ++c) special.push_back(c);
  for (std::size_t length = 0; length <= filler.size(); ++length) {
    const std::string base = filler.substr(0, length);
    std::string plain_out;
    append_string(plain_out, base);
    EXPECT_EQ(plain_out, "\"" + base + "\"") << "length " << length;
    EXPECT_EQ(put(base), plain_out) << "put, length " << length;
    std::string plain_key = "{";
    Writer w(plain_key);
    bool first = true;
    w.key(base, first);
    EXPECT_EQ(plain_key, "{\"" + base + "\":") << "key of length " << length;
    for (unsigned char c : special) {
      for (std::size_t at = 0; at <= base.size(); ++at) {
        std::string text = base;
        text.insert(at, 1, static_cast<char>(c));
        std::string expected = "\"" + base.substr(0, at) + escaped(c) + base.substr(at) + "\"";
        std::string out = "prior";
        append_string(out, text);
        EXPECT_EQ(out, "prior" + expected) << "byte " << int(c) << " at " << at << " of " << length;
        EXPECT_EQ(put(text), expected) << "put, byte " << int(c) << " at " << at << " of " << length;
        // Keys test their whole text before taking the one-step path.
        std::string key_out = "{\"a\":1";
        Writer w(key_out);
        bool first = false;
        w.key(text, first);
        EXPECT_EQ(key_out, "{\"a\":1," + expected + ":") << "key, byte " << int(c) << " at " << at << " of " << length;
      }
    }
  }
  std::string out;
  append_string(out, filler + filler);
  EXPECT_EQ(out, "\"" + filler + filler + "\"");
}

// Two bytes that need escapes at every pair of positions of a text of two
// blocks and a tail, among bytes beside them in value: each block may hold
// several, next to each other or apart, and the scan resumes after each.
TEST(StringEscapes, EveryPairOfEscapedBytes) {
  const std::string base = "ab #!]\x7f\xC3\xA9z\xE2\x82\xACq[x!";
  const std::pair<char, const char*> pairs[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"}};
  for (const auto& [first, first_escaped] : pairs) {
    for (const auto& [second, second_escaped] : pairs) {
      for (std::size_t i = 0; i < base.size(); ++i) {
        for (std::size_t j = i; j < base.size(); ++j) {
          std::string text = base;
          text[i] = first;
          text[j] = second;
          std::string expected = "\"";
          for (std::size_t k = 0; k < text.size(); ++k) {
            if (k == j)
              expected += second_escaped;
            else if (k == i)
              expected += first_escaped;
            else
              expected += text[k];
          }
          expected += '"';
          std::string out;
          append_string(out, text);
          EXPECT_EQ(out, expected) << "at " << i << " and " << j;
        }
      }
    }
  }
}

// A string written in two pieces, split at any byte, escapes as the whole.
TEST(StringEscapes, ContentInPiecesIsTheWholeString) {
  const std::string text = "a\"b\\c\n\x01 \xC3\xA9\xF0\x9F\x98\x80 long enough for a block\t";
  std::string whole;
  append_string(whole, text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string pieces = "\"";
    append_string_content(pieces, text.substr(0, cut));
    append_string_content(pieces, text.substr(cut));
    pieces.push_back('"');
    EXPECT_EQ(pieces, whole) << "cut at " << cut;
  }
}

// The escape of every byte taken one at a time: the slow twin of the block
// scans (sixteen and eight bytes at a time, then a tail).
std::string escaped_byte_by_byte(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != '"' && c != '\\') {
      out += ch;
      continue;
    }
    char escape[8];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0a: out += "\\n"; break;
      case 0x0c: out += "\\f"; break;
      case 0x0d: out += "\\r"; break;
      default:
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
    }
  }
  return out + "\"";
}

// Generated texts of every length up to several blocks, cut from a buffer at
// every alignment, drawn mostly from the bytes on either side of each test
// the scans make (0x1F and 0x20, around '"' and '\\', 0x7F and 0x80, 0xFF,
// lead and continuation bytes, invalid UTF-8 among them): every writer of a
// string gives the slow twin's bytes.
TEST(StringEscapes, GeneratedTextsMatchTheByteByByteTwin) {
  const unsigned char edges[] = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1e, 0x1f, 0x20, 0x21, 0x22,
                                 0x23, 0x2f, 0x5b, 0x5c, 0x5d, 0x61, 0x7e, 0x7f, 0x80, 0x9f, 0xa0, 0xbf,
                                 0xc0, 0xc3, 0xdc, 0xe2, 0xef, 0xf0, 0xf4, 0xfe, 0xff};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t length = rng() % 72;
    // Escapes from none to every byte: a text of few escapes runs through
    // whole blocks, a dense one stops in every block.
    const unsigned plain_share = rng() % 101;
    // The text ends its heap block, so that a sanitizer build catches a
    // block read past its end; the bytes before it all need escapes, so that
    // a read before its start shows in the output.
    const std::size_t offset = rng() % 16;
    const auto buffer = std::make_unique<char[]>(offset + length);
    std::memset(buffer.get(), '"', offset);
    for (std::size_t i = 0; i < length; ++i) {
      buffer[offset + i] = rng() % 100 < plain_share ? static_cast<char>('a' + rng() % 26)
                                                     : static_cast<char>(edges[rng() % std::size(edges)]);
    }
    const std::string_view text(buffer.get() + offset, length);
    const std::string expected = escaped_byte_by_byte(text);
    std::string appended = "x";
    append_string(appended, text);
    ASSERT_EQ(appended, "x" + expected) << "round " << round;
    ASSERT_EQ(put(text), expected) << "round " << round;
    ASSERT_EQ(needs_no_escape(text), expected.size() == length + 2) << "round " << round;
    std::string key_out;
    Writer w(key_out);
    bool first = true;
    w.key(text, first);
    ASSERT_EQ(key_out, expected + ":") << "round " << round;
  }
}

// Texts past the size given six bytes a byte uncounted: their room is
// counted, and is enough whatever escapes they hold (six-byte ones, two-byte
// ones, none, only at the end).
TEST(StringEscapes, LongTextsFitTheirCountedRoom) {
  const std::string plain(1500, 'x');
  const std::string cases[] = {
      std::string(1025, '\x01'), std::string(2000, '"'), plain, plain + "\n",
      "\x1f" + plain + "\\", std::string(1024, '\t'), plain + "\xC3\xA9\xF0\x9F\x98\x80",
  };
  for (const std::string& text : cases) {
    std::string expected;
    append_string(expected, text);
    EXPECT_EQ(put(text), expected) << "length " << text.size();
    EXPECT_GE(string_size_bound(text), expected.size()) << "length " << text.size();
  }
}

TEST(Records, EveryKeyInDeclarationOrderAbsentAsNull) {
  EXPECT_EQ(write(Slice{3, 7, std::nullopt, {}}), R"({"start":3,"end":7,"policy":null,"words":[]})");
  EXPECT_EQ(write(Slice{0, 1, Policy::Include, {"x", "y"}}),
            R"({"start":0,"end":1,"policy":"include","words":["x","y"]})");
  Bag bag;
  bag.ratio = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(write(bag), R"({"flag":false,"nums":[],"name":"","ratio":null,"mode":"omit"})");
}

TEST(Unions, TagFirstThenVariantFields) {
  EXPECT_EQ(write(Strategy(ToNextComma{})), R"({"type":"to-next-comma","stop_words":[],"max_length":null})");
  EXPECT_EQ(write(Strategy(ToEndOfLine{})), R"({"type":"to-end-of-line"})");
  EXPECT_EQ(write(Strategy(NWords{3})), R"({"type":"n-words","count":3})");
}

struct Event {
  std::string stage;
  std::optional<std::uint32_t> start;
  friend bool operator==(const Event&, const Event&) = default;
};
constexpr auto json_describe(type_tag<Event>) {
  return record<Event>("Event", field("stage", &Event::stage), field("start", &Event::start, omit_if_none));
}

TEST(Records, OmitIfNoneLeavesKeyOut) {
  EXPECT_EQ(write(Event{"find", std::nullopt}), R"({"stage":"find"})");
  EXPECT_EQ(write(Event{"find", 4}), R"({"stage":"find","start":4})");
}

// Field names that need escapes are written escaped, like any other key.
struct OddKeys {
  std::uint32_t quoted = 1;
  std::uint32_t line = 2;
  std::uint32_t plain = 3;
  friend bool operator==(const OddKeys&, const OddKeys&) = default;
};
constexpr auto json_describe(type_tag<OddKeys>) {
  return record<OddKeys>("OddKeys", field("say \"hi\"", &OddKeys::quoted), field("a\nb", &OddKeys::line),
                         field("plain", &OddKeys::plain));
}

TEST(Records, KeysNeedingEscapesAreEscaped) {
  const std::string text = write(OddKeys{});
  EXPECT_EQ(text, R"({"say \"hi\"":1,"a\nb":2,"plain":3})");
  auto back = read<OddKeys>(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, OddKeys{});
}

TEST(ObjectWriterTest, HandWrittenObjects) {
  std::string out;
  Writer w(out);
  ObjectWriter o(w);
  o.field("a", std::uint32_t{1});
  o.field("b", std::optional<std::string>{});
  o.key("c").raw("[]");
  o.field("d\\e\x01", std::uint32_t{2});
  o.close();
  EXPECT_EQ(out, R"({"a":1,"b":null,"c":[],"d\\e\u0001":2})");
}

TEST(RoundTrip, WriteThenReadGivesEqualValue) {
  Rule rule{"Name:", Strategy(ToNextComma{{"and", "\"or\""}, 12}), {Strategy(NWords{2}), Strategy(ToEndOfLine{})}};
  std::string text = write(rule);
  auto back = read<Rule>(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, rule);
  EXPECT_EQ(write(*back), text);
}

}  // namespace
}  // namespace vk::json::testing
