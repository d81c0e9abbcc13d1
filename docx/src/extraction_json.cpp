// The extraction written as compact JSON, keys in declaration order.
#include "vk/docx/extraction.hpp"
#include "vk/json/schema.hpp"
#include "vk/json/writer.hpp"
#include "vk/payloads/pdf.hpp"

namespace vk::docx {

namespace {

// Writes a finished extraction as one JSON object, going down from the extraction to its blocks,
// their segments and the inline contexts of each segment, and then to the coverage. All levels
// write in sequence through the same json::Writer, so the order of the calls is the order of the
// output. Blocks and coverage use an ObjectWriter, while segments and contexts are put together
// from raw literals that carry their own braces, commas and keys. The enum name functions supply
// strings that become part of the output format.
void write_path(json::Writer& w, const std::vector<std::uint64_t>& path) {
  w.raw('[');
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A comma goes before each element but the first: {0, 3, 2} gives [0,3,2], and an empty path
    // gives [].
    if (i) w.raw(',');
    w.unsigned_int(path[i]);
  }
  w.raw(']');
}

// An absent value is written as null, so the key stays present and absence remains distinct from
// an empty string.
void write_optional(json::Writer& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

void write_context(json::Writer& w, const DocxInlineContext& c) {
  if (c.type == DocxInlineContext::Type::Revision) {
    w.raw(R"({"type":"revision","revision":)");
    w.string(docx_revision_kind_name(c.revision));
  } else {
    // Every type other than Revision takes this shape. Both literals open the object, and the
    // single brace after the branches closes it.
    w.raw(R"({"type":"hyperlink","relationshipId":)");
    write_optional(w, c.relationship_id);
    w.raw(R"(,"anchor":)");
    write_optional(w, c.anchor);
  }
  w.raw('}');
}

void write_segment(json::Writer& w, const DocxTextSegment& s) {
  w.raw(R"({"start":)");
  w.unsigned_int(s.start);
  w.raw(R"(,"end":)");
  w.unsigned_int(s.end);
  w.raw(R"(,"source":)");
  w.string(docx_text_source_name(s.source));
  w.raw(R"(,"contexts":[)");
  for (std::size_t i = 0; i < s.contexts.size(); ++i) {
    if (i) w.raw(',');
    write_context(w, s.contexts[i]);
  }
  // The leading bracket closes the contexts array opened by the literal before the loop, so the
  // two literals must change together.
  w.raw(R"(],"xmlPath":)");
  write_path(w, s.xml_path);
  w.raw('}');
}

void write_block(json::Writer& w, const DocxTextBlock& b) {
  json::ObjectWriter o(w);
  o.key("text").string(b.text);
  // The location writes its fields through the same ObjectWriter, so they sit directly in the
  // block object between "text" and "segments".
  payloads::write_docx_block_location(o, b.location);
  o.key("segments").raw('[');
  for (std::size_t i = 0; i < b.segments.size(); ++i) {
    if (i) w.raw(',');
    write_segment(w, b.segments[i]);
  }
  w.raw(']');
  o.close();
}

void write_coverage_entry(json::Writer& w, const DocxPartCoverage& c) {
  json::ObjectWriter o(w);
  // Each branch writes only the fields set by the matching factory, extracted() or unsupported().
  if (c.status == DocxPartCoverage::Status::Extracted) {
    o.key("status").string("extracted");
    payloads::write_docx_part_field(o, c.part);
    o.key("blockCount").unsigned_int(c.block_count);
  } else {
    o.key("status").string("unsupported");
    o.key("path").string(c.path);
    o.key("contentType").string(c.content_type);
    o.key("reason").string(c.reason);
  }
  o.close();
}

}  // namespace

DocxPartCoverage DocxPartCoverage::extracted(DocxPart part, std::uint64_t block_count) {
  DocxPartCoverage c;
  c.status = Status::Extracted;
  c.part = std::move(part);
  c.block_count = block_count;
  return c;
}

DocxPartCoverage DocxPartCoverage::unsupported(std::string path, std::string content_type, std::string reason) {
  DocxPartCoverage c;
  c.status = Status::Unsupported;
  c.path = std::move(path);
  c.content_type = std::move(content_type);
  c.reason = std::move(reason);
  return c;
}

std::string_view docx_text_source_name(DocxTextSource source) noexcept {
  switch (source) {
    case DocxTextSource::Break: return "break";
    case DocxTextSource::Tab: return "tab";
    case DocxTextSource::Text: return "text";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new enumerator lacks a name.
  return {};
}

std::string_view docx_revision_kind_name(DocxRevisionKind kind) noexcept {
  switch (kind) {
    case DocxRevisionKind::Deletion: return "deletion";
    case DocxRevisionKind::Insertion: return "insertion";
    case DocxRevisionKind::MoveFrom: return "move-from";
    case DocxRevisionKind::MoveTo: return "move-to";
  }
  return {};
}

void serialize_docx_extraction_json(const DocxExtraction& extraction, std::string& out) {
  json::Writer w(out);
  json::ObjectWriter o(w);
  payloads::write_contract_version_field(o, extraction.contract_version);
  o.key("blocks").raw('[');
  for (std::size_t i = 0; i < extraction.blocks.size(); ++i) {
    if (i) w.raw(',');
    write_block(w, extraction.blocks[i]);
  }
  w.raw(']');
  const DocxCoverage& c = extraction.coverage;
  o.key("coverage");
  // This object is the value of the "coverage" key just written, and it must be closed before the
  // outer one.
  json::ObjectWriter co(w);
  co.key("parts").raw('[');
  for (std::size_t i = 0; i < c.parts.size(); ++i) {
    if (i) w.raw(',');
    write_coverage_entry(w, c.parts[i]);
  }
  w.raw(']');
  co.key("hyperlinkTextSegmentCount").unsigned_int(c.hyperlink_text_segment_count);
  co.key("revisionTextSegmentCount").unsigned_int(c.revision_text_segment_count);
  co.key("unsupportedAlternateContentCount").unsigned_int(c.unsupported_alternate_content_count);
  co.key("unsupportedSymbolCount").unsigned_int(c.unsupported_symbol_count);
  co.key("unsupportedFieldInstructionCount").unsigned_int(c.unsupported_field_instruction_count);
  co.close();
  o.close();
}

}  // namespace vk::docx
