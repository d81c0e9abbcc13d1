// The walk against a slow twin: random WordprocessingML trees are generated
// in memory, written as XML for the walk, and extracted a second time by a
// plain recursive descent over the generated tree. Both must agree on every
// block, location, segment, context and counter.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "vk/docx/part_xml.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {
namespace {

// One node of the generated tree, owned by its parent through children. An element uses name and
// attributes. A text node sets is_text and keeps two spellings of the same content: write() emits
// raw_text while the twin reads text, so the twin never has to decode references, CDATA or line
// ends.
struct Node {
  std::string name;            // qualified: "w:p", "mc:Choice", "v:shape"
  std::string attributes;      // written as is after the name
  std::string raw_text;        // text nodes: the XML as written
  std::string text;            // text nodes: the characters it stands for
  bool is_text = false;
  std::vector<std::unique_ptr<Node>> children;
};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::unique_ptr<Node> document() {
    auto root = element("w:document");
    auto body = element("w:body");
    blocks(*body, 0);
    root->children.push_back(std::move(body));
    return root;
  }

 private:
  // Takes the remainder directly because the standard distributions may give different values in
  // different libraries, while the mt19937_64 sequence is fixed; a failing seed can thus be
  // replayed elsewhere. n must be positive, and the result lies in 0 to n - 1.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  std::unique_ptr<Node> element(std::string name, std::string attributes = "") {
    auto n = std::make_unique<Node>();
    n->name = std::move(name);
    n->attributes = std::move(attributes);
    return n;
  }

  std::unique_ptr<Node> text_node() {
    auto n = std::make_unique<Node>();
    n->is_text = true;
    // Zero parts leaves a text node without characters. Its parent still has a child, so write()
    // gives it an open and a close tag, and the twin adds no segment for it.
    int parts = pick(4);
    for (int i = 0; i < parts; ++i) {
      // Each case must append the same characters in both spellings. Cases 3 and 4 are characters
      // of four UTF-8 bytes but two UTF-16 units, one written directly and one as a reference,
      // which tests the segment offsets.
      switch (pick(7)) {
        case 0: n->raw_text += "ab"; n->text += "ab"; break;
        case 1: n->raw_text += "&amp;"; n->text += "&"; break;
        case 2: n->raw_text += "\r\n"; n->text += "\n"; break;
        case 3: n->raw_text += "\xF0\x9F\x98\x80"; n->text += "\xF0\x9F\x98\x80"; break;
        case 4: n->raw_text += "&#x1D11E;"; n->text += "\xF0\x9D\x84\x9E"; break;
        case 5: n->raw_text += " \xC3\xA9 "; n->text += " \xC3\xA9 "; break;
        default: n->raw_text += "<![CDATA[<x>]]>"; n->text += "<x>"; break;
      }
    }
    return n;
  }

  void blocks(Node& parent, int depth) {
    int count = pick(4);
    for (int i = 0; i < count; ++i) {
      // Beyond depth 2 only paragraphs are made, which ends the recursion through tables, w:sdt
      // and block-level alternates.
      int kind = depth > 2 ? 0 : pick(6);
      if (kind <= 2) {
        parent.children.push_back(paragraph(depth));
      } else if (kind == 3) {
        auto tbl = element("w:tbl");
        // This leading child shifts the rows: the first w:tr has index 1 in its xml path, not 0.
        tbl->children.push_back(element("w:tblPr"));
        for (int r = pick(3); r-- > 0;) {
          auto tr = element("w:tr");
          for (int c = pick(3); c-- > 0;) {
            auto tc = element("w:tc");
            blocks(*tc, depth + 1);
            tr->children.push_back(std::move(tc));
          }
          tbl->children.push_back(std::move(tr));
        }
        parent.children.push_back(std::move(tbl));
      } else if (kind == 4) {
        parent.children.push_back(alternate(depth, true));
      } else {
        auto sdt = element("w:sdt");
        auto content = element("w:sdtContent");
        blocks(*content, depth + 1);
        sdt->children.push_back(std::move(content));
        parent.children.push_back(std::move(sdt));
      }
    }
  }

  // Makes one to three branches in random order, so a Fallback may come before a Choice, several
  // supported branches may compete, or none may be usable. With block_level a branch holds blocks
  // one level deeper, otherwise a single run at the same depth.
  std::unique_ptr<Node> alternate(int depth, bool block_level) {
    auto ac = element("mc:AlternateContent");
    for (int i = pick(3) + 1; i-- > 0;) {
      std::unique_ptr<Node> branch;
      switch (pick(4)) {
        case 0: branch = element("mc:Choice", "Requires=\"w\""); break;
        case 1: branch = element("mc:Choice", "Requires=\"v\""); break;
        case 2: branch = element("mc:Choice"); break;
        default: branch = element("mc:Fallback"); break;
      }
      // The symbol may land in a branch that is not chosen. The twin counts it there too, so
      // symbol_count shows whether the walk also looks into skipped branches.
      if (pick(3) == 0) branch->children.push_back(element("w:sym"));
      if (block_level) {
        blocks(*branch, depth + 1);
      } else {
        branch->children.push_back(run(depth));
      }
      ac->children.push_back(std::move(branch));
    }
    return ac;
  }

  std::unique_ptr<Node> run(int depth) {
    auto r = element("w:r");
    if (pick(2)) r->children.push_back(element("w:rPr"));
    for (int i = pick(4); i-- > 0;) {
      switch (pick(8)) {
        case 0:
        case 1: {
          auto t = element(pick(4) ? "w:t" : "w:delText");
          if (pick(5)) t->children.push_back(text_node());
          r->children.push_back(std::move(t));
          break;
        }
        case 2: r->children.push_back(element("w:tab")); break;
        case 3: r->children.push_back(element(pick(2) ? "w:br" : "w:cr")); break;
        case 4: r->children.push_back(element("w:instrText")); break;
        case 5:
          // A text box puts whole paragraphs inside a run of an outer paragraph. From depth 2 on
          // this case adds nothing, so boxes cannot nest without end.
          if (depth < 2) {
            auto pict = element("v:shape");
            auto box = element("w:txbxContent");
            blocks(*box, depth + 1);
            pict->children.push_back(std::move(box));
            r->children.push_back(std::move(pict));
          }
          break;
        // This recursion keeps its depth and ends by chance, not by a limit. A run has 1.5 items
        // on average, one in eight is an alternate, and an alternate averages two branches, so
        // each run leads to about 0.375 further runs.
        case 6: r->children.push_back(alternate(depth, false)); break;
        default: r->children.push_back(element("w:sym")); break;
      }
    }
    return r;
  }

  std::unique_ptr<Node> paragraph(int depth) {
    auto p = element("w:p");
    if (pick(3) == 0) {
      auto ppr = element("w:pPr");
      // This tab is not in a run of its own paragraph. The twin takes a tab as text only while a
      // run is open, which is the case here only if the paragraph sits in a text box inside an
      // outer run.
      ppr->children.push_back(element("w:tab"));
      p->children.push_back(std::move(ppr));
    }
    for (int i = pick(5); i-- > 0;) {
      switch (pick(7)) {
        case 0: p->children.push_back(element("w:ins")); p->children.back()->children.push_back(run(depth)); break;
        case 1: p->children.push_back(element("w:del")); p->children.back()->children.push_back(run(depth)); break;
        case 2: {
          // The cases are no target, a relationship, an anchor that must be unescaped to a&b, and
          // an empty r:id next to an unprefixed anchor, which the twin does not take for w:anchor.
          const char* attrs[] = {"", "r:id=\"rId1\"", "w:anchor=\"a&amp;b\"", "r:id=\"\" anchor=\"x\""};
          auto link = element("w:hyperlink", attrs[pick(4)]);
          // Half of the links wrap their run in w:ins, so text in it carries a hyperlink and a
          // revision context at once and counts in both counters.
          link->children.push_back(pick(2) ? run(depth) : element("w:ins"));
          if (link->children.back()->name == "w:ins") link->children.back()->children.push_back(run(depth));
          p->children.push_back(std::move(link));
          break;
        }
        case 3: p->children.push_back(element("w:fldSimple")); p->children.back()->children.push_back(run(depth)); break;
        case 4: {
          auto t = element("w:t");  // text directly in the paragraph
          t->children.push_back(text_node());
          p->children.push_back(std::move(t));
          break;
        }
        default: p->children.push_back(run(depth)); break;
      }
    }
    return p;
  }

  std::mt19937_64 rng_;
};

// Serializes depth first and escapes nothing, so raw_text and attributes must already be
// well-formed XML.
void write(const Node& n, std::string& out) {
  if (n.is_text) {
    out += n.raw_text;
    return;
  }
  out += "<" + n.name;
  // The prefixes are bound once, on the root, and never rebound. That is what lets the twin
  // compare prefixed names as plain strings.
  if (n.name == "w:document") {
    out += " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
           " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" xmlns:v=\"urn:v\"";
  }
  if (!n.attributes.empty()) out += " " + n.attributes;
  if (n.children.empty()) {
    out += "/>";
    return;
  }
  out += ">";
  for (const auto& c : n.children) write(*c, out);
  out += "</" + n.name + ">";
}

// The twin: a recursive descent with every piece of state passed down.
class Twin {
 public:
  // Filled by visit() and read by the test afterwards. block_count is not set here, so the test
  // compares the walk's value with blocks.size().
  DocxPartWalkResult result;

  // path holds the element indices from the root down to n. The whole descent shares it, with each
  // child's index pushed before its visit and popped after, so locations and segments store
  // copies. skip marks a subtree under a branch not chosen, which is still visited for its
  // counters.
  void visit(const Node& n, std::vector<std::uint64_t>& path, bool skip) {
    std::string_view name = n.name;
    bool w = name.starts_with("w:");
    std::string_view local = name.substr(name.find(':') + 1);
    // These counters come before the test of skip, so they include elements in skipped branches.
    if (w && (local == "fldSimple" || local == "instrText")) ++result.field_instruction_count;
    if (w && local == "sym") ++result.symbol_count;
    if (name == "mc:AlternateContent") ++result.alternate_content_count;

    std::size_t contexts_before = contexts_.size();
    bool paragraph = false, run = false;
    if (!skip && w) {
      if (local == "tbl") tables_.push_back(path);
      if (local == "tr") rows_.push_back(path);
      if (local == "tc") cells_.push_back(path);
      if (local == "txbxContent") boxes_.push_back(path);
      if (local == "ins" || local == "del" || local == "moveFrom" || local == "moveTo") {
        DocxInlineContext c;
        c.revision = local == "ins" ? DocxRevisionKind::Insertion : DocxRevisionKind::Deletion;
        contexts_.push_back(c);
      } else if (local == "hyperlink") {
        DocxInlineContext c;
        c.type = DocxInlineContext::Type::Hyperlink;
        // An empty r:id assigns an empty relationship_id, while a link without r:id leaves the
        // field as constructed.
        if (n.attributes.find("r:id=\"rId1\"") != std::string::npos) c.relationship_id = "rId1";
        if (n.attributes.find("r:id=\"\"") != std::string::npos) c.relationship_id = "";
        if (n.attributes.find("w:anchor") != std::string::npos) c.anchor = "a&b";
        contexts_.push_back(c);
      }
      if (local == "p") {
        paragraph = true;
        DocxTextBlock b;
        b.location.part = part_;
        b.location.block_index = result.blocks.size();
        b.location.xml_path = path;
        // Boxes are tested before tables, so a box in a table cell and a table in a box both give
        // TextBoxParagraph, without table, row or cell paths.
        if (!boxes_.empty()) {
          b.location.kind = DocxBlockKind::TextBoxParagraph;
          b.location.text_box_path = boxes_.back();
        } else if (!tables_.empty() && !rows_.empty() && !cells_.empty()) {
          b.location.kind = DocxBlockKind::TableCellParagraph;
          b.location.table_path = tables_.back();
          b.location.row_path = rows_.back();
          b.location.cell_path = cells_.back();
        }
        // Keeps an index, not a pointer, because a text box inside this paragraph appends more
        // blocks and may reallocate the vector. Once the inner paragraph is popped, later text
        // goes to the outer block again.
        paragraphs_.push_back(result.blocks.size());
        result.blocks.push_back(std::move(b));
      } else if (local == "r" && !paragraphs_.empty()) {
        run = true;
        ++runs_;
      } else if ((local == "t" || local == "delText")) {
        std::string text;
        for (const auto& c : n.children) text += c->text;
        if (!text.empty()) add(text, DocxTextSource::Text, path);
      } else if (local == "tab" && runs_ > 0) {
        add("\t", DocxTextSource::Tab, path);
      } else if ((local == "br" || local == "cr") && runs_ > 0) {
        add("\n", DocxTextSource::Break, path);
      }
    }

    bool chosen = false;
    std::uint64_t index = 0;
    for (const auto& c : n.children) {
      // Text nodes take no index, so the path counts element children only.
      if (c->is_text) continue;
      bool child_skip = skip;
      if (name == "mc:AlternateContent") {
        bool supported = c->name == "mc:Fallback" || (c->name == "mc:Choice" && c->attributes == "Requires=\"w\"");
        // The first supported branch wins. For a Choice with "v", a Fallback and a Choice with
        // "w", the first is unsupported, the second is taken and the third is skipped. Skipped
        // branches still use up an index, so the path of the Fallback ends in 1.
        child_skip = skip || chosen || !supported;
        if (!child_skip) chosen = true;
      }
      path.push_back(index++);
      visit(*c, path, child_skip);
      path.pop_back();
    }

    // The condition must match the one for the pushes above, or the stacks would lose their
    // balance.
    if (!skip && w) {
      if (local == "tbl") tables_.pop_back();
      if (local == "tr") rows_.pop_back();
      if (local == "tc") cells_.pop_back();
      if (local == "txbxContent") boxes_.pop_back();
    }
    contexts_.resize(contexts_before);
    if (paragraph) paragraphs_.pop_back();
    if (run) --runs_;
  }

 private:
  void add(std::string_view text, DocxTextSource source, const std::vector<std::uint64_t>& path) {
    if (paragraphs_.empty()) return;
    DocxTextBlock& b = result.blocks[paragraphs_.back()];
    DocxTextSegment s;
    // Offsets are taken before the text is appended. "ab" followed by one four-byte character
    // gives the ranges 0 to 2 and 2 to 4.
    s.start = unicode::utf16_length(b.text);
    s.end = s.start + unicode::utf16_length(text);
    s.source = source;
    s.contexts = contexts_;
    s.xml_path = path;
    bool link = false, revision = false;
    // A segment adds at most one to each counter, however many contexts of a kind surround it.
    for (const auto& c : contexts_) (c.type == DocxInlineContext::Type::Hyperlink ? link : revision) = true;
    result.hyperlink_text_segment_count += link;
    result.revision_text_segment_count += revision;
    b.text += text;
    b.segments.push_back(std::move(s));
  }

  // Must equal the part in the test body, since it is copied into the block locations compared
  // there.
  DocxPart part_{DocxPartKind::Header, "word/header1.xml"};
  std::vector<DocxInlineContext> contexts_;
  std::vector<std::vector<std::uint64_t>> tables_, rows_, cells_, boxes_;
  std::vector<std::size_t> paragraphs_;
  int runs_ = 0;
};

TEST(WalkTwin, AgreesOnGeneratedDocuments) {
  const DocxPart part{DocxPartKind::Header, "word/header1.xml"};
  // The generated documents must reach every kind of location and source.
  std::size_t box_blocks = 0, cell_blocks = 0, tabs = 0, revisions = 0, links = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    Generator g(seed);
    auto root = g.document();
    std::string xml;
    write(*root, xml);
    Twin twin;
    // The root itself is element 0, so the first paragraph of the body has the path 0, 0, 0.
    std::vector<std::uint64_t> path{0};
    twin.visit(*root, path, false);

    auto walked = walk_docx_text_part(part, xml, DocxWalkBudgets{});
    ASSERT_TRUE(walked) << seed << " " << walked.error().message << "\n" << xml;
    // The sizes are asserted first because the loop below indexes the twin's blocks by the walk's
    // count.
    ASSERT_EQ(walked->blocks.size(), twin.result.blocks.size()) << seed << "\n" << xml;
    for (std::size_t i = 0; i < walked->blocks.size(); ++i) {
      ASSERT_EQ(walked->blocks[i], twin.result.blocks[i]) << seed << " block " << i << "\n" << xml;
    }
    EXPECT_EQ(walked->block_count, twin.result.blocks.size());
    for (const auto& b : walked->blocks) {
      box_blocks += b.location.kind == DocxBlockKind::TextBoxParagraph;
      cell_blocks += b.location.kind == DocxBlockKind::TableCellParagraph;
      for (const auto& s : b.segments) tabs += s.source == DocxTextSource::Tab;
    }
    revisions += walked->revision_text_segment_count;
    links += walked->hyperlink_text_segment_count;
    EXPECT_EQ(walked->hyperlink_text_segment_count, twin.result.hyperlink_text_segment_count) << seed;
    EXPECT_EQ(walked->revision_text_segment_count, twin.result.revision_text_segment_count) << seed;
    EXPECT_EQ(walked->alternate_content_count, twin.result.alternate_content_count) << seed;
    EXPECT_EQ(walked->symbol_count, twin.result.symbol_count) << seed;
    EXPECT_EQ(walked->field_instruction_count, twin.result.field_instruction_count) << seed;
  }
  // Guards against a generator change that leaves the comparison with little to compare. The sums
  // run over all seeds.
  EXPECT_GT(box_blocks, 100u);
  EXPECT_GT(cell_blocks, 100u);
  EXPECT_GT(tabs, 100u);
  EXPECT_GT(revisions, 100u);
  EXPECT_GT(links, 100u);
}

}  // namespace
}  // namespace vk::docx
