// Parsed values: kept whole, written back, and read into records later.

#include <gtest/gtest.h>

#include "test_types.hpp"

namespace vk::json::testing {
namespace {

TEST(Values, ReadAndWriteBack) {
  // The text is already in the writer's compact form, with 1e+16 spelled as the writer spells it,
  // so it must come back byte for byte.
  const std::string text = R"({"b":[1,-2,0.5,1e+16,"x\n",true,false,null],"a":{},"b":[]})";
  auto v = read<Value>(text);
  ASSERT_TRUE(v) << v.error().to_string();
  ASSERT_NE(v->as_object(), nullptr);
  EXPECT_EQ(v->as_object()->size(), 3u);  // repeated key kept
  EXPECT_EQ(write(*v), text);
  EXPECT_EQ(*read<Value>(write(*v)), *v);
}

TEST(Values, SyntaxAndRangeErrorsArePositioned) {
  // Columns count from 1 and name the byte that proves the error: the closing bracket at 9, not
  // the comma at 8.
  EXPECT_EQ(outcome<Value>(R"({"a":[1,]})"), "trailing comma at line 1 column 9");
  EXPECT_EQ(outcome<Value>(R"([1e400])"), "number out of range at line 1 column 6");
  // The 128th open bracket is the one refused, so 127 levels pass.
  EXPECT_EQ(outcome<Value>(std::string(128, '[')), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(outcome<Value>(""), "EOF while parsing a value at line 1 column 0");
}

// Reading one object into entries, as language-keyed files are read.
std::string entries(std::string_view text) {
  Reader r(text);
  Value::Object out;
  // finish() runs only after the object was read; whichever step fails, the error is taken from
  // the reader.
  if (!read_object_pairs(r, out, "a JSON object") || !r.finish()) return r.take_error().to_string();
  return std::to_string(out.size()) + " entries";
}

TEST(Values, ObjectEntries) {
  EXPECT_EQ(entries("{}"), "0 entries");
  EXPECT_EQ(entries("{}\n \r\n"), "0 entries");
  EXPECT_EQ(entries("{} a"), "trailing characters at line 1 column 4");
  // A wrong type is reported before its first byte is consumed, hence column 0.
  EXPECT_EQ(entries("[]"), "invalid type: sequence, expected a JSON object at line 1 column 0");
  EXPECT_EQ(entries(R"({"en":["a"],"_comment":"x","en":["b"]})"), "3 entries");
}

TEST(Values, RecordsReadFromValuesCarryNoPosition) {
  // The result is dereferenced unchecked, so each text passed here must be valid JSON.
  auto value_of = [](std::string_view text) { return *read<Value>(text); };
  // An array fills the record by position: start, end, policy, words.
  auto slice = read_from_value<Slice>(value_of(R"([1,2,"omit",["w"]])"));
  ASSERT_TRUE(slice);
  EXPECT_EQ(*slice, (Slice{1, 2, Policy::Omit, {"w"}}));
  auto err = [&](auto r) { return r ? std::string("ok") : r.error().to_string(); };
  EXPECT_EQ(err(read_from_value<Slice>(value_of(R"([1,2,null,[],5])"))),
            "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(err(read_from_value<Slice>(value_of(R"({"start":1})"))), "missing field `end`");
  EXPECT_EQ(err(read_from_value<Slice>(value_of(R"({"start":1,"end":2,"policy":"x"})"))),
            "unknown variant `x`, expected `include` or `omit`");
  // The tag is not counted: of three elements, two remain for the single field of n-words.
  EXPECT_EQ(err(read_from_value<Strategy>(value_of(R"(["n-words",1,2])"))),
            "invalid length 2, expected 1 element in sequence");
  EXPECT_EQ(err(read_from_value<std::vector<std::string>>(value_of(R"(["a",1])"))),
            "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace vk::json::testing
