// The PDF object model: what the reader produces and the inspection reads.
//
//   vk::pdf::Document doc = *vk::pdf::read_pdf(bytes, {});
//   const vk::pdf::Object* root = doc.trailer.find("Root");
//   const vk::pdf::Object& catalog = doc.resolve(*root);
//   if (const vk::pdf::Dictionary* d = catalog.dictionary()) { ... }
//   for (const auto& [id, object] : doc.objects) { ... }  // ascending (number, generation)
//
// Dictionaries keep their entries in the order they were written and never
// hold a key twice (the reader refuses duplicates). Arrays, dictionaries and
// streams live behind owning pointers, so the address of a direct dictionary
// is a stable identity for as long as its document lives.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vk::pdf {

// An indirect object's identifier; ordered by number, then generation.
struct ObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;

  auto operator<=>(const ObjectId&) const = default;
};

struct Object;
struct Dictionary;
struct Stream;

struct Null {
  bool operator==(const Null&) const = default;
};
// A name's bytes after #xx escapes are decoded, without the leading "/".
struct Name {
  std::string bytes;
  bool operator==(const Name&) const = default;
};
// A string's bytes after escapes (literal) or hex decoding, decrypted.
struct String {
  std::string bytes;
  bool operator==(const String&) const = default;
};
using Array = std::vector<Object>;

// The ten kinds of PDF object, in the order of the variant below.
enum class Kind : std::uint8_t {
  Null,
  Boolean,
  Integer,    // signed 64-bit
  Real,       // 32-bit float, as the reader keeps every real
  Name,
  String,
  Array,
  Dictionary,
  Stream,
  Reference,
};

struct Object {
  using Value = std::variant<Null, bool, std::int64_t, float, Name, String, std::unique_ptr<Array>,
                             std::unique_ptr<Dictionary>, std::unique_ptr<Stream>, ObjectId>;
  Value value;

  Object() = default;
  Object(Value v) : value(std::move(v)) {}
  Object(Object&&) noexcept = default;
  Object& operator=(Object&&) noexcept = default;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  const bool* boolean() const { return std::get_if<bool>(&value); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value); }
  const float* real() const { return std::get_if<float>(&value); }
  const Name* name() const { return std::get_if<Name>(&value); }
  const String* string() const { return std::get_if<String>(&value); }
  const Array* array() const;
  const Dictionary* dictionary() const;  // a dictionary, not a stream's
  const Stream* stream() const;
  const ObjectId* reference() const { return std::get_if<ObjectId>(&value); }
  bool is_name(std::string_view bytes) const {
    const Name* n = name();
    return n && n->bytes == bytes;
  }

  Object clone() const;
};

struct Dictionary {
  std::vector<std::pair<std::string, Object>> entries;  // stored order, keys unique

  const Object* find(std::string_view key) const;
  Object* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  std::size_t size() const { return entries.size(); }
  // Replaces the value of an existing key in place, or appends the entry.
  void set(std::string key, Object value);
  Dictionary clone() const;
};

// A stream's dictionary and its content as stored in the file (decrypted,
// filters not applied).
struct Stream {
  Dictionary dict;
  std::string data;
};

inline const Array* Object::array() const {
  auto p = std::get_if<std::unique_ptr<Array>>(&value);
  return p ? p->get() : nullptr;
}
inline const Dictionary* Object::dictionary() const {
  auto p = std::get_if<std::unique_ptr<Dictionary>>(&value);
  return p ? p->get() : nullptr;
}
inline const Stream* Object::stream() const {
  auto p = std::get_if<std::unique_ptr<Stream>>(&value);
  return p ? p->get() : nullptr;
}

inline Object make_array(Array a) { return Object{std::make_unique<Array>(std::move(a))}; }
inline Object make_dictionary(Dictionary d) { return Object{std::make_unique<Dictionary>(std::move(d))}; }
inline Object make_stream(Stream s) { return Object{std::make_unique<Stream>(std::move(s))}; }
inline Object make_name(std::string bytes) { return Object{Name{std::move(bytes)}}; }
inline Object make_string(std::string bytes) { return Object{String{std::move(bytes)}}; }

// One cross-reference entry of the merged table (newest revision wins).
struct XrefEntry {
  enum class Type : std::uint8_t {
    Free,        // type 0 / "f"
    Offset,      // type 1 / "n": at `offset` with `generation`
    Compressed,  // type 2: object `index` of the object stream `stream`
  };
  std::uint32_t number = 0;
  Type type = Type::Free;
  std::uint16_t generation = 0;
  std::uint64_t offset = 0;
  std::uint32_t stream = 0;
  std::uint32_t index = 0;
};

struct Document {
  std::string version;                     // the text after "%PDF-" on the header line
  std::map<ObjectId, Object> objects;      // every loaded object
  Dictionary trailer;                      // the newest trailer (or cross-reference stream dictionary)
  std::vector<XrefEntry> xref;             // merged entries, ascending object number
  std::uint64_t xref_offset = 0;           // the startxref value the reader used
  bool decrypted = false;                  // the standard security handler was applied
  // For every loaded object that is itself a reference: the object its chain
  // ends at, or none when the chain dangles or loops. Filled by the reader
  // (link_references), so following a chain costs one lookup.
  std::map<ObjectId, std::optional<ObjectId>> reference_targets;

  const Object* get(ObjectId id) const {
    auto it = objects.find(id);
    return it == objects.end() ? nullptr : &it->second;
  }
  // Follows references until a non-reference; nullptr when a reference
  // dangles or a chain loops.
  const Object* follow(const Object& value) const;
  // The same, with a null object for a reference that cannot be followed.
  const Object& resolve(const Object& value) const;
  // Fills reference_targets from the loaded objects.
  void link_references();
  const Object* catalog() const;
};

}  // namespace vk::pdf
