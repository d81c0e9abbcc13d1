// Turns a typed body (bodies.hpp) into an interpreter entry point: the
// boundary guard, argument binding against the text signature, the shared
// borrow of the instance, conversion of each argument by its C++ type, the
// body call, error mapping and result conversion.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "arguments.hpp"
#include "bodies.hpp"
#include "boundary.hpp"
#include "objects.hpp"

namespace vk::binding::py {

// Selects how an Invoker may be used: Method requires $self and a payload-taking body,
// StaticMethod adds METH_STATIC in method_def, and the compile-time checks of Invoker compare the
// kind with the signature and the body.
enum class CallableKind { ModuleFunction, StaticMethod, Method, Constructor };

// One callable: its owner class (null for module functions), its Python name
// ("__new__" for the constructor), its documentation string whose first line
// is the text signature, and its kind.
struct CallableDef {
  // Prefixes error messages as "Owner.name()". A null owner becomes an empty string in
  // Invoker::call, so the message starts with the bare name.
  const char* owner;
  const char* name;
  // Parsed at compile time by Invoker and also handed to the interpreter as the method's
  // documentation, so the enforced names and defaults are the reported ones.
  const char* doc;
  CallableKind kind;
};

// ---------------------------------------------------------------- boundary guard

// Runs `step` so that no C++ exception reaches the interpreter: allocation
// failure becomes MemoryError, any other failure the panic exception. A failure
// while converting a failure ends the process.
template <class Step>
PyObject* guarded(Step&& step) noexcept {
  // Two levels are needed because a handler does not cover exceptions thrown inside its sibling
  // handlers. If raise_panic itself throws, for example while building its text, the outer handler
  // takes over.
  try {
    try {
      PyObject* result = step();
      // The interpreter requires a result or an exception, not both. The result is released and
      // the stray exception's text is saved before the error state is cleared, since the panic
      // raised next replaces it.
      if (result && PyErr_Occurred()) {
        Py_DECREF(result);
        std::string text = pending_exception_text();
        PyErr_Clear();
        raise_panic("a call returned a result with an exception set: " + text);
        return nullptr;
      }
      // A null result with no exception set also breaks the calling convention, so it is given a
      // panic exception here.
      if (!result && !PyErr_Occurred()) raise_panic("a call failed without an exception");
      return result;
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& e) {
      raise_panic(e.what());
    } catch (...) {
      raise_panic({});
    }
  } catch (...) {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    // The function is noexcept and no reliable Python error can be reported at this point, so the
    // process stops after the message on stderr.
    std::abort();
  }
  // Reached after an inner handler has set its exception; null tells the interpreter to raise it.
  return nullptr;
}

// ---------------------------------------------------------------- results

inline PyObject* to_python(std::string&& text) {
  // Decodes the text as UTF-8. Malformed bytes give null with a decode error set, which
  // finish_result turns into a panic.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
// May hand on null with an exception already set by the body; finish_result treats that like a
// failed conversion.
inline PyObject* to_python(bodies::Str&& str) { return str.object.release(); }
inline PyObject* to_python(bodies::Bytes&& bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<Py_ssize_t>(bytes.size()));
}
// The unsigned long long constructor keeps values above 2^63 - 1 positive.
inline PyObject* to_python(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
inline PyObject* to_python(bodies::NoneResult) { Py_RETURN_NONE; }
inline PyObject* to_python(PreparedSearchPayload&& p) { return new_prepared_search(std::move(p)); }
inline PyObject* to_python(PreparedRedactionSessionPayload&& p) {
  return new_prepared_redaction_session(std::move(p));
}
inline PyObject* to_python(PreparedSessionRedactionPlanPayload&& p) {
  return new_prepared_session_redaction_plan(std::move(p));
}
inline PyObject* to_python(StaticRedactionResultRecord&& p) {
  return new_static_redaction_result(std::move(p));
}
// Must stay below the overloads for std::string, Bytes and std::uint64_t. Their types have no
// associated namespace leading here, so the call inside this template finds only overloads
// declared before it. A (Bytes, std::uint64_t, std::uint64_t) value becomes a 3-tuple.
template <class... T>
PyObject* to_python(std::tuple<T...>&& values) {
  Ref tuple(PyTuple_New(sizeof...(T)));
  if (!tuple) return nullptr;
  bool ok = true;
  Py_ssize_t index = 0;
  std::apply(
      [&](auto&&... item) {
        ((ok = ok && [&] {
           PyObject* converted = to_python(std::move(item));
           if (!converted) return false;
           PyTuple_SetItem(tuple.get(), index++, converted);  // steals
           return true;
         }()),
         ...);
      },
      std::move(values));
  return ok ? tuple.release() : nullptr;
}

// A result the interpreter failed to build is an internal failure, except for
// running out of memory, which stays a MemoryError.
inline PyObject* finish_result(PyObject* result) {
  // Runs after the body succeeded, so an error here comes from building the Python object and not
  // from the caller's arguments.
  if (result || PyErr_ExceptionMatches(PyExc_MemoryError)) return result;
  std::string text = pending_exception_text();
  PyErr_Clear();
  raise_panic("could not build the call's result: " + text);
  return nullptr;
}

// ---------------------------------------------------------------- invocation

template <class Payload>
struct InstanceOf;
template <>
struct InstanceOf<PreparedSearchPayload> {
  using type = PreparedSearchObject;
};
template <>
struct InstanceOf<PreparedRedactionSessionPayload> {
  using type = PreparedRedactionSessionObject;
};
template <>
struct InstanceOf<PreparedSessionRedactionPlanPayload> {
  using type = PreparedSessionRedactionPlanObject;
};

// Describes a body's parameters after the instance payload has been removed. Values stores them
// decayed, so a parameter declared as const PairList& is owned by the tuple as a PairList for the
// duration of the call.
template <class... A>
struct Parameters {
  static constexpr std::size_t count = sizeof...(A);
  using Values = std::tuple<std::decay_t<A>...>;

  template <std::size_t... I>
  static constexpr bool defaults_accept_none(const Signature& sig, std::index_sequence<I...>) {
    // Evaluated at compile time. It guarantees that an argument the binder lets the caller omit
    // has a converter that understands a null slot.
    return ((!sig.parameters[I].defaults_to_none ||
             ArgumentConverter<std::decay_t<A>>::accepts_none) &&
            ...);
  }

  template <std::size_t... I>
  static bool convert(const Signature& sig, const std::array<PyObject*, kMaxParameters>& slots,
                      Values& values, std::index_sequence<I...>) {
    // Stops at the first failing argument in signature order, so later converters do not run with
    // an exception pending.
    return (convert_one<I>(sig, slots[I], std::get<I>(values)) && ...);
  }

  template <std::size_t I, class T>
  static bool convert_one(const Signature& sig, PyObject* in, T& out) {
    // Omitted only when defaulted, and defaulted parameters accept None.
    if (in == nullptr) {
      // For an optional parameter the null slot becomes nullopt. The false below is there so that
      // the template compiles for other types; bind_arguments has already refused a call that
      // omits one of those.
      if constexpr (ArgumentConverter<T>::accepts_none) return ArgumentConverter<T>::convert(in, out);
      return false;
    }
    if (ArgumentConverter<T>::convert(in, out)) return true;
    // The name is a view into the documentation string with no terminator of its own, hence the
    // copy before c_str().
    std::string name(sig.parameters[I].name);
    add_argument_note(name.c_str());
    return false;
  }
};

// The primary InstanceOf is only declared, so a type without a specialisation fails this test
// instead of causing a compile error.
template <class Payload>
concept InstancePayload = requires { typename InstanceOf<Payload>::type; };

// Decides between method and free function from the body's first parameter. A const reference
// alone is not enough: const PairList& matches the specialisation below but yields false.
template <class... A>
struct FirstIsInstancePayload : std::false_type {};
template <class Payload, class... A>
struct FirstIsInstancePayload<const Payload&, A...> : std::bool_constant<InstancePayload<Payload>> {};

// Module functions, static methods and the constructor: no instance.
template <auto Body, class R, class... A>
struct FreeBodyTraits {
  using Result = R;
  using Params = Parameters<A...>;
  using Object = void;
  template <class Values>
  static CallResult<R> invoke(PyObject*, Values& values) {
    // Arguments are passed as lvalues, so a body taking ReleasableText& can drop the owner held in
    // the tuple while it is still running.
    return std::apply([](auto&... v) { return Body(v...); }, values);
  }
};

// Methods: the first parameter is the instance's payload.
template <auto Body, class R, class... A>
struct MethodBodyTraits;
template <auto Body, class R, class Payload, class... A>
struct MethodBodyTraits<Body, R, const Payload&, A...> {
  using Result = R;
  using Params = Parameters<A...>;
  using Object = typename InstanceOf<Payload>::type;
  template <class Values>
  static CallResult<R> invoke(PyObject* self, Values& values) {
    auto& object = *reinterpret_cast<Object*>(self);
    // The marker is checked before the payload is borrowed or read; an instance without it gets a
    // panic error naming the problem.
    if (object.live != kLiveInstance) return fail(Panic{not_created_message(self)});
    // Held until the body returns. The result is converted to Python objects afterwards, outside
    // the borrow.
    SharedBorrow borrow(object.borrows);
    return std::apply([&](auto&... v) { return Body(object.payload, v...); }, values);
  }
};

template <auto Body, class F>
struct BodyTraitsOf;
template <auto Body, class R, class... A>
struct BodyTraitsOf<Body, CallResult<R> (*)(A...)>
    : std::conditional_t<FirstIsInstancePayload<A...>::value, MethodBodyTraits<Body, R, A...>,
                         FreeBodyTraits<Body, R, A...>> {};

template <auto Body>
struct BodyTraits : BodyTraitsOf<Body, decltype(Body)> {};

// Ties one definition to one body and checks at compile time that they agree. For
// "restore_text($self, full_text, observed_at_epoch_seconds=None)" the parser finds has_self,
// count 2 and required 1, and the body's Text and OptionalU32 also make 2 once the payload is set
// aside.
template <const CallableDef& Def, auto Body>
struct Invoker {
  using Traits = BodyTraits<Body>;
  using Params = typename Traits::Params;
  static constexpr Signature sig = parse_signature(Def.doc);
  static_assert(sig.valid, "malformed text signature");
  static_assert(sig.count == Params::count, "text signature and body disagree on parameters");
  static_assert(Params::defaults_accept_none(sig, std::make_index_sequence<Params::count>{}),
                "a parameter defaulting to None must take std::optional");
  static_assert(sig.has_self == (Def.kind == CallableKind::Method), "$self marks methods only");
  static_assert(std::is_void_v<typename Traits::Object> == (Def.kind != CallableKind::Method),
                "methods take the instance payload first");

  // Binds, converts and runs the body; `finish` turns the body's value into
  // the Python result.
  template <class Finish>
  static PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Finish finish) {
    // Slots hold borrowed references; the caller of the entry point keeps the arguments alive
    // during the call.
    std::array<PyObject*, kMaxParameters> slots{};
    if constexpr (Params::count > 0) {
      if (!bind_arguments(sig, Def.owner ? Def.owner : "", Def.name, args, nargs, kwnames, slots))
        return nullptr;
    }
    // Declared outside the invocation because the body reads views and held objects stored here,
    // so the tuple must outlive it.
    typename Params::Values values{};
    if (!Params::convert(sig, slots, values, std::make_index_sequence<Params::count>{}))
      return nullptr;
    CallResult<typename Traits::Result> result = Traits::invoke(self, values);
    if (!result) {
      raise(std::move(result.error()));
      return nullptr;
    }
    return finish_result(finish(std::move(*result)));
  }

  // In this convention args holds nargs positional values followed by the keyword values, in the
  // order of kwnames.
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    return guarded([&] {
      return call(self, args, nargs, kwnames, [](auto&& value) { return to_python(std::move(value)); });
    });
  }

  static PyObject* noargs(PyObject* self, PyObject*) {
    return guarded([&] {
      return call(self, nullptr, 0, nullptr, [](auto&& value) { return to_python(std::move(value)); });
    });
  }

  // tp_new: arguments arrive as a tuple and a dict.
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Rebuilds the fast-call layout so that construction shares binding and messages with the
    // other callables. PreparedSearch(config_json=x) gives nargs 0, flat [x] and kwnames
    // ("config_json",).
    return guarded([&]() -> PyObject* {
      Py_ssize_t nargs = PyTuple_Size(args);
      if (nargs < 0) return nullptr;
      std::vector<PyObject*> flat;
      // These pointers are borrowed from the args tuple, which outlives the call.
      for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GetItem(args, i));
      Ref kwnames;
      if (kwargs && PyDict_Size(kwargs) > 0) {
        kwnames = Ref(PyTuple_New(PyDict_Size(kwargs)));
        if (!kwnames) return nullptr;
        PyObject *key = nullptr, *value = nullptr;
        Py_ssize_t pos = 0, index = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
          // PyDict_Next lends the key while PyTuple_SetItem steals a reference, so one is added
          // first. Key and value are appended in the same turn, which keeps kwnames[k] matched
          // with flat[nargs + k].
          Py_INCREF(key);
          PyTuple_SetItem(kwnames.get(), index++, key);
          flat.push_back(value);
        }
      }
      // Passes the called type on, so a subclass reaches new_prepared_search as itself. No
      // instance exists yet, hence the null self, which a free body ignores.
      return call(nullptr, flat.data(), nargs, kwnames.get(), [type](PreparedSearchPayload&& value) {
        return new_prepared_search(type, std::move(value));
      });
    });
  }

  static PyMethodDef method_def() {
    int flags = Def.kind == CallableKind::StaticMethod ? METH_STATIC : 0;
    if constexpr (Params::count == 0) {
      // The flags tell the interpreter the function's real signature, so they must change together
      // with the pointer. With METH_NOARGS the interpreter refuses arguments itself, which is why
      // call skips binding for an empty parameter list.
      return {Def.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&noargs)),
              flags | METH_NOARGS, Def.doc};
    } else {
      return {Def.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall)),
              flags | METH_FASTCALL | METH_KEYWORDS, Def.doc};
    }
  }
};

}  // namespace vk::binding::py
