// The WordprocessingML walk of one text part.
#include <gtest/gtest.h>

#include "vk/docx/part_xml.hpp"

namespace vk::docx {
namespace {

constexpr std::string_view kOpen =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>";
constexpr std::string_view kClose = "</w:body></w:document>";

std::string document(std::string_view body) { return std::string(kOpen) + std::string(body) + std::string(kClose); }

std::string path_text(const std::vector<std::uint64_t>& path) {
  std::string out;
  for (auto i : path) out += (out.empty() ? "" : ".") + std::to_string(i);
  return out;
}

// "text|start-end:source[contexts]@path ..." per block, blocks joined by " / ".
std::string describe(const DocxPartWalkResult& r) {
  std::string out;
  for (const auto& b : r.blocks) {
    if (!out.empty()) out += " / ";
    out += b.text + "|";
    for (const auto& s : b.segments) {
      out += std::to_string(s.start) + "-" + std::to_string(s.end) + ":" + std::string(docx_text_source_name(s.source));
      if (!s.contexts.empty()) {
        out += "[";
        for (const auto& c : s.contexts) {
          if (c.type == DocxInlineContext::Type::Revision) {
            out += std::string(docx_revision_kind_name(c.revision)) + ";";
          } else {
            out += "link " + c.relationship_id.value_or("null") + " " + c.anchor.value_or("null") + ";";
          }
        }
        out += "]";
      }
      out += " ";
    }
  }
  return out;
}

const DocxPart kPart{DocxPartKind::MainDocument, "word/document.xml"};

std::expected<DocxPartWalkResult, DocxPackageError> walk(std::string_view xml,
                                                         const DocxWalkBudgets& budgets = DocxWalkBudgets{}) {
  return walk_docx_text_part(kPart, xml, budgets);
}

std::string walked(std::string_view body) {
  auto r = walk(document(body));
  if (!r) return "ERROR " + r.error().message;
  return describe(*r);
}

TEST(Walk, BlocksAndSegments) {
  struct Case {
    std::string_view body;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},
      {"<w:p/>", "|"},
      {"<w:p><w:r><w:t>Hello</w:t><w:t xml:space='preserve'> World</w:t></w:r></w:p>",
       "Hello World|0-5:text 5-11:text "},
      {"<w:p><w:r><w:tab/><w:br/></w:r></w:p>", "\t\n|0-1:tab 1-2:break "},
      {"<w:p><w:r><w:t>\xF0\x9D\x84\x9E" "a</w:t></w:r></w:p>", "\xF0\x9D\x84\x9E" "a|0-3:text "},
      {"<w:p><w:t>direct</w:t></w:p>", "direct|0-6:text "},
      {"<w:p><w:pPr><w:tabs><w:tab w:val='left'/></w:tabs></w:pPr><w:r><w:cr/></w:r></w:p>", "\n|0-1:break "},
      {"<w:p><w:r><w:t>a&amp;b&#x1D11E;<!-- c -->d</w:t></w:r></w:p>", "a&b\xF0\x9D\x84\x9E" "d|0-6:text "},
      {"<w:p><w:r><w:t>a\r\nb\rc</w:t></w:r></w:p>", "a\nb\nc|0-5:text "},
      {"<w:p><w:r><w:t><![CDATA[<x>]]></w:t></w:r></w:p>", "<x>|0-3:text "},
      {"<w:p><w:r><w:t></w:t></w:r></w:p>", "|"},
      {"<w:t></w:t><w:p/>", "|"},
      {"<w:p><w:ins><w:hyperlink r:id='rId5' w:anchor='top'><w:r><w:t>x</w:t></w:r></w:hyperlink></w:ins></w:p>",
       "x|0-1:text[insertion;link rId5 top;] "},
      {"<w:p><w:hyperlink><w:r><w:tab/></w:r></w:hyperlink></w:p>", "\t|0-1:tab[link null null;] "},
      {"<w:p><w:hyperlink r:id='' anchor='a'><w:r><w:t>y</w:t></w:r></w:hyperlink></w:p>",
       "y|0-1:text[link  null;] "},
      {"<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:moveTo><w:r><w:t>m</w:t></w:r></w:moveTo></w:p>",
       "gonem|0-4:text[deletion;] 4-5:text[move-to;] "},
      {"<w:p><w:r><w:t>outer</w:t><w:pict><v:shape><v:textbox><w:txbxContent><w:p><w:r><w:t>inner</w:t></w:r></w:p>"
       "</w:txbxContent></v:textbox></v:shape></w:pict><w:t>!</w:t></w:r></w:p>",
       "outer!|0-5:text 5-6:text  / inner|0-5:text "},
  };
  for (const auto& c : cases) EXPECT_EQ(walked(c.body), c.expected) << c.body;
}

TEST(Walk, LocationsAndPaths) {
  auto r = walk(document(
      "<w:p/><w:tbl><w:tblPr/><w:tr><w:tc><w:p><w:r><w:t>A</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      "<w:p><w:r><w:drawing><wps:txbx><w:txbxContent><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
      "</w:txbxContent></wps:txbx></w:drawing></w:r></w:p>"));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->blocks.size(), 4u);
  const auto& plain = r->blocks[0].location;
  EXPECT_EQ(plain.kind, DocxBlockKind::Paragraph);
  EXPECT_EQ(path_text(plain.xml_path), "0.0.0");
  EXPECT_EQ(plain.part, kPart);
  const auto& cell = r->blocks[1].location;
  EXPECT_EQ(cell.kind, DocxBlockKind::TableCellParagraph);
  EXPECT_EQ(cell.block_index, 1u);
  EXPECT_EQ(path_text(cell.table_path), "0.0.1");
  EXPECT_EQ(path_text(cell.row_path), "0.0.1.1");
  EXPECT_EQ(path_text(cell.cell_path), "0.0.1.1.0");
  EXPECT_EQ(path_text(cell.xml_path), "0.0.1.1.0.0");
  EXPECT_EQ(path_text(r->blocks[1].segments[0].xml_path), "0.0.1.1.0.0.0.0");
  // A paragraph in a table cell in a text box is a text-box paragraph, and
  // it is emitted after the paragraph that holds it.
  EXPECT_EQ(r->blocks[2].location.block_index, 2u);
  EXPECT_EQ(r->blocks[3].location.kind, DocxBlockKind::TextBoxParagraph);
  EXPECT_EQ(path_text(r->blocks[3].location.text_box_path), "0.0.2.0.0.0.0");
  EXPECT_TRUE(r->blocks[3].location.table_path.empty());
}

TEST(Walk, AlternateContent) {
  // A choice that requires an unknown prefix gives way to the fallback; the
  // sym inside the skipped choice is still counted, and paths count skipped
  // elements.
  std::string body =
      "<w:p><w:r><mc:AlternateContent xmlns:wp14='urn:x'>"
      "<mc:Choice Requires='wp14'><w:sym/><w:t>choice</w:t></mc:Choice>"
      "<mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>";
  auto r = walk(document(body));
  ASSERT_TRUE(r);
  EXPECT_EQ(describe(*r), "fallback|0-8:text ");
  EXPECT_EQ(path_text(r->blocks[0].segments[0].xml_path), "0.0.0.0.0.1.0");
  EXPECT_EQ(r->symbol_count, 1u);
  EXPECT_EQ(r->alternate_content_count, 1u);

  EXPECT_EQ(walked("<w:p><w:r><mc:AlternateContent><mc:Choice Requires='w r'><w:t>choice</w:t></mc:Choice>"
                   "<mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>"),
            "choice|0-6:text ");
  EXPECT_EQ(walked("<w:p><w:r><mc:AlternateContent><mc:Fallback><w:t>fallback</w:t></mc:Fallback>"
                   "<mc:Choice Requires='w'><w:t>choice</w:t></mc:Choice></mc:AlternateContent></w:r></w:p>"),
            "fallback|0-8:text ");
  EXPECT_EQ(walked("<w:p><w:r><mc:AlternateContent><mc:Choice><w:t>no requires</w:t></mc:Choice>"
                   "<mc:Choice Requires=' '><w:t>blank</w:t></mc:Choice></mc:AlternateContent></w:r></w:p>"),
            "|");
  // A paragraph inside a skipped branch gets no block.
  EXPECT_EQ(walked("<mc:AlternateContent><mc:Choice Requires='v'><w:p/></mc:Choice></mc:AlternateContent><w:p/>"),
            "|");
  EXPECT_EQ(walked("<w:p><mc:AlternateContent><mc:Choice Requires='w&bogus;'/></mc:AlternateContent></w:p>"),
            "ERROR DOCX part is not valid XML: word/document.xml");
}

TEST(Walk, Counters) {
  auto r = walk(document(
      "<w:p><w:fldSimple w:instr='PAGE'><w:r><w:t>1</w:t></w:r></w:fldSimple><w:r><w:instrText>X</w:instrText>"
      "<w:sym w:char='F0'/></w:r><w:hyperlink><w:ins><w:r><w:t>h</w:t></w:r></w:ins></w:hyperlink></w:p>"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->field_instruction_count, 2u);
  EXPECT_EQ(r->symbol_count, 1u);
  EXPECT_EQ(r->hyperlink_text_segment_count, 1u);
  EXPECT_EQ(r->revision_text_segment_count, 1u);
  EXPECT_EQ(r->segment_count, 2u);
  EXPECT_EQ(r->scan_operation_count, 2u);
  EXPECT_EQ(r->block_count, 1u);
  EXPECT_EQ(describe(*r), "1h|0-1:text 1-2:text[link null null;insertion;] ");
}

TEST(Walk, StrictNamespaceAndPrefixesAreResolved) {
  std::string xml =
      "<d:document xmlns:d='http://purl.oclc.org/ooxml/wordprocessingml/main'><d:body><d:p><d:r><d:t>s</d:t>"
      "</d:r></d:p><p xmlns='http://schemas.openxmlformats.org/wordprocessingml/2006/main'><t>x</t></p>"
      "<w:p xmlns:w='urn:other'><w:t>ignored</w:t></w:p></d:body></d:document>";
  auto r = walk(xml);
  ASSERT_TRUE(r);
  EXPECT_EQ(describe(*r), "s|0-1:text  / x|0-1:text ");
}

TEST(Walk, Failures) {
  struct Case {
    std::string xml;
    std::string_view message;
  };
  std::string deep_ok, deep_bad;
  for (int i = 0; i < 254; ++i) deep_ok += "<w:x>";
  for (int i = 0; i < 254; ++i) deep_ok += "</w:x>";
  for (int i = 0; i < 255; ++i) deep_bad += "<w:x>";
  for (int i = 0; i < 255; ++i) deep_bad += "</w:x>";
  const Case cases[] = {
      {"\xFF", "DOCX XML part is not valid UTF-8: word/document.xml"},
      {"", "DOCX part is not valid XML: word/document.xml"},
      {"<a/><b/>", "DOCX part is not valid XML: word/document.xml"},
      {"<a>", "DOCX part is not valid XML: word/document.xml"},
      {"</a>", "DOCX part is not valid XML: word/document.xml"},
      {"<a>&nbsp;</a>", "DOCX part is not valid XML: word/document.xml"},
      {"<a>&#0;</a>", "DOCX part is not valid XML: word/document.xml"},
      {"<!DOCTYPE a><a/>", "DOCX XML must not contain a document type declaration"},
      {document("<w:r><w:t>loose</w:t></w:r>"), "DOCX text is outside a paragraph"},
      {document("<w:p><w:hyperlink r:id='&x;'/></w:p>"), "DOCX part is not valid XML: word/document.xml"},
      {document(deep_bad), "DOCX XML must not exceed 256 nested elements"},
  };
  for (const auto& c : cases) {
    auto r = walk(c.xml);
    ASSERT_FALSE(r) << c.xml;
    EXPECT_EQ(r.error().message, c.message) << c.xml;
  }
  EXPECT_TRUE(walk(document(deep_ok)));
  EXPECT_TRUE(walk("<!-- <!DOCTYPE x> --><a/>"));
  EXPECT_EQ(walk(document("<w:r><w:t>loose</w:t></w:r>")).error().kind, DocxPackageErrorKind::InvalidPackage);
  EXPECT_EQ(walk(document(deep_bad)).error().kind, DocxPackageErrorKind::UncompressedLimitExceeded);
}

TEST(Walk, BudgetsAdmitTheirLimitExactly) {
  std::string xml = document("<w:p><w:r><w:t>a</w:t><w:tab/></w:r></w:p><w:p><w:hyperlink><w:r><w:t>b</w:t></w:r></w:hyperlink></w:p>");
  auto full = walk(xml);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->block_count, 2u);
  EXPECT_EQ(full->segment_count, 3u);
  EXPECT_EQ(full->scan_operation_count, 1u);

  auto with = [&](auto set) {
    DocxWalkBudgets b;
    set(b);
    auto r = walk(xml, b);
    return r ? std::string("ok") : r.error().message;
  };
  EXPECT_EQ(with([](auto& b) { b.blocks_left = 2; }), "ok");
  EXPECT_EQ(with([](auto& b) { b.blocks_left = 1; }), "DOCX archives must not contain more than 100000 text blocks");
  EXPECT_EQ(with([](auto& b) { b.segments_left = 3; }), "ok");
  EXPECT_EQ(with([](auto& b) { b.segments_left = 2; }), "DOCX archives must not contain more than 1000000 text segments");
  EXPECT_EQ(with([&](auto& b) { b.events_left = full->event_count; }), "ok");
  EXPECT_EQ(with([&](auto& b) { b.events_left = full->event_count - 1; }),
            "DOCX archives must not require more than 10000000 XML events");
  EXPECT_EQ(with([](auto& b) { b.scan_operations_left = 1; }), "ok");
  EXPECT_EQ(with([](auto& b) { b.scan_operations_left = 0; }),
            "DOCX archives must not require more than 20000000 aggregate inline-context scan operations");
}

TEST(Walk, CopiedHyperlinkTextIsBounded) {
  // One long anchor over many tabs: each segment copies the anchor, so the
  // copies are counted and refused past 128 MiB instead of multiplying the
  // part into gigabytes.
  std::string anchor(1 << 20, 'a');
  std::string tabs;
  for (int i = 0; i < 129; ++i) tabs += "<w:tab/>";
  std::string xml = document("<w:p><w:hyperlink w:anchor='" + anchor + "'><w:r>" + tabs + "</w:r></w:hyperlink></w:p>");
  auto r = walk(xml);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "DOCX archives must not require more than 134217728 bytes of copied inline-context text");
  EXPECT_EQ(r.error().kind, DocxPackageErrorKind::UncompressedLimitExceeded);
  tabs.resize(tabs.size() - 8);  // 128 copies of 1 MiB: exactly at the limit
  r = walk(document("<w:p><w:hyperlink w:anchor='" + anchor + "'><w:r>" + tabs + "</w:r></w:hyperlink></w:p>"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->context_text_bytes, 128u << 20);
}

TEST(Walk, EventsCountEveryTokenButTheEnd) {
  // start, text, reference, text, end, empty, comment, processing instruction
  auto r = walk("<a>x&amp;y</a>");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->event_count, 5u);
  r = walk("<?xml version='1.0'?><a><b/><!--c--><?p?></a>");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->event_count, 6u);
}

// The passed-over branches of live mc:AlternateContent elements, walked for
// the rewrite: their paragraphs in start-tag order, their text where a
// paragraph of the branch holds it, and the extraction left as it was.
TEST(Walk, PassedOverBranches) {
  struct Case {
    std::string_view body;
    std::string_view expected;  // "ac-path#branch[opaque]: text|text ; ..."
  };
  const Case cases[] = {
      // A text box: the wps choice is passed over, the fallback extracted.
      {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:txbxContent><w:p><w:r><w:t>a</w:t>"
       "<w:br/><w:t>b</w:t></w:r></w:p><w:p/></w:txbxContent></mc:Choice><mc:Fallback><w:txbxContent><w:p>"
       "<w:r><w:t>a</w:t></w:r></w:p></w:txbxContent></mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "0.0.0.0.0#0: a\nb|"},
      // Text straight in the branch, outside its paragraphs, makes it opaque.
      {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>x</w:t></mc:Choice>"
       "<mc:Fallback><w:t>y</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "0.0.0.0.0#0 opaque: "},
      // A nested mc:AlternateContent makes it opaque too; only the outer one is live.
      {"<mc:AlternateContent><mc:Choice Requires=\"wps\"><mc:AlternateContent><mc:Choice Requires=\"wps\"/>"
       "<mc:Fallback><w:p/></mc:Fallback></mc:AlternateContent></mc:Choice><mc:Fallback/></mc:AlternateContent>",
       "0.0.0#0 opaque: "},
      // A supported choice is extracted; the fallback after it is the copy.
      {"<mc:AlternateContent><mc:Choice Requires=\"w\"><w:p><w:r><w:t>c</w:t></w:r></w:p></mc:Choice>"
       "<mc:Fallback><w:p><w:r><w:t>f</w:t></w:r></w:p></mc:Fallback></mc:AlternateContent>",
       "0.0.0#1: f"},
      // A text box inside a branch's paragraph comes after it, in start-tag order.
      {"<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:p><w:r><w:t>o</w:t></w:r><w:r><w:txbxContent>"
       "<w:p><w:r><w:t>i</w:t></w:r></w:p></w:txbxContent></w:r></w:p></mc:Choice><mc:Fallback/>"
       "</mc:AlternateContent>",
       "0.0.0#0: o|i"},
  };
  for (const auto& c : cases) {
    std::string xml = document(c.body);
    auto plain = walk(xml);
    DocxWalkBudgets budgets;
    budgets.collect_alternate_branches = true;
    auto both = walk(xml, budgets);
    ASSERT_TRUE(plain && both) << c.body;
    EXPECT_EQ(both->blocks, plain->blocks) << c.body;
    EXPECT_EQ(both->alternate_content_count, plain->alternate_content_count) << c.body;
    EXPECT_TRUE(plain->alternate_branches.empty());
    std::string out;
    for (const auto& b : both->alternate_branches) {
      if (!out.empty()) out += " ; ";
      out += path_text(b.alternate_content_path) + "#" + std::to_string(b.branch) + (b.opaque ? " opaque" : "") + ": ";
      for (std::size_t i = 0; i < b.blocks.size(); ++i) out += (i ? "|" : "") + b.blocks[i].text;
    }
    EXPECT_EQ(out, c.expected) << c.body;
  }
}

TEST(Walk, PassedOverBranchesHaveBudgetsOfTheirOwn) {
  std::string xml = document(
      "<w:p/><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:p/><w:p/></mc:Choice><mc:Fallback/>"
      "</mc:AlternateContent>");
  DocxWalkBudgets budgets;
  budgets.blocks_left = 1;
  budgets.collect_alternate_branches = true;
  budgets.alternate_blocks_left = 2;
  ASSERT_TRUE(walk(xml, budgets));
  budgets.alternate_blocks_left = 1;
  auto r = walk(xml, budgets);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "DOCX archives must not contain more than 100000 text blocks");
}

}  // namespace
}  // namespace vk::docx
