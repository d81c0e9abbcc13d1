// Finding a session's placeholders in a DOCX document.
//
//   auto json = vk::docx::plan_docx_restoration_json(document_bytes, "case_7");
//   if (!json) return vk::docx::docx_restoration_error_display(json.error());
//   // {"extraction":{...},"blocks":[{"location":..,"expectedText":..,
//   //  "candidates":[{"start":3,"end":22,"candidate":"[PERSON_case%5F7_1]"}]}],"candidateCount":1}
//
// Placeholders have the form "[" label "_" fragment "_" counter "]", the
// fragment being the session id with "_" written "%5F". Spans are UTF-16
// code units of the block text, as a rewrite plan takes them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vk/docx/errors.hpp"
#include "vk/docx/extraction.hpp"

namespace vk::docx {

enum class DocxRestorationErrorCode : std::uint8_t {
  InvalidPlaceholder = 0,        // "invalid-placeholder"
  RestorationLimitExceeded = 1,  // "restoration-limit-exceeded"
  UnsupportedDocument = 2,       // "unsupported-document"
};
std::string_view docx_restoration_error_code_text(DocxRestorationErrorCode code) noexcept;

struct DocxRestorationError {
  std::string message;
  DocxRestorationErrorCode code = DocxRestorationErrorCode::UnsupportedDocument;
};
// "{code}: {message}".
std::string docx_restoration_error_display(const DocxRestorationError& error);

struct DocxPlaceholderCandidate {
  std::string candidate;    // brackets included
  std::uint64_t start = 0;  // UTF-16 offset of "["
  std::uint64_t end = 0;    // UTF-16 offset just after "]"
};

struct DocxRestorationBlock {
  DocxBlockLocation location;
  std::string expected_text;
  std::vector<DocxPlaceholderCandidate> candidates;  // text order, never empty
};

struct DocxRestorationPlan {
  DocxExtraction extraction;
  std::vector<DocxRestorationBlock> blocks;  // extraction order
  std::uint64_t candidate_count = 0;         // bracket pairs inspected, matching or not
};

// The session id with every "_" written "%5F".
std::string docx_session_fragment(std::string_view session_id);

// True when the text between the last two "_" of the candidate (one leading
// "[" and one trailing "]" dropped) equals the fragment, with a non-empty
// label before them.
bool parse_placeholder_candidate(std::string_view candidate, std::string_view fragment) noexcept;

std::expected<DocxRestorationPlan, DocxRestorationError> plan_docx_restoration(std::string_view document,
                                                                              std::string_view session_id);
void serialize_docx_restoration_plan_json(const DocxRestorationPlan& plan, std::string& out);
std::expected<std::string, DocxRestorationError> plan_docx_restoration_json(std::string_view document,
                                                                           std::string_view session_id);

}  // namespace vk::docx
