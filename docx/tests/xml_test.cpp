// The XML tokenizer, references, namespaces and trees.
#include <gtest/gtest.h>

#include "vk/docx/part_xml.hpp"
#include "vk/docx/xml.hpp"

namespace vk::docx::xml {
namespace {

// One line per event: kind letter, then name or content.
std::string events(std::string_view text, std::size_t max_depth = 256) {
  Tokenizer t(text, max_depth);
  std::string out;
  for (;;) {
    auto e = t.next();
    // An error ends the line as "!kind@offset", after the events that were delivered before it.
    if (!e) return out + "!" + std::to_string(static_cast<int>(e.error().kind)) + "@" + std::to_string(e.error().offset);
    switch (e->kind) {
      case EventKind::StartTag: out += "S(" + std::string(e->name) + ")"; break;
      case EventKind::EndTag: out += "E(" + std::string(e->name) + ")"; break;
      case EventKind::EmptyTag: out += "M(" + std::string(e->name) + ")"; break;
      case EventKind::Text: out += "T(" + std::string(e->content) + ")"; break;
      case EventKind::CData: out += "C(" + std::string(e->content) + ")"; break;
      case EventKind::Reference: out += "R(" + std::string(e->name) + ")"; break;
      case EventKind::Comment: out += "c"; break;
      case EventKind::Declaration: out += "D"; break;
      case EventKind::ProcessingInstruction: out += "P(" + std::string(e->name) + ")"; break;
      case EventKind::Doctype: out += "X"; break;
      case EventKind::End: return out;
    }
  }
}

TEST(Tokenizer, Events) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // An empty tag gives one M event and no E. References come out undecoded, as R with the name
  // between & and ;. An error offset points at the start of the offending markup: in "<a>x &
  // y</a>" the & is byte 5, and the text before it is still delivered.
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><a x='1' y = \"2\">t<b/><!--c--></a>", "DS(a)T(t)M(b)cE(a)"},
      {"\xEF\xBB\xBF<a/>", "M(a)"},
      {"<a>x&amp;y&#38;&#x26;</a>", "S(a)T(x)R(amp)T(y)R(#38)R(#x26)E(a)"},
      {"<a><![CDATA[<&>]]><?pi data?></a>", "S(a)C(<&>)P(pi)E(a)"},
      {"<!DOCTYPE a [<!ENTITY e \"v\">]><a/>", "XM(a)"},
      {"<!doctype a><a/>", "XM(a)"},
      {"<w:p>\r\n</w:p >", "S(w:p)T(\r\n)E(w:p)"},
      // Errors: kind (0 syntax, 1 mismatched, 2 unopened, 3 too deep) at an offset.
      {"<a></b>", "S(a)!1@3"},
      {"</a>", "!2@0"},
      {"<a>x & y</a>", "S(a)T(x )!0@5"},
      {"<a>&;</a>", "S(a)!0@3"},
      {"<a", "!0@0"},
      {"<a b></a>", "!0@0"},
      {"<a b=c></a>", "!0@0"},
      {"<a b='<'></a>", "!0@0"},
      {"<a b='1'c='2'/>", "!0@0"},
      {"<a><!-- open</a>", "S(a)!0@3"},
      {"<a><!ELEMENT x></a>", "S(a)!0@3"},
  };
  for (const auto& c : cases) EXPECT_EQ(events(c.text), c.expected) << c.text;
}

TEST(Tokenizer, DepthLimitIsEnforcedAsTagsOpen) {
  auto nested = [](std::size_t n, bool empty_innermost) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "<a>";
    if (empty_innermost) s += "<e/>";
    for (std::size_t i = 0; i < n; ++i) s += "</a>";
    return s;
  };
  // An empty tag counts as a level while it is read: 255 open elements plus one empty one just fit
  // into 256, but 256 plus one do not.
  EXPECT_EQ(events(nested(256, false)).find('!'), std::string::npos);
  EXPECT_EQ(events(nested(255, true)).find('!'), std::string::npos);
  EXPECT_NE(events(nested(256, true)).find("!3@"), std::string::npos);
  EXPECT_NE(events(nested(257, false)).find("!3@"), std::string::npos);
  // 100,000 levels stop at the limit without growing further.
  std::string deep = nested(100000, false);
  Tokenizer t(deep, 256);
  std::size_t starts = 0;
  for (;;) {
    auto e = t.next();
    if (!e) {
      EXPECT_EQ(e.error().kind, ErrorKind::TooDeep);
      break;
    }
    // Only start tags precede the error, so counting every successful event counts the levels
    // opened: 256 succeed and the next one fails.
    ++starts;
  }
  EXPECT_EQ(starts, 256u);
}

TEST(References, ResolveAndUnescape) {
  EXPECT_EQ(resolve_reference("amp"), U'&');
  EXPECT_EQ(resolve_reference("apos"), U'\'');
  EXPECT_EQ(resolve_reference("#x1D11E"), U'\U0001D11E');
  EXPECT_EQ(resolve_reference("#65"), U'A');
  // In order: an unknown name, zero, a surrogate, a value above U+10FFFF, a number too large for
  // 32 bits, missing digits in both bases, and a stray letter after decimal digits.
  for (std::string_view bad : {"nbsp", "#0", "#xD800", "#x110000", "#99999999999", "#", "#x", "#12a"}) {
    EXPECT_FALSE(resolve_reference(bad)) << bad;
  }
  std::string out;
  // Literal line ends become \n, whether written as \r\n or a lone \r, while the referenced tab
  // stays a tab.
  EXPECT_TRUE(unescape("a&lt;b&#x9;\r\nc\rd", out));
  EXPECT_EQ(out, "a<b\t\nc\nd");
  out.clear();
  // With the last argument true, as for attribute values, a literal tab or line end becomes a
  // space, and \r\n gives one space, not two. The tab written as a reference is kept.
  EXPECT_TRUE(unescape("a\tb\r\nc&#x9;", out, true));
  EXPECT_EQ(out, "a b c\t");
  out.clear();
  // An unknown entity and a reference without its semicolon are both refused.
  EXPECT_FALSE(unescape("a&nbsp;", out));
  EXPECT_FALSE(unescape("a&amp", out));
  out.clear();
  // The functions append to out, hence the clearing between cases. Here the first \r stands alone
  // and the second pairs with \n, so two line ends result.
  append_normalized_text("a\r\r\nb\r", out);
  EXPECT_EQ(out, "a\n\nb\n");
}

TEST(Namespaces, ScopeFollowsElements) {
  std::string_view text = "<a xmlns='d' xmlns:p='P'><b xmlns=''><p:c xmlns:p='Q'/></b></a>";
  Tokenizer t(text, 256);
  NamespaceScope scope;
  std::vector<std::string> seen;
  for (;;) {
    auto e = t.next();
    ASSERT_TRUE(e);
    if (e->kind == EventKind::End) break;
    if (e->kind == EventKind::StartTag || e->kind == EventKind::EmptyTag) {
      // Each start or empty tag needs one push, made before its own name is resolved, since a
      // tag's declarations apply to itself.
      ASSERT_TRUE(scope.push(text, *e));
      QName q = split_qname(e->name);
      seen.push_back(std::string(q.local) + "=" + std::string(scope.resolve(q.prefix).value_or("-")) + "," +
                     std::string(scope.resolve("p").value_or("-")));
      // An empty tag has no end event, so its scope is popped here, after the lookups.
      if (e->kind == EventKind::EmptyTag) scope.pop();
    } else if (e->kind == EventKind::EndTag) {
      scope.pop();
    }
  }
  // On b, xmlns='' removes the default namespace but p is inherited as P. On c, p is bound anew to
  // Q. A dash stands for no namespace.
  EXPECT_EQ(seen, (std::vector<std::string>{"a=d,P", "b=-,P", "c=Q,Q"}));
  EXPECT_EQ(scope.resolve("xml"), kXmlNamespace);
}

TEST(Tree, ElementsAttributesAndRanges) {
  std::string_view text =
      "<?xml version='1.0'?>\n<r:root xmlns:r='R' xmlns:x='X'><a x:k='1 &amp; 2' k='\t3'/>text<b><c/></b></r:root>\n";
  auto doc = parse_tree(text, 256);
  ASSERT_TRUE(doc);
  // Elements are stored in document order: root 0, a 1, b 2 and c 3. The parent, child and sibling
  // links checked below are these indices.
  ASSERT_EQ(doc->elements.size(), 4u);
  const TreeElement& root = doc->elements[0];
  EXPECT_EQ(root.local, "root");
  EXPECT_EQ(doc->namespace_of(root), "R");
  EXPECT_EQ(text.substr(root.begin, root.end - root.begin).substr(0, 7), "<r:root");
  EXPECT_TRUE(text.substr(0, root.end).ends_with("</r:root>"));
  const TreeElement& a = doc->elements[1];
  // Depth starts at 1 for the root.
  EXPECT_EQ(a.depth, 2u);
  ASSERT_EQ(a.attributes.size(), 2u);
  EXPECT_EQ(a.attributes[0].value, "1 & 2");
  EXPECT_EQ(doc->namespace_of(a.attributes[0]), "X");
  // The literal tab was normalized to a space. The attribute has no prefix and so no namespace, as
  // default namespaces do not apply to attributes.
  EXPECT_EQ(a.attributes[1].value, " 3");
  EXPECT_FALSE(doc->namespace_of(a.attributes[1]));
  // value_begin and value_end delimit the value as written, between the quotes, while value holds
  // the unescaped form.
  EXPECT_EQ(text.substr(a.attributes[0].value_begin, a.attributes[0].value_end - a.attributes[0].value_begin),
            "1 &amp; 2");
  EXPECT_EQ(a.next_sibling, 2u);
  EXPECT_EQ(doc->elements[2].first_child, 3u);
  EXPECT_EQ(doc->elements[3].parent, 2u);
  EXPECT_EQ(root.first_child, 1u);
}

TEST(Tree, Refusals) {
  struct Case {
    std::string_view text;
    TreeErrorKind kind;
  };
  const Case cases[] = {
      {"", TreeErrorKind::Syntax},
      {"<a/><b/>", TreeErrorKind::Syntax},
      {"<a>", TreeErrorKind::Syntax},
      {"x<a/>", TreeErrorKind::Syntax},
      {"<p:a/>", TreeErrorKind::Syntax},
      {"<a p:b='1'/>", TreeErrorKind::Syntax},
      {"<a b='1' b='2'/>", TreeErrorKind::Syntax},
      {"<a b='&nbsp;'/>", TreeErrorKind::Syntax},
      {"<a>&nbsp;</a>", TreeErrorKind::Syntax},
      {"<a/><?xml version='1.0'?>", TreeErrorKind::Syntax},
      {"<!DOCTYPE a><a/>", TreeErrorKind::Doctype},
  };
  // The cases cover a missing, second or unclosed root, text outside it, undeclared prefixes,
  // duplicate attributes, unknown entities and a late XML declaration. A doctype has its own kind
  // so that callers can tell it apart.
  for (const auto& c : cases) {
    auto doc = parse_tree(c.text, 256);
    ASSERT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error().kind, c.kind) << c.text;
  }
  EXPECT_TRUE(parse_tree(" <!--c--> <a/> <?pi?> ", 256));
}

TEST(PartXml, CheckedParseMessages) {
  // Returns an empty string if the parse succeeds, so the comparison fails as well instead of
  // reading an error that is not there.
  auto fail = [](std::string_view text) {
    auto r = parse_docx_part_xml(text, "word/_rels/document.xml.rels");
    EXPECT_FALSE(r) << text;
    return r ? std::string() : r.error().message;
  };
  EXPECT_EQ(fail("<a>\xFF</a>"), "DOCX XML part is not valid UTF-8: word/_rels/document.xml.rels");
  // The declaration is refused in any letter case, even inside a comment or an attribute value
  // where it would declare nothing.
  EXPECT_EQ(fail("<a><!-- <!DocType x> --></a>"), "DOCX XML must not contain a document type declaration");
  EXPECT_EQ(fail("<a b='<!DOCTYPE'/>"), "DOCX XML must not contain a document type declaration");
  EXPECT_EQ(fail("<a/><b/>"), "DOCX part is not valid XML: word/_rels/document.xml.rels");
  std::string deep;
  for (int i = 0; i < 257; ++i) deep += "<a>";
  for (int i = 0; i < 257; ++i) deep += "</a>";
  EXPECT_EQ(fail(deep), "DOCX XML must not exceed 256 nested elements");
  // Dropping the first "<a>" and the last "</a>", 3 + 4 = 7 characters, leaves exactly 256 levels,
  // which is still allowed.
  EXPECT_TRUE(parse_docx_part_xml(deep.substr(3, deep.size() - 7), "x"));
}

// Structural parts may hold hundreds of thousands of attributes, namespace
// declarations or distinct namespaces within the 16 MiB entry limit; the
// duplicate-attribute test, prefix resolution and namespace interning must
// not cost a scan of all earlier ones per name.
TEST(Tree, ManyAttributesAndNamespacesStayLinear) {
  // No time is measured. A scan of all earlier names would need about 80 billion comparisons for
  // this count and show up as a test that hardly ends.
  constexpr int kCount = 400000;
  std::string attrs = "<r";
  for (int i = 0; i < kCount; ++i) attrs += " a" + std::to_string(i) + "=''";
  attrs += "/>";
  auto one = parse_tree(attrs, 256);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->elements[0].attributes.size(), static_cast<std::size_t>(kCount));
  // The repeated name is the first and the last of 14 attributes, so the duplicate test must reach
  // across the whole list.
  EXPECT_FALSE(parse_tree("<r a='' b='' c='' d='' e='' f='' g='' h='' i='' j='' k='' l='' m='' a=''/>", 256));
  // p and q are bound to the same namespace, so p:a and q:a are duplicates although their written
  // names differ.
  EXPECT_FALSE(parse_tree("<r xmlns:p='u' xmlns:q='u' a='' b='' c='' d='' e='' f='' g='' h='' i='' j='' p:a='' q:a=''/>", 256));

  std::string scoped = "<r xmlns='d'";
  for (int i = 0; i < kCount; ++i) scoped += " xmlns:p" + std::to_string(i) + "='u" + std::to_string(i) + "'";
  scoped += ">";
  for (int i = 0; i < kCount; ++i) scoped += "<x/>";
  // Looks up every 97th prefix, spread over the whole list of declarations. The last one is 4123 *
  // 97 = 399931, which gives the namespace u399931 expected below.
  for (int i = 0; i < kCount; i += 97) scoped += "<p" + std::to_string(i) + ":y/>";
  scoped += "</r>";
  auto two = parse_tree(scoped, 256);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->namespace_of(two->elements[1]), "d");
  EXPECT_EQ(two->namespace_of(two->elements.back()), "u" + std::to_string((kCount - 1) / 97 * 97));

  std::string distinct = "<r>";
  // Each element opens and closes a scope with a namespace of its own, so the number of distinct
  // namespaces grows with every element.
  for (int i = 0; i < kCount; ++i) distinct += "<x xmlns='n" + std::to_string(i) + "'/>";
  distinct += "</r>";
  auto three = parse_tree(distinct, 256);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->namespace_of(three->elements.back()), "n" + std::to_string(kCount - 1));
  EXPECT_EQ(three->namespace_of(three->elements[1]), "n0");
}

}  // namespace
}  // namespace vk::docx::xml
