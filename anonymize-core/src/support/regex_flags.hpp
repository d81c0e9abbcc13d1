// Flag letters of configured patterns.
#pragma once

#include <optional>
#include <string_view>

#include <vk/search/regex.hpp>

namespace vk::core::support_regex {

// Sets i, m and s on `options`; u and the characters of `ignored` change
// nothing. Returns the first other character, leaving the rest unread.
std::optional<char32_t> apply_flags(std::string_view flags, std::u32string_view ignored, vk::regex::Options& options);

}  // namespace vk::core::support_regex
