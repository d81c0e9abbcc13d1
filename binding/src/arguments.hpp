// Argument binding and conversion for every callable of the module.
//
// A callable's parameters are read from its documentation string, whose first
// line is its text signature ("restore_text($self, full_text,
// observed_at_epoch_seconds=None)"), so the names, the order and the defaults
// that Python reports are the ones the binder enforces. Each parameter's kind
// is the C++ type the body takes for it (see ArgumentConverter).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python.hpp"

namespace vk::binding::py {

inline constexpr std::size_t kMaxParameters = 8;

struct Parameter {
  std::string_view name;
  bool defaults_to_none;  // written "name=None"; may be omitted
};

// The parsed text signature. Invariant: defaulted parameters come last.
struct Signature {
  std::string_view name;
  bool has_self = false;
  std::array<Parameter, kMaxParameters> parameters{};
  std::size_t count = 0;
  std::size_t required = 0;
  bool valid = false;
};

// Parses "name(a, b=None)\n--\n\n..." and "name($self, a)\n--\n\n...".
constexpr Signature parse_signature(std::string_view doc) {
  Signature sig;
  std::size_t open = doc.find('(');
  std::size_t close = doc.find(')');
  std::size_t marker = doc.find(")\n--\n\n");
  if (open == std::string_view::npos || close == std::string_view::npos || marker != close ||
      open == 0)
    return sig;
  sig.name = doc.substr(0, open);
  std::string_view list = doc.substr(open + 1, close - open - 1);
  bool seen_default = false;
  while (!list.empty()) {
    std::size_t comma = list.find(", ");
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
    if (item == "$self" && sig.count == 0 && !sig.has_self) {
      sig.has_self = true;
      continue;
    }
    bool defaulted = item.ends_with("=None");
    if (defaulted) item.remove_suffix(5);
    if (item.empty() || sig.count == kMaxParameters || (seen_default && !defaulted)) return sig;
    for (char c : item)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return sig;
    seen_default = seen_default || defaulted;
    sig.parameters[sig.count++] = {item, defaulted};
    if (!defaulted) ++sig.required;
  }
  sig.valid = true;
  return sig;
}

// Matches the positional and keyword arguments of one call (fast calling
// convention) to the parameters. On success `slots[i]` holds the borrowed
// argument of parameter i, or nullptr when it was omitted (only defaulted
// parameters). On failure sets the TypeError and returns false.
// Messages name the callable as "Owner.name()" or, without an owner (module
// functions), "name()"; the constructor's name is "__new__".
bool bind_arguments(const Signature& sig, std::string_view owner, std::string_view name,
                    PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames,
                    std::array<PyObject*, kMaxParameters>& slots);

// ---------------------------------------------------------------- argument kinds

// A bytes object (or subclass), read in place for the call.
struct BytesArg {
  std::string_view data;
  PyObject* object = nullptr;  // borrowed
};

// A str read as UTF-8 for a call that no longer needs the text once part of
// its result is written (the JSON result). The UTF-8 form of a str that is
// not ASCII is a copy: the interpreter's own would stay with the str as long
// as the str lives, beside the result; this one is the call's, and dropped
// (owner reset) as soon as the text is no longer read. An ASCII str is its
// own UTF-8 form, read in place.
struct ReleasableText {
  std::string_view data;
  Ref owner;  // the bytes object holding `data`, or none
};

// Any object, passed on unchanged and not inspected.
struct Callable {
  PyObject* object = nullptr;  // borrowed
};

// A sequence of (str, str) tuples, copied.
using PairList = std::vector<std::pair<std::string, std::string>>;

// A sequence of bytes objects, each held for the call and read in place.
struct BytesList {
  std::vector<Ref> objects;
  std::vector<std::string_view> views;
};

// Converts one argument. Each specialisation sets the Python exception and
// returns false on failure; the caller adds the parameter note. `nullptr`
// never reaches a converter: an omitted defaulted parameter is left empty.
template <class T>
struct ArgumentConverter;

bool convert_text(PyObject* in, std::string_view& out);
bool convert_releasable_text(PyObject* in, ReleasableText& out);
bool convert_bytes(PyObject* in, BytesArg& out);
bool convert_u32(PyObject* in, std::uint32_t& out);
bool convert_pair_list(PyObject* in, PairList& out);
bool convert_bytes_list(PyObject* in, BytesList& out);

template <>
struct ArgumentConverter<std::string_view> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, std::string_view& out) { return convert_text(in, out); }
};
template <>
struct ArgumentConverter<ReleasableText> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, ReleasableText& out) { return convert_releasable_text(in, out); }
};
template <>
struct ArgumentConverter<BytesArg> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, BytesArg& out) { return convert_bytes(in, out); }
};
template <>
struct ArgumentConverter<std::uint32_t> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, std::uint32_t& out) { return convert_u32(in, out); }
};
template <>
struct ArgumentConverter<Callable> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, Callable& out) {
    out.object = in;
    return true;
  }
};
template <>
struct ArgumentConverter<PairList> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, PairList& out) { return convert_pair_list(in, out); }
};
template <>
struct ArgumentConverter<BytesList> {
  static constexpr bool accepts_none = false;
  static bool convert(PyObject* in, BytesList& out) { return convert_bytes_list(in, out); }
};
// "or None": None (or an omitted defaulted argument) is nullopt.
template <class T>
struct ArgumentConverter<std::optional<T>> {
  static constexpr bool accepts_none = true;
  static bool convert(PyObject* in, std::optional<T>& out) {
    if (in == nullptr || in == Py_None) {
      out.reset();
      return true;
    }
    return ArgumentConverter<T>::convert(in, out.emplace());
  }
};

// Sets TypeError "'{type}' object is not an instance of '{expected}'", or
// "'None' is not an instance of '{expected}'" for None.
void raise_not_instance(PyObject* given, const char* expected);

}  // namespace vk::binding::py
