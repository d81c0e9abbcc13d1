/*
 * Reads any JSON value into a tree of Value nodes and writes such a tree back as text. The reader
 * chooses by the first byte after blanks and leaves arrays and objects to the container helpers.
 * It assigns to `out` only once a value is complete, so a failed read leaves the old content. The
 * writer chooses by the index of the alternative held, so the order of the alternatives in `data`
 * must match its case numbers.
 */
#include "vk/json/value.hpp"

namespace vk::json {

bool operator==(const Value& a, const Value& b) { return a.data == b.data; }

bool json_read(Reader& r, Value& out) {
  int c = r.skip_ws();
  if (c < 0) return r.fail_peek(msg::kEofValue);
  switch (c) {
    case 'n':
      r.eat();
      // The first letter is already eaten, so only the rest of the word is matched.
      if (!r.parse_ident("ull")) return false;
      out.data = std::monostate{};
      return true;
    case 't':
    case 'f': {
      r.eat();
      if (!r.parse_ident(c == 't' ? "rue" : "alse")) return false;
      out.data = c == 't';
      return true;
    }
    case '"': {
      r.eat();
      std::string s;
      if (!r.parse_str(s)) return false;
      out.data = std::move(s);
      return true;
    }
    case '[': {
      Value::Array array;
      if (!read_value(r, array)) return false;
      out.data = std::move(array);
      return true;
    }
    case '{': {
      Value::Object object;
      if (!read_object_pairs(r, object, "any value")) return false;
      out.data = std::move(object);
      return true;
    }
    default: {
      Number n;
      // A minus sign is eaten here and told to parse_number by false; a leading digit is left for
      // it to read.
      if (c == '-') {
        r.eat();
        if (!r.parse_number(false, n)) return false;
      } else if (c >= '0' && c <= '9') {
        if (!r.parse_number(true, n)) return false;
      } else {
        return r.fail_peek(msg::kExpectedValue);
      }
      out.data = n;
      return true;
    }
  }
}

void json_write(Writer& w, const Value& value) {
  switch (value.data.index()) {
    case 0: w.null(); break;
    case 1: w.boolean(*value.as_bool()); break;
    case 2: {
      const Number& n = *value.as_number();
      // The stored kind decides the form: an unsigned 1 is written as 1, a double 1.0 as 1.0, and
      // a double that is not finite as null.
      if (n.kind == Number::Kind::U64)
        w.unsigned_int(n.u);
      else if (n.kind == Number::Kind::I64)
        w.signed_int(n.i);
      else
        w.f64(n.f);
      break;
    }
    case 3: w.string(*value.as_string()); break;
    case 4: {
      w.raw('[');
      bool first = true;
      for (const Value& element : *value.as_array()) {
        if (!first) w.raw(',');
        first = false;
        json_write(w, element);
      }
      w.raw(']');
      break;
    }
    case 5: write_object_pairs(w, *value.as_object()); break;
  }
}

namespace detail {

std::string value_text(const Value& value) {
  std::string text;
  Writer w(text);
  json_write(w, value);
  return text;
}

}  // namespace detail

}  // namespace vk::json
