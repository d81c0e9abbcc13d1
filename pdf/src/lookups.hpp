// The three lookups every structure walk uses. They cannot fail on a loaded
// document: the loading stage has followed every reference it holds.
#pragma once

#include <string_view>

#include "vk/pdf/object.hpp"

namespace vk::pdf::detail {

// The entry's value with references followed; nullptr when the key is absent
// (a present null comes back as a null object).
inline const Object* resolve_risk_entry(const Document& doc, const Dictionary& d, std::string_view key) {
  const Object* v = d.find(key);
  return v ? &doc.resolve(*v) : nullptr;
}

inline const Object& resolve_risk_reference(const Document& doc, const Object& value) { return doc.resolve(value); }

inline bool entry_is_name(const Document& doc, const Dictionary& d, std::string_view key, std::string_view name) {
  const Object* v = resolve_risk_entry(doc, d, key);
  return v && v->is_name(name);
}

// The dictionary of a dictionary or of a stream; nullptr for other kinds.
inline const Dictionary* dictionary_of(const Object& o) {
  if (const Dictionary* d = o.dictionary()) return d;
  if (const Stream* s = o.stream()) return &s->dict;
  return nullptr;
}

}  // namespace vk::pdf::detail
