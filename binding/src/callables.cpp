// The table of every Python callable: name, text signature, documentation and
// the body in bodies.hpp that runs it. A row's signature is what Python shows
// (__text_signature__, inspect.signature) and what the binder enforces; the
// body's parameter types decide each argument's conversion, and a mismatch
// between the two fails to compile.
#include "callables.hpp"

#include "adapter.hpp"
#include "bodies.hpp"
#include "objects.hpp"

namespace vk::binding::py {
namespace {

// Builds a docstring in the form CPython parses: the name, the parameters in brackets, then a "--"
// line and a blank line. CPython cuts that head off __doc__ and serves it as __text_signature__.
// The pieces join as adjacent string literals, so params and body must be literals, not variables.
// With name native_package_version and empty params and body the result is
// "native_package_version()\n--\n\n".
#define VK_DOC(name, params, body) #name "(" params ")\n--\n\n" body

// ---------------------------------------------------------------- module functions
// X(name, parameters, documentation after the signature)
#define VK_MODULE_FUNCTIONS(X)                                                                   \
  X(convert_external_detection_batch, "document, batch_json", "")                               \
  X(external_detection_limits_json, "", "")                                                     \
  X(redact_static_entities_json, "config_json, full_text, operators_json", "")                  \
  X(redact_static_entities_result_stream_json,                                                  \
    "config_json, full_text, on_event, operators_json", "")                                     \
  X(prepare_static_search_artifacts_bytes, "config_json", "")                                   \
  X(prepare_static_search_package_bytes, "config_json", "")                                     \
  X(prepare_static_search_compressed_package_bytes, "config_json", "")                          \
  X(assemble_static_search_config_json,                                                         \
    "pipeline_config_json, dictionaries_json, gazetteer_json",                                  \
    "Assembles a prepared static-search config from a pipeline config plus\n"                   \
    "out-of-band dictionaries / gazetteer JSON, returning the assembled config as\nJSON.")      \
  X(assemble_static_search_package_bytes,                                                       \
    "pipeline_config_json, dictionaries_json, gazetteer_json",                                  \
    "Assembles the config and chains it through the prepare/package path,\n"                    \
    "returning ready-to-load core package bytes.")                                              \
  X(assemble_static_search_compressed_package_bytes,                                            \
    "pipeline_config_json, dictionaries_json, gazetteer_json",                                  \
    "Compressed counterpart of [`assemble_static_search_package_bytes`].")                      \
  X(redact_static_entities_diagnostics_json, "config_json, full_text, operators_json", "")      \
  X(redact_static_entities_summary_diagnostics_json, "config_json, full_text, operators_json",  \
    "")                                                                                         \
  X(normalize_for_search, "text", "")                                                           \
  X(deanonymise, "redacted_text, redaction_map",                                                \
    "Restores original values by replacing placeholders in redacted text.")                     \
  X(native_package_version, "", "")                                                             \
  X(extract_docx_text_json, "document", "")                                                     \
  X(inspect_pdf_json, "document, observations_json=None", "")                                   \
  X(rewrite_pdf_raster_from_detections_json, "document, request_json, page_pixels", "")         \
  X(rewrite_docx_text_native, "document, rewrites_json", "")                                    \
  X(plan_docx_restoration_json, "document, session_id", "")

// ---------------------------------------------------------------- PreparedSearch
// X(kind, name, parameters), in method-table order.
#define VK_PREPARED_SEARCH_METHODS(X)                                                            \
  X(StaticMethod, from_config_json_and_artifact_bytes, "config_json, artifact_bytes")           \
  X(StaticMethod, from_prepared_package_bytes, "package_bytes")                                 \
  X(StaticMethod, from_trusted_prepared_package_bytes, "package_bytes")                         \
  X(StaticMethod, from_trusted_prepared_package_bytes_without_cache, "package_bytes")           \
  X(Method, prepare_diagnostics_json, "$self")                                                  \
  X(Method, warm_lazy_regex, "$self")                                                           \
  X(Method, warm_lazy_regex_diagnostics_json, "$self")                                          \
  X(Method, create_redaction_session, "$self, session_id")                                      \
  X(Method, create_redaction_session_with_lifecycle,                                            \
    "$self, session_id, created_at_epoch_seconds, expires_at_epoch_seconds=None")               \
  X(Method, restore_redaction_session, "$self, plaintext_json")                                 \
  X(Method, restore_encrypted_redaction_session,                                                \
    "$self, archive, key, expected_session_id, observed_at_epoch_seconds=None")                 \
  X(Method, redact_static_entities, "$self, full_text, operators_json")                         \
  X(Method, redact_static_entities_json, "$self, full_text, operators_json")                    \
  X(Method, redact_static_entities_with_caller_detections,                                      \
    "$self, full_text, request_json, operators_json=None")                                      \
  X(Method, redact_static_entities_with_caller_detections_json,                                 \
    "$self, full_text, request_json, operators_json=None")                                      \
  X(Method, redact_static_entities_with_caller_detections_diagnostics_json,                     \
    "$self, full_text, request_json, operators_json=None")                                      \
  X(Method, redact_static_entities_result_stream_json,                                         \
    "$self, full_text, on_event, operators_json")                                              \
  X(Method, redact_static_entities_diagnostics_json, "$self, full_text, operators_json")        \
  X(Method, redact_static_entities_summary_diagnostics_json, "$self, full_text, operators_json") \
  X(Method, redact_static_entities_diagnostics_stream_json,                                     \
    "$self, full_text, on_batch, operators_json")

// ---------------------------------------------------------------- PreparedRedactionSession
#define VK_SESSION_METHODS(X)                                                                    \
  X(Method, session_id, "$self")                                                                \
  X(Method, mapping_count, "$self")                                                             \
  X(Method, restore_text, "$self, full_text, observed_at_epoch_seconds=None")                   \
  X(Method, to_plaintext_json, "$self")                                                         \
  X(Method, to_plaintext_json_at, "$self, observed_at_epoch_seconds")                           \
  X(Method, to_encrypted_archive, "$self, key")                                                 \
  X(Method, to_encrypted_archive_at, "$self, key, observed_at_epoch_seconds")                   \
  X(Method, inspect_json, "$self, observed_at_epoch_seconds=None")                              \
  X(Method, delete_json, "$self")                                                               \
  X(Method, plan_docx_text_batch,                                                               \
    "$self, inputs_json, operators_json=None, observed_at_epoch_seconds=None")                  \
  X(Method, redact_static_entities, "$self, full_text, operators_json")                         \
  X(Method, redact_static_entities_json, "$self, full_text, operators_json")                    \
  X(Method, redact_static_entities_at,                                                         \
    "$self, full_text, observed_at_epoch_seconds, operators_json")                             \
  X(Method, redact_static_entities_json_at,                                                     \
    "$self, full_text, observed_at_epoch_seconds, operators_json")

// ---------------------------------------------------------------- PreparedSessionRedactionPlan
#define VK_PLAN_METHODS(X)      \
  X(Method, result_json, "$self") \
  X(Method, commit, "$self")

// ---------------------------------------------------------------- definitions

#define VK_DEFINE_FUNCTION(name, params, body)                                             \
  inline constexpr CallableDef name{nullptr, #name, VK_DOC(name, params, body),            \
                                    CallableKind::ModuleFunction};
// Yields one table entry and its trailing comma, so the rows join into an initialiser list. The
// same token picks both the definition and the body, so a row without a body of that name in
// bodies::module does not compile.
#define VK_FUNCTION_ROW(name, params, body) \
  Invoker<defs::module::name, &bodies::module::name>::method_def(),

namespace defs::module {
// Emits one CallableDef constant for each row, with a null owner. The constants need static
// storage because the Invoker rows take them as template arguments. The separate namespaces under
// defs keep equal names apart: redact_static_entities_json occurs among the module functions, the
// PreparedSearch methods and the session methods.
VK_MODULE_FUNCTIONS(VK_DEFINE_FUNCTION)
}

// The kind token is pasted after CallableKind::, so a row must spell an enumerator exactly, such
// as Method or StaticMethod. Methods carry no text after the signature, hence the empty body.
#define VK_DEFINE_METHOD(owner, kind, name, params)                                  \
  inline constexpr CallableDef name{owner, #name, VK_DOC(name, params, ""),          \
                                    CallableKind::kind};

// The method lists pass three arguments while VK_DEFINE_METHOD needs four; this adapter and the
// two below it supply the owner, the Python class name.
#define VK_DEFINE_PREPARED_SEARCH(kind, name, params) \
  VK_DEFINE_METHOD("PreparedSearch", kind, name, params)
#define VK_DEFINE_SESSION(kind, name, params) \
  VK_DEFINE_METHOD("PreparedRedactionSession", kind, name, params)
#define VK_DEFINE_PLAN(kind, name, params) \
  VK_DEFINE_METHOD("PreparedSessionRedactionPlan", kind, name, params)

namespace defs::prepared_search {
// Expands here rather than beside the list because the defining macros come later. A StaticMethod
// row has no "$self", while a Method row starts with it; CPython uses that marker for the bound
// instance, which inspect.signature leaves out on a bound method.
VK_PREPARED_SEARCH_METHODS(VK_DEFINE_PREPARED_SEARCH)
// The type's documentation carries the constructor's signature.
inline constexpr CallableDef constructor{"PreparedSearch", "__new__",
                                         "PreparedSearch(config_json)\n--\n\n",
                                         CallableKind::Constructor};
}  // namespace defs::prepared_search
namespace defs::session {
// The session redaction rows give operators_json no "=None", although their bodies take an
// OptionalText, so a caller must pass the argument; plan_docx_text_batch does have the default. In
// the two redaction rows ending in _at, observed_at_epoch_seconds comes before operators_json, in
// the same order as the body's parameters. Reordering one side alone would break the match between
// names and values.
VK_SESSION_METHODS(VK_DEFINE_SESSION)
}
namespace defs::plan {
VK_PLAN_METHODS(VK_DEFINE_PLAN)
}

// Drops kind and params, since the CallableDef named here already carries them. Name lookup is by
// namespace, so defs::prepared_search and bodies::prepared_search must hold the same names;
// renaming a method means changing its list row and its body together.
#define VK_PREPARED_SEARCH_ROW(kind, name, params) \
  Invoker<defs::prepared_search::name, &bodies::prepared_search::name>::method_def(),
#define VK_SESSION_ROW(kind, name, params) \
  Invoker<defs::session::name, &bodies::session::name>::method_def(),
#define VK_PLAN_ROW(kind, name, params) \
  Invoker<defs::plan::name, &bodies::plan::name>::method_def(),

// CPython has no length for a class's method table and stops at the entry whose name is null.
constexpr PyMethodDef kSentinel{nullptr, nullptr, 0, nullptr};

// Not const, because CPython's interfaces take a plain PyMethodDef pointer. The function objects
// keep pointing into these entries, so the tables must live as long as the module does, which
// static storage gives. This table has no sentinel, so its reader has to go by the length of the
// span from module_functions.
PyMethodDef g_module_functions[] = {VK_MODULE_FUNCTIONS(VK_FUNCTION_ROW)};
// No comma stands before kSentinel because the last row already ends in one. The spans handed out
// for the classes therefore include the sentinel as their final element.
PyMethodDef g_prepared_search_methods[] = {VK_PREPARED_SEARCH_METHODS(VK_PREPARED_SEARCH_ROW)
                                               kSentinel};
PyMethodDef g_session_methods[] = {VK_SESSION_METHODS(VK_SESSION_ROW) kSentinel};
PyMethodDef g_plan_methods[] = {VK_PLAN_METHODS(VK_PLAN_ROW) kSentinel};

// These counts make a row that is added or dropped by accident fail to compile; a deliberate
// change has to update the number too. The "+ 1" in the class tables is the sentinel:
// PreparedSearch has 4 static and 16 instance methods, so its array holds 21 entries.
static_assert(std::size(g_module_functions) == 20);
static_assert(std::size(g_prepared_search_methods) == 20 + 1);
static_assert(std::size(g_session_methods) == 14 + 1);
static_assert(std::size(g_plan_methods) == 2 + 1);

using Constructor =
    Invoker<defs::prepared_search::constructor, &bodies::prepared_search::construct>;

}  // namespace

// A view of the static table, not a copy: a write through the span changes the entries themselves.
std::span<PyMethodDef> module_functions() { return g_module_functions; }

// Gives the method table, the constructor function and the type documentation for a class, in that
// order. Only PreparedSearch fills all three.
ClassCallables class_callables(ClassId id) {
  switch (id) {
    case ClassId::PreparedSearch:
      return {g_prepared_search_methods, &Constructor::construct,
              defs::prepared_search::constructor.doc};
    case ClassId::PreparedRedactionSession:
      // No constructor and no signature text: a session is made by the create and restore methods
      // of PreparedSearch, which bind it to that search's core.
      return {g_session_methods, nullptr, nullptr};
    case ClassId::PreparedSessionRedactionPlan:
      // A plan likewise comes out of a call, plan_docx_text_batch on a session, and not from a
      // constructor.
      return {g_plan_methods, nullptr, nullptr};
    default:
      // Any other id gets an empty span and null pointers, so a caller must allow for a class with
      // no methods listed here.
      return {};
  }
}

}  // namespace vk::binding::py
