// The checked tree parse of structural parts and the namespace classes.

#include "vk/docx/part_xml.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {

namespace {

// Turns the bytes of a structural part into an XML tree after checks on the raw text, and offers
// namespace and attribute lookups on the result. This scan runs before the parser and looks at
// plain text only, so a match inside a comment or CDATA section counts too. Namespace tests treat
// the transitional and strict URIs as one class, which lets callers handle both forms alike.
bool contains_doctype(std::string_view text) {
  constexpr std::string_view kDoctype = "!doctype";
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    // Leaves room for all eight characters after the "<", so the indexing below stays inside the
    // text.
    if (text.size() - at > kDoctype.size()) {
      bool hit = true;
      for (std::size_t i = 0; i < kDoctype.size(); ++i) {
        char c = text[at + 1 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kDoctype[i]) {
          hit = false;
          break;
        }
      }
      if (hit) return true;
    }
    ++at;
  }
  return false;
}

}  // namespace

DocxNamespaceClass classify_namespace(std::optional<std::string_view> uri) noexcept {
  if (!uri) return DocxNamespaceClass::Other;
  if (*uri == kWordprocessingMlNamespace || *uri == kWordprocessingMlStrictNamespace) {
    return DocxNamespaceClass::WordprocessingMl;
  }
  if (*uri == kOfficeRelationshipsNamespace || *uri == kOfficeRelationshipsStrictNamespace) {
    return DocxNamespaceClass::OfficeDocumentRelationships;
  }
  if (*uri == kMarkupCompatibilityNamespace || *uri == kMarkupCompatibilityStrictNamespace) {
    return DocxNamespaceClass::MarkupCompatibility;
  }
  return DocxNamespaceClass::Other;
}

std::expected<xml::Document, DocxPackageError> parse_docx_part_xml(std::string_view bytes, std::string_view name) {
  // Comes first, so a part with invalid bytes is reported as InvalidXml even if it also holds a
  // document type declaration.
  if (!unicode::is_valid_utf8(bytes)) {
    return std::unexpected(
        package_error(DocxPackageErrorKind::InvalidXml, std::string("DOCX XML part is not valid UTF-8: ").append(name)));
  }
  if (contains_doctype(bytes)) {
    return std::unexpected(package_error(DocxPackageErrorKind::InvalidPackage,
                                         "DOCX XML must not contain a document type declaration"));
  }
  auto tree = xml::parse_tree(bytes, kMaxXmlDepth);
  if (!tree) {
    // Excessive nesting is reported as a limit and not as malformed XML.
    if (tree.error().kind == xml::TreeErrorKind::TooDeep) {
      return std::unexpected(package_error(DocxPackageErrorKind::UncompressedLimitExceeded, xml_depth_limit_message()));
    }
    return std::unexpected(
        package_error(DocxPackageErrorKind::InvalidXml, std::string("DOCX part is not valid XML: ").append(name)));
  }
  return std::move(*tree);
}

// Ignores the prefix and namespace; the first match wins, and the value is returned as a copy.
std::optional<std::string> attribute_by_local_name(const xml::TreeElement& element, std::string_view local) {
  for (const auto& a : element.attributes) {
    if (a.local == local) return a.value;
  }
  return std::nullopt;
}

bool is_wordprocessingml_element(const xml::Document& document, const xml::TreeElement& element,
                                 std::string_view local) {
  return element.local == local &&
         classify_namespace(document.namespace_of(element)) == DocxNamespaceClass::WordprocessingMl;
}

}  // namespace vk::docx
