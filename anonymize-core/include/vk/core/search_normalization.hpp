// Search normalization: folds the typographic characters that break plain
// patterns (no-break spaces, en and em dashes, curly double quotes) onto their
// ASCII forms, one character out for each character in.
#pragma once

#include <string>
#include <string_view>

namespace vk::core {

// Returns a new text where U+00A0, U+2007 and U+202F become " ", U+2013 and
// U+2014 become "-", U+201C and U+201D become '"'; every other byte is copied.
// The input is expected to be valid UTF-8; ill-formed bytes are copied as they
// are. Byte offsets shift after the first replaced character, character
// indexes do not.
std::string normalize_text_for_search(std::string_view text);

}  // namespace vk::core
