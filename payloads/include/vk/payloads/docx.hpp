// DOCX payloads: the block rewrite plan that `rewrite_docx_text_native`
// reads, and the block location and part records that the DOCX extraction
// and restoration outputs write with the same keys.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vk/json/schema.hpp"
#include "vk/payloads/error.hpp"

namespace vk::payloads {

// Kinds of package part, in their declared order.
enum class DocxPartKind : std::uint8_t {
  Comments,      // "comments"
  Endnotes,      // "endnotes"
  Footer,        // "footer"
  Footnotes,     // "footnotes"
  Header,        // "header"
  MainDocument,  // "main-document"
};
std::string_view docx_part_kind_name(DocxPartKind kind) noexcept;

struct DocxPart {
  DocxPartKind kind = DocxPartKind::MainDocument;
  std::string path;  // entry name inside the package

  bool operator==(const DocxPart&) const = default;
};

// Variants of a block location, in their declared order.
enum class DocxBlockKind : std::uint8_t {
  Paragraph,           // "paragraph": part, blockIndex, xmlPath
  TableCellParagraph,  // "table-cell-paragraph": ... tablePath, rowPath, cellPath
  TextBoxParagraph,    // "text-box-paragraph": ... textBoxPath
};
std::string_view docx_block_kind_name(DocxBlockKind kind) noexcept;

// Where a text block lies. The paths have no meaning here: the rewrite
// compares them with a fresh extraction. Paths a variant does not have stay
// empty and are not written.
struct DocxBlockLocation {
  DocxBlockKind kind = DocxBlockKind::Paragraph;
  DocxPart part;
  std::uint64_t block_index = 0;
  std::vector<std::uint64_t> xml_path;
  std::vector<std::uint64_t> table_path;     // TableCellParagraph only
  std::vector<std::uint64_t> row_path;       // TableCellParagraph only
  std::vector<std::uint64_t> cell_path;      // TableCellParagraph only
  std::vector<std::uint64_t> text_box_path;  // TextBoxParagraph only

  bool operator==(const DocxBlockLocation&) const = default;
};

// A span of the block text in UTF-16 code units, end exclusive. Any pair is
// read; the rewrite checks the spans.
struct DocxTextReplacement {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string replacement;

  bool operator==(const DocxTextReplacement&) const = default;
};

struct DocxBlockRewrite {
  DocxBlockLocation location;
  std::string expected_text;
  std::vector<DocxTextReplacement> replacements;

  bool operator==(const DocxBlockRewrite&) const = default;
};

// Reads `rewrites_json`, rewrites in input order; ErrorKind::Json on failure.
std::expected<std::vector<DocxBlockRewrite>, Error> parse_docx_rewrite_plan(std::string_view rewrites_json);

// Append the member "location" / "part" to an object being written, with the
// keys the rewrite plan reader takes: {"type":tag,"part":{"type":kind,
// "path":..},"blockIndex":..,"xmlPath":[..], then the variant's paths}.
void write_docx_block_location(json::ObjectWriter& object, const DocxBlockLocation& location);
void write_docx_part_field(json::ObjectWriter& object, const DocxPart& part);

}  // namespace vk::payloads
