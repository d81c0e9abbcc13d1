// Reading the XML of package parts: the checked tree parse of the small
// structural parts, and the streaming WordprocessingML walk of text parts.
//
//   auto tree = vk::docx::parse_docx_part_xml(bytes, "_rels/.rels");
//   for (const auto& e : tree->elements) vk::docx::attribute_by_local_name(e, "Target");
//
//   auto walked = vk::docx::walk_docx_text_part(part, bytes, budgets);
//   // walked->blocks in block-index order, with the part's counters
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/errors.hpp"
#include "vk/docx/extraction.hpp"
#include "vk/docx/xml.hpp"

namespace vk::docx {

// Namespace URIs, each in its transitional and its strict form.
inline constexpr std::string_view kWordprocessingMlNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordprocessingMlStrictNamespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view kOfficeRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kOfficeRelationshipsStrictNamespace =
    "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view kMarkupCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view kMarkupCompatibilityStrictNamespace =
    "http://purl.oclc.org/ooxml/markup-compatibility/2006";
inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kPackageRelationshipsStrictNamespace =
    "http://purl.oclc.org/ooxml/package/relationships";

enum class DocxNamespaceClass : std::uint8_t {
  MarkupCompatibility = 0,
  OfficeDocumentRelationships = 1,
  Other = 2,  // every other URI, and no namespace
  WordprocessingMl = 3,
};
DocxNamespaceClass classify_namespace(std::optional<std::string_view> uri) noexcept;

// The tree of one structural part. Fails with "DOCX XML part is not valid
// UTF-8: {name}", "DOCX XML must not contain a document type declaration"
// (the raw text is searched for "<!doctype" in any case), "DOCX part is not
// valid XML: {name}" or the nesting limit.
std::expected<xml::Document, DocxPackageError> parse_docx_part_xml(std::string_view bytes, std::string_view name);

// The first attribute with that local name, whatever its namespace.
std::optional<std::string> attribute_by_local_name(const xml::TreeElement& element, std::string_view local);

// An element with that local name in the WordprocessingML main namespace.
bool is_wordprocessingml_element(const xml::Document& document, const xml::TreeElement& element,
                                 std::string_view local);

// What the walk of one part may still use; the package reader computes them
// as limit minus what the parts walked before used.
struct DocxWalkBudgets {
  std::uint64_t blocks_left = kMaxTextBlocks;
  std::uint64_t segments_left = kMaxTextSegments;
  std::uint64_t events_left = kMaxXmlEvents;
  std::uint64_t scan_operations_left = kMaxScanOperations;
  std::uint64_t context_text_bytes_left = kMaxContextTextBytes;
  std::uint64_t depth_limit = kMaxXmlDepth;
  // Also walk the markup-compatibility branches that extraction passes over
  // (the rewrite needs them; extraction does not). Their paragraphs go to
  // `alternate_branches`, never to the blocks, and count against the two
  // budgets below, not against the extraction's.
  bool collect_alternate_branches = false;
  std::uint64_t alternate_blocks_left = kMaxTextBlocks;
  std::uint64_t alternate_segments_left = kMaxTextSegments;
};

// One child of a live mc:AlternateContent (one not itself inside a passed-over
// branch) that the walk passed over: usually the mc:Choice a word processor
// displays beside the extracted VML mc:Fallback. Its paragraphs are walked
// with the extraction's rules, so a branch written as a copy of the extracted
// one yields blocks with the same texts, in the same order.
struct DocxAlternateBranch {
  std::vector<std::uint64_t> alternate_content_path;  // xmlPath of the mc:AlternateContent
  std::uint64_t branch = 0;                           // the branch's index among its children
  // Text the blocks do not carry: text outside a paragraph of the branch, or a
  // nested mc:AlternateContent (whose passed-over branches are not walked).
  bool opaque = false;
  // In start-tag order. Only the location's xmlPath is meaningful; segments
  // carry at most one context, a revision one when any revision was open.
  std::vector<DocxTextBlock> blocks;
};

struct DocxPartWalkResult {
  std::vector<DocxTextBlock> blocks;  // block-index order, part filled in
  std::uint64_t block_count = 0;
  std::uint64_t segment_count = 0;
  std::uint64_t event_count = 0;
  std::uint64_t scan_operation_count = 0;
  std::uint64_t context_text_bytes = 0;  // hyperlink attribute bytes copied into segments
  std::uint64_t hyperlink_text_segment_count = 0;
  std::uint64_t revision_text_segment_count = 0;
  std::uint64_t alternate_content_count = 0;
  std::uint64_t symbol_count = 0;
  std::uint64_t field_instruction_count = 0;
  std::vector<DocxAlternateBranch> alternate_branches;  // only when collected
  std::uint64_t alternate_block_count = 0;
  std::uint64_t alternate_segment_count = 0;
};

// Streams one text part (never builds a tree) into blocks and segments,
// enforcing every budget and the depth limit as it reads.
std::expected<DocxPartWalkResult, DocxPackageError> walk_docx_text_part(const DocxPart& part, std::string_view bytes,
                                                                        const DocxWalkBudgets& budgets);

}  // namespace vk::docx
