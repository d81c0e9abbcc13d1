// DOCX package reading: the extraction driver and the relationship and
// coverage audit.
//
//   auto extraction = vk::docx::read_docx_package(document_bytes);
//   if (!extraction) show(extraction.error().message);
//   auto json = vk::docx::extract_docx_text_json(document_bytes);  // the module function's body
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vk/docx/archive.hpp"
#include "vk/docx/errors.hpp"
#include "vk/docx/extraction.hpp"
#include "vk/docx/part_xml.hpp"

namespace vk::docx {

inline constexpr std::string_view kWordprocessingMlContentTypePrefix =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";
inline constexpr std::string_view kRelationshipsContentType = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kCorePropertiesContentType =
    "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr std::string_view kExtendedPropertiesContentType =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
inline constexpr std::string_view kCustomPropertiesContentType =
    "application/vnd.openxmlformats-officedocument.custom-properties+xml";

// One Override of [Content_Types].xml; the part name has lost one leading "/".
struct DocxContentTypeOverride {
  std::string part_name;
  std::string content_type;
};

// Part path to the passed-over markup-compatibility branches of that part.
using DocxAlternateBranchesByPart = std::unordered_map<std::string, std::vector<DocxAlternateBranch>>;

// The whole extraction of a document, or the first failure. With `branches`
// the walk also collects the branches extraction passes over (the rewrite
// keeps them consistent with the extracted ones); the extraction is the same.
std::expected<DocxExtraction, DocxPackageError> read_docx_package(std::string_view document,
                                                                  DocxAlternateBranchesByPart* branches = nullptr);

// read_docx_package written as JSON.
std::expected<std::string, DocxPackageError> extract_docx_text_json(std::string_view document);

// The text part kind a content type names, or none.
std::optional<DocxPartKind> docx_part_kind_from_content_type(std::string_view content_type) noexcept;

bool is_relationships_part_name(std::string_view name) noexcept;
std::optional<std::string> normalize_package_path(std::string_view path);
std::optional<std::string> resolve_relationship_target(std::string_view relationships_part, std::string_view target);

// Coverage entries of every relationship whose target is external or does not
// resolve to an entry; fails when a relationships part does not parse.
std::expected<std::vector<DocxPartCoverage>, DocxPackageError> read_part_relationships(
    const std::vector<DocxArchiveEntry>& entries);

// Appends entries for the parts neither extracted nor relationships parts;
// adds the Override names it reports to `examined`.
void classify_non_text_part(const std::vector<DocxContentTypeOverride>& overrides,
                            const std::vector<DocxArchiveEntry>& entries, std::unordered_set<std::string>& examined,
                            std::vector<DocxPartCoverage>& coverage);

}  // namespace vk::docx
