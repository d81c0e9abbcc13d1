// The DOCX extraction model and its JSON form.
//
//   vk::docx::DocxExtraction extraction = ...;   // built by read_docx_package
//   std::string json;
//   vk::docx::serialize_docx_extraction_json(extraction, json);
//   // {"contractVersion":1,"blocks":[...],"coverage":{"parts":[...],...}}
//
// One block per walked WordprocessingML paragraph, cut into segments that say
// which element produced each piece of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vk/payloads/docx.hpp"

namespace vk::docx {

using payloads::DocxBlockKind;
using payloads::DocxBlockLocation;
using payloads::DocxPart;
using payloads::DocxPartKind;

// What produced a segment, in this order.
enum class DocxTextSource : std::uint8_t {
  Break,  // "break": w:br or w:cr inside a run; one line feed
  Tab,    // "tab": w:tab inside a run; one tab
  Text,   // "text": the whole content of a w:t or w:delText
};

enum class DocxRevisionKind : std::uint8_t {
  Deletion,   // "deletion": w:del
  Insertion,  // "insertion": w:ins
  MoveFrom,   // "move-from": w:moveFrom
  MoveTo,     // "move-to": w:moveTo
};

// A revision or hyperlink element enclosing a segment's producer.
struct DocxInlineContext {
  enum class Type : std::uint8_t { Revision, Hyperlink };
  Type type = Type::Revision;
  DocxRevisionKind revision = DocxRevisionKind::Deletion;  // Revision only
  std::optional<std::string> relationship_id;             // Hyperlink only: r:id
  std::optional<std::string> anchor;                      // Hyperlink only: w:anchor

  bool operator==(const DocxInlineContext&) const = default;
};

// A non-empty piece of a block's text. Offsets are UTF-16 code units into
// the block text, end exclusive; a block's segments are contiguous from 0 to
// the text's UTF-16 length.
struct DocxTextSegment {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  DocxTextSource source = DocxTextSource::Text;
  std::vector<DocxInlineContext> contexts;  // outermost first
  std::vector<std::uint64_t> xml_path;      // element path of the producer

  bool operator==(const DocxTextSegment&) const = default;
};

// One paragraph. `text` is the concatenation of its segments' pieces; an
// empty paragraph has empty text and no segments.
struct DocxTextBlock {
  std::string text;
  DocxBlockLocation location;
  std::vector<DocxTextSegment> segments;

  bool operator==(const DocxTextBlock&) const = default;
};

// A coverage entry: a part that was extracted, or a part or relationship that
// was not examined.
struct DocxPartCoverage {
  enum class Status : std::uint8_t { Extracted, Unsupported };
  Status status = Status::Extracted;
  DocxPart part;                 // Extracted
  std::uint64_t block_count = 0; // Extracted
  std::string path;              // Unsupported
  std::string content_type;      // Unsupported
  std::string reason;            // Unsupported

  static DocxPartCoverage extracted(DocxPart part, std::uint64_t block_count);
  static DocxPartCoverage unsupported(std::string path, std::string content_type, std::string reason);
  bool operator==(const DocxPartCoverage&) const = default;
};

struct DocxCoverage {
  std::vector<DocxPartCoverage> parts;
  std::uint64_t hyperlink_text_segment_count = 0;
  std::uint64_t revision_text_segment_count = 0;
  std::uint64_t unsupported_alternate_content_count = 0;
  std::uint64_t unsupported_symbol_count = 0;
  std::uint64_t unsupported_field_instruction_count = 0;

  bool operator==(const DocxCoverage&) const = default;
};

struct DocxExtraction {
  std::uint8_t contract_version = 1;
  std::vector<DocxTextBlock> blocks;  // parts in walk order, block-index order within a part
  DocxCoverage coverage;

  bool operator==(const DocxExtraction&) const = default;
};

std::string_view docx_text_source_name(DocxTextSource source) noexcept;
std::string_view docx_revision_kind_name(DocxRevisionKind kind) noexcept;

// Appends the compact JSON object of the extraction to `out`.
void serialize_docx_extraction_json(const DocxExtraction& extraction, std::string& out);

}  // namespace vk::docx
