// External detection batches and document functions (DOCX, PDF).
#include "bodies.hpp"

#include <vk/docx/package.hpp>
#include <vk/docx/restoration.hpp>
#include <vk/docx/rewrite.hpp>
#include <vk/payloads/external_batch.hpp>
#include <vk/pdf/inspection.hpp>
#include <vk/pdf/raster.hpp>

namespace vk::binding::bodies::module {

using py::fail;

// The library's error goes to `fail` with its type intact, while the DOCX and PDF functions below
// reduce theirs to an `ErrorText`.
CallResult<std::string> convert_external_detection_batch(BytesArg document, Text batch_json) {
  auto converted = vk::payloads::convert_external_detection_batch_json(document.data, batch_json);
  if (!converted) return fail(std::move(converted.error()));
  return std::move(*converted);
}

// Takes no input and has no error branch; the text is wrapped in `CallResult` to match its
// neighbours.
CallResult<std::string> external_detection_limits_json() {
  return vk::payloads::external_detection_limits_json();
}

CallResult<std::string> extract_docx_text_json(BytesArg document) {
  auto json = vk::docx::extract_docx_text_json(document.data);
  // Only the message is kept; whatever else the error carries does not reach the caller.
  if (!json) return fail(py::ErrorText{std::move(json.error().message)});
  return std::move(*json);
}

CallResult<std::string> inspect_pdf_json(BytesArg document, OptionalText observations_json) {
  auto json = vk::pdf::inspect_pdf_document(document.data, observations_json);
  if (!json) return fail(py::ErrorText{json.error().display()});
  return std::move(*json);
}

// On success returns the PDF bytes first and the JSON report second; on failure there is only the
// error's display text, with no partial document.
CallResult<std::tuple<Bytes, std::string>> rewrite_pdf_raster_from_detections_json(
    BytesArg document, Text request_json, const BytesList& page_pixels) {
  auto out = vk::pdf::rewrite_pdf_raster(document.data, request_json, page_pixels.views);
  if (!out) return fail(py::ErrorText{out.error().display()});
  std::string report = std::move(out->report_json);
  // The PDF arrives as a `std::string`, whose buffer `Bytes` cannot take over, so the contents are
  // copied.
  Bytes pdf(out->pdf.begin(), out->pdf.end());
  // Must stay after the copy above. Assigning a new string, rather than calling `clear()`, which
  // normally keeps the capacity, lets the old buffer go, so that two copies of the PDF are not
  // held while the result is built.
  out->pdf = std::string();
  return std::tuple<Bytes, std::string>{std::move(pdf), std::move(report)};
}

CallResult<std::tuple<Bytes, std::uint64_t, std::uint64_t>> rewrite_docx_text_native(
    BytesArg document, Text rewrites_json) {
  auto out = vk::docx::rewrite_docx_text(document.data, rewrites_json);
  if (!out) return fail(py::ErrorText{vk::docx::docx_error_display(out.error())});
  Bytes bytes(out->bytes.begin(), out->bytes.end());
  // Both counts have the same type, so swapping them would still compile: block rewrites come
  // second in the tuple, replacements third.
  return std::tuple<Bytes, std::uint64_t, std::uint64_t>{std::move(bytes), out->block_rewrite_count,
                                                         out->replacement_count};
}

CallResult<std::string> plan_docx_restoration_json(BytesArg document, Text session_id) {
  auto json = vk::docx::plan_docx_restoration_json(document.data, session_id);
  // Restoration errors have a display function of their own, separate from the
  // `docx_error_display` used for rewriting.
  if (!json) return fail(py::ErrorText{vk::docx::docx_restoration_error_display(json.error())});
  return std::move(*json);
}

}  // namespace vk::binding::bodies::module
