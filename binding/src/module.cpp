// Module definition and start-up. Import runs the execution step once per
// module object: it adds the eight classes and the twenty functions, in that
// order, each also appended to __all__. Nothing else is built at import.
#include <array>

#include "callables.hpp"
#include "objects.hpp"
#include "python.hpp"

namespace vk::binding::py {
namespace {

constexpr std::array<ClassId, kClassCount> kClassOrder{
    ClassId::PreparedSearch,
    ClassId::PreparedRedactionSession,
    ClassId::PreparedSessionRedactionPlan,
    ClassId::StaticRedactionResult,
    ClassId::RedactionResult,
    ClassId::RedactionEntry,
    ClassId::OperatorEntry,
    ClassId::PipelineEntity,
};

// Appends `name` to __all__ (creating the list when missing), then sets the
// attribute. Steals nothing.
int add_public(PyObject* module, PyObject* name, PyObject* value) {
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) != 0) return -1;
  }
  if (!PyList_Check(all.get())) {
    PyErr_SetString(PyExc_TypeError, "`__all__` must be a list");
    return -1;
  }
  if (PyList_Append(all.get(), name) != 0) return -1;
  return PyObject_SetAttr(module, name, value);
}

// The class types are cached for the process, so every module object must
// live in the interpreter that owns them: a sub-interpreter sharing them would
// mix objects across interpreters. The main interpreter's id is 0.
bool in_main_interpreter() { return PyInterpreterState_GetID(PyInterpreterState_Get()) == 0; }

int initialize_native_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "the execution step needs a module object");
    return -1;
  }
  if (!in_main_interpreter()) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_ImportError,
                      "velkor_anonymize._native can only be loaded in the main interpreter");
    return -1;
  }
  for (ClassId id : kClassOrder) {
    PyTypeObject* type = class_type(id);
    if (!type) return -1;
    std::string_view class_text = class_name(id);
    Ref name(PyUnicode_FromStringAndSize(class_text.data(),
                                         static_cast<Py_ssize_t>(class_text.size())));
    if (!name || add_public(module, name.get(), reinterpret_cast<PyObject*>(type)) != 0) return -1;
  }
  Ref module_name(PyObject_GetAttrString(module, "__name__"));
  if (!module_name) return -1;
  for (PyMethodDef& def : module_functions()) {
    Ref function(PyCFunction_NewEx(&def, module, module_name.get()));
    if (!function) return -1;
    Ref name(PyUnicode_FromString(def.ml_name));
    if (!name || add_public(module, name.get(), function.get()) != 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot g_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&initialize_native_module)},
    {0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT,
    "_native",
    "",  // __doc__ is the empty string
    0,   // no per-module state
    nullptr,
    g_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace vk::binding::py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__native() {
  return PyModuleDef_Init(&vk::binding::py::g_module);
}
