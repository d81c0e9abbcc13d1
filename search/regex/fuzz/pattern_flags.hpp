// The pattern flags of a fuzz input's flag byte, shared by the regex fuzz
// targets so that one seed byte means the same flags to each: bit 0 i, 1 m,
// 2 s, 3 x, 4 U, 5 clears u. Bits 6 and 7 are left to each target.
#pragma once

#include <cstdint>

#include "vk/search/regex.hpp"

inline vk::regex::Options options_from_flag_byte(std::uint8_t flags) {
  vk::regex::Options options;
  options.case_insensitive = flags & 1;
  options.multi_line = flags & 2;
  options.dot_matches_new_line = flags & 4;
  options.ignore_whitespace = flags & 8;
  options.swap_greed = flags & 16;
  options.unicode = !(flags & 32);
  return options;
}
