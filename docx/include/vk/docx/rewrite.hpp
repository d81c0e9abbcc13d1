// Rewriting the text of a DOCX document in place.
//
//   auto out = vk::docx::rewrite_docx_text(document_bytes, rewrites_json);
//   if (!out) return vk::docx::docx_error_display(out.error());  // "stale-extraction: ..."
//   use(out->bytes, out->block_rewrite_count, out->replacement_count);
//
// A plan names blocks of a fresh extraction and UTF-16 spans of their text.
// The rewrite checks the plan against that extraction, shares each block's
// replacements out over its w:t / w:delText elements, splices the new
// element contents into the part XML as the archive holds it (every other
// byte stays) and re-zips the package.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vk/docx/archive.hpp"
#include "vk/docx/errors.hpp"
#include "vk/docx/extraction.hpp"
#include "vk/payloads/docx.hpp"

namespace vk::docx {

using payloads::DocxBlockRewrite;
using payloads::DocxTextReplacement;

struct DocxRewriteOutput {
  std::string bytes;                       // the rewritten archive
  std::uint64_t block_rewrite_count = 0;   // entries of the plan
  std::uint64_t replacement_count = 0;     // replacements over the whole plan
};

// The new content of one text element of a part, or (`insert_after`) a new
// text element written right after the line break at `xml_path`: a line of a
// replacement that takes the place of that break's following text. `text` is
// unescaped.
struct DocxTextNodeEdit {
  std::vector<std::uint64_t> xml_path;
  std::string text;
  std::uint64_t extracted_length = 0;  // UTF-8 bytes of the element's text as extracted; 0 for an insertion
  bool insert_after = false;
};

struct XmlPathHash {
  std::size_t operator()(const std::vector<std::uint64_t>& path) const noexcept;
};
using DocxPartNodeEdits = std::unordered_map<std::vector<std::uint64_t>, DocxTextNodeEdit, XmlPathHash>;
// Part path to its node edits. A part may be present without edits.
using DocxNodeEditsByPart = std::unordered_map<std::string, DocxPartNodeEdits>;

// Bytes of `text` once written as element content: "&" 5, "<" and ">" 4,
// carriage return 5 (written as a character reference, since a raw one would
// read back as a line feed), every other character its UTF-8 length.
std::uint64_t docx_escaped_size(std::string_view text) noexcept;
// Appends `text` escaped as above.
void append_docx_escaped_text(std::string_view text, std::string& out);

// The module function's body: reads the plan, then rewrite_docx_package. A
// plan that does not read fails with invalid-replacement
// "DOCX rewrite plan is invalid: {reader's message}".
std::expected<DocxRewriteOutput, DocxError> rewrite_docx_text(std::string_view document, std::string_view rewrites_json);

// Extracts, validates the plan block by block, distributes and splices the
// replacements, refuses signed packages and re-zips. An empty plan returns
// a copy of the input once the document extracts.
std::expected<DocxRewriteOutput, DocxError> rewrite_docx_package(std::string_view document,
                                                                 const std::vector<DocxBlockRewrite>& plan);

// True when an entry name begins with "_xmlsignatures/" in any ASCII case.
bool package_has_digital_signature(const std::vector<DocxArchiveEntry>& entries) noexcept;

// `text` with the UTF-16 code units [start, end) replaced by `insert`; both
// offsets must fall on character boundaries within the text.
std::expected<std::string, DocxError> splice_utf16_range(std::string_view text, std::uint64_t start,
                                                         std::uint64_t end, std::string_view insert);

// Shares the validated replacements (ordered by start) of one block out over
// its text elements and merges the changed ones into `edits[part_path]`.
//
// Line breaks (w:br, w:cr) are kept, never removed: a span that runs from
// text over breaks (an address written on two lines) puts its replacement
// into its first text element and empties the covered text after it, so
// "Schillerstraße 41\n01067 Dresden" becomes "[ADDRESS_1]\n"; a span that
// starts at a break (a mask's replacement of the line feed itself) puts its
// replacement at the end of the text before the break. The way back
// is the reverse: a replacement holding k line feeds, on a span of text that
// k breaks directly follow, puts its first line into the span and each
// further line into a new text element after the break of the same rank,
// which gives "Schillerstraße 41\n01067 Dresden" again. Elsewhere line feeds
// are written into the text element as they are.
std::expected<void, DocxError> apply_block_rewrite(const DocxTextBlock& block, const std::string& part_path,
                                                   const std::vector<const DocxTextReplacement*>& replacements,
                                                   DocxNodeEditsByPart& edits);

// Escaped text of the edited elements, per part and over all parts.
std::expected<void, DocxError> check_rewritten_text_node_sizes(const DocxNodeEditsByPart& edits);

// Projects sizes, splices the edits into their parts and writes the new
// archive. Consumes `edits`.
std::expected<std::string, DocxError> rebuild_docx_archive(std::vector<DocxArchiveEntry>& entries,
                                                           DocxNodeEditsByPart& edits);

// The XML of one part with its edited elements' contents replaced (and
// xml:space="preserve" set where the new text needs it). Parsed once; the
// edits are written front to back into one new buffer, so every byte is
// copied once.
std::expected<std::string, DocxError> rewrite_part_text_nodes(std::string_view xml,
                                                              const std::vector<const DocxTextNodeEdit*>& edits);

}  // namespace vk::docx
