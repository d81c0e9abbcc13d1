// Text part kinds, the relationship audit and the coverage of parts that are
// not examined.
#include <algorithm>
#include <unordered_map>

#include "vk/docx/package.hpp"
#include "vk/docx/part_xml.hpp"
#include "vk/unicode.hpp"

namespace vk::docx {

namespace {

constexpr std::string_view kPiiSchemeReason =
    "target uses a PII-bearing external scheme (mailto/tel) that anonymization does not redact";
constexpr std::string_view kExternalReason = "target is external and is not examined or redacted by anonymization";
constexpr std::string_view kUnresolvedReason =
    "target does not resolve to a package part and is not examined or redacted by anonymization";
constexpr std::string_view kMetadataReason = "Document metadata parts are not extracted or redacted";
constexpr std::string_view kWordprocessingMlPartReason = "WordprocessingML part type is not extracted";
constexpr std::string_view kPackagePartTypeReason = "Package part type is not extracted or redacted";
constexpr std::string_view kCustomXmlReason = "Custom XML parts are not extracted or redacted";
constexpr std::string_view kNotExaminedReason = "Package part is not examined by anonymization";
constexpr std::string_view kXmlFallbackContentType = "application/xml";
constexpr std::string_view kOtherFallbackContentType = "application/octet-stream";

// Text part content types: the WordprocessingML prefix and one of these.
struct TextPartSuffix {
  std::string_view suffix;
  DocxPartKind kind;
};
constexpr TextPartSuffix kTextPartSuffixes[] = {
    {"comments+xml", DocxPartKind::Comments}, {"endnotes+xml", DocxPartKind::Endnotes},
    {"footer+xml", DocxPartKind::Footer},     {"footnotes+xml", DocxPartKind::Footnotes},
    {"header+xml", DocxPartKind::Header},     {"document.main+xml", DocxPartKind::MainDocument},
};

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && ascii_lower(a) == ascii_lower(b); }

// The text after the last "." when the text before it is not empty.
std::optional<std::string_view> extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool has_xml_extension(std::string_view name) {
  auto ext = extension(name);
  return ext && ascii_iequals(*ext, "xml");
}

std::string_view trim_unicode_space(std::string_view s) {
  while (!s.empty()) {
    auto d = unicode::decode_utf8_unchecked(s.data());
    if (!unicode::is_white_space(d.cp)) break;
    s.remove_prefix(d.len);
  }
  while (!s.empty()) {
    auto d = unicode::decode_utf8_before(s, s.size());
    if (!unicode::is_white_space(d.cp)) break;
    s.remove_suffix(d.len);
  }
  return s;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An ASCII letter, then letters, digits, "+", "-" or "." up to the first ":".
bool begins_with_scheme(std::string_view target) {
  std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(target[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = target[i];
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_package_relationship(const xml::Document& doc, const xml::TreeElement& e) {
  if (e.local != "Relationship") return false;
  auto ns = doc.namespace_of(e);
  return ns && (*ns == kPackageRelationshipsNamespace || *ns == kPackageRelationshipsStrictNamespace);
}

}  // namespace

std::optional<DocxPartKind> docx_part_kind_from_content_type(std::string_view content_type) noexcept {
  if (!content_type.starts_with(kWordprocessingMlContentTypePrefix)) return std::nullopt;
  std::string_view suffix = content_type.substr(kWordprocessingMlContentTypePrefix.size());
  for (const auto& s : kTextPartSuffixes) {
    if (s.suffix == suffix) return s.kind;
  }
  return std::nullopt;
}

bool is_relationships_part_name(std::string_view name) noexcept {
  if (name == "_rels/.rels") return true;
  std::string_view rest;
  if (name.starts_with("_rels/")) {
    rest = name.substr(6);
  } else {
    std::size_t at = name.rfind("/_rels/");
    if (at == std::string_view::npos) return false;
    rest = name.substr(at + 7);
  }
  if (rest.find('/') != std::string_view::npos) return false;
  auto ext = extension(rest);
  if (!ext || ext->size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = (*ext)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "rels"[i]) return false;
  }
  return true;
}

std::optional<std::string> normalize_package_path(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (seg == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (segments.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out.push_back('/');
    out.append(segments[i]);
  }
  return out;
}

std::optional<std::string> resolve_relationship_target(std::string_view relationships_part, std::string_view target) {
  std::string decoded;
  decoded.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() &&
        hex_value(target[i + 1]) >= 0 && hex_value(target[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex_value(target[i + 1]) * 16 + hex_value(target[i + 2])));
      i += 2;
    } else {
      decoded.push_back(target[i]);
    }
  }
  if (!unicode::is_valid_utf8(decoded)) return std::nullopt;
  if (decoded.starts_with('/')) {
    std::size_t first = decoded.find_first_not_of('/');
    return normalize_package_path(first == std::string::npos ? std::string_view{} : std::string_view(decoded).substr(first));
  }
  std::size_t rels = relationships_part.rfind("_rels/");
  std::string joined(rels == std::string_view::npos ? std::string_view{} : relationships_part.substr(0, rels));
  joined.append(decoded);
  return normalize_package_path(joined);
}

std::expected<std::vector<DocxPartCoverage>, DocxPackageError> read_part_relationships(
    const std::vector<DocxArchiveEntry>& entries) {
  std::unordered_map<std::string, bool> lowered;
  lowered.reserve(entries.size());
  for (const auto& e : entries) lowered.emplace(ascii_lower(e.name), true);
  std::vector<DocxPartCoverage> out;
  for (const auto& entry : entries) {
    if (!is_relationships_part_name(entry.name)) continue;
    auto tree = parse_docx_part_xml(entry.data, entry.name);
    if (!tree) return std::unexpected(std::move(tree.error()));
    for (const auto& e : tree->elements) {
      if (!is_package_relationship(*tree, e)) continue;
      auto raw_target = attribute_by_local_name(e, "Target");
      if (!raw_target) continue;
      std::string_view target = trim_unicode_space(*raw_target);
      auto mode = attribute_by_local_name(e, "TargetMode");
      bool external = (mode && ascii_iequals(trim_unicode_space(*mode), "External")) || begins_with_scheme(target) ||
                      target.starts_with("//");
      std::string_view reason;
      if (external) {
        std::string lower = ascii_lower(target);
        reason = lower.starts_with("mailto:") || lower.starts_with("tel:") ? kPiiSchemeReason : kExternalReason;
      } else {
        auto resolved = resolve_relationship_target(entry.name, target);
        if (resolved && lowered.contains(ascii_lower(*resolved))) continue;
        reason = kUnresolvedReason;
      }
      std::string label = "Relationship ";
      if (auto id = attribute_by_local_name(e, "Id")) {
        label.push_back('"');
        label.append(*id);
        label.append("\" ");
      }
      label.append(reason);
      out.push_back(DocxPartCoverage::unsupported(entry.name, std::string(kRelationshipsContentType), std::move(label)));
    }
  }
  return out;
}

void classify_non_text_part(const std::vector<DocxContentTypeOverride>& overrides,
                            const std::vector<DocxArchiveEntry>& entries, std::unordered_set<std::string>& examined,
                            std::vector<DocxPartCoverage>& coverage) {
  std::unordered_map<std::string_view, std::string_view> content_type_of;
  for (const auto& o : overrides) {
    content_type_of.emplace(o.part_name, o.content_type);
    if (examined.contains(o.part_name)) continue;
    std::string_view ct = o.content_type;
    std::string_view reason;
    if (ct == kRelationshipsContentType) continue;
    if (ct == kCorePropertiesContentType || ct == kExtendedPropertiesContentType || ct == kCustomPropertiesContentType) {
      reason = kMetadataReason;
    } else if (ct.starts_with(kWordprocessingMlContentTypePrefix)) {
      reason = kWordprocessingMlPartReason;
    } else {
      reason = kPackagePartTypeReason;
    }
    coverage.push_back(DocxPartCoverage::unsupported(o.part_name, o.content_type, std::string(reason)));
    examined.insert(o.part_name);
  }
  for (const auto& entry : entries) {
    const std::string& name = entry.name;
    if (examined.contains(name) || name.ends_with('/') || is_relationships_part_name(name)) continue;
    std::string_view ct;
    if (auto found = content_type_of.find(name); found != content_type_of.end()) {
      ct = found->second;
    } else if (name == "docProps/core.xml") {
      ct = kCorePropertiesContentType;
    } else if (name == "docProps/app.xml") {
      ct = kExtendedPropertiesContentType;
    } else if (name == "docProps/custom.xml") {
      ct = kCustomPropertiesContentType;
    } else if (has_xml_extension(name)) {
      ct = kXmlFallbackContentType;
    } else {
      ct = kOtherFallbackContentType;
    }
    std::string_view reason = kNotExaminedReason;
    if (name.starts_with("docProps/")) {
      reason = kMetadataReason;
    } else if (name.starts_with("customXml/") && has_xml_extension(name)) {
      reason = kCustomXmlReason;
    }
    coverage.push_back(DocxPartCoverage::unsupported(name, std::string(ct), std::string(reason)));
  }
}

}  // namespace vk::docx
