// Package reading, the relationship audit, the coverage list and the JSON.
#include <gtest/gtest.h>

#include <functional>

#include "vk/docx/package.hpp"
#include "package_builder.hpp"

namespace vk::docx {
namespace {

using namespace testing;

// Zips the entries, reads the package back and reduces the result to one string. Success becomes
// "ok", so a table of cases can hold sound and broken packages side by side and compare both with
// the same line.
std::string error_of(const std::vector<TestEntry>& entries) {
  auto r = read_docx_package(build_zip(entries));
  return r ? std::string("ok") : r.error().message;
}

// Compares the whole output, so key order, spacing and zero counters are fixed too. Each xmlPath
// lists child positions from the root: three zeros lead through document and body to the
// paragraph, five go on through the run to its text element. "Hi" gives a segment from 0 to 2.
TEST(Package, MinimalPackageJson) {
  auto json = extract_docx_text_json(build_zip(minimal()));
  ASSERT_TRUE(json) << json.error().message;
  EXPECT_EQ(*json,
            R"({"contractVersion":1,"blocks":[{"text":"Hi","location":{"type":"paragraph","part":{"type":"main-document",)"
            R"("path":"word/document.xml"},"blockIndex":0,"xmlPath":[0,0,0]},"segments":[{"start":0,"end":2,)"
            R"("source":"text","contexts":[],"xmlPath":[0,0,0,0,0]}]}],"coverage":{"parts":[{"status":"extracted",)"
            R"("part":{"type":"main-document","path":"word/document.xml"},"blockCount":1}],)"
            R"("hyperlinkTextSegmentCount":0,"revisionTextSegmentCount":0,"unsupportedAlternateContentCount":0,)"
            R"("unsupportedSymbolCount":0,"unsupportedFieldInstructionCount":0}})");
}

// One run inside a hyperlink inside an insertion. Its contexts are listed from the outside in, and
// the single segment counts once in each of the two counters. The missing anchor is written as
// null, and the quote in the text must come out escaped. No relationship rId9 exists in the
// package, and the extraction still succeeds.
TEST(Package, ContextJsonAndCounters) {
  auto entries = minimal(
      "<w:body><w:p><w:ins><w:hyperlink xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships\" r:id=\"rId9\"><w:r><w:t>a\"b</w:t></w:r></w:hyperlink></w:ins></w:p></w:body>");
  auto json = extract_docx_text_json(build_zip(entries));
  ASSERT_TRUE(json);
  EXPECT_NE(json->find(R"("text":"a\"b")"), std::string::npos);
  EXPECT_NE(json->find(R"("contexts":[{"type":"revision","revision":"insertion"},{"type":"hyperlink","relationshipId":"rId9","anchor":null}])"),
            std::string::npos);
  EXPECT_NE(json->find(R"("hyperlinkTextSegmentCount":1,"revisionTextSegmentCount":1)"), std::string::npos);
}

// The header is listed first in the content types but stands last in the archive, so the result
// shows that the Override order decides. The header gives two blocks, "H" and an empty paragraph,
// and the main document one.
TEST(Package, TextPartsAreWalkedInOverrideOrder) {
  std::vector<TestEntry> entries = minimal();
  entries[0].data = content_types({{"/word/header1.xml", kHeaderType}, {"/word/document.xml", kMainType}});
  entries.push_back(entry("word/header1.xml", wml("hdr", "<w:p><w:r><w:t>H</w:t></w:r></w:p><w:p/>")));
  auto r = read_docx_package(build_zip(entries));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->blocks.size(), 3u);
  EXPECT_EQ(r->blocks[0].text, "H");
  EXPECT_EQ(r->blocks[0].location.part.kind, DocxPartKind::Header);
  // Block indexes start again at 0 in each part: the header has 0 and 1, then the main document 0.
  EXPECT_EQ(r->blocks[1].location.block_index, 1u);
  EXPECT_EQ(r->blocks[2].location.block_index, 0u);
  ASSERT_EQ(r->coverage.parts.size(), 2u);
  EXPECT_EQ(r->coverage.parts[0], DocxPartCoverage::extracted({DocxPartKind::Header, "word/header1.xml"}, 2));
  EXPECT_EQ(r->coverage.parts[1], DocxPartCoverage::extracted({DocxPartKind::MainDocument, "word/document.xml"}, 1));
}

TEST(Package, StructureErrors) {
  struct Case {
    const char* what;
    std::function<void(std::vector<TestEntry>&)> change;
    std::string_view message;
  };
  // Makes a change that replaces the data of entry i. Both values are captured by copy, because
  // the returned function runs after the parameters of set are gone.
  auto set = [](std::size_t i, std::string data) {
    return [i, data](std::vector<TestEntry>& e) { e[i].data = data; };
  };
  const std::string rels_ct = "[Content_Types].xml";
  // Exact messages are compared, so a case also shows which check comes first. "same name twice"
  // differs just by a leading slash, so that slash is dropped before names are compared.
  // "disagree" shows that the relationship target and the declared part must match in case. "no
  // namespace" gives no main document, because an Override outside the package namespace does not
  // count. The lower-case "external" does not make the main relationship external, so that case
  // gets as far as the unsafe target.
  const Case cases[] = {
      {"sound", [](auto&) {}, "ok"},
      {"no content types", [](auto& e) { e.erase(e.begin()); }, "DOCX archive is missing [Content_Types].xml"},
      {"no package rels", [](auto& e) { e.erase(e.begin() + 1); }, "DOCX archive is missing _rels/.rels"},
      {"override without type",
       set(0, "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
              "PartName=\"/a\"/></Types>"),
       "DOCX content-type override is incomplete"},
      {"double slash", set(0, content_types({{"//word/document.xml", kMainType}})),
       "DOCX content-type overrides must have unique safe paths"},
      {"same name twice",
       set(0, content_types({{"/word/document.xml", kMainType}, {"word/document.xml", kHeaderType}})),
       "DOCX content-type overrides must have unique safe paths"},
      {"no namespace",
       set(0, "<Types><Override PartName=\"/word/document.xml\" ContentType=\"" + std::string(kMainType) +
                  "\"/></Types>"),
       "DOCX archive must contain exactly one main document"},
      {"macro main",
       set(0, content_types({{"/word/document.xml",
                              "application/vnd.ms-word.document.macroEnabled.main+xml"}})),
       "DOCX archive must contain exactly one main document"},
      {"two mains",
       set(0, content_types({{"/word/document.xml", kMainType}, {"/word/other.xml", kMainType}})),
       "DOCX archive must contain exactly one main document"},
      {"external", set(1, relationships(main_relationship("word/document.xml", " TargetMode=\"External\""))),
       "DOCX main-document relationship must be internal"},
      {"external lower case is internal, then the target is tested",
       set(1, relationships(main_relationship("../word/document.xml", " TargetMode=\"external\""))),
       "DOCX main-document relationship has an unsafe target"},
      {"colon", set(1, relationships(main_relationship("c:word/document.xml"))),
       "DOCX main-document relationship has an unsafe target"},
      {"no relationship", set(1, relationships("")),
       "DOCX archive must contain exactly one main-document relationship"},
      {"two relationships",
       set(1, relationships(main_relationship("word/document.xml") + main_relationship("word/document.xml"))),
       "DOCX archive must contain exactly one main-document relationship"},
      {"leading slash agrees", set(1, relationships(main_relationship("/word/document.xml"))), "ok"},
      {"disagree", set(1, relationships(main_relationship("word/Document.xml"))),
       "DOCX main-document relationship and content type do not agree"},
      {"missing declared part",
       set(0, content_types({{"/word/document.xml", kMainType}, {"/word/header9.xml", kHeaderType}})),
       "DOCX archive is missing declared part: word/header9.xml"},
      {"doctype in content types", set(0, "<!DOCTYPE Types><Types/>"),
       "DOCX XML must not contain a document type declaration"},
      {"broken rels", set(1, "<Relationships>"), "DOCX part is not valid XML: _rels/.rels"},
      {"text outside a paragraph", set(2, wml("document", "<w:body><w:t>x</w:t></w:body>")),
       "DOCX text is outside a paragraph"},
      {"main document not UTF-8", set(2, "<a>\xC3</a>"), "DOCX XML part is not valid UTF-8: word/document.xml"},
  };
  // Each case starts from a fresh minimal package, so changes do not add up; the label is printed
  // when a comparison fails.
  for (const auto& c : cases) {
    auto entries = minimal();
    c.change(entries);
    EXPECT_EQ(error_of(entries), c.message) << c.what;
  }
}

// A part without paragraphs must still be listed as covered, with a count of 0, so that a reader
// of the coverage can tell an empty part from one that was left out.
TEST(Package, EmptyTextPartStillHasItsCoverageEntry) {
  auto r = read_docx_package(build_zip(minimal("<w:body/>")));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->blocks.empty());
  ASSERT_EQ(r->coverage.parts.size(), 1u);
  EXPECT_EQ(r->coverage.parts[0].block_count, 0u);
}

// The limit is on the sum over the parts: 50000 paragraphs in the main document and 50000 in the
// header make exactly 100000, which is still allowed.
TEST(Package, BlockBudgetHoldsForTheWholeDocument) {
  std::string half;
  for (int i = 0; i < 50000; ++i) half += "<w:p/>";
  auto entries = minimal("<w:body>" + half + "</w:body>");
  entries[0].data = content_types({{"/word/document.xml", kMainType}, {"/word/header1.xml", kHeaderType}});
  entries.push_back(entry("word/header1.xml", wml("hdr", half)));
  auto r = read_docx_package(build_zip(entries));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->blocks.size(), 100000u);
  // The header was added last, so back() is its entry. One more paragraph makes 100001 in total,
  // though each part alone stays far below the limit.
  entries.back().data = wml("hdr", half + "<w:p/>");
  EXPECT_EQ(error_of(entries), "DOCX archives must not contain more than 100000 text blocks");
}

// Twelve relationships give eight rows. r5 names a part that exists, r8 does so after %64 is
// decoded to d, and r9 does so when case is ignored; r10 has no target, so nothing is reported. r2
// shows that spaces around the target and the case of its scheme do not matter. r3 and r4 count as
// external without a TargetMode, and r11 does with an empty target. r7 climbs above the package
// root, so it does not resolve.
TEST(Coverage, RelationshipAudit) {
  auto entries = minimal();
  entries.push_back(entry(
      "word/_rels/document.xml.rels",
      relationships("<Relationship Id=\"r1\" Target=\"mailto:a@b.c\" TargetMode=\"External\"/>"
                    "<Relationship Id=\"r2\" Target=\"  TEL:+1555 \" TargetMode=\" external \"/>"
                    "<Relationship Id=\"r3\" Target=\"https://example.com/\"/>"
                    "<Relationship Id=\"r4\" Target=\"//host/share\"/>"
                    "<Relationship Id=\"r5\" Target=\"../media/image1.png\"/>"
                    "<Relationship Id=\"r6\" Target=\"media/missing.png\"/>"
                    "<Relationship Id=\"r7\" Target=\"../../../up.xml\"/>"
                    "<Relationship Id=\"r8\" Target=\"%64ocument.xml\"/>"
                    "<Relationship Id=\"r9\" Target=\"/Word/Document.xml\"/>"
                    "<Relationship Target=\"nothing.xml\"/>"
                    "<Relationship Id=\"r10\"/>"
                    "<Relationship Id=\"r11\" Target=\"\" TargetMode=\"External\"/>")));
  // Target of r5: from the word folder, one step up and into media.
  entries.push_back(entry("media/image1.png", "png"));
  auto r = read_docx_package(build_zip(entries));
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::string> reasons;
  for (const auto& p : r->coverage.parts) {
    // The coverage also holds rows for other parts, such as the extracted main document; the
    // audit's rows carry the path of the relationships part itself.
    if (p.status != DocxPartCoverage::Status::Unsupported || p.path != "word/_rels/document.xml.rels") continue;
    EXPECT_EQ(p.content_type, kRelationshipsContentType);
    reasons.push_back(p.reason);
  }
  const std::string pii = "target uses a PII-bearing external scheme (mailto/tel) that anonymization does not redact";
  const std::string external = "target is external and is not examined or redacted by anonymization";
  const std::string unresolved = "target does not resolve to a package part and is not examined or redacted by anonymization";
  // Rows follow the order of the elements. The relationship without an Id is still reported, just
  // without a quoted name.
  EXPECT_EQ(reasons, (std::vector<std::string>{
                         "Relationship \"r1\" " + pii, "Relationship \"r2\" " + pii, "Relationship \"r3\" " + external,
                         "Relationship \"r4\" " + external, "Relationship \"r6\" " + unresolved,
                         "Relationship \"r7\" " + unresolved, "Relationship " + unresolved,
                         "Relationship \"r11\" " + external}));
}

// Unsupported parts come in two groups. Declared parts come first, in Override order, and
// absent.xml is listed though the archive has no such entry. The remaining entries follow in
// archive order, with word/x.xml among them because its declared type is the relationships type.
// The folder entry, the relationships parts and the content types get no row.
TEST(Coverage, PartsNotExamined) {
  auto entries = minimal();
  entries[0].data = content_types({{"/word/document.xml", kMainType},
                                   {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
                                   {"/docProps/core.xml", kCorePropertiesContentType},
                                   {"/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
                                   {"/word/x.xml", kRelationshipsContentType},
                                   {"/absent.xml", "text/plain"}});
  entries.push_back(entry("word/styles.xml", "<x/>"));
  entries.push_back(entry("docProps/core.xml", "<x/>"));
  entries.push_back(entry("docProps/app.xml", "<x/>"));
  entries.push_back(entry("word/theme/theme1.xml", "<x/>"));
  entries.push_back(entry("customXml/item1.xml", "<x/>"));
  entries.push_back(entry("customXml/_rels/item1.xml.rels", relationships("")));
  entries.push_back(entry("word/media/", ""));
  entries.push_back(entry("word/media/a.PNG", "png"));
  entries.push_back(entry("notes.XML", "<x/>"));
  entries.push_back(entry("word/x.xml", "<x/>"));
  auto r = read_docx_package(build_zip(entries));
  ASSERT_TRUE(r) << r.error().message;
  std::vector<std::string> rows;
  for (const auto& p : r->coverage.parts) {
    if (p.status == DocxPartCoverage::Status::Unsupported) rows.push_back(p.path + " | " + p.content_type + " | " + p.reason);
  }
  // docProps/app.xml has no Override but is still recognised as metadata and given its own content
  // type. a.PNG has no declared type and falls back to application/octet-stream, while notes.XML
  // gets application/xml in spite of its upper-case extension.
  EXPECT_EQ(rows, (std::vector<std::string>{
      "word/styles.xml | application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml | WordprocessingML part type is not extracted",
      "docProps/core.xml | application/vnd.openxmlformats-package.core-properties+xml | Document metadata parts are not extracted or redacted",
      "word/theme/theme1.xml | application/vnd.openxmlformats-officedocument.theme+xml | Package part type is not extracted or redacted",
      "absent.xml | text/plain | Package part type is not extracted or redacted",
      "docProps/app.xml | application/vnd.openxmlformats-officedocument.extended-properties+xml | Document metadata parts are not extracted or redacted",
      "customXml/item1.xml | application/xml | Custom XML parts are not extracted or redacted",
      "word/media/a.PNG | application/octet-stream | Package part is not examined by anonymization",
      "notes.XML | application/xml | Package part is not examined by anonymization",
      "word/x.xml | application/vnd.openxmlformats-package.relationships+xml | Package part is not examined by anonymization",
  }));
}

// A second root element makes the part malformed XML. The whole read must fail then, rather than
// go on with a coverage list that lacks the part's relationships.
TEST(Coverage, BrokenRelationshipsPartFailsTheExtraction) {
  auto entries = minimal();
  entries.push_back(entry("word/_rels/document.xml.rels", relationships("") + "<second/>"));
  EXPECT_EQ(error_of(entries), "DOCX part is not valid XML: word/_rels/document.xml.rels");
}

TEST(Coverage, PathFunctions) {
  // The file must lie directly inside a _rels folder and end in .rels, in either case. A bare
  // .rels name is accepted in the top-level _rels folder but not in word/_rels.
  EXPECT_TRUE(is_relationships_part_name("_rels/.rels"));
  EXPECT_TRUE(is_relationships_part_name("word/_rels/document.xml.rels"));
  EXPECT_TRUE(is_relationships_part_name("_rels/a.RELS"));
  EXPECT_FALSE(is_relationships_part_name("word/_rels/.rels"));
  EXPECT_FALSE(is_relationships_part_name("word/_rels/a/b.rels"));
  EXPECT_FALSE(is_relationships_part_name("word/document.xml.rels"));

  // Empty and "." segments are dropped and ".." removes the segment before it, so c goes and a/b/d
  // is left. A path that climbs above the root, or has nothing left, gives no value. Case is kept.
  EXPECT_EQ(normalize_package_path("a/./b//c/../d"), "a/b/d");
  EXPECT_EQ(normalize_package_path("../a"), std::nullopt);
  EXPECT_EQ(normalize_package_path("./"), std::nullopt);
  EXPECT_EQ(normalize_package_path("A/B"), "A/B");

  // Targets are resolved from the folder that holds _rels, here word, so "../media/image1.png"
  // leads to media/image1.png. Percent escapes are decoded, %41 to A, and a result that is not
  // UTF-8 gives no value. The incomplete escape "a%2" stays as it is. Leading slashes mean the
  // package root.
  EXPECT_EQ(resolve_relationship_target("word/_rels/document.xml.rels", "../media/image1.png"), "media/image1.png");
  EXPECT_EQ(resolve_relationship_target("word/_rels/document.xml.rels", "%41.xml"), "word/A.xml");
  EXPECT_EQ(resolve_relationship_target("_rels/.rels", "///word/document.xml"), "word/document.xml");
  EXPECT_EQ(resolve_relationship_target("_rels/.rels", "%FF.xml"), std::nullopt);
  EXPECT_EQ(resolve_relationship_target("_rels/.rels", "a%2"), "a%2");
  // This name is not inside a _rels folder; the target is then resolved from the root.
  EXPECT_EQ(resolve_relationship_target("custom.rels", "x.xml"), "x.xml");

  // Content types must match exactly: the template variant of the main document gives no kind, and
  // neither does the main type with a space after it.
  EXPECT_EQ(docx_part_kind_from_content_type(kMainType), DocxPartKind::MainDocument);
  EXPECT_EQ(docx_part_kind_from_content_type(
                "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"),
            DocxPartKind::Footnotes);
  EXPECT_EQ(docx_part_kind_from_content_type(
                "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml"),
            std::nullopt);
  EXPECT_EQ(docx_part_kind_from_content_type(std::string(kMainType) + " "), std::nullopt);
}

// Turning a package error into a rewrite error keeps the message and maps the kind to the code of
// the same name; the display form is the code text, a colon and the message. The nesting limit is
// reported under the uncompressed-limit kind.
TEST(Errors, RewriteCodesFollowTheKinds) {
  EXPECT_EQ(docx_error_display(docx_rewrite_error_from_package_error(
                {"DOCX XML must not exceed 256 nested elements", DocxPackageErrorKind::UncompressedLimitExceeded})),
            "uncompressed-limit-exceeded: DOCX XML must not exceed 256 nested elements");
  EXPECT_EQ(docx_rewrite_error_from_package_error({"m", DocxPackageErrorKind::InvalidXml}).code,
            DocxErrorCode::InvalidXml);
  EXPECT_EQ(docx_rewrite_error_from_package_error({"m", DocxPackageErrorKind::UnsafeEntryPath}).code,
            DocxErrorCode::UnsafeEntryPath);
  EXPECT_EQ(docx_error_code_text(DocxErrorCode::UnsupportedReplacement), "unsupported-replacement");
}

}  // namespace
}  // namespace vk::docx
