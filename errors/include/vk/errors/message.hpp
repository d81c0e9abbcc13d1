// Message templates: the display text of every error type is a constant
// template whose "{}" holes are filled, left to right, with its values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vk::core {

// Replaces each "{}" of `tmpl` with the next value. Holes beyond the values
// stay empty; values beyond the holes are ignored. Never fails.
std::string fill_template(std::string_view tmpl, std::initializer_list<std::string_view> values);

// Plain decimal, no sign, no separators.
std::string decimal(std::uint64_t value);

}  // namespace vk::core
