// Splicing new text-element contents into part XML, and the re-zip.
#include <algorithm>
#include <unordered_map>

#include "vk/docx/part_xml.hpp"
#include "rewrite_support.hpp"
#include "vk/docx/rewrite.hpp"
#include "vk/docx/xml.hpp"
#include "vk/docx/zip_writer.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {

namespace {

using detail::rewrite_error;
using detail::rewrite_limit_error;
using detail::saturating_add;


// Turns edits of text elements into new part XML and the edited parts into a new DOCX archive.
// Archive sizes are first projected from the edits; then each edited part is parsed again from its
// bytes, each edit is located by its element path and becomes one or two byte-range replacements,
// and these are sorted and merged into one new buffer. The paths come from an earlier extraction,
// so what they lead to is checked against the XML as it is now, and a mismatch ends the rewrite
// with an error. A separate check bounds the escaped text of the edits alone.
constexpr std::string_view kSourceXmlChanged = "DOCX source XML changed after extraction";
constexpr std::string_view kLocationsChanged = "DOCX text-node locations changed after extraction";
constexpr std::string_view kSourceChanged = "DOCX text-node source changed after extraction";
constexpr std::string_view kOpeningTagChanged = "DOCX text-node opening tag changed after extraction";
constexpr std::string_view kClosingTagChanged = "DOCX text-node closing tag changed after extraction";
constexpr std::string_view kPreserveAttribute = " xml:space=\"preserve\"";
// Ties the literal 21 in the markup sum below to the attribute text: one space, nine for
// xml:space, one equals sign and ten for the quoted value.
static_assert(kPreserveAttribute.size() == 21);
// Tags of an element inserted after a break, "<w:t" + the attribute + ">" and
// "</w:t>", for the usual one-letter prefix; a longer prefix is caught by the
// size check of the finished part.
constexpr std::uint64_t kInsertedElementMarkup = 4 + 21 + 1 + 6;

// One replacement of bytes [start, end) of the part XML.
struct XmlEdit {
  std::string text;
  // Byte offsets into the source XML, not into the output. Equal start and end insert without
  // removing anything.
  std::size_t start = 0;
  std::size_t end = 0;
};

bool starts_or_ends_with_white_space(std::string_view text) {
  // Decoding either end needs at least one character, so empty text must leave here.
  if (text.empty()) return false;
  if (unicode::is_white_space(unicode::decode_utf8_unchecked(text.data()).cp)) return true;
  return unicode::is_white_space(unicode::decode_utf8_before(text, text.size()).cp);
}

// Finds elements by path: 0 is the root, each further index counts element
// siblings only. A parent's children are listed once, on first use, so a
// part with many edits under one large parent (the body) is not walked
// sibling by sibling for each of them.
class ElementLocator {
 public:
  // Keeps a reference only, so the document must outlive the locator.
  explicit ElementLocator(const xml::Document& doc) : doc_(doc) {}

  // Returns null for a path that does not start at the root or that runs past a child list. The
  // path {0, 0, 3} means the root, its first child element, and the fourth child element of that.
  const xml::TreeElement* find(const std::vector<std::uint64_t>& path) {
    if (path.empty() || path.front() != 0 || doc_.elements.empty()) return nullptr;
    std::uint32_t at = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
      const std::vector<std::uint32_t>& kids = children(at);
      if (path[i] >= kids.size()) return nullptr;
      at = kids[path[i]];
    }
    return &doc_.elements[at];
  }

 private:
  // The returned reference stays good while other parents are added, because an unordered_map does
  // not move its elements on a rehash. An element without children gets an empty list, which is
  // kept too.
  const std::vector<std::uint32_t>& children(std::uint32_t parent) {
    auto [it, inserted] = children_.try_emplace(parent);
    if (inserted) {
      for (std::uint32_t c = doc_.elements[parent].first_child; c != xml::kNoNode; c = doc_.elements[c].next_sibling) {
        it->second.push_back(c);
      }
    }
    return it->second;
  }

  const xml::Document& doc_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> children_;
};

// A new text element right after a line break, in the break's own run and
// with the break's prefix, so it reads as the line after the break.
std::expected<void, DocxError> inserted_element_edit(std::string_view xml, const xml::Document& doc,
                                                     const xml::TreeElement* e, const DocxTextNodeEdit& edit,
                                                     std::vector<XmlEdit>& out) {
  // The path must still lead to a break. Anything else there, or nothing, means the part differs
  // from the one extracted.
  if (e == nullptr || !(is_wordprocessingml_element(doc, *e, "br") || is_wordprocessingml_element(doc, *e, "cr"))) {
    return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kLocationsChanged));
  }
  if (e->end > xml.size() || !unicode::is_char_boundary(xml, e->end)) {
    return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kSourceChanged));
  }
  // A text element belongs inside a run, so a break with any other parent gives no place to put
  // one.
  if (e->parent == xml::kNoNode || !is_wordprocessingml_element(doc, doc.elements[e->parent], "r")) {
    return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement,
                                         "DOCX line breaks outside a run cannot receive replacement lines"));
  }
  std::string_view prefix = e->name.substr(0, e->name.size() - e->local.size());  // "w:" or ""
  XmlEdit insert;
  // A zero-width edit just past the break: the break itself stays and no source byte is removed.
  insert.start = insert.end = e->end;
  // The attribute is written whether or not the line has white space at its ends, which is why
  // kInsertedElementMarkup counts it in full.
  insert.text.append("<").append(prefix).append("t").append(kPreserveAttribute).append(">");
  append_docx_escaped_text(edit.text, insert.text);
  insert.text.append("</").append(prefix).append("t>");
  out.push_back(std::move(insert));
  return {};
}

// The XML edits of one element: its content, and its xml:space attribute
// when the new text starts or ends with white space.
std::expected<void, DocxError> element_edits(std::string_view xml, const xml::Document& doc, ElementLocator& locator,
                                             const DocxTextNodeEdit& edit, std::vector<XmlEdit>& out) {
  const xml::TreeElement* e = locator.find(edit.xml_path);
  // The null check on the element is left to the callee here, and for a replacement it is made by
  // the next test.
  if (edit.insert_after) return inserted_element_edit(xml, doc, e, edit, out);
  if (e == nullptr || !(is_wordprocessingml_element(doc, *e, "t") || is_wordprocessingml_element(doc, *e, "delText"))) {
    return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kLocationsChanged));
  }
  std::size_t a = e->begin;
  std::size_t b = e->end;
  // Ranges are tested before boundaries, so the boundary tests see offsets that lie within the
  // XML.
  if (a > b || b > xml.size() || !unicode::is_char_boundary(xml, a) || !unicode::is_char_boundary(xml, b)) {
    return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kSourceChanged));
  }
  if (a == b) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kOpeningTagChanged));

  // Finds the '>' that ends the opening tag. A '>' inside a quoted attribute value does not count:
  // in <w:t a="x>y"> the scan passes the first and stops at the second.
  std::size_t g = a;
  char quote = 0;
  for (; g < b; ++g) {
    char c = xml[g];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (g >= b) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kOpeningTagChanged));
  // Steps back over white space before the '>' to see whether a slash closes the tag. Such an
  // element has no content range between two tags that could be replaced.
  std::size_t back = g;
  while (back > a) {
    auto d = unicode::decode_utf8_before(xml, back);
    if (!unicode::is_white_space(d.cp)) break;
    back -= d.len;
  }
  if (back > a && xml[back - 1] == '/') {
    return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement,
                                 "DOCX self-closing text nodes cannot receive replacements"));
  }
  // The last "</" in the element's bytes starts its own closing tag, even if other elements are
  // nested in it. The offset is relative to the element until its start is added.
  std::size_t k = xml.substr(a, b - a).rfind("</");
  if (k == std::string_view::npos) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kClosingTagChanged));
  k += a;

  // The whole content between the two tags is replaced, including any references, comments or
  // CDATA sections in it.
  XmlEdit content;
  content.start = g + 1;
  content.end = k;
  content.text.reserve(edit.text.size());
  append_docx_escaped_text(edit.text, content.text);
  out.push_back(std::move(content));

  if (starts_or_ends_with_white_space(edit.text)) {
    const xml::TreeAttribute* space = nullptr;
    for (const auto& attr : e->attributes) {
      // Compares the namespace and not only the local name, since another vocabulary may have an
      // attribute called space.
      if (attr.local == "space" && doc.namespace_of(attr) == xml::kXmlNamespace) {
        space = &attr;
        break;
      }
    }
    if (space == nullptr) {
      // Inserted right before the '>' at g, while the content edit starts at g + 1, so the two
      // edits of one element cannot overlap.
      out.push_back(XmlEdit{std::string(kPreserveAttribute), g, g});
    } else if (space->value != "preserve") {
      // Replaces only the value range, so the attribute's name stays as written in the source.
      out.push_back(XmlEdit{"preserve", space->value_begin, space->value_end});
    }
  }
  return {};
}

}  // namespace

// Must agree with append_docx_escaped_text, as the size limits rest on it. "a<b&" has 4 bytes and
// gives 4 + 3 + 4 = 11, the length of "a&lt;b&amp;".
std::uint64_t docx_escaped_size(std::string_view text) noexcept {
  std::uint64_t size = text.size();
  for (char c : text) {
    if (c == '&' || c == '\r') {
      size += 4;
    } else if (c == '<' || c == '>') {
      size += 3;
    }
  }
  return size;
}

// Copies unescaped runs in one piece: for "a<b" it appends "a", then the entity, and the rest "b"
// after the loop. Quotes are left alone, so the result fits element content but not attribute
// values.
void append_docx_escaped_text(std::string_view text, std::string& out) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      // A literal carriage return would be read back as a line feed by an XML parser; the
      // character reference keeps it.
      case '\r': entity = "&#13;"; break;
      // Continues the for loop, not the switch, so the plain run just grows by this byte.
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

// Bounds the escaped text per part and over all parts, without the markup around it. The sums
// saturate, so an overflow cannot wrap round to a small number and pass.
std::expected<void, DocxError> check_rewritten_text_node_sizes(const DocxNodeEditsByPart& edits) {
  std::uint64_t total = 0;
  for (const auto& [path, part] : edits) {
    std::uint64_t sum = 0;
    for (const auto& [xml_path, edit] : part) sum = saturating_add(sum, docx_escaped_size(edit.text));
    if (sum > kMaxRewrittenPartNodeBytes) {
      return std::unexpected(rewrite_limit_error("DOCX rewritten text nodes for a single part must not exceed ",
                                   kMaxRewrittenPartNodeBytes, " escaped UTF-8 bytes"));
    }
    total = saturating_add(total, sum);
    if (total > kMaxRewrittenNodeBytes) {
      return std::unexpected(rewrite_limit_error("DOCX rewritten text nodes must not exceed ", kMaxRewrittenNodeBytes,
                                   " aggregate escaped UTF-8 bytes"));
    }
  }
  return {};
}

std::expected<std::string, DocxError> rewrite_part_text_nodes(std::string_view xml,
                                                              const std::vector<const DocxTextNodeEdit*>& edits) {
  // The tokenizer and the tag scans below read valid UTF-8 only.
  if (!unicode::is_valid_utf8(xml)) return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kSourceXmlChanged));
  auto doc = xml::parse_tree(xml, kMaxXmlDepth);
  if (!doc) return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kSourceXmlChanged));
  std::vector<XmlEdit> xml_edits;
  // An edit yields at most two replacements, its content and its xml:space attribute.
  xml_edits.reserve(edits.size() * 2);
  ElementLocator locator(*doc);
  for (const DocxTextNodeEdit* edit : edits) {
    if (auto r = element_edits(xml, *doc, locator, *edit, xml_edits); !r) return std::unexpected(std::move(r.error()));
  }
  // Applied front to back into one new buffer: the same result as applying
  // them in place from the back, with every byte copied once.
  std::sort(xml_edits.begin(), xml_edits.end(),
            [](const XmlEdit& x, const XmlEdit& y) { return x.start != y.start ? x.start < y.start : x.end < y.end; });
  // An upper bound for the reserve: replaced bytes are not subtracted.
  std::size_t grown = xml.size();
  std::size_t previous_end = 0;
  for (const XmlEdit& e : xml_edits) {
    // Edits of distinct elements never overlap; overlapping ones mean an
    // element nested in another, which no extraction edits.
    if (e.end < e.start || e.end > xml.size() || e.start < previous_end) {
      return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, kSourceChanged));
    }
    // An edit may start exactly where the previous one ended, so touching ranges are accepted.
    previous_end = e.end;
    grown += e.text.size();
  }
  std::string out;
  out.reserve(grown);
  // Copies the source between edits and then each edit's text. For <w:t>ab</w:t> with "c" over [5,
  // 7) it appends 5 source bytes, "c", and the 6 bytes from offset 7 on.
  std::size_t at = 0;
  for (const XmlEdit& e : xml_edits) {
    out.append(xml.substr(at, e.start - at));
    out.append(e.text);
    at = e.end;
  }
  out.append(xml.substr(at));
  // The size is measured again on the real output, since the projection made before the rewrite is
  // only an estimate.
  if (out.size() > kMaxRewrittenPartBytes) {
    return std::unexpected(rewrite_limit_error("Rewritten DOCX parts must not exceed ", kMaxRewrittenPartBytes, " projected bytes"));
  }
  return out;
}

// Uses up both arguments: entry data is replaced in place and edits are taken out of the map.
// After a failure, some entries may already hold rewritten XML. The limits are projected over all
// entries first, so a request that is too large fails before any part is parsed.
std::expected<std::string, DocxError> rebuild_docx_archive(std::vector<DocxArchiveEntry>& entries,
                                                           DocxNodeEditsByPart& edits) {
  std::uint64_t total = 0;
  for (const DocxArchiveEntry& entry : entries) {
    std::uint64_t projected = entry.data.size();
    if (auto part = edits.find(entry.name); part != edits.end()) {
      std::uint64_t removed = 0;
      for (const auto& [xml_path, edit] : part->second) {
        // Counts the attribute for each replacement even if it will not be written. A 1000-byte
        // part where 10 extracted bytes become "a&b" projects to 1000 + 7 + 21 - 10 = 1018.
        std::uint64_t markup = edit.insert_after ? kInsertedElementMarkup : kPreserveAttribute.size();
        projected = saturating_add(projected, saturating_add(docx_escaped_size(edit.text), markup));
        removed = saturating_add(removed, edit.extracted_length);
      }
      // Stops at zero, because the unsigned difference would otherwise wrap to a huge size.
      projected = projected > removed ? projected - removed : 0;
      if (projected > kMaxRewrittenPartBytes) {
        return std::unexpected(rewrite_limit_error("Rewritten DOCX parts must not exceed ", kMaxRewrittenPartBytes, " projected bytes"));
      }
    }
    total = saturating_add(total, projected);
  }
  if (total > kMaxRewrittenUncompressedBytes) {
    return std::unexpected(rewrite_limit_error("Rewritten DOCX archives must not exceed ", kMaxRewrittenUncompressedBytes,
                                 " projected uncompressed bytes"));
  }

  for (DocxArchiveEntry& entry : entries) {
    // The extracted node owns the edits that the pointer list refers to, so it has to live until
    // the part is rewritten. With two entries of the same name, only the first finds the edits.
    auto node = edits.extract(entry.name);
    if (node.empty()) continue;
    std::vector<const DocxTextNodeEdit*> list;
    list.reserve(node.mapped().size());
    for (const auto& [xml_path, edit] : node.mapped()) list.push_back(&edit);
    auto rewritten = rewrite_part_text_nodes(entry.data, list);
    if (!rewritten) return std::unexpected(std::move(rewritten.error()));
    entry.data = std::move(*rewritten);
  }
  // Whatever is left names a part that no archive entry has.
  if (!edits.empty()) {
    return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, "DOCX source part changed after extraction"));
  }

  zip::ZipWriter writer;
  for (const DocxArchiveEntry& entry : entries) {
    // A name ending in a slash is written as a directory, and its data is not passed on.
    auto added = !entry.name.empty() && entry.name.back() == '/' ? writer.add_directory(entry.name)
                                                                  : writer.add_file(entry.name, entry.data);
    if (!added) {
      return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, "Rewritten DOCX archive could not be created"));
    }
  }
  auto archive = std::move(writer).finish();
  if (!archive) {
    return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, "Rewritten DOCX archive could not be created"));
  }
  // This limit applies to the finished zip bytes, apart from the uncompressed total checked above.
  if (archive->size() > kMaxRewrittenArchiveBytes) {
    return std::unexpected(rewrite_limit_error("Rewritten DOCX archives must not exceed ", kMaxRewrittenArchiveBytes, " bytes"));
  }
  return std::move(*archive);
}

}  // namespace vk::docx
