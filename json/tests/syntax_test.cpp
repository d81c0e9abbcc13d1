// Syntax messages of the reader and the line/column each one reports.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_types.hpp"

namespace vk::json::testing {
namespace {

// Feeds malformed and borderline JSON to the reader and pins the message and position of each
// failure. The table reads into Bag, whose defaulted keys keep missing-field errors out of the
// way, so the first fault met is the syntax one. The plain tests then cover string escapes, number
// conversion at the limits of double, the nesting limit, and the separate path that skips the
// values of unknown keys. Node, Loose and Strategy are used there because they reach nested
// reading, skipping and union reading.
class SyntaxTest : public ::testing::TestWithParam<Case> {};

TEST_P(SyntaxTest, ReportsMessageAndPosition) {
  EXPECT_EQ(outcome<Bag>(GetParam().text), GetParam().expected) << GetParam().text;
}

// Columns count bytes from 1; a peeked byte reports its own column, a
// consumed one the column after it.
INSTANTIATE_TEST_SUITE_P(
    Messages, SyntaxTest,
    ::testing::Values(
        Case{"empty", "", "EOF while parsing a value at line 1 column 0"},
        Case{"only_blanks", "   ", "EOF while parsing a value at line 1 column 3"},
        Case{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Case{"trailing_characters", "{} x", "trailing characters at line 1 column 4"},
        Case{"trailing_after_newline", "{}\n\n  x", "trailing characters at line 3 column 3"},
        Case{"list_trailing_comma", R"({"nums":[1,2,]})", "trailing comma at line 1 column 14"},
        Case{"list_missing_comma", R"({"nums":[1 2]})", "expected `,` or `]` at line 1 column 12"},
        Case{"list_eof", R"({"nums":[)", "EOF while parsing a list at line 1 column 9"},
        Case{"list_eof_after_comma", R"({"nums":[1,)", "EOF while parsing a value at line 1 column 11"},
        Case{"list_leading_comma", R"({"nums":[,1]})", "expected value at line 1 column 10"},
        Case{"misspelt_true", R"({"flag":tru})", "expected ident at line 1 column 12"},
        Case{"truncated_true", R"({"flag":tr)", "EOF while parsing a value at line 1 column 10"},
        Case{"misspelt_null", R"({"flag":nul})", "expected ident at line 1 column 12"},
        Case{"no_value", R"({"flag":x})", "expected value at line 1 column 9"},
        Case{"value_eof", R"({"flag":)", "EOF while parsing a value at line 1 column 8"},
        Case{"missing_colon", R"({"flag" true})", "expected `:` at line 1 column 9"},
        Case{"colon_eof", R"({"flag")", "EOF while parsing an object at line 1 column 7"},
        Case{"object_trailing_comma", R"({"flag":true,})", "trailing comma at line 1 column 14"},
        Case{"object_missing_comma", R"({"flag":true "name":"x"})", "expected `,` or `}` at line 1 column 14"},
        Case{"object_eof", R"({"flag":true)", "EOF while parsing an object at line 1 column 12"},
        Case{"object_eof_after_comma", R"({"flag":true,)", "EOF while parsing a value at line 1 column 13"},
        Case{"key_not_string", R"({1:2})", "key must be a string at line 1 column 2"},
        Case{"string_eof", R"({"name":"ab)", "EOF while parsing a string at line 1 column 11"},
        Case{"invalid_escape", R"({"name":"a\x"})", "invalid escape at line 1 column 12"},
        Case{"bad_hex_digit", R"({"name":"\u12G4"})", "invalid escape at line 1 column 15"},
        Case{"hex_escape_eof", R"({"name":"\u00)", "EOF while parsing a string at line 1 column 13"},
        Case{"escape_eof", R"({"name":"\)", "EOF while parsing a string at line 1 column 10"},
        Case{"lone_trailing_surrogate", R"({"name":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 15"},
        Case{"leading_surrogate_then_quote", R"({"name":"\uD800"})", "unexpected end of hex escape at line 1 column 16"},
        Case{"leading_surrogate_then_escape", R"({"name":"\uD800\n"})", "unexpected end of hex escape at line 1 column 17"},
        Case{"leading_surrogate_then_bmp", R"({"name":"\uD800\u0041"})", "lone leading surrogate in hex escape at line 1 column 21"},
        Case{"leading_surrogate_twice", R"({"name":"\uD800\uD800"})", "lone leading surrogate in hex escape at line 1 column 21"},
        Case{"raw_newline_in_string", "{\"name\":\"a\nb\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        Case{"raw_tab_in_string", "{\"name\":\"a\tb\"}",
             "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        Case{"invalid_utf8", "{\"name\":\"a\xFF\"}", "invalid unicode code point at line 1 column 12"},
        Case{"number_out_of_range", R"({"ratio":1e400})", "number out of range at line 1 column 14"},
        Case{"long_integer_out_of_range", "{\"ratio\":1" + std::string(400, '0') + "}",
             "number out of range at line 1 column 410"},
        Case{"exponent_beyond_32_bits", R"({"ratio":1e99999999999})", "number out of range at line 1 column 21"},
        Case{"lone_minus", R"({"ratio":-})", "invalid number at line 1 column 11"},
        Case{"minus_eof", R"({"ratio":-)", "EOF while parsing a value at line 1 column 10"},
        Case{"leading_zero", R"({"ratio":01})", "invalid number at line 1 column 11"},
        Case{"point_without_digits", R"({"ratio":1.})", "invalid number at line 1 column 12"},
        Case{"point_at_eof", R"({"ratio":1.)", "EOF while parsing a value at line 1 column 11"},
        Case{"exponent_without_digits", R"({"ratio":1.5e})", "invalid number at line 1 column 14"},
        Case{"exponent_eof", R"({"ratio":1e)", "EOF while parsing a value at line 1 column 11"},
        Case{"multibyte_columns_count_bytes", "{\"name\":\"\xC3\xA9\",x}", "key must be a string at line 1 column 14"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Syntax, AcceptsEveryEscapeAndSurrogatePair) {
  // The raw literal leaves the backslashes for the JSON reader instead of the C++ compiler.
  auto bag = read<Bag>(R"({"name":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00"})");
  ASSERT_TRUE(bag) << bag.error().to_string();
  // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four
  // UTF-8 bytes; 00e9 takes two.
  EXPECT_EQ(bag->name, "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Syntax, TinyAndNegativeZeroNumbersRead) {
  // Underflow is not an error, unlike overflow: 1e-400 rounds to zero while 1e400 is out of range.
  auto tiny = read<Bag>(R"({"ratio":1e-400})");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->ratio, 0.0);
  auto tiny_exp = read<Bag>(R"({"ratio":-1e-99999999999})");
  ASSERT_TRUE(tiny_exp);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived the underflow.
  EXPECT_TRUE(std::signbit(tiny_exp->ratio));
  // Too long for any 64-bit integer, yet valid for a double, so the reader must fall back to
  // floating point instead of failing.
  auto big_int = read<Bag>(R"({"ratio":123456789012345678901234567890})");
  ASSERT_TRUE(big_int);
  EXPECT_EQ(big_int->ratio, 123456789012345678901234567890.0);
  auto neg_zero = read<Bag>(R"({"ratio":-0})");
  ASSERT_TRUE(neg_zero);
  // An integer zero would lose the sign, so -0 has to be read as floating point.
  EXPECT_TRUE(std::signbit(neg_zero->ratio));
  // These comparisons are exact on purpose: the reader must round to the same double as the
  // compiler does, and an error in the last bit fails.
  EXPECT_EQ(read<Bag>(R"({"ratio":0.1})")->ratio, 0.1);
  // The smallest normal double, where a rounding slip would fall into the subnormal range.
  EXPECT_EQ(read<Bag>(R"({"ratio":2.2250738585072014e-308})")->ratio, 2.2250738585072014e-308);
  // Subnormal results are kept, not flushed to zero.
  EXPECT_EQ(read<Bag>(R"({"ratio":4e-320})")->ratio, 4e-320);
  // The smallest subnormal magnitude; half of it or less would round to zero.
  EXPECT_EQ(read<Bag>(R"({"ratio":-5e-324})")->ratio, -5e-324);
  // The largest finite double must not be caught by the range check that refuses 1e400.
  EXPECT_EQ(read<Bag>(R"({"ratio":1.7976931348623157e308})")->ratio, 1.7976931348623157e308);
}

// Nesting: 127 containers are accepted, the 128th fails at its bracket.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Nesting, LimitIs127Levels) {
  // Brackets alternate between a Node in array form and its kids list, so a single character
  // repeated gives valid input at any depth.
  EXPECT_EQ(outcome<Node>(nested(127)), "ok");
  EXPECT_EQ(outcome<Node>(nested(128)), "recursion limit exceeded at line 1 column 128");
  // The same column as for 128 levels shows that reading stops at the limit and does not go on
  // down the remaining brackets.
  EXPECT_EQ(outcome<Node>(nested(100000)), "recursion limit exceeded at line 1 column 128");
}

TEST(Nesting, SkippedValuesMayNestToAnyDepth) {
  // The skipping path has no nesting limit, so it should not use a stack frame for each level;
  // 100000 brackets would be likely to exhaust the stack.
  EXPECT_EQ(outcome<Loose>(R"({"other":)" + nested(100000) + "}"), "ok");
  // The brackets fill columns 10 to 100009, and the brace at 100010 stands where a value or a
  // closing bracket is due.
  EXPECT_EQ(outcome<Loose>(R"({"other":)" + std::string(100000, '[') + "}"),
            "expected value at line 1 column 100010");
}

TEST(Nesting, LimitHoldsInsideTaggedUnions) {
  std::string deep = R"({"type":"to-end-of-line","x":)" + nested(127) + "}";
  // The union's own object is level 1, so the 127th bracket is level 128. The brackets start at
  // column 30, hence 156. The limit is met in the first reading, before x can be refused as an
  // unknown field.
  EXPECT_EQ(outcome<Strategy>(deep), "recursion limit exceeded at line 1 column 156");
}

TEST(Skipping, UnknownValuesAreSyntaxChecked) {
  EXPECT_EQ(outcome<Loose>(R"({"x":{"a":[1,2,{"b":null}]},"count":3})"), "ok");
  // A skipped list words this differently from a typed one, which reports a trailing comma for the
  // same mistake.
  EXPECT_EQ(outcome<Loose>(R"({"x":[1,]})"), "expected value at line 1 column 9");
  EXPECT_EQ(outcome<Loose>(R"({"x":{"a" 1}})"), "expected `:` at line 1 column 11");
  EXPECT_EQ(outcome<Loose>(R"({"x":01})"), "invalid number at line 1 column 7");
  EXPECT_EQ(outcome<Loose>(R"({"x":[1 2]})"), "expected `,` or `]` at line 1 column 9");
  EXPECT_EQ(outcome<Loose>(R"({"x":"\q"})"), "invalid escape at line 1 column 8");
  // Skipped numbers are not converted, so no range check applies.
  EXPECT_EQ(outcome<Loose>(R"({"x":1e999})"), "ok");
}

}  // namespace
}  // namespace vk::json::testing
