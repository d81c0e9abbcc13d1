/*
 * Builds the module's Python types on demand and wraps C++ records in instances of them. A
 * creation function gets its type from the process-wide cache, allocates zero-filled memory, moves
 * the payload in and sets the live mark last. Attribute reads check that mark, take a shared
 * borrow and convert one field into a new Python object, which for nested records means creating
 * further instances the same way. Deallocation checks the same mark before destroying anything.
 * The type cache is the only state shared between classes.
 */
#include "objects.hpp"

#include <array>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "boundary.hpp"

namespace vk::binding::py {
namespace {

// Type specification names; the interpreter keeps pointing at them, so they
// are constants. "builtins." makes __module__ "builtins".
constexpr std::array<const char*, kClassCount> kSpecNames{
    "builtins.PreparedSearch",
    "builtins.PreparedRedactionSession",
    "builtins.PreparedSessionRedactionPlan",
    "builtins.StaticRedactionResult",
    "builtins.RedactionResult",
    "builtins.RedactionEntry",
    "builtins.OperatorEntry",
    "builtins.PipelineEntity",
};

// ---------------------------------------------------------------- values

PyObject* str_value(const std::string& text) {
  // The length is passed explicitly, so embedded null characters survive. Bytes that are not valid
  // UTF-8 give nullptr with a UnicodeDecodeError set.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// An absent value becomes None, while a present but empty string stays an empty str, so Python
// code can tell the two apart.
PyObject* optional_str_value(const std::optional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return str_value(*text);
}

// An unchecked cast: the caller must know that `self` has the layout of Obj. Getters can rely on
// this because the interpreter's attribute descriptors reject objects of another type before
// calling them.
template <class Obj>
Obj& instance(PyObject* self) {
  return *reinterpret_cast<Obj*>(self);
}

// ---------------------------------------------------------------- deallocation

// The instance behind `self` when a creation operation made it; otherwise
// null with the panic exception set.
template <class Obj>
Obj* live_instance(PyObject* self) {
  Obj& obj = instance<Obj>(self);
  return check_live(self, obj.live) ? &obj : nullptr;
}

// Runs when the last reference goes. An instance without the live mark has only zero-filled memory
// where the payload would be, so its destructors are skipped, but the memory and the type
// reference are released either way.
template <class Obj>
void dealloc(PyObject* self) {
  // Read before the memory is freed, because the type pointer is stored in the object's header.
  PyTypeObject* type = Py_TYPE(self);
  Obj& obj = instance<Obj>(self);
  if (obj.live == kLiveInstance) {
    using Payload = decltype(obj.payload);
    obj.payload.~Payload();
    obj.borrows.~atomic();
  }
  auto free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_fn(self);
  // Comes last because dropping this reference could destroy the type, whose free function was
  // just used. It balances the reference taken when the instance was allocated.
  Py_DECREF(type);  // instances of heap types hold a reference to their type
}

// ---------------------------------------------------------------- getters

template <class Obj, auto Member>
PyObject* get_str(PyObject* self, void*) {
  // The live check must come before the borrow, since the counter of an unmarked instance was
  // never constructed. On failure the exception is already set, so nullptr is all the getter has
  // to return.
  Obj* obj = live_instance<Obj>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return str_value(obj->payload.*Member);
}

// Member is a compile-time pointer to a field, so each table entry gets its own plain C function
// and the closure argument stays unused.
template <class Obj, auto Member>
PyObject* get_optional_str(PyObject* self, void*) {
  Obj* obj = live_instance<Obj>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return optional_str_value(obj->payload.*Member);
}

// Suits unsigned fields of any width up to 64 bits: the value widens to unsigned long long, so
// large offsets never turn negative in Python.
template <class Obj, auto Member>
PyObject* get_unsigned(PyObject* self, void*) {
  Obj* obj = live_instance<Obj>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return PyLong_FromUnsignedLongLong(obj->payload.*Member);
}

template <class Obj, auto Member>
PyObject* get_float(PyObject* self, void*) {
  Obj* obj = live_instance<Obj>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return PyFloat_FromDouble(obj->payload.*Member);
}

// A new list of new objects, one per stored record, on every read.
template <class Item, class Make>
PyObject* new_list(const std::vector<Item>& items, Make make) {
  // The list starts at full length with empty slots. If the second of three items fails, Ref drops
  // the list, which frees the first item and tolerates the two slots still empty.
  Ref list(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (!item) return nullptr;
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list.release();
}

// The creation function takes its record by value, so each entity is copied and the returned
// objects stay valid after this result is gone.
PyObject* get_resolved_entities(PyObject* self, void*) {
  auto* obj = live_instance<StaticRedactionResultObject>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return new_list(obj->payload.resolved_entities,
                  [](const PipelineEntityRecord& entity) { return new_pipeline_entity(entity); });
}

// Copies the stored record into a fresh object on each read, so two reads of the attribute give
// equal data but not the same object.
PyObject* get_redaction(PyObject* self, void*) {
  auto* obj = live_instance<StaticRedactionResultObject>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return new_redaction_result(obj->payload.redaction);
}

PyObject* get_redaction_map(PyObject* self, void*) {
  auto* obj = live_instance<RedactionResultObject>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return new_list(obj->payload.redaction_map,
                  [](const RedactionEntryRecord& entry) { return new_redaction_entry(entry); });
}

PyObject* get_operator_map(PyObject* self, void*) {
  auto* obj = live_instance<RedactionResultObject>(self);
  if (!obj) return nullptr;
  SharedBorrow borrow(obj->borrows);
  return new_list(obj->payload.operator_map,
                  [](const OperatorEntryRecord& entry) { return new_operator_entry(entry); });
}

using E = PipelineEntityObject;
using P = PipelineEntityRecord;
// The null third field of each entry is the setter, which makes the attributes read-only. The
// tables have static storage because the built types keep pointing into them.
PyGetSetDef kPipelineEntityGetters[] = {
    {"start", get_unsigned<E, &P::start>, nullptr, nullptr, nullptr},
    {"end", get_unsigned<E, &P::end>, nullptr, nullptr, nullptr},
    {"label", get_str<E, &P::label>, nullptr, nullptr, nullptr},
    {"text", get_str<E, &P::text>, nullptr, nullptr, nullptr},
    {"score", get_float<E, &P::score>, nullptr, nullptr, nullptr},
    {"source", get_str<E, &P::source>, nullptr, nullptr, nullptr},
    {"source_detail", get_optional_str<E, &P::source_detail>, nullptr, nullptr, nullptr},
    {"provider_id", get_optional_str<E, &P::provider_id>, nullptr, nullptr, nullptr},
    {"detection_id", get_optional_str<E, &P::detection_id>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kStaticRedactionResultGetters[] = {
    {"resolved_entities", get_resolved_entities, nullptr, nullptr, nullptr},
    {"redaction", get_redaction, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

using R = RedactionResultObject;
using RR = RedactionResultRecord;
PyGetSetDef kRedactionResultGetters[] = {
    {"redacted_text", get_str<R, &RR::redacted_text>, nullptr, nullptr, nullptr},
    {"redaction_map", get_redaction_map, nullptr, nullptr, nullptr},
    {"operator_map", get_operator_map, nullptr, nullptr, nullptr},
    {"entity_count", get_unsigned<R, &RR::entity_count>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kRedactionEntryGetters[] = {
    {"placeholder", get_str<RedactionEntryObject, &RedactionEntryRecord::placeholder>, nullptr,
     nullptr, nullptr},
    {"original", get_str<RedactionEntryObject, &RedactionEntryRecord::original>, nullptr, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kOperatorEntryGetters[] = {
    {"placeholder", get_str<OperatorEntryObject, &OperatorEntryRecord::placeholder>, nullptr,
     nullptr, nullptr},
    {"operator", get_str<OperatorEntryObject, &OperatorEntryRecord::operator_name>, nullptr,
     nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------- type objects

struct ClassLayout {
  // An int because that is the type of the basicsize field in PyType_Spec. It covers the header,
  // payload, borrow counter and live mark.
  int basic_size;
  destructor dealloc;
  PyGetSetDef* getters;
};

// Pairs each class with the size and deallocator of the same Obj. The two must agree, or
// deallocation would look for the live mark at the wrong offset.
ClassLayout class_layout(ClassId id) {
  switch (id) {
    case ClassId::PreparedSearch:
      // The search, session and plan classes have no getters here; what they offer Python comes
      // from class_callables.
      return {sizeof(PreparedSearchObject), dealloc<PreparedSearchObject>, nullptr};
    case ClassId::PreparedRedactionSession:
      return {sizeof(PreparedRedactionSessionObject), dealloc<PreparedRedactionSessionObject>,
              nullptr};
    case ClassId::PreparedSessionRedactionPlan:
      return {sizeof(PreparedSessionRedactionPlanObject),
              dealloc<PreparedSessionRedactionPlanObject>, nullptr};
    case ClassId::StaticRedactionResult:
      return {sizeof(StaticRedactionResultObject), dealloc<StaticRedactionResultObject>,
              kStaticRedactionResultGetters};
    case ClassId::RedactionResult:
      return {sizeof(RedactionResultObject), dealloc<RedactionResultObject>,
              kRedactionResultGetters};
    case ClassId::RedactionEntry:
      return {sizeof(RedactionEntryObject), dealloc<RedactionEntryObject>, kRedactionEntryGetters};
    case ClassId::OperatorEntry:
      return {sizeof(OperatorEntryObject), dealloc<OperatorEntryObject>, kOperatorEntryGetters};
    case ClassId::PipelineEntity:
      return {sizeof(PipelineEntityObject), dealloc<PipelineEntityObject>,
              kPipelineEntityGetters};
  }
  // Reached only by a value outside the enumeration.
  return {0, nullptr, nullptr};
}

// Indexed by ClassId. An entry is null until its class is first needed, then holds a strong
// reference that is not given up.
std::array<PyTypeObject*, kClassCount> g_types{};

// Returns a new reference, or nullptr with the interpreter's exception set. The slot array can be
// a local since PyType_FromSpec reads it during the call, but the method and getter tables it
// points to must outlive the type.
PyTypeObject* build_type(ClassId id) {
  ClassLayout layout = class_layout(id);
  ClassCallables callables = class_callables(id);
  std::vector<PyType_Slot> slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(layout.dealloc)});
  if (callables.doc) slots.push_back({Py_tp_doc, const_cast<char*>(callables.doc)});
  if (callables.constructor)
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(callables.constructor)});
  if (callables.methods) slots.push_back({Py_tp_methods, callables.methods});
  if (layout.getters) slots.push_back({Py_tp_getset, layout.getters});
  // The zero slot ends the array; without it PyType_FromSpec would read past the end.
  slots.push_back({0, nullptr});

  unsigned int flags = Py_TPFLAGS_DEFAULT;
  // Calling such a class from Python raises TypeError. The module can still make instances because
  // create goes straight to the allocator. Without Py_TPFLAGS_BASETYPE the classes also cannot be
  // subclassed.
  if (!callables.constructor) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  PyType_Spec spec{kSpecNames[static_cast<std::size_t>(id)], layout.basic_size, 0, flags,
                   slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// Replaces the pending build error with a RuntimeError that names the class and carries the build
// error as both its cause and its context.
void raise_initialization_error(ClassId id) {
  PyObject *type = nullptr, *cause = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &cause, &traceback);
  PyErr_NormalizeException(&type, &cause, &traceback);
  // Normalizing does not attach the traceback to the exception, so it is attached by hand before
  // the separate reference is dropped.
  if (cause && traceback) PyException_SetTraceback(cause, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  std::string name(class_name(id));
  PyErr_Format(PyExc_RuntimeError, "An error occurred while initializing class %s", name.c_str());
  PyObject *rtype = nullptr, *rvalue = nullptr, *rtraceback = nullptr;
  PyErr_Fetch(&rtype, &rvalue, &rtraceback);
  PyErr_NormalizeException(&rtype, &rvalue, &rtraceback);
  if (rvalue && cause) {
    // Both setters below steal a reference and only one is held, so a second is needed.
    Py_INCREF(cause);
    PyException_SetContext(rvalue, cause);  // steals
    PyException_SetCause(rvalue, cause);    // steals the original reference
  } else {
    Py_XDECREF(cause);
  }
  PyErr_Restore(rtype, rvalue, rtraceback);
}

// The type for an instance about to be created. A class whose type cannot be
// built is an internal failure: the build error goes to the unraisable hook.
PyTypeObject* type_for_instance(ClassId id) {
  PyTypeObject* type = class_type(id);
  if (type) return type;
  // Reports and clears the pending RuntimeError, so the panic raised next does not overwrite an
  // unreported error.
  PyErr_WriteUnraisable(nullptr);
  std::string message = "failed to create type object for `" + std::string(class_name(id)) + "`";
  raise_panic(message);
  return nullptr;
}

// A null type means the exception is already set, which lets callers pass the result of
// type_for_instance without checking it.
template <class Obj, class Payload>
PyObject* create(PyTypeObject* type, Payload&& payload) {
  if (!type) return nullptr;
  // The type's own allocator returns zeroed memory with one reference and also takes the reference
  // to the type that dealloc gives back.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (!self) return nullptr;  // `payload` is released by its owner
  Obj& obj = instance<Obj>(self);
  // The memory is raw, so the payload and counter are built with placement new; plain assignment
  // would act on objects that do not exist yet.
  new (&obj.payload) decltype(obj.payload)(std::forward<Payload>(payload));
  new (&obj.borrows) std::atomic<std::uint32_t>(0);
  // Set only once both members exist, because from here on getters and dealloc trust them.
  obj.live = kLiveInstance;
  return self;
}

}  // namespace

std::string_view class_name(ClassId id) {
  std::string_view spec = kSpecNames[static_cast<std::size_t>(id)];
  // For "builtins.PreparedSearch" the dot is at index 8, so the name starts at 9 and reads
  // "PreparedSearch". The view points into a constant and stays valid.
  return spec.substr(spec.find('.') + 1);
}

// Falls back to "?" when the type's name cannot be read, so a message is produced in any case.
std::string not_created_message(PyObject* self) {
  std::string name = "?";
  Ref text(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(self)), "__name__"));
  Py_ssize_t size = 0;
  const char* data = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  if (data) name.assign(data, static_cast<std::size_t>(size));
  // Drops an error left by the lookup or the conversion, so that it does not mix with the
  // exception the caller raises.
  PyErr_Clear();
  return "instance of `" + name + "` was not created by the module";
}

bool check_live(PyObject* self, std::uint32_t live) {
  if (live == kLiveInstance) return true;
  raise_panic(not_created_message(self));
  return false;
}

// Every use of a type goes through here, at import and at instance creation, so both see the same
// object. A failed build stores nothing, and the next call tries again.
PyTypeObject* class_type(ClassId id) {
  auto index = static_cast<std::size_t>(id);
  if (g_types[index]) return g_types[index];
  PyTypeObject* type = build_type(id);
  if (!type) {
    raise_initialization_error(id);
    return nullptr;
  }
  // Checked again because building a type can run interpreter code that lets another thread in.
  // The first stored type wins, otherwise instances of one class could end up with two different
  // types.
  if (g_types[index]) {
    Py_DECREF(type);  // a concurrent build stored its type first
  } else {
    g_types[index] = type;  // kept for the life of the process
  }
  return g_types[index];
}

// Takes the type from the caller, as a constructor receives it from the interpreter, and so skips
// the cache lookup.
PyObject* new_prepared_search(PyTypeObject* type, PreparedSearchPayload payload) {
  return create<PreparedSearchObject>(type, std::move(payload));
}
// If the type is unavailable, create returns before moving anything, and the payload is released
// when this parameter goes out of scope. The other creation functions below work the same way.
PyObject* new_prepared_search(PreparedSearchPayload payload) {
  return create<PreparedSearchObject>(type_for_instance(ClassId::PreparedSearch),
                                      std::move(payload));
}
PyObject* new_prepared_redaction_session(PreparedRedactionSessionPayload payload) {
  return create<PreparedRedactionSessionObject>(
      type_for_instance(ClassId::PreparedRedactionSession), std::move(payload));
}
PyObject* new_prepared_session_redaction_plan(PreparedSessionRedactionPlanPayload payload) {
  return create<PreparedSessionRedactionPlanObject>(
      type_for_instance(ClassId::PreparedSessionRedactionPlan), std::move(payload));
}
PyObject* new_static_redaction_result(StaticRedactionResultRecord payload) {
  return create<StaticRedactionResultObject>(type_for_instance(ClassId::StaticRedactionResult),
                                             std::move(payload));
}
// Also called by the `redaction` getter, so the class may be needed while an attribute is being
// read; its type then comes from the cache.
PyObject* new_redaction_result(RedactionResultRecord payload) {
  return create<RedactionResultObject>(type_for_instance(ClassId::RedactionResult),
                                       std::move(payload));
}
PyObject* new_redaction_entry(RedactionEntryRecord payload) {
  return create<RedactionEntryObject>(type_for_instance(ClassId::RedactionEntry),
                                      std::move(payload));
}
PyObject* new_operator_entry(OperatorEntryRecord payload) {
  return create<OperatorEntryObject>(type_for_instance(ClassId::OperatorEntry),
                                     std::move(payload));
}
PyObject* new_pipeline_entity(PipelineEntityRecord payload) {
  return create<PipelineEntityObject>(type_for_instance(ClassId::PipelineEntity),
                                      std::move(payload));
}

}  // namespace vk::binding::py
