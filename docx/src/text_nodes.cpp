// Sharing a block's replacements out over the text elements that carry it.
#include <algorithm>

#include "utf16_cursor.hpp"
#include "rewrite_support.hpp"
#include "vk/docx/rewrite.hpp"

namespace vk::docx {

namespace {

using detail::rewrite_error;
using detail::rewrite_limit_error;
using detail::saturating_add;


constexpr std::string_view kNotContiguous =
    "DOCX replacements must stay within contiguous non-revision text segments";
constexpr std::string_view kNodesUnavailable = "DOCX replacement text nodes are unavailable";

bool has_revision_context(const DocxTextSegment& segment) {
  return std::any_of(segment.contexts.begin(), segment.contexts.end(),
                     [](const DocxInlineContext& c) { return c.type == DocxInlineContext::Type::Revision; });
}

}  // namespace

std::size_t XmlPathHash::operator()(const std::vector<std::uint64_t>& path) const noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull ^ path.size();
  for (std::uint64_t v : path) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

std::expected<std::string, DocxError> splice_utf16_range(std::string_view text, std::uint64_t start,
                                                         std::uint64_t end, std::string_view insert) {
  Utf16Cursor cursor(text);
  auto a = cursor.byte_at(start);
  if (!a) return std::unexpected(rewrite_error(DocxErrorCode::InvalidReplacement, "DOCX replacement start is not a UTF-16 boundary"));
  auto b = cursor.byte_at(end);
  if (!b || *b < *a) {
    return std::unexpected(rewrite_error(DocxErrorCode::InvalidReplacement, "DOCX replacement end is not a UTF-16 boundary"));
  }
  std::string out;
  out.reserve(*a + insert.size() + (text.size() - *b));
  out.append(text.substr(0, *a));
  out.append(insert);
  out.append(text.substr(*b));
  return out;
}

std::expected<void, DocxError> apply_block_rewrite(const DocxTextBlock& block, const std::string& part_path,
                                                   const std::vector<const DocxTextReplacement*>& replacements,
                                                   DocxNodeEditsByPart& edits) {
  // The text of every node as extracted; edits start from it.
  DocxPartNodeEdits nodes;
  std::unordered_map<std::vector<std::uint64_t>, std::string_view, XmlPathHash> extracted;
  Utf16Cursor cursor(block.text);
  for (const DocxTextSegment& s : block.segments) {
    if (s.source != DocxTextSource::Text) continue;
    auto a = cursor.byte_at(s.start);
    if (!a) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, "DOCX text segment start is unavailable"));
    auto b = cursor.byte_at(s.end);
    if (!b) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, "DOCX text segment end is unavailable"));
    if (*b < *a) return std::unexpected(rewrite_error(DocxErrorCode::StaleExtraction, "DOCX text segment is unavailable"));
    std::string_view text = std::string_view(block.text).substr(*a, *b - *a);
    nodes.insert_or_assign(s.xml_path, DocxTextNodeEdit{s.xml_path, std::string(text), text.size()});
    extracted.insert_or_assign(s.xml_path, text);
  }

  const auto& segments = block.segments;
  DocxPartNodeEdits inserted;  // new text elements after breaks, by the break's path
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    const DocxTextReplacement& r = **it;
    // Segments are contiguous and ascending: the first covering one is the
    // first whose end lies past the span's start.
    auto first = std::upper_bound(segments.begin(), segments.end(), r.start,
                                  [](std::uint64_t v, const DocxTextSegment& s) { return v < s.end; });
    // The text that takes the replacement: the one the span starts in or,
    // for a span that starts at a break (a mask writes one replacement per
    // character, the line feed included), the end of the text before that
    // break and any breaks right before it.
    auto taker = segments.end();
    if (first != segments.end() && first->source == DocxTextSource::Break) {
      for (auto before = first; before != segments.begin();) {
        --before;
        if (has_revision_context(*before)) break;
        if (before->source == DocxTextSource::Text) {
          taker = before;
          break;
        }
        if (before->source != DocxTextSource::Break) break;
      }
    }
    auto last = first;
    auto text_last = taker;  // the last text segment of the span (or its taker)
    bool covers_break = false;
    std::uint64_t c = r.start;
    for (; last != segments.end() && last->start < r.end; ++last) {
      // A break may be covered once text came before it: the break stays and
      // the replacement goes into that text.
      bool usable = last->source == DocxTextSource::Text ||
                    (last->source == DocxTextSource::Break && text_last != segments.end());
      if (!usable || has_revision_context(*last) || last->start > c) {
        return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kNotContiguous));
      }
      if (last->source == DocxTextSource::Text) {
        text_last = last;
      } else {
        covers_break = true;
      }
      c = std::min(last->end, r.end);
    }
    if (first == last || first->start >= r.end) {
      return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kNotContiguous));
    }
    if (std::prev(last)->end < r.end) {
      return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kNotContiguous));
    }

    // Lines of the replacement after the first take the places of the breaks
    // that directly follow a span of text only: a span that ends at the end
    // of its text element, or the text after it would come before those lines.
    std::string_view replacement = r.replacement;
    std::size_t line_feed = replacement.find('\n');
    if (line_feed != std::string_view::npos && !covers_break && std::prev(last)->end == r.end) {
      std::size_t breaks = static_cast<std::size_t>(std::count(replacement.begin(), replacement.end(), '\n'));
      auto after = last;
      std::size_t found = 0;
      while (found < breaks && after != segments.end() && after->source == DocxTextSource::Break &&
             !has_revision_context(*after)) {
        ++after;
        ++found;
      }
      if (found == breaks) {
        std::string_view rest = replacement.substr(line_feed + 1);
        replacement = replacement.substr(0, line_feed);
        for (auto br = last; br != after; ++br) {
          std::size_t next = rest.find('\n');
          std::string_view line = rest.substr(0, next);
          rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
          if (!line.empty()) {
            inserted.insert_or_assign(br->xml_path, DocxTextNodeEdit{br->xml_path, std::string(line), 0, true});
          }
        }
      }
    }

    if (taker == segments.end()) taker = first;
    std::uint64_t local_start = std::min(r.start, taker->end) - taker->start;
    std::uint64_t local_end = std::min(r.end, text_last->end) - text_last->start;
    auto first_node = nodes.find(taker->xml_path);
    auto last_node = nodes.find(text_last->xml_path);
    if (first_node == nodes.end() || last_node == nodes.end()) {
      return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kNodesUnavailable));
    }
    if (taker->xml_path == text_last->xml_path) {
      auto spliced = splice_utf16_range(first_node->second.text, local_start, local_end, replacement);
      if (!spliced) return std::unexpected(std::move(spliced.error()));
      first_node->second.text = std::move(*spliced);
      continue;
    }
    std::string& head = first_node->second.text;
    auto spliced_head = splice_utf16_range(head, local_start, utf16_length(head), replacement);
    if (!spliced_head) return std::unexpected(std::move(spliced_head.error()));
    head = std::move(*spliced_head);
    for (auto mid = taker + 1; mid != text_last; ++mid) {
      if (auto node = nodes.find(mid->xml_path); node != nodes.end()) node->second.text.clear();
    }
    std::string& tail = last_node->second.text;
    auto spliced_tail = splice_utf16_range(tail, 0, local_end, {});
    if (!spliced_tail) return std::unexpected(std::move(spliced_tail.error()));
    tail = std::move(*spliced_tail);
  }

  DocxPartNodeEdits& part = edits[part_path];
  for (auto& [path, edit] : nodes) {
    auto was = extracted.find(path);
    if (was != extracted.end() && was->second == edit.text) continue;
    part.insert_or_assign(path, std::move(edit));
  }
  for (auto& [path, edit] : inserted) part.insert_or_assign(path, std::move(edit));
  return {};
}

}  // namespace vk::docx
