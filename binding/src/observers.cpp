/*
 * Hands a run's events to Python callables as JSON and turns a Python exception into a CoreError.
 * Both factories return a closure holding the text view, the borrowed callable and a shared offset
 * index that stays empty until the first event or batch. Each call copies the core records into
 * public ones, rewrites their byte offsets in place, serializes them and ends in call_observer. A
 * failure before that point returns an error naming the same observer field, and the callable is
 * not run.
 */
#include "observers.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vk/binding/offsets.hpp"
#include "vk/binding/results.hpp"

namespace vk::binding::py {
namespace {

using vk::core::CoreError;

// An empty result can also mean failure, with the Python error still set; take_exception_text
// clears it after the call.
std::string str_of(PyObject* object) {
  Ref text(PyObject_Str(object));
  if (!text) return {};
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (!data) return {};
  // The bytes belong to the str object, so they are copied out before `text` drops its reference.
  return std::string(data, static_cast<std::size_t>(size));
}

// "{qualified type name}: {str()}", or ": <exception str() failed>" in place
// of the second part. Takes the pending exception and discards it.
std::string take_exception_text() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  // Ownership is taken only after normalization, which may replace all three pointers.
  Ref owned_type(type), owned_value(value), owned_traceback(traceback);
  std::string text;
  if (type) {
    Ref name(PyObject_GetAttrString(type, "__qualname__"));
    if (name && PyUnicode_Check(name.get())) text = str_of(name.get());
    // A failed lookup of the name leaves its own error set, and PyObject_Str below must not run
    // with one pending.
    PyErr_Clear();
  }
  text += ": ";
  Ref message(value ? PyObject_Str(value) : nullptr);
  Py_ssize_t size = 0;
  // A str holding a lone surrogate has no UTF-8 form, so it ends in the placeholder just as a
  // raising __str__ does.
  const char* data = message ? PyUnicode_AsUTF8AndSize(message.get(), &size) : nullptr;
  if (data) {
    text.append(data, static_cast<std::size_t>(size));
  } else {
    text += "<exception str() failed>";
  }
  PyErr_Clear();
  return text;
}

}  // namespace

bool call_with_json(PyObject* callable, std::string_view json) {
  // Bytes that are not valid UTF-8 fail here with a decode error set, so false means a pending
  // exception on this path too.
  Ref argument(PyUnicode_FromStringAndSize(json.data(), static_cast<Py_ssize_t>(json.size())));
  if (!argument) return false;
  Ref returned(PyObject_CallFunctionObjArgs(callable, argument.get(), nullptr));
  return static_cast<bool>(returned);  // the value itself is not read
}

std::expected<void, CoreError> call_observer(PyObject* callable, std::string_view json,
                                             vk::core::FixedText field) {
  if (call_with_json(callable, json)) return {};
  return std::unexpected(CoreError::static_data_field_invalid(field, take_exception_text()));
}

vk::core::DiagnosticsBatchObserver diagnostics_batch_observer(std::string_view text,
                                                              PyObject* on_batch) {
  // The text's index is built by the first batch and serves the later ones.
  auto index = std::make_shared<std::optional<BindingOffsetIndex>>();
  // Copies of the closure share one index through the pointer. A failed build leaves it empty, and
  // the next batch would try again.
  auto emit = [text, on_batch, index](std::span<const vk::core::DiagnosticsEvent> batch)
      -> std::expected<void, CoreError> {
    auto failed = [](std::string reason) {
      return std::unexpected(CoreError::static_data_field_invalid(
          kDiagnosticsObserverField, "diagnostic batch conversion failed: " + std::move(reason)));
    };
    if (!*index) {
      auto built = build_binding_offset_index(text);
      if (!built) return failed(built.error().message());
      *index = std::move(*built);
    }
    // The batch is read-only, so a copy is made whose strings can be moved out and whose offsets
    // can be overwritten.
    auto events = to_public_diagnostics_events(
        vk::core::DiagnosticsEvents(batch.begin(), batch.end()));
    if (auto converted = convert_event_offsets(events, **index); !converted)
      return failed(converted.error().message());
    return call_observer(on_batch, payloads::diagnostics_events_json(events),
                         kDiagnosticsObserverField);
  };
  return vk::core::DiagnosticsBatchObserver{std::move(emit), 0};
}

vk::core::ResultObserver result_observer(std::string_view text, PyObject* on_event) {
  auto index = std::make_shared<std::optional<BindingOffsetIndex>>();
  return [text, on_event, index](const vk::core::ResultEvent& event)
             -> std::expected<void, CoreError> {
    auto failed = [](std::string reason) {
      return std::unexpected(CoreError::static_data_field_invalid(
          kResultObserverField, "result event conversion failed: " + std::move(reason)));
    };
    if (!*index) {
      auto built = build_binding_offset_index(text);
      if (!built) return failed(built.error().message());
      *index = std::move(*built);
    }
    std::string json;
    if (event.kind == vk::core::ResultEventKind::Redaction) {
      // A redaction has no spans to convert, but the index has been built by now all the same.
      json = payloads::redacted_event_json(build_output_redaction(*event.redaction));
    } else {
      // Every kind other than Redaction and DetectedEntities is written as resolved entities.
      bool detected = event.kind == vk::core::ResultEventKind::DetectedEntities;
      auto entities = build_pipeline_entities(
          detected ? vk::core::collect_detector_findings(event.detection.detector_findings)
                   : vk::core::Findings(event.resolved.begin(), event.resolved.end()));
      if (auto converted = convert_output_offsets(entities, **index); !converted)
        return failed(converted.error().message());
      json = detected ? payloads::detected_entities_event_json(entities)
                      : payloads::resolved_entities_event_json(entities);
    }
    return call_observer(on_event, json, kResultObserverField);
  };
}

}  // namespace vk::binding::py
