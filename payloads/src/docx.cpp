// DOCX rewrite plans and block location records.
#include "vk/payloads/docx.hpp"

#include "schema.hpp"

namespace vk::payloads {

namespace {

template <class Wire>
DocxBlockLocation flatten(DocxBlockKind kind, Wire&& wire) {
  DocxBlockLocation out;
  out.kind = kind;
  out.part = std::move(wire.part);
  out.block_index = wire.block_index;
  out.xml_path = std::move(wire.xml_path);
  return out;
}

DocxBlockLocationWire to_wire(const DocxBlockLocation& l) {
  switch (l.kind) {
    case DocxBlockKind::TableCellParagraph:
      return TableCellParagraphWire{l.part, l.block_index, l.xml_path, l.table_path, l.row_path, l.cell_path};
    case DocxBlockKind::TextBoxParagraph:
      return TextBoxParagraphWire{l.part, l.block_index, l.xml_path, l.text_box_path};
    case DocxBlockKind::Paragraph:
      break;
  }
  return ParagraphWire{l.part, l.block_index, l.xml_path};
}

}  // namespace

std::string_view docx_part_kind_name(DocxPartKind kind) noexcept {
  constexpr auto names = json_describe(type_tag<DocxPartKind>{}).names;
  auto i = static_cast<std::size_t>(kind);
  return i < names.size() ? names[i] : std::string_view{};
}

std::string_view docx_block_kind_name(DocxBlockKind kind) noexcept {
  constexpr auto& tags = json::detail::UnionSchema<DocxBlockLocationWire>::tags;
  auto i = static_cast<std::size_t>(kind);
  return i < tags.size() ? tags[i] : std::string_view{};
}

bool json_read(json::Reader& r, DocxBlockLocation& out) {
  DocxBlockLocationWire wire;
  if (!json::read_value(r, wire)) return false;
  if (auto* p = std::get_if<ParagraphWire>(&wire)) {
    out = flatten(DocxBlockKind::Paragraph, std::move(*p));
  } else if (auto* c = std::get_if<TableCellParagraphWire>(&wire)) {
    out = flatten(DocxBlockKind::TableCellParagraph, *c);
    out.table_path = std::move(c->table_path);
    out.row_path = std::move(c->row_path);
    out.cell_path = std::move(c->cell_path);
  } else {
    auto& t = std::get<TextBoxParagraphWire>(wire);
    out = flatten(DocxBlockKind::TextBoxParagraph, t);
    out.text_box_path = std::move(t.text_box_path);
  }
  return true;
}

void json_write(json::Writer& w, const DocxBlockLocation& location) {
  json::write_value(w, to_wire(location));
}

std::expected<std::vector<DocxBlockRewrite>, Error> parse_docx_rewrite_plan(std::string_view rewrites_json) {
  return read_document<std::vector<DocxBlockRewrite>>(rewrites_json);
}

void write_docx_block_location(json::ObjectWriter& object, const DocxBlockLocation& location) {
  object.field("location", location);
}

void write_docx_part_field(json::ObjectWriter& object, const DocxPart& part) { object.field("part", part); }

}  // namespace vk::payloads
