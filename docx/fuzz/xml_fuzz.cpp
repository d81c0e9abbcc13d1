// Fuzz target: the XML tokenizer, the tree builder and the checked part
// parse on arbitrary bytes. Nothing may crash; events stay inside the input
// and in order, the depth never passes the limit, and tree ranges nest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vk/docx/part_xml.hpp"
#include "vk/docx/xml.hpp"
#include "vk/unicode.hpp"

using namespace vk::docx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_docx_part_xml(text, "fuzz.xml");
  if (!vk::unicode::is_valid_utf8(text)) return 0;
  constexpr std::size_t kDepth = 16;
  xml::Tokenizer tokens(text, kDepth);
  std::size_t last_end = 0;
  for (;;) {
    auto e = tokens.next();
    if (!e) break;
    if (e->begin < last_end || e->end < e->begin || e->end > text.size()) std::abort();
    if (tokens.depth() > kDepth) std::abort();
    last_end = e->end;
    if (e->kind == xml::EventKind::End) break;
    if (e->kind == xml::EventKind::StartTag || e->kind == xml::EventKind::EmptyTag) {
      xml::AttributeCursor cursor(text, *e);
      while (auto a = cursor.next()) {
        if (a->value_begin + a->raw_value.size() > e->end) std::abort();
      }
    }
  }
  auto tree = xml::parse_tree(text, kDepth);
  if (tree) {
    for (const auto& el : tree->elements) {
      if (el.depth == 0 || el.depth > kDepth || el.begin >= el.end || el.end > text.size()) std::abort();
      if (el.parent != xml::kNoNode) {
        const auto& p = tree->elements[el.parent];
        if (el.begin <= p.begin || el.end > p.end || el.depth != p.depth + 1) std::abort();
      }
    }
  }
  return 0;
}
