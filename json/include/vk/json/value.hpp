#pragma once
// A parsed JSON value kept whole, for inputs that are read first and
// interpreted later (language-keyed rule files, entries read on demand).
// Objects keep their members in document order, repeated keys included.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vk/json/schema.hpp"

namespace vk::json {

struct Value {
  using Array = std::vector<Value>;
  using Object = std::vector<std::pair<std::string, Value>>;
  // Alternatives in this order: null, boolean, number, string, array, object.
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data;

  bool is_null() const { return data.index() == 0; }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const Number* as_number() const { return std::get_if<Number>(&data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }

  friend bool operator==(const Value& a, const Value& b);
};

// Reads any JSON value (numbers converted and range-checked, strings decoded,
// nesting counted) into `out`.
bool json_read(Reader& r, Value& out);
// Compact text of the value; numbers as read (integers in decimal, others as
// the shortest round-trip double).
void json_write(Writer& w, const Value& value);

namespace detail {
std::string value_text(const Value& value);
}  // namespace detail

// Reads a T from an already parsed value, as records are read from a value
// tree: errors carry no position, and a record array with surplus elements
// fails with "invalid length {}, expected fewer elements in array".
template <class T>
std::expected<T, Error> read_from_value(const Value& value) {
  const std::string text = detail::value_text(value);
  Reader r = Reader::for_parsed_value(text);
  T out{};
  if (!read_value(r, out)) {
    Error e = r.take_error();
    e.line = 0;
    e.column = 0;
    return std::unexpected(std::move(e));
  }
  return out;
}

}  // namespace vk::json
