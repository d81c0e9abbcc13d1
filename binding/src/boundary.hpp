// The boundary between a callable's body and the interpreter: the error values
// a body may return, how each becomes a Python exception, the panic exception
// for internal failures, and the argument note.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "python.hpp"
#include "vk/errors/binding_errors.hpp"
#include "vk/payloads/error.hpp"

namespace vk::binding::py {

// A Python exception is already set (a callback's or a conversion's) and
// propagates unchanged.
struct PythonErrorSet {};
// A fixed text raised as ValueError directly by an operation, for example
// "Redaction session state lock is unavailable".
struct ErrorText {
  std::string text;
};
// An internal invariant failed; raised as the panic exception.
struct Panic {
  std::string message;
};

// Everything a body may fail with. Program errors (every kind but the first
// and the last) become ValueError with their display text.
using CallError = std::variant<PythonErrorSet, ErrorText, CoreError, BindingError,
                               BindingSessionError, EmbeddedDataError, JsonReadError,
                               vk::payloads::Error, Panic>;

template <class T>
using CallResult = std::expected<T, CallError>;

inline std::unexpected<CallError> fail(CallError error) {
  return std::unexpected<CallError>(std::move(error));
}

// Each sets a ValueError whose only argument is the error's display text; no
// cause, no note. The error value stays with the caller (the session mapper
// consumes it).
void map_binding_error(const BindingError& error);
void map_core_error(const CoreError& error);
void map_json_error(const JsonReadError& error);
void map_session_error(BindingSessionError error);
void map_embedded_data_error(const EmbeddedDataError& error);

// Sets the exception for any call error.
void raise(CallError error);

// The process-wide panic exception type, derived directly from BaseException
// so that handlers of Exception do not catch it. Created on first need; null
// with an exception set when that fails.
PyObject* panic_exception_type();
// Sets the panic exception with `message` (a fixed text when empty).
void raise_panic(std::string_view message);

// Adds "while processing '<parameter>'" to the notes of the pending exception.
// Failures to add the note are swallowed: the original exception stays.
void add_argument_note(const char* parameter);

// Message of the pending exception's str(), without clearing it. Empty when
// none can be had.
std::string pending_exception_text();

}  // namespace vk::binding::py
