/*
 * Checks how a rewrite plan for document blocks is read from JSON, and that block locations
 * written by the library read back equal. Helpers wrap a location in a one-rewrite plan and strip
 * the position from messages, so most error tables compare wording alone. A location is held and
 * read a second time once its type tag is known, because the tag may stand anywhere in the object.
 * That shapes both the messages and the columns, which the part kind tests and the last test pin
 * down.
 */
#include "vk/payloads/docx.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vk::payloads {
namespace {

// write_docx_block_location adds a "location" member to an object that is already open, so the
// helper opens and closes that object around it. Without close() the text would lack its final
// brace.
std::string location_json(const DocxBlockLocation& location) {
  std::string out;
  json::Writer w(out);
  json::ObjectWriter object(w);
  write_docx_block_location(object, location);
  object.close();
  return out;
}

// A plan with one rewrite of `location` (a JSON value).
std::string plan_with(std::string_view location, std::string_view replacements = R"([[0,4,"[X]"]])") {
  return std::string(R"([{"location":)") + std::string(location) + R"(,"expectedText":"Anna","replacements":)" +
         std::string(replacements) + "}]";
}

// The reader's message without its position.
std::string message(std::string_view plan) {
  // Returns "ok" for a plan that reads, so an error case that is unexpectedly accepted shows up as
  // a plain text mismatch.
  auto r = parse_docx_rewrite_plan(plan);
  if (r) return "ok";
  auto& m = r.error().message;
  // rfind takes the last " at line ", so the same words inside a quoted value would not cut the
  // message short.
  return m.substr(0, m.rfind(" at line "));
}

// Fills the paths that belong to the given kind and leaves the others empty. Comparing a location
// read back with the same sample therefore also shows that no foreign path was set.
DocxBlockLocation sample(DocxBlockKind kind) {
  DocxBlockLocation l;
  l.kind = kind;
  l.part = {DocxPartKind::MainDocument, "word/document.xml"};
  l.block_index = 7;
  l.xml_path = {1, 0, 2};
  // row_path stays empty on purpose of the round trip: an empty path must be written and read back
  // as empty, next to paths of one and two steps.
  if (kind == DocxBlockKind::TableCellParagraph) {
    l.table_path = {1};
    l.row_path = {};
    l.cell_path = {1, 3};
  }
  if (kind == DocxBlockKind::TextBoxParagraph) l.text_box_path = {4, 4};
  return l;
}

// Round trip for all three block kinds: write a location, put it into a plan, read the plan and
// compare.
TEST(DocxRewritePlan, WrittenLocationsReadBack) {
  for (auto kind : {DocxBlockKind::Paragraph, DocxBlockKind::TableCellParagraph, DocxBlockKind::TextBoxParagraph}) {
    auto written = location_json(sample(kind));
    // {"location":{...}} -> the inner object
    auto location = written.substr(12, written.size() - 13);
    // The substring above drops the 12 characters of {"location": from the front and one brace
    // from the end, hence size minus 13.
    auto plan = parse_docx_rewrite_plan(plan_with(location));
    ASSERT_TRUE(plan) << plan.error().message;
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ((*plan)[0].location, sample(kind)) << location;
    EXPECT_EQ((*plan)[0].expected_text, "Anna");
    // These numbers come from the default replacements argument of plan_with.
    EXPECT_EQ((*plan)[0].replacements, (std::vector<DocxTextReplacement>{{0, 4, "[X]"}}));
  }
}

// The names are the lower-case, hyphenated strings used in the JSON, so changing one breaks plans
// already written.
TEST(DocxRewritePlan, KindNames) {
  EXPECT_EQ(docx_block_kind_name(DocxBlockKind::TableCellParagraph), "table-cell-paragraph");
  EXPECT_EQ(docx_part_kind_name(DocxPartKind::MainDocument), "main-document");
  EXPECT_EQ(docx_part_kind_name(DocxPartKind::Comments), "comments");
}

// In object form the type tag may come last, after the fields whose meaning depends on it.
TEST(DocxRewritePlan, TagAnywhereAndArrayForms) {
  auto plan = parse_docx_rewrite_plan(plan_with(
      R"({"part":{"type":"main-document","path":"word/document.xml"},"blockIndex":0,"xmlPath":[1,0],"type":"paragraph"})"));
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ((*plan)[0].location.xml_path, (std::vector<std::uint64_t>{1, 0}));

  // Every level is an array here. The order is location, expected text, replacements; inside the
  // location it is tag, part, block index, XML path.
  auto arrays = parse_docx_rewrite_plan(
      R"([[["paragraph",["main-document","word/document.xml"],0,[1,0]],"Anna",[[0,4,"x"]]]])");
  ASSERT_TRUE(arrays) << arrays.error().message;
  EXPECT_EQ((*arrays)[0].location.part, (DocxPart{DocxPartKind::MainDocument, "word/document.xml"}));
  EXPECT_EQ((*arrays)[0].replacements[0].replacement, "x");

  // A text box location puts its text box path after the XML path, so the empty list is xml_path
  // and [9] is text_box_path. Array and object forms may be mixed: this location sits inside an
  // object.
  auto box = parse_docx_rewrite_plan(plan_with(R"(["text-box-paragraph",["footer","word/footer1.xml"],2,[],[9]])"));
  ASSERT_TRUE(box) << box.error().message;
  EXPECT_EQ((*box)[0].location.kind, DocxBlockKind::TextBoxParagraph);
  EXPECT_EQ((*box)[0].location.text_box_path, (std::vector<std::uint64_t>{9}));
}

// kind is inserted as raw JSON, without added quotes, so a caller can pass an object. ASSERT_TRUE
// needs a function returning void, and on failure it leaves this helper before the plan is
// dereferenced.
void expect_header_kind(const char* kind) {
  auto plan = parse_docx_rewrite_plan(plan_with(std::string(R"({"type":"paragraph","part":{"type":)") + kind +
                                                R"(,"path":"word/header1.xml"},"blockIndex":0,"xmlPath":[]})"));
  ASSERT_TRUE(plan) << kind << ": " << plan.error().message;
  EXPECT_EQ((*plan)[0].location.part.kind, DocxPartKind::Header);
}

// A kind may also be written as an object whose one key is the name and whose value carries
// nothing.
TEST(DocxRewritePlan, PartKindAsSingleKeyObject) { expect_header_kind(R"({"header":null})"); }

// An empty object stands for "no content" as null does.
TEST(DocxRewritePlan, PartKindAsSingleKeyObjectWithEmptyObject) { expect_header_kind(R"({"header":{}})"); }

struct PartKindCase {
  const char* name;
  std::string kind;      // the JSON value of the part's kind
  // One string serves both outcomes. They are told apart by a space, which messages contain and
  // kind names do not.
  std::string expected;  // the kind's name, or the message without position
};

class DocxPartKindTest : public testing::TestWithParam<PartKindCase> {};

// The kind is read from the held location, so a failure is placed where the
// location ends, in the object and in the array form of the location alike.
TEST_P(DocxPartKindTest, ReadsOrFailsAfterTheLocation) {
  // Runs each kind through the object and the array form of the location, so the two cannot drift
  // apart.
  const auto& c = GetParam();
  // Must match the start of the text that plan_with builds, because its length enters the expected
  // column.
  const std::string prefix = R"([{"location":)";
  for (const std::string& location :
       {R"({"type":"paragraph","part":{"type":)" + c.kind + R"(,"path":"p"},"blockIndex":0,"xmlPath":[]})",
        R"(["paragraph",[)" + c.kind + R"(,"p"],0,[]])"}) {
    auto plan = parse_docx_rewrite_plan(plan_with(location));
    // No space means a kind name, so the plan has to read.
    if (c.expected.find(' ') == std::string::npos) {
      ASSERT_TRUE(plan) << location << ": " << plan.error().message;
      EXPECT_EQ(docx_part_kind_name((*plan)[0].location.part.kind), c.expected) << location;
    } else {
      ASSERT_FALSE(plan) << location;
      // The column is that of the last byte of the location. For the number 5 in array form,
      // ["paragraph",[5,"p"],0,[]] has 26 characters and the prefix 13, so the error is at column
      // 39 and not at the 5.
      EXPECT_EQ(plan.error().message,
                c.expected + " at line 1 column " + std::to_string(prefix.size() + location.size()))
          << location;
    }
  }
}

// The shared tail of the unknown variant messages, which list the accepted names in alphabetical
// order.
const char* kKindNames = "expected one of `comments`, `endnotes`, `footer`, `footnotes`, `header`, `main-document`";

INSTANTIATE_TEST_SUITE_P(
    Cases, DocxPartKindTest,
    testing::Values(
        PartKindCase{"name", R"("footnotes")", "footnotes"},
        PartKindCase{"escaped_name", R"("main\u002ddocument")", "main-document"},
        PartKindCase{"key_with_null", R"({"comments":null})", "comments"},
        PartKindCase{"key_with_empty_object", R"({"endnotes":{}})", "endnotes"},
        PartKindCase{"key_with_spaced_empty_object", "{ \"footer\" : {\n\t} }", "footer"},
        PartKindCase{"escaped_key", R"({"head\u0065r":null})", "header"},
        PartKindCase{"unknown_name", R"("Header")", std::string("unknown variant `Header`, ") + kKindNames},
        PartKindCase{"unknown_key", R"({"main_document":null})",
                     std::string("unknown variant `main_document`, ") + kKindNames},
        // The name is judged before the value.
        PartKindCase{"unknown_key_bad_value", R"({"Footer":1})", std::string("unknown variant `Footer`, ") + kKindNames},
        PartKindCase{"empty_object", "{}", "invalid value: map, expected map with a single key"},
        PartKindCase{"two_keys", R"({"header":null,"footer":null})",
                     "invalid value: map, expected map with a single key"},
        // The entry count is judged before the name and the value.
        PartKindCase{"two_bad_keys", R"({"x":1,"x":2})", "invalid value: map, expected map with a single key"},
        PartKindCase{"key_with_object", R"({"header":{"a":null}})", "invalid type: map, expected unit"},
        PartKindCase{"key_with_array", R"({"header":[]})", "invalid type: sequence, expected unit"},
        PartKindCase{"key_with_number", R"({"header":0})", "invalid type: integer `0`, expected unit"},
        PartKindCase{"key_with_string", R"({"header":"header"})",
                     "invalid type: string \"header\", expected unit"},
        PartKindCase{"key_with_false", R"({"header":false})", "invalid type: boolean `false`, expected unit"},
        PartKindCase{"number", "5", "invalid type: integer `5`, expected string or map"},
        PartKindCase{"negative", "-2", "invalid type: integer `-2`, expected string or map"},
        PartKindCase{"fraction", "1.5", "invalid type: floating point `1.5`, expected string or map"},
        PartKindCase{"boolean", "true", "invalid type: boolean `true`, expected string or map"},
        PartKindCase{"null", "null", "invalid type: null, expected string or map"},
        PartKindCase{"array", R"(["header"])", "invalid type: sequence, expected string or map"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whichever form a kind was read from, it is written as the plain string.
TEST(DocxRewritePlan, PartKindIsWrittenAsItsName) {
  auto location = sample(DocxBlockKind::Paragraph);
  location.part.kind = DocxPartKind::Footnotes;
  EXPECT_NE(location_json(location).find(R"("part":{"type":"footnotes","path":"word/document.xml"})"),
            std::string::npos)
      << location_json(location);
}

// A plan without rewrites and a rewrite without replacements are both valid, and white space
// inside and around the brackets is ignored.
TEST(DocxRewritePlan, EmptyPlansAndLists) {
  auto empty = parse_docx_rewrite_plan(" [ ] ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto no_replacements = parse_docx_rewrite_plan(plan_with(R"(["paragraph",["header","h"],0,[]])", "[]"));
  ASSERT_TRUE(no_replacements);
  EXPECT_TRUE((*no_replacements)[0].replacements.empty());
}

// Places an extra key in the rewrite, the location, the part and the replacement. The first one
// holds the deeply nested value, so skipping has to cope with depth as well.
TEST(DocxRewritePlan, UnknownKeysAreSkippedAtEveryLevel) {
  std::string deep = test_support::nested_arrays(300, "{}");
  auto plan = parse_docx_rewrite_plan(
      R"([{"note":)" + deep + R"(,"location":{"type":"paragraph","textBoxPath":[1],"x":null,)"
      R"("part":{"type":"header","path":"h","y":1},"blockIndex":0,"xmlPath":[]},"expectedText":"A",)"
      R"("replacements":[{"start":0,"end":1,"replacement":"x","z":[]}]}])");
  ASSERT_TRUE(plan) << plan.error().message;
  // textBoxPath is a known field of another kind. For a paragraph it counts as an extra key, so
  // its value is dropped and the path stays empty.
  EXPECT_TRUE((*plan)[0].location.text_box_path.empty());
  // A skipped value must still be valid JSON: the comma before the brace is reported, ahead of the
  // wrong type of location that follows.
  EXPECT_EQ(message(R"([{"note":[1,},"location":1}])"), "expected value");
}

struct PlanCase {
  const char* name;
  std::string plan;
  std::string expected;  // message without position
};

class DocxPlanErrorTest : public testing::TestWithParam<PlanCase> {};

// Compares the wording alone; positions are covered by the part kind tests and by the last test.
TEST_P(DocxPlanErrorTest, Message) { EXPECT_EQ(message(GetParam().plan), GetParam().expected); }

// A valid part in array form, used by rows that break something else in the location.
const char* kPart = R"(["main-document","d"])";

// Lengths in a location do not count the tag: ["paragraph"] has length 0, and the short table cell
// has 4 of 6. Too many elements in a location or part give an invalid length, since held values
// can be counted, while a rewrite array that is too long gives trailing characters. When several
// fields are absent, the message names the first in array order: {"replacements":[]} lacks two and
// reports location.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocxPlanErrorTest,
    testing::Values(
        PlanCase{"plan_not_array", "{}", "invalid type: map, expected a sequence"},
        PlanCase{"rewrite_string", R"(["x"])", "invalid type: string \"x\", expected struct DocxBlockRewrite"},
        PlanCase{"rewrite_short_array", R"([[["paragraph",["header","h"],0,[]],"A"]])",
                 "invalid length 2, expected struct DocxBlockRewrite with 3 elements"},
        PlanCase{"rewrite_long_array", R"([[["paragraph",["header","h"],0,[]],"A",[],1]])", "trailing characters"},
        PlanCase{"rewrite_missing_fields", R"([{"replacements":[]}])", "missing field `location`"},
        PlanCase{"rewrite_missing_text", R"([{"location":["paragraph",["header","h"],0,[]]}])",
                 "missing field `expectedText`"},
        PlanCase{"rewrite_duplicate", R"([{"expectedText":"a","expectedText":"b"}])", "duplicate field `expectedText`"},
        PlanCase{"location_string", plan_with(R"("paragraph")"),
                 "invalid type: string \"paragraph\", expected internally tagged enum DocxBlockLocation"},
        PlanCase{"location_empty_array", plan_with("[]"), "missing field `type`"},
        PlanCase{"location_tag_only", plan_with(R"(["paragraph"])"),
                 "invalid length 0, expected struct variant DocxBlockLocation::Paragraph with 3 elements"},
        PlanCase{"table_cell_short", plan_with(std::string(R"(["table-cell-paragraph",)") + kPart + ",0,[],[]]"),
                 "invalid length 4, expected struct variant DocxBlockLocation::TableCellParagraph with 6 elements"},
        PlanCase{"paragraph_long", plan_with(std::string(R"(["paragraph",)") + kPart + ",0,[],[1]]"),
                 "invalid length 4, expected 3 elements in sequence"},
        PlanCase{"tag_case", plan_with(R"({"type":"Paragraph"})"),
                 "unknown variant `Paragraph`, expected one of `paragraph`, `table-cell-paragraph`, "
                 "`text-box-paragraph`"},
        PlanCase{"tag_not_string", plan_with(R"({"type":1})"), "invalid type: integer `1`, expected variant identifier"},
        PlanCase{"tag_missing", plan_with(R"({"blockIndex":0})"), "missing field `type`"},
        PlanCase{"tag_twice", plan_with(R"({"type":"paragraph","type":"paragraph"})"), "duplicate field `type`"},
        PlanCase{"row_path_missing",
                 plan_with(std::string(R"({"type":"table-cell-paragraph","part":)") + kPart +
                           R"(,"blockIndex":0,"xmlPath":[],"tablePath":[]})"),
                 "missing field `rowPath`"},
        PlanCase{"field_twice",
                 plan_with(std::string(R"({"type":"paragraph","part":)") + kPart +
                           R"(,"blockIndex":0,"blockIndex":1,"xmlPath":[]})"),
                 "duplicate field `blockIndex`"},
        PlanCase{"block_index_negative", plan_with(std::string(R"(["paragraph",)") + kPart + ",-1,[]]"),
                 "invalid value: integer `-1`, expected u64"},
        PlanCase{"block_index_fraction", plan_with(std::string(R"(["paragraph",)") + kPart + ",1.0,[]]"),
                 "invalid type: floating point `1.0`, expected u64"},
        PlanCase{"path_not_list", plan_with(std::string(R"(["paragraph",)") + kPart + ",0,{}]"),
                 "invalid type: map, expected a sequence"},
        PlanCase{"part_null", plan_with(R"(["paragraph",null,0,[]])"), "invalid type: null, expected struct DocxPart"},
        PlanCase{"part_short", plan_with(R"(["paragraph",["header"],0,[]])"),
                 "invalid length 1, expected struct DocxPart with 2 elements"},
        PlanCase{"part_long", plan_with(R"(["paragraph",["header","h",1],0,[]])"),
                 "invalid length 3, expected 2 elements in sequence"},
        PlanCase{"part_missing_path", plan_with(R"(["paragraph",{"type":"header"},0,[]])"), "missing field `path`"},
        PlanCase{"part_kind_unknown", plan_with(R"(["paragraph",["Header","h"],0,[]])"),
                 "unknown variant `Header`, expected one of `comments`, `endnotes`, `footer`, `footnotes`, `header`, "
                 "`main-document`"},
        PlanCase{"part_kind_two_keys", plan_with(R"(["paragraph",[{"header":null,"footer":null},"h"],0,[]])"),
                 "invalid value: map, expected map with a single key"},
        PlanCase{"part_kind_number", plan_with(R"(["paragraph",[1,"h"],0,[]])"),
                 "invalid type: integer `1`, expected string or map"},
        PlanCase{"replacements_not_list", plan_with(R"(["paragraph",["header","h"],0,[]])", "{}"),
                 "invalid type: map, expected a sequence"},
        PlanCase{"replacement_string", plan_with(R"(["paragraph",["header","h"],0,[]])", R"(["x"])"),
                 "invalid type: string \"x\", expected struct DocxTextReplacement"},
        PlanCase{"replacement_short", plan_with(R"(["paragraph",["header","h"],0,[]])", "[[0,1]]"),
                 "invalid length 2, expected struct DocxTextReplacement with 3 elements"},
        PlanCase{"replacement_missing_end", plan_with(R"(["paragraph",["header","h"],0,[]])", R"([{"start":0}])"),
                 "missing field `end`"},
        PlanCase{"replacement_fraction", plan_with(R"(["paragraph",["header","h"],0,[]])", R"([[1.0,2,"x"]])"),
                 "invalid type: floating point `1.0`, expected u64"}),
    [](const auto& info) { return std::string(info.param.name); });

// 18446744073709551615 is the largest u64. It must be read as an integer, because a double would
// round it to the next power of two. The replacement runs from that start to end 0 and is still
// accepted, so the reader does not compare start with end.
TEST(DocxRewritePlan, LargestIndexReads) {
  auto plan = parse_docx_rewrite_plan(
      plan_with(R"(["paragraph",["header","h"],18446744073709551615,[18446744073709551615]])",
                R"([[18446744073709551615,0,""]])"));
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ((*plan)[0].location.block_index, 18446744073709551615ull);
  EXPECT_EQ((*plan)[0].replacements[0].start, 18446744073709551615ull);
}

// Contrasts an error in a value's meaning, found on the second reading, with a syntax error, found
// on the first pass over the text.
TEST(DocxRewritePlan, HeldLocationErrorsArePlacedAfterTheLocation) {
  // The bad block index is met while the held location is read again, so
  // the error is placed once the enclosing rewrite object is closed, not at
  // the value.
  auto r = parse_docx_rewrite_plan(R"([{"location":{"type":"paragraph","part":["header","h"],"blockIndex":-1,"xmlPath":[]}}])");
  ASSERT_FALSE(r);
  // The location ends at column 84, and 85 is the brace that closes the rewrite directly after it.
  // In the part kind tests a comma follows the location, and the column stays at the location's
  // own end.
  EXPECT_EQ(r.error().message, "invalid value: integer `-1`, expected u64 at line 1 column 85");
  // A syntax error points at the offending byte.
  auto s = parse_docx_rewrite_plan(R"([{"location":{"type":"paragraph","part":["header","h"],"blockIndex":-,"xmlPath":[]}}])");
  ASSERT_FALSE(s);
  // The minus sign is at column 69. The comma at 70 is the byte that cannot continue a number, so
  // the error points there.
  EXPECT_EQ(s.error().message, "invalid number at line 1 column 70");
}

}  // namespace
}  // namespace vk::payloads
