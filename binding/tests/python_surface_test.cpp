// The call surface on instances, run inside an embedded interpreter.
//
// Instances are made directly with the module's creation operations (empty
// payloads for the prepared search, session and plan; sample records for the
// results), so method binding, argument conversion, attribute getters and the
// boundary can be checked before any prepared search exists. The Python side
// of the checks is tests/python/instance_surface.py.
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "../src/adapter.hpp"
#include "../src/boundary.hpp"
#include "../src/objects.hpp"
#include "../src/python.hpp"

// Declared by hand so that the module's init function, linked into this binary, can be registered
// as a built-in module.
extern "C" PyObject* PyInit__native();

namespace vk::binding::py {
namespace {

StaticRedactionResultRecord sample_result() {
  StaticRedactionResultRecord result;
  result.resolved_entities.push_back(
      {0, 3, "PERSON", "Ann", 0.85, "regex", std::nullopt, std::nullopt, std::nullopt});
  result.resolved_entities.push_back(
      {8, 10, "ORG", "Z\xC3\xB6", 1.0, "caller", "custom-regex", "provider.1", "det-1"});
  result.redaction.redacted_text = "[PERSON_1] met [ORG_1]";
  result.redaction.redaction_map = {{"[PERSON_1]", "Ann"}, {"[ORG_1]", "Z\xC3\xB6"}};
  result.redaction.operator_map = {{"[PERSON_1]", "replace"}, {"[ORG_1]", "mask"}};
  result.redaction.entity_count = 2;
  return result;
}

PyObject* make_search(PyObject*, PyObject*) { return new_prepared_search(PreparedSearchPayload{}); }
PyObject* make_session(PyObject*, PyObject*) {
  return new_prepared_redaction_session(PreparedRedactionSessionPayload{});
}
PyObject* make_plan(PyObject*, PyObject*) {
  return new_prepared_session_redaction_plan(PreparedSessionRedactionPlanPayload{});
}
PyObject* make_result(PyObject*, PyObject*) { return new_static_redaction_result(sample_result()); }

// Failures a body can return, by number, each raised at the boundary.
PyObject* raise_call_error(PyObject*, PyObject* arg) {
  // PyLong_AsLong returns -1 both for a failure and for the number -1; only a pending exception
  // tells them apart. A real -1 goes on to the range check below.
  long which = PyLong_AsLong(arg);
  if (which == -1 && PyErr_Occurred()) return nullptr;
  // The position of an entry is the number a caller passes, 0 to 12, so new entries belong at the
  // end. The array is built afresh on each call, which lets the chosen entry be moved out.
  CallError errors[] = {
      CoreError::text_too_long(67108865, 67108864),
      BindingError::deny_list_data_required(),
      BindingSessionError(CoreError::session_deleted()),
      JsonReadError{"EOF while parsing a value", 1, 0},
      JsonReadError{"recursion limit exceeded", 0, 0},
      ErrorText{"Redaction session state lock is unavailable"},
      Panic{"invariant broken"},
      Panic{""},
      PythonErrorSet{},
      EmbeddedDataError::missing_file("rules/x.json"),
      BindingSessionError::item_limit("Caller detections", 1000001, 1000000),
      BindingError::invalid_operator_config("it's", "Invalid mask operator configuration: x"),
      vk::payloads::unsupported_operator("hash"),
  };
  if (which < 0 || which >= static_cast<long>(std::size(errors))) {
    PyErr_SetString(PyExc_IndexError, "no such error");
    return nullptr;
  }
  // The return type is spelled out because the body returns only nullptr, from which the lambda
  // would otherwise deduce std::nullptr_t.
  return guarded([&]() -> PyObject* {
    raise(std::move(errors[which]));
    return nullptr;
  });
}

// C++ failures escaping a body, by number.
PyObject* throw_from_body(PyObject*, PyObject* arg) {
  long which = PyLong_AsLong(arg);
  if (which == -1 && PyErr_Occurred()) return nullptr;
  return guarded([&]() -> PyObject* {
    switch (which) {
      case 0: throw std::runtime_error("invariant broken");
      case 1: throw std::bad_alloc();
      case 2: throw 42;
      // An int is not a std::exception, so only a catch-all handler can stop it before it reaches
      // the interpreter's C frames.
      case 3: {  // a result with an exception still set
        // Returning a value while an exception is set breaks the C API's calling rule, as does the
        // default case's nullptr with none set. Both are done on purpose, to see what the boundary
        // makes of them.
        PyErr_SetString(PyExc_KeyError, "stale");
        return PyLong_FromLong(1);
      }
      default: return nullptr;  // no result and no exception
    }
  });
}

// Function objects keep a pointer to their entry, so the table must have static storage. The null
// entry ends the loop that installs them.
PyMethodDef kFactories[] = {
    {"make_search", make_search, METH_NOARGS, nullptr},
    {"make_session", make_session, METH_NOARGS, nullptr},
    {"make_plan", make_plan, METH_NOARGS, nullptr},
    {"make_result", make_result, METH_NOARGS, nullptr},
    {"raise_call_error", raise_call_error, METH_O, nullptr},
    {"throw_from_body", throw_from_body, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override {
    // The built-in module table can only be extended before Py_Initialize, so the order of these
    // two calls matters.
    PyImport_AppendInittab("_native", &PyInit__native);
    Py_Initialize();
  }
  void TearDown() override { Py_FinalizeEx(); }
};

// Registered during static initialisation, so it is in place before the tests run. Googletest
// takes ownership of the object; the variable exists only to make the call happen.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

// A file that cannot be opened gives an empty string, which the test rejects before it compiles
// anything.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text is taken first because PyErr_Print clears the exception.
std::string pending_traceback() {
  std::string text = pending_exception_text();
  PyErr_Print();
  return text;
}

// Builds a module-like globals dictionary, runs the script in it, and turns each failing entry of
// the script's RESULTS into a test failure.
TEST(PythonSurface, InstanceScript) {
  std::string script = read_file(VK_SURFACE_SCRIPT);
  ASSERT_FALSE(script.empty()) << VK_SURFACE_SCRIPT;

  Ref globals(PyDict_New());
  ASSERT_TRUE(globals);
  // The builtins are a borrowed reference and the dictionary takes its own, so nothing has to be
  // released here.
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  // Any name but "__main__" keeps a main guard in the script from firing.
  Ref name(PyUnicode_FromString("__surface__"));
  PyDict_SetItemString(globals.get(), "__name__", name.get());
  Ref model_dir(PyUnicode_FromString(VK_SURFACE_MODEL_DIR));
  PyDict_SetItemString(globals.get(), "MODEL_DIR", model_dir.get());
  for (PyMethodDef* def = kFactories; def->ml_name; ++def) {
    Ref function(PyCFunction_NewEx(def, nullptr, nullptr));
    ASSERT_TRUE(function);
    PyDict_SetItemString(globals.get(), def->ml_name, function.get());
  }

  // Passing the script's path as the file name makes tracebacks point to its real lines.
  Ref code(Py_CompileString(script.c_str(), VK_SURFACE_SCRIPT, Py_file_input));
  ASSERT_TRUE(code) << pending_traceback();
  // One dictionary serves as both globals and locals, as in a module, so the script's functions
  // see its top-level names and RESULTS can be read back from it.
  Ref executed(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
  ASSERT_TRUE(executed) << pending_traceback();

  // The script collects the names and tracebacks of failing checks.
  PyObject* results = PyDict_GetItemString(globals.get(), "RESULTS");
  ASSERT_NE(results, nullptr);
  Ref iterator(PyObject_GetIter(results));
  ASSERT_TRUE(iterator);
  int checks = 0;
  while (Ref item{PyIter_Next(iterator.get())}) {
    ++checks;
    // Both tuple items are borrowed from the item, which stays alive until the end of this pass of
    // the loop.
    PyObject* check = PyTuple_GetItem(item.get(), 0);
    PyObject* failure = PyTuple_GetItem(item.get(), 1);
    if (failure != Py_None) {
      // ADD_FAILURE does not stop the test, so all failing checks are reported in one run.
      ADD_FAILURE() << PyUnicode_AsUTF8AndSize(check, nullptr) << "\n"
                    << PyUnicode_AsUTF8AndSize(failure, nullptr);
    }
  }
  // Without this, a script that collected no checks would pass.
  EXPECT_GT(checks, 10);
}

}  // namespace
}  // namespace vk::binding::py

namespace vk::binding::py {
namespace {

// Parsing happens in constant expressions. The count leaves out $self, and a parameter defaulting
// to None is not required: here two parameters, one of them required.
TEST(TextSignature, ParsesNamesSelfAndDefaults) {
  constexpr Signature sig =
      parse_signature("restore_text($self, full_text, observed_at_epoch_seconds=None)\n--\n\n");
  static_assert(sig.valid && sig.has_self && sig.count == 2 && sig.required == 1);
  EXPECT_EQ(sig.name, "restore_text");
  EXPECT_EQ(sig.parameters[0].name, "full_text");
  EXPECT_FALSE(sig.parameters[0].defaults_to_none);
  EXPECT_EQ(sig.parameters[1].name, "observed_at_epoch_seconds");
  EXPECT_TRUE(sig.parameters[1].defaults_to_none);

  constexpr Signature none = parse_signature("native_package_version()\n--\n\n");
  static_assert(none.valid && !none.has_self && none.count == 0);
  // The parentheses in the text after the marker must not be taken for parameters.
  constexpr Signature with_body =
      parse_signature("deanonymise(redacted_text, redaction_map)\n--\n\nRestores (a, b).");
  static_assert(with_body.valid && with_body.count == 2 && with_body.required == 2);
}

// These are compile-time checks: a signature wrongly accepted breaks the build instead of failing
// a run.
TEST(TextSignature, RejectsMalformedSignatures) {
  static_assert(!parse_signature("f(a)").valid);                       // no marker
  static_assert(!parse_signature("(a)\n--\n\n").valid);                // no name
  static_assert(!parse_signature("f(a=None, b)\n--\n\n").valid);       // required after default
  static_assert(!parse_signature("f(a, , b)\n--\n\n").valid);          // empty name
  static_assert(!parse_signature("f(a, $self)\n--\n\n").valid);        // $self not first
  static_assert(!parse_signature("f(A)\n--\n\n").valid);               // not a snake_case name
  static_assert(!parse_signature("f(a, b, c, d, e, f, g, h, i)\n--\n\n").valid);  // too many
  SUCCEED();
}

}  // namespace
}  // namespace vk::binding::py
