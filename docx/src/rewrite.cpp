// The rewrite driver: plan reading, validation of every block rewrite
// against a fresh extraction, and the signed-package refusal.
#include <algorithm>
#include <unordered_set>

#include "utf16_cursor.hpp"
#include "vk/docx/package.hpp"
#include "rewrite_support.hpp"
#include "vk/docx/rewrite.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {

namespace {

using detail::rewrite_error;
using detail::rewrite_limit_error;
using detail::saturating_add;


// Hashing and equality of a location held elsewhere (the extraction or the
// plan), so the index and the seen set copy no paths.
struct LocationRef {
  const DocxBlockLocation* location;
  bool operator==(const LocationRef& other) const { return *location == *other.location; }
};
struct LocationRefHash {
  std::size_t operator()(const LocationRef& ref) const noexcept {
    const DocxBlockLocation& l = *ref.location;
    XmlPathHash paths;
    std::size_t h = std::hash<std::string>{}(l.part.path);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(l.kind));
    mix(static_cast<std::size_t>(l.part.kind));
    mix(static_cast<std::size_t>(l.block_index));
    mix(paths(l.xml_path));
    mix(paths(l.table_path));
    mix(paths(l.row_path));
    mix(paths(l.cell_path));
    mix(paths(l.text_box_path));
    return h;
  }
};

bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool only_xml_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode_utf8(text, i);
    if (!d || !is_xml_char(d->cp)) return false;
    i += d->len;
  }
  return true;
}

// Every live mc:AlternateContent around an extracted block, with the
// branches the walk passed over. Word processors write a text box twice, as
// a DrawingML mc:Choice (the one they display) and a VML mc:Fallback (the one
// extracted); a replacement made in one must be made in the other, or the
// displayed copy keeps the value.
class AlternateMirrors {
 public:
  AlternateMirrors(const DocxExtraction& extraction, const DocxAlternateBranchesByPart& branches) {
    for (const auto& [part, list] : branches) {
      auto& groups = groups_[part];
      for (const DocxAlternateBranch& b : list) groups[b.alternate_content_path].passed_over.push_back(&b);
    }
    if (groups_.empty()) return;
    for (const DocxTextBlock& block : extraction.blocks) {
      auto part = groups_.find(block.location.part.path);
      if (part == groups_.end()) continue;
      const auto& path = block.location.xml_path;
      std::vector<std::uint64_t> prefix;
      prefix.reserve(path.size());
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        prefix.push_back(path[i]);
        auto group = part->second.find(prefix);
        if (group == part->second.end()) continue;
        around_[&block].emplace_back(&group->second, group->second.walked.size());
        group->second.walked.push_back(&block);
      }
      // Text of the block itself inside an element whose other branch has
      // text (w:t straight in the branches of a run): no paragraph to match.
      for (const DocxTextSegment& segment : block.segments) {
        // w:p/w:r/w:t is as shallow as text gets; a branch adds two levels.
        if (segment.xml_path.size() <= path.size() + 2) continue;
        std::vector<std::uint64_t> inner(path);
        for (std::size_t i = path.size(); i + 1 < segment.xml_path.size(); ++i) {
          inner.push_back(segment.xml_path[i]);
          auto group = part->second.find(inner);
          if (group != part->second.end() && group->second.other_branch_has_text()) {
            inline_[&block].emplace_back(segment.start, segment.end);
            break;
          }
        }
      }
    }
  }

  // Applies a block's ordered replacements to its copy in every passed-over
  // branch around it, or refuses when a branch holds text that cannot be
  // matched paragraph by paragraph with the extracted one.
  std::expected<void, DocxError> apply(const DocxTextBlock& block, const std::string& part_path,
                                       const std::vector<const DocxTextReplacement*>& ordered,
                                       DocxNodeEditsByPart& edits) const {
    if (auto inline_text = inline_.find(&block); inline_text != inline_.end()) {
      for (const auto& [start, end] : inline_text->second) {
        for (const DocxTextReplacement* r : ordered) {
          if (r->start < end && start < r->end) {
            return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kBranchesDiffer));
          }
        }
      }
    }
    auto found = around_.find(&block);
    if (found == around_.end()) return {};
    for (const auto& [group, position] : found->second) {
      for (const DocxAlternateBranch* branch : group->passed_over) {
        if (!has_text(*branch)) continue;  // nothing there to keep a value
        if (branch->opaque || !same_texts(group->walked, branch->blocks)) {
          return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement, kBranchesDiffer));
        }
        if (auto r = apply_block_rewrite(branch->blocks[position], part_path, ordered, edits); !r) return r;
      }
    }
    return {};
  }

 private:
  static constexpr std::string_view kBranchesDiffer =
      "DOCX alternate content branches differ and cannot be rewritten consistently";

  static bool has_text(const DocxAlternateBranch& branch) {
    return branch.opaque || std::any_of(branch.blocks.begin(), branch.blocks.end(),
                                        [](const DocxTextBlock& b) { return !b.text.empty(); });
  }

  struct Group {
    std::vector<const DocxAlternateBranch*> passed_over;
    std::vector<const DocxTextBlock*> walked;  // extracted blocks inside the element, in block order

    bool other_branch_has_text() const {
      return std::any_of(passed_over.begin(), passed_over.end(), [](const auto* b) { return has_text(*b); });
    }
  };

  static bool same_texts(const std::vector<const DocxTextBlock*>& walked, const std::vector<DocxTextBlock>& copy) {
    if (walked.size() != copy.size()) return false;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (walked[i]->text != copy[i].text) return false;
    }
    return true;
  }

  std::unordered_map<std::string, std::unordered_map<std::vector<std::uint64_t>, Group, XmlPathHash>> groups_;
  std::unordered_map<const DocxTextBlock*, std::vector<std::pair<const Group*, std::size_t>>> around_;
  // UTF-16 ranges of a block's segments that lie in such an element.
  std::unordered_map<const DocxTextBlock*, std::vector<std::pair<std::uint64_t, std::uint64_t>>> inline_;
};

// Running totals of one call.
struct Budgets {
  std::uint64_t replacements = 0;
  std::uint64_t replacement_bytes = 0;
  std::unordered_map<std::string, std::uint64_t> part_bytes;
};

// Checks one rewrite against its block and hands its ordered replacements
// to the distribution over text nodes.
std::expected<void, DocxError> validate_and_apply(
    const DocxBlockRewrite& rewrite,
    const std::unordered_map<LocationRef, const DocxTextBlock*, LocationRefHash>& index,
    std::unordered_set<LocationRef, LocationRefHash>& seen, Budgets& budgets, const AlternateMirrors& mirrors,
    DocxNodeEditsByPart& edits) {
  if (!seen.insert(LocationRef{&rewrite.location}).second) {
    return std::unexpected(
        rewrite_error(DocxErrorCode::InvalidReplacement, "Each DOCX block may appear in a rewrite plan only once"));
  }
  auto found = index.find(LocationRef{&rewrite.location});
  if (found == index.end() || found->second->text != rewrite.expected_text) {
    return std::unexpected(
        rewrite_error(DocxErrorCode::StaleExtraction, "DOCX block location or expected text no longer matches"));
  }
  const DocxTextBlock& block = *found->second;
  if (rewrite.replacements.empty()) {
    return std::unexpected(
        rewrite_error(DocxErrorCode::InvalidReplacement, "DOCX block rewrite plans must contain at least one replacement"));
  }
  budgets.replacements = saturating_add(budgets.replacements, rewrite.replacements.size());
  if (budgets.replacements > kMaxRewriteReplacements) {
    return std::unexpected(rewrite_limit_error("DOCX rewrites must not contain more than ", kMaxRewriteReplacements, " replacements"));
  }
  std::uint64_t size = 0;
  for (const auto& r : rewrite.replacements) size = saturating_add(size, docx_escaped_size(r.replacement));
  budgets.replacement_bytes = saturating_add(budgets.replacement_bytes, size);
  if (budgets.replacement_bytes > kMaxRewriteReplacementBytes) {
    return std::unexpected(rewrite_limit_error("DOCX rewrite replacement text must not exceed ", kMaxRewriteReplacementBytes,
                                 " aggregate escaped UTF-8 bytes"));
  }
  const std::string& part_path = rewrite.location.part.path;
  auto recorded = budgets.part_bytes.find(part_path);
  std::uint64_t part_size = saturating_add(size, recorded == budgets.part_bytes.end() ? 0 : recorded->second);
  if (part_size > kMaxRewritePartReplacementBytes) {
    return std::unexpected(rewrite_limit_error("DOCX rewrite replacement text for a single part must not exceed ",
                                 kMaxRewritePartReplacementBytes, " aggregate escaped UTF-8 bytes"));
  }
  budgets.part_bytes.insert_or_assign(part_path, part_size);
  edits.try_emplace(part_path);

  std::vector<const DocxTextReplacement*> ordered;
  ordered.reserve(rewrite.replacements.size());
  for (const auto& r : rewrite.replacements) ordered.push_back(&r);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const DocxTextReplacement* a, const DocxTextReplacement* b) { return a->start < b->start; });

  Utf16Cursor cursor(block.text);
  const DocxTextReplacement* previous = nullptr;
  for (const DocxTextReplacement* r : ordered) {
    if (r->start >= r->end || !cursor.byte_at(r->start) || !cursor.byte_at(r->end)) {
      return std::unexpected(rewrite_error(DocxErrorCode::InvalidReplacement,
                                   "DOCX replacement spans must be nonempty bounded integer ranges at UTF-16 boundaries"));
    }
    if (!only_xml_chars(r->replacement)) {
      return std::unexpected(
          rewrite_error(DocxErrorCode::InvalidReplacement, "DOCX replacement text must contain only valid XML characters"));
    }
    if (previous != nullptr && r->start < previous->end) {
      return std::unexpected(rewrite_error(DocxErrorCode::InvalidReplacement, "DOCX replacement spans must not overlap"));
    }
    previous = r;
  }
  if (auto r = apply_block_rewrite(block, part_path, ordered, edits); !r) return r;
  return mirrors.apply(block, part_path, ordered, edits);
}

}  // namespace

bool package_has_digital_signature(const std::vector<DocxArchiveEntry>& entries) noexcept {
  constexpr std::string_view kSignatureFolder = "_xmlsignatures/";
  for (const DocxArchiveEntry& entry : entries) {
    if (entry.name.size() < kSignatureFolder.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < kSignatureFolder.size() && match; ++i) {
      char c = entry.name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == kSignatureFolder[i];
    }
    if (match) return true;
  }
  return false;
}

std::expected<DocxRewriteOutput, DocxError> rewrite_docx_package(std::string_view document,
                                                                 const std::vector<DocxBlockRewrite>& plan) {
  DocxAlternateBranchesByPart branches;
  auto extraction = read_docx_package(document, &branches);
  if (!extraction) return std::unexpected(docx_rewrite_error_from_package_error(extraction.error()));
  if (plan.empty()) return DocxRewriteOutput{std::string(document), 0, 0};
  AlternateMirrors mirrors(*extraction, branches);

  std::unordered_map<LocationRef, const DocxTextBlock*, LocationRefHash> index;
  index.reserve(extraction->blocks.size());
  for (const DocxTextBlock& block : extraction->blocks) index.insert_or_assign(LocationRef{&block.location}, &block);

  std::unordered_set<LocationRef, LocationRefHash> seen;
  seen.reserve(plan.size());
  Budgets budgets;
  DocxNodeEditsByPart edits;
  for (const DocxBlockRewrite& rewrite : plan) {
    if (auto r = validate_and_apply(rewrite, index, seen, budgets, mirrors, edits); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  if (auto r = check_rewritten_text_node_sizes(edits); !r) return std::unexpected(std::move(r.error()));

  auto entries = open_docx_archive(document);
  if (!entries) return std::unexpected(docx_rewrite_error_from_package_error(entries.error()));
  if (package_has_digital_signature(*entries)) {
    return std::unexpected(rewrite_error(DocxErrorCode::UnsupportedReplacement,
                                 "Digitally signed DOCX packages must be re-signed before rewriting"));
  }
  auto bytes = rebuild_docx_archive(*entries, edits);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return DocxRewriteOutput{std::move(*bytes), plan.size(), budgets.replacements};
}

std::expected<DocxRewriteOutput, DocxError> rewrite_docx_text(std::string_view document, std::string_view rewrites_json) {
  auto plan = payloads::parse_docx_rewrite_plan(rewrites_json);
  if (!plan) {
    return std::unexpected(
        DocxError{"DOCX rewrite plan is invalid: " + plan.error().message, DocxErrorCode::InvalidReplacement});
  }
  return rewrite_docx_package(document, *plan);
}

}  // namespace vk::docx
