// Schema messages of described records, enums and tagged unions, with the
// position each one is placed at.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_types.hpp"

namespace vk::json::testing {
namespace {

// Reads short JSON texts into described test types and compares the complete outcome, "ok" or the
// error text with its line and column, so a change in wording, in the order of checks or in
// placement shows up as a failure. Case tables run through one parametrised suite per target type,
// with outcome<T> turning each text into a string. The plain tests look at the values read, at the
// agreement of object and array forms, and at what write gives back. Unions get separate placement
// tests because their body is checked only after the text has been read past.
class SliceSchema : public ::testing::TestWithParam<Case> {};
// An "ok" row shows only that the text was accepted, since outcome drops the value it read;
// contents are compared in the Records tests. The input is streamed so that a failing row shows it
// beside the two messages.
TEST_P(SliceSchema, Reports) { EXPECT_EQ(outcome<Slice>(GetParam().text), GetParam().expected) << GetParam().text; }

// GoogleTest builds the test's full name from this string, so within one table the names must be
// unique and hold only letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// A key is judged before its value: in {"start":1,"start":2} the second key ends at column 18 and
// is refused there, and an unknown key is refused even when !!! follows its colon. A key whose
// first value was null still counts as seen. In array form the optional policy needs its place, so
// [1,2] fails with length 2, while the defaulted words may be left off and [1,2,null] reads. For
// u32, -0 and 1e2 are classed as floating point and fail by type; 4294967296, one past the
// maximum, is an integer and fails by value.
INSTANTIATE_TEST_SUITE_P(
    Records, SliceSchema,
    ::testing::Values(
        Case{"missing_field_at_closing_brace", R"({"start":1})", "missing field `end` at line 1 column 11"},
        Case{"first_missing_in_declaration_order", R"({"policy":null})", "missing field `start` at line 1 column 15"},
        Case{"duplicate_field_after_key", R"({"start":1,"start":2})", "duplicate field `start` at line 1 column 18"},
        Case{"duplicate_null_value", R"({"policy":null,"policy":null})", "duplicate field `policy` at line 1 column 23"},
        Case{"unknown_field_lists_keys", R"({"Start":1})",
             "unknown field `Start`, expected one of `start`, `end`, `policy`, `words` at line 1 column 8"},
        Case{"unknown_field_skips_blanks", R"({"x"  :1})",
             "unknown field `x`, expected one of `start`, `end`, `policy`, `words` at line 1 column 6"},
        Case{"unknown_field_value_never_read", R"({"x":!!!)",
             "unknown field `x`, expected one of `start`, `end`, `policy`, `words` at line 1 column 4"},
        Case{"unknown_field_before_brace", R"({"x"})",
             "unknown field `x`, expected one of `start`, `end`, `policy`, `words` at line 1 column 5"},
        Case{"array_too_short_required", "[1]", "invalid length 1, expected struct Slice with 4 elements at line 1 column 3"},
        Case{"array_too_short_optional", "[1,2]", "invalid length 2, expected struct Slice with 4 elements at line 1 column 5"},
        Case{"array_defaulted_tail", "[1,2,null]", "ok"},
        Case{"array_too_long", "[1,2,null,[],5]", "trailing characters at line 1 column 14"},
        Case{"array_trailing_comma", "[1,2,null,[],]", "trailing comma at line 1 column 14"},
        Case{"negative_u32", R"({"start":-1,"end":0})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        Case{"u32_overflow", R"({"start":4294967296,"end":0})",
             "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
        Case{"u32_max", R"({"start":4294967295,"end":0})", "ok"},
        Case{"u32_fraction", R"({"start":1.0,"end":0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
        Case{"u32_negative_zero", R"({"start":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 11"},
        Case{"u32_exponent", R"({"start":1e2})", "invalid type: floating point `100.0`, expected u32 at line 1 column 12"},
        Case{"u32_beyond_64_bits", R"({"start":18446744073709551616})",
             "invalid type: floating point `1.8446744073709552e+19`, expected u32 at line 1 column 29"},
        Case{"u32_string", R"({"start":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 12"},
        Case{"u32_null", R"({"start":null})", "invalid type: null, expected u32 at line 1 column 13"},
        Case{"u32_sequence", R"({"start":[]})", "invalid type: sequence, expected u32 at line 1 column 9"},
        Case{"u32_map", R"({"start":{}})", "invalid type: map, expected u32 at line 1 column 9"},
        Case{"u32_bool", R"({"start":true})", "invalid type: boolean `true`, expected u32 at line 1 column 13"},
        Case{"record_given_integer", "5", "invalid type: integer `5`, expected struct Slice at line 1 column 1"},
        Case{"record_given_string_escaped", R"("a\"b\tc")",
             "invalid type: string \"a\\\"b\\tc\", expected struct Slice at line 1 column 9"},
        Case{"record_given_control_string", R"("\u0000\u0001")",
             "invalid type: string \"\\0\\u{1}\", expected struct Slice at line 1 column 14"},
        Case{"unknown_variant", R"({"start":1,"end":2,"policy":"partial"})",
             "unknown variant `partial`, expected `include` or `omit` at line 1 column 37"},
        Case{"tag_object_form", R"({"start":1,"end":2,"policy":{"omit":null}})", "ok"},
        Case{"tag_object_value_not_null", R"({"start":1,"end":2,"policy":{"omit":1}})",
             "invalid type: integer `1`, expected unit at line 1 column 37"},
        Case{"tag_object_second_key", R"({"start":1,"end":2,"policy":{"omit":null,"x":1}})",
             "expected value at line 1 column 40"},
        Case{"tag_object_eof", R"({"start":1,"end":2,"policy":{"omit":null)",
             "EOF while parsing an object at line 1 column 40"},
        Case{"optional_tag_null", R"({"start":1,"end":2,"policy":null})", "ok"}),
    case_name);

// Each key of Bag has a default, so a row can exercise a single key without running into a missing
// field first.
class BagSchema : public ::testing::TestWithParam<Case> {};
TEST_P(BagSchema, Reports) { EXPECT_EQ(outcome<Bag>(GetParam().text), GetParam().expected) << GetParam().text; }

// A scalar of the wrong type is read before it is refused, so {"flag":1} reports column 9, the
// digit itself. A bracket of the wrong kind is refused before it is consumed: in {"nums":{}} the
// brace stands at column 9 but the error says 8. A default covers an absent key, not a null one,
// so mode, flag, name, nums and ratio all refuse null. Variant names are matched by case, hence
// "Omit" is unknown. An integer is accepted for a double.
INSTANTIATE_TEST_SUITE_P(
    Defaults, BagSchema,
    ::testing::Values(Case{"empty_object", "{}", "ok"}, Case{"empty_array", " [ ] ", "ok"},
                      Case{"full_array", R"([true,[1],"n",0.5,"include"])", "ok"},
                      Case{"array_too_long", R"([true,[1],"n",0.5,"include",1])",
                           "trailing characters at line 1 column 29"},
                      Case{"tag_null_not_optional", R"({"mode":null})", "expected value at line 1 column 9"},
                      Case{"tag_integer", R"({"mode":5})", "expected value at line 1 column 9"},
                      Case{"tag_empty_object", R"({"mode":{}})", "expected value at line 1 column 10"},
                      Case{"tag_capitalised", R"({"mode":"Omit"})",
                           "unknown variant `Omit`, expected `include` or `omit` at line 1 column 14"},
                      Case{"bool_given_integer", R"({"flag":1})", "invalid type: integer `1`, expected a boolean at line 1 column 9"},
                      Case{"string_given_null", R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
                      Case{"list_given_null", R"({"nums":null})", "invalid type: null, expected a sequence at line 1 column 12"},
                      Case{"list_given_map", R"({"nums":{}})", "invalid type: map, expected a sequence at line 1 column 8"},
                      Case{"f64_given_string", R"({"ratio":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 12"},
                      Case{"f64_given_null", R"({"ratio":null})", "invalid type: null, expected f64 at line 1 column 13"},
                      Case{"f64_given_integer", R"({"ratio":7})", "ok"}),
    case_name);

TEST(Records, ObjectAndArrayFormsAgree) {
  auto obj = read<Slice>(R"({"words":["a"],"end":7,"start":3,"policy":"omit"})");
  // Array elements are matched to fields by declaration order, start, end, policy, words, whatever
  // order the object form used. The policy is given here in its object spelling, a single key with
  // a null value, which must equal the plain string "omit".
  auto arr = read<Slice>(R"([3,7,{"omit":null},["a"]])");
  ASSERT_TRUE(obj && arr);
  EXPECT_EQ(*obj, *arr);
  // Comparing with a literal as well rules out both forms being wrong in the same way.
  EXPECT_EQ(*obj, (Slice{3, 7, Policy::Omit, {"a"}}));
}

TEST(Records, DefaultedKeysKeepDeclaredDefaults) {
  auto bag = read<Bag>("{}");
  ASSERT_TRUE(bag);
  // Omit is the second enumerator, so a reader that reset absent fields to zero would give Include
  // and fail here.
  EXPECT_EQ(bag->mode, Policy::Omit);
  EXPECT_EQ(*bag, *read<Bag>("[]"));
}

TEST(Lenient, SkipsUnknownKeysAcceptsAliasRejectsDuplicates) {
  // The unknown key holds nested containers, so the skip has to find the matching end of the value
  // before redactString can be read.
  auto loose = read<Loose>(R"({"x":{"y":[1,{"z":"w"}]},"redactString":"#","count":-3})");
  ASSERT_TRUE(loose) << loose.error().to_string();
  EXPECT_EQ(loose->redact_string, "#");
  EXPECT_EQ(loose->count, -3);
  // The alias and the main spelling share one seen mark. The second key ends at column 35, and the
  // message gives the main name although the text used the alias.
  EXPECT_EQ(outcome<Loose>(R"({"redact_string":"a","redactString":"b"})"),
            "duplicate field `redact_string` at line 1 column 35");
}

TEST(Integers, SignedAndNarrowTargets) {
  // 2^63 does not fit i64 but does fit an unsigned 64-bit integer, so it is still reported as an
  // integer with a bad value.
  EXPECT_EQ(outcome<Loose>(R"({"count":9223372036854775808})"),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 28");
  // The most negative i64 must be read without negating a positive i64, which could not hold its
  // magnitude.
  EXPECT_EQ(read<Loose>(R"({"count":-9223372036854775808})")->count, INT64_MIN);
  // One below the minimum fits no 64-bit integer, so the number becomes a double and the complaint
  // turns from value to type.
  EXPECT_EQ(outcome<Loose>(R"({"count":-9223372036854775809})"),
            "invalid type: floating point `-9.223372036854776e+18`, expected i64 at line 1 column 29");
  // List elements are range-checked against the narrow type: 255 passes and 256, ending at column
  // 8, does not wrap to 0.
  EXPECT_EQ(outcome<std::vector<std::uint8_t>>("[255,256]"), "invalid value: integer `256`, expected u8 at line 1 column 8");
  EXPECT_EQ(outcome<std::vector<std::uint8_t>>("[-1]"), "invalid value: integer `-1`, expected u8 at line 1 column 3");
  // Column 0 means that nothing was consumed: the brace is refused while still unread.
  EXPECT_EQ(outcome<std::vector<std::uint32_t>>("{}"), "invalid type: map, expected a sequence at line 1 column 0");
}

TEST(Maps, OrderAndRepeatedKeys) {
  // Unlike record fields, map keys may repeat, and the last value wins: b ends as 3.
  auto sorted = read<std::map<std::string, std::uint32_t>>(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(sorted);
  // std::map iterates in key order, so the output is sorted whatever the input order was.
  EXPECT_EQ(write(*sorted), R"({"a":2,"b":3})");
  auto ordered = read<OrderedMap<std::uint32_t>>(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(ordered);
  // The repeated b replaces the value in place and keeps its first position, so it is still
  // written ahead of a.
  EXPECT_EQ(write(*ordered), R"({"b":3,"a":2})");
  EXPECT_EQ(outcome<OrderedMap<std::uint32_t>>("[]"), "invalid type: sequence, expected a map at line 1 column 0");
}

// Strategy has three variants, one with defaulted and optional fields, one with none and one with
// a required field, so the rows can cover each kind of body check.
class UnionSchema : public ::testing::TestWithParam<Case> {};
// Tag errors are raised during the first reading and keep their own place: the unknown tag in
// {"type":"bogus"} is reported at its closing quote, column 15. Body errors wait for the end, so
// the bad count in {"type":"n-words","count":-1} is reported at 29, the closing brace, not at 28.
// Range and syntax errors also stop the first reading where they occur. In array form the tag is
// not counted: ["n-words"] has length 0. ["to-next-comma"] fails with length 1 because the
// defaulted stop_words may be missing but the optional max_length may not.
TEST_P(UnionSchema, Reports) { EXPECT_EQ(outcome<Strategy>(GetParam().text), GetParam().expected) << GetParam().text; }

// A tagged union is read whole first; errors of its body stand just past the
// union's value, where the first reading ended.
INSTANTIATE_TEST_SUITE_P(
    Unions, UnionSchema,
    ::testing::Values(
        Case{"tag_anywhere", R"({"count":3,"type":"n-words"})", "ok"},
        Case{"array_form", R"(["n-words",3])", "ok"},
        Case{"missing_variant_field", R"({"type":"n-words"})", "missing field `count` at line 1 column 18"},
        Case{"unknown_tag", R"({"type":"bogus"})",
             "unknown variant `bogus`, expected one of `to-next-comma`, `to-end-of-line`, `n-words` at line 1 column 15"},
        Case{"unknown_tag_after_foreign_key", R"({"x":1,"type":"bogus"})",
             "unknown variant `bogus`, expected one of `to-next-comma`, `to-end-of-line`, `n-words` at line 1 column 21"},
        Case{"tag_capitalised", R"({"type":"N-WORDS"})",
             "unknown variant `N-WORDS`, expected one of `to-next-comma`, `to-end-of-line`, `n-words` at line 1 column 17"},
        Case{"missing_tag", R"({"x":1})", "missing field `type` at line 1 column 7"},
        Case{"missing_tag_empty_array", "[]", "missing field `type` at line 1 column 2"},
        Case{"duplicate_tag", R"({"type":"n-words","type":"n-words"})", "duplicate field `type` at line 1 column 24"},
        Case{"tag_not_string", R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
        Case{"scalar", "5", "invalid type: integer `5`, expected internally tagged enum Strategy at line 1 column 1"},
        Case{"null", "null", "invalid type: null, expected internally tagged enum Strategy at line 1 column 4"},
        Case{"fieldless_variant_with_key", R"({"type":"to-end-of-line","max_length":1})",
             "unknown field `max_length`, there are no fields at line 1 column 40"},
        Case{"fieldless_variant_array_extra", R"(["to-end-of-line",1])", "invalid length 1, expected 0 elements in sequence at line 1 column 20"},
        Case{"array_too_short", R"(["n-words"])", "invalid length 0, expected struct variant Strategy::NWords with 1 element at line 1 column 11"},
        Case{"array_too_long", R"(["n-words",1,2])", "invalid length 2, expected 1 element in sequence at line 1 column 15"},
        Case{"default_then_optional_missing", R"(["to-next-comma"])",
             "invalid length 1, expected struct variant Strategy::ToNextComma with 2 elements at line 1 column 17"},
        Case{"array_with_null_optional", R"(["to-next-comma",[],null])", "ok"},
        Case{"object_defaults", R"({"type":"to-next-comma"})", "ok"},
        Case{"negative_count", R"({"type":"n-words","count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 29"},
        Case{"foreign_key", R"({"type":"n-words","bogus":1})", "unknown field `bogus`, expected `count` at line 1 column 28"},
        Case{"variant_duplicate_field", R"({"type":"n-words","count":3,"count":4})", "duplicate field `count` at line 1 column 38"},
        Case{"string_count", R"({"type":"n-words","count":"3"})", "invalid type: string \"3\", expected u32 at line 1 column 30"},
        Case{"first_pass_number_range", R"({"count":1e400,"type":"n-words"})", "number out of range at line 1 column 14"},
        Case{"first_pass_syntax", R"({"type":"n-words","count":3,})", "trailing comma at line 1 column 29"}),
    case_name);

TEST(Unions, ObjectAndArrayFormsAgree) {
  // The tag comes last here, so count has to be kept until the variant is known.
  auto a = read<Strategy>(R"({"count":3,"type":"n-words"})");
  auto b = read<Strategy>(R"(["n-words",3])");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, Strategy(NWords{3}));
  auto c = read<Strategy>(R"({"type":"to-next-comma","stop_words":["x"],"max_length":4})");
  ASSERT_TRUE(c);
  // The variant's fields are matched by key, and the tag itself is not taken for one of them.
  EXPECT_EQ(*c, Strategy(ToNextComma{{"x"}, 4}));
}

TEST(Unions, BodyErrorsStandJustPastTheUnion) {
  // Not where the enclosing list or record has read on to (blanks, a comma,
  // a closing bracket).
  EXPECT_EQ(outcome<std::vector<Strategy>>(R"([{"type":"n-words"}])"), "missing field `count` at line 1 column 19");
  // The union ends at column 19; the comma at 20 and the blank at 21 must not move the error,
  // although the list reads them before going on.
  EXPECT_EQ(outcome<std::vector<Strategy>>(R"([{"type":"n-words"}, {"type":"to-end-of-line"}])"),
            "missing field `count` at line 1 column 19");
  EXPECT_EQ(outcome<std::vector<Strategy>>("[\n  {\"type\":\"n-words\"}  \n]"),
            "missing field `count` at line 2 column 20");
  // As a record field the union spans columns 27 to 44, and the blank and comma after it are left
  // out.
  EXPECT_EQ(outcome<Rule>(R"({"trigger":"a","strategy":{"type":"n-words"} ,"more":[]})"),
            "missing field `count` at line 1 column 44");
  // The first union is valid, so the position must belong to the failing one inside more, which
  // ends at column 59.
  EXPECT_EQ(outcome<Rule>(R"({"trigger":"a","strategy":["n-words",1],"more":[["n-words"]]})"),
            "invalid length 0, expected struct variant Strategy::NWords with 1 element at line 1 column 59");
}

TEST(Unions, HeldBodyErrorsArePlacedByTheEnclosingContainer) {
  // Without placed_past_value: none at the top level; in a list after the
  // blanks and comma or bracket that follow the union.
  EXPECT_EQ(outcome<HeldStrategy>(R"({"type":"n-words"})"), "missing field `count`");
  // The same text gives column 19 for Strategy. Here the list has already passed the comma at 20
  // and the blank at 21 when it adds its position.
  EXPECT_EQ(outcome<std::vector<HeldStrategy>>(R"([{"type":"n-words"}, {"type":"to-end-of-line"}])"),
            "missing field `count` at line 1 column 21");
}

// The union is read as a map value, so there is an enclosing container to place the mismatch
// error.
class UntaggedSchema : public ::testing::TestWithParam<Case> {};
TEST_P(UntaggedSchema, Reports) {
  EXPECT_EQ(outcome<OrderedMap<Operator>>(GetParam().text), GetParam().expected) << GetParam().text;
}

// When no alternative fits, one general message replaces the reason, such as a missing key or a
// wrong length. Its position comes from the map: in {"a":null} the value ends at 9 and the error
// names the closing brace at 10, but when a comma follows, as in the repeated-key row, it stays at
// the value's end, column 34. Syntax and range errors are not folded into that message and keep
// their own place. Extra keys are skipped in the object form of MaskOp, yet a fifth array element
// makes the match fail.
INSTANTIATE_TEST_SUITE_P(
    Untagged, UntaggedSchema,
    ::testing::Values(
        Case{"string_form", R"({"a":"redact"})", "ok"},
        Case{"record_form_with_aliases_and_extra_key",
             R"({"a":{"type":"mask","maskingCharacter":"*","characters_to_mask":2,"direction":"end","x":[1]}})", "ok"},
        Case{"array_form", R"({"a":["mask","*",2,"end"]})", "ok"},
        Case{"array_too_short", R"({"a":["mask","*",2]})",
             "data did not match any variant of untagged enum Operator at line 1 column 20"},
        Case{"array_too_long", R"({"a":["mask","*",2,"end",5]})",
             "data did not match any variant of untagged enum Operator at line 1 column 28"},
        Case{"record_missing_key", R"({"a":{"type":"mask"}})",
             "data did not match any variant of untagged enum Operator at line 1 column 21"},
        Case{"record_repeated_key", R"({"a":{"type":"mask","type":"mask"}, "b":"keep"})",
             "data did not match any variant of untagged enum Operator at line 1 column 34"},
        Case{"null", R"({"a":null})", "data did not match any variant of untagged enum Operator at line 1 column 10"},
        Case{"number", R"({"a":5})", "data did not match any variant of untagged enum Operator at line 1 column 7"},
        Case{"syntax_error_inside", R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        Case{"range_error_inside", R"({"a":[1e999]})", "number out of range at line 1 column 11"}),
    case_name);

TEST(Untagged, FirstMatchingAlternativeWinsAndWritesBack) {
  // An array cannot be a string, so the second entry has to come from MaskOp's array form.
  auto ops = read<OrderedMap<Operator>>(R"({"b":"keep","a":["mask","#",3,"start"]})");
  ASSERT_TRUE(ops) << ops.error().to_string();
  EXPECT_EQ(ops->entries[0].second, Operator(std::string("keep")));
  EXPECT_EQ(ops->entries[1].second, Operator(MaskOp{"mask", "#", 3, "start"}));
  // Writing does not remember the input form: the mask operator was read from an array and comes
  // out as an object, with the main key spellings and in field order.
  EXPECT_EQ(write(*ops),
            R"({"b":"keep","a":{"type":"mask","masking_character":"#","characters_to_mask":3,"direction":"start"}})");
}

}  // namespace
}  // namespace vk::json::testing
