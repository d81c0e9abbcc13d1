// Redaction runs of a prepared search: the object, JSON, streaming,
// diagnostics and caller-detection forms, and the module one-shot forms that
// prepare a search, run once and drop it.
#include "bodies.hpp"

namespace vk::binding::bodies {

using py::fail;
using py::NotBuilt;

namespace prepared_search {

CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_json(Self self, Text full_text,
                                                    OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<StaticRedactionResultRecord> redact_static_entities_with_caller_detections(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_with_caller_detections_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_with_caller_detections_diagnostics_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_result_stream_json(Self self, Text full_text,
                                                                  Callable on_event,
                                                                  OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_diagnostics_json(Self self, Text full_text,
                                                                OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Self self, Text full_text, OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_diagnostics_stream_json(
    Self self, Text full_text, Callable on_batch, OptionalText operators_json) {
  return fail(NotBuilt{});
}

}  // namespace prepared_search

namespace module {

CallResult<std::string> redact_static_entities_json(Text config_json, Text full_text,
                                                    OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_result_stream_json(Text config_json, Text full_text,
                                                                  Callable on_event,
                                                                  OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_diagnostics_json(Text config_json, Text full_text,
                                                                OptionalText operators_json) {
  return fail(NotBuilt{});
}

CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Text config_json, Text full_text, OptionalText operators_json) {
  return fail(NotBuilt{});
}

}  // namespace module
}  // namespace vk::binding::bodies
