// Flag letters of configured patterns.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <vk/search/regex.hpp>

namespace vk::core::support_regex {

// Sets i, m and s on `options`; u and the characters of `ignored` change
// nothing. Returns the first other character, leaving the rest unread.
std::optional<char32_t> apply_flags(std::string_view flags, std::u32string_view ignored, vk::regex::Options& options);

// The patterns one builder has compiled, by (pattern, flags): equal pairs
// are compiled once and share the program. Only successes are kept (a
// failure ends the build).
class CompileCache {
 public:
  template <class Compile>
  auto get(std::string pattern, std::string flags, Compile&& compile) -> decltype(compile(pattern, flags)) {
    auto key = std::make_pair(std::move(pattern), std::move(flags));
    if (auto it = compiled_.find(key); it != compiled_.end()) return it->second;
    auto result = compile(key.first, key.second);
    if (result) compiled_.emplace(std::move(key), *result);
    return result;
  }

 private:
  std::map<std::pair<std::string, std::string>, vk::regex::Regex> compiled_;
};

}  // namespace vk::core::support_regex
