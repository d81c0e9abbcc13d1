// Object model helpers: lookups, deep copies and reference following.
#include "vk/pdf/object.hpp"

#include <set>
#include <vector>

namespace vk::pdf {

// Arrays, dictionaries and streams sit behind unique_ptr, which cannot be copied, so each is
// rebuilt by recursion; other kinds are copied directly. References stay references and are not
// followed.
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

// The first entry with the key wins. The pointer leads into entries, so a later append through set
// can leave it dangling.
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
  // Appending directly keeps the entry order and avoids the key search that set would make for
  // each entry.
  for (const auto& [k, v] : entries) copy.entries.emplace_back(k, v.clone());
  return copy;
}

// When the direct target is itself a reference, the answer comes from the table that
// link_references builds, so that table must be rebuilt after references change. Dangling and
// looping chains give nullptr.
const Object* Document::follow(const Object& value) const {
  const ObjectId* ref = value.reference();
  if (!ref) return &value;
  const Object* target = get(*ref);
  if (!target || !target->reference()) return target;
  auto it = reference_targets.find(*ref);
  if (it == reference_targets.end() || !it->second) return nullptr;
  return get(*it->second);
}

const Object& Document::resolve(const Object& value) const {
  static const Object kNull;
  const Object* target = follow(value);
  return target ? *target : kNull;
}

// If 1 refers to 2, 2 to the real object 3, and 4 to 2, a walk from 1 stores 3 for both 1 and 2; a
// later walk from 4 stops at the known 2.
void Document::link_references() {
  reference_targets.clear();
  std::vector<ObjectId> path;
  std::set<ObjectId> on_path;
  for (const auto& [start, object] : objects) {
    if (!object.reference() || reference_targets.contains(start)) continue;
    path.clear();
    on_path.clear();
    std::optional<ObjectId> result;
    ObjectId current = start;
    while (true) {
      if (auto known = reference_targets.find(current); known != reference_targets.end()) {
        result = known->second;
        break;
      }
      const Object* o = get(current);
      if (!o) break;                       // dangles
      const ObjectId* next = o->reference();
      if (!next) {
        result = current;                  // a real object ends the chain
        break;
      }
      if (!on_path.insert(current).second) break;  // loops
      path.push_back(current);
      current = *next;
    }
    // Every id on the path shares one result, which is empty when the chain dangles or loops.
    for (const ObjectId& id : path) reference_targets[id] = result;
  }
}

const Object* Document::catalog() const {
  const Object* root = trailer.find("Root");
  if (!root) return nullptr;
  const Object& resolved = resolve(*root);
  return resolved.dictionary() ? &resolved : nullptr;
}

}  // namespace vk::pdf
