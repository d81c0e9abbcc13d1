#pragma once
// The three list orders of the rule data: UTF-16 code-unit order, longest
// first by UTF-16 length, and the captured order of the organisation
// determiner fragments. None depends on locale, collation or hashing, so the
// same rule files always assemble the same configuration.

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace vk::rules {

// Compares the UTF-16 encodings unit by unit as unsigned 16-bit numbers; a
// proper prefix is less. Decodes on the fly and allocates nothing.
std::strong_ordering compare_utf16_code_units(std::string_view a, std::string_view b) noexcept;

// Stable sorts in code-unit order: insertion for short lists, merge for
// longer ones (`sort_by_utf16_code_units` picks).
void insertion_sort_utf16(std::vector<std::string>& list);
void sort_by_utf16_code_units(std::vector<std::string>& list);

// Longest first by UTF-16 length, stable. The insertion step moves the element
// at `index` left past every element with strictly fewer units.
void insert_by_utf16_length_desc(std::vector<std::string>& list, std::size_t index);
void sort_by_utf16_length_desc(std::vector<std::string>& list);

// Position of a determiner fragment: 0..6 for the seven captured fragments,
// 7 for any other text.
inline constexpr std::size_t kDeterminerNotCovered = 7;
std::size_t determiner_position(std::string_view fragment) noexcept;
// Stable sort by ascending position.
void sort_by_determiner_position(std::vector<std::string>& fragments);
// The fragment between double quotes with backslashes, quotes and control
// characters escaped, as the uncovered-fragment message shows it.
std::string quoted_fragment(std::string_view fragment);

}  // namespace vk::rules
