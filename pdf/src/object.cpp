// Object model helpers: lookups, deep copies and reference following.
#include "vk/pdf/object.hpp"

namespace vk::pdf {

Object Object::clone() const {
  return std::visit(
      [](const auto& v) -> Object {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::unique_ptr<Array>>) {
          Array copy;
          copy.reserve(v->size());
          for (const Object& element : *v) copy.push_back(element.clone());
          return make_array(std::move(copy));
        } else if constexpr (std::is_same_v<T, std::unique_ptr<Dictionary>>) {
          return make_dictionary(v->clone());
        } else if constexpr (std::is_same_v<T, std::unique_ptr<Stream>>) {
          return make_stream(Stream{v->dict.clone(), v->data});
        } else {
          return Object{v};
        }
      },
      value);
}

const Object* Dictionary::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

Object* Dictionary::find(std::string_view key) {
  for (auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

void Dictionary::set(std::string key, Object value) {
  if (Object* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries.emplace_back(std::move(key), std::move(value));
}

Dictionary Dictionary::clone() const {
  Dictionary copy;
  copy.entries.reserve(entries.size());
  for (const auto& [k, v] : entries) copy.entries.emplace_back(k, v.clone());
  return copy;
}

const Object& Document::resolve(const Object& value) const {
  static const Object kNull;
  const Object* current = &value;
  // A chain can visit each loaded object at most once before it repeats.
  for (std::size_t steps = 0; steps <= objects.size(); ++steps) {
    const ObjectId* ref = current->reference();
    if (!ref) return *current;
    current = get(*ref);
    if (!current) return kNull;
  }
  return kNull;
}

const Object* Document::catalog() const {
  const Object* root = trailer.find("Root");
  if (!root) return nullptr;
  const Object& resolved = resolve(*root);
  return resolved.dictionary() ? &resolved : nullptr;
}

}  // namespace vk::pdf
