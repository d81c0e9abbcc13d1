// The extraction driver: archive, content types, the main-document
// relationship, the walk of every text part under package-wide budgets, the
// relationship audit and the coverage of everything else.
#include <unordered_map>

#include "vk/docx/package.hpp"
#include "vk/docx/part_xml.hpp"

namespace vk::docx {

namespace {

// Drives the extraction of a whole package and returns either a complete result or the first
// error. The unpacked entries are indexed by name, the content types tell which parts hold text,
// and the package relationships must name the same main document. Each text part is then walked
// with whatever the earlier parts left of the shared budgets, and its blocks and counts are merged
// into one extraction. The relationship audit and the classification of the other parts complete
// the coverage. The JSON entry point runs the same path and serializes the result.
constexpr std::string_view kContentTypesName = "[Content_Types].xml";
constexpr std::string_view kPackageRelationshipsName = "_rels/.rels";
// The same relationship type has two spellings, one for transitional and one for strict documents;
// read_main_document_target accepts either.
constexpr std::string_view kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr std::string_view kOfficeDocumentStrictType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

using Failure = std::unexpected<DocxPackageError>;

DocxPackageError invalid_package(std::string message) {
  return package_error(DocxPackageErrorKind::InvalidPackage, std::move(message));
}

// Part names may start with a slash while archive entry names do not, so "/word/document.xml"
// becomes "word/document.xml". Only one slash goes: "//x" becomes "/x", which the path rule then
// refuses.
std::string_view strip_one_slash(std::string_view s) { return s.starts_with('/') ? s.substr(1) : s; }

// Detects unsigned wraparound: a total of 2^64 - 1 plus 1 gives 0, which is below the old total.
// On false the total is left unchanged.
bool add_checked(std::uint64_t& total, std::uint64_t value) {
  if (total + value < total) return false;
  total += value;
  return true;
}

std::expected<std::vector<DocxContentTypeOverride>, DocxPackageError> read_content_types(std::string_view bytes) {
  auto tree = parse_docx_part_xml(bytes, kContentTypesName);
  if (!tree) return Failure(std::move(tree.error()));
  std::vector<DocxContentTypeOverride> overrides;
  std::unordered_map<std::string, bool> taken;
  for (const auto& e : tree->elements) {
    if (e.local != "Override" || tree->namespace_of(e) != kContentTypesNamespace) continue;
    auto part_name = attribute_by_local_name(e, "PartName");
    auto content_type = attribute_by_local_name(e, "ContentType");
    if (!part_name || !content_type) return Failure(invalid_package("DOCX content-type override is incomplete"));
    std::string name(strip_one_slash(*part_name));
    // Duplicates are found after the slash is removed, so "/a.xml" and "a.xml" collide. The map
    // receives a copy, which leaves the name free to be moved into the result below.
    if (!is_safe_package_path(name) || !taken.emplace(name, true).second) {
      return Failure(invalid_package("DOCX content-type overrides must have unique safe paths"));
    }
    overrides.push_back(DocxContentTypeOverride{std::move(name), std::move(*content_type)});
  }
  return overrides;
}

std::expected<std::string, DocxPackageError> read_main_document_target(std::string_view bytes) {
  auto tree = parse_docx_part_xml(bytes, kPackageRelationshipsName);
  if (!tree) return Failure(std::move(tree.error()));
  std::vector<std::string> targets;
  for (const auto& e : tree->elements) {
    if (e.local != "Relationship") continue;
    auto ns = tree->namespace_of(e);
    if (ns != kPackageRelationshipsNamespace && ns != kPackageRelationshipsStrictNamespace) continue;
    auto type = attribute_by_local_name(e, "Type");
    if (!type || (*type != kOfficeDocumentType && *type != kOfficeDocumentStrictType)) continue;
    auto target = attribute_by_local_name(e, "Target");
    auto mode = attribute_by_local_name(e, "TargetMode");
    // A missing TargetMode counts as internal; only the exact value "External" is refused.
    if (!target || (mode && *mode == "External")) {
      return Failure(invalid_package("DOCX main-document relationship must be internal"));
    }
    std::string_view path = strip_one_slash(*target);
    // The colon test also refuses targets with a URI scheme, which the path rule alone would let
    // through.
    if (!is_safe_package_path(path) || path.find(':') != std::string_view::npos) {
      return Failure(invalid_package("DOCX main-document relationship has an unsafe target"));
    }
    targets.emplace_back(path);
  }
  // Two matching relationships fail even when they name the same target, and so does none at all.
  if (targets.size() != 1) {
    return Failure(invalid_package("DOCX archive must contain exactly one main-document relationship"));
  }
  return std::move(targets.front());
}

}  // namespace

// Pass null for branches when the alternate branches are not needed; they are then not collected.
// The map is filled while the parts are walked, so after an error it can already hold branches of
// earlier parts.
std::expected<DocxExtraction, DocxPackageError> read_docx_package(std::string_view document,
                                                                  DocxAlternateBranchesByPart* branches) {
  auto entries = open_docx_archive(document);
  if (!entries) return Failure(std::move(entries.error()));
  std::unordered_map<std::string_view, const DocxArchiveEntry*> by_name;
  by_name.reserve(entries->size());
  // Keys and pointers refer into the entries vector, so it must not be changed or moved from while
  // this map is in use.
  for (const auto& e : *entries) by_name.emplace(e.name, &e);

  auto content_types = by_name.find(kContentTypesName);
  if (content_types == by_name.end()) return Failure(invalid_package("DOCX archive is missing [Content_Types].xml"));
  auto overrides = read_content_types(content_types->second->data);
  if (!overrides) return Failure(std::move(overrides.error()));

  auto relationships = by_name.find(kPackageRelationshipsName);
  if (relationships == by_name.end()) return Failure(invalid_package("DOCX archive is missing _rels/.rels"));
  auto main_target = read_main_document_target(relationships->second->data);
  if (!main_target) return Failure(std::move(main_target.error()));

  std::vector<DocxPart> text_parts;
  std::size_t main_documents = 0;
  const DocxPart* main_part = nullptr;
  for (const auto& o : *overrides) {
    if (auto kind = docx_part_kind_from_content_type(o.content_type)) {
      text_parts.push_back(DocxPart{*kind, o.part_name});
    }
  }
  // The pointer to the main part is taken in a second loop because push_back in the first could
  // reallocate the vector and leave it dangling.
  for (const auto& p : text_parts) {
    if (p.kind == DocxPartKind::MainDocument) {
      ++main_documents;
      main_part = &p;
    }
  }
  if (main_documents != 1) return Failure(invalid_package("DOCX archive must contain exactly one main document"));
  // The count test above guarantees that main_part is set. The comparison is an exact,
  // case-sensitive string match.
  if (main_part->path != *main_target) {
    return Failure(invalid_package("DOCX main-document relationship and content type do not agree"));
  }

  DocxExtraction extraction;
  DocxCoverage& coverage = extraction.coverage;
  // Collects the names already dealt with, starting with the two structural parts read above; each
  // walked part is added, and classify_non_text_part receives the set.
  std::unordered_set<std::string> examined{std::string(kContentTypesName), std::string(kPackageRelationshipsName)};
  std::uint64_t blocks = 0, segments = 0, events = 0, scans = 0, context_bytes = 0;
  std::uint64_t branch_blocks = 0, branch_segments = 0;  // each part stays within what was left
  auto overflow = [](std::string_view what) {
    return Failure(package_error(DocxPackageErrorKind::UncompressedLimitExceeded, std::string(what)));
  };
  for (const auto& part : text_parts) {
    auto entry = by_name.find(part.path);
    if (entry == by_name.end()) {
      return Failure(invalid_package(std::string("DOCX archive is missing declared part: ") + part.path));
    }
    DocxWalkBudgets budgets;
    // The min keeps the subtraction from wrapping: with a limit of 100 and 130 used, the part gets
    // 0 instead of a huge number.
    budgets.blocks_left = kMaxTextBlocks - std::min(blocks, kMaxTextBlocks);
    budgets.segments_left = kMaxTextSegments - std::min(segments, kMaxTextSegments);
    budgets.events_left = kMaxXmlEvents - std::min(events, kMaxXmlEvents);
    budgets.scan_operations_left = kMaxScanOperations - std::min(scans, kMaxScanOperations);
    budgets.context_text_bytes_left = kMaxContextTextBytes - std::min(context_bytes, kMaxContextTextBytes);
    budgets.collect_alternate_branches = branches != nullptr;
    budgets.alternate_blocks_left = kMaxTextBlocks - std::min(branch_blocks, kMaxTextBlocks);
    budgets.alternate_segments_left = kMaxTextSegments - std::min(branch_segments, kMaxTextSegments);
    auto walked = walk_docx_text_part(part, entry->second->data, budgets);
    if (!walked) return Failure(std::move(walked.error()));
    if (!add_checked(segments, walked->segment_count)) return overflow("DOCX text segment count overflowed");
    if (!add_checked(events, walked->event_count)) return overflow("DOCX XML event count overflowed");
    if (!add_checked(scans, walked->scan_operation_count)) {
      return overflow("DOCX inline-context scan operation count overflowed");
    }
    context_bytes += walked->context_text_bytes;  // each part stays within what was left
    // Blocks keep the order of the content-type overrides, since text_parts was filled in that
    // order.
    for (auto& b : walked->blocks) extraction.blocks.push_back(std::move(b));
    coverage.parts.push_back(DocxPartCoverage::extracted(part, walked->block_count));
    blocks += walked->block_count;
    if (!add_checked(coverage.hyperlink_text_segment_count, walked->hyperlink_text_segment_count) ||
        !add_checked(coverage.revision_text_segment_count, walked->revision_text_segment_count) ||
        !add_checked(coverage.unsupported_alternate_content_count, walked->alternate_content_count) ||
        !add_checked(coverage.unsupported_symbol_count, walked->symbol_count) ||
        !add_checked(coverage.unsupported_field_instruction_count, walked->field_instruction_count)) {
      return overflow("DOCX coverage count overflowed");
    }
    examined.insert(part.path);
    if (branches != nullptr && !walked->alternate_branches.empty()) {
      branch_blocks += walked->alternate_block_count;
      branch_segments += walked->alternate_segment_count;
      // Indexing creates the list, so only parts that have branches get a key in the caller's map.
      auto& list = (*branches)[part.path];
      for (auto& b : walked->alternate_branches) list.push_back(std::move(b));
    }
  }

  auto audit = read_part_relationships(*entries);
  if (!audit) return Failure(std::move(audit.error()));
  // The audit's entries follow all extracted parts in the coverage, before the remaining parts are
  // classified.
  for (auto& c : *audit) coverage.parts.push_back(std::move(c));
  classify_non_text_part(*overrides, *entries, examined, coverage.parts);
  extraction.contract_version = 1;
  return extraction;
}

std::expected<std::string, DocxPackageError> extract_docx_text_json(std::string_view document) {
  auto extraction = read_docx_package(document);
  if (!extraction) return Failure(std::move(extraction.error()));
  std::string out;
  out.reserve(128);
  serialize_docx_extraction_json(*extraction, out);
  return out;
}

}  // namespace vk::docx
