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

constexpr auto kPartKindNames = json_describe(type_tag<DocxPartKind>{}).names;

bool match_part_kind(json::Reader& r, std::string_view name, DocxPartKind& out) {
  for (std::size_t i = 0; i < kPartKindNames.size(); ++i) {
    if (kPartKindNames[i] == name) {
      out = static_cast<DocxPartKind>(i);
      return true;
    }
  }
  return r.fail_unknown_variant(name, kPartKindNames.data(), kPartKindNames.size());
}

// Walks a whole kind object (the opening brace consumed), keeping its first
// key and where that key's value starts. Syntax is checked to the end before
// the entry count is judged, as for any value read whole.
bool read_kind_entry(json::Reader& r, std::string& key, std::size_t& value_start) {
  bool first = true;
  std::size_t entries = 0;
  std::string other;
  for (;;) {
    int k = r.map_next_key(first, entries == 0 ? key : other);
    if (k < 0) return false;
    if (k == 0) break;
    if (!r.map_colon()) return false;
    r.skip_ws();
    if (entries == 0) value_start = r.offset();
    if (!r.ignore_value()) return false;
    ++entries;
  }
  if (entries == 1) return true;
  json::Unexpected map;
  map.kind = json::Unexpected::Kind::Map;
  return r.fail_invalid_value(map, "map with a single key");
}

// True when the checked value at `start` is an empty object, white space
// inside allowed.
bool is_empty_object(std::string_view text, std::size_t start) {
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  if (start >= text.size() || text[start] != '{') return false;
  std::size_t i = start + 1;
  while (i < text.size() && is_ws(text[i])) ++i;
  return i < text.size() && text[i] == '}';
}

}  // namespace

// A kind is its name, or an object of one entry keyed by the name whose value
// is null or an empty object (both stand for "no content"). The entry count is
// judged first, then the name, then the value.
bool json_read(json::Reader& r, DocxPartKind& out) {
  int c = r.skip_ws();
  if (c < 0) return r.fail_peek(json::msg::kEofValue);
  std::string name;
  if (c == '"') {
    r.eat();
    if (!r.parse_str(name)) return false;
    if (match_part_kind(r, name, out)) return true;
    r.fix_position();
    return false;
  }
  if (c != '{') return r.peek_invalid_type("string or map");
  if (!r.enter_nested()) return false;
  r.eat();
  std::size_t value_start = 0;
  if (!r.map_end(read_kind_entry(r, name, value_start))) return false;
  DocxPartKind kind{};
  bool ok = match_part_kind(r, name, kind);
  if (ok && !is_empty_object(r.text(), value_start)) {
    json::Reader sub = r.content_reader(value_start);
    if (!sub.read_unit()) ok = r.fail_custom(sub.take_error().message);
  }
  if (!ok) {
    r.fix_position();
    return false;
  }
  out = kind;
  return true;
}

std::string_view docx_part_kind_name(DocxPartKind kind) noexcept {
  auto i = static_cast<std::size_t>(kind);
  return i < kPartKindNames.size() ? kPartKindNames[i] : std::string_view{};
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
