/*
 * Matches a call's arguments to the parameters of a parsed signature, then converts individual
 * Python objects to the C++ values that bodies take. Binding comes first and fills slots with
 * borrowed references; the converters then work on one slot at a time. A failure is reported by
 * returning false with a Python exception set. Text and bytes are read in place where the object
 * can be kept alive, and copied or held by a new reference where it cannot. The list converters
 * share one sequence check and reuse the single-value converters for their items.
 */
#include "arguments.hpp"

#include <cstdio>

#include "boundary.hpp"

namespace vk::binding::py {
namespace {

std::string quoted_list(const std::vector<std::string_view>& names) {
  // 'a'; 'a' and 'b'; 'a', 'b', and 'c'
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      // Two names take no comma, while three or more take one before the final "and" as well.
      if (names.size() > 2) out.push_back(',');
      out.append(i + 1 == names.size() ? " and " : " ");
    }
    out.push_back('\'');
    out.append(names[i]);
    out.push_back('\'');
  }
  return out;
}

void raise_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

// With 2 parameters of which 1 is required, 3 given values produce "restore_text() takes from 1 to
// 2 positional arguments but 3 were given". When nothing is optional the "from" part is left out.
void raise_too_many_positional(const Signature& sig, const std::string& full_name,
                               Py_ssize_t given) {
  std::string message = full_name + " takes ";
  if (sig.required != sig.count) message += "from " + std::to_string(sig.required) + " to ";
  message += std::to_string(sig.count) + " positional arguments but " + std::to_string(given) +
             (given == 1 ? " was given" : " were given");
  raise_type_error(message);
}

// Index of the parameter named by `key` (a str), or count when none.
std::size_t find_parameter(const Signature& sig, PyObject* key) {
  // The parameter name is copied to gain a terminator for the C comparison. A key that is not a
  // str matches nothing and so ends as count.
  for (std::size_t i = 0; i < sig.count; ++i) {
    std::string name(sig.parameters[i].name);
    if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, name.c_str()) == 0) return i;
  }
  return sig.count;
}

// Returns a borrowed reference; the one obtained from the attribute lookup is kept by the cache. A
// failed lookup is not stored, so a later call tries again.
PyObject* sequence_abc() {
  // collections.abc.Sequence, looked up once per process and kept.
  static PyObject* cached = nullptr;
  if (cached) return cached;
  Ref module(PyImport_ImportModule("collections.abc"));
  if (!module) return nullptr;
  PyObject* sequence = PyObject_GetAttrString(module.get(), "Sequence");
  if (!sequence) return nullptr;
  // Importing can run Python code and let another call fill the cache meanwhile. The second check
  // then drops the extra reference instead of overwriting the stored one.
  if (cached) {
    Py_DECREF(sequence);
  } else {
    cached = sequence;
  }
  return cached;
}

// The sequence check of the pair and bytes lists: a str is refused outright,
// lists and tuples pass at once, anything else must be a registered
// collections.abc.Sequence (so dicts, sets and generators are refused).
// `expected` says what the list holds ("a sequence of bytes"), for the
// message that refuses a str.
bool check_sequence(PyObject* in, const char* expected) {
  // Must precede the general check: str is itself a registered Sequence and would otherwise be
  // walked character by character.
  if (PyUnicode_Check(in)) {
    PyErr_Format(PyExc_TypeError, "'str' object is not %s", expected);
    return false;
  }
  if (PyList_Check(in) || PyTuple_Check(in)) return true;
  PyObject* abc = sequence_abc();
  if (!abc) return false;
  // Three outcomes: negative means the check itself raised, and that exception is kept; zero gets
  // the TypeError below.
  int is_sequence = PyObject_IsInstance(in, abc);
  if (is_sequence < 0) return false;
  if (!is_sequence) {
    raise_not_instance(in, "Sequence");
    return false;
  }
  return true;
}

// The length as a capacity hint; a failing length query is forgotten.
std::size_t capacity_hint(PyObject* in) {
  Py_ssize_t size = PySequence_Size(in);
  if (size < 0) {
    // The error has to be cleared, because the list converters finish by testing whether an
    // exception is pending and would mistake this one for a failed iteration.
    PyErr_Clear();
    return 0;
  }
  // A hint only: never reserve more than a modest amount up front.
  return static_cast<std::size_t>(size < 4096 ? size : 4096);
}

// Copies because the converted view points into a str that the iteration may release at the end of
// the turn.
bool copy_text(PyObject* in, std::string& out) {
  std::string_view view;
  if (!convert_text(in, view)) return false;
  out.assign(view);
  return true;
}

}  // namespace

bool bind_arguments(const Signature& sig, std::string_view owner, std::string_view name,
                    PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames,
                    std::array<PyObject*, kMaxParameters>& slots) {
  slots.fill(nullptr);
  // Run on the error paths alone, so a successful call builds no string.
  auto full_name_of = [&] {
    std::string full(owner);
    if (!full.empty()) full.push_back('.');
    full.append(name);
    full.append("()");
    return full;
  };
  if (nargs < 0) nargs = 0;
  // Checked before the slots are filled: count is at most kMaxParameters, so this also bounds the
  // indices written below.
  if (static_cast<std::size_t>(nargs) > sig.count) {
    raise_too_many_positional(sig, full_name_of(), nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(i)] = args[i];

  Py_ssize_t kwcount = kwnames ? PyTuple_Size(kwnames) : 0;
  if (kwcount < 0) return false;
  for (Py_ssize_t k = 0; k < kwcount; ++k) {
    PyObject* key = PyTuple_GetItem(kwnames, k);
    if (!key) return false;
    std::size_t index = find_parameter(sig, key);
    if (index == sig.count) {
      PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'",
                   full_name_of().c_str(), key);
      return false;
    }
    // A filled slot means the parameter was given by position or by an earlier keyword, as in
    // restore_text("a", full_text="b").
    if (slots[index] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%S'", full_name_of().c_str(),
                   key);
      return false;
    }
    // Keyword values follow the positional ones in args. For
    // restore_text(observed_at_epoch_seconds=5), nargs is 0 and k is 0, so args[0] goes to slot 1,
    // and the check below then reports 'full_text' as missing.
    slots[index] = args[nargs + k];
  }

  // Gathers the omitted required names first, so one message can list them together.
  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < sig.count; ++i)
    if (slots[i] == nullptr && !sig.parameters[i].defaults_to_none)
      missing.push_back(sig.parameters[i].name);
  if (!missing.empty()) {
    raise_type_error(full_name_of() + " missing " + std::to_string(missing.size()) +
                     " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                     ": " + quoted_list(missing));
    return false;
  }
  return true;
}

void raise_not_instance(PyObject* given, const char* expected) {
  if (given == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
    return;
  }
  Ref name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(given)), "__qualname__"));
  // If reading the type's name fails, the exception from that lookup stays set and is the one the
  // caller sees.
  if (!name) return;
  PyErr_Format(PyExc_TypeError, "'%S' object is not an instance of '%s'", name.get(), expected);
}

bool convert_text(PyObject* in, std::string_view& out) {
  if (!PyUnicode_Check(in)) {
    raise_not_instance(in, "str");
    return false;
  }
  Py_ssize_t size = 0;
  // Cached by the str object itself, so the view lives as long as the
  // argument; a lone surrogate raises the interpreter's UnicodeEncodeError.
  const char* data = PyUnicode_AsUTF8AndSize(in, &size);
  if (!data) return false;
  // The explicit size keeps embedded null characters in the view.
  out = std::string_view(data, static_cast<std::size_t>(size));
  return true;
}

// Chooses by content: ASCII text is viewed in place with no owner, other text is encoded into a
// new bytes object that the result owns.
bool convert_releasable_text(PyObject* in, ReleasableText& out) {
  if (!PyUnicode_Check(in)) {
    raise_not_instance(in, "str");
    return false;
  }
  // str.isascii() (the type's own, whatever a subclass defines) reads a flag
  // the str keeps.
  Ref ascii(PyObject_CallMethod(reinterpret_cast<PyObject*>(&PyUnicode_Type), "isascii", "O", in));
  if (!ascii) return false;
  const int is_ascii = PyObject_IsTrue(ascii.get());
  if (is_ascii < 0) return false;
  if (is_ascii) return convert_text(in, out.data);
  // A lone surrogate raises the interpreter's UnicodeEncodeError, as above.
  Ref bytes(PyUnicode_AsUTF8String(in));
  if (!bytes) return false;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) return false;
  out.data = std::string_view(data, static_cast<std::size_t>(size));
  // Moving the reference does not move the bytes object, so the view set above stays valid until
  // owner is reset.
  out.owner = std::move(bytes);
  return true;
}

bool convert_bytes(PyObject* in, BytesArg& out) {
  if (!PyBytes_Check(in)) {
    raise_not_instance(in, "bytes");
    return false;
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  // Because a size pointer is passed, bytes containing nulls are accepted instead of raising
  // ValueError.
  if (PyBytes_AsStringAndSize(in, &data, &size) != 0) return false;
  out.data = std::string_view(data, static_cast<std::size_t>(size));
  out.object = in;
  return true;
}

bool convert_u32(PyObject* in, std::uint32_t& out) {
  // Accepts int and objects with __index__, so True becomes 1, while a float or a str raises
  // TypeError.
  Ref index(PyNumber_Index(in));
  if (!index) return false;
  long long value = PyLong_AsLongLong(index.get());
  // -1 is both the error value and a possible input, so the pending exception decides. A real -1
  // continues to the range check.
  if (value == -1 && PyErr_Occurred()) return false;
  // 4294967295 is accepted and 4294967296 refused. Integers too large for long long have already
  // raised OverflowError in the conversion above.
  if (value < 0 || value > 0xFFFFFFFFLL) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool convert_pair_list(PyObject* in, PairList& out) {
  out.clear();
  if (!check_sequence(in, "a sequence of 2-tuples")) return false;
  out.reserve(capacity_hint(in));
  Ref iterator(PyObject_GetIter(in));
  if (!iterator) return false;
  // The loop ends on null, which means either exhaustion or an error raised by the iterator; the
  // final return tells them apart. The reference to the item is released after each turn.
  while (Ref item{PyIter_Next(iterator.get())}) {
    if (!PyTuple_Check(item.get())) {
      raise_not_instance(item.get(), "tuple");
      return false;
    }
    Py_ssize_t length = PyTuple_Size(item.get());
    if (length < 0) return false;
    if (length != 2) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd",
                   length);
      return false;
    }
    auto& pair = out.emplace_back();
    // The length check guarantees that both items exist. They are borrowed from the tuple, and the
    // strings are copied before it is released.
    if (!copy_text(PyTuple_GetItem(item.get(), 0), pair.first) ||
        !copy_text(PyTuple_GetItem(item.get(), 1), pair.second))
      return false;
  }
  return !PyErr_Occurred();
}

// Fills two parallel vectors: views[i] points into the bytes object held by objects[i].
bool convert_bytes_list(PyObject* in, BytesList& out) {
  out.objects.clear();
  out.views.clear();
  if (!check_sequence(in, "a sequence of bytes")) return false;
  std::size_t hint = capacity_hint(in);
  out.objects.reserve(hint);
  out.views.reserve(hint);
  Ref iterator(PyObject_GetIter(in));
  if (!iterator) return false;
  while (Ref item{PyIter_Next(iterator.get())}) {
    BytesArg bytes;
    if (!convert_bytes(item.get(), bytes)) return false;
    out.views.push_back(bytes.data);
    // Keeps the reference instead of copying the data. A custom sequence may create its items
    // during iteration, and without this reference such an object would be freed and its view left
    // dangling.
    out.objects.push_back(std::move(item));
  }
  // As with pairs, an iterator that raised ends the loop just like an exhausted one, so the
  // pending exception decides the result.
  return !PyErr_Occurred();
}

}  // namespace vk::binding::py
