// The compact binary encoding of package payloads: no field names, tags or
// lengths of records; a reader knows the exact type it reads.
//
//   CompactWriter w;  w.u32(300);  w.string("de");  write_compact(w, zone_data);
//   CompactReader r(w.bytes());
//   auto n = r.u32();                       // 300
//   BindingZoneData z;  auto ok = read_compact(r, z);
//
// Kinds: u8 and bool are one byte (bool 0 or 1); u32 and u64 are unsigned
// LEB128 varints of at most 5 and 10 bytes (the last byte at most 0x0F and
// 0x01), written in the shortest form and read in any form that fits; f64 is
// 8 little-endian bytes; an optional value is a tag byte 0 or 1 then the
// value; strings, lists, sets and maps start with a u64 count; an enum is its
// variant index as a u32 then the variant's fields; a record is its fields in
// declaration order, back to back.
//
// Records, enums and tagged unions described for the JSON reader (vk/json)
// are read and written here through the same descriptions, so the field order
// is stated once for both forms.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vk/json/schema.hpp"

namespace vk::packages {

// Why a read stopped; the caller sees only the kind's text.
enum class CompactError : std::uint8_t {
  EndOfInput,        // the range ends inside a value
  VarintOverflow,    // a varint runs past its width's byte limit
  InvalidBool,       // a bool byte other than 0 or 1
  InvalidUtf8,       // a string that is not UTF-8
  InvalidOptionTag,  // an optional value's tag other than 0 or 1
  InvalidValue,      // an enum index without a variant, or a record check failed
};

std::string_view compact_error_text(CompactError error) noexcept;

template <class T>
using Decoded = std::expected<T, CompactError>;

inline std::unexpected<CompactError> compact_fail(CompactError e) { return std::unexpected(e); }

// No count read from the input reserves more than this much memory up front.
inline constexpr std::size_t kReserveCapBytes = 1u << 20;

class CompactWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void boolean(bool v) { out_.push_back(v ? 1 : 0); }
  void u32(std::uint32_t v) { u64(v); }
  void u64(std::uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void option_tag(bool present) { out_.push_back(present ? 1 : 0); }
  void count(std::uint64_t n) { u64(n); }
  void enum_index(std::uint32_t index) { u32(index); }
  void string(std::string_view s) {
    count(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void byte_string(std::span<const std::uint8_t> b) {
    count(b.size());
    out_.insert(out_.end(), b.begin(), b.end());
  }

  const std::vector<std::uint8_t>& bytes() const noexcept { return out_; }
  std::vector<std::uint8_t> take() && noexcept { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
};

// A cursor over one byte range; no read goes past its end.
class CompactReader {
 public:
  explicit CompactReader(std::span<const std::uint8_t> bytes) noexcept
      : data_(bytes.data()), pos_(0), end_(bytes.size()) {}

  std::size_t position() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return end_ - pos_; }
  bool at_end() const noexcept { return pos_ == end_; }

  Decoded<std::uint8_t> u8() {
    if (pos_ == end_) return compact_fail(CompactError::EndOfInput);
    return data_[pos_++];
  }
  Decoded<bool> boolean() { return zero_or_one(CompactError::InvalidBool); }
  // True when the optional value is present.
  Decoded<bool> option_tag() { return zero_or_one(CompactError::InvalidOptionTag); }
  Decoded<std::uint32_t> u32() {
    auto v = varint(5, 0x0F);
    if (!v) return std::unexpected(v.error());
    return static_cast<std::uint32_t>(*v);
  }
  Decoded<std::uint64_t> u64() { return varint(10, 0x01); }
  Decoded<std::uint64_t> count() { return u64(); }
  Decoded<double> f64() {
    if (remaining() < 8) return compact_fail(CompactError::EndOfInput);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= std::uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += 8;
    return std::bit_cast<double>(bits);
  }
  // An enum index below `variants`.
  Decoded<std::uint32_t> enum_index(std::size_t variants) {
    auto i = u32();
    if (!i) return i;
    if (*i >= variants) return compact_fail(CompactError::InvalidValue);
    return i;
  }
  Decoded<std::string> string();
  // A view of `n` bytes of the range.
  Decoded<std::span<const std::uint8_t>> raw(std::uint64_t n) {
    if (n > remaining()) return compact_fail(CompactError::EndOfInput);
    std::span<const std::uint8_t> s(data_ + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  Decoded<std::vector<std::uint8_t>> byte_string() {
    auto n = count();
    if (!n) return std::unexpected(n.error());
    auto view = raw(*n);
    if (!view) return std::unexpected(view.error());
    return std::vector<std::uint8_t>(view->begin(), view->end());
  }

  // How many items of `item_size` bytes a list of `count` items may reserve:
  // nothing when the count exceeds the bytes left, else at most 1 MiB.
  std::size_t reservable(std::uint64_t count, std::size_t item_size) const noexcept {
    if (count > remaining()) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, kReserveCapBytes / std::max<std::size_t>(item_size, 1)));
  }

 private:
  Decoded<bool> zero_or_one(CompactError error) {
    if (pos_ == end_) return compact_fail(CompactError::EndOfInput);
    const std::uint8_t b = data_[pos_++];
    if (b > 1) return compact_fail(error);
    return b == 1;
  }
  Decoded<std::uint64_t> varint(int max_bytes, std::uint8_t last_limit) {
    std::uint64_t value = 0;
    for (int i = 0; i < max_bytes; ++i) {
      if (pos_ == end_) return compact_fail(CompactError::EndOfInput);
      const std::uint8_t b = data_[pos_++];
      if (i == max_bytes - 1) {
        if (b > last_limit) return compact_fail(CompactError::VarintOverflow);
        return value | std::uint64_t{b} << (7 * i);
      }
      value |= std::uint64_t{b & 0x7Fu} << (7 * i);
      if ((b & 0x80) == 0) return value;
    }
    return compact_fail(CompactError::VarintOverflow);
  }

  const std::uint8_t* data_;
  std::size_t pos_;
  std::size_t end_;
};

// ---------------------------------------------------------------- described types

template <class T> Decoded<void> read_compact(CompactReader& r, T& out);
template <class T> void write_compact(CompactWriter& w, const T& value);
template <std::size_t I, class Variant> Decoded<void> read_compact_alternative(CompactReader& r, Variant& v);

namespace detail {

namespace js = vk::json::detail;

template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
Decoded<void> read_record_fields(CompactReader& r, T& out) {
  constexpr auto& fields = js::RecordSchema<T>::desc.fields;
  return [&]<std::size_t... I>(std::index_sequence<I...>) -> Decoded<void> {
    CompactError error = CompactError::InvalidValue;
    const auto read_field = [&](auto& member) {
      auto done = read_compact(r, member);
      if (!done) error = done.error();
      return done.has_value();
    };
    // Stops at the first failing field: the fold short-circuits on false.
    const bool ok = (true && ... && read_field(out.*(std::get<I>(fields).member)));
    (void)read_field;  // records without fields read nothing
    if (!ok) return compact_fail(error);
    return {};
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>>{});
}

template <class T>
void write_record_fields(CompactWriter& w, const T& value) {
  constexpr auto& fields = js::RecordSchema<T>::desc.fields;
  std::apply([&](const auto&... f) { (write_compact(w, value.*(f.member)), ...); }, fields);
}

}  // namespace detail

template <class T>
Decoded<void> read_compact(CompactReader& r, T& out) {
  namespace js = vk::json::detail;
  if constexpr (std::is_same_v<T, bool>) {
    auto v = r.boolean();
    if (!v) return std::unexpected(v.error());
    out = *v;
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto v = r.string();
    if (!v) return std::unexpected(v.error());
    out = std::move(*v);
  } else if constexpr (std::is_same_v<T, double>) {
    auto v = r.f64();
    if (!v) return std::unexpected(v.error());
    out = *v;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    auto v = r.u32();
    if (!v) return std::unexpected(v.error());
    out = *v;
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    auto v = r.u64();
    if (!v) return std::unexpected(v.error());
    out = *v;
  } else if constexpr (js::is_optional<T>::value) {
    auto present = r.option_tag();
    if (!present) return std::unexpected(present.error());
    if (!*present) {
      out.reset();
      return {};
    }
    return read_compact(r, out.emplace());
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    auto v = r.byte_string();
    if (!v) return std::unexpected(v.error());
    out = std::move(*v);
  } else if constexpr (detail::is_vector<T>::value) {
    using Item = typename T::value_type;
    auto n = r.count();
    if (!n) return std::unexpected(n.error());
    out.clear();
    // Bools and enums take one byte per item in memory.
    out.reserve(r.reservable(*n, std::is_same_v<Item, bool> ? 1 : sizeof(Item)));
    for (std::uint64_t i = 0; i < *n; ++i) {
      Item item{};
      if (auto ok = read_compact(r, item); !ok) return ok;
      out.push_back(std::move(item));
    }
  } else if constexpr (js::is_string_map<T>::value) {
    auto n = r.count();
    if (!n) return std::unexpected(n.error());
    out.clear();
    for (std::uint64_t i = 0; i < *n; ++i) {
      std::string key;
      typename T::mapped_type value{};
      if (auto ok = read_compact(r, key); !ok) return ok;
      if (auto ok = read_compact(r, value); !ok) return ok;
      out.insert_or_assign(std::move(key), std::move(value));
    }
  } else if constexpr (js::kind_of<T>() == 1) {
    return detail::read_record_fields(r, out);
  } else if constexpr (js::kind_of<T>() == 2) {
    static constexpr auto desc = json_describe(vk::json::type_tag<T>{});
    auto i = r.enum_index(desc.names.size());
    if (!i) return std::unexpected(i.error());
    out = static_cast<T>(*i);
  } else if constexpr (js::kind_of<T>() == 3) {
    using Variant = js::variant_base_t<T>;
    auto i = r.enum_index(std::variant_size_v<Variant>);
    if (!i) return std::unexpected(i.error());
    // One reader per variant, chosen by the index.
    using AlternativeReader = Decoded<void> (*)(CompactReader&, Variant&);
    constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<AlternativeReader, sizeof...(I)>{&read_compact_alternative<I, Variant>...};
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    return readers[*i](r, static_cast<Variant&>(out));
  } else {
    static_assert(js::always_false<T>::value, "no compact form for this type");
  }
  return {};
}

// Reads alternative I of a tagged union as a record.
template <std::size_t I, class Variant>
Decoded<void> read_compact_alternative(CompactReader& r, Variant& v) {
  return detail::read_record_fields(r, v.template emplace<I>());
}

template <class T>
void write_compact(CompactWriter& w, const T& value) {
  namespace js = vk::json::detail;
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.f64(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    w.u32(value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    w.u64(value);
  } else if constexpr (js::is_optional<T>::value) {
    w.option_tag(value.has_value());
    if (value) write_compact(w, *value);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    w.byte_string(value);
  } else if constexpr (detail::is_vector<T>::value) {
    w.count(value.size());
    for (const auto& item : value) write_compact(w, static_cast<const typename T::value_type&>(item));
  } else if constexpr (js::is_string_map<T>::value) {
    w.count(value.size());
    for (const auto& [key, v] : value) {  // std::map: ascending byte order
      w.string(key);
      write_compact(w, v);
    }
  } else if constexpr (js::kind_of<T>() == 1) {
    detail::write_record_fields(w, value);
  } else if constexpr (js::kind_of<T>() == 2) {
    w.enum_index(static_cast<std::uint32_t>(value));
  } else if constexpr (js::kind_of<T>() == 3) {
    using Variant = js::variant_base_t<T>;
    const auto& v = static_cast<const Variant&>(value);
    w.enum_index(static_cast<std::uint32_t>(v.index()));
    std::visit([&](const auto& alt) { detail::write_record_fields(w, alt); }, v);
  } else {
    static_assert(js::always_false<T>::value, "no compact form for this type");
  }
}

}  // namespace vk::packages
