#pragma once
// Declarative records: a type is described once, by a constexpr function
// `json_describe(vk::json::type_tag<T>)` found by argument-dependent lookup,
// and that description drives both the reader and the writer.
//
// Descriptions:
//   record<T>("Name", field("key", &T::member[, flags])...)       strict keys
//   lenient_record<T>("Name", field(...)...)                       unknown keys skipped
//   enumeration<E>("tag0", "tag1", ...)                            E's values 0..N-1
//   tagged_union<U>("Name", "type", alternative<A>("tag")...)      U is (or derives
//                                                                  from) std::variant<A...>
//   placed_past_value(tagged_union<U>(...))                        its variant errors
//                                                                  stand just past it
//   untagged_union<U>("Name")                                      alternatives tried in order
//
// Field sorts: a plain member is required; a std::optional member is optional
// (absent key = none, `null` = none, needed in the array form); `defaulted`
// keeps the member's default-constructed value when the key is absent in
// either form. `omit_if_none` leaves an absent optional out of the output.
//
// Supported value types: bool, std::string, 8/16/32/64-bit integers, double,
// std::optional<X>, std::vector<X>, std::map<std::string, X>, OrderedMap<X>,
// described records, enums and unions, and any type with ADL hooks
// `bool json_read(vk::json::Reader&, T&)` / `void json_write(vk::json::Writer&, const T&)`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vk/json/reader.hpp"
#include "vk/json/writer.hpp"

namespace vk::json {

template <class T>
struct type_tag {
  using type = T;
};

// ---- descriptors ----------------------------------------------------------------

enum FieldFlags : unsigned {
  // Absent key (object form) or missing trailing element (array form) keeps
  // the default-constructed member.
  defaulted = 1u,
  // Writer leaves the key out when the optional member is empty.
  omit_if_none = 2u,
};

template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
  unsigned flags = 0;
  std::string_view alias{};

  // A second key accepted for the same member (never written, never listed).
  constexpr Field also_accepts(std::string_view other) const {
    Field f = *this;
    f.alias = other;
    return f;
  }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member, unsigned flags = 0) {
  return Field<T, M>{name, member, flags, {}};
}

template <class T, class... Fs>
struct RecordDesc {
  std::string_view name;
  bool skip_unknown_keys;
  std::tuple<Fs...> fields;
};

template <class T, class... Fs>
constexpr RecordDesc<T, Fs...> record(std::string_view name, Fs... fields) {
  return RecordDesc<T, Fs...>{name, false, std::tuple<Fs...>{fields...}};
}

template <class T, class... Fs>
constexpr RecordDesc<T, Fs...> lenient_record(std::string_view name, Fs... fields) {
  return RecordDesc<T, Fs...>{name, true, std::tuple<Fs...>{fields...}};
}

template <class E, std::size_t N>
struct EnumDesc {
  std::array<std::string_view, N> names;
};

template <class E, class... S>
constexpr EnumDesc<E, sizeof...(S)> enumeration(S... names) {
  return EnumDesc<E, sizeof...(S)>{{std::string_view(names)...}};
}

template <class A>
struct Alternative {
  using type_of = A;
  std::string_view tag;
};

template <class A>
constexpr Alternative<A> alternative(std::string_view tag) {
  return Alternative<A>{tag};
}

template <class U, class... As>
struct UnionDesc {
  std::string_view name;
  std::string_view tag_key;
  std::tuple<Alternative<As>...> alternatives;
  // Errors found while reading the variant from the held value stand just
  // past the union's value; otherwise they carry no position and the
  // enclosing container places them where it has read on to.
  bool errors_past_value = false;
};

template <class U, class... As>
constexpr UnionDesc<U, As...> tagged_union(std::string_view name, std::string_view tag_key, Alternative<As>... alts) {
  return UnionDesc<U, As...>{name, tag_key, std::tuple<Alternative<As>...>{alts...}};
}

template <class U, class... As>
constexpr UnionDesc<U, As...> placed_past_value(UnionDesc<U, As...> desc) {
  desc.errors_past_value = true;
  return desc;
}

// Untagged union: the value is read whole, then each alternative of U (any
// readable type, in variant order) is tried on it; the first that reads wins.
// None reading fails with "data did not match any variant of untagged enum
// {name}" (the cause is not reported).
template <class U>
struct UntaggedDesc {
  std::string_view name;
};

template <class U>
constexpr UntaggedDesc<U> untagged_union(std::string_view name) {
  return UntaggedDesc<U>{name};
}

// A JSON object kept in document order; a repeated key replaces the value in
// its first place.
template <class V>
struct OrderedMap {
  std::vector<std::pair<std::string, V>> entries;

  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;
};

// ---- type-erased metadata (record.cpp runs the loops) ----------------------------

namespace detail {

enum class FieldSort : std::uint8_t { Required, Optional, Defaulted };

struct FieldMeta {
  std::string_view name;
  std::string_view alias;
  FieldSort sort;
  bool omit_if_none;
  bool (*read)(Reader&, void* object);
  void (*write)(Writer&, const void* object);
  bool (*is_none)(const void* object);
  bool plain_name;  // the name is written without escapes
};

struct RecordMeta {
  std::string_view name;
  bool skip_unknown_keys;
  const FieldMeta* fields;
  const std::string_view* names;
  std::size_t count;
};

struct AlternativeMeta {
  std::string_view tag;
  const RecordMeta* record;
  void* (*emplace)(void* variant);
};

struct UnionMeta {
  std::string_view name;
  std::string_view tag_key;
  const AlternativeMeta* alternatives;
  const std::string_view* tags;
  std::size_t count;
  bool errors_past_value;
};

// `owner` is the union name when the record is a union alternative.
bool read_record(Reader& r, const RecordMeta& meta, void* object, std::string_view owner = {});
void write_record(Writer& w, const RecordMeta& meta, const void* object, std::string_view tag_key = {},
                  std::string_view tag = {});
bool read_union(Reader& r, const UnionMeta& meta, void* variant);
bool read_enum(Reader& r, const std::string_view* names, std::size_t count, std::size_t& index);
// Reads and checks one whole value, leaving its start offset in `start`.
bool read_untagged_value(Reader& r, std::size_t& start);
bool fail_untagged(Reader& r, std::string_view name);

void json_describe();  // anchors the ADL lookup below

template <class T>
concept Described = requires { json_describe(type_tag<T>{}); };

template <class T>
concept CustomRead = requires(Reader& r, T& v) {
  { json_read(r, v) } -> std::same_as<bool>;
};

template <class T>
concept CustomWrite = requires(Writer& w, const T& v) { json_write(w, v); };

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T> struct is_string_map : std::false_type {};
template <class V, class C, class A> struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};
template <class T> struct is_ordered_map : std::false_type {};
template <class V> struct is_ordered_map<OrderedMap<V>> : std::true_type {};

template <class D> struct desc_kind { static constexpr int value = 0; };
template <class T, class... Fs> struct desc_kind<RecordDesc<T, Fs...>> { static constexpr int value = 1; };
template <class E, std::size_t N> struct desc_kind<EnumDesc<E, N>> { static constexpr int value = 2; };
template <class U, class... As> struct desc_kind<UnionDesc<U, As...>> { static constexpr int value = 3; };
template <class U> struct desc_kind<UntaggedDesc<U>> { static constexpr int value = 4; };

template <class T>
constexpr int kind_of() {
  if constexpr (Described<T>)
    return desc_kind<std::remove_cvref_t<decltype(json_describe(type_tag<T>{}))>>::value;
  else
    return 0;
}

template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class U>
using variant_base_t = decltype(variant_base(std::declval<const U&>()));

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_unsigned_v<T>) return "u64";
  else return "i64";
}

template <class T> struct always_false : std::false_type {};

}  // namespace detail

template <class T> bool read_value(Reader& r, T& out);
template <class T> void write_value(Writer& w, const T& value);

namespace detail {

template <class T>
struct RecordSchema {
  static constexpr auto desc = json_describe(type_tag<T>{});
  using Fields = std::remove_cvref_t<decltype(desc.fields)>;
  static constexpr std::size_t N = std::tuple_size_v<Fields>;
  static_assert(N <= 64, "a record holds at most 64 fields");

  template <std::size_t I>
  using member_t = std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(desc.fields).member))>;

  template <std::size_t I>
  static bool read_field(Reader& r, void* object) {
    return read_value(r, static_cast<T*>(object)->*(std::get<I>(desc.fields).member));
  }
  template <std::size_t I>
  static void write_field(Writer& w, const void* object) {
    write_value(w, static_cast<const T*>(object)->*(std::get<I>(desc.fields).member));
  }
  template <std::size_t I>
  static bool is_none(const void* object) {
    if constexpr (is_optional<member_t<I>>::value)
      return !(static_cast<const T*>(object)->*(std::get<I>(desc.fields).member)).has_value();
    else
      return false;
  }
  template <std::size_t I>
  static constexpr FieldMeta make_field() {
    constexpr auto f = std::get<I>(desc.fields);
    FieldSort sort = (f.flags & defaulted)                ? FieldSort::Defaulted
                     : is_optional<member_t<I>>::value ? FieldSort::Optional
                                                          : FieldSort::Required;
    return FieldMeta{f.name, f.alias, sort, (f.flags & omit_if_none) != 0, &read_field<I>, &write_field<I>,
                     &is_none<I>, needs_no_escape(f.name)};
  }
  template <std::size_t... I>
  static constexpr std::array<FieldMeta, N> make_fields(std::index_sequence<I...>) {
    return {{make_field<I>()...}};
  }
  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> make_names(std::index_sequence<I...>) {
    return {{std::get<I>(desc.fields).name...}};
  }
  static constexpr std::array<FieldMeta, N> fields = make_fields(std::make_index_sequence<N>{});
  static constexpr std::array<std::string_view, N> names = make_names(std::make_index_sequence<N>{});
  static constexpr RecordMeta meta{desc.name, desc.skip_unknown_keys, fields.data(), names.data(), N};
};

template <class U>
struct UnionSchema {
  static constexpr auto desc = json_describe(type_tag<U>{});
  using Variant = variant_base_t<U>;
  static constexpr std::size_t N = std::variant_size_v<Variant>;
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(desc.alternatives)>> == N,
                "one alternative per variant member, in order");

  template <std::size_t I>
  static void* emplace(void* object) {
    auto& v = static_cast<Variant&>(*static_cast<U*>(object));
    return &v.template emplace<I>();
  }
  template <std::size_t I>
  static constexpr AlternativeMeta make_alt() {
    using A = std::variant_alternative_t<I, Variant>;
    static_assert(std::is_same_v<A, typename std::remove_cvref_t<decltype(std::get<I>(desc.alternatives))>::type_of>,
                  "alternatives listed in variant order");
    return AlternativeMeta{std::get<I>(desc.alternatives).tag, &RecordSchema<A>::meta, &emplace<I>};
  }
  template <std::size_t... I>
  static constexpr std::array<AlternativeMeta, N> make_alts(std::index_sequence<I...>) {
    return {{make_alt<I>()...}};
  }
  template <std::size_t... I>
  static constexpr std::array<std::string_view, N> make_tags(std::index_sequence<I...>) {
    return {{std::get<I>(desc.alternatives).tag...}};
  }
  static constexpr std::array<AlternativeMeta, N> alternatives = make_alts(std::make_index_sequence<N>{});
  static constexpr std::array<std::string_view, N> tags = make_tags(std::make_index_sequence<N>{});
  static constexpr UnionMeta meta{desc.name, desc.tag_key, alternatives.data(), tags.data(), N,
                                  desc.errors_past_value};
};

// Reads a JSON object member by member, handing each (key, value) to `insert`.
template <class V, class Insert>
bool read_object_members(Reader& r, std::string_view expected, Insert&& insert) {
  if (!r.map_begin(expected)) return false;
  bool first = true, ok = true;
  std::string key;
  for (;;) {
    int k = r.map_next_key(first, key);
    if (k < 0) {
      ok = false;
      break;
    }
    if (k == 0) break;
    V value{};
    if (!r.map_colon() || !read_value(r, value)) {
      ok = false;
      break;
    }
    insert(key, std::move(value));
  }
  return r.map_end(ok);
}

// Maps: a repeated key replaces the earlier value (in its first place for
// OrderedMap).
template <class M>
bool read_map_entries(Reader& r, M& out) {
  if constexpr (is_ordered_map<M>::value) {
    using V = typename decltype(out.entries)::value_type::second_type;
    return read_object_members<V>(r, "a map", [&](const std::string& key, V&& value) {
      for (auto& entry : out.entries) {
        if (entry.first == key) {
          entry.second = std::move(value);
          return;
        }
      }
      out.entries.emplace_back(key, std::move(value));
    });
  } else {
    using V = typename M::mapped_type;
    return read_object_members<V>(r, "a map",
                                  [&](const std::string& key, V&& value) { out.insert_or_assign(key, std::move(value)); });
  }
}

}  // namespace detail

// A JSON object read as (key, value) pairs in document order, repeated keys
// kept; anything but an object is an invalid type naming `expected`.
template <class V>
bool read_object_pairs(Reader& r, std::vector<std::pair<std::string, V>>& out, std::string_view expected) {
  return detail::read_object_members<V>(r, expected,
                                        [&](const std::string& key, V&& value) { out.emplace_back(key, std::move(value)); });
}

namespace detail {

template <class Range>
void write_map_entries(Writer& w, const Range& entries) {
  w.raw('{');
  bool first = true;
  for (const auto& [k, v] : entries) {
    w.key(k, first);
    write_value(w, v);
  }
  w.raw('}');
}

}  // namespace detail

// ---- reading and writing one value ------------------------------------------------

template <class T>
bool read_value(Reader& r, T& out) {
  if constexpr (detail::CustomRead<T>) {
    return json_read(r, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return r.read_bool(out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.read_string(out);
  } else if constexpr (std::is_same_v<T, double>) {
    return r.read_f64(out);
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    std::uint64_t v = 0;
    if (!r.read_unsigned(std::numeric_limits<T>::max(), detail::int_name<T>(), v)) return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    std::int64_t v = 0;
    if (!r.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), detail::int_name<T>(), v))
      return false;
    out = static_cast<T>(v);
    return true;
  } else if constexpr (detail::is_optional<T>::value) {
    bool is_null = false;
    if (!r.read_null(is_null)) return false;
    if (is_null) {
      out.reset();
      return true;
    }
    out.emplace();
    return read_value(r, *out);
  } else if constexpr (detail::is_vector<T>::value) {
    if (!r.seq_begin("a sequence")) return false;
    bool first = true, ok = true;
    for (;;) {
      int k = r.seq_next(first);
      if (k < 0) {
        ok = false;
        break;
      }
      if (k == 0) break;
      typename T::value_type element{};
      if (!read_value(r, element)) {
        ok = false;
        break;
      }
      out.push_back(std::move(element));
    }
    return r.seq_end(ok);
  } else if constexpr (detail::is_string_map<T>::value || detail::is_ordered_map<T>::value) {
    return detail::read_map_entries(r, out);
  } else if constexpr (detail::kind_of<T>() == 1) {
    return detail::read_record(r, detail::RecordSchema<T>::meta, &out);
  } else if constexpr (detail::kind_of<T>() == 2) {
    static constexpr auto desc = json_describe(type_tag<T>{});
    std::size_t index = 0;
    if (!detail::read_enum(r, desc.names.data(), desc.names.size(), index)) return false;
    out = static_cast<T>(index);
    return true;
  } else if constexpr (detail::kind_of<T>() == 3) {
    return detail::read_union(r, detail::UnionSchema<T>::meta, &out);
  } else if constexpr (detail::kind_of<T>() == 4) {
    static constexpr auto desc = json_describe(type_tag<T>{});
    using Variant = detail::variant_base_t<T>;
    std::size_t start = 0;
    if (!detail::read_untagged_value(r, start)) return false;
    bool matched = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ([&] {
        Reader sub = r.content_reader(start);
        std::variant_alternative_t<I, Variant> alt{};
        if (!read_value(sub, alt)) return false;
        static_cast<Variant&>(out).template emplace<I>(std::move(alt));
        return true;
      }() || ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    return matched || detail::fail_untagged(r, desc.name);
  } else {
    static_assert(detail::always_false<T>::value, "no JSON description for this type");
    return false;
  }
}

template <class T>
void write_value(Writer& w, const T& value) {
  if constexpr (detail::CustomWrite<T>) {
    json_write(w, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    w.string(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.f64(static_cast<double>(value));
  } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
    w.unsigned_int(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.signed_int(value);
  } else if constexpr (detail::is_optional<T>::value) {
    if (value)
      write_value(w, *value);
    else
      w.null();
  } else if constexpr (detail::is_vector<T>::value) {
    w.raw('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) w.raw(',');
      first = false;
      write_value(w, element);
    }
    w.raw(']');
  } else if constexpr (detail::is_string_map<T>::value) {
    detail::write_map_entries(w, value);
  } else if constexpr (detail::is_ordered_map<T>::value) {
    detail::write_map_entries(w, value.entries);
  } else if constexpr (detail::kind_of<T>() == 1) {
    detail::write_record(w, detail::RecordSchema<T>::meta, &value);
  } else if constexpr (detail::kind_of<T>() == 2) {
    static constexpr auto desc = json_describe(type_tag<T>{});
    auto index = static_cast<std::size_t>(value);
    if (index < desc.names.size())
      w.string(desc.names[index]);
    else
      w.null();
  } else if constexpr (detail::kind_of<T>() == 4) {
    std::visit([&](const auto& alt) { write_value(w, alt); }, static_cast<const detail::variant_base_t<T>&>(value));
  } else if constexpr (detail::kind_of<T>() == 3) {
    using Schema = detail::UnionSchema<T>;
    const auto& v = static_cast<const typename Schema::Variant&>(value);
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          detail::write_record(w, detail::RecordSchema<A>::meta, &alt, Schema::desc.tag_key,
                               Schema::tags[v.index()]);
        },
        v);
  } else {
    static_assert(detail::always_false<T>::value, "no JSON description for this type");
  }
}

// ---- whole documents -------------------------------------------------------------------

// Reads one JSON document holding a T, followed by nothing but white space.
template <class T>
std::expected<T, Error> read(std::string_view text) {
  Reader r(text);
  T value{};
  if (!read_value(r, value) || !r.finish()) return std::unexpected(r.take_error());
  return value;
}

// Compact JSON text of `value`.
template <class T>
std::string write(const T& value) {
  std::string out;
  Writer w(out);
  write_value(w, value);
  return out;
}

// Writes (key, value) pairs as one JSON object, in order.
template <class V>
void write_object_pairs(Writer& w, const std::vector<std::pair<std::string, V>>& pairs) {
  detail::write_map_entries(w, pairs);
}

// Appends the compact JSON text of `value` to `out`.
template <class T>
void append(std::string& out, const T& value) {
  Writer w(out);
  write_value(w, value);
}

// Builds an object member by member into a Writer's buffer, for hand-written
// output records: `ObjectWriter o(w); o.field("a", 1); o.close();`.
class ObjectWriter {
 public:
  explicit ObjectWriter(Writer& w) : w_(w) { w_.raw('{'); }
  template <class V>
  void field(std::string_view key, const V& value) {
    w_.key(key, first_);
    write_value(w_, value);
  }
  // Writes the key (and separator); the caller writes the value.
  Writer& key(std::string_view key) {
    w_.key(key, first_);
    return w_;
  }
  void close() { w_.raw('}'); }

 private:
  Writer& w_;
  bool first_ = true;
};

}  // namespace vk::json
