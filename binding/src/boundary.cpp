/*
 * Turns the error values a body returns into the interpreter's pending exception. raise picks a
 * branch by the variant's alternative: program errors end in set_value_error, a Panic in
 * raise_panic, and PythonErrorSet keeps what is already pending. The two helpers at the end work
 * on that pending exception by taking it out, using it and putting it back. All of it needs the
 * calling thread to be attached to the interpreter.
 */
#include "boundary.hpp"

namespace vk::binding::py {
namespace {

void set_value_error(const std::string& text) {
  // Texts are built from valid UTF-8; "replace" keeps a corrupted one visible
  // instead of failing with a second error.
  Ref message(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  // When the message cannot be built, the decoder's own exception, such as MemoryError, is left
  // pending in place of the ValueError.
  if (!message) return;
  PyErr_SetObject(PyExc_ValueError, message.get());
}

constexpr std::string_view kPanicWithoutMessage = "internal failure at the Python boundary";

// Owns one reference that is never released; null until panic_exception_type first succeeds, and
// callers get it borrowed.
PyObject* g_panic_type = nullptr;

}  // namespace

void map_binding_error(const BindingError& error) { set_value_error(error.message()); }
void map_core_error(const CoreError& error) { set_value_error(error.message()); }
void map_json_error(const JsonReadError& error) { set_value_error(error.to_string()); }
void map_session_error(BindingSessionError error) { set_value_error(error.message()); }
void map_embedded_data_error(const EmbeddedDataError& error) { set_value_error(error.message()); }

void raise(CallError error) {
  struct Raiser {
    void operator()(PythonErrorSet) const {
      // Returning null to Python with nothing pending would surface as a SystemError, so a body
      // that claims PythonErrorSet without setting one becomes a panic.
      if (!PyErr_Occurred()) raise_panic("a failing call left no exception set");
    }
    void operator()(const ErrorText& e) const { set_value_error(e.text); }
    void operator()(const CoreError& e) const { map_core_error(e); }
    void operator()(const BindingError& e) const { map_binding_error(e); }
    // Takes a mutable reference, unlike its neighbours, because the session mapper consumes the
    // error; raise owns its copy, so moving from it is fine.
    void operator()(BindingSessionError& e) const { map_session_error(std::move(e)); }
    void operator()(const EmbeddedDataError& e) const { map_embedded_data_error(e); }
    void operator()(const JsonReadError& e) const { map_json_error(e); }
    void operator()(const vk::payloads::Error& e) const { set_value_error(e.display()); }
    void operator()(const Panic& e) const { raise_panic(e.message); }
  };
  std::visit(Raiser{}, error);
}

PyObject* panic_exception_type() {
  if (g_panic_type) return g_panic_type;
  // Created once and kept for the life of the process, like the class types.
  PyObject* type = PyErr_NewExceptionWithDoc(
      "velkor_anonymize._native.PanicException",
      "An internal invariant of the native module failed. Derived from BaseException so that\n"
      "handlers of Exception do not swallow it.",
      PyExc_BaseException, nullptr);
  if (!type) return nullptr;
  if (g_panic_type) {
    Py_DECREF(type);  // another initialisation won while the lock was released
  } else {
    g_panic_type = type;
  }
  return g_panic_type;
}

void raise_panic(std::string_view message) {
  if (message.empty()) message = kPanicWithoutMessage;
  PyObject* type = panic_exception_type();
  if (!type) return;  // the failure to create the type is the exception
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()),
                                "replace"));
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

void add_argument_note(const char* parameter) {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  // Fetching clears the indicator and hands over the three references, so Python code can run
  // below; each path after this must give them back through PyErr_Restore.
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return;
  PyErr_NormalizeException(&type, &value, &traceback);
  // A fetched traceback is held apart from the value, so it is attached before add_note sees the
  // exception.
  if (value && traceback) PyException_SetTraceback(value, traceback);
  if (value) {
    // Interpreters before 3.11 have no note mechanism (no add_note): there
    // the exception goes out without the note.
    Ref note(PyUnicode_FromFormat("while processing '%s'", parameter));
    bool added = false;
    if (note && PyObject_HasAttrString(value, "add_note")) {
      Ref res(PyObject_CallMethod(value, "add_note", "O", note.get()));
      added = static_cast<bool>(res);
    }
    if (!added) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

std::string pending_exception_text() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!type) return {};
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string text;
  if (value) {
    Ref str(PyObject_Str(value));
    if (str) {
      Py_ssize_t size = 0;
      // Null for text with lone surrogates: the result stays empty and the clear below drops that
      // error.
      if (const char* data = PyUnicode_AsUTF8AndSize(str.get(), &size))
        text.assign(data, static_cast<std::size_t>(size));
    }
    PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
  return text;
}

}  // namespace vk::binding::py
