// Fuzz target: the WordprocessingML walk of one text part on arbitrary
// bytes, with small budgets so that every limit is reached. Nothing may crash,
// and every result keeps the extraction invariants: block indexes 0 to n-1 in
// order, segments contiguous from 0 to the text's UTF-16 length, none empty;
// and walking the passed-over markup-compatibility branches as well leaves
// the extraction as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vk/docx/part_xml.hpp"
#include "vk/unicode.hpp"

using namespace vk::docx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DocxWalkBudgets budgets;
  budgets.blocks_left = 1 + data[0] % 64;
  budgets.segments_left = 1 + data[0] % 128;
  budgets.events_left = 64 + (data[0] % 16) * 256;
  budgets.scan_operations_left = data[0] % 200;
  budgets.depth_limit = 256;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  DocxPart part{DocxPartKind::MainDocument, "word/document.xml"};
  auto r = walk_docx_text_part(part, text, budgets);
  if (!r) return 0;
  if (r->blocks.size() != r->block_count || r->block_count > budgets.blocks_left ||
      r->segment_count > budgets.segments_left || r->event_count > budgets.events_left ||
      r->scan_operation_count > budgets.scan_operations_left) {
    std::abort();
  }
  for (std::size_t i = 0; i < r->blocks.size(); ++i) {
    const auto& b = r->blocks[i];
    if (b.location.block_index != i || b.location.part != part) std::abort();
    std::uint64_t at = 0;
    for (const auto& s : b.segments) {
      if (s.start != at || s.end <= s.start) std::abort();
      at = s.end;
    }
    if (at != vk::unicode::utf16_length(b.text) || !vk::unicode::is_valid_utf8(b.text)) std::abort();
  }
  // Walking the passed-over branches too (as the rewrite does) changes
  // nothing of the extraction.
  budgets.collect_alternate_branches = true;
  budgets.alternate_blocks_left = budgets.blocks_left;
  budgets.alternate_segments_left = budgets.segments_left;
  auto both = walk_docx_text_part(part, text, budgets);
  if (!both) return 0;  // a budget of the branches may run out first
  if (both->blocks != r->blocks || both->segment_count != r->segment_count ||
      both->alternate_content_count != r->alternate_content_count ||
      both->hyperlink_text_segment_count != r->hyperlink_text_segment_count ||
      both->revision_text_segment_count != r->revision_text_segment_count ||
      both->alternate_block_count > budgets.alternate_blocks_left) {
    std::abort();
  }
  return 0;
}
