// The dialect's named character classes as code-point sets: \d \s \w, \p{..}
// names and [[:name:]] ASCII classes, and the case-insensitive closure of a
// class. The linear-time engine and the PCRE2 printer of regex sets both build
// their classes from these, so a name means the same on either engine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vk/unicode.hpp"

namespace vk::regex {

// Sorted, disjoint, non-adjacent inclusive ranges.
using CodePointRanges = std::vector<vk::unicode::CodePointRange>;

// \d \s \w: Nd, White_Space and word characters in Unicode mode; [0-9],
// [\t-\r ] and [0-9A-Za-z_] otherwise.
enum class PerlClass : std::uint8_t { Digit, Space, Word };
CodePointRanges perl_class_ranges(PerlClass cls, bool unicode);

// The members of \p{name}. Names match loosely (ASCII case, blanks, "_" and
// "-" ignored, an optional "is" prefix) and may carry a "gc=" or
// "General_Category:" key: general categories and their groups (short and long
// names), the binary properties Alphabetic, White_Space, Uppercase, Lowercase,
// Numeric, Join_Control and Extended_Pictographic, and Any, ASCII, Assigned.
// nullopt for any other name.
std::optional<CodePointRanges> unicode_class_ranges(std::string_view name);
// True when unicode_class_ranges(name) has a value, without building it.
bool is_unicode_class_name(std::string_view name);

// The members of [[:name:]] (name without brackets, colons or "^"): ASCII
// classes alnum alpha ascii blank cntrl digit graph lower print punct space
// upper word xdigit. nullopt for any other name.
std::optional<CodePointRanges> posix_class_ranges(std::string_view name);

// `ranges` (sorted and disjoint) together with every simple case-folding
// partner of a member; with `unicode` false only ASCII letters gain their
// other case.
CodePointRanges case_fold_ranges(std::span<const vk::unicode::CodePointRange> ranges, bool unicode);

}  // namespace vk::regex
