// Fuzzes every payload reader on the same input: operators (read and
// converted), caller-detection requests, session batch inputs, DOCX rewrite
// plans, PDF observations and raster requests.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/docx.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/payloads/pdf.hpp"
#include "vk/payloads/session_inputs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::payloads;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto ops = parse_operator_config_json(text)) (void)build_operator_config(std::move(*ops));
  if (auto request = parse_caller_detection_request(text)) {
    (void)convert_session_caller_detections(*request, "a\xC3\xA9\xF0\x9F\x98\x80 b");
    (void)validate_caller_detections(std::move(*request));
  }
  (void)read_session_caller_inputs(text);
  (void)parse_docx_rewrite_plan(text);
  (void)parse_pdf_observations(text);
  (void)parse_pdf_raster_rewrite(text);
  return 0;
}
