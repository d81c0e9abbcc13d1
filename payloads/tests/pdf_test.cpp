/*
 * Checks how PDF page observations and raster rewrite requests are read from JSON, and how a
 * request is tied to its source document. One page text serves both halves: the observation tests
 * parse it alone or with a single edit, and the raster tests embed it in a larger request, so a
 * change to it reaches nearly everything here. Successful reads are compared with a hand-built
 * value, while failed reads are compared by exact message, usually with the position cut off.
 * Reading and binding are separate steps: the reader accepts a version or digest that the later
 * binding check refuses.
 */
#include "vk/payloads/pdf.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "vk/payloads/digest.hpp"

namespace vk::payloads {
namespace {

// The keyed form of one valid page, without the enclosing array. Its exact spelling matters,
// because page_with finds fragments such as "pageIndex":0 by plain text search; adding a space
// after a colon would break those edits. Values must stay in step with expected_page.
constexpr const char* kPage =
    R"({"pageIndex":0,"widthPoints":612,"heightPoints":792.5,"text":"Anna","glyphs":[)"
    R"({"start":0,"end":4,"bounds":{"left":10,"bottom":20,"right":30.5,"top":40},"source":"embedded-text"}],)"
    R"("rendered":true,"textLayer":"complete","ocr":"not-run","imageCount":2})";

// The value kPage must read as, built by hand so that the comparison doesn't depend on the reader.
// The fractions 792.5 and 30.5 show that decimals survive, while 612 shows that an integer literal
// is accepted for a floating point field.
PdfPageObservation expected_page() {
  PdfPageObservation p;
  p.page_index = 0;
  p.width_points = 612.0;
  p.height_points = 792.5;
  p.text = "Anna";
  p.glyphs = {{0, 4, {10.0, 20.0, 30.5, 40.0}, PdfGlyphSource::EmbeddedText}};
  p.rendered = true;
  p.text_layer = PdfTextLayerStatus::Complete;
  p.ocr = PdfOcrStatus::NotRun;
  p.image_count = 2;
  return p;
}

// The reader's message without its position, or "ok".
std::string observations_message(std::string_view text) {
  auto r = parse_pdf_observations(text);
  if (r) return "ok";
  auto& m = r.error().message;
  return m.substr(0, m.rfind(" at line "));
}

TEST(PdfObservations, ObjectAndArrayForms) {
  auto r = parse_pdf_observations(std::string("[") + kPage + "]");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0], expected_page());

  // The same page in positional form: fields are matched by order, down to the glyph and its
  // rectangle. Enumeration values may be a plain string or an object with the variant as its one
  // key and null as its value; both spellings occur here and must give the same result as kPage.
  auto arrays = parse_pdf_observations(
      R"([[0,612,792.5,"Anna",[[0,4,[10,20,30.5,40],{"embedded-text":null}]],true,{"complete":null},"not-run",2]])");
  ASSERT_TRUE(arrays) << arrays.error().message;
  EXPECT_EQ((*arrays)[0], expected_page());

  // Whitespace around the document is allowed, and an empty array is a successful read of no
  // pages, not an error.
  auto empty = parse_pdf_observations(" [] ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(PdfObservations, EnumerationValues) {
  // Covers the enumeration values that kPage doesn't use. "partial" and "complete" exist for both
  // the text layer and OCR, so the two pages swap them between the fields to catch a mix-up. A
  // glyph with start and end both 0 on a page with empty text also reads without error.
  auto r = parse_pdf_observations(
      R"([[1,1,1,"",[[0,0,[0,0,0,0],"ocr"]],false,"partial","complete",0],[2,1,1,"",[],false,"absent","partial",0]])");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)[0].glyphs[0].source, PdfGlyphSource::Ocr);
  EXPECT_EQ((*r)[0].text_layer, PdfTextLayerStatus::Partial);
  EXPECT_EQ((*r)[0].ocr, PdfOcrStatus::Complete);
  EXPECT_EQ((*r)[1].text_layer, PdfTextLayerStatus::Absent);
  EXPECT_EQ((*r)[1].ocr, PdfOcrStatus::Partial);
}

// One input and the exact message it must give, or "ok". The name becomes part of the test's name,
// so it must be unique in the suite and use only letters, digits and underscores.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

class PdfObservationErrorTest : public testing::TestWithParam<Case> {};

TEST_P(PdfObservationErrorTest, Message) {
  EXPECT_EQ(observations_message(GetParam().text), GetParam().expected);
}

// Swaps the first occurrence of a fragment of kPage and wraps the page in an array, so a case
// differs from valid input in one place. The fragment must occur in kPage: otherwise find returns
// npos and replace throws std::out_of_range.
std::string page_with(std::string_view from, std::string_view to) {
  std::string page = kPage;
  auto at = page.find(from);
  page.replace(at, from.size(), to);
  return "[" + page + "]";
}

// Several cases pin which error wins. With text and imageCount both absent, the first in field
// order is named. A repeated start is reported before its wrong-typed value "x" is looked at, and
// null glyphs fail before the unknown key "x" behind them. A positional page that is too short
// gives a length error, but a tenth element gives "trailing characters", since reading stops after
// nine. For the u32 range, 4294967295 passes and 4294967296 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, PdfObservationErrorTest,
    testing::Values(
        Case{"not_array", "{}", "invalid type: map, expected a sequence"},
        Case{"page_of_eight", R"([[0,1,1,"",[],true,"absent","not-run"]])",
             "invalid length 8, expected struct PdfPageObservation with 9 elements"},
        Case{"page_of_ten", R"([[0,1,1,"",[],true,"absent","not-run",0,0]])", "trailing characters"},
        Case{"page_number", "[5]", "invalid type: integer `5`, expected struct PdfPageObservation"},
        Case{"page_index_fraction", page_with(R"("pageIndex":0)", R"("pageIndex":1.0)"),
             "invalid type: floating point `1.0`, expected u32"},
        Case{"page_index_negative", page_with(R"("pageIndex":0)", R"("pageIndex":-1)"),
             "invalid value: integer `-1`, expected u32"},
        Case{"page_index_too_large", page_with(R"("pageIndex":0)", R"("pageIndex":4294967296)"),
             "invalid value: integer `4294967296`, expected u32"},
        Case{"page_index_max", page_with(R"("pageIndex":0)", R"("pageIndex":4294967295)"), "ok"},
        Case{"width_out_of_range", page_with(R"("widthPoints":612)", R"("widthPoints":1e999)"), "number out of range"},
        Case{"width_string", page_with(R"("widthPoints":612)", R"("widthPoints":"612")"),
             "invalid type: string \"612\", expected f64"},
        Case{"text_layer_case", page_with(R"("textLayer":"complete")", R"("textLayer":"Complete")"),
             "unknown variant `Complete`, expected one of `absent`, `partial`, `complete`"},
        Case{"source_capitals", page_with(R"("source":"embedded-text")", R"("source":"OCR")"),
             "unknown variant `OCR`, expected `embedded-text` or `ocr`"},
        Case{"ocr_unknown", page_with(R"("ocr":"not-run")", R"("ocr":"none")"),
             "unknown variant `none`, expected one of `not-run`, `partial`, `complete`"},
        Case{"snake_case_key", page_with(R"("pageIndex":0)", R"("page_index":0)"),
             "unknown field `page_index`, expected one of `pageIndex`, `widthPoints`, `heightPoints`, `text`, "
             "`glyphs`, `rendered`, `textLayer`, `ocr`, `imageCount`"},
        Case{"missing_text_and_count", R"([{"pageIndex":0,"widthPoints":1,"heightPoints":1,"glyphs":[],"rendered":true,"textLayer":"absent","ocr":"not-run"}])",
             "missing field `text`"},
        Case{"missing_count", page_with(R"(,"imageCount":2)", ""), "missing field `imageCount`"},
        Case{"text_null", page_with(R"("text":"Anna")", R"("text":null)"), "invalid type: null, expected a string"},
        Case{"rendered_number", page_with(R"("rendered":true)", R"("rendered":1)"),
             "invalid type: integer `1`, expected a boolean"},
        Case{"glyphs_null", page_with(R"("glyphs":[)", R"("glyphs":null,"x":[)"), "invalid type: null, expected a sequence"},
        Case{"glyph_start_twice", page_with(R"({"start":0,)", R"({"start":0,"start":"x",)"), "duplicate field `start`"},
        Case{"glyph_unknown_key", page_with(R"({"start":0,)", R"({"start":0,"size":1,)"),
             "unknown field `size`, expected one of `start`, `end`, `bounds`, `source`"},
        Case{"rect_short", page_with(R"({"left":10,"bottom":20,"right":30.5,"top":40})", "[1,2,3]"),
             "invalid length 3, expected struct PdfRect with 4 elements"},
        Case{"rect_unknown_key", page_with(R"("left":10)", R"("x":10)"),
             "unknown field `x`, expected one of `left`, `bottom`, `right`, `top`"},
        Case{"rect_string", page_with(R"({"left":10,"bottom":20,"right":30.5,"top":40})", R"("box")"),
             "invalid type: string \"box\", expected struct PdfRect"},
        Case{"trailing_value", std::string("[] []"), "trailing characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfObservations, ErrorsCarryThePosition) {
  // Column 27 is the closing quote of the second key: the second "pageIndex" fills columns 17 to
  // 27, counted from 1. The error is therefore placed at the end of the repeated key, before its
  // value.
  auto r = parse_pdf_observations(R"([{"pageIndex":0,"pageIndex":1}])");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "duplicate field `pageIndex` at line 1 column 27");
}

// ---- raster rewrite request ----------------------------------------------------

const std::string kSha(64, 'a');

// Builds a keyed request that is valid with the defaults. Arguments are pasted in as raw JSON,
// which lets a caller change the type as well as the value: "\"1\"" gives a string where a number
// belongs. kSha fills both digest fields and only has the shape of a digest.
std::string request(std::string_view version = "1", std::string_view fill = "[255,0,16]",
                    std::string_view detections = R"([{"start":0,"end":4}])") {
  return std::string(R"({"contractVersion":)") + std::string(version) + R"(,"sourceSha256":")" + kSha +
         R"(","provider":{"providerId":"p","rendererName":"r","rendererVersion":"1","ocrName":"o","ocrVersion":"2",)"
         R"("ocrLanguage":"en"},"fillRgb":)" + std::string(fill) + R"(,"pages":[{"observation":)" + kPage +
         R"(,"widthPixels":100,"heightPixels":200,"pixelSha256":")" + kSha + R"(","detections":)" +
         std::string(detections) + "}]}";
}

// Same convention as observations_message, applied to the raster reader: "ok" on success,
// otherwise the message without its position.
std::string raster_message(std::string_view text) {
  auto r = parse_pdf_raster_rewrite(text);
  if (r) return "ok";
  auto& m = r.error().message;
  return m.substr(0, m.rfind(" at line "));
}

TEST(PdfRasterRewrite, ObjectForm) {
  auto r = parse_pdf_raster_rewrite(request());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->contract_version, 1);
  EXPECT_EQ(r->source_sha256, kSha);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro
  // arguments at the commas inside the braces.
  EXPECT_EQ(r->provider, (PdfRasterProvider{"p", "r", "1", "o", "2", "en"}));
  EXPECT_EQ(r->fill_rgb, (PdfRgb{255, 0, 16}));
  ASSERT_EQ(r->pages.size(), 1u);
  EXPECT_EQ(r->pages[0].observation, expected_page());
  EXPECT_EQ(r->pages[0].width_pixels, 100u);
  EXPECT_EQ(r->pages[0].height_pixels, 200u);
  EXPECT_EQ(r->pages[0].pixel_sha256, kSha);
  EXPECT_EQ(r->pages[0].detections, (std::vector<PdfRasterDetection>{{0, 4}}));
}

TEST(PdfRasterRewrite, ArrayFormReadsTheSame) {
  auto object = parse_pdf_raster_rewrite(request());
  // Request, provider, page and detection are positional here, while the embedded observation
  // stays keyed, so this also shows that the two forms can be mixed at different levels of one
  // document.
  auto array = parse_pdf_raster_rewrite(std::string("[1,\"") + kSha + R"(",["p","r","1","o","2","en"],[255,0,16],[[)" +
                                        kPage + ",100,200,\"" + kSha + R"(",[[0,4]]]]])");
  ASSERT_TRUE(object);
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(*object, *array);
}

TEST(PdfRasterRewrite, ReadingErrors) {
  // Version 2 reads without error because the reader checks only that the number fits a u8;
  // refusing it is left to check_pdf_raster_binding.
  EXPECT_EQ(raster_message(request("2")), "ok");
  EXPECT_EQ(raster_message(request("256")), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(raster_message(request("-1")), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(raster_message(request("1.0")), "invalid type: floating point `1.0`, expected u8");
  EXPECT_EQ(raster_message(request("\"1\"")), "invalid type: string \"1\", expected u8");
  EXPECT_EQ(raster_message(request("1", "[0,0,0,0]")), "trailing characters");
  EXPECT_EQ(raster_message(request("1", "[0,0]")), "invalid length 2, expected an array of length 3");
  EXPECT_EQ(raster_message(request("1", "[]")), "invalid length 0, expected an array of length 3");
  EXPECT_EQ(raster_message(request("1", "[0,300,0]")), "invalid value: integer `300`, expected u8");
  EXPECT_EQ(raster_message(request("1", R"({"r":0})")), "invalid type: map, expected an array of length 3");
  EXPECT_EQ(raster_message(request("1", "null")), "invalid type: null, expected an array of length 3");
  EXPECT_EQ(raster_message(request("1", "[0,0,0]", "[]")), "ok");
  EXPECT_EQ(raster_message(request("1", "[0,0,0]", R"([{"start":0,"end":1,"label":"x"}])")),
            "unknown field `label`, expected `start` or `end`");
  EXPECT_EQ(raster_message(request("1", "[0,0,0]", R"([[0]])")),
            "invalid length 1, expected struct PdfRasterDetection with 2 elements");
  EXPECT_EQ(raster_message(request() + " {}"), "trailing characters");
  std::string renamed = request();
  // 15 is the length of "contractVersion", so the whole key name is replaced and its quotes stay.
  renamed.replace(renamed.find("contractVersion"), 15, "contract_version");
  EXPECT_EQ(raster_message(renamed),
            "unknown field `contract_version`, expected one of `contractVersion`, `sourceSha256`, `provider`, "
            "`fillRgb`, `pages`");
  EXPECT_EQ(raster_message(R"({"contractVersion":1})"), "missing field `sourceSha256`");
  EXPECT_EQ(raster_message("[1]"), "invalid length 1, expected struct PdfRasterRewrite with 5 elements");
  // The inner provider's length is reported although the outer array is also too short, because
  // the inner value is read first. The digest "a" gets past the reader, so its length and digits
  // aren't checked at this stage.
  EXPECT_EQ(raster_message(R"([1,"a",["p"]])"), "invalid length 1, expected struct PdfRasterProvider with 6 elements");
  EXPECT_EQ(raster_message(R"([1,"a",["p","r","1","o","2","en"],[0,0,0],[[]]])"),
            "invalid length 0, expected struct PdfRasterPage with 5 elements");
  EXPECT_EQ(raster_message(R"([1,"a",["p","r","1","o","2","en"],[0,0,0],7])"), "invalid type: integer `7`, expected a sequence");
  EXPECT_EQ(raster_message("null"), "invalid type: null, expected struct PdfRasterRewrite");
}

TEST(PdfRasterRewrite, BindingChecksVersionThenDigest) {
  const std::string document = "%PDF-1.7 ...";
  PdfRasterRewrite r;
  r.contract_version = 1;
  r.source_sha256 = sha256_hex(document);
  EXPECT_TRUE(check_pdf_raster_binding(r, document));

  auto upper = r;
  // The cast to unsigned char is required: std::toupper has undefined behaviour for negative
  // values other than EOF, and plain char may be signed. The digest comparison is case-sensitive,
  // so the same digest in capitals must fail.
  for (auto& c : upper.source_sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(check_pdf_raster_binding(upper, document).error(), PdfRasterBindingError::SourceDigest);
  EXPECT_EQ(pdf_raster_binding_message(PdfRasterBindingError::SourceDigest), "PDF raster source digest does not match");

  // Copied from the value with the capitalised digest, so both checks would fail. Getting
  // ContractVersion proves that the version is tested first.
  auto version_2 = upper;
  version_2.contract_version = 2;
  EXPECT_EQ(check_pdf_raster_binding(version_2, document).error(), PdfRasterBindingError::ContractVersion);
  EXPECT_EQ(pdf_raster_binding_message(PdfRasterBindingError::ContractVersion),
            "unsupported PDF raster contract version");
}

}  // namespace
}  // namespace vk::payloads
