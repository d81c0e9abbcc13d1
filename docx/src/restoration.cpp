// Restoration planning: the session's placeholders found block by block.
#include "vk/docx/restoration.hpp"

#include <array>

#include "vk/docx/package.hpp"
#include "vk/json/schema.hpp"
#include "vk/json/writer.hpp"
#include "vk/payloads/docx.hpp"

namespace vk::docx {

namespace {

constexpr std::array<std::string_view, 3> kRestorationCodeTexts = {
    "invalid-placeholder", "restoration-limit-exceeded", "unsupported-document"};

constexpr std::string_view kIncompletePlaceholder =
    "DOCX text contains an incomplete placeholder for the expected session";

DocxRestorationError restoration_error(DocxRestorationErrorCode code, std::string message) {
  return DocxRestorationError{std::move(message), code};
}

DocxRestorationError from_package_error(const DocxPackageError& error) {
  bool limit = error.kind == DocxPackageErrorKind::ArchiveLimitExceeded ||
               error.kind == DocxPackageErrorKind::UncompressedLimitExceeded;
  return restoration_error(
      limit ? DocxRestorationErrorCode::RestorationLimitExceeded : DocxRestorationErrorCode::UnsupportedDocument,
      error.message);
}

// Scans one block text; `pairs` runs on across blocks.
std::expected<void, DocxRestorationError> scan_block(std::string_view text, std::string_view fragment,
                                                     std::uint64_t& pairs,
                                                     std::vector<DocxPlaceholderCandidate>& found) {
  bool open = false;
  std::size_t open_byte = 0;
  std::uint64_t open_unit = 0;
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (lead == '[') {
      if (open && parse_placeholder_candidate(text.substr(open_byte + 1, i - open_byte - 1), fragment)) {
        return std::unexpected(
            restoration_error(DocxRestorationErrorCode::InvalidPlaceholder, std::string(kIncompletePlaceholder)));
      }
      open = true;
      open_byte = i;
      open_unit = w;
    } else if (lead == ']' && open) {
      if (++pairs > kMaxPlaceholderCandidates) {
        return std::unexpected(restoration_error(
            DocxRestorationErrorCode::RestorationLimitExceeded,
            "DOCX restoration must not inspect more than " + std::to_string(kMaxPlaceholderCandidates) +
                " placeholder candidates"));
      }
      std::string_view candidate = text.substr(open_byte, i + 1 - open_byte);
      std::uint64_t length = w + 1 - open_unit;
      if (parse_placeholder_candidate(candidate, fragment)) {
        if (length > kMaxPlaceholderUtf16Length) {
          return std::unexpected(restoration_error(DocxRestorationErrorCode::InvalidPlaceholder,
                                                   "DOCX session placeholder exceeds the maximum length"));
        }
        found.push_back(DocxPlaceholderCandidate{std::string(candidate), open_unit, w + 1});
      }
      open = false;
    }
    w += len == 4 ? 2 : 1;
    i += len;
  }
  if (open && parse_placeholder_candidate(text.substr(open_byte + 1), fragment)) {
    return std::unexpected(
        restoration_error(DocxRestorationErrorCode::InvalidPlaceholder, std::string(kIncompletePlaceholder)));
  }
  return {};
}

}  // namespace

std::string_view docx_restoration_error_code_text(DocxRestorationErrorCode code) noexcept {
  auto i = static_cast<std::size_t>(code);
  return i < kRestorationCodeTexts.size() ? kRestorationCodeTexts[i] : std::string_view{};
}

std::string docx_restoration_error_display(const DocxRestorationError& error) {
  std::string out(docx_restoration_error_code_text(error.code));
  out.append(": ");
  out.append(error.message);
  return out;
}

std::string docx_session_fragment(std::string_view session_id) {
  std::string out;
  out.reserve(session_id.size());
  for (char c : session_id) {
    if (c == '_') {
      out.append("%5F");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool parse_placeholder_candidate(std::string_view candidate, std::string_view fragment) noexcept {
  std::string_view body = candidate;
  if (!body.empty() && body.front() == '[') body.remove_prefix(1);
  if (!body.empty() && body.back() == ']') body.remove_suffix(1);
  std::size_t last = body.rfind('_');
  if (last == std::string_view::npos || last == 0) return false;
  std::size_t before = body.rfind('_', last - 1);
  if (before == std::string_view::npos || before == 0) return false;
  return body.substr(before + 1, last - before - 1) == fragment;
}

std::expected<DocxRestorationPlan, DocxRestorationError> plan_docx_restoration(std::string_view document,
                                                                              std::string_view session_id) {
  auto extraction = read_docx_package(document);
  if (!extraction) return std::unexpected(from_package_error(extraction.error()));
  std::string fragment = docx_session_fragment(session_id);
  DocxRestorationPlan plan;
  for (const DocxTextBlock& block : extraction->blocks) {
    std::vector<DocxPlaceholderCandidate> found;
    if (auto r = scan_block(block.text, fragment, plan.candidate_count, found); !r) {
      return std::unexpected(std::move(r.error()));
    }
    if (!found.empty()) plan.blocks.push_back(DocxRestorationBlock{block.location, block.text, std::move(found)});
  }
  plan.extraction = std::move(*extraction);
  return plan;
}

void serialize_docx_restoration_plan_json(const DocxRestorationPlan& plan, std::string& out) {
  json::Writer w(out);
  json::ObjectWriter root(w);
  root.key("extraction");
  serialize_docx_extraction_json(plan.extraction, out);
  root.key("blocks").raw('[');
  for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
    if (i) w.raw(',');
    const DocxRestorationBlock& block = plan.blocks[i];
    json::ObjectWriter o(w);
    payloads::write_docx_block_location(o, block.location);
    o.key("expectedText").string(block.expected_text);
    o.key("candidates").raw('[');
    for (std::size_t j = 0; j < block.candidates.size(); ++j) {
      if (j) w.raw(',');
      const DocxPlaceholderCandidate& c = block.candidates[j];
      json::ObjectWriter co(w);
      co.key("start").unsigned_int(c.start);
      co.key("end").unsigned_int(c.end);
      co.key("candidate").string(c.candidate);
      co.close();
    }
    w.raw(']');
    o.close();
  }
  w.raw(']');
  root.key("candidateCount").unsigned_int(plan.candidate_count);
  root.close();
}

std::expected<std::string, DocxRestorationError> plan_docx_restoration_json(std::string_view document,
                                                                           std::string_view session_id) {
  auto plan = plan_docx_restoration(document, session_id);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::string out;
  serialize_docx_restoration_plan_json(*plan, out);
  return out;
}

}  // namespace vk::docx
