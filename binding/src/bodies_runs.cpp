// Redaction runs of a prepared search: the object, JSON, streaming,
// diagnostics and caller-detection forms, and the module one-shot forms that
// prepare a search, run once and drop it.
//
// Every form is one executor run that differs only in its inputs: caller
// detections, a diagnostics collector, a batch observer, a result observer.
// Operators are read before the executor sees the text, so an operators error
// wins over a text that is too long; caller requests are read before the
// operators.
#include <bit>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bodies.hpp"
#include "observers.hpp"
#include "preparation.hpp"
#include "vk/binding/offsets.hpp"
#include "vk/binding/passed_pages.hpp"
#include "vk/binding/results.hpp"
#include "vk/core/executor.hpp"
#include "vk/payloads/caller_detections.hpp"
#include "vk/payloads/operators.hpp"
#include "vk/pipeline/prepared_run.hpp"

namespace vk::binding::bodies {

using py::fail;

namespace {

using payloads::CallerDetection;
using payloads::OperatorConfig;
using vk::core::DiagnosticsBatchObserver;
using vk::core::DiagnosticsCollector;
using vk::core::ExecutorResult;
using vk::core::ResultObserver;
using vk::core::RunOptions;

using Search = const PreparedSearchPayload&;

constexpr std::string_view kCallerTextLabel = "Caller detection text";

CallResult<OperatorConfig> prepare_operators(OptionalText operators_json) {
  auto parsed = payloads::parse_operator_config_json(operators_json);
  if (!parsed) return fail(std::move(parsed.error()));
  auto built = payloads::build_operator_config(std::move(*parsed));
  if (!built) return fail(std::move(built.error()));
  return std::move(*built);
}

// One executor run; the text is the str's own UTF-8 form, not a copy. No
// result of the module reads the search matches or the detector rows.
CallResult<ExecutorResult> run(Search self, Text full_text, const OperatorConfig& operators,
                               std::span<const CallerDetection> callers, RunOptions options = {},
                               DiagnosticsBatchObserver* batch_observer = nullptr,
                               const ResultObserver* result_observer = nullptr) {
  options.keep_detection = false;
  auto result = vk::core::run_static_redaction(*self.core, full_text, operators, callers, options,
                                               batch_observer, result_observer);
  if (!result) return fail(std::move(result.error()));
  return std::move(*result);
}

CallResult<ExecutorResult> run_plain_redaction(Search self, Text full_text,
                                               OptionalText operators_json) {
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  return run(self, full_text, *operators, {});
}

template <class T>
CallResult<T> lifted(std::expected<T, BindingError> value) {
  if (!value) return fail(std::move(value.error()));
  return std::move(*value);
}

// The result str is built from the JSON as it is written, a piece of this
// many bytes at a time: a str of the whole JSON never sits beside the JSON
// itself, which for a large text would double the call's peak. Smaller
// pieces would hold less beside the str's last growth (the JSON buffer, the
// piece's units and its decoded str, each about a piece), but a str that
// could not be given a block of its own (a limit on the address space, see
// StrBuilder::settle) grows once per piece, and an allocator that copies on
// every growth and keeps what it freed for a while (a sanitizer's) then
// holds four times as much at 16 KiB as at 64 KiB.
constexpr std::size_t kResultPieceBytes = 64 * 1024;

// A str is made to grow in place by being resized to at least this many
// characters and back (see StrBuilder::settle), once it holds this many: a
// result of one short piece is made as it is, without the remapping.
constexpr Py_ssize_t kMappedCharacters = Py_ssize_t{33} << 20;
constexpr Py_ssize_t kSettledCharacters = 16 * 1024;

// Decodes each piece and appends it to the str, which the interpreter grows
// in place while nothing else holds it (it is never hashed or shared here).
// Once a piece has held a character past ASCII, the pieces after it go
// through their UTF-16 units, which the interpreter decodes at a fraction of
// the cost of UTF-8 when they are not ASCII (see utf16_units); the str is the
// same. Until then a result is taken for ASCII, which the UTF-8 decoder
// copies as fast as any test for it would read it.
class StrBuilder {
 public:
  bool append(std::string_view utf8) {
    PyObject* piece = decode(utf8);
    if (!piece) return false;
    PyObject* str = piece;
    if (str_) {
      str = str_.release();
      PyObject* const before = str;
      PyUnicode_Append(&str, piece);  // on failure, str is null and the error set
      Py_DECREF(piece);
      if (!str) return false;
      // Made anew (with wider characters): it lies where the allocator put it.
      if (str != before) settled_ = false;
    }
    if (settled_ || PyUnicode_GetLength(str) < kSettledCharacters) {
      str_ = py::Ref(str);
      return true;
    }
    return settle(str);
  }
  // The str; an empty one when nothing was appended.
  py::Ref take() { return str_ ? std::move(str_) : py::Ref(PyUnicode_FromStringAndSize("", 0)); }

 private:
  // Growing a str reallocates it. A block in the middle of the heap cannot
  // grow where it lies, so each growth would copy the str and leave the old
  // block behind, resident. glibc maps a block of 32 MiB and more on its own
  // whatever its threshold, and grows or shrinks such a block by remapping
  // its pages, never copying them: resized that large (the added characters
  // are never written, so never resident) and back, the str lies in such a
  // block, and every later growth is in place. Elsewhere this costs two
  // reallocations per str made, of which there are at most four. The blocks
  // a large str left (it and the narrower str it was made from) go back to
  // the system, so that they do not stay resident beside the str.
  //
  // The resize only reserves address space, which a limit on it (ulimit -v)
  // or strict overcommit may refuse: the str, left untouched by the failed
  // resize, then grows as it can, and the result is the same.
  bool settle(PyObject* str) {
    settled_ = true;
    const Py_ssize_t length = PyUnicode_GetLength(str);
    if (length < 0) {
      Py_DECREF(str);
      return false;
    }
    if (PyUnicode_Resize(&str, length + kMappedCharacters) != 0) {
      if (!PyErr_ExceptionMatches(PyExc_MemoryError)) {
        Py_DECREF(str);
        return false;
      }
      PyErr_Clear();
      str_ = py::Ref(str);
      return true;
    }
    if (PyUnicode_Resize(&str, length) != 0) {
      Py_DECREF(str);
      return false;
    }
    str_ = py::Ref(str);
    vk::core::release_free_memory(static_cast<std::size_t>(length));
    return true;
  }

  PyObject* decode(std::string_view utf8) {
    if (!past_ascii_) {
      PyObject* piece = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
      past_ascii_ = piece != nullptr && PyUnicode_GetLength(piece) != static_cast<Py_ssize_t>(utf8.size());
      return piece;
    }
    if (utf8.size() <= kUnitsPieceBytes && utf16_units(utf8, units_) == Utf16Piece::Units) {
      int order = std::endian::native == std::endian::little ? -1 : 1;  // a U+FEFF is a character
      return PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(units_.data()),
                                   static_cast<Py_ssize_t>(units_.size() * sizeof(char16_t)), nullptr, &order);
    }
    // ASCII, bytes that are not UTF-8 (whose error this decoder sets), or a
    // piece of one value far longer than kResultPieceBytes.
    return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr);
  }

  // A piece is about kResultPieceBytes, but one value (an entity's text, a
  // map entry) is written whole and may be far longer: its units, two bytes
  // a byte, would stay beside the str until the call ends. Such a piece goes
  // to the UTF-8 decoder, so that the units never take more than this.
  static constexpr std::size_t kUnitsPieceBytes = 2 * kResultPieceBytes;

  py::Ref str_;
  bool settled_ = false;
  bool past_ascii_ = false;  // a piece so far held a character past ASCII
  std::u16string units_;     // of the last piece decoded from UTF-16; at most kUnitsPieceBytes units
};

// For a large text the run's memory is handed back to the system before the
// output records are made (resolution and redaction leave most of what they
// used free but still held) and before their JSON is written, so that each
// large step of the hand-over adds to what is still held, not to what the
// run once held.
// A text the call owns (`text_owner`) is dropped once the entities, the
// only part of the result that reads it, are written: the result's last
// and largest growth then no longer has the text beside it.
CallResult<Str> static_result_json(CallResult<ExecutorResult> run_result, Text full_text,
                                   py::Ref* text_owner = nullptr) {
  if (!run_result) return fail(std::move(run_result.error()));
  StrBuilder str;
  vk::core::release_free_memory(full_text.size());
  auto parts = lifted(build_static_result_parts(std::move(*run_result), full_text));
  if (!parts) return fail(std::move(parts.error()));
  parts->text_dies = text_owner != nullptr && static_cast<bool>(*text_owner);
  vk::core::release_free_memory(full_text.size());
  std::string buffer;
  // The pages of the redacted text already written go back as it is
  // written: it is freed only once whole, after its last piece has grown
  // the str.
  PassedPages passed_redacted;
  // The str grows in a block of its own, never into memory the entities
  // and the redacted text leave free in the heap: that is handed back.
  const payloads::JsonDrain drain{.bytes = kResultPieceBytes,
                                  .take = [&](std::string_view piece) { return str.append(piece); },
                                  .released = [&] {
                                    release_entity_tables(*parts);
                                    if (text_owner != nullptr) *text_owner = py::Ref();
                                    vk::core::release_free_memory(full_text.size());
                                  },
                                  .passed = [&](std::string_view value, std::size_t done) {
                                    if (passed_redacted.block() != value.data())
                                      passed_redacted = PassedPages(value.data(), value.size());
                                    passed_redacted.pass(done);
                                  }};
  // A piece that could not be made leaves its error set and the str null.
  if (!write_static_result_parts_json(*parts, buffer, &drain)) return Str{};
  return Str{str.take()};
}

// The preparation events first, then the run's, in recording order.
vk::core::DiagnosticsEvents with_preparation_events(Search self, vk::core::DiagnosticsEvents run) {
  vk::core::DiagnosticsEvents events;
  events.reserve(self.preparation_events.size() + run.size());
  events.insert(events.end(), self.preparation_events.begin(), self.preparation_events.end());
  events.insert(events.end(), std::make_move_iterator(run.begin()),
                std::make_move_iterator(run.end()));
  return events;
}

CallResult<std::string> envelope_json(std::expected<StaticDiagnosticsOutput, BindingError> output) {
  if (!output) return fail(std::move(output.error()));
  return payloads::write_result_with_diagnostics_json(output->result, output->events);
}

CallResult<std::string> run_diagnostics_redaction_json(Search self, Text full_text,
                                                       const OperatorConfig& operators,
                                                       bool detailed) {
  DiagnosticsCollector collector{.detailed = detailed};
  auto result = run(self, full_text, operators, {}, RunOptions{.collector = &collector});
  if (!result) return fail(std::move(result.error()));
  return envelope_json(build_static_diagnostics_output(
      std::move(*result), with_preparation_events(self, std::move(collector.events)), full_text));
}

CallResult<std::string> diagnostics_to_json(Search self, Text full_text,
                                            OptionalText operators_json, bool detailed) {
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  return run_diagnostics_redaction_json(self, full_text, *operators, detailed);
}

// The text limit, the request and its conversion to byte offsets, in this
// order, before the operators are read.
CallResult<std::vector<CallerDetection>> admit_caller_detections(Text full_text,
                                                                 Text request_json) {
  if (full_text.size() > vk::core::kMaxTextBytes)
    return fail(payloads::byte_limit_exceeded(kCallerTextLabel, full_text.size(),
                                              vk::core::kMaxTextBytes));
  auto request = payloads::parse_caller_detection_request(request_json);
  if (!request) return fail(std::move(request.error()));
  auto detections = convert_caller_detection_request(std::move(*request), full_text);
  if (!detections) return fail(std::move(detections.error()));
  return std::move(*detections);
}

CallResult<ExecutorResult> run_caller_detection_redaction(Search self, Text full_text,
                                                          Text request_json,
                                                          OptionalText operators_json) {
  auto detections = admit_caller_detections(full_text, request_json);
  if (!detections) return fail(std::move(detections.error()));
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  return run(self, full_text, *operators, *detections);
}

}  // namespace

namespace prepared_search {

CallResult<StaticRedactionResultRecord> redact_static_entities(Self self, Text full_text,
                                                               OptionalText operators_json) {
  auto result = run_plain_redaction(self, full_text, operators_json);
  if (!result) return fail(std::move(result.error()));
  return lifted(build_code_point_redaction_output(std::move(*result), full_text));
}

CallResult<Str> redact_static_entities_json(Self self, ReleasableText& full_text,
                                            OptionalText operators_json) {
  return static_result_json(run_plain_redaction(self, full_text.data, operators_json), full_text.data,
                            &full_text.owner);
}

CallResult<StaticRedactionResultRecord> redact_static_entities_with_caller_detections(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  auto result = run_caller_detection_redaction(self, full_text, request_json, operators_json);
  if (!result) return fail(std::move(result.error()));
  return lifted(build_code_point_redaction_output(std::move(*result), full_text));
}

CallResult<std::string> redact_static_entities_with_caller_detections_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  auto output = redact_static_entities_with_caller_detections(self, full_text, request_json,
                                                              operators_json);
  if (!output) return fail(std::move(output.error()));
  std::string out;
  out.reserve(128);
  payloads::write_static_result_json(*output, out);
  return out;
}

CallResult<std::string> redact_static_entities_with_caller_detections_diagnostics_json(
    Self self, Text full_text, Text request_json, OptionalText operators_json) {
  auto detections = admit_caller_detections(full_text, request_json);
  if (!detections) return fail(std::move(detections.error()));
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  auto run_result =
      vk::core::run_static_redaction_with_diagnostics(*self.core, full_text, *operators, *detections);
  if (!run_result) return fail(std::move(run_result.error()));
  return envelope_json(build_caller_detection_diagnostics_output(
      std::move(run_result->result),
      with_preparation_events(self, std::move(run_result->events)), full_text));
}

CallResult<Str> redact_static_entities_result_stream_json(Self self, Text full_text,
                                                          Callable on_event,
                                                          OptionalText operators_json) {
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  ResultObserver observer = py::result_observer(full_text, on_event.object);
  return static_result_json(run(self, full_text, *operators, {}, {}, nullptr, &observer),
                            full_text);
}

CallResult<std::string> redact_static_entities_diagnostics_json(Self self, Text full_text,
                                                                OptionalText operators_json) {
  return diagnostics_to_json(self, full_text, operators_json, true);
}

CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Self self, Text full_text, OptionalText operators_json) {
  return diagnostics_to_json(self, full_text, operators_json, false);
}

CallResult<std::string> redact_static_entities_diagnostics_stream_json(
    Self self, Text full_text, Callable on_batch, OptionalText operators_json) {
  auto operators = prepare_operators(operators_json);
  if (!operators) return fail(std::move(operators.error()));
  // The preparation events go first, in a batch of their own; an exception
  // raised by that call is the caller's own and leaves unchanged.
  if (!self.preparation_events.empty()) {
    std::string batch = diagnostics_events_json(self.preparation_events);
    if (!py::call_with_json(on_batch.object, batch)) return fail(py::PythonErrorSet{});
  }
  DiagnosticsCollector collector{.detailed = true};
  DiagnosticsBatchObserver observer = py::diagnostics_batch_observer(full_text, on_batch.object);
  auto result = run(self, full_text, *operators, {}, RunOptions{.collector = &collector}, &observer);
  if (!result) return fail(std::move(result.error()));
  return envelope_json(build_static_diagnostics_output(
      std::move(*result), with_preparation_events(self, std::move(collector.events)), full_text));
}

}  // namespace prepared_search

// Each module form prepares its own search (its errors come before the
// operators are read and before any callback) and drops it on return.
namespace module {

CallResult<Str> redact_static_entities_json(Text config_json, ReleasableText& full_text,
                                            OptionalText operators_json) {
  auto search = build_prepared_search_from_config(config_json);
  if (!search) return fail(std::move(search.error()));
  return prepared_search::redact_static_entities_json(*search, full_text, operators_json);
}

CallResult<Str> redact_static_entities_result_stream_json(Text config_json, Text full_text,
                                                          Callable on_event,
                                                          OptionalText operators_json) {
  auto search = build_prepared_search_from_config(config_json);
  if (!search) return fail(std::move(search.error()));
  return prepared_search::redact_static_entities_result_stream_json(*search, full_text, on_event,
                                                                    operators_json);
}

CallResult<std::string> redact_static_entities_diagnostics_json(Text config_json, Text full_text,
                                                                OptionalText operators_json) {
  auto search = build_prepared_search_from_config(config_json);
  if (!search) return fail(std::move(search.error()));
  return prepared_search::redact_static_entities_diagnostics_json(*search, full_text,
                                                                  operators_json);
}

CallResult<std::string> redact_static_entities_summary_diagnostics_json(
    Text config_json, Text full_text, OptionalText operators_json) {
  auto search = build_prepared_search_from_config(config_json);
  if (!search) return fail(std::move(search.error()));
  return prepared_search::redact_static_entities_summary_diagnostics_json(*search, full_text,
                                                                          operators_json);
}

}  // namespace module
}  // namespace vk::binding::bodies
