// Message templates: the display text of every error type is a constant
// template whose "{}" holes are filled, left to right, with its values.
//
//   fill_template("Text contains {} bytes; the maximum is {}", {decimal(9), decimal(8)});
//   // "Text contains 9 bytes; the maximum is 8"
//
// Every error type of the program fills its templates here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vk::core {

// Replaces each "{}" of `tmpl` with the next value. Holes beyond the values
// stay empty; values beyond the holes are ignored. Never fails.
std::string fill_template(std::string_view tmpl, std::span<const std::string_view> values);
inline std::string fill_template(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  return fill_template(tmpl, std::span<const std::string_view>(values.begin(), values.size()));
}

// Plain decimal, no sign, no separators.
std::string decimal(std::uint64_t value);

namespace detail {
template <class T, class Variant>
struct VariantIndex;
template <class T, class... Ts>
struct VariantIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    std::size_t i = 0;
    while (i < sizeof...(Ts) && !same[i]) ++i;
    return i;
  }();
  static_assert(value < sizeof...(Ts), "not an alternative of the variant");
};
}  // namespace detail

// The index of alternative T in std::variant V: ties an error kind's row in
// its template table to the values struct that fills the template.
template <class T, class V>
inline constexpr std::size_t variant_index = detail::VariantIndex<T, V>::value;

}  // namespace vk::core
