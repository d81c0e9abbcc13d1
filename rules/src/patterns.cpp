// Escaped alternations of rule-file words.

#include "patterns.hpp"

#include <string_view>

namespace vk::rules {

namespace {

// Regex metacharacters escaped in alternations; every one is ASCII, so a
// byte-wise walk never splits a multi-byte character.
constexpr std::string_view kEscaped = "$()*+.?[\\]^{|}";

}  // namespace

std::vector<std::string> drop_empty_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const auto& word : words)
    if (!word.empty()) out.push_back(word);
  return out;
}

std::optional<std::string> build_escaped_alternation(const std::vector<std::string>& words) {
  std::string out;
  bool any = false;
  for (const auto& word : words) {
    if (word.empty()) continue;
    if (any) out.push_back('|');
    any = true;
    for (char c : word) {
      if (kEscaped.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace vk::rules
