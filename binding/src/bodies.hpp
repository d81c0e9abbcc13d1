// The bodies of the module's callables: one C++ function per Python callable.
//
// callables.cpp binds and converts the arguments, takes the shared borrow of
// the instance, calls the body and converts its result, so a body sees only
// C++ values: text arguments as UTF-8 views, bytes as views of the caller's
// objects (both valid for the call only), epoch seconds as u32, "or None"
// arguments as std::optional. A body returns its result or a CallError; it
// holds the interpreter lock throughout and must not raise C++ exceptions
// (the boundary turns one into the panic exception).
//
// Result types: std::string -> str, Str -> the str it holds, Bytes -> bytes,
// std::uint64_t -> int, NoneResult -> None, a payload -> a new object of its
// class, std::tuple -> tuple.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "arguments.hpp"
#include "boundary.hpp"
#include "objects.hpp"

namespace vk::binding::bodies {

using py::BytesArg;
using py::BytesList;
using py::ReleasableText;
using py::CallResult;
using py::Callable;
using py::PairList;
using Text = std::string_view;
using OptionalText = std::optional<std::string_view>;
using U32 = std::uint32_t;
using OptionalU32 = std::optional<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;
struct NoneResult {};
// A str the body made itself (a large result built piece by piece); null with
// the interpreter's error set when making it failed, which the boundary then
// reports as it reports a failed conversion of a std::string.
struct Str {
  py::Ref object;
};

// ---------------------------------------------------------------- module functions
namespace module {
CallResult<std::string> convert_external_detection_batch(BytesArg document, Text batch_json);
CallResult<std::string> external_detection_limits_json();
CallResult<Str> redact_static_entities_json(Text config_json, ReleasableText& full_text,
                                            OptionalText operators_json);
CallResult<Str> redact_static_entities_result_stream_json(Text config_json, Text full_text,
                                                          Callable on_event,
                                                          OptionalText operators_json);
CallResult<Bytes> prepare_static_search_artifacts_bytes(Text config_json);
CallResult<Bytes> prepare_static_search_package_bytes(Text config_json);
CallResult<Bytes> prepare_static_search_compressed_package_bytes(Text config_json);
CallResult<std::string> assemble_static_search_config_json(Text pipeline_config_json,
                                                           OptionalText dictionaries_json,
                                                           OptionalText gazetteer_json);
CallResult<Bytes> assemble_static_search_package_bytes(Text pipeline_config_json,
                                                       OptionalText dictionaries_json,
                                                       OptionalText gazetteer_json);
CallResult<Bytes> assemble_static_search_compressed_package_bytes(Text pipeline_config_json,
                                                                  OptionalText dictionaries_json,
                                                                  OptionalText gazetteer_json);
CallResult<std::string> redact_static_entities_diagnostics_json(Text config_json, Text full_text,
                                                                OptionalText operators_json);
CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Text config_json, Text full_text, OptionalText operators_json);
CallResult<std::string> normalize_for_search(Text text);
CallResult<std::string> deanonymise(Text redacted_text, const PairList& redaction_map);
CallResult<std::string> native_package_version();
CallResult<std::string> extract_docx_text_json(BytesArg document);
CallResult<std::string> inspect_pdf_json(BytesArg document, OptionalText observations_json);
CallResult<std::tuple<Bytes, std::string>> rewrite_pdf_raster_from_detections_json(
    BytesArg document, Text request_json, const BytesList& page_pixels);
CallResult<std::tuple<Bytes, std::uint64_t, std::uint64_t>> rewrite_docx_text_native(
    BytesArg document, Text rewrites_json);
CallResult<std::string> plan_docx_restoration_json(BytesArg document, Text session_id);
}  // namespace module

// ---------------------------------------------------------------- PreparedSearch
namespace prepared_search {
using Self = const PreparedSearchPayload&;
// PreparedSearch(config_json): the payload goes into an instance of the called type.
CallResult<PreparedSearchPayload> construct(Text config_json);
CallResult<PreparedSearchPayload> from_config_json_and_artifact_bytes(Text config_json,
                                                                      BytesArg artifact_bytes);
CallResult<PreparedSearchPayload> from_prepared_package_bytes(BytesArg package_bytes);
CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes(BytesArg package_bytes);
CallResult<PreparedSearchPayload> from_trusted_prepared_package_bytes_without_cache(
    BytesArg package_bytes);
CallResult<std::string> prepare_diagnostics_json(Self self);
CallResult<NoneResult> warm_lazy_regex(Self self);
CallResult<std::string> warm_lazy_regex_diagnostics_json(Self self);
CallResult<PreparedRedactionSessionPayload> create_redaction_session(Self self, Text session_id);
CallResult<PreparedRedactionSessionPayload> create_redaction_session_with_lifecycle(
    Self self, Text session_id, U32 created_at_epoch_seconds, OptionalU32 expires_at_epoch_seconds);
CallResult<PreparedRedactionSessionPayload> restore_redaction_session(Self self,
                                                                      Text plaintext_json);
CallResult<PreparedRedactionSessionPayload> restore_encrypted_redaction_session(
    Self self, BytesArg archive, BytesArg key, Text expected_session_id,
    OptionalU32 observed_at_epoch_seconds);
CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json);
CallResult<Str> redact_static_entities_json(Self self, ReleasableText& full_text,
                                            OptionalText operators_json);
CallResult<StaticRedactionResultRecord> redact_static_entities_with_caller_detections(
    Self self, Text full_text, Text request_json, OptionalText operators_json);
CallResult<std::string> redact_static_entities_with_caller_detections_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json);
CallResult<std::string> redact_static_entities_with_caller_detections_diagnostics_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json);
CallResult<Str> redact_static_entities_result_stream_json(Self self, Text full_text,
                                                          Callable on_event,
                                                          OptionalText operators_json);
CallResult<std::string> redact_static_entities_diagnostics_json(Self self, Text full_text,
                                                                OptionalText operators_json);
CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Self self, Text full_text, OptionalText operators_json);
CallResult<std::string> redact_static_entities_diagnostics_stream_json(Self self, Text full_text,
                                                                       Callable on_batch,
                                                                       OptionalText operators_json);
}  // namespace prepared_search

// ---------------------------------------------------------------- PreparedRedactionSession
namespace session {
using Self = const PreparedRedactionSessionPayload&;
CallResult<std::string> session_id(Self self);
CallResult<std::uint64_t> mapping_count(Self self);
CallResult<std::string> restore_text(Self self, Text full_text,
                                     OptionalU32 observed_at_epoch_seconds);
CallResult<std::string> to_plaintext_json(Self self);
CallResult<std::string> to_plaintext_json_at(Self self, U32 observed_at_epoch_seconds);
CallResult<Bytes> to_encrypted_archive(Self self, BytesArg key);
CallResult<Bytes> to_encrypted_archive_at(Self self, BytesArg key, U32 observed_at_epoch_seconds);
CallResult<std::string> inspect_json(Self self, OptionalU32 observed_at_epoch_seconds);
CallResult<std::string> delete_json(Self self);
CallResult<PreparedSessionRedactionPlanPayload> plan_docx_text_batch(
    Self self, Text inputs_json, OptionalText operators_json,
    OptionalU32 observed_at_epoch_seconds);
CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json);
CallResult<std::string> redact_static_entities_json(Self self, Text full_text,
                                                    OptionalText operators_json);
CallResult<StaticRedactionResultRecord> redact_static_entities_at(
    Self self, Text full_text, U32 observed_at_epoch_seconds, OptionalText operators_json);
CallResult<std::string> redact_static_entities_json_at(Self self, Text full_text,
                                                       U32 observed_at_epoch_seconds,
                                                       OptionalText operators_json);
}  // namespace session

// ---------------------------------------------------------------- PreparedSessionRedactionPlan
namespace plan {
using Self = const PreparedSessionRedactionPlanPayload&;
CallResult<std::string> result_json(Self self);
CallResult<NoneResult> commit(Self self);
}  // namespace plan

}  // namespace vk::binding::bodies
